// Edge detection: steps in four directions with both kinds of weights,
// corners, 16-bit clamping, and the rule written out here over the
// fixtures.

#include "ImfFilter1NbhdKit.h"

#include "ImfFilter1/ImfOp_EdgeDetection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ImfFilter1Test;

IrsRas Detect(IrsRasConst const& in, int kind) { return Direct(ImfOp_EdgeDetection(Area(in), kind), in); }

TEST(ImfOpEdgeDetection, StepsInFourDirections)
{
    enum Where { Columns, Rows_, Nowhere };
    struct Case {
        char const* what;
        int kind;
        bool vertical;    // the step runs between two rows
        bool firstBright;  // left or upper half 100, the other 0
        Where edge;
    } const cases[] = {
        {"Sobel, bright left", 0, false, true, Columns},     {"Prewitt, bright left", 1, false, true, Columns},
        {"Sobel, bright right", 0, false, false, Nowhere},   {"Prewitt, bright right", 1, false, false, Nowhere},
        {"Sobel, bright above", 0, true, true, Rows_},       {"Prewitt, bright above", 1, true, true, Nowhere},
        {"Sobel, bright below", 0, true, false, Nowhere},    {"Prewitt, bright below", 7, true, false, Rows_},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IrsRas const in = Made(Irs::BW, Box(10, 10), [&](int x, int y, int) {
            bool const first = (c.vertical ? y : x) < 5;
            return first == c.firstBright ? 100 : 0;
        });
        EXPECT_TRUE(EverySample(Detect(in, c.kind), [&](int x, int y, int, double v) {
            int const at = c.vertical ? y : x;
            bool const beside = c.edge != Nowhere && (at == 4 || at == 5);
            return v == (beside ? 255 : 0);
        }));
    }
    IrsRas const flat = Made(Irs::RGB, Box(6, 6), [](int, int, int k) { return 50 + k; });
    EXPECT_TRUE(EverySample(Detect(flat, 0), [](int, int, int, double v) { return v == 0; }));
}

TEST(ImfOpEdgeDetection, ACornerTakesTheLargerDifferenceNotTheSum)
{
    // A bright upper-left pixel: h = 1 x 30 from the left column, v = 1 x
    // 30 from the row above, with Sobel weights 30 each, not 60; straight
    // to its right the bright pixel weighs 2 in v.
    Rows rows(3, std::vector<int>(3, 0));
    rows[0][0] = 30;
    EXPECT_EQ(Sample(Detect(FromRows(Irs::BW, rows), 0), 1, 1, 0), 30);
    rows[0][0] = 0;
    rows[1][0] = 20;  // left: h = 40 with Sobel weights
    rows[0][1] = 25;  // above: v = 50
    EXPECT_EQ(Sample(Detect(FromRows(Irs::BW, rows), 0), 1, 1, 0), 50);
    rows[0][1] = 15;  // v = 30: h wins
    EXPECT_EQ(Sample(Detect(FromRows(Irs::BW, rows), 0), 1, 1, 0), 40);
}

TEST(ImfOpEdgeDetection, EveryTypeFollowsTheRule)
{
    for (char const* type : {"RGB", "xRGB", "CMYK", "RGB16", "BW", "GenericSix", "GenericFive16"}) {
        IrsRas const in = MakeFixture(type, Box(19, 17));
        int const max = in.bufRawConst()->pixelType().datatype() == IgcDtBit16Id ? 65535 : 255;
        for (int kind : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << type << " kind " << kind);
            int const w = kind == 0 ? 2 : 1;
            EXPECT_TRUE(EverySample(Detect(in, kind), [&](int x, int y, int k, double v) {
                auto p = [&](int i, int j) { return Held(in, x + i, y + j, k); };
                int const h = p(-1, -1) + w * p(-1, 0) + p(-1, 1) - p(1, -1) - w * p(1, 0) - p(1, 1);
                int const a = p(-1, -1) + w * p(0, -1) + p(1, -1), b = p(-1, 1) + w * p(0, 1) + p(1, 1);
                int const u = kind == 0 ? a - b : b - a;
                return v == std::clamp(std::max(h, u), 0, max);
            }));
        }
    }
}

TEST(ImfOpEdgeDetection, SixteenBitDifferencesClampToTheLargestSample)
{
    IrsRas const in = Made(Irs::BW16, Box(6, 3), [](int x, int, int) { return x < 3 ? 40000 : 0; });
    EXPECT_EQ(Sample(Detect(in, 0), 2, 1, 0), 65535);
    EXPECT_EQ(Sample(Detect(in, 1), 3, 1, 0), 65535);
}

}  // namespace
