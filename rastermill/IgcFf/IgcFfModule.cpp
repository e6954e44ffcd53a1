/*
 * Forwards this module's grab, drop and liveness test to one shared chain object, built from a
 * table of four lower modules' grab and drop functions and the index order for giving them back.
 */
#include "IgcFf/IgcFfModule.h"

#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "Irs/IrsModule.h"

namespace {

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcIo", IgcIo_Grab, IgcIo_Drop},
    {"IgcMath", IgcMath_Grab, IgcMath_Drop},
    {"Irs", Irs_Grab, Irs_Drop},
};
// Given back in the reverse order.
constexpr int DropOrder_[] = {3, 2, 1, 0};

constinit IgcModuleChain Chain_(Lower_, 4, DropOrder_);

}  // namespace

void IgcFf_Grab() { Chain_.grab(nullptr); }

void IgcFf_Drop() { Chain_.drop(nullptr); }

bool IgcFf_Test_IsAlive() noexcept { return Chain_.alive(); }

