// The matte kernels on DS228 colour samples (8-bit mattes and alpha): colour
// members only; the alpha planes of DS228 rasters use the 8-bit members.

#include "IrsMatteKernelPart.h"

namespace IrsMatteKernel {

template struct Parts<SampleDS228, true, 0>;
template struct Parts<SampleDS228, true, 1>;
template struct Parts<SampleDS228, true, 2>;

namespace {
constexpr auto kColor = ColorColumn<SampleDS228>();
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit ColorTable const gColorDS228 = kColor;

}  // namespace IrsMatteKernel
