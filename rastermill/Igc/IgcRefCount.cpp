#include "Igc/IgcRefCount.h"

constinit IgcRefCount2__::MutexMulti IgcRefCount2__::MutexMulti_;

namespace {
std::atomic<bool> TrackingEnabled_{false};
}

void IgcRefCount2__::Test_TrackingEnable(bool on) noexcept
{
    TrackingEnabled_.store(on, std::memory_order_relaxed);
}

bool IgcRefCount2__::Test_TrackingEnabled() noexcept
{
    return TrackingEnabled_.load(std::memory_order_relaxed);
}
