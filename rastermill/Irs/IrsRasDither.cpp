// Dithering onto a palette: the nearest entry per pixel, and Floyd-Steinberg
// error diffusion (every row left to right) through a 32x32x32 cache of
// nearest entries keyed by the top five bits of each component.

#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
        // The search is linear in the palette: remembered results, keyed by
        // the whole colour, give the same answers at a fraction of the cost.
        constexpr uint32_t Slots = 1u << 14;
        std::vector<int32_t> key(Slots, -1);
        std::vector<IgcUChar> found(Slots);
        for (int64_t y = 0; y < h; ++y) {
            IgcUChar* d = dst.ptr() + std::ptrdiff_t(y) * dy;
            IgcUChar const* s = sa.ptr() + std::ptrdiff_t(y) * sy;
            for (int64_t x = 0; x < w; ++x, d += dx, s += sx) {
                int32_t const c = int32_t(s[0]) << 16 | int32_t(s[1]) << 8 | int32_t(s[2]);
                uint32_t const slot = (uint32_t(c) * 2654435761u) >> 18;
                if (key[slot] != c) {
                    key[slot] = c;
                    found[slot] = IgcUChar(Nearest(j.palette, s[0], s[1], s[2]));
                }
                *d = found[slot];
            }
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
