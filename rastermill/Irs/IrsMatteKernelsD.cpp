// The matte kernels on double samples, instantiated from the one kernel
// template: both columns assembled from their parts, the colour ones in
// IrsMatteKernelsD_c.cpp, the alpha-only ones in
// IrsMatteKernelsD_k.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<SampleD>();
constexpr auto kColor = ColorColumn<SampleD>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnlyD = kAlphaOnly;
constinit ColorTable const gColorD = kColor;

}  // namespace IrsMatteKernel
