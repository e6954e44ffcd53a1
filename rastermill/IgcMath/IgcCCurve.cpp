#include "IgcMath/IgcCCurve.h"

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcPolynomial.h"
#include "IgcMath/IgcValueMap.h"

#include <cmath>
#include <initializer_list>

namespace {

double Dist2(IgcFXY a, IgcFXY b) noexcept
{
    double const dx = a.x - b.x;
    double const dy = a.y - b.y;
    return dx * dx + dy * dy;
}

IgcFXY Lerp(IgcFXY a, IgcFXY b, double t) noexcept
{
    double const s = 1 - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y};
}

// C(3, i) * C(2, j) / C(5, i + j): the weights that carry the products of a
// cubic's and a quadratic's Bernstein coefficients into the quintic's.
constexpr double Z[3][4] = {
    {1.0, 0.6, 0.3, 0.1},
    {0.4, 0.6, 0.6, 0.4},
    {0.1, 0.3, 0.6, 1.0},
};

}  // namespace

IgcFXY IgcCCurve::pt(double t) const noexcept
{
    double const s = 1 - t;
    double const b0 = s * s * s;
    double const b1 = 3 * t * s * s;
    double const b2 = 3 * t * t * s;
    double const b3 = t * t * t;
    return {points[0].x * b0 + points[1].x * b1 + points[2].x * b2 + points[3].x * b3,
            points[0].y * b0 + points[1].y * b1 + points[2].y * b2 + points[3].y * b3};
}

void IgcCCurve::cut(double t, IgcFXY* at, IgcCCurve* left, IgcCCurve* right) const noexcept
{
    IgcFXY const a1 = Lerp(points[0], points[1], t);
    IgcFXY const b1 = Lerp(points[1], points[2], t);
    IgcFXY const c1 = Lerp(points[2], points[3], t);
    IgcFXY const a2 = Lerp(a1, b1, t);
    IgcFXY const b2 = Lerp(b1, c1, t);
    IgcFXY const a3 = Lerp(a2, b2, t);
    // Read everything before writing: left or right may be this curve.
    IgcFXY const p0 = points[0];
    IgcFXY const p3 = points[3];
    if (at)
        *at = a3;
    if (left)
        *left = IgcCCurve(p0, a1, a2, a3);
    if (right)
        *right = IgcCCurve(a3, b2, c1, p3);
}

void IgcCCurve::cut(IgcFXY p, double* t, IgcCCurve* left, IgcCCurve* right) const noexcept
{
    double at = 0;
    nearest(p, nullptr, &at);
    if (t)
        *t = at;
    cut(at, nullptr, left, right);
}

void IgcCCurve::nearest(IgcFXY p, IgcFXY* at, double* t) const noexcept
{
    // The flatness test adds squared distances of the polygon from its chord
    // to the chord's offset, so its verdict depends on the size of the
    // coefficients, which grow with the square of the curve's size: a curve
    // 10^4 units wide would stop the search far from the root. The roots do
    // not depend on the scale; bring the largest coefficient into [0.5, 1)
    // by a power of two, which is exact.
    bezier5 w = convertToBezierForm(p);
    double m = 0;
    for (double c : w.coef)
        m = std::fmax(m, std::fabs(c));
    if (m > 0 && std::isfinite(m)) {
        int ex = 0;
        std::frexp(m, &ex);
        for (double& c : w.coef)
            c = std::ldexp(c, -ex);
    }
    double roots[5];
    int const n = findRoots(roots, w, 0);

    IgcFXY best = points[0];
    double bestT = 0;
    double bestD = Dist2(best, p);
    for (int i = 0; i < n; ++i) {
        IgcFXY const q = pt(roots[i]);
        double const d = Dist2(q, p);
        if (d < bestD) {
            best = q;
            bestT = roots[i];
            bestD = d;
        }
    }
    if (Dist2(points[3], p) < bestD) {
        best = points[3];
        bestT = 1;
    }
    if (at)
        *at = best;
    if (t)
        *t = bestT;
}

IgcFRect IgcCCurve::rect() const noexcept
{
    IgcFRect r(points[0], points[3]);
    for (IgcCoordIndex const axis : {IgcCoordIndex_X, IgcCoordIndex_Y}) {
        double const u0 = points[0][axis];
        double const u1 = points[1][axis];
        double const u2 = points[2][axis];
        double const u3 = points[3][axis];
        double const lo = r.mn(axis);
        double const hi = r.mx(axis);
        // Inner control values inside the end points' span keep the curve
        // inside it too (convex hull).
        if (lo <= u1 && u1 <= hi && lo <= u2 && u2 <= hi)
            continue;
        double const A = u3 - 3 * u2 + 3 * u1 - u0;
        double const Bq = 3 * (u2 - 2 * u1 + u0);
        double const Cq = 3 * (u1 - u0);
        double roots[2];
        int const n = IgcQuadratic(3 * A, 2 * Bq, Cq, &roots[0], &roots[1]);
        for (int i = 0; i < n; ++i) {
            double const t = roots[i];
            if (!(0 < t && t < 1))
                continue;
            double const v = ((A * t + Bq) * t + Cq) * t + u0;
            if (v < r.mn(axis))
                r.mn(axis, v);
            else if (v > r.mx(axis))
                r.mx(axis, v);
        }
    }
    return r;
}

void IgcCCurve::transform(IgcMat3x2 const& m) noexcept
{
    for (IgcFXY& p : points)
        p = p * m;
}

int IgcCCurve::intersectSelf(IgcFXY*, double*, double*) const noexcept
{
    return 0;
}

int IgcCCurve::intersect(IgcCCurve const&, IgcFXY*, double*, double*) const noexcept
{
    return 0;
}

IgcCCurve::bezier5 IgcCCurve::convertToBezierForm(IgcFXY p) const noexcept
{
    IgcFXY c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = points[i] - p;
    IgcFXY d[3];
    for (int j = 0; j < 3; ++j)
        d[j] = IgcFXY(3 * (points[j + 1].x - points[j].x), 3 * (points[j + 1].y - points[j].y));

    bezier5 w;
    w.t0 = 0;
    w.t1 = 1;
    for (int k = 0; k <= 5; ++k) {
        double sum = 0;
        for (int i = k > 2 ? k - 2 : 0; i <= (k < 3 ? k : 3); ++i) {
            int const j = k - i;
            sum += (d[j].x * c[i].x + d[j].y * c[i].y) * Z[j][i];
        }
        w.coef[k] = sum;
    }
    return w;
}

int IgcCCurve::findRoots(double* roots, bezier5 const& poly, int depth) noexcept
{
    int changes = 0;
    bool neg = poly.coef[0] < 0;
    for (int i = 1; i < 6 && changes < 2; ++i) {
        bool const n = poly.coef[i] < 0;
        if (n != neg)
            ++changes;
        neg = n;
    }
    if (changes == 0)
        return 0;

    double const t0 = poly.t0;
    double const t1 = poly.t1;
    double const mid = (t0 + t1) / 2;
    if (changes == 1) {
        if (depth >= IgcMathSignificantBits() - 10) {
            roots[0] = mid;
            return 1;
        }
        if (controlPolygonFlatEnough(poly)) {
            roots[0] = t0 - (t1 - t0) * poly.coef[0] / (poly.coef[5] - poly.coef[0]);
            return 1;
        }
    }
    // Several sign changes have no depth limit of their own; once the interval
    // is a single step of double precision, halving it would recurse forever.
    if (!(t0 < mid && mid < t1)) {
        roots[0] = mid;
        return 1;
    }
    bezier5 left;
    bezier5 right;
    split5(poly, &left, &right);
    int const n = findRoots(roots, left, depth + 1);
    return n + findRoots(roots + n, right, depth + 1);
}

void IgcCCurve::split5(bezier5 const& poly, bezier5* left, bezier5* right) noexcept
{
    // Rows of the construction; (a + b) / 2 is rounded once, so it never
    // leaves [a, b] and no sign change can appear that the parent lacks.
    double v[6][6];
    for (int j = 0; j < 6; ++j)
        v[0][j] = poly.coef[j];
    for (int i = 1; i < 6; ++i)
        for (int j = 0; j + i < 6; ++j)
            v[i][j] = (v[i - 1][j] + v[i - 1][j + 1]) / 2;

    double const mid = (poly.t0 + poly.t1) / 2;
    bezier5 l;
    bezier5 r;
    l.t0 = poly.t0;
    l.t1 = mid;
    r.t0 = mid;
    r.t1 = poly.t1;
    for (int j = 0; j < 6; ++j) {
        l.coef[j] = v[j][0];
        r.coef[j] = v[5 - j][j];
    }
    *left = l;
    *right = r;
}

bool IgcCCurve::controlPolygonFlatEnough(bezier5 const& poly) noexcept
{
    double const t0 = poly.t0;
    double const t1 = poly.t1;
    double const alpha = poly.coef[0] - poly.coef[5];
    double const beta = t1 - t0;
    double const gamma = t0 * poly.coef[5] - t1 * poly.coef[0];
    double const ab2 = alpha * alpha + beta * beta;

    double above = 0;
    double below = 0;
    for (int i = 1; i <= 4; ++i) {
        double const x = t0 + i * beta / 5;
        double const delta = alpha * x + beta * poly.coef[i] + gamma;
        double measure = delta * delta / ab2;
        if (delta < 0)
            measure = -measure;
        if (measure > above)
            above = measure;
        if (measure < below)
            below = measure;
    }
    double const i1 = -(gamma + above) / alpha;
    double const i2 = -(gamma + below) / alpha;
    return 0.5 * std::fabs(i1 - i2) < 1024 * IgcMathSignificant();
}
