/*
 * Checks box sums along array rows and a recursive Gaussian blur that filters in both directions.
 * The blur is compared sample for sample with a plain reference, which runs the same recursion
 * over columns and then rows. Other tests use impulses, flat images and pure scaling, whose
 * results can be stated without the reference. Source images carry a margin on every side that
 * depends on sigma, so buffer sizes must come from the same sigma as the call. The choice of
 * kernel persists between calls, so the test that forces it also resets it.
 */
#include "IgcMath/MtrxGaussian.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using Mtrx::Array;
using Mtrx::Size;
using Mtrx::Subscript;

namespace {

// The callable must throw a pointer to an IgcException of type E or a type derived from it.
// Returning normally is recorded as a failure without ending the test, so later refusals are still
// checked.
template <class E>
void ExpectThrows(std::function<void()> const& f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<E const*>(held.get()), nullptr) << held->what();
    }
}

// Values are converted to T one by one, so a list of ints can feed rows of bytes or 16-bit
// samples; the caller keeps them within the range of T.
template <class T>
Array<T> Row(std::vector<int> const& v)
{
    Array<T> a(1, 1, int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a(0, 0, int(i)) = T(v[i]);
    return a;
}

// Flattens in iteration order, axis 0 fastest, so a one-row array comes back as written.
std::vector<int> Elements(Array<int> const& a)
{
    std::vector<int> v;
    for (Mtrx::Iterator<int> it(a); !it.done(); it.step())
        v.push_back(*it);
    return v;
}

// ---------------------------------------------------------------- IIR helpers

struct Coeffs {
    // The index is the distance in samples from the current one. n and d weigh input and earlier
    // output of the forward direction, na and da those of the backward one; b and ba stand in for
    // earlier output where a line starts. Comments write the backward set with a prime, as in
    // n'[0].
    double n[5], na[5], d[5], da[5], b[5], ba[5];
};

// Deriche's fourth-order fit of a Gaussian (two damped cosine terms), with
// start coefficients for the steady state, as the blur effect computes them.
// Not normalised: the two directions' responses to 1 add up to about 1.0002,
// which keeps flat areas at their value through the truncation.
Coeffs Deriche(double sigma)
{
    double const s = std::sqrt(2 * std::numbers::pi) * sigma;
    double const A0 = 1.6803 / s, A1 = 3.735 / s, C0 = -0.6803 / s, C1 = -0.2598 / s;
    double const E0 = std::exp(-1.783 / sigma), E1 = std::exp(-1.723 / sigma);
    double const W0 = 0.6318 / sigma, W1 = 1.997 / sigma;
    double const cw0 = std::cos(W0), sw0 = std::sin(W0), cw1 = std::cos(W1), sw1 = std::sin(W1);
    // Zeroing matters: n[4], d[0] and na[0] are not assigned below and must be 0. With na[0] at 0
    // the backward direction leaves out the current sample, which the forward one already counts
    // through n[0].
    Coeffs c{};
    c.n[0] = A0 + C0;
    c.n[1] = E0 * (A1 * sw0 - (2 * C0 + A0) * cw0) + E1 * (C1 * sw1 - (C0 + 2 * A0) * cw1);
    c.n[2] = 2 * E0 * E1 * ((A0 + C0) * cw1 * cw0 - A1 * cw1 * sw0 - C1 * cw0 * sw1) + C0 * E0 * E0 + A0 * E1 * E1;
    c.n[3] = E0 * E1 * E1 * (A1 * sw0 - A0 * cw0) + E0 * E0 * E1 * (C1 * sw1 - C0 * cw1);
    c.d[1] = -2 * E1 * cw1 - 2 * E0 * cw0;
    c.d[2] = 4 * cw1 * cw0 * E0 * E1 + E1 * E1 + E0 * E0;
    c.d[3] = -2 * cw0 * E0 * E1 * E1 - 2 * cw1 * E0 * E0 * E1;
    c.d[4] = E0 * E0 * E1 * E1;
    for (int l = 1; l < 5; ++l)
        c.na[l] = c.n[l] - c.d[l] * c.n[0];
    // For a constant input of 1 the forward recursion settles at sn / (1 + sd) and the backward
    // one at sna / (1 + sd). These sums collect the three totals.
    double sn = 0, sna = 0, sd = 0;
    for (int l = 0; l < 5; ++l) {
        sn += c.n[l];
        sna += c.na[l];
        sd += c.d[l];
        c.da[l] = c.d[l];
    }
    for (int l = 0; l < 5; ++l) {
        // The feedback weight times the settled output is what the term would have contributed had
        // the line been constant before its first sample. Multiplied by that sample, b[l] replaces
        // d[l] times an output that does not exist.
        c.b[l] = c.d[l] * sn / (1 + sd);
        c.ba[l] = c.d[l] * sna / (1 + sd);
    }
    return c;
}

// Only n[0] and n'[0]: each pass scales by f = n[0] + n'[0].
Coeffs Scale(double n0, double na0)
{
    // With all feedback and start coefficients at 0 there is no memory, so a pass is a plain
    // multiplication by n0 + na0 at every position, edges included.
    Coeffs c{};
    c.n[0] = n0;
    c.na[0] = na0;
    return c;
}

int Margin(double sigma)
{
    // The root is cut to an integer, raised to an even number and then padded. For sigma 2 it is
    // 6.65..., so 6, already even, and the margin is 70. Being even lets each pass use up exactly
    // half of it.
    int m = int(std::sqrt(sigma * sigma * 11.08252));
    m += m % 2;
    return m + (sigma > 120 ? 96 : 64);
}

template <class T>
std::vector<T> Blur(std::vector<T> const& src, int w, int h, double sigma, int ch, int largest, Coeffs const& c)
{
    // Prefilled with a pattern, so a sample the filter fails to write is likely to differ from the
    // expected one. The source must hold (w + 2M) * (h + 2M) * ch samples, while the output has no
    // margin.
    std::vector<T> out(size_t(w) * h * ch, T(0xAB));
    T* dst = out.data();
    GaussianIIR<T>(src.data(), w, h, &dst, sigma, ch, largest, c.n, c.na, c.d, c.da, c.b, c.ba);
    return out;
}

// One line filtered both ways, written from the description of the
// recursion one position at a time, with its own two lines of doubles.
std::vector<double> RefLine(std::vector<double> const& x, Coeffs const& c)
{
    int const L = int(x.size());
    std::vector<double> y(L, 0.0), ya(L, 0.0), sum(L);
    for (int j = 0; j < L; ++j) {
        // At l = 0 the feedback factor is acc itself, which is still 0, so d[0] adds nothing. The
        // order of additions and the single rounding of fma are part of the result, since the
        // comparison with the filter allows no tolerance in the stored samples.
        double acc = 0;
        for (int l = 0; l <= std::min(j, 4); ++l)
            acc = acc + std::fma(c.n[l], x[j - l], -(c.d[l] * (l == 0 ? acc : y[j - l])));
        // Samples before the line count as copies of x[0], and b replaces the missing output. At j
        // = 0 this covers l = 1 to 4, at j = 3 only l = 4, and from j = 4 on nothing. b[0] is
        // never used.
        for (int l = j + 1; l <= 4; ++l)
            acc = std::fma(c.n[l] - c.b[l], x[0], acc);
        y[j] = acc;

        // The backward direction runs from the right end. With L = 10 and j = 2, q is 7: the terms
        // read x[7], x[8] and x[9], and l = 3 and 4 fall back to the last sample, x[9].
        int const q = L - 1 - j;
        acc = 0;
        for (int l = 0; l <= std::min(j, 4); ++l)
            acc = acc + std::fma(c.na[l], x[q + l], -(c.da[l] * (l == 0 ? acc : ya[q + l])));
        for (int l = j + 1; l <= 4; ++l)
            acc = std::fma(c.na[l] - c.ba[l], x[L - 1], acc);
        ya[q] = acc;
    }
    for (int j = 0; j < L; ++j)
        sum[j] = y[j] + ya[j];
    return sum;
}

// Limits come first, then the fraction is dropped, so 254.9999 becomes 254 and -0.3 becomes 0
// without a negative value reaching an unsigned type.
double RefClamp(double v, int largest) { return std::trunc(v > largest ? largest : v < 0 ? 0 : v); }

// Column by column, then row by row, as the filter is described.
template <class T>
std::vector<T> RefBlur(std::vector<T> const& src, int w, int h, double sigma, int ch, int largest, Coeffs const& c)
{
    // sw is the width of the source with both margins; mw is what remains after half a margin is
    // dropped at each side. For w = 5 and M = 68 these are 141 and 73.
    int const M = Margin(sigma), half = M / 2, sw = w + 2 * M, mw = w + M;
    std::vector<T> mid(size_t(h + M) * mw * ch), out(size_t(w) * h * ch);
    for (int i = 0; i < mw; ++i)
        for (int k = 0; k < ch; ++k) {
            // A column runs through all h + 2M source rows, so the recursion has the full margin
            // to settle before the rows that are kept.
            std::vector<double> x(h + 2 * M);
            for (int j = 0; j < h + 2 * M; ++j)
                x[j] = src[(size_t(j) * sw + half + i) * ch + k];
            auto const v = RefLine(x, c);
            // Results are cut to whole samples between the passes, as the filter does; keeping
            // doubles here would change the final values.
            for (int r = 0; r < h + M; ++r)
                mid[(size_t(r) * mw + i) * ch + k] = T(RefClamp(v[half + r], largest));
        }
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < ch; ++k) {
            // The row starts where the columns did, half a margin in. Skipping another half, both
            // in mid's rows and in v, places output (p, r) at source (M + p, M + r).
            std::vector<double> x(mw);
            for (int p = 0; p < mw; ++p)
                x[p] = mid[(size_t(half + r) * mw + p) * ch + k];
            auto const v = RefLine(x, c);
            for (int p = 0; p < w; ++p)
                out[(size_t(r) * w + p) * ch + k] = T(RefClamp(v[half + p], largest));
        }
    return out;
}

template <class T>
std::vector<T> Noise(int w, int h, double sigma, int ch, int largest, unsigned seed)
{
    int const M = Margin(sigma);
    std::vector<T> v(size_t(w + 2 * M) * (h + 2 * M) * ch);
    // The fixed seed makes a failure repeatable. Filter and reference read the same image, so the
    // expected output does not depend on which numbers a library's distribution yields.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(0, largest);
    for (auto& s : v)
        s = T(dist(gen));
    return v;
}

}  // namespace

// ---------------------------------------------------------------- running sums

TEST(MtrxRunningSum, OneRow)
{
    // N inputs and a box of count give N - count + 1 sums: five inputs and a box of 3 yield 6, 9,
    // 12. With a divisor only the quotient has to fit an int: 4000000000 / 4 is stored as
    // 1000000000.
    struct Case {
        std::vector<int> in;
        int count, divisor;  // divisor 0: the plain form
        std::vector<int> expected;
    } const cases[] = {
        {{1, 2, 3, 4, 5}, 3, 0, {6, 9, 12}},
        {{1, 2, 3, 4, 5}, 3, 3, {2, 3, 4}},
        {{1, 2, 3, 4, 5}, 5, 0, {15}},
        {{1, 2, 3, 4, 5}, 1, 0, {1, 2, 3, 4, 5}},
        // Division truncates toward zero.
        {{-4, -3, 5}, 1, 3, {-1, -1, 1}},
        {{-4, -3, 5}, 2, -2, {3, -1}},
        // The box sum may pass through values an int cannot hold midway.
        {{2000000000, 2000000000, -2000000000}, 2, 4, {1000000000, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in) + " count " + std::to_string(c.count));
        // The output is longer than any result, and the -99 filling shows a write beyond the last
        // sum.
        Array<int> out = Row<int>(std::vector<int>(c.in.size() + 1, -99));
        // 0 selects the overload without a divisor; passed on as a divisor it would be refused.
        if (c.divisor)
            RunningSum1D(out, Row<int>(c.in), c.count, c.divisor);
        else
            RunningSum1D(out, Row<int>(c.in), c.count);
        std::vector<int> expected = c.expected;
        expected.resize(c.in.size() + 1, -99);  // nothing written past the sums
        EXPECT_EQ(Elements(out), expected);
    }

    std::vector<int> const ramp = {1, 2, 3, 4, 5};
    Array<int> out(1, 1, 3);
    RunningSum1D(out, Row<unsigned char>(ramp), 3);
    EXPECT_EQ(Elements(out), (std::vector<int>{6, 9, 12}));
    // The sums exceed the 16-bit input type, 3 * 65535 = 196605 for instance, so they must be
    // formed in a wider one.
    RunningSum1D(out, Row<unsigned short>({65535, 65535, 65535, 1, 0}), 3);
    EXPECT_EQ(Elements(out), (std::vector<int>{3 * 65535, 2 * 65535 + 1, 65536}));

    // A reversed row view sums along its own axis 0.
    Array<int> in = Row<int>(ramp);
    Array<int> rev(in.size(), nullptr, Subscript(-1, 0, 0), in.buffer());
    // The view was made without a base address; init_ sets it to the last element, and the step of
    // -1 then reads 5, 4, 3, 2, 1. The first sum is 5 + 4 + 3 = 12.
    rev.init_(&in(0, 0, 4), 0, 0, -1);
    RunningSum1D(out, rev, 3);
    EXPECT_EQ(Elements(out), (std::vector<int>{12, 9, 6}));
}

TEST(MtrxRunningSum, Refusals)
{
    Array<int> const in = Row<int>({1, 2, 3, 4, 5});
    Array<int> const out(1, 1, 5);
    ExpectThrows<IgcEx_LogicError>([&] { RunningSum1D(out, in, 0); });
    // A box of 6 does not fit into five inputs.
    ExpectThrows<IgcEx_LogicError>([&] { RunningSum1D(out, in, 6); });
    ExpectThrows<IgcEx_LogicError>([&] { RunningSum1D(out, in, 2, 0); });
    // Five inputs and a box of 3 need room for three sums, and the output has two.
    ExpectThrows<IgcEx_LogicError>([&] { RunningSum1D(Array<int>(1, 1, 2), in, 3); });
    // Without a divisor the sum 4000000000 itself would have to fit an int.
    ExpectThrows<IgcEx_Overflow>([&] { RunningSum1D(out, Row<int>({2000000000, 2000000000}), 2); });
    // More output rows than input rows.
    ExpectThrows<IgcEx_LogicError>([&] { RunningSum(Array<int>(1, 3, 2), Array<int>(1, 2, 2), 1); });
}

TEST(MtrxRunningSum, EveryRow)
{
    // 4 x 3 x 2 in, 3 x 3 x 2 out plus one spare column that stays untouched.
    Array<unsigned short> in(2, 3, 4);
    // Plane, row and column all enter the value, so a sum taken from the wrong row or plane does
    // not go unnoticed.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                in(z, y, x) = (unsigned short)(100 * z + 10 * y + x * x);
    Array<int> full(2, 3, 4);
    // No sum of these non-negative inputs can be -1, so a -1 left in column 3 proves the row
    // stopped after 4 - 2 + 1 = 3 sums.
    for (Mtrx::Iterator<int> it(full); !it.done(); it.step())
        *it = -1;
    RunningSum(full, in, 2);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y) {
            SCOPED_TRACE(::testing::Message() << "row " << y << " plane " << z);
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(full(z, y, x), in(z, y, x) + in(z, y, x + 1));
            EXPECT_EQ(full(z, y, 3), -1);
        }

    // Arrays whose axis-0 ranges do not begin at 0 (wrapped rasters keep
    // their own coordinates) are read and written from their first element.
    Array<int> const src = Row<int>({1, 2, 3, 4, 5, 6});
    Array<int> const sub(Size(Subscript(2, 0, 0), Subscript(6, 1, 1)), src, src.buffer());
    Array<int> dst = Row<int>({-1, -1, -1, -1});
    Array<int> const dsub(Size(Subscript(1, 0, 0), Subscript(4, 1, 1)), dst, dst.buffer());
    // The source view covers 3, 4, 5, 6 and the target view elements 1 to 3 of dst. The sums 7, 9,
    // 11 land there, and dst element 0 keeps its -1.
    RunningSum(dsub, sub, 2, 1);
    EXPECT_EQ(Elements(dst), (std::vector<int>{-1, 7, 9, 11}));
}

// ---------------------------------------------------------------- GaussianIIR

TEST(MtrxGaussianIIR, Margin)
{
    // The padding grows only above 120: at 120 the root is cut to 399, made 400 and padded to 464,
    // while at 120.5 it is cut to 401, made 402 and padded by 96 to 498.
    struct Case {
        double sigma;
        int margin;
    } const cases[] = {{0.1, 64}, {1, 68}, {2, 70}, {10, 98}, {100, 396}, {120, 464}, {120.5, 498}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sigma);
        EXPECT_EQ(GaussianIIRMargin(c.sigma), c.margin);
    }
    // NaN compares false with any bound, so a test for sigma below 0 alone would let it through.
    ExpectThrows<IgcEx_LogicError>([] { GaussianIIRMargin(std::nan("")); });
    ExpectThrows<IgcEx_LogicError>([] { GaussianIIRMargin(-1); });
    ExpectThrows<IgcEx_LogicError>([] { GaussianIIRMargin(std::numeric_limits<double>::infinity()); });
}

// Against the recursion written out line by line: every sample exactly.
TEST(MtrxGaussianIIR, MatchesLineByLineRecursion)
{
    struct Case {
        int w, h, ch;
        double sigma;
        bool wide;  // 16-bit samples
        int largest;
        bool perturb;  // use every coefficient, including n[4], d[0], n'[0]
    } const cases[] = {
        {5, 40, 1, 1.0, false, 255, false}, {33, 7, 3, 2.0, false, 255, false}, {1, 1, 4, 0.5, true, 65535, false},
        {20, 11, 2, 10.0, true, 65535, false}, {9, 9, 3, 1.3, true, 4095, true}, {12, 35, 4, 3.0, false, 255, true},
        {3, 17, 1, 0.7, false, 200, true},
    };
    // Advancing the seed gives each case, and each of the two kernel runs, a different image.
    unsigned seed = 1;
    for (bool portable : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.ch << " sigma " << c.sigma
                                              << (portable ? " portable" : ""));
            // The setting stays until it is changed, so it is chosen anew before each comparison.
            MtrxGaussian_detail::ForcePortableKernel(portable);
            Coeffs co = Deriche(c.sigma);
            // Deriche leaves n[4], d[0] and na[0] at 0 and da equal to d, so a kernel that skipped
            // or mixed them up could still match. In the reference d[0], da[0] and b[0] have no
            // effect; setting them checks that the filter ignores them too.
            if (c.perturb) {
                co.n[4] = 0.01;
                co.d[0] = 0.3;
                co.na[0] = 0.05;
                co.da[0] = -0.2;
                co.b[0] = 0.125;
                co.ba[2] += 0.01;
            }
            if (c.wide) {
                auto const src = Noise<unsigned short>(c.w, c.h, c.sigma, c.ch, c.largest, seed++);
                EXPECT_EQ(Blur(src, c.w, c.h, c.sigma, c.ch, c.largest, co),
                          RefBlur(src, c.w, c.h, c.sigma, c.ch, c.largest, co));
            } else {
                auto const src = Noise<unsigned char>(c.w, c.h, c.sigma, c.ch, c.largest, seed++);
                EXPECT_EQ(Blur(src, c.w, c.h, c.sigma, c.ch, c.largest, co),
                          RefBlur(src, c.w, c.h, c.sigma, c.ch, c.largest, co));
            }
        }
    }
    // Later tests would otherwise run on whichever kernel came last. EXPECT_EQ does not leave the
    // test on a mismatch, so this line is still reached then.
    MtrxGaussian_detail::ForcePortableKernel(false);
}

TEST(MtrxGaussianIIR, ImpulseHasUnitSumAndGaussianShape)
{
    double const sigma = 2;
    int const w = 41, h = 41, c = 20, M = Margin(sigma), peak = 65535;
    std::vector<unsigned short> src(size_t(w + 2 * M) * (h + 2 * M), 0);
    // The margin shifts both coordinates, so the single bright sample appears at (20, 20), the
    // centre of the 41 x 41 output.
    src[size_t(c + M) * (w + 2 * M) + c + M] = peak;
    auto const out = Blur(src, w, h, sigma, 1, 65535, Deriche(sigma));

    double sum = 0;
    for (auto v : out)
        sum += v;
    // Each pass truncates, losing less than one code per stored sample.
    EXPECT_NEAR(sum / peak, 1.0, 0.005);

    auto at = [&](int x, int y) { return double(out[size_t(y) * w + x]); };
    // Peak of the one-dimensional Gaussian, used once per axis. For sigma 2 it is about 0.1995, so
    // the centre should be near 65535 * 0.1995 * 0.1995, roughly 2608.
    double const g0 = 1 / (std::sqrt(2 * std::numbers::pi) * sigma);
    for (int dy = 0; dy <= 8; ++dy)
        for (int dx = 0; dx <= 8; ++dx) {
            SCOPED_TRACE(::testing::Message() << "offset " << dx << "," << dy);
            double const v = at(c + dx, c + dy);
            // Mirror images agree up to the rounding of the two directions.
            EXPECT_NEAR(at(c - dx, c + dy), v, 1);
            EXPECT_NEAR(at(c + dx, c - dy), v, 1);
            EXPECT_NEAR(at(c - dx, c - dy), v, 1);
            // Swapping the offsets compares the column pass with the row pass.
            EXPECT_NEAR(at(c + dy, c + dx), v, 1);
            double const g = peak * g0 * std::exp(-dx * dx / (2 * sigma * sigma)) * g0 *
                             std::exp(-dy * dy / (2 * sigma * sigma));
            // The filter only approximates a Gaussian; the tolerance is about 131 codes.
            EXPECT_NEAR(v, g, 0.002 * peak);
            // Going outward the values must not rise. At dx = 0 the left neighbour lies on the
            // other side of the centre, so it is left out.
            if (dx > 0) {
                EXPECT_LE(v, at(c + dx - 1, c + dy));
            }
        }
}

TEST(MtrxGaussianIIR, ConstantStaysConstant)
{
    for (double sigma : {1.0, 5.0, 30.0})
        for (int value : {0, 1, 77, 128, 254, 255}) {
            SCOPED_TRACE(::testing::Message() << "sigma " << sigma << " value " << value);
            int const w = 7, h = 5, M = Margin(sigma);
            // The margin holds the same value, so lines start in the steady state and no edge
            // should show.
            std::vector<unsigned char> src(size_t(w + 2 * M) * (h + 2 * M) * 3, (unsigned char)value);
            auto const out = Blur(src, w, h, sigma, 3, 255, Deriche(sigma));
            EXPECT_EQ(out, std::vector<unsigned char>(out.size(), (unsigned char)value));
        }
    // 16 bits resolve the fit's gain of about 1.0002 per pass: still flat.
    std::vector<unsigned short> src(size_t(9 + 2 * 68) * (4 + 2 * 68) * 2, 40000);
    auto const out = Blur(src, 9, 4, 1.0, 2, 65535, Deriche(1.0));
    EXPECT_EQ(out, std::vector<unsigned short>(out.size(), out[0]));
    // Two passes at a gain of about 1.0002 add roughly 16 to 40000, within the tolerance of 20.
    EXPECT_NEAR(out[0], 40000, 40000 * 0.0005);
}

TEST(MtrxGaussianIIR, ClampsAndTruncates)
{
    struct Case {
        double n0, na0;  // each pass multiplies by n0 + na0
        int in, largest, expected;
    };
    double const f = 254.9999 / 255;
    Case const cases[] = {
        {f, 0, 255, 255, 253},          // 254.9999 stored as 254, then 253.99... as 253
        {0, f, 255, 255, 253},          // the same through the anti-causal direction
        {-1, 0, 100, 255, 0},           // negative values become 0
        {2, 0, 200, 255, 255},          // above the largest value: the largest
        {1.5, 0, 100, 200, 200},        // the given largest value, not the type's
        {0.5, 0.5, 37, 255, 37},        // both directions add up
        {1.0, 0, 65535, 65535, 65535},  // 16-bit: exact at the top
    };
    // Clamping applies after each pass, as a trace shows: 100 * 1.5 is 150 after the columns, and
    // 225 after the rows is cut to 200. Both directions are added before truncation: 18.5 + 18.5
    // keeps 37, where cutting each first would give 36.
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n0 << " + " << c.na0 << " of " << c.in);
        int const w = 3, h = 2, M = Margin(0.1);
        // The largest value decides the sample type, since 65535 does not fit a byte. All samples
        // of the source are equal, so a single expected value holds for the whole output.
        if (c.largest > 255) {
            std::vector<unsigned short> src(size_t(w + 2 * M) * (h + 2 * M), (unsigned short)c.in);
            auto const out = Blur(src, w, h, 0.1, 1, c.largest, Scale(c.n0, c.na0));
            EXPECT_EQ(out, std::vector<unsigned short>(out.size(), (unsigned short)c.expected));
        } else {
            std::vector<unsigned char> src(size_t(w + 2 * M) * (h + 2 * M), (unsigned char)c.in);
            auto const out = Blur(src, w, h, 0.1, 1, c.largest, Scale(c.n0, c.na0));
            EXPECT_EQ(out, std::vector<unsigned char>(out.size(), (unsigned char)c.expected));
        }
    }
}

TEST(MtrxGaussianIIR, Refusals)
{
    Coeffs const c = Deriche(1);
    // Room for the largest call below: 2 x 2 pixels, the margin of 68 for sigma 1 and five
    // channels.
    std::vector<unsigned char> src(size_t(2 + 2 * 68) * (2 + 2 * 68) * 5);
    std::vector<unsigned char> out(2 * 2 * 5);
    unsigned char* dst = out.data();
    auto run = [&](int w, int h, double sigma, int ch, int largest) {
        GaussianIIR<unsigned char>(src.data(), w, h, &dst, sigma, ch, largest, c.n, c.na, c.d, c.da, c.b, c.ba);
    };
    // Too many channels is reported as unsupported, whereas zero channels, a negative width or a
    // largest value beyond the sample type is a logic error.
    ExpectThrows<IgcEx_Unsupported>([&] { run(2, 2, 1, 5, 255); });
    ExpectThrows<IgcEx_LogicError>([&] { run(2, 2, 1, 0, 255); });
    ExpectThrows<IgcEx_LogicError>([&] { run(-1, 2, 1, 1, 255); });
    ExpectThrows<IgcEx_LogicError>([&] { run(2, 2, 1, 1, 256); });
    ExpectThrows<IgcEx_LogicError>([&] { run(2, 2, std::nan(""), 1, 255); });
    // Nothing to write: nothing read either.
    out.assign(out.size(), 7);
    // Zero width is accepted, not refused, and the filling of 7 must survive.
    run(0, 2, 1, 1, 255);
    EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 7));
}
