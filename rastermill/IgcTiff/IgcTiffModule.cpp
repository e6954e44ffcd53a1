#include "IgcTiff/IgcTiffModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
#include "IgcIo/IgcIoModule.h"

#include <atomic>
#include <cstdint>
#include <exception>

// The tag value belongs to the build, which may pass it in.
#ifndef IGCTIFF_COMPID_TAG
#define IGCTIFF_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char IgcTiffTag_[] = IGCTIFF_COMPID_TAG;

constinit IgcMutexNestable_Static ModuleLock_;
// Changed under ModuleLock_; read without it by IgcTiff_Test_IsAlive.
std::atomic<int32_t> UseCount_{0};

void Init_() { (void)IgcTiffCompid.str(); }
void Uninit_() {}

}  // namespace

IgcCompid IgcTiffCompid(IgcTiffTag_);

void IgcTiff_Grab()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    int up = 0;
    try {
        Igc_Grab();
        ++up;
        IgcIo_Grab();
        ++up;
        Init_();
    } catch (...) {
        if (up > 1)
            IgcIo_Drop();
        if (up > 0)
            Igc_Drop();
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void IgcTiff_Drop()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    if (was <= 0)
        return;
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    Uninit_();
    // The core goes first and then the I/O module, as the library was
    // always stopped; each gets its use back whatever the other raised.
    void (*const drops[])() = {Igc_Drop, IgcIo_Drop};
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

bool IgcTiff_Test_IsAlive() noexcept { return UseCount_.load(std::memory_order_relaxed) != 0; }
