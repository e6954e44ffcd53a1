#pragma once
// One cubic Bezier curve: evaluation, subdivision, the tight bounding
// rectangle, transformation and the nearest point. A plain value.
//
// The curve runs from points[0] (t = 0) to points[3] (t = 1). Comparisons are
// exact; tolerances come only from the machine epsilon (IgcMathSignificant).

#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"

class IgcMat3x2;

class IgcCCurve {
public:
    // A real polynomial of degree 5 on [t0, t1] in Bernstein form: control
    // points (t0 + i*(t1 - t0)/5, coef[i]). A sign change between neighbouring
    // coefficients marks where it may cross zero.
    struct bezier5 {
        double t0 = 0;
        double t1 = 1;
        double coef[6] = {};
    };

    constexpr IgcCCurve() noexcept = default;
    constexpr IgcCCurve(IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3) noexcept : points{p0, p1, p2, p3} {}

    IgcFXY pt(double t) const noexcept;
    // The index is not checked: 0 to 3.
    IgcFXY bezpt(int i) const noexcept { return points[i]; }
    void bezpt(int i, IgcFXY p) noexcept { points[i] = p; }

    // De Casteljau at t; each output is written only when it is not null.
    void cut(double t, IgcFXY* at, IgcCCurve* left, IgcCCurve* right) const noexcept;
    // Splits at the parameter of the point nearest to p (see nearest), which
    // goes to t when t is not null.
    void cut(IgcFXY p, double* t, IgcCCurve* left, IgcCCurve* right) const noexcept;
    // The point of the curve nearest to p and its parameter; p0 or p3 when no
    // interior point is nearer. Outputs written when not null.
    void nearest(IgcFXY p, IgcFXY* at, double* t) const noexcept;

    // The smallest rectangle holding the whole curve: the end points widened
    // by the interior extremes (not by the control points).
    IgcFRect rect() const noexcept;

    // Every control point becomes p * m.
    void transform(IgcMat3x2 const& m) noexcept;

    // No intersections are computed: both return 0 and leave the outputs.
    int intersectSelf(IgcFXY* at, double* t1, double* t2) const noexcept;
    int intersect(IgcCCurve const& other, IgcFXY* at, double* t1, double* t2) const noexcept;

    bool operator==(IgcCCurve const& o) const noexcept
    {
        return points[0] == o.points[0] && points[1] == o.points[1] && points[2] == o.points[2] &&
               points[3] == o.points[3];
    }

    // The nearest-point search, exposed for its tests.
    //
    // (curve(t) - p) . curve'(t) as a bezier5 on [0, 1]: zero where the
    // tangent is perpendicular to the direction to p.
    bezier5 convertToBezierForm(IgcFXY p) const noexcept;
    // The zeros of poly in increasing order; roots must hold 5. Halving never
    // adds sign changes, so the count never exceeds the 5 of the top level.
    static int findRoots(double* roots, bezier5 const& poly, int depth) noexcept;
    // De Casteljau at the middle of the interval.
    static void split5(bezier5 const& poly, bezier5* left, bezier5* right) noexcept;
    static bool controlPolygonFlatEnough(bezier5 const& poly) noexcept;

    IgcFXY points[4];
};
