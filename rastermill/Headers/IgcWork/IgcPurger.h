#pragma once
// The purger keeps the engine's memory under a limit by throwing cached
// results away: heap A holds every purgeable object by faded purge priority
// (cheapest first), list B the same objects by the run priority at which
// other work may evict them. Purging runs in the thread that notices the
// excess, or in the purger's own thread when one was asked for.
//
// The queues are split into shards by object, each with its own lock, so
// that the workers' touches of different results do not wait for each
// other; the purger takes the lowest head across the shards, so results go
// in the order of one queue up to ties of equal priority.
//
// Locks, all plain: the outer lock (one purging round at a time) before the
// shards' queue locks (a shard's queues, the fade clock, the purge
// priorities of its objects), several of those in shard order. A queue lock
// is never held while an object is purged or released; the outer lock is
// held for a whole round, so no thread may wait for a round while it holds
// a lock that a purge needs (see IgcCacheable::StateLocker). A work node's
// one-pass purge is only a message sent, whose handler decides: it keeps no
// round out and goes without the outer lock.

#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcPqNode.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcThread.h"
#include "IgcMath/IgcPri.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcWork.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

class IgcPurger_Pq {
public:
    IgcPurger_Pq() noexcept = default;
    IgcPurger_Pq(IgcPurger_Pq const&) = delete;
    IgcPurger_Pq& operator=(IgcPurger_Pq const&) = delete;

    IgcCacheable* topA() const noexcept { return IgcCacheable::NodeA::Elem(heapA_.right); }
    bool emptyA() const noexcept { return heapA_.right == nullptr; }

    // Heap A's holder: its right child is the top.
    IgcCacheable::NodeA heapA_;
    IgcDq<IgcCacheable, IgcWorkCmp, IgcCacheableB_d> sortedB_;
    IgcDq<IgcCacheable, IgcWorkCmp, IgcCacheableB_d> incomingB_;
};

class IgcPurger_Static : public IgcThread {
public:
    enum { MaybePurgePending = 0, MaybePurgeDone = 1 };
    enum State { Stopped = 0, Running = 1, Stopping = 2 };

    IgcPurger_Static();
    ~IgcPurger_Static() override;

    // The cache limit for a start-up memory of memKB kilobytes and a
    // give-back in bytes: (memKB - giveback / 1024) / 2, signed, at least 8192.
    static double CacheLimitKB(int64_t memKB, int giveback) noexcept;
    // The fade step for a priority fade in bytes: trunc(2^28 / (fade / 1024)
    // x 256), clamped to the int range.
    static int FadeStepFor(double fade) noexcept;
    // The memory limit of this process's cgroup in kilobytes, 0 when none
    // is set or it cannot be read. `root` is where cgroup files are mounted.
    static int64_t CgroupLimitKB(char const* procSelfCgroup = "/proc/self/cgroup",
                                 char const* root = "/sys/fs/cgroup");
    // The start-up memory the limit is made from: the first memory figure,
    // capped by the cgroup's limit when there is one.
    static int64_t StartupMemoryKB();

    // The system allocator's settings for `workers` workers, set at start-up:
    // the arena count (0: the allocator's own), the size in bytes each
    // arena's first heap is made with and the size from which a block is
    // mapped by itself (0: the allocator's own).
    struct AllocatorSettings {
        int arenas = 0;
        std::size_t firstHeapBytes = 0;
        std::size_t mapFromBytes = 0;
        bool shareLargeBlocks = false;  // IgcHeap::ShareLargeBlocks
    };
    static AllocatorSettings AllocatorSettingsFor(int workers) noexcept;

    void startup(int workers);
    // Each worker thread calls it at its start, once it has allocated: the
    // last of the workers counted by startup sets the allocator's first-heap
    // size back to its own.
    void workerAllocated() noexcept;
    // Whether new arenas are still made with the larger first heap.
    bool firstHeapRaised() const noexcept { return firstHeapWaits_.load(std::memory_order_acquire) > 0; }
    void shutdown();
    void flush();

    // Over the limit: wake the thread (0) or purge now (the round's result);
    // under it, 1.
    int maybePurge();
    int L_maybePurge();
    // One purging round; MaybePurgeDone when no purge is left pending.
    int maybePurge__();
    int L_maybePurge__();
    // Evicts the lowest of list B for work of priority p; 1 if one went.
    int purgeWithRunPri(IgcPri p);
    // Whether the work (a work object) must wait for memory; `status` is
    // then GraphNotDone (something was purged for it) or GraphBlockedMem.
    // Called while memory is over the limit.
    bool purgeAndBlockTest(IgcCacheable* work, IgcWork::StepStatus& status);
    // The same with the status as a plain int.
    bool purgeAndBlockTest(IgcCacheable* work, int& status);
    void purge_(IgcCacheable* c);
    // Set while work runs that was let through a block for memory because
    // nothing else was in progress: what is still wanted then stays, or the
    // run would make its inputs again for ever.
    void holdWanted(bool on) noexcept { holdWanted_.store(on, std::memory_order_relaxed); }
    bool holdWanted() const noexcept { return holdWanted_.load(std::memory_order_relaxed); }
    void detach(IgcCacheable* c) const;
    void M_detach(IgcCacheable* c) const;
    void L_priFadePurge(IgcCacheable& c, unsigned n) const;

    void reportAlloc(int64_t bytes);
    void reportFree(int64_t bytes);

    // ---- one-pass results
    // A released result only a save wanted: it goes to the top of heap A
    // and onto the one-pass list, oldest first; beyond onePassMaxKB the
    // oldest listed ones still released are purged at once.
    void onePassAdd(IgcCacheable* c, int64_t bytes);
    // Purges listed results until the list is within its allowance; not from
    // a purging round or under a state lock (the next release trims then).
    void onePassTrim();
    // Off the one-pass list (a destroyed result), its reference released;
    // true when it was listed.
    bool onePassRemove(IgcCacheable* c);
    // Off the one-pass list because somebody took it up again: its purge
    // priority from before the listing comes back (IgcCacheable::
    // X_onePassTakenUp_).
    void onePassTakenUp(IgcCacheable* c);
    // A listing ended (IgcCacheable::X_onePassUncount_): its bytes off the
    // count.
    void onePassUncount_(int64_t bytes) noexcept { onePassBytes_.fetch_sub(bytes, std::memory_order_relaxed); }
    // A released result that a one-pass root has spent: purged now, under
    // the list's checks (still released, not stuck, not running; a work
    // node's purge balks if it is revived before it runs). False when this
    // thread cannot purge now (a round or a state lock) or the allowance is
    // as large as the cache limit: list it instead.
    bool onePassPurgeAtOnce(IgcCacheable* c);
    int onePassAtOnce() const noexcept { return onePassAtOnce_.load(std::memory_order_relaxed); }
    // Of those, the results made for their one consumer.
    int onePassSingleUsePurges() const noexcept { return onePassSingleUsePurges_.load(std::memory_order_relaxed); }
    double onePassMaxKB() const noexcept { return onePassMaxKB_.load(std::memory_order_relaxed); }
    // Fixes the allowance: it no longer follows the working set.
    void onePassMaxKB(double kb) noexcept
    {
        onePassFixed_.store(1, std::memory_order_relaxed);
        onePassMaxKB_.store(kb, std::memory_order_relaxed);
    }
    // The allowance follows the working set again, from floorKB: trimmed
    // results asked for again grow it to what they needed (see
    // OnePassStepShare), up to onePassCapKB(). What the trim took before
    // is forgotten: a result made since whose key (an address reused)
    // meets an old trim's would count as asked for again.
    void onePassAdaptive(double floorKB = OnePassMaxKBDefault) noexcept
    {
        forgetTrimmed_();
        onePassFloorKB_.store(floorKB, std::memory_order_relaxed);
        onePassMaxKB_.store(floorKB, std::memory_order_relaxed);
        stepReasked_.store(0, std::memory_order_relaxed);
        stepPurges_.store(onePassPurges(), std::memory_order_relaxed);
        onePassFixed_.store(0, std::memory_order_relaxed);
    }
    bool onePassFixed() const noexcept { return onePassFixed_.load(std::memory_order_relaxed) != 0; }
    // A share of the cache limit, never below the floor.
    double onePassCapKB() const noexcept
    {
        return std::max(onePassFloorKB_.load(std::memory_order_relaxed), kMemMax() * OnePassCapShare);
    }
    // A result with this key runs: when the trim purged it lately, its
    // neighbours needed it later than the allowance kept it, which grows
    // to the allowance that would have kept it (see OnePassStepMin).
    void onePassRunning(uint64_t key) noexcept;
    // Trimmed results asked for again.
    int onePassReasked() const noexcept { return onePassReasked_.load(std::memory_order_relaxed); }
    int64_t onePassBytes() const noexcept { return onePassBytes_.load(std::memory_order_relaxed); }
    // Purges of listed results, and of spent results at their release.
    int onePassPurges() const noexcept { return onePassPurges_.load(std::memory_order_relaxed); }

    // Posts the purger thread when there is one, else purges at once; only
    // marks the purge wanted when this thread holds a state lock.
    void wakeOrPurge();
    // Whether memory is over the limit now.
    bool overLimit() const;

    bool havePurgerThread() const noexcept { return havePurgerThread_.load(std::memory_order_relaxed) != 0; }
    void havePurgerThread(bool on) noexcept { havePurgerThread_.store(on ? 1 : 0, std::memory_order_relaxed); }
    double kMemMax() const noexcept { return kMemMax_.load(std::memory_order_relaxed); }
    void kMemMax(double kb) noexcept { kMemMax_.store(kb, std::memory_order_relaxed); }
    int appMemGiveback() const noexcept { return appMemGiveback_.load(std::memory_order_relaxed); }
    void appMemGiveback(int b) noexcept { appMemGiveback_.store(b, std::memory_order_relaxed); }
    double priFadePurge() const noexcept { return priFadePurge_.load(std::memory_order_relaxed); }
    void priFadePurge(double fade) noexcept;
    int fadeStep() const noexcept { return fadeStep_.load(std::memory_order_relaxed); }
    unsigned R_now() const noexcept { return clock_.load(std::memory_order_relaxed); }
    unsigned fadeClock() const noexcept { return fadeClock_.load(std::memory_order_relaxed); }
    int state() const noexcept { return state_.load(std::memory_order_relaxed); }
    int workers() const noexcept { return workers_; }
    bool threadRunning() const noexcept { return threadStarted_.load(std::memory_order_acquire); }

    // The fade clock catches up with the clock (queue lock held).
    void L_touchFadeClock() noexcept { L_touchFadeClock(clock_.load(std::memory_order_relaxed)); }
    // Never back: the shards touch it under locks of their own, and a key
    // stamped past it would read as faded by the whole wrapped difference.
    void L_touchFadeClock(unsigned now) noexcept
    {
        unsigned f = fadeClock_.load(std::memory_order_relaxed);
        while (static_cast<int32_t>(now - f) > 0 &&
               !fadeClock_.compare_exchange_weak(f, now, std::memory_order_relaxed)) {
        }
    }

    // Test hooks.
    void Test_fadeClock(unsigned c) noexcept { fadeClock_.store(c, std::memory_order_relaxed); }
    void Test_fadeStep(int s) noexcept { fadeStep_.store(s, std::memory_order_relaxed); }
    // Objects on heap A, counted under the queue lock.
    int Test_countA() const;
    IgcCacheable* Test_topA() const;
    int purges() const noexcept { return purges_.load(std::memory_order_relaxed); }

    static constexpr int Shards = 8;
    // The shard an object's queue links live in, by its address.
    static int ShardOf(IgcCacheable const* c) noexcept
    {
        return static_cast<int>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c) >> 4) * 0x9E3779B97F4A7C15ull) >> 61);
    }
    // The lock of c's shard: its queue membership and purge priority.
    IgcMutex_Static__& queueLock(IgcCacheable const* c) const noexcept { return shards_[ShardOf(c)].lock; }
    IgcMutex_Static__& outerLock() const noexcept { return outerLock_; }
    IgcPurger_Pq& queues(IgcCacheable const* c) noexcept { return shards_[ShardOf(c)].pq; }

private:
    intptr_t start_() override;
    // Sorts the incoming list B into the sorted one (queue lock held).
    void L_mergeB();
    // Off both queues (queue lock held); true when it was queued.
    bool L_detach(IgcCacheable* c) const;
    // Whether a wanted result must stay for its consumer: one purged while
    // wanted and made again is kept until taken, or memory that stays over
    // the limit would have it made for ever.
    bool keepWanted(IgcCacheable* c) const noexcept;
    enum OnePassOutcome { Kept, Purged, TakenUp, Stranded };
    // Off the queues and purged when still released and free (the caller
    // holding a reference, and the outer lock unless the purge is only a
    // message sent, a work node's).
    OnePassOutcome onePassPurgeReleased_(IgcCacheable* c);
    // The same once taken off the queues (the queue's reference given up
    // here).
    OnePassOutcome onePassPurgeDetached_(IgcCacheable* c);
    // Neither stuck nor running, as read without the state lock.
    static bool onePassFirstLook_(IgcCacheable const* c) noexcept;

    std::atomic<unsigned> clock_{0};
    std::atomic<unsigned> fadeClock_{0};
    std::atomic<int> havePurgerThread_{0};
    std::atomic<int> appMemGiveback_;
    IgcSemaphore sem_{0};
    // The hot locks on cache lines of their own, apart from the read-mostly
    // settings.
    struct alignas(64) Shard {
        mutable IgcMutex_Static__ lock;  // "IgcPurger_Static::PurgeQLock"
        mutable IgcPurger_Pq pq;
        // The shard's part of the one-pass list, oldest first, under the
        // same lock as its queues: a release that lowers a result's purge
        // priority and lists it, and a take-up that unlists it and gives
        // the priority back, take one lock once.
        IgcCacheable* onePassHead = nullptr;
        IgcCacheable* onePassTail = nullptr;
        // The head's order number (NoOnePass_ when the part is empty),
        // written under the lock, read by the trim to find the oldest head.
        std::atomic<uint64_t> onePassHeadSeq{~uint64_t{0}};
    };
    // Every shard's lock, in shard order.
    class AllShards;
    // The shard whose heap-A top goes first, or -1 (all shard locks held).
    int L_lowestA() const;
    alignas(64) mutable IgcMutex_Static__ outerLock_;  // "IgcPurger_Static::PurgeOuterLock"
    mutable Shard shards_[Shards];
    alignas(64) std::atomic<int> state_{Stopped};
    int workers_ = 0;
    std::atomic<double> kMemMax_;
    std::atomic<double> priFadePurge_;
    std::atomic<int> fadeStep_;
    std::atomic<bool> threadStarted_{false};
    std::atomic<bool> holdWanted_{false};
    std::atomic<int> firstHeapWaits_{0};  // workers yet to allocate (see startup)
    std::atomic<int> purges_{0};
    // The one-pass list, in the shards of its entries, linked through them
    // (each a soft reference with its bytes and its order number): adding
    // and taking off never allocate nor search under the lock. The trim
    // takes the oldest of the shards' heads.
    void L_onePassLink_(Shard& sh, IgcCacheable* c, int64_t bytes) noexcept;
    void L_onePassUnlink_(Shard& sh, IgcCacheable* c) noexcept;
    // Off the list when listed (the shard's lock held); true when it was.
    bool L_onePassRemove_(Shard& sh, IgcCacheable* c) noexcept;
    // Whether the listed bytes are within the allowance.
    bool onePassWithin_() const noexcept
    {
        return static_cast<double>(onePassBytes_.load(std::memory_order_relaxed)) <= onePassMaxKB() * 1024.0;
    }
    Shard& shardOf_(IgcCacheable const* c) const noexcept { return shards_[ShardOf(c)]; }
    alignas(64) std::atomic<uint64_t> onePassSeq_{0};
    std::atomic<int64_t> onePassBytes_{0};
    std::atomic<double> onePassMaxKB_{OnePassMaxKBDefault};
    std::atomic<double> onePassFloorKB_{OnePassMaxKBDefault};
    std::atomic<int> onePassFixed_{0};
    std::atomic<int> onePassReasked_{0};
    // The keys of results the trim purged lately and, for each, the trimmed
    // KiB then less the allowance then, one per slot by key, the newest
    // winning.
    static constexpr int TrimmedSlots = 4096;
    std::atomic<uint64_t> trimmedKey_[TrimmedSlots] = {};
    std::atomic<double> trimmedMark_[TrimmedSlots] = {};
    // Bytes of the entries the trim has taken off the list, and the same
    // in KiB.
    std::atomic<int64_t> onePassTrimmedBytes_{0};
    double TrimmedKB_() const noexcept
    {
        return static_cast<double>(onePassTrimmedBytes_.load(std::memory_order_relaxed)) / 1024.0;
    }
    // Since the allowance's last step: trimmed results asked for again, and
    // the purge count it was taken at.
    std::atomic<int> stepReasked_{0};
    std::atomic<int> stepPurges_{0};
    // The needs of the step's results made again, the latest StepNeeds.
    static constexpr int StepNeeds = 64;
    std::atomic<double> stepNeedKB_[StepNeeds] = {};
    static int TrimmedSlot_(uint64_t key) noexcept
    {
        return static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> 52);
    }
    void onePassTrimmed_(uint64_t key) noexcept;
    void forgetTrimmed_() noexcept;
    std::atomic<int> onePassPurges_{0};
    std::atomic<int> onePassAtOnce_{0};
    std::atomic<int> onePassSingleUsePurges_{0};

public:
    // About two rows of 128-pixel RGB tiles at every level of a short
    // chain over a large image (the save's own tiles are not listed):
    // neighbours read again soon stay. Below about 17 MB such a chain over
    // a 5000-pixel-wide image reads its sources again and again.
    static constexpr double OnePassMaxKBDefault = 20480.0;
    // The allowance grows when, of the results trimmed since it last grew,
    // at least OnePassStepMin (twice that after the first step) and one in
    // OnePassStepShare are asked for again: to the allowance that would have
    // kept all but a OnePassStepShare-th of them (the first step, from the
    // floor, a OnePassStepShare-th of it more; a later one a
    // OnePassStepShare-th of the allowance more at most). It
    // stays within half the cache limit: the list is what the cache purges
    // first, and a 64 MiB cache then keeps most neighbours of a
    // 10 000-pixel-wide chain instead of making its sources again.
    static constexpr int OnePassStepMin = 32;
    static constexpr int OnePassStepShare = 8;
    static constexpr double OnePassCapShare = 0.5;
};

// The purger, made on first use and never destroyed: purging threads and
// queued objects may outlive the end of main.
IgcPurger_Static& ThePurger();
