/*
 * Pins down three raster comparisons: test_diff and test_scalediff overwrite the raster they are
 * called on with its difference from another, and test_dist returns one number and writes nothing.
 * The first test fixes the arithmetic for each sample encoding. The later ones cover a raster
 * compared with itself, the distance formula, clipping to the common rect, packed samples, six
 * components and refused encodings. Pixels are matched by their coordinates, so moving a handle's
 * position or rect changes which samples take part.
 */
#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace IrsDiag;

namespace {

// One-pixel, one-component rasters: this and other, and what each operation
// writes into this.
TEST(IrsTestDiff, OneSampleTable)
{
    // Diff stores other - mine on the raw codes and wraps integers: 3 - 10 gives 249 in 8 bits.
    // Scale multiplies the absolute difference of the decoded values, then rounds and clamps to
    // the code range: 255 at 0.5 is 127.5, stored as 128. DS228 decodes as (code - 28) / 200, so
    // 128 against 28 at scale 3 is 1.5, which is code 328, clamped to 255. Doubles are neither
    // wrapped nor clamped, hence -1.5.
    enum Op { Diff, Scale };
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        double mine, other;
        Op op;
        double scale;
        double want;
    } const cases[] = {
        {"Normal8 diff", Irs::BW, 10, 3, Diff, 0, 249},
        {"Normal8 scale 1", Irs::BW, 10, 3, Scale, 1, 7},
        {"Normal8 full", Irs::BW, 0, 255, Scale, 1, 255},
        {"Normal8 half", Irs::BW, 0, 255, Scale, 0.5, 128},
        {"Normal8 double", Irs::BW, 0, 255, Scale, 2, 255},
        {"Normal8 negative scale", Irs::BW, 0, 255, Scale, -1, 0},
        {"Normal16 quarter", Irs::Matte16, 0, 65535, Scale, 0.25, 16384},
        {"Normal16 diff", Irs::Matte16, 5, 2, Diff, 0, 65533},
        {"Normal1 at 0.5", Irs::BW1, 0, 1, Scale, 0.5, 1},
        {"Normal1 at 0.49", Irs::BW1, 0, 1, Scale, 0.49, 0},
        {"Normal1 diff", Irs::BW1, 1, 0, Diff, 0, 1},
        {"Normal2 diff", Irs::BW2, 1, 0, Diff, 0, 3},
        {"Normal4 scale", Irs::BW4, 0, 15, Scale, 0.5, 8},
        {"DS228 to zero", Irs::CMYK228, 128, 28, Scale, 1, 128},
        {"DS228 clamps", Irs::CMYK228, 128, 28, Scale, 3, 255},
        {"DS228 negative scale", Irs::CMYK228, 48, 28, Scale, -1, 8},
        {"DS228 far negative", Irs::CMYK228, 228, 28, Scale, -1, 0},
        {"DS228 diff of codes", Irs::CMYK228, 28, 128, Diff, 0, 100},
        {"MapDouble diff", Irs::MatteD, 0.25, 1.0, Diff, 0, 0.75},
        {"MapDouble scale", Irs::MatteD, 0.25, 1.0, Scale, -2, -1.5},
        {"indexed diff", Irs::Index, 7, 2, Diff, 0, 251},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const a = Plain(c.type, 1, 1);
        IrsRas const b = Plain(c.type, 1, 1);
        int const n = a.bufRawConst()->numComps();
        for (int k = 0; k < n; ++k) {
            Set(a, 0, 0, k, c.mine);
            Set(b, 0, 0, k, c.other);
        }
        if (c.op == Diff)
            a.test_diff(b);
        else
            a.test_scalediff(b, c.scale);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(c.want, Get(a, 0, 0, k)) << k;
        // The argument must come through unchanged; only the raster the method is called on is
        // written.
        EXPECT_EQ(c.other, Get(b, 0, 0, 0));
    }
}

TEST(IrsTestDiff, ARasterAgainstItself)
{
    for (Irs::PixelTypeId t : {Irs::RGB, Irs::CMYK228, Irs::RGBD, Irs::RGB16}) {
        SCOPED_TRACE(IrsPixelType(t).map());
        IrsRas const a = Plain(t, 3, 2);
        SetAll(a, [&](int x, int y, int k) { return t == Irs::RGBD ? 0.1 * (x + y + k) : 40 + x + 7 * y + k; });
        // The distance has to be taken first, since the next call overwrites the samples it reads.
        EXPECT_EQ(0.0, a.test_dist(a));
        a.test_scalediff(a, 1.0);
        // test_scalediff writes an encoded zero, which is code 28 in DS228, whereas test_diff
        // below subtracts raw codes and leaves 0 for the same type.
        double const zero = t == Irs::CMYK228 ? 28 : 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(zero, Get(a, x, y, k));
        // Refilled because the scaled difference has flattened the samples; the ones checked below
        // start at x + 2, so a 0 there must come from test_diff.
        SetAll(a, [&](int x, int, int k) { return double(x + k); });
        a.test_diff(a);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0.0, Get(a, x, 1, 2));
    }
}

TEST(IrsTestDiff, DistanceIsTheRootOfTheSumOfSquares)
{
    IrsRas const black = Plain(Irs::RGB, 1, 1);
    IrsRas const white = Plain(Irs::RGB, 1, 1);
    SetAll(white, [](int, int, int) { return 255.0; });
    EXPECT_DOUBLE_EQ(std::sqrt(3.0), black.test_dist(white));
    // Not divided by the pixel count: two pixels of difference 0.5 in DS228.
    IrsRas const a = Plain(Irs::CMYK228, 2, 1);
    IrsRas const b = Plain(Irs::CMYK228, 2, 1);
    SetAll(a, [](int, int, int) { return 28.0; });
    // Only component 0 differs, by (128 - 28) / 200 = 0.5 in each of the two pixels, so the sum of
    // squares is 0.25 + 0.25.
    SetAll(b, [](int, int, int k) { return k == 0 ? 128.0 : 28.0; });
    EXPECT_DOUBLE_EQ(std::sqrt(0.5), a.test_dist(b));
}

TEST(IrsTestDiff, OnlyTheCommonRectIsVisited)
{
    // Disjoint or touching rects: no access, so a solid store stays solid.
    IrsRas const solid = IrsCreateSolid(IrsSpec(Irs::RGB, R(0, 0, 2, 2), 1.0));
    // Both rasters are two columns wide, so at x = 2 this one starts just where the solid one ends
    // and they share no pixel.
    IrsRas other = Plain(Irs::RGB, 2, 2);
    other.pos(IgcXY(2, 0));
    solid.test_diff(other);
    solid.test_scalediff(other, 1.0);
    EXPECT_EQ(0.0, solid.test_dist(other));
    EXPECT_TRUE(solid.bufRawConst()->isSolid());

    // Overlapping by one column: only that column changes.
    MemRas mine(Irs::BW, 3, 1, 10);
    MemRas theirs(Irs::BW, 3, 1, 3);
    IrsRas shifted = theirs.ras;
    // Columns 0 to 2 of theirs now lie at x = 2 to 4, so only x = 2 is common, where 3 - 10 wraps
    // to 249.
    shifted.pos(IgcXY(2, 0));
    mine.ras.test_diff(shifted);
    EXPECT_EQ((std::vector<unsigned char>{10, 10, 249}), mine.bytes());
}

TEST(IrsTestDiff, PackedSamplesOutsideTheRectKeepTheirBits)
{
    MemRas mine(Irs::BW2, 4, 1);
    MemRas theirs(Irs::BW2, 4, 1);
    mine.body()[0] = 0b11100100;  // 3, 2, 1, 0
    theirs.body()[0] = 0b00011011;  // 0, 1, 2, 3
    // The copied handle works on the same store, so narrowing its rect limits the operation while
    // the results still appear in mine.body().
    IrsRas middle = mine.ras;
    middle.rect(R(1, 0, 3, 1));
    middle.test_diff(theirs.ras);
    // (1 - 2) mod 4 = 3 and (2 - 1) mod 4 = 1; the outer samples unchanged.
    EXPECT_EQ(0b11110100, mine.body()[0]);
    // This result equals the starting byte, so only the check before this call shows that
    // test_diff wrote anything.
    middle.test_scalediff(theirs.ras, 1.0);
    // |3/3 - 1/3| = 2/3 -> 2; |1/3 - 2/3| = 1/3 -> 1.
    EXPECT_EQ(0b11100100, mine.body()[0]);
    EXPECT_TRUE(mine.guardsIntact());
}

TEST(IrsTestDiff, SixComponentsAreAllTaken)
{
    IrsRas const a = Plain(Irs::GenericSix, 1, 1);
    IrsRas const b = Plain(Irs::GenericSix, 1, 1);
    // A different value per component shows a skipped or swapped one.
    SetAll(b, [](int, int, int k) { return double(k + 1); });
    a.test_diff(b);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(double(k + 1), Get(a, 0, 0, k));
}

TEST(IrsTestDiff, UnsupportedEncodingsFailBeforeAnyAccess)
{
    TypeOnlyStore* s = nullptr;
    // MatteF is refused by test_diff for its data type, but by the other two for its value map.
    IrsRas const f = TypeOnly(Irs::MatteF, 2, 2, &s);
    EXPECT_TRUE(Has(Thrown([&] { f.test_diff(f); }), "Unexpected IgcDataTypeId"));
    EXPECT_TRUE(Has(Thrown([&] { f.test_scalediff(f, 1); }), "Unexpected Irs::Map"));
    EXPECT_TRUE(Has(Thrown([&] { f.test_dist(f); }), "Unexpected Irs::Map"));
    // Indexed samples can be subtracted as raw codes, as the table above shows, but the two
    // operations that need decoded values refuse them.
    IrsRas const i = Plain(Irs::Index, 1, 1);
    EXPECT_TRUE(Has(Thrown([&] { i.test_scalediff(i, 1); }), "Unexpected Irs::Map"));
    EXPECT_TRUE(Has(Thrown([&] { i.test_dist(i); }), "Unexpected Irs::Map"));
    // Counts accesses to the MatteF store only; a refusal that came after opening the pixels would
    // leave it above zero.
    EXPECT_EQ(0, s->accesses);
}

}  // namespace
