#pragma once
// The Lanczos filters of scaling by any factor: one kernel per (factor,
// order), sampled every 1/128 of a source pixel so that resampling needs no
// trigonometry, and a process-wide cache that computes each kernel once.
// Kernels are immutable once built and live until the process ends.

#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcPri.h"

#include <atomic>
#include <cstdint>

class IrsScale_Types {};

class IrsKernel_Key__ : public IrsScale_Types {
public:
    double factor = 1.0;  // destination length / source length on one axis
    int32_t lobes = 2;    // Lanczos order: 2 or 3

    // Factors compare exactly, without tolerance.
    bool operator==(IrsKernel_Key__ const& o) const noexcept { return lobes == o.lobes && factor == o.factor; }
    // u ^ (u << 5) ^ lobes, u the integer part of factor * 1024 (saturated
    // to 0 .. 2^32 - 1; NaN gives 0).
    unsigned int hash() const noexcept;
};

class IrsScale_Kernel : public IgcHashTNode<IrsScale_Kernel, IrsKernel_Key__>, public IrsKernel_Key__ {
public:
    // Refuses orders other than 2 and 3, and factors that are not positive
    // and finite or whose table would not fit 32-bit indexes
    // (IgcEx_Unsupported).
    IrsScale_Kernel(IrsKernel_Key__ const& key, double offset);
    ~IrsScale_Kernel() override;
    IrsScale_Kernel(IrsScale_Kernel const&) = delete;
    IrsScale_Kernel& operator=(IrsScale_Kernel const&) = delete;

    double kSize() const noexcept { return kSize_; }
    int kHalf() const noexcept { return kHalf_; }
    int nCoefs() const noexcept { return nCoefs_; }
    int kCentre() const noexcept { return kCentre_; }
    int kRealSize() const noexcept { return kRealSize_; }
    // The weight d/128 source pixels from the centre; 0.0 outside the table.
    double operator[](IgcFixedPoint<7> d) const noexcept { return at(d.raw()); }
    double at(int64_t d) const noexcept
    {
        int64_t const i = int64_t(kCentre_) + d;
        return i < 0 || i >= kRealSize_ ? 0.0 : coefs_[i];
    }
    // The weight of input j for an output at input position p, both in
    // 1/128 units truncated (128 j - (int)(128 p)); in 64 bits, since lines
    // past 2^24 inputs take them past the 32-bit range.
    double tap(int64_t j, double p) const noexcept { return at(128 * j - int64_t(p * 128.0)); }
    bool test_nearEqual(double a, double b, double tolerance) const noexcept
    {
        double const d = a - b;
        return (d < 0 ? -d : d) <= tolerance;
    }
    // Kernels in existence in the process (built, cached or not yet freed).
    static long Count() noexcept { return Count_.load(std::memory_order_relaxed); }

private:
    double kSize_;
    double* coefs_ = nullptr;
    int32_t kHalf_;
    int32_t nCoefs_;
    int32_t kCentre_;
    int32_t kRealSize_;

    static std::atomic<long> Count_;
};

class IrsScale_KernelCache {
public:
    // The cached kernel of the key, built (outside the lock) and inserted
    // when absent; of two racing builders the first to insert wins and the
    // other's kernel is destroyed. Never null; owned by the cache.
    static IrsScale_Kernel const* findCreate(IrsKernel_Key__ const& key);

    // Never destroyed, so the kernels stay reachable to the end.
    static IgcHashT<IrsScale_Kernel, IrsKernel_Key__>& Hash_L;
    // Does not nest: every lock takes the mutex.
    static IgcMutex_Static__ Lock_;
};

// count outputs, dstStride doubles apart, from the line src: output i sits at
// input position i / factor (no half-pixel shift); its taps run from
// floor(p) - kHalf for nCoefs inputs, weighted from the table and divided by
// the sum of the weights. src must be readable from -kHalf to
// length + kHalf - 2.
void scaleConvolve_(double* dst, int dstStride, int count, double* src, IrsScale_Kernel const& kernel);
// Positions -(pad - 1) .. -1 take line[0], n .. n + pad - 2 take line[n - 1].
void scaleFixEdges_(double* line, int n, int pad);
