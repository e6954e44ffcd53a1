// The matte kernels on 16-bit samples: every member that the rule admits,
// instantiated from the one kernel template.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample16>();
constexpr auto kColor = ColorColumn<Sample16>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnly16 = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColor16 = kColor;

}  // namespace IrsMatteKernel
