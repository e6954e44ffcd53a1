#pragma once
// The engine's general allocator over the system allocator: a header in front
// of every block naming its owning sub-heap and the size asked for, sub-heaps
// with locks of their own chosen per thread, and process-wide accounting.

#include "Igc/IgcMutex.h"

#include <cstddef>
#include <cstdint>

// Anything that can own a block header.
class IgcMemFree_ {
public:
    virtual void memFree_(void* mem, std::uint64_t size) = 0;

protected:
    ~IgcMemFree_() = default;
};

// One sub-heap. Its operations run with its lock held. A cache line each:
// the workers take neighbouring sub-heaps' locks at once. The lock has a
// line of its own besides: every free of a block calls through the
// sub-heap's vtable, and with the lock beside it each take of the lock on
// one processor made the next free on every other one wait for the line.
class alignas(64) IgcHeap_Imp_ : public IgcMemFree_ {
public:
    void* alloc_L(std::size_t size) noexcept;
    void free_L(void* block) noexcept;
    // Nothing to compact with the system allocator underneath.
    void compact_L() noexcept {}
    void memFree_(void* mem, std::uint64_t size) override;

    IgcMutex_Static__& mutex() noexcept { return mutex_; }
    int index() const noexcept;

private:
    friend class IgcHeap;
    alignas(64) IgcMutex_Static__ mutex_;
};

class IgcHeap {
public:
    // Settings; set them before the engine's first allocation.
    static int Enabled_;        // 0: plain malloc/free, no header, no accounting
    static int Parallelism__;   // sub-heaps wanted; 0: processors + 1 (at most 8)

    // Header in front of every block: owner and size, 16 bytes, so blocks stay
    // 16-byte aligned and sizes of 4 GiB and more are kept whole.
    struct Header {
        IgcMemFree_* owner;
        std::uint64_t size;
    };
    static constexpr int HeaderSize = 16;
    static_assert(sizeof(Header) == HeaderSize);
    static constexpr int MaxHeaps = 8;

    // Never null: out of memory calls the new-handler (when asked to) and
    // tries again, or throws IgcEx_Alloc.
    static void* Alloc(std::size_t size, bool useNewHandler);
    static void Free(void* block);
    static void CompactAll() noexcept;
    static int Parallelism_() noexcept;
    static void InitOnce();
    static void InitStatic();

    static int Init() noexcept { return Init_.load(std::memory_order_acquire); }
    static int NumHeaps() noexcept { return NumHeaps_; }
    static int PadSize() noexcept { return PadSize_; }
    static IgcHeap_Imp_* SubHeap(int i) noexcept { return Heap_[i]; }
    // The sub-heap index that owns a block (heap enabled only).
    static int OwnerIndex(void const* block) noexcept;
    // Bytes of freed blocks that threads keep for their next allocations,
    // and of the large ones kept for any worker's (see ThreadBlocks and
    // SharedBlocks in IgcHeap.cpp): counted out of the heap's blocks, still
    // memory of the process.
    static std::int64_t KeptBytes() noexcept;
    // Gives the calling thread's kept blocks back to their sub-heaps.
    static void ReleaseKept() noexcept;
    // Gives the blocks kept for any worker back to their sub-heaps (so does
    // CompactAll, and a pause of keeping).
    static void ReleaseShared() noexcept;
    // Whether large blocks a worker cannot keep wait for any worker's next
    // allocation (off at first; the scheduler turns it on for more than one
    // worker). Turned off, the shared ones go back.
    static void ShareLargeBlocks(bool on) noexcept;
    // While memory is over the cache's limit, freed blocks go back at once
    // (and the shared ones go back when the pause begins):
    // kept ones would count as used and make the purger evict live results
    // in their place.
    static void PauseKeeping(bool paused) noexcept;

private:
    friend class IgcHeap_Imp_;
    static std::atomic<int> Init_;
    static int NumHeaps_;
    static int PadSize_;
    static IgcHeap_Imp_* Heap_[MaxHeaps];
};

// The number of processors the system reports (at least 1).
int IgcMpNumProcessors() noexcept;
// Test hook: when positive, IgcMpNumProcessors answers this instead.
extern int IgcMpNumProcessors_Override;
