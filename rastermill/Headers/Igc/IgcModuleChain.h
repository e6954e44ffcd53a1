#pragma once
// The use count of a module that stands on modules below it, and its start
// and stop: the first grab takes one use of each module below, in the
// table's order, then runs the module's own start step; the last drop runs
// its stop step, then gives each module below its use back, in the table's
// order or in the order given. The lock is nestable, so that a grab made
// from a start step on the same thread does not deadlock.
//
// A start that fails gives back what it took, leaves the count where it was
// and rethrows, so the module is not alive over modules that are down and
// the next grab starts afresh. A stop gives every module below its use back
// even when the stop of one raises; the first failure then passes on. A drop
// without a grab does nothing.

#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstdint>

// A module below, as the grab and the drop reach it.
struct IgcLowerModule {
    char const* name;
    void (*grab)();
    void (*drop)();
};

class IgcModuleChain {
public:
    // dropOrder: indexes into the table in the order of the drops, or null
    // for the table's order.
    constexpr IgcModuleChain(IgcLowerModule const* lower, int count, int const* dropOrder = nullptr) noexcept
        : standard_(lower), standardCount_(count), dropOrder_(dropOrder), lower_(lower), count_(count)
    {
    }
    IgcModuleChain(IgcModuleChain const&) = delete;
    IgcModuleChain& operator=(IgcModuleChain const&) = delete;

    void grab(void (*start)());
    void drop(void (*stop)());
    bool alive() const noexcept { return uses_.load(std::memory_order_relaxed) > 0; }

    // Test seam: other modules below (a null table restores the standard
    // ones, and with them the standard drop order); only while not alive.
    void test_lower(IgcLowerModule const* table, int count);

private:
    IgcMutexNestable_Static lock_;
    // Changed under lock_; read without it by alive().
    std::atomic<int32_t> uses_{0};
    IgcLowerModule const* const standard_;
    int const standardCount_;
    int const* const dropOrder_;
    IgcLowerModule const* lower_;
    int count_;
    bool standardLower_ = true;
};
