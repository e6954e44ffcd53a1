/*
 * Checks the sample-map conversion steps bit for bit against a model written here. Ref computes
 * what one sample should become, Pool supplies the inputs, and Row places samples in a buffer by
 * its own bit arithmetic. The parameterized tests run each entry of Steps first over the values of
 * Pool and then over the pixel arrangements in Layouts. The remaining tests use literal
 * expectations, round trips, hand-written bytes and the IrsConvMapFP selector. Row and the
 * descriptor handed to a step must agree on the starting bit, since nothing else links the two.
 */
#include "Irs/IrsConvMap.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Map = Irs::Map;

// ---- The test's own model of the seven maps --------------------------------

struct MapModel {
    Map map;
    int bits;     // per sample
    int max;      // the code of 1 (integer maps)
};

MapModel Model(Map m)
{
    switch (m) {
    case Irs::Normal1: return {m, 1, 1};
    case Irs::Normal2: return {m, 2, 3};
    case Irs::Normal4: return {m, 4, 15};
    case Irs::Normal8: return {m, 8, 255};
    case Irs::Normal16: return {m, 16, 65535};
    // Here max is the top code, 255, which is what Pool counts up to. The code of 1 is 228, so Ref
    // handles the offset 28 and the span 200 by itself instead of using this field.
    case Irs::DS228: return {m, 8, 255};
    // Doubles land here. Their max of 0 is a filler: Pool and Ref branch on MapDouble before they
    // would use it as a scale.
    default: return {m, 64, 0};
    }
}

bool IsPacked(Map m) { return Model(m).bits < 8; }

// C++ division truncates toward zero, which is wrong for bits and samples left of the origin.
// FloorDiv(-1, 8) is -1, where -1 / 8 would be 0. Ref also needs it to round negative DS228 values
// downward.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// A row of samples addressed by element index from an origin in the middle of
// the buffer (so negative increments have room). Packed samples are read and
// written bit by bit, most significant bit first.
class Row {
public:
    static constexpr int Bytes = 4096;

    // bitOff is the bit, counted from origin(), where packed sample 0 begins. The maps of 8 bits
    // and more ignore it. The buffer starts zeroed.
    Row(Map m, int bitOff) : model_(Model(m)), bitOff_(bitOff), words_(Bytes / 8) {}

    // The origin leaves 2048 bytes on each side, so a row of doubles can address elements -256 to
    // 255 and no more. There is no bounds check, so counts and increments in the tests must stay
    // within that.
    uint8_t* origin() { return bytes() + Bytes / 2; }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
    std::vector<uint8_t> snapshot() { return {bytes(), bytes() + Bytes}; }

    void fillRandom(std::mt19937& rng)
    {
        for (int i = 0; i < Bytes; ++i)
            bytes()[i] = uint8_t(rng());
    }

    // Returns the raw code of an integer map widened to double, which is exact for codes up to
    // 65535, so one return type serves all maps.
    double get(int64_t e)
    {
        if (IsPacked(model_.map)) {
            // The index may be negative. With 2-bit samples and bitOff_ 6, sample 0 covers bits 6
            // and 7, sample 1 covers bits 8 and 9 in the next byte, and sample -1 covers bits 4
            // and 5.
            int64_t const b = bitOff_ + e * model_.bits;
            unsigned v = 0;
            for (int j = 0; j < model_.bits; ++j)
                v = v << 1 | bit(b + j);
            return v;
        }
        uint8_t* const at = origin() + e * (model_.bits / 8);
        if (model_.bits == 8)
            return *at;
        if (model_.bits == 16) {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        double v;
        std::memcpy(&v, at, 8);
        return v;
    }

    // For integer maps the value must already be a code in range, as nothing is clamped here.
    // Packed writes change only the sample's own bits, which lets the layout test compare whole
    // buffers.
    void put(int64_t e, double value)
    {
        if (IsPacked(model_.map)) {
            int64_t const b = bitOff_ + e * model_.bits;
            unsigned const v = unsigned(value);
            for (int j = 0; j < model_.bits; ++j)
                setBit(b + j, (v >> (model_.bits - 1 - j)) & 1);
            return;
        }
        uint8_t* const at = origin() + e * (model_.bits / 8);
        if (model_.bits == 8) {
            *at = uint8_t(value);
        } else if (model_.bits == 16) {
            uint16_t const v = uint16_t(value);
            std::memcpy(at, &v, 2);
        } else {
            std::memcpy(at, &value, 8);
        }
    }

private:
    unsigned bit(int64_t b)
    {
        // Bit 0 is the top bit of its byte. For b = -1 the byte is -1 and the position in it is -1
        // + 8 = 7, so the shift is 0 and the lowest bit of the preceding byte is read.
        return (origin()[FloorDiv(b, 8)] >> (7 - (b - 8 * FloorDiv(b, 8)))) & 1;
    }
    void setBit(int64_t b, unsigned v)
    {
        uint8_t& byte = origin()[FloorDiv(b, 8)];
        int const shift = 7 - int(b - 8 * FloorDiv(b, 8));
        byte = uint8_t((byte & ~(1u << shift)) | (v << shift));
    }

    MapModel model_;
    int bitOff_;
    std::vector<uint64_t> words_;  // aligned for 16-bit and double samples
};

// ---- The reference: every map is a scale of [0, 1] ---------------------------

// The double nearest to t*m + 1/2 (ties to even), truncated; exact integer
// arithmetic, for 0 <= t < 2 and m < 2^17.
int64_t NearestThenTrunc(double t, int64_t m)
{
    if (t == 0)
        return 0;
    int e;
    double const fr = std::frexp(t, &e);
    // The fraction from frexp lies in [0.5, 1), so scaling by 2^53 gives an exact integer with no
    // bits lost.
    auto const mant = static_cast<int64_t>(std::ldexp(fr, 53));  // t = mant / 2^s
    int const s = 53 - e;
    // Here t is below 2^-57, so t*m + 1/2 stays under 1 and truncates to 0. Leaving early also
    // keeps the shifts by s inside the 128-bit type.
    if (s > 110)
        return 0;  // t*m is far below one ulp of 1/2
    using U = unsigned __int128;
    U num = U(mant) * U(m) * 2 + (U(1) << s);  // (t*m + 1/2) * 2^(s+1)
    uint64_t const hi = uint64_t(num >> 64), lo = uint64_t(num);
    int const bits = hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
    // Keeps the top 53 significant bits, as a double would, rounding ties to even. This can lift a
    // sum just below an integer up to that integer before the truncation, so it changes results
    // and cannot be skipped.
    if (bits > 53) {
        int const drop = bits - 53;
        U q = num >> drop;
        U const rem = num - (q << drop), half = U(1) << (drop - 1);
        if (rem > half || (rem == half && (q & 1)))
            ++q;
        num = q << drop;
    }
    return int64_t(num >> (s + 1));
}

// What sample s of map src becomes in map dst. Integer results are the exact
// value rounded half up and clamped; doubles are the correctly rounded
// quotient; doubles into integers follow the fused rule.
double Ref(Map dst, Map src, double s)
{
    if (src != Irs::MapDouble) {
        // DS228 code c stands for (c - 28) / 200, so codes under 28 give a negative numerator.
        // Code 0 becomes -28 / 200 = -0.14 as a double and is clamped to 0 in the other integer
        // maps.
        int64_t const num = src == Irs::DS228 ? int64_t(s) - 28 : int64_t(s);
        int64_t const den = src == Irs::DS228 ? 200 : Model(src).max;
        if (dst == Irs::MapDouble)
            return double(num) / double(den);
        if (dst == Irs::DS228)
            return double(28 + FloorDiv(400 * num + den, 2 * den));
        int64_t const m = Model(dst).max;
        // This is floor(num * m / den + 1/2) in integers. Normal16 10922 to Normal2 gives 131067 /
        // 131070, hence 0, while 10923 gives 131073 / 131070, hence 1.
        int64_t const r = FloorDiv(2 * num * m + den, 2 * den);
        return double(r < 0 ? 0 : r > m ? m : r);
    }
    // NaN must go first: it fails every comparison below and would otherwise reach
    // NearestThenTrunc.
    if (std::isnan(s))
        return 0;
    // A plain comparison, not the fused rule with m = 1. For 0.49999999999999994 the sum with 1/2
    // is a tie that rounds to 1.0, so the fused rule would give 1 where 0 is wanted.
    if (dst == Irs::Normal1)
        return s >= 0.5 ? 1 : 0;
    // The limits are the values of codes 0 and 255: -28 / 200 and 227 / 200. Between them s + 0.14
    // is positive and below 1.275, inside the range NearestThenTrunc accepts. That sum is itself
    // rounded to a double first, so the order of operations matters to the last bit.
    if (dst == Irs::DS228) {
        if (s <= -0.14)
            return 0;
        if (s >= 1.135)
            return 255;
        return double(NearestThenTrunc(s + 0.14, 200));
    }
    int const m = Model(dst).max;
    // These two tests also catch the infinities. A negative zero passes both and gives 0 through
    // the t == 0 exit.
    if (s < 0)
        return 0;
    if (s > 1)
        return m;
    return double(NearestThenTrunc(s, m));
}

// Source values worth converting: every code of an integer map; for doubles
// the specials, every step and half step of each integer map with its
// neighbours, and a sampled sweep at the 16-bit scale.
std::vector<double> Pool(Map m)
{
    std::vector<double> v;
    if (m != Irs::MapDouble) {
        for (int k = 0; k <= Model(m).max; ++k)
            v.push_back(k);
        return v;
    }
    double const inf = std::numeric_limits<double>::infinity();
    // Adds x and the three nearest doubles on each side, seven values in all, so that a threshold
    // off by one unit in the last place shows up.
    auto around = [&](double x) {
        v.push_back(x);
        double lo = x, hi = x;
        for (int i = 0; i < 3; ++i) {
            lo = std::nextafter(lo, -inf);
            hi = std::nextafter(hi, inf);
            v.push_back(lo);
            v.push_back(hi);
        }
    };
    for (double x : {std::numeric_limits<double>::quiet_NaN(), -inf, inf, -0.0, -1e-300, 1e-300, -0.001, 1.2,
                     254.6 / 255, 1e300, -1e300})
        v.push_back(x);
    for (double x : {0.0, 0.5, 1.0, -0.14, 1.135})
        around(x);
    for (int m2 : {3, 15, 255}) {
        for (int k = 0; k <= m2; ++k) {
            around(double(k) / m2);
            around((k + 0.5) / m2);
        }
    }
    for (int k = 0; k <= 65535; k += 97) {
        around(double(k) / 65535);
        around((k + 0.5) / 65535);
    }
    // At these points (s + 0.14) * 200 + 1/2 is about c, where the result changes from c - 1 to c.
    // For c = 1 the point is -0.1375.
    for (int c = 0; c <= 256; ++c)  // DS228 half steps
        around((c - 0.5) / 200 - 0.14);
    return v;
}

// Doubles are compared by bit pattern, so -0.0 does not pass for 0.0, and a NaN would match only
// the same NaN.
bool SameSample(Map dst, double a, double b)
{
    return dst == Irs::MapDouble ? std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) : a == b;
}

std::string Show(double v)
{
    // Seventeen significant digits tell any two doubles apart, so neighbouring inputs stay
    // distinguishable in a failure message.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// ---- The 42 steps -----------------------------------------------------------

struct Step {
    Map src, dst;
    IrsConvFP fp;
    char const* name;
};

// The macro below pastes one short name into both the function name and the map constant. These
// aliases make that work for MapDouble, whose enumerator carries a prefix that the function names
// lack.
constexpr Map ShortNormal1 = Irs::Normal1, ShortNormal2 = Irs::Normal2, ShortNormal4 = Irs::Normal4,
              ShortNormal8 = Irs::Normal8, ShortNormal16 = Irs::Normal16, ShortDS228 = Irs::DS228,
              ShortDouble = Irs::MapDouble;

#define STEP_(s, d) Step{Short##s, Short##d, &IrsConvMap##s##To##d, #s "To" #d},
Step const Steps[] = {IRS_CONV_MAP_STEP_LIST(STEP_)};
#undef STEP_

// Seven maps give 7 * 6 = 42 ordered pairs of two different maps.
static_assert(sizeof Steps / sizeof Steps[0] == 42);

// Test names and failure messages show the step's name.
void PrintTo(Step const& s, std::ostream* os) { *os << s.name; }

// The offsets are in bits and must equal the bitOff of the matching Row, while the increments
// count samples. The null argument is the alpha row.
void Call(IrsConvFP fp, Row& dst, int dOff, int dInc, Row& src, int sOff, int sInc, int count, int n)
{
    IrsConvPAndI const out{dst.origin(), dOff, dInc};
    IrsConvConstPAndI const in{src.origin(), sOff, sInc};
    IrsConvArgU const arg{n, Irs::Normal8};  // the map word is not read
    fp(&out, &in, nullptr, count, &arg);
}

class IrsConvMapStep : public ::testing::TestWithParam<Step> {};

// Every source value of the pool, one component per pixel, against the reference.
TEST_P(IrsConvMapStep, EverySourceValueMatchesTheReference)
{
    Step const& st = GetParam();
    std::vector<double> const pool = Pool(st.src);
    int const count = int(pool.size());
    // Rows hold at most 4096 bytes: convert in chunks.
    int mismatches = 0;
    // Samples start at the middle of the buffer, so 2048 bytes are available, or 256 doubles. A
    // chunk of 200 fits for the widest map.
    for (int base = 0; base < count; base += 200) {
        int const n = std::min(200, count - base);
        Row src(st.src, 0), dst(st.dst, 0);
        for (int i = 0; i < n; ++i)
            src.put(i, pool[base + i]);
        Call(st.fp, dst, 0, 1, src, 0, 1, n, 1);
        for (int i = 0; i < n; ++i) {
            double const in = pool[base + i], want = Ref(st.dst, st.src, in), got = dst.get(i);
            // The counter goes up for each mismatch, but only the first five are printed, so a
            // broken step does not flood the log.
            if (!SameSample(st.dst, got, want) && ++mismatches <= 5)
                ADD_FAILURE() << st.name << " of " << Show(in) << ": got " << Show(got) << ", want " << Show(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct Layout {
    int n, count, sOff, sInc, dOff, dInc;  // offsets in samples of the map
    char const* why;
    int skew = 0;  // bits added to packed offsets: samples then straddle bytes
};

// clang-format off
Layout const Layouts[] = {
    {1, 17, 0, 1, 0, 1, "one component"},
    {3, 11, 0, 3, 0, 3, "three components, dense"},
    {6, 9, 0, 6, 0, 6, "six components are moved"},
    {5, 9, 1, 5, 3, 5, "five, starting inside a byte"},
    {2, 9, 3, 2, 3, 2, "two, Normal2 from bit 6: a pixel spans bytes"},
    {4, 7, 1, 4, 5, 7, "four, destination gaps keep their bits"},
    {1, 13, 0, 3, 1, 4, "one of several: the other samples stay"},
    {3, 10, 7, -3, 2, 3, "source walks backwards"},
    {3, 10, 1, 3, 6, -5, "destination walks backwards across bytes"},
    {2, 8, 5, -1, 7, -2, "both backwards, overlapping source pixels"},
    {2, 5, 0, 0, 0, 2, "source increment 0 repeats the pixel"},
    {2, 5, 0, 2, 0, 0, "destination increment 0: the last pixel wins"},
    {0, 9, 0, 3, 0, 3, "component count 0 writes nothing"},
    {7, 9, 0, 7, 0, 7, "component count 7 writes nothing"},
    {-1, 9, 0, 3, 0, 3, "negative component count writes nothing"},
    {3, 0, 0, 3, 0, 3, "pixel count 0 writes nothing"},
    {3, -4, 0, 3, 0, 3, "negative pixel count writes nothing"},
    {3, 9, 3, 3, 1, -4, "packed offsets off the sample grid", 1},
    {2, 9, 0, -2, 3, 2, "packed offsets off the sample grid, backwards", 3},
};
// clang-format on

// Positions, increments, component counts and untouched bits, against the
// test's own model of where samples lie.
TEST_P(IrsConvMapStep, LayoutsMoveExactlyTheAddressedSamples)
{
    Step const& st = GetParam();
    std::vector<double> const pool = Pool(st.src);
    std::mt19937 rng(12345);
    for (Layout const& l : Layouts) {
        // Only the position inside the byte matters. Three samples of Normal2 give bit 6, of
        // Normal4 bit 4 and of Normal1 bit 3. With a skew of 3 and no samples, Normal4 starts at
        // bit 3 and its second sample straddles a byte.
        SCOPED_TRACE(l.why);
        // The bit offset is the first sample's position inside its byte.
        auto bitOff = [&](Map m, int samples) { return IsPacked(m) ? (samples * Model(m).bits + l.skew) % 8 : 0; };
        int const sBit = bitOff(st.src, l.sOff), dBit = bitOff(st.dst, l.dOff);
        Row src(st.src, sBit), dst(st.dst, dBit), want(st.dst, dBit);
        src.fillRandom(rng);
        dst.fillRandom(rng);
        // Both buffers start with the same random bytes and only the model edits want. Comparing
        // them whole then reveals any write outside the addressed samples, down to single bits.
        std::memcpy(want.bytes(), dst.bytes(), Row::Bytes);
        // Replaces the random bytes with pool values wherever a step may read, up to the maximum
        // of six components. With small or negative increments pixels overlap, so the expectation
        // below reads the samples back from src instead of remembering them.
        for (int i = 0; i < l.count; ++i)
            for (int k = 0; k < 6; ++k)
                src.put(int64_t(i) * l.sInc + k, pool[rng() % pool.size()]);
        std::vector<uint8_t> const srcBefore = src.snapshot();

        // Pixels must be applied in rising order: with destination increment 0 they land on the
        // same samples and the last one has to remain. A component count outside 1 to 6 leaves
        // want untouched.
        for (int i = 0; i < l.count; ++i)
            if (l.n >= 1 && l.n <= 6)
                for (int k = l.n - 1; k >= 0; --k)
                    want.put(int64_t(i) * l.dInc + k, Ref(st.dst, st.src, src.get(int64_t(i) * l.sInc + k)));

        Call(st.fp, dst, dBit, l.dInc, src, sBit, l.sInc, l.count, l.n);
        EXPECT_EQ(dst.snapshot(), want.snapshot());
        EXPECT_EQ(src.snapshot(), srcBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(All, IrsConvMapStep, ::testing::ValuesIn(Steps),
                         [](::testing::TestParamInfo<Step> const& i) { return std::string(i.param.name); });

// ---- Worked values ----------------------------------------------------------

double Convert1(Map dst, Map src, double v)
{
    Row in(src, 0), out(dst, 0);
    in.put(0, v);
    IrsConvPAndI const o{out.origin(), 0, 1};
    IrsConvConstPAndI const i{in.origin(), 0, 1};
    IrsConvArgU const arg{1, Irs::Normal8};
    IrsConvMapFP(dst, src)(&o, &i, nullptr, 1, &arg);
    return out.get(0);
}

TEST(IrsConvMap, WorkedValues)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The wanted results are literals and do not pass through Ref, so an error shared by Ref and
    // the steps would still be noticed here.
    struct Case {
        Map src, dst;
        double in, want;
    };
    using enum Irs::Map;
    // clang-format off
    Case const cases[] = {
        {Normal16, Normal2, 10922, 0}, {Normal16, Normal2, 10923, 1}, {Normal16, Normal2, 32768, 2},
        {Normal16, Normal2, 65535, 3},
        {DS228, Normal8, 0, 0}, {DS228, Normal8, 28, 0}, {DS228, Normal8, 29, 1}, {DS228, Normal8, 128, 128},
        {DS228, Normal8, 227, 254}, {DS228, Normal8, 228, 255}, {DS228, Normal8, 255, 255},
        {MapDouble, DS228, -0.14, 0}, {MapDouble, DS228, 0.0, 28}, {MapDouble, DS228, 0.5, 128},
        {MapDouble, DS228, 1.0, 228}, {MapDouble, DS228, 1.135, 255}, {MapDouble, DS228, 7.0, 255},
        {MapDouble, DS228, nan, 0},
        {DS228, MapDouble, 0, -0.14}, {DS228, MapDouble, 128, 0.5}, {DS228, MapDouble, 255, 1.135},
        {Normal16, Normal1, 32767, 0}, {Normal16, Normal1, 32768, 1}, {Normal8, Normal1, 127, 0},
        {Normal8, Normal1, 128, 1}, {DS228, Normal1, 127, 0}, {DS228, Normal1, 128, 1},
        {MapDouble, Normal1, 0.5, 1}, {MapDouble, Normal1, 0.49999999999999994, 0}, {MapDouble, Normal1, nan, 0},
        {Normal8, DS228, 127, 128}, {Normal8, DS228, 128, 128},
        {MapDouble, Normal2, -0.001, 0}, {MapDouble, Normal4, -0.001, 0}, {MapDouble, Normal8, -0.001, 0},
        {MapDouble, Normal16, -0.001, 0}, {MapDouble, Normal2, 1.2, 3}, {MapDouble, Normal4, 1.2, 15},
        {MapDouble, Normal8, 1.2, 255}, {MapDouble, Normal16, 1.2, 65535}, {MapDouble, Normal8, 254.6 / 255, 255},
        {MapDouble, Normal2, nan, 0}, {MapDouble, Normal4, nan, 0}, {MapDouble, Normal8, nan, 0},
        {MapDouble, Normal16, nan, 0},
        {Normal2, DS228, 0, 28}, {Normal2, DS228, 1, 95}, {Normal2, DS228, 2, 161}, {Normal2, DS228, 3, 228},
        {Normal1, DS228, 0, 28}, {Normal1, DS228, 1, 228},
    };
    // clang-format on
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.src)) + " " + Show(c.in) + " to " + Irs::Str(c.dst));
        EXPECT_TRUE(SameSample(c.dst, Convert1(c.dst, c.src, c.in), c.want)) << Convert1(c.dst, c.src, c.in);
    }
    // Entry s is 28 + 200 * s / 15 rounded half up. For s = 1 that is 28 + 13.33, hence 41.
    int const n4ToDS228[16] = {28, 41, 55, 68, 81, 95, 108, 121, 135, 148, 161, 175, 188, 201, 215, 228};
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ(Convert1(Irs::DS228, Irs::Normal4, s), n4ToDS228[s]) << s;
}

// Widening to 16 bits and back, and 2 and 4 bits through 8, return every code.
TEST(IrsConvMap, RoundTripsReturnEveryCode)
{
    for (Map narrow : {Irs::Normal8, Irs::Normal2, Irs::Normal4}) {
        // The wider map spaces the narrow codes far enough apart to recover them. Normal2 code 2
        // becomes 170 in Normal8, and 170 * 3 / 255 is 2 again.
        Map const wide = narrow == Irs::Normal8 ? Irs::Normal16 : Irs::Normal8;
        int const codes = Model(narrow).max + 1;
        Row a(narrow, 0), b(wide, 0), c(narrow, 0);
        for (int s = 0; s < codes; ++s)
            a.put(s, s);
        Call(IrsConvMapFP(wide, narrow), b, 0, 1, a, 0, 1, codes, 1);
        Call(IrsConvMapFP(narrow, wide), c, 0, 1, b, 0, 1, codes, 1);
        for (int s = 0; s < codes; ++s)
            ASSERT_EQ(c.get(s), s) << Irs::Str(narrow) << " through " << Irs::Str(wide);
    }
}

// A Normal2 run from bit 6: component 0 in the low two bits of the first byte,
// component 1 in the top two of the next; every other bit stays.
TEST(IrsConvMap, Normal2RunFromBitSixSpansTwoBytes)
{
    alignas(8) uint8_t src[2] = {0b10101011, 0b01000000};
    alignas(8) uint8_t dst[2] = {0, 0};
    IrsConvPAndI const out{dst, 0, 2};
    IrsConvConstPAndI const in{src, 6, 2};
    IrsConvArgU const arg{2, Irs::Normal8};
    IrsConvMapNormal2ToNormal8(&out, &in, nullptr, 1, &arg);
    EXPECT_EQ(dst[0], 255);  // 0b11
    EXPECT_EQ(dst[1], 85);   // 0b01

    // The surrounding bits are a mix of ones and zeros, so clearing or setting a neighbour would
    // show. Only the low two bits of the first byte and the top two of the second may change.
    alignas(8) uint8_t packed[2] = {0b10101000, 0b00110110};
    uint8_t const values[2] = {170, 255};  // Normal2 2 and 3
    IrsConvPAndI const pOut{packed, 6, 2};
    IrsConvConstPAndI const vIn{values, 0, 2};
    IrsConvMapNormal8ToNormal2(&pOut, &vIn, nullptr, 1, &arg);
    EXPECT_EQ(packed[0], 0b10101010);
    EXPECT_EQ(packed[1], 0b11110110);
}

// ---- The selector -----------------------------------------------------------

IgcSmartPointerConst<IgcException> Caught(Map dst, Map src)
{
    try {
        IrsConvMapFP(dst, src);
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

TEST(IrsConvMap, SelectorFindsTheStepOfEachPairAndRefusesTheRest)
{
    // Plain integers, so that values outside the enumeration, such as -1 and 1000, can be tried
    // along with maps that have no step.
    std::vector<int> const maps = {-1, Irs::Normal1, Irs::Normal2, Irs::Normal4, Irs::Normal8, Irs::Normal16,
                                   Irs::DS228, Irs::MapFloat, Irs::MapDouble, Irs::MapComplex, Irs::MapInd1,
                                   Irs::MapInd8, Irs::MapInd16, Irs::MapMax + 1, 1000};
    int found = 0;
    for (int d : maps) {
        for (int s : maps) {
            SCOPED_TRACE(std::to_string(d) + " from " + std::to_string(s));
            IrsConvFP want = nullptr;
            for (Step const& st : Steps)
                if (st.dst == d && st.src == s)
                    want = st.fp;
            if (want) {
                EXPECT_EQ(IrsConvMapFP(Map(d), Map(s)), want);
                ++found;
                continue;
            }
            auto const e = Caught(Map(d), Map(s));
            ASSERT_TRUE(e);
            EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(e.get()), nullptr);
            EXPECT_STREQ(e->what(), "Internal Logic Error: No Map Function Found");
        }
    }
    // Shows that the grid of pairs really met each entry of Steps. Without it, a map left out of
    // the list above would go unnoticed.
    EXPECT_EQ(found, 42);
}

}  // namespace
