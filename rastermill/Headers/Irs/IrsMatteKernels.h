#pragma once
// The matte kernel family: one function per combination of operand cases and
// value map, each compositing a rectangle described by one IrsMatteS record.
// Kernels are reached only through the two lookups; no per-pixel decision is
// left to a kernel.

#include "IgcMath/IgcRect.h"
#include "Irs/IrsTypes.h"

#include <cstdint>
#include <string_view>

// One operand: its first sample, and its steps counted in samples (bits are
// derived from them for the packed maps).
struct IrsMatteOperand {
    void* ptr = nullptr;
    int32_t bitOff = 0;  // packed maps only; 0 is the most significant bit
    int32_t xInc = 0;
    int32_t yInc = 0;    // filled by the caller, read by no kernel
    int32_t rowSkip = 0; // yInc - xInc * width, added after each row
};

// The argument record of every kernel. Only the size of rect matters; the
// operands already point at its first pixel.
struct IrsMatteS {
    IgcRect rect;
    IrsMatteOperand dst, a, m1, m2, b, ba;
    int32_t nComps = 0;  // read only by the colour kernels
};

using IrsMatteFunc = void (*)(IrsMatteS const&);

// Null when no kernel serves the combination (the caller reports it).
IrsMatteFunc IrsGetAlphaOnlyMatteFunc(int nComps, Irs::ValueCase d, Irs::ValueCase a, int m,
                                      Irs::ValueCase b, Irs::ValueCase ba, Irs::Map map);
IrsMatteFunc IrsGetColorMatteFunc(int nComps, Irs::ValueCase d, Irs::ValueCase a, int m,
                                  Irs::ValueCase b, Irs::ValueCase ba, Irs::Map map);

// Raw table access for diagnostics and tests: the slot counts, the kernel in
// a slot (null when empty) and its name ("" when empty), such as
// "IrsM__dRI_a0_mRR_bRI_ba1_8".
namespace IrsMatteTables {
inline constexpr int kAlphaOnlySlots = 4608;
inline constexpr int kColorSlots = 162;
IrsMatteFunc AlphaOnly(int slot) noexcept;
IrsMatteFunc Color(int slot) noexcept;
std::string_view AlphaOnlyName(int slot) noexcept;
std::string_view ColorName(int slot) noexcept;
}  // namespace IrsMatteTables

namespace IrsMatteKernels_detail {
// Tests only: dense colour rows take their portable form even where the AVX2
// one could run, so that both are checked.
void ForcePortableRows(bool on) noexcept;
}  // namespace IrsMatteKernels_detail
