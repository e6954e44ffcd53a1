// Derived rasters: what each ensure returns when the property holds and
// when it does not, the shape and pixels of created copies, the placement of
// views, and the failures that pass through with the source untouched.

#include "Irs/IrsDerive.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Raster.h"
#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsCreate.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Alloc = IgcSmartPointer<IgcAllocator>;

// Allocator over malloc that counts requests, so a test can prove that a call did or did not
// allocate. Releases are not counted, so a copy made and dropped again would still show up.
class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        ++calls;
        // malloc(0) may return null, which a caller could take for a failed allocation, so an
        // empty request asks for one byte. The request is counted either way.
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
    int calls = 0;
};

using IrsTest::Thrown;

// Packs three 8-bit samples into a solid value. The last two of the five sample slots are set to
// zero because the callers use at most three.
IrsBufSolid Rgb8(int r, int g, int b)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(IgcDtBit8Id, r, g, b, 0, 0);
    return v;
}

// The colour every test raster holds at handle point (x, y).
IrsBufSolid Pattern(int x, int y)
{
    // The masks keep each sample within 8 bits. At (5, 7) the value is (57, 35, 79) and at (8, 9)
    // it is (89, 44, 93). Inside At, y runs from 7 to 9, so 10x + y gives each pixel its own red,
    // and a pixel that lands in the wrong place is noticed.
    return Rgb8((10 * x + y) & 255, (20 + 3 * x) & 255, (30 + 7 * y) & 255);
}

// An 8-bit raster at r with scale s, every pixel set to Pattern (plain
// values through the store), the alpha, when there is a plane, to 200.
IrsRas Source(PT pt, IgcRect const& r, bool alpha, double s = 0.5)
{
    // The scale goes into the spec here, and tests pass values other than 1 so that a result which
    // loses the scale differs from one which keeps it.
    IrsRas h = IrsCreateNormal(IrsSpec(IrsPixelType(pt), r, s), alpha, false, nullptr);
    IrsBuf& b = *h.buf();
    // The loops run over handle coordinates, so the pattern belongs to the point the handle shows
    // and not to the position in the store.
    for (int y = int(r.mn().y); y < r.mx().y; ++y)
        for (int x = int(r.mn().x); x < r.mx().x; ++x) {
            // The store counts from its own corner, so the handle's offset must be added. For a
            // raster at At the offset is (-5, -7), and point (5, 7) becomes store pixel (0, 0).
            IgcUnitSquare const q(x + h.offset().x, y + h.offset().y);
            b.set(q, Pattern(x, y));
            // The store is asked, not the alpha argument, so a store that reports no alpha is
            // never written to through alphaSet.
            if (b.hasAlpha()) {
                IrsBufSolid a = IrsBufSolid();
                a.setInt(IgcDtBit8Id, 200, 200, 200, 0, 0);
                b.alphaSet(q, a);
            }
        }
    return h;
}

// The corner lies away from (0, 0), so mixing up handle and store coordinates gives wrong pixels.
// The sides differ, so a turn that fails to swap them is noticed. Normal RGB increments at this
// width are (3, 12), and those of an alpha plane are (1, 4).
IgcRect const At(IgcXY(5, 7), IgcXY(9, 10));  // 4 x 3

// One-sample counterpart of Rgb8, used for writing alpha straight into a store.
IrsBufSolid1 A8(int a)
{
    IrsBufSolid1 v;
    v.setInt(IgcDtBit8Id, a);
    return v;
}

// Reads sample k as 8 bits at a handle point. The handle applies its own offset, so callers pass
// the same (x, y) for a source and its copy even when their stores are laid out differently.
int Colour(IrsRasConst const& h, int x, int y, int k)
{
    return h.pixelValue(IgcUnitSquare(x, y)).color().c(k);
}

// Alpha is read through the pixel value, so it also has an answer for stores without a plane,
// where the tests below expect 255.
int AlphaOf(IrsRasConst const& h, int x, int y)
{
    return h.pixelValue(IgcUnitSquare(x, y)).alpha().c(0);
}

// The store is compared by address, so a copy with equal pixels fails here. Rect, offset and scale
// are compared too, because two handles can share a store and still show it differently.
void ExpectSameHandle(IrsRasConst const& got, IrsRasConst const& src)
{
    EXPECT_EQ(got.bufRawConst(), src.bufRawConst());
    EXPECT_EQ(got.rect(), src.rect());
    EXPECT_EQ(got.offset(), src.offset());
    EXPECT_EQ(got.scale(), src.scale());
}

}  // namespace

// Puts the source into a state that satisfies each request in the table, then checks that the very
// same handle comes back. The colour space must be set before the ensures run, as the last case
// asks for that exact object.
TEST(IrsRasDerive, EnsureWithThePropertyPresentReturnsTheSourceAndAllocatesNothing)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    IrsBuf& b = *src.buf();
    IgcSmartPointer<VccColorSpace> cs(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    b.mutateColorSpace(cs);
    IrsPixelType const pt(Irs::RGB);
    IgcXY const incs = b.incs();
    IgcXY const aIncs = b.alphaIncs();
    // Pins the layout the cases rely on: four pixels of three samples make a row of 12, and four
    // alpha samples a row of 4. If this changed, the cases with explicit increments would no
    // longer test a property that holds.
    ASSERT_EQ(incs, IgcXY(3, 12));
    ASSERT_EQ(aIncs, IgcXY(1, 4));

    // The raw pointer is kept to read the count, while the smart pointer made from it owns the
    // object. The counter may therefore be used only while that smart pointer lives.
    auto* counter = new CountingAlloc;
    Alloc const a(counter);
    // The lambdas capture by reference and run later in the loop, so the locals they name must
    // outlive the table.
    struct Case {
        char const* name;
        std::function<IrsRasConst()> f;
    } const cases[] = {
        {"IsRaster", [&] { return IrsEnsureIsRaster(src, a); }},
        {"IsRasterPlusAlpha", [&] { return IrsEnsureIsRasterPlusAlpha(src, a); }},
        {"Incs", [&] { return IrsEnsureIncs(src, incs, a); }},
        {"Incs2", [&] { return IrsEnsureIncs(src, incs, aIncs, a); }},
        {"NormalIncs", [&] { return IrsEnsureNormalIncs(src, a); }},
        {"PixelType", [&] { return IrsEnsurePixelType(src, pt, a); }},
        {"PixelTypeAndIncs", [&] { return IrsEnsurePixelTypeAndIncs(src, pt, incs, a); }},
        {"PixelTypeAndIncs2", [&] { return IrsEnsurePixelTypeAndIncs(src, pt, incs, aIncs, a); }},
        {"Premul", [&] { return IrsEnsurePremul(src, true, a); }},
        {"Decoded", [&] { return IrsEnsureDecoded(src, a); }},
        {"ColorSpace", [&] { return IrsEnsureColorSpace(src, cs, a); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameHandle(c.f(), src);
    }
    // Checked once after the loop, so the zero covers the whole table. A single allocation by any
    // case would show.
    EXPECT_EQ(counter->calls, 0);
    EXPECT_EQ(b.colorSpace().get(), cs.get());
}

// Two properties are missing in turn, first the increments and then the identity of the colour
// space. Each must give a new store with the pixels carried over and the source left as it was.
TEST(IrsRasDerive, EnsureWithThePropertyMissingCopiesThroughTheAllocator)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    IgcSmartPointer<VccColorSpace> other(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    IgcSmartPointer<VccColorSpace> same(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    src.buf()->mutateColorSpace(other);

    // Right pixel type, other increments: a copy laid out as asked.
    auto* counter = new CountingAlloc;
    Alloc const a(counter);
    // At 4 samples per pixel, four pixels need 16, so a row step of 20 leaves gaps both between
    // pixels and between rows. Only the colour increments are asked for, which is why the alpha
    // plane is still expected at (1, 4).
    IrsRasConst const wide = IrsEnsurePixelTypeAndIncs(src, IrsPixelType(Irs::RGB), IgcXY(4, 20), a);
    EXPECT_NE(wide.bufRawConst(), src.bufRawConst());
    EXPECT_EQ(wide.bufRawConst()->incs(), IgcXY(4, 20));
    EXPECT_EQ(wide.bufRawConst()->alphaIncs(), IgcXY(1, 4));
    EXPECT_GT(counter->calls, 0);
    EXPECT_EQ(Colour(wide, 8, 9, 0), Pattern(8, 9).c(0));
    EXPECT_EQ(AlphaOf(wide, 8, 9), 200);

    // An equal colour space that is another object is not the same one.
    IrsRasConst const relabelled = IrsEnsureColorSpace(src, same, nullptr);
    EXPECT_NE(relabelled.bufRawConst(), src.bufRawConst());
    EXPECT_EQ(relabelled.bufRawConst()->colorSpace().get(), same.get());
    EXPECT_EQ(Colour(relabelled, 6, 8, 2), Pattern(6, 8).c(2));
    EXPECT_EQ(src.bufRawConst()->colorSpace().get(), other.get());
}

// A solid holds one value for the whole rect, so its increments are zero and a request for (0, 0)
// is already met. A request for a raster or for normal increments has to spread that value over
// real memory.
TEST(IrsRasDerive, SolidKeepsZeroIncrementsButIsCopiedForNormalOnesOrRasterizing)
{
    IrsPixelValue const v(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    IrsRas const solid = IrsCreateSolid(v, At, 0.25);
    ExpectSameHandle(IrsEnsureIncs(solid, IgcXY(0, 0), nullptr), solid);

    // Both requests must end in the same kind of store and layout, so one body checks the two
    // calls.
    for (bool normal : {true, false}) {
        SCOPED_TRACE(normal ? "NormalIncs" : "IsRaster");
        IrsRasConst const r = normal ? IrsEnsureNormalIncs(solid, nullptr) : IrsEnsureIsRaster(solid, nullptr);
        EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(r.bufRawConst()), nullptr);
        EXPECT_EQ(r.bufRawConst()->incs(), IgcXY(3, 12));
        EXPECT_EQ(r.rect(), At);
        EXPECT_EQ(r.scale(), 0.25);
        for (int y = 7; y < 10; ++y)
            for (int x = 5; x < 9; ++x)
                ASSERT_EQ(Colour(r, x, y, 1), 20) << x << "," << y;
    }
}

TEST(IrsRasDerive, RasterizePlusAlphaGivesEveryNonRasterAlphaAPlane)
{
    // A plain raster's alpha is One; a solid with alpha's is Solid.
    IrsRas const plain = Source(Irs::RGB, At, false);
    // Asserted up front, since the test would prove nothing about these two alpha cases if the
    // sources had some other one.
    ASSERT_EQ(plain.bufRawConst()->alphaValueCase(), Irs::One);
    IrsPixelValue half(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    half.alpha(100);
    IrsRas const solid = IrsCreateSolid(half, At, 1.0);
    ASSERT_EQ(solid.bufRawConst()->alphaValueCase(), Irs::Solid);

    struct Case {
        char const* name;
        IrsRasConst src;
        int alpha;
    } const cases[] = {{"plain raster", plain, 255}, {"solid with alpha", solid, 100}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The source has no plane in either case, so the plane's content must come from the alpha
        // the source reads as: 255 for the plain raster and 100 for the solid.
        IrsRasConst const r = IrsEnsureIsRasterPlusAlpha(c.src, nullptr);
        ASSERT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(r.bufRawConst()), nullptr);
        EXPECT_EQ(r.bufRawConst()->alphaIncs(), IgcXY(1, 4));
        EXPECT_EQ(AlphaOf(r, 6, 8), c.alpha);
        EXPECT_EQ(Colour(r, 6, 8, 0), Colour(c.src, 6, 8, 0));
    }
}

// Negative increments put pixel (0, 0) at the high end of the memory, so the copy must start from
// there and step down. Comparing each sample shows that the order seen through the handle does not
// change.
TEST(IrsRasDerive, CreateIncsLaysOutColourAsAskedAndAlphaNormally)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    IrsRas const r = IrsCreateIncs(src, IgcXY(-3, -12), nullptr);
    EXPECT_EQ(r.bufRawConst()->incs(), IgcXY(-3, -12));
    EXPECT_EQ(r.bufRawConst()->alphaIncs(), IgcXY(1, 4));
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Colour(r, x, y, k), Pattern(x, y).c(k)) << x << "," << y << " " << k;
    EXPECT_EQ(AlphaOf(r, 5, 7), 200);

    // The two-increment form always has an alpha plane, even for a plain
    // source (whose alpha is one).
    IrsRas const plain = Source(Irs::RGB, At, false);
    // An alpha step of 2 leaves a gap after each sample, so four pixels take a row of 8. This
    // shows that the second pair of increments is used as given and not replaced by (1, 4).
    IrsRas const both = IrsCreateIncs(plain, IgcXY(3, 12), IgcXY(2, 8), nullptr);
    EXPECT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(both.bufRawConst()), nullptr);
    EXPECT_EQ(both.bufRawConst()->alphaIncs(), IgcXY(2, 8));
    EXPECT_EQ(AlphaOf(both, 8, 9), 255);
}

// Dropping the plane must leave the stored colours alone. Multiplying by the alpha of 200 would
// turn the red 57 at (5, 7) into 45, so the exact comparison tells the two apart.
TEST(IrsRasDerive, AlphaEnabledDropsThePlaneWithoutApplyingIt)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    IrsRas const off = IrsCreateAlphaEnabled(src, false, nullptr);
    EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(off.bufRawConst()), nullptr);
    EXPECT_FALSE(off.bufRawConst()->hasAlpha());
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            ASSERT_EQ(Colour(off, x, y, 0), Pattern(x, y).c(0));

    IrsRas const on = IrsCreateAlphaEnabled(src, true, nullptr);
    EXPECT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(on.bufRawConst()), nullptr);
    EXPECT_EQ(AlphaOf(on, 7, 8), 200);

    // A type that cannot carry alpha gets a plain raster.
    IrsRas const matte = Source(Irs::Matte, At, false);
    IrsRas const m = IrsCreateAlphaEnabled(matte, true, nullptr);
    EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(m.bufRawConst()), nullptr);
}

TEST(IrsRasDerive, InvertMatteRelabelsAndNeverHasAnAlphaPlane)
{
    // A matte view with an alpha of its own, as the source.
    IrsRas const matte = Source(Irs::Matte, At, false);
    // A matte store has no separate plane, so the alpha is added by a view. That gives the
    // inversion a source with alpha enabled, and the test can show that the result drops it.
    IrsRas const withAlpha = IrsAliasAlphaEnabled(matte, true);
    ASSERT_TRUE(withAlpha.bufRawConst()->alphaEnabled());
    IrsRas const inv = IrsCreateInvertMatte(withAlpha, nullptr);
    EXPECT_EQ(inv.bufRawConst()->pixelType(), IrsPixelType(Irs::MatteInv));
    EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(inv.bufRawConst()), nullptr);
    EXPECT_FALSE(inv.bufRawConst()->hasAlpha());
    // The stored codes are carried over, so the plain reading inverts.
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x) {
            IrsBufSolid v;
            // This reads the store directly, so the corner of At is subtracted by hand. At (5, 7)
            // the matte held 57, and the inverted type must read 255 - 57 = 198.
            inv.bufRawConst()->get(IgcUnitSquare(x - 5, y - 7), v);
            ASSERT_EQ(v.c(0), 255 - Pattern(x, y).c(0));
        }
}

// The requested rect is 9 x 5 and contains At completely. The result keeps the requested size, and
// only the 4 x 3 points it shares with the source have defined pixels to compare.
TEST(IrsRasDerive, CreateRectCopiesOnlyTheOverlap)
{
    IrsRas const src = Source(Irs::RGB, At, false, 2.0);
    IgcRect const big(IgcXY(3, 6), IgcXY(12, 11));
    IrsRas const r = IrsCreateRect(src, big, nullptr);
    EXPECT_EQ(r.rect(), big);
    EXPECT_EQ(r.offset(), IgcXY(-3, -6));
    EXPECT_EQ(r.scale(), 2.0);
    EXPECT_EQ(r.bufRawConst()->dim(), IgcXY(9, 5));
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            ASSERT_EQ(Colour(r, x, y, 2), Pattern(x, y).c(2));
}

TEST(IrsRasDerive, QuarterTurnViewSwapsTheSizeAtTheSameCorner)
{
    IrsRas const src = Source(Irs::RGB, At, false, 0.5);
    // The cast selects the overload for read-only handles. The writable one is compared with it in
    // a later test.
    IrsRasConst const v = IrsAliasSymmetry(static_cast<IrsRasConst const&>(src), IgcSymmetry(IgcSymmetry::SymR));
    // 4 x 3 at (5, 7) becomes 3 x 4 there.
    EXPECT_EQ(v.rect(), IgcRect(IgcXY(5, 7), IgcXY(8, 11)));
    EXPECT_EQ(v.offset(), IgcXY(-5, -7));
    EXPECT_EQ(v.scale(), 1.0);
    EXPECT_NE(dynamic_cast<IrsBuf_Alias const*>(v.bufRawConst()), nullptr);

    // The copy holds what the view shows, with scale 1.
    IgcSymmetry sym(IgcSymmetry::SymR);
    // Made from the source, not from the view, so the comparison below sets two separate paths
    // against each other.
    IrsRas const c = IrsCreateSymmetry(src, sym, nullptr);
    EXPECT_EQ(c.rect(), v.rect());
    EXPECT_EQ(c.scale(), 1.0);
    EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(c.bufRawConst()), nullptr);
    for (int y = 7; y < 11; ++y)
        for (int x = 5; x < 8; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Colour(c, x, y, k), Colour(v, x, y, k));

    // The alpha plane turns with the colour: each pixel keeps its own alpha.
    IrsRas const rgba = Source(Irs::RGB, At, true);
    // Each alpha is set to the red of its own pixel. Red is unique within At, so after the turn
    // alpha equals red only if both planes were turned the same way.
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            rgba.buf()->alphaSet(IgcUnitSquare(x - 5, y - 7), A8(Pattern(x, y).c(0)));
    IrsRas const turned = IrsCreateSymmetry(rgba, sym, nullptr);
    EXPECT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(turned.bufRawConst()), nullptr);
    // The bounds are those of the turned rect, 3 wide and 4 high, not those of At.
    for (int y = 7; y < 11; ++y)
        for (int x = 5; x < 8; ++x)
            ASSERT_EQ(AlphaOf(turned, x, y), Colour(turned, x, y, 0)) << x << "," << y;
}

// The source scale is 0.5, so keeping it and resetting it to 1 give different results. In this
// table the creates keep it, apart from symmetry and slice, and the views reset it.
TEST(IrsRasDerive, ScaleValuesOfEveryWay)
{
    IrsRas const src = Source(Irs::RGB, At, true, 0.5);
    IgcSmartPointer<VccColorSpace> cs(new VccColorSpace(Irs::CG_RGB, "x"));
    IgcSymmetry sym(IgcSymmetry::SymF);
    struct Case {
        char const* name;
        std::function<IrsRasConst()> f;
        double scale;
    } const cases[] = {
        {"CreateRasterize", [&] { return IrsCreateRasterize(src, nullptr); }, 0.5},
        {"CreateRasterizePlusAlpha", [&] { return IrsCreateRasterizePlusAlpha(src, nullptr); }, 0.5},
        {"CreateIncs", [&] { return IrsCreateIncs(src, IgcXY(3, 12), nullptr); }, 0.5},
        {"CreateAlphaEnabled", [&] { return IrsCreateAlphaEnabled(src, false, nullptr); }, 0.5},
        {"CreateColorSpace", [&] { return IrsCreateColorSpace(src, cs, nullptr); }, 0.5},
        {"CreateRect", [&] { return IrsCreateRect(src, IgcRect(IgcXY(0, 0), IgcXY(2, 2)), nullptr); }, 0.5},
        {"CreatePun", [&] { return IrsCreatePun(src, IrsPixelType(Irs::RGBU), nullptr); }, 0.5},
        {"CreateDecode", [&] { return IrsCreateDecode(src, nullptr); }, 0.5},
        {"CreateSymmetry", [&] { return IrsCreateSymmetry(src, sym, nullptr); }, 1.0},
        {"CreateSlice", [&] { return IrsCreateSlice(src, IrsPixelType(Irs::Matte), 1, nullptr); }, 1.0},
        {"AliasAlphaEnabled", [&] { return IrsAliasAlphaEnabled(src, false); }, 1.0},
        {"AliasColorSpace", [&] { return IrsAliasColorSpace(src, cs); }, 1.0},
        {"AliasRect", [&] { return IrsAliasRect(src, IgcRect(IgcXY(6, 8), IgcXY(8, 9))); }, 1.0},
        {"AliasPun", [&] { return IrsAliasPun(src, IrsPixelType(Irs::RGBU)); }, 1.0},
        {"AliasSymmetry", [&] { return IrsAliasSymmetry(src, sym); }, 1.0},
        {"AliasSlice", [&] { return IrsAliasSlice(src, IrsPixelType(Irs::Matte), 2); }, 1.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRasConst const r = c.f();
        EXPECT_EQ(r.scale(), c.scale);
        // Each request changes something or asks for a copy, so none of them may hand back the
        // source's own store.
        EXPECT_NE(r.bufRawConst(), src.bufRawConst());
    }
}

// Rect and offset are compared separately, because a decode that built a fresh handle at the same
// rect could still get the offset wrong.
TEST(IrsRasDerive, DecodeKeepsTheHandleAndReplacesTheStore)
{
    IrsRas src = Source(Irs::RGB, At, true, 0.75);
    src.pos(IgcXY(-2, 3));  // a handle whose offset is not minus its corner
    IrsRas const d = IrsCreateDecode(src, nullptr);
    EXPECT_NE(d.bufRawConst(), src.bufRawConst());
    EXPECT_EQ(d.rect(), src.rect());
    EXPECT_EQ(d.offset(), src.offset());
    EXPECT_EQ(d.scale(), 0.75);
    EXPECT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(d.bufRawConst()), nullptr);
    EXPECT_EQ(Colour(d, -1, 4, 1), Colour(src, -1, 4, 1));
    EXPECT_EQ(AlphaOf(d, -1, 4), 200);
}

TEST(IrsRasDerive, AlphaEnabledViews)
{
    IrsRas const withAlpha = Source(Irs::RGB, At, true);
    IrsRas const plain = Source(Irs::RGB, At, false);
    // No change asked: the store itself.
    EXPECT_EQ(IrsAliasAlphaEnabled(withAlpha, true).bufRawConst(), withAlpha.bufRawConst());
    EXPECT_EQ(IrsAliasAlphaEnabled(plain, false).bufRawConst(), plain.bufRawConst());

    // Off: a view whose alpha is disabled and reads one.
    IrsRas const off = IrsAliasAlphaEnabled(withAlpha, false);
    EXPECT_FALSE(off.bufRawConst()->alphaEnabled());
    EXPECT_FALSE(off.bufRawConst()->hasAlpha());
    EXPECT_EQ(AlphaOf(off, 5, 7), 255);

    // On: the view has a plane of its own, of the view's size; writing it
    // leaves the source without alpha.
    IrsRas const on = IrsAliasAlphaEnabled(plain, true);
    EXPECT_TRUE(on.bufRawConst()->alphaEnabled());
    // The fill goes to the view's store, so its rect starts at (0, 0) and covers 4 x 3. Point (6,
    // 8) lies inside it and must read 9, while the source still reports no alpha.
    on.buf()->alphaFill(IgcRect(IgcXY(0, 0), IgcXY(4, 3)), A8(9));
    EXPECT_EQ(AlphaOf(on, 6, 8), 9);
    EXPECT_FALSE(plain.bufRawConst()->hasAlpha());
    EXPECT_EQ(Colour(on, 6, 8, 0), Pattern(6, 8).c(0));
}

// Sample 1 of an RGB store is green, and the slice shows it as sample 0 of a matte. The source's
// alpha plane must not come along with it.
TEST(IrsRasDerive, MatteSliceOfColourHasNoAlphaAndOfAMatteShowsTheStoresAlpha)
{
    IrsRas const rgba = Source(Irs::RGB, At, true);
    IrsRasConst const green = IrsAliasSlice(static_cast<IrsRasConst const&>(rgba), IrsPixelType(Irs::Matte), 1);
    EXPECT_FALSE(green.bufRawConst()->hasAlpha());
    EXPECT_EQ(Colour(green, 7, 9, 0), Pattern(7, 9).c(1));

    // A matte slice of a matte overrides nothing: the whole first plane is
    // the store itself.
    IrsRas const matte = Source(Irs::Matte, At, false);
    IrsRasConst const s = IrsAliasSlice(static_cast<IrsRasConst const&>(matte), IrsPixelType(Irs::Matte), 0);
    EXPECT_EQ(s.bufRawConst(), matte.bufRawConst());
    EXPECT_EQ(s.rect(), At);
}

// Runs each alias through its read-only and its writable overload and compares handles and stores
// by shape. Store addresses are not compared because each call builds its own view.
TEST(IrsRasDerive, WritableAliasesMatchTheReadOnesAndWriteThrough)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    // A const reference to the same handle is enough to select the read-only overloads in the
    // first lambda of each case.
    IrsRasConst const& csrc = src;
    IgcSmartPointer<VccColorSpace> cs(new VccColorSpace(Irs::CG_RGB, "x"));
    IgcRect const part(IgcXY(6, 8), IgcXY(9, 10));
    struct Case {
        char const* name;
        std::function<IrsRasConst()> c;
        std::function<IrsRas()> w;
    } const cases[] = {
        {"AlphaEnabled", [&] { return IrsAliasAlphaEnabled(csrc, false); }, [&] { return IrsAliasAlphaEnabled(src, false); }},
        {"ColorSpace", [&] { return IrsAliasColorSpace(csrc, cs); }, [&] { return IrsAliasColorSpace(src, cs); }},
        {"Rect", [&] { return IrsAliasRect(csrc, part); }, [&] { return IrsAliasRect(src, part); }},
        {"Pun", [&] { return IrsAliasPun(csrc, IrsPixelType(Irs::RGBU)); },
         [&] { return IrsAliasPun(src, IrsPixelType(Irs::RGBU)); }},
        {"Symmetry", [&] { return IrsAliasSymmetry(csrc, IgcSymmetry(IgcSymmetry::SymR3)); },
         [&] { return IrsAliasSymmetry(src, IgcSymmetry(IgcSymmetry::SymR3)); }},
        {"Slice", [&] { return IrsAliasSlice(csrc, IrsPixelType(Irs::Matte), 2); },
         [&] { return IrsAliasSlice(src, IrsPixelType(Irs::Matte), 2); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRasConst const a = c.c();
        IrsRas const b = c.w();
        EXPECT_EQ(a.rect(), b.rect());
        EXPECT_EQ(a.offset(), b.offset());
        EXPECT_EQ(a.scale(), b.scale());
        // Views are rebuilt per call; they show the same thing.
        EXPECT_EQ(a.bufRawConst()->dim(), b.bufRawConst()->dim());
        EXPECT_EQ(a.bufRawConst()->pixelType(), b.bufRawConst()->pixelType());
    }
    // A write through a rect view reaches the source store.
    IrsRas const w = IrsAliasRect(src, part);
    // The write uses the view's store coordinates. The view starts at (6, 8), so its pixel (1, 1)
    // is point (7, 9) of the source, where blue must now read 3.
    w.buf()->set(IgcUnitSquare(1, 1), Rgb8(1, 2, 3));
    EXPECT_EQ(Colour(src, 7, 9, 2), 3);
}

// Each call must throw with the text given, and the source is read again at the end to show that
// nothing was changed before the throw.
TEST(IrsRasDerive, FailuresPassThroughAndLeaveTheSource)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    EXPECT_EQ(Thrown([&] { IrsCreateInvertMatte(src, nullptr); }), "Unsupported: There is no inverted type for RGB.");
    EXPECT_EQ(Thrown([&] { IrsAliasInvertMatte(src); }), "Unsupported: There is no inverted type for RGB.");
    IrsRas const generic = Source(Irs::GenericThree, At, false);
    EXPECT_EQ(Thrown([&] { IrsCreatePremul(generic, false, nullptr); }),
              "Unsupported: There is no (un)premultiplied type for GenericThree.");
    EXPECT_EQ(Thrown([&] { IrsEnsurePremul(generic, false, nullptr); }),
              "Unsupported: There is no (un)premultiplied type for GenericThree.");
    // A matte cannot have a separate alpha plane.
    IrsRas const matte = Source(Irs::Matte, At, false);
    // Only the fact that it throws is checked, so the wording of this message may change without
    // breaking the test.
    EXPECT_FALSE(Thrown([&] { IrsCreateIncs(matte, IgcXY(1, 4), IgcXY(1, 4), nullptr); }).empty());
    // A default handle has no store to ask about its properties, so both the ensures and the
    // aliases must refuse it before looking at one.
    EXPECT_EQ(Thrown([] { IrsEnsureIsRaster(IrsRasConst(), nullptr); }),
              "Unsupported: IrsRas with no underlying buffer");
    EXPECT_EQ(Thrown([] { IrsAliasRect(IrsRasConst(), IgcRect()); }), "Unsupported: IrsRas with no underlying buffer");
    EXPECT_EQ(Colour(src, 5, 7, 0), Pattern(5, 7).c(0));
    EXPECT_EQ(src.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
}

// Compares the conversions with exact integer results, so a change of rounding by a single step
// fails here.
TEST(IrsRasDerive, PixelTypeCreatesConvert)
{
    IrsRas const src = Source(Irs::RGB, At, true);
    // Normal8 to Normal16 multiplies by 257 exactly.
    IrsRas const wide = IrsCreatePixelType(src, IrsPixelType(Irs::RGB16), nullptr);
    EXPECT_EQ(wide.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB16));
    EXPECT_NE(dynamic_cast<IrsBuf_RasterAlpha const*>(wide.bufRawConst()), nullptr);
    // 257 maps the full range onto the full range, as 255 * 257 = 65535. The red 57 at (5, 7)
    // becomes 14649, and the alpha 200 becomes 51400.
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(wide.pixelValue(IgcUnitSquare(x, y)).color().s(k), 257 * Pattern(x, y).c(k));
    EXPECT_EQ(wide.pixelValue(IgcUnitSquare(5, 7)).alpha().s(0), 257 * 200);

    // Increments count samples, not bytes: three 16-bit samples would not fit in three bytes. Four
    // pixels need 12 samples, so a row step of 15 leaves three unused. The alpha plane keeps its
    // normal layout.
    IrsRas const laid = IrsCreatePixelTypeAndIncs(src, IrsPixelType(Irs::RGB16), IgcXY(3, 15), nullptr);
    EXPECT_EQ(laid.bufRawConst()->incs(), IgcXY(3, 15));
    EXPECT_EQ(laid.bufRawConst()->alphaIncs(), IgcXY(1, 4));
    EXPECT_EQ(laid.pixelValue(IgcUnitSquare(8, 9)).color().s(1), 257 * Pattern(8, 9).c(1));

    // Unpremultiplying: (255 v + a/2) / a with a = 200.
    IrsRas const u = IrsCreatePremul(src, false, nullptr);
    EXPECT_EQ(u.bufRawConst()->pixelType(), IrsPixelType(Irs::RGBU));
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            for (int k = 0; k < 3; ++k) {
                int const v = Pattern(x, y).c(k);
                // Adding half the alpha rounds to nearest: for 57 it is (14535 + 100) / 200 = 73.
                // A colour at or above its alpha is held at 255, since the quotient could pass the
                // 8-bit range.
                int const want = v < 200 ? (255 * v + 100) / 200 : 255;
                ASSERT_EQ(Colour(u, x, y, k), want) << x << "," << y << " " << k;
            }
    EXPECT_EQ(AlphaOf(u, 5, 7), 200);

    // And back: (v a + 127) / 255.
    IrsRas const p = IrsCreatePremul(Source(Irs::RGBU, At, true), true, nullptr);
    EXPECT_EQ(p.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    for (int y = 7; y < 10; ++y)
        for (int x = 5; x < 9; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Colour(p, x, y, k), (Pattern(x, y).c(k) * 200 + 127) / 255);
    // Without an alpha plane only the type changes.
    IrsRas const plain = IrsCreatePremul(Source(Irs::RGB, At, false), false, nullptr);
    EXPECT_EQ(plain.bufRawConst()->pixelType(), IrsPixelType(Irs::RGBU));
    EXPECT_EQ(Colour(plain, 8, 9, 2), Pattern(8, 9).c(2));
}

// Colour increments alone would pass as normal here, so the solid alpha is what forces the copy.
// The copy must then have a normal plane holding 100.
TEST(IrsRasDerive, NormalIncsIsAskedOfTheStoreWithoutMakingAnAlphaPlane)
{
    // A standard store with normal colour increments and a solid alpha:
    // not normal as a whole, copied, and the source gains no plane.
    IrsRas const src = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), At, 1.0), nullptr);
    IrsBuf& b = *src.buf();
    // Gives the store its colour memory first, so that the cost taken below already includes it
    // and can only grow if something more is added.
    b.mutateRasterize();
    b.alphaFill(IgcRect(IgcXY(0, 0), IgcXY(4, 3)), A8(100));
    ASSERT_TRUE(b.hasAlpha());
    // Taken before the ensure and compared after it. If asking about increments had made an alpha
    // plane in the source, the cost would have risen.
    int const cost = b.maxByteCost();
    IrsRasConst const r = IrsEnsureNormalIncs(src, nullptr);
    EXPECT_NE(r.bufRawConst(), src.bufRawConst());
    EXPECT_EQ(r.bufRawConst()->alphaIncs(), IgcXY(1, 4));
    EXPECT_EQ(AlphaOf(r, 6, 8), 100);
    EXPECT_EQ(b.maxByteCost(), cost);
}
