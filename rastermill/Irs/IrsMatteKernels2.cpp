// The matte kernels on 2-bit samples, four to a byte, instantiated from
// the one kernel template with the packed cursor: both columns assembled
// from their parts, the colour ones in IrsMatteKernels2_c.cpp, the alpha-only
// ones in IrsMatteKernels2_k.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample2>();
constexpr auto kColor = ColorColumn<Sample2>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly2 = kAlphaOnly;
constinit ColorTable const gColor2 = kColor;

}  // namespace IrsMatteKernel
