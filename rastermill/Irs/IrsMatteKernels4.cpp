// The matte kernels on 4-bit samples, two to a byte: every member that the
// rule admits, instantiated from the one kernel template with the packed
// cursor.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample4>();
constexpr auto kColor = ColorColumn<Sample4>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnly4 = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColor4 = kColor;

}  // namespace IrsMatteKernel
