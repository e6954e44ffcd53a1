#pragma once
// One-axis intervals and rectangles, integer (half-open) and real.
//
// Predicates share one vocabulary: includes tests containment (closed for
// points, so a lattice point on the maximum edge is included), overlaps tests
// for a shared pixel (strict comparisons), touches tests for closed contact
// (meeting at an edge or a corner counts). Integer geometry scaled by a real
// factor rounds outward: minima are floored, maxima ceiled.
//
// The bounds are reached through mn() and mx(); the per-axis setters
// mn(IgcCoordIndex, v) and mx(IgcCoordIndex, v) keep the axis ordered, and the
// class helpers mn(a, b) and mx(a, b) give the smaller and larger number.

#include "IgcMath/IgcXY.h"

#include <cstdint>
#include <iosfwd>

// Half-open [mn, mx) on one axis.
class IgcExtent {
public:
    constexpr IgcExtent() noexcept = default;
    // Either order; the smaller becomes the lower bound.
    constexpr IgcExtent(int32_t a, int32_t b) noexcept : mn_(a < b ? a : b), mx_(a < b ? b : a) {}

    constexpr int32_t mn() const noexcept { return mn_; }
    constexpr int32_t mx() const noexcept { return mx_; }
    // Raw bound setters: they do not reorder.
    constexpr void mn(int32_t v) noexcept { mn_ = v; }
    constexpr void mx(int32_t v) noexcept { mx_ = v; }

    constexpr int64_t width() const noexcept { return int64_t(mx_) - mn_; }
    constexpr bool isEmpty() const noexcept { return mx_ <= mn_; }

    // Intervals that meet end to start touch.
    constexpr bool touches(IgcExtent o) const noexcept { return o.mx_ >= mn_ && mx_ >= o.mn_; }
    // At least one shared integer; both must be nonempty.
    constexpr bool overlaps(IgcExtent o) const noexcept
    {
        return mn_ < o.mx_ && o.mn_ < mx_ && !isEmpty() && !o.isEmpty();
    }

    // Rounds outward: the floor of the smaller product, the ceil of the larger.
    IgcExtent& operator*=(double f);

    friend constexpr bool operator==(IgcExtent a, IgcExtent b) noexcept { return a.mn_ == b.mn_ && a.mx_ == b.mx_; }

private:
    int32_t mn_ = 0;
    int32_t mx_ = 0;
};

class IgcFExtent {
public:
    constexpr IgcFExtent() noexcept = default;
    constexpr IgcFExtent(double a, double b) noexcept : mn_(b < a ? b : a), mx_(b < a ? a : b) {}

    constexpr double mn() const noexcept { return mn_; }
    constexpr double mx() const noexcept { return mx_; }
    constexpr void mn(double v) noexcept { mn_ = v; }
    constexpr void mx(double v) noexcept { mx_ = v; }

    friend constexpr bool operator==(IgcFExtent a, IgcFExtent b) noexcept { return a.mn_ == b.mn_ && a.mx_ == b.mx_; }

private:
    double mn_ = 0;
    double mx_ = 0;
};

class IgcFRect;

// Pixels with mn.x <= x < mx.x and mn.y <= y < mx.y. Constructors give normal
// form (mn <= mx per axis); FromCorners takes corners as they are.
class IgcRect {
public:
    class IterSpiralConst;

    constexpr IgcRect() noexcept = default;
    // The corners in either order.
    constexpr IgcRect(IgcXY a, IgcXY b) noexcept
        : mn_(mn(a.x, b.x), mn(a.y, b.y)), mx_(mx(a.x, b.x), mx(a.y, b.y)) {}
    constexpr IgcRect(IgcExtent x, IgcExtent y) noexcept : mn_(x.mn(), y.mn()), mx_(x.mx(), y.mx()) {}
    static constexpr IgcRect FromCorners(IgcXY mn, IgcXY mx) noexcept
    {
        IgcRect r;
        r.mn_ = mn;
        r.mx_ = mx;
        return r;
    }

    constexpr IgcXY const& mn() const noexcept { return mn_; }
    constexpr IgcXY const& mx() const noexcept { return mx_; }
    constexpr int32_t mn(IgcCoordIndex i) const noexcept { return mn_[i]; }
    constexpr int32_t mx(IgcCoordIndex i) const noexcept { return mx_[i]; }
    // The lower bound of axis i becomes v; the upper is raised to v if below.
    IgcRect& mn(IgcCoordIndex i, int32_t v) noexcept;
    // The upper bound of axis i becomes v; below the lower, both become v.
    IgcRect& mx(IgcCoordIndex i, int32_t v) noexcept;
    static constexpr int32_t mn(int32_t a, int32_t b) noexcept { return a < b ? a : b; }
    static constexpr int32_t mx(int32_t a, int32_t b) noexcept { return a < b ? b : a; }

    constexpr IgcExtent x() const noexcept { return {mn_.x, mx_.x}; }
    constexpr IgcExtent y() const noexcept { return {mn_.y, mx_.y}; }
    IgcRect& x(IgcExtent e) noexcept;
    IgcRect& y(IgcExtent e) noexcept;

    constexpr int64_t width() const noexcept { return int64_t(mx_.x) - mn_.x; }
    constexpr int64_t height() const noexcept { return int64_t(mx_.y) - mn_.y; }
    // No pixels (a reversed rectangle has none either).
    constexpr bool isEmpty() const noexcept { return width() <= 0 || height() <= 0; }

    bool includes(IgcXY p) const noexcept;
    bool includes(IgcFXY p) const noexcept;
    bool includes(IgcUnitSquare u) const noexcept;
    bool includes(IgcRect const& o) const noexcept;
    bool includes(IgcFRect const& f) const noexcept;
    bool touches(IgcUnitSquare u) const noexcept;
    bool touches(IgcRect const& o) const noexcept;
    bool touches(IgcFRect const& f) const noexcept;
    bool overlaps(IgcUnitSquare u) const noexcept;
    // Emptiness itself is not tested.
    bool overlaps(IgcRect const& o) const noexcept;
    bool overlaps(IgcFRect const& f) const noexcept;

    IgcRect& normalize() noexcept;
    // On axis i only; an empty result keeps the larger lower bound.
    IgcRect& intersect1D(IgcRect const& o, IgcCoordIndex i) noexcept;
    IgcRect& negate();
    IgcRect& makeEven();
    // Widens without normalising: mn -= lo, mx += hi.
    IgcRect& inflate(IgcXY lo, IgcXY hi);
    IgcRect& inflate(int32_t lo, int32_t hi);
    IgcRect& scale(IgcXY s);
    // Divides and rounds outward.
    IgcRect& scaleInv(IgcXY s);
    IgcRect& operator*=(double f);

    friend constexpr bool operator==(IgcRect const& a, IgcRect const& b) noexcept
    {
        return a.mn_ == b.mn_ && a.mx_ == b.mx_;
    }

private:
    IgcXY mn_;
    IgcXY mx_;
};

// Real rectangle; point tests treat it as closed at both corners.
class IgcFRect {
public:
    constexpr IgcFRect() noexcept = default;
    constexpr IgcFRect(IgcFXY a, IgcFXY b) noexcept
        : mn_(mn(a.x, b.x), mn(a.y, b.y)), mx_(mx(a.x, b.x), mx(a.y, b.y)) {}
    constexpr IgcFRect(IgcFExtent x, IgcFExtent y) noexcept : mn_(x.mn(), y.mn()), mx_(x.mx(), y.mx()) {}
    constexpr explicit IgcFRect(IgcRect const& r) noexcept : mn_(r.mn()), mx_(r.mx()) {}
    static constexpr IgcFRect FromCorners(IgcFXY mn, IgcFXY mx) noexcept
    {
        IgcFRect r;
        r.mn_ = mn;
        r.mx_ = mx;
        return r;
    }

    constexpr IgcFXY const& mn() const noexcept { return mn_; }
    constexpr IgcFXY const& mx() const noexcept { return mx_; }
    constexpr double mn(IgcCoordIndex i) const noexcept { return mn_[i]; }
    constexpr double mx(IgcCoordIndex i) const noexcept { return mx_[i]; }
    IgcFRect& mn(IgcCoordIndex i, double v) noexcept;
    IgcFRect& mx(IgcCoordIndex i, double v) noexcept;
    static constexpr double mn(double a, double b) noexcept { return b < a ? b : a; }
    static constexpr double mx(double a, double b) noexcept { return b < a ? a : b; }

    constexpr IgcFExtent fx() const noexcept { return {mn_.x, mx_.x}; }
    constexpr IgcFExtent fy() const noexcept { return {mn_.y, mx_.y}; }
    IgcFRect& fx(IgcFExtent e) noexcept;
    IgcFRect& fy(IgcFExtent e) noexcept;

    constexpr double width() const noexcept { return mx_.x - mn_.x; }
    constexpr double height() const noexcept { return mx_.y - mn_.y; }

    bool includes(IgcXY p) const noexcept;
    bool includes(IgcFXY p) const noexcept;
    bool includes(IgcUnitSquare u) const noexcept;
    bool includes(IgcRect const& r) const noexcept;
    bool includes(IgcFRect const& r) const noexcept;
    bool overlaps(IgcUnitSquare u) const noexcept;
    bool overlaps(IgcRect const& r) const noexcept;
    bool overlaps(IgcFRect const& r) const noexcept;
    bool touches(IgcUnitSquare u) const noexcept;
    bool touches(IgcRect const& r) const noexcept;
    bool touches(IgcFRect const& r) const noexcept;

    IgcFRect& normalize() noexcept;
    IgcFRect& intersect1D(IgcFRect const& o, IgcCoordIndex i) noexcept;
    IgcFRect& negate() noexcept;
    IgcFRect& scaleInv(IgcFXY s) noexcept;

    // The whole-number interior: ceiled minimum to floored maximum, or an
    // empty rectangle at the ceiled minimum when there is none.
    IgcFRect inside() const noexcept;
    IgcRect iInside() const;

    friend constexpr bool operator==(IgcFRect const& a, IgcFRect const& b) noexcept
    {
        return a.mn_ == b.mn_ && a.mx_ == b.mx_;
    }

private:
    IgcFXY mn_;
    IgcFXY mx_;
};

// The pixels of a rectangle in a square spiral around a start pixel: legs of
// 1, 1, 2, 2, 3, 3 ... cells turning +x, +y, -x, -y; positions outside the
// rectangle are passed over. The rectangle must be in normal form.
//
//     it.init(start);            // the (clamped) start is the first pixel
//     do use(*it); while (++it); // for a nonempty rectangle
//
// Runs of positions outside the rectangle are passed over a leg at a time, so
// a long thin rectangle costs time in proportion to the legs, not the cells.
// Positions and counts are 64-bit: a spiral leaves the rectangle by up to its
// size, which may pass the 32-bit range near its ends.
class IgcRect::IterSpiralConst {
public:
    explicit IterSpiralConst(IgcRect const& rect) noexcept : rect_(rect) {}

    void init(IgcUnitSquare start) noexcept;
    // Moves to the next pixel of the rectangle; false once every pixel has
    // been visited.
    bool operator++() noexcept;
    // One cell along the spiral, inside the rectangle or not.
    void step() noexcept;

    IgcUnitSquare operator*() const noexcept { return {int32_t(px_), int32_t(py_)}; }
    IgcUnitSquare centre() const noexcept { return centre_; }
    IgcRect const& rect() const noexcept { return rect_; }
    int64_t remaining() const noexcept { return remaining_; }

private:
    // Ends the current leg: turn, and after a leg along y lengthen and reverse.
    void turn__() noexcept;

    IgcRect rect_;
    IgcUnitSquare centre_;
    int64_t remaining_ = 0;
    int64_t px_ = 0;
    int64_t py_ = 0;
    int32_t dir_ = 1;
    int32_t alongX_ = 1;
    int64_t legLen_ = 1;
    int64_t stepsLeft_ = 1;
};

// Text forms: "[mn,mx]" for intervals, "[(x0,y0)(x1,y1)]" for rectangles.
std::ostream& operator<<(std::ostream& os, IgcExtent const& e);
std::ostream& operator<<(std::ostream& os, IgcFExtent const& e);
std::ostream& operator<<(std::ostream& os, IgcRect const& r);
std::ostream& operator<<(std::ostream& os, IgcFRect const& r);
// "[", two points, "]"; the points are taken as read, minimum first, without
// normalising. On failure the rectangle is left as it was.
std::istream& operator>>(std::istream& is, IgcRect& r);

void IgcDump(IgcRect const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(IgcFRect const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
