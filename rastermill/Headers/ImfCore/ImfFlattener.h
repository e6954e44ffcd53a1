#pragma once
// The flattened layers of an image: its group's layers back to front, nested
// groups expanded, each entry with its combined attributes. The entries and
// the flattening are the layer code's; the flattener owns its entries.

#include "Igc/IgcDq.h"

class ImfLayerListDeepHanger;
struct ImfLayerListDeepHanger_d {};
struct ImfLayerListDeepHanger_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

// One entry of a flattened sequence; deleted through its virtual destructor.
class ImfLayerListDeepHanger
    : public IgcDqNode<ImfLayerListDeepHanger, ImfLayerListDeepHanger_d_cmp, ImfLayerListDeepHanger_d> {
public:
    ImfLayerListDeepHanger() noexcept = default;
    ~ImfLayerListDeepHanger() override { remove(); }

    // Lets go of what the entry holds, just before it is deleted. The queue
    // link's destructor cannot throw, so neither can an entry's: a failure
    // of the teardown is raised here instead.
    virtual void release_() {}
};

class ImfFlattener {
public:
    using Queue = IgcDq<ImfLayerListDeepHanger, ImfLayerListDeepHanger_d_cmp, ImfLayerListDeepHanger_d>;

    ImfFlattener() noexcept = default;
    ImfFlattener(ImfFlattener const&) = delete;
    ImfFlattener& operator=(ImfFlattener const&) = delete;
    // Unlinks, releases and deletes every entry, front first, also when
    // releases fail; then throws the first failure on (later ones dropped).
    ~ImfFlattener() noexcept(false);

    Queue& q() noexcept { return q_; }
    Queue const& q() const noexcept { return q_; }

private:
    Queue q_;
};
