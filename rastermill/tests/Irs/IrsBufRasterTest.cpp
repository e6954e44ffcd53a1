// The raster store: creation and refusals, layout and addressing, caller
// memory, the implicit opaque alpha, fills, one-pixel access, relabelling
// and the dumps.

#include "Irs/IrsBuf_Raster.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcSymmetry.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_Raster>;

IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// Zero increments ask for the normal layout and a null allocator leaves the choice of memory to
// the store; most tests rely on both defaults.
Ptr Make(PT pt, int w, int h, IgcXY incs = IgcXY(0, 0), IgcSmartPointer<IgcAllocator> a = nullptr)
{
    return IrsBuf_Raster::Create(IrsSpec(pt, R(w, h), 1.0), a, incs);
}

// At most five components can be given, so a six-component value has to be filled in by hand, as
// the fill test does.
IrsBufSolid Val(IgcDataTypeId dt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, d, e);
    return v;
}

using IrsTest::Thrown;

// Returns the address of pixel (0, 0), which is not the start of the block when an increment is
// negative. The byte pointer fits stores with eight-bit samples.
IgcUChar* Origin8(IrsBuf_Raster& b)
{
    IgcUChar* p = nullptr;
    b.buf_(p);
    return p;
}

// Lets a test tell that a store asked for memory, and how often, without changing how the memory
// behaves.
class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        ++calls;
        // A request for zero bytes becomes one byte, since malloc(0) may return null and be taken
        // for a failure.
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
    int calls = 0;
};

// Expected for label changes that a raster store cannot make without touching its samples or its
// alpha.
std::string const Cant = "Unsupported: IrsBuf can't mutate";
// Expected when a write would give the implicit alpha a value other than one.
std::string const SolidNo = "Unsupported: Unsupported operation on solid buffer";

}  // namespace

TEST(IrsBufRaster, RefusedPixelTypes)
{
    struct Case {
        PT pt;
        char const* message;
    } const cases[] = {
        {Irs::RGBF, "Unsupported: Unsupported IgcDataTypeId"},
        {Irs::MatteF, "Unsupported: Unsupported IgcDataTypeId"},
        {Irs::RGBC, "Unsupported: Unsupported IgcDataTypeId"},
        {Irs::Index, "Unsupported: Unexpected IrsPixeltype"},
        {Irs::Index1, "Unsupported: Unexpected IrsPixeltype"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        // A fresh allocator per case starts the count at zero, so a request made by one case
        // cannot hide in another.
        CountingAlloc* a = new CountingAlloc;
        IgcSmartPointer<IgcAllocator> hold(a);
        EXPECT_EQ(Thrown([&] { Make(c.pt, 4, 4, IgcXY(0, 0), hold); }), c.message);
        // The type must be refused before memory is asked for, otherwise a refusal could cost or
        // leak a block.
        EXPECT_EQ(a->calls, 0);
    }
}

// A pair is used as given when both numbers are nonzero, negative ones included. A single zero
// replaces the whole pair: (0, 7) for 10 pixels of RGB becomes 3 and 10 x 3 = 30, and the 7 is
// dropped.
TEST(IrsBufRaster, IncrementsWithAZeroBecomeNormal)
{
    struct Case {
        IgcXY given, expected;
    } const cases[] = {
        {IgcXY(0, 7), IgcXY(3, 30)},
        {IgcXY(3, 0), IgcXY(3, 30)},
        {IgcXY(0, 0), IgcXY(3, 30)},
        {IgcXY(3, 30), IgcXY(3, 30)},
        {IgcXY(-3, 30), IgcXY(-3, 30)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.given);
        Ptr const b = Make(Irs::RGB, 10, 4, c.given);
        EXPECT_EQ(b->incs(), c.expected);
        EXPECT_EQ(b->valueCase(), Irs::Raster);
        EXPECT_FALSE(b->hasContents());
        // 10 x 4 pixels of 3 bytes; the sign of an increment does not change the size.
        EXPECT_EQ(b->bufSize(), 120);
        EXPECT_EQ(b->byteCost(), 120);
        EXPECT_EQ(b->maxByteCost(), 120);
    }
}

TEST(IrsBufRaster, NegativeIncrementsPlaceTheOrigin)
{
    // 10 x 4 RGB: with (-3, 30) pixel (0, 0) is at byte 27 and pixel (9, 0)
    // uses bytes 0..2; with (3, -30) the origin is at byte 90.
    Ptr const a = Make(Irs::RGB, 10, 4, IgcXY(-3, 30));
    // The lowest address of the block, against which the origin and the pixel bytes are measured.
    IgcUChar* const block = a->igcBuf()->buf();
    // The origin lies (10 - 1) x 3 bytes in, so that stepping back 3 bytes per pixel ends exactly
    // at byte 0.
    EXPECT_EQ(Origin8(*a) - block, 27);
    a->set(IgcUnitSquare(9, 0), Val(IgcDtBit8Id, 1, 2, 3));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 3);
    EXPECT_TRUE(a->hasContents());

    Ptr const b = Make(Irs::RGB, 10, 4, IgcXY(3, -30));
    // Rows run upwards here, so the origin is at the start of the last row in memory, 3 x 30 bytes
    // in.
    EXPECT_EQ(Origin8(*b) - b->igcBuf()->buf(), 90);
    b->set(IgcUnitSquare(9, 3), Val(IgcDtBit8Id, 4, 5, 6));
    // Pixel (9, 3) is at 90 + 9 x 3 - 3 x 30 = 27.
    EXPECT_EQ(b->igcBuf()->buf()[27], 4);
}

TEST(IrsBufRaster, OneBitSamplesAreAddressedFromTheTop)
{
    // Width 10: pixel (0, 1) is bit 10, the third most significant bit of
    // the second byte; the other bits of that byte stay.
    Ptr const b = Make(Irs::Matte1, 10, 2);
    // Increments count samples, so a row is 10 bits and the second row starts inside a byte
    // instead of on a new one.
    EXPECT_EQ(b->incs(), IgcXY(1, 10));
    IgcUChar* const block = b->igcBuf()->buf();
    // 0x55 has alternate bits set and 0x20 clear, so the test sees both that the wanted bit is set
    // and that its neighbours survive.
    block[1] = 0x55;
    IrsBufSolid1 one = IrsBufSolid1();
    one.setOne(Irs::Normal1);
    b->set(IgcUnitSquare(0, 1), one, 0);
    // Bit 10 is bit 2 of byte 1 counted from the top, and 0x80 shifted right by 2 is 0x20; the
    // byte becomes 0x75.
    EXPECT_EQ(block[1], 0x55 | 0x20);
    IrsBufSolid1 got = IrsBufSolid1();
    b->get(IgcUnitSquare(0, 1), got, 0);
    EXPECT_EQ(unsigned(got.b1()), 1u);
    b->get(IgcUnitSquare(2, 1), got, 0);  // bit 12: the fifth of 0x55, clear
    EXPECT_EQ(unsigned(got.b1()), 0u);
}

// With caller memory the store neither allocates nor copies. The vector is declared first and so
// is destroyed after the store that points into it.
TEST(IrsBufRaster, CallerMemory)
{
    std::vector<IgcUChar> mem(120, 0);
    IrsBufP p;
    // The pointer names pixel (0, 0), not the lowest byte. With a step of -3 it must stand 27
    // bytes in, or pixel (9, 0) would fall before the vector.
    p.c() = mem.data() + 27;
    Ptr const b = IrsBuf_Raster::Create(IrsSpec(Irs::RGB, R(10, 4), 1.0), IgcXY(-3, 30), &p);
    // Caller memory counts as contents from creation, while memory the store allocates does not
    // until it is written.
    EXPECT_TRUE(b->hasContents());
    EXPECT_TRUE(b->igcBuf().isNull());
    EXPECT_TRUE(b->allocator().isNull());
    EXPECT_EQ(b->bufSize(), 120);
    EXPECT_EQ(Origin8(*b), mem.data() + 27);
    b->set(IgcUnitSquare(9, 0), Val(IgcDtBit8Id, 7, 8, 9));
    // Pixel (9, 0) is at 27 - 27 = 0, so the write has landed in the vector itself.
    EXPECT_EQ(mem[0], 7);
    EXPECT_EQ(mem[2], 9);
}

// The store takes its one block from the given allocator and goes on reporting it.
TEST(IrsBufRaster, AllocatorIsUsedAndKept)
{
    CountingAlloc* a = new CountingAlloc;
    IgcSmartPointer<IgcAllocator> hold(a);
    Ptr const b = Make(Irs::RGB, 4, 4, IgcXY(0, 0), hold);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->allocator().get(), a);
    // Passing null does not clear the allocator that is already in use.
    b->allocator(nullptr);
    EXPECT_EQ(b->allocator().get(), a);
}

// A type without components gives increments of 0 and a buffer of 0 bytes. A fill then has no
// sample to write but must still set the contents flag.
TEST(IrsBufRaster, NoPixelTypeIdIsAnEmptyPlane)
{
    Ptr const b = Make(Irs::NoPixelTypeId, 4, 4);
    EXPECT_EQ(b->incs(), IgcXY(0, 0));
    EXPECT_EQ(b->bufSize(), 0);
    EXPECT_EQ(b->valueCase(), Irs::Zero);
    b->fill(b->rdim(), Val(IgcDtBit8Id, 1));
    EXPECT_TRUE(b->hasContents());
}

// A raster store without alpha still answers alpha reads with the one of its depth. Writes are
// accepted as long as they would leave that value as it is.
TEST(IrsBufRaster, ImplicitOpaqueAlpha)
{
    struct Case {
        PT pt;
        // A double holds the ones of all four depths exactly, so a single comparison serves them
        // all.
        double one;
    } const cases[] = {{Irs::CMYK228, 255}, {Irs::MatteD, 1.0}, {Irs::RGB16, 65535}, {Irs::BW1, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.pt);
        Ptr const b = Make(c.pt, 3, 2);
        EXPECT_FALSE(b->hasAlpha());
        EXPECT_EQ(b->alphaValueCase(), Irs::One);
        IgcDataTypeId const dt = b->datatype();
        // Neither -1 nor (9, 9) is a possible answer, so a branch that failed to read would show
        // up in the checks below.
        double got = -1;
        IgcXY incs(9, 9);
        // The data type is a template argument of the access, so the run-time value has to be
        // mapped to a separate instantiation.
        if (dt == IgcDtBit8Id) {
            IrsTAccessConst<IgcDtBit8Id> acc(false, true);
            acc.access(b.get(), b->rdim(), IgcXY(2, 1));
            got = acc.ptr()[0];
            incs = acc.incs();
        } else if (dt == IgcDtBit16Id) {
            IrsTAccessConst<IgcDtBit16Id> acc(false, true);
            acc.access(b.get(), b->rdim(), IgcXY(2, 1));
            got = acc.ptr()[0];
            incs = acc.incs();
        } else if (dt == IgcDtBit1Id) {
            IrsTAccessConst<IgcDtBit1Id> acc(false, true);
            acc.access(b.get(), b->rdim(), IgcXY(2, 1));
            // The one-bit sample is converted to a plain number before it is stored as a double.
            got = unsigned(acc.ptr()[0]);
            incs = acc.incs();
        } else {
            IrsTAccessConst<IgcDtDoubleId> acc(false, true);
            acc.access(b.get(), b->rdim(), IgcXY(2, 1));
            got = acc.ptr()[0];
            incs = acc.incs();
        }
        EXPECT_EQ(got, c.one);
        // Increments of zero make every pixel address the same sample, so one value can stand for
        // the whole plane.
        EXPECT_EQ(incs, IgcXY(0, 0));
    }

    Ptr const b = Make(Irs::RGB, 3, 2);
    // Write access to the alpha is refused outright, since there is no plane behind the shared one
    // that could be changed.
    EXPECT_EQ(Thrown([&] {
                  IrsTAccessR<IgcDtBit8Id> acc(true, true, true);
                  acc.access(b.get(), b->rdim(), IgcXY(0, 0));
              }),
              "Unsupported: Unsupported operation on alpha");
    IrsBufSolid1 v = IrsBufSolid1();
    // Sets 255, the value the implicit alpha already has, so the fill and alphaSetOne below must
    // pass without an exception.
    v.setOne(Irs::Normal8);
    b->alphaFill(b->rdim(), v);
    b->alphaSetOne();
    // The same fill is now refused: zero would need stored alpha. The value decides, not the call.
    v.setZero(Irs::Normal8);
    EXPECT_EQ(Thrown([&] { b->alphaFill(b->rdim(), v); }), SolidNo);
    EXPECT_EQ(Thrown([&] { b->alphaSetZero(); }), SolidNo);
    EXPECT_EQ(Thrown([&] { b->alphaSet(IgcUnitSquare(0, 0), v); }), SolidNo);
    IrsBufSolid1 out = IrsBufSolid1();
    out.c() = 7;
    // x = 3 is just outside the width of 3, so the 7 stays; the next read is inside and replaces
    // it.
    b->alphaGet(IgcUnitSquare(3, 0), out);
    EXPECT_EQ(out.c(), 7);
    b->alphaGet(IgcUnitSquare(2, 1), out);
    EXPECT_EQ(out.c(), 255);
}

TEST(IrsBufRaster, FillsClipAndWriteEveryComponent)
{
    // A 4 x 2 matte over caller memory with rows 8 apart: a fill reaching
    // outside writes only the store's own pixels.
    std::vector<IgcUChar> mem(40, 0xEE);
    IrsBufP p;
    // Ten guard bytes come before the origin, and rows of 4 pixels lie 8 bytes apart, leaving 4
    // bytes between them that the store must not touch.
    p.c() = mem.data() + 10;
    Ptr const b = IrsBuf_Raster::Create(IrsSpec(Irs::Matte, R(4, 2), 1.0), IgcXY(1, 8), &p);
    b->fill(IgcRect(IgcXY(-2, -1), IgcXY(6, 3)), Val(IgcDtBit8Id, 7));
    for (int i = 0; i < 40; ++i) {
        // Row 0 is bytes 10 to 13 and row 1 starts 8 later, at 18 to 21. An unclipped fill would
        // also reach bytes such as 8, 9 and 14.
        bool const inside = (i >= 10 && i < 14) || (i >= 18 && i < 22);
        EXPECT_EQ(mem[i], inside ? 7 : 0xEE) << i;
    }

    // Six components: the sixth is written too.
    Ptr const six = Make(Irs::GenericSix, 3, 2);
    // Val stops at five components, so the values 10 to 15 are set one by one.
    IrsBufSolid v = IrsBufSolid();
    for (int k = 0; k < 6; ++k)
        v.c(k) = IgcUChar(10 + k);
    six->fill(IgcRect(IgcXY(1, 0), IgcXY(3, 2)), v);
    IrsBufSolid got = IrsBufSolid();
    // The second corner (3, 2) is exclusive, so (2, 1) is the last pixel the fill covers.
    six->get(IgcUnitSquare(2, 1), got);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(got.c(k), 10 + k) << k;

    // An empty rectangle writes nothing and still marks contents.
    Ptr const e = Make(Irs::RGB, 2, 2);
    // The rectangle has zero width, as x runs from 1 to 1.
    e->fill(IgcRect(IgcXY(1, 1), IgcXY(1, 2)), v);
    EXPECT_TRUE(e->hasContents());
}

// Positions outside the store are ignored without an exception, for writes and reads alike.
TEST(IrsBufRaster, OnePixelAccessOutsideChangesNothing)
{
    Ptr const b = Make(Irs::RGB, 2, 2);
    b->set(IgcUnitSquare(2, 0), Val(IgcDtBit8Id, 1, 2, 3));
    b->set(IgcUnitSquare(0, -1), Val(IgcDtBit8Id, 1, 2, 3));
    // Unlike an empty fill, a set that misses the store must not mark it as having contents.
    EXPECT_FALSE(b->hasContents());
    IrsBufSolid out = Val(IgcDtBit8Id, 9, 9, 9);
    b->get(IgcUnitSquare(-1, 0), out);
    EXPECT_EQ(out.c(0), 9);
}

// One-pixel calls and fills work with logical values, while memory holds 255 minus the value. The
// test looks at the bytes to tell the two apart.
TEST(IrsBufRaster, InvertedMatteStoresTheComplement)
{
    Ptr const b = Make(Irs::MatteInv, 3, 1);
    b->fill(b->rdim(), Val(IgcDtBit8Id, 0));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(b->igcBuf()->buf()[x], 255);
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(1, 0), out);
    EXPECT_EQ(out.c(0), 0);
    EXPECT_EQ(b->valueCase(), Irs::RasterInv);

    // Inverting the label makes every stored value read as its complement.
    Ptr const m = Make(Irs::Matte, 1, 1);
    m->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 200));
    m->mutateInvertMatte();
    EXPECT_EQ(m->pixelTypeId(), Irs::MatteInv);
    m->get(IgcUnitSquare(0, 0), out);
    // The byte in memory is still 200 and now reads as 255 - 200 = 55.
    EXPECT_EQ(out.c(0), 55);
}

// These calls change what the samples are called, not their values, and those that would need new
// samples or a stored alpha are refused.
TEST(IrsBufRaster, RelabellingMovesNoSample)
{
    Ptr const b = Make(Irs::RGBU, 1, 1);
    b->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 200, 100, 0));
    b->mutatePremul(true);
    EXPECT_EQ(b->pixelTypeId(), Irs::RGB);
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(0, 0), out);
    // The first component is still 200 after the switch to the premultiplied type, so no
    // multiplication took place.
    EXPECT_EQ(out.c(0), 200);
    b->mutatePun(Irs::Matte);
    EXPECT_EQ(b->pixelTypeId(), Irs::Matte);
    // Asking for the opposite of what Matte reports makes sure that a real change is requested,
    // whichever answer isPremul gives.
    EXPECT_EQ(Thrown([&] { b->mutatePremul(!IrsPixelType(Irs::Matte).isPremul()); }), Cant);
    EXPECT_EQ(Thrown([&] { b->mutateIncs(IgcXY(1, 1)); }), Cant);
    EXPECT_EQ(Thrown([&] { b->mutateAlphaEnabled(true); }), Cant);
    // A new RGB store is needed because b is labelled Matte by now, and its inversion would be
    // accepted.
    EXPECT_EQ(Thrown([&] { Make(Irs::RGB, 1, 1)->mutateInvertMatte(); }), "Unsupported: Matte invert on non-matte");
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB));
    b->mutateColorSpace(cs);
    // Comparing addresses shows that the store holds the same colour space object and not a copy.
    EXPECT_EQ(b->colorSpace().get(), cs.get());
}

TEST(IrsBufRaster, SymmetryRelabelsAndItsInverseRestores)
{
    // A 3 x 2 raster with a distinct value per pixel.
    auto const code = [](int x, int y) { return 10 * y + x + 1; };
    // Runs through states 1 to 7. For each the test applies the symmetry, checks that no pixel is
    // lost, then applies the inverse and compares with the start.
    for (int s = 1; s < 8; ++s) {
        SCOPED_TRACE(s);
        Ptr const b = Make(Irs::Matte, 3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                b->set(IgcUnitSquare(x, y), Val(IgcDtBit8Id, code(x, y)));
        // Increments and origin are remembered because together with the dimensions they are all
        // that a relabelling changes.
        IgcXY const incs = b->incs();
        IgcUChar* const origin = Origin8(*b);
        IgcSymmetry const sym(static_cast<IgcSymmetry::SymState>(s));
        b->mutateSymmetry(sym);
        // In these four states width and height change places. The list depends on the numbering
        // of SymState and has to follow it.
        bool const swaps = s == 1 || s == 3 || s == 4 || s == 6;
        EXPECT_EQ(b->dim(), swaps ? IgcXY(2, 3) : IgcXY(3, 2));
        // Every old pixel is seen exactly once.
        std::vector<int> seen;
        for (int y = 0; y < b->dim().y; ++y)
            for (int x = 0; x < b->dim().x; ++x) {
                IrsBufSolid out = IrsBufSolid();
                b->get(IgcUnitSquare(x, y), out);
                seen.push_back(out.c(0));
            }
        std::sort(seen.begin(), seen.end());
        // Sorting removes the order, so the check holds for any symmetry: a pixel read twice would
        // push another code out of the list.
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 11, 12, 13}));
        b->mutateSymmetry(sym.inverse());
        EXPECT_EQ(b->dim(), IgcXY(3, 2));
        // The inverse must restore the exact increments and origin, not just an equivalent
        // picture, otherwise repeated turns could drift.
        EXPECT_EQ(b->incs(), incs);
        EXPECT_EQ(Origin8(*b), origin);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                IrsBufSolid out = IrsBufSolid();
                b->get(IgcUnitSquare(x, y), out);
                EXPECT_EQ(out.c(0), code(x, y));
            }
    }

    // Mirroring x: (a, b) becomes (-a, b), the origin moves a (w - 1)
    // samples, and pixel (0, y) reads what (w - 1, y) read.
    Ptr const b = Make(Irs::RGB, 4, 2);
    b->set(IgcUnitSquare(3, 1), Val(IgcDtBit8Id, 5, 6, 7));
    IgcUChar* const origin = Origin8(*b);
    b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymFR3));
    EXPECT_EQ(b->incs(), IgcXY(-3, 12));
    // 3 samples x (4 - 1) = 9 bytes: the origin now stands on what was the last pixel of the first
    // row.
    EXPECT_EQ(Origin8(*b), origin + 9);
    IrsBufSolid out = IrsBufSolid();
    b->get(IgcUnitSquare(0, 1), out);
    // Pixel (0, 1) starts 9 bytes further on and reads the 5, 6, 7 that were set at (3, 1).
    EXPECT_EQ(out.c(2), 7);
}

// The listing pads components to three characters and puts bars between pixels, while the dump
// joins them with colons and names each row. Both must follow the samples exactly.
TEST(IrsBufRaster, Dumps)
{
    Ptr const b = Make(Irs::RGB, 2, 2);
    b->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 255, 0, 0));
    b->set(IgcUnitSquare(1, 0), Val(IgcDtBit8Id, 0, 255, 0));
    b->set(IgcUnitSquare(0, 1), Val(IgcDtBit8Id, 0, 0, 255));
    b->set(IgcUnitSquare(1, 1), Val(IgcDtBit8Id, 255, 255, 255));
    std::ostringstream list;
    list << IgcSmartPointer<IrsBuf>(b);
    EXPECT_EQ(list.str(), "### IrsBuf_Raster dump:\nAll pixels:\n|255   0   0|  0 255   0|\n|  0   0 255|255 255 255|\n");

    std::ostringstream dump;
    b->test_asciiDump(dump, "T");
    std::string const d = dump.str();
    // A prefix test, as the search may match at position 0 alone. It also fixes the row increment
    // at 2 x 3 = 6.
    EXPECT_EQ(d.rfind("\n\nASCII DUMP OF IrsBuf_Raster: T\npixelTypeD:  RGB\ndimD:  (2,2)\nincsD:  (3,6)\n", 0), 0u);
    // The pointer's bytes differ from run to run, so its label is all that can be compared.
    EXPECT_NE(d.find("\nbufpD (as bytes): "), std::string::npos);
    EXPECT_NE(d.find("\nhasContentsFlag():  1\nPixel values:\ny0: 255:0:0 0:255:0 \ny1: 0:0:255 255:255:255 \n"),
              std::string::npos);
    EXPECT_EQ(d.substr(d.size() - 2), " \n");

    Ptr const inv = Make(Irs::MatteInv, 2, 1);
    // The pixels are set out of order on purpose of the values: logical 0 at x = 1 is stored as
    // 255 and logical 255 at x = 0 as 0.
    inv->set(IgcUnitSquare(1, 0), Val(IgcDtBit8Id, 0));
    inv->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 255));
    std::ostringstream il;
    il << IgcSmartPointer<IrsBuf>(inv);
    // The listing shows the stored byte behind "1.0 - ", so the pixel that was set to 255 prints
    // as 1.0 - 0.
    EXPECT_EQ(il.str(), "### IrsBuf_Raster dump:\nAll pixels:\n|1.0 - 0|1.0 - 255|\n");

    // With a width of 0 the three rows hold no pixels, and the dump must end after the heading,
    // whose text is 14 characters long.
    Ptr const empty = Make(Irs::RGB, 0, 3);
    std::ostringstream ed;
    empty->test_asciiDump(ed, "E");
    EXPECT_EQ(ed.str().substr(ed.str().size() - 14), "Pixel values:\n");
}
