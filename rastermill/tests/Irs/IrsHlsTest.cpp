// HLS conversions and hue wrapping.

#include "Irs/IrsHls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(IrsHls, AngleWrap)
{
    struct Case {
        double in, out;
    } const cases[] = {
        {725, 5}, {-725, 355}, {359.5, 359.5}, {360, 0}, {-360, 0}, {0, 0}, {-60, 300}, {720, 0},
    };
    for (Case const& c : cases) {
        double a = c.in;
        AngleWrap(&a);
        EXPECT_EQ(a, c.out) << c.in;
    }
    // In range already: bit for bit.
    for (double v : {0.1, 123.456789, std::nextafter(360.0, 0.0)}) {
        double a = v;
        AngleWrap(&a);
        EXPECT_EQ(a, v);
    }
    // Nothing to wrap: these end, as NaN.
    double const inf = std::numeric_limits<double>::infinity();
    for (double v : {inf, -inf, std::nan("")}) {
        double a = v;
        AngleWrap(&a);
        EXPECT_TRUE(std::isnan(a)) << v;
    }
    // Huge values end in range, at the exact remainder.
    for (double v : {1e6 + 0.5, -1e9 - 0.25, 3.6e15, 1e300, -1e300, -1.5e300, 1.7e308}) {
        double a = v;
        AngleWrap(&a);
        double want = std::fmod(v, 360.0);
        if (want < 0)
            want += 360.0;
        EXPECT_EQ(a, want + 0.0) << v;
        EXPECT_FALSE(std::signbit(a)) << v;
        EXPECT_LT(a, 360.0) << v;
    }
}

TEST(IrsHls, RgbToHls)
{
    struct Case {
        double r, g, b, h, l, s;
    } const cases[] = {
        {0.2, 0.2, 0.2, -1, 0.2, 0},  // grey: no hue
        {1, 0, 0, 0, 0.5, 1},
        {0, 1, 0, 120, 0.5, 1},
        {0, 0, 1, 240, 0.5, 1},
        {1, 0, 1, 300, 0.5, 1},  // red wins the tie with blue
        {1, 1, 0, 60, 0.5, 1},   // red wins the tie with green
        {0, 1, 1, 180, 0.5, 1},  // green wins the tie with blue
        {1, 0, 0.5, 330, 0.5, 1},
        {0.75, 1, 1, 180, 0.875, 1},  // l above 0.5: d / (2 - sum)
        {0.25, 0.5, 0.25, 120, 0.375, 1.0 / 3.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        double h = 7, l = 7, s = 7;
        IrsRgbToHls(c.r, c.g, c.b, &h, &l, &s);
        EXPECT_DOUBLE_EQ(h, c.h);
        EXPECT_DOUBLE_EQ(l, c.l);
        EXPECT_DOUBLE_EQ(s, c.s);
    }
}

TEST(IrsHls, HlsToRgb)
{
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double h, l, s, r, g, b;
    } const cases[] = {
        {300, 0.5, 1, 1, 0, 1},
        {360, 0.5, 1, 1, 0, 0},  // wraps to 0
        {0, 0.5, 1, 1, 0, 0},
        {120, 0.5, 1, 0, 1, 0},
        {240, 0.5, 1, 0, 0, 1},
        {90, 0.5, 1, 0.5, 1, 0},
        {-1, 0.2, 0.7, 0.2, 0.2, 0.2},   // the grey of RgbToHls
        {-30, 0.4, 1, 0.4, 0.4, 0.4},    // negative hues are grey, not wrapped
        {45, 0.3, 0, 0.3, 0.3, 0.3},     // no saturation
        {0, 0.75, 0.5, 0.875, 0.625, 0.625},  // m2 = 0.875, m1 = 0.625
        {inf, 0.6, 1, 0.6, 0.6, 0.6},    // no angle: grey
        {std::nan(""), 0.6, 1, 0.6, 0.6, 0.6},
        {1e300, 0.5, 0, 0.5, 0.5, 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.l << " " << c.s);
        double r = 7, g = 7, b = 7;
        IrsHlsToRgb(c.h, c.l, c.s, &r, &g, &b);
        EXPECT_DOUBLE_EQ(r, c.r);
        EXPECT_DOUBLE_EQ(g, c.g);
        EXPECT_DOUBLE_EQ(b, c.b);
    }
    // Every hue just below a full turn still writes all three channels.
    double r = 7, g = 7, b = 7;
    IrsHlsToRgb(std::nextafter(360.0, 0.0), 0.5, 1, &r, &g, &b);
    EXPECT_DOUBLE_EQ(r, 1);
    EXPECT_DOUBLE_EQ(g, 0);
    EXPECT_NEAR(b, 0, 1e-12);
}

// Back and forth over a grid of colours gives the colour again.
TEST(IrsHls, RoundTrip)
{
    for (int ri = 0; ri <= 4; ++ri)
        for (int gi = 0; gi <= 4; ++gi)
            for (int bi = 0; bi <= 4; ++bi) {
                double const r0 = ri / 4.0, g0 = gi / 4.0, b0 = bi / 4.0;
                double h, l, s, r, g, b;
                IrsRgbToHls(r0, g0, b0, &h, &l, &s);
                IrsHlsToRgb(h, l, s, &r, &g, &b);
                EXPECT_NEAR(r, r0, 1e-12) << r0 << " " << g0 << " " << b0;
                EXPECT_NEAR(g, g0, 1e-12) << r0 << " " << g0 << " " << b0;
                EXPECT_NEAR(b, b0, 1e-12) << r0 << " " << g0 << " " << b0;
            }
}
