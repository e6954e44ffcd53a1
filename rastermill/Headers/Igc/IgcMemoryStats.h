#pragma once
// A snapshot of the machine's memory, in kibibytes, from the operating system.

#include <array>
#include <cstdint>

class IgcMemoryStats {
public:
    // Takes a snapshot. IgcEx_System when the system's figures cannot be had.
    IgcMemoryStats();
    constexpr IgcMemoryStats(uint32_t memory, uint32_t free, uint32_t swap, uint32_t available) noexcept
        : v_{memory, free, swap, available} {}

    // (free + active + 2 x inactive pages) x page size / 1024: what the
    // purger takes as the machine's memory.
    uint32_t memoryKB() const noexcept { return v_[0]; }
    // Free pages x page size / 1024.
    uint32_t freeKB() const noexcept { return v_[1]; }
    // The total swap space / 1024.
    uint32_t swapKB() const noexcept { return v_[2]; }
    // The same as freeKB().
    uint32_t availableKB() const noexcept { return v_[3]; }
    // The four values in their order.
    uint32_t operator[](int i) const noexcept { return v_[static_cast<std::size_t>(i)]; }

    bool operator==(IgcMemoryStats const&) const = default;

private:
    std::array<uint32_t, 4> v_;
};

// A copy of the snapshot the first call in the process took (the core
// module's start makes that call). A failing first call keeps nothing, so the
// next one tries again.
IgcMemoryStats IgcInitialMemoryStats();
// A new snapshot.
IgcMemoryStats IgcCurrentMemoryStats();
