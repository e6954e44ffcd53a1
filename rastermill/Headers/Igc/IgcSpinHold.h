#pragma once
// Short waits on a word another thread holds for a few instructions.

#include <atomic>

#include <sched.h>

// The processor's hint that this is a spin-wait loop.
inline void IgcCpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// One round of such a wait: a pause for the first rounds, then a yield to
// the scheduler, in case the holder lost its processor.
inline void IgcSpinWait(int round) noexcept
{
    if (round < 64)
        IgcCpuPause();
    else
        sched_yield();
}

// A hold on a one-byte flag for a copy or an exchange of a pointer that
// lock-free readers share with a writer: a smart pointer's copy racing its
// change could take a reference on an object being freed. Held only around
// the copy or exchange itself, which neither waits, calls out nor frees, so
// it nests inside any lock and is never held around another.
class IgcSpinHold {
public:
    explicit IgcSpinHold(std::atomic<bool>& busy) noexcept : busy_(busy)
    {
        for (int round = 0; busy_.exchange(true, std::memory_order_acquire);)
            while (busy_.load(std::memory_order_relaxed))
                IgcSpinWait(round++);
    }
    ~IgcSpinHold() { busy_.store(false, std::memory_order_release); }
    IgcSpinHold(IgcSpinHold const&) = delete;
    IgcSpinHold& operator=(IgcSpinHold const&) = delete;

private:
    std::atomic<bool>& busy_;
};
