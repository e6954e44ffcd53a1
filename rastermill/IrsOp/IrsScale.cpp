// Scaling by any factor: point sampling and separable Lanczos2.

#include "IrsOp/IrsScale.h"

#include "IrsOp/IrsScaleKernel.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcDda.h"
#include "Irs/IrsDerive.h"
#include "Irs/IrsLoopDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

using namespace IrsLoop_detail;

namespace {

// The loops read the source in the destination's layout.
void CheckLayout(IrsBuf const& d, IrsBuf const& s, bool alpha)
{
    bool const same = alpha ? d.alphaPixelType().datatype() == s.alphaPixelType().datatype() &&
                                  d.alphaNumComps() == s.alphaNumComps()
                            : d.datatype() == s.datatype() && d.numComps() == s.numComps();
    if (!same)
        Irs::ThrowLogicError("IrsScale between different layouts", IGC_WHERE);
}

// Whether a path has anything to do: empty rects do nothing, and a source
// its loops would read in the wrong layout is refused before any write.
bool Ready(IrsRasConst const& dst, IrsRasConst const& src, bool scaleAlpha)
{
    if (dst.rect().isEmpty() || src.rect().isEmpty())
        return false;
    CheckLayout(Store(dst), Store(src), false);
    if (scaleAlpha)
        CheckLayout(Store(dst), Store(src), true);
    return true;
}

// The source index of each of the n destination indices of a line: the
// line stepper from 0 to s - 1 in n - 1 steps.
std::vector<int> Indices(int s, int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    IgcDda dda;
    dda.init(0, s - 1, n - 1);
    for (int& i : v)
        i = dda.step();
    return v;
}

// One plane (colour, or the alpha plane seen as a raster) by point sampling.
void FastPlane(IrsBuf const& db, IrsBuf const& sb, IgcRect const& dr, IgcRect const& sr)
{
    int const W = int(dr.width()), H = int(dr.height());
    int const w = int(sr.width()), h = int(sr.height());
    OnPlanes(db, dr, sb, sr, false, [&](auto, auto nc, auto drow, IgcXY di, auto sorigin, IgcXY si) {
        constexpr int N = decltype(nc)::value;
        // The horizontal stepping is the same on every row: once, as sample
        // offsets.
        std::vector<int> const cols = Indices(w, W);
        std::vector<std::ptrdiff_t> xoff(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x)
            xoff[size_t(x)] = std::ptrdiff_t(cols[size_t(x)]) * si.x;
        IgcDda rows;
        rows.init(0, h - 1, H - 1);
        for (int y = 0; y < H; ++y) {
            auto const srow = sorigin + std::ptrdiff_t(rows.step()) * si.y;
            auto d = drow;
            for (int x = 0; x < W; ++x) {
                auto const s = srow + xoff[size_t(x)];
                for (int k = N - 1; k >= 0; --k)
                    d[k] = s[k];
                d += di.x;
            }
            drow += di.y;
        }
    });
}

}  // namespace

void IrsScale_Fast(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha)
{
    if (!Ready(dst, src, scaleAlpha))
        return;
    IrsBuf& db = Store(dst);
    IrsBuf const& sb = Store(src);
    FastPlane(db, sb, Moved(dst.rect(), dst.offset()), Moved(src.rect(), src.offset()));
    if (scaleAlpha) {
        IrsRas const da = dst.alphaBuf();
        IrsRasConst const sa = src.alphaBuf();
        FastPlane(Store(da), Store(sa), Moved(da.rect(), da.offset()), Moved(sa.rect(), sa.offset()));
    }
}

namespace {

bool Filtered(Irs::Map m) noexcept { return m == Irs::Normal8 || m == Irs::Normal16; }

// The fused multiply-adds of the two passes. Without the instruction set
// std::fma is a library call per tap; these are also built for processors
// with FMA and chosen at load time. A fused step rounds once either way, so
// the results do not depend on the choice. Not under ThreadSanitizer: the
// load-time choice runs before its runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define IRS_SCALE_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define IRS_SCALE_FMA_CLONES
#endif

IRS_SCALE_FMA_CLONES
void ApplyTaps(double* dst, double const* src, int const* first, double const* w, double const* wsum, int count,
               int n)
{
    for (int i = 0; i < count; ++i) {
        double const* s = src + first[i];
        double const* wt = w + std::ptrdiff_t(i) * n;
        double sum = 0.0;
        for (int t = 0; t < n; ++t)
            sum = std::fma(s[t], wt[t], sum);
        dst[i] = sum / wsum[i];
    }
}

IRS_SCALE_FMA_CLONES
void FmaRow(double* out, double const* row, double wt, int n)
{
    for (int x = 0; x < n; ++x)
        out[x] = std::fma(row[x], wt, out[x]);
}

// scaleConvolve_ with the weights of each output looked up once: they are
// the same for every row. Each output sums the same taps in the same order
// with the same fused steps, so the results are those of scaleConvolve_.
struct Taps {
    int n = 0;
    std::vector<int> first;
    std::vector<double> w, wsum;

    void build(IrsScale_Kernel const& k, int count)
    {
        n = k.nCoefs();
        first.resize(size_t(count));
        w.resize(size_t(count) * size_t(n));
        wsum.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            double const p = double(i) / k.factor;
            first[size_t(i)] = int(std::floor(p)) - k.kHalf();
            double ws = 0.0;
            for (int t = 0; t < n; ++t) {
                double const wt = k.tap(first[size_t(i)] + t, p);
                w[size_t(i) * size_t(n) + size_t(t)] = wt;
                ws = ws + wt;
            }
            wsum[size_t(i)] = ws;
        }
    }
    void apply(double* dst, double const* src) const
    {
        ApplyTaps(dst, src, first.data(), w.data(), wsum.data(), int(first.size()), n);
    }
};

// Working storage of the accurate path, once per call for every component.
struct Planes {
    int w, h, W, H, margin;
    Taps rowTaps;
    std::vector<double> lineStore;
    std::vector<double> p1, p2;
    double* line() noexcept { return lineStore.data() + margin; }
};

// The columns of P1 through vk into P2. Each column resampled on its own
// (scaleConvolve_ over a copy of the column with its margins) reads P1 a
// row apart per sample; the weights of an output row are the same for every
// column, so the pass goes row by row instead, each output accumulating its
// taps in the same order with the same fused steps, the margins being the
// first and last rows and the zero-weight leftmost tap the line's zero.
void VerticalPass(Planes& p, IrsScale_Kernel const& vk)
{
    int const kHalf = vk.kHalf(), n = vk.nCoefs();
    std::vector<double> w(static_cast<size_t>(n));
    std::vector<double const*> rows(static_cast<size_t>(n));
    std::vector<double> const zero(static_cast<size_t>(p.W), 0.0);
    for (int i = 0; i < p.H; ++i) {
        double const pos = double(i) / vk.factor;
        int const first = int(std::floor(pos)) - kHalf;
        double wsum = 0.0;
        for (int t = 0; t < n; ++t) {
            int const j = first + t;
            w[size_t(t)] = vk.tap(j, pos);
            wsum = wsum + w[size_t(t)];
            int const r = j <= -kHalf ? -1 : j < 0 ? 0 : j >= p.h ? p.h - 1 : j;
            rows[size_t(t)] = r < 0 ? zero.data() : p.p1.data() + std::ptrdiff_t(r) * p.W;
        }
        double* const out = p.p2.data() + std::ptrdiff_t(i) * p.W;
        for (int x = 0; x < p.W; ++x)
            out[x] = 0.0;
        for (int t = 0; t < n; ++t)
            FmaRow(out, rows[size_t(t)], w[size_t(t)], p.W);
        for (int x = 0; x < p.W; ++x)
            out[x] = out[x] / wsum;
    }
}

// Component k of the plane: rows through hk into P1, columns through vk into
// P2, then stored rounded.
template <IgcDataTypeId D>
void FilterComponent(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, int k, Planes& p,
                     IrsScale_Kernel const& hk, IrsScale_Kernel const& vk)
{
    constexpr double Max = D == IgcDtBit8Id ? 255.0 : 65535.0;
    double* const line = p.line();
    {
        IrsTAccessConst<D> sa;
        sa.access(&sb, sr, sr.mn());
        IgcXY const si = sa.incs();
        for (int y = 0; y < p.h; ++y) {
            auto s = sa.ptr() + std::ptrdiff_t(y) * si.y + k;
            for (int x = 0; x < p.w; ++x, s += si.x)
                line[x] = double(*s) / Max;
            scaleFixEdges_(line, p.w, hk.kHalf());
            p.rowTaps.apply(p.p1.data() + std::ptrdiff_t(y) * p.W, line);
        }
        sa.unaccess();
    }
    VerticalPass(p, vk);
    IrsTAccessR<D> da(true);
    da.access(&db, dr, dr.mn());
    IgcXY const di = da.incs();
    using S = std::remove_reference_t<decltype(*da.ptr())>;
    for (int y = 0; y < p.H; ++y) {
        auto d = da.ptr() + std::ptrdiff_t(y) * di.y + k;
        double const* v = p.p2.data() + std::ptrdiff_t(y) * p.W;
        for (int x = 0; x < p.W; ++x, d += di.x) {
            double const a = v[x];
            // NaN fails the first test and stores 0 with the negatives.
            *d = !(a > 0.0) ? S(0) : a >= 1.0 ? S(Max) : S(std::fma(a, Max, 0.5));
        }
    }
    da.unaccess();
}

void FilterPlane(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, int n, Irs::Map map,
                 Planes& p, IrsScale_Kernel const& hk, IrsScale_Kernel const& vk)
{
    if (!Filtered(map))
        return;
    for (int k = 0; k < n; ++k) {
        if (map == Irs::Normal8)
            FilterComponent<IgcDtBit8Id>(db, dr, sb, sr, k, p, hk, vk);
        else
            FilterComponent<IgcDtBit16Id>(db, dr, sb, sr, k, p, hk, vk);
    }
}

}  // namespace

void IrsScale_Accurate(IrsRas& dst, IrsRasConst const& src, bool scaleAlpha)
{
    // Premultiplication changes neither data type nor component count.
    if (!Ready(dst, src, scaleAlpha))
        return;
    IrsBuf& db = Store(dst);
    IrsRasConst const sc = IrsEnsurePremul(src, db.isPremul(), {});
    IrsBuf const& sb = Store(sc);
    int const n = sb.numComps();
    Planes p;
    p.w = int(sc.rect().width());
    p.h = int(sc.rect().height());
    p.W = int(dst.rect().width());
    p.H = int(dst.rect().height());
    IrsKernel_Key__ hkey, vkey;
    hkey.factor = double(p.W) / double(p.w);
    vkey.factor = double(p.H) / double(p.h);
    IrsScale_Kernel const& hk = *IrsScale_KernelCache::findCreate(hkey);
    IrsScale_Kernel const& vk = *IrsScale_KernelCache::findCreate(vkey);
    p.margin = hk.kHalf() > vk.kHalf() ? hk.kHalf() : vk.kHalf();
    // Zeroed: the leftmost tap, at -kHalf, is read with weight 0 and must be
    // finite.
    p.lineStore.assign(size_t(std::max(p.w, p.h)) + 2 * size_t(p.margin), 0.0);
    p.p1.assign(size_t(p.h) * size_t(p.W), 0.0);
    p.p2.assign(size_t(p.H) * size_t(p.W), 0.0);
    p.rowTaps.build(hk, p.W);

    Irs::Map const map = db.pixelType().map();
    FilterPlane(db, Moved(dst.rect(), dst.offset()), sb, Moved(sc.rect(), sc.offset()), n, map, p, hk, vk);
    if (scaleAlpha) {
        IrsRas const da = dst.alphaBuf();
        IrsRasConst const sa = sc.alphaBuf();
        FilterPlane(Store(da), Moved(da.rect(), da.offset()), Store(sa), Moved(sa.rect(), sa.offset()),
                    db.alphaNumComps(), db.alphaPixelType().map(), p, hk, vk);
    }
}

void IrsScale(IrsRas& dst, IrsRasConst const& src, bool fast)
{
    IrsRas d = dst;
    IrsRasConst s = src;
    if (d.rect().isEmpty() || s.rect().isEmpty())
        return;
    d.pos(IgcXY(0, 0));
    s.pos(IgcXY(0, 0));
    IrsBuf& db = Store(d);
    IrsBuf const& sb = Store(s);
    // Only 8- and 16-bit normal samples are filtered; the rest is sampled.
    bool const accurate = !fast && Filtered(db.pixelType().map());
    CheckLayout(db, sb, false);
    // A colour plane no loop reads is refused before the solid alpha below
    // is written.
    OnLoopDataType(db.datatype(), [](auto) {});
    OnComps(db.numComps(), [](auto) {});
    bool scaleAlpha = db.alphaEnabled();
    if (scaleAlpha && IrsBuf::IsSolid(sb.alphaValueCase())) {
        IrsBufSolid a;
        sb.alphaGet(IgcUnitSquare(s.rect().mn() + s.offset()), a);
        db.alphaFill(Moved(d.rect(), d.offset()), a);
        scaleAlpha = false;
    }
    if (accurate)
        IrsScale_Accurate(d, s, scaleAlpha);
    else
        IrsScale_Fast(d, s, scaleAlpha);
}

void IrsScale(IrsRas& dst, IrsRas const& src, bool fast)
{
    IrsRasConst const s = src;
    IrsScale(dst, s, fast);
}
