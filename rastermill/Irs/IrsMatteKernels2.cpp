// The matte kernels on 2-bit samples, four to a byte: every member that the
// rule admits, instantiated from the one kernel template with the packed
// cursor.

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

namespace {
constexpr auto kAlphaOnly = AlphaOnlyColumn<Sample2>();
constexpr auto kColor = ColorColumn<Sample2>();
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn);
static_assert(CountMembers(true) == kColorMembersPerColumn);
}  // namespace

constinit std::array<IrsMatteFunc, kAlphaCombos> const gAlphaOnly2 = kAlphaOnly;
constinit std::array<IrsMatteFunc, kColorCombos> const gColor2 = kColor;

}  // namespace IrsMatteKernel
