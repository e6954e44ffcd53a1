// Dithering onto a palette: the nearest entry per pixel, and Floyd-Steinberg
// error diffusion (every row left to right) through a 32x32x32 cache of
// nearest entries keyed by the top five bits of each component.

#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char const* NearestMsg = "index nearest dither";
constexpr char const* ErrorPropMsg = "index error-prop dither";

// One colour table (the palette, or an indexed source's colour map), copied
// out of its raster as separate components so the search runs over plain
// arrays.
struct Table {
    std::vector<int> r, g, b;
    std::size_t size() const noexcept { return r.size(); }
};

IrsBuf const& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *b;
}

IgcRect Clip(IgcRect a, IgcRect const& b) noexcept
{
    a.intersect1D(b, IgcCoordIndex_X);
    a.intersect1D(b, IgcCoordIndex_Y);
    return a;
}

IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

// The entries of a table raster: its rect's first row from the left corner,
// as far as the store reaches (an access beyond the store would address
// memory that is not the store's).
Table ReadTable(IrsRasConst const& h, IrsBuf const& b)
{
    Table t;
    IgcRect const& r = h.rect();
    IgcXY const p = r.mn() + h.offset();
    IgcXY const dim = b.dim();
    if (r.isEmpty() || p.x < 0 || p.y < 0 || p.x >= dim.x || p.y >= dim.y)
        return t;
    int64_t const n = std::min<int64_t>(r.width(), int64_t(dim.x) - p.x);
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(&b, IgcRect::FromCorners(p, p + IgcXY(int32_t(n), 1)), p);
    IgcUChar const* s = acc.ptr();
    std::ptrdiff_t const xi = acc.incs().x;
    t.r.resize(std::size_t(n));
    t.g.resize(std::size_t(n));
    t.b.resize(std::size_t(n));
    for (int64_t k = 0; k < n; ++k, s += xi) {
        t.r[std::size_t(k)] = s[0];
        t.g[std::size_t(k)] = s[1];
        t.b[std::size_t(k)] = s[2];
    }
    acc.unaccess();
    return t;
}

bool EightBit(IrsPixelType const& t) noexcept { return t.datatype() == IgcDtBit8Id; }

// The nearest entry by squared RGB distance: a linear pass with early exits
// after the red and the green term; ties keep the lower index.
int Nearest(Table const& p, int r, int g, int b) noexcept
{
    int best = 198147;  // above 3 * 255^2
    int result = -1;
    int const n = int(p.size());
    int const* pr = p.r.data();
    int const* pg = p.g.data();
    int const* pb = p.b.data();
    for (int k = 0; k < n; ++k) {
        int d = (r - pr[k]) * (r - pr[k]);
        if (d >= best)
            continue;
        d += (g - pg[k]) * (g - pg[k]);
        if (d >= best)
            continue;
        d += (b - pb[k]) * (b - pb[k]);
        if (d < best) {
            best = d;
            result = k;
        }
    }
    return result;
}

// The index bytes Nearest gives, for many colours. The colour cube is cut
// into cells of 8 x 8 x 8 colours. The first time a colour falls in a cell,
// the cell lists the entries that can be nearest to some colour of it: an
// entry is left out when even its nearest point of the cell is farther than
// every point of the cell is from one other entry, so it is strictly
// farther than the nearest entry for every colour there and can be neither
// the answer nor a tie. A colour is then searched among the listed entries
// only; a cell that many colours fall in gets a table of all its 512 answers
// (most images meet each cell often, few meet it once). Lists keep index
// order and comparisons are strict, so ties keep the lower index as in the
// linear pass. Repeated colours are dropped first: a later copy never wins,
// and palettes padded with one colour would otherwise fill every list near
// that colour.
class Matcher {
public:
    explicit Matcher(Table const& p)
    {
        std::size_t const n = p.size();
        std::vector<uint64_t> byColour(n);
        for (std::size_t k = 0; k < n; ++k)
            byColour[k] = uint64_t(uint32_t(p.r[k]) << 16 | uint32_t(p.g[k]) << 8 | uint32_t(p.b[k])) << 32 | k;
        std::sort(byColour.begin(), byColour.end());
        std::vector<char> keep(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (i == 0 || byColour[i] >> 32 != byColour[i - 1] >> 32)
                keep[byColour[i] & 0xffffffffu] = 1;
        for (std::size_t k = 0; k < n; ++k)
            if (keep[k]) {
                er_.push_back(p.r[k]);
                eg_.push_back(p.g[k]);
                eb_.push_back(p.b[k]);
                ek_.push_back(int32_t(k));
            }
        near_.resize(er_.size());
        far_.resize(er_.size());
        state_.assign(NumCells, Unmet);
    }

    // The low byte of the index Nearest gives for (r, g, b), each 0 to 255.
    IgcUChar index(int r, int g, int b)
    {
        std::size_t const c = CellOf(r, g, b);
        std::size_t const at = std::size_t((r & Mask) << (2 * Shift) | (g & Mask) << Shift | (b & Mask));
        int const t = state_[c];
        if (t >= 0)
            return tables_[std::size_t(t) * CellSize + at];
        return untabled(c, at, r, g, b);
    }

private:
    static constexpr int Shift = 3;
    static constexpr int Side = 1 << Shift, Mask = Side - 1, CellSize = Side * Side * Side;
    static constexpr int Bits = 8 - Shift;
    static constexpr std::size_t NumCells = std::size_t(1) << (3 * Bits);
    static constexpr int TableAfter = 32;  // colours met in a cell before it gets a table
    static constexpr int16_t Unmet = -1;
    static constexpr int Far = 1 << 30;  // above every distance

    struct Cell {
        int32_t first, count;  // in the list arrays
    };

    static std::size_t CellOf(int r, int g, int b) noexcept
    {
        return std::size_t((r >> Shift) << (2 * Bits) | (g >> Shift) << Bits | (b >> Shift));
    }

    // The cell's least corner, per component.
    static int Corner(std::size_t c, int comp) noexcept
    {
        return (int(c >> ((2 - comp) * Bits)) & ((1 << Bits) - 1)) << Shift;
    }

    // Squared distances from v to the nearest and to the farthest of
    // lo .. lo + Side - 1.
    static int NearTerm(int v, int lo) noexcept
    {
        int const d = std::max(std::max(lo - v, v - (lo + Side - 1)), 0);
        return d * d;
    }
    static int FarTerm(int v, int lo) noexcept
    {
        int const d = std::max(v - lo, lo + Side - 1 - v);
        return d * d;
    }

    void list(std::size_t c)
    {
        Cell& cell = cells_[c];
        int const r0 = Corner(c, 0), g0 = Corner(c, 1), b0 = Corner(c, 2);
        std::size_t const n = er_.size();
        for (std::size_t k = 0; k < n; ++k) {
            near_[k] = NearTerm(er_[k], r0) + NearTerm(eg_[k], g0) + NearTerm(eb_[k], b0);
            far_[k] = FarTerm(er_[k], r0) + FarTerm(eg_[k], g0) + FarTerm(eb_[k], b0);
        }
        int bound = Far;
        for (std::size_t k = 0; k < n; ++k)
            bound = std::min(bound, far_[k]);
        cell.first = int32_t(lk_.size());
        for (std::size_t k = 0; k < n; ++k)
            if (near_[k] <= bound) {
                lr_.push_back(er_[k]);
                lg_.push_back(eg_[k]);
                lb_.push_back(eb_[k]);
                lk_.push_back(ek_[k]);
            }
        cell.count = int32_t(lk_.size()) - cell.first;
    }

    // Kept out of line, so the loop over pixels keeps its registers.
    [[gnu::noinline]] IgcUChar untabled(std::size_t c, std::size_t at, int r, int g, int b)
    {
        int const t = state_[c];
        if (t == Unmet)
            list(c);
        // Counts the colours met in the cell until a table pays.
        if (t > Unmet - TableAfter) {
            state_[c] = int16_t(t - 1);
            return IgcUChar(search(c, r, g, b));
        }
        return tables_[tabulate(c) + at];
    }

    int search(std::size_t c, int r, int g, int b)
    {
        Cell const cell = cells_[c];
        int32_t const* lr = lr_.data() + cell.first;
        int32_t const* lg = lg_.data() + cell.first;
        int32_t const* lb = lb_.data() + cell.first;
        int32_t const* lk = lk_.data() + cell.first;
        int best = Far;
        int result = -1;
        for (int32_t i = 0; i < cell.count; ++i) {
            int const d = (r - lr[i]) * (r - lr[i]) + (g - lg[i]) * (g - lg[i]) + (b - lb[i]) * (b - lb[i]);
            if (d < best) {
                best = d;
                result = lk[i];
            }
        }
        return result;
    }

    // Fills the cell's table, entry by entry over all its colours at once;
    // returns where it starts.
    std::size_t tabulate(std::size_t c)
    {
        Cell const cell = cells_[c];
        int const r0 = Corner(c, 0), g0 = Corner(c, 1), b0 = Corner(c, 2);
        int best[CellSize];
        int32_t found[CellSize];
        std::fill(best, best + CellSize, Far);
        std::fill(found, found + CellSize, 0);
        for (int32_t i = cell.first; i < cell.first + cell.count; ++i) {
            int const dr = r0 - lr_[std::size_t(i)], dg = g0 - lg_[std::size_t(i)], db = b0 - lb_[std::size_t(i)];
            int32_t const k = lk_[std::size_t(i)];
            for (int at = 0; at < CellSize; ++at) {
                int const x = dr + (at >> (2 * Shift)), y = dg + ((at >> Shift) & Mask), z = db + (at & Mask);
                int const d = x * x + y * y + z * z;
                bool const nearer = d < best[at];
                best[at] = nearer ? d : best[at];
                found[at] = nearer ? k : found[at];
            }
        }
        std::size_t const start = tables_.size();
        tables_.resize(start + CellSize);
        for (int at = 0; at < CellSize; ++at)
            tables_[start + std::size_t(at)] = IgcUChar(found[at]);
        state_[c] = int16_t(start / CellSize);
        return start;
    }

    std::vector<int32_t> er_, eg_, eb_, ek_;  // distinct colours, first index of each
    std::vector<int32_t> near_, far_;         // per distinct colour, for the cell being listed
    std::unique_ptr<Cell[]> cells_ = std::make_unique_for_overwrite<Cell[]>(NumCells);  // read once listed
    std::vector<int32_t> lr_, lg_, lb_, lk_;  // the cells' lists, one after another
    // Per cell: its table's number; or, before it has one, Unmet less the
    // number of colours met in it (listed once one is met).
    std::vector<int16_t> state_;
    std::vector<IgcUChar> tables_;
};

// Everything both index dithers check and read before writing a pixel.
struct Job {
    Table palette;
    Table srcMap;  // empty unless the source is indexed
    bool indexed = false;
    IrsBuf* dst = nullptr;
    IrsBuf const* src = nullptr;
    IgcRect area;  // handle coordinates; empty: nothing to write
    IgcXY dstOffset, srcOffset;

    // The colour a source pixel stands for. Indexes come from files: one
    // beyond the map stands for entry 0.
    void colour(IgcUChar const* s, int& r, int& g, int& b) const noexcept
    {
        if (indexed) {
            std::size_t i = s[0];
            if (i >= srcMap.size())
                i = 0;
            r = srcMap.r[i];
            g = srcMap.g[i];
            b = srcMap.b[i];
        } else {
            r = s[0];
            g = s[1];
            b = s[2];
        }
    }
};

Job Prepare(IrsBuf& dst, IgcRect const& dstRect, IgcXY dstOffset, IrsRasConst const& palette,
            IrsRasConst const& src, IrsRasConst const& srcCmap, char const* msg)
{
    IrsBuf const& pb = StoreOf(palette);
    IrsBuf const& sb = StoreOf(src);
    if (!EightBit(dst.pixelType()) || !EightBit(sb.pixelType()) || !EightBit(sb.pixelTypeX()) ||
        pb.pixelType() != Irs::RGB)
        Irs::ThrowUnsupported(msg, IGC_WHERE);
    Job j;
    j.indexed = sb.isIndexed();
    IrsBuf const* mb = nullptr;
    if (j.indexed) {
        mb = &StoreOf(srcCmap);
        // Three samples are read per entry.
        if (!EightBit(mb->pixelType()) || mb->pixelType().numComps() < 3)
            Irs::ThrowUnsupported(msg, IGC_WHERE);
    } else if (sb.pixelType().numComps() < 3) {
        // Three samples are read per pixel.
        Irs::ThrowUnsupported(msg, IGC_WHERE);
    }
    j.palette = ReadTable(palette, pb);
    if (j.indexed)
        j.srcMap = ReadTable(srcCmap, *mb);
    if (j.palette.size() == 0 || (j.indexed && j.srcMap.size() == 0))
        Irs::ThrowUnsupported(msg, IGC_WHERE);

    // Only pixels inside both stores are addressed.
    IgcRect a = Clip(dstRect, src.rect());
    a = Clip(a, Moved(dst.rdim(), IgcXY(0, 0) - dstOffset));
    a = Clip(a, Moved(sb.rdim(), IgcXY(0, 0) - src.offset()));
    j.area = a;
    j.dst = &dst;
    j.src = &sb;
    j.dstOffset = dstOffset;
    j.srcOffset = src.offset();
    return j;
}

// Per-component error sums. 64 bits: with a palette that does not span the
// source's colours the sums grow with every row, and 32 bits would overflow
// on tall rasters.
struct Err {
    int64_t r, g, b;
};

inline int Cell5(int64_t v) noexcept { return int(std::clamp<int64_t>(v, 0, 255)) >> 3; }

inline void Spread(int64_t e, int64_t& right, int64_t& belowLeft, int64_t& below, int64_t& belowRight) noexcept
{
    // C++ division rounds toward zero, as the weights are defined.
    int64_t const a = (e + 8) / 16;
    int64_t const b = (3 * e + 8) / 16;
    int64_t const c = (5 * e + 8) / 16;
    belowRight += a;
    belowLeft += b;
    below += c;
    right += e - (a + b + c);
}

}  // namespace

void IrsRas::ditherIndexNearest(IrsRasConst const& palette, IrsRasConst const& src, IrsRasConst const& srcCmap) const
{
    Job const j = Prepare(storeW_(), rect_, offset_, palette, src, srcCmap, NearestMsg);
    if (j.area.isEmpty())
        return;
    IgcRect const dArea = Moved(j.area, j.dstOffset);
    IgcRect const sArea = Moved(j.area, j.srcOffset);
    // Destination first: its write access may rasterize the store, which
    // must not wait on a read access of the same store.
    IrsTAccessR<IgcDtBit8Id> dst;
    dst.access(j.dst, dArea, dArea.mn());
    IrsTAccessConst<IgcDtBit8Id> sa;
    sa.access(j.src, sArea, sArea.mn());
    int64_t const w = j.area.width(), h = j.area.height();
    std::ptrdiff_t const dx = dst.incs().x, dy = dst.incs().y;
    std::ptrdiff_t const sx = sa.incs().x, sy = sa.incs().y;
    if (j.indexed) {
        // At most 256 colours: each entry of the source's map is searched once.
        std::vector<IgcUChar> byIndex(256);
        for (std::size_t i = 0; i < 256; ++i) {
            std::size_t const e = i < j.srcMap.size() ? i : 0;
            byIndex[i] = IgcUChar(Nearest(j.palette, j.srcMap.r[e], j.srcMap.g[e], j.srcMap.b[e]));
        }
        for (int64_t y = 0; y < h; ++y) {
            IgcUChar* d = dst.ptr() + std::ptrdiff_t(y) * dy;
            IgcUChar const* s = sa.ptr() + std::ptrdiff_t(y) * sy;
            for (int64_t x = 0; x < w; ++x, d += dx, s += sx)
                *d = byIndex[s[0]];
        }
    } else {
        Matcher m(j.palette);
        for (int64_t y = 0; y < h; ++y) {
            IgcUChar* d = dst.ptr() + std::ptrdiff_t(y) * dy;
            IgcUChar const* s = sa.ptr() + std::ptrdiff_t(y) * sy;
            for (int64_t x = 0; x < w; ++x, d += dx, s += sx)
                *d = m.index(s[0], s[1], s[2]);
        }
    }
    sa.unaccess();
    dst.unaccess();
}

void IrsRas::ditherIndexErrorProp(IrsRasConst const& palette, IrsRasConst const& src, IrsRasConst const& srcCmap) const
{
    Job const j = Prepare(storeW_(), rect_, offset_, palette, src, srcCmap, ErrorPropMsg);
    if (j.area.isEmpty())
        return;
    int64_t const w = j.area.width(), h = j.area.height();
    std::vector<Err> rowA(std::size_t(w + 2), Err{0, 0, 0});
    std::vector<Err> rowB(std::size_t(w + 2), Err{0, 0, 0});
    std::vector<int32_t> cache(32 * 32 * 32, -1);
    Err* cur = rowA.data();
    Err* next = rowB.data();

    IgcRect const dArea = Moved(j.area, j.dstOffset);
    IgcRect const sArea = Moved(j.area, j.srcOffset);
    IrsTAccessR<IgcDtBit8Id> dst;
    dst.access(j.dst, dArea, dArea.mn());
    IrsTAccessConst<IgcDtBit8Id> sa;
    sa.access(j.src, sArea, sArea.mn());
    std::ptrdiff_t const dx = dst.incs().x, dy = dst.incs().y;
    std::ptrdiff_t const sx = sa.incs().x, sy = sa.incs().y;

    // Loading swaps the rows (the old next becomes current) and fills the
    // new next with the plain colours of the row, when it exists.
    auto load = [&](int64_t row) {
        std::swap(cur, next);
        if (row >= h)
            return;
        next[0] = Err{0, 0, 0};
        next[w + 1] = Err{0, 0, 0};
        IgcUChar const* s = sa.ptr() + std::ptrdiff_t(row) * sy;
        for (int64_t i = 0; i < w; ++i, s += sx) {
            int r, g, b;
            j.colour(s, r, g, b);
            next[i + 1] = Err{r, g, b};
        }
    };

    Table const& p = j.palette;
    int64_t loaded = -1;
    for (int64_t y = 0; y < h; ++y) {
        while (loaded < y + 1)
            load(++loaded);
        IgcUChar* d = dst.ptr() + std::ptrdiff_t(y) * dy;
        for (int64_t i = 0; i < w; ++i, d += dx) {
            Err const v = cur[i + 1];
            int const cr = Cell5(v.r), cg = Cell5(v.g), cb = Cell5(v.b);
            int32_t& cell = cache[std::size_t((cr << 10) | (cg << 5) | cb)];
            if (cell < 0)
                cell = Nearest(p, 8 * cr + 4, 8 * cg + 4, 8 * cb + 4);
            std::size_t const k = std::size_t(cell);
            *d = IgcUChar(k);
            // The guards and, after the last row, the next row take errors
            // that are never read again.
            Spread(v.r - p.r[k], cur[i + 2].r, next[i].r, next[i + 1].r, next[i + 2].r);
            Spread(v.g - p.g[k], cur[i + 2].g, next[i].g, next[i + 1].g, next[i + 2].g);
            Spread(v.b - p.b[k], cur[i + 2].b, next[i].b, next[i + 1].b, next[i + 2].b);
        }
    }
    sa.unaccess();
    dst.unaccess();
}

void IrsRas::ditherQuantizeErrorProp(IrsRasConst const&) const
{
    ThrowUnsupported("quantization error-prop dither", IGC_WHERE);
}

void IrsRas::ditherQuantizeErrorProp(IrsRasConst const&, IrsRasConst const&) const
{
    ThrowUnsupported("quantization error-prop dither", IGC_WHERE);
}
