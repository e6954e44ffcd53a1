#include "Igc/IgcCommonLockLite.h"

#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"

#include <cstdint>
#include <ostream>

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

constexpr int HistoSize_ = 100;

// Guards every lite lock's state, the waiting count and the histogram.
alignas(64) constinit IgcMutex_Static__ LiteMutex_;
constinit IgcSemaphore_Static LiteSemaphore_;
int32_t Waiting_ = 0;
int32_t Histo_[HistoSize_] = {};

IgcSemaphore& LiteSemaphore()
{
    return LiteSemaphore_.semaphore();
}

// Announces a wait and sleeps until some lite lock is freed; the caller holds
// the mutex through `hold` and holds it again on return. A post made before
// this thread reaches the semaphore stays in its count, so none is lost.
void AwaitRelease_(Locker& hold)
{
    IgcSemaphore& sem = LiteSemaphore();
    ++Waiting_;
    hold.unlock();
    sem.wait();
    hold.lock();
}

// A lock was freed: record how many were waiting and wake them all.
void WakeAll_L_()
{
    int32_t const n = Waiting_;
    // Saturates: a long-running process frees lite locks billions of times.
    int32_t& bin = Histo_[n < HistoSize_ - 1 ? n : HistoSize_ - 1];
    if (bin < INT32_MAX)
        ++bin;
    if (n > 0) {
        IgcSemaphore& sem = LiteSemaphore();
        for (int32_t i = 0; i < n; ++i)
            sem.post();
    }
    Waiting_ = 0;
}
}  // namespace

void IgcCommonLockLite_::rLock() const
{
    Locker hold(LiteMutex_);
    while (state_ < 0)
        AwaitRelease_(hold);
    ++state_;
}

void IgcCommonLockLite_::wLock() const
{
    Locker hold(LiteMutex_);
    while (state_ != 0)
        AwaitRelease_(hold);
    state_ = -1;
}

void IgcCommonLockLite_::rUnlock() const
{
    Locker hold(LiteMutex_);
    if (state_-- == 1)
        WakeAll_L_();
}

void IgcCommonLockLite_::wUnlock() const
{
    Locker hold(LiteMutex_);
    state_ = 0;
    WakeAll_L_();
}

int32_t IgcCommonLockLite_::state() const
{
    Locker hold(LiteMutex_);
    return state_;
}

int32_t IgcCommonLockLite_::WaitingCount()
{
    Locker hold(LiteMutex_);
    return Waiting_;
}

void Test_IgcLockLiteHistoDump(std::ostream& os)
{
    int32_t histo[HistoSize_];
    {
        Locker hold(LiteMutex_);
        for (int i = 0; i < HistoSize_; ++i)
            histo[i] = Histo_[i];
    }
    os << "IgcLockLiteHistoDump: " << '\n';
    for (int i = 0; i < HistoSize_; ++i)
        if (histo[i] != 0)
            os << i << "  " << histo[i] << '\n';
}
