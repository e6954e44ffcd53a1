// Lanczos kernels of scaling, their cache, and the line resampler.

#include "IrsOp/IrsScaleKernel.h"

#include "Igc/IgcException.h"
#include "Irs/IrsTypes.h"

#include <cmath>
#include <limits>
#include <memory>

std::atomic<long> IrsScale_Kernel::Count_{0};

// The table is allocated with new and this code never deletes it, so static destruction leaves the
// cached kernels intact.
IgcHashT<IrsScale_Kernel, IrsKernel_Key__>& IrsScale_KernelCache::Hash_L =
    *new IgcHashT<IrsScale_Kernel, IrsKernel_Key__>();
constinit IgcMutex_Static__ IrsScale_KernelCache::Lock_;

unsigned int IrsKernel_Key__::hash() const noexcept
{
    // Quantised to steps of 1/1024. NaN and negative factors fail both tests and give 0, and large
    // ones are clamped, because converting an out-of-range double to an integer is undefined.
    // Factor 0.5 with 2 lobes gives u = 512 and a hash of 16898.
    double const v = factor * 1024.0;
    uint32_t u = 0;
    if (v >= 4294967295.0)
        u = 4294967295u;
    else if (v > 0.0)
        u = uint32_t(v);
    return u ^ (u << 5) ^ uint32_t(lobes);
}

IrsScale_Kernel::IrsScale_Kernel(IrsKernel_Key__ const& key, double offset) : IrsKernel_Key__(key)
{
    if (lobes != 2 && lobes != 3)
        Irs::ThrowUnsupported("IrsScale_Kernel order other than 2 or 3", IGC_WHERE);
    // Kernel width in source samples. Factor 0.5 with 2 lobes gives width 8, half 4, 8 taps and
    // 1024 entries, 128 per sample. A fractional half is rounded up, which stretches the kernel to
    // fit: factor 0.75 spans 3 samples each side, not 2.67.
    kSize_ = double(2 * lobes) / factor;
    // Tables of 2^31 entries or more (factors below about 2^-21) are refused,
    // as are factors that give no finite size. The test is on the rounded-up
    // half length, since that is what the table is made of.
    if (!(factor > 0.0) || !std::isfinite(factor) || !(std::ceil(kSize_ * 0.5) * 256.0 <= 2147483647.0))
        Irs::ThrowUnsupported("IrsScale_Kernel factor out of range", IGC_WHERE);
    kHalf_ = int32_t(std::ceil(kSize_ * 0.5));
    nCoefs_ = 2 * kHalf_;
    kCentre_ = kHalf_ * 128;
    kRealSize_ = kHalf_ * 256;
    std::unique_ptr<double[]> c(new double[size_t(kRealSize_)]);
    double const s = double(lobes) / double(kHalf_ * 128);
    double const pi = 3.14159265358979323846;
    double const support = double(lobes);
    for (int32_t k = -kCentre_; k < kCentre_; ++k) {
        double const x = offset == 0.0 ? double(k) * s : std::fma(double(k), s, -offset);
        double v;
        // The quotient below would be 0/0 here; its limit is 1.
        if (std::fabs(x) < 1e-10) {
            v = 1.0;
        } else if (std::fabs(x) >= support) {
            v = 0.0;
        } else {
            double const p = x * pi;
            // sinc(x) times the window sinc(x / lobes), so q is p divided by the lobe count.
            double const q = lobes == 2 ? p * 0.5 : p / 3.0;
            double const num = std::sin(p) * std::sin(q);
            double const den = p * q;
            v = num / den;
        }
        c[size_t(k + kCentre_)] = v;
    }
    coefs_ = c.release();
    Count_.fetch_add(1, std::memory_order_relaxed);
}

IrsScale_Kernel::~IrsScale_Kernel()
{
    delete[] coefs_;
    Count_.fetch_sub(1, std::memory_order_relaxed);
}

namespace {

class Hold {
public:
    explicit Hold(IgcMutex_Static__& m) noexcept : m_(m) { m_.lock(); }
    ~Hold() { m_.unlock(); }
    Hold(Hold const&) = delete;
    Hold& operator=(Hold const&) = delete;

private:
    IgcMutex_Static__& m_;
};

}  // namespace

// The table keeps ownership of the result, so callers must not delete it.
IrsScale_Kernel const* IrsScale_KernelCache::findCreate(IrsKernel_Key__ const& key)
{
    {
        Hold h(Lock_);
        if (IrsScale_Kernel const* k = Hash_L.find(key))
            return k;
    }
    // Built without the lock: small factors take long.
    std::unique_ptr<IrsScale_Kernel> made(new IrsScale_Kernel(key, 0.0));
    {
        Hold h(Lock_);
        if (IrsScale_Kernel const* k = Hash_L.find(key))
            return k;  // another thread won; ours goes at the end of scope
        // Inserted before release(), so an exception from the insertion still frees the kernel.
        Hash_L.hashIn_(made.get());
        return made.release();
    }
}

// Output i is centred on source position i / factor; at factor 0.5 with 2 lobes, output 3 reads
// samples 2 to 9. Samples before and after the line are read too, so src needs kHalf of margin on
// both sides.
void scaleConvolve_(double* dst, int dstStride, int count, double* src, IrsScale_Kernel const& kernel)
{
    int const kHalf = kernel.kHalf();
    int const n = kernel.nCoefs();
    double const factor = kernel.factor;
    for (int i = 0; i < count; ++i) {
        double const p = double(i) / factor;
        int const first = int(std::floor(p)) - kHalf;
        double sum = 0.0, wsum = 0.0;
        for (int j = first; j < first + n; ++j) {
            double const w = kernel.tap(j, p);
            sum = std::fma(src[j], w, sum);
            wsum = wsum + w;
        }
        // Sampled weights need not add up to 1; dividing by their sum keeps a constant line
        // constant.
        dst[std::ptrdiff_t(i) * dstStride] = sum / wsum;
    }
}

// Needs n >= 1. With pad 4 it fills line[-3] to line[-1] and line[n] to line[n + 2]; line[-4]
// stays as the caller set it.
void scaleFixEdges_(double* line, int n, int pad)
{
    for (int r = pad - 1; r >= 1; --r) {
        line[-r] = line[0];
        line[n - 1 + r] = line[n - 1];
    }
}
