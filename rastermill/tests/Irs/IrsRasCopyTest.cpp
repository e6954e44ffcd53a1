// The raw sample copy and the copy entry points.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include "IrsRasCopyTestRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IrsRasCopyTest;
using IrsRasTest::Refusal;

namespace {

// Every sample of every pixel of b equals a's, and b's bytes outside its
// samples are as they were (before: b's bytes before the copy).
void ExpectCopied(ClientRaster const& a, ClientRaster const& b, std::vector<unsigned char> const& before)
{
    // Taking b's plane brings its layout along; the bytes are then set back, so that just the
    // copied samples are changed in the expected image.
    Plane expect = b.plane;
    expect.bytes = before;
    // The loops run over the size and components of b, so a may have more components than b; the
    // surplus ones are not looked at.
    for (int y = 0; y < b.dim.y; ++y)
        for (int x = 0; x < b.dim.x; ++x)
            for (int k = 0; k < b.comps(); ++k)
                expect.set(x, y, k, a.get(x, y, k));
    EXPECT_EQ(b.plane.bytes, expect.bytes);
}

}  // namespace

// The complement of each map, written independently: stored code for one
// minus the value.
TEST(IrsRasCopyRaw, InvertingCopyWorkedValues)
{
    // Most maps subtract from the code of one: 255 - 200 = 55, 3 - 1 = 2 in two bits, 15 - 3 = 12
    // in four. CMYK228U uses 256 - v instead, with 0 sent to 255. Hence 0 and 1 share the result
    // 255, and inverting 0 twice gives 1, not 0.
    struct Case {
        Irs::PixelTypeId pt;
        double in, out;
    } const cases[] = {
        {Irs::Matte, 0, 255},      {Irs::Matte, 200, 55},      {Irs::CMYK228U, 0, 255}, {Irs::CMYK228U, 1, 255},
        {Irs::CMYK228U, 2, 254},   {Irs::CMYK228U, 28, 228},   {Irs::CMYK228U, 128, 128}, {Irs::CMYK228U, 228, 28},
        {Irs::CMYK228U, 255, 1},   {Irs::MatteD, 0.25, 0.75},  {Irs::Matte16, 0, 65535}, {Irs::Matte16, 65535, 0},
        {Irs::Matte1, 1, 0},       {Irs::Matte2, 1, 2},        {Irs::Matte4, 3, 12},     {Irs::GenericSix, 10, 245},
        {Irs::GenericSix4, 5, 10}, {Irs::Matte3A, 7, 248},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt) + std::string(" ") + std::to_string(c.in));
        IgcXY const dim(3, 2);
        // The source runs right to left and the destination leaves a spare sample after each
        // pixel, so the inversion goes sample by sample between unlike layouts. The phases put
        // 1-bit and 2-bit samples off the start of a byte.
        auto src = MakeRaster(c.pt, dim, IgcXY(-IrsPixelType(c.pt).numComps(), 9), IrsPixelType(c.pt).depth() == 1 ? 1 : 0);
        auto dst = MakeRaster(c.pt, dim, IgcXY(IrsPixelType(c.pt).numComps() + 1, 17), IrsPixelType(c.pt).depth() == 2 ? 6 : 0);
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x)
                for (int k = 0; k < src->comps(); ++k)
                    src->set(x, y, k, c.in);
        std::vector<unsigned char> const before = dst->plane.bytes;
        // The flag asks for the complement of the stored code. Both rasters have the same pixel
        // type, so the inversion comes from the flag alone.
        dst->ras().copyFromRaw_noAlpha_(src->ras(), true);
        Plane expect = dst->plane;
        expect.bytes = before;
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x)
                for (int k = 0; k < dst->comps(); ++k)
                    expect.set(x, y, k, c.out);
        // Comparing whole buffers also catches an inversion that spills into the spare samples or
        // into neighbouring bits of a shared byte.
        EXPECT_EQ(dst->plane.bytes, expect.bytes);
    }
}

TEST(IrsRasCopyRaw, InvertedTwoBitSampleKeepsItsNeighbours)
{
    // Pixel (0, 0) of the destination at bit index 2 of a byte 0xFF.
    auto src = MakeNormal(Irs::Matte2, IgcXY(1, 1));
    auto dst = MakeNormal(Irs::Matte2, IgcXY(1, 1), 2);
    // The stored 3 inverts to 0. Bits count from the top of the byte, so bits 2 and 3 of 0xFF are
    // cleared and the other six must stay set.
    src->set(0, 0, 0, 3);
    int64_t const bit = dst->plane.bitOf(0, 0, 0);
    // Checks the assumption behind the expected byte: with another phase the cleared pair would
    // lie elsewhere.
    ASSERT_EQ(bit % 8, 2);
    dst->plane.bytes[size_t(bit / 8)] = 0xFF;
    dst->ras().copyFromRaw_noAlpha_(src->ras(), true);
    EXPECT_EQ(dst->plane.bytes[size_t(bit / 8)], 0b11001111);
}

TEST(IrsRasCopyEntry, InvertedMatteKeepsItsMeaningUnlessRaw)
{
    // copyFrom keeps the meaning: 200 in an inverted matte is the plain value 255 - 200 = 55, and
    // 10 becomes 245. copyFromRaw moves the stored codes as they are, so the same picture reads
    // inverted afterwards.
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "copyFromRaw" : "copyFrom");
        auto src = MakeNormal(Irs::MatteInv, IgcXY(2, 1));
        auto dst = MakeNormal(Irs::Matte, IgcXY(2, 1));
        src->set(0, 0, 0, 200);
        src->set(1, 0, 0, 10);
        if (raw)
            dst->ras().copyFromRaw(src->ras());
        else
            dst->ras().copyFrom(src->ras());
        EXPECT_EQ(dst->get(0, 0, 0), raw ? 200 : 55);
        EXPECT_EQ(dst->get(1, 0, 0), raw ? 10 : 245);
    }
}

// Copies between layouts of every data type: bit phases, negative and wide
// increments, six components; block copies where the layouts allow it.
TEST(IrsRasCopyRaw, LayoutsOfEveryDataType)
{
    // Increments count samples, and the phase is the bit at which pixel (0, 0) starts. Whether
    // rows can move as runs of whole bytes depends on both sides agreeing in phase. With a row
    // increment of 48 from bit 3 each row starts at phase 3; with 45 the rows start at bits 3, 48
    // and 93, so at phases 3, 0 and 5.
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        IgcXY dim;
        IgcXY sIncs, dIncs;
        int sPhase, dPhase;
    } const cases[] = {
        {"1 bit, one run from bit 3", Irs::Matte1, {37, 3}, {1, 37}, {1, 37}, 3, 3},
        {"1 bit, row runs from bit 3", Irs::Matte1, {37, 3}, {1, 48}, {1, 48}, 3, 3},
        {"1 bit, rows of differing phase", Irs::Matte1, {37, 3}, {1, 48}, {1, 45}, 3, 3},
        {"1 bit, different phases", Irs::Matte1, {21, 4}, {1, 30}, {1, 30}, 5, 2},
        {"1 bit, one run at different phases", Irs::Matte1, {21, 4}, {1, 21}, {1, 21}, 7, 0},
        {"1 bit, backwards", Irs::Matte1, {13, 3}, {-1, -20}, {1, 13}, 0, 6},
        {"2 bit, three components", Irs::GenericThree2, {9, 3}, {3, 29}, {3, 29}, 2, 2},
        {"2 bit, backwards rows", Irs::GenericThree2, {9, 3}, {3, -27}, {-3, 27}, 4, 6},
        {"4 bit, rows of differing phase", Irs::CMYK4, {7, 4}, {4, 29}, {4, 28}, 4, 4},
        {"4 bit, row runs", Irs::CMYK4, {7, 4}, {4, 30}, {4, 34}, 4, 4},
        {"8 bit RGB, one run", Irs::RGB, {5, 4}, {3, 15}, {3, 15}, 0, 0},
        {"8 bit RGB, wide rows", Irs::RGB, {5, 4}, {3, 19}, {3, 16}, 0, 0},
        {"8 bit RGB, wide pixels", Irs::RGB, {5, 4}, {4, 20}, {-5, 40}, 0, 0},
        {"16 bit", Irs::RGB16, {4, 3}, {3, 12}, {3, -13}, 0, 0},
        {"double", Irs::RGBD, {4, 3}, {-3, 12}, {3, 12}, 0, 0},
        {"six components", Irs::GenericSix, {4, 3}, {6, 24}, {7, 30}, 0, 0},
        {"six components, one run", Irs::GenericSix, {4, 3}, {6, 24}, {6, 24}, 0, 0},
        {"six 1-bit components", Irs::GenericSix1, {5, 3}, {6, 33}, {-6, 31}, 3, 1},
        {"six 1-bit components, row runs", Irs::GenericSix1, {5, 3}, {6, 33}, {6, -31}, 3, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = MakeRaster(c.pt, c.dim, c.sIncs, c.sPhase);
        // The 0xC3 fill gives the bits around each row run a mixed pattern, so a block copy that
        // overwrites the partial bytes at its ends is caught.
        auto dst = MakeRaster(c.pt, c.dim, c.dIncs, c.dPhase, 0xC3);
        FillPattern(*src);
        std::vector<unsigned char> const before = dst->plane.bytes;
        dst->ras().copyFromRaw(src->ras());
        ExpectCopied(*src, *dst, before);
    }
}

// One buffer, the destination moved against the source; handles reaching past
// the buffer's edges on every side.
TEST(IrsRasCopyRaw, OverlappingAreasOfOneBuffer)
{
    struct Layout {
        Irs::PixelTypeId pt;
        IgcXY incs;
        int phase;
    } const layouts[] = {
        {Irs::RGB, {3, 21}, 0},   {Irs::RGB, {-3, -21}, 0}, {Irs::Matte1, {1, 11}, 3},
        {Irs::GenericThree2, {3, -33}, 2}, {Irs::RGB16, {3, 18}, 0}, {Irs::GenericSixD, {6, 36}, 0},
    };
    IgcXY const dim(6, 5);
    // The shifts go along and against both axes, alone and together. A copy in a fixed pixel order
    // would overwrite samples that it still has to read for some of them. The last one copies the
    // area onto itself, which must change nothing.
    IgcXY const deltas[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 1}, {-1, 2}, {1, -1}, {-2, -2}, {0, 0}};
    for (Layout const& l : layouts) {
        for (IgcXY const d : deltas) {
            for (bool past : {false, true}) {
                SCOPED_TRACE(Irs::Str(l.pt) + std::string(" incs ") + std::to_string(l.incs.x) + "," +
                             std::to_string(l.incs.y) + " delta " + std::to_string(d.x) + "," + std::to_string(d.y) +
                             (past ? " past the edges" : ""));
                auto r = MakeRaster(l.pt, dim, l.incs, l.phase);
                FillPattern(*r);
                // Source and destination are the same bytes, so the expected samples have to come
                // from a snapshot taken before the copy.
                ClientRaster const old = *r;
                IrsRasConst src(IgcSmartPointerConst<IrsBuf>(r->buf));
                IrsRas dst = r->ras();
                // Offset -d: buffer pixel p of the destination receives
                // buffer pixel p + d of the source.
                dst.pos(d);
                IgcXY const dOff = IgcXY(0, 0) - d;
                // Both handles get a rectangle three pixels wider than the buffer on each side.
                // The rectangles then no longer limit the copy to real pixels, and it has to clip
                // against the buffer at both ends.
                if (past) {
                    src.rect(IgcRect(IgcXY(-3, -3), dim + IgcXY(3, 3)));
                    dst.rect(IgcRect(IgcXY(-3, -3), dim + IgcXY(3, 3)));
                }
                // The overlap of the two handle rectangles, worked out here separately from the
                // copy. For d = (1, 0) without widening, the destination covers x from 1 to 7 and
                // the source 0 to 6, which leaves 1 to 6: buffer columns 0 to 4 receive columns 1
                // to 5, and column 5 stays.
                IgcRect const clip(IgcXY(std::max(src.rect().mn().x, dst.rect().mn().x),
                                         std::max(src.rect().mn().y, dst.rect().mn().y)),
                                   IgcXY(std::min(src.rect().mx().x, dst.rect().mx().x),
                                         std::min(src.rect().mx().y, dst.rect().mx().y)));
                // The expected image below is built on this offset, so a different sign in the
                // handle's position has to stop the test here.
                ASSERT_EQ(dst.offset(), dOff);
                dst.copyFrom(src);
                Plane expect = old.plane;
                for (int y = 0; y < dim.y; ++y)
                    for (int x = 0; x < dim.x; ++x) {
                        IgcXY const p(x, y);
                        IgcXY const h = p - dOff;  // handle point of buffer pixel p
                        IgcXY const s = h;         // the source handle has offset 0
                        // A pixel is written when its handle point lies in both rectangles and the
                        // source pixel exists. With widened rectangles and d = (1, 0), buffer
                        // column 5 has handle x = 6: the rectangles admit it, but the source ends
                        // at column 5, so it must stay.
                        bool const written = clip.includes(h) && s.x >= 0 && s.y >= 0 && s.x < dim.x &&
                                             s.y < dim.y;
                        if (written)
                            for (int k = 0; k < r->comps(); ++k)
                                expect.set(x, y, k, old.get(s.x, s.y, k));
                    }
                EXPECT_EQ(r->plane.bytes, expect.bytes);
            }
        }
    }
}

TEST(IrsRasCopyRaw, RefusalsWriteNothing)
{
    // Float samples live only in the test store; the standard buffer refuses
    // them outright.
    IgcSmartPointer<TestStore> const src(new TestStore(Irs::MatteF, IgcXY(2, 2), IgcXY(1, 2)));
    IgcSmartPointer<TestStore> const dst(new TestStore(Irs::MatteF, IgcXY(2, 2), IgcXY(1, 2), 0x77));
    std::vector<unsigned char> const before = dst->colour.bytes;
    IrsRas const d{IgcSmartPointer<IrsBuf>(dst)};
    IrsRasConst const s{IgcSmartPointerConst<IrsBuf>(src)};
    // The plain copy and the inverting copy pick their routine by different keys, data type and
    // map, which is why the two messages differ.
    EXPECT_EQ(Refusal([&] { d.copyFromRaw_noAlpha_(s, false); }), "Unexpected IgcDataTypeId");
    EXPECT_EQ(Refusal([&] { d.copyFromRaw_noAlpha_(s, true); }), "Unexpected Irs::Map");
    // Copying a raster onto itself would change nothing, yet the unsupported data type is still
    // refused instead of being passed over silently.
    EXPECT_EQ(Refusal([&] { d.copyFromRaw_noAlpha_(d, false); }), "Unexpected IgcDataTypeId");
    // The destination was filled with 0x77 and must still hold it after the three refused calls.
    EXPECT_EQ(dst->colour.bytes, before);
    // Two data types: refused before anything is marked or written.
    auto rgb = MakeNormal(Irs::RGB, IgcXY(2, 2));
    auto rgb16 = MakeNormal(Irs::RGB16, IgcXY(2, 2));
    std::vector<unsigned char> const before16 = rgb16->plane.bytes;
    EXPECT_EQ(Refusal([&] { rgb16->ras().copyFromRaw(rgb->ras()); }), "Raw copy between different data types");
    EXPECT_EQ(rgb16->plane.bytes, before16);
}

TEST(IrsRasCopyRaw, FewerDestinationComponents)
{
    auto src = MakeNormal(Irs::RGB, IgcXY(3, 2));
    auto dst = MakeNormal(Irs::GenericTwo, IgcXY(3, 2));
    FillPattern(*src);
    std::vector<unsigned char> const before = dst->plane.bytes;
    // Components are matched by position: the first two of RGB go into the two-component raster
    // and the third is dropped.
    dst->ras().copyFromRaw_noAlpha_(src->ras(), false);
    ExpectCopied(*src, *dst, before);
}

TEST(IrsRasCopyRaw, EmptyClipMarksNothing)
{
    IgcSmartPointer<IrsBuf_Standard> const a = Owned(Irs::RGB, IgcXY(4, 4));
    IgcSmartPointer<IrsBuf_Standard> const b = Owned(Irs::RGB, IgcXY(4, 4));
    IrsRas const d{IgcSmartPointer<IrsBuf>(a)};
    IrsRasConst s{IgcSmartPointerConst<IrsBuf>(b)};
    // Rectangles leave out their far edge, so x from 4 to 8 and x from 0 to 4 share no pixel.
    s.rect(IgcRect(IgcXY(4, 0), IgcXY(8, 4)));  // touches d only along an edge
    // A fresh buffer has no contents yet; otherwise the check after the copies would prove
    // nothing.
    ASSERT_FALSE(a->hasContents());
    d.copyFrom(s);
    d.copyFromRaw(s);
    EXPECT_FALSE(a->hasContents());
    // Moving the left edge to 3 leaves one shared column. That is enough for the destination to
    // count as having contents, although the source was itself never written.
    s.rect(IgcRect(IgcXY(3, 0), IgcXY(8, 4)));
    d.copyFrom(s);
    EXPECT_TRUE(a->hasContents());
}

// A constant store without contents made a raster by a raw copy: a copy of
// every sample needs no clearing first, and what a partial copy leaves (other
// pixels, components the source lacks) still reads the store's value.
TEST(IrsRasCopyRaw, AStoreWithoutContentsMadeARasterByACopy)
{
    IgcXY const dim(20, 20);
    IgcRect const all(IgcXY(0, 0), dim);
    // The source rectangles cover the whole store, or leave out the last row, a border around a 10
    // by 10 block, or column 0. The GenericTwo source covers each pixel but lacks the third
    // component, so it too is a partial copy.
    struct Case {
        Irs::PixelTypeId dst, src;
        IgcRect from;
    } const cases[] = {
        {Irs::RGB, Irs::RGB, all},
        {Irs::RGB, Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(20, 19))},
        {Irs::RGB, Irs::RGB, IgcRect(IgcXY(5, 5), IgcXY(15, 15))},
        {Irs::RGB, Irs::GenericTwo, all},
        {Irs::RGB16, Irs::RGB16, all},
        {Irs::RGB16, Irs::RGB16, IgcRect(IgcXY(1, 0), IgcXY(20, 20))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.dst) << " from " << IrsPixelType(c.src) << " over "
                                          << c.from.width() << "x" << c.from.height());
        auto src = MakeNormal(c.src, dim);
        FillPattern(*src);
        IgcSmartPointer<IrsBuf_Standard> const store = Owned(c.dst, dim, true);
        // The store has to start as a bare constant, since the step from that state to a raster is
        // what the copy is tested on.
        ASSERT_FALSE(store->hasContents());
        IrsRas const d{IgcSmartPointer<IrsBuf>(store)};
        IrsRasConst s = src->ras();
        s.rect(c.from);
        // The copy has to turn the store into a raster first. Where it does not write each sample,
        // the remainder must be given the old constant, or it would read whatever the new memory
        // holds.
        d.copyFromRaw_noAlpha_(s, false);
        EXPECT_TRUE(store->hasContents());
        // Selects the accessor for reading a sample back: 16-bit values sit in a different member
        // of the solid than 8-bit ones.
        bool const wide = IrsPixelType(c.dst).datatype() == IgcDtBit16Id;
        int const n = IrsPixelType(c.dst).numComps();
        for (int y = 0; y < dim.y; ++y)
            for (int x = 0; x < dim.x; ++x) {
                IrsBufSolid v;
                store->get(IgcUnitSquare(x, y), v);
                for (int k = 0; k < n; ++k) {
                    // A sample counts as copied when its pixel lies in the source rectangle and
                    // the source has that component. The others are expected to read 0, the value
                    // of the untouched store.
                    bool const copied = x >= c.from.mn().x && x < c.from.mx().x && y >= c.from.mn().y &&
                                        y < c.from.mx().y && k < src->comps();
                    // An assertion rather than an expectation: a wrong clearing would otherwise
                    // report hundreds of samples out of the 400 pixels.
                    ASSERT_EQ(wide ? double(v.s(k)) : double(v.c(k)), copied ? src->get(x, y, k) : 0.0)
                        << x << "," << y << " component " << k;
                }
            }
    }
}

// A constant source is one fill, in the stored sense the flag asks for.
TEST(IrsRasCopyRaw, ConstantSource)
{
    // The flag alone decides. Without it the stored code goes over unchanged even from MatteInv to
    // Matte, 200 to 200; with it the code is complemented, 200 to 55, also between two plain
    // mattes. The pixel types play no part in the result.
    struct Case {
        Irs::PixelTypeId s, d;
        bool flag;
        int stored, expect;
    } const cases[] = {
        {Irs::MatteInv, Irs::Matte, false, 200, 200},
        {Irs::Matte, Irs::Matte, true, 200, 55},
        {Irs::MatteInv, Irs::Matte, true, 200, 55},
        {Irs::Matte, Irs::MatteInv, false, 30, 30},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.s)) + " into " + Irs::Str(c.d) + (c.flag ? " inverting" : ""));
        IgcSmartPointer<IrsBuf_Standard> const src = Owned(c.s, IgcXY(3, 3), true);
        // The store's fill takes the plain value.
        int const plain = IrsPixelType(c.s).isInverted() ? 255 - c.stored : c.stored;
        IrsRas(IgcSmartPointer<IrsBuf>(src)).fill(plain, 0, 0, 0, 0);
        // Makes sure that the source is still a single value after the fill, so that the copy
        // really takes the constant path.
        ASSERT_TRUE(src->isSolid());
        auto dst = MakeNormal(c.d, IgcXY(3, 3));
        IrsRasConst s{IgcSmartPointerConst<IrsBuf>(src)};
        // The source handle now covers (-1, -1) to (2, 2), and its overlap with the destination is
        // the 2 by 2 block at (0, 0). The third row and column must therefore keep the pattern.
        s.pos(IgcXY(-1, -1));  // the value is read wherever the clip starts
        FillPattern(*dst);
        ClientRaster const old = *dst;
        dst->ras().copyFromRaw_noAlpha_(s, c.flag);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(dst->get(x, y, 0), x < 2 && y < 2 ? c.expect : old.get(x, y, 0)) << x << "," << y;
    }
}

// ---- The alpha step, watched through the test store's fills.

namespace {

// Makes a destination that reports the given alpha case. The case is set by hand and not derived
// from the plane, so the caller must pass an alpha that agrees with it, such as 255 with One.
IgcSmartPointer<TestStore> AlphaDest(Irs::ValueCase avc, double alpha)
{
    IgcSmartPointer<TestStore> t(new TestStore(Irs::RGB, IgcXY(3, 2), IgcXY(3, 9)));
    t->avc = avc;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            t->alpha.set(x, y, 0, alpha);
    return t;
}

}  // namespace

// Solid stores hold their alpha as a value: a raw copy of another constant
// alpha goes in through their fill.
TEST(IrsRasCopyEntry, RawCopyOfAConstantAlphaIntoASolidStore)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(2, 2));
    IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0));
    IrsRas const dst = IrsCreateSolid(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0));
    src.fill(40, 50, 60, 0, 0);
    src.alphaFill(r, 100);
    // Neither store has an alpha plane to write samples into, so colour and alpha both have to
    // arrive as single values.
    dst.copyFromRaw(src);
    IrsBufSolid a = IrsBufSolid(), c = IrsBufSolid();
    dst.bufRawConst()->alphaGet(IgcUnitSquare(1, 1), a);
    dst.bufRawConst()->get(IgcUnitSquare(1, 1), c);
    EXPECT_EQ(a.c()[0], 100);
    EXPECT_EQ(std::vector<int>({c.c()[0], c.c()[1], c.c()[2]}), std::vector<int>({40, 50, 60}));
}

TEST(IrsRasCopyEntry, ConstantAlphas)
{
    // An RGB standard buffer without an alpha plane is opaque: constant one.
    IgcSmartPointer<IrsBuf_Standard> const src = Owned(Irs::RGB, IgcXY(3, 2));
    IrsRasConst const s{IgcSmartPointerConst<IrsBuf>(src)};
    // The expected fills below rest on this: the source's alpha has to be a known constant, so
    // that the copy can fill instead of reading samples.
    ASSERT_EQ(src->alphaValueCase(), Irs::One);
    // A varying destination gets one alpha fill and equal constants need no write. Differing
    // constants are where the entry points part: copyFrom goes through the destination's alpha
    // fill, while copyFromRaw fills the store behind its alpha plane directly.
    struct Case {
        char const* name;
        Irs::ValueCase avc;
        double alpha;
        bool raw;
        int alphaFills, planeFills;
    } const cases[] = {
        {"varying destination, copyFrom", Irs::Raster, 9, false, 1, 0},
        {"varying destination, copyFromRaw", Irs::Raster, 9, true, 1, 0},
        {"equal constants, copyFrom", Irs::One, 255, false, 0, 0},
        {"equal constants, copyFromRaw", Irs::One, 255, true, 0, 0},
        {"different constants, copyFrom", Irs::Zero, 0, false, 1, 0},
        {"different constants, copyFromRaw", Irs::Zero, 0, true, 0, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<TestStore> const t = AlphaDest(c.avc, c.alpha);
        // A separate store stands behind the alpha of the destination. With its own counter, a
        // fill sent straight to the plane can be told from one that goes through the destination.
        IgcSmartPointer<TestStore> const plane(new TestStore(Irs::Matte, IgcXY(3, 2), IgcXY(1, 3)));
        t->alphaStore = plane;
        IrsRas d{IgcSmartPointer<IrsBuf>(t)};
        // Both handles move by the same amount, so they still overlap fully. The fill must arrive
        // in buffer coordinates, (0, 0) to (3, 2); a rectangle left in handle coordinates would
        // start at (5, 7).
        d.pos(IgcXY(5, 7));
        IrsRasConst sh = s;
        sh.pos(IgcXY(5, 7));
        if (c.raw)
            d.copyFromRaw(sh);
        else
            d.copyFrom(sh);
        EXPECT_EQ(t->alphaFills, c.alphaFills);
        EXPECT_EQ(plane->fills, c.planeFills);
        // Rectangle and value are recorded by the fill itself, so they mean something only when
        // one took place. The value must be 255, the 8-bit code of one.
        if (c.alphaFills) {
            EXPECT_EQ(t->alphaFillRect, IgcRect(IgcXY(0, 0), IgcXY(3, 2)));
            EXPECT_EQ(t->alphaFillValue.c(0), 255);
        }
        if (c.planeFills) {
            EXPECT_EQ(plane->fillRect, IgcRect(IgcXY(0, 0), IgcXY(3, 2)));
            EXPECT_EQ(plane->fillValue.c(0), 255);
        }
    }
}

TEST(IrsRasCopyEntry, VaryingAlphaIsCopiedAndDisabledAlphaIgnored)
{
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "alpha enabled" : "alpha disabled");
        IgcSmartPointer<IrsBuf_Standard> const a = Owned(Irs::RGB, IgcXY(3, 2));
        IgcSmartPointer<IrsBuf_Standard> const b = Owned(Irs::RGB, IgcXY(3, 2));
        IrsRas const src{IgcSmartPointer<IrsBuf>(a)};
        IrsRas const dst{IgcSmartPointer<IrsBuf>(b)};
        src.fill(1, 2, 3, 0, 0);
        dst.fill(0, 0, 0, 0, 0);
        src.alphaFill(IgcRect(IgcXY(0, 0), IgcXY(3, 2)), 40);
        // A single pixel of 90 among the 40s makes the alpha vary, which forces a copy of samples;
        // a constant alpha could be passed on with one fill.
        src.alphaFill(IgcRect(IgcXY(1, 1), IgcXY(2, 2)), 90);
        ASSERT_EQ(a->alphaValueCase(), Irs::Raster);
        if (!enabled)
            b->mutateAlphaEnabled(false);
        // The same call has to serve both passes: with alpha disabled on the destination it must
        // skip the alpha step without refusing and still deliver the colour.
        dst.copyFrom(src);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                IrsBufSolid v = IrsBufSolid(), al = IrsBufSolid();
                b->get(IgcUnitSquare(x, y), v);
                EXPECT_EQ(v.c(2), 3);
                // The alpha is read back only where the destination has it enabled. Pixel (1, 1)
                // must show 90 and the others 40, so position is checked along with value.
                if (enabled) {
                    b->alphaGet(IgcUnitSquare(x, y), al);
                    EXPECT_EQ(al.c(0), x == 1 && y == 1 ? 90 : 40) << x << "," << y;
                }
            }
    }
}
