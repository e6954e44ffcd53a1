/*
 * Holds a set of integers as a linked list of extents and does set algebra and arithmetic on it.
 * Additions just append nodes; sorting, dropping empty extents and joining neighbours wait until
 * merge is called. A merge can happen inside const methods, so an atomic flag lets one reader do
 * it while others wait. The set operations merge both operands first and then walk the two sorted
 * lists side by side, and mn_ and mx_ cache the outer ends for quick rejections.
 */
#include "IgcMath/IgcExtentList.h"

#include "Igc/IgcSpinHold.h"

#include <ostream>

using IgcMath_detail::Narrow;

constinit IgcMutexNestable_Static McMut;

// ---- IgcExtentQ_ ---------------------------------------------------------------

IgcExtentQ_::IgcExtentQ_(IgcExtentQ_ const& o)
{
    try {
        appendCopies_(o);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the nodes copied
        // so far are deleted here.
        cleanQ();
        throw;
    }
}

IgcExtentQ_& IgcExtentQ_::operator=(IgcExtentQ_ const& o)
{
    if (this != &o) {
        cleanQ();
        appendCopies_(o);
    }
    return *this;
}

void IgcExtentQ_::cleanQ() noexcept
{
    while (IgcExtent_node* const n = removeHead())
        delete n;
}

void IgcExtentQ_::appendCopies_(IgcExtentQ_ const& o)
{
    for (IgcExtent_node const* n = o.first(); n != nullptr; n = n->next())
        add_(*n);
}

// ---- IgcExtentList: construction and assignment ----------------------------------

IgcExtentList::IgcExtentList(IgcExtentList const& o) : IgcExtentQ_()
{
    o.merge();
    appendCopies_(o);
    mn_ = o.mn_;
    mx_ = o.mx_;
}

IgcExtentList::IgcExtentList(IgcExtentList&& o) noexcept : IgcExtentQ_()
{
    takeAll(o);
    mn_ = o.mn_;
    mx_ = o.mx_;
    // The flag travels with the nodes, because the moved list may still be waiting for its merge.
    unmerged_.store(o.unmerged_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    o.clearToEmpty_();
}

IgcExtentList& IgcExtentList::operator=(IgcExtentList const& o)
{
    if (&o == this)
        return *this;
    o.merge();
    // Copied before the old nodes go, so an allocation that throws leaves this list as it was.
    IgcExtentQ_ copy(o);
    replaceBy_(copy);
    return *this;
}

IgcExtentList& IgcExtentList::operator=(IgcExtent e)
{
    clearToEmpty_();
    if (!e.isEmpty()) {
        add_(e);
        setCacheExtrema();
    }
    return *this;
}

// The nodes of q must already be sorted, non-empty and disjoint: the list is marked merged here
// without being checked or sorted.
void IgcExtentList::replaceBy_(IgcExtentQ_& q) noexcept
{
    cleanQ();
    takeAll(q);
    setCacheExtrema();
    setMerged();
}

void IgcExtentList::clearToEmpty_() noexcept
{
    cleanQ();
    mn_ = 0;
    mx_ = 0;
    setMerged();
}

// ---- Merge -------------------------------------------------------------------------

void IgcExtentList::doMerge() const
{
    // The list's own flag claims the merge: readers of different lists no
    // longer meet at one process-wide lock, and a reader that finds another
    // merging waits for the flag to clear (a merge calls out to nothing that
    // could wait for this reader).
    for (int i = 0;; ++i) {
        int32_t v = unmerged_.load(std::memory_order_acquire);
        if (v == Merged_)
            return;
        // The exchange may lose to another reader or fail spuriously. Either way the loop goes
        // round; a v changed to Merging_ by the failure leads to the wait below.
        if (v == Unmerged_ &&
            unmerged_.compare_exchange_weak(v, Merging_, std::memory_order_acquire, std::memory_order_relaxed))
            break;
        if (v == Merging_)
            IgcSpinWait(i);
    }
    auto* const self = const_cast<IgcExtentList*>(this);
    self->Queue::sort(IgcExtent_nodeCmp(), Queue::count());
    IgcExtent_node* u = firstEl_();
    // Leading empty extents go first, so that u, the extent that absorbs its successors, starts
    // out non-empty.
    while (u != nullptr && u->IgcExtent::isEmpty()) {
        u->remove();
        delete u;
        u = firstEl_();
    }
    if (u != nullptr) {
        for (IgcExtent_node* n = u->next(); n != nullptr;) {
            // Fetched now, since n may be deleted below.
            IgcExtent_node* const after = n->next();
            if (n->IgcExtent::isEmpty()) {
                n->remove();
                delete n;
            } else if (u->IgcExtent::touches(*n)) {
                u->mn(IgcRect::mn(u->mn(), n->mn()));
                // The larger end is needed because a later extent can end earlier: 0 to 9 followed
                // by 3 to 5 must stay 0 to 9, not shrink to 5.
                u->mx(IgcRect::mx(u->mx(), n->mx()));
                n->remove();
                delete n;
            } else {
                u = n;
            }
            n = after;
        }
    }
    // The extrema are stored before the flag is cleared, as a reader that finds the list merged
    // goes straight on to use them.
    setCacheExtrema();
    setMerged();
}

// Right only for a sorted, disjoint list, where the first node has the lowest start and the last
// node the highest end. An empty list gets 0 and 0.
void IgcExtentList::setCacheExtrema() const noexcept
{
    IgcExtent_node const* const f = Queue::first();
    IgcExtent_node const* const l = Queue::last();
    mn_ = f != nullptr ? f->mn() : 0;
    mx_ = l != nullptr ? l->mx() : 0;
}

bool IgcExtentList::operator==(IgcExtentList const& o) const
{
    if (&o == this)
        return true;
    merge();
    o.merge();
    // Merged lists can be compared pairwise; a node left over on either side means the sets
    // differ.
    IgcExtent_node const* a = firstEl_();
    IgcExtent_node const* b = o.firstEl_();
    for (; a != nullptr && b != nullptr; a = a->next(), b = b->next())
        if (static_cast<IgcExtent const&>(*a) != static_cast<IgcExtent const&>(*b))
            return false;
    return a == nullptr && b == nullptr;
}

// ---- Set operations ------------------------------------------------------------------

IgcExtentList& IgcExtentList::operator|=(IgcExtentList const& o)
{
    if (&o == this)
        return *this;
    // o may be shared with readers on other threads that merge it lazily:
    // its nodes are stable only once it is merged.
    o.merge();
    IgcExtentQ_ copy(o);
    takeAll(copy);
    mut();
    return *this;
}

IgcExtentList& IgcExtentList::operator|=(IgcExtent e)
{
    // An empty e is not filtered out here; the merge drops it.
    add_(e);
    mut();
    return *this;
}

IgcExtentList& IgcExtentList::operator&=(IgcExtentList const& o)
{
    if (&o == this)
        return *this;
    merge();
    o.merge();
    IgcExtentQ_ out;
    IgcExtent_node const* s = firstEl_();
    IgcExtent_node const* r = o.firstEl_();
    while (s != nullptr && r != nullptr) {
        if (s->IgcExtent::overlaps(*r))
            out.add_(IgcExtent(IgcRect::mx(s->mn(), r->mn()), IgcRect::mn(s->mx(), r->mx())));
        // The extent that ends first can meet nothing further in the other list, so it is the one
        // to leave. For 0 to 10 against 2 to 4 and 6 to 12, this yields 2 to 4, then 6 to 10.
        if (s->mx() < r->mx())
            s = s->next();
        else
            r = r->next();
    }
    replaceBy_(out);
    return *this;
}

IgcExtentList& IgcExtentList::operator&=(IgcExtent e)
{
    if (e.isEmpty()) {
        clearToEmpty_();
        return *this;
    }
    merge();
    // Clipping in place only shrinks or removes extents, so the list stays sorted and disjoint,
    // and just the cached extrema need renewing.
    for (IgcExtent_node* n = firstEl_(); n != nullptr;) {
        IgcExtent_node* const after = n->next();
        if (n->IgcExtent::overlaps(e)) {
            n->mn(IgcRect::mx(n->mn(), e.mn()));
            n->mx(IgcRect::mn(n->mx(), e.mx()));
        } else {
            n->remove();
            delete n;
        }
        n = after;
    }
    setCacheExtrema();
    return *this;
}

IgcExtentList& IgcExtentList::operator-=(IgcExtentList const& o)
{
    if (&o == this) {
        clearToEmpty_();
        return *this;
    }
    merge();
    o.merge();
    if (o.Queue::isEmpty() || Queue::isEmpty())
        return *this;
    // This list intersected with the gaps of o inside [lo, hi].
    int32_t const lo = IgcRect::mn(mn_, o.mn_);
    int32_t const hi = IgcRect::mx(mx_, o.mx_);
    IgcExtentQ_ out;
    IgcExtent_node const* s = firstEl_();
    // Adds the parts of this list inside one gap of o. The gaps must come in ascending order,
    // because s moves on between calls and never back. For 0 to 10 minus 2 to 4 and 6 to 8, the
    // gaps 0 to 2, 4 to 6 and 8 to 10 are each cut from the same s.
    auto gap = [&](int32_t g0, int32_t g1) {
        while (s != nullptr) {
            if (g0 < g1 && s->mn() < g1 && g0 < s->mx())
                out.add_(IgcExtent(IgcRect::mx(s->mn(), g0), IgcRect::mn(s->mx(), g1)));
            if (s->mx() > g1)
                break;  // reaches into the next gap
            s = s->next();
        }
    };
    int32_t from = lo;
    for (IgcExtent_node const* r = o.firstEl_(); r != nullptr && s != nullptr; r = r->next()) {
        gap(from, r->mn());
        from = r->mx();
    }
    // The stretch behind the last extent of o; it is empty when o reaches hi itself.
    gap(from, hi);
    replaceBy_(out);
    return *this;
}

// ---- Arithmetic ----------------------------------------------------------------------

template <class F>
void IgcExtentList::mapAll_(F f)
{
    // Every result is computed (and may throw) before any node changes.
    for (IgcExtent_node const* n = firstEl_(); n != nullptr; n = n->next())
        (void)f(static_cast<IgcExtent const&>(*n));
    for (IgcExtent_node* n = firstEl_(); n != nullptr; n = n->next())
        static_cast<IgcExtent&>(*n) = f(static_cast<IgcExtent const&>(*n));
    // Mapped extents may meet or change their order, so the list cannot go on counting as merged.
    mut();
}

IgcExtentList& IgcExtentList::operator*=(int32_t k)
{
    // The products are formed in 64 bits, so Narrow is given the true value and not one that has
    // already wrapped.
    mapAll_([k](IgcExtent e) { return IgcExtent(Narrow(int64_t(e.mn()) * k), Narrow(int64_t(e.mx()) * k)); });
    return *this;
}

IgcExtentList& IgcExtentList::operator*=(double f)
{
    mapAll_([f](IgcExtent e) { return e *= f; });
    return *this;
}

IgcExtentList& IgcExtentList::operator+=(int32_t d)
{
    mapAll_([d](IgcExtent e) { return IgcExtent(Narrow(int64_t(e.mn()) + d), Narrow(int64_t(e.mx()) + d)); });
    return *this;
}

IgcExtentList& IgcExtentList::operator-=(int32_t d)
{
    mapAll_([d](IgcExtent e) { return IgcExtent(Narrow(int64_t(e.mn()) - d), Narrow(int64_t(e.mx()) - d)); });
    return *this;
}

IgcExtentList& IgcExtentList::makeEven()
{
    // Empty extents must be gone before rounding: 3 to 3 would otherwise become 2 to 4 and add
    // numbers to the set.
    merge();
    // Rounds outward: 1 to 3 and 5 to 7 become 0 to 4 and 4 to 8, which now meet. The lower end
    // cannot overflow, as the smallest int32_t is even; the upper end can, so it is widened first.
    mapAll_([](IgcExtent e) { return IgcExtent(e.mn() - (e.mn() & 1), Narrow(int64_t(e.mx()) + (e.mx() & 1))); });
    return *this;
}

// ---- Tests -------------------------------------------------------------------------------

bool IgcExtentList::includes(IgcExtentList const& o) const
{
    if (&o == this)
        return true;
    merge();
    o.merge();
    if (o.Queue::isEmpty())
        return true;
    if (Queue::isEmpty() || o.mn_ < mn_ || mx_ < o.mx_)
        return false;
    IgcExtent_node const* s = firstEl_();
    for (IgcExtent_node const* r = o.firstEl_(); r != nullptr; r = r->next()) {
        // Each extent of o has to fit inside a single extent of this list, because merged extents
        // have gaps between them. Both lists ascend, so s need not restart for the next r.
        while (s != nullptr && s->mx() < r->mn())
            s = s->next();
        if (s == nullptr || r->mn() < s->mn() || s->mx() < r->mx())
            return false;
    }
    return true;
}

bool IgcExtentList::touches(IgcExtentList const& o) const
{
    if (&o == this)
        return !isEmpty();
    merge();
    o.merge();
    if (Queue::isEmpty() || o.Queue::isEmpty())
        return false;
    if (o.mx_ < mn_ || mx_ < o.mn_)
        return false;
    IgcExtent_node const* s = firstEl_();
    IgcExtent_node const* r = o.firstEl_();
    while (s != nullptr && r != nullptr) {
        // A shared end is enough here: 0 to 4 touches 4 to 6, whereas overlaps returns false for
        // that pair.
        if (r->mx() >= s->mn() && s->mx() >= r->mn())
            return true;
        // As the two do not touch, the one that starts lower also ends before the other begins,
        // and can be left behind.
        if (s->mn() < r->mn())
            s = s->next();
        else
            r = r->next();
    }
    return false;
}

bool IgcExtentList::overlaps(IgcExtentList const& o) const
{
    if (&o == this)
        return !isEmpty();
    merge();
    o.merge();
    if (Queue::isEmpty() || o.Queue::isEmpty())
        return false;
    if (!(mn_ < o.mx_ && o.mn_ < mx_ && mn_ < mx_ && o.mn_ < o.mx_))
        return false;
    IgcExtent_node const* s = firstEl_();
    IgcExtent_node const* r = o.firstEl_();
    while (s != nullptr && r != nullptr) {
        if (s->IgcExtent::overlaps(*r))
            return true;
        if (s->mn() < r->mn())
            s = s->next();
        else
            r = r->next();
    }
    return false;
}

// ---- Free operations ------------------------------------------------------------------------

IgcExtentList operator|(IgcExtent a, IgcExtent b)
{
    IgcExtentList r;
    r |= a;
    r |= b;
    r.merge();
    return r;
}

IgcExtentList operator-(IgcExtent a, IgcExtent b)
{
    IgcExtentList r;
    // Handled apart because the cuts below assume an overlap: 0 to 2 minus 5 to 7 would otherwise
    // give 0 to 5.
    if (b.isEmpty() || !a.overlaps(b)) {
        r = a;
        return r;
    }
    // Up to two pieces remain: 0 to 10 minus 3 to 5 leaves 0 to 3 and 5 to 10, and nothing is left
    // when b covers a.
    if (a.mn() < b.mn())
        r |= IgcExtent(a.mn(), b.mn());
    if (a.mx() > b.mx())
        r |= IgcExtent(b.mx(), a.mx());
    r.merge();
    return r;
}

std::ostream& operator<<(std::ostream& os, IgcExtentList const& list)
{
    if (list.isEmpty()) {
        os << "nil" << '\n';
        return os;
    }
    int i = 0;
    for (IgcExtent const& e : list) {
        // Breaks the line before the 7th, 14th and 21st extent and so on, so the first line holds
        // six and later full ones seven.
        if (i > 0 && i % 7 == 6)
            os << '\n';
        os << e << ", ";
        ++i;
    }
    os << '\n';
    return os;
}
