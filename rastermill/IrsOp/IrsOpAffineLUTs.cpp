/*
 * Supplies the weight tables of the 3, 4 and 6 tap kernels, one entry for each pair of 7-bit
 * phases, as floats and as bytes biased by 127. An IrsKernelGroup picks the table by filter; the
 * first request for a size builds it in static storage, and later groups share the same arrays.
 * Lanczos tables go from 1D samples to normalised float products and then to bytes, so the float
 * pass must run first. A separate product table is computed at compile time.
 */
#include "IrsOp/IrsOpAffineLUTs.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcNumeric.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr int kPhases = 128;
constexpr double kPi = 3.141592653589793;

// v * (b - 127) is what rounding (v / 255) * ((b - 127) / 128) * 32640 gives
// for every entry, so the table can be made by the compiler.
constexpr std::array<std::array<int16_t, 256>, 256> MakeProducts() noexcept
{
    // The extremes are 255 * 128 = 32640 and 255 * -127 = -32385, so every product fits int16_t.
    std::array<std::array<int16_t, 256>, 256> a{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 256; ++b)
            a[v][b] = int16_t(v * (b - 127));
    return a;
}
constexpr std::array<std::array<int16_t, 256>, 256> kProducts = MakeProducts();

// The entry for phases (px, py) starts at (py * 128 + px) * taps squared, the offset the resampler
// also computes; change both together.
unsigned char k3i_[kPhases * kPhases * 9];
float k3f_[kPhases * kPhases * 9];
unsigned char k4i_[kPhases * kPhases * 16];
float k4f_[kPhases * kPhases * 16];
unsigned char k6i_[kPhases * kPhases * 36];
float k6f_[kPhases * kPhases * 36];

std::atomic<int> Builds3_{0};
std::atomic<int> Builds4_{0};
std::atomic<int> Builds6_{0};

[[noreturn]] void Botched()
{
    Irs::ThrowLogicError("Botched math during LUT calculation", IGC_WHERE);
}

void BuildBiquadric()
{
    double w[3][kPhases];  // left, middle, right per phase
    for (int p = 0; p < kPhases; ++p) {
        // At p = 32, a is 0.25 and left and right start as 0.140625 and -0.015625. The negative
        // side is folded into the other, leaving 0.125, 0.875 and 0, which still add up to 1.
        double const a = p / 128.0;
        double left = 0.5 - 2 * a + 2.5 * a * a - a * a * a;
        double right = a * a * a - 0.5 * a * a;
        if (left < 0) {
            right = right + left;
            left = 0;
        }
        if (right < 0) {
            left = left + right;
            right = 0;
        }
        double const middle = 1 - left - right;
        for (double v : {left, middle, right})
            if (!(v >= 0 && v <= 1))
                Botched();
        w[0][p] = left;
        w[1][p] = middle;
        w[2][p] = right;
    }
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            float* f = k3f_ + (py * kPhases + px) * 9;
            unsigned char* b = k3i_ + (py * kPhases + px) * 9;
            double sum = 0;
            int qSum = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    if (i == 1 && j == 1)
                        continue;
                    double const v = w[j][px] * w[i][py];
                    sum += v;
                    f[i * 3 + j] = float(v);
                    // Quantises the stored float rather than v, so the byte table follows the
                    // float table.
                    int const q = int(IgcRound(128.0 * f[i * 3 + j]));
                    qSum += q;
                    b[i * 3 + j] = (unsigned char)(q + 127);
                }
            // The centre takes the remainder, so each entry adds up exactly.
            f[4] = float(1 - sum);
            // This is (128 - qSum) + 127. At phase (0, 0) three neighbours quantise to 32, so qSum
            // is 96 and the centre byte 159 stands for 32.
            b[4] = (unsigned char)(255 - qSum);
        }
}

void BuildLanczos(int K, double (*fn)(double), unsigned char* ki, float* kf)
{
    std::unique_ptr<double[]> samples(iLanczos_1D(unsigned(K), kPhases, fn));
    int const n = K * K;
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px)
            L_one_kernel(samples.get(), kf + (py * kPhases + px) * n, py, px, K, kPhases);
    // The integer pass reads only the finished float entries, so the samples can go.
    samples.reset();
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            int const e = (py * kPhases + px) * n;
            L_one_kerneli(ki + e, kf + e, py, px, K, kPhases, 128);
        }
}

}  // namespace

kFracMul8::kFracMul8() noexcept : table(initArray_()) {}

kFracMul8::Row* kFracMul8::initArray_() noexcept
{
    // Rules out padding, since the nested arrays are handed out as plain contiguous rows.
    static_assert(sizeof(kProducts) == 256 * 256 * sizeof(int16_t));
    return reinterpret_cast<Row*>(kProducts.data()->data());
}

double lanczos2(double x) noexcept
{
    // The formula is 0 / 0 at the origin, where its limit is 1.
    if (std::fabs(x) < 1e-10)
        return 1.0;
    if (!(std::fabs(x) < 2.0))
        return 0.0;
    double const u = kPi * x;
    return (std::sin(u) * std::sin(u * 0.5)) / (((u * kPi) * x) * 0.5);
}

double lanczos3(double x) noexcept
{
    if (std::fabs(x) < 1e-10)
        return 1.0;
    if (!(std::fabs(x) < 3.0))
        return 0.0;
    double const u = kPi * x;
    return (std::sin(u) * std::sin(u / 3)) / (((u * kPi) * x) / 3);
}

// Samples fn every 1/128 from -(taps / 2), so phases has to be 128 for each tap to span one pixel.
// The caller owns the array and frees it with delete[].
double* iLanczos_1D(unsigned taps, unsigned phases, double (*fn)(double))
{
    size_t const n = size_t(taps) * phases;
    double* s = new (std::nothrow) double[n];
    if (!s)
        Botched();
    double const half = double(taps / 2);
    for (size_t i = 0; i < n; ++i)
        s[i] = fn(double(i) * (1.0 / 128) - half);
    return s;
}

void L_one_kernel(double* samples, float* entry, int py, int px, int K, int phases)
{
    double prod[36];
    double sum = 0;
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
            // Phases run backwards through the samples: with K = 4, py = 127 reads offsets -2, -1,
            // 0 and 1, and py = 0 reads each 127/128 further on. A rising phase thus moves weight
            // towards the later taps.
            double const v = samples[i * phases + phases - 1 - py] * samples[j * phases + phases - 1 - px];
            prod[i * K + j] = v;
            sum += v;
        }
    // Dividing by the sum makes the weights add up to 1, which L_one_kerneli relies on.
    for (int k = 0; k < K * K; ++k)
        entry[k] = float(prod[k] / sum);
}

void L_one_kerneli(unsigned char* entry, float* fentry, int, int, int K, int, int scale)
{
    double e = 0;
    int qSum = 0;
    int q[36];
    for (int k = 0; k < K * K; ++k) {
        // Carries each rounding error into the next weight so the total stays exact: two weights
        // worth 0.32 steps each become 0 and then 1, since 0.64 rounds up, with -0.36 carried on.
        double const t = double(fentry[k]) + e;
        q[k] = int(IgcRound(t * scale));
        e = t - double(q[k]) / scale;
        qSum += q[k];
    }
    if (qSum != scale)
        Botched();
    for (int k = 0; k < K * K; ++k) {
        // A biased byte holds -127 to 128. This limit comes after the sum check, which sees the
        // unlimited values.
        int const v = q[k] < -127 ? -127 : q[k] > 128 ? 128 : q[k];
        entry[k] = (unsigned char)(v + 127);
    }
}

IrsKernelGroup::IrsKernelGroup(Irs::FilterId f)
{
    // Depends on the enum order: every supported filter must lie between these two.
    if (f < Irs::FourierBox || f > Irs::Lanczos3)
        Irs::ThrowUnsupported("Unexpected Irs::FilterId", IGC_WHERE);
    int const k = Irs::SizeOf(f);
    nCoefs = k * k;
    filter = f;
    unsigned char* i = nullptr;
    float* fl = nullptr;
    if (f == Irs::Biquadric)
        calc_3(&i, &fl);
    else if (f == Irs::Lanczos2)
        calc_4(&i, &fl);
    else if (f == Irs::Lanczos3)
        calc_6(&i, &fl);
    // Both stay null for filters without a table; the one and two tap steps never read them.
    ki = i;
    kf = fl;
}

void IrsKernelGroup::calc_3(unsigned char** ki, float** kf)
{
    static constinit IgcOnceLock_Static once__;
    once__.run([] {
        BuildBiquadric();
        // Counted after the build returns, so a build that throws is not counted.
        Builds3_.fetch_add(1, std::memory_order_relaxed);
    });
    *ki = k3i_;
    *kf = k3f_;
}

void IrsKernelGroup::calc_4(unsigned char** ki, float** kf)
{
    static constinit IgcOnceLock_Static once__;
    once__.run([] {
        BuildLanczos(4, lanczos2, k4i_, k4f_);
        Builds4_.fetch_add(1, std::memory_order_relaxed);
    });
    *ki = k4i_;
    *kf = k4f_;
}

void IrsKernelGroup::calc_6(unsigned char** ki, float** kf)
{
    static constinit IgcOnceLock_Static once__;
    once__.run([] {
        BuildLanczos(6, lanczos3, k6i_, k6f_);
        Builds6_.fetch_add(1, std::memory_order_relaxed);
    });
    *ki = k6i_;
    *kf = k6f_;
}

int IrsKernelGroup::BuildCount(Irs::FilterId f) noexcept
{
    switch (f) {
    case Irs::Biquadric:
        return Builds3_.load(std::memory_order_relaxed);
    case Irs::Lanczos2:
        return Builds4_.load(std::memory_order_relaxed);
    case Irs::Lanczos3:
        return Builds6_.load(std::memory_order_relaxed);
    default:
        return 0;
    }
}
