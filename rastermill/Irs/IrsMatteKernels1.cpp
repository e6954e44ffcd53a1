// The matte kernels on 1-bit samples, eight to a byte: every member that the
// rule admits, instantiated from the one kernel template with the packed
// cursor.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample1>();
constexpr auto kColor = ColorColumn<Sample1>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnly1 = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColor1 = kColor;

}  // namespace IrsMatteKernel
