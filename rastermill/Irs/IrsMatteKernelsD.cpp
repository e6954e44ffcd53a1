// The matte kernels on double samples, instantiated from the one kernel
// template: the colour members here, the alpha-only column assembled from
// its parts (IrsMatteKernelsD_k.cpp).

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleD, true, 0>;
template struct Parts<SampleD, true, 1>;
template struct Parts<SampleD, true, 2>;

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<SampleD>();
constexpr auto kColor = ColorColumn<SampleD>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnlyD = kAlphaOnly;
constinit ColorTable const gColorD = kColor;

}  // namespace IrsMatteKernel
