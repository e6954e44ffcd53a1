// Find edges: flat images, a step, the suppression threshold in 8 and 16
// bits and at its limits, the inversion by type, and the rule written out
// here over the fixtures.

#include "ImfFilter1NbhdKit.h"

#include "ImfFilter1/ImfOp_FindEdge.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ImfFilter1Test;

IrsRas FindEdges(IrsRasConst const& in, double threshold)
{
    return Direct(ImfOp_FindEdge(Area(in), threshold), in);
}

// |gx| + |gy| of the 3x3 Sobel sums of component k.
int Magnitude(IrsRasConst const& in, int x, int y, int k)
{
    auto p = [&](int i, int j) { return Held(in, x + i, y + j, k); };
    int const gy = p(-1, -1) + 2 * p(0, -1) + p(1, -1) - p(-1, 1) - 2 * p(0, 1) - p(1, 1);
    int const gx = p(-1, -1) + 2 * p(-1, 0) + p(-1, 1) - p(1, -1) - 2 * p(1, 0) - p(1, 1);
    return std::abs(gx) + std::abs(gy);
}

TEST(ImfOpFindEdge, FlatImagesAndAStep)
{
    EXPECT_TRUE(EverySample(FindEdges(MakeFixture("RGB", Box(1, 1)), 0.128), [](int, int, int, double v) { return v == 255; }));
    IrsRas const cmyk = Made(Irs::CMYK, Box(6, 5), [](int, int, int k) { return 30 * k; });
    EXPECT_TRUE(EverySample(FindEdges(cmyk, 0.128), [](int, int, int, double v) { return v == 0; }));
    IrsRas const rgb = Made(Irs::RGB, Box(6, 5), [](int, int, int k) { return 30 * k + 9; });
    EXPECT_TRUE(EverySample(FindEdges(rgb, 0.128), [](int, int, int, double v) { return v == 255; }));
    // m = 400 beside the step, clamped to 255 and inverted.
    IrsRas const step = Made(Irs::BW, Box(10, 4), [](int x, int, int) { return x < 5 ? 0 : 100; });
    EXPECT_TRUE(EverySample(FindEdges(step, 0.128), [](int x, int, int, double v) { return v == (x == 4 || x == 5 ? 0 : 255); }));
}

// A lone sample of v above a pixel gives it m = 2 v (|gy| alone), so m
// is even; the thresholds are checked on both sides with even m.
TEST(ImfOpFindEdge, TheSuppressionThreshold)
{
    struct Case {
        Irs::PixelTypeId type;
        double threshold;
        int m, want;
    } const cases[] = {
        {Irs::BW, 0.128, 30, 255},           {Irs::BW, 0.128, 32, 223},   // T = 32
        {Irs::BW16, 0.128, 8386, 65535},     {Irs::BW16, 0.128, 8388, 65535 - 8388},  // T = 8388
        {Irs::BW, 1.5, 380, 255},            {Irs::BW, 1.5, 382, 0},      {Irs::BW, 1.5, 400, 0},  // T = 382
        {Irs::BW, 0.0, 2, 253},              {Irs::BW, -3.0, 2, 253},
        {Irs::BW16, 1.0, 131070, 0},  // clamped to M
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "m " << c.m << " at " << c.threshold);
        Rows rows(3, std::vector<int>(3, 0));
        rows[0][1] = c.m / 2;
        EXPECT_EQ(Sample(FindEdges(FromRows(c.type, rows), c.threshold), 1, 1, 0), c.want);
    }
}

TEST(ImfOpFindEdge, EveryTypeFollowsTheRule)
{
    struct Case {
        char const* type;
        bool inverted;
    } const cases[] = {{"RGB", true},  {"BGR", true},   {"xRGB", true},  {"BW", true}, {"WB", true},
                       {"RGB16", true}, {"CMYK", false}, {"CMYK16", false}, {"CMYK228", false}};
    for (Case const& c : cases) {
        IrsRas const in = MakeFixture(c.type, Box(21, 18));
        int const max = in.bufRawConst()->pixelType().datatype() == IgcDtBit16Id ? 65535 : 255;
        for (double threshold : {-1.0, 0.0, 0.128, 0.9, 8.5}) {
            SCOPED_TRACE(::testing::Message() << c.type << " at " << threshold);
            int const t = int(threshold * max);
            IrsRas const out = FindEdges(in, threshold);
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
                int m = Magnitude(in, x, y, k);
                m = m < t ? 0 : std::min(m, max);
                return v == (c.inverted ? max - m : m);
            }));
        }
    }
}

TEST(ImfOpFindEdge, ReducedScalesAreMadeFromFullScale)
{
    ImfOp_FindEdge const op(IgcRectArea(), 0.128);
    for (auto [scale, want] : {std::pair{1.0, 0}, {0.5, 1}, {0.999, 1}, {2.0, 1}})
        EXPECT_EQ(op.scaleHandling_(scale), want) << scale;
}

class ImfOpFindEdgeGraph : public GraphTest {};

TEST_P(ImfOpFindEdgeGraph, FiveAndSixComponentsAreRefusedAtApply)
{
    for (char const* type : {"GenericFive", "GenericSix", "GenericFive16"}) {
        ImfImage::Ptr const image = ImageOver(MakeFixture(type, Box(9, 7)));
        ImfOp_FindEdge::Ptr const op = ImfOp_FindEdge::Create(IgcRectArea(Box(9, 7)), 0.128);
        std::string const name = type;
        EXPECT_EQ(ApplyRefusal(*image, op), "Unsupported: ImfOp_FindEdge: pixel type " + name + " not supported.");
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpFindEdgeGraph, WorkerCounts());

}  // namespace
