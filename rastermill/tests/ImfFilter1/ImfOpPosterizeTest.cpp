// Posterize: the table against the levels and the integer DDA, the worked
// tables, the fixtures, levels outside 2 .. 256, the colour map of an
// indexed image, and ImageMagick's -posterize for every level count.

#include "ImfFilter1TestKit.h"

#include "IgcMath/IgcDda.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ImfFilter1Test;

// Level k of L: 255 k / (L - 1) rounded half up.
int RefLevel(int L, int k) { return (255 * k * 2 + (L - 1)) / (2 * (L - 1)); }

std::vector<int> Table(int L)
{
    // The table has one entry for each 8-bit value, so the buffer must hold 256 bytes whatever the
    // level count.
    IgcUChar t[256];
    ImfOp_Posterize::MakeTable(L, t);
    return std::vector<int>(t, t + 256);
}

}  // namespace

TEST(ImfOpPosterize, EveryValueTakesTheLevelTheDdaWalkReachesForEveryLevelCount)
{
    for (int L = 2; L <= 256; ++L) {
        SCOPED_TRACE(L);
        std::vector<int> const t = Table(L);
        // The walk spreads the levels 0 to L - 1 over 255 intervals. Each call of step() moves it
        // on, so it must be called exactly once per value and in rising order.
        IgcDda dda;
        dda.init(0, L - 1, 255);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t[std::size_t(i)], RefLevel(L, dda.step())) << i;
    }
}

TEST(ImfOpPosterize, WorkedTables)
{
    // The pairs sit on both sides of each change of level. For L = 3 the value 63 lies at 63 * 2 /
    // 255 = 0.494 of a level and goes to level 0, while 64 lies at 0.502 and goes to level 1,
    // which is 128. Counts below 2 act as 2.
    struct Case {
        int L;
        std::vector<std::pair<int, int>> map;
    } const cases[] = {
        {2, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
        {3, {{63, 0}, {64, 128}, {191, 128}, {192, 255}}},
        {4, {{42, 0}, {43, 85}, {127, 85}, {128, 170}, {212, 170}, {213, 255}}},
        {5, {{31, 0}, {32, 64}, {95, 64}, {96, 128}, {159, 128}, {160, 191}, {223, 191}, {224, 255}}},
        {1, {{127, 0}, {128, 255}}},
        {0, {{127, 0}, {128, 255}}},
        {-7, {{127, 0}, {128, 255}}},
        {300, {{0, 0}, {77, 77}, {255, 255}}},
    };
    for (Case const& c : cases) {
        std::vector<int> const t = Table(c.L);
        for (auto const& [in, out] : c.map)
            EXPECT_EQ(t[std::size_t(in)], out) << "L " << c.L << ", " << in;
    }
    // A count above 256 acts as 256, where every value is its own level and the table is the
    // identity.
    EXPECT_EQ(Table(256), Table(300));
    std::vector<int> const identity = Table(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity[std::size_t(i)], i);
}

TEST(ImfOpPosterize, EveryEightBitSampleOfTheFixturesIsMappedAndOtherWidthsAndAlphaStay)
{
    IgcRect const r(IgcXY(0, 2), IgcXY(27, 9));
    ImfOp_Posterize const op(Whole(IgcXY(64, 64)), 5);
    std::vector<int> const t = Table(5);
    for (FixtureType const& f : Fixtures()) {
        IrsPixelType const pt(f.type);
        // The samples of an indexed image are positions in a colour map and not intensities, so
        // they are left to the graph test.
        if (pt.group() == Irs::CG_Index)
            continue;
        SCOPED_TRACE(f.name);
        IrsRas const ras = MakeFixture(f, r);
        IrsRas const before = Copy(ras);
        op.filter(ras);
        bool const mapped = pt.datatype() == IgcDtBit8Id;
        // Only 8-bit samples are used to index the table; a wider sample could lie beyond its 256
        // entries, so the choice is made before the lookup.
        EXPECT_TRUE(EverySample(ras, [&](int x, int y, int k, double v) {
            double const s = Sample(before, x, y, k);
            return v == (mapped ? t[std::size_t(s)] : s);
        }));
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                ASSERT_EQ(AlphaSample(ras, x, y), AlphaSample(before, x, y));
    }
}

class ImfOpPosterizeGraph : public GraphTest {};

TEST_P(ImfOpPosterizeGraph, AnImageThroughTheGraphAndAnIndexedOneThroughItsMap)
{
    IgcXY const dim(300, 140);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("GenericSix", IgcRect(IgcXY(0, 0), dim)));
    ImfOp_Posterize::Ptr const op = ImfOp_Posterize::Create(Whole(dim), 4);
    op->attach(a.get());
    EXPECT_EQ(op->level(), 4);
    std::vector<int> const t = Table(4);
    IrsRas const out = RenderAll(*op);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == t[std::size_t(Sample(a->ras(), x, y, k))]; }));
    // An image that is not indexed must not gain a colour map from the operation.
    EXPECT_FALSE(ColorMapOf(*op).hasBuf());

    // For an indexed image the table is applied to the components of the map's entries.
    ExpectIndexedThroughMap(ImfOp_Posterize::Create(Whole(IgcXY(140, 130)), 4),
                            [&](int const* in, int k) { return t[std::size_t(in[k])]; });
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpPosterizeGraph, WorkerCounts());

TEST(ImfOpPosterizeTools, EqualsImageMagickPosterizeForEveryLevelCount)
{
    TempDir const d;
    IrsRas const ramp = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0), nullptr);
    // The ramp holds each value once, at x = value, so one 256 x 1 image covers the whole table.
    for (int i = 0; i < 256; ++i)
        ramp.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), i, 0, 0, 0, 0);
    WritePnm(ramp, d.file("in.pgm"), 1, 255);
    for (int L = 2; L <= 256; ++L) {
        SCOPED_TRACE(L);
        IrsRas const ours = Copy(ramp);
        ImfOp_Posterize(Whole(IgcXY(256, 1)), L).filter(ours);
        // ImageMagick's own 8-bit output truncates its 16-bit quantum, so its
        // value is read at 16 bits and rounded to the 8-bit scale.
        ASSERT_EQ(Shell("convert-im6.q16 " + d.file("in.pgm") + " +dither -posterize " + std::to_string(L) +
                        " -depth 16 -compress None " + d.file("im.pgm")),
                  0);
        // A full 16-bit scale is 257 times the 8-bit one, and adding 128 rounds to the nearest:
        // 32768 gives 32896 / 257 = 128.
        ASSERT_TRUE(MatchesPnm(ours, d.file("im.pgm"), 1, [](int a, int b) { return a == (b + 128) / 257; }));
    }
}
