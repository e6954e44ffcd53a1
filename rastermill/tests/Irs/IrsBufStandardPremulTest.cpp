// Premultiplication and unpremultiplication of the standard buffer in place:
// the per-map rules against formulas written out here, the alpha cases and
// the three ways a zero alpha is treated.

#include "IrsRasTestStore.h"

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using IrsRasTest::Refusal;
using PT = Irs::PixelTypeId;

IgcSmartPointer<IrsBuf> Make(PT pt, IgcXY dim, bool raster = true)
{
    IrsPixelType const t(pt);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0),
                                   raster ? IrsBuf::NormalIncs(t, dim) : IgcXY(0, 0), nullptr);
}

// Components 0 to n - 1 of a value of data type dt all set to s, or one each.
IrsBufSolid Solid(IgcDataTypeId dt, std::vector<double> const& s)
{
    IrsBufSolid v = IrsBufSolid();
    for (size_t k = 0; k < s.size(); ++k) {
        switch (dt) {
        case IgcDtBit1Id: v.b1(int(k)) = unsigned(s[k]); break;
        case IgcDtBit2Id: v.b2(int(k)) = unsigned(s[k]); break;
        case IgcDtBit4Id: v.b4(int(k)) = unsigned(s[k]); break;
        case IgcDtBit8Id: v.c(int(k)) = IgcUChar(s[k]); break;
        case IgcDtBit16Id: v.s(int(k)) = IgcUShort(s[k]); break;
        default: v.d(int(k)) = s[k]; break;
        }
    }
    return v;
}

IrsBufSolid Same(IgcDataTypeId dt, int n, double s)
{
    return Solid(dt, std::vector<double>(size_t(n), s));
}

double Sample(IrsBufSolid const& v, IgcDataTypeId dt, int k)
{
    switch (dt) {
    case IgcDtBit1Id: return v.b1(k);
    case IgcDtBit2Id: return v.b2(k);
    case IgcDtBit4Id: return v.b4(k);
    case IgcDtBit8Id: return v.c(k);
    case IgcDtBit16Id: return v.s(k);
    default: return v.d(k);
    }
}

IrsBufSolid Pixel(IgcSmartPointer<IrsBuf> const& b, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(x, y), v);
    return v;
}

// Pixel (1, 0) of a 2 x 1 raster with its own alpha: the walk with one alpha
// value per pixel.
TEST(IrsBufStandardPremul, WorkedValuesInTheWalk)
{
    struct Case {
        PT pt;  // the type before
        double v, a, want;
    };
    Case const cases[] = {
        {Irs::RGBU, 200, 100, 78},     {Irs::RGBU, 127, 1, 0},       {Irs::RGBU, 128, 1, 1},
        {Irs::RGBU, 255, 128, 128},    {Irs::RGBU, 37, 255, 37},     {Irs::RGB16U, 40000, 30000, 18311},
        {Irs::RGB16U, 65535, 32768, 32768}, {Irs::CMYK228U, 10, 128, 19}, {Irs::CMYK228U, 228, 128, 128},
        {Irs::CMYK228U, 228, 255, 228}, {Irs::CMYK228U, 0, 0, 28},   {Irs::RGBDU, 0.75, 0.5, 0.375},
        {Irs::xRGBU, 200, 100, 78},  // the pad too
        {Irs::RGB2U, 1, 2, 1}, {Irs::RGB2U, 2, 1, 1}, {Irs::RGB2U, 2, 3, 2}, {Irs::RGB2U, 3, 2, 2},
        {Irs::RGB1U, 1, 0, 0}, {Irs::RGB1U, 1, 1, 1},
        {Irs::RGB, 64, 128, 128},      {Irs::RGB, 1, 3, 85},         {Irs::RGB, 100, 200, 128},
        {Irs::RGB, 200, 100, 255},     {Irs::RGB, 128, 128, 255},    {Irs::RGB, 90, 0, 0},
        {Irs::RGB16, 1, 3, 21845},     {Irs::RGB16, 32768, 65535, 32768}, {Irs::RGB16, 65534, 65535, 65534},
        {Irs::CMYK228, 28, 77, 28},    {Irs::CMYK228, 228, 255, 228}, {Irs::CMYK228, 128, 128, 227},
        {Irs::CMYK228, 228, 128, 255}, {Irs::CMYK228, 0, 255, 0},    {Irs::CMYK228, 10, 200, 5},
        {Irs::CMYK228, 90, 0, 28},     {Irs::RGBD, 0.75, 0.5, 1.5},  {Irs::xRGB, 1, 3, 85},
        {Irs::RGB2, 1, 1, 3}, {Irs::RGB2, 1, 2, 2}, {Irs::RGB2, 2, 2, 3}, {Irs::RGB2, 2, 3, 2},
        {Irs::RGB4, 5, 10, 8}, {Irs::RGB4U, 5, 10, 3},
    };
    for (Case const& c : cases) {
        IrsPixelType const t(c.pt);
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " v " << c.v << " a " << c.a);
        IgcDataTypeId const dt = t.datatype();
        int const n = t.numComps();
        IgcSmartPointer<IrsBuf> const b = Make(c.pt, IgcXY(2, 1));
        b->set(IgcUnitSquare(0, 0), Same(dt, n, c.v));
        b->set(IgcUnitSquare(1, 0), Same(dt, n, c.v));
        b->alphaSet(IgcUnitSquare(1, 0), Same(dt, 1, c.a));
        b->mutatePremul(!t.isPremul());
        IrsPixelType twin = t;
        twin.swapPremul();
        EXPECT_EQ(b->pixelType(), twin);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(Sample(Pixel(b, 1, 0), dt, k), c.want) << "component " << k;
            EXPECT_EQ(Sample(Pixel(b, 0, 0), dt, k), c.v) << "opaque pixel, component " << k;
        }
        IrsBufSolid a = IrsBufSolid();
        b->alphaGet(IgcUnitSquare(1, 0), a);
        EXPECT_EQ(Sample(a, dt, 0), c.a);
    }
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Every colour code under every alpha for the byte maps: v = x, a = y.
TEST(IrsBufStandardPremul, ByteMapsAgainstTheFormulas)
{
    struct Case {
        PT pt;
        bool multiply;
        int (*want)(int v, int a);
    };
    Case const cases[] = {
        {Irs::BWU, true, [](int v, int a) { return (v * a + 127) / 255; }},
        {Irs::BW, false, [](int v, int a) { return a == 0 ? 0 : v < a ? (255 * v + a / 2) / a : 255; }},
        {Irs::CMYK228U, true,
         [](int v, int a) { return a == 0 ? 28 : int(FloorDiv(2 * (v - 28) * a + 57 * 255, 510)); }},
        {Irs::CMYK228, false,
         [](int v, int a) {
             if (a == 0)
                 return 28;
             int64_t const q = FloorDiv(2 * int64_t(v - 28) * 255 + 57 * a, 2 * a);
             return int(q < 0 ? 0 : q > 255 ? 255 : q);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IrsPixelType const t(c.pt);
        int const n = t.numComps();
        IgcSmartPointer<IrsBuf> const b = Make(c.pt, IgcXY(256, 256));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                b->set(IgcUnitSquare(x, y), Same(IgcDtBit8Id, n, x));
                IrsBufSolid1 a = IrsBufSolid1();
                a.c() = IgcUChar(y);
                b->alphaSet(IgcUnitSquare(x, y), a);
            }
        b->mutatePremul(c.multiply);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                IrsBufSolid const p = Pixel(b, x, y);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(p.c(k), c.want(x, y)) << "v " << x << " a " << y << " component " << k;
            }
    }
}

TEST(IrsBufStandardPremul, AlphaCasesOneAndZero)
{
    // One: only the type changes, and no alpha plane is made.
    IgcSmartPointer<IrsBuf> const one = Make(Irs::RGBU, IgcXY(2, 2));
    one->set(IgcUnitSquare(1, 1), Solid(IgcDtBit8Id, {1, 2, 3}));
    one->mutatePremul(true);
    EXPECT_EQ(one->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(Pixel(one, 1, 1).equal(Solid(IgcDtBit8Id, {1, 2, 3}), IgcDtBit8Id, 3));
    EXPECT_TRUE(one->alphaIsSolid());

    // Zero: every colour sample becomes the map's zero, both ways.
    for (PT pt : {Irs::CMYK228U, Irs::CMYK228}) {
        SCOPED_TRACE(Irs::Str(pt));
        IgcSmartPointer<IrsBuf> const z = Make(pt, IgcXY(3, 2));
        z->set(IgcUnitSquare(2, 1), Solid(IgcDtBit8Id, {200, 100, 0, 255}));
        z->alphaFill(z->rdim(), Same(IgcDtBit8Id, 1, 0));
        ASSERT_EQ(z->alphaValueCase(), Irs::Zero);
        z->mutatePremul(!IrsPixelType(pt).isPremul());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_TRUE(Pixel(z, x, y).equal(Same(IgcDtBit8Id, 4, 28), IgcDtBit8Id, 4)) << x << "," << y;
    }
}

// Alpha turned off is opaque: the type still becomes its twin, so that it
// says what the samples are, and no sample changes.
TEST(IrsBufStandardPremul, AlphaDisabledSwitchesOnlyTheType)
{
    IgcSmartPointer<IrsBuf> const b = Make(Irs::RGBU, IgcXY(2, 1));
    b->set(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {200, 100, 50}));
    b->alphaSet(IgcUnitSquare(1, 0), Same(IgcDtBit8Id, 1, 128));
    b->mutateAlphaEnabled(false);
    b->mutatePremul(true);
    EXPECT_EQ(b->pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_TRUE(Pixel(b, 1, 0).equal(Solid(IgcDtBit8Id, {200, 100, 50}), IgcDtBit8Id, 3));
    b->mutatePremul(false);
    EXPECT_EQ(b->pixelType(), IrsPixelType(Irs::RGBU));
    EXPECT_TRUE(Pixel(b, 1, 0).equal(Solid(IgcDtBit8Id, {200, 100, 50}), IgcDtBit8Id, 3));
}

// The three treatments of a zero alpha in unpremultiplication, and the
// per-component alpha of RGB3A both ways.
TEST(IrsBufStandardPremul, ZeroAlphaRegimes)
{
    // One stored pixel under one solid three-component alpha: a zero alpha
    // divides to the maximum, and the buffer stays one pixel.
    IgcSmartPointer<IrsBuf> const lone = Make(Irs::RGB3A, IgcXY(4, 3), false);
    lone->fill(lone->rdim(), Solid(IgcDtBit8Id, {50, 50, 50}));
    lone->alphaFill(lone->rdim(), Solid(IgcDtBit8Id, {0, 100, 200}));
    ASSERT_EQ(lone->alphaValueCase(), Irs::Solid);
    lone->mutatePremul(false);
    EXPECT_EQ(lone->pixelType(), IrsPixelType(Irs::RGB3AU));
    EXPECT_EQ(lone->incs(), IgcXY(0, 0));
    EXPECT_TRUE(Pixel(lone, 3, 2).equal(Solid(IgcDtBit8Id, {255, 128, 64}), IgcDtBit8Id, 3));

    // Raster, one alpha per pixel: the whole pixel becomes the zero.
    IgcSmartPointer<IrsBuf> const single = Make(Irs::RGB, IgcXY(2, 1));
    single->set(IgcUnitSquare(0, 0), Solid(IgcDtBit8Id, {9, 200, 255}));
    single->alphaSet(IgcUnitSquare(0, 0), Same(IgcDtBit8Id, 1, 0));
    single->alphaSet(IgcUnitSquare(1, 0), Same(IgcDtBit8Id, 1, 77));
    single->mutatePremul(false);
    EXPECT_TRUE(Pixel(single, 0, 0).equal(Solid(IgcDtBit8Id, {0, 0, 0}), IgcDtBit8Id, 3));

    // Raster, one alpha per component: only that component.
    IgcSmartPointer<IrsBuf> const per = Make(Irs::RGB3A, IgcXY(2, 1));
    per->set(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {100, 50, 9}));
    per->alphaSet(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {200, 0, 255}));
    per->mutatePremul(false);
    EXPECT_TRUE(Pixel(per, 1, 0).equal(Solid(IgcDtBit8Id, {128, 0, 9}), IgcDtBit8Id, 3));
    // ... and multiplying takes each component's own alpha, zero included.
    per->set(IgcUnitSquare(0, 0), Solid(IgcDtBit8Id, {200, 200, 200}));
    per->alphaSet(IgcUnitSquare(0, 0), Solid(IgcDtBit8Id, {255, 128, 0}));
    per->mutatePremul(true);
    EXPECT_TRUE(Pixel(per, 0, 0).equal(Solid(IgcDtBit8Id, {200, 100, 0}), IgcDtBit8Id, 3));

    // Doubles in the walk: a zero alpha stores +0.0 whatever the colour.
    for (bool multiply : {true, false}) {
        SCOPED_TRACE(multiply ? "premul" : "unpremul");
        IgcSmartPointer<IrsBuf> const d = Make(multiply ? Irs::RGBDU : Irs::RGBD, IgcXY(2, 1));
        d->set(IgcUnitSquare(0, 0), Solid(IgcDtDoubleId, {-0.5, 0.25, -3}));
        d->alphaSet(IgcUnitSquare(0, 0), Solid(IgcDtDoubleId, {0.0}));
        d->alphaSet(IgcUnitSquare(1, 0), Solid(IgcDtDoubleId, {0.5}));
        d->mutatePremul(multiply);
        IrsBufSolid const p = Pixel(d, 0, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.d(k), 0.0);
            EXPECT_FALSE(std::signbit(p.d(k))) << k;
        }
    }
}

TEST(IrsBufStandardPremul, InvertedAlphaPlane)
{
    for (bool multiply : {true, false}) {
        SCOPED_TRACE(multiply ? "premul" : "unpremul");
        IgcSmartPointer<IrsBuf> const b = Make(multiply ? Irs::RGBU : Irs::RGB, IgcXY(2, 1));
        b->set(IgcUnitSquare(0, 0), Solid(IgcDtBit8Id, {10, 20, 30}));
        b->set(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {10, 20, 30}));
        IgcSmartPointer<IrsBuf> const plane = Make(Irs::MatteInv, IgcXY(2, 1));
        IrsTAccessR<IgcDtBit8Id> w;
        w.access(plane.get(), plane->rdim(), IgcXY(0, 0));
        w[0] = 0;    // stored 0: full alpha
        w[1] = 255;  // stored 255: no alpha
        w.unaccess();
        b->setAlphaBuf(plane.get());
        b->mutatePremul(multiply);
        EXPECT_TRUE(Pixel(b, 0, 0).equal(Solid(IgcDtBit8Id, {10, 20, 30}), IgcDtBit8Id, 3));
        EXPECT_TRUE(Pixel(b, 1, 0).equal(Solid(IgcDtBit8Id, {0, 0, 0}), IgcDtBit8Id, 3));
    }
}

TEST(IrsBufStandardPremul, FormOfTheBuffer)
{
    // A shared alpha over a raster multiplies every pixel and leaves a
    // raster alpha plane behind.
    IgcSmartPointer<IrsBuf> const shared = Make(Irs::RGBU, IgcXY(2, 2));
    shared->fill(shared->rdim(), Solid(IgcDtBit8Id, {200, 100, 255}));
    shared->alphaFill(shared->rdim(), Same(IgcDtBit8Id, 1, 128));
    ASSERT_EQ(shared->alphaValueCase(), Irs::Solid);
    shared->mutatePremul(true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(Pixel(shared, x, y).equal(Solid(IgcDtBit8Id, {100, 50, 128}), IgcDtBit8Id, 3));
    EXPECT_TRUE(shared->alphaIsRaster());

    // One stored pixel under a raster alpha becomes a raster, each pixel
    // under its own alpha.
    IgcSmartPointer<IrsBuf> const lone = Make(Irs::RGBU, IgcXY(2, 1), false);
    lone->fill(lone->rdim(), Solid(IgcDtBit8Id, {200, 200, 200}));
    IgcSmartPointer<IrsBuf> const plane = Make(Irs::Matte, IgcXY(2, 1));
    plane->set(IgcUnitSquare(0, 0), Same(IgcDtBit8Id, 1, 255));
    plane->set(IgcUnitSquare(1, 0), Same(IgcDtBit8Id, 1, 100));
    lone->setAlphaBuf(plane.get());
    ASSERT_EQ(lone->incs(), IgcXY(0, 0));
    lone->mutatePremul(true);
    EXPECT_NE(lone->incs(), IgcXY(0, 0));
    EXPECT_EQ(Pixel(lone, 0, 0).c(0), 200);
    EXPECT_EQ(Pixel(lone, 1, 0).c(2), 78);

    // An empty raster: the type changes, nothing is walked.
    IgcSmartPointer<IrsBuf> const empty = Make(Irs::RGBU, IgcXY(0, 3));
    empty->alphaFill(empty->rdim(), Same(IgcDtBit8Id, 1, 128));
    empty->mutatePremul(true);
    EXPECT_EQ(empty->pixelType(), IrsPixelType(Irs::RGB));
}

TEST(IrsBufStandardPremul, TypeWithoutTwinChangesNothing)
{
    IgcSmartPointer<IrsBuf> const g = Make(Irs::GenericThree, IgcXY(2, 1));
    g->set(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {1, 2, 3}));
    ASSERT_TRUE(g->isPremul());
    EXPECT_EQ(Refusal([&] { g->mutatePremul(false); }), "There is no (un)premultiplied type for GenericThree.");
    EXPECT_EQ(g->pixelType(), IrsPixelType(Irs::GenericThree));
    EXPECT_TRUE(Pixel(g, 1, 0).equal(Solid(IgcDtBit8Id, {1, 2, 3}), IgcDtBit8Id, 3));
}

// A buffer nobody owns yet is neither taken over nor freed by the walk.
TEST(IrsBufStandardPremul, FloatingBufferStaysFloating)
{
    IrsPixelType const t(Irs::RGBU);
    IgcXY const dim(2, 1);
    auto* b = new IrsBuf_Standard(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(t, dim), nullptr);
    b->set(IgcUnitSquare(1, 0), Solid(IgcDtBit8Id, {200, 200, 200}));
    b->alphaSet(IgcUnitSquare(1, 0), Same(IgcDtBit8Id, 1, 100));
    b->mutatePremul(true);
    EXPECT_EQ(b->refCount(), IgcRefCount::Floating);
    IgcSmartPointer<IrsBuf> const owner(b);
    EXPECT_EQ(Pixel(owner, 1, 0).c(0), 78);
}

}  // namespace
