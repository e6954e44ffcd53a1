// Dithering onto a palette: the nearest entry and Floyd-Steinberg error
// diffusion, each against a reference written here (a full-image error
// array and an exhaustive minimum, not the engine's two rows and early
// exits), plus the worked cases, indexed sources and the refusals.

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;
using RGB3 = std::array<int, 3>;
// Destinations start out filled with this value, so a cell that still holds 238 was not written.
// The cases that leave part of a destination uncovered use palettes of at most 16 entries, so no
// index written there can be mistaken for it.
constexpr unsigned char Sentinel = 0xEE;

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// A standard buffer over test memory with packed increments.
struct Img {
    // Set by Make together with the sizes; n is the number of samples per pixel, which at() uses
    // as a byte stride.
    PT pt;
    int w, h, n;
    std::vector<unsigned char> mem;
    // Points into mem, so mem must keep its size and storage once Make has returned. A copied Img
    // would still have a buffer over the first one's bytes.
    IgcSmartPointer<IrsBuf_Standard> buf;

    // Rows follow each other without padding and a sample is one byte. In a 17 pixel wide RGB
    // image, at(2, 1, 1) is byte (1 * 17 + 2) * 3 + 1 = 58. There is no range check.
    unsigned char& at(int x, int y, int k = 0) { return mem[(std::size_t(y) * w + x) * n + k]; }
    IrsRas ras() const { return IrsRas(IgcSmartPointer<IrsBuf>(buf)); }
};

// The fill goes into every byte. Destinations keep the default so that stray writes show; sources
// pass 0 or a flat colour, or have their samples overwritten afterwards.
std::unique_ptr<Img> Make(PT pt, int w, int h, unsigned char fill = Sentinel)
{
    auto m = std::make_unique<Img>();
    IrsPixelType const t(pt);
    m->pt = pt;
    m->w = w;
    m->h = h;
    m->n = t.numComps();  // at() serves the 8-bit types
    IgcXY const incs = IrsBuf::NormalIncs(t, IgcXY(w, h));
    // The size comes from the pixel type and increments instead of w * h * n, so the 4-bit, 16-bit
    // and double types of the refusal tests get a store of the right length too.
    m->mem.assign(std::size_t(IrsBuf::CalcBufSize(t, R(0, 0, w, h), incs)), fill);
    // The address is taken after the assign above, which allocates the storage; taken earlier it
    // would not point at these bytes.
    IrsBufP p;
    p.c() = m->mem.data();
    m->buf = IrsBuf_Standard::Create(IrsSpec(t, R(0, 0, w, h), 1.0), incs, &p);
    return m;
}

// Lays the entries out as a single row, entry k at x = k, so the width of the image is the number
// of entries. Three samples are written per entry.
std::unique_ptr<Img> Palette(std::vector<RGB3> const& entries, PT pt = Irs::RGB)
{
    auto p = Make(pt, int(entries.size()), 1);
    for (int k = 0; k < p->w; ++k)
        for (int c = 0; c < 3; ++c)
            p->at(k, 0, c) = (unsigned char)entries[std::size_t(k)][std::size_t(c)];
    return p;
}

// The seed is passed by value and advanced locally, so equal arguments give equal entries in any
// test and order.
std::vector<RGB3> Entries(int n, uint32_t seed)
{
    std::vector<RGB3> e(static_cast<std::size_t>(n));
    for (RGB3& c : e)
        for (int& v : c) {
            // Unsigned arithmetic wraps, which keeps the sequence the same on every platform. The
            // top byte is taken because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525u + 1013904223u;
            v = int(seed >> 24);
        }
    return e;
}

using IrsTest::Thrown;

// ---- The references.

// The first entry of least squared distance, by exhaustive search.
int NearestRef(std::vector<RGB3> const& pal, RGB3 const& c)
{
    // A best of -1 means no entry seen yet, so the first entry is taken whatever its distance and
    // the initial bestD is never compared. An empty palette would return -1.
    int best = -1;
    long bestD = 0;
    for (std::size_t k = 0; k < pal.size(); ++k) {
        // The largest possible sum is 3 * 255 * 255 = 195075, which fits a long of any width.
        long d = 0;
        for (int i = 0; i < 3; ++i)
            d += long(c[i] - pal[k][i]) * (c[i] - pal[k][i]);
        // The strict comparison keeps the lower index on a tie: for colour 5 between entries 0 and
        // 10 both distances are 25, and 25 < 25 leaves the first in place.
        if (best < 0 || d < bestD) {
            best = int(k);
            bestD = d;
        }
    }
    return best;
}

using Grid = std::vector<std::vector<RGB3>>;  // [y][x]

// Floyd-Steinberg over the whole grid, rows left to right: 7/16 right,
// 3/16 below left, 5/16 below, 1/16 below right, the three smaller shares
// rounded (e + 8) / 16 toward zero and the right one taking the rest; the
// entry chosen for the centre of the colour's 8x8x8 cell, the first time
// that cell is met.
std::vector<std::vector<int>> ErrorPropRef(Grid const& g, std::vector<RGB3> const& pal)
{
    // The guard on h avoids reading g[0] of a grid without rows. The disjoint case arrives as four
    // empty rows, giving w = 0, so the loops below do nothing and four empty rows come back.
    int const h = int(g.size()), w = h ? int(g[0].size()) : 0;
    // Working values are wide and signed because received error can take them below 0 or above
    // 255, and that excess has to be kept for later pixels.
    auto v = std::vector<std::vector<std::array<long long, 3>>>(std::size_t(h),
                                                               std::vector<std::array<long long, 3>>(std::size_t(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                v[y][x][c] = g[y][x][c];
    // Maps a cell key to the entry chosen for it. The choice depends on nothing but the cell, so
    // remembering it cannot change a result, it just saves repeated searches.
    std::map<int, int> cells;
    auto out = std::vector<std::vector<int>>(std::size_t(h), std::vector<int>(std::size_t(w)));
    // Shares that would land left, right or below the grid are dropped, not given to another
    // pixel. No test for y < 0 is needed, since error goes to the current row or the next.
    auto push = [&](int x, int y, int c, long long e) {
        if (x >= 0 && x < w && y < h)
            v[y][x][c] += e;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            RGB3 centre;
            int key = 0;
            for (int c = 0; c < 3; ++c) {
                // Clamping serves the lookup alone; the error further down is taken from the
                // unclamped value.
                long long const cl = std::min<long long>(255, std::max<long long>(0, v[y][x][c]));
                // Grey 128 falls in cell 16 with centre 132, and 255 in cell 31 with centre 252.
                // The three cell numbers, each 0 to 31, form a unique key: for grey 128 it is 16 *
                // 1024 + 16 * 32 + 16 = 16912.
                centre[c] = int(cl / 8) * 8 + 4;
                key = key * 32 + int(cl / 8);
            }
            auto it = cells.find(key);
            int const k = it != cells.end() ? it->second : (cells[key] = NearestRef(pal, centre));
            out[y][x] = k;
            for (int c = 0; c < 3; ++c) {
                // The error is measured from the pixel's own value, not from the cell centre that
                // chose the entry.
                long long const e = v[y][x][c] - pal[k][c];
                // For e = 128 - 255 = -127 the shares are a = -119 / 16 = -7, b = -373 / 16 = -23
                // and d = -627 / 16 = -39, and the right neighbour takes the remaining -58. The
                // four add up to e exactly, so rounding loses nothing inside the grid.
                long long const a = (e + 8) / 16, b = (3 * e + 8) / 16, d = (5 * e + 8) / 16;
                push(x + 1, y, c, e - a - b - d);
                push(x - 1, y + 1, c, b);
                push(x, y + 1, c, d);
                push(x + 1, y + 1, c, a);
            }
        }
    return out;
}

// A deterministic colour pattern with gradients and noise.
RGB3 Pattern(int x, int y, uint32_t seed)
{
    // Unsigned products wrap without undefined behaviour. Position and seed both enter the mix, so
    // each case of the table gets its own noise.
    uint32_t n = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    n = n * 1664525u + 1013904223u;
    // Red climbs by 23 per column with 0 to 15 of noise, green by 31 per row with 0 to 31, and
    // blue is noise alone. The masks wrap the ramps back to 0, which also makes hard edges.
    return {int((x * 23 + (n >> 28)) & 255), int((y * 31 + ((n >> 20) & 31)) & 255), int((n >> 8) & 255)};
}

enum Op { Nearest, ErrorProp };

// Lets a test run the same arguments through both operations. The map matters for indexed sources;
// tests with direct colour pass an empty handle.
void Dither(Op op, IrsRas const& dst, IrsRasConst const& pal, IrsRasConst const& src, IrsRasConst const& map)
{
    if (op == Nearest)
        dst.ditherIndexNearest(pal, src, map);
    else
        dst.ditherIndexErrorProp(pal, src, map);
}

// The exact text expected when an operation refuses its types or an empty table. A handle without
// a buffer is expected to give a different message, spelled out where it is tested.
char const* Message(Op op)
{
    return op == Nearest ? "Unsupported: index nearest dither" : "Unsupported: index error-prop dither";
}

}  // namespace

// Both operations over a table of shapes against the references: only the
// part of the rectangles both handles (and stores) cover is written.
TEST(IrsRasDither, MatchesReferences)
{
    // Sources stay at the origin and the destination moves, so a case is described by the two
    // store sizes, the position and an optional cut.
    struct Case {
        char const* name;
        PT srcType;
        int sw, sh;        // source store, handle at (0, 0)
        int dw, dh;        // destination store
        IgcXY dstPos;      // the destination handle moved here
        IgcRect dstRect;   // then cut to this, when not empty
        int entries;
        uint32_t seed;
    } const cases[] = {
        {"full 256", Irs::RGB, 17, 9, 17, 9, IgcXY(0, 0), IgcRect(), 256, 1},
        {"one entry", Irs::RGB, 6, 5, 6, 5, IgcXY(0, 0), IgcRect(), 1, 2},
        {"two entries", Irs::RGB, 13, 7, 13, 7, IgcXY(0, 0), IgcRect(), 2, 3},
        {"one row", Irs::RGB, 12, 6, 12, 1, IgcXY(0, 3), IgcRect(), 16, 4},
        {"one column", Irs::RGB, 5, 9, 1, 9, IgcXY(2, 0), IgcRect(), 16, 5},
        {"partial overlap", Irs::RGB, 12, 6, 10, 8, IgcXY(5, 2), IgcRect(), 16, 6},
        {"negative position", Irs::RGB, 12, 6, 10, 8, IgcXY(-3, -4), IgcRect(), 8, 7},
        {"disjoint", Irs::RGB, 4, 4, 4, 4, IgcXY(4, 0), IgcRect(), 8, 8},
        {"rect beyond store", Irs::RGB, 20, 20, 8, 6, IgcXY(0, 0), R(0, 0, 20, 20), 8, 9},
        {"four samples", Irs::xRGB, 8, 5, 8, 5, IgcXY(0, 0), IgcRect(), 32, 10},
        {"unpremultiplied", Irs::RGBU, 9, 4, 9, 4, IgcXY(0, 0), IgcRect(), 64, 11},
    };
    for (Case const& c : cases)
        for (Op op : {Nearest, ErrorProp}) {
            SCOPED_TRACE(std::string(c.name) + (op == Nearest ? " nearest" : " error-prop"));
            std::vector<RGB3> const pe = Entries(c.entries, c.seed);
            auto pal = Palette(pe);
            // Four-sample types have their colour written to samples 0 to 2 and keep 0 in the last
            // one. The references ignore that sample, so a result that depended on it would
            // differ.
            auto src = Make(c.srcType, c.sw, c.sh, 0);
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x) {
                    RGB3 const p = Pattern(x, y, c.seed);
                    for (int k = 0; k < 3; ++k)
                        src->at(x, y, k) = (unsigned char)p[k];
                }
            auto dst = Make(Irs::Index, c.dw, c.dh);
            IrsRas d = dst->ras();
            d.pos(c.dstPos);
            // An empty rectangle in the table means the handle keeps the extent it was made with.
            if (!c.dstRect.isEmpty())
                d.rect(c.dstRect);
            Dither(op, d, pal->ras(), src->ras(), IrsRasConst());

            // The common area in handle coordinates (source offset 0), cut
            // to the destination store.
            int const x0 = std::max(0, c.dstPos.x), y0 = std::max(0, c.dstPos.y);
            // For "partial overlap" a 10 x 8 store at (5, 2) meets the 12 x 6 source in x 5 to 11
            // and y 2 to 5, 28 pixels. For "negative position" x1 is -3 + 10 = 7 and y1 is -4 + 8
            // = 4. A disjoint pair gives x0 = x1 and so empty rows.
            int const x1 = std::min({c.sw, c.dstPos.x + c.dw}), y1 = std::min({c.sh, c.dstPos.y + c.dh});
            // The grid holds the common area alone, so the reference diffusion starts at its top
            // left corner and source pixels outside it contribute no error.
            Grid g;
            for (int y = y0; y < y1; ++y) {
                g.emplace_back();
                for (int x = x0; x < x1; ++x)
                    g.back().push_back(Pattern(x, y, c.seed));
            }
            std::vector<std::vector<int>> want;
            if (op == ErrorProp) {
                want = ErrorPropRef(g, pe);
            } else {
                for (auto const& row : g) {
                    want.emplace_back();
                    for (RGB3 const& p : row)
                        want.back().push_back(NearestRef(pe, p));
                }
            }
            int mismatches = 0;
            // Walks the whole destination store, not just the common area, so a write outside the
            // overlap is caught as well.
            for (int sy = 0; sy < c.dh; ++sy)
                for (int sx = 0; sx < c.dw; ++sx) {
                    // Store coordinates plus the handle's position give the handle coordinates in
                    // which the source and the reference are laid out.
                    int const x = sx + c.dstPos.x, y = sy + c.dstPos.y;
                    bool const in = x >= x0 && x < x1 && y >= y0 && y < y1;
                    int const expect = in ? want[std::size_t(y - y0)][std::size_t(x - x0)] : Sentinel;
                    // All mismatches are counted but five at most are printed, which keeps a badly
                    // failing case readable.
                    if (dst->at(sx, sy) != expect && ++mismatches <= 5)
                        ADD_FAILURE() << "at store (" << sx << ", " << sy << "): " << int(dst->at(sx, sy))
                                      << " expected " << expect;
                }
            EXPECT_EQ(mismatches, 0);
        }
}

// The first two cases swap the same entries and expect 0 both times, so the position in the
// palette decides and not the colour. For {0, 3, 3} the distances are 153, 18 and 18, giving 1. A
// lone entry wins at any distance, even white for black.
TEST(IrsRasDither, NearestTiesGoToTheLowerIndex)
{
    struct Case {
        std::vector<RGB3> pal;
        RGB3 colour;
        int index;
    } const cases[] = {
        {{{0, 0, 0}, {10, 0, 0}}, {5, 0, 0}, 0},
        {{{10, 0, 0}, {0, 0, 0}}, {5, 0, 0}, 0},
        {{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {15, 0, 0}, 1},
        {{{20, 20, 20}, {0, 0, 0}, {10, 10, 10}}, {5, 5, 5}, 1},
        {{{9, 9, 9}, {0, 6, 0}, {0, 0, 6}}, {0, 3, 3}, 1},
        {{{255, 255, 255}}, {0, 0, 0}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.colour[0] * 65536 + c.colour[1] * 256 + c.colour[2]);
        auto pal = Palette(c.pal);
        auto src = Make(Irs::RGB, 1, 1);
        for (int k = 0; k < 3; ++k)
            src->at(0, 0, k) = (unsigned char)c.colour[k];
        auto dst = Make(Irs::Index, 1, 1);
        dst->ras().ditherIndexNearest(pal->ras(), src->ras(), IrsRasConst());
        EXPECT_EQ(dst->at(0, 0), c.index);
    }
}

// Exact agreement with the exhaustive first-least search over palettes that
// make ties and crowds: repeated colours, padding, grey ramps both ways, a
// shuffled lattice, entries packed into a few colours, more entries than an
// index byte holds. The colours probe the ties on purpose: each entry and
// its neighbours, midpoints of pairs (equidistant when exact), every colour
// of the 8 x 8 x 8 blocks at the cube's corners and around entries, a
// coarse sweep of the cube and random colours, all twice over so colours
// met again are answered too.
TEST(IrsRasDither, NearestAgreesWithExhaustiveSearch)
{
    // One sequence feeds the palettes and the random probes, in the order they are built.
    // Inserting a case that draws from it changes the colours of the cases after it.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    // Six levels per channel, 0 to 255 in steps of 51, give 216 entries.
    auto lattice = [&] {
        std::vector<RGB3> e;
        for (int r = 0; r <= 255; r += 51)
            for (int g = 0; g <= 255; g += 51)
                for (int b = 0; b <= 255; b += 51)
                    e.push_back({r, g, b});
        // A shuffle from the end down: each place swaps with itself or a lower one. The byte from
        // next() reaches every candidate because i + 1 is at most 216.
        for (std::size_t i = e.size() - 1; i > 0; --i)
            std::swap(e[i], e[std::size_t(next()) % (i + 1)]);
        return e;
    };
    auto grey = [](bool up) {
        std::vector<RGB3> e;
        for (int k = 0; k < 256; ++k)
            e.push_back({up ? k : 255 - k, up ? k : 255 - k, up ? k : 255 - k});
        return e;
    };
    // With 8 colours over 256 places there are many equal entries, and the first occurrence of a
    // colour has to win over its repeats.
    auto fewColours = [&](int n, int distinct) {
        std::vector<RGB3> const d = Entries(distinct, uint32_t(n + distinct));
        std::vector<RGB3> e;
        for (int k = 0; k < n; ++k)
            e.push_back(d[std::size_t(next()) % d.size()]);
        return e;
    };
    // Black sits at entry 5 and again at 16 to 255. The padding can never be the right answer,
    // since entry 5 is just as near and has a lower index.
    auto padded = [] {
        std::vector<RGB3> e = Entries(16, 77);
        e[5] = {0, 0, 0};
        e.resize(256, RGB3{0, 0, 0});
        return e;
    };
    // Crowds 200 entries into a box 12 levels wide per channel, then spreads 56 over the cube, 256
    // in all.
    auto clustered = [&] {
        std::vector<RGB3> e;
        for (int k = 0; k < 200; ++k)
            e.push_back({100 + next() % 12, 60 + next() % 12, 180 + next() % 12});
        for (RGB3 const& c : Entries(56, 5))
            e.push_back(c);
        return e;
    };
    // Pairs equidistant from a block corner, the one outside the block
    // first: at the corner its distance is the farthest the other is from
    // any colour of the block.
    auto cornerTies = [] {
        std::vector<RGB3> outside, inside;
        // At c = 16 the pair is {9, 9, 9} and {23, 23, 23}, both at squared distance 147 from the
        // corner {16, 16, 16}. Every second corner uses the offsets 11, 5 and 1 instead, which
        // also give 147 but along uneven axes.
        for (int c = 16; c + 7 <= 255; c += 16) {
            // 7^2 + 7^2 + 7^2 = 11^2 + 5^2 + 1^2
            outside.push_back(c % 32 ? RGB3{c - 7, c - 7, c - 7} : RGB3{c - 11, c - 5, c - 1});
            inside.push_back({c + 7, c + 7, c + 7});
        }
        // All outside entries come before all inside ones, so at each corner the tie must go to
        // the outside entry; joined the other way round, the expected winners would change.
        outside.insert(outside.end(), inside.begin(), inside.end());
        return outside;
    };
    struct Case {
        char const* name;
        std::vector<RGB3> pal;
    } const cases[] = {
        {"random 256", Entries(256, 99)},
        {"one entry", {{77, 140, 3}}},
        {"two entries", {{0, 0, 0}, {255, 255, 255}}},
        {"one colour 256 times", std::vector<RGB3>(256, RGB3{128, 64, 200})},
        {"8 colours in 256 entries", fewColours(256, 8)},
        {"padded with black", padded()},
        {"grey up", grey(true)},
        {"grey down", grey(false)},
        {"grey 16 steps", [] {
             std::vector<RGB3> e;
             for (int k = 15; k >= 0; --k)
                 e.push_back({17 * k, 17 * k, 17 * k});
             return e;
         }()},
        {"shuffled lattice", lattice()},
        {"clustered", clustered()},
        {"300 entries", Entries(300, 31)},
        {"ties at block corners", cornerTies()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RGB3> probes;
        // Drops colours outside the cube, so the callers can step past 0 or 255 without checking.
        auto probe = [&probes](int r, int g, int b) {
            if (r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
                probes.push_back({r, g, b});
        };
        // Rounds each channel down to a multiple of 8 and splits the nine bits of i into three
        // offsets: i = 83 gives +1, +2 and +3.
        auto block = [&](RGB3 const& at) {
            for (int i = 0; i < 512; ++i)
                probe((at[0] & ~7) + (i >> 6), (at[1] & ~7) + ((i >> 3) & 7), (at[2] & ~7) + (i & 7));
        };
        for (RGB3 const& e : c.pal)
            for (int d = -1; d <= 1; ++d) {
                probe(e[0] + d, e[1], e[2]);
                probe(e[0], e[1] + d, e[2]);
                probe(e[0], e[1], e[2] + d);
            }
        // Pairs each entry with its successor, one half a palette away and two at varying strides.
        // The test j > i is needed for the one-entry palette, where half the size is 0 and would
        // pair the entry with itself.
        for (std::size_t i = 0; i < c.pal.size(); ++i)
            for (std::size_t j : {i + 1, i + c.pal.size() / 2, i + 3 + i % 11, i + 17 + i % 23})
                if (j > i && j < c.pal.size()) {
                    RGB3 const& a = c.pal[i];
                    RGB3 const& b = c.pal[j];
                    // Rounded down here and up on the next line. For black and white that gives
                    // 127 and 128, one on each side of the boundary; when the sums are even both
                    // are the exact midpoint.
                    probe((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
                    probe((a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2);
                }
        for (RGB3 const& at : {RGB3{0, 0, 0}, RGB3{255, 255, 255}, RGB3{255, 0, 128}, c.pal[0], c.pal.back(),
                               c.pal[c.pal.size() / 2]})
            block(at);
        // A step of 15 shifts the place within a block of 8 by one each time, so the sweep does
        // not keep hitting the same offsets.
        for (int r = 0; r < 256; r += 15)
            for (int g = 2; g < 256; g += 15)
                for (int b = 4; b < 256; b += 15)
                    probe(r, g, b);
        for (int k = 0; k < 2048; ++k)
            probe(next(), next(), next());
        // The count is fixed before the loop appends to the same vector. The second half picks
        // from the first in scattered order and may not be an exact permutation, so its answers
        // are looked up with the same formula further down.
        std::size_t const once = probes.size();
        for (std::size_t i = 0; i < once; ++i)
            probes.push_back(probes[(i * 7919) % once]);

        // Rounds the height up, so 20000 probes need 20 rows. Pixels left over in the last row
        // stay black and are dithered but not compared.
        int const w = 1024, h = int((probes.size() + w - 1) / w);
        auto pal = Palette(c.pal);
        auto src = Make(Irs::RGB, w, h, 0);
        for (std::size_t i = 0; i < probes.size(); ++i)
            for (int k = 0; k < 3; ++k)
                src->at(int(i % w), int(i / w), k) = (unsigned char)probes[i][std::size_t(k)];
        auto dst = Make(Irs::Index, w, h);
        dst->ras().ditherIndexNearest(pal->ras(), src->ras(), IrsRasConst());
        std::vector<int> answer(once);
        // An index byte holds the low 8 bits, so with 300 entries the test expects entry 299 as
        // 43.
        for (std::size_t i = 0; i < once; ++i)
            answer[i] = NearestRef(c.pal, probes[i]) & 255;
        int mismatches = 0;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            // The first half reads its own answer; the second maps back to the probe it repeats,
            // and must use the same multiplier and modulus as the loop that appended it.
            int const want = answer[i < once ? i : ((i - once) * 7919) % once];
            int const got = dst->at(int(i % w), int(i / w));
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "colour " << probes[i][0] << ", " << probes[i][1] << ", " << probes[i][2] << ": "
                              << got << " expected " << want;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(IrsRasDither, NearestReproducesPaletteColours)
{
    std::vector<RGB3> pe;
    // Red is k itself, so all 256 entries differ and an entry's own colour has exactly one match
    // at distance 0.
    for (int k = 0; k < 256; ++k)
        pe.push_back({k, (k * 37) & 255, 255 - k});
    auto pal = Palette(pe);
    auto src = Make(Irs::RGB, 16, 16);
    // Multiplying by 7, which is odd, and reducing modulo 256 visits every index once over the 256
    // pixels.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                src->at(x, y, k) = (unsigned char)pe[std::size_t((y * 16 + x) * 7 % 256)][k];
    auto dst = Make(Irs::Index, 16, 16);
    dst->ras().ditherIndexNearest(pal->ras(), src->ras(), IrsRasConst());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(dst->at(x, y), (y * 16 + x) * 7 % 256);
}

// Flat mid-grey over black and white: white at the top left, then a
// checkerboard.
TEST(IrsRasDither, ErrorPropGreyGivesCheckerboard)
{
    auto pal = Palette({{0, 0, 0}, {255, 255, 255}});
    // The first pixel, 128, is judged at centre 132, nearer to 255, so it turns white and passes
    // -58 to the right. The next is 70, judged at 68, and turns black; it passes on 31, making the
    // third 159 and white again.
    auto src = Make(Irs::RGB, 16, 12, 128);
    auto dst = Make(Irs::Index, 16, 12);
    dst->ras().ditherIndexErrorProp(pal->ras(), src->ras(), IrsRasConst());
    int white = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(dst->at(x, y), (x + y) % 2 == 0 ? 1 : 0) << x << ", " << y;
            white += dst->at(x, y);
        }
    EXPECT_EQ(white, 16 * 12 / 2);
}

// The cache decides by the centre of a cell: 96 lies in cell 12, whose
// centre 100 is nearer to 101 than to 96.
TEST(IrsRasDither, ErrorPropDecidesByCellCentre)
{
    auto pal = Palette({{96, 96, 96}, {101, 101, 101}});
    auto src = Make(Irs::RGB, 3, 1, 96);
    auto dst = Make(Irs::Index, 3, 1);
    dst->ras().ditherIndexErrorProp(pal->ras(), src->ras(), IrsRasConst());
    // Just the first pixel is checked because the others carry error. Choosing 101 for 96 leaves
    // -5, of which -4 goes right; the second pixel becomes 92, in cell 11 with centre 92, and
    // would choose entry 0.
    EXPECT_EQ(dst->at(0, 0), 1);
    // The same colour without cells: 96 matches entry 0 exactly, which shows that the rounding to
    // centres belongs to error diffusion alone.
    auto near = Make(Irs::Index, 3, 1);
    near->ras().ditherIndexNearest(pal->ras(), src->ras(), IrsRasConst());
    EXPECT_EQ(near->at(0, 0), 0);
}

// An indexed source is read through the colour map it is given; indexes at
// or beyond the map's width stand for entry 0. Both give what the expanded
// colours give.
TEST(IrsRasDither, IndexedSourceReadsThroughColourMap)
{
    std::vector<RGB3> const me = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {128, 128, 128}, {250, 250, 5}};
    auto own = Palette({{0, 0, 0}, {1, 1, 1}});  // the source's own map, not the one read
    auto map = Palette(me);
    int const w = 9, h = 4;
    auto src = Make(Irs::Index, w, h, 0);
    // The attached map has other colours and just two entries, so reading it instead of the map
    // passed in would change the result.
    src->buf->cmap(own->buf.get());
    auto expanded = Make(Irs::RGB, w, h, 0);
    // Indexes 0 to 4 lie in the five-entry map; 5 is the first beyond it, and 255 is the largest a
    // byte can hold. Each row of nine pixels holds all nine values, shifted by two per row.
    unsigned char const idx[] = {0, 1, 2, 3, 4, 5, 7, 200, 255};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char const i = idx[(x + 2 * y) % 9];
            src->at(x, y) = i;
            for (int k = 0; k < 3; ++k)
                expanded->at(x, y, k) = (unsigned char)me[i < me.size() ? i : 0][std::size_t(k)];
        }
    std::vector<RGB3> const pe = Entries(12, 42);
    auto pal = Palette(pe);
    for (Op op : {Nearest, ErrorProp}) {
        SCOPED_TRACE(op);
        auto a = Make(Irs::Index, w, h);
        auto b = Make(Irs::Index, w, h);
        Dither(op, a->ras(), pal->ras(), src->ras(), map->ras());
        Dither(op, b->ras(), pal->ras(), expanded->ras(), IrsRasConst());
        EXPECT_EQ(a->mem, b->mem);
    }
    // With the colour map's own entries as the palette, nearest gives each
    // index back (the out-of-range ones as 0).
    auto same = Make(Irs::Index, w, h);
    // The map's five colours all differ, so each expanded colour has a single entry at distance 0
    // and the index must come back unchanged.
    same->ras().ditherIndexNearest(map->ras(), src->ras(), map->ras());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(same->at(x, y), src->at(x, y) < me.size() ? src->at(x, y) : 0);
}

// Refused before anything is written: a palette not RGB, samples other than
// 8 bits, and sources with fewer than the three samples read.
TEST(IrsRasDither, RefusesTypes)
{
    // Each row departs from the accepted RGB palette, 8-bit index and RGB source in one place, so
    // a refusal can be traced to that type.
    struct Case {
        char const* name;
        PT pal, dst, src;
    } const cases[] = {
        {"RGBU palette", Irs::RGBU, Irs::Index, Irs::RGB}, {"BGR palette", Irs::BGR, Irs::Index, Irs::RGB},
        {"16-bit index", Irs::RGB, Irs::Index16, Irs::RGB}, {"4-bit index", Irs::RGB, Irs::Index4, Irs::RGB},
        {"16-bit source", Irs::RGB, Irs::Index, Irs::RGB16}, {"grey source", Irs::RGB, Irs::Index, Irs::BW},
        {"double source", Irs::RGB, Irs::Index, Irs::RGBD},
    };
    for (Case const& c : cases)
        for (Op op : {Nearest, ErrorProp}) {
            SCOPED_TRACE(std::string(c.name) + (op == Nearest ? " nearest" : " error-prop"));
            auto pal = Make(c.pal, 4, 1, 0);
            auto src = Make(c.src, 3, 2, 0);
            auto dst = Make(c.dst, 3, 2);
            // The whole store is compared as bytes, since at() cannot address the 4-bit and 16-bit
            // destinations.
            std::vector<unsigned char> const before = dst->mem;
            EXPECT_EQ(Thrown([&] { Dither(op, dst->ras(), pal->ras(), src->ras(), IrsRasConst()); }), Message(op));
            EXPECT_EQ(dst->mem, before);
        }
}

TEST(IrsRasDither, RefusesEmptyAndMissingTables)
{
    for (Op op : {Nearest, ErrorProp}) {
        SCOPED_TRACE(op);
        auto pal = Palette({{1, 2, 3}, {4, 5, 6}});
        auto src = Make(Irs::RGB, 3, 2, 0);
        auto dst = Make(Irs::Index, 3, 2);
        // Three ways for a palette with a buffer to offer no entries: no width, no rows, and a
        // rectangle that is not empty itself but begins past the two stored entries.
        IrsRasConst noWidth = pal->ras();
        noWidth.rect(R(0, 0, 0, 1));
        IrsRasConst noRow = pal->ras();
        noRow.rect(R(0, 0, 2, 0));
        IrsRasConst outside = pal->ras();
        outside.pos(IgcXY(0, 0));
        outside.rect(R(2, 0, 4, 1));  // starts beyond the store's two entries
        for (IrsRasConst const& p : {noWidth, noRow, outside})
            EXPECT_EQ(Thrown([&] { Dither(op, dst->ras(), p, src->ras(), IrsRasConst()); }), Message(op));
        // A handle without a buffer is told apart from an empty table by its message. The same
        // holds below for the colour map of an indexed source and for the destination.
        EXPECT_EQ(Thrown([&] { Dither(op, dst->ras(), IrsRasConst(), src->ras(), IrsRasConst()); }),
                  "Unsupported: IrsRas with no underlying buffer");

        auto isrc = Make(Irs::Index, 3, 2, 0);
        EXPECT_EQ(Thrown([&] { Dither(op, dst->ras(), pal->ras(), isrc->ras(), IrsRasConst()); }),
                  "Unsupported: IrsRas with no underlying buffer");
        EXPECT_EQ(Thrown([&] { Dither(op, dst->ras(), pal->ras(), isrc->ras(), noWidth); }), Message(op));
        EXPECT_EQ(Thrown([&] { Dither(op, IrsRas(), pal->ras(), src->ras(), IrsRasConst()); }),
                  "Unsupported: IrsRas with no underlying buffer");
        // One check after all the refusals is enough, as they share this destination of 3 x 2
        // single-byte pixels and a write by any of them would remain visible.
        EXPECT_EQ(dst->mem, std::vector<unsigned char>(6, Sentinel));
    }
}

// Both overloads are called, with and without the second handle, and have to give the same message
// and leave the 2 x 2 x 3 = 12 destination bytes untouched.
TEST(IrsRasDither, QuantizeAlwaysRefuses)
{
    auto src = Make(Irs::RGB16, 2, 2, 0);
    auto dst = Make(Irs::RGB, 2, 2);
    EXPECT_EQ(Thrown([&] { dst->ras().ditherQuantizeErrorProp(src->ras()); }),
              "Unsupported: quantization error-prop dither");
    EXPECT_EQ(Thrown([&] { dst->ras().ditherQuantizeErrorProp(src->ras(), src->ras()); }),
              "Unsupported: quantization error-prop dither");
    EXPECT_EQ(dst->mem, std::vector<unsigned char>(12, Sentinel));
}
