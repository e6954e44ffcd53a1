// The matte kernels on 8-bit samples, instantiated from the one kernel
// template: both columns assembled from their parts, the alpha-only ones in
// IrsMatteKernels8_k.cpp, the colour ones in IrsMatteKernels8_ck.cpp.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample8>();
constexpr auto kColor = ColorColumn<Sample8>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly8 = kAlphaOnly;
constinit ColorTable const gColor8 = kColor;

}  // namespace IrsMatteKernel
