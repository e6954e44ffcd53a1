// Premultiplication and unpremultiplication of rasters in place.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_Standard.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace IrsRasTest;

namespace {

// Checks premultiplication and unpremultiplication in place against samples worked out by hand or
// by plain integer formulas. A test builds a store, either a standard one or a TestStore whose
// bytes can be compared whole, sets colour and alpha, calls premul or unpremul through Apply, and
// reads the samples back. Tables run the same steps over many pixel types, because Solid and
// SampleOf hide the sample width behind double. Where a test depends on colour or alpha being
// solid or a raster, it sets that state or asserts it before the call, since the result for a zero
// alpha differs between these situations.
IgcSmartPointer<IrsBuf> Standard(Irs::PixelTypeId pt, IgcXY dim, bool raster = true)
{
    IrsPixelType const t(pt);
    // Zero increments make every pixel address the same stored pixel, which is how the tests get a
    // solid colour in a standard store.
    IgcXY const incs = raster ? IrsBuf::NormalIncs(t, dim) : IgcXY(0, 0);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), incs, nullptr);
}

// Samples 0 to 5 all v, in data type dt.
IrsBufSolid Solid(IgcDataTypeId dt, double v)
{
    // Value-initialized, so whatever the loop does not set is zero.
    IrsBufSolid s = IrsBufSolid();
    for (int k = 0; k < 6; ++k) {
        switch (dt) {
        case IgcDtBit1Id: s.b1(k) = unsigned(v); break;
        case IgcDtBit2Id: s.b2(k) = unsigned(v); break;
        case IgcDtBit4Id: s.b4(k) = unsigned(v); break;
        case IgcDtBit8Id: s.c(k) = IgcUChar(v); break;
        case IgcDtBit16Id: s.s(k) = IgcUShort(v); break;
        // Any other data type is written as double, so the tables may use only types whose samples
        // are one of these six kinds.
        default: s.d(k) = v; break;
        }
    }
    return s;
}

// Reads a sample back as double, the inverse of Solid. Integer samples up to 65535 are exact in a
// double, so EXPECT_DOUBLE_EQ on them still tells neighbouring values apart.
double SampleOf(IrsBufSolid const& s, IgcDataTypeId dt, int k)
{
    switch (dt) {
    case IgcDtBit1Id: return s.b1(k);
    case IgcDtBit2Id: return s.b2(k);
    case IgcDtBit4Id: return s.b4(k);
    case IgcDtBit8Id: return s.c(k);
    case IgcDtBit16Id: return s.s(k);
    default: return s.d(k);
    }
}

enum Op { Mul, Div };

// Changes the store behind r, not a copy, so callers inspect the same buffer afterwards.
void Apply(IrsRas const& r, Op op)
{
    if (op == Mul)
        r.premul();
    else
        r.unpremul();
}

// Independent forms of the per-sample rules.
unsigned MulN(unsigned s, unsigned a, unsigned max) { return (s * a + (max - 1) / 2) / max; }
// Rounds to nearest and stops at max: 100 under 128 is (25500 + 64) / 128 = 199, and 200 under 100
// is 255. The test s < a also keeps a zero alpha away from the division and yields max, so callers
// that expect zero there must test for a == 0 first.
unsigned DivN(unsigned s, unsigned a, unsigned max) { return s < a ? (max * s + a / 2) / a : max; }

}  // namespace

// One table over the maps: a raster colour under one alpha everywhere (the
// single-alpha rectangle path), so a zero alpha gives the colour zero.
TEST(IrsRasPremul, RectangleTableOverMaps)
{
    // Integer rows follow MulN and DivN with max taken from the sample width: for BW4U, (10 * 6 +
    // 7) / 15 = 4. The CMYK228 rows fit the same rule once 28 is taken off the sample and added
    // back: 228 under 128 is 200 * 128 / 255 = 100, plus 28, and a zero alpha leaves 28. Doubles
    // are not limited to 1, so 0.6 / 0.5 stays 1.2.
    struct Case {
        Irs::PixelTypeId pt;
        Op op;
        double s, a, expect;
    } const cases[] = {
        {Irs::BWU, Mul, 200, 128, 100},
        {Irs::BW, Div, 100, 128, 199},
        {Irs::BW, Div, 200, 100, 255},
        {Irs::BW, Div, 200, 255, 200},  // alpha one: nothing to do
        {Irs::BWU, Mul, 77, 0, 0},
        {Irs::BW, Div, 77, 0, 0},
        {Irs::RGBU, Mul, 200, 128, 100},
        {Irs::xRGBU, Mul, 200, 128, 100},  // the pad too
        {Irs::BW16U, Mul, 40000, 30000, 18311},
        {Irs::BW16, Div, 18311, 30000, 40000},
        {Irs::BW16, Div, 500, 0, 0},
        {Irs::CMYK228U, Mul, 228, 128, 128},
        {Irs::CMYK228U, Mul, 150, 0, 28},
        {Irs::CMYK228, Div, 228, 255, 228},
        {Irs::CMYK228, Div, 228, 100, 255},
        {Irs::CMYK228, Div, 128, 128, 227},
        {Irs::CMYK228, Div, 150, 0, 28},
        {Irs::BWDU, Mul, 0.6, 0.5, 0.3},
        {Irs::BWD, Div, 0.6, 0.5, 1.2},
        {Irs::BWD, Div, 0.6, 0.0, 0.0},
        {Irs::BW1U, Mul, 1, 0, 0},
        {Irs::BW1, Div, 1, 0, 0},
        {Irs::BW2U, Mul, 2, 2, 1},
        {Irs::BW2, Div, 1, 2, 2},
        {Irs::BW4U, Mul, 10, 6, 4},
        {Irs::BW4, Div, 5, 10, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << (c.op == Mul ? " * " : " / ") << c.a);
        IrsPixelType const pt(c.pt);
        IgcDataTypeId const dt = pt.datatype();
        IgcSmartPointer<IrsBuf> const b = Standard(c.pt, IgcXY(3, 2));
        IrsRas const r(b);
        r.fill(r.rect(), Solid(dt, c.s));
        b->alphaFill(b->rdim(), Solid(dt, c.a));
        Apply(r, c.op);
        // The first and the last pixel of the 3 x 2 store, so a loop that stops a row or a column
        // short is noticed.
        for (IgcUnitSquare p : {IgcUnitSquare(0, 0), IgcUnitSquare(2, 1)}) {
            IrsBufSolid got = IrsBufSolid();
            b->get(p, got);
            for (int k = 0; k < pt.numComps(); ++k)
                EXPECT_DOUBLE_EQ(SampleOf(got, dt, k), c.expect) << "component " << k;
        }
        EXPECT_EQ(b->pixelType(), c.pt);  // the type is the caller's to switch
    }
}

// The lone pixel of a solid colour under a solid alpha divides a zero alpha
// to the maximum (0.0 for doubles), and honours an inverted alpha type.
TEST(IrsRasPremul, SinglePixelTable)
{
    // Rows with MatteInv store the complement of the coverage: a stored 127 counts as 128, and 100
    // under 128 divides to 199. Unlike the rectangle table, 77 under a zero alpha gives 255 here,
    // not 0.
    struct Case {
        Irs::PixelTypeId pt;
        Op op;
        double s, a, expect;
        Irs::PixelTypeId alphaType = Irs::NoPixelTypeId;
    } const cases[] = {
        {Irs::BWU, Mul, 200, 128, 100},
        {Irs::BW, Div, 100, 128, 199},
        {Irs::BW, Div, 77, 0, 255},
        {Irs::BW16, Div, 5, 0, 65535},
        {Irs::CMYK228, Div, 150, 0, 255},
        {Irs::BWD, Div, 0.6, 0.0, 0.0},
        {Irs::BW1, Div, 0, 0, 1},
        {Irs::BW2, Div, 1, 0, 3},
        {Irs::BW4, Div, 1, 0, 15},
        {Irs::BWU, Mul, 200, 0, 200, Irs::MatteInv},    // stored 0: full
        {Irs::BWU, Mul, 200, 255, 0, Irs::MatteInv},    // stored 255: none
        {Irs::BW, Div, 100, 127, 199, Irs::MatteInv},   // coverage 128
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << (c.op == Mul ? " * " : " / ") << c.a);
        IrsPixelType const pt(c.pt);
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(4, 4), IgcXY(0, 0)));
        // Both value cases must be solid for the call to treat the store as one pixel. With zero
        // increments, setting pixel (0, 0) sets all 16.
        t->vc = Irs::Solid;
        t->avc = Irs::Solid;
        t->alphaType = c.alphaType;
        for (int k = 0; k < pt.numComps(); ++k)
            t->colour.set(0, 0, k, c.s);
        t->alpha.set(0, 0, 0, c.a);
        Apply(IrsRas(IgcSmartPointer<IrsBuf>(t)), c.op);
        for (int k = 0; k < pt.numComps(); ++k)
            EXPECT_DOUBLE_EQ(t->colour.get(0, 0, k), c.expect) << "component " << k;
        EXPECT_EQ(t->vc, Irs::Solid);  // changed where it is, not rasterized
    }

    // The standard store's one shared pixel, with a per-component alpha
    // whose first component is zero.
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB3A, IgcXY(3, 3), false);
    IrsRas const r(b);
    r.fill(50, 50, 50, 0, 0);
    IrsBufSolid a = IrsBufSolid();
    // Three alphas reach three outcomes from the colour 50: zero alpha gives 255, 100 gives (12750
    // + 50) / 100 = 128, and 255 leaves 50.
    a.setInt(IgcDtBit8Id, 0, 100, 255, 0, 0);
    b->alphaFill(b->rdim(), a);
    // If the alpha were a raster here, a zero alpha would be expected to give 0, and the 255 below
    // would be wrong.
    ASSERT_EQ(b->alphaValueCase(), Irs::Solid);
    r.unpremul();
    // The increments are still zero, so the division was done on the shared pixel and reading any
    // pixel, such as (2, 2), shows it.
    EXPECT_EQ(b->incs(), IgcXY(0, 0));
    IrsBufSolid got = IrsBufSolid();
    b->get(IgcUnitSquare(2, 2), got);
    EXPECT_EQ(got.c(0), 255);
    EXPECT_EQ(got.c(1), 128);
    EXPECT_EQ(got.c(2), 50);
}

// Every pair of 8-bit colour and alpha, against the rule written out.
TEST(IrsRasPremul, AllNormal8PairsUnderARasterAlpha)
{
    for (Op op : {Mul, Div}) {
        SCOPED_TRACE(op == Mul ? "premul" : "unpremul");
        // One pixel for each pair: x is the colour and y the alpha, both 0 to 255.
        IgcSmartPointer<IrsBuf> const b = Standard(op == Mul ? Irs::BWU : Irs::BW, IgcXY(256, 256));
        IrsRas const r(b);
        IrsRas const a = r.alphaBuf();
        ASSERT_TRUE(a.hasBuf());
        {
            // The inner block ends the lives of the writing accessors before the operation runs on
            // the same samples.
            IrsTAccessR<IgcDtBit8Id> c;
            IrsTAccessR<IgcDtBit8Id> al;
            c.access(b.get(), b->rdim(), IgcXY(0, 0));
            al.access(a.bufRawConst(), b->rdim(), IgcXY(0, 0));
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    // Samples are found through the accessor's own increments, so the test does
                    // not assume how the rows are laid out.
                    c.ptr()[x * c.incs().x + y * c.incs().y] = IgcUChar(x);
                    al.ptr()[x * al.incs().x + y * al.incs().y] = IgcUChar(y);
                }
        }
        // Guards the purpose of the test: the alpha has to vary from pixel to pixel.
        ASSERT_EQ(b->alphaValueCase(), Irs::Raster);
        Apply(r, op);
        IrsTAccessConst<IgcDtBit8Id> c;
        c.access(b.get(), b->rdim(), IgcXY(0, 0));
        int bad = 0;
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                // Under a raster alpha, dividing by zero alpha gives 0, while DivN alone would
                // give 255.
                unsigned const want = op == Mul ? MulN(x, y, 255) : (y == 0 ? 0 : DivN(x, y, 255));
                unsigned const got = c.ptr()[x * c.incs().x + y * c.incs().y];
                // Reports at most five of the 65536 pairs; the counter moves only on a mismatch.
                if (got != want && bad++ < 5)
                    ADD_FAILURE() << "s " << x << " a " << y << ": " << got << " not " << want;
            }
    }
}

// 16-bit products by multiply and shift, against the exact division.
TEST(IrsRasPremul, Normal16ProductsAreExact)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::BW16U, IgcXY(256, 256));
    IrsRas const r(b);
    IrsRas const a = r.alphaBuf();
    // Gives 255 distinct rising values for x from 0 to 254, for example sv(1) = 257 + 7 = 264 and
    // sv(254) = 65278 + 236 = 65514. At 255 it would be 65778, beyond 16 bits, so the callers put
    // 65535 there instead.
    auto sv = [](unsigned x) { return x * 257u + (x * 7u) % 257u; };  // spread over the range
    {
        IrsTAccessR<IgcDtBit16Id> c;
        IrsTAccessR<IgcDtBit16Id> al;
        c.access(b.get(), b->rdim(), IgcXY(0, 0));
        al.access(a.bufRawConst(), b->rdim(), IgcXY(0, 0));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                c.ptr()[x * c.incs().x + y * c.incs().y] = IgcUShort(x == 255 ? 65535 : sv(x));
                // Alpha falls as y grows, from 65514 in row 0 to 0 in row 254, and row 255 is full
                // alpha.
                al.ptr()[x * al.incs().x + y * al.incs().y] = IgcUShort(y == 255 ? 65535 : sv(254 - y));
            }
    }
    r.premul();
    IrsTAccessConst<IgcDtBit16Id> c;
    IrsTAccessConst<IgcDtBit16Id> al;
    c.access(b.get(), b->rdim(), IgcXY(0, 0));
    int bad = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            // The inputs are computed again from the coordinates, because premul has overwritten
            // the colour samples. These two formulas must match the ones used for filling.
            uint64_t const s = x == 255 ? 65535 : sv(x);
            uint64_t const av = y == 255 ? 65535 : sv(254 - y);
            uint64_t const want = (s * av + 32767) / 65535;
            unsigned const got = c.ptr()[x * c.incs().x + y * c.incs().y];
            if (got != want && bad++ < 5)
                ADD_FAILURE() << s << " * " << av << ": " << got << " not " << want;
        }
}

// Each colour component is paired with its own alpha: 200 under 100 is 78, under 200 is 157 and
// under 0 is 0. The colour is a raster here, so dividing by a zero alpha gives 0, where the solid
// pixel above gives 255.
TEST(IrsRasPremul, PerComponentAlpha)
{
    struct Case {
        Irs::PixelTypeId pt;
        Op op;
        int s;
        int alpha[3];
        int expect[3];
    } const cases[] = {
        {Irs::RGB3AU, Mul, 200, {100, 200, 0}, {78, 157, 0}},
        {Irs::RGB3A, Div, 50, {100, 0, 255}, {128, 0, 50}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<IrsBuf> const b = Standard(c.pt, IgcXY(2, 2));
        IrsRas const r(b);
        r.fill(c.s, c.s, c.s, 0, 0);
        IrsBufSolid a = IrsBufSolid();
        a.setInt(IgcDtBit8Id, c.alpha[0], c.alpha[1], c.alpha[2], 0, 0);
        b->alphaFill(b->rdim(), a);
        // Ensures the store really holds three alpha components; with a single one the three
        // results could not differ.
        ASSERT_EQ(b->alphaNumComps(), 3);
        Apply(r, c.op);
        IrsBufSolid got = IrsBufSolid();
        b->get(IgcUnitSquare(1, 1), got);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got.c(k), c.expect[k]) << "component " << k;
    }
}

TEST(IrsRasPremul, InvertedAlphaPlane)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::BWU, IgcXY(3, 1));
    IgcSmartPointer<IrsBuf> const plane = Standard(Irs::MatteInv, IgcXY(3, 1));
    IrsRas const r(b);
    r.alphaBuf(IrsRas(plane));
    {
        // The samples are written after the plane was attached to b, so the expected values hold
        // only if b uses the plane's own samples and not an earlier copy.
        IrsTAccessR<IgcDtBit8Id> al;
        al.access(plane.get(), plane->rdim(), IgcXY(0, 0));
        al.ptr()[0] = 0;    // full
        al.ptr()[1] = 255;  // none
        al.ptr()[2] = 127;  // 128
    }
    r.fill(200, 0, 0, 0, 0);
    ASSERT_TRUE(b->alphaIsInverted());
    r.premul();
    // Stored 0, 255 and 127 mean coverages 255, 0 and 128, and 200 under these is 200, 0 and 100.
    int const want[] = {200, 0, 100};
    for (int x = 0; x < 3; ++x) {
        IrsBufSolid got = IrsBufSolid();
        b->get(IgcUnitSquare(x, 0), got);
        EXPECT_EQ(got.c(0), want[x]) << x;
    }
}

TEST(IrsRasPremul, SolidColourUnderRasterAlphaBecomesARaster)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::BWU, IgcXY(2, 1), false);
    IrsRas const r(b);
    r.fill(200, 0, 0, 0, 0);
    // Covers pixel 0 only. Pixel 1 keeps full alpha, so the two products, 100 and 200, no longer
    // fit in one shared pixel.
    r.alphaFill(IgcRect(IgcXY(0, 0), IgcXY(1, 1)), 128);
    ASSERT_EQ(b->incs(), IgcXY(0, 0));
    ASSERT_EQ(b->alphaValueCase(), Irs::Raster);
    r.premul();
    EXPECT_EQ(b->valueCase(), Irs::Raster);
    IrsBufSolid got = IrsBufSolid();
    b->get(IgcUnitSquare(0, 0), got);
    EXPECT_EQ(got.c(0), 100);
    b->get(IgcUnitSquare(1, 0), got);
    EXPECT_EQ(got.c(0), 200);
}

TEST(IrsRasPremul, NothingToDo)
{
    // Wrong direction, full alpha, an empty rectangle.
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        Op op;
        Irs::ValueCase avc;
        IgcRect rect;
    } const cases[] = {
        {"premul of premultiplied", Irs::RGB, Mul, Irs::Raster, IgcRect(IgcXY(0, 0), IgcXY(3, 2))},
        {"unpremul of unpremultiplied", Irs::RGBU, Div, Irs::Raster, IgcRect(IgcXY(0, 0), IgcXY(3, 2))},
        {"unpremul of an index", Irs::Index, Div, Irs::Raster, IgcRect(IgcXY(0, 0), IgcXY(3, 2))},
        {"generic", Irs::GenericThree, Mul, Irs::Raster, IgcRect(IgcXY(0, 0), IgcXY(3, 2))},
        {"alpha one", Irs::RGBU, Mul, Irs::One, IgcRect(IgcXY(0, 0), IgcXY(3, 2))},
        {"empty rect", Irs::RGBU, Mul, Irs::Raster, IgcRect(IgcXY(1, 1), IgcXY(1, 2))},
        {"outside the store", Irs::RGBU, Mul, Irs::Raster, IgcRect(IgcXY(5, 0), IgcXY(9, 2))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(3, 2), IgcXY(4, 13), 0x5a));
        t->avc = c.avc;
        std::vector<unsigned char> const before = t->colour.bytes;
        // Braces are needed: with parentheses this line would declare a function taking a
        // parameter named t.
        IrsRas r{IgcSmartPointer<IrsBuf>(t)};
        r.rect(c.rect);
        Apply(r, c.op);
        EXPECT_EQ(t->colour.bytes, before);
    }
}

TEST(IrsRasPremul, UnhandledMapsFailUnchanged)
{
    // The direction matters: premul of an Index raster must fail, while unpremul of one does
    // nothing, as the test above shows.
    struct Case {
        Irs::PixelTypeId pt;
        Op op;
    } const cases[] = {{Irs::RGBFU, Mul}, {Irs::RGBF, Div}, {Irs::Index, Mul}, {Irs::RGBCU, Mul}};
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(2, 2), IgcXY(4, 8), 0x3c));
        std::vector<unsigned char> const before = t->colour.bytes;
        // The refusal has to come before the first sample is written, since the bytes are compared
        // afterwards.
        EXPECT_EQ(Refusal([&] { Apply(IrsRas(IgcSmartPointer<IrsBuf>(t)), c.op); }), "Unexpected Irs::Map");
        EXPECT_EQ(t->colour.bytes, before);
    }
}

// A handle reaching past the store changes the store's pixels only.
TEST(IrsRasPremul, ClippedToTheStore)
{
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::RGBU, IgcXY(2, 2), IgcXY(3, 6), 0xee));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            t->alpha.set(x, y, 0, 128);
            for (int k = 0; k < 3; ++k)
                t->colour.set(x, y, k, 200);
        }
    // A copy of the whole plane, so bytes that belong to no sample take part in the comparison
    // too.
    Plane want = t->colour;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                want.set(x, y, k, 100);
    IrsRas r{IgcSmartPointer<IrsBuf>(t)};
    r.rect(IgcRect(IgcXY(-3, -3), IgcXY(10, 10)));
    r.premul();
    EXPECT_EQ(t->colour.bytes, want.bytes);
}

// Packed samples: rows and pixels at negative increments that are not
// multiples of a byte; every bit outside the samples keeps its sentinel.
TEST(IrsRasPremul, SubByteSamplesWithNegativeIncrements)
{
    struct Case {
        Irs::PixelTypeId pt;
        Op op;
        IgcXY incs;
    } const cases[] = {
        {Irs::BW1U, Mul, IgcXY(-1, -5)}, {Irs::BW1, Div, IgcXY(-2, 7)},  {Irs::BW2U, Mul, IgcXY(-1, -7)},
        {Irs::BW2, Div, IgcXY(3, -11)},  {Irs::BW4U, Mul, IgcXY(-1, -5)}, {Irs::BW4, Div, IgcXY(-3, 13)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " incs " << c.incs);
        IrsPixelType const pt(c.pt);
        // The largest sample value: 1, 3 or 15 for depths 1, 2 and 4.
        unsigned const max = (1u << pt.depth()) - 1;
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(4, 3), c.incs, 0xa5));
        // Copied before the samples are set, so bits between and around them hold the fill pattern
        // in both planes.
        Plane want = t->colour;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Mixes sample and alpha values over the range, zero included. For BW4 at (3, 2),
                // s is 21 % 16 = 5 and a is 23 % 16 = 7, which divides to (75 + 3) / 7 = 11.
                unsigned const s = unsigned(x * 5 + y * 3) % (max + 1);
                unsigned const a = unsigned(x * 7 + y) % (max + 1);
                t->colour.set(x, y, 0, s);
                t->alpha.set(x, y, 0, a);
                unsigned const w = c.op == Mul ? MulN(s, a, max) : (a == 0 ? 0 : DivN(s, a, max));
                want.set(x, y, 0, w);
            }
        // The alpha plane is only an input and must come back bit for bit.
        std::vector<unsigned char> const alphaBefore = t->alpha.bytes;
        Apply(IrsRas(IgcSmartPointer<IrsBuf>(t)), c.op);
        EXPECT_EQ(t->colour.bytes, want.bytes);
        EXPECT_EQ(t->alpha.bytes, alphaBefore);
    }
}
