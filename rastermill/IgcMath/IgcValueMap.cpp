#include "IgcMath/IgcValueMap.h"

#include "Igc/IgcMutex.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>

// The DS228 tables and the constants depend on every double intermediate
// being rounded to 64 bits, never held wider.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not be evaluated wider");

namespace {

// Changed under the count lock, like every engine counter.
constinit std::atomic<int> Builds_{0};

// Fills a table once; the guard sets its done flag (release) only after the
// last entry is written, so a reader that sees the flag sees the whole table.
template <class T, std::size_t N, class Rule>
void Build_(IgcOnceLock_Static& once, T (&table)[N], Rule rule) noexcept
{
    once.run([&] {
        for (std::size_t k = 0; k < N; ++k)
            table[k] = static_cast<T>(rule(static_cast<int>(k)));
        IgcIntMt::Inc(Builds_);
    });
}

// The same for an N x N table laid out row by row, the rule taking (row, column).
template <int N, class Rule>
void BuildSquare_(IgcOnceLock_Static& once, uint8_t (&table)[N * N], Rule rule) noexcept
{
    Build_(once, table, [rule](int k) { return rule(k / N, k % N); });
}

// Normal codes of max 2^b - 1: r*s/max and s*max/r rounded to nearest (halves
// up); a quotient saturates at max where the dividend is not below the
// divisor, so a divisor of 0 never divides.
template <int Max>
int MulNormal(int r, int s) { return (r * s + Max / 2) / Max; }

template <int Max>
int DivNormal(int r, int s) { return s < r ? (Max * s + r / 2) / r : Max; }

// An 8-bit alpha a times a DS228 code: the distance from code 28 scaled by
// a/255. Always within 0..255.
int MulDS228A(int a, int s)
{
    return static_cast<int>(std::floor(static_cast<double>(a * (s - 28)) / 255.0 + 28.5));
}

// The distance from code 28 scaled by 255/a: multiply, divide, add, in that order.
int DivDS228A(int a, int s)
{
    if (a == 0)
        return 255;
    double const x = std::floor(static_cast<double>(s - 28) * 255.0 / a + 28.5);
    return x < 0 ? 0 : x > 255 ? 255 : static_cast<int>(x);
}

double DS228Value(int k) { return (k - 28) / 200.0; }

// v*200 + 28.5 rounded once, then clamped and truncated. The single rounding
// is what later code relies on: it makes a few entries whose exact value is
// an integer come out one less.
int DS228CodeFused(double v)
{
    double const x = std::fma(v, 200.0, 28.5);
    return x <= 0 ? 0 : x >= 255 ? 255 : static_cast<int>(x);
}

int MulDS228(int i, int j) { return DS228CodeFused(DS228Value(i) * DS228Value(j)); }

// A divisor at the DS228 zero gives 1.5, which clamps to 255 across the row.
int DivDS228(int i, int j)
{
    double const a = DS228Value(i);
    return DS228CodeFused(a == 0.0 ? 1.5 : DS228Value(j) / a);
}

// Between Normal maps one max divides the other (the bit counts divide):
// widening repeats the bit pattern, narrowing rounds to nearest.
template <int SrcMax, int DstMax>
int NormalToNormal(int k)
{
    if constexpr (DstMax > SrcMax) {
        static_assert(DstMax % SrcMax == 0);
        return k * (DstMax / SrcMax);
    } else {
        static_assert(SrcMax % DstMax == 0);
        constexpr int step = SrcMax / DstMax;
        return (k + step / 2) / step;
    }
}

// k*200/max rounded to nearest, halves up, plus the DS228 zero.
template <int Max>
int NormalToDS228(int k) { return (400 * k + Max) / (2 * Max) + 28; }

template <int Max>
double NormalToDouble(int k) { return k / static_cast<double>(Max); }

// Clamps the head room away, then (k - 28)*max/200 rounded to nearest.
template <int Max>
int DS228ToNormal(int k)
{
    if (k <= 28)
        return 0;
    if (k >= 228)
        return Max;
    return ((k - 28) * Max + 100) / 200;
}

}  // namespace

// Product and quotient tables

uint8_t IgcMulNormal2::Array_[4 * 4];
uint8_t IgcDivNormal2::Array_[4 * 4];
uint8_t IgcMulNormal4::Array_[16 * 16];
uint8_t IgcDivNormal4::Array_[16 * 16];
uint8_t IgcMulNormal8::Array_[256 * 256];
uint8_t IgcDivNormal8::Array_[256 * 256];
uint8_t IgcMulDS228A::Array_[256 * 256];
uint8_t IgcDivDS228A::Array_[256 * 256];
uint8_t IgcMulDS228::Array_[256 * 256];
uint8_t IgcDivDS228::Array_[256 * 256];

IgcMulNormal2::IgcMulNormal2() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<4>(once, Array_, MulNormal<3>);
}

IgcDivNormal2::IgcDivNormal2() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<4>(once, Array_, DivNormal<3>);
}

IgcMulNormal4::IgcMulNormal4() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<16>(once, Array_, MulNormal<15>);
}

IgcDivNormal4::IgcDivNormal4() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<16>(once, Array_, DivNormal<15>);
}

IgcMulNormal8::IgcMulNormal8() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, MulNormal<255>);
}

IgcDivNormal8::IgcDivNormal8() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, DivNormal<255>);
}

IgcMulDS228A::IgcMulDS228A() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, MulDS228A);
}

IgcDivDS228A::IgcDivDS228A() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, DivDS228A);
}

IgcMulDS228::IgcMulDS228() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, MulDS228);
}

IgcDivDS228::IgcDivDS228() noexcept
{
    static constinit IgcOnceLock_Static once;
    BuildSquare_<256>(once, Array_, DivDS228);
}

// Conversion tables

#define IGC_CONVERSION_TABLE(name, type, size, rule)  \
    type name[size];                                   \
    void name##Init() noexcept                         \
    {                                                  \
        static constinit IgcOnceLock_Static once;      \
        Build_(once, name, rule);                      \
    }

IGC_CONVERSION_TABLE(IgcN2TN4, uint8_t, 4, (NormalToNormal<3, 15>))
IGC_CONVERSION_TABLE(IgcN2TN8, uint8_t, 4, (NormalToNormal<3, 255>))
IGC_CONVERSION_TABLE(IgcN2TN16, uint16_t, 4, (NormalToNormal<3, 65535>))
IGC_CONVERSION_TABLE(IgcN2TDS228, uint16_t, 4, NormalToDS228<3>)
IGC_CONVERSION_TABLE(IgcN2TD, double, 4, NormalToDouble<3>)
IGC_CONVERSION_TABLE(IgcN4TN2, uint8_t, 16, (NormalToNormal<15, 3>))
IGC_CONVERSION_TABLE(IgcN4TN8, uint8_t, 16, (NormalToNormal<15, 255>))
IGC_CONVERSION_TABLE(IgcN4TN16, uint16_t, 16, (NormalToNormal<15, 65535>))
IGC_CONVERSION_TABLE(IgcN4TDS228, uint8_t, 16, NormalToDS228<15>)
IGC_CONVERSION_TABLE(IgcN4TD, double, 16, NormalToDouble<15>)
IGC_CONVERSION_TABLE(IgcN8TN2, uint8_t, 256, (NormalToNormal<255, 3>))
IGC_CONVERSION_TABLE(IgcN8TN4, uint8_t, 256, (NormalToNormal<255, 15>))
IGC_CONVERSION_TABLE(IgcN8TN16, uint16_t, 256, (NormalToNormal<255, 65535>))
IGC_CONVERSION_TABLE(IgcN8TDS228, uint8_t, 256, NormalToDS228<255>)
IGC_CONVERSION_TABLE(IgcN8TD, double, 256, NormalToDouble<255>)
IGC_CONVERSION_TABLE(IgcDS228TN2, uint8_t, 256, DS228ToNormal<3>)
IGC_CONVERSION_TABLE(IgcDS228TN4, uint8_t, 256, DS228ToNormal<15>)
IGC_CONVERSION_TABLE(IgcDS228TN8, uint8_t, 256, DS228ToNormal<255>)
IGC_CONVERSION_TABLE(IgcDS228TN16, uint16_t, 256, DS228ToNormal<65535>)
IGC_CONVERSION_TABLE(IgcDS228TD, double, 256, DS228Value)

#undef IGC_CONVERSION_TABLE

// Precision constants

double IgcMathSignificant() noexcept
{
    static constinit IgcOnceLock_Static once;
    static constinit double significant = 0;
    once.run([] {
        double e = 1;
        double last;
        do {
            last = e;
            e /= 2;
        } while (1.0 + e != 1.0);
        significant = last;
        IgcIntMt::Inc(Builds_);
    });
    return significant;
}

int IgcMathSignificantBits() noexcept
{
    static constinit IgcOnceLock_Static once;
    static constinit int bits = 0;
    once.run([] {
        bits = static_cast<int>(std::floor(-std::log(IgcMathSignificant()) / std::log(2.0))) - 1;
        IgcIntMt::Inc(Builds_);
    });
    return bits;
}

double IgcMathSignificantHalf() noexcept
{
    static constinit IgcOnceLock_Static once;
    static constinit double half = 0;
    once.run([] {
        half = std::sqrt(IgcMathSignificant());
        IgcIntMt::Inc(Builds_);
    });
    return half;
}

int IgcValueMapBuilds_() noexcept
{
    return Builds_.load(std::memory_order_relaxed);
}
