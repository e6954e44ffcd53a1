// The indexed store and the indexed-raster factory: colour-map checks,
// the packed index plane, fills and one-pixel indexes, the expanded
// queries, reorientation and handle placement.

#include "Irs/IrsBuf_Alias.h"
#include "Irs/IrsBuf_Indexed.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreateIndexed.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcMat3x2.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using PT = Irs::PixelTypeId;

IgcRect R(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

using IrsTest::Thrown;

// One text covers each refused colour map, whether too wide, empty, taller than one row or
// missing, and whether it comes through Create, the cmap setter or the factory.
std::string const BadMap = "Unsupported: Colormap buffer with wrong rect, pixeltype, or other";

// A colour map of w x h pixels; one shared pixel is enough where only its
// shape is looked at.
IgcSmartPointer<IrsBuf> Map(int w, int h = 1, PT pt = Irs::RGB, bool raster = false)
{
    IrsSpec const spec(pt, R(w, h), 1.0);
    IgcXY const incs = raster ? IrsBuf::NormalIncs(pt, IgcXY(w, h)) : IgcXY(0, 0);
    return IrsBuf_Standard::Create(spec, incs, nullptr);
}

// The default map is made anew at each call. Two entries are within the limit of each index depth,
// down to 1 bit.
IgcSmartPointer<IrsBuf_Indexed> Make(PT pt, int w, int h, IgcSmartPointer<IrsBuf> const& map = Map(2))
{
    return IrsBuf_Indexed::Create(IrsSpec(pt, R(w, h), 1.0), map.get(), nullptr);
}

IrsBufSolid Raw(IgcDataTypeId dt, int a)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, a, 0, 0, 0, 0);
    return v;
}

unsigned char const* Bytes(IrsBuf const& b) { return b.igcBuf()->bufConst(); }

// The index of pixel (x, y) read from the block by the packing rule: bit
// (origin + x*incs.x + y*incs.y) * depth, most significant bit first.
unsigned IndexAt(IrsBuf const& b, int64_t originSamples, int x, int y)
{
    int const bits = b.pixelType().depth();
    IgcXY const i = b.incs();
    // In a 2-bit plane 6 wide, pixel (1,1) is sample 7 and starts at bit 14, the last two bits of
    // byte 1. The casts come before the products, so these are worked out in 64 bits.
    int64_t const bit = (originSamples + int64_t(x) * i.x + int64_t(y) * i.y) * bits;
    unsigned char const* p = Bytes(b);
    if (bits == 16) {
        // Copying avoids reading through a cast pointer, so alignment does not matter; the sample
        // is taken in the machine's own byte order.
        unsigned short s;
        std::memcpy(&s, p + bit / 8, 2);
        return s;
    }
    if (bits == 8)
        return p[bit / 8];
    // Depths of 1, 2 and 4 divide 8, so a sample lies within one byte. For 2 bits at bit 14 the
    // shift is 8 - 6 - 2 = 0 and the mask 3.
    return (p[bit / 8] >> (8 - bit % 8 - bits)) & ((1u << bits) - 1);
}

TEST(IrsBufIndexed, ColourMapShapesByIndexDepth)
{
    // A map must be one row of 1 to 2^depth entries, so at most 2, 4, 16, 256 or 65536. Each depth
    // is tried at its limit and one past it. Fewer entries are fine, even a single one.
    struct Case {
        PT pt;
        int w, h;
        bool ok;
    } const cases[] = {
        {Irs::Index, 256, 1, true},  {Irs::Index, 257, 1, false},   {Irs::Index, 0, 1, false},
        {Irs::Index, 4, 2, false},   {Irs::Index16, 65536, 1, true}, {Irs::Index16, 65537, 1, false},
        {Irs::Index1, 2, 1, true},   {Irs::Index1, 3, 1, false},    {Irs::Index2, 4, 1, true},
        {Irs::Index2, 5, 1, false},  {Irs::Index4, 16, 1, true},    {Irs::Index4, 17, 1, false},
        {Irs::Index, 1, 1, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.pt)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        IgcSmartPointer<IrsBuf> const map = Map(c.w, c.h);
        std::string const what = Thrown([&] { Make(c.pt, 3, 2, map); });
        EXPECT_EQ(what, c.ok ? "" : BadMap);
    }
    // Neither the map's pixel type nor its kind is examined.
    IgcSmartPointer<IrsBuf> const matteMap = Map(16, 1, Irs::Matte16, true);
    EXPECT_EQ(Thrown([&] { Make(Irs::Index4, 3, 2, matteMap); }), "");
    // A null map is refused with the same exception as a badly shaped one.
    EXPECT_EQ(Thrown([] { IrsBuf_Indexed::Create(IrsSpec(Irs::Index, R(3, 2), 1.0), nullptr, nullptr); }), BadMap);
}

TEST(IrsBufIndexed, RefusesOtherPixelTypesDataTypeFirst)
{
    IgcSmartPointer<IrsBuf> const map = Map(2);
    EXPECT_EQ(Thrown([&] { Make(Irs::RGB, 3, 2, map); }), "Unsupported: Unexpected IrsPixeltype");
    // RGB has 8-bit samples, which an index plane may have, so it gets as far as the pixel type
    // check. MatteF already stops at its data type, hence the other text.
    EXPECT_EQ(Thrown([&] { Make(Irs::MatteF, 3, 2, map); }), "Unsupported: Unsupported IgcDataTypeId");
    // The map check comes after the type checks.
    IgcSmartPointer<IrsBuf> const tall = Map(2, 2);
    EXPECT_EQ(Thrown([&] { Make(Irs::RGB, 3, 2, tall); }), "Unsupported: Unexpected IrsPixeltype");
}

TEST(IrsBufIndexed, PackedPlaneSizes)
{
    // Rows are not padded to whole bytes: 5 x 3 pixels of 4 bits are 60 bits, so 8 bytes, where
    // three padded rows would take 9. A store without columns has 0 bytes and can still be made.
    struct Case {
        PT pt;
        int w, h, bytes;
    } const cases[] = {
        {Irs::Index1, 3, 2, 1}, {Irs::Index4, 5, 3, 8}, {Irs::Index2, 7, 3, 6},
        {Irs::Index, 5, 3, 15}, {Irs::Index16, 5, 3, 30}, {Irs::Index, 0, 4, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<IrsBuf_Indexed> const b = Make(c.pt, c.w, c.h, Map(1));
        EXPECT_EQ(b->incs(), IgcXY(1, c.w));
        EXPECT_EQ(b->bufSize(), c.bytes);
        // The colour map is not counted.
        EXPECT_EQ(b->byteCost(), c.bytes);
        EXPECT_EQ(b->maxByteCost(), c.bytes);
    }
}

TEST(IrsBufIndexed, OneBitPixelSitsAtItsMask)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index1, 3, 2);
    ASSERT_EQ(b->bufSize(), 1);
    b->fill(b->rdim(), Raw(IgcDtBit1Id, 0));
    // The six samples take the top six bits; the block is not cleared.
    unsigned char const spare = Bytes(*b)[0] & 0x03;
    EXPECT_EQ(Bytes(*b)[0], spare);
    b->set(IgcUnitSquare(0, 1), Raw(IgcDtBit1Id, 1));
    // (0,1) is sample 3: mask 0x10.
    EXPECT_EQ(Bytes(*b)[0], 0x10 | spare);
    // Direct access reaches the same bit.
    IrsTAccessConst<IgcDtBit1Id> acc;
    // The access starts at (0,1), so element 0 is that pixel and not (0,0).
    acc.access(b.get(), b->rdim(), IgcXY(0, 1));
    EXPECT_EQ(unsigned(acc[0]), 1u);
    EXPECT_EQ(acc.incs(), IgcXY(1, 3));
}

TEST(IrsBufIndexed, GetKeepsLowBitsOfTheValue)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index4, 5, 3, Map(16));
    b->set(IgcUnitSquare(2, 1), Raw(IgcDtBit4Id, 10));
    IrsBufSolid v = IrsBufSolid();
    v.c(0) = 0x35;
    // The index goes to the top four bits and the rest of the byte is kept: 10 << 4 is 0xA0, and
    // the 5 of 0x35 stays, giving 0xA5. A caller who wants the plain index has to shift it down.
    b->get(IgcUnitSquare(2, 1), v);
    EXPECT_EQ(v.c(0), 0xA5);
    IrsBufSolid1 one = IrsBufSolid1();
    one.c() = 0x35;
    b->get(IgcUnitSquare(2, 1), one, 3);  // the component number is ignored
    EXPECT_EQ(one.c(), 0xA5);

    // Whole samples of 8 and 16 bits.
    IgcSmartPointer<IrsBuf_Indexed> const w = Make(Irs::Index16, 2, 2, Map(300));
    w->set(IgcUnitSquare(1, 1), Raw(IgcDtBit16Id, 299));
    IrsBufSolid s = IrsBufSolid();
    w->get(IgcUnitSquare(1, 1), s);
    EXPECT_EQ(s.s(0), 299);
}

TEST(IrsBufIndexed, FillWritesTheTopBitsAndSparesNeighbours)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index2, 6, 3, Map(4));
    b->fill(b->rdim(), Raw(IgcDtBit2Id, 1));
    IrsBufSolid v = IrsBufSolid();
    v.c(0) = 0xC0;
    // 0xC0 has its top two bits set, which is index 3. The three pixels are samples 7 to 9, bits
    // 14 to 19, so the fill starts and ends inside bytes that also hold neighbours.
    b->fill(IgcRect(IgcXY(1, 1), IgcXY(4, 2)), v);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            bool const inside = y == 1 && x >= 1 && x < 4;
            EXPECT_EQ(IndexAt(*b, 0, x, y), inside ? 3u : 1u);
        }
}

TEST(IrsBufIndexed, ContentsFlag)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index, 4, 2);
    EXPECT_FALSE(b->hasContents());
    // Just past the row's end: unchecked, it would land on sample 4, which is pixel (0,1). Sets
    // outside the store leave the flag alone.
    b->set(IgcUnitSquare(4, 0), Raw(IgcDtBit8Id, 1));
    b->set(IgcUnitSquare(-1, 0), Raw(IgcDtBit8Id, 1));
    EXPECT_FALSE(b->hasContents());
    // This rectangle has no width, so it covers no pixel, yet the fill still marks the store as
    // having contents.
    b->fill(IgcRect(IgcXY(1, 1), IgcXY(1, 2)), Raw(IgcDtBit8Id, 1));
    EXPECT_TRUE(b->hasContents());

    IgcSmartPointer<IrsBuf_Indexed> const c = Make(Irs::Index, 4, 2);
    {
        // Opening this access is enough to set the flag, with nothing written through it. The
        // inner scope ends the access before the flag is read.
        IrsTAccessR<IgcDtBit8Id> acc;
        acc.access(c.get(), c->rdim(), IgcXY(0, 0));
    }
    EXPECT_TRUE(c->hasContents());
}

TEST(IrsBufIndexed, FillOutsideIsCutToTheStore)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index, 4, 2);
    b->fill(b->rdim(), Raw(IgcDtBit8Id, 7));
    // Cut to (0,0)-(2,2), the two left columns. Rows follow each other without a gap, so an uncut
    // fill would run into other rows or leave the block.
    b->fill(IgcRect(IgcXY(-3, -3), IgcXY(2, 9)), Raw(IgcDtBit8Id, 9));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(IndexAt(*b, 0, x, y), x < 2 ? 9u : 7u);
}

TEST(IrsBufIndexed, QueriesAnswerForIndexOrColour)
{
    struct Case {
        PT pt, matte;
    } const cases[] = {
        {Irs::Index1, Irs::Matte1}, {Irs::Index2, Irs::Matte2}, {Irs::Index4, Irs::Matte4},
        {Irs::Index, Irs::Matte},   {Irs::Index16, Irs::Matte16},
    };
    IgcSmartPointer<IrsBuf> const map = Map(2, 1, Irs::RGB16, true);
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<IrsBuf_Indexed> const b = Make(c.pt, 3, 2, map);
        EXPECT_EQ(b->valueCase(), Irs::Raster);
        // Having no alpha does not make the alpha queries fail: they describe a matte of the
        // index's own depth, a raster with contents.
        EXPECT_FALSE(b->hasAlpha());
        EXPECT_EQ(b->alphaPixelType(), c.matte);
        EXPECT_EQ(b->alphaValueCase(), Irs::Raster);
        EXPECT_TRUE(b->alphaHasContents());
        // The queries ending in X answer for the expanded colour, so they follow the map: RGB16
        // here, whatever the index depth.
        EXPECT_EQ(b->pixelTypeX(), Irs::RGB16);
        EXPECT_EQ(b->alphaPixelTypeX(), map->alphaPixelType());
        EXPECT_EQ(b->hasAlphaX(), map->hasAlpha());
        EXPECT_EQ(b->alphaEnabled(), map->alphaEnabled());
        EXPECT_EQ(b->cmap().get(), map.get());
        EXPECT_TRUE(b->colorSpace().isNull());
        EXPECT_TRUE(b->canMutateSymmetry());
        EXPECT_FALSE(b->canMutatePun());
    }
}

TEST(IrsBufIndexed, KeepsItsAllocatorAndRefusesOtherMutations)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index, 3, 2);
    IgcSmartPointer<IgcAllocator> const before = b->allocator();
    b->allocator(nullptr);
    EXPECT_EQ(b->allocator().get(), before.get());
    std::string const cant = "Unsupported: IrsBuf can't mutate";
    EXPECT_EQ(Thrown([&] { b->mutatePun(IrsPixelType(Irs::Matte)); }), cant);
    EXPECT_EQ(Thrown([&] { b->mutateIncs(IgcXY(1, 9)); }), cant);
    // An indexed store already is a raster, so this request passes while the two before it throw.
    EXPECT_EQ(Thrown([&] { b->mutateRasterize(); }), "");
    EXPECT_EQ(Thrown([&] { b->alphaSetOne(); }), "Unsupported: IrsBuf: Illegal call or undefined virtual");
}

TEST(IrsBufIndexed, ColourMapReplacement)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index2, 3, 2);
    IgcSmartPointer<IrsBuf> const next = Map(4);
    b->cmap(next.get());
    EXPECT_EQ(b->cmap().get(), next.get());
    IgcSmartPointer<IrsBuf> const big = Map(5);
    // Five entries are one too many for 2 bits. A refused map leaves the old one in place, so a
    // failed call does not cost the store its colours.
    EXPECT_EQ(Thrown([&] { b->cmap(big.get()); }), BadMap);
    EXPECT_EQ(b->cmap().get(), next.get());
}

TEST(IrsBufIndexed, ExpandedReadsNeverLeaveTheColourMap)
{
    // Six entries in the store, of which the map shows the first three.
    IgcSmartPointer<IrsBuf> const entries = Map(6, 1, Irs::RGB, true);
    for (int i = 0; i < 6; ++i) {
        IrsBufSolid e = IrsBufSolid();
        e.setInt(IgcDtBit8Id, 10 * i, 1, 2, 0, 0);
        entries->set(IgcUnitSquare(i, 0), e);
    }
    // Entries 3 to 5 exist in memory but not in the map, so a read that checked against the store
    // behind the map would return 40 for index 4.
    IgcSmartPointer<IrsBuf> const map = IrsBuf_Alias::CreateOptimum(entries.get(), IrsPixelType(Irs::RGB), nullptr,
                                                                    R(3, 1), false, nullptr, IgcSymmetry(), 0);
    ASSERT_EQ(map->dim(), IgcXY(3, 1));
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index, 3, 1, map);
    b->set(IgcUnitSquare(0, 0), Raw(IgcDtBit8Id, 2));
    b->set(IgcUnitSquare(1, 0), Raw(IgcDtBit8Id, 4));    // beyond the map
    b->set(IgcUnitSquare(2, 0), Raw(IgcDtBit8Id, 250));  // far beyond
    IrsBufSolid v = IrsBufSolid();
    b->getX(IgcUnitSquare(0, 0), v);
    EXPECT_EQ(v.c(0), 20);
    for (int x : {1, 2}) {
        IrsBufSolid w = IrsBufSolid();
        // The 7s are a marker: for an index beyond the map, getX leaves the caller's value as it
        // was, so the caller's starting value is also the result.
        w.setInt(IgcDtBit8Id, 7, 7, 7, 0, 0);
        b->getX(IgcUnitSquare(x, 0), w);
        EXPECT_EQ(w.c(0), 7) << x;
        IrsBufSolid1 one = IrsBufSolid1();
        one.c() = 7;
        b->getX(IgcUnitSquare(x, 0), one, 0);
        EXPECT_EQ(one.c(), 7) << x;
    }
}

// The eight symmetries as point maps (x grows right, y down), written out
// independently of the matrices.
IgcFXY Turn(int s, IgcFXY p)
{
    // Cases 0 to 3 are turns, 4 to 7 reflections; 1, 3, 4 and 6 exchange the axes. With y pointing
    // down, case 1 takes right, (1,0), to down, (0,1). Cases 1 and 3 undo each other; the others
    // are their own inverse.
    switch (s) {
    case 0: return p;
    case 1: return IgcFXY(-p.y, p.x);
    case 2: return IgcFXY(-p.x, -p.y);
    case 3: return IgcFXY(p.y, -p.x);
    case 4: return IgcFXY(p.y, p.x);
    case 5: return IgcFXY(p.x, -p.y);
    case 6: return IgcFXY(-p.y, -p.x);
    default: return IgcFXY(-p.x, p.y);
    }
}

TEST(IrsBufIndexed, MirrorOfFourByTwo)
{
    IgcSmartPointer<IrsBuf_Indexed> const b = Make(Irs::Index, 4, 2, Map(8));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            b->set(IgcUnitSquare(x, y), Raw(IgcDtBit8Id, x + 4 * y));
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b.get(), b->rdim(), IgcXY(0, 0));
    IgcUChar const* before = acc.ptr();
    // The access is closed before the layout changes and opened again after, since its pointer and
    // steps belong to the old layout.
    acc.unaccess();
    b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymFR3));
    EXPECT_EQ(b->incs(), IgcXY(-1, 4));
    EXPECT_EQ(b->dim(), IgcXY(4, 2));
    acc.access(b.get(), b->rdim(), IgcXY(0, 0));
    // The indexes stay where they are in memory: the origin goes to the last pixel of the first
    // row and the step becomes -1. New (1,0) is at before + 3 - 1, where old (2,0) was.
    EXPECT_EQ(acc.ptr(), before + 3);
    acc.unaccess();
    IrsBufSolid v = IrsBufSolid();
    b->get(IgcUnitSquare(0, 0), v);
    EXPECT_EQ(v.c(0), 3);
}

TEST(IrsBufIndexed, EverySymmetryRelabelsLikeThePointMap)
{
    for (PT pt : {Irs::Index4, Irs::Index}) {
        for (int s = 0; s < 8; ++s) {
            SCOPED_TRACE(std::string(Irs::Str(pt)) + " symmetry " + std::to_string(s));
            int const w = 5, h = 3;
            // The 15 pixels get the values 0 to 14, all different and all within 4 bits, so a
            // misplaced pixel shows at either depth.
            IgcSmartPointer<IrsBuf_Indexed> const b = Make(pt, w, h, Map(16));
            IgcDataTypeId const dt = IrsPixelType(pt).datatype();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    b->set(IgcUnitSquare(x, y), Raw(dt, x + w * y));
            IgcXY const incs0 = b->incs();
            b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymState(s)));
            bool const swaps = s == 1 || s == 3 || s == 4 || s == 6;
            ASSERT_EQ(b->dim(), swaps ? IgcXY(h, w) : IgcXY(w, h));
            // Each old pixel lands where its centre goes, moved so that the
            // new pixels start at (0,0).
            IgcFXY const c0 = Turn(s, IgcFXY(0, 0)), c1 = Turn(s, IgcFXY(w, h));
            // For symmetry 1 the corner (5,3) goes to (-3,5), so minX is -3 and minY 0. The centre
            // of pixel (0,0) goes to (-0.5,0.5) and, less the minimum, to (2.5,0.5): new pixel
            // (2,0).
            double const minX = std::min(c0.x, c1.x), minY = std::min(c0.y, c1.y);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // A centre lies half a pixel from each edge, so floor picks the right pixel
                    // even where an axis is reversed; a mapped corner would fall on the border to
                    // the next one.
                    IgcFXY const c = Turn(s, IgcFXY(x + 0.5, y + 0.5));
                    IgcUnitSquare const np(int(std::floor(c.x - minX)), int(std::floor(c.y - minY)));
                    IrsBufSolid v = IrsBufSolid();
                    b->get(np, v);
                    unsigned const got = dt == IgcDtBit8Id ? v.c(0) : unsigned(v.c(0) >> 4);
                    EXPECT_EQ(got, unsigned((x + w * y) & (dt == IgcDtBit8Id ? 255 : 15)));
                }
            b->mutateSymmetry(IgcSymmetry(IgcSymmetry::SymState(s)).inverse());
            EXPECT_EQ(b->incs(), incs0);
            EXPECT_EQ(b->dim(), IgcXY(w, h));
        }
    }
}

// ---- The factory.

TEST(IrsCreateIndexed, ChecksTheColourMapHandle)
{
    IgcSmartPointer<IrsBuf> const m256 = Map(256), m257 = Map(257), m2 = Map(2), m3 = Map(3);
    IgcSmartPointer<IrsBuf> const tall = Map(4, 2), none = Map(0);
    IrsRasConst part(m256);
    // 16 entries would suit 8-bit indexes, but this handle shows part of its store, and to serve
    // as a map a handle has to cover the whole of it.
    part.rect(IgcRect(IgcXY(0, 0), IgcXY(16, 1)));
    IrsRasConst moved(m2);
    moved.pos(IgcXY(5, 0));  // still the whole store
    struct Case {
        char const* name;
        PT pt;
        IrsRasConst map;
        bool ok;
    } const cases[] = {
        {"256 for 8 bits", Irs::Index, IrsRasConst(m256), true},
        {"257 for 8 bits", Irs::Index, IrsRasConst(m257), false},
        {"2 for 1 bit", Irs::Index1, IrsRasConst(m2), true},
        {"3 for 1 bit", Irs::Index1, IrsRasConst(m3), false},
        {"no store", Irs::Index, IrsRasConst(), false},
        {"two rows", Irs::Index, IrsRasConst(tall), false},
        {"zero wide", Irs::Index, IrsRasConst(none), false},
        {"first 16 of 256", Irs::Index, part, false},
        {"moved whole handle", Irs::Index1, moved, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const what =
            Thrown([&] { IrsCreateIndexed(IrsSpec(c.pt, R(3, 2), 1.0), c.map, nullptr); });
        EXPECT_EQ(what, c.ok ? "" : BadMap);
    }
    EXPECT_EQ(Thrown([&] { IrsCreateIndexed(IrsSpec(Irs::RGB, R(3, 2), 1.0), IrsRasConst(m2), nullptr); }),
              "Unsupported: Unexpected IrsPixeltype");
}

TEST(IrsCreateIndexed, PlacesTheHandleAtTheSpec)
{
    IgcSmartPointer<IrsBuf> const map = Map(200);
    // The store is 100 x 50 and starts at (0,0); the offset (-10,-20) takes the handle's corner
    // (10,20) there. The scale is kept by the handle as given.
    IrsRas const r = IrsCreateIndexed(IrsSpec(Irs::Index, IgcRect(IgcXY(10, 20), IgcXY(110, 70)), 2.5),
                                      IrsRasConst(map), nullptr);
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(10, 20), IgcXY(110, 70)));
    EXPECT_EQ(r.offset(), IgcXY(-10, -20));
    EXPECT_EQ(r.scale(), 2.5);
    ASSERT_NE(r.bufRawConst(), nullptr);
    EXPECT_EQ(r.bufRawConst()->dim(), IgcXY(100, 50));
    EXPECT_EQ(r.bufRawConst()->pixelType(), Irs::Index);
    EXPECT_EQ(r.bufRawConst()->cmap().get(), map.get());
    EXPECT_FALSE(r.bufRawConst()->hasContents());
}

}  // namespace
