// Whole-factor reduction: each destination pixel gets the mean of its f x f
// source block (or, for the special form, the block's first pixel). Only
// pixels whose whole block lies inside the source are written.

#include "Irs/IrsRas.h"

#include "IrsRasScaleCommon.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace IrsScale_detail;

namespace {

// One component of one block: integers are the mean rounded to nearest with
// halves up, (sum + f^2/2) / f^2 with a 64-bit sum; doubles are summed in
// row-major order and multiplied by 1/f^2. For f = 2 this is
// (s00 + s10 + s01 + s11 + 2) >> 2 and (((s00 + s10) + s01) + s11 + 0.0) * 0.25.
template <IgcDataTypeId D, int F>
inline auto Mean(CPtr<D> s, std::ptrdiff_t ix, std::ptrdiff_t iy, int f, double inv)
{
    int const n = F ? F : f;
    if constexpr (D == IgcDtDoubleId) {
        double sum = s[0];
        for (int j = 0; j < n; ++j)
            for (int i = j == 0 ? 1 : 0; i < n; ++i)
                sum = sum + s[j * iy + i * ix];
        return (sum + 0.0) * inv;
    } else {
        uint64_t sum = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                sum += unsigned(s[j * iy + i * ix]);
        uint64_t const area = uint64_t(n) * uint64_t(n);
        if constexpr (F == 2)
            return unsigned((sum + 2) >> 2);
        else
            return unsigned((sum + area / 2) / area);
    }
}

// Every pixel of a w x h region from its block, f blocks apart: the block's
// mean, or with Special its first pixel.
template <IgcDataTypeId D, int N, int F, bool Special>
void BlockLoop(Ptr<D> d, IgcXY di, CPtr<D> s, IgcXY si, int64_t w, int64_t h, int f)
{
    int const n = F ? F : f;
    double const inv = F == 2 ? 0.25 : 1.0 / (double(n) * double(n));
    std::ptrdiff_t const sx = std::ptrdiff_t(si.x) * n, sy = std::ptrdiff_t(si.y) * n;
    std::ptrdiff_t const dSkip = std::ptrdiff_t(di.y) - std::ptrdiff_t(di.x) * w;
    std::ptrdiff_t const sSkip = sy - sx * w;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            for (int k = N - 1; k >= 0; --k) {
                if constexpr (Special)
                    d[k] = s[k];
                else
                    d[k] = Mean<D, F>(s + k, si.x, si.y, f, inv);
            }
            d += di.x;
            s += sx;
        }
        d += dSkip;
        s += sSkip;
    }
}

// f = 2 over 8-bit pixels that lie side by side in both rows (a tile's
// layout): each pair of source rows is summed down into 16 bits, then
// every sum with its neighbour N samples on and rounded (both loops the
// compiler widens), and the first N of every 2N results make the pixel.
// The sums and the rounding are Mean's, in another order.
template <int N>
void HalveRows8(IgcUChar* d, std::ptrdiff_t dy, IgcUChar const* s, std::ptrdiff_t sy, int64_t w, int64_t h)
{
    constexpr int64_t Chunk = 256;  // destination pixels per pass
    uint16_t col[2 * Chunk * N];
    IgcUChar mean[2 * Chunk * N];
    for (int64_t y = 0; y < h; ++y) {
        IgcUChar const* const s0 = s + 2 * y * sy;
        IgcUChar const* const s1 = s0 + sy;
        IgcUChar* const dr = d + y * dy;
        for (int64_t x0 = 0; x0 < w; x0 += Chunk) {
            int64_t const n = std::min(Chunk, w - x0);
            int64_t const m = 2 * n * N;
            IgcUChar const* const a = s0 + 2 * x0 * N;
            IgcUChar const* const b = s1 + 2 * x0 * N;
            for (int64_t i = 0; i < m; ++i)
                col[i] = uint16_t(a[i] + b[i]);
            for (int64_t i = 0; i < m - N; ++i)
                mean[i] = IgcUChar(unsigned(col[i] + col[i + N] + 2) >> 2);
            IgcUChar* const o = dr + x0 * N;
            int64_t x = 0;
            if constexpr (N == 3) {
                // Four bytes at a time, the fourth overwritten by the next pixel.
                for (; x + 1 < n; ++x)
                    std::memcpy(o + x * N, mean + 2 * x * N, 4);
            }
            for (; x < n; ++x)
                std::memcpy(o + x * N, mean + 2 * x * N, N);
        }
    }
}

// The loop over I and S that fits the destination's data type and
// component count.
template <bool Special>
void RunLoops(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, int f)
{
    OnPlanes(db, dr, sb, sr, false, [&](auto dtc, auto nc, auto d, IgcXY di, auto s, IgcXY si) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        constexpr int N = decltype(nc)::value;
        if constexpr (D == IgcDtBit8Id && !Special) {
            if (f == 2 && di.x == N && si.x == N && &db != &sb) {
                HalveRows8<N>(d, di.y, s, si.y, dr.width(), dr.height());
                return;
            }
        }
        if constexpr (Special)
            BlockLoop<D, N, 0, true>(d, di, s, si, dr.width(), dr.height(), f);
        else if (f == 2)
            BlockLoop<D, N, 2, false>(d, di, s, si, dr.width(), dr.height(), f);
        else
            BlockLoop<D, N, 0, false>(d, di, s, si, dr.width(), dr.height(), f);
    });
}

}  // namespace

void IrsRas::scaleDownFrom(IrsRasConst const& src, int factor) const
{
    if (factor < 2)
        ThrowLogicError("scaleDownFrom factor below 2", IGC_WHERE);
    IrsRas const dst = *this;  // holds the store for the call
    IrsRasConst const s = src;
    IrsBuf& db = Store(dst);
    IrsBuf const& sb = Store(s);
    CheckSameLayout(db, sb, "scaleDownFrom between different layouts");

    int64_t const f = factor;
    IgcRect const& D = dst.rect();
    IgcRect const& R = s.rect();
    // P: D scaled up and clipped to R; I: the pixels whose whole block lies
    // inside P (exact integer division, so no factor loses a block to
    // floating error).
    auto axis = [&](int64_t d0, int64_t d1, int64_t r0, int64_t r1, int64_t& i0, int64_t& i1) {
        int64_t const p0 = std::max(f * d0, r0);
        int64_t const p1 = std::max(std::min(f * d1, r1), p0);
        i0 = CeilDiv(p0, f);
        i1 = FloorDiv(p1, f);
        return i1 > i0;
    };
    int64_t ix0, ix1, iy0, iy1;
    if (!axis(D.mn().x, D.mx().x, R.mn().x, R.mx().x, ix0, ix1) ||
        !axis(D.mn().y, D.mx().y, R.mn().y, R.mx().y, iy0, iy1))
        return;
    IgcRect const I = IgcRect::FromCorners(IgcXY(int32_t(ix0), int32_t(iy0)), IgcXY(int32_t(ix1), int32_t(iy1)));
    IgcRect const S = IgcRect::FromCorners(IgcXY(int32_t(f * ix0), int32_t(f * iy0)),
                                           IgcXY(int32_t(f * ix1), int32_t(f * iy1)));

    if (IrsBuf::IsSolid(sb.valueCase())) {
        IrsRas di = dst;
        di.rect(I);
        di.fill(s.pixelValue(IgcUnitSquare(S.mn())));
        db.setHasContents();
        return;
    }
    AlphaStep(dst, I, s, S, [factor](IrsRas const& da, IrsRasConst const& sa) { da.scaleDownFrom(sa, factor); });
    RunLoops<false>(db, Moved(I, dst.offset()), sb, Moved(S, s.offset()), factor);
    db.setHasContents();
}

void IrsRas::scaleDownFromSpecial(IrsRasConst const& src, int factor)
{
    if (factor < 1)
        ThrowLogicError("scaleDownFromSpecial factor below 1", IGC_WHERE);
    IrsRas const dst = *this;
    IrsRasConst const s = src;
    IrsBuf const& db = Store(dst);
    IrsBuf const& sb = Store(s);
    CheckSameLayout(db, sb, "scaleDownFromSpecial between different layouts");

    int64_t const f = factor;
    IgcRect const& D = dst.rect();
    IgcRect const& R = s.rect();
    // Columns whose sample point f*x lies inside R.
    int64_t const x0 = std::max<int64_t>(D.mn().x, CeilDiv(R.mn().x, f));
    int64_t const x1 = std::min<int64_t>(D.mx().x - 1, FloorDiv(int64_t(R.mx().x) - 1, f)) + 1;
    int64_t const y0 = std::max<int64_t>(D.mn().y, CeilDiv(R.mn().y, f));
    int64_t const y1 = std::min<int64_t>(D.mx().y - 1, FloorDiv(int64_t(R.mx().y) - 1, f)) + 1;
    if (x1 <= x0 || y1 <= y0)
        return;
    IgcRect const I = IgcRect::FromCorners(IgcXY(int32_t(x0), int32_t(y0)), IgcXY(int32_t(x1), int32_t(y1)));
    IgcRect const S = IgcRect::FromCorners(IgcXY(int32_t(f * x0), int32_t(f * y0)),
                                           IgcXY(int32_t(f * (x1 - 1) + 1), int32_t(f * (y1 - 1) + 1)));
    RunLoops<true>(db, Moved(I, dst.offset()), sb, Moved(S, s.offset()), factor);
}
