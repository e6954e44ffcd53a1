#pragma once
// A reader/writer lock that costs one integer per protected object. Lite
// locks are spread by address over a fixed set of shards; the locks of a
// shard share one plain mutex, one semaphore and one count of waiting
// threads: every release that frees a lock wakes every waiter of its shard,
// and each retries. A take or release that finds nobody waiting is one
// atomic step on the lock's integer and touches no shard. Readers never
// block each other; writers have no priority over readers that arrive
// later. Writers do not nest and a lock cannot be upgraded.

#include <atomic>
#include <cstdint>
#include <iosfwd>

class IgcCommonLockLite_ {
public:
    constexpr IgcCommonLockLite_() noexcept = default;
    IgcCommonLockLite_(IgcCommonLockLite_ const&) = delete;
    IgcCommonLockLite_& operator=(IgcCommonLockLite_ const&) = delete;

    void rLock() const;
    void rUnlock() const;
    void wLock() const;
    void wUnlock() const;

    // 0 free, n > 0 held by n readers, -1 held by a writer (for tests and
    // reports).
    int32_t state() const;
    // Threads that announced a wait since their shard's last wake-up, over
    // all shards.
    static int32_t WaitingCount();
    // The shard a lock belongs to (for tests).
    static int Test_ShardOf(IgcCommonLockLite_ const& lock);

private:
    // Taken and given back by one atomic step while nobody waits; the shard's
    // mutex is for the waiting alone.
    mutable std::atomic<int32_t> state_{0};
};

// Writes how many threads waited (in the freed lock's shard) at each freeing
// release, over all shards: a header line, then "index  count" for every
// index (99 standing for 99 or more) that occurred.
void Test_IgcLockLiteHistoDump(std::ostream& os);
