/*
 * Stores a contour as a start point and a linked list of line (type 1) and cubic (type 2)
 * segments, with a count and bounds kept beside them. A body is built by moveto, then lineto and
 * curveto, which pass through append_. A new segment receives the address of the point before it,
 * so segments depend on their neighbours and on start_ staying in place. Copies are therefore made
 * by replaying the segments into a new body, while transform moves the points where they are.
 */
#include "IgcMath/IgcContour.h"

#include "Igc/IgcMutex.h"
#include "IgcMath/IgcCCurve.h"

#include <memory>

using IgcPath_detail::Unite;

void IgcPath_detail::Unite(IgcFRect& into, IgcFRect const& r) noexcept
{
    into.mn(IgcCoordIndex_X, IgcFRect::mn(into.mn().x, r.mn().x));
    into.mn(IgcCoordIndex_Y, IgcFRect::mn(into.mn().y, r.mn().y));
    into.mx(IgcCoordIndex_X, IgcFRect::mx(into.mx().x, r.mx().x));
    into.mx(IgcCoordIndex_Y, IgcFRect::mx(into.mx().y, r.mx().y));
}

// ---- Segments ---------------------------------------------------------------

IgcFRect IgcContourSegmentCurveto::boundRect() const
{
    // The box comes from the curve, not its control points, which may lie well outside it.
    return IgcCCurve(pointFirst(), point1_, point2_, pointLast()).rect();
}

// ---- IgcContour_body --------------------------------------------------------

IGC_ALLOC_POOL_DEFINE(IgcContour_body);

IgcContour_body::~IgcContour_body()
{
    while (IgcContourSegment* const s = segments_.removeHead())
        delete s;
}

// Default-constructed contours share this one body, so none of them allocates a body of its own.
IgcContour_body* IgcContour_body::TheDefaultBody()
{
    static constinit IgcOnceLock_Static once;
    static IgcContour_body* body = nullptr;
    once.run([] {
        auto* const b = new IgcContour_body();
        b->takeRaw_();  // the static reference: never released
        body = b;
    });
    return body;
}

// Expects bounds_ to hold a valid rectangle already: moveto sets it to the bare start point, and
// appending can then only enlarge it.
void IgcContour_body::append_(IgcContourSegment* s) noexcept
{
    segments_.addTail(s);
    ++count_;
    Unite(bounds_, s->boundRect());
}

void IgcContour_body::moveto(IgcFXY p)
{
    // Once a segment exists the start stays fixed: the first segment was given the address of
    // start_, so a new value would shift that segment while bounds_ kept the old extent.
    if (!segments_.isEmpty())
        return;
    start_ = p;
    bounds_ = IgcFRect(p, p);
}

void IgcContour_body::lineto(IgcFXY p)
{
    IgcContourSegment* const last = segments_.last();
    append_(new IgcContourSegmentLineto(last ? last->addrPointLast() : &start_, p));
}

void IgcContour_body::curveto(IgcFXY c1, IgcFXY c2, IgcFXY end)
{
    IgcContourSegment* const last = segments_.last();
    append_(new IgcContourSegmentCurveto(last ? last->addrPointLast() : &start_, c1, c2, end));
    curved_ = 1;
}

IgcFXY IgcContour_body::pointLast() const noexcept
{
    IgcContourSegment const* const last = segments_.last();
    return last ? last->pointLast() : start_;
}

int IgcContour_body::len() const
{
    return IgcMath_detail::Narrow(count_);
}

IgcContour_body* IgcContour_body::clone() const
{
    std::unique_ptr<IgcContour_body> c(new IgcContour_body());
    c->moveto(start_);
    // Replaying gives the new segments addresses inside the copy, not inside this body, and
    // rebuilds the count, bounds and curved_ on the way. The unique_ptr frees the partial copy if
    // an allocation throws.
    for (IgcContourSegment const* s = segments_.first(); s != nullptr; s = s->next()) {
        if (s->type() == 1)
            c->lineto(s->pointLast());
        else if (s->type() == 2)
            c->curveto(s->point1(), s->point2(), s->pointLast());
    }
    c->closed_ = closed_;
    return c.release();
}

IgcContour_body* IgcContour_body::transformed(IgcMat3x2 const& m) const
{
    std::unique_ptr<IgcContour_body> c(new IgcContour_body());
    c->moveto(start_ * m);
    for (IgcContourSegment const* s = segments_.first(); s != nullptr; s = s->next()) {
        if (s->type() == 1)
            c->lineto(s->pointLast() * m);
        else if (s->type() == 2)
            c->curveto(s->point1() * m, s->point2() * m, s->pointLast() * m);
    }
    c->closed_ = closed_;
    return c.release();
}

IgcContour* IgcContour_body::operator*(IgcMat3x2 const& m) const
{
    std::unique_ptr<IgcContour_body> b(transformed(m));
    auto* const c = new IgcContour(b.get());
    // Given up only after the contour exists; were its creation to throw, b would still free the
    // body.
    b.release();
    return c;
}

void IgcContour_body::transform(IgcMat3x2 const& m)
{
    start_ = start_ * m;
    bool first = true;
    for (IgcContourSegment* s = segments_.first(); s != nullptr; s = s->next()) {
        int const t = s->type();
        if (t == 2) {
            s->point1(s->point1() * m);
            s->point2(s->point2() * m);
        }
        if (t == 1 || t == 2)
            s->pointLast(s->pointLast() * m);
        // Each start is the previous end, already moved.
        IgcFRect const r = s->boundRect();
        // The first box replaces the old bounds, which are in the coordinates before the move.
        // Shifting a contour spanning 0 to 10 by 100 would otherwise leave 0 to 110 instead of 100
        // to 110.
        if (first)
            bounds_ = r;
        else
            Unite(bounds_, r);
        first = false;
    }
    // Without segments the bounds are the start point's.
    if (first)
        bounds_ = IgcFRect(start_, start_);
}

template <class Same>
bool IgcContour_body::compare_(IgcContour_body const& o, Same same) const
{
    if (closed_ != o.closed_)
        return false;
    IgcContourSegment const* a = segments_.first();
    IgcContourSegment const* b = o.segments_.first();
    for (; a != nullptr && b != nullptr; a = a->next(), b = b->next()) {
        int const t = a->type();
        if (t != b->type() || !same(a->pointFirst(), b->pointFirst()))
            return false;
        if (t == 2 && (!same(a->point1(), b->point1()) || !same(a->point2(), b->point2())))
            return false;
        if (!same(a->pointLast(), b->pointLast()))
            return false;
    }
    // Both lists must end together; otherwise one contour is merely the beginning of the other.
    return a == nullptr && b == nullptr;
}

bool IgcContour_body::operator==(IgcContour_body const& o) const
{
    return compare_(o, [](IgcFXY a, IgcFXY b) { return a == b; });
}

// The tolerance applies to points alone: closed_, the segment types and their number must still
// match exactly.
bool IgcContour_body::nearEqual(IgcContour_body const& o, double tolerance) const
{
    return compare_(o, [tolerance](IgcFXY a, IgcFXY b) { return a.nearEqual(b, tolerance); });
}

// ---- IgcContour -------------------------------------------------------------

IgcContour::IgcContour() : IgcSmartValue(IgcContour_body::TheDefaultBody()) {}

bool IgcContour::operator==(IgcContour const& o) const
{
    // Handles on the same body are equal without a walk over its segments.
    return body() == o.body() || *body() == *o.body();
}
