// The solid and read-only solid stores: construction and defaults, cost,
// value cases, fills, one-pixel reads, direct access, premultiplication,
// relabelling, the read-only refusals and the dumps.

#include "Irs/IrsBuf_Solid.h"

#include "Igc/IgcException.h"
#include "Irs/IrsPixelValue.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_Solid>;

IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// Passes five components to setInt, with 0 for those left out. The depth must match the pixel type
// of the store the value goes into.
IrsBufSolid Val(IgcDataTypeId dt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, d, e);
    return v;
}

// A null colour or alpha asks for the default, which is zero colour and opaque alpha.
Ptr Make(PT pt, int w, int h, IrsBufSolid const* colour = nullptr, IrsBufSolid const* alpha = nullptr)
{
    return IrsBuf_Solid::Create(IrsSpec(pt, R(w, h), 1.0), colour, alpha);
}

using IrsTest::Thrown;

// Expected when an operation would need pixels of different values, such as a fill of part of the
// store.
std::string const SolidNo = "Unsupported: Unsupported operation on solid buffer";
// Expected when the store would have to become a raster, and for the label changes it does not
// support.
std::string const Cant = "Unsupported: IrsBuf can't mutate";

}  // namespace

// A solid store keeps one colour and one alpha whatever its dimensions, so cost, defaults and
// accepted types are checked without any pixel memory.
TEST(IrsBufSolidKind, ConstructionAndCost)
{
    EXPECT_EQ(Thrown([] { Make(Irs::RGBF, 1, 1); }), "Unsupported: Unsupported IgcDataTypeId");
    EXPECT_EQ(Thrown([] { Make(Irs::Index, 1, 1); }), "Unsupported: Unexpected IrsPixeltype");
    // The product of the largest dimensions, 4 x 10^18, does not fit in 32 bits, so a size
    // computed from them would show here.
    for (IgcXY d : {IgcXY(0, 0), IgcXY(30, 20), IgcXY(2000000000, 2000000000)}) {
        SCOPED_TRACE(d);
        Ptr const b = Make(Irs::RGB, d.x, d.y);
        // Constant for all three sizes: the dump test below prints 24 groups of 4 bytes for the
        // colour and as many for the alpha, 2 x 96 = 192.
        EXPECT_EQ(b->bufSize(), 192);
        EXPECT_EQ(b->byteCost(), 192);
        EXPECT_EQ(b->maxByteCost(), 192);
        EXPECT_EQ(b->dim(), d);
    }
    // Defaults: zero colour, opaque alpha.
    Ptr const b = Make(Irs::RGB, 3, 3);
    EXPECT_EQ(b->valueCase(), Irs::Zero);
    EXPECT_EQ(b->alphaValueCase(), Irs::One);
    EXPECT_FALSE(b->hasAlpha());
    // The default colour already counts as contents, unlike a raster store's fresh memory.
    EXPECT_TRUE(b->hasContents());
    EXPECT_TRUE(b->allocator().isNull());
    EXPECT_EQ(b->incs(), IgcXY(0, 0));
    // An inverted matte stores the one and reads back zero.
    Ptr const inv = Make(Irs::MatteInv, 2, 2);
    // The value case follows the logical colour, so this is Zero although the stored code is 255.
    EXPECT_EQ(inv->valueCase(), Irs::Zero);
    IrsBufSolid out = IrsBufSolid();
    inv->get(IgcUnitSquare(0, 0), out);
    EXPECT_EQ(out.c(0), 0);
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(inv.get(), inv->rdim(), IgcXY(1, 1));
    // Direct access shows the stored code, whereas get undoes the inversion and returned 0 just
    // above.
    EXPECT_EQ(acc.ptr()[0], 255);
    acc.unaccess();
    // An alpha for a pixel type without alpha is ignored.
    IrsBufSolid const zero = Val(IgcDtBit8Id, 0);
    // The same zero alpha is passed in all three calls. Matte ignores it and stays at One, while
    // RGB takes it, which also turns hasAlpha on.
    EXPECT_EQ(Make(Irs::Matte, 1, 1, nullptr, &zero)->alphaValueCase(), Irs::One);
    EXPECT_EQ(Make(Irs::RGB, 1, 1, nullptr, &zero)->alphaValueCase(), Irs::Zero);
    EXPECT_TRUE(Make(Irs::RGB, 1, 1, nullptr, &zero)->hasAlpha());
}

// One and Zero are judged by the codes of the pixel type and not by the raw numbers: for CMYK228
// they are 228 and 28. All components must agree, so 255, 0, 255 is merely Solid.
TEST(IrsBufSolidKind, ValueCases)
{
    struct Case {
        PT pt;
        IrsBufSolid colour;
        Irs::ValueCase vc;
    } const cases[] = {
        {Irs::RGB, Val(IgcDtBit8Id, 255, 255, 255), Irs::One},
        {Irs::RGB, Val(IgcDtBit8Id, 255, 0, 255), Irs::Solid},
        {Irs::RGB, Val(IgcDtBit8Id, 0, 0, 0), Irs::Zero},
        {Irs::CMYK228, Val(IgcDtBit8Id, 228, 228, 228, 228), Irs::One},
        {Irs::CMYK228, Val(IgcDtBit8Id, 28, 28, 28, 28), Irs::Zero},
        {Irs::MatteInv, Val(IgcDtBit8Id, 0), Irs::Zero},
        {Irs::MatteInv, Val(IgcDtBit8Id, 255), Irs::One},
        {Irs::BW2, Val(IgcDtBit2Id, 3), Irs::One},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        EXPECT_EQ(Make(c.pt, 4, 4, &c.colour)->valueCase(), c.vc);
    }
}

TEST(IrsBufSolidKind, FillsTheWholeStoreOnly)
{
    Ptr const b = Make(Irs::RGB, 30, 20);
    b->fill(b->rdim(), Val(IgcDtBit8Id, 1, 2, 3));
    // One column short of the store is enough for a refusal, as a single value cannot describe two
    // areas.
    EXPECT_EQ(Thrown([&] { b->fill(R(29, 20), Val(IgcDtBit8Id, 4, 5, 6)); }), SolidNo);
    EXPECT_EQ(Thrown([&] { b->fill(IgcRect(IgcXY(1, 1), IgcXY(3, 3)), Val(IgcDtBit8Id, 4, 5, 6)); }), SolidNo);
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(29, 19), out);
    // Read after both refused fills, so it also shows that they left the first colour in place.
    EXPECT_EQ(out.c(2), 3);
    // Outside the dimensions the output stays.
    IrsBufSolid keep = Val(IgcDtBit8Id, 9, 9, 9);
    b->get(IgcUnitSquare(-1, 0), keep);
    // The position equals the dimensions, one step past the last pixel in both directions.
    b->get(IgcUnitSquare(30, 20), keep);
    EXPECT_EQ(keep.c(0), 9);
    IrsBufSolid1 one = IrsBufSolid1();
    b->get(IgcUnitSquare(0, 0), one, 1);
    // The last argument of get picks the component, here the second of 1, 2, 3.
    EXPECT_EQ(one.c(), 2);

    // Alpha fills: the whole store only, and nothing at all without alpha.
    IrsBufSolid1 a = IrsBufSolid1();
    a.c() = 77;
    b->alphaFill(b->rdim(), a);
    IrsBufSolid1 got = IrsBufSolid1();
    b->alphaGet(IgcUnitSquare(5, 5), got);
    EXPECT_EQ(got.c(), 77);
    // 77 is neither 0 nor 255, so the alpha is no longer One.
    EXPECT_EQ(b->alphaValueCase(), Irs::Solid);
    EXPECT_EQ(Thrown([&] { b->alphaFill(R(1, 1), a); }), SolidNo);
    Ptr const m = Make(Irs::Matte, 2, 2);
    // The same partial rectangle that RGB refused passes here, because a type without alpha skips
    // the call before the area matters.
    m->alphaFill(R(1, 1), a);
    m->alphaSetZero();
    EXPECT_EQ(m->alphaValueCase(), Irs::One);
    // A disabled alpha is not changed by fills.
    b->alphaEnabledFlag(false);
    a.c() = 5;
    // The partial rectangle would throw if the alpha were enabled, so the missing exception shows
    // that the flag is tested first.
    b->alphaFill(R(1, 1), a);
    b->alphaGet(IgcUnitSquare(0, 0), got);
    // Reading still works while the alpha is disabled, and returns the value from before.
    EXPECT_EQ(got.c(), 77);

    // A one-bit value is read per component from the top bits.
    Ptr const bits = Make(Irs::RGB1, 2, 2);
    IrsBufSolid v = IrsBufSolid();
    // The pattern 1, 0, 1 lets the reads below tell neighbouring components apart.
    v.setInt(IgcDtBit1Id, 1, 0, 1, 0, 0);
    bits->fill(bits->rdim(), v);
    bits->get(IgcUnitSquare(1, 1), one, 2);
    EXPECT_EQ(unsigned(one.b1()), 1u);
    bits->get(IgcUnitSquare(1, 1), one, 1);
    EXPECT_EQ(unsigned(one.b1()), 0u);
}

// Direct access reaches the one stored value, whichever pixel is named, so a writer must declare
// that it accepts a solid store.
TEST(IrsBufSolidKind, DirectAccess)
{
    Ptr const b = Make(Irs::RGB, 5, 5);
    {
        // Writing without rasterizing replaces the value of the whole store.
        IrsTAccessR<IgcDtBit8Id> w(true, true);
        w.access(b.get(), b->rdim(), IgcXY(4, 4));
        // Zero increments keep a caller's loop on the same sample for all pixels.
        EXPECT_EQ(w.incs(), IgcXY(0, 0));
        w.ptr()[1] = 42;
        w.unaccess();
    }
    IrsBufSolid out = IrsBufSolid();
    // Reads a pixel other than the (4, 4) that was written, to show that the write changed the
    // whole store.
    b->get(IgcUnitSquare(0, 3), out);
    EXPECT_EQ(out.c(1), 42);
    // A rasterizing write is refused by the front end.
    EXPECT_EQ(Thrown([&] {
                  // Without the solid flag the access expects separate pixels, which this store
                  // cannot offer.
                  IrsTAccessR<IgcDtBit8Id> w;
                  w.access(b.get(), b->rdim(), IgcXY(0, 0));
              }),
              Cant);
    // A one-pixel set is refused even though fill works; the test requires an exception but leaves
    // its text open.
    EXPECT_EQ(Thrown([&] { b->set(IgcUnitSquare(0, 0), out); }).empty(), false);
}

// Unlike a raster store, a solid store recalculates its colour when the premultiplied label
// changes.
TEST(IrsBufSolidKind, Premultiplication)
{
    IrsBufSolid const colour = Val(IgcDtBit8Id, 255, 100, 0);
    IrsBufSolid const alpha = Val(IgcDtBit8Id, 128);
    Ptr const b = Make(Irs::RGBU, 7, 7, &colour, &alpha);
    b->mutatePremul(true);
    EXPECT_EQ(b->pixelTypeId(), Irs::RGB);
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(0, 0), out);
    // With alpha 128, 255 becomes 128, and 100 becomes 100 x 128 / 255 = 50.2, stored as 50.
    EXPECT_EQ(out.c(0), 128);
    EXPECT_EQ(out.c(1), 50);
    EXPECT_EQ(out.c(2), 0);

    // Unpremultiplying under zero alpha gives the map's maximum, 0.0 for
    // doubles.
    struct Case {
        PT pt;
        IrsBufSolid colour, alpha;
        double want;
    };
    // Val takes integers, so the double values are set component by component.
    IrsBufSolid dz = IrsBufSolid();
    dz.d(0) = 0.0;
    IrsBufSolid dc = IrsBufSolid();
    dc.d(0) = 0.25;
    dc.d(1) = 0.25;
    dc.d(2) = 0.25;
    Case const cases[] = {
        {Irs::RGB, Val(IgcDtBit8Id, 10, 20, 30), Val(IgcDtBit8Id, 0), 255},
        {Irs::RGB16, Val(IgcDtBit16Id, 10, 20, 30), Val(IgcDtBit16Id, 0), 65535},
        {Irs::RGBD, dc, dz, 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        Ptr const s = Make(c.pt, 2, 2, &c.colour, &c.alpha);
        // Zero alpha cannot be divided out, so the result is a fixed value per depth and does not
        // depend on the colour given.
        s->mutatePremul(false);
        s->get(IgcUnitSquare(1, 1), out);
        for (int k = 0; k < 3; ++k) {
            // Reads the component through the accessor of the store's depth; the doubles are the
            // remaining case.
            double const got = c.pt == Irs::RGB ? out.c(k) : c.pt == Irs::RGB16 ? out.s(k) : out.d(k);
            EXPECT_EQ(got, c.want) << k;
        }
    }
    // Matte cannot switch, and the negation makes sure that the call asks for a change.
    EXPECT_EQ(Thrown([] { Make(Irs::Matte, 1, 1)->mutatePremul(!IrsPixelType(Irs::Matte).isPremul()); }), Cant);
}

// Label changes affect the description of the one value. A symmetry therefore shows in the
// dimensions alone.
TEST(IrsBufSolidKind, Relabelling)
{
    Ptr const b = Make(Irs::RGB, 30, 20);
    b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR));
    EXPECT_EQ(b->dim(), IgcXY(20, 30));
    b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR2));
    // SymR2 keeps width and height in place, so the dimensions stay as the quarter turn left them.
    EXPECT_EQ(b->dim(), IgcXY(20, 30));

    Ptr const m = Make(Irs::Matte, 3, 3);
    m->mutateInvertMatte();
    EXPECT_EQ(m->pixelTypeId(), Irs::MatteInv);
    // The default matte stores 0, and under the inverted label that code reads as one.
    EXPECT_EQ(m->valueCase(), Irs::One);

    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB));
    b->mutateColorSpace(cs);
    EXPECT_EQ(b->colorSpace().get(), cs.get());
    b->mutatePun(Irs::BGR);
    EXPECT_EQ(b->pixelTypeId(), Irs::BGR);
    EXPECT_EQ(Thrown([&] { b->mutateIncs(IgcXY(3, 60)); }), Cant);
    // The store has no pixel memory to turn into a raster, so this is refused like the change of
    // increments.
    EXPECT_EQ(Thrown([&] { b->mutateRasterize(); }), Cant);
}

// Reads work as for the solid store, while writes and label changes are refused. The message
// depends on where the refusal happens.
TEST(IrsBufSolidKind, ReadOnly)
{
    IrsBufSolid const colour = Val(IgcDtBit8Id, 1, 2, 3);
    // Here the alpha is given as the one-component type, for which Create has an overload of its
    // own.
    IrsBufSolid1 alpha = IrsBufSolid1();
    alpha.c() = 128;
    IgcSmartPointer<IrsBuf_SolidReadOnly> const b =
        IrsBuf_SolidReadOnly::Create(IrsSpec(Irs::RGBU, R(4, 4), 1.0), &colour, &alpha);
    IrsBufSolid1 a = IrsBufSolid1();
    b->alphaGet(IgcUnitSquare(3, 3), a);
    EXPECT_EQ(a.c(), 128);
    {
        IrsTAccessConst<IgcDtBit8Id> r;
        r.access(b.get(), b->rdim(), IgcXY(2, 2));
        EXPECT_EQ(r.ptr()[2], 3);
        r.unaccess();
    }
    // Tries both planes with and without the solid flag, as each combination is a separate way to
    // ask for write access.
    for (bool solid : {true, false}) {
        for (bool alphaPlane : {false, true}) {
            SCOPED_TRACE(::testing::Message() << solid << alphaPlane);
            std::string const got = Thrown([&] {
                IrsTAccessR<IgcDtBit8Id> w(true, solid, alphaPlane);
                w.access(b.get(), b->rdim(), IgcXY(0, 0));
            });
            // Without the solid flag the front end refuses first.
            EXPECT_EQ(got, solid ? SolidNo : Cant);
        }
    }
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB));
    EXPECT_EQ(Thrown([&] { b->mutatePremul(true); }), Cant);
    EXPECT_EQ(Thrown([&] { b->mutateColorSpace(cs); }), Cant);
    EXPECT_EQ(Thrown([&] { b->mutatePun(Irs::BGRU); }), Cant);
    EXPECT_EQ(Thrown([&] { b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR)); }), Cant);
    // Fills and alpha writes end in the general message for calls a store does not provide, unlike
    // the label changes above.
    std::string const illegal = "Unsupported: IrsBuf: Illegal call or undefined virtual";
    EXPECT_EQ(Thrown([&] { b->fill(b->rdim(), colour); }), illegal);
    EXPECT_EQ(Thrown([&] { b->alphaFill(b->rdim(), alpha); }), illegal);
    EXPECT_EQ(Thrown([&] { b->alphaSetOne(); }), illegal);
    // A bare null would fit both pointer types that Create accepts for alpha, so the cast names
    // the overload.
    IgcSmartPointer<IrsBuf_SolidReadOnly> const m = IrsBuf_SolidReadOnly::Create(
        IrsSpec(Irs::Matte, R(1, 1), 1.0), nullptr, static_cast<IrsBufSolid const*>(nullptr));
    EXPECT_EQ(Thrown([&] { m->mutateInvertMatte(); }), "Unsupported: Matte invert on non-matte");
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(0, 0), out);
    // After all the refused calls, colour, dimensions and pixel type must be what they were at
    // creation.
    EXPECT_EQ(out.c(0), 1);
    EXPECT_EQ(b->dim(), IgcXY(4, 4));
    EXPECT_EQ(b->pixelTypeId(), Irs::RGBU);
}

TEST(IrsBufSolidKind, FromAPixelValue)
{
    // The value holds an inverted matte's colour as stored codes.
    IrsPixelValue const v(Irs::MatteInv, Val(IgcDtBit8Id, 55));
    Ptr const b = IrsBuf_Solid::Create(v, IgcRect(IgcXY(5, 5), IgcXY(8, 9)));
    // The dimensions are the differences of the corners, 8 - 5 and 9 - 5; pixel positions below
    // still count from 0.
    EXPECT_EQ(b->dim(), IgcXY(3, 4));
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(2, 3), out);
    // The stored code 55 is taken over unchanged and reads as 255 - 55 = 200. A colour passed to
    // Make is a logical value instead.
    EXPECT_EQ(out.c(0), 200);
    EXPECT_TRUE(b->colorSpace().isNull());
}

TEST(IrsBufSolidKind, Dumps)
{
    IrsBufSolid const colour = Val(IgcDtBit8Id, 1, 2, 3);
    Ptr const b = Make(Irs::RGB, 30, 20, &colour);
    std::ostringstream list;
    list << IgcSmartPointer<IrsBuf>(b);
    // A 30 x 20 store lists a single pixel, since all of them are the same.
    EXPECT_EQ(list.str(), "### IrsBuf_Solid dump:\nAll pixels:\n|  1   2   3|\n");
    std::ostringstream dump;
    b->test_asciiDump(dump, "T");
    // The dump prints all 96 bytes of the value in groups of four: the colour fills three bytes of
    // the first group, and 23 groups of zeros follow.
    std::string bytes = "1 2 3 0   ";
    for (int g = 1; g < 24; ++g)
        bytes += "0 0 0 0   ";
    // The alpha one of an 8-bit matte in all six components.
    std::string alpha;
    for (int g = 0; g < 24; ++g)
        alpha += g == 0 ? "255 255 255 255   " : g == 1 ? "255 255 0 0   " : "0 0 0 0   ";
    // No pointers appear in this dump, so the complete text can be compared.
    EXPECT_EQ(dump.str(), "\n\nASCII DUMP OF IrsBuf_Solid: T\npixelTypeD:  RGB\ndimD:  (30,20)\nsolidBufD (as bytes): " +
                              bytes + "\nsolidAlphaD (as bytes): " + alpha + "\nalphaEnabledFlag():  1\n");

    // Even with dimensions of 0 x 0 the store holds a value, and the listing below prints its
    // default 0.
    IgcSmartPointer<IrsBuf_SolidReadOnly> const r =
        IrsBuf_SolidReadOnly::Create(IrsSpec(Irs::Matte, R(0, 0), 1.0), nullptr, static_cast<IrsBufSolid const*>(nullptr));
    std::ostringstream rl;
    rl << IgcSmartPointer<IrsBuf>(r);
    EXPECT_EQ(rl.str(), "### IrsBuf_SolidReadOnly dump:\nAll pixels:\n|  0|\n");
    std::ostringstream rd;
    r->test_asciiDump(rd, "R");
    EXPECT_EQ(rd.str().rfind("\n\nASCII DUMP OF IrsBuf_SolidReadOnly: R\npixelTypeD:  Matte\n", 0), 0u);
}
