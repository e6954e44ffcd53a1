// Expansion of index rasters through colour maps.

#include "Irs/IrsRas.h"

#include "IrsRasCopyTestRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IrsRasCopyTest;
using IrsRasTest::Refusal;

namespace {

// A one-row colour map whose entry i, component k, is entry(i, k) as stored.
template <class F>
std::unique_ptr<ClientRaster> ColourMap(Irs::PixelTypeId pt, int entries, F&& entry)
{
    auto m = MakeNormal(pt, IgcXY(entries, 1));
    for (int i = 0; i < entries; ++i)
        for (int k = 0; k < m->comps(); ++k)
            m->set(i, 0, k, entry(i, k));
    return m;
}

// Each number in row becomes the stored index of one pixel, in component 0. The caller picks the
// increments and the starting bit, so the same indexes can be laid out backwards or packed.
std::unique_ptr<ClientRaster> Indexes(Irs::PixelTypeId pt, std::vector<int> const& row, IgcXY incs, int phase = 0)
{
    auto r = MakeRaster(pt, IgcXY(int(row.size()), 1), incs, phase);
    for (size_t i = 0; i < row.size(); ++i)
        r->set(int(i), 0, 0, row[i]);
    return r;
}

}  // namespace

TEST(IrsRasCopyIndexed, InvertedMapIntoPlainMatte)
{
    // Entry 3 holds 200 and the others 7. The map is inverted and the destination plain, so stored
    // codes are complemented on the way: index 3 gives 255 - 200 = 55, index 0 gives 255 - 7 =
    // 248.
    auto map = ColourMap(Irs::MatteInv, 4, [](int i, int) { return i == 3 ? 200 : 7; });
    auto idx = Indexes(Irs::Index, {3, 0}, IgcXY(1, 2));
    auto dst = MakeNormal(Irs::Matte, IgcXY(2, 1));
    dst->ras().copyIndexedFrom(idx->ras(), map->ras());
    EXPECT_EQ(dst->get(0, 0, 0), 55);
    EXPECT_EQ(dst->get(1, 0, 0), 248);
}

// The bytes of the packed index rows, read by the index data type.
TEST(IrsRasCopyIndexed, PackedIndexes)
{
    // The byte 0x9C is 1001 1100. Read from the top bit it splits into the pairs 10 01 11 00, the
    // nibbles 9 and 12, or eight single bits, which gives the expected lists below.
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        int count;
        IgcXY incs;
        int phase;  // bit position of the first index
        std::vector<int> expect;
    } const cases[] = {
        {"2-bit indexes of 0x9C", Irs::Index2, 4, {1, 4}, 0, {2, 1, 3, 0}},
        {"4-bit indexes of 0x9C", Irs::Index4, 2, {1, 2}, 0, {9, 12}},
        {"1-bit indexes of 0x9C", Irs::Index1, 8, {1, 8}, 0, {1, 0, 0, 1, 1, 1, 0, 0}},
        // From the last index backwards: offsets 6, 4, 2, 0.
        {"2-bit indexes backwards", Irs::Index2, 4, {-1, 4}, 6, {0, 3, 1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto idx = MakeRaster(c.pt, IgcXY(c.count, 1), c.incs, c.phase);
        int64_t const first = idx->plane.bitOf(0, 0, 0);
        // For the backwards case pixel 0 sits in the last pair of its byte, at bit 6, so 6 is
        // taken off to get back to the byte's first bit. The forward cases start at bit 0 already.
        int64_t const byte = c.incs.x < 0 ? (first - 6) / 8 : first / 8;
        idx->plane.bytes[size_t(byte)] = 0x9C;
        // Sixteen entries cover the largest index used here, 12, which reads 10 * 12 + 1 = 121.
        // Distinct entries make a wrongly unpacked index show up as a wrong value.
        auto map = ColourMap(Irs::Matte, 16, [](int i, int) { return 10 * i + 1; });
        auto dst = MakeNormal(Irs::Matte, IgcXY(c.count, 1));
        dst->ras().copyIndexedFrom(idx->ras(), map->ras());
        for (int x = 0; x < c.count; ++x)
            EXPECT_EQ(dst->get(x, 0, 0), 10 * c.expect[size_t(x)] + 1) << x;
    }
}

TEST(IrsRasCopyIndexed, InvertedNibblesKeepTheirNeighbours)
{
    // Entry 2 stores 2 and its complement in four bits is 15 - 2 = 13, or 0xD. At phase 4 it
    // replaces the low nibble of 0xA3, giving 0xAD; at phase 0 the high one, giving 0xD3. The
    // other nibble has to survive the write.
    for (int phase : {4, 0}) {
        SCOPED_TRACE(phase);
        auto map = ColourMap(Irs::Matte4Inv, 16, [](int i, int) { return i; });
        auto idx = Indexes(Irs::Index, {2}, IgcXY(1, 1));
        auto dst = MakeRaster(Irs::Matte4, IgcXY(1, 1), IgcXY(1, 1), phase);
        int64_t const byte = dst->plane.bitOf(0, 0, 0) / 8;
        dst->plane.bytes[size_t(byte)] = 0xA3;
        dst->ras().copyIndexedFrom(idx->ras(), map->ras());
        EXPECT_EQ(dst->plane.bytes[size_t(byte)], phase == 4 ? 0xAD : 0xD3);
    }
}

// Every component of the entry, on the plain and the inverting path, for each
// destination data type; indexes past the map read entry 0.
TEST(IrsRasCopyIndexed, EntriesOfEveryDataType)
{
    // The flag invert says whether map and destination store opposite senses of the same data
    // type. It only steers the expected values; the copy has to find this out from the two pixel
    // types.
    struct Case {
        Irs::PixelTypeId dst, map, index;
        bool invert;
    } const cases[] = {
        {Irs::RGB, Irs::RGB, Irs::Index, false},
        {Irs::xRGB, Irs::xRGB, Irs::Index4, false},
        {Irs::GenericSix, Irs::GenericSix, Irs::Index16, false},
        {Irs::GenericThree2, Irs::GenericThree2, Irs::Index2, false},
        {Irs::CMYK4, Irs::CMYK4, Irs::Index1, false},
        {Irs::RGB16, Irs::RGB16, Irs::Index, false},
        {Irs::RGBD, Irs::RGBD, Irs::Index, false},
        {Irs::CMYK228, Irs::CMYK228, Irs::Index, false},
        {Irs::Matte1, Irs::Matte1Inv, Irs::Index, true},
        {Irs::Matte2Inv, Irs::Matte2, Irs::Index4, true},
        {Irs::Matte3A, Irs::Matte3AInv, Irs::Index, true},
        {Irs::Matte16, Irs::Matte16Inv, Irs::Index16, true},
        {Irs::MatteD, Irs::MatteDInv, Irs::Index2, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.dst)) + " from " + Irs::Str(c.map) + " by " + Irs::Str(c.index));
        IrsPixelType const dt(c.dst);
        int const bits = dt.depth();
        // At most six entries, fewer when the index type cannot count that far: two for 1-bit and
        // four for 2-bit indexes. With wider indexes some of the values below therefore lie past
        // the map.
        int const entries = std::min(IrsPixelType(c.index).depthPow2(), 6);
        auto value = [&](int i, int k) { return Pattern(i, 0, k, bits); };
        auto map = ColourMap(c.map, entries, value);
        int const maxIndex = IrsPixelType(c.index).depthPow2() - 1;
        // Without the clamp the row is 0, 3, 6, 1, 4, 7, 2, so 6 and 7 run past a six-entry map.
        // Narrow index types clamp it to their largest value: for 2 bits it becomes 0, 3, 3, 1, 3,
        // 3, 2.
        std::vector<int> row;
        for (int i = 0; i < 7; ++i)
            row.push_back(std::min(i * 3 % 8, maxIndex));
        // The indexes run backwards in memory. A packed type starts in the last slot of a byte,
        // for example bit 6 for 2-bit indexes, so that the following ones step down through that
        // byte.
        auto idx = Indexes(c.index, row, IgcXY(-1, 7), IrsPixelType(c.index).depth() < 8 ? 8 - IrsPixelType(c.index).depth() : 0);
        // One spare sample follows the components of each pixel, and the 0x3C fill makes a write
        // into such a gap visible in the byte comparison.
        auto dst = MakeRaster(c.dst, IgcXY(7, 1), IgcXY(dt.numComps() + 1, 99), bits == 1 ? 5 : 0, 0x3C);
        std::vector<unsigned char> const before = dst->plane.bytes;
        dst->ras().copyIndexedFrom(idx->ras(), map->ras());
        // The copy of the plane supplies the layout, and its bytes are put back to the state
        // before the expansion. Setting just the expected samples then gives a full image of what
        // memory should hold.
        Plane expect = dst->plane;
        expect.bytes = before;
        // The stored code of one: 255 for 8 bits, 65535 for 16, 1.0 for doubles. Subtracting a
        // value from it gives the complement expected on the inverting path.
        double const one = bits == 64 ? 1.0 : double((1 << bits) - 1);
        for (int x = 0; x < 7; ++x) {
            // The fallback for an index past the map. Index 7 with six entries reads entry 0,
            // while index 4 reads its own.
            int const i = row[size_t(x)] < entries ? row[size_t(x)] : 0;
            for (int k = 0; k < dt.numComps(); ++k)
                expect.set(x, 0, k, c.invert ? one - value(i, k) : value(i, k));
        }
        EXPECT_EQ(dst->plane.bytes, expect.bytes);
    }
}

TEST(IrsRasCopyIndexed, SingleValuesAreOneFill)
{
    auto map = ColourMap(Irs::RGB, 4, [](int i, int k) { return 40 * i + k; });
    // A constant index source: every pixel gets its entry.
    IgcSmartPointer<IrsBuf_Standard> const k2 = Owned(Irs::Index, IgcXY(5, 5), true);
    // Filling the constant buffer sets its single value, index 2. Component 2 of entry 2 is 40 * 2
    // + 2 = 82, checked below in row 1 to show that the fill reaches beyond the first row.
    IrsRas(IgcSmartPointer<IrsBuf>(k2)).fill(2, 0, 0, 0, 0);
    auto dst = MakeNormal(Irs::RGB, IgcXY(3, 2));
    dst->ras().copyIndexedFrom(IrsRas(IgcSmartPointer<IrsBuf>(k2)), map->ras());
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst->get(x, 1, 2), 82);
    // A constant colour map: its value whatever the indexes.
    IgcSmartPointer<IrsBuf_Standard> const solidMap = Owned(Irs::RGB, IgcXY(4, 1), true);
    IrsRas(IgcSmartPointer<IrsBuf>(solidMap)).fill(9, 8, 7, 0, 0);
    auto idx = Indexes(Irs::Index, {0, 1, 3}, IgcXY(1, 3));
    // The indexes are one row high, so the clip covers row 0 of the destination and just that row
    // is checked.
    dst->ras().copyIndexedFrom(idx->ras(), IrsRas(IgcSmartPointer<IrsBuf>(solidMap)));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(dst->get(x, 0, 0), 9);
}

// Through copyFrom: the source's own colour map, and its alpha plane.
TEST(IrsRasCopyIndexed, CopyFromExpandsThroughTheSourcesMap)
{
    IgcSmartPointer<IrsBuf_Standard> const mapBuf = Owned(Irs::RGB, IgcXY(3, 1));
    IrsRas const map{IgcSmartPointer<IrsBuf>(mapBuf)};
    // Colour and alpha of an entry both depend on its number, so either one read from the wrong
    // entry is noticed.
    for (int i = 0; i < 3; ++i) {
        map.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), 10 * i, 1, 2, 0, 0);
        map.alphaFill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), 100 + i);
    }
    IgcSmartPointer<IrsBuf_Standard> const idxBuf = Owned(Irs::Index, IgcXY(3, 1));
    IrsRas const idx{IgcSmartPointer<IrsBuf>(idxBuf)};
    // The indexes run 2, 1, 0, the reverse of the pixel order. Pixel 0 must therefore end with
    // colour 20 and alpha 102; a copy that took the alpha by pixel position would give 100.
    for (int i = 0; i < 3; ++i)
        idx.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), 2 - i, 0, 0, 0, 0);
    idx.cmap(map);
    IgcSmartPointer<IrsBuf_Standard> const out = Owned(Irs::RGB, IgcXY(3, 1));
    IrsRas(IgcSmartPointer<IrsBuf>(out)).copyFrom(idx);
    for (int x = 0; x < 3; ++x) {
        IrsBufSolid v = IrsBufSolid(), a = IrsBufSolid();
        out->get(IgcUnitSquare(x, 0), v);
        out->alphaGet(IgcUnitSquare(x, 0), a);
        EXPECT_EQ(v.c(0), 10 * (2 - x));
        EXPECT_EQ(a.c(0), 100 + 2 - x);
    }
}

TEST(IrsRasCopyIndexed, Refusals)
{
    // An index raster without a colour map.
    IgcSmartPointer<IrsBuf_Standard> const idxBuf = Owned(Irs::Index, IgcXY(2, 1));
    auto dst = MakeNormal(Irs::RGB, IgcXY(2, 1));
    std::vector<unsigned char> const before = dst->plane.bytes;
    EXPECT_EQ(Refusal([&] { dst->ras().copyFrom(IrsRas(IgcSmartPointer<IrsBuf>(idxBuf))); }),
              "Indexed copy without a colour map");
    EXPECT_EQ(dst->plane.bytes, before);
    auto idx = Indexes(Irs::Index, {0, 1}, IgcXY(1, 2));
    // DS228 has no inverted twin to expand across.
    auto ds = MakeNormal(Irs::CMYK228, IgcXY(2, 1));
    // The inverted map calls for complementing into the destination, and that is the step refused
    // here, by the destination's map.
    auto mInv = ColourMap(Irs::MatteInv, 2, [](int, int) { return 0; });
    EXPECT_EQ(Refusal([&] { ds->ras().copyIndexedFrom_noAlpha_(idx->ras(), mInv->ras()); }), "Unexpected Irs::Map");
    // Float destinations and float indexes.
    IgcSmartPointer<TestStore> const f(new TestStore(Irs::MatteF, IgcXY(2, 1), IgcXY(1, 2)));
    IgcSmartPointer<TestStore> const fMap(new TestStore(Irs::MatteF, IgcXY(2, 1), IgcXY(1, 2)));
    IgcSmartPointer<TestStore> const fInv(new TestStore(Irs::MatteFInv, IgcXY(2, 1), IgcXY(1, 2)));
    IrsRas const fr{IgcSmartPointer<IrsBuf>(f)};
    // Map and destination have the same sense, so the plain path is taken and the data type is
    // what it refuses. The inverted map below takes the inverting path, which refuses with a
    // different message.
    EXPECT_EQ(Refusal([&] { fr.copyIndexedFrom_noAlpha_(idx->ras(), IrsRas(IgcSmartPointer<IrsBuf>(fMap))); }),
              "Unexpected IgcDataTypeId");
    EXPECT_EQ(Refusal([&] { fr.copyIndexedFrom_noAlpha_(idx->ras(), IrsRas(IgcSmartPointer<IrsBuf>(fInv))); }),
              "Unexpected Irs::Map");
    auto m8 = ColourMap(Irs::Matte, 2, [](int, int) { return 0; });
    auto d8 = MakeNormal(Irs::Matte, IgcXY(2, 1));
    // The float raster now plays the index source, while map and destination are plain 8-bit ones,
    // so the refusal can only concern the index type.
    EXPECT_EQ(Refusal([&] { d8->ras().copyIndexedFrom_noAlpha_(fr, m8->ras()); }), "Unexpected IgcDataTypeId");
    // A map of another data type.
    auto m16 = ColourMap(Irs::Matte16, 2, [](int, int) { return 0; });
    EXPECT_EQ(Refusal([&] { d8->ras().copyIndexedFrom_noAlpha_(idx->ras(), m16->ras()); }),
              "Colormap buffer with wrong rect, pixeltype, or other");
}
