// Affine filter tables: the product table, the worked Biquadric and Lanczos
// entries, the exact sums of every byte entry, the kernel functions, the
// refused filter and the one-time build under a race of threads.

#include "IrsOp/IrsOpAffineLUTs.h"

#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The product as the rounded scaled formula (halves down), independent of
// the table's own construction.
double IgcRoundRef(int v, int b)
{
    // 32640 is 255 * 128, so the scaled product comes out at v * (b - 127) up to floating-point
    // error. Taking the ceiling after subtracting 0.5 brings that back to the whole number.
    return std::ceil((v / 255.0) * ((b - 127) * (1.0 / 128)) * 32640 - 0.5);
}

// Decoded byte weights of entry (py, px).
std::vector<int> Decoded(IrsKernelGroup const& g, int py, int px)
{
    // Entries follow each other with py as the slow index and px as the fast one, nCoefs weights
    // each. A byte stores its weight plus 127, so 127 means 0 and 255 means 128, the byte form of
    // 1.0; weights from -127 to 128 fit.
    std::vector<int> w(g.nCoefs);
    unsigned char const* e = g.ki + (py * 128 + px) * g.nCoefs;
    for (int k = 0; k < g.nCoefs; ++k)
        w[k] = int(e[k]) - 127;
    return w;
}

// Finds its entry the same way as Decoded, but the floats are the weights themselves, with no
// offset.
std::vector<float> Floats(IrsKernelGroup const& g, int py, int px)
{
    float const* e = g.kf + (py * 128 + px) * g.nCoefs;
    return std::vector<float>(e, e + g.nCoefs);
}

TEST(IrsOpAffineLUTs, ProductTable)
{
    kFracMul8 const p;
    // A table object holds no copy of its own: its pointer is the very array that initArray_
    // returns.
    ASSERT_EQ(p.table, kFracMul8::initArray_());
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(p.table[v][b], int(IgcRoundRef(v, b))) << v << " " << b;
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(p.table[v][127], 0);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(p.table[0][b], 0);
    EXPECT_EQ(p.table[255][255], 32640);
    EXPECT_EQ(p.table[255][0], -127 * 255);
    EXPECT_EQ(p.table[1][128], 1);
}

TEST(IrsOpAffineLUTs, BiquadricWorkedEntries)
{
    IrsKernelGroup const g(Irs::Biquadric);
    ASSERT_EQ(g.nCoefs, 9);
    EXPECT_EQ(g.filter, Irs::Biquadric);
    struct Case {
        int py, px;
        std::vector<float> f;
        std::vector<int> q;
    };
    // Phase 64 is centred on the middle tap, and phase 0 splits the weight evenly between taps 0
    // and 1. At (0, 0) each of the four products is 0.5 * 0.5 = 0.25, or 32 of 128. Unequal phases
    // show that py selects the row and px the column.
    Case const cases[] = {
        {64, 64, {0, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 128, 0, 0, 0, 0}},
        {0, 0, {0.25f, 0.25f, 0, 0.25f, 0.25f, 0, 0, 0, 0}, {32, 32, 0, 32, 32, 0, 0, 0, 0}},
        {0, 64, {0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0}, {0, 64, 0, 0, 64, 0, 0, 0, 0}},
        {64, 0, {0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0}, {0, 0, 0, 64, 64, 0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Floats(g, c.py, c.px), c.f) << c.py << ", " << c.px;
        EXPECT_EQ(Decoded(g, c.py, c.px), c.q) << c.py << ", " << c.px;
    }
    // The bytes themselves of (0, 0).
    unsigned char const* e = g.ki;
    std::vector<int> const bytes(e, e + 9);
    EXPECT_EQ(bytes, (std::vector<int>{159, 159, 127, 159, 159, 127, 127, 127, 127}));
}

// One-dimensional Biquadric weights written from the piecewise form: 2t^2 on
// the near side of the middle tap, t = a - 0.5.
TEST(IrsOpAffineLUTs, BiquadricMatchesPiecewiseForm)
{
    IrsKernelGroup const g(Irs::Biquadric);
    // At phase 0, t = -0.5, so the left tap gets 2 * 0.25 = 0.5 and the middle one the remaining
    // 0.5. At most one outer tap is non-zero, and the three weights add up to 1 by construction.
    auto oneD = [](int p, int tap) {
        double const t = p / 128.0 - 0.5;
        double const l = t < 0 ? 2 * t * t : 0, r = t > 0 ? 2 * t * t : 0;
        return tap == 0 ? l : tap == 2 ? r : 1 - l - r;
    };
    for (int py = 0; py < 128; py += 7)
        for (int px = 0; px < 128; px += 5) {
            std::vector<float> const f = Floats(g, py, px);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(f[i * 3 + j], oneD(px, j) * oneD(py, i), 1e-6) << py << " " << px;
        }
}

TEST(IrsOpAffineLUTs, LanczosWorkedEntries)
{
    IrsKernelGroup const g2(Irs::Lanczos2);
    IrsKernelGroup const g3(Irs::Lanczos3);
    ASSERT_EQ(g2.nCoefs, 16);
    ASSERT_EQ(g3.nCoefs, 36);

    std::vector<int> id2(16, 0), id3(36, 0);
    // Phase 127 stands for (127 + 1) / 128, a whole pixel, so the sample falls exactly on tap K /
    // 2 in both directions. That is index 10 of 16 and index 21 of 36.
    id2[2 * 4 + 2] = 128;
    id3[3 * 6 + 3] = 128;
    EXPECT_EQ(Decoded(g2, 127, 127), id2);
    EXPECT_EQ(Decoded(g3, 127, 127), id3);
    EXPECT_FLOAT_EQ(Floats(g2, 127, 127)[10], 1.0f);

    std::vector<int> half2(16, 0);
    for (int j : {0, 1, 2, 3})
        half2[8 + j] = std::vector<int>{-8, 72, 72, -8}[j];
    // py = 127 leaves only row 2, and px = 63 is half a pixel, so the weights are symmetric:
    // -0.0625 * 128 = -8 and 0.5625 * 128 = 72, together 128.
    EXPECT_EQ(Decoded(g2, 127, 63), half2);
    std::vector<float> const f = Floats(g2, 127, 63);
    float const row2[] = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(f[8 + j], row2[j], 1e-6);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15})
        EXPECT_NEAR(f[k], 0.0f, 1e-6);

    EXPECT_EQ(Decoded(g2, 0, 0), (std::vector<int>{0, -1, 0, 0, 0, 128, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    // At half a pixel both ways the scaled weights are all halves: 0.5, -4.5 and 40.5. Equal
    // floats therefore get different bytes, 0 or 1, -4 or -5, 40 or 41, so that the sixteen still
    // add up to 128. A change to the rounding order would show up here.
    EXPECT_EQ(Decoded(g2, 63, 63),
              (std::vector<int>{0, -4, -5, 1, -5, 41, 40, -4, -5, 41, 40, -4, 0, -4, -5, 1}));
    std::vector<float> const f63 = Floats(g2, 63, 63);
    float const outer[] = {0.00391f, -0.03516f, -0.03516f, 0.00391f};
    float const inner[] = {-0.03516f, 0.31641f, 0.31641f, -0.03516f};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(f63[j], outer[j], 5e-6);
        EXPECT_NEAR(f63[4 + j], inner[j], 5e-6);
        EXPECT_NEAR(f63[8 + j], inner[j], 5e-6);
        EXPECT_NEAR(f63[12 + j], outer[j], 5e-6);
    }

    std::vector<int> const l3 = Decoded(g3, 127, 63);
    EXPECT_EQ(std::vector<int>(l3.begin() + 18, l3.begin() + 24), (std::vector<int>{3, -17, 78, 78, -17, 3}));
    for (int k = 0; k < 36; ++k) {
        if (k / 6 != 3) {
            EXPECT_EQ(l3[k], 0) << k;
        }
    }
}

// Float entries against the separable product of the kernel written here,
// normalised over the window: tap i at phase p samples i + 1 - K/2 - (p+1)/128.
TEST(IrsOpAffineLUTs, LanczosFloatsAgainstTheKernel)
{
    // The limits come first: near 0 the quotient would be 0 / 0, and from |x| = a on the kernel is
    // cut to zero.
    auto lanczos = [](double x, int a) {
        if (std::fabs(x) < 1e-10)
            return 1.0;
        if (std::fabs(x) >= a)
            return 0.0;
        double const u = M_PI * x;
        return std::sin(u) * std::sin(u / a) / (u * u / a);
    };
    for (int K : {4, 6}) {
        IrsKernelGroup const g(K == 4 ? Irs::Lanczos2 : Irs::Lanczos3);
        for (int py = 0; py < 128; py += 11)
            for (int px = 3; px < 128; px += 13) {
                std::vector<double> w(K * K);
                double s = 0;
                for (int i = 0; i < K; ++i)
                    for (int j = 0; j < K; ++j) {
                        double const xi = i + 1 - K / 2 - (py + 1) / 128.0;
                        double const xj = j + 1 - K / 2 - (px + 1) / 128.0;
                        w[i * K + j] = lanczos(xi, K / 2) * lanczos(xj, K / 2);
                        // The raw products do not add up to exactly 1 at a general phase, so the
                        // sum over the window is kept and each weight is divided by it before the
                        // comparison.
                        s += w[i * K + j];
                    }
                std::vector<float> const f = Floats(g, py, px);
                for (int k = 0; k < K * K; ++k)
                    ASSERT_NEAR(f[k], w[k] / s, 1e-6) << K << " " << py << " " << px << " " << k;
            }
    }
}

TEST(IrsOpAffineLUTs, EveryByteEntryAddsUpTo128)
{
    struct Case {
        Irs::FilterId f;
        int lo, hi;
    };
    // The extremes are exact results over all 128 * 128 entries. The lowest, -19, is stored as
    // byte 108 and the highest, 128, as byte 255, so no weight leaves the range of a byte.
    Case const cases[] = {{Irs::Biquadric, 0, 128}, {Irs::Lanczos2, -11, 128}, {Irs::Lanczos3, -19, 128}};
    for (Case const& c : cases) {
        IrsKernelGroup const g(c.f);
        int lo = 1000, hi = -1000;
        for (int py = 0; py < 128; ++py)
            for (int px = 0; px < 128; ++px) {
                int s = 0;
                for (int w : Decoded(g, py, px)) {
                    s += w;
                    lo = std::min(lo, w);
                    hi = std::max(hi, w);
                }
                // With a sum of 128, an area of constant value v gives v * 128 through the product
                // table, the same scale at every phase. One entry that missed would make flat
                // areas uneven.
                ASSERT_EQ(s, 128) << Irs::Str(c.f) << " " << py << " " << px;
            }
        EXPECT_EQ(lo, c.lo) << Irs::Str(c.f);
        EXPECT_EQ(hi, c.hi) << Irs::Str(c.f);
    }
}

TEST(IrsOpAffineLUTs, KernelFunctions)
{
    EXPECT_EQ(lanczos2(0), 1.0);
    EXPECT_EQ(lanczos2(1e-11), 1.0);
    EXPECT_EQ(lanczos3(0), 1.0);
    EXPECT_EQ(lanczos2(2), 0.0);
    EXPECT_EQ(lanczos2(-2), 0.0);
    EXPECT_EQ(lanczos3(3), 0.0);
    EXPECT_EQ(lanczos3(-3.5), 0.0);
    // NaN gives 0 like an argument outside the window; it must not reach the sine formula, which
    // would pass it on into the weights.
    EXPECT_EQ(lanczos2(std::nan("")), 0.0);
    EXPECT_EQ(lanczos3(std::nan("")), 0.0);
    EXPECT_NEAR(lanczos2(0.5), 0.57316, 5e-6);
    EXPECT_NEAR(lanczos3(0.5), 0.60793, 5e-6);
    // Mathematically a zero of the kernel, but sin of the rounded pi is not exactly 0, hence a
    // tolerance here and exact comparisons at the window's ends.
    EXPECT_NEAR(lanczos2(1), 0.0, 1e-15);
}

TEST(IrsOpAffineLUTs, SamplesStepByOne128th)
{
    // The caller owns the returned array, which is freed with delete[]. Sample i is the kernel at
    // i / 128 - 2, so 256 is the centre and 320 lies at 0.5.
    std::unique_ptr<double[]> s(iLanczos_1D(4, 128, lanczos2));
    EXPECT_EQ(s[0], lanczos2(-2.0));
    EXPECT_EQ(s[256], 1.0);
    EXPECT_EQ(s[320], lanczos2(0.5));
    EXPECT_EQ(s[511], lanczos2(511 / 128.0 - 2));
}

TEST(IrsOpAffineLUTs, ByteEntryOfAFloatEntryThatMissesIsRefused)
{
    // These weights add up to 1.5, which is 192 in byte scale and not 128. That is too far off to
    // be put down to rounding, so the byte entry is refused with an exception.
    float f[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    unsigned char e[4] = {};
    EXPECT_EQ(IrsTest::Thrown([&] { L_one_kerneli(e, f, 0, 0, 2, 128, 128); }), "Internal Logic Error: Botched math during LUT calculation");
}

TEST(IrsOpAffineLUTs, GroupsPerFilter)
{
    struct Case {
        Irs::FilterId f;
        char const* thrown;
        int nCoefs;
        bool tables;
    };
    Case const cases[] = {
        {Irs::NoFilterId, "Unsupported: Unexpected Irs::FilterId", 0, false},
        {Irs::MaxFilterId, "Unsupported: Unexpected Irs::FilterId", 0, false},
        {Irs::FourierBox, "", 1, false},
        {Irs::Bilinear, "", 4, false},
        {Irs::Biquadric, "", 9, true},
    };
    for (Case const& c : cases) {
        // The checks inside the lambda run only if the constructor succeeds. An empty string means
        // nothing was thrown, so one table of cases covers refused and accepted filters. Box and
        // Bilinear report a count but leave both table pointers null.
        std::string t = IrsTest::Thrown([&] {
            IrsKernelGroup const g(c.f);
            EXPECT_EQ(g.nCoefs, c.nCoefs);
            EXPECT_EQ(g.filter, c.f);
            EXPECT_EQ(g.ki != nullptr, c.tables);
            EXPECT_EQ(g.kf != nullptr, c.tables);
        });
        EXPECT_EQ(t, c.thrown) << int(c.f);
    }
}

TEST(IrsOpAffineLUTs, BoxAndBilinearBuildNothing)
{
    // Run in a process of its own: no other group has been made yet.
    IrsKernelGroup const a(Irs::FourierBox);
    IrsKernelGroup const b(Irs::Bilinear);
    EXPECT_EQ(IrsKernelGroup::BuildCount(Irs::Biquadric), 0);
    EXPECT_EQ(IrsKernelGroup::BuildCount(Irs::Lanczos2), 0);
    EXPECT_EQ(IrsKernelGroup::BuildCount(Irs::Lanczos3), 0);
}

TEST(IrsOpAffineLUTs, RacingThreadsBuildLanczos3Once)
{
    // The count is kept per filter for the whole process, so the race only means something if no
    // Lanczos3 group has been made before in it.
    ASSERT_EQ(IrsKernelGroup::BuildCount(Irs::Lanczos3), 0);
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<float const*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The barrier lets all eight threads go together, so that their constructors overlap
            // while the tables are still unbuilt.
            start.arrive_and_wait();
            IrsKernelGroup const g(Irs::Lanczos3);
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed. The elements are read after the joins.
            seen[t] = g.kf;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(IrsKernelGroup::BuildCount(Irs::Lanczos3), 1);
    // One build is not enough: every group must also point at the same table, so each pointer is
    // compared with the first.
    for (float const* p : seen)
        EXPECT_EQ(p, seen[0]);
    IrsKernelGroup const g(Irs::Lanczos3);
    // A group made after the threads have ended still finds complete tables; index 21 is the
    // centre tap, 3 * 6 + 3.
    EXPECT_EQ(Decoded(g, 127, 127)[21], 128);
}

}  // namespace
