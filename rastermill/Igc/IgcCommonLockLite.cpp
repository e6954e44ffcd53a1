#include "Igc/IgcCommonLockLite.h"

#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcShardedCount.h"
#include "Igc/IgcThread.h"

#include <cstdint>
#include <ostream>

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

constexpr int HistoSize_ = 100;

// Every lite lock belongs to one shard, chosen by its address. A shard's
// mutex guards the state of its locks, its waiting count and its part of the
// histogram; its waiters sleep on its semaphore. A lock's state is never
// touched under another shard's mutex, and no thread holds two shard mutexes,
// so the shards need no order among themselves.
//
// A take changes the lock's state by a compare and swap, a release by an
// atomic step, neither under the mutex: every worker took a shard mutex
// twice per buffer access, and 32 shards' lines moved between all of them.
// No wake-up is lost, shard by shard: a waiter announces itself (++waiting)
// under the mutex and then looks at the lock again; a release that frees a
// lock changes the state and then looks at the waiting count, and if any
// wait, wakes them under the mutex. Both steps are sequentially consistent,
// so either the waiter sees the lock free (and takes back its announcement
// before it lets the mutex go, so no release posts for it) or the release
// sees the announcement and posts for it.
// Posts carry no name, so a thread must not sleep while the semaphore still
// holds posts of an earlier release: it would take one meant for a thread
// that announced before it, and that thread would sleep on although its
// lock may be free, for good when it holds a lock that others wait for (a
// buffer's pixel lock while it waits for the alpha lock). So a thread
// announces only when the semaphore is empty, and otherwise lets the woken
// ones run and looks again. Then every post in the count was made for
// threads asleep or about to sleep, each of them takes one and retries, and
// one woken by the release of another lock of its shard announces again.
constexpr int ShardBits_ = 5;
constexpr int Shards_ = 1 << ShardBits_;

struct alignas(64) Shard_ {
    IgcMutex_Static__ mutex;
    // Changed under the mutex, read by releases without it.
    std::atomic<int32_t> waiting{0};
    IgcSemaphore_Static semaphore;
    // Freeing releases by the waiting count they saw.
    int32_t histo[HistoSize_] = {};
};

constinit Shard_ LiteShards_[Shards_];

// Freeing releases that found nobody waiting, the histogram's first bin
// beside the shards' own: counted in the thread's slot, not in a shard.
constinit IgcShardedCountSet<1, false> FreeReleases_;

// Fibonacci hashing of the address: locks side by side (a buffer's pixel and
// alpha locks) always land in different shards, and objects laid out alike
// spread over all of them.
Shard_& ShardOf_(IgcCommonLockLite_ const* lock) noexcept
{
    uint64_t const a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lock)) >> 2;
    return LiteShards_[(a * 0x9E3779B97F4A7C15ull) >> (64 - ShardBits_)];
}

// Announces a wait and sleeps until some lock of the shard is freed, or,
// while posts of an earlier release are still to be taken, only lets their
// takers run. The caller holds the shard's mutex through `hold`, holds it
// again on return and looks at its lock again. A post made after the
// announcement but before this thread reaches the semaphore stays in its
// count.
template <class Held>
void AwaitRelease_(Shard_& s, Locker& hold, Held held)
{
    IgcSemaphore& sem = s.semaphore.semaphore();
    // No post is added while the mutex is held, so an empty count stays
    // empty until this thread has announced itself.
    if (sem.count() != 0) {
        hold.unlock();
        IgcThread__::Yield();
        hold.lock();
        return;
    }
    s.waiting.fetch_add(1, std::memory_order_seq_cst);
    // A release that came before the announcement was not seen to wait for.
    if (!held()) {
        s.waiting.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    hold.unlock();
    sem.wait();
    hold.lock();
}

// A lock of the shard was freed: record how many were waiting, wake them all.
void WakeAll_L_(Shard_& s)
{
    int32_t const n = s.waiting.load(std::memory_order_relaxed);
    // Saturates: a long-running process frees lite locks billions of times.
    int32_t& bin = s.histo[n < HistoSize_ - 1 ? n : HistoSize_ - 1];
    if (bin < INT32_MAX)
        ++bin;
    if (n > 0) {
        IgcSemaphore& sem = s.semaphore.semaphore();
        for (int32_t i = 0; i < n; ++i)
            sem.post();
        s.waiting.store(0, std::memory_order_relaxed);
    }
}

// The lock was freed by this thread: its shard's waiters are woken, if any.
void Freed_(IgcCommonLockLite_ const* lock)
{
    Shard_& s = ShardOf_(lock);
    if (s.waiting.load(std::memory_order_seq_cst) == 0) {
        FreeReleases_.add(0, 1);
        return;
    }
    Locker hold(s.mutex);
    WakeAll_L_(s);
}
}  // namespace

void IgcCommonLockLite_::rLock() const
{
    int32_t v = state_.load(std::memory_order_relaxed);
    while (v >= 0)
        if (state_.compare_exchange_weak(v, v + 1, std::memory_order_seq_cst))
            return;
    Shard_& s = ShardOf_(this);
    Locker hold(s.mutex);
    for (;;) {
        v = state_.load(std::memory_order_seq_cst);
        if (v >= 0) {
            if (state_.compare_exchange_weak(v, v + 1, std::memory_order_seq_cst))
                return;
            continue;
        }
        AwaitRelease_(s, hold, [&] { return state_.load(std::memory_order_seq_cst) < 0; });
    }
}

void IgcCommonLockLite_::wLock() const
{
    int32_t v = 0;
    if (state_.compare_exchange_strong(v, -1, std::memory_order_seq_cst))
        return;
    Shard_& s = ShardOf_(this);
    Locker hold(s.mutex);
    for (;;) {
        v = 0;
        if (state_.compare_exchange_strong(v, -1, std::memory_order_seq_cst))
            return;
        AwaitRelease_(s, hold, [&] { return state_.load(std::memory_order_seq_cst) != 0; });
    }
}

void IgcCommonLockLite_::rUnlock() const
{
    if (state_.fetch_sub(1, std::memory_order_seq_cst) == 1)
        Freed_(this);
}

void IgcCommonLockLite_::wUnlock() const
{
    state_.store(0, std::memory_order_seq_cst);
    Freed_(this);
}

int32_t IgcCommonLockLite_::state() const
{
    return state_.load(std::memory_order_seq_cst);
}

int32_t IgcCommonLockLite_::WaitingCount()
{
    int32_t n = 0;
    for (Shard_& s : LiteShards_) {
        Locker hold(s.mutex);
        n += s.waiting.load(std::memory_order_relaxed);
    }
    return n;
}

int IgcCommonLockLite_::Test_ShardOf(IgcCommonLockLite_ const& lock)
{
    return static_cast<int>(&ShardOf_(&lock) - LiteShards_);
}

void Test_IgcLockLiteHistoDump(std::ostream& os)
{
    // The shards' counts add up to what one shared histogram would hold,
    // saturating alike.
    int64_t histo[HistoSize_] = {};
    histo[0] = FreeReleases_.load(0);
    for (Shard_& s : LiteShards_) {
        Locker hold(s.mutex);
        for (int i = 0; i < HistoSize_; ++i)
            histo[i] += s.histo[i];
    }
    os << "IgcLockLiteHistoDump: " << '\n';
    for (int i = 0; i < HistoSize_; ++i)
        if (histo[i] != 0)
            os << i << "  " << (histo[i] < INT32_MAX ? histo[i] : INT32_MAX) << '\n';
}
