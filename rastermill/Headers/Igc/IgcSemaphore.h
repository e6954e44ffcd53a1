#pragma once
// Counting semaphores with a timed wait, over the platform's semaphore (a
// count in user space, the kernel entered only to sleep or to wake a
// sleeper), and their first-use form for static storage.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"

#include <semaphore.h>

#include <cstdint>

class IgcSemaphore {
public:
    explicit IgcSemaphore(unsigned int count);
    ~IgcSemaphore();
    IgcSemaphore(IgcSemaphore const&) = delete;
    IgcSemaphore& operator=(IgcSemaphore const&) = delete;

    // Takes one unit, waiting up to `ms` milliseconds for it. False when the
    // time ran out or the platform wait failed (the failure is posted).
    bool wait(unsigned int ms);
    // Waits as long as it takes; always true.
    bool wait();
    void post();

    // The count at this moment (for tests and reports).
    unsigned int count() const;

private:
    // A mutex and a condition variable cost a post four kernel entries when
    // the woken waiter met the poster still holding the mutex, and every
    // idle worker's wake-up is a post.
    mutable sem_t sem_;
};

// A semaphore (count 0) made on first use; usable in zero-filled static
// storage and never destroyed. Users test isDone() and call initOnce() when
// it is not set, then use get().
class IgcSemaphore_Static {
public:
    constexpr IgcSemaphore_Static() noexcept
    {
        if (std::is_constant_evaluated())
            sem_ = nullptr;
    }
    IgcSemaphore_Static(IgcSemaphore_Static const&) = delete;
    IgcSemaphore_Static& operator=(IgcSemaphore_Static const&) = delete;

    void initOnce();
    bool isDone() const noexcept { return once_.isDone(); }
    // Null until initOnce() has run.
    IgcSemaphore* get() const noexcept { return isDone() ? sem_ : nullptr; }
    // initOnce() when needed, then the semaphore.
    IgcSemaphore& semaphore()
    {
        if (!isDone())
            initOnce();
        return *sem_;
    }

private:
    // Written under the guard before its done flag is published.
    IgcSemaphore* sem_;
    IgcOnceLock_Static once_;
};

class IgcEx_SemaphoreWaitFailed : public IgcExMessage_ {
public:
    explicit IgcEx_SemaphoreWaitFailed(IgcWhere const* where, IgcException* cause = nullptr);
};
