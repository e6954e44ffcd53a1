#include "IgcMath/IgcPolynomial.h"

#include "IgcMath/IgcValueMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Written into every output first: an output the solver must leave keeps it.
constexpr double Unset = 1234.5678;

struct Solved {
    int n = 0;
    double r[3] = {Unset, Unset, Unset};
};

Solved Quad(double a, double b, double c)
{
    Solved s;
    s.n = IgcQuadratic(a, b, c, &s.r[0], &s.r[1]);
    return s;
}

Solved Cub(double a, double b, double c, double d)
{
    Solved s;
    s.n = IgcCubic(a, b, c, d, &s.r[0], &s.r[1], &s.r[2]);
    return s;
}

std::string Show(Solved const& s)
{
    std::string t = "n=" + std::to_string(s.n);
    char buf[40];
    for (double r : s.r) {
        std::snprintf(buf, sizeof buf, " %.17g", r);
        t += buf;
    }
    return t;
}

// The outputs past the count keep their values; a root found through a
// vanishing p (one root, cubic) fills all three.
void ExpectUnwrittenTail(Solved const& s, int outputs)
{
    for (int i = s.n; i < outputs; ++i)
        EXPECT_TRUE(s.r[i] == Unset || (s.n == 1 && outputs == 3 && s.r[i] == s.r[0])) << "output " << i << " " << Show(s);
}

TEST(IgcPolynomial, WorkedExamples)
{
    // tol in units of eps * |root|: 0 where every step is exact (power-of-two
    // scaling, the cube root of a cube), a few roundings elsewhere.
    struct Case {
        char const* name;
        bool cubic;
        double k[4];
        int n;
        double roots[3];
        double tol;
    } const cases[] = {
        {"x^2-3x+2", false, {1, -3, 2}, 2, {1, 2}, 4},
        {"x^2+2x+1", false, {1, 2, 1}, 1, {-1}, 0},
        {"x^2+1", false, {1, 0, 1}, 0, {}, 0},
        {"2x-4", false, {0, 2, -4}, 1, {2}, 0},
        {"x^3-6x^2+11x-6", true, {1, -6, 11, -6}, 3, {1, 2, 3}, 16},
        {"x^3+8", true, {1, 0, 0, 8}, 1, {-2}, 0},
        {"0x^3+x^2-3x+2", true, {0, 1, -3, 2}, 2, {1, 2}, 4},
    };
    double const eps = IgcMathSignificant();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Solved const s = c.cubic ? Cub(c.k[0], c.k[1], c.k[2], c.k[3]) : Quad(c.k[0], c.k[1], c.k[2]);
        ASSERT_EQ(s.n, c.n) << Show(s);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(s.r[i], c.roots[i], c.tol * eps * std::fabs(c.roots[i])) << i;
        ExpectUnwrittenTail(s, c.cubic ? 3 : 2);
    }
    // The triple-root formula (vanishing p) reports its root in all three.
    Solved const s = Cub(1, 0, 0, 8);
    EXPECT_EQ(s.r[1], -2);
    EXPECT_EQ(s.r[2], -2);
    // A vanishing cubic term hands over to the quadratic: the same bits.
    Solved const c = Cub(0, 1, -3, 2);
    Solved const q = Quad(1, -3, 2);
    EXPECT_EQ(c.r[0], q.r[0]);
    EXPECT_EQ(c.r[1], q.r[1]);
}

TEST(IgcPolynomial, CubeRootIsRealForNegativeNumbers)
{
    // The library cube root is faithful, not always correctly rounded: one
    // unit in the last place.
    double const eps = IgcMathSignificant();
    struct Case {
        double x;
        double root;
    } const cases[] = {{27, 3}, {-8, -2}, {0.125, 0.5}, {-0.001953125, -0.125}, {0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(IgcCubeRoot(c.x), c.root, eps * std::fabs(c.root));
    }
}

TEST(IgcPolynomial, VanishingCoefficients)
{
    // Below 32 eps of the largest coefficient a leading coefficient drops the
    // degree; all zero reports nothing (every x solves it).
    double const eps = IgcMathSignificant();
    struct Case {
        char const* name;
        bool cubic;
        double k[4];
        int n;
        double root;
    } const cases[] = {
        {"all zero quadratic", false, {0, 0, 0}, 0, 0},
        {"all zero cubic", true, {0, 0, 0, 0}, 0, 0},
        {"constant", false, {0, 0, 5}, 0, 0},
        {"tiny a, tiny b", false, {eps, eps, 1}, 0, 0},
        {"tiny a quadratic", false, {16 * eps, 2, -4}, 1, 2},
        {"tiny a, b cubic", true, {eps, eps, 2, -4}, 1, 2},
        {"negative zero a", true, {-0.0, 0, 2, -4}, 1, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Solved const s = c.cubic ? Cub(c.k[0], c.k[1], c.k[2], c.k[3]) : Quad(c.k[0], c.k[1], c.k[2]);
        ASSERT_EQ(s.n, c.n) << Show(s);
        if (c.n == 1) {
            EXPECT_EQ(s.r[0], c.root);
        }
        ExpectUnwrittenTail(s, c.cubic ? 3 : 2);
    }
}

TEST(IgcPolynomial, QuadraticWithRootsFarApartKeepsBothAccurate)
{
    // x^2 - (2^30 + 2^-30) x + 1, rounded to x^2 - 2^30 x + 1: 4ac is lost
    // beside b^2, and the small root must not come from cancellation. Both
    // roots are well conditioned relative to their own size. Negating the
    // coefficients must not reverse the order.
    double const eps = IgcMathSignificant();
    double const big = std::ldexp(1.0, 30);
    double const small = 1 / big;  // the small root, 2^-30 (1 + 2^-60)
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        Solved const s = Quad(sign, -sign * big, sign);
        ASSERT_EQ(s.n, 2) << Show(s);
        EXPECT_NEAR(s.r[0], small, 4 * eps * small);
        EXPECT_NEAR(s.r[1], big, 4 * eps * big);
    }
}

TEST(IgcPolynomial, CubicWithOneRealRootBesideSmallPStaysAccurate)
{
    // (x + 1)(x^2 - x + 1 + 2^-17) = x^3 + 2^-17 x + 1 + 2^-17, exact in
    // doubles: the root -1 is well conditioned (P'(-1) is about 3), but in
    // Cardano's sum cbrt(sqrt(D) - q/2) + cbrt(-q/2 - sqrt(D)) the first
    // radicand cancels almost completely and costs about 6 digits.
    double const eps = IgcMathSignificant();
    for (int k : {10, 17, 20, 30}) {
        SCOPED_TRACE(k);
        double const g = std::ldexp(1.0, -k);
        for (double sign : {1.0, -1.0}) {
            // sign -1: the mirrored polynomial, root +1.
            Solved const s = Cub(1, 0, g, sign * (1 + g));
            ASSERT_EQ(s.n, 1) << Show(s);
            EXPECT_NEAR(s.r[0], -sign, 8 * eps);
        }
    }
    // With q = 0 the real root is exactly 0 (the curve starts on the line).
    Solved const z = Cub(1, 0, 1, 0);
    ASSERT_EQ(z.n, 1);
    EXPECT_EQ(z.r[0], 0);
}

// ---------------------------------------------------------------------------
// Polynomials built from chosen roots.
//
// P(x) = k * prod(x - real[i]) * prod((x - re)^2 + im^2), multiplied out in
// doubles, so the solver sees P perturbed by about eps relative in each
// coefficient.
//
// Error model: a root found is an exact root of some P + dP with |dP(x)| <=
// eta(x). The solvers scale to the largest coefficient and the cubic shifts
// to the depressed form u = x + A, A of the size M of the largest root
// modulus; each step rounds relative to that size, so rounding (and the
// build) give eta = K eps |k| (|x| + M)^deg, with K = 16 for the dozen or so
// roundings on a root's path (scaling, depressed coefficients, a square root,
// a cube root or an arccosine and a cosine, the shift back). Two deliberate
// perturbations add to it: a dropped leading coefficient a contributes
// |a| |x|^(deg+1), and a cubic that takes its discriminant D = p3^3 + q2^2
// within 32 eps of zero as zero (reporting a double root) has moved its
// depressed constant term by up to 32 eps / |q2|.
//
// A simple root then moves by eta / |P'| and a cluster of mu roots by
// (eta / |Q|)^(1/mu), Q being P without the cluster's factors; both are
// doubled for the higher-order terms, and a cluster's width is added.
struct Pair {
    double re;
    double im;
};

struct Poly {
    double k = 1;
    std::vector<double> real;
    std::vector<int> cluster;  // per real root; equal ids: a (near-)multiple root
    std::vector<Pair> pairs;
    // Solved as one degree higher with this leading coefficient, which lies
    // below the bound that drops the degree.
    bool lifted = false;
    double dropped = 0;

    int degree() const { return int(real.size() + 2 * pairs.size()); }

    // Highest power first.
    std::vector<double> coefficients() const
    {
        std::vector<double> c{k};
        auto times = [&](std::vector<double> const& f) {
            std::vector<double> out(c.size() + f.size() - 1, 0.0);
            for (size_t i = 0; i < c.size(); ++i)
                for (size_t j = 0; j < f.size(); ++j)
                    out[i + j] += c[i] * f[j];
            c = out;
        };
        for (double r : real)
            times({1, -r});
        for (Pair p : pairs)
            times({1, -2 * p.re, p.re * p.re + p.im * p.im});
        return c;
    }

    double modulus() const
    {
        double m = 0;
        for (double r : real)
            m = std::max(m, std::fabs(r));
        for (Pair p : pairs)
            m = std::max(m, std::hypot(p.re, p.im));
        return m;
    }

    // q/2 of the monic depressed cubic, from the roots: -prod(root - mean)/2.
    double depressedHalfQ() const
    {
        double sum = 0;
        for (double r : real)
            sum += r;
        for (Pair p : pairs)
            sum += 2 * p.re;
        double const mean = sum / 3;
        double prod = 1;
        for (double r : real)
            prod *= r - mean;
        for (Pair p : pairs)
            prod *= (p.re - mean) * (p.re - mean) + p.im * p.im;
        return -prod / 2;
    }

    double eta(double x, bool tookDAsZero) const
    {
        double const eps = IgcMathSignificant();
        double v = K * eps * std::fabs(k) * std::pow(std::fabs(x) + modulus(), degree()) +
                   std::fabs(dropped) * std::pow(std::fabs(x), degree() + 1);
        if (tookDAsZero)
            v += std::fabs(k) * 32 * eps / std::fabs(depressedHalfQ());
        return v;
    }

    // |P| without the factors of the real roots in the skipped cluster.
    double rest(double x, int skip) const
    {
        double v = std::fabs(k);
        for (size_t i = 0; i < real.size(); ++i)
            if (cluster[i] != skip)
                v *= std::fabs(x - real[i]);
        for (Pair p : pairs)
            v *= (x - p.re) * (x - p.re) + p.im * p.im;
        return v;
    }

    static constexpr double K = 16;
};

// Every root reported lies within the tolerance of a cluster of real roots; a
// simple root is reported exactly once, a cluster of mu roots at most mu
// times (rounding may turn a double root into a complex pair); the roots come
// in ascending order.
void CheckRoots(Poly const& P, Solved const& s)
{
    SCOPED_TRACE(Show(s));
    ASSERT_GE(s.n, 0);
    ASSERT_LE(s.n, P.degree());
    bool const tookDAsZero = P.degree() == 3 && !P.lifted && s.n == 2;

    struct Cluster {
        int id;
        int mu = 0;
        double lo = INFINITY;
        double hi = -INFINITY;
        double tol = 0;
        int found = 0;
        double centre() const { return (lo + hi) / 2; }
    };
    std::vector<Cluster> cl;
    for (size_t i = 0; i < P.real.size(); ++i) {
        auto it = std::find_if(cl.begin(), cl.end(), [&](Cluster const& c) { return c.id == P.cluster[i]; });
        if (it == cl.end()) {
            cl.push_back({P.cluster[i]});
            it = cl.end() - 1;
        }
        ++it->mu;
        it->lo = std::min(it->lo, P.real[i]);
        it->hi = std::max(it->hi, P.real[i]);
    }
    for (Cluster& c : cl) {
        double const x = c.centre();
        c.tol = 2 * std::pow(P.eta(x, tookDAsZero) / P.rest(x, c.id), 1.0 / c.mu) + (c.hi - c.lo);
    }

    for (int i = 0; i < s.n; ++i) {
        ASSERT_FALSE(std::isnan(s.r[i])) << i;
        if (i > 0) {
            EXPECT_LE(s.r[i - 1], s.r[i]) << "order";
        }
        Cluster* best = nullptr;
        double bestDist = INFINITY;
        for (Cluster& c : cl) {
            double const d = std::fabs(s.r[i] - c.centre());
            if (d <= c.tol && d < bestDist) {
                best = &c;
                bestDist = d;
            }
        }
        ASSERT_NE(best, nullptr) << "root " << i << " is near no root";
        ++best->found;
    }
    for (Cluster const& c : cl) {
        if (c.mu == 1)
            EXPECT_EQ(c.found, 1) << "simple root " << c.lo << " tol " << c.tol;
        else
            EXPECT_LE(c.found, c.mu) << "cluster at " << c.centre();
    }
}

Solved Solve(Poly const& P)
{
    std::vector<double> c = P.coefficients();
    if (P.lifted)
        c.insert(c.begin(), P.dropped);
    if (c.size() == 3)
        return Quad(c[0], c[1], c[2]);
    return Cub(c[0], c[1], c[2], c[3]);
}

class Rng {
public:
    explicit Rng(uint64_t seed) : g_(seed) {}
    // Uniform in [lo, hi), from the generator's bits alone (portable).
    double uniform(double lo, double hi) { return lo + (hi - lo) * std::ldexp(double(g_() >> 11), -53); }
    int integer(int lo, int hi) { return lo + int(g_() % uint64_t(hi - lo + 1)); }
    double sign() { return (g_() & 1) ? 1.0 : -1.0; }
    // A scale factor 2^[-20, 20] with either sign, exact.
    double scale() { return sign() * std::ldexp(1.0, integer(-20, 20)); }
    // n values in [-8, 8) at least gap apart.
    std::vector<double> spread(int n, double gap)
    {
        for (;;) {
            std::vector<double> v;
            for (int i = 0; i < n; ++i)
                v.push_back(uniform(-8, 8));
            std::vector<double> w = v;
            std::sort(w.begin(), w.end());
            bool ok = true;
            for (int i = 1; i < n; ++i)
                ok = ok && w[i] - w[i - 1] >= gap;
            if (ok)
                return v;
        }
    }
    Pair pair() { return {uniform(-8, 8), uniform(0.25, 6)}; }

private:
    std::mt19937_64 g_;
};

// Random polynomials of each shape; the seed is fixed so a failure repeats.
TEST(IgcPolynomial, RootsOfPolynomialsBuiltFromChosenRoots)
{
    struct Shape {
        char const* name;
        Poly (*make)(Rng&);
    };
    Shape const shapes[] = {
        {"quadratic, two roots",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             P.real = g.spread(2, 0.25);
             P.cluster = {0, 1};
             return P;
         }},
        {"quadratic, double root",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             double const r = g.uniform(-8, 8);
             P.real = {r, r};
             P.cluster = {0, 0};
             return P;
         }},
        {"quadratic, near-double root",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             double const r = g.uniform(-8, 8);
             P.real = {r, r + std::ldexp(1.0, -g.integer(14, 40))};
             P.cluster = {0, 0};
             return P;
         }},
        {"quadratic, complex pair",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             P.pairs = {g.pair()};
             return P;
         }},
        {"linear, vanishing leading coefficient",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             P.real = {g.uniform(-8, 8)};
             P.cluster = {0};
             std::vector<double> const c = P.coefficients();
             P.lifted = true;
             P.dropped = g.sign() * g.uniform(0, 16) * IgcMathSignificant() * std::max(std::fabs(c[0]), std::fabs(c[1]));
             return P;
         }},
        {"cubic, three roots",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             P.real = g.spread(3, 0.25);
             P.cluster = {0, 1, 2};
             return P;
         }},
        {"cubic, one root and a complex pair",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             P.real = {g.uniform(-8, 8)};
             P.cluster = {0};
             P.pairs = {g.pair()};
             return P;
         }},
        {"cubic, double root",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             std::vector<double> const v = g.spread(2, 1);
             P.real = {v[0], v[0], v[1]};
             P.cluster = {0, 0, 1};
             return P;
         }},
        {"cubic, near-double root",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             std::vector<double> const v = g.spread(2, 1);
             P.real = {v[0], v[0] + std::ldexp(1.0, -g.integer(12, 40)), v[1]};
             P.cluster = {0, 0, 1};
             return P;
         }},
        {"cubic, triple root",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             double const r = g.uniform(-8, 8);
             P.real = {r, r, r};
             P.cluster = {0, 0, 0};
             return P;
         }},
        {"quadratic, vanishing cubic coefficient",
         [](Rng& g) {
             Poly P;
             P.k = g.scale();
             if (g.integer(0, 1)) {
                 P.real = g.spread(2, 0.25);
                 P.cluster = {0, 1};
             } else {
                 P.pairs = {g.pair()};
             }
             std::vector<double> const c = P.coefficients();
             double m = 0;
             for (double v : c)
                 m = std::max(m, std::fabs(v));
             P.lifted = true;
             P.dropped = g.sign() * g.uniform(0, 16) * IgcMathSignificant() * m;
             return P;
         }},
    };
    Rng g(20240917);
    for (Shape const& sh : shapes) {
        SCOPED_TRACE(sh.name);
        for (int i = 0; i < 4000; ++i) {
            Poly const P = sh.make(g);
            SCOPED_TRACE(i);
            CheckRoots(P, Solve(P));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace
