/*
 * Maps private anonymous memory and keeps two shared byte counters, inactive and active, in step
 * with it. Reserve books a whole new mapping as inactive, and Release unmaps it and takes the same
 * amount off again. Commit and Decommit make no system call: they only move the committed part
 * from one counter to the other. Each step works out its page counts afresh from the size, so a
 * caller must pass the same size to all of them.
 */
#include "Igc/IgcVirtualMemory.h"

#include "Igc/IgcMutex.h"
#include "Igc/IgcResourceAccounting.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

// Zero means not asked yet. Relaxed order is enough because the number stands alone: threads that
// race here each ask the system and store the answer.
std::atomic<int> IgcSystemPageSize_{0};

int IgcGetSystemPageSize() noexcept
{
    long const size = sysconf(_SC_PAGESIZE);
    // A failed query returns -1 and lands on 4096, as does a value too large for int.
    int const page = size > 0 && size <= INT_MAX ? static_cast<int>(size) : 4096;
    IgcSystemPageSize_.store(page, std::memory_order_relaxed);
    return page;
}

namespace {
int PageSize() noexcept
{
    int const page = IgcSystemPageSize_.load(std::memory_order_relaxed);
    return page != 0 ? page : IgcGetSystemPageSize();
}

[[noreturn]] void ThrowInvalidArgument(int line)
{
    IgcThrow(new IgcEx_LogicError("Virtual memory logic error: invalid argument",
                                  IgcWhere::CreateRaw("IgcVirtualMemory", line)));
}

// One lock and release per counter.
void Book(std::atomic<int64_t>& counter, int pages, int page) noexcept
{
    IgcIntMt::Add<int64_t>(counter, static_cast<int64_t>(pages) * page);
}
}  // namespace

IgcEx_VirtMemory_ReserveFailure::IgcEx_VirtMemory_ReserveFailure(IgcSysErrno err)
    : IgcEx_Alloc(IgcWhere::StaticNowhere()), err_(err)
{
    char const* const text = err_.str();
    // The first call only measures. The second passes size() + 1 so that the terminator does not
    // cost the last character.
    int const n = std::snprintf(nullptr, 0, "System error %d: %s at line %d", err_.number(), text, line());
    message_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::snprintf(message_.data(), message_.size() + 1, "System error %d: %s at line %d", err_.number(), text,
                  line());
}

void IgcVirtualMemory::ComputePages(unsigned long size, int& reservePages, int& commitPages)
{
    unsigned long const page = static_cast<unsigned long>(PageSize());
    // A size within a page of the top would wrap to a tiny reservation.
    if (size > ULONG_MAX - (page - 1))
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    // With 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, or 8192 bytes. A size of 0 commits
    // no pages.
    unsigned long const rounded = size == 0 ? 0 : (size + page - 1) / page * page;
    unsigned long const reserved = rounded <= MinReservation ? MinReservation : rounded;
    if (reserved / page > static_cast<unsigned long>(INT_MAX))
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    // The committed pages never outnumber the reserved ones, so the one INT_MAX check covers both
    // casts.
    commitPages = static_cast<int>(rounded / page);
    reservePages = static_cast<int>(reserved / page);
}

void* IgcVirtualMemory::Reserve(unsigned long size, int)
{
    int const page = PageSize();
    int reservePages, commitPages;
    ComputePages(size, reservePages, commitPages);
    // Anonymous rather than "/dev/zero": the same private zero-filled pages,
    // without a descriptor. Never executable.
    void* const p = mmap(nullptr, static_cast<std::size_t>(reservePages) * static_cast<std::size_t>(page),
                         PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        IgcThrow(new IgcEx_VirtMemory_ReserveFailure(IgcSysErrno::SysErrno()));
    Book(IgcResourceAccounting::IgcInactivePageBytes_, reservePages, page);
    return p;
}

int IgcVirtualMemory::Release(void* p, unsigned long size)
{
    if (!p)
        ThrowInvalidArgument(346);
    int const page = PageSize();
    int reservePages, commitPages;
    ComputePages(size, reservePages, commitPages);
    // On failure the mapping still stands, so the counters are left alone and errno goes back to
    // the caller.
    if (munmap(p, static_cast<std::size_t>(reservePages) * static_cast<std::size_t>(page)) != 0)
        return errno;
    Book(IgcResourceAccounting::IgcInactivePageBytes_, -reservePages, page);
    return 0;
}

void* IgcVirtualMemory::Commit(void* p, unsigned long size)
{
    if (!p)
        ThrowInvalidArgument(366);
    int const page = PageSize();
    int reservePages, commitPages;
    ComputePages(size, reservePages, commitPages);
    // The counters change one after the other, so a reader in between sees their sum short by the
    // committed bytes.
    Book(IgcResourceAccounting::IgcInactivePageBytes_, -commitPages, page);
    Book(IgcResourceAccounting::IgcActivePageBytes_, commitPages, page);
    return p;
}

void IgcVirtualMemory::Decommit(void* p, unsigned long size)
{
    if (!p)
        ThrowInvalidArgument(383);
    int const page = PageSize();
    int reservePages, commitPages;
    ComputePages(size, reservePages, commitPages);
    Book(IgcResourceAccounting::IgcActivePageBytes_, -commitPages, page);
    Book(IgcResourceAccounting::IgcInactivePageBytes_, commitPages, page);
}

void* IgcVirtualMemory::Alloc(unsigned long size, int flags)
{
    return Commit(Reserve(size, flags), size);
}

int IgcVirtualMemory::Free(void* p, unsigned long size)
{
    // Decommit must come first: it brings the inactive count back up to the full reservation,
    // which Release then subtracts.
    Decommit(p, size);
    return Release(p, size);
}
