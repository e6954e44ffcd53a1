// Worked values of the matte kernel family: each row is pinned on the
// reference interpreter and on the kernel that the tables hold under the
// row's name.

#include "IrsMatteOracle.h"

#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace O = IrsMatteOracle;

// One pixel; colour rows give several components of a and b.
struct IntCase {
    char const* name;
    uint32_t m1, m2, ba;
    std::vector<uint32_t> a, b, expected;
};

struct DoubleCase {
    char const* name;
    double a, m1, m2, b, ba;
    double expected;
};

// Operands a member does not read hold 0.
std::vector<IntCase> const kIntCases = {
    // Eight bits.
    {"IrsM__dRI_aR_mRRI_bR_baR_8", 51, 204, 200, {90}, {120}, {133}},
    {"IrsM__dR_aR_mRR_bR_baRI_8", 51, 0, 55, {10, 200, 90}, {250, 20, 120}, {204, 91, 130}},
    {"IrsM__dR_aR_mR_bRI_baRI_8", 10, 0, 20, {100}, {40}, {218}},
    {"IrsM__dR_aR_mRR_bRI_baRI_8", 50, 30, 20, {100}, {40}, {188}},
    {"IrsM__dRI_a0_mRR_bRI_ba1_8", 100, 50, 0, {0}, {30}, {145}},
    {"IrsM__dR_aRI_mRIRI_bR_baR_8", 100, 50, 60, {40}, {30}, {213}},
    {"IrsM__dR_aR_mR_bR_baR_8", 64, 0, 200, {10, 100, 250}, {0, 150, 200}, {4, 153, 253}},
    {"IrsM__dR_aR_mR_bR_baR_8", 0, 0, 128, {40}, {200}, {220}},
    {"IrsM__dR_aR_mR_bR_baR_8", 0, 0, 0, {100}, {200}, {44}},
    {"IrsM__dRI_aR_mR_bR_baR_8", 0, 0, 0, {100}, {200}, {211}},
    {"IrsM__dRI_aR_mR_bR_baR_8", 0, 0, 200, {100}, {150}, {83}},
    {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 200, {100}, {150}, {83}},
    {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 255, {255}, {255}, {0}},
    {"IrsM__dRI_aR_m0_bR_baR_8", 0, 0, 0, {0}, {0}, {255}},
    {"IrsM__dRI_aR_mRR_bR_baR_8", 64, 128, 200, {100}, {150}, {128}},
    {"IrsM__dR_aR_mRR_bR_baR_8", 64, 128, 200, {100, 100}, {150, 150}, {127, 127}},
    {"IrsM__dRI_aRI_mRIRI_bRI_baRI_8", 200, 100, 50, {10}, {40}, {5}},
    {"IrsM__dRI_aR_mR_b0_ba1_8", 255, 0, 0, {77}, {0}, {178}},
    {"IrsM__dRI_aR_mR_b0_ba1_8", 0, 0, 0, {77}, {0}, {255}},
    {"IrsM__dRI_aR_mRIRI_b0_ba1_8", 128, 128, 0, {128}, {0}, {159}},
    {"IrsM__dRI_aR_mRI_b1_ba1_8", 1, 0, 0, {1}, {0}, {253}},
    // No matte, b's alpha plain: b + a - a*ba like every other member.
    {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 200, {100}, {150}, {172}},
    {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 128, {40}, {200}, {220}},
    {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 255, {33}, {77}, {77}},
    {"IrsM__dR_aR_m0_bR_baR_8", 0, 0, 0, {33}, {77}, {110}},
    {"IrsM__dR_aR_m0_bR_baRI_8", 0, 0, 127, {0}, {255}, {255}},
    {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 0, {0}, {10}, {9}},
    {"IrsM__dRI_a1_m0_bR_baR_8", 0, 0, 0, {0}, {10}, {246}},
    {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 10, {0}, {200}, {189}},
    {"IrsM__dR_a1_m0_bR_baR_8", 0, 0, 255, {0}, {0}, {0}},
    {"IrsM__dR_a1_mR_bR_ba1_8", 128, 0, 0, {0}, {100}, {178}},
    {"IrsM__dR_a1_mR_bR_baR_8", 0, 0, 0, {0}, {255}, {254}},
    {"IrsM__dR_a1_m0_bRI_baRI_8", 0, 0, 20, {0}, {10}, {9}},
    {"IrsM__dR_aRI_m0_bR_baR_8", 0, 0, 0, {0}, {255}, {254}},
    {"IrsM__dR_aR_mR_b0_ba1_8", 0, 0, 0, {200}, {0}, {0}},
    {"IrsM__dR_aR_mR_b0_ba1_8", 255, 0, 0, {200}, {0}, {200}},
    {"IrsM__dR_aR_mR_b0_ba1_8", 128, 0, 0, {200}, {0}, {100}},
    {"IrsM__dR_aR_mRI_b1_ba1_8", 100, 0, 0, {100}, {0}, {161}},
    {"IrsM__dR_aRI_mRI_b1_ba1_8", 100, 0, 0, {100}, {0}, {194}},
    {"IrsM__dR_aRI_mRI_bR_baR_8", 0, 0, 150, {10}, {100}, {245}},
    {"IrsM__dR_aRI_mRI_bR_baR_8", 255, 0, 150, {10}, {100}, {201}},
    // Sixteen bits.
    {"IrsM__dR_aRI_mRI_bR_baR_16", 29000, 0, 24000, {30000}, {10000}, {34202}},
    {"IrsM__dR_aRI_mRR_bRI_baRI_16", 30000, 20000, 50000, {1000}, {40000}, {2855}},
    {"IrsM__dR_aR_mRR_bRI_baRI_16", 30000, 20000, 50000, {1000}, {40000}, {10531}},
    {"IrsM__dR_aRI_m0_bR_baR_16", 0, 0, 0, {0}, {65535}, {65534}},
    {"IrsM__dR_aR_mRI_b0_ba1_16", 32768, 0, 0, {65535}, {0}, {32767}},
    {"IrsM__dRI_a0_mR_bR_baR_16", 0, 0, 0, {0}, {40000}, {25535}},
    {"IrsM__dR_aRI_mRIRI_b0_ba1_16", 65535, 65535, 0, {12345}, {0}, {0}},
    {"IrsM__dRI_a0_mRIRI_b1_ba1_16", 1, 32767, 0, {0}, {0}, {65535}},
    {"IrsM__dRI_a0_mRIRI_b1_ba1_16", 1, 32768, 0, {0}, {0}, {65534}},
    {"IrsM__dRI_a1_mR_bR_baR_16", 0, 0, 0, {0}, {1}, {65535}},
    {"IrsM__dRI_a1_mR_bR_baR_16", 0, 0, 1000, {0}, {1000}, {0}},
    {"IrsM__dRI_aR_mR_bR_baR_16", 32768, 0, 32768, {16384}, {32768}, {36863}},
    {"IrsM__dR_aR_mR_bR_baR_16", 32768, 0, 32768, {16384, 16384}, {32768, 32768}, {28672, 28672}},
    {"IrsM__dR_aR_m0_bR_baR_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_m0_bR_baRI_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_mR_bR_baRI_16", 0, 0, 32768, {16384}, {32768}, {40960}},
    {"IrsM__dR_aR_m0_bR_baR_16", 0, 0, 32768, {0}, {65535}, {65535}},
    {"IrsM__dR_aR_mR_bR_baR_16", 0, 0, 32768, {0}, {65535}, {65535}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 1, {1}, {1}, {65533}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 777, {12345}, {999}, {52337}},
    {"IrsM__dRI_aR_mR_bR_baR_16", 0, 0, 777, {12345}, {999}, {52337}},
    {"IrsM__dRI_aR_m0_bR_baR_16", 0, 0, 30000, {65535}, {40000}, {55536}},
    {"IrsM__dR_aR_m0_bR_baRI_16", 0, 0, 65535, {40000}, {30000}, {4464}},
    // DS228 codes under 8-bit mattes and alpha.
    {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {255}, {255}, {226}},
    {"IrsM__dR_aR_mR_bR_baR_DS228", 0, 0, 0, {228, 0}, {228, 0}, {172, 228}},
    {"IrsM__dR_aR_m0_bR_baRI_DS228", 0, 0, 127, {28}, {228}, {228}},
    {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 128, {28}, {228}, {228}},
    {"IrsM__dR_aR_m0_bR_baR_DS228", 0, 0, 0, {100}, {90}, {162}},
    {"IrsM__dR_aR_mR_bR_ba1_DS228", 0, 0, 0, {40, 200}, {90, 13}, {90, 13}},
    {"IrsM__dR_aR_mR_bR_ba1_DS228", 255, 0, 0, {40, 200}, {90, 13}, {40, 200}},
};

double const kMinus0 = -0.0;

std::vector<DoubleCase> const kDoubleCases = {
    {"IrsM__dRI_aR_m0_bR_baR_D", 0.1, 0, 0, 1, 1, std::ldexp(1.0, -55)},
    {"IrsM__dR_a1_mR_b1_ba1_D", 0, 0.1, 0, 0, 0, 0.9999999999999999},
    {"IrsM__dR_a1_mR_b0_ba1_D", 0, 0.1, 0, 0, 0, 0.09999999999999998},
    {"IrsM__dR_a0_mRI_b1_ba1_D", 0, kMinus0, 0, 0, 0, 0.0},
    {"IrsM__dR_a0_mR_b0_ba1_D", 0, 0.3, 0, 0, 0, 0.0},
    {"IrsM__dR_aR_mR_b0_ba1_D", kMinus0, 2, 0, 0, 0, 0.0},
    {"IrsM__dR_aRI_m0_bR_baR_D", 0.5, 0, 0, 2, 1, 2.0},
    {"IrsM__dRI_aR_mR_bR_baR_D", 0.25, 0.5, 0, 0.5, 0.5, 0.5625},
    {"IrsM__dR_aR_mR_bR_baR_D", 0.25, 0.5, 0, 0.5, 0.5, 0.4375},
    {"IrsM__dR_aR_m0_bR_baR_D", 0.25, 0, 0, 0.5, 0.5, 0.625},
    {"IrsM__dR_aR_m0_bR_baRI_D", 0.25, 0, 0, 0.5, 0.5, 0.625},
    {"IrsM__dR_aR_m0_bR_baRI_D", 0.5, 0, 0, 0.2, 0.6, 0.49999999999999994},
    {"IrsM__dR_aR_m0_bR_baR_D", 0.5, 0, 0, 0.2, 0.4, 0.49999999999999994},
    {"IrsM__dRI_aR_m0_bR_baR_D", 2, 0, 0, 0, 0, -1.0},
    {"IrsM__dRI_aRI_mR_bR_baR_D", std::ldexp(1.0, -60), 1, 0, 0.3, 0.7, std::ldexp(1.0, -60)},
    {"IrsM__dR_aR_mR_bR_ba1_D", 0.7, 0, 0, 0.1, 0, 0.09999999999999998},
    {"IrsM__dR_a1_mRI_b1_ba1_D", 0, 0.1, 0, 0, 0, 1.0},
    {"IrsM__dR_a1_mRI_b1_ba1_D", 0, 0.001, 0, 0, 0, 0.9999999999999999},
    {"IrsM__dRI_a1_mRI_b1_ba1_D", 0, 0.1, 0, 0, 0, 0.0},
    {"IrsM__dRI_a1_mRI_b1_ba1_D", 0, 0.001, 0, 0, 0, 0.0},
    {"IrsM__dR_a0_mRR_b1_ba1_D", 0, 0.5, 0.5, 0, 0, 0.25},
    {"IrsM__dR_a1_mR_bR_baR_D", 0, 0, 0, 1, 0.5, 1.5},
    {"IrsM__dRI_a1_mR_bR_baR_D", 0, 0, 0, 1, 0.5, -0.5},
    // The constant 0 that a = 1 leaves an inverted destination is still
    // added, as on a plain destination: a -0 weight gives +0.
    {"IrsM__dRI_a1_mRI_b0_ba1_D", 0, kMinus0, 0, 0, 0, 0.0},
};

O::Member MemberNamed(char const* name)
{
    auto m = O::ParseName(name);
    EXPECT_TRUE(m) << name << " names no member";
    return m.value_or(O::Member{});
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(IrsMatteGolden, OracleIntegerValues)
{
    for (auto const& c : kIntCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        for (std::size_t k = 0; k < c.a.size(); ++k)
            EXPECT_EQ(O::StoreInt(m, c.a[k], c.m1, c.m2, c.b[k], c.ba), c.expected[k]) << "component " << k;
    }
}

TEST(IrsMatteGolden, OracleDoubleValues)
{
    for (auto const& c : kDoubleCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = O::StoreDouble(m, c.a, c.m1, c.m2, c.b, c.ba);
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
}

IrsMatteFunc KernelOf(O::Member const& m)
{
    int const slot = O::SlotOf(m);
    return m.color ? IrsMatteTables::Color(slot) : IrsMatteTables::AlphaOnly(slot);
}

// One pixel through the kernel: every operand its own sample, the record
// filled as the compositing code fills it.
template <class T>
std::vector<T> RunKernel(O::Member const& m, std::vector<T> a, T m1, T m2, std::vector<T> b, T ba)
{
    std::vector<T> d(a.size(), T(77));
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({3, 4}, {4, 5});
    s.nComps = int32_t(a.size());
    auto reads = [](O::Op o) { return o == O::Op::R || o == O::Op::RI; };
    int32_t const ps = m.color ? s.nComps : 1;
    s.dst = {d.data(), 0, ps, ps, 0};
    if (reads(m.a))
        s.a = {a.data(), 0, ps, ps, 0};
    if (reads(m.b))
        s.b = {b.data(), 0, ps, ps, 0};
    if (reads(m.ba))
        s.ba = {&ba, 0, 1, 1, 0};
    if (m.m != O::Mattes::None)
        s.m1 = {&m1, 0, 1, 1, 0};
    if (m.m == O::Mattes::RR || m.m == O::Mattes::RRI || m.m == O::Mattes::RIRI)
        s.m2 = {&m2, 0, 1, 1, 0};
    IrsMatteFunc const f = KernelOf(m);
    EXPECT_NE(f, nullptr);
    if (f)
        f(s);
    return d;
}

template <class T>
std::vector<T> Narrow(std::vector<uint32_t> const& v)
{
    return std::vector<T>(v.begin(), v.end());
}

TEST(IrsMatteGolden, KernelIntegerValues)
{
    for (auto const& c : kIntCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        std::vector<uint32_t> got;
        if (m.t == O::Type::N16) {
            auto const r = RunKernel<uint16_t>(m, Narrow<uint16_t>(c.a), uint16_t(c.m1), uint16_t(c.m2),
                                               Narrow<uint16_t>(c.b), uint16_t(c.ba));
            got.assign(r.begin(), r.end());
        } else {
            auto const r = RunKernel<uint8_t>(m, Narrow<uint8_t>(c.a), uint8_t(c.m1), uint8_t(c.m2),
                                              Narrow<uint8_t>(c.b), uint8_t(c.ba));
            got.assign(r.begin(), r.end());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(IrsMatteGolden, KernelDoubleValues)
{
    for (auto const& c : kDoubleCases) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = RunKernel<double>(m, {c.a}, c.m1, c.m2, {c.b}, c.ba)[0];
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
}

TEST(IrsMatteGolden, OracleProducts)
{
    struct P {
        uint32_t x, y, max, expected;
    };
    for (P const& p : std::vector<P>{{128, 128, 255, 64}, {1, 127, 255, 0}, {1, 128, 255, 1}, {127, 127, 255, 63},
                                     {254, 254, 255, 253}, {255, 77, 255, 77}, {0, 200, 255, 0},
                                     {32768, 32768, 65535, 16384}, {65535, 65535, 65535, 65535},
                                     {1, 65535, 65535, 1}, {32767, 1, 65535, 0}, {1, 32768, 65535, 1},
                                     {2, 2, 3, 1}, {1, 2, 3, 1}, {1, 1, 3, 0}, {7, 7, 15, 3}, {1, 1, 1, 1}, {1, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << p.x << " x " << p.y << " over " << p.max);
        EXPECT_EQ(O::MulNormal(p.x, p.y, p.max), p.expected);
    }
    EXPECT_EQ(O::MulDS228A(128, 0), 14u);
    EXPECT_EQ(O::MulDS228A(255, 0), 0u);
    EXPECT_EQ(O::MulDS228A(255, 255), 255u);

    // Both formulas against the engine's tables and the DS228 product's
    // double form, every entry.
    IgcMulNormal8 n8;
    IgcMulDS228A da;
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j) {
            ASSERT_EQ(O::MulNormal8(i, j), IgcMulNormal8::Array_[i * 256 + j]) << i << ", " << j;
            double const exact = std::floor(double(i) * (double(j) - 28.0) / 255.0 + 28.5);
            ASSERT_EQ(O::MulDS228A(i, j), uint32_t(exact)) << i << ", " << j;
            ASSERT_EQ(O::MulDS228A(i, j), IgcMulDS228A::Array_[i * 256 + j]) << i << ", " << j;
        }
}

TEST(IrsMatteGolden, OracleSlotsAndNames)
{
    struct N {
        char const* name;
        bool color;
        int slot;
    };
    for (N const& n : std::vector<N>{{"IrsM__dRI_aR_m0_bR_baR_8", false, 3515},
                                     {"IrsM__dR_aR_mRR_bR_baRI_DS228", true, 107},
                                     {"IrsM__dR_a1_mR_b0_ba1_1", false, 672},
                                     {"IrsM__dR_a0_mR_b0_ba1_8", false, 99},
                                     {"IrsM__dRI_aRI_mRIRI_bRI_baRI_D", false, 4600 + 6},
                                     {"IrsM__dR_aR_mR_bR_ba1_8", true, 27 + 3}}) {
        SCOPED_TRACE(n.name);
        O::Member const m = MemberNamed(n.name);
        EXPECT_EQ(m.color, n.color);
        EXPECT_EQ(O::SlotOf(m), n.slot);
        EXPECT_EQ(O::NameOf(m), n.name);
        auto const back = n.color ? O::ColorSlot(n.slot) : O::AlphaOnlySlot(n.slot);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == m);
    }
    for (char const* notMember : {"IrsM__dR_aR_mR_bR_baR_8x", "IrsM__dR_a0_m0_bR_baR_8", "IrsM__dR_aR_m0_bR_ba1_8",
                                  "IrsM__dRI_aR_mR_bR_baRI_8", "IrsM__dRI_aR_mR_bR_baR_DS228", ""})
        EXPECT_FALSE(O::ParseName(notMember)) << notMember;

    int alphaOnly = 0, color = 0;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        alphaOnly += O::AlphaOnlySlot(slot).has_value();
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        color += O::ColorSlot(slot).has_value();
    EXPECT_EQ(alphaOnly, 1446);
    EXPECT_EQ(color, 119);
}

// The oracle's walk over packed samples: a step back from bit offset 0 lands
// on the last sample of the byte before, and a store keeps its byte's other
// samples.
TEST(IrsMatteGolden, OraclePackedWalk)
{
    // Stores m1 (a = 0, b = 1, inverted matte).
    O::Member const m = MemberNamed("IrsM__dR_a0_mRI_b1_ba1_2");
    unsigned char mattes[2] = {0x1b, 0xe4};  // samples 0 1 2 3 | 3 2 1 0
    unsigned char dst[2] = {0x00, 0x55};
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({0, 0}, {3, 1});
    s.m1 = {mattes + 1, 0, -1, 0, 0};
    s.dst = {dst, 2, 1, 0, 0};
    O::Run(m, s);
    // Reads 3, then 3 and 2 from the byte before; writes from bit 2 on.
    EXPECT_EQ(dst[0], 0x3e);
    EXPECT_EQ(dst[1], 0x55);

    O::Member const m4 = MemberNamed("IrsM__dR_a0_mRI_b1_ba1_4");
    unsigned char nibbles[1] = {0x9c};
    unsigned char dst4[1] = {0x5a};
    s.rect = IgcRect::FromCorners({0, 0}, {1, 1});
    s.m1 = {nibbles, 4, 1, 0, 0};
    s.dst = {dst4, 0, 1, 0, 0};
    O::Run(m4, s);
    EXPECT_EQ(dst4[0], 0xca);
}

}  // namespace
