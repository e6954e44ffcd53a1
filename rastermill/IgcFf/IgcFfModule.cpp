#include "IgcFf/IgcFfModule.h"

#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "Irs/IrsModule.h"

#include <atomic>
#include <cstdint>
#include <exception>

namespace {

constinit IgcMutexNestable_Static ModuleLock_;
// Changed under ModuleLock_; read without it by IgcFf_Test_IsAlive.
std::atomic<int32_t> UseCount_{0};

void Init_() {}
void Uninit_() {}

}  // namespace

void IgcFf_Grab()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    // Each module brought up is taken down again should a later one fail,
    // and the use is given back, so the next grab starts afresh.
    int up = 0;
    try {
        Igc_Grab();
        ++up;
        IgcIo_Grab();
        ++up;
        IgcMath_Grab();
        ++up;
        Irs_Grab();
        ++up;
        Init_();
    } catch (...) {
        if (up > 3)
            Irs_Drop();
        if (up > 2)
            IgcMath_Drop();
        if (up > 1)
            IgcIo_Drop();
        if (up > 0)
            Igc_Drop();
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void IgcFf_Drop()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    if (was <= 0)
        return;
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    Uninit_();
    // Every lower module is given its use back even when the stop of one of
    // them raises; the first failure then passes on.
    void (*const drops[])() = {Irs_Drop, IgcMath_Drop, IgcIo_Drop, Igc_Drop};
    bool failed = false;
    std::exception_ptr first;
    for (auto drop : drops) {
        try {
            drop();
        } catch (...) {
            if (!failed)
                first = std::current_exception();
            failed = true;
        }
    }
    if (failed)
        std::rethrow_exception(first);
}

bool IgcFf_Test_IsAlive() noexcept { return UseCount_.load(std::memory_order_relaxed) > 0; }
