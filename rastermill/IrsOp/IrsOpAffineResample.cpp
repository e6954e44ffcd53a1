// The affine resampler: the destination is walked with a 17-bit fixed-point
// position stepped from three corner images, and every served combination of
// kernel size, value map and component count has its own row loop with the
// pixel step inlined.

#include "IrsOp/IrsOpAffine.h"

#include "IrsOp/IrsAffineKernels.h"
#include "IrsOp/IrsEdge.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace IrsLoop_detail;

namespace {

constexpr int64_t kOne = 131072;  // one source pixel in 17-bit fixed point

bool Fits32(int64_t v) noexcept
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A rounded fixed-point coordinate; far-off values saturate (and NaN gives
// 0) so that the range test below sees them instead of undefined behaviour.
int64_t Fixed(double v) noexcept
{
    double const r = IgcRound(v);
    constexpr double kLim = 4611686018427387904.0;  // 2^62
    if (!(r > -kLim))
        return v != v ? 0 : -int64_t(kLim);
    if (r >= kLim)
        return int64_t(kLim);
    return int64_t(r);
}

// ---- The per-pixel steps. s points at the first tap's first sample; xi and
// yi are the source pixel and row increments in samples, fx and fy the 7-bit
// phases.

template <class Map>
struct SampleOf;
template <>
struct SampleOf<IgcMapNormal8> {
    using T = IgcUChar;
    static constexpr IgcDataTypeId D = IgcDtBit8Id;
};
template <>
struct SampleOf<IgcMapDS228> {
    using T = IgcUChar;
    static constexpr IgcDataTypeId D = IgcDtBit8Id;
};
template <>
struct SampleOf<IgcMapNormal16> {
    using T = IgcUShort;
    static constexpr IgcDataTypeId D = IgcDtBit16Id;
};
template <>
struct SampleOf<IgcMapDouble> {
    using T = double;
    static constexpr IgcDataTypeId D = IgcDtDoubleId;
};

// The alpha plane keeps its own map: the matte of a DS228 colour is a plain
// 8-bit matte, so 0 and 255 must pass through unchanged.
template <class Map>
struct AlphaMapOf {
    using type = Map;
};
template <>
struct AlphaMapOf<IgcMapDS228> {
    using type = IgcMapNormal8;
};

template <class Map, int k>
struct Step;

// Nearest sample: the tap's samples as they are (the map does not matter).
template <class Map>
struct Step<Map, 1> {
    using T = typename SampleOf<Map>::T;
    template <int n>
    static void px(T* d, T const* s, std::ptrdiff_t, std::ptrdiff_t, unsigned, unsigned,
                   IrsKernelGroup const&) noexcept
    {
#pragma GCC unroll 6
        for (int c = 0; c < n; ++c)
            d[c] = s[c];
    }
};

// Bilinear with 7-bit weights adding up to 16384, the sums in the order of
// the taps (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1).
template <int lo, int hi>
struct Bilinear8 {
    template <int n>
    static void px(IgcUChar* d, IgcUChar const* s, std::ptrdiff_t xi, std::ptrdiff_t yi, unsigned fx, unsigned fy,
                   IrsKernelGroup const&) noexcept
    {
        int32_t const w0 = int32_t((128 - fx) * (128 - fy)), w1 = int32_t(fx * (128 - fy));
        int32_t const w2 = int32_t((128 - fx) * fy), w3 = int32_t(fx * fy);
#pragma GCC unroll 6
        for (int c = 0; c < n; ++c) {
            int32_t const S = s[c] * w0 + s[xi + c] * w1 + s[yi + c] * w2 + s[xi + yi + c] * w3;
            int32_t const q = (S + 8192) >> 14;
            d[c] = IgcUChar(q < lo ? lo : q > hi ? hi : q);
        }
    }
};
template <>
struct Step<IgcMapNormal8, 2> : Bilinear8<0, 255> {};
template <>
struct Step<IgcMapDS228, 2> : Bilinear8<28, 228> {};

template <>
struct Step<IgcMapNormal16, 2> {
    template <int n>
    static void px(IgcUShort* d, IgcUShort const* s, std::ptrdiff_t xi, std::ptrdiff_t yi, unsigned fx,
                   unsigned fy, IrsKernelGroup const&) noexcept
    {
        double const w0 = double((128 - fx) * (128 - fy)), w1 = double(fx * (128 - fy));
        double const w2 = double((128 - fx) * fy), w3 = double(fx * fy);
#pragma GCC unroll 6
        for (int c = 0; c < n; ++c) {
            double v = s[c] / 65535.0 * w0;
            v += s[xi + c] / 65535.0 * w1;
            v += s[yi + c] / 65535.0 * w2;
            v += s[xi + yi + c] / 65535.0 * w3;
            v *= 6.103515625e-05;
            d[c] = !(v > 0) ? 0 : v >= 1 ? 65535 : IgcUShort(v * 65535.0 + 0.5);
        }
    }
};

template <>
struct Step<IgcMapDouble, 2> {
    template <int n>
    static void px(double* d, double const* s, std::ptrdiff_t xi, std::ptrdiff_t yi, unsigned fx, unsigned fy,
                   IrsKernelGroup const&) noexcept
    {
        double const w0 = double((128 - fx) * (128 - fy)), w1 = double(fx * (128 - fy));
        double const w2 = double((128 - fx) * fy), w3 = double(fx * fy);
#pragma GCC unroll 6
        for (int c = 0; c < n; ++c) {
            double v = s[c] * w0;
            v += s[xi + c] * w1;
            v += s[yi + c] * w2;
            v += s[xi + yi + c] * w3;
            d[c] = v * 6.103515625e-05;
        }
    }
};

// The windowed kernels on the integer maps: one member of the kernel family
// per pixel, with the phase entry of the byte table (8-bit maps) or of the
// float table (16 bits).
template <class Map, int k>
struct Windowed {
    using T = typename SampleOf<Map>::T;
    template <int n>
    static void px(T* d, T const* s, std::ptrdiff_t xi, std::ptrdiff_t yi, unsigned fx, unsigned fy,
                   IrsKernelGroup const& g) noexcept
    {
        std::ptrdiff_t const entry = std::ptrdiff_t(fy * 128 + fx) * g.nCoefs;
        void const* w;
        if constexpr (SampleOf<Map>::D == IgcDtBit16Id)
            w = g.kf + entry;
        else
            w = g.ki + entry;
        IrsAffine_k_<n, k, Map>::apply_(&d, const_cast<T**>(&s), int(xi), int(yi - (k - 1) * xi), w);
    }
};
template <class Map>
struct Step<Map, 3> : Windowed<Map, 3> {};
template <class Map>
struct Step<Map, 4> : Windowed<Map, 4> {};
template <class Map>
struct Step<Map, 6> : Windowed<Map, 6> {};

// ---- One piece of the destination: the walk and what its rows read.
struct Piece {
    IrsBuf* db;               // working destination
    IgcRect dr;               // its pixels, buffer coordinates
    IrsRasConst const* src;   // covers every tap; positions count from origin
    int64_t qx, qy;           // position of the first pixel, relative to origin
    int32_t sxx, sxy;         // step x (per pixel)
    int32_t syx, syy;         // step y (per row)
    int alphaCount;           // 0, 1 or 3
    IrsKernelGroup const* group;
};

using RowLoop = void (*)(Piece const&);

// The fused multiply-adds of the 16-bit and double kernels: without the
// instruction set std::fma is a library call per tap, so the row loops are
// also built for processors with FMA and chosen at load time. A fused step
// rounds once either way: the results do not depend on the choice. Not under
// ThreadSanitizer, whose runtime is not ready when the choice is made.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define IRS_AFFINE_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define IRS_AFFINE_FMA_CLONES
#endif

// A piece's destination and source stores opened for its loop (colour, and
// alpha when it has an alpha plane) and closed when the loop is done; the
// walk's start in the source store's own coordinates.
template <IgcDataTypeId D>
struct PieceAccess {
    IrsTAccessR<D> da{true, false, false};
    IrsTAccessR<D> daa{true, false, true};
    IrsTAccessConst<D> sa{false, false};
    IrsTAccessConst<D> saa{false, true};
    int const a;
    int64_t const rx, ry;

    explicit PieceAccess(Piece const& p)
        : a(p.alphaCount), rx(p.qx - int64_t(p.src->rect().mn().x) * kOne),
          ry(p.qy - int64_t(p.src->rect().mn().y) * kOne)
    {
        IrsBuf const& sb = Store(*p.src);
        IgcRect const sr = Moved(p.src->rect(), p.src->offset());
        da.access(p.db, p.dr, p.dr.mn());
        if (a)
            daa.access(p.db, p.dr, p.dr.mn());
        sa.access(&sb, sr, sr.mn());
        if (a)
            saa.access(&sb, sr, sr.mn());
    }
    ~PieceAccess()
    {
        if (a)
            saa.unaccess();
        sa.unaccess();
        if (a)
            daa.unaccess();
        da.unaccess();
    }
    PieceAccess(PieceAccess const&) = delete;
    PieceAccess& operator=(PieceAccess const&) = delete;
};

// The loop of every path that steps one pixel at a time.
template <class Map, int k, int n>
inline __attribute__((always_inline)) void RowsBody(Piece const& p)
{
    using T = typename SampleOf<Map>::T;
    constexpr IgcDataTypeId D = SampleOf<Map>::D;
    using A = Step<typename AlphaMapOf<Map>::type, k>;
    IrsKernelGroup const& g = *p.group;
    int const a = p.alphaCount;
    PieceAccess<D> acc(p);
    IgcXY const di = acc.da.incs(), dai = acc.daa.incs(), si = acc.sa.incs(), sai = acc.saa.incs();
    T* drow = acc.da.ptr();
    T* arow = a ? acc.daa.ptr() : nullptr;
    T const* s0 = acc.sa.ptr();
    T const* as0 = a ? acc.saa.ptr() : nullptr;
    int64_t rx = acc.rx;
    int64_t ry = acc.ry;
    int const w = int(p.dr.width()), h = int(p.dr.height());
    for (int j = 0; j < h; ++j) {
        T* d = drow;
        T* ad = arow;
        int64_t x = rx, y = ry;
        for (int i = 0; i < w; ++i) {
            std::ptrdiff_t const ix = std::ptrdiff_t(x >> 17), iy = std::ptrdiff_t(y >> 17);
            unsigned const fx = unsigned(x >> 10) & 127, fy = unsigned(y >> 10) & 127;
            Step<Map, k>::template px<n>(d, s0 + iy * si.y + ix * si.x, si.x, si.y, fx, fy, g);
            if (a == 1)
                A::template px<1>(ad, as0 + iy * sai.y + ix * sai.x, sai.x, sai.y, fx, fy, g);
            else if (a == 3)
                A::template px<3>(ad, as0 + iy * sai.y + ix * sai.x, sai.x, sai.y, fx, fy, g);
            d += di.x;
            if (a)
                ad += dai.x;
            x += p.sxx;
            y += p.sxy;
        }
        rx += p.syx;
        ry += p.syy;
        drow += di.y;
        if (a)
            arow += dai.y;
    }
}

// The 8-bit bilinear rows of a walk along the axes (no shear, no turn), as
// the scaling of an image takes them: every pixel of a row shares its source
// rows and vertical phase, every pixel of a column its source column and
// horizontal phase. The sum of Bilinear8 factors exactly as
//   (128 - fy) * ((128 - fx) * s00 + fx * s10) + fy * ((128 - fx) * s01 + fx * s11)
// and each inner sum is at most 128 * 255, so every source row a block reads
// is resampled across once into 16-bit sums of the block's width, kept while
// the next destination row still reads it, and each destination row is then
// a blend of two such rows, contiguous and in vector registers; the integer
// sums, and so the bytes, are those of the per-pixel step. The rows are built
// for the baseline processor and for x86-64-v3 and chosen when the library
// loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define IRS_AFFINE_ROW_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define IRS_AFFINE_ROW_CLONES
#endif

// Destination columns per block: their offsets and phases are worked out once
// for every row of the block.
constexpr int kAxisBlock = 256;

// Set by a test to run the axis rows without the byte shuffle everywhere.
std::atomic<bool> PlainAxisRows_{false};

// The 8-bit rows below use the compiler's vector types and byte shuffles
// where it has them (in both clones: the shuffle of the baseline processor
// is slower, not different).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define IRS_AFFINE_VECTORS 1
using AxisBytes = IgcUChar __attribute__((vector_size(16)));
using AxisLanes = uint16_t __attribute__((vector_size(16)));
#endif

// The resampling across of one block: per sum t (pixel t / n, sample t % n)
// its left tap at soff[t] from the row's start and its phase sf[t]. With the
// vectors, eight sums come from one 16-byte load of the source row, a byte
// shuffle putting each sum's left and right tap side by side in a 16-bit
// lane: per group of eight the load's start, the taps' bytes within it and
// whether the group may use it (the taps fit, the load stays within the
// row).
template <int n>
struct AxisAcross {
    int32_t soff[kAxisBlock * n];
    uint16_t sf[kAxisBlock * n];
    int m = 0;
#if IRS_AFFINE_VECTORS
    static constexpr int kGroups = (kAxisBlock * n + 7) / 8;
    AxisBytes taps[kGroups];
    AxisLanes phase[kGroups];
    int32_t base[kGroups];
    bool fits[kGroups];
    bool shuffle = false;
#endif

    void plan(int64_t x0, int32_t sxx, int bw, std::ptrdiff_t rowLen) noexcept
    {
        m = bw * n;
        for (int i = 0; i < bw; ++i) {
            int64_t const x = x0 + int64_t(i) * sxx;
            for (int c = 0; c < n; ++c) {
                soff[i * n + c] = int32_t((x >> 17) * n + c);
                sf[i * n + c] = uint16_t(int32_t(x >> 10) & 127);
            }
        }
#if IRS_AFFINE_VECTORS
        shuffle = __builtin_cpu_supports("avx2") && !PlainAxisRows_.load(std::memory_order_relaxed);
        if (!shuffle)
            return;
        for (int g = 0; g * 8 < m; ++g) {
            int const t0 = g * 8, t1 = std::min(m, t0 + 8);
            int32_t lo = soff[t0], hi = soff[t0];
            for (int t = t0; t < t1; ++t) {
                lo = std::min(lo, soff[t]);
                hi = std::max(hi, soff[t]);
            }
            fits[g] = t1 - t0 == 8 && hi - lo + n < 16 && lo + 16 <= rowLen;
            base[g] = lo;
            for (int t = t0; t < t1; ++t) {
                taps[g][2 * (t - t0)] = IgcUChar(soff[t] - lo);
                taps[g][2 * (t - t0) + 1] = IgcUChar(soff[t] - lo + n);
                phase[g][t - t0] = sf[t];
            }
        }
#else
        (void)rowLen;
#endif
    }

    // One source row r into h: (128 - f) a + f b as 128 a + f (b - a), which
    // fits 16 bits.
    void row(int16_t* __restrict h, IgcUChar const* __restrict r) const noexcept
    {
#if IRS_AFFINE_VECTORS
        if (shuffle) {
            for (int g = 0; g * 8 < m; ++g) {
                if (fits[g]) {
                    AxisBytes v;
                    __builtin_memcpy(&v, r + base[g], 16);
                    AxisLanes const ab = AxisLanes(__builtin_shuffle(v, taps[g]));
                    AxisLanes const a = ab & 255, b = ab >> 8;
                    AxisLanes const s = (a << 7) + phase[g] * (b - a);
                    __builtin_memcpy(h + g * 8, &s, 16);
                } else {
                    for (int t = g * 8; t < std::min(m, g * 8 + 8); ++t)
                        h[t] = int16_t((r[soff[t]] << 7) + sf[t] * (r[soff[t] + n] - r[soff[t]]));
                }
            }
            return;
        }
#endif
        for (int t = 0; t < m; ++t)
            h[t] = int16_t((r[soff[t]] << 7) + sf[t] * (r[soff[t] + n] - r[soff[t]]));
    }
};

// One plane (colour or alpha) of an axis walk: samples n to a pixel in both
// the source (rows si apart, rowLen samples of each readable) and the
// destination (rows di apart).
template <int lo, int hi, int n>
IRS_AFFINE_ROW_CLONES void AxisPlane8(IgcUChar* drow, std::ptrdiff_t di, IgcUChar const* s0, std::ptrdiff_t si,
                                      std::ptrdiff_t rowLen, int64_t rx, int64_t ry, int32_t sxx, int32_t syy, int w,
                                      int h)
{
    static_assert(n >= 1 && n <= 6);
    AxisAcross<n> across;
    // Two rows resampled across, keyed by their source row.
    alignas(32) int16_t ring[2][kAxisBlock * n];
    for (int b0 = 0; b0 < w; b0 += kAxisBlock) {
        int const bw = std::min(kAxisBlock, w - b0), m = bw * n;
        across.plan(rx + int64_t(b0) * sxx, sxx, bw, rowLen);
        // The ring starts empty for every block.
        constexpr std::ptrdiff_t kNone = std::numeric_limits<std::ptrdiff_t>::min();
        std::ptrdiff_t key[2] = {kNone, kNone};
        auto row = [&](std::ptrdiff_t iy, std::ptrdiff_t keep) -> int16_t const* {
            if (key[0] == iy)
                return ring[0];
            if (key[1] == iy)
                return ring[1];
            int const slot = key[0] == keep ? 1 : 0;
            key[slot] = iy;
            across.row(ring[slot], s0 + iy * si);
            return ring[slot];
        };
        IgcUChar* dcol = drow + std::ptrdiff_t(b0) * n;
        int64_t y = ry;
        for (int j = 0; j < h; ++j, y += syy, dcol += di) {
            std::ptrdiff_t const iy = std::ptrdiff_t(y >> 17);
            int32_t const fy = int32_t(y >> 10) & 127, gy = 128 - fy;
            int16_t const* const h0 = row(iy, iy + 1);
            // A row of no weight is not read.
            int16_t const* const h1 = fy ? row(iy + 1, iy) : h0;
            for (int t = 0; t < m; ++t) {
                int32_t const r = (gy * h0[t] + fy * h1[t] + 8192) >> 14;
                // Sums of 8-bit samples by weights of 16384 round into
                // 0..255: only the DS228 range limits.
                if constexpr (lo == 0 && hi == 255)
                    dcol[t] = IgcUChar(r);
                else
                    dcol[t] = IgcUChar(r < lo ? lo : r > hi ? hi : r);
            }
        }
    }
}

template <int lo, int hi>
struct Bilinear8Bounds {
    static constexpr int kLo = lo, kHi = hi;
};
template <class Map>
struct Bounds8;
template <>
struct Bounds8<IgcMapNormal8> : Bilinear8Bounds<0, 255> {};
template <>
struct Bounds8<IgcMapDS228> : Bilinear8Bounds<28, 228> {};

// The axis rows of a piece when its layout allows them (interleaved
// samples); false leaves the piece to RowsBody.
template <class Map, int n>
bool AxisRows8(Piece const& p)
{
    if (p.sxy != 0 || p.syx != 0)
        return false;
    using A = Bounds8<typename AlphaMapOf<Map>::type>;
    int const a = p.alphaCount;
    PieceAccess<IgcDtBit8Id> acc(p);
    auto const &da = acc.da, &daa = acc.daa;
    auto const &sa = acc.sa, &saa = acc.saa;
    // The offsets within a source row are of 32 bits.
    bool const fits = da.incs().x == n && sa.incs().x == n && (!a || (daa.incs().x == a && saa.incs().x == a)) &&
                      int64_t(p.src->rect().width()) * 6 <= std::numeric_limits<int32_t>::max();
    if (fits) {
        int64_t const rx = acc.rx, ry = acc.ry;
        int const w = int(p.dr.width()), h = int(p.dr.height());
        std::ptrdiff_t const sw = std::ptrdiff_t(p.src->rect().width());
        AxisPlane8<Bounds8<Map>::kLo, Bounds8<Map>::kHi, n>(da.ptr(), da.incs().y, sa.ptr(), sa.incs().y, sw * n, rx,
                                                            ry, p.sxx, p.syy, w, h);
        if (a == 1)
            AxisPlane8<A::kLo, A::kHi, 1>(daa.ptr(), daa.incs().y, saa.ptr(), saa.incs().y, sw, rx, ry, p.sxx,
                                          p.syy, w, h);
        else if (a == 3)
            AxisPlane8<A::kLo, A::kHi, 3>(daa.ptr(), daa.incs().y, saa.ptr(), saa.incs().y, sw * 3, rx, ry, p.sxx,
                                          p.syy, w, h);
    }
    return fits;
}

#if IRS_AFFINE_VECTORS && defined(__SSE2__)
// m bytes from p (m at most 8) in the low bytes of a word, read by loads of
// their own sizes: a vector put together in memory would wait for its parts.
template <int m>
inline __attribute__((always_inline)) uint64_t Bytes8(IgcUChar const* p) noexcept
{
    uint64_t v = 0;
    if constexpr (m == 8) {
        __builtin_memcpy(&v, p, 8);
    } else {
        int o = 0;
        if constexpr ((m & 4) != 0) {
            uint32_t u;
            __builtin_memcpy(&u, p, 4);
            v = u;
            o = 4;
        }
        if constexpr ((m & 2) != 0) {
            uint16_t u;
            __builtin_memcpy(&u, p + o, 2);
            v |= uint64_t(u) << (8 * o);
            o += 2;
        }
        if constexpr ((m & 1) != 0)
            v |= uint64_t(p[o]) << (8 * o);
    }
    return v;
}

// m bytes from p (at most 16) in a vector, zeros after them.
template <int m>
inline __attribute__((always_inline)) __m128i Bytes16(IgcUChar const* p) noexcept
{
    if constexpr (m == 16)
        return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    else if constexpr (m > 8)
        return _mm_set_epi64x(int64_t(Bytes8<m - 8>(p + 8)), int64_t(Bytes8<8>(p)));
    else
        return _mm_set_epi64x(0, int64_t(Bytes8<m>(p)));
}
#endif

// One pixel of a windowed walk over interleaved samples: the window's
// columns n samples apart, its rows si apart.
template <int lo, int hi, int k, int n>
inline __attribute__((always_inline)) void WindowPx8(IgcUChar* d, IgcUChar const* s, std::ptrdiff_t si,
                                                     IgcUChar const* w) noexcept
{
#if IRS_AFFINE_VECTORS && defined(__SSE2__)
    // A window row's samples in the 16-bit lanes of vectors, each beside its
    // column's weight; two rows at a time multiplied and added into 32-bit
    // sums per window column and sample, then the columns of a sample added:
    // integer sums, in any order the same.
    constexpr int L = k * n, NV = (L + 15) / 16, NA = (L + 3) / 4;
    __m128i const zero = _mm_setzero_si128(), bias = _mm_set1_epi16(127);
    // The whole weight entry in one vector where it fits, else a row's.
    [[maybe_unused]] AxisBytes entry;
    if constexpr (k * k <= 16)
        entry = AxisBytes(Bytes16<k * k>(w));
    __m128i acc[NA];
#pragma GCC unroll 9
    for (int q = 0; q < NA; ++q)
        acc[q] = zero;
#pragma GCC unroll 3
    for (int i = 0; i < k; i += 2) {
#pragma GCC unroll 3
        for (int v = 0; v < NV; ++v) {
            __m128i sl[2], sh[2], wl[2], wh[2];
#pragma GCC unroll 2
            for (int e = 0; e < 2; ++e) {
                int const ii = i + e;
                if (ii >= k) {
                    sl[e] = sh[e] = wl[e] = wh[e] = zero;
                    continue;
                }
                __m128i r;
                if (v == 0)
                    r = Bytes16<(L < 16 ? L : 16)>(s + ii * si);
                else if (v == 1)
                    r = Bytes16<(L < 32 ? (L > 16 ? L - 16 : 1) : 16)>(s + ii * si + 16);
                else
                    r = Bytes16<(L > 32 ? L - 32 : 1)>(s + ii * si + 32);
                AxisBytes spread;
                AxisBytes from;
                if constexpr (k * k <= 16)
                    from = entry;
                else
                    from = AxisBytes(Bytes16<k>(w + ii * k));
#pragma GCC unroll 16
                for (int t = 0; t < 16; ++t) {
                    int const tt = v * 16 + t;
                    int const j = tt < L ? tt / n : 0;
                    spread[t] = IgcUChar(k * k <= 16 ? ii * k + j : j);
                }
                __m128i const wt = __m128i(__builtin_shuffle(from, spread));
                sl[e] = _mm_unpacklo_epi8(r, zero);
                sh[e] = _mm_unpackhi_epi8(r, zero);
                wl[e] = _mm_sub_epi16(_mm_unpacklo_epi8(wt, zero), bias);
                wh[e] = _mm_sub_epi16(_mm_unpackhi_epi8(wt, zero), bias);
            }
            int const q0 = v * 4;
            if (q0 < NA)
                acc[q0] = _mm_add_epi32(acc[q0], _mm_madd_epi16(_mm_unpacklo_epi16(sl[0], sl[1]),
                                                                _mm_unpacklo_epi16(wl[0], wl[1])));
            if (q0 + 1 < NA)
                acc[q0 + 1] = _mm_add_epi32(acc[q0 + 1], _mm_madd_epi16(_mm_unpackhi_epi16(sl[0], sl[1]),
                                                                        _mm_unpackhi_epi16(wl[0], wl[1])));
            if (q0 + 2 < NA)
                acc[q0 + 2] = _mm_add_epi32(acc[q0 + 2], _mm_madd_epi16(_mm_unpacklo_epi16(sh[0], sh[1]),
                                                                        _mm_unpacklo_epi16(wh[0], wh[1])));
            if (q0 + 3 < NA)
                acc[q0 + 3] = _mm_add_epi32(acc[q0 + 3], _mm_madd_epi16(_mm_unpackhi_epi16(sh[0], sh[1]),
                                                                        _mm_unpackhi_epi16(wh[0], wh[1])));
        }
    }
    alignas(16) int32_t cols[NA * 4];
    __builtin_memcpy(cols, acc, sizeof cols);
#pragma GCC unroll 6
    for (int c = 0; c < n; ++c) {
        int32_t sum = 0;
#pragma GCC unroll 6
        for (int j = 0; j < k; ++j)
            sum += cols[j * n + c];
        int32_t const q = sum >> 7;  // floor
        d[c] = IgcUChar(q < lo ? lo : q > hi ? hi : q);
    }
#else
    IrsAffineKernel__::Apply8<n, k, lo, hi>(&d, &s, n, int(si - (k - 1) * n), w);
#endif
}

// The walk of a per-pixel loop over interleaved planes (n samples a pixel,
// a in the alpha plane): px(d, s, ad, as, fx, fy) makes the pixel at d (and
// ad) from the taps that start at s (and as) with the phases fx and fy. The
// loops that call it are built for both processors; so is this, inlined.
template <int n, int a, class Px>
inline __attribute__((always_inline)) void InterleavedWalk8(Piece const& p, IgcUChar* drow, std::ptrdiff_t di,
                                                            IgcUChar* arow, std::ptrdiff_t dai, IgcUChar const* s0,
                                                            std::ptrdiff_t si, IgcUChar const* as0,
                                                            std::ptrdiff_t sai, int64_t rx, int64_t ry, Px const& px)
{
    int const w = int(p.dr.width()), h = int(p.dr.height());
    // Local: the byte stores could otherwise be the piece's steps.
    int32_t const sxx = p.sxx, sxy = p.sxy, syx = p.syx, syy = p.syy;
    for (int j = 0; j < h; ++j) {
        IgcUChar* d = drow;
        IgcUChar* ad = arow;
        int64_t x = rx, y = ry;
        for (int i = 0; i < w; ++i) {
            std::ptrdiff_t const ix = std::ptrdiff_t(x >> 17), iy = std::ptrdiff_t(y >> 17);
            unsigned const fx = unsigned(x >> 10) & 127, fy = unsigned(y >> 10) & 127;
            IgcUChar const* as = nullptr;
            if constexpr (a != 0)
                as = as0 + iy * sai + ix * a;
            px(d, s0 + iy * si + ix * n, ad, as, fx, fy);
            d += n;
            if constexpr (a != 0)
                ad += a;
            x += sxx;
            y += sxy;
        }
        rx += syx;
        ry += syy;
        drow += di;
        if constexpr (a != 0)
            arow += dai;
    }
}

// The 8-bit windowed rows of interleaved planes: a window row is k n
// contiguous bytes at constant offsets, the alpha plane's count is fixed
// per loop, and the loop is built for the baseline processor and x86-64-v3.
// The integer sums are those of the per-pixel step.
template <class Map, int k, int n, int a>
IRS_AFFINE_ROW_CLONES void Window8(Piece const& p, IgcUChar* drow, std::ptrdiff_t di, IgcUChar* arow,
                                   std::ptrdiff_t dai, IgcUChar const* s0, std::ptrdiff_t si,
                                   IgcUChar const* as0, std::ptrdiff_t sai, int64_t rx, int64_t ry)
{
    using A = Bounds8<typename AlphaMapOf<Map>::type>;
    IrsKernelGroup const& g = *p.group;
    InterleavedWalk8<n, a>(
        p, drow, di, arow, dai, s0, si, as0, sai, rx, ry,
        [&g, si, sai](IgcUChar* d, IgcUChar const* s, IgcUChar* ad, IgcUChar const* as, unsigned fx,
                      unsigned fy) __attribute__((always_inline)) {
            IgcUChar const* const wt = g.ki + std::ptrdiff_t(fy * 128 + fx) * g.nCoefs;
            WindowPx8<Bounds8<Map>::kLo, Bounds8<Map>::kHi, k, n>(d, s, si, wt);
            if constexpr (a != 0)
                WindowPx8<A::kLo, A::kHi, k, a>(ad, as, sai, wt);
            else
                (void)sai;  // without alpha the capture goes unused
        });
}

// Runs loop on a piece whose planes are interleaved (n samples a pixel in
// both stores, the alpha plane's 1 or 3 likewise), with the alpha count as a
// constant and the stores' rows; false (nothing run) leaves the piece to
// RowsBody.
template <int n, class Loop>
bool Interleaved8(Piece const& p, Loop&& loop)
{
    int const a = p.alphaCount;
    PieceAccess<IgcDtBit8Id> acc(p);
    auto const &da = acc.da, &daa = acc.daa;
    auto const &sa = acc.sa, &saa = acc.saa;
    bool const fits = da.incs().x == n && sa.incs().x == n &&
                      (!a || ((a == 1 || a == 3) && daa.incs().x == a && saa.incs().x == a));
    if (fits) {
        int64_t const rx = acc.rx, ry = acc.ry;
        if (a == 0)
            loop(std::integral_constant<int, 0>(), da.ptr(), da.incs().y, nullptr, 0, sa.ptr(), sa.incs().y,
                 nullptr, 0, rx, ry);
        else if (a == 1)
            loop(std::integral_constant<int, 1>(), da.ptr(), da.incs().y, daa.ptr(), daa.incs().y, sa.ptr(),
                 sa.incs().y, saa.ptr(), saa.incs().y, rx, ry);
        else
            loop(std::integral_constant<int, 3>(), da.ptr(), da.incs().y, daa.ptr(), daa.incs().y, sa.ptr(),
                 sa.incs().y, saa.ptr(), saa.incs().y, rx, ry);
    }
    return fits;
}

// The windowed rows of a piece when its planes are interleaved.
template <class Map, int k, int n>
bool WindowRows8(Piece const& p)
{
    return Interleaved8<n>(p, [&p](auto a, auto... rows) { Window8<Map, k, n, decltype(a)::value>(p, rows...); });
}

// Set by a test to step the 8-bit bilinear walks that leave the axes with
// the plain per-pixel step.
std::atomic<bool> PlainTurnedRows_{false};

#if IRS_AFFINE_VECTORS && defined(__SSE2__)
// The 16-bit weight pairs of a bilinear pixel: (w0, w2) for the left taps in
// 32-bit lane 0, (w1, w3) for the right in lane 1. With Y = (128 - fy) +
// fy 2^16 the pairs are (128 - fx) Y and fx Y: no half exceeds 16384, so
// nothing carries between them.
struct BilinearWeights8 {
    __m128i pair;
    BilinearWeights8(unsigned fx, unsigned fy) noexcept
    {
        uint32_t const y = 128 + fy * 65535;
        pair = _mm_cvtsi64_si128(int64_t(uint64_t((128 - fx) * y) | uint64_t(fx * y) << 32));
    }
};

// m bytes from p (2, 4, 6 or 8) in the low bytes of a vector, zeros after
// them: straight into the register, the last pair of six by a word insert.
template <int m>
inline __attribute__((always_inline)) __m128i TapBytes8(IgcUChar const* p) noexcept
{
    static_assert(m == 2 || m == 4 || m == 6 || m == 8);
    if constexpr (m == 8) {
        return _mm_loadl_epi64(reinterpret_cast<__m128i const*>(p));
    } else if constexpr (m == 2) {
        uint16_t u;
        __builtin_memcpy(&u, p, 2);
        return _mm_cvtsi32_si128(u);
    } else {
        uint32_t u;
        __builtin_memcpy(&u, p, 4);
        __m128i const v = _mm_cvtsi32_si128(int32_t(u));
        if constexpr (m == 4) {
            return v;
        } else {
            uint16_t t;
            __builtin_memcpy(&t, p + 4, 2);
            return _mm_insert_epi16(v, t, 2);
        }
    }
}

// One bilinear pixel of n interleaved samples (n at most 4): the 2n bytes of
// the tap row and of the row si below, each sample beside the one below it
// in a 32-bit lane, multiplied by its column's weight pair and added, so
// that lane c holds s00 w0 + s01 w2 + s10 w1 + s11 w3: the integer sum of
// Bilinear8, rounded and limited the same way.
template <int lo, int hi, int n>
inline __attribute__((always_inline)) void BilinearPx8(IgcUChar* d, IgcUChar const* s, std::ptrdiff_t si,
                                                       BilinearWeights8 const& w) noexcept
{
    static_assert(n >= 1 && n <= 4);
    __m128i const zero = _mm_setzero_si128();
    __m128i const pairs = _mm_unpacklo_epi8(TapBytes8<2 * n>(s), TapBytes8<2 * n>(s + si));
    __m128i const left = _mm_unpacklo_epi8(pairs, zero);
    __m128i sum;
    if constexpr (n == 1) {
        // One sample: its left and right pairs side by side, one product.
        __m128i const m = _mm_madd_epi16(left, w.pair);
        sum = _mm_add_epi32(m, _mm_srli_epi64(m, 32));
    } else {
        __m128i right;
        if constexpr (n == 4)
            right = _mm_unpackhi_epi8(pairs, zero);
        else
            right = _mm_unpacklo_epi8(_mm_srli_si128(pairs, 2 * n), zero);
        sum = _mm_add_epi32(_mm_madd_epi16(left, _mm_shuffle_epi32(w.pair, 0x00)),
                            _mm_madd_epi16(right, _mm_shuffle_epi32(w.pair, 0x55)));
    }
    __m128i q = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
    q = _mm_packs_epi32(q, q);
    // The sums round into 0..255, which the byte pack keeps.
    if constexpr (lo != 0 || hi != 255)
        q = _mm_min_epi16(_mm_max_epi16(q, _mm_set1_epi16(lo)), _mm_set1_epi16(hi));
    uint32_t const b = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    if constexpr (n == 4) {
        __builtin_memcpy(d, &b, 4);
    } else if constexpr (n >= 2) {
        uint16_t const b01 = uint16_t(b);
        __builtin_memcpy(d, &b01, 2);
        if constexpr (n == 3)
            d[2] = IgcUChar(b >> 16);
    } else {
        d[0] = IgcUChar(b);
    }
}

// The 8-bit bilinear rows of a turned or sheared walk over interleaved
// planes, pixel by pixel as RowsBody steps them, the weights shared by the
// colour and alpha taps.
template <class Map, int n, int a>
IRS_AFFINE_ROW_CLONES void Turned8(Piece const& p, IgcUChar* drow, std::ptrdiff_t di, IgcUChar* arow,
                                   std::ptrdiff_t dai, IgcUChar const* s0, std::ptrdiff_t si, IgcUChar const* as0,
                                   std::ptrdiff_t sai, int64_t rx, int64_t ry)
{
    using A = Bounds8<typename AlphaMapOf<Map>::type>;
    InterleavedWalk8<n, a>(
        p, drow, di, arow, dai, s0, si, as0, sai, rx, ry,
        [si, sai](IgcUChar* d, IgcUChar const* s, IgcUChar* ad, IgcUChar const* as, unsigned fx,
                  unsigned fy) __attribute__((always_inline)) {
            BilinearWeights8 const wt(fx, fy);
            BilinearPx8<Bounds8<Map>::kLo, Bounds8<Map>::kHi, n>(d, s, si, wt);
            if constexpr (a != 0)
                BilinearPx8<A::kLo, A::kHi, a>(ad, as, sai, wt);
        });
}

// The bilinear rows of a piece when its planes are interleaved.
template <class Map, int n>
bool TurnedRows8(Piece const& p)
{
    if (PlainTurnedRows_.load(std::memory_order_relaxed))
        return false;
    return Interleaved8<n>(p, [&p](auto a, auto... rows) { Turned8<Map, n, decltype(a)::value>(p, rows...); });
}
#endif

// The 8-bit bilinear rows (along the axes, else of up to four interleaved
// samples) and the windowed rows of interleaved planes have loops of their
// own; the other 8-bit loops gain nothing from the wider instruction sets.
template <class Map, int k, int n>
void Rows(Piece const& p)
{
    if constexpr (k == 2 && SampleOf<Map>::D == IgcDtBit8Id) {
        if (AxisRows8<Map, n>(p))
            return;
#if IRS_AFFINE_VECTORS && defined(__SSE2__)
        if constexpr (n <= 4) {
            if (TurnedRows8<Map, n>(p))
                return;
        }
#endif
    }
    if constexpr (k >= 3 && SampleOf<Map>::D == IgcDtBit8Id) {
        if (WindowRows8<Map, k, n>(p))
            return;
    }
    RowsBody<Map, k, n>(p);
}
template <class Map, int k, int n>
IRS_AFFINE_FMA_CLONES void RowsFma(Piece const& p)
{
    RowsBody<Map, k, n>(p);
}

// The windowed kernels on doubles: one run of the kernel family per row.
template <int k, int n>
IRS_AFFINE_FMA_CLONES __attribute__((flatten)) void RowsDouble(Piece const& p)
{
    int const a = p.alphaCount;
    IrsTAccessR<IgcDtDoubleId> da(true, false, false);
    IrsTAccessR<IgcDtDoubleId> daa(true, false, true);
    da.access(p.db, p.dr, p.dr.mn());
    if (a)
        daa.access(p.db, p.dr, p.dr.mn());
    IgcXY const di = da.incs(), dai = daa.incs();
    double* drow = da.ptr();
    double* arow = a ? daa.ptr() : nullptr;
    // The walk keeps every position of the piece within 32 bits.
    int64_t x = p.qx, y = p.qy;
    using FP = IgcFixedPoint<17>;
    IrsXY_<FP> const step{FP::Raw(p.sxx), FP::Raw(p.sxy)};
    int const w = int(p.dr.width()), h = int(p.dr.height());
    for (int j = 0; j < h; ++j) {
        IrsXY_<FP> const start{FP::Raw(int32_t(x)), FP::Raw(int32_t(y))};
        IrsAffine_k_<n, k, IgcMapDouble>::applyRun(&drow, di.x, &arow, dai.x, start, w, *p.src, step, a, *p.group);
        x += p.syx;
        y += p.syy;
        drow += di.y;
        if (a)
            arow += dai.y;
    }
    if (a)
        daa.unaccess();
    da.unaccess();
}

template <class Map, int k>
RowLoop ByComps(int n, char const* file, int line)
{
    constexpr bool run = k >= 3 && SampleOf<Map>::D == IgcDtDoubleId;
    constexpr bool fma = k >= 3 && SampleOf<Map>::D == IgcDtBit16Id;
    auto pick = [](auto nc) -> RowLoop {
        constexpr int N = decltype(nc)::value;
        if constexpr (run)
            return &RowsDouble<k, N>;
        else if constexpr (fma)
            return &RowsFma<Map, k, N>;
        else
            return &Rows<Map, k, N>;
    };
    switch (n) {
    case 1: return pick(std::integral_constant<int, 1>{});
    case 2: return pick(std::integral_constant<int, 2>{});
    case 3: return pick(std::integral_constant<int, 3>{});
    case 4: return pick(std::integral_constant<int, 4>{});
    case 5: return pick(std::integral_constant<int, 5>{});
    case 6: return pick(std::integral_constant<int, 6>{});
    default: Irs::ThrowUnsupported("Unexpected number of components", IgcWhere::CreateRaw(file, line));
    }
}

template <int k>
RowLoop ByMap(Irs::Map m, int n)
{
    char const* const where = "IrsSwitchMapNoIndNo124";
    switch (m) {
    case Irs::Normal8: return ByComps<IgcMapNormal8, k>(n, where, 60);
    case Irs::Normal16: return ByComps<IgcMapNormal16, k>(n, where, 60);
    case Irs::DS228: return ByComps<IgcMapDS228, k>(n, where, 60);
    case Irs::MapDouble: return ByComps<IgcMapDouble, k>(n, where, 60);
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw(where, 60));
    }
}

// The row loop of kernel size k for the working pixel type; refusals come
// before anything is opened.
RowLoop Choose(int k, IrsPixelType const& pt)
{
    int const n = pt.numComps();
    switch (k) {
    case 1: {
        char const* const where = "IrsSwitchDataTypeNo124";
        switch (pt.datatype()) {
        case IgcDtBit8Id: return ByComps<IgcMapNormal8, 1>(n, where, 60);
        case IgcDtBit16Id: return ByComps<IgcMapNormal16, 1>(n, where, 60);
        case IgcDtDoubleId: return ByComps<IgcMapDouble, 1>(n, where, 60);
        default: Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw(where, 60));
        }
    }
    case 2: return ByMap<2>(pt.map(), n);
    case 3: return ByMap<3>(pt.map(), n);
    case 4: return ByMap<4>(pt.map(), n);
    case 6: return ByMap<6>(pt.map(), n);
    default: Irs::ThrowUnsupported("Unexpected Irs::FilterId", IgcWhere::CreateRaw("IrsOpAffine", 90));
    }
}

// Along one axis of a padded source: the temporary's cells [t0, t1) stand
// for the source cells [a0, a1) clamped to [s0, s1). The cells filled by a
// straight copy start at j with length len and read from source cell from;
// the rest repeat the edge cells.
struct Span {
    int32_t j, len, from;
};

Span Cover(int32_t t0, int64_t a0, int64_t a1, int32_t s0, int32_t s1) noexcept
{
    int64_t const lo = std::max<int64_t>(a0, s0), hi = std::min<int64_t>(a1, s1);
    if (lo < hi)
        return {int32_t(t0 + (lo - a0)), int32_t(hi - lo), int32_t(lo)};
    // Wholly beyond one edge: every cell repeats that edge.
    return {t0, 1, a1 <= s0 ? s0 : s1 - 1};
}

// A raster over t (the frame of the positions) holding src's pixels for the
// source rect a = t + origin, positions clamped to src's rect.
IrsRasConst Padded(IrsRasConst const& src, IgcRect const& t, IgcXY origin, bool alpha)
{
    IrsBuf const& sb = Store(src);
    IrsRas tmp = IrsCreateNormal(IrsSpec(sb.pixelType(), t, src.scale()), alpha, false, {});
    IgcRect const& s = src.rect();
    Span const x = Cover(t.mn().x, int64_t(t.mn().x) + origin.x, int64_t(t.mx().x) + origin.x, s.mn().x, s.mx().x);
    Span const y = Cover(t.mn().y, int64_t(t.mn().y) + origin.y, int64_t(t.mx().y) + origin.y, s.mn().y, s.mx().y);
    IrsRasConst h = src;
    h.rect(IgcRect(IgcXY(x.from, y.from), IgcXY(x.from + x.len, y.from + y.len)));
    h.pos(IgcXY(x.j, y.j));
    tmp.copyFrom(h);
    int32_t const x1 = x.j + x.len, y1 = y.j + y.len;
    if (x.j > t.mn().x)
        IrsReplicateStrip(tmp, IgcRect(IgcXY(x.j, y.j), IgcXY(x.j + 1, y1)), t.mn().x - x.j, false);
    if (x1 < t.mx().x)
        IrsReplicateStrip(tmp, IgcRect(IgcXY(x1 - 1, y.j), IgcXY(x1, y1)), t.mx().x - x1, false);
    if (y.j > t.mn().y)
        IrsReplicateStrip(tmp, IgcRect(IgcXY(t.mn().x, y.j), IgcXY(t.mx().x, y.j + 1)), t.mn().y - y.j, true);
    if (y1 < t.mx().y)
        IrsReplicateStrip(tmp, IgcRect(IgcXY(t.mn().x, y1 - 1), IgcXY(t.mx().x, y1)), t.mx().y - y1, true);
    return tmp;
}

// One walk over part: the position of its first pixel and the steps, all
// relative to origin, with every pixel's position within 32 bits.
struct Walk {
    IgcRect part;
    IgcXY origin;
    int64_t qx, qy;
    int64_t sxx, sxy, syx, syy;
};

// A padded temporary larger than this many pixels, and than eight times the
// taps of the pixels it serves, is not made: the block is halved instead.
// Strong minification from a source that covers little of the walk would
// otherwise pad the whole walk's footprint.
constexpr int64_t kPadFloor = 256;

// Runs the pixels sub (inside w.part) of walk w. The tap range is that of
// sub's own corners; the positions and steps stay the walk's, so the result
// is the same however the pixels are grouped.
// What every block of one call shares: the source and, made on first need,
// the source padded by k pixels on every side.
struct Job {
    IrsBuf* db;
    IgcXY off;
    IrsRasConst const& src;
    int k;
    int alphaCount;
    IrsKernelGroup const& group;
    RowLoop loop;
    // Whether a padded copy of the whole source costs little beside the
    // call's own work (walks along the axes pad their edge strips instead).
    bool rimServes;
    IrsRasConst rim;
    // A source given as windows (IrsAffineWindows): rasters that tile the
    // rect `whole`; src is their copy into one raster, made on first need.
    IrsRasConst const* windows = nullptr;
    int windowCount = 0;
    IgcRect whole = IgcRect();
    IrsRasConst* wholeRas = nullptr;
};

// Along one axis: the whole-pixel move of a tap range [t0, t1) (source
// coordinates) lying wholly beyond an edge of [s0, s1) that brings it next
// to that edge. Its taps read the edge cell before and after.
int64_t Beside(int64_t t0, int64_t t1, int32_t s0, int32_t s1) noexcept
{
    if (t1 <= s0)
        return s0 - t1;
    if (t0 >= s1)
        return s1 - t0;
    return 0;
}

void RunBlock(Job& job, IgcRect const& sub, Walk const& w);

// Along one axis of a walk along the axes: the cells [i0, i1) of count whose
// taps (from position q by step, k of them, plus origin) lie inside [s0, s1).
// The positions are monotonic, so the cells form one run.
void InsideRun(int64_t q, int64_t step, int64_t count, int32_t origin, int k, int32_t s0, int32_t s1, int64_t& i0,
               int64_t& i1) noexcept
{
    i0 = count;
    i1 = count;
    for (int64_t i = 0; i < count; ++i) {
        int64_t const t = ((q + i * step) >> 17) + origin;
        bool const in = t >= s0 && t + k <= s1;
        if (in && i0 == count)
            i0 = i;
        if (!in && i0 != count) {
            i1 = i;
            return;
        }
    }
}

// A block of a walk along the axes whose taps leave the source: the part
// whose taps stay inside reads the source in place, and only the strips
// along the edges are padded, each by its own taps. False when no part
// stays inside.
bool Split(Job& job, IgcRect const& sub, Walk const& w, int64_t qx, int64_t qy)
{
    IgcRect const& sr = job.src.rect();
    int64_t ia, ib, ja, jb;
    InsideRun(qx, w.sxx, sub.width(), w.origin.x, job.k, sr.mn().x, sr.mx().x, ia, ib);
    InsideRun(qy, w.syy, sub.height(), w.origin.y, job.k, sr.mn().y, sr.mx().y, ja, jb);
    if (ia >= ib || ja >= jb)
        return false;
    int32_t const x0 = sub.mn().x, y0 = sub.mn().y;
    int32_t const xa = int32_t(x0 + ia), xb = int32_t(x0 + ib), ya = int32_t(y0 + ja), yb = int32_t(y0 + jb);
    IgcRect const parts[] = {
        IgcRect(IgcXY(xa, ya), IgcXY(xb, yb)),                  // inside
        IgcRect(sub.mn(), IgcXY(sub.mx().x, ya)),               // above
        IgcRect(IgcXY(x0, yb), sub.mx()),                       // below
        IgcRect(IgcXY(x0, ya), IgcXY(xa, yb)),                  // left
        IgcRect(IgcXY(xb, ya), IgcXY(sub.mx().x, yb)),          // right
    };
    for (IgcRect const& r : parts)
        if (!r.isEmpty())
            RunBlock(job, r, w);
    return true;
}

// The windows' pixels over the source rect t + origin, in a raster over t
// (the frame of the positions).
IrsRasConst Gathered(Job const& job, IgcRect const& t, IgcXY origin)
{
    IrsRasConst const& first = job.windows[0];
    IrsRas tmp = IrsCreateNormal(IrsSpec(Store(first).pixelType(), t, first.scale()), false, false, {});
    IgcRect const a = Moved(t, origin);
    for (int i = 0; i < job.windowCount; ++i) {
        IrsRasConst h = job.windows[i];
        IgcRect const o = Clip(h.rect(), a);
        if (o.isEmpty())
            continue;
        h.rect(o);
        h.pos(IgcXY(o.mn().x - origin.x, o.mn().y - origin.y));
        tmp.copyFrom(h);
    }
    return tmp;
}

// Along one axis of a walk along the axes: sub cut where its pixels' taps
// change sides of the source coordinate e (all before it, across it, all
// after it), each run resampled on its own. False when every pixel's taps
// fall on the same side.
bool SplitAt(Job& job, IgcRect const& sub, Walk const& w, int64_t qx, int64_t qy, bool alongX, int32_t e)
{
    int64_t const q = alongX ? qx : qy, step = alongX ? w.sxx : w.syy;
    int64_t const count = alongX ? sub.width() : sub.height();
    int32_t const origin = alongX ? w.origin.x : w.origin.y;
    auto side = [&](int64_t i) {
        int64_t const t0 = ((q + i * step) >> 17) + origin;
        return t0 + job.k <= e ? 0 : t0 >= e ? 2 : 1;
    };
    int64_t start = 0;
    int runs = 0;
    IgcRect parts[3];
    for (int64_t i = 1; i <= count; ++i)
        if (i == count || side(i) != side(start)) {
            int32_t const a = int32_t((alongX ? sub.mn().x : sub.mn().y) + start);
            int32_t const b = int32_t((alongX ? sub.mn().x : sub.mn().y) + i);
            if (runs < 3)
                parts[runs] = alongX ? IgcRect(IgcXY(a, sub.mn().y), IgcXY(b, sub.mx().y))
                                     : IgcRect(IgcXY(sub.mn().x, a), IgcXY(sub.mx().x, b));
            ++runs;
            start = i;
        }
    // The positions are monotonic: at most three runs.
    if (runs < 2 || runs > 3)
        return false;
    for (int r = 0; r < runs; ++r)
        RunBlock(job, parts[r], w);
    return true;
}

// A block whose taps lie inside the windows' rect: read in place from the
// window holding them all, else cut where the taps cross a window's edge,
// else from a copy of just its taps. The samples read are those of one
// raster holding the windows' pixels.
void WindowBlock(Job& job, IgcRect const& sub, Walk const& w, int64_t qx, int64_t qy, IgcRect const& taps,
                 IgcXY origin)
{
    IgcRect const t = Moved(taps, origin);
    IrsRasConst const* in = nullptr;
    for (int i = 0; i < job.windowCount && in == nullptr; ++i)
        if (job.windows[i].rect().includes(IgcUnitSquare(t.mn())))
            in = &job.windows[i];
    IrsRasConst s;
    if (in != nullptr && in->rect().includes(t) && !IrsBuf::IsSolid(Store(*in).valueCase())) {
        s = *in;
        s.rect(t);
        s.pos(taps.mn());
    } else {
        if (in != nullptr && w.sxy == 0 && w.syx == 0) {
            IgcRect const& r = in->rect();
            if (t.mx().x > r.mx().x && SplitAt(job, sub, w, qx, qy, true, r.mx().x))
                return;
            if (t.mx().y > r.mx().y && SplitAt(job, sub, w, qx, qy, false, r.mx().y))
                return;
        }
        s = Gathered(job, taps, origin);
    }
    Piece const p{job.db,
                  Moved(sub, job.off),
                  &s,
                  qx,
                  qy,
                  int32_t(w.sxx),
                  int32_t(w.sxy),
                  int32_t(w.syx),
                  int32_t(w.syy),
                  job.alphaCount,
                  &job.group};
    job.loop(p);
}

void RunBlock(Job& job, IgcRect const& sub, Walk const& w)
{
    IgcXY const off = job.off;
    IrsRasConst const& src = job.src;
    int const k = job.k, alphaCount = job.alphaCount;
    IrsBuf* const db = job.db;
    int64_t const i0 = int64_t(sub.mn().x) - w.part.mn().x, j0 = int64_t(sub.mn().y) - w.part.mn().y;
    int64_t const bw = sub.width(), bh = sub.height();
    int64_t const qx = w.qx + i0 * w.sxx + j0 * w.syx, qy = w.qy + i0 * w.sxy + j0 * w.syy;
    // The walk's extreme positions are those of its corners.
    int64_t lx = std::numeric_limits<int64_t>::max(), ly = lx;
    int64_t hx = std::numeric_limits<int64_t>::min(), hy = hx;
    for (int64_t i : {int64_t(0), bw - 1})
        for (int64_t j : {int64_t(0), bh - 1}) {
            int64_t const x = qx + i * w.sxx + j * w.syx, y = qy + i * w.sxy + j * w.syy;
            lx = std::min(lx, x);
            ly = std::min(ly, y);
            hx = std::max(hx, x);
            hy = std::max(hy, y);
        }

    // The exact tap range, in the frame of the positions and in source
    // coordinates.
    IgcRect const taps(IgcXY(int32_t(lx >> 17), int32_t(ly >> 17)),
                       IgcXY(int32_t((hx >> 17) + k), int32_t((hy >> 17) + k)));
    if (job.windowCount != 0) {
        if (job.whole.includes(Moved(taps, w.origin))) {
            WindowBlock(job, sub, w, qx, qy, taps, w.origin);
            return;
        }
        // Taps beyond the windows' rect read its edge, as they would read
        // one raster's.
        if (!job.wholeRas->hasBuf())
            *job.wholeRas = Gathered(job, job.whole, IgcXY(0, 0));
    }
    IgcRect const& sr = src.rect();
    IgcXY origin = w.origin;
    auto inside = [&](IgcRect const& r, int32_t margin) {
        return int64_t(taps.mn().x) + origin.x >= int64_t(r.mn().x) - margin &&
               int64_t(taps.mn().y) + origin.y >= int64_t(r.mn().y) - margin &&
               int64_t(taps.mx().x) + origin.x <= int64_t(r.mx().x) + margin &&
               int64_t(taps.mx().y) + origin.y <= int64_t(r.mx().y) + margin && !r.isEmpty();
    };
    bool const covered = inside(sr, 0);
    if (!covered && !sr.isEmpty() && w.sxy == 0 && w.syx == 0 && Split(job, sub, w, qx, qy))
        return;
    if (!covered && !sr.isEmpty()) {
        // Taps wholly beyond an edge read only that edge: moved next to it
        // they read the same cells with the same phases.
        int64_t const dx = Beside(int64_t(taps.mn().x) + origin.x, int64_t(taps.mx().x) + origin.x, sr.mn().x,
                                  sr.mx().x);
        int64_t const dy = Beside(int64_t(taps.mn().y) + origin.y, int64_t(taps.mx().y) + origin.y, sr.mn().y,
                                  sr.mx().y);
        if (Fits32(origin.x + dx) && Fits32(origin.y + dy))
            origin = IgcXY(int32_t(origin.x + dx), int32_t(origin.y + dy));
    }
    IrsRasConst s;
    if (covered) {
        s = src;
        s.rect(Moved(taps, origin));
        s.pos(taps.mn());
    } else if (job.rimServes && inside(sr, k) && (w.sxy != 0 || w.syx != 0)) {
        // Next to the source: the call's one padded copy serves.
        if (!job.rim.hasBuf()) {
            IgcRect const r(IgcXY(sr.mn().x - k, sr.mn().y - k), IgcXY(sr.mx().x + k, sr.mx().y + k));
            job.rim = Padded(src, r, IgcXY(0, 0), alphaCount != 0);
        }
        s = job.rim;
        s.rect(Moved(taps, origin));
        s.pos(taps.mn());
    } else {
        int64_t const pad = int64_t(taps.width()) * taps.height();
        if (pad > kPadFloor && pad > 8 * bw * bh * k * k && (bw > 1 || bh > 1)) {
            IgcRect a = sub, b = sub;
            if (bw >= bh) {
                int32_t const m = int32_t(sub.mn().x + bw / 2);
                a = IgcRect(sub.mn(), IgcXY(m, sub.mx().y));
                b = IgcRect(IgcXY(m, sub.mn().y), sub.mx());
            } else {
                int32_t const m = int32_t(sub.mn().y + bh / 2);
                a = IgcRect(sub.mn(), IgcXY(sub.mx().x, m));
                b = IgcRect(IgcXY(sub.mn().x, m), sub.mx());
            }
            RunBlock(job, a, w);
            RunBlock(job, b, w);
            return;
        }
        s = Padded(src, taps, origin, alphaCount != 0);
    }

    Piece const p{db,
                  Moved(sub, off),
                  &s,
                  qx,
                  qy,
                  int32_t(w.sxx),
                  int32_t(w.sxy),
                  int32_t(w.syx),
                  int32_t(w.syy),
                  alphaCount,
                  &job.group};
    job.loop(p);
}

// Resamples the part rect of the working destination (buffer db at offset
// off). Positions and steps are formed in 64 bits; a part whose walk leaves
// the signed 32-bit range is done as two halves, each with its own origin:
// across the columns when a step along a row leaves it, across the rows
// when a step down the columns does, else across the longer side.
void Resample(Job& job, IgcRect const& part, IgcMat3x2 const& inv)
{
    int const k = job.k;
    if (part.isEmpty())
        return;
    IgcRect rect = part;
    IgcMat3x2 inverse = inv;
    IgcMat3x2 fixed;
    IgcXY origin;
    IgcRect unused;
    IrsOpAffine::srcBnd(rect, inverse, k, fixed, origin, unused);
    IgcXY p0, p1, p2, p3;
    IrsOpAffine::getDstPoints(rect, p0, p1, p2, p3);
    IgcFXY const f0 = IgcFXY(p0) * fixed, f1 = IgcFXY(p1) * fixed, f2 = IgcFXY(p2) * fixed;
    int64_t const q0x = Fixed(f0.x), q0y = Fixed(f0.y);
    int64_t const w = rect.width(), h = rect.height();
    int64_t const sxx = (Fixed(f2.x) - q0x) / std::max<int64_t>(w - 1, 1);
    int64_t const sxy = (Fixed(f2.y) - q0y) / std::max<int64_t>(w - 1, 1);
    int64_t const syx = (Fixed(f1.x) - q0x) / std::max<int64_t>(h - 1, 1);
    int64_t const syy = (Fixed(f1.y) - q0y) / std::max<int64_t>(h - 1, 1);

    bool const rowSteps = Fits32(sxx) && Fits32(sxy), columnSteps = Fits32(syx) && Fits32(syy);
    bool inRange = Fits32(q0x) && Fits32(q0y) && rowSteps && columnSteps;
    if (inRange)
        for (int64_t i : {int64_t(0), w - 1})
            for (int64_t j : {int64_t(0), h - 1})
                inRange = inRange && Fits32(q0x + i * sxx + j * syx) && Fits32(q0y + i * sxy + j * syy);
    if (!inRange) {
        if (w > 1 || h > 1) {
            // A step that leaves the range does so in every piece of two or
            // more pixels along its axis: halving the other axis is wasted.
            bool const acrossColumns = !rowSteps ? true : !columnSteps ? false : w >= h;
            IgcRect a = part, b = part;
            if (acrossColumns) {
                int32_t const m = int32_t(part.mn().x + w / 2);
                a = IgcRect(part.mn(), IgcXY(m, part.mx().y));
                b = IgcRect(IgcXY(m, part.mn().y), part.mx());
            } else {
                int32_t const m = int32_t(part.mn().y + h / 2);
                a = IgcRect(part.mn(), IgcXY(part.mx().x, m));
                b = IgcRect(IgcXY(part.mn().x, m), part.mx());
            }
            Resample(job, a, inv);
            Resample(job, b, inv);
            return;
        }
        // One pixel whose image lies beyond 2^14 pixels of an origin that
        // itself saturated: far outside any raster, so its nearest source
        // pixels are edge pixels either way.
        Walk const far{part, origin, std::clamp<int64_t>(q0x, -(int64_t(1) << 30), int64_t(1) << 30),
                       std::clamp<int64_t>(q0y, -(int64_t(1) << 30), int64_t(1) << 30), 0, 0, 0, 0};
        RunBlock(job, part, far);
        return;
    }
    RunBlock(job, part, Walk{part, origin, q0x, q0y, sxx, sxy, syx, syy});
}

bool Narrow(IgcDataTypeId d) noexcept { return d == IgcDtBit1Id || d == IgcDtBit2Id || d == IgcDtBit4Id; }

}  // namespace

void IrsOpAffine::Test_PlainAxisRows(bool on) noexcept { PlainAxisRows_.store(on, std::memory_order_relaxed); }
void IrsOpAffine::Test_PlainTurnedRows(bool on) noexcept { PlainTurnedRows_.store(on, std::memory_order_relaxed); }

void IrsOpAffine::apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const&) const
{
    IrsBuf const& db0 = Store(dst);
    IrsBuf const& sb0 = Store(src);
    if (db0.pixelType() != sb0.pixelType() || db0.isIndexed())
        Irs::ThrowLogicError("Affine bad arguments", IgcWhere::CreateRaw("IrsOpAffine", 40));

    // Narrow pixel types are resampled in 8 bits.
    IrsRasConst s = src;
    IrsRas wd = dst;
    bool const narrow = Narrow(db0.datatype());
    if (narrow) {
        IrsPixelType const t8(db0.pixelType(), Irs::Normal8);
        IrsRas s8 = IrsCreateNormal(IrsSpec(t8, src.rect(), src.scale()), sb0.hasAlpha(), false, {});
        s8.convertFrom(src, Irs::DitherId(1));
        s = s8;
        wd = IrsCreateNormal(IrsSpec(t8, dst.rect(), dst.scale()), db0.hasAlpha(), false, {});
    }
    IrsBuf& db = Store(wd);
    IrsBuf const& sb = Store(s);
    IgcUnitSquare const first(s.rect().mn() + s.offset());

    // Alpha: resampled, filled with the source's one value, or left alone.
    int alphaCount = 0;
    bool fillAlpha = false;
    if (db.alphaEnabled()) {
        if (!sb.alphaEnabled() || IrsBuf::IsSolid(sb.alphaValueCase())) {
            fillAlpha = true;
        } else {
            alphaCount = sb.alphaNumComps();
            if (alphaCount != db.alphaNumComps() || sb.alphaPixelType().datatype() != db.alphaPixelType().datatype() ||
                sb.alphaPixelType().datatype() != sb.datatype() || (alphaCount != 1 && alphaCount != 3))
                Irs::ThrowLogicError("Affine bad arguments", IgcWhere::CreateRaw("IrsOpAffine", 40));
        }
    }
    bool const constant = alphaCount == 0 && IrsBuf::IsSolid(sb.valueCase());
    // A raster source without pixels has nothing to replicate.
    if (!constant && s.rect().isEmpty() && !wd.rect().isEmpty())
        Irs::ThrowLogicError("Affine source rect is empty", IgcWhere::CreateRaw("IrsOpAffine", 41));

    IgcRect const whole = Moved(wd.rect(), wd.offset());
    if (fillAlpha) {
        IrsBufSolid v;
        if (sb.alphaEnabled())
            sb.alphaGet(first, v);
        else
            v.setOne(db.alphaPixelType().map());
        db.alphaFill(whole, v);
    }

    if (constant) {
        IrsBufSolid v;
        sb.get(first, v);
        wd.fill(wd.rect(), v);
    } else {
        int const k = db0.datatype() == IgcDtBit1Id ? 1 : kernelSize();
        RowLoop const loop = Choose(k, db.pixelType());
        int64_t const work = int64_t(wd.rect().width()) * wd.rect().height() * k * k;
        bool const rimServes = int64_t(s.rect().width()) * s.rect().height() <= 16 * work + (int64_t(1) << 16);
        Job job{&db, wd.offset(), s, k, alphaCount, group(), loop, rimServes, {}};
        Resample(job, wd.rect(), inverse());
    }

    if (narrow)
        dst.convertFrom(wd, Irs::DitherId(1));
}

bool IrsAffineWindows(IrsRas const& dst, Irs::FilterId filter, IgcMat3x2 const& matrix,
                      std::vector<IrsRasConst> const& windows, IgcRect const& whole)
{
    if (windows.empty() || whole.isEmpty() || dst.rect().isEmpty())
        return false;
    IrsBuf const& db = Store(dst);
    // One loop serves them all: the destination's 8-bit type, no alpha plane
    // to resample, every window in the same type.
    if (db.datatype() != IgcDtBit8Id || db.isIndexed())
        return false;
    int64_t covered = 0;
    for (IrsRasConst const& r : windows) {
        if (!r.hasBuf() || Store(r).pixelType() != db.pixelType() ||
            Store(r).hasAlpha() || r.scale() != windows[0].scale() || !whole.includes(r.rect()))
            return false;
        covered += int64_t(r.rect().width()) * r.rect().height();
    }
    // Disjoint rects inside whole: they tile it when their areas add up.
    for (std::size_t i = 0; i < windows.size(); ++i)
        for (std::size_t j = i + 1; j < windows.size(); ++j)
            if (windows[i].rect().overlaps(windows[j].rect()))
                return false;
    if (covered != int64_t(whole.width()) * whole.height())
        return false;
    // A destination alpha plane takes the one value, as from any source
    // without alpha or opaque everywhere.
    if (db.alphaEnabled()) {
        IrsBufSolid v;
        v.setOne(db.alphaPixelType().map());
        Store(dst).alphaFill(Moved(dst.rect(), dst.offset()), v);
    }
    IrsOpAffine const op(filter, matrix);
    int const k = op.kernelSize();
    IrsRasConst wholeRas;
    Job job{const_cast<IrsBuf*>(&db), dst.offset(), wholeRas, k, 0, op.group(), Choose(k, db.pixelType()), false, {}};
    job.windows = windows.data();
    job.windowCount = int(windows.size());
    job.whole = whole;
    job.wholeRas = &wholeRas;
    Resample(job, dst.rect(), op.inverse());
    return true;
}

void IrsAffine(IrsRas const& dst, Irs::FilterId filter, IgcMat3x2 const& matrix, IrsRasConst const& src)
{
    IrsOpAffine const op(filter, matrix);
    op.apply2(dst, src, dst.rect());
}
