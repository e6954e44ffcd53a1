#include "Irs/IrsModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcException.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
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

constinit IgcMutexNestable_Static ModuleLock_;
// Changed under ModuleLock_; read without it by Irs_Test_IsAlive.
std::atomic<int32_t> UseCount_{0};
// Written only by Init_ and Uninit_, under ModuleLock_.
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

void Irs_Grab()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    int grabbed = 0;
    try {
        Igc_Grab();
        grabbed = 1;
        IgcMath_Grab();
        grabbed = 2;
        Init_();
    } catch (...) {
        // Not started, so not in use: the matching drop would otherwise give
        // back uses the modules below never had.
        if (grabbed == 2)
            IgcMath_Drop();
        if (grabbed >= 1)
            Igc_Drop();
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void Irs_Drop()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    // A stray drop would drive the count negative and make the module look
    // alive with nothing started.
    if (was <= 0)
        return;
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was == 1) {
        Uninit_();
        IgcMath_Drop();
        Igc_Drop();
    }
}

bool Irs_Test_IsAlive() noexcept
{
    return UseCount_.load(std::memory_order_relaxed) != 0;
}

void Irs_Test_FailNextStart() noexcept
{
    FailNextStart_.store(true);
}
