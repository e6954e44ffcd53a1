// Clones of every store kind, the default decoded copy, and the conversions
// of pixel values that run on one-pixel rasters.

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Indexed.h"
#include "Irs/IrsBuf_Raster.h"
#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf>;

using IrsTest::Thrown;

// The second corner is exclusive, so R(4, 3) covers x 0..3 and y 0..2. Rectangles written out with
// two corners follow the same rule: (1,1) to (3,3) is 2 x 2.
IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }
IrsSpec Spec(PT pt, IgcRect const& r) { return IrsSpec(IrsPixelType(pt), r, 1.0); }

// Builds a three-sample 8-bit colour and leaves the two remaining samples at 0. Alpha is not
// carried here; the tests pass it separately as a one-sample value.
IrsBufSolid Rgb8(int r, int g, int b)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, r, g, b, 0, 0);
    return v;
}

// A one-sample value of the given data type. The tests use it both for alpha and for the index
// written to an indexed store.
IrsBufSolid1 Code(IgcDataTypeId dt, int a)
{
    IrsBufSolid1 v;
    v.setInt(dt, a);
    return v;
}

// Colour of pixel (x, y) of the test rasters; alpha is at least every colour
// sample, so premultiplied values stay legal.
IrsBufSolid Colour(int x, int y) { return Rgb8(40 * x + 3 * y, 17 + 9 * y, 60 - 5 * x); }
// Over a 4 x 3 raster this runs from 150 to 224, so it fits 8 bits. At (3,2) the colour is (126,
// 35, 45) and the alpha 224.
int Alpha(int x, int y) { return 150 + 20 * x + 7 * y; }

// Fills a store of any size through its virtual setters, which lets one painter serve several
// kinds. Pixels differ from their neighbours, so a clone that is shifted or transposed shows up in
// the comparisons.
void Paint(IrsBuf& b)
{
    for (int y = 0; y < b.dim().y; ++y)
        for (int x = 0; x < b.dim().x; ++x) {
            b.set(IgcUnitSquare(x, y), Colour(x, y));
            // Alpha is written only where the store has it or has it enabled, so stores without
            // alpha can be painted too.
            if (b.hasAlpha() || b.alphaEnabled())
                b.alphaSet(IgcUnitSquare(x, y), Code(IgcDtBit8Id, Alpha(x, y)));
        }
}

// A 4-entry RGB colour map with distinct entries, and a 4 x 3 indexed store
// whose pixel (x, y) holds index (x + y) % 4.
IrsRas Palette()
{
    // Entry i of the map is pixel (i, 0) of a 4 x 1 raster. The tests rely on this when they look
    // up the expected colour of an index.
    IrsRas const m = IrsCreateRaster(Spec(Irs::RGB, R(4, 1)), nullptr, IgcXY(0, 0));
    int const e[4][3] = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {90, 90, 250}};
    for (int i = 0; i < 4; ++i)
        m.buf()->set(IgcUnitSquare(i, 0), Rgb8(e[i][0], e[i][1], e[i][2]));
    return m;
}

// The map is passed in rather than made here so that a caller can keep its handle and check by
// pointer whether a clone shares it. Pixel (3,2) gets index 5 % 4 = 1.
Ptr Indexed(IrsRas const& map)
{
    Ptr const b = IrsCreateIndexed(Spec(Irs::Index, R(4, 3)), map, nullptr).buf();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            b->set(IgcUnitSquare(x, y), Code(IgcDtBit8Id, (x + y) % 4), 0);
    return b;
}

// One store of every kind, 4 x 3 where the kind has a size of its own.
struct Kind {
    char const* name;
    // A factory rather than a finished store: each use gets a fresh one, so what one case does to
    // its store, such as freezing it, can't reach the next.
    std::function<Ptr()> make;
};

std::vector<Kind> Kinds()
{
    return {
        {"Standard",
         [] {
             // Rasterizing comes before painting, so the pixel writes meet a store already in
             // raster form.
             Ptr const b = IrsBuf_Standard::Create(Spec(Irs::RGB, R(4, 3)), IgcXY(0, 0), nullptr);
             b->mutateRasterize();
             Paint(*b);
             return b;
         }},
        {"Raster",
         [] {
             Ptr const b = IrsBuf_Raster::Create(Spec(Irs::RGB, R(4, 3)), nullptr, IgcXY(0, 0));
             Paint(*b);
             return b;
         }},
        {"RasterAlpha",
         [] {
             Ptr const b = IrsBuf_RasterAlpha::Create(Spec(Irs::RGB, R(4, 3)), nullptr, IgcXY(0, 0), IgcXY(0, 0));
             Paint(*b);
             return b;
         }},
        {"Indexed", [] { return Indexed(Palette()); }},
        {"Solid",
         [] {
             // The samples stay below the alpha of 120, which keeps the colour legal as a
             // premultiplied value, as in the painted stores.
             IrsBufSolid const c = Rgb8(30, 60, 90);
             IrsBufSolid1 const a = Code(IgcDtBit8Id, 120);
             return Ptr(IrsBuf_Solid::Create(Spec(Irs::RGB, R(4, 3)), &c, &a));
         }},
        {"SolidReadOnly",
         [] {
             IrsBufSolid const c = Rgb8(30, 60, 90);
             IrsBufSolid1 const a = Code(IgcDtBit8Id, 120);
             return Ptr(IrsBuf_SolidReadOnly::Create(Spec(Irs::RGB, R(4, 3)), &c, &a));
         }},
        {"Alias",
         [] {
             // The local handle to the source ends with this lambda, so the store that
             // CreateOptimum returns must itself hold on to the pixels it needs.
             Ptr const s = IrsBuf_RasterAlpha::Create(Spec(Irs::RGB, R(3, 4)), nullptr, IgcXY(0, 0), IgcXY(0, 0));
             Paint(*s);
             return IrsBuf_Alias::CreateOptimum(s.get(), s->pixelType(), nullptr, R(3, 4), false, nullptr,
                                                IgcSymmetry(IgcSymmetry::SymR), 0);
         }},
    };
}

// A pixel read without its colour space.
IrsPixelValue At(IrsRasConst const& h, int x, int y)
{
    // Both sides of a comparison are read through here, so a colour space that one store carries
    // and the other lacks doesn't decide the result.
    IrsPixelValue v = h.pixelValue(IgcUnitSquare(x, y));
    v.colorSpace(nullptr);
    return v;
}

}  // namespace

TEST(IrsClone, StandardCloneOfARectangleSharesTheColourMapAndColourSpace)
{
    // An indexed standard store (its map shared by the clone) with distinct
    // map entries, so that the nearest entry of each colour is its own.
    IrsRas const map = Palette();
    // The map and the colour space are attached before the store is rasterized and the indices are
    // written. The clone is then expected to hand back these same two objects.
    Ptr const b = IrsBuf_Standard::Create(Spec(Irs::Index, R(4, 4)), IgcXY(0, 0), nullptr);
    b->cmap(map.buf().get());
    IgcSmartPointer<VccColorSpace> cs(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    b->mutateColorSpace(cs);
    b->mutateRasterize();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b->set(IgcUnitSquare(x, y), Code(IgcDtBit8Id, (x + 3 * y) % 4), 0);

    // The rectangle's lower corner becomes pixel (0,0) of the clone. Clone pixel (1,0) is thus
    // source pixel (2,1), whose index is (2 + 3 * 1) % 4 = 1.
    Ptr const c = b->clone(Spec(Irs::Index, IgcRect(IgcXY(1, 1), IgcXY(3, 3))));
    EXPECT_TRUE(dynamic_cast<IrsBuf_Standard const*>(c.get()) != nullptr);
    EXPECT_EQ(c->dim(), IgcXY(2, 2));
    // Comparing pointers proves sharing; a copied map with equal entries would fail here.
    EXPECT_EQ(c->cmap().get(), map.bufRawConst());
    EXPECT_EQ(c->colorSpace().get(), cs.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            IrsBufSolid1 got;
            c->get(IgcUnitSquare(x, y), got, 0);
            EXPECT_EQ(got.c(), (x + 1 + 3 * (y + 1)) % 4) << x << "," << y;
        }
}

// The target type decides the result: an index type keeps an indexed store on the same map, while
// a colour type replaces each index by the colour of its map entry.
TEST(IrsClone, IndexedClonesShareTheMapOrTakeItsColours)
{
    IrsRas const map = Palette();
    Ptr const b = Indexed(map);
    Ptr const same = b->clone(Spec(Irs::Index, R(4, 3)));
    EXPECT_TRUE(dynamic_cast<IrsBuf_Indexed const*>(same.get()) != nullptr);
    EXPECT_EQ(same->cmap().get(), map.bufRawConst());

    Ptr const rgb = b->clone(Spec(Irs::RGB, R(4, 3)));
    EXPECT_TRUE(dynamic_cast<IrsBuf_Raster const*>(rgb.get()) != nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            IrsBufSolid got;
            IrsBufSolid want;
            rgb->get(IgcUnitSquare(x, y), got);
            // The expected colour is read from the map itself. For pixel (3,2) the index is 1, so
            // the clone must hold (200, 10, 10).
            map.bufRawConst()->get(IgcUnitSquare((x + y) % 4, 0), want);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got.c(k), want.c(k)) << x << "," << y << " " << k;
        }

    // Without contents nothing is converted.
    Ptr const empty = IrsCreateIndexed(Spec(Irs::Index, R(2, 2)), map, nullptr).buf();
    EXPECT_FALSE(empty->clone(Spec(Irs::RGB, R(2, 2)))->hasContents());
}

// Alpha written without colour isn't carried over: the source alpha is 0 throughout, yet the clone
// reads 255.
TEST(IrsClone, RasterAlphaWithoutColourContentsClonesOpaque)
{
    Ptr const b = IrsBuf_RasterAlpha::Create(Spec(Irs::RGB, R(3, 2)), nullptr, IgcXY(0, 0), IgcXY(0, 0));
    b->alphaFill(R(3, 2), Code(IgcDtBit8Id, 0));
    // Guards the premise. If filling alpha counted as colour contents, the clone would take the
    // ordinary conversion path and the test would prove nothing.
    ASSERT_FALSE(b->hasContents());
    Ptr const c = b->clone(Spec(Irs::RGB, R(3, 2)));
    EXPECT_TRUE(dynamic_cast<IrsBuf_RasterAlpha const*>(c.get()) != nullptr);
    EXPECT_FALSE(c->hasContents());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            IrsBufSolid1 a;
            c->alphaGet(IgcUnitSquare(x, y), a);
            EXPECT_EQ(a.c(), 255);
        }
}

// A solid store has one value for all its pixels, so a clone needs just that value converted and
// the size of the requested rectangle.
TEST(IrsClone, SolidClonesConvertTheirValueOverTheSpecsSize)
{
    IgcSmartPointer<VccColorSpace> cs(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        IrsBufSolid const c = Rgb8(10, 20, 30);
        IrsBufSolid1 const a = Code(IgcDtBit8Id, 100);
        Ptr const s = readOnly ? Ptr(IrsBuf_SolidReadOnly::Create(Spec(Irs::RGB, R(2, 2)), &c, &a))
                               : Ptr(IrsBuf_Solid::Create(Spec(Irs::RGB, R(2, 2)), &c, &a));
        // Only the writable store is given a colour space, so in that pass the null check on the
        // clone shows that it was dropped rather than never present.
        if (!readOnly)
            s->mutateColorSpace(cs);
        // This rectangle lies wholly outside the 2 x 2 source. The clone still gets its full 5 x 5
        // size and the solid value, since no position in the source matters.
        Ptr const w = s->clone(Spec(Irs::RGB16, IgcRect(IgcXY(3, 3), IgcXY(8, 8))));
        // Read-only stores must clone as read-only and writable ones as writable. The cast to
        // IrsBuf_Solid below succeeds in both passes because the read-only class derives from it.
        EXPECT_EQ(dynamic_cast<IrsBuf_SolidReadOnly const*>(w.get()) != nullptr, readOnly);
        EXPECT_TRUE(dynamic_cast<IrsBuf_Solid const*>(w.get()) != nullptr);
        EXPECT_EQ(w->dim(), IgcXY(5, 5));
        EXPECT_TRUE(w->colorSpace().isNull());
        IrsBufSolid got;
        w->get(IgcUnitSquare(4, 4), got);
        // Widening from 8 to 16 bits multiplies by 257, which maps 255 to 65535: 10 becomes 2570,
        // 20 becomes 5140, 30 becomes 7710, and the alpha of 100 becomes 25700.
        EXPECT_EQ(got.s(0), 2570);
        EXPECT_EQ(got.s(1), 5140);
        EXPECT_EQ(got.s(2), 7710);
        IrsBufSolid1 al;
        w->alphaGet(IgcUnitSquare(0, 0), al);
        EXPECT_EQ(al.s(), 25700);
    }
}

// Uses convertFrom as the reference: for each pairing of kind and target type, cloning a part must
// give the same pixels as converting that part into a newly made raster.
TEST(IrsClone, EveryKindClonesAsAConversionIntoAFreshRaster)
{
    PT const targets[] = {Irs::RGB, Irs::RGBU, Irs::RGB16, Irs::BW, Irs::CMYK, Irs::RGBD};
    IgcRect const part(IgcXY(1, 0), IgcXY(3, 2));
    for (Kind const& k : Kinds())
        for (PT t : targets) {
            SCOPED_TRACE(testing::Message() << k.name << " into " << Irs::Str(t));
            Ptr const src = k.make();
            IrsSpec const spec = Spec(t, part);
            Ptr const c = src->clone(spec);
            EXPECT_EQ(c->pixelType(), IrsPixelType(t));
            EXPECT_EQ(c->dim(), IgcXY(2, 2));

            // The reference follows the source in having alpha or not; otherwise the two sides
            // could differ in alpha alone.
            IrsRas want = IrsCreateNormal(IrsSpec(IrsPixelType(t), R(2, 2), 1.0), src->hasAlpha(), false, nullptr);
            // Moving the 2 x 2 raster to the part's lower corner, (1,0), makes convertFrom pick up
            // source pixels x 1..2, y 0..1. It has to happen before the conversion.
            want.pos(part.mn());
            want.convertFrom(IrsRasConst(src.get()), Irs::DitherNearest);
            IrsRasConst const got(c.get());
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // The clone starts at its own origin while the reference keeps its shifted
                    // position, hence x + 1 on one side only.
                    EXPECT_EQ(At(got, x, y), At(want, x + 1, y)) << x << "," << y;
                }
        }
}

TEST(IrsClone, DecodedCopiesOfEveryKind)
{
    for (Kind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Ptr const src = k.make();
        if (src->isIndexed()) {
            // A normal store of an index type is refused by the raster store.
            EXPECT_EQ(Thrown([&] { src->makeDecoded(nullptr); }), "Unsupported: Unexpected IrsPixeltype");
            continue;
        }
        // Even with nothing to decode the result must be a separate store, of the same size, pixel
        // type, alpha and solidness and with equal pixels.
        Ptr const d = src->makeDecoded(nullptr);
        EXPECT_NE(d.get(), src.get());
        EXPECT_EQ(d->dim(), src->dim());
        EXPECT_EQ(d->isSolid(), src->isSolid());
        EXPECT_EQ(d->hasAlpha(), src->hasAlpha());
        EXPECT_EQ(d->pixelType(), src->pixelType());
        IrsRasConst const a(src.get());
        IrsRasConst const b(d.get());
        for (int y = 0; y < src->dim().y; ++y)
            for (int x = 0; x < src->dim().x; ++x)
                EXPECT_EQ(At(b, x, y), At(a, x, y)) << x << "," << y;
    }
}

// A kind may refuse a call for a reason of its own, but not with the base class's text for a
// member it fails to override. A new virtual member that all kinds must define belongs in the list
// below.
TEST(IrsClone, NoKindAnswersADefinedMemberWithTheUndefinedRefusal)
{
    std::string const undefined = "IrsBuf: Illegal call or undefined virtual";
    for (Kind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Ptr const b = k.make();
        // Most calls go through this const reference, and freeze goes through the handle. The list
        // runs in order, so the calls after freeze, including the pixel reads and makeDecoded,
        // meet a frozen store.
        IrsBuf const& c = *b;
        std::ostringstream os;
        std::function<void()> const calls[] = {
            [&] { (void)c.valueCase(); },
            [&] { (void)c.alphaValueCase(); },
            [&] { (void)c.hasContents(); },
            [&] { (void)c.alphaHasContents(); },
            [&] { (void)c.pixelType(); },
            [&] { (void)c.pixelTypeX(); },
            [&] { (void)c.alphaPixelType(); },
            [&] { (void)c.alphaPixelTypeX(); },
            [&] { (void)c.dim(); },
            [&] { (void)c.hasAlpha(); },
            [&] { (void)c.hasAlphaX(); },
            [&] { (void)c.alphaEnabled(); },
            [&] { EXPECT_TRUE(c.canClone()); },
            [&] { (void)c.canMutateRasterize(); },
            [&] { (void)c.canMutateRasterizePlusAlpha(); },
            [&] { (void)c.canMutateIncs(); },
            [&] { (void)c.canMutatePremul(); },
            [&] { (void)c.canMutateAlphaEnabled(); },
            [&] { (void)c.canMutateColorSpace(); },
            [&] { (void)c.canMutateInvertMatte(); },
            [&] { (void)c.canMutatePun(); },
            [&] { (void)c.canMutateSymmetry(); },
            [&] { (void)c.canMutateDecode(); },
            [&] { (void)c.incs(); },
            [&] { (void)c.alphaIncs(); },
            [&] { (void)c.clone(c.spec()); },
            [&] { (void)c.colorSpace(); },
            [&] { (void)c.bufSize(); },
            [&] { (void)c.byteCost(); },
            [&] { (void)c.maxByteCost(); },
            [&] { (void)c.cmap(); },
            [&] { (void)c.igcBuf(); },
            [&] { (void)c.allocator(); },
            [&] { b->freeze(); },
            [&] { c.test_checkInvariants(); },
            [&] { c.test_asciiDump(os, "t"); },
            [&] { os << b; },
            [&] {
                IrsBufSolid v;
                c.get(IgcUnitSquare(0, 0), v);
            },
            [&] {
                IrsBufSolid1 v;
                c.get(IgcUnitSquare(0, 0), v, 0);
            },
            [&] {
                IrsBufSolid1 v;
                c.alphaGet(IgcUnitSquare(0, 0), v);
            },
            [&] {
                IrsBufSolid v;
                c.alphaGet(IgcUnitSquare(0, 0), v);
            },
            [&] { (void)c.makeDecoded(nullptr); },
        };
        int i = 0;
        for (auto const& f : calls) {
            // Only the text is judged, so another refusal passes: makeDecoded on the indexed store
            // throws "Unsupported: Unexpected IrsPixeltype". The number in the failure message
            // counts from 0, so call 12 is canClone.
            std::string const what = Thrown(f);
            EXPECT_EQ(what.find(undefined), std::string::npos) << "call " << i << ": " << what;
            ++i;
        }
    }
}

TEST(IrsClone, PixelValueConversionLeavesNoColourSpace)
{
    IrsPixelValue red(IrsPixelType(Irs::RGB), "sRGB", 255, 0, 0, 0, 0);
    ASSERT_FALSE(red.colorSpace().isNull());

    IrsPixelValue wide{IrsPixelType(Irs::RGB16)};
    // The target is given a colour space first, so finding none after the conversion shows that
    // convertFrom removed it.
    wide.colorSpace(red.colorSpace());
    wide.convertFrom(red);
    EXPECT_TRUE(wide.colorSpace().isNull());
    EXPECT_EQ(wide.pixelType(), IrsPixelType(Irs::RGB16));
    // Full 8-bit red widens to 255 * 257 = 65535, and zero stays zero.
    EXPECT_EQ(wide.color().s(0), 65535);
    EXPECT_EQ(wide.color().s(1), 0);
    EXPECT_EQ(wide.alpha().s(0), 65535);

    // The converting type change, also to an inverted matte, whose value
    // holds the stored code.
    IrsPixelValue v = red;
    // Setting the pixel type converts the value instead of relabelling it, so it must agree with
    // the convertFrom result above.
    v.pixelType(IrsPixelType(Irs::RGB16));
    EXPECT_EQ(v, wide);
    IrsPixelValue m(IrsPixelType(Irs::Matte), 200, 0, 0, 0, 0);
    m.pixelType(IrsPixelType(Irs::MatteInv));
    // Inverting the matte stores the complement: 255 - 200 = 55.
    EXPECT_EQ(m.color().c(0), 55);

    // Without a colour converter at hand only the plain conversion serves.
    IrsPixelValue w{IrsPixelType(Irs::RGB16)};
    // A null options pointer is accepted here, and the result must equal that of the call without
    // options.
    w.convertFrom(red, IgcSmartPointer<VccOptions>());
    EXPECT_EQ(w, wide);
}

TEST(IrsClone, RectanglesReachingOutsideAndStoresWithoutContents)
{
    // Only the overlap is converted; pixel (0,0) of the clone is (2,1).
    Ptr const b = IrsBuf_Raster::Create(Spec(Irs::RGB, R(4, 3)), nullptr, IgcXY(0, 0));
    Paint(*b);
    // The rectangle runs past the right and lower edges of the 4 x 3 source, so the overlap is x
    // 2..3, y 1..2. The clone still has the full 4 x 3 size, and the loop checks just the 2 x 2
    // pixels that have a source.
    Ptr const c = b->clone(Spec(Irs::RGB16, IgcRect(IgcXY(2, 1), IgcXY(6, 4))));
    EXPECT_EQ(c->dim(), IgcXY(4, 3));
    EXPECT_TRUE(c->hasContents());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            IrsBufSolid got;
            c->get(IgcUnitSquare(x, y), got);
            // Clone pixel (1,1) comes from source pixel (3,2), so (126, 35, 45) must read as
            // (32382, 8995, 11565).
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got.s(k), 257 * Colour(x + 2, y + 1).c(k)) << x << "," << y << " " << k;
        }

    // Nothing written: the clones stay as made.
    Ptr const s = IrsBuf_Standard::Create(Spec(Irs::RGB, R(4, 3)), IgcXY(0, 0), nullptr);
    // Asking for another pixel type must not create contents either: with no source pixels to
    // convert, the clone reports none, and the same holds for the raster store below.
    Ptr const sc = s->clone(Spec(Irs::RGB16, R(4, 3)));
    EXPECT_FALSE(sc->hasContents());
    EXPECT_EQ(sc->incs(), IgcXY(0, 0));
    Ptr const r = IrsBuf_Raster::Create(Spec(Irs::RGB, R(4, 3)), nullptr, IgcXY(0, 0));
    EXPECT_FALSE(r->clone(Spec(Irs::BW, R(4, 3)))->hasContents());
}
