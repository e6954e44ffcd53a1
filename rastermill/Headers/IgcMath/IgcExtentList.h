#pragma once
// A set of integers on one axis held as a list of half-open intervals.
//
// Unions, scaling and shifts only append or edit nodes and mark the list
// unmerged; the list sorts and coalesces itself the next time it is read, so
// a chain of changes costs one merge. Merged form: ascending, no empty
// interval, each starting strictly after the previous one ends.
//
// A list is changed only by its owner's thread. The one exception is the
// merge, which any reader of a shared list may start: the reader that moves
// the list's flag from unmerged to merging does it, the others wait for the
// flag, which is cleared with release ordering only once the list is
// complete, so a reader that finds it clear (acquire) sees the merged
// intervals.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcRect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>

// Serialises the cached boxes and bounds of rectangle areas, refreshed from
// their lists by any reader.
extern constinit IgcMutexNestable_Static McMut;

struct IgcExtent_node_d {};
class IgcExtent_node;

// Ascending lower bound, then upper bound, then address: no two distinct
// nodes are equivalent.
struct IgcExtent_nodeCmp {
    using Node = IgcDqNode<IgcExtent_node, IgcExtent_nodeCmp, IgcExtent_node_d>;
    int operator()(Node const& a, Node const& b) const noexcept;
};

class IgcExtent_node : public IgcDqNode<IgcExtent_node, IgcExtent_nodeCmp, IgcExtent_node_d>,
                       public IgcAllocPoolCDT,
                       public IgcExtent {
public:
    explicit IgcExtent_node(IgcExtent e) noexcept : IgcExtent(e) {}
    // Does not unlink: the queue removes the node first.
    ~IgcExtent_node() override {}

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept
    {
        if (block != nullptr)
            IgcAllocPoolCDT::Free(block);
    }
};

inline int IgcExtent_nodeCmp::operator()(Node const& a, Node const& b) const noexcept
{
    IgcExtent_node const& x = a.element();
    IgcExtent_node const& y = b.element();
    if (x.mn() != y.mn())
        return x.mn() < y.mn();
    if (x.mx() != y.mx())
        return x.mx() < y.mx();
    return &x < &y;
}

// The queue of a list; it owns its nodes.
class IgcExtentQ_ : public IgcDq<IgcExtent_node, IgcExtent_nodeCmp, IgcExtent_node_d> {
public:
    using Queue = IgcDq<IgcExtent_node, IgcExtent_nodeCmp, IgcExtent_node_d>;

    IgcExtentQ_() noexcept = default;
    IgcExtentQ_(IgcExtentQ_ const& o);
    IgcExtentQ_& operator=(IgcExtentQ_ const& o);
    ~IgcExtentQ_() { cleanQ(); }

    // Unlinks and destroys every node.
    void cleanQ() noexcept;

    // Raw steps of the list: they leave the merged state to the caller.
    // Appends copies of o's nodes in their order.
    void appendCopies_(IgcExtentQ_ const& o);
    void add_(IgcExtent e) { addTail(new IgcExtent_node(e)); }
};

class IgcExtentList : public IgcExtentQ_ {
public:
    // A read-only walk over the intervals of a merged list.
    class IterConst {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = IgcExtent;
        using difference_type = std::ptrdiff_t;
        using pointer = IgcExtent const*;
        using reference = IgcExtent const&;

        IterConst() noexcept = default;
        explicit IterConst(Queue::Node const* n) noexcept : node_(n) {}

        IgcExtent const& operator*() const noexcept { return node_->element(); }
        IgcExtent const* operator->() const noexcept { return &node_->element(); }
        IterConst& operator++() noexcept
        {
            node_ = node_->nextNode();
            return *this;
        }
        IterConst operator++(int) noexcept
        {
            IterConst const was = *this;
            node_ = node_->nextNode();
            return was;
        }
        friend bool operator==(IterConst a, IterConst b) noexcept { return a.node_ == b.node_; }

    private:
        Queue::Node const* node_ = nullptr;
    };

    IgcExtentList() noexcept = default;
    explicit IgcExtentList(IgcExtent e) { *this = e; }
    // Copies the merged intervals of o.
    IgcExtentList(IgcExtentList const& o);
    IgcExtentList(IgcExtentList&& o) noexcept;

    IgcExtentList& operator=(IgcExtentList const& o);
    IgcExtentList& operator=(IgcExtent e);

    // ---- flag and merge (const: a merge does not change the set) ----
    void mut() const noexcept { unmerged_.store(Unmerged_, std::memory_order_relaxed); }
    void setMerged() const noexcept { unmerged_.store(Merged_, std::memory_order_release); }
    bool isMerged() const noexcept { return unmerged_.load(std::memory_order_acquire) == Merged_; }
    void merge() const
    {
        if (!isMerged())
            doMerge();
    }
    void doMerge() const;
    void setCacheExtrema() const noexcept;

    // ---- readers (each merges first) ----
    // The extrema: the first lower and the last upper bound, 0 and 0 when empty.
    int32_t mn() const
    {
        merge();
        return mn_;
    }
    int32_t mx() const
    {
        merge();
        return mx_;
    }
    bool isEmpty() const
    {
        merge();
        return Queue::isEmpty();
    }
    int count() const
    {
        merge();
        return Queue::count();
    }
    IterConst begin() const
    {
        merge();
        return IterConst(firstNode());
    }
    IterConst end() const noexcept { return IterConst(root()); }

    bool operator==(IgcExtentList const& o) const;

    // ---- set operations ----
    // Appends o's intervals; the list merges on its next read.
    IgcExtentList& operator|=(IgcExtentList const& o);
    IgcExtentList& operator|=(IgcExtent e);
    IgcExtentList& operator&=(IgcExtentList const& o);
    IgcExtentList& operator&=(IgcExtent e);
    IgcExtentList& operator-=(IgcExtentList const& o);

    // ---- arithmetic (the order is restored by the next merge) ----
    IgcExtentList& operator*=(int32_t k);
    // Outward rounding, as IgcExtent::operator*=.
    IgcExtentList& operator*=(double f);
    IgcExtentList& operator+=(int32_t d);
    IgcExtentList& operator-=(int32_t d);
    // An odd lower bound decreases by 1, an odd upper bound increases by 1.
    IgcExtentList& makeEven();

    // ---- tests (each merges both lists first) ----
    bool includes(IgcExtentList const& o) const;
    bool touches(IgcExtentList const& o) const;
    bool overlaps(IgcExtentList const& o) const;

private:
    IgcExtent_node* firstEl_() const { return Queue::first(); }
    // Replaces the nodes by those of q, which is merged; q ends empty.
    void replaceBy_(IgcExtentQ_& q) noexcept;
    void clearToEmpty_() noexcept;
    // Applies f to every interval after checking that every result fits.
    template <class F>
    void mapAll_(F f);

    mutable int32_t mn_ = 0;
    mutable int32_t mx_ = 0;
    // Merged_, Unmerged_, or Merging_ while a reader merges it.
    static constexpr int32_t Merged_ = 0, Unmerged_ = 1, Merging_ = 2;
    mutable std::atomic<int32_t> unmerged_{Merged_};
};

// The merged list of a and b.
IgcExtentList operator|(IgcExtent a, IgcExtent b);
// a minus b, merged.
IgcExtentList operator-(IgcExtent a, IgcExtent b);

// "nil" for an empty list, else each interval followed by ", " with a line
// break before the 7th, 14th ... interval; then an end of line.
std::ostream& operator<<(std::ostream& os, IgcExtentList const& list);
