/*
 * Implements affine maps of the plane held as six numbers, with points as row vectors: (x, y) goes
 * to (x*a + y*c + e, x*b + y*d + f). A product therefore applies its left factor first; prerot and
 * prescale act before the existing map, rot and scale after it, translation included. Dividing a
 * point by a matrix runs the map backwards, and a zero determinant yields a fixed fallback value
 * instead of an error. decompose and compose split a matrix into skew, scale, rotation and
 * translation and put it together again.
 */
#include "IgcMath/IgcMat3x2.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"

#include <cmath>
#include <istream>
#include <numbers>
#include <ostream>

namespace {

// The linear parts of the eight states, in state order.
constexpr double SymLinear[8][4] = {
    {1, 0, 0, 1},  {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0},
    {0, 1, 1, 0},  {1, 0, 0, -1}, {0, -1, -1, 0}, {-1, 0, 0, 1},
};

}  // namespace

// Moves the centre to the origin, applies the state and moves back, so the centre stays fixed.
// State 2 about (1, 0) gives a = d = -1 and e = 2, which maps (1, 0) to itself.
IgcMat3x2::IgcMat3x2(IgcSymmetry s, IgcFXY centre) noexcept
{
    IgcMat3x2 sym;
    int const st = s.state();
    // A state outside 0 to 7 must not index the table; sym then stays the default matrix.
    if (st >= 0 && st < 8)
        sym = IgcMat3x2(SymLinear[st][0], SymLinear[st][1], SymLinear[st][2], SymLinear[st][3], 0, 0);
    IgcMat3x2 const to(1, 0, 0, 1, -centre.x, -centre.y);
    IgcMat3x2 const back(1, 0, 0, 1, centre.x, centre.y);
    *this = to * sym * back;
}

bool IgcMat3x2::isIdentity() const noexcept
{
    return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0;
}

bool IgcMat3x2::isSym() const noexcept
{
    if (e != 0 || f != 0)
        return false;
    return (std::abs(a) == 1 && b == 0 && c == 0 && std::abs(d) == 1) ||
           (a == 0 && std::abs(b) == 1 && std::abs(c) == 1 && d == 0);
}

// A matrix that matches none of the eight states also returns SymId, so ask isSym() first where
// the difference matters.
IgcSymmetry IgcMat3x2::getSym() const noexcept
{
    for (int s = 0; s < 8; ++s) {
        auto const st = static_cast<IgcSymmetry::SymState>(s);
        if (IgcMat3x2(st, IgcFXY(0, 0)) == *this)
            return st;
    }
    return IgcSymmetry::SymId;
}

// The x scale from decompose is a length, so a mirrored x axis shows up as rotation: scaling by
// (-1, 1) gives an angle of magnitude pi and returns true, while (1, -1) gives a negative y scale
// and returns false.
bool IgcMat3x2::isSkewRot() const noexcept
{
    double skew = 0;
    double rotation = 0;
    IgcFXY sc;
    IgcFXY tr;
    decompose(skew, sc, rotation, tr);
    return skew != 0 || rotation != 0;
}

IgcMat3x2 IgcMat3x2::operator*(IgcMat3x2 const& m) const noexcept
{
    return {a * m.a + b * m.c,       a * m.b + b * m.d,
            c * m.a + d * m.c,       c * m.b + d * m.d,
            e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
}

IgcMat3x2 IgcMat3x2::inverse() const noexcept
{
    double const det = a * d - b * c;
    if (det == 0)
        return {};
    return {d / det, -b / det, -c / det, a / det, (c * f - e * d) / det, (e * b - a * f) / det};
}

// Scales all six entries of the inverse, so for an invertible m, p * (k / m) is k times p / m.
// With a = d = 2, e = 4 and k = 3, x = 10 gives 9 either way.
IgcMat3x2 operator/(double k, IgcMat3x2 const& m) noexcept
{
    IgcMat3x2 const r = m.inverse();
    return {k * r.a, k * r.b, k * r.c, k * r.d, k * r.e, k * r.f};
}

IgcMat3x2& IgcMat3x2::prerot_(double cs, double sn) noexcept
{
    // All four results are formed before any is stored, because each needs old entries from both
    // rows.
    double const na = cs * a + sn * c;
    double const nc = -sn * a + cs * c;
    double const nb = cs * b + sn * d;
    double const nd = -sn * b + cs * d;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    return *this;
}

IgcMat3x2& IgcMat3x2::prerot(double angle) noexcept { return prerot_(std::cos(angle), std::sin(angle)); }

// Turns each row, (e, f) included: with cs = 0 and sn = 1 a translation of (1, 0) becomes (0, 1).
IgcMat3x2& IgcMat3x2::rot_(double cs, double sn) noexcept
{
    auto const turn = [cs, sn](double& u, double& v) {
        double const nu = cs * u - sn * v;
        double const nv = sn * u + cs * v;
        u = nu;
        v = nv;
    };
    turn(a, b);
    turn(c, d);
    turn(e, f);
    return *this;
}

IgcMat3x2& IgcMat3x2::rot(double angle) noexcept { return rot_(std::cos(angle), std::sin(angle)); }

IgcMat3x2& IgcMat3x2::prescale(double sx, double sy) noexcept
{
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
    return *this;
}

IgcMat3x2& IgcMat3x2::scale(double sx, double sy) noexcept
{
    a *= sx;
    c *= sx;
    e *= sx;
    b *= sy;
    d *= sy;
    f *= sy;
    return *this;
}

IgcFXY operator*(IgcFXY p, IgcMat3x2 const& m) noexcept
{
    return {p.x * m.a + p.y * m.c + m.e, p.x * m.b + p.y * m.d + m.f};
}

// Solves q * m = p for q, taking the translation off first. The (0, 0) of a singular m can also be
// a genuine answer, so the result alone does not reveal the failure.
IgcFXY operator/(IgcFXY p, IgcMat3x2 const& m) noexcept
{
    double const det = m.a * m.d - m.b * m.c;
    if (det == 0)
        return {0, 0};
    double const u = p.x - m.e;
    double const v = p.y - m.f;
    return {(m.d * u - m.c * v) / det, (m.a * v - m.b * u) / det};
}

// Inverse for a distance rather than a position: e and f take no part.
IgcFXY IgcMat3x2::idxform(IgcFXY v) const noexcept
{
    double const det = a * d - b * c;
    if (det == 0)
        return {0, 0};
    return {(d * v.x - c * v.y) / det, (a * v.y - b * v.x) / det};
}

// Takes p as a column and divides by w, built from the translation row, so the length of p
// cancels. With a = d = 1, e = 2 and the rest 0, both (4, 6) and (8, 12) give (0.5, 0.75).
IgcFXY operator*(IgcMat3x2 const& m, IgcFXY p) noexcept
{
    double const w = m.e * p.x + m.f * p.y;
    if (w == 0)
        return {0, 0};
    return {(m.a * p.x + m.b * p.y) / w, (m.c * p.x + m.d * p.y) / w};
}

// scale.y is the determinant over scale.x and so carries the sign of a mirroring. The angle runs
// opposite to that of rot(): the identity turned by rot(t) reports -t. The entries 2, 0, 2, 3 give
// scale (2, 3), angle 0 and skew -pi/4, from which compose() rebuilds c = 2 and d = 3.
void IgcMat3x2::decompose(double& skew, IgcFXY& scale, double& rot, IgcFXY& trans) const noexcept
{
    trans = IgcFXY(e, f);
    scale.x = std::sqrt(a * a + b * b);
    // A zero first row has no direction and cannot be divided by, so the angle comes from the
    // second row.
    if (scale.x == 0) {
        skew = 0;
        scale.y = std::sqrt(c * c + d * d);
        rot = std::atan2(c, d);
        return;
    }
    scale.y = (a * d - b * c) / scale.x;
    rot = std::atan2(-b, a);
    skew = -std::atan((a * c + b * d) / (scale.x * scale.x));
}

IgcMat3x2& IgcMat3x2::compose(double skew, IgcFXY scale, double rot, IgcFXY trans) noexcept
{
    double const cr = std::cos(rot);
    double const sr = std::sin(rot);
    double const t = std::tan(skew);
    a = cr * scale.x;
    b = -sr * scale.x;
    c = sr * scale.y - t * cr * scale.x;
    d = cr * scale.y + t * sr * scale.x;
    e = trans.x;
    f = trans.y;
    return *this;
}

IgcPow2 IgcMat3x2::getPow2Factor(double target) const
{
    // The two diagonals of a square of unit diagonal: images of (r, r) and
    // (0, r) - (r, 0) under the linear part. r must be the correctly rounded
    // sqrt(1/2): the double one below it (0.7071067811865475) makes the
    // identity's diagonal 1 - 2^-53, and every exact power-of-two scale then
    // comes out one level too high.
    double const r = std::numbers::sqrt2 / 2;
    // The translation is dropped because v1 is a mapped point, whose length it would change.
    IgcMat3x2 const lin(a, b, c, d, 0, 0);
    IgcFXY const v1 = IgcFXY(r, r) * lin;
    IgcFXY const v2 = IgcFXY(0, r) * lin - IgcFXY(r, 0) * lin;
    // hypot: squaring would underflow a tiny but regular matrix to length 0.
    double const l1 = std::hypot(v1.x, v1.y);
    double const l2 = std::hypot(v2.x, v2.y);
    double const l = l1 < l2 ? l2 : l1;
    // A matrix that collapses both diagonals gets exponent 0, which avoids dividing by zero below.
    if (l == 0)
        return IgcPow2().n(0);
    // The exponent may be infinite or NaN; it is not converted unchecked.
    return IgcPow2().n(IgcMath_detail::NarrowWhole(std::ceil(IgcLog2(target / l))));
}

// All or nothing: every entry is checked before the first is rounded. With tol 0.01, an entry of
// 0.5 also keeps a neighbouring 2.005 as it is. A NaN entry does not hold back the others.
IgcMat3x2& IgcMat3x2::snapToInt(double tol) noexcept
{
    double* const v[6] = {&a, &b, &c, &d, &e, &f};
    for (double* p : v) {
        if (!std::isnan(*p) && !(std::abs(*p - IgcRound(*p)) <= tol))
            return *this;
    }
    for (double* p : v)
        *p = IgcRound(*p);
    return *this;
}

IgcFRect IgcXformBounds(int n, IgcFXY const* points, IgcMat3x2 const& m)
{
    // Checked before the pointer, so null points with a count of zero are accepted.
    if (n <= 0)
        return {};
    if (points == nullptr)
        throw static_cast<IgcException*>(new IgcEx_LogicError("IgcXformBounds of null points", IGC_WHERE));
    IgcFXY const q0 = points[0] * m;
    IgcFRect r(q0, q0);
    for (int i = 1; i < n; ++i) {
        IgcFXY const q = points[i] * m;
        for (IgcCoordIndex ax : {IgcCoordIndex_X, IgcCoordIndex_Y}) {
            if (q[ax] < r.mn(ax))
                r.mn(ax, q[ax]);
            else if (q[ax] > r.mx(ax))
                r.mx(ax, q[ax]);
        }
    }
    return r;
}

IgcFRect IgcXformBounds(IgcFRect r, IgcMat3x2 const& m) noexcept
{
    IgcFXY const lo = r.mn();
    IgcFXY const hi = r.mx();
    // All four corners are needed: after a 45 degree turn, the lo and hi corners of a unit square
    // share the same x and would give a box of no width.
    IgcFXY const q[4] = {lo * m, hi * m, IgcFXY(lo.x, hi.y) * m, IgcFXY(hi.x, lo.y) * m};
    IgcFXY mn = q[0];
    IgcFXY mx = q[0];
    for (int i = 1; i < 4; ++i) {
        mn = IgcFXY(IgcFRect::mn(mn.x, q[i].x), IgcFRect::mn(mn.y, q[i].y));
        mx = IgcFXY(IgcFRect::mx(mx.x, q[i].x), IgcFRect::mx(mx.y, q[i].y));
    }
    return IgcFRect(mn, mx);
}

std::ostream& operator<<(std::ostream& os, IgcMat3x2 const& m)
{
    return os << '[' << m.a << ',' << m.b << ',' << m.c << ',' << m.d << ',' << m.e << ',' << m.f << ']';
}

std::istream& operator>>(std::istream& is, IgcMat3x2& m)
{
    // Each step runs even after a failure (a failed stream then reads
    // nothing); the matrix is written only from a stream that stayed good.
    auto const expect = [&is](char want) {
        // Starts as 0 so that a failed read cannot match the wanted character.
        char ch = 0;
        is >> ch;
        if (ch != want)
            is.setstate(std::ios::failbit);
    };
    double v[6] = {};
    expect('[');
    for (int i = 0; i < 6; ++i) {
        is >> v[i];
        expect(i < 5 ? ',' : ']');
    }
    if (!is.fail())
        m = IgcMat3x2(v[0], v[1], v[2], v[3], v[4], v[5]);
    return is;
}

void IgcDump(IgcMat3x2 const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
