#pragma once
// The innermost loops of windowed affine resampling (Biquadric, Lanczos2,
// Lanczos3): one destination pixel as the weighted sum of its k x k source
// window, with one phase entry of the filter tables. One member per
// combination of component count n, kernel size k and value map, so that the
// caller's row loop inlines a fixed run of taps.
//
// Every member sums, per component c, over the taps t of the window in
// row-major order with weight entry w:
//   IgcMapNormal8  clamp(floor(sum kFracMul8[v_t][b_t] / 128), 0, 255)
//   IgcMapDS228    clamp(floor(sum kFracMul8[v_t][b_t] / 128), 28, 228)
//   IgcMapNormal16 s = fma-sum (v_t / 65535) w_t; 0 at s <= 0, 65535 at
//                  s >= 1, else trunc(s * 65535 + 0.5)
//   IgcMapDouble   fma-sum v_t w_t, unlimited (applyRun, a run per call)
// Increments count samples of the map, not bytes. Callers keep every tap
// inside the source; the kernels test no bounds.

#include "IgcMath/IgcMapTypeId.h"
#include "IgcMath/IgcPri.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsOpAffineLUTs.h"
#include "IrsOp/IrsXY_.h"

#include <cmath>
#include <cstdint>

template <int n, int k, class map>
struct IrsAffine_k_;

namespace IrsAffineKernel__ {

// The 8-bit maps: sums of the products v * (b - 127), divided by 128
// rounding down (no rounding term), limited to lo..hi. The products are those
// of kFracMul8, multiplied out: on present processors a multiply is cheaper
// than the table's load, and it leaves the sums free to vectorise.
template <int n, int k, int lo, int hi>
inline void Apply8(void* dstRef, void* srcRef, int xInc, int rowSkip, void const* weights) noexcept
{
    static_assert(n >= 1 && n <= 6 && (k == 3 || k == 4 || k == 6));
    unsigned char const* s = *static_cast<unsigned char const* const*>(srcRef);
    unsigned char const* w = static_cast<unsigned char const*>(weights);
    int32_t sum[n] = {};
#pragma GCC unroll 6
    for (int i = 0; i < k; ++i) {
#pragma GCC unroll 6
        for (int j = 0; j < k; ++j) {
            int32_t const b = int32_t(w[i * k + j]) - 127;
#pragma GCC unroll 6
            for (int c = 0; c < n; ++c)
                sum[c] += int32_t(s[c]) * b;
            s += j < k - 1 ? xInc : rowSkip;
        }
    }
    unsigned char* d = *static_cast<unsigned char* const*>(dstRef);
#pragma GCC unroll 6
    for (int c = 0; c < n; ++c) {
        int32_t const q = sum[c] >> 7;  // floor
        d[c] = (unsigned char)(q < lo ? lo : q > hi ? hi : q);
    }
}

// The sums over float weights in doubles for m components, each sample taken
// as value(sample), one fused step per tap in the order of the taps.
template <int m, int k, class S, class Value>
inline void RealSums(double (&sum)[m], S const* s, int xInc, int rowSkip, float const* w, Value value) noexcept
{
#pragma GCC unroll 6
    for (int i = 0; i < k; ++i) {
#pragma GCC unroll 6
        for (int j = 0; j < k; ++j) {
            double const wt = w[i * k + j];
#pragma GCC unroll 6
            for (int c = 0; c < m; ++c)
                sum[c] = std::fma(value(s[c]), wt, sum[c]);
            s += j < k - 1 ? xInc : rowSkip;
        }
    }
}

}  // namespace IrsAffineKernel__

template <int n, int k>
struct IrsAffine_k_<n, k, IgcMapNormal8> {
    static void apply_(void* dstRef, void* srcRef, int xInc, int rowSkip, void const* weights) noexcept
    {
        IrsAffineKernel__::Apply8<n, k, 0, 255>(dstRef, srcRef, xInc, rowSkip, weights);
    }
};

template <int n, int k>
struct IrsAffine_k_<n, k, IgcMapDS228> {
    static void apply_(void* dstRef, void* srcRef, int xInc, int rowSkip, void const* weights) noexcept
    {
        IrsAffineKernel__::Apply8<n, k, 28, 228>(dstRef, srcRef, xInc, rowSkip, weights);
    }
};

template <int n, int k>
struct IrsAffine_k_<n, k, IgcMapNormal16> {
    // In doubles over the float weights; 0 at or below 0 (and for NaN),
    // 65535 from 1 up, else the truncation of s * 65535 + 0.5.
    static void apply_(void* dstRef, void* srcRef, int xInc, int rowSkip, void const* weights) noexcept
    {
        static_assert(n >= 1 && n <= 6 && (k == 3 || k == 4 || k == 6));
        uint16_t const* s = *static_cast<uint16_t const* const*>(srcRef);
        float const* w = static_cast<float const*>(weights);
        double sum[n] = {};
        IrsAffineKernel__::RealSums<n, k>(sum, s, xInc, rowSkip, w, [](uint16_t v) { return v / 65535.0; });
        uint16_t* d = *static_cast<uint16_t* const*>(dstRef);
#pragma GCC unroll 6
        for (int c = 0; c < n; ++c) {
            double const v = sum[c];
            d[c] = !(v > 0) ? 0 : v >= 1 ? 65535 : uint16_t(std::fma(v, 65535.0, 0.5));
        }
    }
};

namespace IrsAffineKernel__ {

// Unlimited sums of doubles over a float entry for m components.
template <int m, int k>
inline void SumDouble(double* d, double const* s, int xInc, int rowSkip, float const* w) noexcept
{
    double sum[m] = {};
    RealSums<m, k>(sum, s, xInc, rowSkip, w, [](double v) { return v; });
#pragma GCC unroll 6
    for (int c = 0; c < m; ++c)
        d[c] = sum[c];
}

}  // namespace IrsAffineKernel__

template <int n, int k>
struct IrsAffine_k_<n, k, IgcMapDouble> {
    // count pixels from start (17-bit fixed point in the coordinates of
    // src's rect) by step, unlimited. alphaCount 0 leaves the alpha
    // destination alone; 1 or 3 sums that many alpha components (the
    // six-tap members take any other nonzero count as three).
    static void applyRun(void* dstRowRef, int dstXInc, void* alphaRowRef, int alphaXInc,
                         IrsXY_<IgcFixedPoint<17>> start, int count, IrsRasConst const& src,
                         IrsXY_<IgcFixedPoint<17>> step, int alphaCount, IrsKernelGroup const& group)
    {
        static_assert(n >= 1 && n <= 6 && (k == 3 || k == 4 || k == 6));
        int const alphas = alphaCount == 0 ? 0 : alphaCount == 1 ? 1 : k == 6 || alphaCount == 3 ? 3 : 0;
        IrsBuf const* buf = src.bufRawConst();
        IgcRect const r = IgcRect::FromCorners(src.rect().mn() + src.offset(), src.rect().mx() + src.offset());
        IrsTAccessConst<IgcDtDoubleId> ca;
        IrsTAccessConst<IgcDtDoubleId> aa(false, true);
        ca.access(buf, r, r.mn());
        if (alphaCount != 0)
            aa.access(buf, r, r.mn());
        IgcXY const ci = ca.incs(), ai = aa.incs();
        int const cSkip = ci.y - (k - 1) * ci.x, aSkip = ai.y - (k - 1) * ai.x;
        // In 64 bits: the rect's corner times 2^17 passes 32 bits beyond
        // 16384 pixels.
        int64_t x = int64_t(start.x.raw()) - int64_t(src.rect().mn().x) * 131072;
        int64_t y = int64_t(start.y.raw()) - int64_t(src.rect().mn().y) * 131072;
        double* d = *static_cast<double* const*>(dstRowRef);
        double* a = alphas ? *static_cast<double* const*>(alphaRowRef) : nullptr;
        for (int i = 0; i < count; ++i) {
            float const* w = group.kf + ((((y >> 10) & 127) * 128 + ((x >> 10) & 127)) * group.nCoefs);
            std::ptrdiff_t const tx = std::ptrdiff_t(x >> 17), ty = std::ptrdiff_t(y >> 17);
            IrsAffineKernel__::SumDouble<n, k>(d, ca.ptr() + ty * ci.y + tx * ci.x, ci.x, cSkip, w);
            if (alphas == 1)
                IrsAffineKernel__::SumDouble<1, k>(a, aa.ptr() + ty * ai.y + tx * ai.x, ai.x, aSkip, w);
            else if (alphas == 3)
                IrsAffineKernel__::SumDouble<3, k>(a, aa.ptr() + ty * ai.y + tx * ai.x, ai.x, aSkip, w);
            if (alphas)
                a += alphaXInc;
            x += step.x.raw();
            y += step.y.raw();
            d += dstXInc;
        }
        if (alphaCount != 0)
            aa.unaccess();
        ca.unaccess();
    }
};
