// The matte kernels on 1-bit samples, eight to a byte, instantiated from
// the one kernel template with the packed cursor: the colour members here,
// the alpha-only column assembled from its parts (IrsMatteKernels1_k.cpp).

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample1, true, 0>;
template struct Parts<Sample1, true, 1>;
template struct Parts<Sample1, true, 2>;

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample1>();
constexpr auto kColor = ColorColumn<Sample1>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly1 = kAlphaOnly;
constinit ColorTable const gColor1 = kColor;

}  // namespace IrsMatteKernel
