#pragma once
// The lane sweeps of GaussianIIR's blur, included by the units that compile
// it for one instruction set each.

#include "MtrxGaussianBlur.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace MtrxGaussian_detail {

template <class T>
inline T Quantise(double v, double largest)
{
    if (v > largest)
        v = largest;
    else if (!(v >= 0.0))  // also sends NaN to 0 rather than to an undefined conversion
        v = 0.0;
    return T(v);
}

// Lanes per strip: the causal values of a strip along the whole line stay in
// a buffer of L x Lanes doubles until the anti-causal sweep adds its own.
// 64 bytes of 8-bit samples make a source row of a strip one cache line.
constexpr int Lanes = 64;

// Positions ahead whose samples are fetched early: down a column the rows of
// a strip lie further apart than the hardware prefetchers follow.
constexpr int64_t Ahead = 12;

template <int Write, class T>
inline void Prefetch(T const* p, int nl) noexcept
{
    char const* c = reinterpret_cast<char const*>(p);
    for (size_t b = 0; b < nl * sizeof(T); b += 64)
        __builtin_prefetch(c + b, Write);
    __builtin_prefetch(c + nl * sizeof(T) - 1, Write);
}

// One position of one direction for every lane, from the fifth position on:
// x1..x4 and y1..y4 are the samples and values 1..4 positions before it (in
// the direction of the sweep). The recursion begins acc = 0, acc = acc + ...;
// the first addition only turns a -0 into +0, and the sign of a zero never
// reaches a nonzero value or a stored sample, so it is left out.
template <int NL>
__attribute__((always_inline)) inline void Step(int nlRun, double* __restrict y0, double const* __restrict y1,
                                                double const* __restrict y2, double const* __restrict y3,
                                                double const* __restrict y4, double const* __restrict x0,
                                                double const* __restrict x1, double const* __restrict x2,
                                                double const* __restrict x3, double const* __restrict x4,
                                                Direction const& c)
{
    int const nl = NL ? NL : nlRun;
    double const n0 = c.n[0], n1 = c.n[1], n2 = c.n[2], n3 = c.n[3], n4 = c.n[4];
    double const d1 = c.d[1], d2 = c.d[2], d3 = c.d[3], d4 = c.d[4], c0 = c.c0;
    for (int k = 0; k < nl; ++k) {
        double acc = std::fma(n0, x0[k], c0);
        acc = acc + std::fma(n1, x1[k], -(d1 * y1[k]));
        acc = acc + std::fma(n2, x2[k], -(d2 * y2[k]));
        acc = acc + std::fma(n3, x3[k], -(d3 * y3[k]));
        acc = acc + std::fma(n4, x4[k], -(d4 * y4[k]));
        y0[k] = acc;
    }
}

// The first four positions of a sweep (j < 4), as written: the samples
// before the start are taken as the first one, edge (its slot in the ring).
inline void StartStep(int nl, int64_t j, double* y0, double* const* y, double* const* x, double const* edge,
                      Direction const& c)
{
    for (int k = 0; k < nl; ++k) {
        double acc = 0.0;
        for (int64_t l = 0; l <= j; ++l) {
            double const p = c.d[l] * (l == 0 ? acc : y[l][k]);
            acc = acc + std::fma(c.n[l], x[l][k], -p);
        }
        for (int64_t l = j + 1; l <= 4; ++l)
            acc = std::fma(c.nb[l], edge[k], acc);
        y0[k] = acc;
    }
}

template <class T>
inline void Widen(int nl, T const* __restrict s, double* __restrict t)
{
    for (int k = 0; k < nl; ++k)
        t[k] = double(s[k]);
}

inline void Rotate(double** r) noexcept
{
    double* const oldest = r[4];
    r[4] = r[3];
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = oldest;
}

// Filters nl independent lanes (contiguous samples) along lines of L
// positions (xStride samples apart) and stores positions [o0, o0 + oc) of
// the sum of both directions at out (oStride samples apart). Per lane this
// is exactly the recursion of one line; lanes only share the loops, so that
// they vectorise. Each sample is widened to double once per sweep and kept
// in a ring of the last five. NL is nl when known at compile time, else 0.
template <class T, int NL>
inline void RunLanes(int nlRun, T const* x, ptrdiff_t xStride, int64_t L, int64_t o0, int64_t oc, T* out,
                     ptrdiff_t oStride, Direction const& cz, Direction const& ac, double largest, double* Y,
                     double* A, double* X)
{
    int const nl = NL ? NL : nlRun;
    double* xr[5] = {X, X + nl, X + 2 * nl, X + 3 * nl, X + 4 * nl};

    // Causal sweep: Y holds every position's values for the other sweep.
    for (int64_t j = 0; j < L; ++j) {
        if (j + Ahead < L)
            Prefetch<0>(x + (j + Ahead) * xStride, nl);
        Widen<T>(nl, x + j * xStride, xr[0]);
        double* const y0 = Y + j * nl;
        if (j < 4) {
            double* yr[5] = {y0, nullptr, nullptr, nullptr, nullptr};
            for (int64_t l = 1; l <= j; ++l)
                yr[l] = y0 - l * nl;
            StartStep(nl, j, y0, yr, xr, xr[j], cz);
        } else {
            Step<NL>(nl, y0, y0 - nl, y0 - 2 * nl, y0 - 3 * nl, y0 - 4 * nl, xr[0], xr[1], xr[2], xr[3], xr[4], cz);
        }
        Rotate(xr);
    }

    // Anti-causal sweep from the end, the mirror image; a[l] holds the
    // values l positions after the current one. Each position is summed and
    // stored as soon as it is known.
    double* a[5] = {A, A + nl, A + 2 * nl, A + 3 * nl, A + 4 * nl};
    for (int64_t jj = 0; jj < L; ++jj) {
        int64_t const q = L - 1 - jj;
        if (q >= Ahead)
            Prefetch<0>(x + (q - Ahead) * xStride, nl);
        if (q - Ahead >= o0 && q - Ahead < o0 + oc)
            Prefetch<1>(out + (q - Ahead - o0) * oStride, nl);
        Widen<T>(nl, x + q * xStride, xr[0]);
        if (jj < 4)
            StartStep(nl, jj, a[0], a, xr, xr[jj], ac);
        else
            Step<NL>(nl, a[0], a[1], a[2], a[3], a[4], xr[0], xr[1], xr[2], xr[3], xr[4], ac);
        if (q >= o0 && q < o0 + oc) {
            double const* __restrict yq = Y + q * nl;
            double const* __restrict aq = a[0];
            T* __restrict o = out + (q - o0) * oStride;
            for (int k = 0; k < nl; ++k)
                o[k] = Quantise<T>(yq[k] + aq[k], largest);
        }
        Rotate(xr);
        Rotate(a);
    }
}

// Full strips with the lane count fixed (64, or 63 for rows of 3 channels),
// the last one as it comes.
template <class T>
inline void RunStrip(int nl, T const* x, ptrdiff_t xStride, int64_t L, int64_t o0, int64_t oc, T* out,
                     ptrdiff_t oStride, Direction const& cz, Direction const& ac, double largest, double* Y,
                     double* A, double* X)
{
    if (nl == Lanes)
        RunLanes<T, Lanes>(nl, x, xStride, L, o0, oc, out, oStride, cz, ac, largest, Y, A, X);
    else if (nl == Lanes / 3 * 3)
        RunLanes<T, Lanes / 3 * 3>(nl, x, xStride, L, o0, oc, out, oStride, cz, ac, largest, Y, A, X);
    else
        RunLanes<T, 0>(nl, x, xStride, L, o0, oc, out, oStride, cz, ac, largest, Y, A, X);
}

// Copies count pixels of C samples, sStride and tStride samples apart. C is
// made a constant so that the copy of a pixel is not a call.
template <class T, int C>
inline void TurnC(T const* __restrict s, ptrdiff_t sStride, T* __restrict t, ptrdiff_t tStride, int64_t count)
{
    for (int64_t p = 0; p < count; ++p)
        for (int c = 0; c < C; ++c)
            t[p * tStride + c] = s[p * sStride + c];
}

template <class T>
inline void Turn(T const* s, ptrdiff_t sStride, T* t, ptrdiff_t tStride, int64_t count, int64_t C)
{
    switch (C) {
    case 1: TurnC<T, 1>(s, sStride, t, tStride, count); break;
    case 2: TurnC<T, 2>(s, sStride, t, tStride, count); break;
    case 3: TurnC<T, 3>(s, sStride, t, tStride, count); break;
    default: TurnC<T, 4>(s, sStride, t, tStride, count); break;
    }
}

template <class T>
inline void Blur(T const* src, T* dst, Job const& job)
{
    int64_t const W = job.width, H = job.height, C = job.channels, M = job.margin, h = M / 2;
    int64_t const srcStride = (W + 2 * M) * C;
    int64_t const midStride = (W + M) * C;
    int64_t const maxLine = (W > H ? W : H) + 2 * M;

    std::unique_ptr<T[]> const mid(new T[size_t((H + M) * midStride)]);
    std::unique_ptr<double[]> const Y(new double[size_t(maxLine * Lanes)]);
    std::unique_ptr<double[]> const A(new double[size_t(5 * Lanes)]);
    std::unique_ptr<double[]> const X(new double[size_t(5 * Lanes)]);

    // Columns: every sample of a source row segment is a lane of its own.
    int64_t const lanes = midStride;
    for (int64_t k0 = 0; k0 < lanes; k0 += Lanes) {
        int const nl = int(lanes - k0 < Lanes ? lanes - k0 : Lanes);
        RunStrip<T>(nl, src + h * C + k0, srcStride, H + 2 * M, h, H + M, mid.get() + k0, midStride, job.cz, job.ac,
                    job.largest, Y.get(), A.get(), X.get());
    }

    // Rows: a few rows at a time are turned so that their samples become
    // contiguous lanes, filtered, and turned back.
    int64_t const rowsPer = Lanes / C;
    int64_t const rowLen = W + M;
    std::unique_ptr<T[]> const in(new T[size_t(rowLen * rowsPer * C)]);
    std::unique_ptr<T[]> const res(new T[size_t(W * rowsPer * C)]);
    for (int64_t r0 = 0; r0 < H; r0 += rowsPer) {
        int64_t const rows = H - r0 < rowsPer ? H - r0 : rowsPer;
        int const nl = int(rows * C);
        for (int64_t rr = 0; rr < rows; ++rr)
            Turn<T>(mid.get() + (h + r0 + rr) * midStride, C, in.get() + rr * C, nl, rowLen, C);
        RunStrip<T>(nl, in.get(), nl, rowLen, h, W, res.get(), nl, job.cz, job.ac, job.largest, Y.get(), A.get(),
                    X.get());
        for (int64_t rr = 0; rr < rows; ++rr)
            Turn<T>(res.get() + rr * C, nl, dst + (r0 + rr) * W * C, C, W, C);
    }
}

}  // namespace MtrxGaussian_detail
