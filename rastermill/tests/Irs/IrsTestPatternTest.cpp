#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace IrsDiag;

namespace {

unsigned char const All[6] = {1, 1, 1, 1, 1, 1};

// The ramp's bands, rows, mask and maps as a table: band L of row y is
// y * (n + 1) / height, its colour trunc(Max * L / n) (28 + 200 L / n in
// DS228) in the selected components and the map's zero elsewhere.
TEST(IrsTestPattern, RampTable)
{
    struct Case {
        char const* name;
        Irs::PixelTypeId type;
        std::vector<unsigned char> mask;
        int n, height;
        std::vector<double> colourByRow;  // of a selected component
        std::vector<double> alphaByRow;
        double zero;
    } const cases[] = {
        {"RGB n 4", Irs::RGB, {1, 0, 0}, 4, 10,
         {0, 0, 63, 63, 127, 127, 191, 191, 255, 255}, {0, 0, 63, 63, 127, 127, 191, 191, 255, 255}, 0},
        {"CMYK228 n 2", Irs::CMYK228, {1, 0, 1, 0}, 2, 3, {28, 128, 228}, {0, 127, 255}, 28},
        {"BW1 n 3", Irs::BW1, {1}, 3, 4, {0, 0, 0, 1}, {0, 0, 0, 1}, 0},
        {"height 1", Irs::RGB16, {1, 1, 1}, 5, 1, {0}, {0}, 0},
        {"levels without rows", Irs::RGB16, {1, 0, 0}, 4, 3, {0, 16383, 49151}, {0, 16383, 49151}, 0},
        {"doubles", Irs::RGBD, {0, 1, 0}, 2, 3, {0, 0.5, 1}, {0, 0.5, 1}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas r = WithAlpha(c.type, 2, c.height);
        r.pos(IgcXY(5, -3));  // the bands count from the rect's top
        r.test_makeAlphaRampBuf(c.mask.data(), c.n);
        int const nc = r.bufRawConst()->numComps();
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 2; ++x) {
                for (int k = 0; k < nc; ++k)
                    EXPECT_EQ(c.mask[size_t(k)] ? c.colourByRow[size_t(y)] : c.zero, Get(r, 5 + x, y - 3, k))
                        << x << "," << y << "," << k;
                EXPECT_EQ(c.alphaByRow[size_t(y)], Get(r, 5 + x, y - 3, 0, true)) << y;
            }
    }
}

// The level of a pixel of the disc, written out: outside -1, full on the
// rim and for small discs, 1 - d / r elsewhere.
double CircleLevel(int x, int y, int w)
{
    int64_t const r = w / 2;
    int64_t const d2 = (x - r) * (x - r) + (y - r) * (y - r);
    if (d2 > r * r)
        return -1;
    if (r * r - d2 <= 255)
        return 1;
    return 1 - std::sqrt(double(d2)) / double(r);
}

TEST(IrsTestPattern, CircleOf64Pixels)
{
    IrsRas const r = WithAlpha(Irs::RGB, 64, 64);
    r.test_makeCircle(All);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double const v = CircleLevel(x, y, 64);
            double const want = v < 0 ? 0 : std::trunc(255 * v);
            ASSERT_EQ(want, Get(r, x, y, 1)) << x << "," << y;
            ASSERT_EQ(want, Get(r, x, y, 0, true)) << x << "," << y;
        }
    // The worked values: the centre, the rim (d2 = 769 = 25^2 + 12^2) and
    // the nearest pixel inside it (d2 = 765 = 27^2 + 6^2).
    EXPECT_EQ(255.0, Get(r, 32, 32, 0));
    EXPECT_EQ(255.0, Get(r, 32 + 25, 32 + 12, 0));
    EXPECT_EQ(34.0, Get(r, 32 + 27, 32 + 6, 0));
    EXPECT_EQ(0.0, Get(r, 0, 0, 0));
    EXPECT_EQ(0.0, Get(r, 0, 0, 0, true));

    double const v765 = 1 - std::sqrt(765.0) / 32;
    IrsRas const w = Plain(Irs::RGB16, 64, 64);
    w.test_makeCircle(All);
    EXPECT_EQ(std::trunc(65535 * v765), Get(w, 32 + 27, 32 + 6, 2));
    IrsRas const ds = Plain(Irs::CMYK228, 64, 64);
    ds.test_makeCircle(All);
    EXPECT_EQ(std::trunc(std::fma(200.0, v765, 28.0)), Get(ds, 32 + 27, 32 + 6, 3));
    EXPECT_EQ(55.0, Get(ds, 32 + 27, 32 + 6, 3));
    EXPECT_EQ(28.0, Get(ds, 0, 0, 0));
}

TEST(IrsTestPattern, SmallTallAndOneBitCircles)
{
    for (int w : {1, 2, 9, 31}) {
        SCOPED_TRACE(w);
        IrsRas const r = Plain(Irs::Matte, w, w + 3);  // taller: the disc sits in the top square
        r.test_makeCircle(All);
        for (int y = 0; y < w + 3; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(CircleLevel(x, y, w) < 0 ? 0.0 : 255.0, Get(r, x, y, 0)) << x << "," << y;
    }
    IrsRas const one = Plain(Irs::Matte, 1, 3);
    one.test_makeCircle(All);
    EXPECT_EQ(255.0, Get(one, 0, 0, 0));
    EXPECT_EQ(0.0, Get(one, 0, 1, 0));

    IrsRas const bits = Plain(Irs::BW1, 40, 40);
    bits.test_makeCircle(All);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(CircleLevel(x, y, 40) == 1 ? 1.0 : 0.0, Get(bits, x, y, 0)) << x << "," << y;
    EXPECT_EQ(1.0, Get(bits, 20, 20, 0));  // r = 20: the exact centre is full

    // Wider than tall: the disc is cut off at the bottom edge.
    IrsRas const wide = Plain(Irs::Matte, 40, 10);
    wide.test_makeCircle(All);
    EXPECT_EQ(255.0, Get(wide, 20, 0, 0));
    EXPECT_EQ(std::trunc(255 * CircleLevel(20, 9, 40)), Get(wide, 20, 9, 0));
}

TEST(IrsTestPattern, MaskAndAlpha)
{
    unsigned char const none[3] = {0, 0, 0};
    IrsRas const r = WithAlpha(Irs::RGB, 8, 8);
    r.test_makeAlphaRampBuf(none, 1);
    EXPECT_EQ(0.0, Get(r, 3, 7, 0));
    EXPECT_EQ(255.0, Get(r, 3, 7, 0, true));

    // A store whose alpha is not enabled keeps it: the plain raster store
    // refuses any write to its implied alpha, so none is attempted.
    IrsRas const plain = Plain(Irs::RGB, 4, 4);
    ASSERT_FALSE(plain.bufRawConst()->alphaEnabled());
    EXPECT_EQ("", Thrown([&] { plain.test_makeCircle(All); }));
    EXPECT_EQ("", Thrown([&] { plain.test_makeAlphaRampBuf(All, 2); }));
    EXPECT_EQ(255.0, Get(plain, 0, 3, 0));
    EXPECT_EQ(255.0, Get(plain, 0, 3, 0, true));
}

TEST(IrsTestPattern, NothingIsWrittenOnARefusalOrAnEmptyRect)
{
    MemRas m(Irs::RGB, 4, 4, 0x33);
    for (int n : {0, 15, -1}) {
        SCOPED_TRACE(n);
        EXPECT_NE("", Thrown([&] { m.ras.test_makeAlphaRampBuf(All, n); }));
    }
    IrsRas empty = m.ras;
    empty.rect(R(2, 2, 2, 4));
    empty.test_makeAlphaRampBuf(All, 3);
    empty.test_makeCircle(All);
    EXPECT_EQ(std::vector<unsigned char>(m.size, 0x33), m.bytes());
    EXPECT_TRUE(m.guardsIntact());

    TypeOnlyStore* s = nullptr;
    IrsRas f = TypeOnly(Irs::RGBF, 2, 2, &s);
    f.rect(R(0, 0, 0, 0));
    EXPECT_EQ("Unsupported: Unexpected Irs::Map", Thrown([&] { f.test_makeCircle(All); }));
    EXPECT_EQ("Unsupported: Unexpected Irs::Map", Thrown([&] { f.test_makeAlphaRampBuf(All, 2); }));
    EXPECT_EQ(0, s->accesses);
}

}  // namespace
