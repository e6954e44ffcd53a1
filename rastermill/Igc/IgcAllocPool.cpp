/*
 * Hands every request straight to IgcHeap, so no blocks are held back here for reuse. What a
 * fixed-size pool adds is registration: its first alloc links it into a global list and numbers
 * it, under one mutex shared with the list's readers.
 */
#include "Igc/IgcAllocPool.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcMutex.h"

namespace {
constinit IgcMutex_Static__ PoolInitMutex_;
IgcAllocPool_Static* PoolHead_ = nullptr;
int PoolCount_ = 0;
}  // namespace

constinit IgcPagePool_Static IgcPagePool::Pool_;

void* IgcAllocPoolCDT::Alloc(std::size_t size)
{
    return IgcHeap::Alloc(size, false);
}

void IgcAllocPoolCDT::Free(void* block)
{
    IgcHeap::Free(block);
}

void IgcAllocPool_Static::init(std::size_t size) noexcept
{
    if (objectSize_.load(std::memory_order_relaxed) == 0)
        objectSize_.store(static_cast<std::uint32_t>(size), std::memory_order_relaxed);
    IgcMutexLocker hold(PoolInitMutex_);
    if (initialised_.load(std::memory_order_relaxed))
        return;  // another thread registered it first
    next_ = PoolHead_;
    PoolHead_ = this;
    number_ = ++PoolCount_;
    // Stored last, with release, so that a thread whose acquire load in alloc sees 1 can skip init
    // and its lock.
    initialised_.store(1, std::memory_order_release);
}

void* IgcAllocPool_Static::alloc(std::size_t size)
{
    if (!initialised_.load(std::memory_order_acquire))
        init(size);
    // The block has the size asked for now, not the recorded one.
    return IgcHeap::Alloc(size, false);
}

void IgcAllocPool_Static::Free(void* block)
{
    if (block)
        IgcHeap::Free(block);
}

IgcAllocPool_Static const* IgcAllocPool_Static::First() noexcept
{
    IgcMutexLocker hold(PoolInitMutex_);
    return PoolHead_;
}

int IgcAllocPool_Static::Count() noexcept
{
    IgcMutexLocker hold(PoolInitMutex_);
    return PoolCount_;
}

void* IgcPagePool_Static::alloc(std::size_t size)
{
    return IgcHeap::Alloc(size, false);
}

void IgcPagePool_Static::free(void* block, std::size_t)
{
    if (block)
        IgcHeap::Free(block);
}
