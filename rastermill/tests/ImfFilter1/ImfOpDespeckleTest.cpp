// Despeckle: worked speckles, steps and ramps, the threshold's limits, the
// whole-pixel edge rule, and the rule written out here over the fixtures.

#include "ImfFilter1NbhdKit.h"

#include "ImfFilter1/ImfOp_Despeckle.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ImfFilter1Test;

IrsRas Despeckle(IrsRasConst const& in, double threshold)
{
    return Direct(ImfOp_Despeckle(Area(in), threshold), in);
}

// The rule: an edge when any component's |vertical| or |horizontal| Sobel
// sum over M exceeds the threshold (the whole pixel copied), else each
// component's (1 2 1 / 2 2 2 / 1 2 1) mean truncated.
int Want(IrsRasConst const& in, double threshold, int x, int y, int k)
{
    IrsPixelType const t = in.bufRawConst()->pixelType();
    double const m = t.datatype() == IgcDtBit16Id ? 65535.0 : 255.0;
    auto p = [&](int c, int i, int j) { return Held(in, x + i, y + j, c); };
    for (int c = 0; c < t.numComps(); ++c) {
        int const gy = p(c, -1, -1) + 2 * p(c, 0, -1) + p(c, 1, -1) - p(c, -1, 1) - 2 * p(c, 0, 1) - p(c, 1, 1);
        int const gx = p(c, -1, -1) + 2 * p(c, -1, 0) + p(c, -1, 1) - p(c, 1, -1) - 2 * p(c, 1, 0) - p(c, 1, 1);
        if (std::abs(gy) / m > threshold || std::abs(gx) / m > threshold)
            return p(k, 0, 0);
    }
    int sum = 0;
    int const w[3][3] = {{1, 2, 1}, {2, 2, 2}, {1, 2, 1}};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            sum += w[j + 1][i + 1] * p(k, i, j);
    return sum / 14;
}

TEST(ImfOpDespeckle, WorkedSpecklesStepsAndRamps)
{
    Rows spot(5, std::vector<int>(5, 0));
    spot[2][2] = 255;
    IrsRas const out = Despeckle(FromRows(Irs::BW, spot), 0.45);
    EXPECT_EQ(Sample(out, 2, 2, 0), 36);
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            if (i != 0 || j != 0) {
                EXPECT_EQ(Sample(out, 2 + i, 2 + j, 0), 0) << i << "," << j;
            }
    spot[2][2] = 65535;
    EXPECT_EQ(Sample(Despeckle(FromRows(Irs::BW16, spot), 0.45), 2, 2, 0), 9362);

    IrsRas const step = Made(Irs::BW, Box(12, 6), [](int x, int, int) { return x < 6 ? 0 : 200; });
    EXPECT_TRUE(SameSamples(Despeckle(step, 0.45), step));

    // Steps of 10 give |gx| 80, below 0.45 x 255; inside, the symmetric
    // weights keep every value.
    IrsRas const ramp = Made(Irs::BW, Box(12, 6), [](int x, int, int) { return 10 * x; });
    IrsRas const smooth = Despeckle(ramp, 0.45);
    EXPECT_TRUE(EverySample(smooth, [](int x, int, int, double v) { return v == 10 * x; }, IgcRect(IgcXY(1, 0), IgcXY(11, 6))));

    IrsRas const flat = Made(Irs::RGB, Box(9, 7), [](int, int, int k) { return 40 + 70 * k; });
    EXPECT_TRUE(SameSamples(Despeckle(flat, 0.45), flat));
}

TEST(ImfOpDespeckle, EveryTypeFollowsTheRuleAtEveryThreshold)
{
    for (char const* type : {"RGB", "xRGB", "CMYK", "BW", "RGB16", "GenericSix", "GenericFive16"}) {
        IrsRas const in = MakeFixture(type, Box(23, 19));
        for (double threshold : {-0.5, 0.0, 0.2, 0.45, 1.0, 4.0}) {
            SCOPED_TRACE(::testing::Message() << type << " threshold " << threshold);
            IrsRas const out = Despeckle(in, threshold);
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == Want(in, threshold, x, y, k); }));
        }
    }
}

TEST(ImfOpDespeckle, TheThresholdsLimits)
{
    IrsRas const in = MakeFixture("RGB", Box(20, 16));
    EXPECT_TRUE(SameSamples(Despeckle(in, -0.01), in));
    // 4 M is the largest gradient: nothing at or above 4 is an edge.
    IrsRas const all = Despeckle(in, 4.0);
    EXPECT_TRUE(SameSamples(Despeckle(in, 1e9), all));
    // Equality is no edge: |gx| = 4 x 51 = 204 = 0.8 M exactly.
    IrsRas const step = Made(Irs::BW, Box(8, 5), [](int x, int, int) { return x < 4 ? 51 : 0; });
    EXPECT_EQ(Sample(Despeckle(step, 0.8), 3, 2, 0), (4 * 51 + 6 * 51) / 14);
    EXPECT_EQ(Sample(Despeckle(step, 0.79), 3, 2, 0), 51);
    // Threshold 0: only pixels whose gradients are all 0, as a speckle's
    // own (its centre is not in them), while its neighbours see it.
    Rows spot(5, std::vector<int>(5, 0));
    spot[2][2] = 255;
    IrsRas const zero = Despeckle(FromRows(Irs::BW, spot), 0.0);
    EXPECT_EQ(Sample(zero, 2, 2, 0), 36);
    EXPECT_EQ(Sample(zero, 1, 2, 0), 0);
}

TEST(ImfOpDespeckle, AnEdgeInRedAloneCopiesTheWholePixel)
{
    // Red steps between columns 2 and 3; green holds a speckle at (2, 2),
    // which smoothing would pull down to 30 x 2 / 14 = 4.
    IrsRas const in = Made(Irs::RGB, Box(6, 5), [](int x, int y, int k) {
        if (k == 0)
            return x < 3 ? 0 : 250;
        return k == 1 && x == 2 && y == 2 ? 30 : 0;
    });
    IrsRas const out = Despeckle(in, 0.45);
    EXPECT_EQ(Sample(out, 2, 2, 1), 30);
    EXPECT_EQ(Sample(out, 0, 2, 1), 0);
}

class ImfOpDespeckleGraph : public GraphTest {};

TEST_P(ImfOpDespeckleGraph, AFlatUnpremultipliedColourUnderHalfAlphaIsUnchanged)
{
    IrsRas const in = Made(Irs::RGBU, Box(30, 20), [](int, int, int k) { return 60 + 50 * k; });
    (void)in.alphaBuf();
    in.alphaFill(in.rect(), 128);
    IrsRas const out = Through(ImfOp_Despeckle::Create(Area(in), 0.45), in);
    EXPECT_TRUE(SameSamples(out, in));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpDespeckleGraph, WorkerCounts());

}  // namespace
