// The matte kernels on DS228 colour samples (8-bit mattes and alpha): colour
// members only, assembled from their parts in IrsMatteKernelsDS228_c.cpp; the
// alpha planes of DS228 rasters use the 8-bit members.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kColor = ColorColumn<SampleDS228>();
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit ColorTable const gColorDS228 = kColor;

}  // namespace IrsMatteKernel
