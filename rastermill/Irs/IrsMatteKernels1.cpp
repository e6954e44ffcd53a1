// The matte kernels on 1-bit samples, eight to a byte, instantiated from
// the one kernel template with the packed cursor: both columns assembled
// from their parts, the colour ones in IrsMatteKernels1_c.cpp, the alpha-only
// ones in IrsMatteKernels1_k.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample1>();
constexpr auto kColor = ColorColumn<Sample1>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly1 = kAlphaOnly;
constinit ColorTable const gColor1 = kColor;

}  // namespace IrsMatteKernel
