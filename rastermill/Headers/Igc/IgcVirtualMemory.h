#pragma once
// Memory taken from the system in whole pages: reservations are private,
// zero-filled, readable and writable mappings; committing and decommitting
// only move the bytes between the page counters of IgcResourceAccounting.

#include "Igc/IgcException.h"

#include <atomic>
#include <string>

// The system page size once it has been asked for (0 at load). Whoever asks
// first stores it; every caller stores the same value.
extern std::atomic<int> IgcSystemPageSize_;
int IgcGetSystemPageSize() noexcept;

// A reservation the system refused: its error number and text, reported as at
// line 66 of "IgcVirtualMemory". Located nowhere.
class IgcEx_VirtMemory_ReserveFailure : public IgcEx_Alloc {
public:
    explicit IgcEx_VirtMemory_ReserveFailure(IgcSysErrno err);
    char const* what() override { return message_.c_str(); }
    using IgcException::what;

    int errNo() const noexcept { return err_.number(); }
    int line() const noexcept { return 66; }
    char const* sourceName() const noexcept { return "IgcVirtualMemory"; }

private:
    IgcSysErrno err_;
    std::string message_;
};

class IgcVirtualMemory {
public:
    IgcVirtualMemory() = delete;

    // Every reservation covers at least this much address space.
    static constexpr unsigned long MinReservation = 0x10000;

    // The pages a request commits (its size in whole pages) and reserves (at
    // least MinReservation). IgcEx_Overflow when either count does not fit
    // an int.
    static void ComputePages(unsigned long size, int& reservePages, int& commitPages);

    // Maps the reserved pages; the second argument is not used. Throws
    // IgcEx_VirtMemory_ReserveFailure, booking nothing.
    static void* Reserve(unsigned long size, int);
    // Unmaps them: 0, or the system's error code (nothing booked then).
    static int Release(void* p, unsigned long size);
    // Bookkeeping only: the committed pages move from inactive to active.
    static void* Commit(void* p, unsigned long size);
    // Bookkeeping only: the committed pages move back to inactive.
    static void Decommit(void* p, unsigned long size);
    // Reserve, then Commit's bookkeeping.
    static void* Alloc(unsigned long size, int);
    // Decommit's bookkeeping, then Release.
    static int Free(void* p, unsigned long size);
};
