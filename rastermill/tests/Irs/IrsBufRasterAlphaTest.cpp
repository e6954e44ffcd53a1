// The raster store with alpha plane: creation and refusals, the two planes'
// memory and increments, the alpha operations, relabelling and the dumps.

#include "Irs/IrsBuf_RasterAlpha.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Raster.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_RasterAlpha>;

// The rectangle starts at the origin and its second corner is exclusive, so R(3, 2) covers x 0 to
// 2 and y 0 to 1.
IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// The allocator is left null, and an increment pair of (0, 0) asks for the normal layout of that
// plane: a 4 x 3 RGB store gets (3, 12) for colour and (1, 4) for alpha.
Ptr Make(PT pt, int w, int h, IgcXY incs = IgcXY(0, 0), IgcXY alphaIncs = IgcXY(0, 0))
{
    return IrsBuf_RasterAlpha::Create(IrsSpec(pt, R(w, h), 1.0), nullptr, incs, alphaIncs);
}

// Components left out are passed as 0, so Val(IgcDtBit8Id, 9) gives 9 followed by zeros. The data
// type must match the depth of the store that receives the value.
IrsBufSolid Val(IgcDataTypeId dt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, d, e);
    return v;
}

using IrsTest::Thrown;

// Counts the blocks a store asks for. The tests keep a raw pointer to read the count and a smart
// pointer that keeps the object alive meanwhile.
class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        ++calls;
        // malloc(0) may return null, which would look like a failed allocation, so an empty
        // request is turned into one byte.
        return std::malloc(bytes ? bytes : 1);
    }
    // The size is not needed because the block came from malloc; the two functions have to stay a
    // matching pair.
    void free_(void* p, unsigned long) override { std::free(p); }
    // Goes up on allocation and is not lowered on release, so it is a total of requests and not of
    // live blocks.
    int calls = 0;
};

}  // namespace

// The two message texts show which check refused the type. MatteF would fail as a float and as a
// matte, so its message fixes the order of the checks.
TEST(IrsBufRasterAlpha, RefusedPixelTypes)
{
    struct Case {
        PT pt;
        char const* message;
    } const cases[] = {
        {Irs::RGBF, "Unsupported: Unsupported IgcDataTypeId"},
        // The data type is tested first.
        {Irs::MatteF, "Unsupported: Unsupported IgcDataTypeId"},
        {Irs::Matte, "Unsupported: Unexpected IrsPixeltype"},
        {Irs::Matte1Inv, "Unsupported: Unexpected IrsPixeltype"},
        {Irs::Index, "Unsupported: Unexpected IrsPixeltype"},
        {Irs::GenericThree, "Unsupported: Unexpected IrsPixeltype"},
        {Irs::NoPixelTypeId, "Unsupported: Unexpected IrsPixeltype"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        // The store that Make returns is dropped, as the text of the exception is the whole result
        // here.
        EXPECT_EQ(Thrown([&] { Make(c.pt, 2, 2); }), c.message);
    }
}

// A new store has a written alpha plane at full value and an unwritten colour plane. The one
// depends on the alpha's depth: 1 for one bit, 255 for eight bits, 65535 for sixteen.
TEST(IrsBufRasterAlpha, StartsOpaqueWithARasterAlpha)
{
    struct Case {
        PT pt, alpha;
        int one;
    } const cases[] = {
        {Irs::RGB, Irs::Matte, 255}, {Irs::RGBU, Irs::Matte, 255},   {Irs::CMYK228, Irs::Matte, 255},
        {Irs::BW1, Irs::Matte1, 1},  {Irs::RGB16U, Irs::Matte16, 65535}, {Irs::RGB3A, Irs::Matte3A, 255},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        Ptr const b = Make(c.pt, 3, 2);
        EXPECT_EQ(b->alphaPixelType().id(), c.alpha);
        EXPECT_TRUE(b->hasAlpha());
        EXPECT_TRUE(b->alphaEnabled());
        EXPECT_EQ(b->alphaValueCase(), Irs::Raster);
        EXPECT_TRUE(b->alphaHasContents());
        // Creation fills the alpha plane alone, so the two content flags must differ until colour
        // is written.
        EXPECT_FALSE(b->hasContents());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                IrsBufSolid1 a = IrsBufSolid1();
                b->alphaGet(IgcUnitSquare(x, y), a);
                // The sample has to be read through the accessor of its own depth: b1 for Matte1,
                // s for Matte16 and c for the eight-bit types. For Matte3A this looks at the first
                // of three components.
                int const v = c.alpha == Irs::Matte1 ? int(a.b1()) : c.alpha == Irs::Matte16 ? a.s() : a.c();
                EXPECT_EQ(v, c.one);
            }
        // The alpha plane is handed out as a store of its own; the cast proves that it is a raster
        // store and not a solid value.
        IgcSmartPointer<IrsBuf> const plane = b->alphaBuf();
        EXPECT_NE(dynamic_cast<IrsBuf_Raster*>(plane.get()), nullptr);
    }
}

// Matte3A keeps three alpha components per pixel, so the test separates a one-component set, a
// full set and a one-component fill, which differ in how many components they write.
TEST(IrsBufRasterAlpha, Matte3AAlphaComponents)
{
    Ptr const b = Make(Irs::RGB3A, 2, 1);
    IrsBufSolid1 v = IrsBufSolid1();
    v.c() = 7;
    b->alphaSet(IgcUnitSquare(1, 0), v);
    IrsBufSolid a = IrsBufSolid();
    b->alphaGet(IgcUnitSquare(1, 0), a);
    // Setting a one-component value changes component 0 alone; the other two keep the 255 they
    // were created with.
    EXPECT_EQ(a.c(0), 7);
    EXPECT_EQ(a.c(1), 255);
    EXPECT_EQ(a.c(2), 255);
    // The full-size value type writes all three components, unlike the one-component set above.
    b->alphaSet(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 1, 2, 3));
    b->alphaGet(IgcUnitSquare(0, 0), a);
    EXPECT_EQ(a.c(0), 1);
    EXPECT_EQ(a.c(1), 2);
    EXPECT_EQ(a.c(2), 3);
    // Outside: nothing is written and the output stays.
    b->alphaSet(IgcUnitSquare(2, 0), v);
    IrsBufSolid1 out = IrsBufSolid1();
    // 9 occurs nowhere else in this store, so finding it afterwards proves that the read at (0,
    // 1), below the single row, wrote nothing.
    out.c() = 9;
    b->alphaGet(IgcUnitSquare(0, 1), out);
    EXPECT_EQ(out.c(), 9);
    // A one-component fill gives every component the value.
    b->alphaFill(b->rdim(), v);
    b->alphaGet(IgcUnitSquare(0, 0), a);
    // Component 2 held 3 before the fill, so 7 can have come from nowhere but the one-component
    // value.
    EXPECT_EQ(a.c(2), 7);
}

// Checks where each plane's memory comes from, what it costs and how its increments are chosen.
// The vectors are declared before the stores that use them and therefore outlive them.
TEST(IrsBufRasterAlpha, PlanesMemoryAndIncrements)
{
    // Caller memory for both planes: the alpha memory is overwritten with
    // one, nothing is allocated, both planes still cost.
    std::vector<IgcUChar> colour(12, 5), alpha(4, 0);
    IrsBufP cp, ap;
    cp.c() = colour.data();
    ap.c() = alpha.data();
    // This overload takes no allocator; each plane has its own pair of increments and pointer,
    // colour first.
    Ptr const b = IrsBuf_RasterAlpha::Create(IrsSpec(Irs::RGB, R(2, 2), 1.0), IgcXY(0, 0), &cp, IgcXY(0, 0), &ap);
    // The vector started at 0, so 255 shows that creation wrote the opaque value into the caller's
    // alpha memory.
    for (IgcUChar a : alpha)
        EXPECT_EQ(a, 255);
    // Supplied colour memory counts as contents at once, although the store has not written to it.
    EXPECT_TRUE(b->hasContents());
    EXPECT_TRUE(b->igcBuf().isNull());
    // The buffer size covers colour alone, 2 x 2 pixels of 3 bytes, while the cost adds the 4
    // alpha bytes and gives 16.
    EXPECT_EQ(b->bufSize(), 12);
    EXPECT_EQ(b->byteCost(), 16);
    EXPECT_EQ(b->maxByteCost(), 16);

    // With an allocator the alpha memory is not used; colour memory is.
    CountingAlloc* al = new CountingAlloc;
    // Holds the allocator for the rest of the test, so that reading the count through the raw
    // pointer stays valid.
    IgcSmartPointer<IgcAllocator> hold(al);
    std::vector<IgcUChar> spare(4, 0);
    ap.c() = spare.data();
    // The constructor is called directly to combine an allocator with caller pointers for both
    // planes. The smart pointer on the next line takes the raw pointer over.
    IrsBuf_RasterAlpha* const raw =
        new IrsBuf_RasterAlpha(IrsSpec(Irs::RGB, R(2, 2), 1.0), hold, IgcXY(0, 0), &cp, IgcXY(0, 0), &ap);
    IgcSmartPointer<IrsBuf_RasterAlpha> const c(raw);
    // The single request is for the alpha plane, as colour uses the caller's 12 bytes.
    EXPECT_EQ(al->calls, 1);
    // The spare alpha memory keeps its zeros; had the store used it, creation would have set it to
    // 255.
    EXPECT_EQ(spare, std::vector<IgcUChar>(4, 0));
    EXPECT_TRUE(c->igcBuf().isNull());

    // The planes' increments are decided apart.
    Ptr const d = Make(Irs::RGB, 4, 3, IgcXY(0, 99), IgcXY(2, 8));
    // One zero discards the whole colour pair, so 99 is not kept: 3 samples per pixel and 4 x 3 =
    // 12 per row. The alpha pair has no zero and stays as given.
    EXPECT_EQ(d->incs(), IgcXY(3, 12));
    EXPECT_EQ(d->alphaIncs(), IgcXY(2, 8));
    Ptr const e = Make(Irs::RGB, 4, 3, IgcXY(3, 12), IgcXY(5, 0));
    // The reverse case: the colour pair is complete, while the zero in (5, 0) sends alpha back to
    // 1 per pixel and 4 per row.
    EXPECT_EQ(e->alphaIncs(), IgcXY(1, 4));
}

// Writes through direct access and reads back through the one-pixel calls, so both routes must
// address the same sample. The alpha part runs first because the colour write sets the contents
// flag for good.
TEST(IrsBufRasterAlpha, AccessOfThePlanes)
{
    Ptr const b = Make(Irs::RGB, 3, 2);
    {
        // The last argument aims the access at the alpha plane, and the middle one says that this
        // is not a solid access.
        IrsTAccessR<IgcDtBit8Id> a(true, false, true);
        a.access(b.get(), b->rdim(), IgcXY(1, 1));
        // Alpha has one sample per pixel and three per row, not the colour plane's 3 and 9.
        EXPECT_EQ(a.incs(), IgcXY(1, 3));
        a.ptr()[0] = 17;
        a.unaccess();
    }
    IrsBufSolid1 out = IrsBufSolid1();
    b->alphaGet(IgcUnitSquare(1, 1), out);
    EXPECT_EQ(out.c(), 17);
    // Writing alpha must not mark the colour plane as having contents.
    EXPECT_FALSE(b->hasContents());
    {
        IrsTAccessR<IgcDtBit8Id> c;
        c.access(b.get(), b->rdim(), IgcXY(2, 1));
        // The pointer stands at pixel (2, 1), so index 1 is the second colour component of that
        // pixel.
        c.ptr()[1] = 33;
        c.unaccess();
    }
    EXPECT_TRUE(b->hasContents());
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(2, 1), v);
    EXPECT_EQ(v.c(1), 33);
}

// Covers which label changes a store with an alpha plane accepts, and that a symmetry moves both
// planes alike.
TEST(IrsBufRasterAlpha, Relabelling)
{
    Ptr const b = Make(Irs::RGB, 3, 2);
    // A pun to a type of another alpha type leaves the alpha plane.
    b->mutatePun(Irs::BW);
    EXPECT_EQ(b->pixelTypeId(), Irs::BW);
    EXPECT_EQ(b->alphaPixelType().id(), Irs::Matte);
    // The store is now labelled BW, which is no matte type, so there is nothing to invert.
    EXPECT_EQ(Thrown([&] { b->mutateInvertMatte(); }), "Unsupported: Matte invert on non-matte");
    EXPECT_EQ(Thrown([&] { b->mutateIncs(IgcXY(1, 1)); }), "Unsupported: IrsBuf can't mutate");
    b->mutateRasterizePlusAlpha();

    // A quarter turn relabels both planes.
    Ptr const s = Make(Irs::RGB, 3, 2);
    // Marks one pixel in both planes: alpha 9 among pixels of 255, and a known colour at the same
    // place.
    s->alphaSet(IgcUnitSquare(2, 0), Val(IgcDtBit8Id, 9));
    s->set(IgcUnitSquare(2, 0), Val(IgcDtBit8Id, 1, 2, 3));
    s->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymR));
    EXPECT_EQ(s->dim(), IgcXY(2, 3));
    // The alpha plane reports its own dimensions, so it could disagree with the colour plane if
    // just one of them were turned.
    EXPECT_EQ(s->alphaBuf()->dim(), IgcXY(2, 3));
    int found = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            IrsBufSolid v = IrsBufSolid();
            IrsBufSolid1 a = IrsBufSolid1();
            s->get(IgcUnitSquare(x, y), v);
            s->alphaGet(IgcUnitSquare(x, y), a);
            // The marked pixel is searched for by its alpha, so the test need not know the
            // direction of the turn. Finding component 2 equal to 3 there proves that the planes
            // still line up.
            if (a.c() == 9) {
                ++found;
                EXPECT_EQ(v.c(2), 3);
            }
        }
    // Guards the loop: with no hit the colour check above would never have run.
    EXPECT_EQ(found, 1);
}

TEST(IrsBufRasterAlpha, Dumps)
{
    Ptr const b = Make(Irs::RGB, 1, 1);
    b->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 1, 2, 3));
    std::ostringstream list;
    // The conversion to the base pointer selects the listing for IrsBuf, which still names the
    // actual class and shows colour without alpha.
    list << IgcSmartPointer<IrsBuf>(b);
    EXPECT_EQ(list.str(), "### IrsBuf_RasterAlpha dump:\nAll pixels:\n|  1   2   3|\n");
    std::ostringstream dump;
    b->test_asciiDump(dump, "T");
    std::string const d = dump.str();
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(d.rfind("\n\nASCII DUMP OF IrsBuf_RasterAlpha: T\npixelTypeD:  RGB\n", 0), 0u);
    // The pointer printed after this label changes from run to run, so the label is looked up
    // without its value.
    std::size_t const alphaLine = d.find("\nalphaD (ptr):  ");
    std::size_t const flagLine = d.find("\nhasContentsFlag():  1\nPixel values:\ny0: 1:2:3 \n\n"
                                        "Alpha follows as complete separate dump\n\n\nASCII DUMP OF IrsBuf_Raster: T\n"
                                        "pixelTypeD:  Matte\n");
    // Both positions must be checked before they are compared: npos is the largest size, so a
    // missing flag line would pass the comparison below.
    EXPECT_NE(alphaLine, std::string::npos);
    EXPECT_NE(flagLine, std::string::npos);
    EXPECT_LT(alphaLine, flagLine);
    // The last ten characters are the alpha plane's single pixel, created as 255 and never set
    // here.
    EXPECT_EQ(d.substr(d.size() - 10), "y0: 255 \n\n");
}
