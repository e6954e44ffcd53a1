/*
 * Feeds the purger's byte accounting and the cache's hit and miss counters. IgcCacheableAllocator
 * passes requests to its base allocator, or to IgcHeap when it has none, and reports the sizes to
 * the purger that PurgerSafe supplies.
 */
#include "IgcWork/IgcCache.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWork_Config.h"

constinit IgcShardedCountSet<4, false> IgcCache::CacheStats_;
constinit IgcIntRegistry_Static IgcCache::IdRegistry_;
std::atomic<int> IgcCache::IdRegistryMax_{8192};
std::atomic<IgcPurger_Static*> IgcCache::Purger_{nullptr};

void IgcIntRegistry_Static::capacity(int n) noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    capacity_ = n;
}

int IgcIntRegistry_Static::capacity() const noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    return capacity_;
}

IgcPurger_Static* IgcCache::PurgerSafe()
{
    // The pointer is looked up once and then kept. Threads that meet null together may each do the
    // lookup and store; no lock is taken, and the acquire load pairs with the release store.
    IgcPurger_Static* p = Purger_.load(std::memory_order_acquire);
    if (p == nullptr) {
        p = &ThePurger();
        Purger_.store(p, std::memory_order_release);
    }
    return p;
}

void IgcCache::ReportAlloc(int bytes) { ReportAlloc64(bytes); }
void IgcCache::ReportFree(int bytes) { ReportFree64(bytes); }

void IgcCache::ReportAlloc64(int64_t bytes) { PurgerSafe()->reportAlloc(bytes); }
void IgcCache::ReportFree64(int64_t bytes) { PurgerSafe()->reportFree(bytes); }

void IgcCache::ReportCacheMiss(IgcPri pri)
{
    // Rank 1 or lower counts as speculative. X_stick draws the same line with its rank test, so
    // the two must change together.
    Count(IgcPriRank::RankOf(pri) <= 1 ? SpecMisses : FgMisses);
}

void IgcCache::Count(Stat s) noexcept { CacheStats_.add(s, 1); }

std::array<int, 4> IgcCacheableStats_Static::sample() noexcept
{
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i)
        v[i] = static_cast<int>(IgcCache::CacheStats_.take(i));
    return v;
}

// ---- the accounting allocator

IgcCacheableAllocator::~IgcCacheableAllocator() = default;

void* IgcCacheableAllocator::alloc_(unsigned long bytes)
{
    void* p;
    if (IgcAllocator* const base = allocator_.get()) {
        p = base->alloc_(bytes);
        if (p == nullptr)
            base->throwFatal();
    } else {
        p = IgcHeap::Alloc(bytes, false);
    }
    IgcCache::ReportAlloc64(static_cast<int64_t>(bytes));
    return p;
}

// The caller must pass the size it gave alloc_, since these bytes are subtracted as stated, even
// for a null pointer.
void IgcCacheableAllocator::free_(void* p, unsigned long bytes)
{
    if (IgcAllocator* const base = allocator_.get()) {
        if (p != nullptr)
            base->free_(p, bytes);
    } else {
        IgcHeap::Free(p);
    }
    IgcCache::ReportFree64(static_cast<int64_t>(bytes));
}
