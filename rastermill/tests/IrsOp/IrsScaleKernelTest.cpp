// Lanczos scaling kernels: sizes and entries against the filter written in
// the test, keys, the edge fill, the line resampler, and the cache under a
// race of threads.

#include "IrsOp/IrsScaleKernel.h"

#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <thread>
#include <vector>

namespace {

IrsKernel_Key__ Key(double f, int lobes)
{
    IrsKernel_Key__ k;
    k.factor = f;
    k.lobes = lobes;
    return k;
}

// This is sin(p)/p times sin(p/a)/(p/a) in one fraction. The first return avoids 0/0 at the
// centre, and from a outwards the window is exactly 0. For x = 0.5 and a = 2 it gives 1 * 0.7071 /
// 1.2337 = 0.5732.
double Lanczos(double x, int a)
{
    if (std::fabs(x) < 1e-10)
        return 1.0;
    if (std::fabs(x) >= a)
        return 0.0;
    double const p = M_PI * x;
    return std::sin(p) * std::sin(p / a) / (p * p / a);
}

// The support is 2 * lobes / factor input samples, its half is rounded up, and the table has 128
// entries per sample. For factor 0.3: 4 / 0.3 = 13.33, half of it rounds up to 7, giving 14 taps,
// the centre at 7 * 128 = 896 and 1792 entries. The filter is stretched to the rounded half
// length, so it reaches zero at the table's ends.
TEST(IrsScaleKernel, SizesOfTheWorkedFactors)
{
    struct Case {
        double f;
        double kSize;
        int kHalf, nCoefs, kCentre, kRealSize;
    } const cases[] = {
        {0.3, 2 * 2 / 0.3, 7, 14, 896, 1792}, {0.5, 8.0, 4, 8, 512, 1024}, {0.75, 4 / 0.75, 3, 6, 384, 768},
        {1.0, 4.0, 2, 4, 256, 512},           {1.5, 4 / 1.5, 2, 4, 256, 512}, {2.0, 2.0, 1, 2, 128, 256},
        {3.0, 4 / 3.0, 1, 2, 128, 256},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.f);
        IrsScale_Kernel const k(Key(c.f, 2), 0.0);
        EXPECT_EQ(k.kSize(), c.kSize);
        EXPECT_EQ(k.kHalf(), c.kHalf);
        EXPECT_EQ(k.nCoefs(), c.nCoefs);
        EXPECT_EQ(k.kCentre(), c.kCentre);
        EXPECT_EQ(k.kRealSize(), c.kRealSize);
        // Every entry is the filter at (i - kCentre) * lobes / (kHalf * 128).
        for (int i = 0; i < k.kRealSize(); ++i)
            ASSERT_NEAR(k[IgcFixedPoint<7>::Raw(i - k.kCentre())], Lanczos((i - k.kCentre()) * 2.0 / (c.kHalf * 128), 2),
                        1e-15)
                << i;
    }
}

// Raw index 128 is one input sample, so 64 lies half a sample from the centre. The table covers
// -256 to 255, and indices beyond it read as 0.
TEST(IrsScaleKernel, EntriesOfTheUnitKernel)
{
    IrsScale_Kernel const k(Key(1.0, 2), 0.0);
    auto at = [&](int raw) { return k[IgcFixedPoint<7>::Raw(raw)]; };
    EXPECT_EQ(at(0), 1.0);
    EXPECT_EQ(at(-256), 0.0);
    // The filter's zero at 1 is not exact in doubles: sin(M_PI) is about 1.22e-16, and divided by
    // pi * pi / 2 it leaves 2.48e-17. The tiny value is kept, not flushed to 0.
    EXPECT_NEAR(at(-128), 2.48e-17, 0.01e-17);
    EXPECT_NEAR(at(128), 2.48e-17, 0.01e-17);
    EXPECT_NEAR(at(64), 0.5732, 0.0001);
    EXPECT_EQ(at(-257), 0.0);
    EXPECT_EQ(at(256), 0.0);
    EXPECT_TRUE(k.test_nearEqual(1.0, 1.0, 0.0));
    IrsScale_Kernel const k3(Key(1.0, 3), 0.0);
    EXPECT_EQ(k3.kHalf(), 3);
    EXPECT_NEAR(k3[IgcFixedPoint<7>::Raw(64)], Lanczos(0.5, 3), 1e-15);
}

// Keys compare the factor exactly, so even adjacent doubles get separate kernels. The hash uses a
// coarser word, 512 for a factor of 0.5, which saturates for huge factors and is 0 for NaN,
// leaving just the lobes. Since distinct factors may hash alike, equality has to decide.
TEST(IrsScaleKernel, KeysAndRefusals)
{
    EXPECT_FALSE(Key(0.5, 2) == Key(0.5, 3));
    EXPECT_FALSE(Key(0.5, 2) == Key(std::nextafter(0.5, 1.0), 2));
    EXPECT_TRUE(Key(0.5, 2) == Key(0.5, 2));
    EXPECT_EQ(Key(0.5, 2).hash(), 512u ^ (512u << 5) ^ 2u);
    EXPECT_EQ(Key(1e30, 2).hash(), 0xFFFFFFFFu ^ (0xFFFFFFFFu << 5) ^ 2u);
    EXPECT_EQ(Key(std::nan(""), 3).hash(), 3u);
    IrsScale_Kernel const* a = IrsScale_KernelCache::findCreate(Key(0.5, 2));
    EXPECT_NE(a, IrsScale_KernelCache::findCreate(Key(0.5, 3)));
    EXPECT_NE(a, IrsScale_KernelCache::findCreate(Key(std::nextafter(0.5, 1.0), 2)));
    // A second request with an equal key returns the same address, so kernels can be compared by
    // pointer.
    EXPECT_EQ(a, IrsScale_KernelCache::findCreate(Key(0.5, 2)));
    EXPECT_EQ(IrsTest::Thrown([] { IrsScale_KernelCache::findCreate(Key(1.0, 4)); }),
              "Unsupported: IrsScale_Kernel order other than 2 or 3");
    for (double f : {0.0, -1.0, double(INFINITY), std::nan(""), 1e-12})
        EXPECT_EQ(IrsTest::Thrown([f] { IrsScale_KernelCache::findCreate(Key(f, 2)); }),
                  "Unsupported: IrsScale_Kernel factor out of range")
            << f;
}

// A half length just below 2^23 rounds up to 2^23, whose table of 2^31
// entries does not fit the 32-bit sizes: refused, like smaller factors.
TEST(IrsScaleKernel, HalfLengthRoundingPastTheTableLimitIsRefused)
{
    // Dividing the lobes by f gives 8388607.5 again, which rounds up to 8388608; times 256 entries
    // this is 2147483648, one above the largest 32-bit int. The constructor is called directly, as
    // it makes this check itself.
    for (int lobes : {2, 3}) {
        double const f = double(lobes) / 8388607.5;
        EXPECT_EQ(IrsTest::Thrown([f, lobes] { IrsScale_Kernel k(Key(f, lobes), 0.0); }),
                  "Unsupported: IrsScale_Kernel factor out of range")
            << lobes;
    }
}

TEST(IrsScaleKernel, FixEdges)
{
    double buf[10];
    for (double& v : buf)
        v = -9;
    // The line starts at buf[3], leaving three cells on each side for the padding, with -9 marking
    // cells not written.
    double* line = buf + 3;
    for (int i = 0; i < 4; ++i)
        line[i] = 10 + i;
    // A pad of 3 fills only two cells on each side, line[-2], line[-1], line[4] and line[5]. The
    // outermost left tap always has weight 0, and the right side needs no more than pad - 1 cells.
    // A pad of 1 therefore writes nothing, as the next call shows.
    scaleFixEdges_(line, 4, 3);
    EXPECT_EQ(std::vector<double>(buf, buf + 10), (std::vector<double>{-9, 10, 10, 10, 11, 12, 13, 13, 13, -9}));
    scaleFixEdges_(line + 1, 2, 1);
    EXPECT_EQ(buf[3], 10);
}

// Output i from taps floor(p) - kHalf .. + nCoefs - 1, weights from the
// filter, normalised: written from the filter directly.
TEST(IrsScaleKernel, ConvolveAgainstTheFilter)
{
    for (double factor : {1.0, 2.0, 0.5, 0.37, 1.6, 3.0}) {
        SCOPED_TRACE(factor);
        IrsScale_Kernel const& k = *IrsScale_KernelCache::findCreate(Key(factor, 2));
        int const n = 12, m = int(n * factor);
        int const pad = k.kHalf();
        std::vector<double> store(size_t(n + 2 * pad + 2), 0.0);
        double* line = store.data() + pad;
        for (int i = 0; i < n; ++i)
            line[i] = std::sin(i * 0.7) * 100;
        scaleFixEdges_(line, n, pad);
        std::vector<double> out(static_cast<size_t>(m));
        scaleConvolve_(out.data(), 1, m, line, k);
        double const s = 2.0 / (k.kHalf() * 128);
        for (int i = 0; i < m; ++i) {
            double const p = i / factor;
            int const first = int(std::floor(p)) - k.kHalf();
            // The position is cut to 1/128 of a sample, as the table has no finer steps. Using the
            // exact p here would give slightly different weights from the kernel's.
            int const f = int(p * 128.0);
            double sum = 0, ws = 0;
            for (int j = first; j < first + k.nCoefs(); ++j) {
                // For the first tap d is at most -kCentre, where the weight is 0, so the unfilled
                // cell left of the padding never counts.
                int const d = 128 * j - f;
                double const w = d < -k.kCentre() || d >= k.kCentre() ? 0.0 : Lanczos(d * s, 2);
                sum += line[j] * w;
                ws += w;
            }
            // Dividing by the sum of the weights is needed because the sampled filter does not add
            // up to exactly 1.
            EXPECT_NEAR(out[size_t(i)], sum / ws, 1e-9) << i;
        }
        if (factor == 1.0) {
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(out[size_t(i)], line[i], 1e-13);
        }
        // With kHalf 1 an odd output lies midway between two samples. The left sample has the
        // weight 2.48e-17 and the other tap is outside the table, so normalising yields the left
        // sample itself. If such tiny entries were rounded to 0, this would become 0 / 0.
        if (factor == 2.0) {
            for (int i = 0; i < m; ++i)
                EXPECT_NEAR(out[size_t(i)], line[i / 2], 1e-13);
        }
    }
}

// Outputs past input 2^24: positions times 128 pass the 32-bit range. A
// constant line stays that constant.
TEST(IrsScaleKernel, ConvolvePastTwoToTheTwentyFourInputs)
{
    IrsScale_Kernel const& k = *IrsScale_KernelCache::findCreate(Key(1.0 / 64, 2));
    int const count = (1 << 18) + 4;  // the last outputs at input 64 * count > 2^24
    int const pad = k.kHalf();
    // Samples and padding are filled together, so no edge fill is needed. The vector holds about
    // 16.8 million doubles, some 134 MB.
    std::vector<double> store(size_t(count) * 64 + 2 * size_t(pad), 0.5);
    store[0] = 0.0;  // the zero-weight leftmost tap of output 0
    std::vector<double> out(static_cast<size_t>(count));
    scaleConvolve_(out.data(), 1, count, store.data() + pad, k);
    // Of the eight outputs checked, the first four lie below input 2^24 and the last four at or
    // above it, where the position times 128 reaches 2^31.
    for (int i = count - 8; i < count; ++i)
        EXPECT_NEAR(out[size_t(i)], 0.5, 1e-12) << i;
}

TEST(IrsScaleKernel, RacingThreadsShareOneKernel)
{
    // The count is compared as a difference because kernels made by earlier tests stay in the
    // cache. The factor 0.0123 must not be requested elsewhere, or the count would not grow by
    // one.
    long const before = IrsScale_Kernel::Count();
    int const n = 8;
    std::barrier start(n);
    std::vector<IrsScale_Kernel const*> got(n);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            got[size_t(t)] = IrsScale_KernelCache::findCreate(Key(0.0123, 2));
        });
    for (auto& t : threads)
        t.join();
    for (auto* k : got)
        EXPECT_EQ(k, got[0]);
    EXPECT_EQ(IrsScale_Kernel::Count(), before + 1);  // the surplus ones are gone
}

}  // namespace
