#pragma once
// A slow reference interpreter of the matte kernel family, for tests only. It
// shares nothing with the kernels: members are decoded from slot numbers or
// names, products are computed from their defining formulas (no product
// table), and the walk over a record is interpreted sample by sample.

#include "Irs/IrsMatteKernels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace IrsMatteOracle {

// Operand letters, numbered as the alpha-only table indexes a and b.
enum class Op : uint8_t { Zero, One, R, RI };
// Matte letters, numbered as the matte index.
enum class Mattes : uint8_t { None, R, RI, RR, RRI, RIRI };
// Map letters: Normal1 .. Normal16, MapDouble, DS228.
enum class Type : uint8_t { N1, N2, N4, N8, N16, D, DS228 };

struct Member {
    bool color = false;  // a ColorMatteFuncs member (d, a and b all R)
    Op d = Op::R;
    Op a = Op::R;
    Mattes m = Mattes::None;
    Op b = Op::R;
    Op ba = Op::One;
    Type t = Type::N8;
};

bool operator==(Member const&, Member const&) noexcept;

// The membership rule, independent of the map letter.
bool IsAlphaOnlyCombination(Op d, Op a, Mattes m, Op b, Op ba) noexcept;
bool IsColorCombination(Mattes m, Op ba) noexcept;

// The member a slot holds by the rule; nothing for an empty slot. Packed
// columns decode like the others (whether a kernel fills them is the table's
// business).
std::optional<Member> AlphaOnlySlot(int slot) noexcept;
std::optional<Member> ColorSlot(int slot) noexcept;
int SlotOf(Member const& m) noexcept;

// "IrsM__dRI_a0_mRR_bRI_ba1_8" and back; a name whose letters spell no member
// parses to nothing.
std::string NameOf(Member const& m);
std::optional<Member> ParseName(std::string_view name);

// Sample geometry of a type: bits per stored sample and the number standing
// for one (1.0 for doubles is handled apart).
int BitsOf(Type t) noexcept;
uint32_t MaxOf(Type t) noexcept;

// Products by their formulas.
uint32_t MulNormal(uint32_t x, uint32_t y, uint32_t max) noexcept;  // (x*y + max/2) div max
uint32_t MulNormal8(uint32_t x, uint32_t y) noexcept;
uint32_t MulDS228A(uint32_t alpha, uint32_t code) noexcept;  // code scaled about 28

// One stored result from raw samples (operands whose letters read nothing
// are ignored). Integer types and DS228 give the stored sample; for a colour
// member a and b are one component's samples.
uint32_t StoreInt(Member const& m, uint32_t a, uint32_t m1, uint32_t m2, uint32_t b, uint32_t ba) noexcept;
double StoreDouble(Member const& m, double a, double m1, double m2, double b, double ba) noexcept;

// Interprets a whole kernel call: walks rect as the record describes, reads
// every operand block the letters name, and writes the destination samples.
void Run(Member const& m, IrsMatteS const& s) noexcept;

}  // namespace IrsMatteOracle
