#pragma once
// The bounded set of the most recently touched spatial addresses: an image
// keeps one for the tiles its views touched, so that new nodes compute
// those tiles first. Eviction is constant time per entry. No lock: the owner
// provides any it needs.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcHashT.h"
#include "ImfCore/ImfTileAddrSpatial.h"

#include <cstdint>

// Stores no hash: it is computed when needed.
class ImfTAS_HotlistKey : public ImfTileAddrSpatial {
public:
    explicit ImfTAS_HotlistKey(ImfTileAddrSpatial const& a) noexcept : ImfTileAddrSpatial(a) {}
    ImfTileAddrSpatial const& spatial() const noexcept { return *this; }
    friend bool operator==(ImfTAS_HotlistKey const& a, ImfTAS_HotlistKey const& b) noexcept
    {
        return a.spatial() == b.spatial();
    }
};

class ImfTAS_Hotlist;
struct ImfTAS_Hotlist_d {};
// The queue is kept in touch order, never sorted.
struct ImfTAS_Hotlist_Cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

class ImfTAS_Hotlist : public IgcDqNode<ImfTAS_Hotlist, ImfTAS_Hotlist_Cmp, ImfTAS_Hotlist_d>,
                       public IgcHashTNode<ImfTAS_Hotlist, ImfTAS_HotlistKey>,
                       public ImfTAS_HotlistKey {
public:
    using QNode = IgcDqNode<ImfTAS_Hotlist, ImfTAS_Hotlist_Cmp, ImfTAS_Hotlist_d>;

    explicit ImfTAS_Hotlist(ImfTileAddrSpatial const& a) noexcept : ImfTAS_HotlistKey(a) {}
    // The queue's neighbours, not the hash chain's link.
    using QNode::next;
    using QNode::prev;
    // Leaves its queue and its table.
    ~ImfTAS_Hotlist() override;

    IGC_ALLOC_POOL_DECLARE
};

class ImfTileAddrSpatialHotlist : public IgcAllocPoolCDT {
public:
    using Queue = IgcDq<ImfTAS_Hotlist, ImfTAS_Hotlist_Cmp, ImfTAS_Hotlist_d>;

    // The engine's hotlists hold this many.
    static constexpr int DefaultCapacity = 16384;

    explicit ImfTileAddrSpatialHotlist(int max = DefaultCapacity) noexcept : max_(max) {}
    ImfTileAddrSpatialHotlist(ImfTileAddrSpatialHotlist const&) = delete;
    ImfTileAddrSpatialHotlist& operator=(ImfTileAddrSpatialHotlist const&) = delete;
    ~ImfTileAddrSpatialHotlist() { flush(); }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }

    // Makes `a` the most recently touched entry, adding it when absent and
    // evicting the least recently touched beyond the capacity.
    void touch(ImfTileAddrSpatial const& a);
    // Moves `a` to the front when present; nothing otherwise.
    void touchDontAdd(ImfTileAddrSpatial const& a);
    // touchDontAdd of every entry of `other`, least recently touched first:
    // the shared entries end at the front in the other list's order.
    void touchDontAdd(ImfTileAddrSpatialHotlist const& other);
    void flush() noexcept;

    // Lowering the capacity takes effect at the next touch.
    void mx(int max) noexcept { max_ = max; }
    int mx() const noexcept { return max_; }
    int count() const noexcept { return count_; }
    bool contains(ImfTileAddrSpatial const& a) const { return t_.find(ImfTAS_HotlistKey(a)) != nullptr; }
    // The most recently touched entry, null when empty; walk on with next().
    ImfTAS_Hotlist* first() const { return q_.first(); }
    ImfTAS_Hotlist* last() const { return q_.last(); }

private:
    IgcHashT<ImfTAS_Hotlist, ImfTAS_HotlistKey> t_;
    Queue q_;
    int max_;
    int count_ = 0;
};
