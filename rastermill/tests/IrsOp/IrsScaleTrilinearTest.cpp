// Trilinear scaling: the blend weight at and between the levels, the level
// matrices seen through a ramp, the source rects each level must cover, and
// the refusals.

#include "IrsOp/IrsScaleTrilinear.h"

#include "IrsOp/IrsOpAffine.h"

#include "Irs/IrsCreateIndexed.h"

#include "IrsOpTestKit.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace IrsOpTest;
using IrsTest::Thrown;

IrsRas MakeAt(Irs::PixelTypeId pt, IgcRect const& r, double scale, bool alpha = false)
{
    IrsSpec const spec(IrsPixelType(pt), r, scale);
    if (IrsPixelType(pt).isIndexed())
        return IrsCreateIndexed(spec, Make(Irs::RGB, R(0, 0, 4, 1)), nullptr);
    return IrsCreateNormal(spec, alpha, false, {});
}

// The rect a level at scale s must cover for dst, by the bounds the
// supplier computes itself.
IgcRect Needed(IgcRect const& dst, double sd, double s)
{
    IgcMat3x2 m;
    m.scale(sd / s, sd / s);
    return IrsOpAffinePreimageBounds(Irs::Bilinear, dst, m);
}

double Pat(int x, int y, int k) { return double(((x + 30) * 37 + (y + 30) * 11 + k * 71) & 255); }

// At sd = sf the result is the fine level, at sd = sc the coarse one, both
// through the bilinear identity, which copies.
TEST(IrsScaleTrilinear, AtALevelTheResultIsThatLevel)
{
    for (bool atFine : {true, false}) {
        SCOPED_TRACE(atFine);
        IgcRect const d = R(-3, 2, 9, 11);
        double const sd = atFine ? 1.0 : 0.5;
        IrsRas const fine = MakeAt(Irs::RGB, Needed(d, sd, 1.0), 1.0);
        IrsRas const coarse = MakeAt(Irs::RGB, Needed(d, sd, 0.5), 0.5);
        FillWith(fine, Pat);
        FillWith(coarse, [](int x, int y, int k) { return 255 - Pat(x, y, k); });
        IrsRas dst = MakeAt(Irs::RGB, d, sd);
        IrsScaleTrilinear(dst, fine, coarse);
        for (int y = d.mn().y; y < d.mx().y; ++y)
            for (int x = d.mn().x; x < d.mx().x; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Get(dst, x, y, k), atFine ? Pat(x, y, k) : 255 - Pat(x, y, k)) << x << "," << y;
    }
}

// Constant levels 200 (fine) and 100 (coarse): the blend weight is
// (sd - sc) / (sf - sc) and the integer result 100 + round(w * 100).
TEST(IrsScaleTrilinear, TheWeightIsWhereTheScaleLiesBetweenTheLevels)
{
    struct Case {
        double sf, sd, expected;
    } const cases[] = {
        {1.0, 0.75, 150}, {1.0, 0.875, 175}, {1.0, 0.6, 120}, {1.0, 0.5, 100}, {1.0, 1.0, 200},
        {0.25, 0.1875, 150}, {4.0, 3.0, 150},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "sf " << c.sf << " sd " << c.sd);
        IgcRect const d = R(0, 0, 6, 5);
        IrsRas const fine = MakeAt(Irs::BW, Needed(d, c.sd, c.sf), c.sf);
        IrsRas const coarse = MakeAt(Irs::BW, Needed(d, c.sd, c.sf / 2), c.sf / 2);
        FillWith(fine, [](int, int, int) { return 200.0; });
        FillWith(coarse, [](int, int, int) { return 100.0; });
        IrsRas dst = MakeAt(Irs::BW, d, c.sd);
        IrsScaleTrilinear(dst, fine, coarse);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(Get(dst, x, y), c.expected) << x << "," << y;
    }
}

// Doubles holding the image x of each pixel's centre (plus 64 on the coarse
// level): bilinear reproduces a ramp, so with the right level matrices every
// destination pixel gets the image x of its own centre, plus 64 (1 - w).
// sd = 0.8 puts every sample position on a multiple of 1/16 of a pixel.
TEST(IrsScaleTrilinear, TheLevelMatricesMapEachLevelOntoTheDestination)
{
    double const sf = 1.0, sc = 0.5, sd = 0.8, w = (sd - sc) / (sf - sc);
    IgcRect const d = R(0, 0, 12, 3);
    IrsRas const fine = MakeAt(Irs::BWD, Needed(d, sd, sf), sf);
    IrsRas const coarse = MakeAt(Irs::BWD, Needed(d, sd, sc), sc);
    FillWith(fine, [&](int x, int, int) { return (x + 0.5) / sf; });
    FillWith(coarse, [&](int x, int, int) { return (x + 0.5) / sc + 64; });
    IrsRas dst = MakeAt(Irs::BWD, d, sd);
    IrsScaleTrilinear(dst, fine, coarse);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_NEAR(Get(dst, x, y), (x + 0.5) / sd + 64 * (1 - w), 1e-9) << x << "," << y;
}

// sf 1, sc 0.5, sd 0.75 over (0, 0)-(10, 10): the fine level must cover
// (0, 0)-(14, 14) and the coarse one (-1, -1)-(7, 7), and nothing less.
TEST(IrsScaleTrilinear, EachLevelMustCoverItsSourceRect)
{
    IgcRect const d = R(0, 0, 10, 10);
    IgcRect const rf = R(0, 0, 14, 14), rc = R(-1, -1, 7, 7);
    EXPECT_EQ(Needed(d, 0.75, 1.0), rf);
    EXPECT_EQ(Needed(d, 0.75, 0.5), rc);
    struct Case {
        char const* what;
        IgcRect fine, coarse;
        bool ok;
    } const cases[] = {
        {"exact", rf, rc, true},
        {"larger", R(-5, -5, 20, 20), R(-3, -3, 9, 9), true},
        {"fine lacks its last row", R(0, 0, 14, 13), rc, false},
        {"fine lacks its first column", R(1, 0, 14, 14), rc, false},
        {"coarse lacks its first row", rf, R(-1, 0, 7, 7), false},
        {"coarse lacks its last column", rf, R(-1, -1, 6, 7), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IrsRas const fine = MakeAt(Irs::RGB, c.fine, 1.0);
        IrsRas const coarse = MakeAt(Irs::RGB, c.coarse, 0.5);
        FillWith(fine, [](int, int, int) { return 9.0; });
        FillWith(coarse, [](int, int, int) { return 9.0; });
        IrsRas dst = MakeAt(Irs::RGB, d, 0.75);
        FillWith(dst, [](int, int, int) { return 1.0; });
        std::string const msg = Thrown([&] { IrsScaleTrilinear(dst, fine, coarse); });
        EXPECT_EQ(msg, c.ok ? "" : "Unsupported: IrsScaleTrilinear bad source rects");
        EXPECT_EQ(Get(dst, 3, 3), c.ok ? 9.0 : 1.0);
    }
}

TEST(IrsScaleTrilinear, BadParamsAreRefusedAndWriteNothing)
{
    struct Case {
        char const* what;
        Irs::PixelTypeId dt, ft, ct;
        double sd, sf, sc;
    } const cases[] = {
        {"levels not a factor 2 apart", Irs::RGB, Irs::RGB, Irs::RGB, 0.7, 0.9, 0.5},
        {"just above the fine scale", Irs::RGB, Irs::RGB, Irs::RGB, std::nextafter(1.0, 2.0), 1.0, 0.5},
        {"just below the coarse scale", Irs::RGB, Irs::RGB, Irs::RGB, std::nextafter(0.5, 0.0), 1.0, 0.5},
        {"coarse of another type", Irs::RGB, Irs::RGB, Irs::RGB16, 0.75, 1.0, 0.5},
        {"fine of another type", Irs::RGB, Irs::RGB16, Irs::RGB, 0.75, 1.0, 0.5},
        {"indexed", Irs::Index, Irs::Index, Irs::Index, 0.75, 1.0, 0.5},
        {"a NaN destination scale", Irs::RGB, Irs::RGB, Irs::RGB, std::nan(""), 1.0, 0.5},
        {"zero level scales", Irs::RGB, Irs::RGB, Irs::RGB, 0.0, 0.0, 0.0},
        {"infinite scales", Irs::RGB, Irs::RGB, Irs::RGB, INFINITY, INFINITY, INFINITY},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcRect const d = R(0, 0, 4, 4);
        IrsRas const fine = MakeAt(c.ft, R(-20, -20, 20, 20), c.sf);
        IrsRas const coarse = MakeAt(c.ct, R(-20, -20, 20, 20), c.sc);
        IrsRas dst = MakeAt(c.dt, d, c.sd);
        FillWith(dst, [](int, int, int) { return 1.0; });
        EXPECT_EQ(Thrown([&] { IrsScaleTrilinear(dst, fine, coarse); }), "Unsupported: IrsScaleTrilinear bad params");
        EXPECT_EQ(Get(dst, 2, 2), 1.0);
    }
}

// Both levels need alpha for the temporaries to carry it: fine with alpha
// and coarse without leaves dst's alpha plane alone.
TEST(IrsScaleTrilinear, AlphaOnlyWhenBothLevelsHaveIt)
{
    for (bool coarseAlpha : {false, true}) {
        SCOPED_TRACE(coarseAlpha);
        IgcRect const d = R(0, 0, 4, 4);
        IrsRas const fine = MakeAt(Irs::RGB, Needed(d, 0.75, 1.0), 1.0, true);
        IrsRas const coarse = MakeAt(Irs::RGB, Needed(d, 0.75, 0.5), 0.5, coarseAlpha);
        FillWith(fine, [](int, int, int) { return 40.0; });
        FillWith(coarse, [](int, int, int) { return 20.0; });
        FillWith(fine.alphaBuf(), [](int, int, int) { return 200.0; });
        if (coarseAlpha)
            FillWith(coarse.alphaBuf(), [](int, int, int) { return 100.0; });
        IrsRas dst = MakeAt(Irs::RGB, d, 0.75, true);
        FillWith(dst.alphaBuf(), [](int, int, int) { return 7.0; });
        IrsScaleTrilinear(dst, fine, coarse);
        EXPECT_EQ(Get(dst, 1, 1), 30.0);
        EXPECT_EQ(GetAlpha(dst, 1, 1), coarseAlpha ? 150.0 : 7.0);
    }
}

TEST(IrsScaleTrilinear, AnEmptyDestinationGetsNothing)
{
    IrsRas const fine = MakeAt(Irs::RGB, R(0, 0, 1, 1), 1.0);
    IrsRas const coarse = MakeAt(Irs::RGB, R(0, 0, 1, 1), 0.5);
    IrsRas dst = MakeAt(Irs::RGB, R(50, 50, 50, 60), 0.75);
    EXPECT_EQ(Thrown([&] { IrsScaleTrilinear(dst, fine, coarse); }), "");
}

}  // namespace
