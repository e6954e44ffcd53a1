#include "Irs/IrsModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcException.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcMath/IgcMathModule.h"
#include "Irs/IrsCKR_LUT.h"

#include <atomic>

// The tag value belongs to the build, which may pass it in.
#ifndef IRS_COMPID_TAG
#define IRS_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char IrsTag_[] = IRS_COMPID_TAG;

// Set by the test seam: the next start fails as an exhausted heap would.
std::atomic<bool> FailNextStart_{false};

// Written only by Init_ and Uninit_, under the module chain's lock.
IgcSmartPointer<IrsLutComputer> lutComputer;

void Init_()
{
    if (FailNextStart_.exchange(false))
        throw new IgcEx_Alloc(IGC_WHERE);
    lutComputer = new IrsLutComputer;
    // A thread the platform refuses is reported by the thread class; the
    // first conversion then fills the table itself.
    lutComputer->start();
}

void Uninit_()
{
    // The last reference: the destructor waits for the thread.
    lutComputer = nullptr;
}

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcMath", IgcMath_Grab, IgcMath_Drop},
};
// Given back in this order.
constexpr int DropOrder_[] = {1, 0};
constinit IgcModuleChain Chain_(Lower_, 2, DropOrder_);

}  // namespace

IgcCompid IrsCompid(IrsTag_);

IrsLutComputer::~IrsLutComputer()
{
    reap();
}

intptr_t IrsLutComputer::start_()
{
    IrsCKR_LUT const table;
    (void)table;
    return 0;
}

void Irs_Grab() { Chain_.grab(Init_); }

void Irs_Drop() { Chain_.drop(Uninit_); }

bool Irs_Test_IsAlive() noexcept { return Chain_.alive(); }

void Irs_Test_FailNextStart() noexcept
{
    FailNextStart_.store(true);
}
