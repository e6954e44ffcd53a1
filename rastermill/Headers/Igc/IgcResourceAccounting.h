#pragma once
// Process-wide counters that the engine's allocators keep up to date, the
// totals derived from them and a verbose report. Every change is made under
// the global count lock (IgcIntMt::Add) or, for the counters that every
// thread changes, in the thread's slot (IgcShardedCount.h); reads take no
// lock, so a report may mix values from slightly different moments.

#include "Igc/IgcShardedCount.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class IgcResourceAccounting {
public:
    // ---- group 1
    // Setting: the percentage added to heap bytes when estimating the pages
    // the heap occupies. Nothing in the engine changes it.
    static std::atomic<int32_t> HeapOverheadPercent_;
    // Bytes held by results the cache may purge.
    static IgcShardedCount<int64_t, false> PurgeableBytes_;
    static char Pad1_[32];

    // ---- group 2: the engine's own page-based stores (none here; they stay 0).
    static std::atomic<int32_t> IgcObjects_;
    static std::atomic<int64_t> IgcObjectBytes_;
    static std::atomic<int64_t> IgcOverheadBytes_;
    static std::atomic<int64_t> IgcFreeBytes_;
    static char Pad2_[32];

    // ---- group 3: committed and reserved-but-uncommitted pages of the
    // virtual-memory service.
    static std::atomic<int64_t> IgcActivePageBytes_;
    static std::atomic<int64_t> IgcInactivePageBytes_;
    static char Pad3_[32];

    // ---- group 4: live heap blocks, the bytes asked for and the header
    // bytes; free bytes and pages of the heap stay 0 over the system
    // allocator. The byte counters are 64-bit: live heap bytes may pass 2 GiB.
    // Every allocation changes the first three, atomically, in one line of
    // the thread's slot; the fourth column holds the heap's kept bytes
    // (IgcHeap::KeptBytes), which change with them.
    using HeapCountSet = IgcShardedCountSet<5, false>;
    enum HeapColumn {
        HeapObjectsColumn,
        HeapObjectBytesColumn,
        HeapOverheadBytesColumn,
        HeapKeptBytesColumn,
        // The slot's object and kept bytes as last added to HeapBytesPublished_.
        HeapPublishedColumn
    };
    static HeapCountSet HeapCounts_;
    // The heap's object and kept bytes, brought up to date by a thread only
    // once its slot has moved by HeapPublishStep since it last did: within
    // HeapPublishStep per slot in use of the exact sum, from one line that is
    // written rarely. The exact sum reads every slot's line and takes each
    // from the thread that writes it, which then waits to write it again;
    // the cache limit is asked before every run and most answers are far
    // from it (HeapActivePageBytesBound).
    static constexpr int64_t HeapPublishStep = int64_t(256) << 10;
    alignas(64) static std::atomic<int64_t> HeapBytesPublished_;
    // After a change of slot's object or kept bytes.
    static void PublishHeapBytes(int slot) noexcept
    {
        int64_t const now = HeapCounts_.slotLoad(HeapObjectBytesColumn, slot) +
                            HeapCounts_.slotLoad(HeapKeptBytesColumn, slot);
        int64_t const was = HeapCounts_.slotLoad(HeapPublishedColumn, slot);
        int64_t const d = now - was;
        if ((d >= HeapPublishStep || d <= -HeapPublishStep) &&
            HeapCounts_.slotReplace(HeapPublishedColumn, slot, was, now))
            HeapBytesPublished_.fetch_add(d, std::memory_order_relaxed);
    }
    static IgcShardedColumn<int32_t, HeapCountSet> HeapObjects_;
    static IgcShardedColumn<int64_t, HeapCountSet> HeapObjectBytes_;
    static IgcShardedColumn<int64_t, HeapCountSet> HeapOverheadBytes_;
    static std::atomic<int64_t> HeapFreeBytes_;
    static std::atomic<int64_t> HeapActivePageBytes_;
    static std::atomic<int64_t> HeapInactivePageBytes_;

    // The estimated bytes of pages the heap occupies: (object + free bytes)
    // x (1 + percent / 100), truncated toward zero.
    static int64_t HeapActivePageBytes() noexcept;
    // At least HeapActivePageBytes() plus the kept bytes (while no change is
    // in flight), from the published total: what a test against a limit
    // reads first, summing the slots only when this does not settle it.
    static int64_t HeapActivePageBytesBound() noexcept;
    // IgcActivePageBytes_ + HeapActivePageBytes_ (the counter, not the estimate).
    static int64_t ActivePageBytes() noexcept;
    static int64_t InactivePageBytes() noexcept;
    static int64_t IgcTotalPageBytes() noexcept;
    static int64_t HeapTotalPageBytes() noexcept;
    // The sum of the four page counters.
    static int64_t TotalPageBytes() noexcept;

    // The report, to standard output holding the standard-output lock.
    static void VerboseDump();
    // The same report to any stream (no lock taken).
    static void VerboseDump(std::ostream& os);
};
