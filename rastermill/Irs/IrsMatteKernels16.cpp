// The matte kernels on 16-bit samples, instantiated from the one kernel
// template: both columns assembled from their parts, the alpha-only ones in
// IrsMatteKernels16_k.cpp, the colour ones in IrsMatteKernels16_ck.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample16>();
constexpr auto kColor = ColorColumn<Sample16>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly16 = kAlphaOnly;
constinit ColorTable const gColor16 = kColor;

}  // namespace IrsMatteKernel
