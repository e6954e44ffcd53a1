// IrsLerp: worked values on every map, rounding of halves, the refusals, and
// the alpha pass with inverted alphas.

#include "IrsMatteTestPixels.h"
#include "IrsRasTestStore.h"

#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsLerp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace IrsMatteTest;
using IrsRasTest::Refusal;
using IrsRasTest::TestStore;

// The unit rectangle used by the one-sample tests below: each raster made on it has a single pixel
// at (0,0), so a result depends on two samples and the weight, with no stride or offset involved.
IgcRect const kOne(IgcXY(0, 0), IgcXY(1, 1));

// One-sample blend on a one-component generic type.
int Blend1(Irs::PixelTypeId pt, int a, int b, double t)
{
    // Three separate rasters, so the blend never runs in place. The weight belongs to the second
    // source: t = 0 gives a and t = 1 gives b.
    IrsRas d = Plain(pt, kOne);
    IrsRasConst f = Plain(pt, kOne), s = Plain(pt, kOne);
    Set(f, 0, 0, {a});
    Set(s, 0, 0, {b});
    IrsLerp(d, f, t, s);
    return Get(d, 0, 0, 0);
}

// The expected values are literals, independent of the formula that the next test evaluates.
TEST(IrsMatteLerp, WorkedValues)
{
    // The smallest double above 0.5. On a one-bit map it separates a true half, which stays at 0,
    // from anything beyond it, which becomes 1.
    double const justAbove = std::nextafter(0.5, 1.0);
    // Halves go down whichever way the blend runs. From 0 to 255 at 0.5 the share is 127.5, taken
    // as 127; from 255 to 0 it is -127.5, taken as -128, which again leaves 127. Rounding away
    // from zero would give 128 for the first. Off the halves it is the nearest value: 3 to 14 at
    // 0.25 moves by 2.75, so 3, and gives 6.
    struct Case {
        Irs::PixelTypeId pt;
        int a, b;
        double t;
        int expected;
    } const cases[] = {
        {Irs::GenericOne, 0, 255, 0.5, 127},  {Irs::GenericOne, 255, 0, 0.5, 127},
        {Irs::GenericOne, 10, 11, 0.5, 10},   {Irs::GenericOne, 11, 10, 0.5, 10},
        {Irs::GenericOne1, 0, 1, 0.5, 0},     {Irs::GenericOne1, 1, 0, 0.5, 0},
        {Irs::GenericOne1, 0, 1, justAbove, 1},
        {Irs::GenericOne2, 1, 2, 0.5, 1},     {Irs::GenericOne4, 3, 14, 0.25, 6},
        {Irs::GenericOne16, 1000, 60000, 0.3, 18700}, {Irs::GenericOne16, 60000, 1000, 0.3, 42300},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " " << c.a << " " << c.b << " " << c.t);
        EXPECT_EQ(Blend1(c.pt, c.a, c.b, c.t), c.expected);
    }
}

// The ends are exact, on every integer map and in between the rule holds:
// a + ceil(t (b - a) - 0.5).
TEST(IrsMatteLerp, EndsExactAndRoundingRule)
{
    // A fixed seed repeats the same samples and weights on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(21);
    for (Irs::PixelTypeId pt : {Irs::GenericOne1, Irs::GenericOne2, Irs::GenericOne4, Irs::GenericOne,
                                Irs::GenericOne16}) {
        SCOPED_TRACE(Irs::Str(pt));
        // The largest sample value of the type, so that the drawn samples span its whole range.
        int const max = IrsPixelType(pt).map1();
        std::uniform_int_distribution<int> any(0, max);
        for (int i = 0; i < 40; ++i) {
            int const a = any(rng), b = any(rng);
            // The distribution is half-open, [0, 1), so the draw can't be relied on for the upper
            // end; both ends are asserted on their own below.
            double const t = std::uniform_real_distribution<double>(0, 1)(rng);
            ASSERT_EQ(Blend1(pt, a, b, 0.0), a);
            ASSERT_EQ(Blend1(pt, a, b, 1.0), b);
            ASSERT_EQ(Blend1(pt, a, b, t), a + int(std::ceil(t * (b - a) - 0.5))) << a << " " << b << " " << t;
        }
    }
    // The double map has no rounding to a grid, so it is checked apart from the integer maps and
    // compared bit for bit.
    IrsRas d = Plain(Irs::GenericOneD, kOne);
    IrsRasConst f = Plain(Irs::GenericOneD, kOne), s = Plain(Irs::GenericOneD, kOne);
    // One v carries the values in turn: 0.1 into the first source, 0.7 into the second, then each
    // result read back from d.
    IrsBufSolid v = IrsBufSolid();
    v.d(0) = 0.1;
    Buf(f).set(IgcUnitSquare(0, 0), v);
    v.d(0) = 0.7;
    Buf(s).set(IgcUnitSquare(0, 0), v);
    for (double t : {0.0, 0.3, 1.0}) {
        IrsLerp(d, f, t, s);
        Buf(d).get(IgcUnitSquare(0, 0), v);
        // Difference, product and sum are taken in the order the blend is expected to take them.
        // Another form, such as (1 - t) * a + t * b, may differ in the last bit and fail the exact
        // comparison.
        double const diff = 0.7 - 0.1;
        double const prod = t * diff;
        EXPECT_EQ(v.d(0), 0.1 + prod) << t;
    }
}

// Every component in its own pass (pads too), sources at their own offsets,
// packed components across bytes.
TEST(IrsMatteLerp, ComponentsAndOffsets)
{
    for (Irs::PixelTypeId pt : {Irs::xRGB, Irs::GenericThree2}) {
        SCOPED_TRACE(Irs::Str(pt));
        std::mt19937 rng(2);
        IgcRect const r(IgcXY(0, 0), IgcXY(7, 4));
        int const n = IrsPixelType(pt).numComps(), max = IrsPixelType(pt).map1();
        IrsRas d = Plain(pt, r);
        // Both stores are larger than r and start at different corners: pixel (0,0) lies three
        // columns and one row into f, but one column and no row into s. A blend that used one
        // offset for both would read the wrong samples.
        IrsRasConst f = Plain(pt, IgcRect(IgcXY(-3, -1), IgcXY(9, 4)));
        IrsRasConst s = Plain(pt, IgcRect(IgcXY(-1, 0), IgcXY(7, 6)));
        std::uniform_int_distribution<int> any(0, max);
        // Fills the margins outside r as well, so that a misplaced read meets random values and
        // not a uniform background.
        for (IrsRasConst const* h : {&f, &s})
            for (int y = h->rect().mn().y; y < h->rect().mx().y; ++y)
                for (int x = h->rect().mn().x; x < h->rect().mx().x; ++x) {
                    std::vector<int> c;
                    for (int k = 0; k < n; ++k)
                        c.push_back(any(rng));
                    Set(*h, x, y, c);
                }
        // Narrows the views only after the whole stores are filled. The blend needs this, as
        // sources of another size than the destination are refused (see BadParams).
        f.rect(r);
        s.rect(r);
        IrsLerp(d, f, 0.375, s);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < n; ++k) {
                    // The sources can be read after the blend because d has its own store. 0.375
                    // is exact in binary, so true halves occur: a difference of 4 gives 1.5 and
                    // moves by 1, a difference of -4 gives -1.5 and moves by -2.
                    int const a = Get(f, x, y, k), b = Get(s, x, y, k);
                    ASSERT_EQ(Get(d, x, y, k), a + int(std::ceil(0.375 * (b - a) - 0.5))) << x << "," << y << "/" << k;
                }
    }
}

// Each call breaks one condition and keeps the others valid, so the message can be pinned to that
// condition.
TEST(IrsMatteLerp, BadParams)
{
    IrsRas d = Plain(Irs::RGB, kOne);
    IrsRasConst f = Plain(Irs::RGB, kOne), s = Plain(Irs::RGB, kOne);
    IrsRasConst other = Plain(Irs::BGR, kOne);
    IrsRasConst wide = Plain(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(2, 1)));
    IrsRasConst cmap = Plain(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(2, 1)));
    IrsRas ix = IrsCreateIndexed(IrsSpec(Irs::Index, kOne, 1.0), cmap, IgcSmartPointer<IgcAllocator>());
    IrsRasConst ixc = ix;
    // NaN compares false with everything, so a range check written as t < 0 or t > 1 would let it
    // through.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Refusal([&] { IrsLerp(d, f, -0.01, s); }), "IrsLerp bad params");
    EXPECT_EQ(Refusal([&] { IrsLerp(d, f, 1.01, s); }), "IrsLerp bad params");
    EXPECT_EQ(Refusal([&] { IrsLerp(d, f, nan, s); }), "IrsLerp bad params");
    EXPECT_EQ(Refusal([&] { IrsLerp(d, other, 0.5, s); }), "IrsLerp bad params");
    EXPECT_EQ(Refusal([&] { IrsLerp(d, f, 0.5, other); }), "IrsLerp bad params");
    EXPECT_EQ(Refusal([&] { IrsLerp(d, wide, 0.5, s); }), "IrsLerp bad params");
    // The same indexed raster in all three places makes types and rectangles agree, which leaves
    // the indexed type as the reason to refuse.
    EXPECT_EQ(Refusal([&] { IrsLerp(ix, ixc, 0.5, ixc); }), "IrsLerp bad params");
    // Three float stores that agree with each other pass the parameter checks; the refusal comes
    // from the choice of map and has its own text.
    auto floats = [] { return IrsRas(IgcSmartPointer<IrsBuf>(new TestStore(Irs::RGBF, IgcXY(1, 1), IgcXY(3, 3)))); };
    IrsRas fd = floats();
    IrsRasConst ff = floats(), fs = floats();
    EXPECT_EQ(Refusal([&] { IrsLerp(fd, ff, 0.5, fs); }), "Unexpected Irs::Map");
}

// Alphas in their plain sense: an inverted source is read inverted, an
// inverted destination stores the complement; no alpha anywhere, no pass.
TEST(IrsMatteLerp, AlphaPass)
{
    // Sets the raw stored alpha, whatever sense alphaType gives it. The caller must hand the
    // returned pointer to a smart pointer.
    auto store = [](Irs::PixelTypeId alphaType, int alpha) {
        auto* s = new TestStore(Irs::RGB, IgcXY(1, 1), IgcXY(3, 3));
        s->alphaType = alphaType;
        s->alpha.set(0, 0, 0, alpha);
        return s;
    };
    // An inverted 0 means 255, and halfway from 255 to 0 is 127. An inverted destination stores
    // that as 255 - 127 = 128. In the last row one source lacks alpha, which is enough to skip the
    // pass.
    struct Case {
        char const* name;
        Irs::PixelTypeId fa, sa, da;
        int f, s, expected;
        bool alphaOn;
    } const cases[] = {
        {"first inverted", Irs::MatteInv, Irs::Matte, Irs::Matte, 0, 0, 127, true},
        {"destination inverted", Irs::Matte, Irs::Matte, Irs::MatteInv, 255, 0, 128, true},
        {"plain", Irs::Matte, Irs::Matte, Irs::Matte, 200, 100, 150, true},
        {"one without alpha", Irs::Matte, Irs::Matte, Irs::Matte, 200, 100, 77, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // 77 is none of the blended results, so finding it afterwards shows that the destination's
        // alpha was left alone.
        TestStore* ds = store(c.da, 77);
        TestStore* fs = store(c.fa, c.f);
        fs->alphaOn = c.alphaOn;
        // Braces are needed: with parentheses this would declare a function with a parameter named
        // ds. The raw ds stays usable for the check below as long as d holds the store.
        IrsRas d{IgcSmartPointer<IrsBuf>(ds)};
        IrsRasConst f{IgcSmartPointerConst<IrsBuf>(fs)};
        IrsRasConst s{IgcSmartPointerConst<IrsBuf>(store(c.sa, c.s))};
        IrsLerp(d, f, 0.5, s);
        EXPECT_EQ(int(ds->alpha.get(0, 0, 0)), c.expected);
    }
}

}  // namespace
