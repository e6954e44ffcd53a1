#pragma once
// Pooled allocation: every class with many instances allocates through one of
// these types, all of which take their memory from the engine heap, so the
// policy lives in one place.

#include <atomic>
#include <cstddef>
#include <cstdint>

class IgcAllocPoolCDT {
public:
    static void* Alloc(std::size_t size);
    static void Free(void* block);
};

class IgcAllocPool : public IgcAllocPoolCDT {
public:
    virtual ~IgcAllocPool() = default;
    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    // Deleting any derived object through a base pointer returns its memory
    // to the heap.
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }
};

// A per-class pool, the static member PoolAllocator_ of its class; zero at
// load, registered on first use. A line each: every allocation reads the
// pool, and the linker put pools beside counters that every worker writes.
class alignas(64) IgcAllocPool_Static {
public:
    constexpr IgcAllocPool_Static() noexcept = default;
    IgcAllocPool_Static(IgcAllocPool_Static const&) = delete;
    IgcAllocPool_Static& operator=(IgcAllocPool_Static const&) = delete;

    // Serves the size of this request, whatever the recorded object size.
    void* alloc(std::size_t size);
    static void Free(void* block);
    void init(std::size_t size) noexcept;

    std::uint32_t objectSize() const noexcept { return objectSize_.load(std::memory_order_relaxed); }
    bool isInitialised() const noexcept { return initialised_.load(std::memory_order_acquire) != 0; }
    int number() const noexcept { return number_; }
    IgcAllocPool_Static const* next() const noexcept { return next_; }

    // The process-wide list of pools, newest first, and its length.
    static IgcAllocPool_Static const* First() noexcept;
    static int Count() noexcept;

private:
    std::atomic<std::uint32_t> objectSize_{0};
    std::atomic<int> initialised_{0};
    int number_ = 0;
    IgcAllocPool_Static* next_ = nullptr;
};

// Declares a class's own pool and routes its allocation through it.
#define IGC_ALLOC_POOL_DECLARE                                                     \
    static IgcAllocPool_Static PoolAllocator_;                                     \
    static void* operator new(std::size_t size) { return PoolAllocator_.alloc(size); } \
    static void operator delete(void* block) noexcept { IgcAllocPool_Static::Free(block); }
#define IGC_ALLOC_POOL_DEFINE(Class) constinit IgcAllocPool_Static Class::PoolAllocator_

// Serves large requests (the JPEG codec's memory manager) from the heap.
class IgcPagePool_Static {
public:
    constexpr IgcPagePool_Static() noexcept = default;
    void* alloc(std::size_t size);
    // The size is not used.
    void free(void* block, std::size_t size);
};

class IgcPagePool {
public:
    static IgcPagePool_Static Pool_;
};
