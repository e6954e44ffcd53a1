// The matte kernels on 4-bit samples, two to a byte, instantiated from
// the one kernel template with the packed cursor: the colour members here,
// the alpha-only column assembled from its parts (IrsMatteKernels4_k.cpp).

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample4, true, 0>;
template struct Parts<Sample4, true, 1>;
template struct Parts<Sample4, true, 2>;

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample4>();
constexpr auto kColor = ColorColumn<Sample4>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly4 = kAlphaOnly;
constinit ColorTable const gColor4 = kColor;

}  // namespace IrsMatteKernel
