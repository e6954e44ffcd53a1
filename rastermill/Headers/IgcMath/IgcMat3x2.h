#pragma once
// Two-dimensional affine transform, a plain value.
//
// Points are row vectors multiplied on the left: the rows are (a, b), (c, d),
// (e, f), and (x, y) maps to (x*a + y*c + e, x*b + y*d + f). In a product A*B
// the transform A acts first. Tests against 0 and 1 are exact: callers that
// want tolerance snap first (snapToInt).

#include "Igc/IgcDumpable.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcSymmetry.h"
#include "IgcMath/IgcPow2.h"
#include "IgcMath/IgcXY.h"

#include <cstdint>
#include <iosfwd>

class IgcMat3x2 {
public:
    constexpr IgcMat3x2() noexcept = default;
    constexpr IgcMat3x2(double a_, double b_, double c_, double d_, double e_, double f_) noexcept
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}
    // T(-centre) * S(s) * T(centre): the symmetry about centre. A state
    // outside 0..7 gives the identity as its linear part.
    IgcMat3x2(IgcSymmetry s, IgcFXY centre) noexcept;

    bool isIdentity() const noexcept;
    // One of the eight symmetries about the origin.
    bool isSym() const noexcept;
    // The state whose matrix about the origin equals this one; SymId when
    // none does, so ask isSym first.
    IgcSymmetry getSym() const noexcept;
    bool isSkewRot() const noexcept;

    IgcMat3x2 operator*(IgcMat3x2 const& m) const noexcept;
    // A singular matrix gives the identity.
    IgcMat3x2 inverse() const noexcept;

    // The rotation put in front of the linear part (R * M); e, f unchanged.
    IgcMat3x2& prerot_(double cs, double sn) noexcept;
    IgcMat3x2& prerot(double angle) noexcept;
    IgcMat3x2& prerot90() noexcept { return prerot_(0, 1); }
    IgcMat3x2& prerot180() noexcept { return prerot_(-1, 0); }
    IgcMat3x2& prerot270() noexcept { return prerot_(0, -1); }
    // The rotation after the whole matrix (M * R); rot90 appends
    // (x, y) -> (-y, x).
    IgcMat3x2& rot_(double cs, double sn) noexcept;
    IgcMat3x2& rot(double angle) noexcept;
    IgcMat3x2& rot90() noexcept { return rot_(0, 1); }
    IgcMat3x2& rot180() noexcept { return rot_(-1, 0); }
    IgcMat3x2& rot270() noexcept { return rot_(0, -1); }
    // Scaling applied first.
    IgcMat3x2& prescale(double sx, double sy) noexcept;
    // Scaling applied last.
    IgcMat3x2& scale(double sx, double sy) noexcept;

    // The inverse transform of a vector (no translation); (0, 0) when singular.
    IgcFXY idxform(IgcFXY v) const noexcept;

    // Angles in radians. scale.y is negative for a mirroring matrix.
    void decompose(double& skew, IgcFXY& scale, double& rot, IgcFXY& trans) const noexcept;
    IgcMat3x2& compose(double skew, IgcFXY scale, double rot, IgcFXY trans) noexcept;

    // The exponent n of the power-of-two scale 2^n at which the largest
    // diagonal stretch of the linear part reaches target. An exponent outside
    // 32 bits (or a NaN one, from a NaN matrix or target) throws
    // IgcEx_Overflow.
    IgcPow2 getPow2Factor(double target) const;

    // All six coefficients rounded (halves down) when each is within tol of
    // its rounding, otherwise nothing changes.
    IgcMat3x2& snapToInt(double tol) noexcept;

    friend constexpr bool operator==(IgcMat3x2 const&, IgcMat3x2 const&) noexcept = default;

    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;
};

// The inverse of m times k; k times the identity when m is singular.
IgcMat3x2 operator/(double k, IgcMat3x2 const& m) noexcept;

// The transform of a point.
IgcFXY operator*(IgcFXY p, IgcMat3x2 const& m) noexcept;
// The inverse transform of a point; (0, 0) when m is singular.
IgcFXY operator/(IgcFXY p, IgcMat3x2 const& m) noexcept;
// The matrix on the left, a projective form: with w = e*x + f*y,
// ((a*x + b*y) / w, (c*x + d*y) / w), or (0, 0) when w is 0.
IgcFXY operator*(IgcMat3x2 const& m, IgcFXY p) noexcept;

// The bounds of n points each multiplied by m; all zero for n <= 0.
IgcFRect IgcXformBounds(int n, IgcFXY const* points, IgcMat3x2 const& m);
// The bounds of the four transformed corners; r need not be normal.
IgcFRect IgcXformBounds(IgcFRect r, IgcMat3x2 const& m) noexcept;

// "[a,b,c,d,e,f]" in the stream's floating-point format, no line end.
std::ostream& operator<<(std::ostream& os, IgcMat3x2 const& m);
// Blanks are skipped around the numbers. A wrong delimiter or number sets the
// fail state; the matrix changes only when all six values were read.
std::istream& operator>>(std::istream& is, IgcMat3x2& m);

void IgcDump(IgcMat3x2 const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
