// The three-alpha matte: worked values, the per-channel alphas, the opaque
// result, and the refusals of what it cannot read.

#include "IrsMatteTestPixels.h"
#include "IrsRasTestStore.h"

#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsMatte.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using namespace IrsMatteTest;
using IrsRasTest::Refusal;

using Px = std::array<int, 3>;

// The alphas go into the buffer as 8-bit samples, past any compositing, so a test can give each
// channel a different alpha. The last two slots of the solid stay 0.
void SetAlpha3(IrsRasConst const& r, int x, int y, Px const& a)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, a[0], a[1], a[2], 0, 0);
    Buf(r).alphaSet(At(r, x, y), v);
}
Px GetAlpha3(IrsRasConst const& r, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    Buf(r).alphaGet(At(r, x, y), v);
    return {v.c(0), v.c(1), v.c(2)};
}
// Reads three components, so it fits pixel types that have at least three.
Px GetPx(IrsRasConst const& r, int x, int y) { return {Get(r, x, y, 0), Get(r, x, y, 1), Get(r, x, y, 2)}; }

IrsRas Three(IgcRect const& r) { return RGBA(Irs::RGB3A, r); }

IgcRect const kOne(IgcXY(0, 0), IgcXY(1, 1));

// One pixel of b over a by b's three alphas.
Px Composite(Px a, Px b, Px alpha)
{
    // The destination is a third raster, so neither operand is overwritten. a's alphas are left as
    // created, and the empty handles passed below stand for no mattes.
    IrsRas const ra = Three(kOne), rb = Three(kOne), d = Three(kOne);
    Set(ra, 0, 0, {a[0], a[1], a[2]});
    Set(rb, 0, 0, {b[0], b[1], b[2]});
    SetAlpha3(rb, 0, 0, alpha);
    IrsMatte(d, ra, IrsRasConst(), IrsRasConst(), rb);
    return GetPx(d, 0, 0);
}

TEST(IrsMatteAAA, WorkedValues)
{
    // The rule is a * (255 - alpha) / 255 + b, rounded and held at 255. 128 under alpha 128 gives
    // 128 * 127 / 255 = 63.75, so 64; 100 under 127 gives 50.2 + 50, so 100; 255 + 255 under alpha
    // 0 stops at 255 and does not wrap.
    struct Case {
        int a, b, alpha, expected;
    } const cases[] = {
        {128, 0, 128, 64}, {100, 50, 127, 100}, {255, 255, 0, 255}, {255, 0, 255, 0}, {77, 0, 0, 77}, {3, 200, 255, 200},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.alpha);
        Px const r = Composite({c.a, c.a, c.a}, {c.b, c.b, c.b}, {c.alpha, c.alpha, c.alpha});
        EXPECT_EQ(r, (Px{c.expected, c.expected, c.expected}));
    }
    // Each channel by its own alpha.
    EXPECT_EQ(Composite({10, 20, 30}, {40, 0, 0}, {255, 0, 128}), (Px{40, 20, 15}));
}

// A whole image against the rule in doubles, with a matte that must not
// matter, in place and into another raster; the result is opaque.
TEST(IrsMatteAAA, ImagesAreOpaqueAndIgnoreTheMattes)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(37, 23));
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate");
        // The fixed seed gives both passes the same pixels and makes a failure repeatable.
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> any(0, 255);
        IrsRas const a = Three(r), b = Three(r);
        // In place, d is another handle on a's store, so the matte overwrites its own operand.
        IrsRas const d = inPlace ? a : Three(r);
        IrsRas const m = Plain(Irs::Matte, r);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                Set(a, x, y, {any(rng), any(rng), any(rng)});
                Set(b, x, y, {any(rng), any(rng), any(rng)});
                // a gets random alphas too, although the expected colour below never reads them.
                SetAlpha3(a, x, y, {any(rng), any(rng), any(rng)});
                SetAlpha3(b, x, y, {any(rng), any(rng), any(rng)});
                Set(m, x, y, {any(rng)});
            }
        // The expected pixels must be worked out before the call, since in place the call destroys
        // a's samples.
        std::vector<Px> want;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                Px const av = GetPx(a, x, y), bv = GetPx(b, x, y), al = GetAlpha3(b, x, y);
                Px w;
                for (int i = 0; i < 3; ++i) {
                    // b is added without being scaled by its alpha, so random samples can sum past
                    // 1: 200 and 100 under alpha 0 give 1.18, which is cut to 255.
                    double const v = av[i] / 255.0 * (1.0 - al[i] / 255.0) + bv[i] / 255.0;
                    w[i] = v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255.0 + 0.5);
                }
                want.push_back(w);
            }
        // The same random matte stands in both matte places; if either were applied, the colours
        // would differ from the expected ones.
        IrsMatte(d, a, m, m, b);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                ASSERT_EQ(GetPx(d, x, y), want[size_t(y * 37 + x)]) << x << "," << y;
                ASSERT_EQ(GetAlpha3(d, x, y), (Px{255, 255, 255})) << x << "," << y;
            }
    }
}

// b covers d completely, but a starts at x = 10 and shares no pixel with them. The common area is
// therefore empty, and neither d's colours nor its alphas may change, not even to opaque.
TEST(IrsMatteAAA, DisjointRectanglesChangeNothing)
{
    IrsRas const d = Three(IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    IrsRas const a = Three(IgcRect(IgcXY(10, 0), IgcXY(14, 4)));
    IrsRas const b = Three(IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    Set(d, 1, 1, {9, 8, 7});
    SetAlpha3(d, 1, 1, {1, 2, 3});
    IrsMatteAAA(d, a, IrsRasConst(), IrsRasConst(), b);
    EXPECT_EQ(GetPx(d, 1, 1), (Px{9, 8, 7}));
    EXPECT_EQ(GetAlpha3(d, 1, 1), (Px{1, 2, 3}));
}

// RGB rasters carry one alpha per pixel, so the direct call to IrsMatteAAA has to end with the
// same alpha and red that Over works out for one shared alpha.
TEST(IrsMatteAAA, OneComponentAlphasGoToIrsMatte)
{
    IrsRas const a = RGBA(Irs::RGB, kOne), b = RGBA(Irs::RGB, kOne), d = RGBA(Irs::RGB, kOne);
    Set(a, 0, 0, {100, 100, 100});
    SetAlpha(a, 0, 0, 255);
    Set(b, 0, 0, {50, 0, 0});
    SetAlpha(b, 0, 0, 100);
    IrsMatteAAA(d, a, IrsRasConst(), IrsRasConst(), b);
    // IrsMatte's rule, not an opaque per-channel one.
    EXPECT_EQ(GetAlpha(d, 0, 0), Over(255, 100, 100, 0, 0, 255));
    EXPECT_EQ(Get(d, 0, 0, 0), Over(100, 50, 100, 0, 0, 255));
}

TEST(IrsMatteAAA, Refusals)
{
    IrsRas const a = Three(kOne), b = Three(kOne), d = Three(kOne);
    // A known pixel in d lets the last check show that none of the refused calls wrote before it
    // threw.
    Set(d, 0, 0, {1, 2, 3});
    IrsRas const cmap = Plain(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(2, 1)));
    // The index raster stands in the first matte place while d, a and b are of the accepted type,
    // so the matte alone causes the refusal.
    IrsRas const indexed = IrsCreateIndexed(IrsSpec(Irs::Index, kOne, 1.0), cmap, IgcSmartPointer<IgcAllocator>());
    EXPECT_EQ(Refusal([&] { IrsMatte(d, a, indexed, IrsRasConst(), b); }), "Illegal operation on indexed buffer");
    // b's alpha of one sample, a of other samples: never read three bytes of
    // each.
    IrsRas const single = RGBA(Irs::RGB, kOne);
    IrsRas const deep = RGBA(Irs::RGB16, kOne);
    EXPECT_EQ(Refusal([&] { IrsMatte(d, a, IrsRasConst(), IrsRasConst(), single); }), "Specific datatype matte");
    EXPECT_EQ(Refusal([&] { IrsMatte(d, deep, IrsRasConst(), IrsRasConst(), b); }), "Specific datatype matte");
    EXPECT_EQ(GetPx(d, 0, 0), (Px{1, 2, 3}));
}

}  // namespace
