/*
 * Counts the uses of a module and brings the modules below it up and down with it. The first grab
 * grabs the lower modules in table order and then runs start; the last drop runs stop and then
 * drops them. Both hold the chain's lock throughout, so a second thread returns from grab only
 * after the start has finished.
 */
#include "Igc/IgcModuleChain.h"

#include <exception>

void IgcModuleChain::grab(void (*start)())
{
    IgcLocker<IgcMutex_Static__> hold(lock_());
    int32_t const was = uses_.load(std::memory_order_relaxed);
    uses_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    int up = 0;
    try {
        for (; up < count_; ++up)
            lower_[up].grab();
        if (start)
            start();
    } catch (...) {
        // Only the first up entries were grabbed. With up = 2, a drop order of 2, 0, 1 skips 2 and
        // drops 0 and 1.
        if (standardLower_ && dropOrder_) {
            for (int i = 0; i < count_; ++i)
                if (dropOrder_[i] < up)
                    lower_[dropOrder_[i]].drop();
        } else {
            while (up > 0)
                lower_[--up].drop();
        }
        // Back to unused, so the next grab tries the start again.
        uses_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void IgcModuleChain::drop(void (*stop)())
{
    IgcLocker<IgcMutex_Static__> hold(lock_());
    int32_t const was = uses_.load(std::memory_order_relaxed);
    // A drop without a grab would take the modules below down under others.
    if (was <= 0) {
        // From 0 this leaves -1, and the next grab only returns to 0 without a start.
        if (stray_ == StrayDrops::Counted)
            uses_.store(was - 1, std::memory_order_relaxed);
        return;
    }
    uses_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    // The first exception is kept until every lower module has been dropped.
    std::exception_ptr first;
    if (stop) {
        try {
            stop();
        } catch (...) {
            first = std::current_exception();
        }
    }
    for (int i = 0; i < count_; ++i) {
        try {
            lower_[dropAt_(i)].drop();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void IgcModuleChain::test_lower(IgcLowerModule const* table, int count)
{
    IgcLocker<IgcMutex_Static__> hold(lock_());
    // dropOrder_ belongs to the standard table, so a test table is unwound in reverse instead.
    standardLower_ = table == nullptr;
    lower_ = table ? table : standard_;
    count_ = table ? count : standardCount_;
}
