// Fills of a raster handle: what each form hands to the store, and what the
// standard store then holds.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_Standard.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

using namespace IrsRasTest;

namespace {

IgcSmartPointer<IrsBuf> Standard(Irs::PixelTypeId pt, IgcXY dim)
{
    IrsPixelType const t(pt);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(t, dim),
                                   nullptr);
}

IrsBufSolid Solid8(int a, int b = 0, int c = 0)
{
    IrsBufSolid s = IrsBufSolid();
    s.setInt(IgcDtBit8Id, a, b, c, 0, 0);
    return s;
}

// Sample k of a solid of data type dt, as a number.
double SampleOf(IrsBufSolid const& s, IgcDataTypeId dt, int k)
{
    switch (dt) {
    case IgcDtBit1Id: return s.b1(k);
    case IgcDtBit2Id: return s.b2(k);
    case IgcDtBit4Id: return s.b4(k);
    case IgcDtBit8Id: return s.c(k);
    case IgcDtBit16Id: return s.s(k);
    case IgcDtFloatId: return s.f(k);
    default: return s.d(k);
    }
}

}  // namespace

TEST(IrsRasFill, IntegersAreRawSamples)
{
    struct Case {
        Irs::PixelTypeId pt;
        int a, b, c, d, e;
        double expect[6];
    } const cases[] = {
        {Irs::RGB, 255, 0, 0, 0, 0, {255, 0, 0}},
        {Irs::RGBF, 255, 0, 0, 0, 0, {255.0, 0.0, 0.0}},  // not scaled to 1.0
        {Irs::BW1, 3, 0, 0, 0, 0, {1}},                   // the low bit
        {Irs::BW1, 2, 0, 0, 0, 0, {0}},
        {Irs::CMYK4, 17, 2, 3, 15, 0, {1, 2, 3, 15}},
        {Irs::RGB16, 65535, 1, 40000, 0, 0, {65535, 1, 40000}},
        {Irs::GenericSix, 1, 2, 3, 4, 5, {1, 2, 3, 4, 5, 0}},  // a sixth sample is written too
        {Irs::GenericSixD, 1, 2, 3, 4, 5, {1, 2, 3, 4, 5, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IrsPixelType const pt(c.pt);
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(3, 2), IgcXY(6, 18)));
        IrsRas r{IgcSmartPointer<IrsBuf>(t)};
        r.pos(IgcXY(10, 20));
        r.fill(c.a, c.b, c.c, c.d, c.e);
        EXPECT_EQ(t->fills, 1);
        EXPECT_EQ(t->fillRect, IgcRect(IgcXY(0, 0), IgcXY(3, 2)));
        for (int k = 0; k < pt.numComps(); ++k)
            EXPECT_EQ(SampleOf(t->fillValue, pt.datatype(), k), c.expect[k]) << "sample " << k;
    }

    // And what the standard store holds.
    IgcSmartPointer<IrsBuf> const rgb = Standard(Irs::RGB, IgcXY(2, 2));
    IrsRas(rgb).fill(255, 0, 0, 0, 0);
    IrsBufSolid got = IrsBufSolid();
    rgb->get(IgcUnitSquare(1, 1), got);
    EXPECT_EQ(got.c(0), 255);
    EXPECT_EQ(got.c(1), 0);
    EXPECT_EQ(got.c(2), 0);
    for (int v : {3, 2}) {
        IgcSmartPointer<IrsBuf> const bw1 = Standard(Irs::BW1, IgcXY(9, 1));
        IrsRas(bw1).fill(v, 0, 0, 0, 0);
        IrsBufSolid s = IrsBufSolid();
        bw1->get(IgcUnitSquare(8, 0), s);
        EXPECT_EQ(unsigned(s.b1(0)), unsigned(v & 1)) << v;
    }
}

TEST(IrsRasFill, RectanglesPassUnclippedInStoreCoordinates)
{
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::BW, IgcXY(4, 4), IgcXY(1, 4)));
    IrsRas r{IgcSmartPointer<IrsBuf>(t)};
    r.rect(IgcRect(IgcXY(1, 1), IgcXY(3, 3)));
    IgcRect const wide(IgcXY(-3, -3), IgcXY(9, 2));
    r.fill(wide, 1, 0, 0, 0, 0);
    EXPECT_EQ(t->fillRect, wide);
    // After a move by d, r names what r - d named before.
    r.pos(IgcXY(11, 21));
    r.fill(IgcRect(IgcXY(7, 17), IgcXY(19, 22)), 1, 0, 0, 0, 0);
    EXPECT_EQ(t->fillRect, wide);
    r.alphaFill(IgcRect(IgcXY(7, 17), IgcXY(19, 22)), 9);
    EXPECT_EQ(t->alphaFillRect, wide);
}

TEST(IrsRasFill, PixelValues)
{
    // An inverted matte receives the inverse of the value's colour; the
    // alpha goes as held.
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::MatteInv, IgcXY(2, 2), IgcXY(1, 2)));
    IrsRas const r{IgcSmartPointer<IrsBuf>(t)};
    IrsPixelValue v{IrsPixelType(Irs::MatteInv)};
    r.fill(v);
    EXPECT_EQ(t->fillValue.c(0), 255);
    EXPECT_EQ(t->alphaFills, 1);
    EXPECT_EQ(t->alphaFillValue.c(0), 0);
    EXPECT_EQ(t->alphaFillRect, r.rect());

    // Through the standard store the value reads back as it was given.
    IgcSmartPointer<IrsBuf> const inv = Standard(Irs::MatteInv, IgcXY(2, 2));
    IrsRas const s(inv);
    s.fill(v);
    EXPECT_EQ(s.pixelValue(IgcUnitSquare(1, 1)).color().c(0), 0);
    IrsPixelValue const v55(IrsPixelType(Irs::MatteInv), Solid8(55));
    s.fill(IgcRect(IgcXY(0, 0), IgcXY(1, 1)), v55);
    EXPECT_EQ(s.pixelValue(IgcUnitSquare(0, 0)), v55);
    EXPECT_EQ(s.pixelValue(IgcUnitSquare(1, 0)).color().c(0), 0);
    // A value held as the code 255 means 0: the store keeps 255 in memory.
    IrsPixelValue const plainZero(IrsPixelType(Irs::MatteInv), Solid8(255));
    s.fill(plainZero);
    {
        IrsTAccessConst<IgcDtBit8Id> acc;
        acc.access(inv.get(), IgcRect(IgcXY(0, 0), IgcXY(2, 2)), IgcXY(1, 1));
        EXPECT_EQ(acc[0], 255);
    }
    EXPECT_EQ(s.pixelValue(IgcUnitSquare(1, 1)), plainZero);

    // A value without type fills zero colour (inverted for inverted types)
    // and zero alpha.
    struct Case {
        Irs::PixelTypeId pt;
        int colour;
    } const untyped[] = {{Irs::RGB, 0}, {Irs::CMYK228, 28}, {Irs::MatteInv, 255}};
    for (Case const& c : untyped) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<TestStore> const u(new TestStore(c.pt, IgcXY(2, 1), IgcXY(4, 8)));
        u->fillValue = IrsBufSolid();
        IrsRas(IgcSmartPointer<IrsBuf>(u)).fill(IrsPixelValue());
        EXPECT_EQ(u->fillValue.c(0), c.colour);
        EXPECT_EQ(u->alphaFillValue.c(0), 0);
    }

    // RGB with alpha through the standard store: colour and alpha both land.
    IgcSmartPointer<IrsBuf> const rgb = Standard(Irs::RGB, IgcXY(3, 3));
    IrsPixelValue red(IrsPixelType(Irs::RGB), Solid8(128, 0, 0));
    red.load(Solid8(128), red.color());
    IrsRas(rgb).fill(IgcRect(IgcXY(1, 1), IgcXY(2, 2)), red);
    IrsPixelValue const got = IrsRas(rgb).pixelValue(IgcUnitSquare(1, 1));
    EXPECT_EQ(got.color().c(0), 128);
    EXPECT_EQ(got.alpha().c(0), 128);
    EXPECT_EQ(IrsRas(rgb).pixelValue(IgcUnitSquare(0, 0)).alpha().c(0), 255);

    // An index map has no zero: refused, nothing written.
    EXPECT_EQ(Refusal([] { IrsRas(Standard(Irs::Index, IgcXY(2, 2))).fill(IrsPixelValue()); }),
              "Unexpected Irs::Map");
    EXPECT_EQ(IrsRas(rgb).pixelValue(IgcUnitSquare(1, 1)).color().c(0), 128);

    // A value of another type is converted first: 8-bit RGB into 16 bits
    // is v * 257, the alpha too.
    IgcSmartPointer<IrsBuf> const wide = Standard(Irs::RGB16, IgcXY(2, 2));
    IrsPixelValue half(IrsPixelType(Irs::RGB), Solid8(100, 50, 25));
    half.load(Solid8(200), half.color());
    IrsRas(wide).fill(IgcRect(IgcXY(0, 1), IgcXY(2, 2)), half);
    IrsPixelValue const w = IrsRas(wide).pixelValue(IgcUnitSquare(1, 1));
    EXPECT_EQ(w.color().s(0), 100 * 257);
    EXPECT_EQ(w.color().s(1), 50 * 257);
    EXPECT_EQ(w.color().s(2), 25 * 257);
    EXPECT_EQ(w.alpha().s(0), 200 * 257);
    EXPECT_EQ(IrsRas(wide).pixelValue(IgcUnitSquare(1, 0)).alpha().s(0), 65535);
}

TEST(IrsRasFill, OneComponent)
{
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::RGB16, IgcXY(2, 1), IgcXY(3, 6)));
    IrsBufSolid1 v = IrsBufSolid1();
    v.setInt(IgcDtBit16Id, 4242);
    IrsRas(IgcSmartPointer<IrsBuf>(t)).fill(v);
    EXPECT_EQ(t->fillValue.s(0), 4242);
    EXPECT_EQ(t->fillValue.s(1), 0);  // the others take zero
    EXPECT_EQ(t->fillValue.s(2), 0);

    IgcSmartPointer<IrsBuf> const m4 = Standard(Irs::Matte4, IgcXY(3, 1));
    IrsBufSolid1 n = IrsBufSolid1();
    n.setInt(IgcDtBit4Id, 11);
    IrsRas(m4).fill(IgcRect(IgcXY(1, 0), IgcXY(3, 1)), n);
    IrsBufSolid s = IrsBufSolid();
    m4->get(IgcUnitSquare(2, 0), s);
    EXPECT_EQ(unsigned(s.b4(0)), 11u);
}

TEST(IrsRasFill, AlphaFill)
{
    IgcSmartPointer<IrsBuf> const rgb = Standard(Irs::RGB, IgcXY(3, 2));
    IrsRas const r(rgb);
    r.alphaFill(IgcRect(IgcXY(0, 0), IgcXY(2, 2)), 128);
    IrsBufSolid a = IrsBufSolid();
    rgb->alphaGet(IgcUnitSquare(1, 1), a);
    EXPECT_EQ(a.c(0), 128);
    rgb->alphaGet(IgcUnitSquare(2, 1), a);
    EXPECT_EQ(a.c(0), 255);

    // A standard store without alpha ignores it.
    IgcSmartPointer<IrsBuf> const m = Standard(Irs::Matte, IgcXY(3, 2));
    IrsRas(m).alphaFill(IgcRect(IgcXY(0, 0), IgcXY(2, 2)), 128);
    EXPECT_EQ(m->alphaValueCase(), Irs::One);

    // The raw sample of the colour's data type: top bits for sub-byte data.
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::BW2, IgcXY(2, 1), IgcXY(1, 2)));
    IrsRas(IgcSmartPointer<IrsBuf>(t)).alphaFill(IgcRect(IgcXY(0, 0), IgcXY(1, 1)), 2);
    EXPECT_EQ(unsigned(t->alphaFillValue.b2(0)), 2u);
}
