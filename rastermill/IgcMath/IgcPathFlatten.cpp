// Derived paths (flattened, closed) and winding numbers.

#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcPolynomial.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr int MaxDepth = 15;  // deeper than this a sub-curve is emitted untested

IgcFXY Scaled(IgcFXY p, double k) noexcept { return {p.x * k, p.y * k}; }
}  // namespace

// ---- Flattening -------------------------------------------------------------

IgcPath_body* IgcPath_body::flatten(double tolerance) const
{
    std::unique_ptr<IgcPath_body> r(new IgcPath_body());
    r->fillType_ = fillType_;
    r->name_ = name_;
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next()) {
        IgcContour_body const* const b = c->body();
        r->moveto(b->pointFirst());
        if (!b->curved()) {
            r->append_(new IgcContour(*c));
            r->unite_(b->boundRect());
            r->movePending_ = 0;
            continue;
        }
        for (IgcContourSegment const* s = b->segments().first(); s != nullptr; s = s->next()) {
            if (s->type() == 1)
                r->lineto(s->pointLast());
            else if (s->type() == 2)
                r->addFlattenedBez(tolerance, s->pointFirst(), s->point1(), s->point2(), s->pointLast());
        }
        if (b->closed())
            r->closepath();
    }
    return r.release();
}

void IgcPath_body::addFlattenedBez(double tolerance, IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3)
{
    // A NaN tolerance fails the comparison and counts as the smallest.
    double const t = tolerance > 0.01 ? tolerance : 0.01;
    addFlattenedBez_recurse(6 * t, p0, p1, p2, p3, 0);
}

void IgcPath_body::addFlattenedBez_recurse(double limit, IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3, int depth)
{
    if (depth > MaxDepth) {
        lineto(p3);
        return;
    }
    // Three times the distances, per axis, of each control point from the
    // chord's thirds.
    double const flat = std::abs(3 * p1.x - 2 * p0.x - p3.x) + std::abs(3 * p2.x - 2 * p3.x - p0.x) +
                        std::abs(3 * p1.y - 2 * p0.y - p3.y) + std::abs(3 * p2.y - 2 * p3.y - p0.y);
    if (flat < limit) {
        lineto(p3);
        return;
    }
    IgcFXY const s01 = p0 + p1;
    IgcFXY const s12 = p1 + p2;
    IgcFXY const s23 = p2 + p3;
    IgcFXY const p01 = Scaled(s01, 0.5);
    IgcFXY const p012 = Scaled(s01 + s12, 0.25);
    IgcFXY const m = Scaled((s01 + s12) + (s12 + s23), 0.125);
    IgcFXY const p123 = Scaled(s12 + s23, 0.25);
    IgcFXY const p23 = Scaled(s23, 0.5);
    addFlattenedBez_recurse(limit, p0, p01, p012, m, depth + 1);
    addFlattenedBez_recurse(limit, m, p123, p23, p3, depth + 1);
}

// ---- Closing ----------------------------------------------------------------

IgcPath_body* IgcPath_body::closeAll() const
{
    std::unique_ptr<IgcPath_body> r(new IgcPath_body());
    r->fillType_ = fillType_;
    r->name_ = name_;
    r->curved_ = curved_;
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next()) {
        IgcContour_body const* const b = c->body();
        if (!b->closed() && b->len() <= 1 && !b->curved())
            continue;  // encloses nothing
        std::unique_ptr<IgcContour> n(new IgcContour(*c));
        if (!b->closed()) {
            IgcFXY const start = b->pointFirst();
            if (!(b->pointLast() == start))
                n->bodyW()->lineto(start);
            n->bodyW()->markClosed();
        }
        r->append_(n.release());
    }
    r->bounds_ = r->contourBounds_();
    return r.release();
}

// ---- Winding numbers --------------------------------------------------------

namespace {
// Line rule: the ray from p toward larger x; a point on its line counts as
// lying on the side of larger y.
int LineCrossing(IgcFXY A, IgcFXY B, IgcFXY p) noexcept
{
    if ((A.y >= p.y) == (B.y >= p.y))
        return 0;
    if (A.x < p.x && B.x < p.x)
        return 0;
    IgcFXY const a = A - p;
    IgcFXY const b = B - p;
    if (!(a.x >= 0 && b.x >= 0)) {
        double const x = a.x - a.y * (b.x - a.x) / (b.y - a.y);
        if (!(x >= 0))
            return 0;
    }
    return a.y > b.y ? 1 : -1;
}

int Quadrant(IgcFXY q) noexcept
{
    if (q.y > 0 && q.x <= 0)
        return 1;
    if (q.y <= 0 && q.x < 0)
        return 2;
    if (q.y < 0 && q.x >= 0)
        return 3;
    return 0;
}

// Set for the masks of one quadrant or two neighbouring ones.
constexpr bool Neighbours[16] = {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0};

double Horner(double a3, double a2, double a1, double a0, double t) noexcept
{
    return ((a3 * t + a2) * t + a1) * t + a0;
}

int CurveCrossing(IgcFXY A, IgcFXY c1, IgcFXY c2, IgcFXY B, IgcFXY p) noexcept
{
    IgcFXY const q0 = A - p;
    IgcFXY const q1 = c1 - p;
    IgcFXY const q2 = c2 - p;
    IgcFXY const q3 = B - p;
    int const k0 = Quadrant(q0);
    int const k3 = Quadrant(q3);
    int const mask = (1 << k0) | (1 << Quadrant(q1)) | (1 << Quadrant(q2)) | (1 << k3);
    if (Neighbours[mask]) {
        if (k0 == 0 && k3 == 3)
            return 1;
        if (k0 == 3 && k3 == 0)
            return -1;
        return 0;
    }

    // Power form per axis.
    double const a3x = q3.x - 3 * q2.x + 3 * q1.x - q0.x;
    double const a2x = 3 * (q2.x - 2 * q1.x + q0.x);
    double const a1x = 3 * (q1.x - q0.x);
    double const a3y = q3.y - 3 * q2.y + 3 * q1.y - q0.y;
    double const a2y = 3 * (q2.y - 2 * q1.y + q0.y);
    double const a1y = 3 * (q1.y - q0.y);
    double const a0y = q0.y;
    // A curve lying along the ray's line never crosses it.
    if (a3y == 0 && a2y == 0 && a1y == 0 && a0y == 0)
        return 0;

    double t[3] = {0, 0, 0};
    int const found = IgcCubic(a3y, a2y, a1y, a0y, &t[0], &t[1], &t[2]);
    // Ascending and finite: the walk below depends on both.
    int n = 0;
    for (int i = 0; i < found && i < 3; ++i)
        if (std::isfinite(t[i]))
            t[n++] = t[i];
    if (n == 0)
        return 0;
    // An end on the ray's line is an exact root at 0 or 1, but the closed
    // form returns it a few ulps off; one just past 1 (or before 0) would be
    // trimmed below and the crossing at the end lost, so the root nearest
    // such an end is put back on it.
    auto snap = [&](double end) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (std::abs(t[i] - end) < std::abs(t[best] - end))
                best = i;
        if (std::abs(t[best] - end) < 1e-6)
            t[best] = end;
    };
    if (q0.y == 0)
        snap(0);
    if (q3.y == 0)
        snap(1);
    // At most three roots: an insertion sort (std::sort's unrolled small-range
    // path trips a false array-bounds warning at -O2 here).
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && t[j] < t[j - 1]; --j)
            std::swap(t[j], t[j - 1]);

    double x[3];
    bool anyRight = false;
    for (int i = 0; i < n; ++i) {
        x[i] = Horner(a3x, a2x, a1x, q0.x, t[i]);
        anyRight = anyRight || x[i] >= 0;
    }
    if (!anyRight)
        return 0;

    // The sign of y before, between and after the roots gives each root's
    // direction: +1 passing toward negative y, -1 toward positive, 0 touching.
    auto above = [&](double u) { return Horner(a3y, a2y, a1y, a0y, u) >= 0 ? 1 : 0; };
    int s[4];
    s[0] = above(t[0] - 1);
    for (int k = 1; k < n; ++k)
        s[k] = above((t[k - 1] + t[k]) / 2);
    s[n] = above(t[n - 1] + 1);
    int d[3];
    for (int k = 0; k < n; ++k)
        d[k] = s[k] - s[k + 1];

    int lo = 0;
    int hi = n;
    while (lo < hi && t[lo] < 0)
        ++lo;
    while (hi > lo && t[hi - 1] > 1)
        --hi;
    if (lo == hi)
        return 0;
    // Ends on the line count as the side of larger y, as for lines.
    if (q0.y == 0 && d[lo] == -1)
        d[lo] = 0;
    if (B.y - p.y == 0 && d[hi - 1] == 1)
        d[hi - 1] = 0;
    int sum = 0;
    for (int k = lo; k < hi; ++k)
        if (x[k] >= 0)
            sum += d[k];
    return sum;
}
}  // namespace

int IgcContour_body::windingNumber(IgcFXY p) const
{
    if (!closed() || segments_.isEmpty() || !bounds_.includes(p))
        return 0;
    int sum = 0;
    for (IgcContourSegment const* s = segments_.first(); s != nullptr; s = s->next()) {
        if (s->type() == 1)
            sum += LineCrossing(s->pointFirst(), s->pointLast(), p);
        else if (s->type() == 2)
            sum += CurveCrossing(s->pointFirst(), s->point1(), s->point2(), s->pointLast(), p);
    }
    return sum;
}

int IgcPath_body::windingNumber(IgcFXY p) const
{
    int sum = 0;
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next())
        sum += c->body()->windingNumber(p);
    return sum;
}
