/*
 * Checks rounding, base-2 logarithms, pseudo-random generators, CRC-16, byte helpers and number
 * text against tables of cases and against second implementations: the standard library's
 * generator, PolarOracle and BitwiseCrc16. Many floating-point results are compared exactly, which
 * ties the expected expressions to the order of operations in the tested code. Two pieces of
 * process-wide state matter: the unique-seed counter and LC_NUMERIC, which ScratchLocale changes
 * and sets to "C" afterwards. Three tests expect the counter at its starting value, so they need a
 * process in which no earlier test has taken a seed.
 */
#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcNumeric.h"
#include "Igc/IgcRandom.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// 2^31 - 1, the modulus of the generator. Its state runs from 1 to M - 1; 0 would stay 0 under
// multiplication, and M is 0 modulo M.
constexpr int M = 2147483647;

// ---- Rounding and logarithms ---------------------------------------------------

TEST(IgcRound, NearestIntegerWithHalvesGoingDown)
{
    // Subtracting 0.5 gives a tie that rounds to even, 2^52, so taking the ceiling of x - 0.5
    // would come out one too low here.
    double const big = 4503599627370497.0;  // 2^52 + 1: x - 0.5 is not representable
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, rounded;
    };
    // A half goes towards minus infinity, not towards zero: 2.5 gives 2 and -2.5 gives -3. The
    // value just below 0.5 catches rounding by floor(x + 0.5), where the sum itself rounds up to
    // 1.
    Case const cases[] = {
        {0.5, 0},      {0.51, 1},  {-0.5, -1},      {2.5, 2},      {-2.5, -3},    {1.5, 1},
        {0.49999999999999994, 0}, {-0.51, -1},     {0.3, 0},      {-0.3, 0},     {0.0, 0},
        {-0.0, 0},     {big, big}, {-big, -big},    {1e300, 1e300}, {inf, inf},   {-inf, -inf},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.x);
        double const r = IgcRound(c.x);
        EXPECT_EQ(r, c.rounded);
        // -0.0 == 0.0 holds, so the equality above cannot see the sign of a zero; inputs such as
        // -0.3 and -0.0 need this separate check.
        EXPECT_FALSE(r == 0 && std::signbit(r)) << "zero comes back as -0";
    }
    EXPECT_TRUE(std::isnan(IgcRound(std::nan(""))));
}

TEST(IgcLog2, ExactForEveryPowerOfTwoIncludingSubnormals)
{
    // The exponents run from the smallest subnormal, 2^-1074, to the largest finite power of two,
    // 2^1023.
    for (int k = -1074; k <= 1023; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(IgcLog2(std::ldexp(1.0, k)), k);
    }
}

TEST(IgcLog2, ExponentPlusLogOfTheMantissa)
{
    // The inputs below are chosen as 1.5 times a power of two: 0.75 is 1.5 * 2^-1, and three times
    // the smallest subnormal is 1.5 * 2^-1073. The expected value is thus the exponent plus this
    // one logarithm, and it must match to the last bit.
    double const lg15 = std::log(1.5) / std::numbers::ln2;
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(IgcLog2(8), 3);
    EXPECT_EQ(IgcLog2(0.75), -1 + lg15);
    EXPECT_EQ(IgcLog2(3 * std::numeric_limits<double>::denorm_min()), -1073 + lg15);
    EXPECT_EQ(IgcLog2(0), -inf);
    EXPECT_TRUE(std::isnan(IgcLog2(-1)));
    EXPECT_EQ(IgcLog2(inf), inf);
    EXPECT_TRUE(std::isnan(IgcLog2(std::nan(""))));
    for (double x : {10.0, 1e-300, 1.0000001, 1.9999999, 7e307}) {
        SCOPED_TRACE(x);
        // The absolute term is needed near 1: for 1.0000001 the logarithm is about 1.4e-7, and a
        // purely relative bound would shrink to about 6e-23.
        EXPECT_NEAR(IgcLog2(x), std::log2(x), 4e-16 * std::fabs(std::log2(x)) + 4e-16);
    }
}

// ---- Random generators ---------------------------------------------------------

TEST(IgcRandomRaw, SeedsAreClippedIntoTheGeneratorsRange)
{
    struct Case {
        int s, clipped;
    };
    // Values below 1 become 1 and M becomes M - 1; what lies between is kept.
    Case const cases[] = {{0, 1}, {-5, 1}, {INT_MIN, 1}, {1, 1}, {12345, 12345}, {M - 1, M - 1}, {M, M - 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(IgcRandomRaw::ClipSeed(c.s), c.clipped);
        IgcRandomRaw r;
        r.seed(c.s);
        EXPECT_EQ(r.value(), c.clipped);
        EXPECT_EQ(r.initialSeed(), c.clipped);
    }
}

TEST(IgcRandomRaw, AdvancesAsTheMinimalStandardGenerator)
{
    // std::minstd_rand0 is the same generator written independently.
    for (int s : {1, 2, 127772, 127773, 127774, 1 << 30, M - 1}) {
        SCOPED_TRACE(s);
        IgcRandomRaw r(s);
        std::minstd_rand0 ref(static_cast<std::minstd_rand0::result_type>(s));
        for (int i = 0; i < 2000; ++i) {
            r.advance();
            // The standard engine advances and then returns its state, so r must advance before
            // the comparison.
            ASSERT_EQ(static_cast<unsigned>(r.value()), ref()) << "step " << i;
        }
        EXPECT_EQ(r.initialSeed(), s);
    }
    IgcRandomRaw r(1);
    for (int i = 0; i < 10000; ++i)
        r.advance();
    EXPECT_EQ(r.value(), 1043618065);  // the published check value
}

TEST(IgcRandomRaw, UniqueSeedsCountFromTwoAndWrapToOne)
{
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), 2);
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), 3);
    // The counter holds the seed handed out last: after M - 3 is stored, the next call gives M -
    // 2. This reaches the wrap without two billion calls.
    IgcRandomRaw::UniqueSeed_.store(M - 3);
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), M - 2);
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), M - 1);  // 2^31 - 2, the last valid seed
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), 1);
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), 2);
}

TEST(IgcRandomRaw, ConcurrentCallersEachGetASeedOfTheirOwn)
{
    constexpr int Threads = 8, Calls = 20000;
    std::vector<std::vector<int>> got(Threads);
    std::vector<std::thread> threads;
    // The outer vector keeps its size while the threads run and each thread appends to its own
    // element, so the results need no lock. The index is captured by value because the loop goes
    // on changing it.
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&got, i] {
            for (int k = 0; k < Calls; ++k)
                got[i].push_back(IgcRandomRaw::UniqueSeed());
        });
    for (auto& t : threads)
        t.join();
    std::set<int> all;
    for (auto const& g : got)
        all.insert(g.begin(), g.end());
    // The set drops duplicates, so a full count of 160000 means no seed was given twice. Together
    // with a smallest value of 2 and a largest of 160001, it also means none was skipped.
    EXPECT_EQ(all.size(), std::size_t(Threads) * Calls);
    EXPECT_EQ(*all.begin(), 2);
    EXPECT_EQ(*all.rbegin(), Threads * Calls + 1);
}

TEST(IgcRandomRaw, UniqueTimeSeedMixesTheTimeIntoTheNextSeed)
{
    // The clock may tick during the call, so the low 16 bits of the time are taken on both sides
    // and either one may explain the seed.
    int const before = static_cast<int>(std::time(nullptr) & 0xFFFF);
    int const s = IgcRandomRaw::UniqueTimeSeed();
    int const after = static_cast<int>(std::time(nullptr) & 0xFFFF);
    // The 2 is the unique seed that the call takes from the counter, which is why the next one is
    // 3. For t = 5 the mix is 2 ^ 5 ^ 640 = 647. Clipping covers a mix of 0.
    auto expect = [](int t) { return IgcRandomRaw::ClipSeed(2 ^ t ^ (t << 7)); };
    EXPECT_TRUE(s == expect(before) || s == expect(after)) << s;
    EXPECT_EQ(IgcRandomRaw::UniqueSeed(), 3);
}

TEST(IgcRandom, RangedValueMapsTheCurrentValueWithoutAdvancing)
{
    struct Case {
        int lo, hi;
        int64_t (*expect)(int64_t v);
    };
    // A range covers both its ends, so 10..19 has ten values and v = 25 maps to 15. When hi - lo
    // is 2^31 - 1, the value comes back with no lower bound added: -1..M-1 gives v, not v - 1.
    // Reversed bounds are swapped; 7..6 taken literally would have a count of zero. The full int
    // range has 2^32 values, more than an int can count.
    Case const cases[] = {
        {5, 5, [](int64_t) -> int64_t { return 5; }},
        {0, INT_MAX, [](int64_t v) { return v; }},
        {-1, M - 1, [](int64_t v) { return v; }},  // a span of 2^31 - 1 is the raw value
        {INT_MIN, INT_MAX, [](int64_t v) { return INT_MIN + v; }},
        {10, 19, [](int64_t v) { return 10 + v % 10; }},
        {-3, 3, [](int64_t v) { return -3 + v % 7; }},
        {7, 6, [](int64_t v) { return 6 + v % 2; }},  // reversed: no division by zero
        {9, 0, [](int64_t v) { return v % 10; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        IgcRandom r(UINT16_MAX);
        r.interval(c.lo, c.hi);
        for (int i = 0; i < 200; ++i, r.advance()) {
            // Read before rangedValue() and compared again after it, to show that mapping leaves
            // the state alone.
            int const v = r.value();
            ASSERT_EQ(r.rangedValue(), c.expect(v));
            ASSERT_EQ(r.value(), v);
        }
    }
}

TEST(IgcFRandom, RangedValueScalesTheCurrentValue)
{
    IgcFRandom r(987654321);
    r.interval(-1.0, 3.0);
    for (int i = 0; i < 100; ++i, r.advance())
        ASSERT_EQ(r.rangedValue(), -1.0 + 4.0 * r.value() / 2147483647.0);
    // M is clipped to M - 1, the largest state, so the result is (M - 1) / M and the upper bound
    // of 1 is not reached.
    r.seed(M);
    r.interval(0.0, 1.0);
    EXPECT_LT(r.rangedValue(), 1.0);
}

// The polar method over an independent copy of the generator. The engine
// reads its value before advancing, so its first draw is the seed itself.
class PolarOracle {
public:
    PolarOracle(int seed, double sigma) : next_(seed), g_(static_cast<unsigned>(seed)), sigma_(sigma) {}
    // Draws points in the square from -1 to 1 until one falls within the unit circle, then scales
    // both coordinates into two independent normal values with mean 0. With sigma 1 and u = v =
    // 0.5, s is 0.5, f is about 1.665 and both results are about 0.833.
    std::pair<double, double> pair()
    {
        double u, v, s;
        do {
            u = draw() / 2147483647.0 * 2 - 1;
            v = draw() / 2147483647.0 * 2 - 1;
            s = u * u + v * v;
        } while (s > 1);
        // For s up to 1 the logarithm is not positive, so the root is real. s cannot be 0: M is
        // odd, so no draw lands exactly on the centre. The tests compare bit for bit, so an
        // algebraically equal rewrite of this expression can break them.
        double const f = std::sqrt(-(2 * sigma_ * sigma_) * std::log(s) / s);
        return {u * f, v * f};
    }

private:
    double draw()
    {
        double const d = next_;
        next_ = g_();
        return d;
    }
    // The value the next draw() returns. It is kept apart because g_() advances before returning
    // and would otherwise skip the seed.
    unsigned next_;
    std::minstd_rand0 g_;
    double sigma_;
};

TEST(IgcGaussianRandom, EachPairOfDrawsGivesTwoResults)
{
    constexpr int Seed = 4242;
    double const mean = 10, sigma = 3;
    PolarOracle oracle(Seed, sigma);
    IgcGaussianRandom g(Seed);

    g.range(mean, sigma);
    auto p = oracle.pair();
    // The first result is ready after range(), without a step(), and comes from the pair that
    // starts at the seed.
    EXPECT_EQ(g.result(), mean + p.first);
    EXPECT_TRUE(g.hasSpare());
    int const afterPair = g.value();
    g.step();
    EXPECT_EQ(g.result(), mean + p.second);
    EXPECT_EQ(g.value(), afterPair);  // no new draws for the second result
    EXPECT_FALSE(g.hasSpare());
    for (int i = 0; i < 50; ++i) {
        p = oracle.pair();
        g.step();
        ASSERT_EQ(g.result(), mean + p.first);
        g.step();
        ASSERT_EQ(g.result(), mean + p.second);
    }
    // A cleared spare makes the next step draw a new pair.
    g.step();
    g.clearSpare();
    // Throws away the pair that the last step() drew: its first half was consumed and clearSpare()
    // dropped the second. Without this the oracle would lag one pair behind.
    oracle.pair();
    p = oracle.pair();
    g.step();
    EXPECT_EQ(g.result(), mean + p.first);
}

TEST(IgcGaussianRandom, ResultsFollowTheNormalDistribution)
{
    // The fixed seed makes the outcome repeatable. The tolerances are wide for this many samples:
    // the standard error of the mean is 0.5 / sqrt(40000) = 0.0025, against an allowed 0.02.
    IgcGaussianRandom g(7);
    g.range(-2.0, 0.5);
    double sum = 0, sum2 = 0;
    constexpr int N = 40000;
    for (int i = 0; i < N; ++i, g.step()) {
        sum += g.result();
        sum2 += g.result() * g.result();
    }
    double const m = sum / N;
    EXPECT_NEAR(m, -2.0, 0.02);
    EXPECT_NEAR(std::sqrt(sum2 / N - m * m), 0.5, 0.01);
}

// ---- CRC-16 ------------------------------------------------------------------------

// Bit by bit, with no table: the reflected polynomial 0xA001.
unsigned BitwiseCrc16(unsigned char const* p, std::size_t n, unsigned crc = 0)
{
    for (std::size_t i = 0; i < n; ++i) {
        // In the reflected form the lowest bit is processed first, so the byte enters at the low
        // end. Starting from 0, byte 0x01 gives 0xA001 after one shift and 0xC0C1 after eight.
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xA001u : 0u);
    }
    return crc;
}

std::vector<unsigned char> Noise(std::size_t n, unsigned seed)
{
    // The standard fixes the output of mt19937, so a given seed yields the same bytes on every
    // platform.
    std::mt19937 g(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(g());
    return v;
}

TEST(IgcCRC16, IsCrc16Arc)
{
    EXPECT_EQ(IgcCRC16("123456789", 9, 0), 0xBB3Du);
    std::vector<unsigned char> const data = Noise(1000, 1);
    // Halving also covers an empty first part: n = 1 splits into 0 and 1 bytes, n = 7 into 3 and
    // 4.
    for (int n : {1, 2, 7, 255, 256, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IgcCRC16(data.data(), n, 0), BitwiseCrc16(data.data(), std::size_t(n)));
        // Continuing from a partial CRC is the CRC of the whole.
        unsigned const head = IgcCRC16(data.data(), n / 2, 0);
        EXPECT_EQ(IgcCRC16(data.data() + n / 2, n - n / 2, head), BitwiseCrc16(data.data(), std::size_t(n)));
    }
    // A length of zero or less reads nothing and hands back the starting CRC.
    EXPECT_EQ(IgcCRC16(data.data(), 0, 0x1234), 0x1234u);
    EXPECT_EQ(IgcCRC16(data.data(), -5, 0x1234), 0x1234u);
}

TEST(IgcCRC16, OverARangeOfAFile)
{
    int const size = 10000;  // beyond any one read
    std::vector<unsigned char> const data = Noise(size, 2);
    auto crcOf = [&](int from, int to) { return int(BitwiseCrc16(data.data() + from, std::size_t(to - from))); };
    struct Case {
        int start, end, expect;
    };
    // Both bounds are byte offsets and the end is excluded, so {3, 9} covers the six bytes 3 to 8.
    // An empty range gives 0, the CRC of no data.
    Case const cases[] = {
        {0, 9, crcOf(0, 9)},
        {3, 9, crcOf(3, 9)},
        {4000, 9000, crcOf(4000, 9000)},
        {0, 20000, crcOf(0, size)},  // the file is shorter
        {5, 2, crcOf(5, size)},      // end below start: to the end
        {6000, 6000, 0},
        {size, size + 5, 0},
        {size + 1, size + 5, 0},  // the file ends while skipping
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
        // C requires repositioning between writing and reading on one stream; this also leaves the
        // file at byte 0.
        std::rewind(f);
        EXPECT_EQ(IgcCRC16(f, c.start, c.end), c.expect);
        std::fclose(f);
    }
}

// ---- Hexadecimal digits, byte swapping, bit counting --------------------------------

TEST(IgcHex, TablesHoldTheDigitValues)
{
    IgcHex const hex;
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        int value = 0;
        // The bound keeps the check to ASCII. Anything that is not a digit expects 0, so the
        // tables cannot tell such a character from '0'.
        if (c < 128 && std::isxdigit(c))
            value = static_cast<int>(std::strtol(std::string(1, char(c)).c_str(), nullptr, 16));
        ASSERT_EQ(IgcHex::intTable2_[c], value);
        // This table holds the digit already shifted into the high half of a byte, so a pair is
        // one sum: '7' and '3' give 112 + 3 = 0x73.
        ASSERT_EQ(IgcHex::intTable1_[c], value * 16);
    }
    EXPECT_EQ(IgcHex::Byte('F', 'f'), 0xFF);
    EXPECT_EQ(IgcHex::Byte('0', 'a'), 0x0A);
    EXPECT_EQ(IgcHex::Byte('7', '3'), 0x73);
    EXPECT_EQ(IgcHex::Byte('\xC3', 'g'), 0);  // non-digits, also above 127, count 0
}

TEST(IgcEndian, ReversesTheBytesOfEachValueInPlace)
{
    struct Case {
        int width;
        void (*swab)(void*, int);
    };
    Case const cases[] = {{2, IgcEndian::Swab16_}, {4, IgcEndian::Swab32_}, {8, IgcEndian::Swab64_}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        // One guard byte in front, room for three values of the widest kind, and one guard byte
        // behind.
        unsigned char buf[1 + 3 * 8 + 1];
        for (int i = 0; i < int(sizeof buf); ++i)
            buf[i] = static_cast<unsigned char>(i);
        c.swab(buf + 1, 3);  // at an odd address
        EXPECT_EQ(buf[0], 0);
        for (int i = 0; i < 3 * c.width; ++i) {
            int const value = i / c.width, byte = i % c.width;
            // Each byte started out equal to its own index. For width 2 the bytes 1 2 3 4 5 6 must
            // become 2 1 4 3 6 5.
            EXPECT_EQ(buf[1 + i], 1 + value * c.width + (c.width - 1 - byte)) << i;
        }
        // For the narrower widths this covers the rest of the buffer, so swapping more than three
        // values would show.
        for (int i = 1 + 3 * c.width; i < int(sizeof buf); ++i)
            EXPECT_EQ(buf[i], i);
        unsigned char same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        c.swab(same, 0);
        c.swab(same, -1);
        EXPECT_EQ(std::memcmp(same, "\1\2\3\4\5\6\7\10", 8), 0);
    }
}

TEST(IgcCountBits, CountsTheOneBits)
{
    // 777 is 8 * 97 + 1, so code that counts by whole words must also handle a remainder.
    std::vector<unsigned char> data = Noise(777, 3);
    data[0] = 0xFF;
    data[1] = 0;
    int expect = 0;
    for (unsigned char b : data)
        expect += std::popcount(b);
    EXPECT_EQ(IgcCountBits(data.data(), int(data.size())), expect);
    EXPECT_EQ(IgcCountBits(data.data(), 1), 8);
    EXPECT_EQ(IgcCountBits(data.data(), 0), 0);
    EXPECT_EQ(IgcCountBits(data.data(), -3), 0);
}

// ---- Compact numbers ---------------------------------------------------------------

std::string Kmg(double x, int width = 0)
{
    std::ostringstream os;
    // A stream's width applies to the next formatted item alone, so the padded cases hold only if
    // digits and suffix are inserted as one text.
    os << std::setw(width) << IgcNumberKMG(x);
    return os.str();
}

TEST(IgcNumberKMG, TwoDecimalsAtMostAndASuffixAbove999)
{
    struct Case {
        double x;
        char const* text;
    };
    // A magnitude above 999 is divided by 1024 until it is not, or until G, the last suffix, is
    // reached. 1000 / 1024 = 0.977 prints as 0.98k. 1022977 is just over 999k, so it is divided
    // once more and gives 0.98M.
    Case const cases[] = {
        {999, "999"},
        {1000, "0.98k"},
        {1536, "1.5k"},
        {-2.0 * (1 << 20), "-2M"},
        {3.0 * (1 << 30), "3G"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {100, "100"},
        {-998.999, "-999"},  // rounded up, then the zeros dropped
        {999.5, "0.98k"},
        {1022976, "999k"},  // 999 * 2^10: not above
        {1022977, "0.98M"},
        {1047527424, "999M"},
        {1047527425, "0.98G"},
        {5.0 * (1 << 30) * 1024, "5120G"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Kmg(c.x), c.text);
    }
    // Reports right-align the text in a field of 10 or 8.
    EXPECT_EQ(Kmg(1536, 10), "      1.5k");
    EXPECT_EQ(Kmg(-2.0 * (1 << 20), 8), "     -2M");
    // No length limit: the text of a huge number is whole.
    std::string const huge = Kmg(1e300);
    // 1e300 / 2^30 is about 9.3e290, which has 291 digits before the suffix.
    EXPECT_GT(huge.size(), 290u);
    EXPECT_EQ(huge.back(), 'G');
}

// ---- Locale-independent numbers -----------------------------------------------------

// Builds, in a scratch folder, a locale whose decimal point is the given
// character (written as a charmap symbol with its bytes) and makes it the
// process's LC_NUMERIC. No system locale is needed: the charmap and the
// definition are written here, and localedef comes with the C library.
class ScratchLocale {
public:
    // Fatal failures return from here: call it through ASSERT_NO_FATAL_FAILURE.
    void use(char const* symbol, char const* bytes)
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/rm-locale-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        {
            // Both streams are local to this block, so the files are flushed and closed before
            // localedef reads them.
            std::ofstream cm(dir_ / "charmap");
            cm << "<code_set_name> RM_TEST\n<mb_cur_min> 1\n<mb_cur_max> 2\nCHARMAP\n";
            char line[32];
            for (int i = 0; i < 128; ++i) {
                std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", i, i);
                cm << line;
            }
            // A one-byte point is already among the 128 ASCII entries. A longer one arrives as
            // escape text for the charmap, not as raw bytes, and may encode at most the two bytes
            // declared above.
            if (std::strlen(bytes) > 1)
                cm << symbol << " " << bytes << "\n";
            cm << "END CHARMAP\n";
            std::ofstream def(dir_ / "def");
            def << "LC_NUMERIC\ndecimal_point \"" << symbol << "\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        // -c: the other categories are left undefined on purpose.
        std::string const cmd = "localedef -c -f '" + (dir_ / "charmap").string() + "' -i '" +
                                (dir_ / "def").string() + "' '" + (dir_ / "rmtest").string() + "' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
        // The output file decides, not the exit status, because localedef can report failure for
        // mere warnings and still write the locale.
        ASSERT_TRUE(std::filesystem::exists(dir_ / "rmtest" / "LC_NUMERIC")) << cmd;
        // The C library looks up the name "rmtest" under this folder, so it must be set before
        // setlocale.
        setenv("LOCPATH", dir_.c_str(), 1);
        ASSERT_NE(setlocale(LC_NUMERIC, "rmtest"), nullptr);
    }
    ~ScratchLocale()
    {
        // The process leaves the scratch locale before its files are deleted.
        setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }

private:
    // Stays empty until the folder exists, which tells the destructor whether there is anything to
    // remove.
    std::filesystem::path dir_;
};

std::string Printf1(double x)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", x);
    return text;
}

TEST(IgcCLocaleNumeric, CommaLocaleReadsCommasButNumberTextStaysC)
{
    ScratchLocale comma;
    ASSERT_NO_FATAL_FAILURE(comma.use("<U002C>", ","));
    // Without this check, a locale that did not take hold would leave the "1.5" expectations below
    // passing for the wrong reason.
    ASSERT_EQ(Printf1(1.5), "1,5");  // the locale is in force
    char out[64];
    EXPECT_EQ(IgcCLocaleNumeric::FloatString(out, 1.5, "%.1f"), 3);
    EXPECT_STREQ(out, "1.5");
    // A comma of the format itself is not a decimal point.
    EXPECT_EQ(IgcCLocaleNumeric::FloatString(-2.5, "%.2f, %%"), "-2.50, %");

    EXPECT_EQ(IgcCLocaleNumeric::DecimalPoint(), ',');
    char const text[] = "2.25 .5";
    // The same size is enough because one single-byte point replaces another.
    char local[sizeof text];
    IgcCLocaleNumeric::LocaleFloatsString(text, local);
    EXPECT_STREQ(local, "2,25 ,5");
    EXPECT_EQ(IgcCLocaleNumeric::LocaleFloatsString("3.75"), "3,75");
    // strtod follows the process locale: it takes the comma as the point and stops at the space.
    EXPECT_EQ(std::strtod(local, nullptr), 2.25);

    EXPECT_EQ(Kmg(1536), "1.5k");
    EXPECT_EQ(Kmg(1000), "0.98k");
    EXPECT_EQ(Printf1(1.5), "1,5");  // the locale is left as it was
}

TEST(IgcCLocaleNumeric, MultiBytePointThrowsOnceThenReadsAsFullStop)
{
    ScratchLocale arabic;
    ASSERT_NO_FATAL_FAILURE(arabic.use("<U066B>", "\\xd9\\xab"));  // the Arabic decimal separator
    // The literal is split because a hex escape takes in as many hex digits as follow, and the 5
    // would become part of it.
    ASSERT_EQ(Printf1(1.5), "1\xd9\xab" "5");
    try {
        IgcCLocaleNumeric::GetDecimalPoint();
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        // The exception is thrown as a pointer, so the handler passes it to a holder that keeps it
        // for the checks below.
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<IgcEx_CLocaleUnsupportedDecPt const*>(held.get()), nullptr);
        EXPECT_STREQ(held->what(), "Decimal points of more than one byte are not supported");
        EXPECT_STREQ(held->where()->file(), "IgcCLocaleNumeric");
        EXPECT_EQ(held->where()->line(), 104);
    }
    IgcCLocaleNumeric::GetDecimalPoint();  // only the first call throws
    EXPECT_EQ(IgcCLocaleNumeric::DecimalPoint(), '.');
    EXPECT_EQ(IgcCLocaleNumeric::LocaleFloatsString("2.25"), "2.25");
    EXPECT_EQ(IgcCLocaleNumeric::FloatString(1.5, "%.1f"), "1.5");
}

TEST(IgcCLocaleNumeric, CLocaleAndTheLengthLimit)
{
    EXPECT_EQ(IgcCLocaleNumeric::DecimalPoint(), '.');
    EXPECT_EQ(IgcCLocaleNumeric::LocaleFloatsString("2.25"), "2.25");
    char out[64];
    std::memset(out, 'x', sizeof out);
    // "1." and 49 decimals make 51 characters, which with the terminator exactly fill 52 bytes.
    std::string const longest = IgcCLocaleNumeric::FloatString(1.0, "%.49f");
    ASSERT_EQ(longest.size(), 51u);
    EXPECT_EQ(IgcCLocaleNumeric::FloatString(out, 1.0, "%.49f"), 51);
    EXPECT_EQ(std::string(out), longest);

    // One more character would overrun a caller's buffer of 52: refused, untouched.
    std::memset(out, 'x', sizeof out);
    try {
        IgcCLocaleNumeric::FloatString(out, 1.0, "%.50f");
        ADD_FAILURE() << "no exception";
    } catch (IgcException* e) {
        auto const held = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(held.get()), nullptr);
    }
    // The fill from before the call is still there, so nothing was written ahead of the refusal.
    EXPECT_EQ(out[0], 'x');
    // The overload that returns a string has no caller's buffer to overrun and accepts the longer
    // text.
    EXPECT_EQ(IgcCLocaleNumeric::FloatString(1.0, "%.50f").size(), 52u);
}

}  // namespace
