/*
 * Does the corner arithmetic and spatial tests for rectangles with int32 or double corners, and
 * walks an integer rectangle's pixels in a spiral. The tests compare one axis at a time: touches()
 * accepts shared edges, overlaps() wants shared area. Sums and products that could leave the int32
 * range are formed in 64 bits or double and pass through Narrow or NarrowWhole, and real scaling
 * rounds outwards so that the result covers the exact one. The tests rely on mn not exceeding mx,
 * which normalize() restores. A spiral walk needs init() first; operator++ then leads from cell to
 * cell.
 */
#include "IgcMath/IgcRect.h"

#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <utility>

using IgcMath_detail::Narrow;
using IgcMath_detail::NarrowWhole;

// ---- IgcExtent --------------------------------------------------------------

IgcExtent& IgcExtent::operator*=(double f)
{
    // A negative factor turns the extent round, so the other end gives the lower bound. [1,3]
    // times -0.5 gives lo -1.5 and hi -0.5, and rounding outwards stores [-2,0].
    double const lo = f < 0 ? mx_ * f : mn_ * f;
    double const hi = f < 0 ? mn_ * f : mx_ * f;
    *this = IgcExtent(NarrowWhole(std::floor(lo)), NarrowWhole(std::ceil(hi)));
    return *this;
}

// ---- IgcRect: access ----------------------------------------------------------

IgcRect& IgcRect::mn(IgcCoordIndex i, int32_t v) noexcept
{
    // A bound moved past its partner drags the partner along, so mn <= mx holds on this axis:
    // setting mn to 7 on [2,5] leaves [7,7]. mx() does the same downwards.
    mn_[i] = v;
    if (mx_[i] < v)
        mx_[i] = v;
    return *this;
}

IgcRect& IgcRect::mx(IgcCoordIndex i, int32_t v) noexcept
{
    mx_[i] = v;
    if (v < mn_[i])
        mn_[i] = v;
    return *this;
}

IgcRect& IgcRect::x(IgcExtent e) noexcept
{
    mn_.x = e.mn();
    mx_.x = e.mx();
    return *this;
}

IgcRect& IgcRect::y(IgcExtent e) noexcept
{
    mn_.y = e.mn();
    mx_.y = e.mx();
    return *this;
}

// ---- IgcRect: predicates ------------------------------------------------------
// Unit squares reach one past their corner: those sums are taken in 64 bits.

bool IgcRect::includes(IgcXY p) const noexcept
{
    return mn_.x <= p.x && p.x <= mx_.x && mn_.y <= p.y && p.y <= mx_.y;
}

bool IgcRect::includes(IgcFXY p) const noexcept
{
    return double(mn_.x) <= p.x && p.x <= double(mx_.x) && double(mn_.y) <= p.y && p.y <= double(mx_.y);
}

bool IgcRect::includes(IgcUnitSquare u) const noexcept
{
    // A pixel spans u.x to u.x + 1 and fits when u.x + 1 <= mx_.x. For integers that is u.x <
    // mx_.x, which needs no sum that could overflow.
    return mn_.x <= u.x && u.x < mx_.x && mn_.y <= u.y && u.y < mx_.y;
}

bool IgcRect::includes(IgcRect const& o) const noexcept
{
    return mn_.x <= o.mn_.x && o.mx_.x <= mx_.x && mn_.y <= o.mn_.y && o.mx_.y <= mx_.y;
}

bool IgcRect::includes(IgcFRect const& f) const noexcept
{
    return double(mn_.x) <= f.mn().x && f.mx().x <= double(mx_.x) && double(mn_.y) <= f.mn().y &&
           f.mx().y <= double(mx_.y);
}

bool IgcRect::touches(IgcUnitSquare u) const noexcept
{
    // Closed comparisons, so a shared edge or corner is enough. For [0,4] a pixel at x = -1
    // touches, since -1 + 1 reaches 0, and so does one at x = 4.
    return mn_.x <= int64_t(u.x) + 1 && u.x <= mx_.x && mn_.y <= int64_t(u.y) + 1 && u.y <= mx_.y;
}

bool IgcRect::touches(IgcRect const& o) const noexcept
{
    return mn_.x <= o.mx_.x && o.mn_.x <= mx_.x && mn_.y <= o.mx_.y && o.mn_.y <= mx_.y;
}

bool IgcRect::touches(IgcFRect const& f) const noexcept
{
    return double(mn_.x) <= f.mx().x && f.mn().x <= double(mx_.x) && double(mn_.y) <= f.mx().y &&
           f.mn().y <= double(mx_.y);
}

bool IgcRect::overlaps(IgcUnitSquare u) const noexcept
{
    return mn_.x < int64_t(u.x) + 1 && u.x < mx_.x && mn_.y < int64_t(u.y) + 1 && u.y < mx_.y;
}

bool IgcRect::overlaps(IgcRect const& o) const noexcept
{
    // Strict comparisons ask for shared area: [0,4] and [4,8] touch but do not overlap.
    return mn_.x < o.mx_.x && o.mn_.x < mx_.x && mn_.y < o.mx_.y && o.mn_.y < mx_.y;
}

bool IgcRect::overlaps(IgcFRect const& f) const noexcept
{
    return double(mn_.x) < f.mx().x && f.mn().x < double(mx_.x) && double(mn_.y) < f.mx().y &&
           f.mn().y < double(mx_.y);
}

// ---- IgcRect: mutators ----------------------------------------------------------

IgcRect& IgcRect::normalize() noexcept
{
    if (mx_.x < mn_.x)
        std::swap(mn_.x, mx_.x);
    if (mx_.y < mn_.y)
        std::swap(mn_.y, mx_.y);
    return *this;
}

IgcRect& IgcRect::intersect1D(IgcRect const& o, IgcCoordIndex i) noexcept
{
    // Disjoint ranges collapse to an empty one at the larger lower bound instead of turning round:
    // [0,2] with [5,9] gives lo 5 and hi 2, stored as [5,5].
    int32_t const lo = mx(mn_[i], o.mn_[i]);
    int32_t hi = mn(mx_[i], o.mx_[i]);
    if (hi < lo)
        hi = lo;
    mn_[i] = lo;
    mx_[i] = hi;
    return *this;
}

IgcRect& IgcRect::negate()
{
    // The corners change roles as well as sign. The lowest int32 has no 32-bit negative, hence the
    // 64-bit step, and both corners are ready before either member changes.
    IgcXY const nmn(Narrow(-int64_t(mx_.x)), Narrow(-int64_t(mx_.y)));
    IgcXY const nmx(Narrow(-int64_t(mn_.x)), Narrow(-int64_t(mn_.y)));
    mn_ = nmn;
    mx_ = nmx;
    return *this;
}

IgcRect& IgcRect::makeEven()
{
    // x & 1 is 1 for odd negatives too (two's complement), so -3 widens to -4
    // as a lower bound and to -2 as an upper one.
    IgcXY const nmn(mn_.x - (mn_.x & 1), mn_.y - (mn_.y & 1));
    // The upper bounds need Narrow because the largest int32 is odd and would round up out of
    // range. The lowest int32 is even, so the lower bounds cannot leave it.
    IgcXY const nmx(Narrow(int64_t(mx_.x) + (mx_.x & 1)), Narrow(int64_t(mx_.y) + (mx_.y & 1)));
    mn_ = nmn;
    mx_ = nmx;
    return *this;
}

IgcRect& IgcRect::inflate(IgcXY lo, IgcXY hi)
{
    // lo is subtracted and hi added, so negative amounts shrink. The corners are not put back in
    // order here: [0,4] with -3 on both sides becomes mn 3 and mx 1.
    IgcXY const nmn(Narrow(int64_t(mn_.x) - lo.x), Narrow(int64_t(mn_.y) - lo.y));
    IgcXY const nmx(Narrow(int64_t(mx_.x) + hi.x), Narrow(int64_t(mx_.y) + hi.y));
    mn_ = nmn;
    mx_ = nmx;
    return *this;
}

IgcRect& IgcRect::inflate(int32_t lo, int32_t hi)
{
    return inflate(IgcXY(lo, lo), IgcXY(hi, hi));
}

IgcRect& IgcRect::scale(IgcXY s)
{
    IgcXY const nmn(Narrow(int64_t(mn_.x) * s.x), Narrow(int64_t(mn_.y) * s.y));
    IgcXY const nmx(Narrow(int64_t(mx_.x) * s.x), Narrow(int64_t(mx_.y) * s.y));
    mn_ = nmn;
    mx_ = nmx;
    if (s.x < 0 || s.y < 0)
        normalize();
    return *this;
}

IgcRect& IgcRect::scaleInv(IgcXY s)
{
    // The division runs on a double copy, which also reorders the corners for a negative s.
    // Rounding outwards then covers the exact quotient: [1,5] divided by 2 is 0.5 to 2.5 and
    // becomes [0,3].
    IgcFRect f(*this);
    f.scaleInv(IgcFXY(s.x, s.y));
    *this = IgcRect(IgcXY(NarrowWhole(std::floor(f.mn().x)), NarrowWhole(std::floor(f.mn().y))),
                    IgcXY(NarrowWhole(std::ceil(f.mx().x)), NarrowWhole(std::ceil(f.mx().y))));
    return *this;
}

IgcRect& IgcRect::operator*=(double f)
{
    IgcFXY a(mn_.x * f, mn_.y * f);
    IgcFXY b(mx_.x * f, mx_.y * f);
    // Under a negative f the scaled lower corner is the upper one on both axes, so the two must
    // change places before floor and ceiling are applied.
    if (f < 0)
        std::swap(a, b);
    *this = IgcRect(IgcXY(NarrowWhole(std::floor(a.x)), NarrowWhole(std::floor(a.y))),
                    IgcXY(NarrowWhole(std::ceil(b.x)), NarrowWhole(std::ceil(b.y))));
    return *this;
}

// ---- IgcFRect -------------------------------------------------------------------

IgcFRect& IgcFRect::mn(IgcCoordIndex i, double v) noexcept
{
    mn_[i] = v;
    if (mx_[i] < v)
        mx_[i] = v;
    return *this;
}

IgcFRect& IgcFRect::mx(IgcCoordIndex i, double v) noexcept
{
    mx_[i] = v;
    if (v < mn_[i])
        mn_[i] = v;
    return *this;
}

IgcFRect& IgcFRect::fx(IgcFExtent e) noexcept
{
    mn_.x = e.mn();
    mx_.x = e.mx();
    return *this;
}

IgcFRect& IgcFRect::fy(IgcFExtent e) noexcept
{
    mn_.y = e.mn();
    mx_.y = e.mx();
    return *this;
}

bool IgcFRect::includes(IgcXY p) const noexcept { return includes(IgcFXY(p)); }

bool IgcFRect::includes(IgcFXY p) const noexcept
{
    return mn_.x <= p.x && p.x <= mx_.x && mn_.y <= p.y && p.y <= mx_.y;
}

bool IgcFRect::includes(IgcUnitSquare u) const noexcept
{
    // Adding 1.0 makes the sum a double, so a pixel at the largest int32 does not overflow.
    return mn_.x <= u.x && u.x + 1.0 <= mx_.x && mn_.y <= u.y && u.y + 1.0 <= mx_.y;
}

// int32 corners convert to double exactly, so the mixed tests lose nothing by using the
// real-valued form.
bool IgcFRect::includes(IgcRect const& r) const noexcept { return includes(IgcFRect(r)); }

bool IgcFRect::includes(IgcFRect const& r) const noexcept
{
    return mn_.x <= r.mn_.x && r.mx_.x <= mx_.x && mn_.y <= r.mn_.y && r.mx_.y <= mx_.y;
}

bool IgcFRect::overlaps(IgcUnitSquare u) const noexcept
{
    return mn_.x < u.x + 1.0 && u.x < mx_.x && mn_.y < u.y + 1.0 && u.y < mx_.y;
}

bool IgcFRect::overlaps(IgcRect const& r) const noexcept { return overlaps(IgcFRect(r)); }

bool IgcFRect::overlaps(IgcFRect const& r) const noexcept
{
    return mn_.x < r.mx_.x && r.mn_.x < mx_.x && mn_.y < r.mx_.y && r.mn_.y < mx_.y;
}

bool IgcFRect::touches(IgcUnitSquare u) const noexcept
{
    return mn_.x <= u.x + 1.0 && u.x <= mx_.x && mn_.y <= u.y + 1.0 && u.y <= mx_.y;
}

bool IgcFRect::touches(IgcRect const& r) const noexcept { return touches(IgcFRect(r)); }

bool IgcFRect::touches(IgcFRect const& r) const noexcept
{
    return mn_.x <= r.mx_.x && r.mn_.x <= mx_.x && mn_.y <= r.mx_.y && r.mn_.y <= mx_.y;
}

IgcFRect& IgcFRect::normalize() noexcept
{
    if (mn_.x > mx_.x)
        std::swap(mn_.x, mx_.x);
    if (mn_.y > mx_.y)
        std::swap(mn_.y, mx_.y);
    return *this;
}

IgcFRect& IgcFRect::intersect1D(IgcFRect const& o, IgcCoordIndex i) noexcept
{
    // lo is found before mn_ is overwritten. The outer mx() keeps a disjoint pair from ending
    // below lo, which leaves an empty range there.
    double const lo = mx(mn_[i], o.mn_[i]);
    mn_[i] = lo;
    mx_[i] = mx(lo, mn(mx_[i], o.mx_[i]));
    return *this;
}

IgcFRect& IgcFRect::negate() noexcept
{
    IgcFXY const nmn(-mx_.x, -mx_.y);
    IgcFXY const nmx(-mn_.x, -mn_.y);
    mn_ = nmn;
    mx_ = nmx;
    return *this;
}

IgcFRect& IgcFRect::scaleInv(IgcFXY s) noexcept
{
    mn_.x /= s.x;
    mx_.x /= s.x;
    mn_.y /= s.y;
    mx_.y /= s.y;
    if (s.x < 0 || s.y < 0)
        normalize();
    return *this;
}

IgcFRect IgcFRect::inside() const noexcept
{
    // Rounding inwards gives the largest rectangle with whole coordinates that fits. 0.2 to 0.8
    // holds none: lo is 1 and hi is 0, so the result is empty at lo.
    IgcFXY const lo(std::ceil(mn_.x), std::ceil(mn_.y));
    IgcFXY const hi(std::floor(mx_.x), std::floor(mx_.y));
    if (lo.x > hi.x || lo.y > hi.y)
        return FromCorners(lo, lo);
    return FromCorners(lo, hi);
}

IgcRect IgcFRect::iInside() const
{
    // As inside(), but the rounded values must also fit int32, so they go through NarrowWhole.
    IgcXY const lo(NarrowWhole(std::ceil(mn_.x)), NarrowWhole(std::ceil(mn_.y)));
    IgcXY const hi(NarrowWhole(std::floor(mx_.x)), NarrowWhole(std::floor(mx_.y)));
    if (lo.x > hi.x || lo.y > hi.y)
        return IgcRect::FromCorners(lo, lo);
    return IgcRect::FromCorners(lo, hi);
}

// ---- Spiral walk -------------------------------------------------------------------

void IgcRect::IterSpiralConst::init(IgcUnitSquare start) noexcept
{
    // A start outside is moved to the nearest cell within. The last cell is mx_ - 1, formed in 64
    // bits because mx_ may be the lowest int32.
    int64_t cx = start.x;
    int64_t cy = start.y;
    if (cx < rect_.mn_.x)
        cx = rect_.mn_.x;
    if (cx > int64_t(rect_.mx_.x) - 1)
        cx = int64_t(rect_.mx_.x) - 1;
    if (cy < rect_.mn_.y)
        cy = rect_.mn_.y;
    if (cy > int64_t(rect_.mx_.y) - 1)
        cy = int64_t(rect_.mx_.y) - 1;
    centre_ = IgcUnitSquare(int32_t(cx), int32_t(cy));
    px_ = cx;
    py_ = cy;
    // The first leg is a single step in +x; step() and operator++ both carry on from this state.
    dir_ = 1;
    alongX_ = 1;
    legLen_ = 1;
    stepsLeft_ = 1;
    // The start cell counts as visited, hence the - 1 below. A rectangle of zero width or height
    // gets -1, and the walk reports no further cell.
    int64_t const w = rect_.width();
    int64_t const h = rect_.height();
    // Only an absurdly large rectangle passes 2^63 pixels; such a walk never
    // ends anyway.
    if (w > 0 && h > std::numeric_limits<int64_t>::max() / w)
        remaining_ = std::numeric_limits<int64_t>::max();
    else
        remaining_ = w * h - 1;
}

// Legs alternate between x and y. After a y leg the length grows by one and the direction flips,
// which gives the lengths 1, 1, 2, 2, 3, 3 for +x, +y, -x, -y, +x, +y.
void IgcRect::IterSpiralConst::turn__() noexcept
{
    bool const wasAlongY = alongX_ == 0;
    alongX_ = wasAlongY ? 1 : 0;
    if (wasAlongY) {
        ++legLen_;
        dir_ = -dir_;
    }
    stepsLeft_ = legLen_;
}

// Moves one cell along the spiral whether or not that cell lies in the rectangle; operator++ is
// the form that stays inside.
void IgcRect::IterSpiralConst::step() noexcept
{
    if (alongX_ != 0)
        px_ += dir_;
    else
        py_ += dir_;
    if (--stepsLeft_ == 0)
        turn__();
}

// Goes to the next cell inside the rectangle and returns false once they are used up. A positive
// remaining_ means such a cell still lies ahead, so the loop ends.
bool IgcRect::IterSpiralConst::operator++() noexcept
{
    bool const more = remaining_ > 0;
    if (more) {
        // The same positions step() would reach, a leg at a time: the first
        // cell of the leg inside the rectangle, or the leg's end.
        for (;;) {
            bool const x = alongX_ != 0;
            int64_t& along = x ? px_ : py_;
            int64_t const across = x ? py_ : px_;
            int64_t const lo = x ? rect_.mn_.x : rect_.mn_.y;
            int64_t const hi = x ? rect_.mx_.x : rect_.mx_.y;
            int64_t const acrossLo = x ? rect_.mn_.y : rect_.mn_.x;
            int64_t const acrossHi = x ? rect_.mx_.y : rect_.mx_.x;
            // across is fixed during a leg, so a leg whose across is out of range has no cell to
            // offer and is skipped whole.
            if (acrossLo <= across && across < acrossHi) {
                // Cells along + dir * k, k = 1 .. stepsLeft_.
                int64_t k = dir_ > 0 ? lo - along : along - (hi - 1);
                // k counts the steps to the near edge. From along = -3 towards lo = 0 it is 3 and
                // lands on 0; past that edge it falls below 1 and the next cell is tried.
                if (k < 1)
                    k = 1;
                int64_t const at = along + dir_ * k;
                if (k <= stepsLeft_ && lo <= at && at < hi) {
                    along = at;
                    stepsLeft_ -= k;
                    if (stepsLeft_ == 0)
                        turn__();
                    break;
                }
            }
            // Nothing left on this leg lies inside, so jump to its end, where the next leg begins.
            along += dir_ * stepsLeft_;
            turn__();
        }
    }
    --remaining_;
    return more;
}

// ---- Text and dump forms ----------------------------------------------------------

std::ostream& operator<<(std::ostream& os, IgcExtent const& e) { return os << '[' << e.mn() << ',' << e.mx() << ']'; }
std::ostream& operator<<(std::ostream& os, IgcFExtent const& e) { return os << '[' << e.mn() << ',' << e.mx() << ']'; }
std::ostream& operator<<(std::ostream& os, IgcRect const& r) { return os << '[' << r.mn() << r.mx() << ']'; }
std::ostream& operator<<(std::ostream& os, IgcFRect const& r) { return os << '[' << r.mn() << r.mx() << ']'; }

std::istream& operator>>(std::istream& is, IgcRect& r)
{
    using IgcMath_detail::Expect;
    // Both corners go into locals, so r keeps its old value unless the whole form was read,
    // closing bracket included.
    IgcXY a;
    IgcXY b;
    Expect(is, '[');
    is >> a >> b;
    if (is.fail())
        return is;
    Expect(is, ']');
    if (!is.fail())
        r = IgcRect::FromCorners(a, b);
    return is;
}

void IgcDump(IgcRect const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
void IgcDump(IgcFRect const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
