/*
 * Pins down the text form, the dump and the fading of a fixed-point number with 28 fraction bits.
 * Fading adds an amount counted in 1/256 of a raw unit, and a carry byte passed from call to call
 * keeps the part too small for the raw value.
 */
#include "IgcMath/IgcPri.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();

IgcPri Pri(int32_t raw) { return IgcFixedPoint<28>::Raw(raw); }

TEST(IgcPri, TextForm)
{
    struct Case {
        IgcPri pri;
        char const* text;
    } const cases[] = {
        {IgcPri::One(), "1 [int 268435456]"},
        {IgcPri::Half(), "0.5 [int 134217728]"},
        {IgcPri::OneMinusEpsilon(), "0.999999996275 [int 268435455]"},
        {IgcPri(), "0 [int 0]"},
        {Pri(-1), "-3.72529029846e-09 [int -1]"},
        {Pri(0x30000000 + 0x08000000), "3.5 [int 939524096]"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream os;
        // The expected texts show up to 12 significant digits, so a stream precision of 3 proves
        // that the operator sets its own and puts the old one back.
        os.precision(3);
        os << c.pri;
        EXPECT_EQ(os.str(), c.text);
        EXPECT_EQ(os.precision(), 3);  // restored
    }
}

TEST(IgcPri, DumpIsPrefixTextAndEndOfLine)
{
    IgcDumpPrefix const prefix("Lbl", 2, "Tag");
    std::ostringstream lead;
    lead << prefix;
    std::ostringstream os;
    IgcDump(IgcPri::Half(), os, 1, prefix);
    EXPECT_EQ(os.str(), lead.str() + "0.5 [int 134217728]\n");
}

TEST(IgcPri, FadeCarriesTheFraction)
{
    // The carry stays in 0 to 255, so negative sums round down: 100 * 256 - 300 = 25300 = 98 * 256
    // + 212. When the raw value saturates, the carry still holds the low 8 bits of the sum, as the
    // 5 in the last row shows.
    struct Case {
        int32_t raw;
        unsigned carry;
        int32_t amount;
        int32_t wantRaw;
        unsigned wantCarry;
    } const cases[] = {
        {100, 0, 128, 100, 128},
        {100, 128, 128, 101, 0},
        {100, 0, -1, 99, 255},
        {100, 0, -300, 98, 212},
        {100, 255, 1, 101, 0},
        {100, 200, -200, 100, 0},
        {100, 0, -256, 99, 0},
        {100, 0, 5 * 256 + 3, 105, 3},
        {100, 7, 0, 100, 7},
        // the sum needs more than 32 bits
        {0, 255, Max32, 8388608, 254},
        {0, 0, Min32, -8388608, 0},
        // saturates instead of wrapping round
        {Max32 - 1, 0, 3 * 256, Max32, 0},
        {Min32 + 1, 0, -3 * 256 + 5, Min32, 5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " carry " << c.carry << " by " << c.amount);
        IgcPri p = Pri(c.raw);
        auto carry = static_cast<unsigned char>(c.carry);
        p.precisionFade__(IgcFixedPoint<8>::Raw(c.amount), carry);
        EXPECT_EQ(p.raw(), c.wantRaw);
        EXPECT_EQ(carry, c.wantCarry);
    }
}

// raw * 256 + carry is the exact running total of every amount faded in.
TEST(IgcPri, RunOfFadesAddsUpExactly)
{
    std::mt19937 rng(7);
    // 5000 fades of at most 1000 move the raw value by less than 20000, far from saturation, which
    // would break the exact total.
    std::uniform_int_distribution<int32_t> amount(-1000, 1000);
    IgcPri p = IgcPri::Half();
    unsigned char carry = 0;
    // Widened before the multiplication: 2^27 * 256 = 2^35 does not fit in 32 bits.
    int64_t total = int64_t{p.raw()} * 256;
    for (int i = 0; i < 5000; ++i) {
        int32_t const a = amount(rng);
        total += a;
        p.precisionFade__(IgcFixedPoint<8>::Raw(a), carry);
        ASSERT_EQ(int64_t{p.raw()} * 256 + carry, total) << "after fade " << i;
    }
}

}  // namespace
