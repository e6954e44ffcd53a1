// The matte kernels on double samples: every member that the rule admits,
// instantiated from the one kernel template.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<SampleD>();
constexpr auto kColor = ColorColumn<SampleD>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnlyD = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColorD = kColor;

}  // namespace IrsMatteKernel
