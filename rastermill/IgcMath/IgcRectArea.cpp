/*
 * Holds a set of pixels as strips in ascending y, each a row range with a list of x intervals, and
 * does set algebra on them. The handle settles simple cases, then its body sweeps two strip lists
 * in step and the handle adopts the new body; moving and scaling edit strips in place through
 * bodyW_(). Comparisons and sweeps need canonical form: no empty strips, disjoint rows, and
 * different lists where rows meet. merge() restores it, and Canonical() supplies it for bodies
 * left loose by scaling. Bounds and boxes are cached, so changing a strip must invalidate them.
 */
#include "IgcMath/IgcRectArea.h"

#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcMutex.h"

#include <algorithm>
#include <cassert>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

using IgcMath_detail::Narrow;

namespace {

using Body = IgcRectArea_body;
using BodyHold = IgcSmartPointerConst<IgcRectArea_body>;

// Owns the strips of a queue being built, so a failed allocation leaks none.
struct StripQOwner {
    IgcRectArea_body::StripQ q;
    StripQOwner() = default;
    StripQOwner(StripQOwner const&) = delete;
    StripQOwner& operator=(StripQOwner const&) = delete;
    ~StripQOwner()
    {
        while (IgcStrip* const s = q.removeHead())
            delete s;
    }
};

// Whether some merged interval of the list holds all of e (e nonempty).
bool ListIncludes(IgcExtentList const& list, IgcExtent e)
{
    // The list is merged and ascending, so the first interval that reaches e's end is the one
    // candidate; later ones start further right. With [0,4] and [6,9], e = [5,8] stops at [6,9],
    // which starts too late, and the answer is false.
    for (IgcExtent const& s : list) {
        if (e.mx() <= s.mx())
            return s.mn() <= e.mn();
    }
    return false;
}

bool ListOverlaps(IgcExtentList const& list, IgcExtent e)
{
    for (IgcExtent const& s : list)
        if (s.overlaps(e))
            return true;
    return false;
}

}  // namespace

// Readers and sweeps that rely on canonical form read b itself, or a
// normalised copy of it (held by hold) when b was left overlapping by real
// scaling.
static IgcRectArea_body const* Canonical(IgcRectArea_body const* b, BodyHold& hold)
{
    // Only a body that real scaling may have left overlapping is looked at
    // (every set operation reads its operands through here); debug builds
    // check the others.
    assert(b->mayBeLoose() || b->isCanonical());
    if (!b->mayBeLoose() || b->isCanonical())
        return b;
    // b is const and may be shared, so a copy is merged instead. hold owns the copy before merge()
    // runs and must outlive the returned pointer.
    IgcRectArea_body* const c = b->clone();
    hold = c;
    c->merge();
    return c;
}

// ---- IgcStrip --------------------------------------------------------------------

IgcStrip::IgcStrip(IgcStrip const& o) : IgcExtentList(o), Node(), IgcAllocPoolCDT(), y(o.y)
{
    // The box of a shared strip is read only once it is published.
    if (o.boxValid()) {
        // The new strip is not visible to other threads yet, so a relaxed store is enough.
        box_ = o.box_;
        boxValid_.store(1, std::memory_order_relaxed);
    }
}

IgcRect IgcStrip::boundingBox() const
{
    // Checked without the lock first and again under it, since another thread may have filled the
    // box in between. The release store makes box_ visible before the flag that announces it.
    if (!boxValid()) {
        IgcLocker<IgcMutex_Static__> hold(McMut);
        if (boxValid_.load(std::memory_order_relaxed) == 0) {
            box_ = IgcRect::FromCorners(IgcXY(list().mn(), y.mn()), IgcXY(list().mx(), y.mx()));
            boxValid_.store(1, std::memory_order_release);
        }
    }
    return box_;
}

// For a caller that already knows the box, such as the rectangle constructor; boundingBox() then
// has nothing to compute and takes no lock.
void IgcStrip::setBox_(IgcRect const& box) noexcept
{
    box_ = box;
    boxValid_.store(1, std::memory_order_release);
}

IgcStrip& IgcStrip::mul(int32_t sx, int32_t sy)
{
    // The rows are formed before anything changes and y is written last, so an overflow caught by
    // Narrow leaves the strip as it was. The other strip operators keep this order too, and drop
    // the cached box at the end.
    IgcExtent const rows(Narrow(int64_t(y.mn()) * sy), Narrow(int64_t(y.mx()) * sy));
    list() *= sx;
    y = rows;
    invalidateBox();
    return *this;
}

IgcStrip& IgcStrip::mul(double sx, double sy)
{
    // IgcExtent rounds outwards when scaled, so the strip covers at least the exact result: rows
    // [1,3] times 0.5 become [0,2].
    IgcExtent rows = y;
    rows *= sy;
    list() *= sx;
    y = rows;
    invalidateBox();
    return *this;
}

IgcStrip& IgcStrip::operator/=(int32_t k)
{
    // A quotient need not be whole, so integer division takes the real path with its outward
    // rounding.
    return *this /= static_cast<double>(k);
}

IgcStrip& IgcStrip::operator/=(double f)
{
    double const g = 1.0 / f;
    IgcExtent rows = y;
    rows *= g;
    if (f != 1)
        list() *= g;
    y = rows;
    invalidateBox();
    return *this;
}

IgcStrip& IgcStrip::operator+=(IgcXY d)
{
    IgcExtent const rows(Narrow(int64_t(y.mn()) + d.y), Narrow(int64_t(y.mx()) + d.y));
    list() += d.x;
    y = rows;
    invalidateBox();
    return *this;
}

IgcStrip& IgcStrip::operator-=(IgcXY d)
{
    IgcExtent const rows(Narrow(int64_t(y.mn()) - d.y), Narrow(int64_t(y.mx()) - d.y));
    list() -= d.x;
    y = rows;
    invalidateBox();
    return *this;
}

IgcStrip& IgcStrip::makeEven()
{
    // The lower bound goes down to an even value and the upper one up: rows [3,5] become [2,6].
    IgcExtent const rows(y.mn() - (y.mn() & 1), Narrow(int64_t(y.mx()) + (y.mx() & 1)));
    list().makeEven();
    y = rows;
    invalidateBox();
    return *this;
}

bool IgcStrip::operator==(IgcStrip const& o) const
{
    return y == o.y && list() == o.list();
}

std::ostream& operator<<(std::ostream& os, IgcStrip const& strip)
{
    IgcClassicLocaleGuard const classic(os);
    return os << "Strip Stream " << strip.list() << "Height " << strip.y << '\n';
}

// ---- IgcRectAreaIter -----------------------------------------------------------

void IgcRectAreaIter::seek__(StripNode const* s)
{
    // A list is merged before it is read, so the intervals handed out for one strip are disjoint.
    // Strips without intervals are passed over, and end_ is the root of the queue, where the walk
    // stops.
    for (; s != end_; s = s->nextNode()) {
        IgcStrip const& st = s->element();
        st.list().merge();
        if (IgcExtent_node const* const n = st.IgcExtentQ_::first()) {
            strip_ = &st;
            node_ = n;
            setRect();
            return;
        }
    }
    // Null pointers mark the end of the walk; operator++ then changes nothing.
    strip_ = nullptr;
    node_ = nullptr;
    rect_ = IgcRect();
}

void IgcRectAreaIter::setRect()
{
    if (strip_ == nullptr || node_ == nullptr) {
        rect_ = IgcRect();
        return;
    }
    rect_ = IgcRect::FromCorners(IgcXY(node_->mn(), strip_->y.mn()), IgcXY(node_->mx(), strip_->y.mx()));
}

IgcRectAreaIter& IgcRectAreaIter::operator++()
{
    if (node_ == nullptr)
        return *this;
    // The next interval of the same strip comes first; when there is none, seek__() finds the
    // first interval of a later strip.
    node_ = node_->next();
    if (node_ != nullptr)
        setRect();
    else
        seek__(static_cast<StripNode const*>(strip_)->nextNode());
    return *this;
}

IgcRectAreaIter IgcRectAreaIter::operator++(int)
{
    IgcRectAreaIter const was = *this;
    ++*this;
    return was;
}

// ---- IgcRectArea_body: life --------------------------------------------------------

IGC_ALLOC_POOL_DEFINE(IgcRectArea_body);

IgcRectArea_body::IgcRectArea_body() noexcept = default;

IgcRectArea_body::IgcRectArea_body(DefaultTag) noexcept : default_(1) {}

IgcRectArea_body::IgcRectArea_body(IgcRect const& r)
{
    // r must be normalised and not empty: the handle turns other rectangles into these or into the
    // default body before it gets here. The unique_ptr owns the strip until the queue takes it.
    std::unique_ptr<IgcStrip> s(new IgcStrip(r.y()));
    s->list() = r.x();
    s->setBox_(r);
    strips_.addTail(s.release());
    bounds_ = r;
}

IgcRectArea_body::~IgcRectArea_body()
{
    destroyStrips__();
}

void IgcRectArea_body::destroyStrips__() noexcept
{
    while (IgcStrip* const s = strips_.removeHead())
        delete s;
}

namespace {
constinit IgcOnceLock_Static DefaultBodyOnce;
alignas(IgcRectArea_body) unsigned char DefaultBodyStorage[sizeof(IgcRectArea_body)];
IgcRectArea_body* DefaultBody = nullptr;
}  // namespace

// Default-constructed and cleared areas share this one empty body, so they allocate nothing.
IgcRectArea_body* IgcRectArea_body::TheDefaultBody()
{
    DefaultBodyOnce.run([] {
        // In static storage and counted once by this pointer: never destroyed,
        // so handles in other statics may release it at any time.
        auto* const b = ::new (static_cast<void*>(DefaultBodyStorage)) IgcRectArea_body(DefaultTag{});
        b->takeRaw_();
        DefaultBody = b;
    });
    return DefaultBody;
}

IgcRectArea_body* IgcRectArea_body::clone() const
{
    // default_ is not carried over: a clone of the shared empty body is an ordinary empty body,
    // which may be changed.
    std::unique_ptr<IgcRectArea_body> c(new IgcRectArea_body());
    for (IgcStrip const* s = strips_.first(); s != nullptr; s = s->next())
        c->strips_.addTail(new IgcStrip(*s));
    c->loose_ = loose_;
    // The acquire load has to come before bounds_ is read, as another thread may be publishing the
    // bounds of a shared source. The copy is still private, so relaxed stores do for it.
    if (boundsValid_.load(std::memory_order_acquire) != 0) {
        c->bounds_ = bounds_;
        c->boundsValid_.store(1, std::memory_order_relaxed);
    } else {
        c->boundsValid_.store(0, std::memory_order_relaxed);
    }
    return c.release();
}

bool IgcRectArea_body::operator==(IgcRectArea_body const& o) const
{
    if (&o == this)
        return true;
    BodyHold ha;
    BodyHold hb;
    // With both sides canonical, equal pixel sets have equal strips in the same order, so one
    // parallel walk decides.
    Body const* const a = Canonical(this, ha);
    Body const* const b = Canonical(&o, hb);
    IgcStrip const* s = a->strips_.first();
    IgcStrip const* t = b->strips_.first();
    for (; s != nullptr && t != nullptr; s = s->next(), t = t->next())
        if (!(*s == *t))
            return false;
    // A strip left over on either side means pixels that the other set lacks.
    return s == nullptr && t == nullptr;
}

// ---- Sweeps ------------------------------------------------------------------------

void IgcRectArea_body::appendOver__(IgcStrip* a, IgcExtent r, bool mayTake)
{
    // A strip can change owner only when its full rows are wanted; one that the sweep has already
    // cut has an r shorter than y and is copied. The caller must have read a->next() beforehand,
    // because remove() unlinks a.
    if (mayTake && r == a->y) {
        a->remove();
        strips_.addTail(a);
    } else {
        strips_.addTail(new IgcStrip(a->list(), r));
    }
}

// Sweeps both lists by rows; ra and rb are the rows of the current strips not yet handled. A rows
// [0,4] and B rows [2,6] give [0,2] from A, [2,4] united and [4,6] from B. With mayTake this body
// can lose strips to the result, so the caller must drop it afterwards.
IgcRectArea_body* IgcRectArea_body::or_(IgcRectArea_body const& other, bool mayTake) const
{
    BodyHold ha;
    BodyHold hb;
    Body const* const A = Canonical(this, ha);
    Body const* const B = Canonical(&other, hb);
    // A normalised copy is this call's own, so its strips may always move.
    bool const take = mayTake || A != this;

    std::unique_ptr<Body> res(new Body());
    IgcStrip* a = A->strips_.first();
    IgcStrip const* b = B->strips_.first();
    IgcExtent ra = a != nullptr ? a->y : IgcExtent();
    IgcExtent rb = b != nullptr ? b->y : IgcExtent();
    // ra keeps its old value when the list ends, which does no harm because the branches test a
    // for null before they read ra.
    auto nextA = [&] {
        a = a->next();
        if (a != nullptr)
            ra = a->y;
    };
    auto nextB = [&] {
        b = b->next();
        if (b != nullptr)
            rb = b->y;
    };
    while (a != nullptr || b != nullptr) {
        // Rows are half-open: a strip that begins where ra ends shares no row with it, so what is
        // left of a goes out whole.
        if (a != nullptr && (b == nullptr || rb.mn() >= ra.mx())) {
            IgcStrip* const an = a->next();
            res->appendOver__(a, ra, take);
            a = an;
            if (a != nullptr)
                ra = a->y;
        } else if (b != nullptr && (a == nullptr || ra.mn() >= rb.mx())) {
            res->strips_.addTail(new IgcStrip(b->list(), rb));
            nextB();
        } else {
            // The strip that starts earlier stands alone up to the start of the other. That part
            // goes out and is trimmed off, so both ranges then begin at the same row.
            if (ra.mn() < rb.mn()) {
                res->strips_.addTail(new IgcStrip(a->list(), IgcExtent(ra.mn(), rb.mn())));
                ra.mn(rb.mn());
            } else if (rb.mn() < ra.mn()) {
                res->strips_.addTail(new IgcStrip(b->list(), IgcExtent(rb.mn(), ra.mn())));
                rb.mn(ra.mn());
            }
            int32_t const s = ra.mn();
            // The shared band ends with the shorter range. Setting both lower bounds to e empties
            // that range, or both when they end together, and the tests below move on to the next
            // strip.
            int32_t const e = IgcRect::mn(ra.mx(), rb.mx());
            std::unique_ptr<IgcStrip> st(new IgcStrip(a->list(), IgcExtent(s, e)));
            st->list() |= b->list();
            ra.mn(e);
            rb.mn(e);
            if (e > s && !st->isEmpty())
                res->strips_.addTail(st.release());
            if (ra.isEmpty())
                nextA();
            if (rb.isEmpty())
                nextB();
        }
    }
    res->invalidateRect_();
    // Cutting at strip bounds can leave touching bands with equal lists, for instance where both
    // operands hold the same intervals; merge() joins them again.
    res->merge();
    return res.release();
}

// Produces bands just where both operands have rows. The unnamed flag has no effect: the strips
// are built anew and this body is left as it is.
IgcRectArea_body* IgcRectArea_body::and_(IgcRectArea_body const& other, bool) const
{
    BodyHold ha;
    BodyHold hb;
    Body const* const A = Canonical(this, ha);
    Body const* const B = Canonical(&other, hb);

    std::unique_ptr<Body> res(new Body());
    IgcStrip const* a = A->strips_.first();
    IgcStrip const* b = B->strips_.first();
    // The sweep below needs a first strip on both sides, and without one there is nothing to
    // intersect.
    if (a == nullptr || b == nullptr)
        return res.release();
    IgcExtent ra = a->y;
    IgcExtent rb = b->y;
    for (;;) {
        if (rb.mn() < ra.mx() && ra.mn() < rb.mx()) {
            // A rows [0,4] and B rows [2,6] give the band [2,4]. Afterwards ra is empty and rb is
            // [4,6], so a advances while b stays.
            int32_t const s = IgcRect::mx(ra.mn(), rb.mn());
            int32_t const e = IgcRect::mn(ra.mx(), rb.mx());
            std::unique_ptr<IgcStrip> st(new IgcStrip(a->list(), IgcExtent(s, e)));
            st->list() &= b->list();
            ra.mn(e);
            rb.mn(e);
            if (e > s && !st->isEmpty())
                res->strips_.addTail(st.release());
            if (ra.isEmpty()) {
                if ((a = a->next()) == nullptr)
                    break;
                ra = a->y;
            }
            // What is left of b may still meet the next strip of a.
            if (!rb.isEmpty())
                continue;
            if ((b = b->next()) == nullptr)
                break;
            rb = b->y;
        } else if (rb.mn() < ra.mx()) {
            // b lies wholly above the rest of a.
            if ((b = b->next()) == nullptr)
                break;
            rb = b->y;
        } else {
            // The rest of a ends before b begins, so it has no partner and is dropped.
            if ((a = a->next()) == nullptr)
                break;
            ra = a->y;
        }
    }
    res->invalidateRect_();
    res->merge();
    return res.release();
}

// Walks A and cuts B out of it. A rows [0,10] and B rows [3,5] give [0,3] copied, [3,5] without
// B's intervals, and [5,10] copied. Once B has run out, the rest of A goes through appendOver__(),
// which can move whole strips when take is set.
IgcRectArea_body* IgcRectArea_body::sub(IgcRectArea_body const& other, bool mayTake) const
{
    BodyHold ha;
    BodyHold hb;
    Body const* const A = Canonical(this, ha);
    Body const* const B = Canonical(&other, hb);
    bool const take = mayTake || A != this;

    std::unique_ptr<Body> res(new Body());
    IgcStrip* a = A->strips_.first();
    IgcStrip const* b = B->strips_.first();
    IgcExtent ra = a != nullptr ? a->y : IgcExtent();
    IgcExtent rb = b != nullptr ? b->y : IgcExtent();
    while (a != nullptr) {
        if (b != nullptr && rb.mn() < ra.mx() && ra.mn() < rb.mx()) {
            if (ra.mn() < rb.mn()) {
                res->strips_.addTail(new IgcStrip(a->list(), IgcExtent(ra.mn(), rb.mn())));
                ra.mn(rb.mn());
            } else if (rb.mn() < ra.mn()) {
                // Rows of b before ra have nothing to be removed from, so they are discarded.
                rb.mn(ra.mn());
            }
            int32_t const s = ra.mn();
            int32_t const e = IgcRect::mn(ra.mx(), rb.mx());
            std::unique_ptr<IgcStrip> st(new IgcStrip(a->list(), IgcExtent(s, e)));
            st->list() -= b->list();
            ra.mn(e);
            rb.mn(e);
            // A band whose intervals b removes completely is not added, and the unique_ptr frees
            // it.
            if (e > s && !st->isEmpty())
                res->strips_.addTail(st.release());
            if (ra.isEmpty()) {
                a = a->next();
                if (a != nullptr)
                    ra = a->y;
            }
            if (rb.isEmpty()) {
                b = b->next();
                if (b != nullptr)
                    rb = b->y;
            }
        } else if (b != nullptr && rb.mn() < ra.mx()) {
            // b lies wholly above the rest of a.
            b = b->next();
            if (b != nullptr)
                rb = b->y;
        } else {
            // appendOver__() may unlink a, so its successor is read first.
            IgcStrip* const an = a->next();
            res->appendOver__(a, ra, take);
            a = an;
            if (a != nullptr)
                ra = a->y;
        }
    }
    res->invalidateRect_();
    res->merge();
    return res.release();
}

// ---- Normalisation ---------------------------------------------------------------------

void IgcRectArea_body::merge()
{
    // The default body has no strips and is shared by many handles, so it must not be written.
    if (default_ != 0)
        return;
    // Merge every list; strips without pixels go.
    bool disjoint = true;
    IgcStrip const* prev = nullptr;
    for (IgcStrip* s = strips_.first(); s != nullptr;) {
        // Read before s may be deleted.
        IgcStrip* const after = s->next();
        if (s->y.isEmpty() || s->isEmpty()) {
            s->remove();
            delete s;
        } else {
            // Comparing neighbours is enough: when each strip begins at or after the end of the
            // one before it, no two strips share a row. Strips out of order fail the test as well.
            if (prev != nullptr && s->y.mn() < prev->y.mx())
                disjoint = false;
            prev = s;
        }
        s = after;
    }
    if (!disjoint) {
        // Overlapping rows (left by shrinking): cut the rows at every strip
        // bound and give each band the union of the lists that cover it.
        // Canonical form is unique, so this is the one result possible.
        IgcStripCmp const cmp;
        // The band loop admits strips from the front of the queue, so they must come by ascending
        // first row.
        strips_.sort(cmp, strips_.count());
        std::vector<int32_t> cuts;
        for (IgcStrip const* s = strips_.first(); s != nullptr; s = s->next()) {
            cuts.push_back(s->y.mn());
            cuts.push_back(s->y.mx());
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        StripQOwner out;
        std::vector<IgcStrip const*> active;
        IgcStrip const* next = strips_.first();
        // Strips [0,3] and [2,5] give the cuts 0, 2, 3, 5 and so the bands [0,2], [2,3] and [3,5],
        // the middle one with both lists united.
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            int32_t const lo = cuts[i];
            int32_t const hi = cuts[i + 1];
            // No strip bound lies inside a band, so a strip that begins at or before lo and ends
            // after it covers the band completely.
            std::erase_if(active, [lo](IgcStrip const* s) { return s->y.mx() <= lo; });
            for (; next != nullptr && next->y.mn() <= lo; next = next->next())
                active.push_back(next);
            // A gap between strips gets no band.
            if (active.empty())
                continue;
            std::unique_ptr<IgcStrip> st(new IgcStrip(IgcExtent(lo, hi)));
            for (IgcStrip const* s : active)
                st->list() |= s->list();
            st->list().merge();
            out.q.addTail(st.release());
        }
        // active points into the old strips, so they are destroyed only now. If an allocation
        // fails earlier, the body still has them and out frees the new ones.
        destroyStrips__();
        strips_.takeAll(out.q);
    }
    joinEqualNeighbours__();
    loose_ = false;
}

void IgcRectArea_body::joinEqualNeighbours__()
{
    IgcStrip* p = strips_.first();
    while (p != nullptr) {
        IgcStrip* const n = p->next();
        if (n == nullptr)
            break;
        // p stays where it is after a join, so a run of three equal strips ends up as one. The
        // grown rows make its cached box stale.
        if (n->y.mn() == p->y.mx() && p->list() == n->list()) {
            p->y = IgcExtent(p->y.mn(), n->y.mx());
            p->invalidateBox();
            n->remove();
            delete n;
        } else {
            p = n;
        }
    }
}

// Tests what merge() establishes: strips with pixels, ascending disjoint rows, and different lists
// where rows meet.
bool IgcRectArea_body::isCanonical() const
{
    IgcStrip const* prev = nullptr;
    for (IgcStrip const* s = strips_.first(); s != nullptr; prev = s, s = s->next()) {
        if (s->y.isEmpty() || s->isEmpty())
            return false;
        if (prev != nullptr) {
            if (s->y.mn() < prev->y.mx())
                return false;
            if (s->y.mn() == prev->y.mx() && s->list() == prev->list())
                return false;
        }
    }
    return true;
}

// ---- Bounds and scaling -------------------------------------------------------------------

void IgcRectArea_body::updateRect() const
{
    if (boundsValid_.load(std::memory_order_acquire) != 0)
        return;
    // A shared body may be refreshed by several readers: one computes, the
    // others find the bounds published.
    IgcLocker<IgcMutex_Static__> hold(McMut);
    if (boundsValid_.load(std::memory_order_relaxed) != 0)
        return;
    // Remains the default rectangle when no strip has pixels.
    IgcRect r;
    bool first = true;
    if (default_ == 0) {
        for (IgcStrip const* s = strips_.first(); s != nullptr; s = s->next()) {
            if (s->y.isEmpty() || s->isEmpty())
                continue;
            IgcRect const b = s->boundingBox();
            if (first) {
                r = b;
                first = false;
                continue;
            }
            for (IgcCoordIndex i : {IgcCoordIndex_X, IgcCoordIndex_Y}) {
                // These setters push the other bound along when they cross it. A minimum can only
                // lower mn and a maximum only raise mx, so here neither disturbs the other.
                r.mn(i, IgcRect::mn(r.mn(i), b.mn(i)));
                r.mx(i, IgcRect::mx(r.mx(i), b.mx(i)));
            }
        }
    }
    bounds_ = r;
    // The release store comes after bounds_ is written, so a reader that sees the flag without
    // taking the lock also sees the finished bounds.
    boundsValid_.store(1, std::memory_order_release);
}

IgcRect IgcRectArea_body::rect() const
{
    updateRect();
    return bounds_;
}

void IgcRectArea_body::mul(int32_t sx, int32_t sy)
{
    if (strips_.isEmpty())
        return;
    // The bounds hold every strip: when they scale within range, so does
    // every strip, and no strip is left half changed by an overflow.
    IgcRect const b = rect();
    (void)Narrow(int64_t(b.mn().x) * sx);
    (void)Narrow(int64_t(b.mx().x) * sx);
    (void)Narrow(int64_t(b.mn().y) * sy);
    (void)Narrow(int64_t(b.mx().y) * sy);
    // A whole factor other than 0 keeps disjoint rows disjoint and meeting rows meeting, so no
    // merge() follows. IgcRectArea turns a factor of 0 into the empty area before it gets here.
    for (IgcStrip* s = strips_.first(); s != nullptr; s = s->next())
        s->mul(sx, sy);
    // A negative sy turns the rows upside down; reversing the queue brings back the ascending
    // order that the sweeps rely on.
    if (sy < 0)
        strips_.reverse();
    invalidateRect_();
}

void IgcRectArea_body::mul(double sx, double sy)
{
    if (strips_.isEmpty())
        return;
    IgcRect const b = rect();
    // A trial run on the bounds: bx and by are not read afterwards, but a result out of range
    // shows up here, before a strip has changed.
    IgcExtent bx = b.x();
    IgcExtent by = b.y();
    bx *= sx;
    by *= sy;
    // Strips round outwards one by one. With sy = 1.5, rows [0,1] and [1,2] become [0,2] and [1,3]
    // and then share a row.
    for (IgcStrip* s = strips_.first(); s != nullptr; s = s->next())
        s->mul(sx, sy);
    if (sy < 0)
        strips_.reverse();
    // Shrinking can make neighbours overlap or meet; growing (rounded
    // outwards) can too, and is normalised where it is read.
    if (sx < 1 || sy < 1)
        merge();
    else if (sx != 1 || sy != 1)
        loose_ = true;
    invalidateRect_();
}

void IgcRectArea_body::translate(IgcXY d)
{
    if (strips_.isEmpty())
        return;
    IgcRect const b = rect();
    // The bounds enclose the strips, so checking the shift on them first keeps an overflow from
    // leaving some strips moved and others not. A shift preserves canonical form, so no merge()
    // follows.
    IgcRect const shifted = IgcRect::FromCorners(IgcXY(Narrow(int64_t(b.mn().x) + d.x), Narrow(int64_t(b.mn().y) + d.y)),
                                           IgcXY(Narrow(int64_t(b.mx().x) + d.x), Narrow(int64_t(b.mx().y) + d.y)));
    for (IgcStrip* s = strips_.first(); s != nullptr; s = s->next())
        *s += d;
    // The bounds were valid (computed above) and move with the strips.
    bounds_ = shifted;
}

IgcRectArea_body* IgcRectArea_body::makeEven()
{
    if (!strips_.isEmpty()) {
        // Rounding up adds at most 1 to an upper bound, so the worst case is tested before a strip
        // changes.
        IgcRect const b = rect();
        (void)Narrow(int64_t(b.mx().x) + 1);
        (void)Narrow(int64_t(b.mx().y) + 1);
    }
    // Widened neighbours may overlap but strips two apart cannot: widen the
    // odd and even strips apart and unite the two halves.
    Body second;
    // Rows [0,1], [1,2], [2,3] become [0,2], [0,2], [2,4]. The middle strip moves to second, so
    // both halves keep ascending disjoint rows, as the union needs.
    for (IgcStrip* s = strips_.first(); s != nullptr;) {
        s->makeEven();
        IgcStrip* const n = s->next();
        if (n == nullptr)
            break;
        IgcStrip* const after = n->next();
        n->makeEven();
        n->remove();
        second.strips_.addTail(n);
        s = after;
    }
    invalidateRect_();
    second.invalidateRect_();
    loose_ = true;  // what is left of this body
    second.loose_ = true;
    // or_() may take strips from this body, so the caller must replace the body by the result. The
    // strips of second are copied and die with it.
    return or_(second, true);
}

// ---- Tests ------------------------------------------------------------------------------

bool IgcRectArea_body::includes__(IgcRectArea_body const& other) const
{
    BodyHold ha;
    BodyHold hb;
    Body const* const A = Canonical(this, ha);
    Body const* const B = Canonical(&other, hb);
    // Strips of A that end at or before o's first row cannot serve o or any
    // later strip of B, so the walk for each o starts past them.
    IgcStrip const* from = A->strips_.first();
    for (IgcStrip const* o = B->strips_.first(); o != nullptr; o = o->next()) {
        while (from != nullptr && from->y.mx() <= o->y.mn())
            from = from->next();
        // rem holds the rows of o not yet shown to be covered. For rows [0,6] against strips [0,4]
        // and [4,8], the first strip leaves [4,6] and the second finishes it.
        IgcExtent rem = o->y;
        bool usedUp = false;
        for (IgcStrip const* t = from; t != nullptr; t = t->next()) {
            // The row rem.mn() lies in a gap, so o cannot be covered and usedUp stays false.
            if (t->y.mn() > rem.mn())
                break;
            if (t->y.mx() < rem.mx()) {
                if (rem.mn() < t->y.mx()) {
                    if (!t->list().includes(o->list()))
                        return false;
                    rem.mn(IgcRect::mn(t->y.mx(), rem.mx()));
                }
            } else {
                if (!t->list().includes(o->list()))
                    return false;
                usedUp = true;
                break;
            }
        }
        if (!usedUp)
            return false;
    }
    return true;
}

bool IgcRectArea_body::includes__(IgcRect const& r) const
{
    BodyHold ha;
    Body const* const A = Canonical(this, ha);
    IgcExtent const ox = r.x();
    // The same walk for a single rectangle, which must be normalised and not empty. rem again
    // shrinks from its lower end as strips cover it.
    IgcExtent rem = r.y();
    for (IgcStrip const* t = A->strips_.first(); t != nullptr; t = t->next()) {
        if (t->y.mx() <= rem.mn())
            continue;
        if (t->y.mn() > rem.mn())
            return false;
        if (!ListIncludes(t->list(), ox))
            return false;
        if (t->y.mx() >= rem.mx())
            return true;
        rem.mn(t->y.mx());
    }
    // The strips ended before the rows of r did.
    return false;
}

bool IgcRectArea_body::overlaps__(IgcRectArea_body const& other) const
{
    // Existence tests: any strip's pixels belong to the set, so these need no
    // canonical form.
    IgcStrip const* from = other.strips_.first();
    for (IgcStrip const* t = strips_.first(); t != nullptr; t = t->next()) {
        // Later strips of this body begin no earlier than t, so a strip that ends by t's first row
        // can be dropped for good. This needs ascending first rows, not disjoint ones.
        while (from != nullptr && from->y.mx() <= t->y.mn())
            from = from->next();
        for (IgcStrip const* o = from; o != nullptr; o = o->next()) {
            // o begins after t has ended, and the strips behind o begin no earlier, so t is done.
            if (t->y.mx() < o->y.mn())
                break;
            if (t->y.overlaps(o->y) && t->list().overlaps(o->list()))
                return true;
        }
    }
    return false;
}

bool IgcRectArea_body::overlaps__(IgcRect const& r) const
{
    IgcExtent const rx = r.x();
    // The box settles the rows but also spans the gaps between intervals, so the list has to
    // confirm that one of them really meets r.
    for (IgcStrip const* s = strips_.first(); s != nullptr; s = s->next())
        if (s->boundingBox().overlaps(r) && ListOverlaps(s->list(), rx))
            return true;
    return false;
}

bool IgcRectArea_body::touches__(IgcRectArea_body const& other) const
{
    IgcStrip const* from = other.strips_.first();
    for (IgcStrip const* t = strips_.first(); t != nullptr; t = t->next()) {
        // Strict, where overlaps__() has <=: a strip that ends exactly at t's first row still
        // touches it, as [0,2] and [2,4] do.
        while (from != nullptr && from->y.mx() < t->y.mn())
            from = from->next();
        for (IgcStrip const* o = from; o != nullptr; o = o->next()) {
            if (t->y.mx() < o->y.mn())
                break;
            if (o->y.mx() >= t->y.mn() && t->y.mx() >= o->y.mn() && t->list().touches(o->list()))
                return true;
        }
    }
    return false;
}

bool IgcRectArea_body::isEmpty() const
{
    if (default_ != 0)
        return true;
    // An ordinary body can also be without pixels, for instance after a subtraction, so the
    // default flag alone does not decide.
    for (IgcStrip const* s = strips_.first(); s != nullptr; s = s->next())
        if (!s->y.isEmpty() && !s->isEmpty())
            return false;
    return true;
}

bool IgcRectArea_body::isRect() const
{
    BodyHold ha;
    Body const* const A = Canonical(this, ha);
    // Canonical form stores a rectangle as one strip with one interval, so a second interval
    // settles the question. A count of 0 also yields true.
    int intervals = 0;
    for (IgcStrip const* s = A->strips_.first(); s != nullptr; s = s->next()) {
        if (s->y.isEmpty())
            continue;
        intervals += s->count();
        if (intervals > 1)
            return false;
    }
    return true;
}

int64_t IgcRectArea_body::area() const
{
    BodyHold ha;
    Body const* const A = Canonical(this, ha);
    // Canonical strips are disjoint, so their pixels are not counted twice. Rows [0,2] with
    // intervals [0,3] and [5,6] add (3 + 1) * 2 = 8.
    int64_t n = 0;
    for (IgcStrip const* s = A->strips_.first(); s != nullptr; s = s->next()) {
        int64_t w = 0;
        for (IgcExtent const& e : s->list())
            w += e.width();
        n += w * s->y.width();
    }
    return n;
}

IgcRectAreaIter IgcRectArea_body::begin() const
{
    IgcRectAreaIter it;
    // Must be set before seek__(), which compares against it to know where to stop.
    it.end_ = strips_.root();
    it.seek__(strips_.firstNode());
    return it;
}

IgcRectAreaIter IgcRectArea_body::end() const
{
    IgcRectAreaIter it;
    it.end_ = strips_.root();
    return it;
}

// ---- IgcRectArea ------------------------------------------------------------------------

namespace {
// Rectangles act as their normal form: a reversed one is the same pixels.
IgcRect Normal(IgcRect r)
{
    return r.normalize();
}
}  // namespace

IgcRectArea::IgcRectArea() : IgcSmartValue(IgcRectArea_body::TheDefaultBody()) {}

// A rectangle without pixels gets the shared default body, so the body constructor receives one
// that is normalised and not empty.
IgcRectArea::IgcRectArea(IgcRect const& r)
    : IgcSmartValue(Normal(r).isEmpty() ? IgcRectArea_body::TheDefaultBody() : new IgcRectArea_body(Normal(r)))
{
}

void IgcRectArea::becomeDefault_()
{
    setBody_(IgcRectArea_body::TheDefaultBody());
}

bool IgcRectArea::isEmpty() const { return body()->isEmpty(); }
IgcRect IgcRectArea::rect() const { return body()->rect(); }
// The default body is ruled out first, because the interval count in the body would accept an
// empty area.
bool IgcRectArea::isRect() const { return !body()->isDefault() && body()->isRect(); }
int64_t IgcRectArea::area() const { return body()->area(); }

bool IgcRectArea::includes(IgcRectArea const& o) const
{
    // Handles that share a body hold the same set, so the pointer test spares the walk.
    return o.body() == body() || body()->includes__(*o.body());
}

bool IgcRectArea::includes(IgcRect const& r) const
{
    IgcRect const n = Normal(r);
    // The empty set lies in every area and is settled here, as the walk in the body expects rows
    // to cover.
    return n.isEmpty() || body()->includes__(n);
}

bool IgcRectArea::overlaps(IgcRectArea const& o) const { return body()->overlaps__(*o.body()); }
bool IgcRectArea::overlaps(IgcRect const& r) const
{
    // An empty rectangle holds no pixel, whatever its box comparisons say.
    IgcRect const n = Normal(r);
    return !n.isEmpty() && body()->overlaps__(n);
}
bool IgcRectArea::touches(IgcRectArea const& o) const { return body()->touches__(*o.body()); }
// Going through a temporary area turns a rectangle without pixels into the default body, which has
// no strips and so touches nothing.
bool IgcRectArea::touches(IgcRect const& r) const { return touches(IgcRectArea(r)); }

bool IgcRectArea::operator==(IgcRectArea const& o) const
{
    return o.body() == body() || *body() == *o.body();
}

IgcRectArea& IgcRectArea::operator|=(IgcRectArea const& o)
{
    if (o.body() == body() || o.isEmpty())
        return *this;
    // The union is simply o, so both handles share its body. While they do, the count is above 1
    // and later unions copy its strips instead of taking them.
    if (isEmpty()) {
        setBody_(const_cast<IgcRectArea_body*>(o.body()));
        return *this;
    }
    // The bounds are compared first, since they can rule out inclusion without a walk over the
    // strips.
    if (rect().includes(o.rect()) && body()->includes__(*o.body()))
        return *this;
    // A body held by this handle alone gives its strips to the result; a
    // shared one is only read, which spares the copy-on-write clone.
    bool const alone = body()->refCount() == 1;
    setBody_(body()->or_(*o.body(), alone));
    return *this;
}

IgcRectArea& IgcRectArea::operator|=(IgcRect const& r)
{
    IgcRect const n = Normal(r);
    if (n.isEmpty())
        return *this;
    if (isEmpty()) {
        *this = IgcRectArea(n);
        return *this;
    }
    if (rect().includes(n) && body()->includes__(n))
        return *this;
    // A local body is enough: or_() copies from its second operand and takes strips from the first
    // alone.
    IgcRectArea_body const other(n);
    bool const alone = body()->refCount() == 1;
    setBody_(body()->or_(other, alone));
    return *this;
}

IgcRectArea& IgcRectArea::operator&=(IgcRectArea const& o)
{
    if (o.body() == body())
        return *this;
    if (isEmpty() || o.isEmpty()) {
        becomeDefault_();
        return *this;
    }
    // This area lies wholly in o, so the intersection would change nothing.
    if (o.rect().includes(rect()) && o.body()->includes__(*body()))
        return *this;
    setBody_(body()->and_(*o.body()));
    return *this;
}

IgcRectArea& IgcRectArea::operator&=(IgcRect const& r)
{
    IgcRect const n = Normal(r);
    if (isEmpty() || n.isEmpty()) {
        becomeDefault_();
        return *this;
    }
    // The bounds enclose the pixels, so a rectangle that includes the bounds leaves the area as it
    // is.
    if (n.includes(rect()))
        return *this;
    IgcRectArea_body const other(n);
    setBody_(body()->and_(other));
    return *this;
}

IgcRectArea& IgcRectArea::operator-=(IgcRectArea const& o)
{
    // Also a -= a: reading o while taking this body's strips would destroy it.
    if (o.body() == body()) {
        becomeDefault_();
        return *this;
    }
    if (o.isEmpty())
        return *this;
    // An area can be empty without using the shared body; this moves it there.
    if (isEmpty()) {
        becomeDefault_();
        return *this;
    }
    bool const alone = body()->refCount() == 1;
    setBody_(body()->sub(*o.body(), alone));
    return *this;
}

IgcRectArea& IgcRectArea::operator-=(IgcRect const& r)
{
    IgcRect const n = Normal(r);
    if (n.isEmpty())
        return *this;
    if (isEmpty()) {
        becomeDefault_();
        return *this;
    }
    IgcRectArea_body const other(n);
    bool const alone = body()->refCount() == 1;
    setBody_(body()->sub(other, alone));
    return *this;
}

IgcRectArea& IgcRectArea::operator+=(IgcXY d)
{
    // Leaving early means bodyW_() is not asked for a writable body when nothing would move.
    if (d == IgcXY(0, 0) || isEmpty())
        return *this;
    bodyW_()->translate(d);
    return *this;
}

IgcRectArea& IgcRectArea::operator-=(IgcXY d)
{
    if (d == IgcXY(0, 0) || isEmpty())
        return *this;
    bodyW_()->translate(-d);
    return *this;
}

IgcRectArea& IgcRectArea::operator*=(int32_t k)
{
    // The integer mul() of the body relies on a factor other than 0, so 0 is settled here.
    if (k == 0) {
        becomeDefault_();
        return *this;
    }
    if (k == 1 || isEmpty())
        return *this;
    bodyW_()->mul(k, k);
    return *this;
}

IgcRectArea& IgcRectArea::operator*=(double f)
{
    // 0 needs no case of its own: the strips scale to empty rows, and merge(), which runs for
    // factors below 1, drops them.
    if (f == 1 || isEmpty())
        return *this;
    bodyW_()->mul(f, f);
    return *this;
}

IgcRectArea& IgcRectArea::scaleInv(IgcXY s)
{
    if (s == IgcXY(1, 1))
        return *this;
    // A zero component yields the empty area, which also keeps the reciprocals below from dividing
    // by zero.
    if (s.x == 0 || s.y == 0) {
        becomeDefault_();
        return *this;
    }
    if (isEmpty())
        return *this;
    // This is the real mul(), so the result covers the exact quotient: rows [1,5] divided by 2
    // become [0,3].
    bodyW_()->mul(1.0 / s.x, 1.0 / s.y);
    return *this;
}

IgcRectArea& IgcRectArea::makeEven()
{
    if (isEmpty())
        return *this;
    // makeEven() takes its body apart, so it has to work on a writable one, and its result then
    // replaces that body.
    IgcRectArea_body* const b = bodyW_();
    setBody_(b->makeEven());
    return *this;
}

// ---- Text and dump forms -------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, IgcRectArea const& area)
{
    IgcClassicLocaleGuard const classic(os);
    // Keeps the body alive through both walks below.
    BodyHold const hold(area.body());
    if (hold->isEmpty()) {
        os << "<IgcRectArea>" << '\n' << "0 rects" << '\n';
        return os;
    }
    // The count is written ahead of the rectangles, where operator>> expects it, so the area is
    // walked twice.
    int64_t n = 0;
    for (auto it = hold->begin(); it != hold->end(); ++it)
        ++n;
    os << "<IgcRectArea>" << '\n' << n << " rects" << '\n';
    for (auto it = hold->begin(); it != hold->end(); ++it)
        os << *it << '\n';
    return os;
}

std::istream& operator>>(std::istream& is, IgcRectArea& area)
{
    IgcClassicLocaleGuard const classic(is);
    // Filled on the side, so area keeps its old value when reading fails.
    IgcRectArea local;
    std::string header;
    std::string word;
    int32_t count = -1;
    is >> header;
    if (!(is >> count))
        count = -1;
    is >> word;
    // Catches a count that could not be read as well as a negative one. The words around the count
    // are read but not compared with anything.
    if (count < 0) {
        is.setstate(std::ios::badbit);
        return is;
    }
    for (int32_t i = 0; i < count; ++i) {
        IgcRect r;
        is >> r;
        // A failed stream reads nothing more, and the area is not taken:
        // stopping here spares a hostile count's empty iterations.
        if (is.fail())
            break;
        // Uniting one by one accepts rectangles in any order, also overlapping ones.
        local |= r;
    }
    if (!is.fail())
        area = local;
    return is;
}

void IgcDump(IgcRectArea const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix)
{
    os << prefix;
    if (value.isEmpty()) {
        os << "<IgcRectArea><empty>" << '\n';
        return;
    }
    os << "Bounds " << value.rect() << ", Area " << value.area();
    // A single rectangle is fully described by its bounds, so no list follows.
    if (value.isRect()) {
        os << " (isRect)" << '\n';
        return;
    }
    os << '\n';
    // Level 0 ends with the summary; other levels list the rectangles, numbered from 0 and
    // indented one step further.
    if (level == 0)
        return;
    IgcDumpPrefix const sub("subrect", prefix.indent() + 1, prefix.tag());
    int i = 0;
    for (IgcRect const& r : value)
        os << sub << i++ << ": " << r << '\n';
}
