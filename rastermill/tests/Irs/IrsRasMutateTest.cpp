// In-place mutation of raster handles: when nothing is done, when the store
// changes itself, and every fallback (copies and views) reached through a
// store whose answers the test sets.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"

#include "IrsRasMutateTestStore.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace IrsRasMutateTest;

namespace {

using PT = Irs::PixelTypeId;
using Sym = IgcSymmetry::SymState;
using Q = ProxyStore::Query;

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

using IrsTest::Thrown;

// The message shared by mutations that neither the store nor a fallback can carry out.
std::string const Cant = "Unsupported: IrsBuf can't mutate";

IrsBufSolid Raw(int a, int b = 0, int c = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, a, b, c, 0, 0);
    return v;
}

// Samples of store pixel (x, y), distinct for every pixel of the stores here.
int Sample(int x, int y, int k) { return k == 0 ? x : k == 1 ? 50 + y : 100 + x + 10 * y; }

// A standard store of w x h, every pixel holding Sample() when it is a
// raster (rasterized, so that its increments stay its own to change).
IgcSmartPointer<IrsBuf> Standard(int w, int h, PT pt = Irs::RGB, bool raster = true)
{
    // Zero increments give a solid store. Pixels can differ only after the rasterize below, so
    // tests of solid colour return before it.
    IgcSmartPointer<IrsBuf> s =
        IrsBuf_Standard::Create(IrsSpec(IrsPixelType(pt), R(0, 0, w, h), 1.0), IgcXY(0, 0), nullptr);
    if (!raster)
        return s;
    s->mutateRasterize();
    // The samples stay within 8 bits: in the largest store used here, 10 x 4, the last sample of
    // pixel (9, 3) is 100 + 9 + 30 = 139.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s->set(IgcUnitSquare(x, y), Raw(Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)));
    return s;
}

// The proxy stands between handle and inner store: a test sets its answer to each query and reads
// from asked whether the handle put the question at all.
IgcSmartPointer<ProxyStore> Proxy(IgcSmartPointer<IrsBuf> inner)
{
    return IgcSmartPointer<ProxyStore>(new ProxyStore(std::move(inner)));
}

// Moves the handle so that its minimum corner is p. As the stores here start at (0, 0), the offset
// from handle to store coordinates becomes -p.
IrsRas At(IgcSmartPointer<IrsBuf> const& b, IgcXY p)
{
    IrsRas r(b);
    r.pos(p);
    return r;
}

// The stored 8-bit samples of handle pixel p.
std::vector<int> Colour(IrsRasConst const& r, IgcXY p)
{
    // Reads through get, so the samples come in the type's own sense; for an inverted matte that
    // is not what memory holds, which Stored reads.
    IrsBuf const* b = r.bufRawConst();
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(p + r.offset()), v);
    std::vector<int> out;
    for (int k = 0; k < b->pixelType().numComps(); ++k)
        out.push_back(v.c(k));
    return out;
}

// Sample 0 of handle pixel p as pixel memory holds it.
int Stored(IrsRasConst const& r, IgcXY p)
{
    // Reads through an accessor, past the store's get. After a matte inversion a stored 30 still
    // reads as 30 here, while get gives 225.
    IrsTAccessConst<IgcDtBit8Id> a;
    IgcXY const q = p + r.offset();
    a.access(r.bufRawConst(), IgcRect(q, q + IgcXY(1, 1)), q);
    int const v = a[0];
    a.unaccess();
    return v;
}

int Alpha(IrsRasConst const& r, IgcXY p)
{
    IrsBufSolid v = IrsBufSolid();
    r.bufRawConst()->alphaGet(IgcUnitSquare(p + r.offset()), v);
    return v.c(0);
}

void ExpectSamePixels(IrsRasConst const& a, IrsRasConst const& b)
{
    // The assertion leaves only this helper when the rects differ; the calling test goes on. It
    // has to come first because the loops read b at the pixels of a.
    ASSERT_EQ(a.rect(), b.rect());
    for (int y = a.rect().mn().y; y < a.rect().mx().y; ++y)
        for (int x = a.rect().mn().x; x < a.rect().mx().x; ++x) {
            EXPECT_EQ(Colour(a, IgcXY(x, y)), Colour(b, IgcXY(x, y))) << x << "," << y;
            EXPECT_EQ(Alpha(a, IgcXY(x, y)), Alpha(b, IgcXY(x, y))) << x << "," << y;
        }
}

// ---- Rasterizing, increments, decoding: nothing to do, or the store's.

TEST(IrsRasMutate, RasterizeAsksTheStoreOnlyWhenSomethingIsSolid)
{
    // With no alpha present, the colour alone decides whether the store is asked: a raster needs
    // nothing, a solid has to change.
    struct Case {
        char const* name;
        bool raster;
        bool asks;
    } const cases[] = {{"raster without alpha", true, false}, {"solid colour", false, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<ProxyStore> p = Proxy(Standard(3, 2, Irs::RGB, c.raster));
        ASSERT_FALSE(p->hasAlpha());
        IrsRas const r(p);
        r.rasterize();
        EXPECT_EQ(p->asked[Q::QRasterize] > 0, c.asks);
        EXPECT_TRUE(p->isRaster());
    }
}

TEST(IrsRasMutate, RasterizeRefusedByTheStoreThrows)
{
    IgcSmartPointer<ProxyStore> p = Proxy(Standard(3, 2, Irs::RGB, false));
    // The store keeps its solid value when it refuses, and the handle has no copy fallback here:
    // the refusal reaches the caller.
    p->answer[Q::QRasterize] = ProxyStore::No;
    IrsRas r(p);
    EXPECT_EQ(Thrown([&] { r.mutateRasterize(); }), Cant);
    EXPECT_FALSE(p->isRaster());
}

TEST(IrsRasMutate, RasterizePlusAlphaOnAPlainRasterStoreThrows)
{
    IrsRas r = IrsCreateRaster(IrsSpec(Irs::RGB, R(0, 0, 4, 3), 1.0), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
    // Both calls ask for an alpha plane in raster form, which this kind of store cannot take on,
    // and both end in the same error.
    EXPECT_EQ(Thrown([&] { r.mutateRasterizePlusAlpha(); }), Cant);
    EXPECT_EQ(Thrown([&] { r.alphaRasterize(); }), Cant);
}

TEST(IrsRasMutate, IncsOfTheStoreItselfGoToTheStoreOnlyForASolidAlpha)
{
    // The increments requested are those the store already has, so only the alpha can give a
    // reason to ask: a solid one still has to become a raster.
    struct Case {
        char const* name;
        PT type;
        bool solidAlpha;
        bool asks;
    } const cases[] = {{"no alpha", Irs::RGB, false, false}, {"solid alpha", Irs::RGBU, true, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<ProxyStore> p = Proxy(Standard(3, 2, c.type));
        if (c.solidAlpha) {
            // One value over the whole rect gives the store an alpha that is in use but solid.
            IrsBufSolid a = IrsBufSolid();
            a.setInt(IgcDtBit8Id, 128, 0, 0, 0, 0);
            p->alphaFill(p->rdim(), a);
        }
        ASSERT_EQ(p->hasAlpha(), c.solidAlpha);
        IgcXY const own = p->incs();
        IrsRas r(p);
        r.mutateIncs(own);
        EXPECT_EQ(p->asked[Q::QIncs] > 0, c.asks);
        EXPECT_EQ(p->incs(), own);
    }
}

TEST(IrsRasMutate, NewIncsAreTheStoresOrRefused)
{
    IgcSmartPointer<ProxyStore> p = Proxy(Standard(3, 2));
    IrsRas r(p);
    IgcXY const own = p->incs();
    // The form with two increments does nothing when both planes already match.
    r.mutateIncs(own, p->alphaIncs());
    EXPECT_EQ(p->asked[Q::QIncs], 0);

    // Twelve samples a row leave room for a fourth pixel beside the three of the store. The pixels
    // must move along with the new layout, so (2, 1) still reads 2, 51 and 100 + 2 + 10 = 112.
    IgcXY const wide(3, 12);
    r.mutateIncs(wide);
    EXPECT_EQ(p->incs(), wide);
    EXPECT_EQ(Colour(r, IgcXY(2, 1)), (std::vector<int>{2, 51, 112}));

    p->answer[Q::QIncs] = ProxyStore::No;
    // The store now has the wide increments, so its former ones are a real change again and the
    // refusal is reached.
    EXPECT_EQ(Thrown([&] { r.mutateIncs(own); }), Cant);
    EXPECT_EQ(Thrown([&] { r.mutateIncs(own, p->alphaIncs()); }), Cant);
    EXPECT_EQ(p->incs(), wide);
}

TEST(IrsRasMutate, DecodeOnlyForAnEncodedStore)
{
    // The first row sets the answer to No and still expects no error: for a store that is not
    // encoded the question must not be asked.
    struct Case {
        char const* name;
        bool encoded;
        ProxyStore::Answer answer;
        std::string error;
        bool asks;
        int decodes;
    } const cases[] = {
        {"not encoded", false, ProxyStore::No, "", false, 0},
        {"encoded, cannot decode", true, ProxyStore::No, Cant, true, 0},
        {"encoded, decodes", true, ProxyStore::AskInner, "", true, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<ProxyStore> p = Proxy(Standard(2, 2));
        p->encoded = c.encoded;
        p->answer[Q::QDecode] = c.answer;
        IrsRas r(p);
        EXPECT_EQ(Thrown([&] { r.mutateDecode(); }), c.error);
        EXPECT_EQ(p->asked[Q::QDecode] > 0, c.asks);
        EXPECT_EQ(p->decodes, c.decodes);
    }
}

// ---- Premultiplication.

TEST(IrsRasMutate, PremulWithNothingToDoAsksNothing)
{
    // Matte is left alone in either direction, while RGBU and RGB already are what is asked for.
    // Neither the premultiply query nor the pun query may be put.
    struct Case {
        PT type;
        bool premul;
    } const cases[] = {{Irs::Matte, true}, {Irs::Matte, false}, {Irs::RGBU, false}, {Irs::RGB, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.type));
        IgcSmartPointer<ProxyStore> p = Proxy(Standard(2, 2, c.type));
        IrsRas r(p);
        r.mutatePremul(c.premul);
        EXPECT_EQ(p->pixelType(), IrsPixelType(c.type));
        EXPECT_EQ(p->asked[Q::QPremul], 0);
        EXPECT_EQ(p->asked[Q::QPun], 0);
    }
}

TEST(IrsRasMutate, PremulOfAnIndexedStoreThrows)
{
    IrsRas const cmap = IrsCreateNormal(IrsSpec(Irs::RGB, R(0, 0, 4, 1), 1.0), false, false, nullptr);
    IrsRas r = IrsCreateIndexed(IrsSpec(Irs::Index, R(0, 0, 3, 2), 1.0), cmap, nullptr);
    // A real indexed store gives the general refusal; the proxy over a plain Index store further
    // down gets as far as the missing twin type and names it.
    EXPECT_EQ(Thrown([&] { r.mutatePremul(true); }), Cant);
    EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::Index));
}

// Normal8 products and quotients, written from their definitions.
int Mul8(int s, int a) { return (s * a + 127) / 255; }
// Samples at or above their alpha give 255, which also keeps a = 0 out of the division. With a =
// 128, s = 100 gives (25500 + 64) / 128 = 199 and s = 200 is capped.
int Div8(int s, int a) { return s < a ? (255 * s + a / 2) / a : 255; }

TEST(IrsRasMutate, PremulThroughPunConvertsOnlyWithAlphaInUse)
{
    struct Case {
        char const* name;
        PT from, to;
        bool premul, alphaOn;
    } const cases[] = {
        {"multiply", Irs::RGBU, Irs::RGB, true, true},
        {"multiply, alpha off", Irs::RGBU, Irs::RGB, true, false},
        {"divide", Irs::RGB, Irs::RGBU, false, true},
        {"divide, alpha off", Irs::RGB, Irs::RGBU, false, false},
    };
    // An alpha of 255 leaves samples as they are in both directions, 128 scales them, and 40 lies
    // below 200 and 100 but above 22, so that one pixel shows both the cap and the quotient of
    // Div8.
    int const alphas[] = {128, 255, 40};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IrsBuf> inner = Standard(3, 1, c.from);
        for (int x = 0; x < 3; ++x) {
            inner->set(IgcUnitSquare(x, 0), Raw(200, 100, 20 + x));
            inner->alphaSet(IgcUnitSquare(x, 0), Raw(alphas[x]));
        }
        IgcSmartPointer<ProxyStore> p = Proxy(inner);
        // The samples could still be scaled: only the answer says no.
        p->alphaOff = !c.alphaOn;
        // With its own premultiply refused, the store can still be given the other type, and the
        // handle then scales the samples itself. The handle must stay on the same store
        // throughout.
        p->answer[Q::QPremul] = ProxyStore::No;
        IrsRas r(p);
        r.mutatePremul(c.premul);
        EXPECT_EQ(p->pixelType(), IrsPixelType(c.to));
        EXPECT_EQ(r.bufRawConst(), p.get());
        for (int x = 0; x < 3; ++x) {
            std::vector<int> want;
            // With alpha off the type changes but the numbers do not, even though the alpha values
            // are still held and could have been used.
            for (int s : {200, 100, 20 + x})
                want.push_back(!c.alphaOn ? s : c.premul ? Mul8(s, alphas[x]) : Div8(s, alphas[x]));
            EXPECT_EQ(Colour(r, IgcXY(x, 0)), want) << x;
        }
    }
}

TEST(IrsRasMutate, PremulOfATypeWithoutTwinThrowsBeforeAnyPixelChanges)
{
    // Pixel 1 gets a known number so that the check below can show the throw came before any
    // sample was scaled.
    IgcSmartPointer<IrsBuf> inner = Standard(2, 1, Irs::Index);
    inner->set(IgcUnitSquare(1, 0), Raw(7));
    IgcSmartPointer<ProxyStore> p = Proxy(inner);
    p->answer[Q::QPremul] = ProxyStore::No;
    IrsRas r(p);
    EXPECT_EQ(Thrown([&] { r.mutatePremul(true); }), "Unsupported: There is no (un)premultiplied type for Index.");
    EXPECT_EQ(p->pixelType(), IrsPixelType(Irs::Index));
    EXPECT_EQ(Colour(r, IgcXY(1, 0)), std::vector<int>{7});

    // With the pun refused too, the error is the general one, so that query is decided before a
    // twin type is looked for.
    p->answer[Q::QPun] = ProxyStore::No;
    EXPECT_EQ(Thrown([&] { r.mutatePremul(true); }), Cant);
}

// ---- Colour space and alpha use, with their copy fallbacks.

TEST(IrsRasMutate, ColorSpaceRelabelsByIdentity)
{
    // Two objects with the same contents: the handle compares addresses, so going from a to b
    // counts as a change although nothing in them differs.
    IgcSmartPointer<VccColorSpace> const a(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    IgcSmartPointer<VccColorSpace> const b(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    IgcSmartPointer<ProxyStore> p = Proxy(Standard(2, 2));
    IrsRas r(p);
    r.mutateColorSpace(a);
    ASSERT_EQ(p->colorSpace().get(), a.get());
    // The count is kept because the first call has already asked; the repeat with the same object
    // must not add to it.
    int const asked = p->asked[Q::QColorSpace];
    r.mutateColorSpace(a);
    EXPECT_EQ(p->asked[Q::QColorSpace], asked);
    r.mutateColorSpace(b);
    EXPECT_EQ(p->colorSpace().get(), b.get());
    EXPECT_EQ(r.bufRawConst(), p.get());
}

// The three changes that fall back to a copy when the store refuses them.
enum class Fallback { AlphaOff, AlphaOn, ColorSpace };

// A proxy of a 6 x 4 RGB store with a varying alpha, refusing the change.
IgcSmartPointer<ProxyStore> CopySubject(Fallback f, IgcSmartPointer<VccColorSpace> const& cs)
{
    IgcSmartPointer<IrsBuf> inner = Standard(6, 4);
    // Alpha runs from 255 down to 255 - 50 - 3 = 202 and differs for every pixel, so a copy that
    // shifts or swaps coordinates is noticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            inner->alphaSet(IgcUnitSquare(x, y), Raw(255 - 10 * x - y));
    inner->mutateColorSpace(cs);
    // Turning alpha on is a change only if it was off before, so this case starts with it
    // disabled, while the alpha values stay in the store.
    if (f == Fallback::AlphaOn)
        inner->mutateAlphaEnabled(false);
    IgcSmartPointer<ProxyStore> p = Proxy(inner);
    // Both queries are refused whatever f is, so one subject serves all three changes.
    p->answer[Q::QAlphaEnabled] = ProxyStore::No;
    p->answer[Q::QColorSpace] = ProxyStore::No;
    return p;
}

// Applies the change that f names; cs matters only for the colour space.
void Mutate(IrsRas& r, Fallback f, IgcSmartPointer<VccColorSpace> const& cs)
{
    switch (f) {
    case Fallback::AlphaOff: r.mutateAlphaEnabled(false); break;
    case Fallback::AlphaOn: r.mutateAlphaEnabled(true); break;
    case Fallback::ColorSpace: r.mutateColorSpace(cs); break;
    }
}

TEST(IrsRasMutate, CopyFallbacksChangeThisHandleOnly)
{
    // A handle at (5, 7) covers (5, 7) to (11, 11). The cut rect is 3 x 2 and starts at store
    // pixel (1, 1), so its copy must take an inner part of the store.
    struct Case {
        char const* name;
        Fallback f;
        IgcRect cut;  // empty: the whole store
    } const cases[] = {
        {"alpha off", Fallback::AlphaOff, IgcRect()},
        {"alpha on", Fallback::AlphaOn, IgcRect()},
        {"colour space", Fallback::ColorSpace, IgcRect()},
        {"alpha off, cut handle", Fallback::AlphaOff, R(6, 8, 9, 10)},
        {"colour space, cut handle", Fallback::ColorSpace, R(6, 8, 9, 10)},
    };
    IgcSmartPointer<VccColorSpace> const old(new VccColorSpace(Irs::CG_RGB, "old"));
    IgcSmartPointer<VccColorSpace> const now(new VccColorSpace(Irs::CG_RGB, "new"));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<ProxyStore> p = CopySubject(c.f, old);
        IrsRas r = At(p, IgcXY(5, 7));
        if (!c.cut.isEmpty())
            r.rect(c.cut);
        // The second handle keeps the old store alive and shows the pixels as they were, for
        // comparison after r has moved on.
        IrsRas const other = r;
        bool const alphaBefore = p->alphaEnabled();
        Mutate(r, c.f, now);

        ASSERT_NE(r.bufRawConst(), p.get());
        EXPECT_EQ(r.rect(), other.rect());
        EXPECT_EQ(r.scale(), other.scale());
        // The copy starts at the rect's minimum corner.
        EXPECT_EQ(r.offset(), -r.rect().mn());
        IrsBuf const* nb = r.bufRawConst();
        // The copy is only as large as the handle's rect: 3 x 2 for the cut cases, not the 6 x 4
        // of the store.
        EXPECT_EQ(nb->dim(), IgcXY(int(r.rect().width()), int(r.rect().height())));
        EXPECT_EQ(other.bufRawConst(), p.get());
        // The old store must keep its alpha state and its space, since the other handle still uses
        // it.
        EXPECT_EQ(p->alphaEnabled(), alphaBefore);
        EXPECT_EQ(p->colorSpace().get(), old.get());
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
                EXPECT_EQ(Colour(r, IgcXY(x, y)), Colour(other, IgcXY(x, y))) << x << "," << y;
        switch (c.f) {
        case Fallback::AlphaOff: EXPECT_FALSE(nb->alphaEnabled()); break;
        case Fallback::AlphaOn: EXPECT_TRUE(nb->alphaEnabled()); break;
        // A change of colour space must not lose the alpha: the copy has one, with the same value
        // at each pixel.
        case Fallback::ColorSpace:
            EXPECT_EQ(nb->colorSpace().get(), now.get());
            EXPECT_TRUE(nb->hasAlpha());
            for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
                for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
                    EXPECT_EQ(Alpha(r, IgcXY(x, y)), Alpha(other, IgcXY(x, y))) << x << "," << y;
            break;
        }
    }
}

TEST(IrsRasMutate, ColorSpaceCopyOfASolidIsSolid)
{
    IgcSmartPointer<IrsBuf> inner = Standard(4, 3, Irs::RGB, false);
    inner->fill(inner->rdim(), Raw(9, 8, 7));
    IgcSmartPointer<ProxyStore> p = Proxy(inner);
    // Refusing the change forces the copy; the copy must then stay solid instead of spreading one
    // value over a raster.
    p->answer[Q::QColorSpace] = ProxyStore::No;
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "cs"));
    IrsRas r = At(p, IgcXY(-1, 2));
    r.mutateColorSpace(cs);
    ASSERT_NE(r.bufRawConst(), p.get());
    EXPECT_TRUE(r.bufRawConst()->isSolid());
    EXPECT_EQ(r.bufRawConst()->colorSpace().get(), cs.get());
    // Handle pixel (2, 4) is store pixel (3, 2), the last one of the 4 x 3 store.
    EXPECT_EQ(Colour(r, IgcXY(2, 4)), (std::vector<int>{9, 8, 7}));
}

TEST(IrsRasMutate, AFailedCopyLeavesTheHandleOnItsStore)
{
    for (Fallback f : {Fallback::AlphaOff, Fallback::AlphaOn, Fallback::ColorSpace}) {
        // The copy can fail at two points: while its memory is being allocated, or later, when the
        // old store refuses access to its pixels. By then a new store already exists, and the
        // handle still must not point to it.
        for (bool making : {true, false}) {
            SCOPED_TRACE(std::to_string(int(f)) + (making ? " making" : " filling"));
            IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "cs"));
            IgcSmartPointer<ProxyStore> p = CopySubject(f, nullptr);
            IgcSmartPointer<NoMemory> none(new NoMemory);
            if (making)
                p->allocatorOverride = none;
            else
                p->refuseAccess = true;
            IrsRas r = At(p, IgcXY(5, 7));
            IgcRect const rect = r.rect();
            IgcXY const offset = r.offset();
            bool thrown = false;
            try {
                Mutate(r, f, cs);
            } catch (IgcException* e) {
                // The exception is thrown as a pointer, so a smart pointer takes hold of it for
                // the length of the handler.
                IgcSmartPointerConst<IgcException> hold(e);
                thrown = true;
            }
            EXPECT_TRUE(thrown);
            // Shows that the failure came from the intended place: the failing allocator is asked
            // in the making case and in no other.
            EXPECT_EQ(none->asked > 0, making);
            EXPECT_EQ(r.bufRawConst(), p.get());
            EXPECT_EQ(r.rect(), rect);
            EXPECT_EQ(r.offset(), offset);
        }
    }
}

// ---- Pun and matte inversion.

TEST(IrsRasMutate, PunInPlaceOrThroughAViewWithoutColorSpace)
{
    // The space tells the two ways apart: a store that changes its own type keeps it, a view over
    // the store comes without one.
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "cs"));
    for (bool canPun : {true, false}) {
        SCOPED_TRACE(canPun);
        IgcSmartPointer<IrsBuf> inner = Standard(3, 2);
        inner->mutateColorSpace(cs);
        IgcSmartPointer<ProxyStore> p = Proxy(inner);
        p->answer[Q::QPun] = canPun ? ProxyStore::Yes : ProxyStore::No;
        IrsRas r = At(p, IgcXY(4, 4));
        // A pun to the type the store already has is dropped before the store is asked.
        r.mutatePun(IrsPixelType(Irs::RGB));
        EXPECT_EQ(p->asked[Q::QPun], 0);
        r.mutatePun(IrsPixelType(Irs::BGR));
        IrsBuf const* b = r.bufRawConst();
        EXPECT_EQ(b->pixelType(), IrsPixelType(Irs::BGR));
        EXPECT_EQ(b == p.get(), canPun);
        EXPECT_EQ(b->colorSpace().get(), canPun ? cs.get() : nullptr);
        EXPECT_EQ(r.rect(), R(4, 4, 7, 6));
        EXPECT_EQ(r.offset(), IgcXY(-4, -4));
        // A pun changes the type and not the samples: they keep their order under BGR, and handle
        // pixel (6, 5) is store pixel (2, 1).
        EXPECT_EQ(Colour(r, IgcXY(6, 5)), (std::vector<int>{2, 51, 112}));
    }
}

TEST(IrsRasMutate, InvertMatteTwiceRestoresTheType)
{
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        IgcSmartPointer<IrsBuf> inner = Standard(2, 2, Irs::Matte);
        // The value is written while the type is still Matte, so memory holds 30 itself.
        inner->set(IgcUnitSquare(1, 1), Raw(30));
        IgcSmartPointer<ProxyStore> p = Proxy(inner);
        p->answer[Q::QInvertMatte] = inPlace ? ProxyStore::Yes : ProxyStore::No;
        IrsRas r(p);
        r.mutateInvertMatte();
        EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::MatteInv));
        EXPECT_EQ(r.bufRawConst() == p.get(), inPlace);
        // The stored bits stay; only their meaning flips.
        EXPECT_EQ(Stored(r, IgcXY(1, 1)), 30);
        // Read and written in the new type's plain sense, whichever way.
        IrsBufSolid v = IrsBufSolid();
        r.bufRawConst()->get(IgcUnitSquare(1, 1), v);
        // The same 30 now means 255 - 30 = 225. The overload for a single component below must
        // agree.
        EXPECT_EQ(v.c()[0], 225);
        IrsBufSolid1 one = IrsBufSolid1();
        r.bufRawConst()->get(IgcUnitSquare(1, 1), one, 0);
        EXPECT_EQ(one.c(), 225);
        // Writes invert on their way in: 200 is stored as 55, and the fill with 250 as 5. A view
        // that passed values straight through would fail here even if its reads were right.
        r.buf()->set(IgcUnitSquare(0, 1), Raw(200));
        EXPECT_EQ(Stored(r, IgcXY(0, 1)), 55);
        r.buf()->fill(IgcRect::FromCorners(IgcXY(0, 0), IgcXY(1, 1)), Raw(250));
        EXPECT_EQ(Stored(r, IgcXY(0, 0)), 5);
        r.mutateInvertMatte();
        EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::Matte));
    }
}

TEST(IrsRasMutate, InvertMatteOfANonMatte)
{
    // With Yes the change is attempted on the store and fails as not a matte. With No the fallback
    // needs an inverted type for its view, and RGB has none, so the message differs.
    struct Case {
        ProxyStore::Answer answer;
        std::string error;
    } const cases[] = {
        {ProxyStore::Yes, "Unsupported: Matte invert on non-matte"},
        {ProxyStore::No, "Unsupported: There is no inverted type for RGB."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        IgcSmartPointer<ProxyStore> p = Proxy(Standard(2, 2));
        p->answer[Q::QInvertMatte] = c.answer;
        IrsRas r(p);
        EXPECT_EQ(Thrown([&] { r.mutateInvertMatte(); }), c.error);
        // In both cases the handle stays on its store and the type is unchanged.
        EXPECT_EQ(r.bufRawConst(), p.get());
        EXPECT_EQ(p->pixelType(), IrsPixelType(Irs::RGB));
    }
}

// ---- Symmetry.

// The point map of each state, as a raster's y axis grows downward.
IgcFXY Map(Sym s, IgcFXY p)
{
    // With y growing downward, SymR takes (1, 0) to (0, 1), right to down, which is a clockwise
    // quarter turn on screen.
    double const x = p.x, y = p.y;
    switch (s) {
    case IgcSymmetry::SymId: return {x, y};
    case IgcSymmetry::SymR: return {-y, x};
    case IgcSymmetry::SymR2: return {-x, -y};
    case IgcSymmetry::SymR3: return {y, -x};
    case IgcSymmetry::SymF: return {y, x};
    case IgcSymmetry::SymFR: return {x, -y};
    case IgcSymmetry::SymFR2: return {-y, -x};
    case IgcSymmetry::SymFR3: return {-x, y};
    }
    // Reached only for a value outside the eight states.
    return p;
}

// Where handle pixel p of the rect lands: its centre mapped, relative to the
// minimum of the mapped rect, the rect's minimum corner kept.
IgcXY Landing(Sym s, IgcRect const& rect, IgcXY p)
{
    double const w = double(rect.width()), h = double(rect.height());
    double mx = 1e9, my = 1e9;
    // The minimum of the four mapped corners is the corner of the turned rect; subtracting it
    // brings mapped points back to start at 0.
    for (IgcFXY c : {IgcFXY(0, 0), IgcFXY(w, 0), IgcFXY(0, h), IgcFXY(w, h)}) {
        IgcFXY const m = Map(s, c);
        mx = std::min(mx, m.x);
        my = std::min(my, m.y);
    }
    // Mapping the centre keeps the point off the pixel edges, so floor cannot pick a neighbour.
    // For SymR on the 10 x 4 rect at (5, 7), pixel (5, 7) has centre (0.5, 0.5), which maps to
    // (-0.5, 0.5). The minimum is (-4, 0), so the pixel lands at (8, 7): top left becomes top
    // right.
    IgcFXY const m = Map(s, IgcFXY(p.x - rect.mn().x + 0.5, p.y - rect.mn().y + 0.5));
    return IgcXY(rect.mn().x + int(std::floor(m.x - mx)), rect.mn().y + int(std::floor(m.y - my)));
}

TEST(IrsRasMutate, SymmetryInPlaceAndThroughAViewPutPixelsWhereTheyBelong)
{
    // Sides of different length reveal a missing swap, odd ones a wrong centre, and the cut, which
    // starts at store pixel (1, 1), shows whether the turn is about the handle's rect instead of
    // the store's.
    struct Geometry {
        char const* name;
        IgcXY dim, at;
        IgcRect cut;  // empty: the whole store
    } const geometries[] = {
        {"10x4 at (5,7)", IgcXY(10, 4), IgcXY(5, 7), IgcRect()},
        {"5x3 at (-2,4)", IgcXY(5, 3), IgcXY(-2, 4), IgcRect()},
        {"5x3 at (-2,4) cut to 4x2", IgcXY(5, 3), IgcXY(-2, 4), R(-1, 5, 3, 7)},
    };
    for (Geometry const& g : geometries) {
        for (int s = 0; s < 8; ++s) {
            Sym const sym = Sym(s);
            // Holds the result of each way for the same symmetry, so that the two can be compared
            // after the inner loop.
            IrsRas turned[2];
            for (int way = 0; way < 2; ++way) {
                bool const inPlace = way == 0;
                SCOPED_TRACE(std::string(g.name) + " sym " + std::to_string(s) + (inPlace ? " in place" : " view"));
                IgcSmartPointer<ProxyStore> p = Proxy(Standard(g.dim.x, g.dim.y));
                // AskInner leaves the turn to the standard store inside; No makes the handle build
                // a view over the proxy.
                p->answer[Q::QSymmetry] = inPlace ? ProxyStore::AskInner : ProxyStore::No;
                IrsRas r = At(p, g.at);
                if (!g.cut.isEmpty())
                    r.rect(g.cut);
                IrsRas const before = r;
                // The offset is saved before the turn, because the expected samples are computed
                // from the pixel's old place in the store.
                IgcXY const storeOf = before.offset();
                r.mutateSymmetry(IgcSymmetry(sym));

                // The states numbered 1, 3, 4 and 6 are SymR, SymR3, SymF and SymFR2, the ones
                // whose map swaps x and y and so swaps width and height.
                bool const quarter = s == 1 || s == 3 || s == 4 || s == 6;
                IgcRect const& b = before.rect();
                IgcXY const size = quarter ? IgcXY(int(b.height()), int(b.width()))
                                           : IgcXY(int(b.width()), int(b.height()));
                EXPECT_EQ(r.rect(), IgcRect::FromCorners(b.mn(), b.mn() + size));
                if (sym == IgcSymmetry::SymId) {
                    EXPECT_EQ(p->asked[Q::QSymmetry], 0);
                    EXPECT_EQ(r.offset(), before.offset());
                }
                // The identity stays on the store even when the store would refuse, because it is
                // never asked.
                EXPECT_EQ(r.bufRawConst() == p.get(), inPlace || sym == IgcSymmetry::SymId);
                EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
                for (int y = b.mn().y; y < b.mx().y; ++y)
                    for (int x = b.mn().x; x < b.mx().x; ++x) {
                        // Each pixel of the old rect is followed to where it lands, so pixels lost
                        // at an edge are noticed too.
                        IgcXY const q = Landing(sym, b, IgcXY(x, y));
                        IgcXY const sp = IgcXY(x, y) + storeOf;
                        std::vector<int> const want{Sample(sp.x, sp.y, 0), Sample(sp.x, sp.y, 1),
                                                    Sample(sp.x, sp.y, 2)};
                        EXPECT_EQ(Colour(r, q), want) << x << "," << y;
                    }
                turned[way] = r;
            }
            // The in-place turn and the view must agree in rect, colour and alpha, not just match
            // the expected samples separately.
            ExpectSamePixels(turned[0], turned[1]);
        }
    }
}

TEST(IrsRasMutate, TurnedMatteViewKeepsItsTypeAndDropsTheColorSpace)
{
    IgcSmartPointer<IrsBuf> inner = Standard(10, 4, Irs::Matte);
    inner->mutateColorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_Matte, "m")));
    IgcSmartPointer<ProxyStore> p = Proxy(inner);
    p->refuseAll();
    IrsRas r = At(p, IgcXY(5, 7));
    r.mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR));
    // A quarter turn makes the 10 x 4 rect 4 x 10 with its corner kept, so it ends at (5 + 4, 7 +
    // 10).
    EXPECT_EQ(r.rect(), R(5, 7, 9, 17));
    // The view has its own origin at (0, 0), hence an offset of minus the corner.
    EXPECT_EQ(r.offset(), IgcXY(-5, -7));
    EXPECT_NE(r.bufRawConst(), p.get());
    EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::Matte));
    EXPECT_EQ(r.bufRawConst()->colorSpace().get(), nullptr);
}

// ---- Slices.

TEST(IrsRasMutate, SliceChecksItsRunOfComponents)
{
    // The run from first must fit in the three components of RGB: one component at 2 ends at 3 and
    // fits, while one at 3 or three at 1 would end at 4. The whole type at 0 changes nothing, and
    // a refused slice leaves the handle on its store.
    struct Case {
        char const* name;
        PT type;
        int first;
        std::string error;
        bool sameStore;
    } const cases[] = {
        {"own type at 0", Irs::RGB, 0, "", true},
        {"own type at 1", Irs::RGB, 1, Cant, true},
        {"one component at 3", Irs::BW, 3, Cant, true},
        {"one component at -1", Irs::BW, -1, Cant, true},
        {"one component at 2", Irs::BW, 2, "", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IrsBuf> s = Standard(3, 2);
        IrsRas r(s);
        EXPECT_EQ(Thrown([&] { r.mutateSlice(IrsPixelType(c.type), c.first); }), c.error);
        EXPECT_EQ(r.bufRawConst() == s.get(), c.sameStore);
    }
}

TEST(IrsRasMutate, SliceOfRgbAtOneShowsTheGreenSamples)
{
    IgcSmartPointer<IrsBuf> s = Standard(4, 3);
    IrsRas r = At(s, IgcXY(2, -1));
    // The slice is a view of one component at index 1 and keeps the handle's rect and offset.
    r.mutateSlice(IrsPixelType(Irs::BW), 1);
    EXPECT_EQ(r.bufRawConst()->pixelType(), IrsPixelType(Irs::BW));
    EXPECT_EQ(r.rect(), R(2, -1, 6, 2));
    EXPECT_EQ(r.offset(), IgcXY(-2, 1));
    // Sample 1 lies between 50 and 52 here, while sample 0 stays below 4 and sample 2 starts at
    // 100. A wrong first component, or a wrong step from pixel to pixel, would therefore bring in
    // a number from another range.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Colour(r, IgcXY(x + 2, y - 1)), std::vector<int>{Sample(x, y, 1)}) << x << "," << y;
}

}  // namespace
