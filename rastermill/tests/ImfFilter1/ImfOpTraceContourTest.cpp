// Trace contour: the two levels by type, the threshold on steps and lines
// in 8 and 16 bits, contours in one component, and the rule written out
// here over the fixtures.

#include "ImfFilter1NbhdKit.h"

#include "ImfFilter1/ImfOp_TraceContour.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ImfFilter1Test;

// With dark at 0 the contours get the light level of the type, 255 for RGB but 0 for CMYK; any
// other value of dark swaps contour and ground.
IrsRas Trace(IrsRasConst const& in, int threshold, int dark = 0)
{
    return Direct(ImfOp_TraceContour(Area(in), threshold, dark), in);
}

TEST(ImfOpTraceContour, LevelsByType)
{
    // For the ink types the light level is the low number, so contour and ground trade places
    // against RGB. CMYK228 uses 28 and 228 in place of 0 and 255.
    struct Case {
        Irs::PixelTypeId type;
        int contour, ground;  // darkContours 0
    } const cases[] = {{Irs::RGB, 255, 0},   {Irs::BW, 255, 0},   {Irs::RGB16, 65535, 0},
                       {Irs::CMYK, 0, 255},  {Irs::WB, 0, 255},   {Irs::CMYK228, 28, 228}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type));
        auto const light = ImfOp_TraceContour(IgcRectArea(), 5, 0).levels(IrsPixelType(c.type));
        // The value -2 checks that anything other than zero counts as dark, not just 1.
        auto const dark = ImfOp_TraceContour(IgcRectArea(), 5, -2).levels(IrsPixelType(c.type));
        EXPECT_EQ(light.contour, c.contour);
        EXPECT_EQ(light.ground, c.ground);
        EXPECT_EQ(dark.contour, c.ground);
        EXPECT_EQ(dark.ground, c.contour);
        // A flat image is ground, a negative threshold contour everywhere.
        IrsRas const flat = Made(c.type, Box(5, 4), [&](int, int, int k) { return c.type == Irs::CMYK228 ? 100 : 40 * k; });
        EXPECT_TRUE(EverySample(Trace(flat, 0), [&](int, int, int, double v) { return v == c.ground; }));
        EXPECT_TRUE(EverySample(Trace(flat, -1), [&](int, int, int, double v) { return v == c.contour; }));
    }
}

TEST(ImfOpTraceContour, TheThresholdOnStepsAndLines)
{
    // Beside a vertical step the weights on one side add up to 4 and the sum is divided by 8, so
    // the gradient is half the step, truncated. A step of 255 gives 1020 / 8 = 127, above 126 but
    // not above 127. A step of 1 gives 4 / 8 = 0 and is not seen even at threshold 0; a step of 2
    // gives 1.
    struct Case {
        char const* what;
        Irs::PixelTypeId type;
        int low, high;  // left and right of the step
        int threshold;
        bool contour;  // beside the step
    } const cases[] = {
        {"255 at 126", Irs::BW, 0, 255, 126, true},          {"255 at 127", Irs::BW, 0, 255, 127, false},
        {"step of 1", Irs::BW, 7, 8, 0, false},              {"step of 2", Irs::BW, 7, 9, 0, true},
        {"65535 at 32766", Irs::BW16, 0, 65535, 32766, true}, {"65535 at 32767", Irs::BW16, 0, 65535, 32767, false},
        {"falling", Irs::BW, 255, 0, 126, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IrsRas const in = Made(c.type, Box(8, 4), [&](int x, int, int) { return x < 4 ? c.low : c.high; });
        int const on = c.type == Irs::BW16 ? 65535 : 255;
        // Columns 3 and 4 are the ones whose three-pixel window reaches across the step between
        // them.
        EXPECT_TRUE(EverySample(Trace(in, c.threshold), [&](int x, int, int, double v) {
            return v == ((x == 3 || x == 4) && c.contour ? on : 0);
        }));
    }
    // A line of v: its own pixels see no gradient, both sides v / 2.
    for (auto [v, threshold, outline] : {std::tuple{101, 49, true}, {101, 50, false}, {200, 99, true}}) {
        // For v = 101 the sides see 404 / 8 = 50, above 49 but not above 50. The init capture is
        // needed because v is a structured binding, which a lambda could not capture by name
        // before C++20.
        IrsRas const line = Made(Irs::BW, Box(7, 3), [v = v](int x, int, int) { return x == 3 ? v : 0; });
        EXPECT_TRUE(EverySample(Trace(line, threshold), [outline = outline](int x, int, int, double got) {
            return got == ((x == 2 || x == 4) && outline ? 255 : 0);
        })) << v << " at " << threshold;
    }
}

TEST(ImfOpTraceContour, AnEdgeInOneComponentMakesTheWholePixelContour)
{
    // The step is in component 2 alone, with a gradient of 150 / 2 = 75 against the threshold of
    // 20. All three samples of columns 2 and 3 must still take the contour level.
    IrsRas const rgb = Made(Irs::RGB, Box(6, 3), [](int x, int, int k) { return k == 2 && x >= 3 ? 200 : 50; });
    for (int dark : {0, 1}) {
        int const on = dark ? 0 : 255, off = dark ? 255 : 0;
        EXPECT_TRUE(EverySample(Trace(rgb, 20, dark), [&](int x, int, int, double v) {
            return v == (x == 2 || x == 3 ? on : off);
        })) << dark;
    }
    // The same step in the first ink; contours are 0 here, since that is the light level of ink.
    IrsRas const cmyk = Made(Irs::CMYK, Box(6, 3), [](int x, int, int k) { return k == 0 && x >= 3 ? 200 : 50; });
    EXPECT_TRUE(EverySample(Trace(cmyk, 20), [&](int x, int, int, double v) { return v == (x == 2 || x == 3 ? 0 : 255); }));
}

TEST(ImfOpTraceContour, EveryTypeFollowsTheRule)
{
    for (char const* type : {"RGB", "xRGB", "CMYK", "CMYK228", "WB", "RGB16", "GenericSix", "GenericFive16"}) {
        IrsRas const in = MakeFixture(type, Box(17, 15));
        IrsPixelType const t = in.bufRawConst()->pixelType();
        for (int threshold : {0, 15, 60, 3000}) {
            for (int dark : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << type << " at " << threshold << " dark " << dark);
                // The two levels are taken from the op itself, so this test settles which pixels
                // are contour and not what the levels are.
                auto const lv = ImfOp_TraceContour(IgcRectArea(), threshold, dark).levels(t);
                EXPECT_TRUE(EverySample(Trace(in, threshold, dark), [&](int x, int y, int, double v) {
                    bool edge = false;
                    for (int k = 0; k < t.numComps(); ++k) {
                        // The window reaches one pixel past the box, x + i running from -1 to 17,
                        // so the samples must be read through Held and not directly.
                        auto p = [&](int i, int j) { return Held(in, x + i, y + j, k); };
                        int const gx = p(-1, -1) + 2 * p(-1, 0) + p(-1, 1) - p(1, -1) - 2 * p(1, 0) - p(1, 1);
                        int const gy = p(-1, -1) + 2 * p(0, -1) + p(1, -1) - p(-1, 1) - 2 * p(0, 1) - p(1, 1);
                        // The two directions are tested separately and not combined into one
                        // length. Dividing before taking the absolute value is harmless because
                        // C++ truncates towards zero: -1020 / 8 is -127, the mirror of the rising
                        // step, where a right shift would give -128.
                        edge = edge || std::abs(gx / 8) > threshold || std::abs(gy / 8) > threshold;
                    }
                    return v == (edge ? lv.contour : lv.ground);
                }));
            }
        }
    }
}

}  // namespace
