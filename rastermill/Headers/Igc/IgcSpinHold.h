#pragma once
// A hold on a one-byte flag for a copy or an exchange of a pointer that
// lock-free readers share with a writer: a smart pointer's copy racing its
// change could take a reference on an object being freed. Held only around
// the copy or exchange itself, which neither waits, calls out nor frees, so
// it nests inside any lock and is never held around another.

#include <atomic>
#include <thread>

class IgcSpinHold {
public:
    explicit IgcSpinHold(std::atomic<bool>& busy) noexcept : busy_(busy)
    {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    ~IgcSpinHold() { busy_.store(false, std::memory_order_release); }
    IgcSpinHold(IgcSpinHold const&) = delete;
    IgcSpinHold& operator=(IgcSpinHold const&) = delete;

private:
    std::atomic<bool>& busy_;
};
