#include "IgcMath/IgcMathModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstdint>

// The tag value belongs to the build, which may pass it in.
#ifndef IGCMATH_COMPID_TAG
#define IGCMATH_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char IgcMathTag_[] = IGCMATH_COMPID_TAG;

constinit IgcMutexNestable_Static ModuleLock_;
// Changed under ModuleLock_; read without it by IgcMath_Test_IsAlive.
std::atomic<int32_t> UseCount_{0};

// The module's start reads its id and nothing more: the tables are built on
// first use.
void Init_()
{
    char const* const tag = IgcMathCompid.str();
    (void)tag;
}

void Uninit_() {}

}  // namespace

IgcCompid IgcMathCompid(IgcMathTag_);

void IgcMath_Grab()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    try {
        Igc_Grab();
    } catch (...) {
        // Not started, so not in use: otherwise the matching drop would give
        // the core module a use it never had. The next grab retries.
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
    Init_();
}

void IgcMath_Drop()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was == 1) {
        Uninit_();
        Igc_Drop();
    }
}

bool IgcMath_Test_IsAlive() noexcept
{
    return UseCount_.load(std::memory_order_relaxed) != 0;
}
