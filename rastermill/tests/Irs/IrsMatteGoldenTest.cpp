// Worked values of the matte kernel family: each row is pinned on the
// reference interpreter and on the kernel that the tables hold under the
// row's name. The rows are in IrsMatteGoldenCases*.cpp.

#include "IrsMatteGoldenCases.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace IrsMatteGolden {

std::vector<IntCase> const& IntCases()
{
    static std::vector<IntCase> const all = [] {
        std::vector<IntCase> v;
        for (auto const& part : {IntCases8(), IntCases16(), IntCases1(), IntCases2(), IntCases4(), IntCasesDS228()})
            v.insert(v.end(), part.begin(), part.end());
        return v;
    }();
    return all;
}

}  // namespace IrsMatteGolden

namespace {

using namespace IrsMatteGolden;

TEST(IrsMatteGolden, OracleIntegerValues)
{
    for (auto const& c : IntCases()) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        for (std::size_t k = 0; k < c.a.size(); ++k)
            EXPECT_EQ(O::StoreInt(m, c.a[k], c.m1, c.m2, c.b[k], c.ba), c.expected[k]) << "component " << k;
    }
}

TEST(IrsMatteGolden, OracleDoubleValues)
{
    for (auto const& c : DoubleCases()) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = O::StoreDouble(m, c.a, c.m1, c.m2, c.b, c.ba);
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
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

bool Packed(O::Type t) { return t == O::Type::N1 || t == O::Type::N2 || t == O::Type::N4; }

// Packed samples written and read here on their own, by bit position counted
// from the most significant bit of the first byte.
void PutBits(std::vector<uint8_t>& bytes, int64_t bit, int bits, uint32_t v)
{
    int const shift = 8 - bits - int(bit % 8);
    uint8_t& byte = bytes[std::size_t(bit / 8)];
    uint32_t const mask = ((1u << bits) - 1) << shift;
    byte = uint8_t((byte & ~mask) | ((v << shift) & mask));
}

// One packed pixel through the kernel: each operand in three bytes of its
// own, its first sample at the bit offset given (the operands at offsets of
// their own), every other bit a pattern. Returns the destination bytes.
std::vector<uint8_t> RunPackedKernel(O::Member const& m, IntCase const& c, int dstBit, std::vector<uint8_t>* want)
{
    int const bits = O::BitsOf(m.t);
    int const n = int(c.a.size());
    std::vector<uint8_t> const pattern = {0xa5, 0x3c, 0x96};
    std::vector<uint8_t> d = pattern, a = pattern, m1 = pattern, m2 = pattern, b = pattern, ba = pattern;
    auto offsetOf = [&](int role) { return (dstBit + role * bits) % 8; };
    for (int k = 0; k < n; ++k) {
        PutBits(a, offsetOf(1) + k * bits, bits, c.a[std::size_t(k)]);
        PutBits(b, offsetOf(4) + k * bits, bits, c.b[std::size_t(k)]);
    }
    PutBits(m1, offsetOf(2), bits, c.m1);
    PutBits(m2, offsetOf(3), bits, c.m2);
    PutBits(ba, offsetOf(5), bits, c.ba);
    *want = pattern;
    for (int k = 0; k < n; ++k)
        PutBits(*want, dstBit + k * bits, bits, c.expected[std::size_t(k)]);

    IrsMatteS s;
    s.rect = IgcRect::FromCorners({3, 4}, {4, 5});
    s.nComps = n;
    int32_t const ps = m.color ? n : 1;
    s.dst = {d.data(), dstBit, ps, ps, 0};
    s.a = {a.data(), offsetOf(1), ps, ps, 0};
    s.m1 = {m1.data(), offsetOf(2), 1, 1, 0};
    s.m2 = {m2.data(), offsetOf(3), 1, 1, 0};
    s.b = {b.data(), offsetOf(4), ps, ps, 0};
    s.ba = {ba.data(), offsetOf(5), 1, 1, 0};
    IrsMatteFunc const f = KernelOf(m);
    EXPECT_NE(f, nullptr);
    if (f)
        f(s);
    return d;
}

TEST(IrsMatteGolden, KernelIntegerValues)
{
    for (auto const& c : IntCases()) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        if (Packed(m.t)) {
            // At every bit offset a sample may start at; the destination's
            // other bits keep the pattern.
            int const bits = O::BitsOf(m.t);
            for (int off = 0; off < 8; off += bits) {
                std::vector<uint8_t> want;
                EXPECT_EQ(RunPackedKernel(m, c, off, &want), want) << "bit offset " << off;
            }
            continue;
        }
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
    for (auto const& c : DoubleCases()) {
        SCOPED_TRACE(c.name);
        O::Member const m = MemberNamed(c.name);
        double const r = RunKernel<double>(m, {c.a}, c.m1, c.m2, {c.b}, c.ba)[0];
        EXPECT_EQ(Bits(r), Bits(c.expected)) << r << " vs " << c.expected;
    }
}

}  // namespace
