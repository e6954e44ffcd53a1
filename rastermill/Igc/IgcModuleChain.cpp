#include "Igc/IgcModuleChain.h"

#include <exception>

void IgcModuleChain::grab(void (*start)())
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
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
        while (up > 0)
            lower_[--up].drop();
        uses_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void IgcModuleChain::drop(void (*stop)())
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    int32_t const was = uses_.load(std::memory_order_relaxed);
    // A drop without a grab would take the modules below down under others.
    if (was <= 0)
        return;
    uses_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    if (stop)
        stop();
    std::exception_ptr first;
    for (int i = 0; i < count_; ++i) {
        int const at = standardLower_ && dropOrder_ ? dropOrder_[i] : i;
        try {
            lower_[at].drop();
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
    IgcLocker<IgcMutex_Static__> hold(lock_);
    standardLower_ = table == nullptr;
    lower_ = table ? table : standard_;
    count_ = table ? count : standardCount_;
}
