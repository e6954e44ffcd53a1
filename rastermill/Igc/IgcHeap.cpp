#include "Igc/IgcHeap.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcThread.h"

#include <unistd.h>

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

void Account(int objects, std::int64_t bytes, std::int64_t overhead) noexcept
{
    IgcIntMt::Add<int32_t>(IgcResourceAccounting::HeapObjects_, objects);
    IgcIntMt::Add<int64_t>(IgcResourceAccounting::HeapObjectBytes_, bytes);
    if (overhead != 0)
        IgcIntMt::Add<int64_t>(IgcResourceAccounting::HeapOverheadBytes_, overhead);
}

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
        void* raw = std::calloc(static_cast<std::size_t>(NumHeaps_), sizeof(IgcHeap_Imp_));
        if (!raw)
            throw static_cast<IgcException*>(new IgcEx_Alloc(IgcWhere::StaticNowhere()));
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

    for (;;) {
        void* raw = nullptr;
        if (!tooBig) {
            if (NumHeaps_ == 1 || IgcThread__::IAmMainThread()) {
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
    IgcMutexLocker hold(mutex_);
    free_L(raw);
}

void IgcHeap::CompactAll() noexcept
{
    if (!Init_.load(std::memory_order_acquire))
        return;
    for (int i = 1; i < NumHeaps_; ++i) {
        IgcMutexLocker hold(Heap_[i]->mutex_);
        Heap_[i]->compact_L();
    }
}
