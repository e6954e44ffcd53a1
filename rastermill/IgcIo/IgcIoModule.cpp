#include "IgcIo/IgcIoModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoPoll.h"
#include "IgcIo/IgcIoPost.h"
#include "IgcIo/IgcIoSync.h"
#include "IgcIo/IgcIoUnix.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdint>

// The tag value belongs to the build, which may pass it in.
#ifndef IGCIO_COMPID_TAG
#define IGCIO_COMPID_TAG "$Name:  $"
#endif

int IgcIo::NumIoWorkers_ = 0;
int IgcIo::NumNetWorkers_ = 0;
int IgcIo::StartNetWorkers_ = 0;
int IgcIo::ReverseDNSEnable_ = 1;

int IgcIo::DefaultNumNetWorkers() noexcept
{
    return 2 * IgcMpNumProcessors();
}

namespace {

// Writable: the id shortens its tag in place.
char IgcIoTag_[] = IGCIO_COMPID_TAG;

std::atomic<int> ForceSingleThreaded_{0};
std::atomic<int> ForceWindows95_{0};

// The open-file registry caps descriptors at its own limit; a low soft limit
// would make opens fail with EMFILE before that cap is reached.
void RaiseOpenFileLimit_() noexcept
{
    rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max)
        return;
    lim.rlim_cur = lim.rlim_max;
    // An unlimited hard limit may be refused for descriptors; then the soft
    // limit stays, which only lowers how many files can be open.
    (void)::setrlimit(RLIMIT_NOFILE, &lim);
}

void Init_()
{
    RaiseOpenFileLimit_();
    IgcIoUnix::Startup();
    try {
        IgcIoPost::Grab();
    } catch (...) {
        // Not started: the services that did start stop again.
        IgcIoUnix::Shutdown();
        throw;
    }
}

// The background sync stops once the post threads, which write, are gone,
// and whatever the stop of a service raised.
void Uninit_()
{
    try {
        IgcIoPost::Drop();
        IgcIoSync::StopBackground();
        IgcIoUnix::Shutdown();
    } catch (...) {
        IgcIoSync::StopBackground();
        throw;
    }
}

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
};
constinit IgcModuleChain Chain_(Lower_, 1);

}  // namespace

IgcCompid IgcIoCompid(IgcIoTag_);

void IgcIo_Grab() { Chain_.grab(Init_); }

void IgcIo_Drop() { Chain_.drop(Uninit_); }

bool IgcIo_Test_IsAlive() noexcept { return Chain_.alive(); }

int IgcIo_ForceSingleThreaded() noexcept
{
    return ForceSingleThreaded_.load(std::memory_order_relaxed);
}

void IgcIo_ForceSingleThreaded(int on) noexcept
{
    ForceSingleThreaded_.store(on, std::memory_order_relaxed);
}

int IgcIo_ForceWindows95() noexcept
{
    return ForceWindows95_.load(std::memory_order_relaxed);
}

void IgcIo_ForceWindows95(int on) noexcept
{
    ForceWindows95_.store(on, std::memory_order_relaxed);
}

void IgcIoUnix::Startup()
{
    if (IgcIo::NumIoWorkers_ == 0)
        IgcIo::NumIoWorkers_ = IgcIo::DefaultNumIoWorkers();
    if (IgcIo::NumNetWorkers_ == 0)
        IgcIo::NumNetWorkers_ = IgcIo::DefaultNumNetWorkers();
    if (IgcIo::StartNetWorkers_ != 0) {
        IgcIoPoll::verifySignals();
        IgcIoPoll::Grab();
    }
}

void IgcIoUnix::Shutdown()
{
    // Whether the service runs, not the setting, decides: the setting may
    // have changed since the start.
    IgcIoPoll::Drop();
    IgcIoPoll::verifySignals();
}
