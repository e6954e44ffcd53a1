// The affine operation's construction and source bounds: the worked
// preimages, the re-centring, the fixed-point first-tap matrix, 1-bit specs
// and the refused filters.

#include "IrsOp/IrsOpAffine.h"

#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Rects are half-open: (x1, y1) lies one past the last pixel, so R(0, 0, 10, 10) has pixel centres
// from 0.5 to 9.5.
IgcRect R(int x0, int y0, int x1, int y1)
{
    return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1));
}

// Each bound follows from the first and last pixel centres: take the centre through the inverse,
// subtract (k - 1) / 2 for a k-tap filter and floor to get the first tap; the maximum adds k to
// the last pixel's first tap. Bilinear with scale 2: 0.5 / 2 - 0.5 = -0.25 floors to -1, and 9.5 /
// 2 - 0.5 = 4.25 floors to 4, plus 2 taps gives 6.
TEST(IrsOpAffine, PreimageBoundsOfTheWorkedMatrices)
{
    struct Case {
        Irs::FilterId f;
        IgcMat3x2 m;
        IgcRect want;
    };
    // A default-constructed matrix is the identity, so these rows show the filter's reach alone.
    IgcMat3x2 const id;
    Case const cases[] = {
        {Irs::FourierBox, id, R(0, 0, 10, 10)},
        {Irs::Bilinear, id, R(0, 0, 11, 11)},
        {Irs::Biquadric, id, R(-1, -1, 11, 11)},
        {Irs::Lanczos2, id, R(-1, -1, 12, 12)},
        {Irs::Lanczos3, id, R(-2, -2, 13, 13)},
        {Irs::Bilinear, IgcMat3x2(2, 0, 0, 2, 0, 0), R(-1, -1, 6, 6)},
        {Irs::Bilinear, IgcMat3x2(0.5, 0, 0, 0.5, 0, 0), R(0, 0, 20, 20)},
        {Irs::FourierBox, IgcMat3x2(0, 1, -1, 0, 0, 0), R(0, -10, 10, 0)},
        {Irs::Bilinear, IgcMat3x2(1, 0, 0, 1, 3.5, 0), R(-4, 0, 7, 11)},
    };
    for (Case const& c : cases)
        EXPECT_EQ(IrsOpAffinePreimageBounds(c.f, R(0, 0, 10, 10), c.m), c.want)
            << Irs::Str(c.f) << " " << c.m.a << " " << c.m.b << " " << c.m.e;
}

TEST(IrsOpAffine, MagnificationOriginRoundsHalfDown)
{
    IgcRect rect = R(0, 0, 10, 10);
    IgcMat3x2 inverse = IgcMat3x2(2, 0, 0, 2, 0, 0).inverse();
    IgcMat3x2 fixed;
    IgcXY origin;
    IgcRect src;
    // srcBnd rewrites rect and inverse in place. The rect's middle (5, 5) maps to 2.5, which
    // rounds down to origin 2; the remaining 0.5 becomes the inverse's translation. src stays in
    // absolute source coordinates.
    IrsOpAffine::srcBnd(rect, inverse, 2, fixed, origin, src);
    EXPECT_EQ(origin, IgcXY(2, 2));
    EXPECT_EQ(rect, R(-5, -5, 5, 5));
    EXPECT_EQ(inverse.e, 0.5);
    EXPECT_EQ(src, R(-1, -1, 6, 6));
}

TEST(IrsOpAffine, NegativeRectRecentresWithTruncatingHalves)
{
    IgcRect rect = R(-7, -3, 5, 9);
    IgcMat3x2 inverse;
    IgcMat3x2 fixed;
    IgcXY origin;
    IgcRect src;
    // Each half is truncated before adding: -7 / 2 + 5 / 2 = -3 + 2 = -1, where flooring would
    // give -2. In y, -1 + 4 = 3.
    IrsOpAffine::srcBnd(rect, inverse, 1, fixed, origin, src);
    EXPECT_EQ(rect, R(-6, -6, 6, 6));
    EXPECT_EQ(origin, IgcXY(-1, 3));
    EXPECT_EQ(src, R(-7, -3, 5, 9));
}

// The fixed matrix against its definition written out: the centre of a
// re-centred pixel through the inverse, relative to the origin, less
// (k - 1) / 2, times 2^17.
TEST(IrsOpAffine, FixedMatrixGivesTheFirstTap)
{
    IgcMat3x2 m;
    // Rotation makes the off-diagonal terms non-zero and opposite in sign, so exchanging b and c
    // would change the results.
    m.rot(0.5236);
    m.scale(0.7, 0.7);
    m.e = 13.25;
    m.f = -4.5;
    for (int k : {1, 2, 3, 4, 6}) {
        IgcRect rect = R(3, -8, 40, 21);
        IgcMat3x2 inverse = m.inverse();
        // The expected values need the inverse as it was before srcBnd rewrites it.
        IgcMat3x2 const inv0 = inverse;
        IgcMat3x2 fixed;
        IgcXY origin;
        IgcRect src;
        IrsOpAffine::srcBnd(rect, inverse, k, fixed, origin, src);
        // The same truncating halves as srcBnd uses, here 1 + 20 = 21 and -4 + 10 = 6.
        int const cx = 3 / 2 + 40 / 2, cy = -8 / 2 + 21 / 2;
        for (IgcXY p : {IgcXY(-20, -10), IgcXY(5, 7), IgcXY(16, 14)}) {
            double const x = p.x + cx + 0.5, y = p.y + cy + 0.5;
            double const sx = x * inv0.a + y * inv0.c + inv0.e - origin.x - (k - 1) * 0.5;
            double const sy = x * inv0.b + y * inv0.d + inv0.f - origin.y - (k - 1) * 0.5;
            // p is a whole pixel index: the half-pixel step to its centre is already in the fixed
            // matrix's translation.
            IgcFXY const q = IgcFXY(p) * fixed;
            EXPECT_NEAR(q.x, sx * 131072, 1e-6);
            EXPECT_NEAR(q.y, sy * 131072, 1e-6);
        }
        // Every destination pixel's taps lie inside the source rect.
        for (int y = -8; y < 21; ++y)
            for (int x = 3; x < 40; ++x) {
                IgcFXY const q = IgcFXY(IgcXY(x - cx, y - cy)) * fixed;
                // ceil(q - 0.5) rounds to the nearest integer with halves down; the shift by 17
                // then floors, also below zero, so -32768 (a quarter pixel left) gives tap -1.
                int const tx = int(std::ceil(q.x - 0.5)) >> 17, ty = int(std::ceil(q.y - 0.5)) >> 17;
                // Taps are relative to origin, so it is added back before comparing with the
                // absolute src.
                ASSERT_TRUE(src.includes(R(tx + origin.x, ty + origin.y, tx + origin.x + k, ty + origin.y + k)))
                    << k << " " << x << " " << y;
            }
    }
}

// The corners are the outermost pixels inside the rect, hence 5 - 1 = 4 and 9 - 1 = 8; p1 differs
// from p0 in y, p2 in x.
TEST(IrsOpAffine, CornerPixels)
{
    IgcXY p0, p1, p2, p3;
    IrsOpAffine::getDstPoints(R(-2, 3, 5, 9), p0, p1, p2, p3);
    EXPECT_EQ(p0, IgcXY(-2, 3));
    EXPECT_EQ(p1, IgcXY(-2, 8));
    EXPECT_EQ(p2, IgcXY(4, 3));
    EXPECT_EQ(p3, IgcXY(4, 8));
}

TEST(IrsOpAffine, SourceSpecKeepsTypeAndScaleAndOneBitReadsOneTap)
{
    IrsOpAffine const op(Irs::Lanczos3, IgcMat3x2());
    IrsSpec const one(IrsPixelType(Irs::RGB1), R(0, 0, 10, 10), 0.25);
    IrsSpec const s1 = op.srcSpec_(one, R(0, 0, 1, 1));
    // Six Lanczos3 taps would widen the rect to (-2, -2)-(13, 13), as for the 16-bit spec below;
    // 1-bit samples keep it unchanged.
    EXPECT_EQ(s1, one);
    IrsSpec const eight(IrsPixelType(Irs::RGB16), R(0, 0, 10, 10), 0.5);
    IrsSpec const s8 = op.srcSpec_(eight, R(0, 0, 1, 1));
    EXPECT_EQ(s8.pixelType(), eight.pixelType());
    EXPECT_EQ(s8.scale(), 0.5);
    EXPECT_EQ(s8.rect(), R(-2, -2, 13, 13));
    // Refused even when both specs are identical.
    EXPECT_FALSE(op.isInPlace_(eight, eight, R(0, 0, 1, 1)));
}

TEST(IrsOpAffine, Construction)
{
    IgcMat3x2 const m(2, 0, 0, 4, 1, 2);
    IrsOpAffine const op(Irs::Biquadric, m);
    EXPECT_EQ(op.matrix(), m);
    EXPECT_EQ(op.inverse(), m.inverse());
    EXPECT_EQ(op.kernelSize(), 3);
    EXPECT_EQ(op.filter(), Irs::Biquadric);
    // One coefficient for each tap of the 3 x 3 kernel.
    EXPECT_EQ(op.group().nCoefs, 9);
    // Singular: the identity inverse, no error.
    IrsOpAffine const flat(Irs::Bilinear, IgcMat3x2(1, 2, 2, 4, 0, 0));
    // The determinant is 1 * 4 - 2 * 2 = 0.
    EXPECT_EQ(flat.inverse(), IgcMat3x2());
}

TEST(IrsOpAffine, RefusedFilters)
{
    // Both entry points must refuse with the same text; the identity matrix leaves the filter as
    // the sole cause.
    for (Irs::FilterId f : {Irs::NoFilterId, Irs::MaxFilterId}) {
        EXPECT_EQ(IrsTest::Thrown([&] { IrsOpAffine const op(f, IgcMat3x2()); }),
                  "Unsupported: Unexpected Irs::FilterId");
        EXPECT_EQ(IrsTest::Thrown([&] { IrsOpAffinePreimageBounds(f, R(0, 0, 10, 10), IgcMat3x2()); }),
                  "Unsupported: Unexpected Irs::FilterId");
    }
}

// Positions far beyond the 32-bit fixed-point range are bounded in 64 bits;
// beyond the 32-bit pixel range the rect saturates.
TEST(IrsOpAffine, FarPositions)
{
    // 0.5 * 1e5 - 2.5 floors to 49997, and 949997 + 6 taps gives 950003. With 17 fraction bits, a
    // signed 32-bit position would end near pixel 16384.
    EXPECT_EQ(IrsOpAffinePreimageBounds(Irs::Lanczos3, R(0, 0, 10, 10), IgcMat3x2(1e-5, 0, 0, 1e-5, 0, 0)),
              R(49997, 49997, 950003, 950003));
    IgcRect const r = IrsOpAffinePreimageBounds(Irs::Lanczos3, R(0, 0, 10, 10), IgcMat3x2(1e-9, 0, 0, 1e-9, 0, 0));
    // The last centre maps to 9.5e9, above INT32_MAX, so the maximum clamps instead of wrapping.
    EXPECT_EQ(r.mx(), IgcXY(INT32_MAX, INT32_MAX));
}

}  // namespace
