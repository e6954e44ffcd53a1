// Emboss: worked differences, the offsets by angle, the margin that
// follows the distance, and the rule written out here over the fixtures.

#include "ImfFilter1NbhdKit.h"
#include "IrsTestThrown.h"

#include "ImfFilter1/ImfOp_Emboss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ImfFilter1Test;

// Each case embosses a raster and compares samples with half the sample maximum plus strength
// percent of the difference between a pixel and the one at the offset, clamped to the sample
// range. This helper filters the raster directly, without a graph. Nearest recomputes the offset
// apart from the operation, so that the fixture test does not borrow its rounding. The last test
// sends the image through a graph instead, once for each worker count.
IrsRas Emboss(IrsRasConst const& in, int distance, int angle, int strength)
{
    return Direct(ImfOp_Emboss(Area(in), distance, angle, strength), in);
}

// Nearest whole number, halves away from zero.
int Nearest(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

TEST(ImfOpEmboss, WorkedDifferences)
{
    // 200 beside 100 at strength 100 gives 127 + 100 = 227. The scaled difference is cut toward
    // zero: 100 beside 103 at strength 50 is -150 / 100 = -1, so 126, where rounding down would
    // give 125.
    struct Case {
        Irs::PixelTypeId type;
        int left, right, strength, want;
    } const cases[] = {
        {Irs::BW, 200, 100, 100, 227}, {Irs::BW, 200, 250, 100, 77},  {Irs::BW, 90, 90, 100, 127},
        {Irs::BW16, 900, 900, 100, 32767}, {Irs::BW, 200, 100, 300, 255}, {Irs::BW, 100, 200, 300, 0},
        {Irs::BW, 100, 103, 50, 126},  {Irs::BW, 100, 97, 50, 128},   {Irs::BW16, 100, 60000, 100, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " beside " << c.right << " at " << c.strength);
        // Distance 1 at angle 0 is the offset (1, 0), so pixel (0, 0) is compared with its right
        // neighbour. The rows are alike, so only the step across matters.
        IrsRas const in = FromRows(c.type, {{c.left, c.right}, {c.left, c.right}});
        EXPECT_EQ(Sample(Emboss(in, 1, 0, c.strength), 0, 0, 0), c.want);
    }
}

TEST(ImfOpEmboss, NoDistanceOrStrengthGivesTheMiddleGrey)
{
    // Distance 0 compares a sample with itself and strength 0 removes the difference, so only the
    // grey is left, halved in whole numbers: 255 / 2 = 127.
    for (auto [type, grey] : {std::pair{"RGB", 127}, {"RGB16", 32767}, {"GenericSix", 127}}) {
        IrsRas const in = MakeFixture(type, Box(20, 15));
        for (auto [d, s] : {std::pair{0, 100}, {3, 0}})
            EXPECT_TRUE(EverySample(Emboss(in, d, 45, s), [grey = grey](int, int, int, double v) { return v == grey; }))
                << type << " " << d << " " << s;
    }
}

TEST(ImfOpEmboss, OffsetsByAngle)
{
    // At 45 degrees both parts are 3 x 0.707 = 2.12, so 2; at 120 degrees y is 2.6, so 3.
    struct Case {
        int angle;
        IgcXY want;
    } const cases[] = {{0, {3, 0}},     {45, {2, 2}},    {90, {0, 3}},   {120, {-1, 3}},
                       {135, {-2, 2}},  {180, {-3, 0}},  {270, {0, -3}}, {-45, {2, -2}}};
    for (Case const& c : cases)
        EXPECT_EQ(ImfOp_Emboss(IgcRectArea(), 3, c.angle, 100).offset(), c.want) << c.angle;
    // Why 120 degrees gives -1, not -2: its cosine falls short of -1/2.
    EXPECT_EQ(std::cos(120 * 3.14159265358979323846 / 180.0) * 3, -1.4999999999999993);
}

TEST(ImfOpEmboss, EveryTypeFollowsTheRulePadsIncluded)
{
    for (char const* type : {"RGB", "xRGB", "CMYK", "RGB16", "GenericSix", "GenericFive16"}) {
        IrsRas const in = MakeFixture(type, Box(30, 26));
        int const max = IrsPixelType(FixtureNamed(type).type).datatype() == IgcDtBit16Id ? 65535 : 255;
        for (auto [d, a, s] : {std::tuple{1, 0, 100}, {3, 120, 250}, {5, 200, -70}, {20, 45, 100}}) {
            SCOPED_TRACE(::testing::Message() << type << " " << d << " " << a << " " << s);
            double const t = a * 3.14159265358979323846 / 180.0;
            int const dx = Nearest(std::cos(t) * d), dy = Nearest(std::sin(t) * d);
            IrsRas const out = Emboss(in, d, a, s);
            EXPECT_TRUE(EverySample(out, [&, s = s](int x, int y, int k, double v) {
                // The difference is scaled before it is divided: at strength -70 a difference of 3
                // gives -210 / 100 = -2.
                long long const diff = Held(in, x, y, k) - Held(in, x + dx, y + dy, k);
                return v == std::clamp<long long>(max / 2 + s * diff / 100, 0, max);
            }));
        }
    }
}

TEST(ImfOpEmboss, TheMarginFollowsTheDistance)
{
    // The margin is the distance without its sign, but at least 20.
    for (auto [d, k] : {std::pair{0, 20}, {20, 20}, {21, 21}, {-30, 30}, {1 << 24, 1 << 24}})
        EXPECT_EQ(ImfOp_Emboss(IgcRectArea(), d, 0, 100).halfK(), k) << d;
    std::string const text = IrsTest::Thrown([] { ImfOp_Emboss op(IgcRectArea(), (1 << 24) + 1, 0, 100); });
    EXPECT_NE(text.find("ImfOp_Emboss: distance 16777217 not supported."), std::string::npos) << text;
}

class ImfOpEmbossGraph : public GraphTest {};

// At distance 30 the sample 30 pixels to the right is read, across tiles.
TEST_P(ImfOpEmbossGraph, ADistanceBeyondTwentyReadsItsOffset)
{
    IrsRas const in = Made(Irs::BW, Box(300, 40), [](int x, int y, int) { return (x * 13 + y * 5) % 200; });
    ImfOp_Emboss::Ptr const op = ImfOp_Emboss::Create(Area(in), 30, 0, 100);
    EXPECT_EQ(op->halfK(), 30);
    IrsRas const out = Through(op, in);
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int, double v) {
        // The pattern advances by 390 over 30 columns, which is 190 modulo 200. Away from the
        // right edge the result is therefore 127 + 10 = 137, or 127 - 190 stopped at 0.
        return v == std::clamp(127 + Held(in, x, y, 0) - Held(in, x + 30, y, 0), 0, 255);
    }));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpEmbossGraph, WorkerCounts());

}  // namespace
