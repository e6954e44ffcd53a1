#pragma once
// The tables of affine resampling: the 8-bit product table and, per filter,
// the two-dimensional weights by sub-pixel phase (128 phases per axis), once
// as bytes in 1/128 units (weight + 127; every entry adds up to exactly 128)
// and once as floats. Each table is built once per process, under its own
// once-lock, and is then read without a lock until the process ends.

#include "Irs/IrsTypes.h"

#include <cstdint>

// Handle of the product table: table[v][b] = v * (b - 127) for a sample v and
// a weight byte b, so that summing over a window gives 128 times the
// weighted sum. Copies are cheap.
class kFracMul8 {
public:
    using Row = int16_t const[256];

    kFracMul8() noexcept;
    // The table's address; it is complete before the first call.
    static Row* initArray_() noexcept;

    Row* table;
};

// The Lanczos kernels: 1 within 1e-10 of 0, 0 from the support (2 or 3)
// outward and for NaN.
double lanczos2(double x) noexcept;
double lanczos3(double x) noexcept;

// taps * phases samples of fn at i / 128 - taps / 2 (the step is 1/128
// whatever the phases); the caller deletes the array. An allocation failure
// raises IgcEx_LogicError.
double* iLanczos_1D(unsigned taps, unsigned phases, double (*fn)(double));
// One float entry of K * K weights for the phases (py, px), normalised to add
// up to 1: tap i at phase p uses samples[i * phases + phases - 1 - p].
void L_one_kernel(double* samples, float* entry, int py, int px, int K, int phases);
// One byte entry from a float entry: the rounding error is carried through
// the whole entry in row-major order so that the weights add up to exactly
// scale (else IgcEx_LogicError); the phases take no part.
void L_one_kerneli(unsigned char* entry, float* fentry, int py, int px, int K, int phases, int scale);

// The weight tables of one filter, entry (py, px) at (py * 128 + px) *
// nCoefs. The tables are static and shared by every group of the filter;
// FourierBox and Bilinear have none.
class IrsKernelGroup {
public:
    // FourierBox .. Lanczos3; any other filter raises IgcEx_Unsupported
    // "Unexpected Irs::FilterId".
    explicit IrsKernelGroup(Irs::FilterId f);

    static void calc_3(unsigned char** ki, float** kf);
    static void calc_4(unsigned char** ki, float** kf);
    static void calc_6(unsigned char** ki, float** kf);

    // Completed builds of the filter's tables in this process (0 or 1).
    static int BuildCount(Irs::FilterId f) noexcept;

    int nCoefs = 0;
    Irs::FilterId filter = Irs::NoFilterId;
    unsigned char const* ki = nullptr;
    float const* kf = nullptr;
};
