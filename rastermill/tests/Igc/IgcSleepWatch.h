#pragma once
// Lets a test wait until another thread has gone to sleep in a contended
// engine lock or a semaphore: a thread that calls Watch() announces each such
// sleep through its blocking hooks, just before it sleeps. A test waits for
// that count in place of a fixed sleep that "lets it reach the lock".

#include "Igc/IgcBlocking.h"

#include <atomic>
#include <chrono>
#include <thread>

class IgcSleepWatch {
public:
    // From now on the calling thread counts its sleeps (it must not be a
    // worker, whose hooks are the scheduler's).
    static void Watch() noexcept { IgcBlockingHooks_ = &Hooks_; }
    // The calling thread stops counting.
    static void Unwatch() noexcept
    {
        if (IgcBlockingHooks_ == &Hooks_)
            IgcBlockingHooks_ = nullptr;
    }

    // Sleeps announced so far by every watched thread.
    static int Sleeps() noexcept { return Sleeps_.load(); }

    // Waits (bounded) until the watched threads have announced `n` sleeps in
    // all; false when they never did.
    static bool AwaitSleeps(int n, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        auto const giveUp = std::chrono::steady_clock::now() + limit;
        while (Sleeps_.load() < n) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    static void Enter_(bool) noexcept {}
    static void Leave_() noexcept {}
    static void Settle_() noexcept { Sleeps_.fetch_add(1); }

    static inline std::atomic<int> Sleeps_{0};
    static constexpr IgcBlockingHooks Hooks_{&Enter_, &Leave_, &Settle_};
};
