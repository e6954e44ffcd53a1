#pragma once
// A thread about to wait in the kernel (a read or write that may go to the
// disk, a sync) says so through a scope, so that the scheduler whose worker
// it is can lend its processor to another worker meanwhile. Off a worker a
// scope costs one thread-local load. Scopes nest: only the outermost one
// reaches the hooks. A scope around a call that mostly returns at once (a
// read or write that meets the page cache) does not lend the processor at
// its start: a wake-up would cost more than the call; the scheduler's
// poller sees the scope and lends it if the call lasts.

class IgcBlockingHooks {
public:
    void (*enter)(bool lendNow) noexcept = nullptr;
    void (*leave)() noexcept = nullptr;
    // The thread is about to sleep outside a scope (a contended lock, a
    // semaphore): what it put off for a moment must not wait with it.
    void (*settle)() noexcept = nullptr;
};

// The calling thread's hooks (set by the thread itself, e.g. a worker at
// its start); null outside a worker and inside a scope.
extern constinit thread_local IgcBlockingHooks const* IgcBlockingHooks_;

// Calls the thread's settle hook, if any.
inline void IgcBlockingSettle() noexcept
{
    if (IgcBlockingHooks const* const h = IgcBlockingHooks_; h != nullptr && h->settle != nullptr)
        h->settle();
}

class IgcBlockingScope {
public:
    explicit IgcBlockingScope(bool lendNow = true) noexcept : hooks_(IgcBlockingHooks_)
    {
        if (hooks_ != nullptr) {
            IgcBlockingHooks_ = nullptr;
            hooks_->enter(lendNow);
        }
    }
    ~IgcBlockingScope()
    {
        if (hooks_ != nullptr) {
            hooks_->leave();
            IgcBlockingHooks_ = hooks_;
        }
    }
    IgcBlockingScope(IgcBlockingScope const&) = delete;
    IgcBlockingScope& operator=(IgcBlockingScope const&) = delete;

private:
    IgcBlockingHooks const* const hooks_;
};
