#pragma once
// The static face of the cache: memory reports that keep the purgeable-byte
// count and the purger's clock, the hit and miss statistics, the id
// registry, and the allocator through which cached results take memory.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcShardedCount.h"
#include "IgcMath/IgcPri.h"

#include <array>
#include <atomic>
#include <cstdint>

class IgcPurger_Static;

// Capacity only: no id is ever registered.
class IgcIntRegistry_Static {
public:
    constexpr IgcIntRegistry_Static() noexcept = default;
    int put(int) noexcept { return 0; }
    int find(int) const noexcept { return 0; }
    int remove(int) noexcept { return 0; }
    void capacity(int n) noexcept;
    int capacity() const noexcept;

private:
    IgcMutex_Static__ lock_;  // "IgcIntRegistry  IntRegistry::IdLock"
    int capacity_ = 0;
};

class IgcCache {
public:
    enum Stat { FgHits = 0, FgMisses = 1, SpecHits = 2, SpecMisses = 3 };

    // Purgeable bytes up, the purger's clock on by bytes / 1024; a purge (or
    // the purger thread's wake-up) when memory is over the limit. Under a
    // cacheable's state lock the purge is only marked wanted and runs when
    // the lock is released.
    static void ReportAlloc(int bytes);
    // Purgeable bytes down; an idle worker is woken (freed memory may
    // unblock work).
    static void ReportFree(int bytes);
    // A speculative miss for rank <= 1, else a foreground miss.
    static void ReportCacheMiss(IgcPri pri);

    // The 64-bit forms the allocator uses.
    static void ReportAlloc64(int64_t bytes);
    static void ReportFree64(int64_t bytes);

    // Runs a purge this thread marked wanted while it held a state lock;
    // nothing when none is wanted or a state lock is still held.
    static void RunWantedPurge();
    // True while this thread holds a state lock (through a StateLocker or a
    // StateHold, the only ways the engine takes one).
    static bool InStateLock() noexcept;

    static void Count(Stat s) noexcept;

    static IgcPurger_Static* PurgerSafe();

    // By Stat, counted by every worker: in slots, atomically (a sample
    // takes what each slot counted; no add is lost or counted twice).
    static IgcShardedCountSet<4, false> CacheStats_;
    static IgcIntRegistry_Static IdRegistry_;
    static std::atomic<int> IdRegistryMax_;
    static std::atomic<IgcPurger_Static*> Purger_;
};

class IgcCacheableStats_Static {
public:
    // Foreground hits, foreground misses, speculative hits, speculative
    // misses; each read and cleared under the interlock.
    static std::array<int, 4> sample() noexcept;
};

// Accounts what it hands out as purgeable memory. Over the base allocator
// when there is one, else over the engine heap.
class IgcCacheableAllocator : public IgcAllocator {
public:
    explicit IgcCacheableAllocator(IgcAllocator* base = nullptr) noexcept : allocator_(base) {}
    ~IgcCacheableAllocator() override;

    // A null from the base raises its fatal out-of-memory failure.
    void* alloc_(unsigned long bytes) override;
    void free_(void* p, unsigned long bytes) override;
    bool isSharable_() const override { return false; }

    IgcAllocator* base() const noexcept { return allocator_.get(); }

private:
    IgcSmartPointer<IgcAllocator> allocator_;
};
