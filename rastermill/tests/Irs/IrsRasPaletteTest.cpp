// Palette building: the census against a bucketing oracle written here, the
// worked cases of each method, the web palette and L*a*b* values.

#include "Irs/IrsPalette.h"
#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using RGB3 = std::array<int, 3>;
using Pixels = std::vector<RGB3>;

// The second corner lies outside the rect: R(0, 0, 3, 2) covers three columns and two rows.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// An RGB raster of w x h pixels, row by row from px.
IrsRas Image(Pixels const& px, int w, int h, Irs::PixelTypeId pt = Irs::RGB)
{
    IrsRas const r = IrsCreateNormal(IrsSpec(IrsPixelType(pt), R(0, 0, w, h), 1.0), false, false, nullptr);
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(r.bufRawConst(), R(0, 0, w, h), IgcXY(0, 0));
    // Colours in px are always given as RGB. For a BGR raster the channels are written in reverse,
    // so {10, 20, 30} is stored as 30, 20, 10.
    bool const bgr = pt == Irs::BGR;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Steps through the store by its own increments, so no row layout is assumed. Widening
            // to ptrdiff_t first keeps the products out of int.
            IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y + std::ptrdiff_t(x) * acc.incs().x;
            // px must hold at least w * h colours; the index is not checked.
            RGB3 const& c = px[std::size_t(y) * w + x];
            for (int k = 0; k < 3; ++k)
                p[k] = IgcUChar(c[bgr ? 2 - k : k]);
        }
    // The access is closed before the raster is handed out, so no caller meets a store that is
    // still open for writing.
    acc.unaccess();
    return r;
}

// One row of w pixels: each colour repeated as often as asked, in order.
IrsRas Counted(std::vector<std::pair<RGB3, int>> const& runs)
{
    // The order of the runs matters: the census lists colours as first seen, and equal counts keep
    // that order in a palette.
    Pixels px;
    for (auto const& [c, n] : runs)
        px.insert(px.end(), std::size_t(n), c);
    return Image(px, int(px.size()), 1);
}

// The entries of a palette raster, checking its form.
Pixels Entries(IrsRas const& pal)
{
    EXPECT_TRUE(pal.hasBuf());
    // EXPECT_TRUE records the failure but goes on, so this return is what keeps a missing buffer
    // from being dereferenced below.
    if (!pal.hasBuf())
        return {};
    IrsBuf const* b = pal.bufRawConst();
    EXPECT_EQ(b->pixelTypeId(), Irs::RGB);
    EXPECT_EQ(pal.rect().mn(), IgcXY(0, 0));
    EXPECT_EQ(pal.rect().height(), 1);
    int const n = int(pal.rect().width());
    EXPECT_EQ(b->dim(), IgcXY(n, 1));
    Pixels out;
    // An empty palette still has a buffer of height 1 and width 0. There is nothing to access, and
    // its increments are not checked.
    if (n == 0)
        return out;
    // Entries are packed without padding: 3 bytes from one to the next and 3n for the row, so 216
    // entries make a row of 648 bytes.
    EXPECT_EQ(b->incs(), IgcXY(3, 3 * n));
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(b, R(0, 0, n, 1), IgcXY(0, 0));
    for (int i = 0; i < n; ++i) {
        IgcUChar const* p = acc.ptr() + std::ptrdiff_t(i) * acc.incs().x;
        out.push_back({p[0], p[1], p[2]});
    }
    acc.unaccess();
    return out;
}

std::vector<storeRGBnCount> CensusOf(IrsRas const& r)
{
    storeRGBnCount* c = nullptr;
    unsigned n = 0;
    r.reduceColors(&c, &n);
    // reduceColors hands over an array that the caller has to delete. Holding it at once frees it
    // even if building the vector throws.
    std::unique_ptr<storeRGBnCount[]> hold(c);
    return std::vector<storeRGBnCount>(c, c + n);
}

// The census as the rules define it, with a key written independently of
// the engine's (the index of the nearest multiple, halfway going down).
std::vector<storeRGBnCount> OracleCensus(Pixels const& px)
{
    // Groups pixels by key while keeping first-seen order: the map gives each key its index in
    // list. An entry keeps the colour of the pixel that opened it, not the key, and later pixels
    // with that key only raise the count.
    auto count = [&](auto key) {
        std::map<std::array<int, 3>, std::size_t> at;
        std::vector<storeRGBnCount> list;
        for (RGB3 const& c : px) {
            std::array<int, 3> const k = key(c);
            auto it = at.find(k);
            if (it == at.end()) {
                at.emplace(k, list.size());
                list.push_back({IgcUChar(c[0]), IgcUChar(c[1]), IgcUChar(c[2]), 1});
            } else {
                ++list[it->second].count;
            }
        }
        return list;
    };
    auto exact = count([](RGB3 const& c) { return c; });
    // Up to 2000 distinct colours are listed exactly, with no bucketing; the 2001st switches to
    // buckets.
    if (exact.size() <= 2000)
        return exact;
    std::vector<storeRGBnCount> list;
    // The coarsest step that gives more than 255 buckets wins. If none does, the loop ends with
    // the list of step 5, however short.
    for (int s : {20, 10, 5}) {
        // Adding (s - 1) / 2 before dividing rounds to the nearest multiple, with halves going
        // down. For s = 20 the offset is 9: 10 gives 19 / 20 = 0, and 11 gives 20 / 20 = 1.
        list = count([s](RGB3 const& c) {
            return std::array<int, 3>{(c[0] + (s - 1) / 2) / s, (c[1] + (s - 1) / 2) / s, (c[2] + (s - 1) / 2) / s};
        });
        if (list.size() > 255)
            break;
    }
    return list;
}

void ExpectSameCensus(std::vector<storeRGBnCount> const& got, std::vector<storeRGBnCount> const& want)
{
    // Stops here on a size mismatch, since the loop would otherwise read past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].red, want[i].red);
        EXPECT_EQ(got[i].green, want[i].green);
        EXPECT_EQ(got[i].blue, want[i].blue);
        EXPECT_EQ(got[i].count, want[i].count);
    }
}

uint32_t Lcg(uint32_t& s)
{
    // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same sequence on each run.
    // The low bits of such a generator repeat after short periods, hence the shift that drops
    // eight of them.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

}  // namespace

TEST(IrsRasPalette, WebPaletteIsFixedFromTwoHundredSixteen)
{
    // The image has a single colour on purpose: a palette of 216 entries cannot come from its
    // pixels.
    IrsRas const img = Counted({{{7, 7, 7}, 1}});
    for (unsigned n : {216u, 256u}) {
        SCOPED_TRACE(n);
        Pixels const e = Entries(img.createPLTE(8, n));
        ASSERT_EQ(e.size(), 216u);
        // Red runs fastest, then green, then blue, in levels of 51. The index is r + 6g + 36b for
        // levels 0 to 5, so white is 5 + 30 + 180 = 215.
        EXPECT_EQ(e[0], (RGB3{0, 0, 0}));
        EXPECT_EQ(e[1], (RGB3{51, 0, 0}));
        EXPECT_EQ(e[6], (RGB3{0, 51, 0}));
        EXPECT_EQ(e[36], (RGB3{0, 0, 51}));
        EXPECT_EQ(e[215], (RGB3{255, 255, 255}));
    }
}

TEST(IrsRasPalette, UnknownModesGiveTheEmptyHandle)
{
    IrsRas const img = Counted({{{7, 7, 7}, 1}});
    // 3 and 12 are sums of modes that do exist, so this also shows that modes are not combined as
    // bits.
    for (int mode : {0, 3, 16, -1, 12}) {
        SCOPED_TRACE(mode);
        IrsRas const p = img.createPLTE(mode, 256);
        EXPECT_FALSE(p.hasBuf());
        EXPECT_TRUE(p.rect().isEmpty());
        EXPECT_EQ(p.scale(), 1.0);
    }
}

TEST(IrsRasPalette, ModesSelectTheirMethods)
{
    // Black most often, then a grey similar to it in both tests, then red.
    IrsRas const img = Counted({{{0, 0, 0}, 3}, {{2, 2, 2}, 2}, {{255, 0, 0}, 1}});
    // Asking for as many entries as the census has returns the similar grey too; asking for two
    // drops it in favour of the rarer red.
    Pixels const sorted{{0, 0, 0}, {2, 2, 2}, {255, 0, 0}};
    Pixels const thinned{{0, 0, 0}, {255, 0, 0}};
    EXPECT_EQ(Entries(img.createPLTE(1, 3)), sorted);  // R = N: the sorted census
    EXPECT_EQ(Entries(img.createPLTE(2, 3)), sorted);
    EXPECT_EQ(Entries(img.createPLTE(4, 2)), thinned);
    // Mode 8 rounds to web levels first: {2, 2, 2} becomes black and merges with it, which leaves
    // two entries though ten were asked for.
    EXPECT_EQ(Entries(img.createPLTE(8, 10)), (Pixels{{0, 0, 0}, {255, 0, 0}}));
}

TEST(IrsRasPalette, ExactCensusUpToTwoThousandColours)
{
    // One below, at and one above the limit of the exact census.
    for (int n : {1999, 2000, 2001}) {
        SCOPED_TRACE(n);
        Pixels px;
        // Distinct colours spread over the cube, the first few repeated.
        for (int i = 0; i < n; ++i)
            px.push_back({(i * 37) % 256, (i * 101) % 256, i / 16 * 3 % 256});
        // The 50 extra pixels fall on the first seven colours: the first gets 8 more and the
        // others 7 each. Counts above one are thus checked without adding a colour.
        for (int i = 0; i < 50; ++i)
            px.push_back(px[std::size_t(i % 7)]);
        int const w = int(px.size());
        std::vector<storeRGBnCount> const got = CensusOf(Image(px, w, 1));
        ExpectSameCensus(got, OracleCensus(px));
        if (n <= 2000)
            EXPECT_EQ(got.size(), std::size_t(n));
        else
            EXPECT_LT(got.size(), 2000u);
    }
}

TEST(IrsRasPalette, BucketedCensusTakesTheFirstStepWithEnoughBuckets)
{
    // The spread decides the step. With 60 values, step 20 gives at most 4 levels per channel, or
    // 64 buckets, which is too few, while step 10 gives 7 levels and up to 343. With 30 values,
    // step 10 has at most 64 and step 5 up to 343.
    struct Case {
        char const* name;
        int spread;  // channel values 0 .. spread - 1
    } const cases[] = {
        {"wide: step 20", 256},
        {"narrow: step 10", 60},
        {"narrower: step 5", 30},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t seed = 12345;
        Pixels px;
        // The three draws sit in a braced list, which is evaluated left to right, so red, green
        // and blue take the same numbers with any compiler. 6000 pixels fill the 100 x 60 image.
        for (int i = 0; i < 6000; ++i)
            px.push_back({int(Lcg(seed) % c.spread), int(Lcg(seed) % c.spread), int(Lcg(seed) % c.spread)});
        ExpectSameCensus(CensusOf(Image(px, 100, 60)), OracleCensus(px));
    }
}

TEST(IrsRasPalette, BucketKeepsTheColourOfItsFirstPixel)
{
    Pixels px;
    // These colours force step 5: red has 14 levels at step 20 and 26 at step 10, and green has 8,
    // so at most 112 and 208 buckets come out, neither above 255.
    for (int i = 0; i < 2001; ++i)
        px.push_back({i % 256, i / 256 * 20, 0});
    // Both land in one bucket of step 5, the census's step here.
    px.insert(px.begin(), {RGB3{253, 3, 0}, RGB3{254, 4, 0}});
    // At step 5, reds 253 and 254 both give index 51, and greens 3 and 4 both give 1. The other
    // greens are multiples of 20 and miss that bucket, so its count is exactly 2.
    std::vector<storeRGBnCount> const c = CensusOf(Image(px, int(px.size()), 1));
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0].red, 253);
    EXPECT_EQ(c[0].green, 3);
    EXPECT_EQ(c[0].count, 2u);
    uint64_t sum = 0;
    for (storeRGBnCount const& e : c)
        sum += e.count;
    // Bucketing may merge colours but must not lose a pixel.
    EXPECT_EQ(sum, px.size());
    ExpectSameCensus(c, OracleCensus(px));
}

TEST(IrsRasPalette, MappedValuesAndWebLevels)
{
    // The keys are multiples of the step, with halves rounded down: 30 lies midway between 20 and
    // 40 and gives 20, while 31 gives 40.
    struct {
        int v;
        unsigned step;
        int key;
    } const mapped[] = {
        {0, 20, 0}, {10, 20, 0}, {11, 20, 20}, {30, 20, 20}, {31, 20, 40}, {250, 20, 240},
        {5, 10, 0}, {6, 10, 10}, {255, 10, 250}, {2, 5, 0}, {3, 5, 5}, {255, 5, 255},
    };
    for (auto const& m : mapped) {
        SCOPED_TRACE(std::to_string(m.v) + " step " + std::to_string(m.step));
        EXPECT_EQ(IrsRas::getMappedVal(IgcUChar(m.v), m.step), m.key);
    }
    // 251 .. 255 share a key that nothing else has.
    unsigned char const top = IrsRas::getMappedVal(251, 20);
    // The nearest multiple of 20 to 251 is 260, which does not fit in a byte. So the test asks
    // only that 251 to 255 share a key that no lower value has, not which key it is.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(IrsRas::getMappedVal(IgcUChar(v), 20) == top, v >= 251) << v;

    for (int v = 0; v < 256; ++v) {
        unsigned char c = IgcUChar(v);
        IrsRas::mapToWebColor(&c);
        // Searches the six levels for the nearest one. Neighbours are 51 apart, an odd distance,
        // so no value is a tie: 25 goes to 0 and 26 to 51.
        int best = 0;
        for (int l = 0; l <= 255; l += 51)
            if (std::abs(v - l) < std::abs(v - best))
                best = l;
        EXPECT_EQ(c, best) << v;
    }
}

TEST(IrsRasPalette, LabWorkedValues)
{
    // The first case lies on the linear part of the lightness curve: 903.3 / 255 is about 3.5423,
    // which holds only if the channel is scaled linearly, without a gamma step.
    struct {
        RGB3 c;
        double L, a, b;
    } const cases[] = {
        {{1, 1, 1}, 3.5423, 0, 0},
        {{0, 0, 0}, 0, 0, 0},
        {{255, 255, 255}, 100, 0, 0},
    };
    for (auto const& k : cases) {
        double L, a, b;
        IrsRas::convertRGBtoLab(IgcUChar(k.c[0]), IgcUChar(k.c[1]), IgcUChar(k.c[2]), L, a, b);
        EXPECT_NEAR(L, k.L, 1e-4);
        // Greys sit near a = b = 0; the white point differs slightly from
        // the matrix's white.
        EXPECT_NEAR(a, k.a, 0.05);
        EXPECT_NEAR(b, k.b, 0.05);
    }
    double L, a, b;
    IrsRas::convertRGBtoLab(0, 0, 255, L, a, b);
    // Unclamped, pure blue would have a b near -108, so an exact -100 shows that the result is
    // limited to the range.
    EXPECT_EQ(b, -100.0);
    IrsRas::convertRGBtoLab(0, 0, 0, L, a, b);
    EXPECT_EQ(L, 0.0);
    IrsRas::convertRGBtoLab(255, 255, 255, L, a, b);
    // Compared exactly, unlike the table above: black and white must hit the ends of the L range
    // without rounding error.
    EXPECT_EQ(L, 100.0);
}

TEST(IrsRasPalette, SortIsStableDescendingOverSixtyFourBitCounts)
{
    uint64_t const big = uint64_t(1) << 40;
    // Red serves as a label for the original place. Cut to 32 bits, the counts big and big + 1
    // would become 0 and 1 and sort last, so the expected order needs the full width.
    std::vector<storeRGBnCount> c{{0, 0, 0, 5}, {1, 0, 0, big}, {2, 0, 0, 7}, {3, 0, 0, big + 1}, {4, 0, 0, big}};
    // The second argument is the index of the last entry, not the number of entries.
    IrsRas::bubbleSort(c.data(), unsigned(c.size() - 1));
    std::vector<int> order;
    for (storeRGBnCount const& e : c)
        order.push_back(e.red);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 2, 0}));
}

TEST(IrsRasPalette, SelectiveWorkedCases)
{
    // A colour is similar to a more frequent one if its differences from it are all at least 0 or
    // all below 0, and none exceeds 50. From {0, 0, 0} to {0, 0, 5} they are 0, 0, 5, which is
    // similar; the other way round they are 0, 0, -5, which mix the two sides and are not.
    struct Case {
        char const* name;
        std::vector<std::pair<RGB3, int>> runs;
        // 256 leaves room for the similar colours at the end; 2 leaves none, which shows whether a
        // colour was judged similar.
        unsigned requested;
        Pixels want;
    } const cases[] = {
        {"dissimilar by count, ties in first-seen order",
         {{{200, 0, 0}, 1}, {{0, 200, 0}, 2}, {{0, 0, 200}, 1}, {{100, 100, 100}, 2}},
         256,
         {{0, 200, 0}, {100, 100, 100}, {200, 0, 0}, {0, 0, 200}}},
        {"similar second goes last", {{{0, 0, 0}, 3}, {{10, 10, 10}, 2}, {{200, 0, 0}, 1}}, 256,
         {{0, 0, 0}, {200, 0, 0}, {10, 10, 10}}},
        {"similar left out when enough others", {{{0, 0, 0}, 3}, {{10, 10, 10}, 2}, {{200, 0, 0}, 1}}, 2,
         {{0, 0, 0}, {200, 0, 0}}},
        {"mixed signs never similar", {{{0, 10, 0}, 3}, {{10, 0, 10}, 2}, {{200, 0, 0}, 1}}, 2,
         {{0, 10, 0}, {10, 0, 10}}},
        {"zero difference counts as non-negative", {{{0, 0, 0}, 3}, {{0, 0, 5}, 2}, {{200, 0, 0}, 1}}, 2,
         {{0, 0, 0}, {200, 0, 0}}},
        {"negative side needs every channel below zero", {{{0, 0, 5}, 3}, {{0, 0, 0}, 2}, {{200, 0, 0}, 1}}, 2,
         {{0, 0, 5}, {0, 0, 0}}},
        {"beyond 50 not similar", {{{0, 0, 0}, 3}, {{51, 51, 51}, 2}, {{200, 0, 0}, 1}}, 2,
         {{0, 0, 0}, {51, 51, 51}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole lists, so order and length count as well as the colours.
        EXPECT_EQ(Entries(Counted(c.runs).selectivePLTE(c.requested)), c.want);
    }
}

TEST(IrsRasPalette, AdaptiveWorkedCases)
{
    // The counts are all different, so the sorted order is fixed and no tie rule plays a part.
    std::vector<std::pair<RGB3, int>> const runs{
        {{0, 0, 0}, 6}, {{2, 2, 2}, 5}, {{255, 0, 0}, 4}, {{0, 255, 0}, 3}, {{0, 0, 255}, 2}};
    IrsRas const img = Counted(runs);
    // R = N: the sorted census, similar entries included.
    EXPECT_EQ(Entries(img.adaptivePLTE(5)), (Pixels{{0, 0, 0}, {2, 2, 2}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    // R = 2: radius 80 already keeps 4 = 2R entries; grey is near black.
    EXPECT_EQ(Entries(img.adaptivePLTE(2)), (Pixels{{0, 0, 0}, {255, 0, 0}}));
    // exactPLTE is expected to agree with adaptivePLTE on this image.
    EXPECT_EQ(Entries(img.exactPLTE(2)), (Pixels{{0, 0, 0}, {255, 0, 0}}));
    // More asked than there are: the radius falls to 0 and keeps them all.
    EXPECT_EQ(Entries(img.adaptivePLTE(256)), (Pixels{{0, 0, 0}, {2, 2, 2}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
}

TEST(IrsRasPalette, WebFromTheImageBelowTwoHundredSixteen)
{
    // After rounding to web levels, {230, 230, 230} is white with 4 pixels and {25, 26, 230} is
    // {0, 51, 255} with 3. Black gathers {0, 0, 0} and {1, 2, 3} for 2 and so ties with {51, 0,
    // 0}, which comes first because it was seen first.
    IrsRas const img =
        Counted({{{25, 26, 230}, 3}, {{26, 25, 0}, 2}, {{230, 230, 230}, 4}, {{0, 0, 0}, 1}, {{1, 2, 3}, 1}});
    EXPECT_EQ(Entries(img.webPLTE(10)), (Pixels{{255, 255, 255}, {0, 51, 255}, {51, 0, 0}, {0, 0, 0}}));
    // The cut to two entries comes after sorting by count, so the most frequent web colours
    // remain.
    EXPECT_EQ(Entries(img.webPLTE(2)), (Pixels{{255, 255, 255}, {0, 51, 255}}));
}

TEST(IrsRasPalette, EmptyCensusOrCountGivesAnEmptyPalette)
{
    IrsRas const img = Counted({{{1, 2, 3}, 4}});
    IrsRas empty = img;
    // Only the copy's rect is emptied; img keeps its pixels for the cases that ask for no entries.
    empty.rect(R(0, 0, 0, 1));
    struct {
        char const* name;
        IrsRas pal;
    } const cases[] = {
        {"adaptive R=0", img.adaptivePLTE(0)},  {"selective R=0", img.selectivePLTE(0)},
        {"web R=0", img.webPLTE(0)},            {"adaptive no pixels", empty.adaptivePLTE(8)},
        {"selective no pixels", empty.selectivePLTE(8)}, {"web no pixels", empty.webPLTE(8)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Entries(c.pal).empty());
        // An empty palette differs from the result of an unknown mode: it has a buffer and a rect
        // of height 1, while the other has neither.
        EXPECT_EQ(c.pal.rect(), R(0, 0, 0, 1));
    }
}

TEST(IrsRasPalette, OnlyTheHandlesRectIsCounted)
{
    // A 3x2 image seen through a handle on its second row, moved elsewhere.
    Pixels const px{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {0, 0, 0}, {200, 0, 0}, {200, 0, 0}};
    IrsRas h = Image(px, 3, 2);
    // Leaves black, red, red. The first row would add {9, 9, 9}, so its absence shows that the
    // rect is respected, and red leads with 2 pixels.
    h.rect(R(0, 1, 3, 2));
    // Moving the handle changes its coordinates but not the pixels it shows, so reading has to
    // allow for the offset.
    h.pos(IgcXY(10, 10));
    EXPECT_EQ(Entries(h.selectivePLTE(256)), (Pixels{{200, 0, 0}, {0, 0, 0}}));
    // A rect reaching past the store counts the pixels the store has.
    h.rect(R(10, 10, 20, 20));
    // Here the rect is 10 x 10 but the store has just the three pixels of that row inside it. The
    // result must equal the one above, with no entry for places that have no pixel.
    EXPECT_EQ(Entries(h.selectivePLTE(256)), (Pixels{{200, 0, 0}, {0, 0, 0}}));
}

TEST(IrsRasPalette, OtherSourceTypesAreReadAsRgbWithoutChangingThem)
{
    Pixels const px{{10, 20, 30}, {10, 20, 30}, {200, 100, 0}};
    Pixels const want{{10, 20, 30}, {200, 100, 0}};
    // Stored as BGR, yet the palettes must come out as RGB; a missed swap would give {30, 20, 10}.
    IrsRas const bgr = Image(px, 3, 1, Irs::BGR);
    EXPECT_EQ(Entries(bgr.selectivePLTE(256)), want);
    EXPECT_EQ(Entries(bgr.adaptivePLTE(2)), want);
    // The caller's pixels and type stay as they were.
    EXPECT_EQ(bgr.bufRawConst()->pixelTypeId(), Irs::BGR);
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(bgr.bufRawConst(), R(0, 0, 1, 1), IgcXY(0, 0));
    // Reads the raw bytes, so a conversion done in place on the caller's store would show up here.
    EXPECT_EQ((RGB3{acc.ptr()[0], acc.ptr()[1], acc.ptr()[2]}), (RGB3{30, 20, 10}));
    acc.unaccess();

    // A grey source: every entry grey.
    IrsRas const grey = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::BW), R(0, 0, 2, 1), 1.0), false, false, nullptr);
    grey.fill(R(0, 0, 1, 1), 40, 0, 0, 0, 0);
    grey.fill(R(1, 0, 2, 1), 220, 0, 0, 0, 0);
    Pixels const g = Entries(grey.selectivePLTE(256));
    ASSERT_EQ(g.size(), 2u);
    // Checks that the three channels agree, not which grey they hold.
    for (RGB3 const& e : g)
        EXPECT_TRUE(e[0] == e[1] && e[1] == e[2]);
}

TEST(IrsRasPalette, AnEmptyHandleIsRefused)
{
    auto thrown = [](auto f) -> std::string {
        try {
            f();
        } catch (IgcException* e) {
            // The exception is thrown as a pointer. The holder releases it at the end of the
            // block, after the returned string has copied the text.
            IgcSmartPointerConst<IgcException> hold(e);
            return e->what();
        }
        return "";
    };
    IrsRas const none;
    // These methods need a census, so they must refuse a handle without pixels. The web method is
    // called by itself below, as whether it reads pixels depends on the number of entries asked
    // for.
    for (int mode : {1, 2, 4})
        EXPECT_EQ(thrown([&] { none.createPLTE(mode, 8); }), "Unsupported: IrsRas with no underlying buffer") << mode;
    EXPECT_EQ(thrown([&] { none.webPLTE(8); }), "Unsupported: IrsRas with no underlying buffer");
    // The fixed web palette reads no pixels.
    EXPECT_EQ(Entries(none.webPLTE(216)).size(), 216u);
}
