#pragma once
// The worked values of the matte kernel family, one unit per sample depth
// (their tables are large to compile): each row names a member, gives its
// operands, and the value it stores.

#include "IrsMatteOracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace IrsMatteGolden {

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

// Operands a member does not read hold 0. The rows by depth, and all of them
// in that order: 8, 16, 1, 2 and 4 bits, DS228.
std::vector<IntCase> IntCases8();
std::vector<IntCase> IntCases16();
std::vector<IntCase> IntCases1();
std::vector<IntCase> IntCases2();
std::vector<IntCase> IntCases4();
std::vector<IntCase> IntCasesDS228();
std::vector<IntCase> const& IntCases();

std::vector<DoubleCase> DoubleCases();

inline O::Member MemberNamed(char const* name)
{
    auto m = O::ParseName(name);
    EXPECT_TRUE(m) << name << " names no member";
    return m.value_or(O::Member{});
}

inline uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

inline IrsMatteFunc KernelOf(O::Member const& m)
{
    int const slot = O::SlotOf(m);
    return m.color ? IrsMatteTables::Color(slot) : IrsMatteTables::AlphaOnly(slot);
}

}  // namespace IrsMatteGolden
