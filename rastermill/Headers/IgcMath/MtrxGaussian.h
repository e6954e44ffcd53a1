#pragma once
// Separable smoothing primitives for the neighbourhood effects: box running
// sums along axis 0 of Mtrx arrays (constant time per sample whatever the
// box), and a recursive fourth-order Gaussian over packed interleaved pixels
// (constant time per sample whatever sigma).
//
// Both are reentrant: nothing is kept between calls.

#include "IgcMath/MtrxArray.h"

// Box sums of width count along axis 0 of one row: with in's row holding n
// elements from its first element, writes n - count + 1 sums (or sums divided
// by divisor, truncated toward zero) to out's row from its first element.
// Refused with IgcEx_LogicError: count outside 1..n, an out row too short,
// a zero divisor. A sum that does not fit an int throws IgcEx_Overflow.
template <class S>
void RunningSum1D(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count);
void RunningSum1D(Mtrx::Array<int> const& out, Mtrx::Array<int> const& in, int count, int divisor);

// RunningSum1D over every row (position on axes 1 and 2) of out, paired in
// iteration order with the rows of in, which must have at least as many.
template <class S>
void RunningSum(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count);
void RunningSum(Mtrx::Array<int> const& out, Mtrx::Array<int> const& in, int count, int divisor);

// The largest sigma GaussianIIR takes: far beyond any blur the engine
// offers, and keeps the margin an int.
inline constexpr double GaussianIIRSigmaLimit = 1.0e6;

// The margin M that GaussianIIR needs on each side of its result; a sigma
// that is negative, not finite or above GaussianIIRSigmaLimit is refused.
int GaussianIIRMargin(double sigma);

// Blurs a packed block of (width + 2M) x (height + 2M) pixels of `channels`
// interleaved samples (rows without gaps) into the packed width x height
// block at *destination: a causal plus anti-causal fourth-order recursion
// down the columns, then along the rows, each pass clamped to
// [0, largestValue] and truncated. Result pixel (x, y) is centred on source
// pixel (x + M, y + M). n, d, b are the causal numerator, denominator and
// start coefficients, nAnti, dAnti, bAnti the anti-causal ones, five each.
// More than 4 channels is refused with IgcEx_Unsupported; other unusable
// arguments with IgcEx_LogicError.
template <class T>
void GaussianIIR(T const* source, int width, int height, T** destination, double sigma, int channels,
                 int largestValue, double const* n, double const* nAnti, double const* d, double const* dAnti,
                 double const* b, double const* bAnti);

namespace MtrxGaussian_detail {
// Tests only: run GaussianIIR's portable kernel even where the AVX2 and FMA
// one could run, so that both are checked.
void ForcePortableKernel(bool on) noexcept;
}  // namespace MtrxGaussian_detail

extern template void RunningSum1D<unsigned char>(Mtrx::Array<int> const&, Mtrx::Array<unsigned char> const&, int);
extern template void RunningSum1D<unsigned short>(Mtrx::Array<int> const&, Mtrx::Array<unsigned short> const&, int);
extern template void RunningSum1D<int>(Mtrx::Array<int> const&, Mtrx::Array<int> const&, int);
extern template void RunningSum<unsigned char>(Mtrx::Array<int> const&, Mtrx::Array<unsigned char> const&, int);
extern template void RunningSum<unsigned short>(Mtrx::Array<int> const&, Mtrx::Array<unsigned short> const&, int);
extern template void RunningSum<int>(Mtrx::Array<int> const&, Mtrx::Array<int> const&, int);
extern template void GaussianIIR<unsigned char>(unsigned char const*, int, int, unsigned char**, double, int, int,
                                                double const*, double const*, double const*, double const*,
                                                double const*, double const*);
extern template void GaussianIIR<unsigned short>(unsigned short const*, int, int, unsigned short**, double, int, int,
                                                 double const*, double const*, double const*, double const*,
                                                 double const*, double const*);
