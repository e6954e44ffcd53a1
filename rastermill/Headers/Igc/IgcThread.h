#pragma once
// Engine threads: objects whose virtual start_() is the body, all started
// through one routine over POSIX threads, with a catch-all that posts what
// escapes the body to the failure queue.

#include "Igc/IgcMutex.h"

#include <pthread.h>

#include <cstdint>

class IgcThread__ {
public:
    // 0 workers, 1 monitor/purger/I-O post, 2 default, 3 heap compactor.
    using Priority = int;

    IgcThread__() noexcept = default;
    // A thread object must be reaped (or have ended, when detached) first.
    virtual ~IgcThread__();
    IgcThread__(IgcThread__ const&) = delete;
    IgcThread__& operator=(IgcThread__ const&) = delete;

    void priority(Priority p) noexcept { priority_ = p; }
    Priority priority() const noexcept { return priority_; }
    pthread_t handle() const noexcept { return handle_.load(std::memory_order_acquire); }
    // Nothing in the engine sets the word this reads; it answers the handle.
    pthread_t threadId() const noexcept { return handle(); }

    // Processor affinity is not supported here.
    int setMaskToOneProcessor() noexcept { return 1; }
    int getProcessorMask() noexcept { return 1; }
    void setProcessorMask(int) noexcept {}
    static int SetMaskToOneProcessor() noexcept { return 1; }
    static int GetProcessorMask() noexcept { return 1; }
    static void SetProcessorMask(int) noexcept {}

    static void SetMainThread() noexcept;
    static bool IAmMainThread() noexcept;
    static pthread_t Self() noexcept { return pthread_self(); }
    static void Yield() noexcept;
    static pthread_t MainThrd_;

protected:
    // The body; a joinable thread's result becomes its exit value.
    virtual intptr_t start_() = 0;

    // Returns false (handle stays 0) when the platform refuses the thread.
    bool startCommon(bool detached, int scope);
    void init_() noexcept {}
    void close_() noexcept { handle_.store(0, std::memory_order_release); }
    [[noreturn]] void exit_(intptr_t value);
    [[noreturn]] void exit_();
    // Frees the calling thread's per-thread record; run as a body ends.
    static void ReleaseThreadState_() noexcept;
    struct ThreadStateRelease_;

    std::atomic<pthread_t> handle_{0};
    Priority priority_ = 2;
    intptr_t exitValue_ = 0;
};

// Joinable: the creator waits for it with reap() and collects its result.
class IgcThread : public IgcThread__ {
public:
    // False when the platform refused to create the thread.
    bool start();
    // Waits for the thread (if one is attached) and returns its exit value.
    intptr_t reap();
    intptr_t exitValue() const noexcept { return exitValue_; }

private:
    friend void* CBinding_thread(void*);
    intptr_t startProtected_();
};

// Detached: deletes itself when its body returns; always made on the heap.
// The creator must not touch the object after start().
class IgcThreadDetached : public IgcThread__ {
public:
    bool start();

private:
    friend void* CBinding_threadDetached(void*);
    void startProtected_();
};

// The per-thread record, kept in a thread-specific slot; only the preferred
// heap is read by the engine.
struct IgcThreadState_ {
    int32_t preferredHeap;
    int32_t affinity[64];
    unsigned char reserved[256];

    // The calling thread's record, made (with malloc) on first use.
    static IgcThreadState_* Get();
    // The record, or null when the calling thread has none.
    static IgcThreadState_* Peek() noexcept;
    static pthread_key_t Key();
};
