#pragma once
// The use count of a module, standing on the modules below it (none for the
// core), and its start and stop: the first grab takes one use of each module
// below, in the table's order, then runs the module's own start step; the
// last drop runs its stop step, then gives each module below its use back,
// in the table's order or in the order given. The lock is nestable, so that
// a grab made from a start step on the same thread does not deadlock; a
// module whose lock other code also takes names it instead.
//
// A start that fails gives back what it took (in the drop order given, else
// last taken first), leaves the count where it was and rethrows, so the
// module is not alive over modules that are down and the next grab starts
// afresh. The last drop gives every module below its use back even when the
// stop step or the drop of one raises; the first failure then passes on. A
// drop without a grab does nothing, or, for a module whose drops must match
// its grabs unchecked, counts below zero (the module then reads as alive, and
// the grab that brings the count back to zero starts nothing).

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
    enum class StrayDrops { Ignored, Counted };

    // dropOrder: indexes into the table in the order of the drops, or null
    // for the table's order.
    // lock: the module's own lock, for one that other code takes too (the
    // chain's nestable one when null).
    constexpr IgcModuleChain(IgcLowerModule const* lower, int count, int const* dropOrder = nullptr,
                             IgcMutex_Static__& (*lock)() noexcept = nullptr,
                             StrayDrops stray = StrayDrops::Ignored) noexcept
        : standard_(lower), standardCount_(count), dropOrder_(dropOrder), namedLock_(lock), stray_(stray),
          lower_(lower), count_(count)
    {
    }
    IgcModuleChain(IgcModuleChain const&) = delete;
    IgcModuleChain& operator=(IgcModuleChain const&) = delete;

    void grab(void (*start)());
    void drop(void (*stop)());
    // While the count is not zero (below zero only with counted stray drops).
    bool alive() const noexcept { return uses_.load(std::memory_order_relaxed) != 0; }

    // Test seam: other modules below (a null table restores the standard
    // ones, and with them the standard drop order); only while not alive.
    void test_lower(IgcLowerModule const* table, int count);

private:
    IgcMutex_Static__& lock_() noexcept { return namedLock_ ? namedLock_() : ownLock_; }
    // The index into the table of the i-th module to give back.
    int dropAt_(int i) const noexcept { return standardLower_ && dropOrder_ ? dropOrder_[i] : i; }

    IgcMutexNestable_Static ownLock_;
    // Changed under lock_; read without it by alive().
    std::atomic<int32_t> uses_{0};
    IgcLowerModule const* const standard_;
    int const standardCount_;
    int const* const dropOrder_;
    IgcMutex_Static__& (*const namedLock_)() noexcept;
    StrayDrops const stray_;
    IgcLowerModule const* lower_;
    int count_;
    bool standardLower_ = true;
};
