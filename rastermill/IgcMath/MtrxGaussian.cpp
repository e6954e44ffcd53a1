/*
 * Running sums along axis 0, and the checked entry to a recursive Gaussian blur. The public
 * running sums differ in whether they divide, and end up in Sum1D, directly for one row or through
 * SumRows for many. GaussianIIR does no filtering itself: it validates its arguments, derives the
 * margin from sigma, packs everything into a Job and hands that to one of two kernels. The choice
 * depends on the processor and on a process-wide flag that ForcePortableKernel sets.
 */
#include "IgcMath/MtrxGaussian.h"

#include "MtrxGaussianBlur.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace MtrxGaussian_detail;

namespace {

// The caller expands IGC_WHERE, so the exception carries the place of the failed check, not this
// one.
[[noreturn]] void Refuse(char const* text, IgcWhere const* where)
{
    throw static_cast<IgcException*>(new IgcEx_LogicError(text, where));
}

// ---------------------------------------------------------------- running sums

// Sums are kept in 64 bits so that an int input cannot overflow midway; a
// value written must still fit an int.
template <class S>
void Sum1D(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count, int divisor, bool divide)
{
    // An empty or invalid row counts as length 0, so the next check refuses it for every count.
    int64_t const n = in.isEmpty() || !in.size().isValid() ? 0 : in.size().width(0);
    if (count < 1 || count > n)
        Refuse("RunningSum1D with a count outside 1 and the row length", IGC_WHERE);
    if (divide && divisor == 0)
        Refuse("RunningSum1D with a zero divisor", IGC_WHERE);
    // One value for each full window: 5 inputs with a count of 3 give 3 values. A longer output
    // row keeps its remaining entries.
    int64_t const values = n - count + 1;
    if (out.isEmpty() || !out.size().isValid() || out.size().width(0) < values)
        Refuse("RunningSum1D with an output row too short", IGC_WHERE);

    S const* const ip = in.firstElement();
    ptrdiff_t const ii = in.inc(0);
    int* const op = out.firstElement();
    ptrdiff_t const oi = out.inc(0);

    // Only the first window is added up in full; later ones add the entering element and subtract
    // the leaving one. For 1 2 3 4 5 with a count of 3 the sums are 6, 9 and 12.
    int64_t sum = 0;
    for (int64_t k = 0; k < count; ++k)
        sum += int64_t(ip[k * ii]);
    for (int64_t k = 0;; ++k) {
        // The division truncates toward zero and leaves sum itself undivided, so its rounding does
        // not carry into the next window.
        int64_t const v = divide ? sum / divisor : sum;
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
        // Entry k is written before input k is subtracted below, so the output must not overlap
        // the input. If a later value overflows, the entries already written stay.
        op[k * oi] = int(v);
        // Leaves before the update, which after the last window would read element n, one past the
        // row.
        if (k + 1 >= values)
            break;
        sum += int64_t(ip[(k + count) * ii]) - int64_t(ip[k * ii]);
    }
}

template <class S>
void SumRows(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count, int divisor, bool divide)
{
    Mtrx::Size const& so = out.size();
    Mtrx::Size const& si = in.size();
    // With no output rows there is nothing to do, and the input is not checked either.
    if (so.isEmpty() || !so.isValid())
        return;
    int64_t const rowsIn = si.isValid() ? si.width(1) * si.width(2) : 0;
    // The loop below ends with the output rows alone, so this check keeps the input iterator from
    // running out first. Only the row totals are compared: 2 x 6 input rows can feed 3 x 4 output
    // rows, paired in iteration order.
    if (rowsIn < so.width(1) * so.width(2))
        Refuse("RunningSum with fewer input rows than output rows", IGC_WHERE);
    // Windows in the arrays' own origin-relative coordinates: one whole row.
    Mtrx::Size const wo(Mtrx::Subscript(), Mtrx::Subscript(int32_t(so.width(0)), 1, 1));
    Mtrx::Size const wi(Mtrx::Subscript(), Mtrx::Subscript(int32_t(si.width(0)), 1, 1));
    Mtrx::IteratorWin<int> o(out, wo);
    Mtrx::IteratorWin<S> i(in, wi);
    for (; !o.done(); o.step(), i.step())
        Sum1D<S>(o, i, count, divisor, divide);
}

// ---------------------------------------------------------------- GaussianIIR

Direction MakeDirection(double const* n, double const* d, double const* b)
{
    Direction r;
    for (int l = 0; l < 5; ++l) {
        r.n[l] = n[l];
        r.d[l] = d[l];
        r.nb[l] = n[l] - b[l];
    }
    // Not simply 0: the product keeps a sign, so a positive d[0] gives -0.0 and a negative one
    // +0.0, and a d[0] that is infinite or NaN gives NaN.
    r.c0 = -(d[0] * 0.0);
    return r;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Both features are required, because BlurAvx2 is compiled for both and would hit an illegal
// instruction without them. The static keeps the answer after the first call.
bool HaveAvx2Fma()
{
    static bool const have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}
#endif

// Relaxed access is enough, as no other data is published through this flag.
std::atomic<bool> ForcePortable_{false};

}  // namespace

// Takes effect for GaussianIIR calls that read the flag afterwards; a blur already running keeps
// its kernel. Where the AVX2 branch is not compiled in, the setting changes nothing.
void MtrxGaussian_detail::ForcePortableKernel(bool on) noexcept
{
    ForcePortable_.store(on, std::memory_order_relaxed);
}

template <class S>
void RunningSum1D(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count)
{
    // With divide false the divisor is not used; 1 is a filler.
    Sum1D<S>(out, in, count, 1, false);
}

void RunningSum1D(Mtrx::Array<int> const& out, Mtrx::Array<int> const& in, int count, int divisor)
{
    Sum1D<int>(out, in, count, divisor, true);
}

template <class S>
void RunningSum(Mtrx::Array<int> const& out, Mtrx::Array<S> const& in, int count)
{
    SumRows<S>(out, in, count, 1, false);
}

void RunningSum(Mtrx::Array<int> const& out, Mtrx::Array<int> const& in, int count, int divisor)
{
    SumRows<int>(out, in, count, divisor, true);
}

int GaussianIIRMargin(double sigma)
{
    // The negated comparisons also refuse NaN, which would pass a plain sigma < 0 test.
    if (!(sigma >= 0.0) || !(sigma <= GaussianIIRSigmaLimit))
        Refuse("GaussianIIR with a sigma that is negative, not finite or too large", IGC_WHERE);
    // About 3.329 times sigma, truncated, made even, plus a fixed pad. A sigma of 10 gives 33,
    // then 34, then 98; a sigma of 0 gives 64. Both pads are even, so the margin is too.
    int m = int(std::sqrt(sigma * sigma * 11.08252));
    if (m % 2 != 0)
        ++m;
    return m + (sigma > 120.0 ? 96 : 64);
}

// Checks come before any sample is touched, so a refused call leaves the destination unwritten.
// The caller provides the block: *destination is read here and not replaced.
template <class T>
void GaussianIIR(T const* source, int width, int height, T** destination, double sigma, int channels,
                 int largestValue, double const* n, double const* nAnti, double const* d, double const* dAnti,
                 double const* b, double const* bAnti)
{
    if (channels > 4) {
        char text[96];
        std::snprintf(text, sizeof text, "GaussianIIR of %d channels (at most 4)", channels);
        throw static_cast<IgcException*>(new IgcEx_Unsupported(text, IGC_WHERE));
    }
    if (channels < 1)
        Refuse("GaussianIIR with fewer than 1 channel", IGC_WHERE);
    if (width < 0 || height < 0)
        Refuse("GaussianIIR with a negative width or height", IGC_WHERE);
    if (largestValue < 0 || largestValue > int(std::numeric_limits<T>::max()))
        Refuse("GaussianIIR with a largest value the sample type cannot hold", IGC_WHERE);
    if (!n || !nAnti || !d || !dAnti || !b || !bAnti)
        Refuse("GaussianIIR without coefficients", IGC_WHERE);
    // Held in 64 bits so that the sums below cannot wrap. With a sigma of 10 the margins add 196,
    // so the largest width accepted is 2147483451.
    int64_t const M = GaussianIIRMargin(sigma);
    if (int64_t(width) + 2 * M > std::numeric_limits<int>::max() ||
        int64_t(height) + 2 * M > std::numeric_limits<int>::max())
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    // Returns before the pointers are checked, so an empty image may come with null blocks; its
    // coefficients and sigma must still be valid.
    if (width == 0 || height == 0)
        return;
    if (!source || !destination || !*destination)
        Refuse("GaussianIIR without a source or destination block", IGC_WHERE);

    // The plain coefficient set becomes cz and the Anti set becomes ac; the initialiser follows
    // the member order of Job.
    Job const job{width, height, channels, M, double(largestValue), MakeDirection(n, d, b),
                  MakeDirection(nAnti, dAnti, bAnti)};
    T* const dst = *destination;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HaveAvx2Fma() && !ForcePortable_.load(std::memory_order_relaxed)) {
        BlurAvx2<T>(source, dst, job);
        return;
    }
#endif
    BlurPortable<T>(source, dst, job);
}

// The template definitions are in this file, so other units can link only to the element types
// listed here. The dividing overloads are ordinary functions for int input and need no entry.
template void RunningSum1D<unsigned char>(Mtrx::Array<int> const&, Mtrx::Array<unsigned char> const&, int);
template void RunningSum1D<unsigned short>(Mtrx::Array<int> const&, Mtrx::Array<unsigned short> const&, int);
template void RunningSum1D<int>(Mtrx::Array<int> const&, Mtrx::Array<int> const&, int);
template void RunningSum<unsigned char>(Mtrx::Array<int> const&, Mtrx::Array<unsigned char> const&, int);
template void RunningSum<unsigned short>(Mtrx::Array<int> const&, Mtrx::Array<unsigned short> const&, int);
template void RunningSum<int>(Mtrx::Array<int> const&, Mtrx::Array<int> const&, int);
// A further sample type would also need its own BlurPortable and BlurAvx2 instantiations.
template void GaussianIIR<unsigned char>(unsigned char const*, int, int, unsigned char**, double, int, int,
                                         double const*, double const*, double const*, double const*, double const*,
                                         double const*);
template void GaussianIIR<unsigned short>(unsigned short const*, int, int, unsigned short**, double, int, int,
                                          double const*, double const*, double const*, double const*,
                                          double const*, double const*);
