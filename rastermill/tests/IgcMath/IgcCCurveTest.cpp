/*
 * Checks cubic Bezier curves: evaluation, cutting, bounding box, nearest point, transforms,
 * equality and the quintic root finder behind the nearest-point search. Results are compared with
 * hand-worked values on one arch-shaped curve and, for random curves, with a separate reference
 * that uses the power form in long double. Random input comes from fixed seeds, so a failing case
 * can be repeated. Tolerances are of two kinds: a small multiple of eps where only rounding is at
 * work, and the coarser search precision where a root was searched for.
 */
#include "IgcMath/IgcCCurve.h"

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcValueMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

// GoogleTest finds this by argument-dependent lookup in the namespace of IgcCCurve, so it must
// stay outside the unnamed namespace below.
void PrintTo(IgcCCurve const& c, std::ostream* os)
{
    *os << c.points[0] << c.points[1] << c.points[2] << c.points[3];
}

namespace {

constexpr IgcCoordIndex X = IgcCoordIndex_X;
constexpr IgcCoordIndex Y = IgcCoordIndex_Y;

// Symmetric about x = 0.5, with y(t) = 3t - 3t^2, so its top is at t = 0.5 with height 0.75.
IgcCCurve const Arch({0, 0}, {0, 1}, {1, 1}, {1, 0});

// The root search stops once its flatness measure, which squares the control
// polygon's distances from the chord, falls below 1024 eps: the parameter is
// then known to about sqrt(1024 eps).
double SearchPrecision()
{
    return std::sqrt(1024 * IgcMathSignificant());
}

class Rng {
public:
    explicit Rng(uint64_t seed) : g_(seed) {}
    // The shift keeps the top 53 of 64 bits, which a double holds exactly, and ldexp scales them
    // into [0, 1). Unlike the standard distributions, whose algorithms differ between libraries,
    // this gives the same numbers everywhere for a given seed.
    double uniform(double lo, double hi) { return lo + (hi - lo) * std::ldexp(double(g_() >> 11), -53); }
    // Braces fix the evaluation order, so x is drawn before y. Parentheses would leave the order
    // to the compiler, and a seed would no longer name one set of curves.
    IgcFXY point(double r) { return {uniform(-r, r), uniform(-r, r)}; }
    IgcCCurve curve(double r) { return {point(r), point(r), point(r), point(r)}; }

private:
    std::mt19937_64 g_;
};

// Power form of one coordinate, for oracles independent of the Bernstein
// arithmetic under test.
struct Power {
    double a3, a2, a1, a0;
    Power(IgcCCurve const& c, IgcCoordIndex i)
        : a3(c.points[3][i] - 3 * c.points[2][i] + 3 * c.points[1][i] - c.points[0][i]),
          a2(3 * (c.points[2][i] - 2 * c.points[1][i] + c.points[0][i])),
          a1(3 * (c.points[1][i] - c.points[0][i])),
          a0(c.points[0][i])
    {
    }
    long double at(long double t) const { return ((a3 * t + a2) * t + a1) * t + a0; }
    // The derivative of at, 3 a3 t^2 + 2 a2 t + a1, in nested form.
    long double slope(long double t) const { return (3 * a3 * t + 2 * a2) * t + a1; }
};

// The smallest (or largest) value of f over [0, 1]: the best of dense
// samples, refined by ternary search between the samples beside it.
double Extreme(std::function<long double(long double)> const& f, bool wantMax)
{
    // A maximum is found as the minimum of -f, and the sign is turned back on return.
    auto const g = [&](long double t) { return wantMax ? -f(t) : f(t); };
    int const n = 4000;
    int best = 0;
    long double bv = g(0);
    for (int i = 1; i <= n; ++i) {
        long double const v = g((long double)i / n);
        if (v < bv) {
            bv = v;
            best = i;
        }
    }
    // The bracket spans the samples on both sides of the best one, clamped to [0, 1] when that is
    // an end. The ternary search relies on f having a single minimum within this width of at most
    // 2/4000.
    long double lo = std::max(0, best - 1) / (long double)n;
    long double hi = std::min(n, best + 1) / (long double)n;
    // Each round keeps two thirds of the bracket, so 200 rounds shrink it far below what a long
    // double can resolve.
    for (int k = 0; k < 200; ++k) {
        long double const m1 = lo + (hi - lo) / 3;
        long double const m2 = hi - (hi - lo) / 3;
        if (g(m1) < g(m2))
            hi = m2;
        else
            lo = m1;
    }
    // The best sample stays in the running, so a minimum exactly at t = 0 or 1 is not lost to a
    // midpoint just inside.
    long double const v = std::min(bv, g((lo + hi) / 2));
    return double(wantMax ? -v : v);
}

TEST(IgcCCurve, WorkedExample)
{
    EXPECT_EQ(Arch.pt(0), IgcFXY(0, 0));
    EXPECT_EQ(Arch.pt(1), IgcFXY(1, 0));
    EXPECT_EQ(Arch.pt(0.5), IgcFXY(0.5, 0.75));

    IgcFXY at;
    IgcCCurve left;
    IgcCCurve right;
    // Repeated halving gives the pieces: the midpoint of the inner points is (0.5, 1), and
    // averaging it with (0, 0.5) gives the left piece's third point, (0.25, 0.75).
    Arch.cut(0.5, &at, &left, &right);
    EXPECT_EQ(at, IgcFXY(0.5, 0.75));
    EXPECT_EQ(left, IgcCCurve({0, 0}, {0, 0.5}, {0.25, 0.75}, {0.5, 0.75}));
    EXPECT_EQ(right, IgcCCurve({0.5, 0.75}, {0.75, 0.75}, {1, 0.5}, {1, 0}));

    // The top lies at t = 0.5, above the end points' rectangle; the control
    // points (at y = 1) do not count.
    EXPECT_EQ(Arch.rect(), IgcFRect::FromCorners({0, 0}, {1, 0.75}));

    // Starts outside [0, 1], so a parameter that was never written would be noticed.
    double t = -1;
    Arch.nearest({0.5, 2}, &at, &t);
    EXPECT_NEAR(t, 0.5, SearchPrecision());
    EXPECT_NEAR(at.x, 0.5, SearchPrecision());
    EXPECT_NEAR(at.y, 0.75, SearchPrecision());
    // Points beyond an end must give that end exactly, with t equal to 0 or 1 and no search error,
    // hence the exact comparisons.
    Arch.nearest({-1, -1}, &at, &t);
    EXPECT_EQ(at, IgcFXY(0, 0));
    EXPECT_EQ(t, 0);
    Arch.nearest({3, -1}, &at, &t);
    EXPECT_EQ(at, IgcFXY(1, 0));
    EXPECT_EQ(t, 1);
}

TEST(IgcCCurve, ControlPointsReadAndWriteByIndex)
{
    IgcCCurve c = Arch;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.bezpt(i), Arch.points[i]);
    // Writing one point must leave its neighbours alone, which the check on points[1] confirms.
    c.bezpt(2, {7, -3});
    EXPECT_EQ(c.points[2], IgcFXY(7, -3));
    EXPECT_EQ(c.points[1], Arch.points[1]);
}

TEST(IgcCCurve, CutWritesOnlyRequestedOutputsAndMayReplaceItself)
{
    IgcFXY at(9, 9);
    // Filled with a value no cut of Arch produces, so the later comparison shows whether the
    // output was written.
    IgcCCurve left({9, 9}, {9, 9}, {9, 9}, {9, 9});
    IgcCCurve const untouched = left;
    Arch.cut(0.25, nullptr, nullptr, &left);  // right half into "left"
    Arch.cut(0.25, &at, nullptr, nullptr);
    EXPECT_EQ(at, Arch.pt(0.25));
    EXPECT_EQ(left.points[0], at);
    EXPECT_FALSE(left == untouched);

    // A curve split into its own halves: every input is read first.
    IgcCCurve expectL;
    IgcCCurve expectR;
    Arch.cut(0.3, nullptr, &expectL, &expectR);
    IgcCCurve c = Arch;
    // The output is the curve being cut. Writing the first result points before all inputs are
    // read would spoil the rest; expectL, made without aliasing, shows what is right.
    c.cut(0.3, nullptr, &c, nullptr);
    EXPECT_EQ(c, expectL);
    c = Arch;
    c.cut(0.3, nullptr, nullptr, &c);
    EXPECT_EQ(c, expectR);
}

TEST(IgcCCurve, CutPiecesRetraceTheCurve)
{
    double const eps = IgcMathSignificant();
    Rng g(11);
    for (int i = 0; i < 200; ++i) {
        IgcCCurve const c = g.curve(100);
        double const t = g.uniform(0, 1);
        SCOPED_TRACE(::testing::Message() << i << " t=" << t);
        IgcFXY at;
        IgcCCurve l;
        IgcCCurve r;
        c.cut(t, &at, &l, &r);
        // Outer ends and the shared cut point must match bit for bit, so that joined pieces leave
        // no gap. Only the points between are compared with a tolerance.
        EXPECT_EQ(l.points[0], c.points[0]);
        EXPECT_EQ(r.points[3], c.points[3]);
        EXPECT_EQ(l.points[3], at);
        EXPECT_EQ(r.points[0], at);
        // Each half is the curve reparametrised; a few roundings of
        // coordinates up to 100 apart.
        double const tol = 64 * eps * 100;
        for (double s : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            IgcFXY const pl = l.pt(s);
            // Parameter s runs over each piece on its own. With t = 0.4 and s = 0.5, the left
            // piece is compared at 0.2 of the whole curve and the right piece at 0.7.
            IgcFXY const ql = c.pt(s * t);
            IgcFXY const pr = r.pt(s);
            IgcFXY const qr = c.pt(t + s * (1 - t));
            EXPECT_NEAR(pl.x, ql.x, tol);
            EXPECT_NEAR(pl.y, ql.y, tol);
            EXPECT_NEAR(pr.x, qr.x, tol);
            EXPECT_NEAR(pr.y, qr.y, tol);
        }
    }
}

TEST(IgcCCurve, RectIsTheTightBoundOfTheCurve)
{
    double const eps = IgcMathSignificant();
    // Hand-picked shapes where the derivative vanishes everywhere on an axis, or has roots at or
    // near the ends, come before the random ones.
    std::vector<IgcCCurve> curves = {
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}},          // straight, y constant
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}},          // a point
        {{0, 0}, {3, 2}, {-1, 2}, {2, 0}},         // a loop
        {{0, 0}, {2, 3}, {-1, -3}, {1, 0}},        // an S: two extremes in y
        {{0, 0}, {-1, 1}, {2, 1}, {1, 0}},         // extremes in x at both ends
        {{10, 10}, {10, 10}, {10, 10}, {20, -5}},  // inner points on p0
    };
    Rng g(12);
    for (int i = 0; i < 300; ++i)
        curves.push_back(g.curve(100));
    for (size_t i = 0; i < curves.size(); ++i) {
        IgcCCurve const& c = curves[i];
        SCOPED_TRACE(::testing::Message() << i << " " << ::testing::PrintToString(c));
        IgcFRect const r = c.rect();
        for (IgcCoordIndex const axis : {X, Y}) {
            Power const f(c, axis);
            auto const v = [&](long double t) { return f.at(t); };
            // At least 1, so a coordinate that is zero throughout still gets a tolerance above
            // zero.
            double const scale = std::max({std::fabs(c.points[0][axis]), std::fabs(c.points[1][axis]),
                                           std::fabs(c.points[2][axis]), std::fabs(c.points[3][axis]), 1.0});
            double const tol = 64 * eps * scale;
            // The box must meet the true extremes from both sides. One built from the control
            // points would be too large and one built from the end points too small.
            EXPECT_NEAR(r.mn(axis), Extreme(v, false), tol) << "axis " << axis;
            EXPECT_NEAR(r.mx(axis), Extreme(v, true), tol) << "axis " << axis;
        }
    }
}

TEST(IgcCCurve, NearestFindsTheClosestPointOfTheCurve)
{
    double const eps = IgcMathSignificant();
    Rng g(13);
    for (int i = 0; i < 300; ++i) {
        IgcCCurve const c = g.curve(100);
        IgcFXY const p = g.point(150);
        SCOPED_TRACE(::testing::Message() << i << " " << ::testing::PrintToString(c) << " p=" << p);
        IgcFXY at;
        double t = -1;
        c.nearest(p, &at, &t);
        ASSERT_GE(t, 0);
        ASSERT_LE(t, 1);
        // The point found is the curve's point at t (the ends exactly).
        if (t == 0)
            EXPECT_EQ(at, c.points[0]);
        else if (t == 1)
            EXPECT_EQ(at, c.points[3]);
        else
            EXPECT_EQ(at, c.pt(t));

        Power const fx(c, X);
        Power const fy(c, Y);
        auto const dist2 = [&](long double s) {
            long double const dx = fx.at(s) - p.x;
            long double const dy = fy.at(s) - p.y;
            return dx * dx + dy * dy;
        };
        // Extreme looks over the whole of [0, 1], so this is the global minimum; a search that
        // settled for a merely local one would fail the upper bound below.
        double const best = Extreme(dist2, false);
        double const found = (at.x - p.x) * (at.x - p.x) + (at.y - p.y) * (at.y - p.y);
        // The squared distance is stationary at an inner minimum: an error dt
        // of the search raises it by at most (speed^2 + d * acceleration)
        // dt^2, bounded here through the control polygon.
        double speed = 0;
        double accel = 0;
        for (int k = 0; k < 3; ++k)
            speed = std::max(speed, 3 * std::hypot(c.points[k + 1].x - c.points[k].x, c.points[k + 1].y - c.points[k].y));
        for (int k = 0; k < 2; ++k)
            accel = std::max(accel, 6 * std::hypot(c.points[k + 2].x - 2 * c.points[k + 1].x + c.points[k].x,
                                                   c.points[k + 2].y - 2 * c.points[k + 1].y + c.points[k].y));
        double const dt = SearchPrecision();
        double const tol = (speed * speed + std::sqrt(best) * accel) * dt * dt + 64 * eps * 300 * 300;
        EXPECT_LE(found, best + tol);
        // No point of the curve can be closer than the minimum, so only rounding may bring found
        // below best. Coordinates differ by at most 250 on an axis, which the 300 rounds up.
        EXPECT_GE(found, best - 64 * eps * 300 * 300);
    }
}

TEST(IgcCCurve, NearestDoesNotDependOnTheScale)
{
    // Scaling curve and point by a power of two scales the distance
    // polynomial exactly by its square, so the parameter found must not
    // change; from 2^-20 to 2^20 the coordinates span the range of page,
    // pixel and device units.
    Rng g(14);
    for (int i = 0; i < 50; ++i) {
        IgcCCurve const c = g.curve(1);
        IgcFXY const p = g.point(1.5);
        double t0 = -1;
        c.nearest(p, nullptr, &t0);
        for (int e = -20; e <= 20; e += 4) {
            SCOPED_TRACE(::testing::Message() << i << " 2^" << e);
            // A power of two changes only the exponent, so the scaled inputs carry no rounding and
            // t can be compared exactly. An absolute threshold in the search would make the result
            // differ between scales.
            double const s = std::ldexp(1.0, e);
            IgcCCurve cs = c;
            for (IgcFXY& q : cs.points)
                q = IgcFXY(q.x * s, q.y * s);
            double t = -1;
            IgcFXY at;
            cs.nearest(IgcFXY(p.x * s, p.y * s), &at, &t);
            EXPECT_EQ(t, t0);
        }
    }
}

TEST(IgcCCurve, CutAtAPointSplitsWhereTheNearestPointIs)
{
    IgcCCurve const c({0, 0}, {10, 30}, {40, -20}, {50, 10});
    IgcFXY const p(22, 14);
    double tn = -1;
    c.nearest(p, nullptr, &tn);
    // The nearest point must lie strictly inside, or one of the pieces would shrink to a point and
    // the comparison would prove little.
    ASSERT_GT(tn, 0);
    ASSERT_LT(tn, 1);
    double t = -1;
    IgcCCurve l;
    IgcCCurve r;
    c.cut(p, &t, &l, &r);
    // Cutting at a point must give the same result as finding the nearest parameter and cutting
    // there, bit for bit.
    EXPECT_EQ(t, tn);
    IgcCCurve el;
    IgcCCurve er;
    c.cut(tn, nullptr, &el, &er);
    EXPECT_EQ(l, el);
    EXPECT_EQ(r, er);
}

TEST(IgcCCurve, TransformMapsEveryControlPoint)
{
    IgcCCurve c({0, 0}, {1, 2}, {-3, 0.5}, {4, -1});
    c.transform(IgcMat3x2(2, 0, 0, 3, 1, -1));  // (x, y) -> (2x + 1, 3y - 1)
    EXPECT_EQ(c, IgcCCurve({1, -1}, {3, 5}, {-5, 0.5}, {9, -4}));
    // This second matrix has unequal off-diagonal entries, so it shows which of them belongs to x
    // and which to y; the first one cannot. The values are small whole numbers and halves, so
    // exact comparison holds.
    c.transform(IgcMat3x2(0, 1, -1, 0, 0, 0));  // (x, y) -> (-y, x)
    EXPECT_EQ(c, IgcCCurve({1, 1}, {-5, 3}, {-0.5, -5}, {4, 9}));
}

TEST(IgcCCurve, EqualityComparesEveryCoordinateExactly)
{
    IgcCCurve const base({1, 2}, {3, 4}, {5, 6}, {7, 8});
    EXPECT_TRUE(base == base);
    for (int i = 0; i < 4; ++i) {
        for (IgcCoordIndex const axis : {X, Y}) {
            SCOPED_TRACE(::testing::Message() << i << " " << axis);
            IgcCCurve c = base;
            // Moves one coordinate to the next representable double, the smallest change there is,
            // so a comparison with a tolerance would fail here.
            c.points[i][axis] = std::nextafter(c.points[i][axis], 100.0);
            EXPECT_FALSE(c == base);
        }
    }
    // Zeros of either sign compare equal and a NaN differs even from itself, so neither a bytewise
    // comparison nor a shortcut for the same object would pass.
    EXPECT_TRUE(IgcCCurve({0, -0.0}, {}, {}, {}) == IgcCCurve());
    IgcCCurve const nan({NAN, 0}, {}, {}, {});
    EXPECT_FALSE(nan == nan);
}

TEST(IgcCCurve, IntersectionsAreNotReported)
{
    IgcCCurve const loop({0, 0}, {3, 2}, {-1, 2}, {2, 0});  // crosses itself
    IgcFXY at(9, 9);
    double t1 = 9;
    double t2 = 9;
    // The loop does cross itself, and it shares the start point (0, 0) with Arch, yet both calls
    // return 0 and leave their outputs at 9.
    EXPECT_EQ(loop.intersectSelf(&at, &t1, &t2), 0);
    EXPECT_EQ(loop.intersect(Arch, &at, &t1, &t2), 0);
    EXPECT_EQ(at, IgcFXY(9, 9));
    EXPECT_EQ(t1, 9);
    EXPECT_EQ(t2, 9);
}

// The Bernstein coefficients on [0, 1] of k * prod(t - r_i), five roots.
IgcCCurve::bezier5 Quintic(double const (&r)[5], double k)
{
    double a[6] = {k, 0, 0, 0, 0, 0};  // power form, a[i] for t^i
    // Multiplies the polynomial by (t - r[n]) in each round: b[i + 1] takes the part times t and
    // b[i] the part times -r[n].
    for (int n = 0; n < 5; ++n) {
        double b[6] = {};
        for (int i = 0; i <= n; ++i) {
            b[i + 1] += a[i];
            b[i] -= r[n] * a[i];
        }
        std::copy(b, b + 6, a);
    }
    // Binomial coefficient built factor by factor; each division comes out whole, as in C(5, 2):
    // 1, 5, 10.
    auto const C = [](int n, int k) {
        double v = 1;
        for (int i = 0; i < k; ++i)
            v = v * (n - i) / (i + 1);
        return v;
    };
    IgcCCurve::bezier5 w;
    // Turns powers of t into Bernstein coefficients. For the plain polynomial t, where a[1] is the
    // only nonzero entry, coef[j] becomes j/5. The sum adds into coef, so it needs a new bezier5
    // to start with zeros.
    for (int j = 0; j <= 5; ++j)
        for (int i = 0; i <= j; ++i)
            w.coef[j] += C(j, i) / C(5, i) * a[i];
    return w;
}

TEST(IgcCCurve, FindRootsOfQuintics)
{
    struct Case {
        char const* name;
        double roots[5];
        int n;  // those inside (0, 1)
    } const cases[] = {
        {"five inside", {0.1, 0.3, 0.5, 0.7, 0.9}, 5},
        {"three inside", {-0.5, 0.2, 0.25, 0.8, 1.5}, 3},
        {"none inside", {-2, -1, 1.5, 2, 3}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Coefficients of largest magnitude in [0.5, 1), as the nearest-point
        // search scales them; either sign.
        for (double k : {1.0, -1.0}) {
            IgcCCurve::bezier5 w = Quintic(c.roots, k);
            double m = 0;
            for (double v : w.coef)
                m = std::max(m, std::fabs(v));
            int ex = 0;
            // frexp gives the exponent that puts m in [0.5, 1). Scaling by a power of two is exact
            // and does not move the roots.
            std::frexp(m, &ex);
            for (double& v : w.coef)
                v = std::ldexp(v, -ex);

            double found[5];
            int const n = IgcCCurve::findRoots(found, w, 0);
            ASSERT_EQ(n, c.n);
            // Roots are expected in ascending order, as in the table, and those outside (0, 1) are
            // passed over. For "three inside", found must be 0.2, 0.25, 0.8.
            int j = 0;
            for (double r : c.roots)
                if (0 < r && r < 1) {
                    EXPECT_NEAR(found[j], r, SearchPrecision()) << j;
                    ++j;
                }
        }
    }

    // (1 - 2t)^5: five sign changes, a quintuple root at 1/2.
    IgcCCurve::bezier5 w;
    double const alt[6] = {1, -1, 1, -1, 1, -1};
    std::copy(alt, alt + 6, w.coef);
    double found[5];
    int const n = IgcCCurve::findRoots(found, w, 0);
    // A fivefold root may be reported once or several times, so the count is only bounded, but
    // each report must lie at 1/2.
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 5);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(found[i], 0.5, SearchPrecision());
}

TEST(IgcCCurve, Split5HalvesThePolynomial)
{
    // (1 - 2t)^5 on [0, 1/2] is (1 - s)^5 and on [1/2, 1] it is (-s)^5.
    IgcCCurve::bezier5 w;
    w.t0 = 0;
    w.t1 = 1;
    // Neighbouring coefficients cancel when averaged, so halving leaves just the outer end of each
    // piece: 1, 0, 0, 0, 0, 0 on the left and 0, 0, 0, 0, 0, -1 on the right.
    double const alt[6] = {1, -1, 1, -1, 1, -1};
    std::copy(alt, alt + 6, w.coef);
    IgcCCurve::bezier5 l;
    IgcCCurve::bezier5 r;
    IgcCCurve::split5(w, &l, &r);
    EXPECT_EQ(l.t0, 0);
    EXPECT_EQ(l.t1, 0.5);
    EXPECT_EQ(r.t0, 0.5);
    EXPECT_EQ(r.t1, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(l.coef[i], i == 0 ? 1 : 0) << i;
        EXPECT_EQ(r.coef[i], i == 5 ? -1 : 0) << i;
    }
}

// The quintic is (C(t) - p) · C'(t), half the derivative of the squared distance. It is zero where
// the line to p is perpendicular to the curve, which is why its roots are the inner candidates for
// the nearest point.
TEST(IgcCCurve, BezierFormIsTheDistanceTimesTheTangent)
{
    double const eps = IgcMathSignificant();
    Rng g(15);
    for (int i = 0; i < 50; ++i) {
        IgcCCurve const c = g.curve(10);
        IgcFXY const p = g.point(10);
        IgcCCurve::bezier5 const w = c.convertToBezierForm(p);
        EXPECT_EQ(w.t0, 0);
        EXPECT_EQ(w.t1, 1);
        Power const fx(c, X);
        Power const fy(c, Y);
        for (double t : {0.0, 0.25, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE(::testing::Message() << i << " t=" << t);
            // Bernstein evaluation of the quintic.
            double v = 0;
            // Runs through the binomials 1, 5, 10, 10, 5, 1 as k grows. pow(0, 0) is 1, so the
            // ends of the range need no special case.
            double C = 1;
            for (int k = 0; k <= 5; ++k) {
                v += C * std::pow(t, k) * std::pow(1 - t, 5 - k) * w.coef[k];
                C = C * (5 - k) / (k + 1);
            }
            long double const ref = (fx.at(t) - p.x) * fx.slope(t) + (fy.at(t) - p.y) * fy.slope(t);
            // Terms up to 20 * 30 * 10 in size.
            EXPECT_NEAR(v, double(ref), 256 * eps * 6000);
        }
    }
}

}  // namespace
