// The matte kernels on 4-bit samples, two to a byte, instantiated from
// the one kernel template with the packed cursor: both columns assembled
// from their parts, the colour ones in IrsMatteKernels4_c.cpp, the alpha-only
// ones in IrsMatteKernels4_k.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample4>();
constexpr auto kColor = ColorColumn<Sample4>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly4 = kAlphaOnly;
constinit ColorTable const gColor4 = kColor;

}  // namespace IrsMatteKernel
