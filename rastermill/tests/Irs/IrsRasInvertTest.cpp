// Inversion of a rectangle of a raster in place.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_Standard.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <vector>

using namespace IrsRasTest;

namespace {

// With raster false the zero increments ask for a store that holds one value for all its pixels;
// SolidColours relies on that and checks that the store still reports Irs::Solid after an
// inversion.
IgcSmartPointer<IrsBuf> Standard(Irs::PixelTypeId pt, IgcXY dim, bool raster = true)
{
    IrsPixelType const t(pt);
    IgcXY const incs = raster ? IrsBuf::NormalIncs(t, dim) : IgcXY(0, 0);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), incs, nullptr);
}

// Independent forms of the premultiplied inverse: divide, invert, multiply.
unsigned Premul8(unsigned s, unsigned a)
{
    // The test s < a does two jobs: it caps the quotient at 255 for samples above their alpha, and
    // it keeps a = 0 away from the division, since no unsigned s is below 0. For s = 1 and a = 3,
    // u is (255 + 1) / 3 = 85, and (170 * 3 + 127) / 255 gives 2, which is a - s.
    unsigned const u = s < a ? (255 * s + a / 2) / a : 255;
    return ((255 - u) * a + 127) / 255;
}

}  // namespace

// One pixel of each case, as a raster under a raster alpha plane (alpha in
// the second value), the samples as stored.
TEST(IrsRasInvert, TableOverMapsAndPremultiplication)
{
    // Samples and alpha are given as stored, so the full value follows the type: 255 for 8 bits,
    // 65535 for 16, 15 for 4, 1.0 for doubles. The DS228 rows mirror about 128 (28 becomes 228),
    // with 0 ending at 255 because 256 does not fit. Index rows invert the number within its
    // depth: 3 becomes 252 in 8 bits and 12 in 4.
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        std::vector<double> colour;
        double alpha;  // < 0: no alpha plane
        std::vector<double> expect;
    } const cases[] = {
        {"Normal8 plain", Irs::RGBU, {0, 100, 255}, 77, {255, 155, 0}},
        {"Normal8 premultiplied", Irs::RGB, {100, 50, 200}, 200, {100, 150, 0}},
        {"Normal8 premultiplied, zero alpha", Irs::RGB, {0, 0, 0}, 0, {0, 0, 0}},
        {"Normal16 premultiplied", Irs::BW16, {1000}, 2000, {1000}},
        {"Normal16 plain", Irs::RGB16U, {0, 1000, 65535}, 5, {65535, 64535, 0}},
        {"DS228 plain", Irs::CMYK228U, {28, 228, 128, 0}, 77, {228, 28, 128, 255}},
        {"DS228 premultiplied, alpha one", Irs::CMYK228, {128, 28, 228, 0}, -1, {128, 228, 28, 255}},
        {"double premultiplied", Irs::BWD, {0.2}, 0.5, {0.3}},
        {"double premultiplied, zero alpha", Irs::BWD, {0.4}, 0.0, {0.0}},
        {"double plain", Irs::RGBDU, {0.25, 1.0, 0.0}, 0.5, {0.75, 0.0, 1.0}},
        {"Normal1 premultiplied, alpha 1", Irs::BW1, {1}, 1, {0}},
        {"Normal1 premultiplied, alpha 1 again", Irs::BW1, {0}, 1, {1}},
        {"Normal1 premultiplied, alpha 0", Irs::BW1, {1}, 0, {0}},
        {"Normal2 premultiplied", Irs::BW2, {1}, 2, {1}},
        {"Normal4 plain", Irs::CMYK4U, {0, 5, 10, 15}, 3, {15, 10, 5, 0}},
        {"Normal4 premultiplied", Irs::BW4, {3}, 12, {9}},
        {"index", Irs::Index, {3}, -1, {252}},
        {"index 4 bits", Irs::Index4, {3}, -1, {12}},
        {"xRGB pad", Irs::xRGBU, {10, 20, 30, 40}, 9, {245, 235, 225, 215}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsPixelType const pt(c.pt);
        // The pixel of the case at (0, 0); at (1, 0) an opaque pixel keeps
        // the alpha plane a raster.
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(2, 1), IgcXY(pt.numComps(), 2 * pt.numComps()), 0x66));
        for (int k = 0; k < pt.numComps(); ++k)
            t->colour.set(0, 0, k, c.colour[size_t(k)]);
        // A negative alpha in the table means the store reports its alpha as one throughout, so no
        // sample of the alpha plane is set for the case.
        if (c.alpha < 0) {
            t->avc = Irs::One;
        } else {
            t->alpha.set(0, 0, 0, c.alpha);
            // The opaque value is full scale for the depth: (1 << 8) - 1 = 255 for 8 bits, 1 for a
            // single bit. Doubles have no such code and take 1.0.
            t->alpha.set(1, 0, 0, pt.map() == Irs::MapDouble ? 1.0 : double((1 << pt.depth()) - 1));
        }
        // The whole plane is compared afterwards, so a write to the alpha of the neighbouring
        // pixel would show as well.
        std::vector<unsigned char> const alphaBefore = t->alpha.bytes;
        IrsRas r{IgcSmartPointer<IrsBuf>(t)};
        // Moving the handle makes (-4, 6) the name of store pixel (0, 0). The one-pixel rect below
        // therefore hits the case's pixel only if invert maps handle coordinates to the store's.
        r.pos(IgcXY(-4, 6));
        r.invert(IgcRect(IgcXY(-4, 6), IgcXY(-3, 7)));
        for (int k = 0; k < pt.numComps(); ++k)
            EXPECT_DOUBLE_EQ(t->colour.get(0, 0, k), c.expect[size_t(k)]) << "component " << k;
        EXPECT_EQ(t->alpha.bytes, alphaBefore);
    }
}

// Every valid premultiplied 8-bit pair against the rule written out, through
// the standard store.
TEST(IrsRasInvert, AllPremultipliedNormal8Pairs)
{
    // The column is the sample and the row is the alpha, so one 256 x 256 store holds all pairs.
    // Those with s > a are included: there Premul8 has u = 255 and expects 0.
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::BW, IgcXY(256, 256));
    IrsRas const r(b);
    IrsRas const a = r.alphaBuf();
    {
        // The inner block ends the lifetime of the writing accessors before invert works on the
        // same memory.
        IrsTAccessR<IgcDtBit8Id> c;
        IrsTAccessR<IgcDtBit8Id> al;
        c.access(b.get(), b->rdim(), IgcXY(0, 0));
        al.access(a.bufRawConst(), b->rdim(), IgcXY(0, 0));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Colour and alpha are each addressed by their own increments, so the loop does
                // not depend on how the store lays out either plane.
                c.ptr()[x * c.incs().x + y * c.incs().y] = IgcUChar(x);
                al.ptr()[x * al.incs().x + y * al.incs().y] = IgcUChar(y);
            }
    }
    r.invert(r.rect());
    IrsTAccessConst<IgcDtBit8Id> c;
    IrsTAccessConst<IgcDtBit8Id> al;
    c.access(b.get(), b->rdim(), IgcXY(0, 0));
    al.access(a.bufRawConst(), b->rdim(), IgcXY(0, 0));
    // Both checks share this counter. It is reached only after a mismatch, because && stops early,
    // so a broken inversion prints five failures instead of up to 131072.
    int bad = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            unsigned const got = c.ptr()[x * c.incs().x + y * c.incs().y];
            if (got != Premul8(x, y) && bad++ < 5)
                ADD_FAILURE() << "s " << x << " a " << y << ": " << got << " not " << Premul8(x, y);
            if (al.ptr()[x * al.incs().x + y * al.incs().y] != y && bad++ < 5)
                ADD_FAILURE() << "alpha changed at a " << y;
        }
    // Valid premultiplied values invert to a - s up to rounding.
    EXPECT_EQ(Premul8(100, 200), 100u);
    // Here u = (255 * 50 + 100) / 200 = 64, and (191 * 200 + 127) / 255 = 150.
    EXPECT_EQ(Premul8(50, 200), 150u);
}

// When the store gives one alpha case for the whole raster, no alpha sample is read. Zero leaves
// the colour at 40, unlike the per-pixel zero alpha of the table, which turns a double 0.4 into 0.
// One gives the plain inverse, 255 - 40 = 215.
TEST(IrsRasInvert, AlphaValueCasesOfPremultipliedRasters)
{
    struct Case {
        Irs::ValueCase avc;
        int expect;
    } const cases[] = {{Irs::Zero, 40}, {Irs::One, 215}};
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.avc));
        IgcSmartPointer<TestStore> const t(new TestStore(Irs::RGB, IgcXY(1, 1), IgcXY(3, 3)));
        t->avc = c.avc;
        for (int k = 0; k < 3; ++k)
            t->colour.set(0, 0, k, 40);
        IrsRas const r{IgcSmartPointer<IrsBuf>(t)};
        r.invert(r.rect());
        EXPECT_EQ(t->colour.get(0, 0, 2), c.expect);
    }
}

TEST(IrsRasInvert, StandardRasters)
{
    // 8-bit RGB, unpremultiplied, under an alpha plane that stays as it was.
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGBU, IgcXY(3, 2));
    IrsRas const r(b);
    r.fill(0, 100, 255, 0, 0);
    // One pixel gets a different alpha, so the plane is in use while the type, being
    // unpremultiplied, must ignore it: the inverse of 100 is 155 whatever the alpha.
    r.alphaFill(IgcRect(IgcXY(0, 0), IgcXY(1, 1)), 77);
    // The rect leaves out column 0, so pixel (0, 0) can show that nothing outside it changes.
    r.invert(IgcRect(IgcXY(1, 0), IgcXY(3, 2)));
    IrsBufSolid got = IrsBufSolid();
    b->get(IgcUnitSquare(2, 1), got);
    EXPECT_EQ(got.c(0), 255);
    EXPECT_EQ(got.c(1), 155);
    EXPECT_EQ(got.c(2), 0);
    b->get(IgcUnitSquare(0, 0), got);  // outside the rect
    EXPECT_EQ(got.c(1), 100);
    IrsBufSolid al = IrsBufSolid();
    b->alphaGet(IgcUnitSquare(0, 0), al);
    EXPECT_EQ(al.c(0), 77);

    // An index: the number inverts, the colour map stays.
    IgcSmartPointer<IrsBuf> const idx = Standard(Irs::Index, IgcXY(2, 1));
    // The map has 256 entries, one for each number an 8-bit index can hold, so the inverted index
    // 252 still names an entry.
    IgcSmartPointer<IrsBuf> const map = Standard(Irs::RGB, IgcXY(256, 1));
    IrsRas const ir(idx);
    ir.cmap(IrsRas(map));
    ir.fill(3, 0, 0, 0, 0);
    ir.invert(ir.rect());
    IrsTAccessConst<IgcDtBit8Id> c;
    c.access(idx.get(), idx->rdim(), IgcXY(0, 0));
    EXPECT_EQ(c.ptr()[0], 252);
    EXPECT_EQ(c.ptr()[c.incs().x], 252);
    c.unaccess();
    // The map must be the same store object, not just an equal one: inverting an index never
    // replaces its colours.
    EXPECT_EQ(ir.cmap().bufRawConst(), map.get());
}

// A solid colour is refilled with the inverse of the value at the rect's
// corner.
TEST(IrsRasInvert, SolidColours)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGBU, IgcXY(4, 4), false);
    IrsRas r(b);
    r.fill(10, 20, 30, 0, 0);
    // The rect now starts at (2, 2) in handle coordinates, while the store still starts at (0, 0).
    // The get below goes to the store directly, so its (3, 3) is a store coordinate.
    r.pos(IgcXY(2, 2));
    r.invert(r.rect());
    // The inversion must keep the store solid; turning it into a raster to invert pixels one by
    // one would fail here.
    EXPECT_EQ(b->valueCase(), Irs::Solid);
    IrsBufSolid got = IrsBufSolid();
    b->get(IgcUnitSquare(3, 3), got);
    EXPECT_EQ(got.c(0), 245);
    EXPECT_EQ(got.c(1), 235);
    EXPECT_EQ(got.c(2), 225);

    // A premultiplied solid inverts unmultiplied under its alpha.
    IgcSmartPointer<IrsBuf> const p = Standard(Irs::BW, IgcXY(2, 2), false);
    IrsRas const pr(p);
    pr.fill(50, 0, 0, 0, 0);
    pr.alphaFill(pr.rect(), 200);
    pr.invert(pr.rect());
    p->get(IgcUnitSquare(1, 1), got);
    // The alpha counts for a solid too: 50 under 200 gives 200 - 50 = 150, where a plain inverse
    // would give 205.
    EXPECT_EQ(got.c(0), 150);

    // A float solid goes through its pixel value: the store is handed 1 - s.
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::RGBFU, IgcXY(2, 2), IgcXY(0, 0)));
    // The store is told to call itself solid, and its zero increments make every pixel share the
    // samples set at (0, 0).
    t->vc = Irs::Solid;
    t->colour.set(0, 0, 0, 0.25);
    t->colour.set(0, 0, 1, 1.0);
    t->colour.set(0, 0, 2, 0.0);
    IrsRas const fr{IgcSmartPointer<IrsBuf>(t)};
    fr.invert(fr.rect());
    // One fill over the whole rect is expected, so the result reaches the store as a value and not
    // through its pixel memory.
    EXPECT_EQ(t->fills, 1);
    EXPECT_EQ(t->fillRect, fr.rect());
    EXPECT_EQ(t->fillValue.f(0), 0.75f);
    EXPECT_EQ(t->fillValue.f(1), 0.0f);
    EXPECT_EQ(t->fillValue.f(2), 1.0f);
}

// Float and RGBC rasters are refused, although a solid float store is accepted in SolidColours:
// the refusal concerns the pixel loop, not the type as such.
TEST(IrsRasInvert, RefusalsAndNothingToDo)
{
    for (Irs::PixelTypeId pt : {Irs::RGBFU, Irs::RGBC}) {
        SCOPED_TRACE(Irs::Str(pt));
        IgcSmartPointer<TestStore> const t(new TestStore(pt, IgcXY(2, 2), IgcXY(3, 6), 0x11));
        std::vector<unsigned char> const before = t->colour.bytes;
        IrsRas const r{IgcSmartPointer<IrsBuf>(t)};
        EXPECT_EQ(Refusal([&] { r.invert(r.rect()); }), "Unexpected Irs::Map");
        // An empty rect is refused as well, so the type is checked before the rect is found to
        // hold no pixels.
        EXPECT_EQ(Refusal([&] { r.invert(IgcRect()); }), "Unexpected Irs::Map");
        EXPECT_EQ(t->colour.bytes, before);
    }
    // The rects have no width, no height, and no pixel in common with the 2 x 2 store. None may
    // throw or change a byte.
    for (IgcRect const& rect : {IgcRect(IgcXY(1, 0), IgcXY(1, 2)), IgcRect(IgcXY(0, 1), IgcXY(2, 1)),
                                IgcRect(IgcXY(7, 7), IgcXY(9, 9))}) {
        SCOPED_TRACE(testing::Message() << rect);
        IgcSmartPointer<TestStore> const t(new TestStore(Irs::RGBU, IgcXY(2, 2), IgcXY(3, 6), 0x11));
        std::vector<unsigned char> const before = t->colour.bytes;
        IrsRas(IgcSmartPointer<IrsBuf>(t)).invert(rect);
        EXPECT_EQ(t->colour.bytes, before);
    }
}

// A rect reaching past the store inverts the store's pixels only, and every
// bit outside the packed samples keeps its sentinel, also with negative
// increments that are no multiple of a byte.
TEST(IrsRasInvert, ClippedAndPacked)
{
    // Increments count samples: RGBU with (3, 10) uses nine samples a row and leaves one as a gap,
    // and CMYK4U with (-4, -13) does the same with twelve.
    struct Case {
        Irs::PixelTypeId pt;
        IgcXY incs;
    } const cases[] = {
        {Irs::RGBU, IgcXY(3, 10)},    {Irs::BW1U, IgcXY(-1, -5)}, {Irs::BW2U, IgcXY(-1, 7)},
        {Irs::CMYK4U, IgcXY(-4, -13)}, {Irs::Index2, IgcXY(3, -9)}, {Irs::Matte4, IgcXY(-1, -3)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " incs " << c.incs);
        IrsPixelType const pt(c.pt);
        unsigned const max = (1u << pt.depth()) - 1;
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(3, 3), c.incs, 0xa5));
        t->avc = Irs::One;
        // The expected plane is copied before any sample is set, so it starts with the same
        // sentinel bytes in its gaps.
        Plane want = t->colour;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < pt.numComps(); ++k) {
                    // The pattern wraps to the depth. With 2 bits, pixel (2, 1) holds 13 % 4 = 1
                    // and must become 3 - 1 = 2.
                    unsigned const s = unsigned(x * 5 + y * 3 + k) % (max + 1);
                    t->colour.set(x, y, k, s);
                    want.set(x, y, k, max - s);
                }
        IrsRas const r{IgcSmartPointer<IrsBuf>(t)};
        // The rect passes the 3 x 3 store on all four sides, so clipping is needed at both ends of
        // each axis.
        r.invert(IgcRect(IgcXY(-2, -2), IgcXY(8, 8)));
        EXPECT_EQ(t->colour.bytes, want.bytes);
    }
}
