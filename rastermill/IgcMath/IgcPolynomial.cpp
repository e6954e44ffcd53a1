#include "IgcMath/IgcPolynomial.h"

#include "IgcMath/IgcValueMap.h"

#include <cmath>
#include <utility>

namespace {

double LargestMagnitude(double const* v, int n) noexcept
{
    double m = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(v[i]) > m)
            m = std::fabs(v[i]);
    return m;
}

}  // namespace

double IgcCubeRoot(double x) noexcept
{
    return std::cbrt(x);
}

int IgcQuadratic(double a, double b, double c, double* r1, double* r2) noexcept
{
    double const in[3] = {a, b, c};
    double const m = LargestMagnitude(in, 3);
    if (m == 0)
        return 0;
    a /= m;
    b /= m;
    c /= m;
    double const e = 32 * IgcMathSignificant();

    if (-e < a && a < e) {
        if (b < -e || b > e) {
            *r1 = -c / b;
            return 1;
        }
        return 0;
    }

    double const D = b * b - 4 * a * c;
    if (D > e) {
        double const s = std::sqrt(D);
        double lo;
        double hi;
        if (std::fabs((std::fabs(b) - s) / s) < IgcMathSignificantHalf()) {
            // 4ac is lost beside b^2: the small root is -c/b, the large one
            // -b/a corrected by it.
            double const q = c / b;
            if (b > 0) {
                lo = -b / a + q;
                hi = -q;
            } else {
                lo = -q;
                hi = -b / a + q;
            }
            // With a < 0 the pair comes out descending; callers (the winding
            // number's crossing walk) rely on ascending roots.
            if (lo > hi)
                std::swap(lo, hi);
        } else {
            // The root whose terms add is taken directly; its partner comes
            // from the product of the roots, c/a, without cancellation.
            double const bp = b / (2 * a);
            double const sp = s / (2 * a);
            if (a > 0) {
                if (bp >= 0) {
                    lo = -bp - sp;
                    hi = c / (a * lo);
                } else {
                    hi = -bp + sp;
                    lo = c / (a * hi);
                }
            } else {
                if (bp >= 0) {
                    lo = -bp + sp;
                    hi = c / (a * lo);
                } else {
                    hi = -bp - sp;
                    lo = c / (a * hi);
                }
            }
        }
        *r1 = lo;
        *r2 = hi;
        return 2;
    }
    if (D > -e) {
        *r1 = -0.5 * b / a;
        return 1;
    }
    return 0;
}

int IgcCubic(double a, double b, double c, double d, double* r1, double* r2, double* r3) noexcept
{
    double const in[4] = {a, b, c, d};
    double const m = LargestMagnitude(in, 4);
    if (m == 0)
        return 0;
    a /= m;
    b /= m;
    c /= m;
    d /= m;
    double const e = 32 * IgcMathSignificant();

    if (-e < a && a < e)
        return IgcQuadratic(b, c, d, r1, r2);

    // Depressed form u^3 + p*u + q with u = x + A.
    double const bp = b / a;
    double const cp = c / a;
    double const dp = d / a;
    double const A = bp / 3;
    double const p = cp - 3 * A * A;
    double const q = 2 * A * A * A - A * cp + dp;

    if (-e < p && p < e) {
        double const x = IgcCubeRoot(-q) - A;
        *r1 = x;
        *r2 = x;
        *r3 = x;
        return 1;
    }

    double const p3 = p / 3;
    double const q2 = q / 2;
    double const D = p3 * p3 * p3 + q2 * q2;

    if (D > e) {
        // Cardano: u = t1 + t2 with t1 = cbrt(-q2 - sqrt(D)), t2 =
        // cbrt(sqrt(D) - q2) (or the other way round) and t1*t2 = -p3. The
        // term whose radicand cancels (sqrt(D) against q2 when p3^3 is small
        // beside q2^2) would lose up to two thirds of the digits, so only the
        // term whose radicand adds is taken by its cube root and the other
        // comes from the product. For p > 0 the sum t1 + t2 cancels in turn
        // (q near 0, t1 near -t2); there u = -q / (u^2 + p), whose
        // denominator t1^2 + t2^2 + p3 is a sum of positive terms.
        double const sd = std::sqrt(D);
        double const t1 = IgcCubeRoot(q2 >= 0 ? -q2 - sd : sd - q2);
        double const t2 = -p3 / t1;
        double const u = p > 0 ? -q / (t1 * t1 + t2 * t2 + p3) : t1 + t2;
        *r1 = u - A;
        return 1;
    }
    if (D > -e) {
        double const u = IgcCubeRoot(-q2);
        if (u < 0) {
            *r1 = 2 * u - A;
            *r2 = -u - A;
        } else {
            *r1 = -u - A;
            *r2 = 2 * u - A;
        }
        return 2;
    }

    // Three real roots: D <= -e forces p3 < 0. The cosine cannot leave
    // [-1, 1]: a |q2| above the rounded sqrt(-p3^3) would exceed the exact
    // root, square to at least -p3^3 and so give D >= 0.
    double const third = 1.0471975511965976;  // pi/3
    double const phi = std::acos(-q2 / std::sqrt(-(p3 * p3 * p3))) / 3;
    double const mm = 2 * std::sqrt(-p3);
    double x[3] = {mm * std::cos(phi) - A, -mm * std::cos(phi + third) - A, -mm * std::cos(phi - third) - A};
    if (x[1] < x[0])
        std::swap(x[0], x[1]);
    if (x[2] < x[1])
        std::swap(x[1], x[2]);
    if (x[1] < x[0])
        std::swap(x[0], x[1]);
    *r1 = x[0];
    *r2 = x[1];
    *r3 = x[2];
    return 3;
}
