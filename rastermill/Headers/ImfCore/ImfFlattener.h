#pragma once
// The flattened layers of an image: its group's layers back to front, nested
// groups expanded, each entry with its combined attributes. The entries and
// the flattening are the layer code's; the flattener owns its entries.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcList.h"
#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfLayer.h"
#include "ImfCore/ImfLayerList.h"

#include <cstdint>

class ImfImage;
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
    ImfLayerListDeepHanger(bool editLayer, IgcSmartPointerConst<ImfLayer> const& layer_, ImfLayerAttr const& attr_)
        : isEditLayer(editLayer ? 1 : 0), layer(layer_), attr(attr_)
    {
    }
    ~ImfLayerListDeepHanger() override { remove(); }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    // Lets go of what the entry holds, just before it is deleted. The queue
    // link's destructor cannot throw, so neither can an entry's: a failure
    // of the teardown is raised here instead.
    virtual void release_() { layer = nullptr; }

    // 1 for the entry the key addresses.
    int32_t isEditLayer = 0;
    // The leaf layer itself, not a copy.
    IgcSmartPointerConst<ImfLayer> layer;
    // Its own attribute combined with every enclosing group layer's.
    ImfLayerAttr attr;
};

class ImfFlattener {
public:
    using Queue = IgcDq<ImfLayerListDeepHanger, ImfLayerListDeepHanger_d_cmp, ImfLayerListDeepHanger_d>;
    using Iter = IgcDqIter<ImfLayerListDeepHanger, ImfLayerListDeepHanger_d_cmp, ImfLayerListDeepHanger_d>;
    using KeyIter = IgcListT<int, IgcList_int__cmp, IgcList_d<int>>::IterConst;

    ImfFlattener() noexcept = default;
    // The leaf layers of the image's group back to front. With a key, the
    // layer it addresses stands as one marked entry, a group not expanded. A
    // key is followed only while its indices name layers (and groups below
    // them): the last layer reached is the marked one, and a key whose first
    // index names no layer flattens as the empty key does. Empty for an image
    // that is no group.
    ImfFlattener(IgcSmartPointer<ImfImage> const& image, ImfLayerKey const& key);
    ImfFlattener(ImfFlattener const&) = delete;
    ImfFlattener& operator=(ImfFlattener const&) = delete;
    // Unlinks, releases and deletes every entry, front first, also when
    // releases fail; then throws the first failure on (later ones dropped).
    ~ImfFlattener() noexcept(false);

    Queue& q() noexcept { return q_; }
    Queue const& q() const noexcept { return q_; }
    Iter begin() const noexcept { return Iter(q_.firstNode()); }
    Iter end() const noexcept { return Iter(const_cast<Queue::Node*>(q_.root())); }

    // Every layer of [first, last), groups expanded, with attr combined as
    // the outer attribute.
    void flatten_(ImfLayerList::Iter first, ImfLayerList::Iter last, ImfLayerAttr attr);
    // The same, the layer at the key's index at keyPos followed down.
    void flatten_(ImfLayerList::Iter first, ImfLayerList::Iter last, KeyIter keyPos, KeyIter keyEnd,
                  ImfLayerAttr attr);

private:
    void append_(bool editLayer, ImfLayer const& layer, ImfLayerAttr const& attr);

    Queue q_;
};
