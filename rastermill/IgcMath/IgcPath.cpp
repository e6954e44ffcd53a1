/*
 * Builds, copies, transforms and compares paths, each a list of contours that its body owns. A
 * moveto is only noted in current_ and movePending_; the next lineto or curveto turns it into a
 * contour through checkNewContour() and then extends the last contour if that is still open. The
 * bounds grow as segments arrive and are recomputed from the contours after a transform. Contour
 * bodies can be shared between paths, so changes go through bodyW() or setBody() while reads use
 * body().
 */
#include "IgcMath/IgcPath.h"

#include "Igc/IgcMutex.h"

#include <cstring>
#include <memory>

// ---- Life -------------------------------------------------------------------

IGC_ALLOC_POOL_DEFINE(IgcPath_body);

IgcPath_body::~IgcPath_body()
{
    while (IgcContour* const c = contours_.removeHead())
        delete c;
}

// The body is built on first use and reached through a plain pointer, so no static destructor
// removes it at exit. The reference is taken before the pointer is set.
IgcPath_body* IgcPath_body::TheDefaultBody()
{
    static constinit IgcOnceLock_Static once;
    static IgcPath_body* body = nullptr;
    once.run([] {
        auto* const b = new IgcPath_body();
        b->takeRaw_();  // the static reference: never released
        body = b;
    });
    return body;
}

// The copy stays in a unique_ptr until complete, so an exception while copying a contour frees
// what was built. count_ is not copied, since append_ raises it for each contour.
IgcPath_body* IgcPath_body::clone() const
{
    std::unique_ptr<IgcPath_body> c(new IgcPath_body());
    c->fillType_ = fillType_;
    c->name_ = name_;
    c->bounds_ = bounds_;
    c->movePending_ = movePending_;
    c->curved_ = curved_;
    c->current_ = current_;
    for (IgcContour const* s = contours_.first(); s != nullptr; s = s->next())
        c->append_(new IgcContour(*s));
    return c.release();
}

// ---- Helpers ----------------------------------------------------------------

void IgcPath_body::unite_(IgcFRect const& r) noexcept
{
    IgcPath_detail::Unite(bounds_, r);
}

// Takes ownership of c. Contours are added here so that count_, which len() reports, stays in step
// with the list.
void IgcPath_body::append_(IgcContour* c) noexcept
{
    contours_.addTail(c);
    ++count_;
}

// Null when there is no contour or the last one is closed. A lineto straight after a closepath,
// with no moveto between, is therefore dropped.
IgcContour* IgcPath_body::openLast_() const noexcept
{
    IgcContour* const c = contours_.last();
    return c != nullptr && !c->body()->closed() ? c : nullptr;
}

IgcFRect IgcPath_body::contourBounds_() const noexcept
{
    IgcContour const* c = contours_.first();
    if (c == nullptr)
        return IgcFRect();
    // Starting from the first contour's rectangle keeps the default one out of the union.
    IgcFRect r = c->body()->boundRect();
    for (c = c->next(); c != nullptr; c = c->next())
        IgcPath_detail::Unite(r, c->body()->boundRect());
    return r;
}

// ---- Building ---------------------------------------------------------------

void IgcPath_body::moveto(IgcFXY p)
{
    current_ = p;
    // Only a path without contours takes its bounds from the bare point; later moves do not widen
    // them until something is drawn.
    if (contours_.isEmpty())
        bounds_ = IgcFRect(p, p);
    movePending_ = 1;
}

// Creating the contour this late means that several movetos in a row leave one contour, starting
// at the last point.
void IgcPath_body::checkNewContour()
{
    if (movePending_ == 0)
        return;
    movePending_ = 0;
    std::unique_ptr<IgcContour> c(new IgcContour());
    c->bodyW()->moveto(current_);
    append_(c.release());
}

void IgcPath_body::lineto(IgcFXY p)
{
    checkNewContour();
    if (IgcContour* const c = openLast_()) {
        IgcContour_body* const b = c->bodyW();
        b->lineto(p);
        // Uniting the whole rectangle of the contour, not just p, also brings in the start point
        // of a new contour.
        unite_(b->boundRect());
    }
}

void IgcPath_body::curveto(IgcFXY c1, IgcFXY c2, IgcFXY end)
{
    checkNewContour();
    if (IgcContour* const c = openLast_()) {
        IgcContour_body* const b = c->bodyW();
        b->curveto(c1, c2, end);
        unite_(b->boundRect());
    }
    // Also when the segment was dropped.
    curved_ = 1;
}

void IgcPath_body::closepath()
{
    // A move with nothing drawn after it is cancelled; going on would close the contour before it.
    if (movePending_ != 0) {
        movePending_ = 0;
        return;
    }
    IgcContour* const c = openLast_();
    if (c == nullptr)
        return;
    IgcFXY const start = c->body()->pointFirst();
    // The test is exact. An outline (0, 0), (4, 0), (4, 3) gets a line back to (0, 0), while one
    // that already ends on its start gets no extra segment.
    if (!(c->body()->pointLast() == start))
        c->bodyW()->lineto(start);
    // The closing segment ends inside the bounds already.
    c->bodyW()->markClosed();
}

// Null clears the name. Longer text is cut at NameMax bytes, and strnlen reads no further than
// that, so text of that length needs no terminator.
void IgcPath_body::name(char const* text)
{
    if (text == nullptr)
        name_.clear();
    else
        name_.assign(text, ::strnlen(text, NameMax));
}

// ---- Reading ----------------------------------------------------------------

int IgcPath_body::len() const
{
    return IgcMath_detail::Narrow(count_);
}

// Also true for a path without contours; a pending move is not considered.
bool IgcPath_body::closed() const noexcept
{
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next())
        if (!c->body()->closed())
            return false;
    return true;
}

// ---- Transforms -------------------------------------------------------------

IgcPath_body* IgcPath_body::operator*(IgcMat3x2 const& m) const
{
    std::unique_ptr<IgcPath_body> r(new IgcPath_body());
    r->fillType_ = fillType_;
    r->name_ = name_;
    r->movePending_ = movePending_;
    r->curved_ = curved_;
    r->current_ = current_ * m;
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next())
        r->append_(*c->body() * m);
    // Rebuilt from the mapped contours, because mapping the old rectangle could give a looser box
    // after a rotation.
    r->bounds_ = r->contourBounds_();
    return r.release();
}

void IgcPath_body::transform(IgcMat3x2 const& m)
{
    current_ = current_ * m;
    // New bodies: a body shared with another path must not move with this one.
    for (IgcContour* c = contours_.first(); c != nullptr; c = c->next())
        c->setBody(c->body()->transformed(m));
    if (!contours_.isEmpty())
        bounds_ = contourBounds_();
}

// ---- Equality ---------------------------------------------------------------

template <class Same>
bool IgcPath_body::compare_(IgcPath_body const& o, Same same) const
{
    // The name, the bounds, current_ and curved_ take no part in equality.
    if (fillType_ != o.fillType_ || movePending_ != o.movePending_)
        return false;
    IgcContour const* a = contours_.first();
    IgcContour const* b = o.contours_.first();
    // Contours are paired in order, and two that share one body match without calling same.
    for (; a != nullptr && b != nullptr; a = a->next(), b = b->next())
        if (a->body() != b->body() && !same(*a->body(), *b->body()))
            return false;
    // Both lists must end together; otherwise one path has contours left over.
    return a == nullptr && b == nullptr;
}

bool IgcPath_body::operator==(IgcPath_body const& o) const
{
    return compare_(o, [](IgcContour_body const& a, IgcContour_body const& b) { return a == b; });
}

// The tolerance applies to the contours only; fill type, pending move and contour count must still
// match exactly.
bool IgcPath_body::nearEqual(IgcPath_body const& o, double tolerance) const
{
    return compare_(o, [tolerance](IgcContour_body const& a, IgcContour_body const& b) {
        return a.nearEqual(b, tolerance);
    });
}

// ---- IgcPath ----------------------------------------------------------------

IgcPath::IgcPath() : IgcSmartValue(IgcPath_body::TheDefaultBody()) {}
