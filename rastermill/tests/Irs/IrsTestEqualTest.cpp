/*
 * Checks test_Equal on pairs of rasters that differ in one respect at a time: pixel type, a
 * sample, the rect, or the alpha. Small builders fill a store through a const handle, and copies
 * of a handle share that store while keeping a rect of their own. Most pairs are compared in both
 * directions. The last test fixes the order of the checks: type and rect decide first, and the
 * refusal of a pixel map follows.
 */
#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace IrsDiag;

namespace {

// Two calls with the same type and size give separate stores with the same samples, counting 3, 8,
// 13 and on by 5. An RGB raster of 3 x 2 ends at 3 + 17 * 5 = 88, so no 8-bit sample wraps.
IrsRas Ramp(Irs::PixelTypeId t, int w, int h)
{
    IrsRas const r = Plain(t, w, h);
    r.test_patternFill(3, 5);
    return r;
}

// A negative where adds to every sample; otherwise the addition reaches column where in both rows.
// With add 0, pixel (2, 1) holds 0.5 + 0.02 = 0.52 in component 2.
IrsRas Doubles(double add, int where = -1)
{
    IrsRas const r = Plain(Irs::RGBD, 3, 2);
    SetAll(r, [&](int x, int y, int k) { return 0.1 * (x + 3 * y) + 0.01 * k + (where < 0 || where == x ? add : 0); });
    return r;
}

TEST(IrsTestEqual, Table)
{
    struct Case {
        char const* name;
        // A null b stands for a copy of the handle a, so those cases compare two handles on one
        // store.
        std::function<IrsRas()> a, b;
        bool equal;
    } const cases[] = {
        {"itself", [] { return Ramp(Irs::RGB, 3, 2); }, nullptr, true},
        {"another handle on the store", [] { return Ramp(Irs::RGB, 3, 2); }, nullptr, true},
        {"RGB and RGBU", [] { return Ramp(Irs::RGB, 3, 2); }, [] { return Ramp(Irs::RGBU, 3, 2); }, false},
        {"Matte and MatteInv", [] { return Ramp(Irs::Matte, 3, 2); }, [] { return Ramp(Irs::MatteInv, 3, 2); },
         false},
        {"Normal8 off by one",
         [] { return Ramp(Irs::RGB, 3, 2); },
         [] {
             IrsRas r = Ramp(Irs::RGB, 3, 2);
             // Sample 16 in fill order goes from 3 + 16 * 5 = 83 to 84, the smallest possible
             // difference in 8 bits.
             Set(r, 2, 1, 1, Get(r, 2, 1, 1) + 1);
             return r;
         },
         false},
        {"doubles within tolerance", [] { return Doubles(0); }, [] { return Doubles(0.00005); }, true},
        {"doubles off in one pixel", [] { return Doubles(0); }, [] { return Doubles(0.001, 1); }, false},
        {"a NaN counts as equal", [] { return Doubles(0); }, [] { return Doubles(std::nan(""), 2); }, true},
        {"GenericSix component 5",
         [] { return Ramp(Irs::GenericSix, 2, 2); },
         [] {
             IrsRas r = Ramp(Irs::GenericSix, 2, 2);
             Set(r, 1, 1, 5, 0);
             return r;
         },
         false},
        {"empty rasters",
         [] {
             IrsRas r = Ramp(Irs::RGB, 3, 2);
             // Minimum and maximum x are both 1, so the rect has no pixels and the type is left to
             // decide.
             r.rect(R(1, 1, 1, 2));
             return r;
         },
         [] {
             IrsRas r = Ramp(Irs::BW, 3, 2);
             r.rect(R(1, 1, 1, 2));
             return r;
         },
         false},  // different types
        {"empty rasters of one type",
         [] {
             IrsRas r = Ramp(Irs::RGB, 3, 2);
             r.rect(R(1, 1, 1, 2));
             return r;
         },
         [] {
             // This store is narrower than the other, but the two empty rects agree, and the
             // result follows the rects.
             IrsRas r = Ramp(Irs::RGB, 2, 2);
             r.rect(R(1, 1, 1, 2));
             return r;
         },
         true},
        {"indexed rasters of different rects", [] { return Ramp(Irs::Index, 2, 2); },
         [] { return Ramp(Irs::Index, 3, 2); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const a = c.a();
        IrsRas const b = c.b ? c.b() : a;
        EXPECT_EQ(c.equal, a.test_Equal(b));
        EXPECT_EQ(c.equal, b.test_Equal(a));
    }
}

TEST(IrsTestEqual, RectsOnePixelApartInAnyBound)
{
    IrsRas const big = Ramp(Irs::RGB, 4, 4);
    IgcRect const base = R(1, 1, 3, 3);
    // Each rect moves one bound of base by one pixel, outwards in the first four and inwards in
    // the last two. All handles share one store, so no sample differs where they overlap.
    IgcRect const moved[] = {R(0, 1, 3, 3), R(1, 0, 3, 3), R(1, 1, 4, 3), R(1, 1, 3, 4),
                             R(2, 1, 3, 3), R(1, 1, 3, 2)};
    IrsRas a = big;
    a.rect(base);
    IrsRas same = big;
    same.rect(base);
    EXPECT_TRUE(a.test_Equal(same));
    for (IgcRect const& m : moved) {
        SCOPED_TRACE(testing::PrintToString(m.mn().x) + "," + testing::PrintToString(m.mx().y));
        IrsRas b = big;
        b.rect(m);
        EXPECT_FALSE(a.test_Equal(b));
        EXPECT_FALSE(b.test_Equal(a));
    }
}

TEST(IrsTestEqual, Alpha)
{
    // 255 in a plain alpha against 0 in an inverted matte alpha: equal.
    IrsRas const plain = WithAlpha(Irs::RGB, 2, 2);
    plain.fill(1, 2, 3, 0, 0);
    plain.alphaFill(plain.rect(), 255);
    IrsRas inverted = WithAlpha(Irs::RGB, 2, 2);
    inverted.fill(1, 2, 3, 0, 0);
    inverted.alphaFill(inverted.rect(), 0);
    // The inversion follows the fill and changes how the plane is read: the stored 0 now counts as
    // 255 - 0 = 255.
    inverted.alphaBuf().mutateInvertMatte();
    ASSERT_TRUE(inverted.bufRawConst()->alphaIsInverted());
    EXPECT_TRUE(plain.test_Equal(inverted));
    EXPECT_TRUE(inverted.test_Equal(plain));

    // Two plain alphas of 255 and 0: not.
    IrsRas const zero = WithAlpha(Irs::RGB, 2, 2);
    zero.fill(1, 2, 3, 0, 0);
    zero.alphaFill(zero.rect(), 0);
    EXPECT_FALSE(plain.test_Equal(zero));

    // Against a store without alpha: its implied opaque alpha.
    IrsRas const none = Plain(Irs::RGB, 2, 2);
    none.fill(1, 2, 3, 0, 0);
    EXPECT_TRUE(plain.test_Equal(none));
    EXPECT_TRUE(none.test_Equal(plain));
    EXPECT_FALSE(zero.test_Equal(none));
}

TEST(IrsTestEqual, UnsupportedMapsThrowOnlyOnceTypesAndRectsMatch)
{
    IrsRas const f = TypeOnly(Irs::MatteF, 2, 2);
    IrsRas const g = TypeOnly(Irs::MatteF, 2, 2);
    EXPECT_EQ("Unsupported: Unexpected Irs::Map", Thrown([&] { f.test_Equal(g); }));
    IrsRas e = f;
    // An empty rect does not avoid the refusal: the map is checked before the pixel count matters.
    e.rect(R(0, 0, 0, 0));
    IrsRas e2 = g;
    e2.rect(R(0, 0, 0, 0));
    EXPECT_EQ("Unsupported: Unexpected Irs::Map", Thrown([&] { e.test_Equal(e2); }));
    IrsRas small = g;
    small.rect(R(0, 0, 1, 1));
    EXPECT_FALSE(f.test_Equal(small));
    IrsRas const i = Ramp(Irs::Index, 2, 2);
    // Comparing a handle with itself throws too, so identity gives no early true here.
    EXPECT_EQ("Unsupported: Unexpected Irs::Map", Thrown([&] { i.test_Equal(i); }));
}

}  // namespace
