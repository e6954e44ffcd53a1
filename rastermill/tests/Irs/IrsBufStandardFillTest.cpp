// The standard buffer's fills, value cases and alpha plane.

#include "Irs/IrsBuf_Standard.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using Ptr = IgcSmartPointer<IrsBuf_Standard>;

// Corners are half-open: R(1, 1, 3, 2) covers x 1 and 2 of row 1 and nothing else, so equal x
// corners give an empty rectangle.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

// With the default zero increments the buffer stores one pixel that stands for every position,
// until a call makes it a raster.
Ptr Make(PT pt, int w, int h, IgcXY incs = IgcXY(0, 0), IgcSmartPointer<IgcAllocator> a = nullptr)
{
    return IrsBuf_Standard::Create(IrsSpec(pt, R(0, 0, w, h), 1.0), a, incs, nullptr);
}

// It takes five samples at most, so the tests with six components build their values one component
// at a time.
IrsBufSolid Val(IgcDataTypeId dt, int a, int b = 0, int c = 0, int d = 0, int e = 0)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, b, c, d, e);
    return v;
}

// Tests read the call count to tell whether a buffer has left its one-pixel form, because the
// raster is requested through this allocator.
class CountingAlloc : public IgcAllocator {
public:
    void* alloc_(unsigned long bytes) override
    {
        ++calls;
        // malloc(0) may return null, which would look like a failed allocation, so at least one
        // byte is requested.
        return std::malloc(bytes ? bytes : 1);
    }
    void free_(void* p, unsigned long) override { std::free(p); }
    int calls = 0;
};

// Returns the byte as stored, without undoing the inversion of an inverted matte, so comparing it
// with the value passed to fill shows what storage holds. Only for 8-bit buffers.
int Raw8(IrsBuf const* b, int x, int y, int k)
{
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b, b->rdim(), IgcXY(0, 0));
    // A one-pixel buffer reports zero increments, so every (x, y) reads the same sample. The
    // widening keeps the products out of int arithmetic.
    int const v = acc.ptr()[std::ptrdiff_t(x) * acc.incs().x + std::ptrdiff_t(y) * acc.incs().y + k];
    acc.unaccess();
    return v;
}

IrsBufSolid1 One8(int v)
{
    IrsBufSolid1 s = IrsBufSolid1();
    s.setInt(IgcDtBit8Id, v);
    return s;
}

// Goes through alphaGet, so it also answers for a buffer with no alpha plane, where it yields 255.
int Alpha8(IrsBuf const* b, int x, int y)
{
    IrsBufSolid1 v = IrsBufSolid1();
    b->alphaGet(IgcUnitSquare(x, y), v);
    return v.c();
}

TEST(IrsBufStandardFill, WholeAndPart)
{
    struct Case {
        int v;
        Irs::ValueCase vc;
    };
    // The fill value alone picks the case: 0 and 255 are the two ends of an 8-bit component, and
    // 128 lies between them.
    for (Case c : {Case{0, Irs::Zero}, Case{255, Irs::One}, Case{128, Irs::Solid}}) {
        SCOPED_TRACE(c.v);
        Ptr const b = Make(Irs::RGB, 5, 4, IgcXY(0, 0));
        b->mutateRasterize();
        // 5 x 4 pixels of 3 bytes make 60.
        ASSERT_EQ(b->byteCost(), 60);
        b->fill(b->rdim(), Val(IgcDtBit8Id, c.v, c.v, c.v));
        // A fill of the whole rectangle drops the raster and goes back to one stored pixel, which
        // costs nothing.
        EXPECT_EQ(b->byteCost(), 0);
        EXPECT_EQ(b->valueCase(), c.vc);
        EXPECT_TRUE(b->hasContents());
    }
    // Most of it, but a part: stays a raster.
    Ptr const b = Make(Irs::RGB, 5, 4);
    b->mutateRasterize();
    // This covers 16 of the 20 pixels. The buffer must not be treated as uniform while column 0 is
    // left out.
    b->fill(R(1, 0, 5, 4), Val(IgcDtBit8Id, 0, 0, 0));
    EXPECT_EQ(b->valueCase(), Irs::Raster);
    // A grey pixel of mixed components is Solid too.
    b->fill(b->rdim(), Val(IgcDtBit8Id, 0, 255, 0));
    // Zero and One need every component at the same end, and 0, 255, 0 meets neither.
    EXPECT_EQ(b->valueCase(), Irs::Solid);
}

TEST(IrsBufStandardFill, PartOfASolid)
{
    IgcSmartPointer<CountingAlloc> const alloc(new CountingAlloc);
    Ptr const b = Make(Irs::RGB, 4, 3, IgcXY(0, 0), alloc);
    b->fill(b->rdim(), Val(IgcDtBit8Id, 1, 2, 3));
    // Writing the value already held changes no pixel, so neither a raster nor an allocation may
    // result.
    b->fill(R(1, 1, 3, 2), Val(IgcDtBit8Id, 1, 2, 3));
    EXPECT_FALSE(b->isRaster());
    EXPECT_EQ(alloc->calls, 0);
    // Now two values have to coexist, which one stored pixel can't express, so the fill must
    // rasterize first and carry the old value to the pixels outside the rectangle.
    b->fill(R(1, 1, 3, 2), Val(IgcDtBit8Id, 7, 8, 9));
    EXPECT_TRUE(b->isRaster());
    EXPECT_EQ(alloc->calls, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const in = y == 1 && x >= 1 && x < 3;
            EXPECT_EQ(Raw8(b.get(), x, y, 2), in ? 9 : 3) << x << "," << y;
        }

    // An empty part with another value still rasterizes.
    Ptr const e = Make(Irs::RGB, 4, 3);
    e->fill(e->rdim(), Val(IgcDtBit8Id, 1, 2, 3));
    // The x range 2 to 2 is empty, so no pixel takes the 4s and pixel (2, 2) still reads 1.
    e->fill(R(2, 2, 2, 3), Val(IgcDtBit8Id, 4, 4, 4));
    EXPECT_TRUE(e->isRaster());
    EXPECT_EQ(Raw8(e.get(), 2, 2, 0), 1);
}

// Callers pass and compare logical values, while storage holds 255 minus the value: a fill with 0
// stores 255 but still counts as Zero.
TEST(IrsBufStandardFill, InvertedMatte)
{
    Ptr const b = Make(Irs::MatteInv, 3, 3);
    b->fill(b->rdim(), Val(IgcDtBit8Id, 0));
    EXPECT_EQ(Raw8(b.get(), 0, 0, 0), 255);
    EXPECT_EQ(b->valueCase(), Irs::Zero);
    // The comparison with the held value is made on logical values, so this 0 matches and no
    // raster is made.
    b->fill(R(0, 0, 1, 1), Val(IgcDtBit8Id, 0));
    EXPECT_FALSE(b->isRaster());
    b->fill(R(0, 0, 1, 1), Val(IgcDtBit8Id, 255));
    // Once a raster, an inverted matte reports RasterInv, where a plain matte reports Raster.
    EXPECT_EQ(b->valueCase(), Irs::RasterInv);
    EXPECT_EQ(Raw8(b.get(), 0, 0, 0), 0);
    EXPECT_EQ(Raw8(b.get(), 1, 0, 0), 255);

    Ptr const one = Make(Irs::MatteInv, 3, 3);
    one->fill(one->rdim(), Val(IgcDtBit8Id, 255));
    EXPECT_EQ(Raw8(one.get(), 0, 0, 0), 0);
    EXPECT_EQ(one->valueCase(), Irs::One);

    Ptr const m = Make(Irs::Matte, 3, 3);
    m->mutateRasterize();
    EXPECT_EQ(m->valueCase(), Irs::Raster);
}

// Which codes count as Zero and One depends on the pixel type, so each row pairs a type with a
// value and its expected case.
TEST(IrsBufStandardFill, ValueCasesByMap)
{
    struct Case {
        PT pt;
        IrsBufSolid v;
        Irs::ValueCase vc;
    };
    IrsBufSolid dZero = IrsBufSolid(), dOne = IrsBufSolid(), dHalf = IrsBufSolid();
    // dHalf differs from one only in component 1, which must be enough to make it Solid.
    for (int k = 0; k < 3; ++k)
        dZero.d(k) = 0.0, dOne.d(k) = 1.0, dHalf.d(k) = k == 1 ? 0.5 : 1.0;
    // CMYK228 has its ends at 28 and 228, so code 0 is merely Solid. Four bits end at 15, so 7 is
    // Solid too. An Index of 0 is Solid, as it is not a colour amount, and Matte1Inv is judged by
    // the logical 1.
    Case const cases[] = {
        {Irs::Matte1, Val(IgcDtBit1Id, 1), Irs::One},
        {Irs::Matte2, Val(IgcDtBit2Id, 3), Irs::One},
        {Irs::Matte4, Val(IgcDtBit4Id, 7), Irs::Solid},
        {Irs::Matte16, Val(IgcDtBit16Id, 65535), Irs::One},
        {Irs::CMYK228, Val(IgcDtBit8Id, 28, 28, 28, 28), Irs::Zero},
        {Irs::CMYK228, Val(IgcDtBit8Id, 228, 228, 228, 228), Irs::One},
        {Irs::CMYK228, Val(IgcDtBit8Id, 0, 0, 0, 0), Irs::Solid},
        {Irs::RGBD, dZero, Irs::Zero},
        {Irs::RGBD, dOne, Irs::One},
        {Irs::RGBD, dHalf, Irs::Solid},
        {Irs::Index, Val(IgcDtBit8Id, 0), Irs::Solid},
        {Irs::Matte1Inv, Val(IgcDtBit1Id, 1), Irs::One},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        Ptr const b = Make(c.pt, 2, 2);
        b->fill(b->rdim(), c.v);
        EXPECT_EQ(b->valueCase(), c.vc);
    }
}

TEST(IrsBufStandardFill, AlphaValueCases)
{
    Ptr const cmyk = Make(Irs::CMYK228, 2, 2);
    // Alpha keeps the plain 0 to 255 range even beside CMYK228 colour, so 228 is Solid here
    // although it is One for the colour.
    for (auto [a, vc] : {std::pair{255, Irs::One}, std::pair{0, Irs::Zero}, std::pair{228, Irs::Solid}}) {
        cmyk->alphaFill(cmyk->rdim(), One8(a));
        EXPECT_EQ(cmyk->alphaValueCase(), vc) << a;
    }
    Ptr const idx = Make(Irs::Index, 2, 2);
    // Without a colour map the indexed buffer counts as opaque; once a map is attached, the map's
    // alpha decides.
    EXPECT_EQ(idx->alphaValueCase(), Irs::One);
    Ptr const map = Make(Irs::RGB, 4, 1);
    map->alphaFill(map->rdim(), One8(128));
    idx->cmap(map.get());
    EXPECT_EQ(idx->alphaValueCase(), Irs::Solid);
}

TEST(IrsBufStandardFill, AlphaPlane)
{
    // Disabled: nothing changes, not even the shared value.
    Ptr const m = Make(Irs::Matte, 3, 2);
    m->alphaFill(m->rdim(), One8(0));
    m->alphaFill(R(0, 0, 1, 1), One8(0));
    EXPECT_EQ(Alpha8(m.get(), 0, 0), 255);
    // 3 x 2 mattes of one byte, with no alpha plane added.
    EXPECT_EQ(m->maxByteCost(), 6);

    Ptr const b = Make(Irs::RGB, 3, 2);
    b->alphaFill(R(1, 0, 2, 1), One8(255));  // the value it holds: no plane
    EXPECT_EQ(b->maxByteCost(), 18);
    b->alphaFill(R(1, 0, 2, 1), One8(40));
    // The plane adds one byte per pixel: 18 for the colour and 6 for the alpha.
    EXPECT_EQ(b->maxByteCost(), 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Alpha8(b.get(), x, y), x == 1 && y == 0 ? 40 : 255);
    EXPECT_EQ(b->alphaValueCase(), Irs::Raster);
    EXPECT_TRUE(b->hasAlpha());
    // A whole alpha fill folds the plane back into one shared value, so the maximum cost returns
    // to 18.
    b->alphaFill(b->rdim(), One8(0));
    EXPECT_EQ(b->maxByteCost(), 18);
    EXPECT_EQ(b->alphaValueCase(), Irs::Zero);

    // Switching alpha off and on drops the plane and leaves it opaque.
    b->alphaFill(R(0, 0, 1, 1), One8(9));
    EXPECT_EQ(b->maxByteCost(), 24);
    b->mutateAlphaEnabled(false);
    EXPECT_EQ(b->maxByteCost(), 18);
    EXPECT_EQ(Alpha8(b.get(), 0, 0), 255);
    EXPECT_FALSE(b->hasAlpha());
    // The 9 written before the switch must not come back, since the plane that held it is gone.
    b->mutateAlphaEnabled(true);
    EXPECT_EQ(Alpha8(b.get(), 0, 0), 255);
    EXPECT_EQ(b->alphaValueCase(), Irs::One);

    // A three-component alpha takes a one-component fill in every component.
    Ptr const three = Make(Irs::RGB3A, 2, 1);
    three->alphaFill(three->rdim(), One8(77));
    IrsBufSolid a = IrsBufSolid();
    three->alphaGet(IgcUnitSquare(1, 0), a);
    EXPECT_EQ((std::vector<int>{a.c(0), a.c(1), a.c(2)}), (std::vector<int>{77, 77, 77}));

    // Rasterizing with an enabled, non-opaque alpha rasterizes the plane too.
    Ptr const r = Make(Irs::RGB, 2, 2);
    // The alpha has to be filled before rasterizing, because the test expects the shared 100 to be
    // spread over a plane of its own.
    r->alphaFill(r->rdim(), One8(100));
    r->mutateRasterize();
    EXPECT_EQ(r->alphaValueCase(), Irs::Raster);
    EXPECT_EQ(Alpha8(r.get(), 1, 1), 100);
    EXPECT_EQ(r->byteCost(), 12 + 4);
}

// Sample k of pixel (x, y) of a caller plane with positive increments, read
// from the memory by the packing rule (most significant bits first).
unsigned RawSample(std::vector<IgcUChar> const& mem, IgcDataTypeId dt, IgcXY incs, int x, int y, int k)
{
    // Increments count samples, not bytes, so s is a sample index that each case scales to its own
    // width.
    int64_t const s = int64_t(x) * incs.x + int64_t(y) * incs.y + k;
    switch (dt) {
    case IgcDtBit1Id:
    case IgcDtBit2Id:
    case IgcDtBit4Id: {
        // Relies on the ids of the narrow types being 0, 1 and 2, which gives widths of 1, 2 and 4
        // bits.
        int const w = 1 << dt;
        int64_t const bit = s * w;
        // For 2-bit samples, sample 3 starts at bit 6 of its byte: the shift is 8 - 2 - 6 = 0 and
        // the mask is 3.
        return (mem[size_t(bit / 8)] >> (8 - w - bit % 8)) & ((1u << w) - 1);
    }
    case IgcDtBit8Id: return mem[size_t(s)];
    case IgcDtBit16Id: {
        uint16_t v;
        // The memory is a plain byte vector, so a copy avoids reading through a misaligned
        // pointer.
        std::memcpy(&v, &mem[size_t(s) * 2], 2);
        return v;
    }
    default: {
        double v;
        std::memcpy(&v, &mem[size_t(s) * 8], 8);
        // The test stores doubles as code / 8, which is exact in binary, so multiplying by 8 gives
        // the code back.
        return unsigned(v * 8);
    }
    }
}

TEST(IrsBufStandardFill, RectanglesOfEveryDataTypeStayInside)
{
    struct Case {
        PT pt;
        IgcXY incs;  // 7 x 4, positive, with row gaps
    };
    Case const cases[] = {
        {Irs::Matte1, IgcXY(1, 11)},  {Irs::Matte2, IgcXY(1, 9)},   {Irs::Matte4, IgcXY(1, 8)},
        {Irs::RGB, IgcXY(3, 23)},     {Irs::RGB, IgcXY(3, 21)},     {Irs::CMYK16, IgcXY(4, 30)},
        {Irs::RGBD, IgcXY(3, 22)},    {Irs::GenericSix, IgcXY(6, 42)}, {Irs::GenericSix1, IgcXY(6, 45)},
        {Irs::GenericFive4, IgcXY(5, 37)},
    };
    IgcRect const rect = R(2, 1, 40, 3);  // reaches past the right edge: clipped
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << Irs::Str(c.pt) << " " << c.incs);
        IrsPixelType const pt(c.pt);
        IgcDataTypeId const dt = pt.datatype();
        int const n = pt.numComps();
        // The increment is in samples, so the product with the depth is in bits and is rounded up:
        // Matte1 with rows of 11 needs 44 bits, hence 6 bytes.
        int const bytes = int((int64_t(c.incs.y) * 4 * pt.depth() + 7) / 8);
        // The 16 extra zero bytes catch a fill that runs past the plane.
        std::vector<IgcUChar> mem(size_t(bytes) + 16, 0);
        IrsBufP p;
        p.c() = mem.data();
        Ptr const b = IrsBuf_Standard::Create(IrsSpec(pt, R(0, 0, 7, 4), 1.0), c.incs, &p);
        IrsBufSolid v = IrsBufSolid();
        for (int k = 0; k < 6; ++k) {
            IrsBufSolid1 s = IrsBufSolid1();
            // The mask is the largest code of the type, so for one bit the codes alternate 1, 0, 1
            // and for eight bits they stay 1 to 6.
            int const code = (k + 1) & (dt >= IgcDtBit16Id ? 0xFF : (1 << (1 << dt)) - 1);
            if (dt == IgcDtDoubleId)
                s.d() = code / 8.0;
            else
                s.setInt(dt, code);
            v.copyFrom(s, dt, k);
        }
        b->fill(rect, v);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < n; ++k) {
                    // The rectangle asks for x up to 39, but the raster ends at 6, so there is no
                    // upper test on x.
                    bool const in = y >= 1 && y < 3 && x >= 2;
                    unsigned const want = in ? unsigned((k + 1) & (dt >= IgcDtBit16Id ? 0xFF : (1 << (1 << dt)) - 1)) : 0;
                    EXPECT_EQ(RawSample(mem, dt, c.incs, x, y, k), want) << x << "," << y << " comp " << k;
                }
        // Nothing past the last pixel's samples.
        int64_t const endBits = (int64_t(6) * c.incs.x + 3 * int64_t(c.incs.y) + n) * pt.depth();
        for (size_t i = size_t((endBits + 7) / 8); i < mem.size(); ++i)
            EXPECT_EQ(mem[i], 0) << "byte " << i;
    }
}

TEST(IrsBufStandardFill, SixComponentsWholeAndRasterized)
{
    Ptr const b = Make(Irs::GenericSix16, 3, 2);
    IrsBufSolid v = IrsBufSolid();
    // A different number in each component makes a swapped or dropped one visible.
    for (int k = 0; k < 6; ++k)
        v.s(k) = IgcUShort(1000 + k);
    b->fill(b->rdim(), v);
    b->mutateRasterize();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            IrsBufSolid got = IrsBufSolid();
            b->get(IgcUnitSquare(x, y), got);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(got.s(k), 1000 + k);
        }
}

}  // namespace
