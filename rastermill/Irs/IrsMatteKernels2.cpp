// The matte kernels on 2-bit samples, four to a byte, instantiated from
// the one kernel template with the packed cursor: the colour members here,
// the alpha-only column assembled from its parts (IrsMatteKernels2_k.cpp).

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<Sample2, true, 0>;
template struct Parts<Sample2, true, 1>;
template struct Parts<Sample2, true, 2>;

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample2>();
constexpr auto kColor = ColorColumn<Sample2>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit AlphaTable const gAlphaOnly2 = kAlphaOnly;
constinit ColorTable const gColor2 = kColor;

}  // namespace IrsMatteKernel
