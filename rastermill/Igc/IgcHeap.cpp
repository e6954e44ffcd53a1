#include "Igc/IgcHeap.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcThread.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

int IgcHeap::Enabled_ = 1;
int IgcHeap::Parallelism__ = 0;
std::atomic<int> IgcHeap::Init_{0};
int IgcHeap::NumHeaps_ = 0;
int IgcHeap::PadSize_ = 0;
IgcHeap_Imp_* IgcHeap::Heap_[IgcHeap::MaxHeaps] = {};

int IgcMpNumProcessors_Override = 0;

namespace {
constinit IgcMutex_Static__ HeapInitLock_;
int HeaderSize_ = 0;

inline IgcHeap::Header* HeaderOf(void const* block) noexcept
{
    return reinterpret_cast<IgcHeap::Header*>(const_cast<char*>(static_cast<char const*>(block)) -
                                              IgcHeap::HeaderSize);
}

// Atomic adds: nobody reads the heap's counters under the count lock, and
// taking it three times per block made every worker queue on it. In the
// thread's slot: one shared line for all made every block a transfer.
void Account(int objects, std::int64_t bytes, std::int64_t overhead) noexcept
{
    using RA = IgcResourceAccounting;
    int const slot = IgcShardSlot();
    RA::HeapCounts_.add(RA::HeapObjectsColumn, objects, slot);
    RA::HeapCounts_.add(RA::HeapObjectBytesColumn, bytes, slot);
    if (overhead != 0)
        RA::HeapCounts_.add(RA::HeapOverheadBytesColumn, overhead, slot);
    RA::PublishHeapBytes(slot);
}

// Blocks a worker thread freed, kept for its next allocations of about the
// same size. Taking and giving back a block under its sub-heap's lock is what
// the workers waited for (up to 24 threads over at most 7 sub-heaps), and
// tiles, rect areas and supplier lists come and go in the same sizes. A kept
// block is counted out of the heap's blocks when it is kept and in again when
// it is handed out, exactly as a free and an allocation are; its header still
// names the sub-heap that made it, which takes it back (under its lock) when
// the thread ends. A thread keeps at most 256 KiB (five tiles' pixels; more
// bought no time at 22 workers and held up to 22 MB), and the purger counts
// what all keep (IgcHeap::KeptBytes). Only blocks of the worker sub-heaps
// are kept: sub-heap 0 takes no lock. The kept bytes are counted in the heap
// counters' line of the thread's slot.
void AddKept(std::int64_t bytes) noexcept
{
    int const slot = IgcShardSlot();
    IgcResourceAccounting::HeapCounts_.add(IgcResourceAccounting::HeapKeptBytesColumn, bytes, slot);
    IgcResourceAccounting::PublishHeapBytes(slot);
}
std::atomic<bool> KeepingPaused_{false};

// Whether the calling thread is the main one, asked once per thread: every
// allocation and free asks. The main thread is recorded at load, before any
// other thread runs.
constinit thread_local std::int8_t OnMain_ = 0;  // 0 not asked yet, 1 main, 2 another
inline bool OnMainThread_() noexcept
{
    std::int8_t m = OnMain_;
    if (m == 0)
        OnMain_ = m = IgcThread__::IAmMainThread() ? 1 : 2;
    return m == 1;
}

class ThreadBlocks {
public:
    // Sizes (usable bytes) in classes of four steps per power of two, from
    // 16 bytes to 1 MiB.
    static constexpr std::size_t kMin = 16, kMax = std::size_t(1) << 20;
    static constexpr int kClasses = (20 - 4) * 4 + 1;
    // 64 a class: with 16, the small blocks a tile's graph makes and drops
    // by the hundred (interval nodes, supplier and consumer entries) filled
    // their class and went to the sub-heap's lock, 50k takes a save at 22
    // workers; with 64, 29k. The byte bound below is unchanged.
    static constexpr int kPerClass = 64;
    static constexpr std::int64_t kMaxBytes = std::int64_t(1) << 18;

    // A kept block of at least `total` usable bytes, or null: one of its own
    // class that is large enough (the latest kept first), else any of the
    // next class.
    void* take(std::size_t total) noexcept
    {
        if (total > kMax || count_ == 0)
            return nullptr;
        std::size_t const t = total < kMin ? kMin : total;
        int const c = FloorClass(t);
        Bin& b = bins_[c];
        for (int i = b.n - 1; i >= 0; --i)
            if (b.usable[i] >= t)
                return b.remove(i, *this);
        Bin& next = bins_[c + 1];
        return next.n > 0 ? next.remove(next.n - 1, *this) : nullptr;
    }

    bool keep(void* raw) noexcept
    {
        std::size_t const usable = malloc_usable_size(raw);
        if (usable < kMin || usable > kMax || bytes_ + std::int64_t(usable) > kMaxBytes)
            return false;
        Bin& b = bins_[FloorClass(usable)];
        if (b.n == kPerClass)
            return false;
        b.usable[b.n] = usable;
        b.blocks[b.n++] = raw;
        bytes_ += std::int64_t(usable);
        ++count_;
        AddKept(std::int64_t(usable));
        return true;
    }

    // Each sub-heap's blocks under one take of its lock: the workers end
    // together, and a take per block kept them all queueing on the locks.
    void releaseAll() noexcept
    {
        std::int64_t released = 0;
        for (int h = 0; h < IgcHeap::MaxHeaps && count_ > 0; ++h) {
            IgcHeap_Imp_* const owner = IgcHeap::SubHeap(h);
            if (owner == nullptr)
                continue;
            bool held = false;
            for (Bin& b : bins_)
                for (int i = b.n - 1; i >= 0; --i) {
                    void* const raw = b.blocks[i];
                    if (static_cast<IgcHeap::Header*>(raw)->owner != owner)
                        continue;
                    if (!held) {
                        owner->mutex().lock();
                        held = true;
                    }
                    released += std::int64_t(b.usable[i]);
                    owner->free_L(raw);
                    --b.n;
                    b.blocks[i] = b.blocks[b.n];
                    b.usable[i] = b.usable[b.n];
                    --count_;
                }
            if (held)
                owner->mutex().unlock();
        }
        // (Every kept block is a sub-heap's; any other goes back by its header.)
        for (Bin& b : bins_)
            while (b.n > 0) {
                --b.n;
                void* const raw = b.blocks[b.n];
                released += std::int64_t(b.usable[b.n]);
                auto* const owner = static_cast<IgcHeap_Imp_*>(static_cast<IgcHeap::Header*>(raw)->owner);
                IgcMutexLocker hold(owner->mutex());
                owner->free_L(raw);
            }
        AddKept(-released);
        bytes_ = 0;
        count_ = 0;
    }

    // The class whose lower bound is the largest not above v (v >= kMin).
    static constexpr int FloorClass(std::size_t v) noexcept
    {
        int const e = 63 - __builtin_clzll(v);
        return (e - 4) * 4 + int((v >> (e - 2)) & 3);
    }

private:
    struct Bin {
        int n = 0;
        void* blocks[kPerClass] = {};
        std::size_t usable[kPerClass] = {};

        void* remove(int i, ThreadBlocks& owner) noexcept
        {
            void* const raw = blocks[i];
            std::size_t const u = usable[i];
            --n;
            blocks[i] = blocks[n];
            usable[i] = usable[n];
            owner.bytes_ -= std::int64_t(u);
            --owner.count_;
            AddKept(-std::int64_t(u));
            return raw;
        }
    };

    Bin bins_[kClasses + 1] = {};
    std::int64_t bytes_ = 0;
    int count_ = 0;
};

// Made at the thread's first keep: 67 KiB in every thread's static storage
// would be zeroed, and so touched, at the start of each of the engine's threads,
// most of which (the post threads, the purger's) never keep a block. Plain
// words, so that they stay usable in the destructors that run after the
// reaper's at the thread's end.
constinit thread_local ThreadBlocks* Kept_ = nullptr;
constinit thread_local bool KeptClosed_ = false;

// The thread ends: what it kept goes back, and what it frees from now on
// (in later destructors of the thread) is freed at once.
void CloseKept() noexcept
{
    if (ThreadBlocks* const k = Kept_) {
        k->releaseAll();
        Kept_ = nullptr;
        std::free(k);
    }
    KeptClosed_ = true;
}

struct KeptReaper {
    ~KeptReaper() { CloseKept(); }
};
thread_local KeptReaper Reaper_;

bool Keep(void* raw) noexcept
{
    ThreadBlocks* k = Kept_;
    if (k == nullptr) {
        if (KeptClosed_)
            return false;
        void* const mem = std::malloc(sizeof(ThreadBlocks));
        if (mem == nullptr)
            return false;
        k = Kept_ = new (mem) ThreadBlocks();
        static_cast<void>(&Reaper_);  // the thread's reaper, made with them
    }
    return k->keep(raw);
}

void* TakeKept(std::size_t total) noexcept
{
    ThreadBlocks* const k = Kept_;
    return k != nullptr ? k->take(total) : nullptr;
}

// Large blocks that no thread could keep, shared by all the workers. A block
// freed to the system allocator goes back to the arena that made it, and only
// that arena's threads allocate from it again: with 22 workers over 8 arenas,
// tiles made in one worker's arena and purged on another's left each arena's
// free blocks drifting up on its own, 20 to 30 MB at once in a 10 000 x
// 10 000 save, a third of the process, and more the longer the save ran. A
// tile held here is what the next worker's tile is made from, whatever its
// arena. Lock-free slots, a fixed number per size class of ThreadBlocks (128:
// with 64, the tiles' class filled up and went to the arenas again), bounded
// in bytes; counted as kept bytes.
class SharedBlocks {
public:
    static constexpr std::size_t kMin = std::size_t(1) << 14, kMax = ThreadBlocks::kMax;
    static constexpr int kFirst = ThreadBlocks::FloorClass(kMin);
    static constexpr int kClasses = ThreadBlocks::kClasses - kFirst;
    static constexpr int kSlots = 128;
    static constexpr std::int64_t kMaxBytes = std::int64_t(8) << 20;

    bool keep(void* raw) noexcept
    {
        std::size_t const usable = malloc_usable_size(raw);
        if (usable < kMin || usable > kMax)
            return false;
        auto const u = std::int64_t(usable);
        if (bytes_.fetch_add(u, std::memory_order_relaxed) + u > kMaxBytes) {
            bytes_.fetch_sub(u, std::memory_order_relaxed);
            return false;
        }
        Class& k = classes_[ThreadBlocks::FloorClass(usable) - kFirst];
        // From a place of the thread's own, so that the workers' frees do
        // not all try the same slots.
        int const first = (IgcShardSlot() * 8) % kSlots;
        for (int n = 0; n < kSlots; ++n) {
            std::atomic<void*>& slot = k.slots[(first + n) % kSlots];
            void* expected = nullptr;
            if (slot.load(std::memory_order_relaxed) == nullptr &&
                slot.compare_exchange_strong(expected, raw, std::memory_order_release, std::memory_order_relaxed)) {
                k.count.fetch_add(1, std::memory_order_relaxed);
                AddKept(u);
                return true;
            }
        }
        bytes_.fetch_sub(u, std::memory_order_relaxed);
        return false;
    }

    // A shared block of at least `total` usable bytes, or null: one of its
    // class that is large enough, else any of the next class.
    void* take(std::size_t total) noexcept
    {
        if (total > kMax || total < kMin)
            return nullptr;
        int const c = ThreadBlocks::FloorClass(total) - kFirst;
        for (int j = c; j <= c + 1 && j < kClasses; ++j) {
            Class& k = classes_[j];
            if (k.count.load(std::memory_order_relaxed) <= 0)
                continue;
            int const first = (IgcShardSlot() * 8) % kSlots;
            for (int n = 0; n < kSlots; ++n) {
                std::atomic<void*>& slot = k.slots[(first + n) % kSlots];
                if (slot.load(std::memory_order_relaxed) == nullptr)
                    continue;
                void* const raw = slot.exchange(nullptr, std::memory_order_acquire);
                if (raw == nullptr)
                    continue;
                std::size_t const usable = malloc_usable_size(raw);
                if (usable < total) {
                    // Of the class but too small for this request: back into
                    // its slot, or to its sub-heap when the slot was taken.
                    void* expected = nullptr;
                    if (slot.compare_exchange_strong(expected, raw, std::memory_order_release,
                                                     std::memory_order_relaxed))
                        continue;
                    drop_(k, raw, usable);
                    FreeToOwner(raw);
                    continue;
                }
                drop_(k, raw, usable);
                return raw;
            }
        }
        return nullptr;
    }

    // Every shared block back to its sub-heap.
    void releaseAll() noexcept
    {
        for (Class& k : classes_) {
            if (k.count.load(std::memory_order_relaxed) <= 0)
                continue;
            for (std::atomic<void*>& slot : k.slots)
                if (void* const raw = slot.exchange(nullptr, std::memory_order_acquire)) {
                    drop_(k, raw, malloc_usable_size(raw));
                    FreeToOwner(raw);
                }
        }
    }

private:
    struct alignas(64) Class {
        std::atomic<int> count{0};
        std::atomic<void*> slots[kSlots] = {};
    };

    void drop_(Class& k, void* raw, std::size_t usable) noexcept
    {
        static_cast<void>(raw);
        k.count.fetch_sub(1, std::memory_order_relaxed);
        bytes_.fetch_sub(std::int64_t(usable), std::memory_order_relaxed);
        AddKept(-std::int64_t(usable));
    }
    static void FreeToOwner(void* raw) noexcept
    {
        auto* const owner = static_cast<IgcHeap_Imp_*>(static_cast<IgcHeap::Header*>(raw)->owner);
        IgcMutexLocker hold(owner->mutex());
        owner->free_L(raw);
    }

    Class classes_[kClasses];
    alignas(64) std::atomic<std::int64_t> bytes_{0};
};
constinit SharedBlocks Shared_;
// Off with one worker: all its blocks come back to its own arena, and the
// shared ones only added to what the process held (up to 8 MiB).
std::atomic<bool> SharingOn_{false};

// Visits the sub-heaps every 10 seconds. Made with malloc (the heap is not
// ready when it is made) and never deleted: its body never returns.
class IgcHeapCompactor : public IgcThreadDetached {
protected:
    intptr_t start_() override
    {
        for (;;) {
            sleep(10);
            IgcHeap::CompactAll();
        }
    }
};
}  // namespace

int IgcMpNumProcessors() noexcept
{
    if (IgcMpNumProcessors_Override > 0)
        return IgcMpNumProcessors_Override;
    long const n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

int IgcHeap::Parallelism_() noexcept
{
    int n = Parallelism__;
    if (n <= 0)
        n = IgcMpNumProcessors() + 1;
    return n < MaxHeaps ? n : MaxHeaps;
}

void IgcHeap::InitOnce()
{
    if (Init_.load(std::memory_order_acquire))
        return;
    IgcMutexLocker hold(HeapInitLock_);
    if (!Init_.load(std::memory_order_relaxed)) {
        InitStatic();
        Init_.store(1, std::memory_order_release);
    }
}

void IgcHeap::InitStatic()
{
    NumHeaps_ = Parallelism_();
    if (HeaderSize_ == 0)
        HeaderSize_ = HeaderSize;
    PadSize_ = HeaderSize_;
    if (NumHeaps_ != 0) {
        std::size_t const bytes = static_cast<std::size_t>(NumHeaps_) * sizeof(IgcHeap_Imp_);
        void* raw = std::aligned_alloc(alignof(IgcHeap_Imp_), bytes);
        if (!raw)
            throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
        std::memset(raw, 0, bytes);
        auto* heaps = static_cast<IgcHeap_Imp_*>(raw);
        for (int i = 0; i < NumHeaps_; ++i) {
            IgcHeap_Imp_* h = new (&heaps[i]) IgcHeap_Imp_();
            // A lock in malloc'd storage: made plain and set up here rather
            // than trusting the zeroed bytes to survive the construction.
            h->mutex_.initNonStatic();
            Heap_[i] = h;
        }
    }
    // The sub-heaps serve from here on; what the compactor's start may
    // allocate (a failure report) must not re-enter the set-up.
    Init_.store(1, std::memory_order_release);
    void* mem = std::malloc(sizeof(IgcHeapCompactor));
    if (!mem)
        throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
    IgcHeapCompactor* compactor;
    try {
        compactor = new (mem) IgcHeapCompactor();
    } catch (...) {
        std::free(mem);
        throw;
    }
    compactor->priority(3);
    if (!compactor->start()) {
        compactor->~IgcHeapCompactor();
        std::free(mem);
    }
}

int IgcHeap_Imp_::index() const noexcept
{
    return static_cast<int>(this - IgcHeap::Heap_[0]);
}

void* IgcHeap_Imp_::alloc_L(std::size_t size) noexcept
{
    return std::malloc(size);
}

void IgcHeap_Imp_::free_L(void* block) noexcept
{
    std::free(block);
}

void* IgcHeap::Alloc(std::size_t size, bool useNewHandler)
{
    if (Enabled_ == 0)
        return std::malloc(size);
    if (!Init_.load(std::memory_order_acquire))
        InitOnce();

    IgcThreadState_* state = IgcThreadState_::Get();
    int h = state->preferredHeap;

    // A request that cannot be padded without wrapping can never be served.
    bool const tooBig = size > std::numeric_limits<std::size_t>::max() - static_cast<std::size_t>(PadSize_);
    std::size_t const total = size + static_cast<std::size_t>(PadSize_);

    bool const worker = NumHeaps_ > 1 && !OnMainThread_();
    if (worker && !tooBig) {
        void* raw = TakeKept(total);
        if (raw == nullptr && SharingOn_.load(std::memory_order_relaxed))
            raw = Shared_.take(total);
        if (raw != nullptr) {
            auto* header = static_cast<Header*>(raw);
            header->size = size;
            Account(1, static_cast<std::int64_t>(size), PadSize_);
            return static_cast<char*>(raw) + HeaderSize_;
        }
    }

    for (;;) {
        void* raw = nullptr;
        if (!tooBig) {
            if (!worker) {
                raw = std::malloc(total);
                if (raw)
                    h = 0;
            }
            // Try each other sub-heap without waiting, then again waiting.
            for (int pass = 0; !raw && pass < 2 && NumHeaps_ > 1; ++pass) {
                for (int k = 0; k < NumHeaps_ - 1; ++k) {
                    if (h < 1 || h >= NumHeaps_)
                        h = 1;
                    IgcHeap_Imp_* sub = Heap_[h];
                    bool const taken = pass == 0 ? sub->mutex_.tryLock() : (sub->mutex_.lock(), true);
                    if (taken) {
                        raw = sub->alloc_L(total);
                        sub->mutex_.unlock();
                        if (raw)
                            break;
                    }
                    ++h;
                }
            }
        }
        if (raw) {
            auto* header = static_cast<Header*>(raw);
            header->owner = Heap_[h];
            header->size = size;
            state->preferredHeap = h;
            Account(1, static_cast<std::int64_t>(size), PadSize_);
            return static_cast<char*>(raw) + HeaderSize_;
        }
        std::new_handler handler = useNewHandler ? std::get_new_handler() : nullptr;
        if (!handler)
            throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
        handler();
    }
}

int IgcHeap::OwnerIndex(void const* block) noexcept
{
    return static_cast<IgcHeap_Imp_*>(HeaderOf(block)->owner)->index();
}

void IgcHeap::Free(void* block)
{
    if (!block)
        return;
    if (Enabled_ == 0) {
        std::free(block);
        return;
    }
    Header const* header = HeaderOf(block);
    // Check the owner before calling through it: a foreign pointer is
    // reported, not followed.
    auto const owner = reinterpret_cast<std::uintptr_t>(header->owner);
    auto const first = reinterpret_cast<std::uintptr_t>(Heap_[0]);
    if (!Init_.load(std::memory_order_acquire) || owner < first ||
        owner >= first + static_cast<std::uintptr_t>(NumHeaps_) * sizeof(IgcHeap_Imp_) ||
        (owner - first) % sizeof(IgcHeap_Imp_) != 0)
        throw static_cast<IgcException*>(
            new IgcEx_LogicError("IgcHeap error: invalid argument to free", IgcWhere::CreateRaw("IgcHeap", 367)));
    header->owner->memFree_(block, header->size);
}

void IgcHeap_Imp_::memFree_(void* mem, std::uint64_t size)
{
    int const i = index();
    if (i < 0 || i >= IgcHeap::NumHeaps_)
        throw static_cast<IgcException*>(
            new IgcEx_LogicError("IgcHeap error: invalid argument to free", IgcWhere::CreateRaw("IgcHeap", 367)));
    Account(-1, -static_cast<std::int64_t>(size), -IgcHeap::PadSize_);
    void* raw = static_cast<char*>(mem) - IgcHeap::HeaderSize;
    if (i == 0 || IgcHeap::NumHeaps_ == 1) {
        std::free(raw);
        return;
    }
    if (!OnMainThread_() && !KeepingPaused_.load(std::memory_order_relaxed) && (Keep(raw) || (SharingOn_.load(std::memory_order_relaxed) && Shared_.keep(raw))))
        return;
    IgcMutexLocker hold(mutex_);
    free_L(raw);
}

std::int64_t IgcHeap::KeptBytes() noexcept
{
    return IgcResourceAccounting::HeapCounts_.load(IgcResourceAccounting::HeapKeptBytesColumn);
}

void IgcHeap::ReleaseKept() noexcept
{
    if (ThreadBlocks* const k = Kept_)
        k->releaseAll();
}

void IgcHeap::ReleaseShared() noexcept
{
    Shared_.releaseAll();
}

void IgcHeap::ShareLargeBlocks(bool on) noexcept
{
    SharingOn_.store(on, std::memory_order_relaxed);
    if (!on)
        Shared_.releaseAll();
}

void IgcHeap::PauseKeeping(bool paused) noexcept
{
    if (KeepingPaused_.load(std::memory_order_relaxed) != paused) {
        KeepingPaused_.store(paused, std::memory_order_relaxed);
        if (paused)
            Shared_.releaseAll();
    }
}

void IgcHeap::CompactAll() noexcept
{
    if (!Init_.load(std::memory_order_acquire))
        return;
    for (int i = 1; i < NumHeaps_; ++i) {
        IgcMutexLocker hold(Heap_[i]->mutex_);
        Heap_[i]->compact_L();
    }
    Shared_.releaseAll();
}
