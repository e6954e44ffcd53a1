// Whole-factor reduction: regions, rounding per data type, constant sources
// and alpha, refusals, and ImageMagick's -scale 50% as an outside oracle.

#include "Irs/IrsRas.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace IrsOpTest;


// The block mean written in the test: rounded to nearest, halves up.
unsigned MeanOf(IrsRasConst const& s, int x, int y, int k, int f)
{
    // The sum is 64 bits wide and covers the f*f samples whose lowest corner is (f*x, f*y). That
    // corner also holds for negative x: with f = 2, x = -2 takes source columns -4 and -3. Each
    // sample is cast to unsigned, so this reference serves non-negative whole values only, not the
    // floating types.
    uint64_t sum = 0;
    for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i)
            sum += unsigned(Get(s, f * x + i, f * y + j, k));
    // Adding half the divisor first turns the truncating division into rounding: with f = 2 a sum
    // of 6 gives (6 + 2) / 4 = 2 and a sum of 5 gives 7 / 4 = 1. With f = 3 the divisor is 9, so
    // an exact half cannot occur.
    return unsigned((sum + uint64_t(f * f) / 2) / uint64_t(f * f));
}

// Pixel x is written when f*x is not below the source's start and f*x + f does not pass its end.
// The start is therefore divided rounding up and the end rounding down, on negative coordinates
// too: in the fourth case columns -11 to 10 with f = 3 give ceil(-11/3) = -3 and floor(10/3) = 3.
TEST(IrsRasScaleDown, OnlyPixelsWithAWholeBlockAreWritten)
{
    struct Case {
        IgcRect d, r;
        // The destination pixels expected to change, as a half-open rect worked out by hand; d is
        // the destination's rect and r the source's.
        IgcRect i;
        int f;
    } const cases[] = {
        {R(0, 0, 3, 3), R(0, 0, 5, 5), R(0, 0, 2, 2), 2},
        {R(0, 0, 3, 1), R(1, 0, 7, 2), R(1, 0, 3, 1), 2},
        {R(-3, 0, 0, 1), R(-5, 0, 0, 2), R(-2, 0, 0, 1), 2},
        {R(-4, -3, 4, 3), R(-11, -7, 10, 8), R(-3, -2, 3, 2), 3},
        {R(0, 0, 5, 5), R(1, 1, 17, 17), R(1, 1, 4, 4), 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "f " << c.f << " d.x0 " << c.d.mn().x << " r.x0 " << c.r.mn().x);
        IrsRas const src = Make(Irs::BW, c.r);
        // The offsets of 40 keep both factors positive for the lowest coordinates used, -11 and
        // -7, before the value is cut to 8 bits.
        FillWith(src, [](int x, int y, int) { return double(((x + 40) * 37 + (y + 40) * 11) & 255); });
        IrsRas const dst = Make(Irs::BW, c.d);
        // A preset of 77 makes untouched pixels recognisable; those outside c.i must still hold it
        // after the call.
        FillWith(dst, [](int, int, int) { return 77.0; });
        dst.scaleDownFrom(src, c.f);
        for (int y = c.d.mn().y; y < c.d.mx().y; ++y)
            for (int x = c.d.mn().x; x < c.d.mx().x; ++x) {
                // The hand-written rect is first checked against the block rule, so that a mistake
                // in the table shows up as a mismatch between inside and whole and not as a fault
                // of the reduction.
                bool const inside = c.i.includes(IgcUnitSquare(IgcXY(x, y)));
                // The rule stated independently: the whole block inside R.
                bool const whole = c.r.includes(IgcRect(IgcXY(c.f * x, c.f * y), IgcXY(c.f * x + c.f, c.f * y + c.f)));
                EXPECT_EQ(inside, whole) << x << "," << y;
                EXPECT_EQ(Get(dst, x, y), inside ? MeanOf(src, x, y, 0, c.f) : 77.0) << x << "," << y;
            }
    }
}

// Whole-number types add 2 to the sum of four and drop the remainder of the division by 4, as in
// (3 + 3 + 2 + 2 + 2) / 4 = 3 for BW2 and (28 + 28 + 228 + 229 + 2) / 4 = 128 for CMYK228. BWD
// keeps the fraction, 10 / 4 = 2.5. The BW16 case sums to 262140, so the sum needs more than 16
// bits.
TEST(IrsRasScaleDown, RoundingPerDataType)
{
    struct Case {
        Irs::PixelTypeId pt;
        // The four source samples in the order (0,0), (1,0), (0,1), (1,1).
        double s[4];
        double want;
    } const cases[] = {
        {Irs::BW, {1, 1, 2, 2}, 2},          {Irs::BW, {1, 1, 1, 2}, 1},
        {Irs::BW, {0, 0, 0, 1}, 0},          {Irs::BW, {255, 255, 255, 255}, 255},
        {Irs::BW1, {1, 0, 0, 1}, 1},         {Irs::BW1, {0, 0, 1, 0}, 0},
        {Irs::BW2, {3, 3, 2, 2}, 3},         {Irs::BW4, {15, 14, 0, 0}, 7},
        {Irs::BW16, {65535, 65535, 65535, 65535}, 65535},
        {Irs::BWD, {1.0, 2.0, 3.0, 4.0}, 2.5}, {Irs::CMYK228, {28, 28, 228, 229}, 128},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.pt) << " want " << c.want);
        IrsRas const src = Make(c.pt, R(0, 0, 2, 2));
        // The component count comes from the buffer, so one table serves single-component types
        // and CMYK228 alike; all components get the same four samples and must give the same mean.
        int const n = src.bufRawConst()->numComps();
        for (int k = 0; k < n; ++k) {
            Set(src, 0, 0, k, c.s[0]);
            Set(src, 1, 0, k, c.s[1]);
            Set(src, 0, 1, k, c.s[2]);
            Set(src, 1, 1, k, c.s[3]);
        }
        IrsRas const dst = Make(c.pt, R(0, 0, 1, 1));
        dst.scaleDownFrom(src, 2);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(Get(dst, 0, 0, k), c.want);
    }
}

// Halving 8-bit pixels that lie side by side (a tile's layout, reduced row
// pair by row pair, in passes of a few hundred pixels): every pixel the
// block mean, with odd rows and columns of the source and offsets from the
// origin, and past a pass's width.
TEST(IrsRasScaleDown, PackedEightBitRowsHalveToTheBlockMeans)
{
    // The 601 by 7 source leaves its last column and row out of every block. In the fourth case
    // source columns start at -5, so the first whole block is -4 and -3: destination column -3
    // keeps its preset and column -2 is the first one written.
    struct Case {
        Irs::PixelTypeId pt;
        IgcRect d, r;
    } const cases[] = {
        {Irs::BW, R(0, 0, 1, 1), R(0, 0, 2, 2)},          {Irs::BW, R(0, 0, 300, 3), R(0, 0, 601, 7)},
        {Irs::RGB, R(0, 0, 64, 64), R(0, 0, 128, 128)},   {Irs::RGB, R(-3, 2, 259, 5), R(-5, 3, 519, 11)},
        {Irs::RGB, R(0, 0, 2, 1), R(1, 0, 5, 2)},         {Irs::CMYK, R(0, 0, 257, 2), R(0, 0, 514, 4)},
        {Irs::GenericSix, R(0, 0, 5, 2), R(0, 0, 10, 4)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.pt) << " d.x1 " << c.d.mx().x << " r.x0 " << c.r.mn().x);
        IrsRas const src = Make(c.pt, c.r);
        // Scattered values, so that the block sums take every remainder of 4
        // (the rounding's halves included).
        FillWith(src, [](int x, int y, int k) {
            // The casts to uint32_t make the products wrap modulo 2^32, which is well defined for
            // negative coordinates as well. Folding the high bits down by 13 lets them reach the
            // low byte that is kept.
            uint32_t const h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(k) * 83492791u);
            return double((h ^ (h >> 13)) & 255u);
        });
        IrsRas const dst = Make(c.pt, c.d);
        FillWith(dst, [](int, int, int) { return 77.0; });
        dst.scaleDownFrom(src, 2);
        int const n = src.bufRawConst()->numComps();
        for (int y = c.d.mn().y; y < c.d.mx().y; ++y)
            for (int x = c.d.mn().x; x < c.d.mx().x; ++x) {
                // A pixel counts only if both of its source rows and both of its columns lie in
                // the source; otherwise the preset 77 must survive in all its components, which
                // also catches a packed row loop that runs one pixel too far.
                bool const whole = c.r.includes(IgcRect(IgcXY(2 * x, 2 * y), IgcXY(2 * x + 2, 2 * y + 2)));
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), whole ? MeanOf(src, x, y, k, 2) : 77.0) << x << "," << y << "," << k;
            }
    }
}

// The nine samples must be summed before a single rounding. Rounding each row first can differ:
// rows summing to 5, 5 and 2 have rounded means 2, 2 and 1, whose mean rounds to 2, while the one
// mean is (12 + 4) / 9 = 1.
TEST(IrsRasScaleDown, LargerFactorsTakeOneRoundedMean)
{
    IrsRas const src = Make(Irs::RGB16, R(0, 0, 9, 6));
    FillWith(src, [](int x, int y, int k) { return double((x * 7919 + y * 104729 + k * 31337) % 65536); });
    IrsRas const dst = Make(Irs::RGB16, R(0, 0, 3, 2));
    dst.scaleDownFrom(src, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(Get(dst, x, y, k), MeanOf(src, x, y, k, 3));

    // The floating type is compared for exact equality, so the expected value has to be computed
    // with the same operations in the same order.
    IrsRas const ds = Make(Irs::BWD, R(0, 0, 1, 1));
    IrsRas const ss = Make(Irs::BWD, R(0, 0, 3, 3));
    FillWith(ss, [](int x, int y, int) { return 0.1 * (x + 3 * y); });
    ds.scaleDownFrom(ss, 3);
    double sum = 0.0;
    // Samples are added row by row, starting from the first sample itself. Another order of
    // additions may change the last bit of the sum.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            sum = y == 0 && x == 0 ? Get(ss, 0, 0) : sum + Get(ss, x, y);
    // The sum is multiplied by the reciprocal 1.0 / 9.0; dividing by 9 could round differently in
    // the last bit and fail the exact comparison.
    EXPECT_EQ(Get(ds, 0, 0), (sum + 0.0) * (1.0 / 9.0));
}

// Contents are marked only when something is written. A source one column wide has no whole block
// of two. Unlike here, scaleUpFrom marks its destination even when the rects do not meet.
TEST(IrsRasScaleDown, NoWholeBlockTouchesNothing)
{
    IrsRas const src = Make(Irs::BW, R(0, 0, 1, 9));
    FillWith(src, [](int, int, int) { return 5.0; });
    IrsRas const dst = Make(Irs::BW, R(0, 0, 4, 4));
    // The destination is deliberately left unfilled; the later checks mean something only if the
    // flag starts out false.
    ASSERT_FALSE(dst.bufRawConst()->hasContents());
    dst.scaleDownFrom(src, 2);
    EXPECT_FALSE(dst.bufRawConst()->hasContents());
    // This source does hold one whole block, but it belongs to destination pixel (5, 5), outside
    // the 4 by 4 destination.
    IrsRas const far = Make(Irs::BW, R(10, 10, 12, 12));
    dst.scaleDownFrom(far, 2);
    EXPECT_FALSE(dst.bufRawConst()->hasContents());
}

// A solid source has its rect respected just like a raster one. Its 5 columns hold two whole
// blocks, since a third would need column 5, and its 4 rows hold two, so pixels with x or y of 2
// keep the preset 1.
TEST(IrsRasScaleDown, ConstantSourceFillsTheRegion)
{
    IrsPixelValue const v(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    IrsRas const src = IrsCreateSolid(v, R(0, 0, 5, 4), 1.0);
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 3, 3));
    FillWith(dst, [](int, int, int) { return 1.0; });
    dst.scaleDownFrom(src, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            bool const in = x < 2 && y < 2;
            EXPECT_EQ(Get(dst, x, y, 1), in ? 20.0 : 1.0);
        }
    EXPECT_TRUE(dst.bufRawConst()->hasContents());
}

TEST(IrsRasScaleDown, AlphaIsReducedOrFilled)
{
    // A raster alpha plane is reduced like colour.
    IrsRas const src = Make(Irs::RGB, R(0, 0, 4, 2), true);
    FillWith(src, [](int x, int, int) { return double(x); });
    // Alpha starts at 0, then column 1 is set to 255 in both rows and pixel (2, 0) to 100. The
    // left block thus holds two values of 255 and the right one a single 100.
    src.alphaFill(R(0, 0, 4, 2), 0);
    src.alphaBuf().fill(R(1, 0, 2, 2), 255, 0, 0, 0, 0);
    src.alphaBuf().fill(R(2, 0, 3, 1), 100, 0, 0, 0, 0);
    IrsRas const dst = Make(Irs::RGB, R(0, 0, 2, 1), true);
    // The preset 9 differs from both expected results, so an alpha plane that was skipped would be
    // noticed.
    dst.alphaFill(R(0, 0, 2, 1), 9);
    dst.scaleDownFrom(src, 2);
    EXPECT_EQ(GetAlpha(dst, 0, 0), 128.0);  // (0 + 255 + 0 + 255 + 2) >> 2
    EXPECT_EQ(GetAlpha(dst, 1, 0), 25.0);   // (100 + 2) >> 2
    EXPECT_EQ(Get(dst, 1, 0, 0), 3.0);      // (2 + 3 + 2 + 3 + 2) >> 2

    // A source without an alpha plane counts as opaque (its alpha is One).
    IrsRas const opaque = Make(Irs::RGB, R(0, 0, 4, 2));
    FillWith(opaque, [](int, int, int) { return 4.0; });
    // This is a precondition of the next checks: the source has to report the alpha case One for
    // the fill with 255 to apply.
    ASSERT_EQ(opaque.bufRawConst()->alphaValueCase(), Irs::One);
    // The destination is reused on purpose: its alpha still holds 128 and 25 from the first
    // reduction, and both must be overwritten.
    dst.scaleDownFrom(opaque, 2);
    EXPECT_EQ(GetAlpha(dst, 0, 0), 255.0);
    EXPECT_EQ(GetAlpha(dst, 1, 0), 255.0);

    // A destination without alpha ignores the source's.
    IrsRas const plain = Make(Irs::RGB, R(0, 0, 2, 1));
    plain.scaleDownFrom(src, 2);
    EXPECT_EQ(Get(plain, 0, 0, 2), 1.0);
}

TEST(IrsRasScaleDown, SixComponentsAreAllReduced)
{
    IrsRas const src = Make(Irs::GenericSix, R(0, 0, 2, 2));
    // The values differ by 10 from one component to the next, so a component that is skipped or
    // read from its neighbour gives a wrong mean.
    FillWith(src, [](int x, int y, int k) { return double(10 * k + x + 2 * y); });
    IrsRas const dst = Make(Irs::GenericSix, R(0, 0, 1, 1));
    dst.scaleDownFrom(src, 2);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Get(dst, 0, 0, k), double(10 * k + 2));  // (0+1+2+3+2)>>2 = 2
}

// A call that cannot be carried out throws and leaves the destination as it was: float samples are
// reported as unsupported, differing layouts as a logic error.
TEST(IrsRasScaleDown, Refusals)
{
    IrsRas const f = MakeFloat(Irs::BWF, IgcXY(2, 2));
    IrsRas const fd = MakeFloat(Irs::BWF, IgcXY(1, 1));
    EXPECT_EQ(IrsTest::Thrown([&] { fd.scaleDownFrom(f, 2); }), "Unsupported: Unexpected IgcDataTypeId");
    IrsRas const g = Make(Irs::BW, R(0, 0, 2, 2));
    IrsRas const rgb = Make(Irs::RGB, R(0, 0, 1, 1));
    rgb.fill(3, 3, 3, 0, 0);
    EXPECT_NE(IrsTest::Thrown([&] { rgb.scaleDownFrom(g, 2); }).find("Internal Logic Error"), std::string::npos);
    // The fill with 3 made before the call must survive it, so the layouts are compared before any
    // pixel is written.
    EXPECT_EQ(Get(rgb, 0, 0, 0), 3.0);
    EXPECT_NE(IrsTest::Thrown([&] { rgb.scaleDownFrom(rgb, 1); }).find("Internal Logic Error"), std::string::npos);
}

// This variant takes the single sample at f*x, not a mean, so only that point has to lie in the
// source. With f = 3 and source columns 1 to 7, x = 1 and 2 read columns 3 and 6, although the
// block 6 to 8 is incomplete; x = 0 and 3 would read 0 and 9 and are left alone.
TEST(IrsRasScaleDownSpecial, SamplePointsInsideTheSource)
{
    struct Case {
        int f;
        IgcRect r;
        std::vector<int> cols;  // destination columns written, from [0, 4)
    } const cases[] = {
        {3, R(1, 0, 8, 1), {1, 2}},
        {3, R(0, 0, 7, 1), {0, 1, 2}},
        {4, R(5, 0, 6, 1), {}},
        {1, R(1, 0, 3, 1), {1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "f " << c.f << " r.x0 " << c.r.mn().x);
        IrsRas const src = Make(Irs::BW, c.r);
        // Each source pixel holds 100 plus its own column, so a written destination value tells
        // which column was read.
        FillWith(src, [](int x, int, int) { return double(100 + x); });
        IrsRas dst = Make(Irs::BW, R(0, 0, 4, 1));
        FillWith(dst, [](int, int, int) { return 7.0; });
        dst.scaleDownFromSpecial(src, c.f);
        for (int x = 0; x < 4; ++x) {
            bool const w = std::find(c.cols.begin(), c.cols.end(), x) != c.cols.end();
            EXPECT_EQ(Get(dst, x, 0), w ? 100.0 + c.f * x : 7.0) << x;
        }
    }
}

// ImageMagick's box reduction by exactly 2 rounds like ours on even sizes.
TEST(IrsRasScaleDown, MatchesImageMagickScaleHalf)
{
    std::string const dir = TempDir();
    struct Case {
        Irs::PixelTypeId pt;
        int comps, maxval;
        char const* depth;
    } const cases[] = {{Irs::RGB, 3, 255, "8"}, {Irs::BW16, 1, 65535, "16"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.depth);
        // Both sizes are even, so every source pixel belongs to a whole block and the two results
        // have the same size.
        int const w = 38, h = 26;
        Pnm in;
        in.w = w;
        in.h = h;
        in.comps = c.comps;
        in.maxval = c.maxval;
        // The seed depends only on the component count, so each run compares the same random
        // image.
        Lcg rng{uint32_t(c.comps * 7 + 1)};
        for (int i = 0; i < w * h * c.comps; ++i)
            in.v.push_back(rng.next() % unsigned(c.maxval + 1));
        std::string const a = dir + "/in.pnm", b = dir + "/out.pnm";
        WritePnm(a, in);
        // The depth goes before -scale: given after it, ImageMagick requantizes
        // the result with a rounding of its own.
        RunTool(std::string("convert-im6.q16 ") + a + " -depth " + c.depth + " -scale 50% -compress none " + b);
        Pnm const out = ReadPnm(b);
        // The sizes are asserted before the pixel loops, which index the tool's output by our own
        // coordinates.
        ASSERT_EQ(out.w, w / 2);
        ASSERT_EQ(out.h, h / 2);

        IrsRas const src = Make(c.pt, R(0, 0, w, h));
        FillWith(src, [&](int x, int y, int k) { return double(in.at(x, y, k)); });
        IrsRas const dst = Make(c.pt, R(0, 0, w / 2, h / 2));
        dst.scaleDownFrom(src, 2);
        // Only mismatches reach the increment, so bad counts all of them while just the first five
        // are printed.
        int bad = 0;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int k = 0; k < c.comps; ++k)
                    if (Get(dst, x, y, k) != double(out.at(x, y, k)) && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << "," << k << ": " << Get(dst, x, y, k) << " vs "
                                      << out.at(x, y, k);
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
