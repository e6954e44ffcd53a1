// The standard buffer: creation, memory states, layout, direct access,
// rasterizing, new increments, the relabelling mutations, one-pixel access
// and the dumps.

#include "Irs/IrsBuf_Standard.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_Standard>;

IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// Zero increments give a buffer of one stored pixel, while any others allocate a raster at once
// and count as fixed by the creator, so they can't be changed later.
Ptr Make(PT pt, int w, int h, IgcXY incs = IgcXY(0, 0), IgcSmartPointer<IgcAllocator> a = nullptr)
{
    return IrsBuf_Standard::Create(IrsSpec(pt, R(w, h), 1.0), a, incs, nullptr);
}

// Raw integer samples 0..4 of a value.
IrsBufSolid Val(IgcDataTypeId dt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, d, e);
    return v;
}

using IrsTest::Thrown;

// True only if f throws an E or a type derived from it. Another IgcException, or no exception,
// gives false.
template <class E, class F>
bool ThrowsA(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        // Exceptions are thrown as pointers, so the smart pointer takes hold of this one and lets
        // it go on return.
        IgcSmartPointerConst<IgcException> hold(e);
        return dynamic_cast<E const*>(e) != nullptr;
    }
    return false;
}

// Shared by the refused increments, puns and symmetries below, which are expected to fail with the
// same text.
std::string const Cant = "Unsupported: IrsBuf can't mutate";

// An allocator that counts its calls and can be told to fail.
class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        // Counted before the failure check, so a refused request counts as well.
        ++calls;
        // Null is how an allocator reports failure; a request for zero bytes is raised to one so
        // that it can't be taken for one.
        return fail ? nullptr : std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
    int calls = 0;
    // Public so that a test can let one allocation through and fail the next.
    bool fail = false;
};

// The pixel's first sample address, by the layout rule, independently of
// the buffer's own addressing.
IgcUChar* Bufp8(IrsBuf_Standard& b)
{
    // buf_ hands back the address of pixel (0, 0), which with negative increments is not the start
    // of the memory block.
    IgcUChar* p = nullptr;
    b.buf_(p);
    return p;
}

// Raw sample k of pixel (x, y) of an 8-bit plane, through a read access.
int Raw8(IrsBuf const* b, int x, int y, int k)
{
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b, b->rdim(), IgcXY(0, 0));
    // The value is copied out before the access ends. With the zero increments of a one-pixel
    // buffer, any x and y lead to the same sample.
    int const v = acc.ptr()[std::ptrdiff_t(x) * acc.incs().x + std::ptrdiff_t(y) * acc.incs().y + k];
    acc.unaccess();
    return v;
}

// Components 0..n-1 of pixel (x, y), as the one-pixel read gives them.
std::vector<double> Get(IrsBuf const* b, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(x, y), v);
    std::vector<double> out;
    // Each sample width has its own accessor, so the type picks it; the results are widened to
    // double so that all types compare through one vector type.
    IgcDataTypeId const dt = b->datatype();
    for (int k = 0; k < b->numComps(); ++k) {
        switch (dt) {
        case IgcDtBit1Id: out.push_back(v.b1(k)); break;
        case IgcDtBit2Id: out.push_back(v.b2(k)); break;
        case IgcDtBit4Id: out.push_back(v.b4(k)); break;
        case IgcDtBit8Id: out.push_back(v.c(k)); break;
        case IgcDtBit16Id: out.push_back(v.s(k)); break;
        default: out.push_back(v.d(k)); break;
        }
    }
    return out;
}

// A distinct value per pixel and component, in range for the data type.
IrsBufSolid Pattern(IgcDataTypeId dt, int x, int y)
{
    IrsBufSolid v = IrsBufSolid();
    // 1 << dt is the bit count of the narrow types, so 4-bit samples get the mask 15.
    int const mask = dt >= IgcDtBit16Id ? 0xFFFF : (1 << (1 << dt)) - 1;
    for (int k = 0; k < 6; ++k) {
        // Pixel (1, 2), component 1 gives 7 + 26 + 5 + 1 = 39, which a 4-bit type stores as 39 &
        // 15 = 7. Narrow types therefore repeat codes across pixels.
        int const code = (x * 7 + y * 13 + k * 5 + 1) & mask;
        IrsBufSolid1 s = IrsBufSolid1();
        // A division by 64 is exact in binary, so doubles can be compared for equality afterwards.
        if (dt == IgcDtDoubleId)
            s.d() = code / 64.0;
        else
            s.setInt(dt, code);
        v.copyFrom(s, dt, k);
    }
    return v;
}

// Writes through the one-pixel set, so the pattern follows logical positions whatever the
// increments are.
void FillPattern(IrsBuf* b)
{
    for (int y = 0; y < b->dim().y; ++y)
        for (int x = 0; x < b->dim().x; ++x)
            b->set(IgcUnitSquare(x, y), Pattern(b->datatype(), x, y));
}

// Rows come one after another, so pixel (x, y) sits at y * width + x; the symmetry test indexes by
// that rule.
std::vector<std::vector<double>> Snapshot(IrsBuf const* b)
{
    std::vector<std::vector<double>> all;
    for (int y = 0; y < b->dim().y; ++y)
        for (int x = 0; x < b->dim().x; ++x)
            all.push_back(Get(b, x, y));
    return all;
}

// ---- Creation and memory.

TEST(IrsBufStandardCreate, MemoryStatesAndCosts)
{
    Ptr const small = Make(Irs::RGB, 1, 1);
    // byteCost counts raster storage only, so one stored pixel costs 0 although bufSize reports
    // its 3 bytes.
    EXPECT_EQ(small->byteCost(), 0);
    EXPECT_EQ(small->bufSize(), 3);
    EXPECT_EQ(small->maxByteCost(), 3);
    // The three bytes fit inside the object, so there is no separate memory block.
    EXPECT_FALSE(small->igcBuf());
    // The pixel lies inside the object itself.
    auto const* self = reinterpret_cast<IgcUChar const*>(small.get());
    EXPECT_TRUE(Bufp8(*small) >= self && Bufp8(*small) < self + sizeof(IrsBuf_Standard));

    IgcSmartPointer<CountingAlloc> const alloc(new CountingAlloc);
    Ptr const big = Make(Irs::RGBD, 100, 100, IgcXY(0, 0), alloc);
    EXPECT_EQ(alloc->calls, 0);  // one 24-byte pixel comes from the heap
    EXPECT_TRUE(big->igcBuf());
    EXPECT_EQ(big->byteCost(), 0);
    // 100 x 100 pixels of three 8-byte doubles. The maximum is known before any raster exists.
    EXPECT_EQ(big->maxByteCost(), 240000);
    big->mutateRasterize();
    // Only the raster is requested from the given allocator.
    EXPECT_EQ(alloc->calls, 1);
    EXPECT_EQ(big->byteCost(), 240000);
}

// The size is that of the current layout in bytes: one stored pixel while
// the buffer is not a raster, the whole plane once it is; the most it can
// cost is always the plane's.
TEST(IrsBufStandardCreate, SizesOfWideSamplesInBothLayouts)
{
    // pixelBytes is the size with one stored pixel, planeBytes the size as a raster. Both round up
    // to whole bytes: three Matte4 pixels take 12 bits, so 2 bytes, and one pixel takes 1 byte.
    struct Case {
        PT pt;
        int w, h;
        int pixelBytes, planeBytes;
    } const cases[] = {
        {Irs::BW16, 2, 1, 2, 4},
        {Irs::RGB16, 2, 1, 6, 12},
        {Irs::RGBD, 3, 2, 24, 144},
        {Irs::Matte4, 3, 1, 1, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        Ptr const b = Make(c.pt, c.w, c.h);
        EXPECT_EQ(b->bufSize(), c.pixelBytes);
        EXPECT_EQ(b->byteCost(), 0);
        EXPECT_EQ(b->maxByteCost(), c.planeBytes);
        b->mutateRasterize();
        EXPECT_EQ(b->bufSize(), c.planeBytes);
        EXPECT_EQ(b->byteCost(), c.planeBytes);
        EXPECT_EQ(b->maxByteCost(), c.planeBytes);
        ASSERT_TRUE(b->igcBuf());
        // The block may be larger than the plane, but never smaller.
        EXPECT_GE(b->igcBuf()->bytes(), c.planeBytes);
    }
}

TEST(IrsBufStandardCreate, NegativeIncrementsPlaceTheOrigin)
{
    Ptr const b = Make(Irs::RGB, 10, 4, IgcXY(-3, -30));
    ASSERT_TRUE(b->igcBuf());
    IgcUChar* const block = b->igcBuf()->buf();
    EXPECT_EQ(b->igcBuf()->bytes(), 120);
    // With both increments negative, pixel (0, 0) has the highest address: 9 * 3 + 3 * 30 = 117
    // bytes into the block, which puts pixel (9, 3) at its very start.
    EXPECT_EQ(Bufp8(*b), block + 117);
    IgcUChar* last = nullptr;
    b->pixel_inline(last, IgcUnitSquare(9, 3));
    EXPECT_EQ(last, block);

    Ptr const bits = Make(Irs::Matte1, 8, 2, IgcXY(-1, 8));
    IgcBitPtr<1> p;
    bits->buf_(p);
    EXPECT_EQ(p.p, bits->igcBuf()->buf());
    // Eight pixels run backwards through one byte, so the first of them sits at bit 7.
    EXPECT_EQ(p.o, 7);
}

TEST(IrsBufStandardCreate, OverlappingIncrementsGetTheWholeSpan)
{
    // Rows three bytes apart on a 4 x 3 RGB raster reach 18 bytes, more than
    // the plane's size rule (12); every pixel must still be writable.
    Ptr const b = Make(Irs::RGB, 4, 3, IgcXY(3, 3));
    EXPECT_GE(b->igcBuf()->bytes(), 18);
    // Neighbouring rows share bytes here, for instance pixels (1, 0) and (0, 1), so only a uniform
    // fill has a predictable result.
    b->fill(IgcRect(IgcXY(0, 0), IgcXY(4, 3)), Val(IgcDtBit8Id, 1, 2, 3));
    EXPECT_EQ(Get(b.get(), 3, 2), (std::vector<double>{1, 2, 3}));
}

TEST(IrsBufStandardCreate, RefusalsAndFlags)
{
    EXPECT_EQ(Thrown([] { Make(Irs::RGBF, 2, 2); }), "Unsupported: Unsupported IgcDataTypeId");
    EXPECT_EQ(Thrown([] { Make(Irs::MatteC, 2, 2); }), "Unsupported: Unsupported IgcDataTypeId");
    // 65536 x 16384 x 3 bytes is 3 * 2^30, more than a signed 32-bit size can hold.
    EXPECT_TRUE(ThrowsA<IgcEx_Overflow>([] { Make(Irs::RGB, 65536, 16384, IgcXY(3, 3 * 65536)); }));

    Ptr const matte = Make(Irs::Matte, 2, 2);
    // A matte starts with alpha disabled and a colour type starts with it enabled and opaque.
    EXPECT_FALSE(matte->alphaEnabledFlag());
    Ptr const rgb = Make(Irs::RGB, 2, 2);
    EXPECT_TRUE(rgb->alphaEnabledFlag());
    IrsBufSolid a = IrsBufSolid();
    rgb->alphaGet(IgcUnitSquare(1, 1), a);
    EXPECT_EQ(a.c(0), 255);
    EXPECT_EQ(rgb->alphaValueCase(), Irs::One);
    EXPECT_TRUE(rgb->isStandard());

    // Fixed increments from the creator; a rasterized one-pixel buffer may
    // change its increments once.
    Ptr const fixed = Make(Irs::RGB, 4, 3, IgcXY(3, 12));
    EXPECT_TRUE(fixed->hasClientIncs());
    EXPECT_FALSE(fixed->canMutateIncs());
    EXPECT_EQ(Thrown([&] { fixed->mutateIncs(IgcXY(-3, 12)); }), Cant);
}

TEST(IrsBufStandardCreate, Allocator)
{
    IgcSmartPointer<CountingAlloc> const alloc(new CountingAlloc);
    Ptr const raster = Make(Irs::RGB, 2, 2, IgcXY(3, 6));
    // The allocator may change only while no raster has been allocated, because existing memory
    // belongs to the one that supplied it.
    EXPECT_EQ(Thrown([&] { raster->allocator(alloc); }), "Unsupported: Attempt to set allocator after allocation");
    EXPECT_FALSE(raster->allocator());

    Ptr const solid = Make(Irs::RGB, 2, 2);
    ASSERT_TRUE(solid->alphaBuf());  // a solid alpha plane
    // The colour buffer passes the allocator on to its alpha buffer, so both rasters come from it:
    // two calls after mutateRasterizePlusAlpha.
    solid->allocator(alloc);
    EXPECT_EQ(solid->allocator().get(), alloc.get());
    EXPECT_EQ(solid->alphaBuf()->allocator().get(), alloc.get());
    solid->mutateRasterizePlusAlpha();
    EXPECT_EQ(alloc->calls, 2);
}

TEST(IrsBufStandardCreate, CallerMemory)
{
    // 36 bytes for the 4 x 3 plane, followed by 8 marked bytes that show any write past its end.
    std::vector<IgcUChar> mem(4 * 3 * 3 + 8, 0xEE);
    {
        // The inner block ends the buffer's life before the bytes are checked: the memory is the
        // caller's and has to keep what was written.
        IrsBufP p;
        p.c() = mem.data();
        Ptr const b = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(4, 3), 1.0), IgcXY(3, 12), &p);
        EXPECT_TRUE(b->hasClientBuf());
        // Memory from the caller counts as already holding an image.
        EXPECT_TRUE(b->hasContents());
        EXPECT_FALSE(b->canMutateIncs());
        // A whole fill writes every pixel: the layout stays the caller's.
        b->fill(R(4, 3), Val(IgcDtBit8Id, 1, 2, 3));
        // A buffer with its own memory would fold back to one pixel after such a fill. Doing so
        // here would leave the caller's bytes unwritten.
        EXPECT_EQ(b->valueCase(), Irs::Raster);
        EXPECT_EQ(b->byteCost(), 36);
    }
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(mem[i], i % 3 + 1) << i;
    for (int i = 36; i < 44; ++i)
        EXPECT_EQ(mem[i], 0xEE);

    // One caller pixel stays one pixel, also when written.
    IgcUChar one[3] = {5, 6, 7};
    IrsBufP p;
    p.c() = one;
    Ptr const s = IrsBuf_Standard::Create(IrsSpec(Irs::RGB, R(4, 3), 1.0), IgcXY(0, 0), &p);
    // A single pixel supplied by the caller can't be expanded, so this call has no effect.
    s->mutateRasterize();
    EXPECT_FALSE(s->isRaster());
    // The rectangle names one pixel, but all positions share it, so the write reaches the caller's
    // bytes and shows everywhere.
    s->fill(IgcRect(IgcXY(1, 1), IgcXY(2, 2)), Val(IgcDtBit8Id, 9, 9, 9));
    EXPECT_FALSE(s->isRaster());
    EXPECT_EQ(one[0], 9);
}

// ---- Direct access.

TEST(IrsBufStandardAccess, Addresses)
{
    Ptr const b = Make(Irs::RGB, 4, 3, IgcXY(3, 12));
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b.get(), R(4, 3), IgcXY(2, 1));
    // Pixel (2, 1) lies 2 * 3 + 1 * 12 = 18 bytes after pixel (0, 0).
    EXPECT_EQ(acc.ptr(), Bufp8(*b) + 18);
    EXPECT_EQ(acc.incs(), IgcXY(3, 12));
    acc.unaccess();

    IgcUChar mem[8] = {};
    IrsBufP p;
    // The plane starts 6 bits into the first byte, so pixel (3, 0) is bit 9, which is bit 1 of the
    // next byte.
    p.b1() = IgcBitPtr<1>(mem, 6);
    Ptr const bits = IrsBuf_Standard::Create(IrsSpec(Irs::Matte1, R(8, 2), 1.0), IgcXY(1, 16), &p);
    IrsTAccessConst<IgcDtBit1Id> ba;
    ba.access(bits.get(), R(8, 2), IgcXY(3, 0));
    EXPECT_EQ(ba.ptr().p, mem + 1);
    EXPECT_EQ(ba.ptr().o, 1);
    ba.unaccess();

    Ptr const solid = Make(Irs::RGB, 4, 3);
    IrsTAccessConst<IgcDtBit8Id> sa;
    sa.access(solid.get(), R(4, 3), IgcXY(3, 2));
    // With zero increments the requested origin doesn't matter: every position has the address of
    // the stored pixel.
    EXPECT_EQ(sa.ptr(), Bufp8(*solid));
    EXPECT_EQ(sa.incs(), IgcXY(0, 0));
    sa.unaccess();

    // The shared alpha: one value at every position.
    IrsTAccessConst<IgcDtBit8Id> aa(false, true);
    aa.access(solid.get(), R(4, 3), IgcXY(3, 2));
    EXPECT_EQ(aa.incs(), IgcXY(0, 0));
    EXPECT_EQ(aa[0], 255);
    aa.unaccess();
    // Read access, to colour or to alpha, must leave the one-pixel form as it is.
    EXPECT_FALSE(solid->isRaster());
}

// ---- Rasterizing and increments.

TEST(IrsBufStandardLayout, RasterizeKeepsTheValue)
{
    Ptr const b = Make(Irs::RGB, 3, 2);
    b->fill(R(3, 2), Val(IgcDtBit8Id, 10, 20, 30));
    b->mutateRasterize();
    EXPECT_EQ(b->byteCost(), 18);
    // The normal layout is packed: 3 samples per pixel and 3 * 3 = 9 per row.
    EXPECT_EQ(b->incs(), IgcXY(3, 9));
    EXPECT_FALSE(b->hasClientIncs());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(Raw8(b.get(), x, y, k), 10 * (k + 1));
    b->mutateIncs(IgcXY(3, 9));  // already so: nothing happens
    EXPECT_FALSE(b->hasClientIncs());
    // A layout chosen by the buffer may be replaced once. The new one then counts as the client's
    // and is fixed, so even going back to (3, 9) is refused.
    b->mutateIncs(IgcXY(-3, -9));
    EXPECT_TRUE(b->hasClientIncs());
    EXPECT_EQ(Thrown([&] { b->mutateIncs(IgcXY(3, 9)); }), Cant);
}

TEST(IrsBufStandardLayout, NewIncrementsKeepEveryPixel)
{
    struct Case {
        PT pt;
        IgcXY incs;  // for a 5 x 3 raster
    };
    // The increments mix reversed columns, reversed rows and row gaps. RGB with (12, 3) stores
    // whole columns one after another, with 3 spare bytes after each.
    Case const cases[] = {
        {Irs::Matte1, IgcXY(-1, -16)}, {Irs::Matte2, IgcXY(1, -7)},   {Irs::Matte4, IgcXY(-1, 9)},
        {Irs::RGB, IgcXY(-3, -15)},    {Irs::RGB, IgcXY(12, 3)},      {Irs::CMYK16, IgcXY(4, -24)},
        {Irs::RGBD, IgcXY(-3, 20)},    {Irs::GenericSix, IgcXY(6, 40)}, {Irs::GenericSix2, IgcXY(-6, -30)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " " << c.incs);
        Ptr const b = Make(c.pt, 5, 3);
        b->mutateRasterize();
        FillPattern(b.get());
        // Snapshots are taken by logical position, so equality means that the samples moved with
        // their pixels.
        auto const before = Snapshot(b.get());
        b->mutateIncs(c.incs);
        EXPECT_EQ(b->incs(), c.incs);
        EXPECT_EQ(Snapshot(b.get()), before);
    }

    Ptr const b = Make(Irs::RGB, 3, 2);
    b->mutateRasterize();
    FillPattern(b.get());
    auto const before = Snapshot(b.get());
    b->mutateIncs(IgcXY(-3, -9));
    // After the reversal pixel (0, 0) comes last in memory: 2 * 3 + 1 * 9 = 15 bytes in.
    EXPECT_EQ(Bufp8(*b), b->igcBuf()->buf() + 15);
    EXPECT_EQ(Snapshot(b.get()), before);
}

TEST(IrsBufStandardLayout, FailuresKeepTheOldLayout)
{
    IgcSmartPointer<CountingAlloc> const alloc(new CountingAlloc);
    alloc->fail = true;
    // The allocator fails from the start, yet creation and the whole fill succeed because one
    // stored pixel doesn't need it.
    Ptr const b = Make(Irs::RGB, 4, 4, IgcXY(0, 0), alloc);
    b->fill(R(4, 4), Val(IgcDtBit8Id, 1, 2, 3));
    EXPECT_TRUE(ThrowsA<IgcEx_Alloc>([&] { b->mutateRasterize(); }));
    EXPECT_FALSE(b->isRaster());
    EXPECT_EQ(Get(b.get(), 2, 2), (std::vector<double>{1, 2, 3}));
    // Writing a different value needs a raster first. That allocation fails, so the pixel must
    // still read the old value.
    EXPECT_TRUE(ThrowsA<IgcEx_Alloc>([&] { b->set(IgcUnitSquare(1, 1), Val(IgcDtBit8Id, 9)); }));
    EXPECT_EQ(Get(b.get(), 1, 1), (std::vector<double>{1, 2, 3}));

    // A raster of 2^31 bytes or more overflows; the pixel stays.
    Ptr const huge = Make(Irs::RGB, 65536, 16384);
    huge->fill(huge->rdim(), Val(IgcDtBit8Id, 4, 5, 6));
    // 3 * 2^30 bytes don't fit, and the size is refused before the layout changes, so the
    // increments stay zero and the value stays readable.
    EXPECT_TRUE(ThrowsA<IgcEx_Overflow>([&] { huge->mutateRasterize(); }));
    EXPECT_TRUE(ThrowsA<IgcEx_Overflow>([&] { huge->maxByteCost(); }));
    EXPECT_EQ(huge->incs(), IgcXY(0, 0));
    EXPECT_EQ(Get(huge.get(), 9, 9), (std::vector<double>{4, 5, 6}));

    // This one raster is allowed through, so that the next failure hits the change of increments
    // instead.
    alloc->fail = false;
    b->mutateRasterize();
    alloc->fail = true;
    // New increments need a second block, and the old one may be given up only once that block
    // exists.
    EXPECT_TRUE(ThrowsA<IgcEx_Alloc>([&] { b->mutateIncs(IgcXY(-3, -12)); }));
    EXPECT_EQ(b->incs(), IgcXY(3, 12));
    EXPECT_FALSE(b->hasClientIncs());
    EXPECT_EQ(Get(b.get(), 3, 3), (std::vector<double>{1, 2, 3}));
}

TEST(IrsBufStandardLayout, OnePixelIncrementsKeepPixelZero)
{
    Ptr const b = Make(Irs::RGB, 3, 2);
    b->mutateRasterize();
    FillPattern(b.get());
    auto const first = Get(b.get(), 0, 0);
    // Zero increments fold the raster into one pixel. Pixel (0, 0) is kept and the other five are
    // lost.
    b->mutateIncs(IgcXY(0, 0));
    EXPECT_FALSE(b->isRaster());
    EXPECT_EQ(b->byteCost(), 0);
    EXPECT_EQ(Get(b.get(), 2, 1), first);
}

// ---- Symmetries.

// The point maps of the eight states, written out.
IgcXY MapPoint(int s, int x, int y)
{
    // States 0 to 3 are quarter turns and 4 to 7 include a mirroring. States 1, 3, 4 and 6
    // exchange x and y, which is why the test below expects swapped dimensions for them.
    switch (s) {
    case 0: return {x, y};
    case 1: return {-y, x};
    case 2: return {-x, -y};
    case 3: return {y, -x};
    case 4: return {y, x};
    case 5: return {x, -y};
    case 6: return {-y, -x};
    default: return {-x, y};
    }
}

// Where old pixel (x, y) of a w x h image lands: its centre mapped, less the
// minimum corner of the mapped image.
IgcXY Lands(int s, int w, int h, int x, int y)
{
    int mnx = INT32_MAX, mny = INT32_MAX;
    // Which corner becomes the minimum depends on the state, so all four are mapped.
    for (IgcXY c : {IgcXY(0, 0), IgcXY(w, 0), IgcXY(0, h), IgcXY(w, h)}) {
        IgcXY const m = MapPoint(s, c.x, c.y);
        mnx = std::min(mnx, m.x);
        mny = std::min(mny, m.y);
    }
    // Doubling keeps the half-pixel centres in integers. For state 1 on 5 x 3, pixel (0, 0) has
    // the doubled centre (1, 1), mapped to (-1, 1); the minimum corner is (-3, 0), so the pixel
    // lands at ((-1 + 6 - 1) / 2, 0) = (2, 0).
    IgcXY const c2 = MapPoint(s, 2 * x + 1, 2 * y + 1);  // twice the centre
    return IgcXY((c2.x - 2 * mnx - 1) / 2, (c2.y - 2 * mny - 1) / 2);
}

TEST(IrsBufStandardSymmetry, WorkedValues)
{
    // move is how far, in bytes, pixel (0, 0) shifts. The samples stay put, and only the start,
    // the increments and the dimensions change.
    struct Case {
        IgcSymmetry::SymState s;
        IgcXY incs, dim;
        int move;
    };
    // The first row starts at old pixel (3, 0), 3 * 3 = 9 bytes in, and the last at old pixel (0,
    // 2), 2 * 12 = 24 bytes in.
    Case const cases[] = {
        {IgcSymmetry::SymFR3, IgcXY(-3, 12), IgcXY(4, 3), 9},
        {IgcSymmetry::SymF, IgcXY(12, 3), IgcXY(3, 4), 0},
        {IgcSymmetry::SymR, IgcXY(-12, 3), IgcXY(3, 4), 24},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.s);
        Ptr const b = Make(Irs::RGB, 4, 3, IgcXY(3, 12));
        IgcUChar* const was = Bufp8(*b);
        b->mutateSymmetry(c.s);
        EXPECT_EQ(b->incs(), c.incs);
        EXPECT_EQ(b->dim(), c.dim);
        EXPECT_EQ(Bufp8(*b), was + c.move);
    }

    Ptr const bits = Make(Irs::Matte1, 10, 2, IgcXY(1, 16));
    IgcBitPtr<1> p0;
    bits->buf_(p0);
    bits->mutateSymmetry(IgcSymmetry::SymFR3);
    IgcBitPtr<1> p1;
    bits->buf_(p1);
    EXPECT_EQ(bits->incs(), IgcXY(-1, 16));
    // The new first pixel is old pixel (9, 0): nine bits on, which is one byte and one bit.
    EXPECT_EQ(p1.p, p0.p + 1);
    EXPECT_EQ(p1.o, 1);

    Ptr const solid = Make(Irs::RGB, 5, 2);
    solid->mutateSymmetry(IgcSymmetry::SymF);
    EXPECT_EQ(solid->dim(), IgcXY(2, 5));
    // A single stored pixel looks the same from any side, so only the dimensions swap.
    EXPECT_EQ(solid->incs(), IgcXY(0, 0));
}

TEST(IrsBufStandardSymmetry, AllEightPixelByPixel)
{
    struct Case {
        PT pt;
        IgcXY incs;  // for a 5 x 3 raster; (0,0): rasterized normally
    };
    Case const cases[] = {{Irs::RGB, IgcXY(0, 0)}, {Irs::Matte1, IgcXY(1, 11)}, {Irs::Matte4, IgcXY(-1, -5)},
                          {Irs::RGB16, IgcXY(-3, 15)}};
    for (Case const& c : cases) {
        // State 0 leaves every point in place, so the loop starts at 1.
        for (int s = 1; s < 8; ++s) {
            SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " state " << s);
            Ptr const b = Make(c.pt, 5, 3, c.incs);
            // Matters for the case with zero increments, since the others are rasters from
            // creation.
            b->mutateRasterize();
            FillPattern(b.get());
            // An alpha plane with its own pattern follows the colour.
            bool const alpha = b->pixelType().hasAlpha();
            if (alpha)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x)
                        b->alphaSet(IgcUnitSquare(x, y), Pattern(b->alphaPixelType().datatype(), y, x));
            // The snapshot has to precede the mutation: the expected values are looked up here by
            // old position and compared at the new one.
            auto const before = Snapshot(b.get());
            // Holding the plane itself lets the test read it directly after the turn, to check
            // that it was turned together with the colour.
            IgcSmartPointer<IrsBuf> const plane = alpha ? b->alphaBuf() : nullptr;
            std::vector<std::vector<double>> alphaBefore;
            if (plane)
                alphaBefore = Snapshot(plane.get());
            b->mutateSymmetry(IgcSymmetry::SymState(s));
            bool const swaps = s == 1 || s == 3 || s == 4 || s == 6;
            EXPECT_EQ(b->dim(), swaps ? IgcXY(3, 5) : IgcXY(5, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    IgcXY const q = Lands(s, 5, 3, x, y);
                    EXPECT_EQ(Get(b.get(), q.x, q.y), before[size_t(y * 5 + x)]) << x << "," << y;
                    if (plane) {
                        EXPECT_EQ(Get(plane.get(), q.x, q.y), alphaBefore[size_t(y * 5 + x)]);
                    }
                }
        }
    }
}

// An alpha plane that refuses to turn.
class StubbornPlane : public IrsBuf {
public:
    ~StubbornPlane() override = default;

private:
    // Only the type and the size are overridden, so a request to turn reaches the base class,
    // which refuses it.
    IrsPixelType const& pixelType_() const override { return pt_; }
    IgcXY dim_() const override { return IgcXY(4, 3); }
    // A matte of the same 4 x 3 size as the buffer below, so it fits as its alpha plane.
    IrsPixelType pt_ = Irs::Matte;
};

TEST(IrsBufStandardSymmetry, RefusedByTheAlphaPlane)
{
    Ptr const b = Make(Irs::RGB, 4, 3, IgcXY(3, 12));
    b->setAlphaBuf(new StubbornPlane);
    IgcUChar* const was = Bufp8(*b);
    // The alpha plane's refusal has to leave the colour as it was. If the colour had turned
    // already, the two planes would no longer match.
    EXPECT_EQ(Thrown([&] { b->mutateSymmetry(IgcSymmetry::SymR); }), Cant);
    EXPECT_EQ(b->incs(), IgcXY(3, 12));
    EXPECT_EQ(b->dim(), IgcXY(4, 3));
    EXPECT_EQ(Bufp8(*b), was);
    EXPECT_FALSE(IgcSmartPointer<IrsBuf>(new StubbornPlane)->isStandard());
}

// ---- Pun, matte inversion, colour space, colour map.

TEST(IrsBufStandardMutate, PunAndInvertMatte)
{
    Ptr const idx = Make(Irs::Index, 4, 1);
    Ptr const map = Make(Irs::RGB, 256, 1);
    idx->cmap(map.get());
    // The map's alpha is changed after it was attached, and the indexed buffer sees it, so the map
    // is shared and not copied.
    map->alphaFill(map->rdim(), Val(IgcDtBit8Id, 0));
    EXPECT_EQ(idx->alphaValueCase(), Irs::Zero);
    // pixelTypeX looks through the index to the type of the map, while pixelType remains that of
    // the index.
    EXPECT_EQ(idx->pixelTypeX(), IrsPixelType(Irs::RGB));
    idx->mutatePun(Irs::Matte);
    // A matte has no use for a map, so the pun drops it, and with it the zero alpha that came from
    // it.
    EXPECT_FALSE(idx->cmap());
    EXPECT_EQ(idx->pixelType(), IrsPixelType(Irs::Matte));
    IrsBufSolid a = IrsBufSolid();
    idx->alphaGet(IgcUnitSquare(0, 0), a);
    EXPECT_EQ(a.c(0), 255);

    Ptr const rgb = Make(Irs::RGB, 2, 2);
    EXPECT_EQ(Thrown([&] { rgb->mutatePun(Irs::CMYK); }), Cant);
    Ptr const four = Make(Irs::xRGB, 2, 2);
    EXPECT_EQ(Thrown([&] { four->mutatePun(Irs::RGB); }),
              "Unsupported: pun attempted with differently shaped pixeltypes");
    // The refused pun leaves the type alone.
    EXPECT_EQ(four->pixelType(), IrsPixelType(Irs::xRGB));

    Ptr const m = Make(Irs::Matte, 3, 3);
    m->fill(m->rdim(), Val(IgcDtBit8Id, 0));
    // Inverting relabels the type and touches no byte: the stored 0 stays, but now means 255 minus
    // 0, so the case turns from Zero to One.
    m->mutateInvertMatte();
    EXPECT_EQ(m->pixelType(), IrsPixelType(Irs::MatteInv));
    EXPECT_EQ(Raw8(m.get(), 0, 0, 0), 0);
    EXPECT_EQ(m->valueCase(), Irs::One);
    m->mutateInvertMatte();
    EXPECT_EQ(m->valueCase(), Irs::Zero);
    m->mutateRasterize();
    EXPECT_EQ(m->valueCase(), Irs::Raster);
    m->mutateInvertMatte();
    // The same relabelling on a raster shows only in the case reported.
    EXPECT_EQ(m->valueCase(), Irs::RasterInv);
    EXPECT_EQ(Thrown([&] { rgb->mutateInvertMatte(); }), "Unsupported: Matte invert on non-matte");
}

TEST(IrsBufStandardMutate, ColorSpace)
{
    Ptr const b = Make(Irs::RGB, 2, 1, IgcXY(3, 6));
    b->set(IgcUnitSquare(1, 0), Val(IgcDtBit8Id, 1, 2, 3));
    IgcSmartPointer<VccColorSpace> const cs(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    // Setting a colour space is a relabelling as well, so the samples keep their numbers.
    b->mutateColorSpace(cs);
    EXPECT_EQ(b->colorSpace().get(), cs.get());
    EXPECT_EQ(Get(b.get(), 1, 0), (std::vector<double>{1, 2, 3}));
    IgcSmartPointer<VccColorSpace> const same(new VccColorSpace(Irs::CG_RGB, "sRGB"));
    // An equal description in another object still replaces the one held.
    b->mutateColorSpace(same);
    EXPECT_EQ(b->colorSpace().get(), same.get());
}

TEST(IrsBufStandardMutate, ColorMapShape)
{
    std::string const wrong = "Unsupported: Colormap buffer with wrong rect, pixeltype, or other";
    Ptr const idx = Make(Irs::Index, 4, 4);
    Ptr const ok = Make(Irs::RGB, 256, 1);
    idx->cmap(ok.get());
    EXPECT_EQ(idx->cmap().get(), ok.get());
    // A map must be one row of 1 to 256 entries. These shapes are too wide, empty and two rows
    // high.
    for (IgcXY d : {IgcXY(257, 1), IgcXY(0, 1), IgcXY(256, 2)}) {
        SCOPED_TRACE(d);
        Ptr const m = Make(Irs::RGB, d.x, d.y);
        EXPECT_EQ(Thrown([&] { idx->cmap(m.get()); }), wrong);
    }
    Ptr const rgb = Make(Irs::RGB, 4, 4);
    EXPECT_EQ(Thrown([&] { rgb->cmap(ok.get()); }), "Unsupported: Index-specific operation on non-indexed buffer");
}

// ---- One pixel.

TEST(IrsBufStandardPixel, SetRasterizesOnce)
{
    Ptr const b = Make(Irs::RGB, 4, 4);
    IrsBufSolid const A = Val(IgcDtBit8Id, 1, 2, 3), B = Val(IgcDtBit8Id, 7, 8, 9);
    b->fill(b->rdim(), A);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Get(b.get(), x, y), (std::vector<double>{1, 2, 3}));
    // Positions outside the image are ignored, and must not even trigger the raster that a
    // differing value would otherwise need.
    b->set(IgcUnitSquare(-1, 0), B);
    b->set(IgcUnitSquare(4, 0), B);
    EXPECT_FALSE(b->isRaster());
    // The first write of a different value inside the image makes the raster; the other pixels
    // inherit the old value.
    b->set(IgcUnitSquare(1, 1), B);
    EXPECT_TRUE(b->isRaster());
    EXPECT_EQ(Get(b.get(), 1, 1), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(Get(b.get(), 0, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Get(b.get(), 3, 3), (std::vector<double>{1, 2, 3}));
    IrsBufSolid1 one = IrsBufSolid1();
    one.setInt(IgcDtBit8Id, 99);
    // The last argument picks the component, so only the middle sample changes.
    b->set(IgcUnitSquare(2, 2), one, 1);
    EXPECT_EQ(Get(b.get(), 2, 2), (std::vector<double>{1, 99, 3}));
    IrsBufSolid1 got = IrsBufSolid1();
    b->get(IgcUnitSquare(2, 2), got, 1);
    EXPECT_EQ(got.c(), 99);

    Ptr const inv = Make(Irs::MatteInv, 2, 2);
    inv->set(IgcUnitSquare(1, 0), Val(IgcDtBit8Id, 0x30));
    // set takes the logical value and stores 0xFF - 0x30 = 0xCF, and get undoes this.
    EXPECT_EQ(Raw8(inv.get(), 1, 0, 0), 0xCF);
    EXPECT_EQ(Get(inv.get(), 1, 0), (std::vector<double>{0x30}));
}

TEST(IrsBufStandardPixel, BitAddressing)
{
    IgcUChar mem[4] = {};
    IrsBufP p;
    p.b1() = IgcBitPtr<1>(mem, 3);
    Ptr const b = IrsBuf_Standard::Create(IrsSpec(Irs::Matte1, R(5, 2), 1.0), IgcXY(1, 8), &p);
    IgcBitPtr<1> q;
    // The plane starts at bit 3, so x = 5 gives bit 8, which carries into the next byte. The
    // position is one past the last column: only an address is formed and no range is checked.
    b->pixel_inline(q, IgcUnitSquare(5, 0));
    EXPECT_EQ(q.p, mem + 1);
    EXPECT_EQ(q.o, 0);
    // 3 + 4 + 8 = 15, the last bit of the second byte.
    b->pixel_inline(q, IgcUnitSquare(4, 1));
    EXPECT_EQ(q.p, mem + 1);
    EXPECT_EQ(q.o, 7);

    IrsBufP r;
    r.b1() = IgcBitPtr<1>(mem + 1, 0);
    Ptr const back = IrsBuf_Standard::Create(IrsSpec(Irs::Matte1, R(2, 2), 1.0), IgcXY(-1, 8), &r);
    // One step back from bit 0 goes to bit 7 of the byte before; the bit offset stays within 0 to
    // 7 instead of turning negative.
    back->pixel_inline(q, IgcUnitSquare(1, 0));
    EXPECT_EQ(q.p, mem);
    EXPECT_EQ(q.o, 7);
    back->pixel_inline(q, IgcUnitSquare(1, 1));
    EXPECT_EQ(q.p, mem + 1);
    EXPECT_EQ(q.o, 7);
    // Writing one bit changes no other bit of its byte.
    mem[1] = 0;
    back->set(IgcUnitSquare(1, 1), Val(IgcDtBit1Id, 1));
    // Bits are counted from the most significant end, so bit 7 of the byte is its lowest one.
    EXPECT_EQ(mem[1], 0x01);
    EXPECT_EQ(Get(back.get(), 1, 1), (std::vector<double>{1}));
}

TEST(IrsBufStandardPixel, Alpha)
{
    Ptr const b = Make(Irs::RGB, 3, 2);
    b->mutateRasterize();
    IrsBufSolid a = IrsBufSolid();
    // Reading alpha must not create a plane, which the unchanged maximum of 18 bytes confirms.
    b->alphaGet(IgcUnitSquare(2, 1), a);
    EXPECT_EQ(a.c(0), 255);
    EXPECT_EQ(b->maxByteCost(), 18);  // no plane
    IrsBufSolid1 seven = IrsBufSolid1();
    seven.setInt(IgcDtBit8Id, 7);
    // A single alpha value other than the shared 255 needs a plane of its own, in which the other
    // five pixels keep 255.
    b->alphaSet(IgcUnitSquare(1, 0), seven);
    EXPECT_EQ(b->maxByteCost(), 24);  // a plane of 3 x 2 mattes
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            IrsBufSolid1 v = IrsBufSolid1();
            b->alphaGet(IgcUnitSquare(x, y), v);
            EXPECT_EQ(v.c(), x == 1 && y == 0 ? 7 : 255);
        }
    EXPECT_EQ(b->alphaValueCase(), Irs::Raster);

    // Alpha disabled and no plane: nowhere to write.
    Ptr const m = Make(Irs::Matte, 3, 2);
    m->alphaSet(IgcUnitSquare(1, 0), seven);
    EXPECT_FALSE(m->isRaster());
    EXPECT_EQ(m->maxByteCost(), 6);
    IrsBufSolid1 v = IrsBufSolid1();
    m->alphaGet(IgcUnitSquare(1, 0), v);
    EXPECT_EQ(v.c(), 255);
}

// ---- Dumps.

std::string Ascii(IrsBuf const* b)
{
    std::ostringstream os;
    b->test_asciiDump(os, "t");
    return os.str();
}

std::string Stream(IrsBuf const* b)
{
    // The operator takes the buffer pointer and writes the pixels, not the address.
    std::ostringstream os;
    os << b;
    return os.str();
}

bool EndsWith(std::string const& s, std::string const& tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(IrsBufStandardDump, Texts)
{
    Ptr const m = Make(Irs::Matte, 2, 1);
    // This buffer starts with one stored pixel, and writing both positions separately gives it the
    // raster increments (1, 2) expected below.
    m->set(IgcUnitSquare(1, 0), Val(IgcDtBit8Id, 255));
    m->set(IgcUnitSquare(0, 0), Val(IgcDtBit8Id, 0));
    std::string const a = Ascii(m.get());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(a.rfind("\n\nASCII DUMP OF IrsBuf_Standard: t\npixelTypeD:  Matte\n", 0), 0u) << a;
    EXPECT_NE(a.find("\nincsD:  (1,2)\n"), std::string::npos);
    EXPECT_NE(a.find("\nhasClientIncsFlag():  0\nhasContentsFlag():  1\nalphaEnabledFlag():  0\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(a, "Pixel values:\ny0: 0 255 \n\n")) << a;
    EXPECT_EQ(Stream(m.get()), "### IrsBuf_Standard dump:\nAll pixels:\n|  0|255|\n");
    // The pun changes no byte, so the dump shows the same numbers, now written as subtracted from
    // 1.0.
    m->mutatePun(Irs::MatteInv);
    EXPECT_EQ(Stream(m.get()), "### IrsBuf_Standard dump:\nAll pixels:\n|1.0 - 0|1.0 - 255|\n");

    Ptr const rgb = Make(Irs::RGB, 2, 2);
    // Still one stored pixel, yet both dumps list it at each of the four positions.
    rgb->fill(rgb->rdim(), Val(IgcDtBit8Id, 10, 20, 30));
    std::string const r = Ascii(rgb.get());
    EXPECT_TRUE(EndsWith(r, "Pixel values:\ny0: 10:20:30 10:20:30 \ny1: 10:20:30 10:20:30 \n\n")) << r;
    EXPECT_EQ(Stream(rgb.get()), "### IrsBuf_Standard dump:\nAll pixels:\n| 10  20  30| 10  20  30|\n"
                                 "| 10  20  30| 10  20  30|\n");

    // With an alpha plane, its own dump follows.
    rgb->alphaFill(R(1, 1), Val(IgcDtBit8Id, 9));
    // The one-pixel alpha fill before this gave the buffer an alpha plane, whose dump has a full
    // header of its own.
    std::string const withAlpha = Ascii(rgb.get());
    EXPECT_NE(withAlpha.find("\n\nAlpha follows as complete separate dump\n\n\nASCII DUMP OF IrsBuf_Standard: t\n"
                             "pixelTypeD:  Matte\n"),
              std::string::npos)
        << withAlpha;

    Ptr const empty = Make(Irs::RGB, 0, 3);
    // With no columns not even the row labels are printed, although the height is 3.
    EXPECT_TRUE(EndsWith(Ascii(empty.get()), "alphaEnabledFlag():  1\nPixel values:\n\n"));
    EXPECT_EQ(Stream(empty.get()), "### IrsBuf_Standard dump:\nAll pixels:\n");

    Ptr const d = Make(Irs::MatteD, 1, 1);
    // Val takes integers only, so the double is built in place.
    d->fill(d->rdim(), [] {
        IrsBufSolid v = IrsBufSolid();
        v.d(0) = 0.25;
        return v;
    }());
    EXPECT_TRUE(EndsWith(Ascii(d.get()), "Pixel values:\ny0: 0.25 \n\n"));
}

TEST(IrsBufStandardDump, StupidDumpBytes)
{
    unsigned char const bytes[] = {1, 2, 3, 4, 5};
    std::ostringstream os;
    StupidDumpBytes(os, bytes, 5);
    // Each byte is followed by a space, and the fourth by two more, to set off the groups.
    EXPECT_EQ(os.str(), "1 2 3 4   5 \n");
}

}  // namespace
