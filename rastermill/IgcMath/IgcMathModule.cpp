#include "IgcMath/IgcMathModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"

// The tag value belongs to the build, which may pass it in.
#ifndef IGCMATH_COMPID_TAG
#define IGCMATH_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char IgcMathTag_[] = IGCMATH_COMPID_TAG;

// The module's start reads its id and nothing more: the tables are built on
// first use.
void Init_()
{
    char const* const tag = IgcMathCompid.str();
    (void)tag;
}

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
};
// Drops must match grabs, and are not checked.
constinit IgcModuleChain Chain_(Lower_, 1, nullptr, nullptr, IgcModuleChain::StrayDrops::Counted);

}  // namespace

IgcCompid IgcMathCompid(IgcMathTag_);

void IgcMath_Grab() { Chain_.grab(Init_); }

void IgcMath_Drop() { Chain_.drop(nullptr); }

bool IgcMath_Test_IsAlive() noexcept { return Chain_.alive(); }
