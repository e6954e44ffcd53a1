// The matte kernels on 8-bit samples: every member that the rule admits,
// instantiated from the one kernel template.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample8>();
constexpr auto kColor = ColorColumn<Sample8>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnly8 = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColor8 = kColor;

}  // namespace IrsMatteKernel
