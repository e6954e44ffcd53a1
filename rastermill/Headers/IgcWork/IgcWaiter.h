#pragma once
// How a thread outside the work graph obtains one node's result: a consumer
// node whose priority creates the demand, and which holds the result stuck
// once it is there. With worker threads the caller sleeps on a semaphore;
// without, it steps the scheduler itself.
//
// The waiter's lock is never held while stepping, while waiting on the
// semaphore or while setting the priority.

#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "IgcWork/IgcWorkNode.h"

class IgcWaiterNode_ : public IgcWorkNode {
public:
    enum State_ : int { NotDone_ = 0, Blocked_ = 1, Done_ = 2 };

    // A dead supplier is not kept: the wait then fails.
    explicit IgcWaiterNode_(IgcWorkNode* supplier);
    ~IgcWaiterNode_() override;

    // True when the result is held; false when the work failed or is blocked.
    bool wait(IgcPri pri);
    // Wakes every waiter asleep on its semaphore, to look at the worker count
    // again: with none left it steps the scheduler itself.
    static void RouseSleepers() noexcept;
    // For tests: the waiters listed asleep on their semaphores, and the idle
    // steps (the graph had nothing to run) of waiters stepping it themselves.
    static int Test_Sleepers() noexcept;
    static long Test_IdleSteps() noexcept;

    int isDone() const;
    bool failed() const;
    bool isBlocked() const;
    IgcSmartPointer<IgcException> exception() const;
    State_ state() const;
    State_ state(State_ s);
    // The result held by the sticker (null until then).
    IgcCacheable* result() const;

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void catchException(IgcSmartPointer<IgcException> e) override;
    bool hasPurgeableMem() const override { return false; }
    void cleanup_() override {}

private:
    // Steps the scheduler until the result or a failure is there, or the
    // graph is blocked.
    void stepUntilDone_();
    // Sleeps until woken; false when roused with the work not yet done.
    bool sleep_();

    IgcSemaphore sema_{0};
    // Among the sleepers (under their lock) while asleep on sema_.
    IgcWaiterNode_* sleepPrev_ = nullptr;
    IgcWaiterNode_* sleepNext_ = nullptr;
    bool asleep_ = false;
    bool roused_ = false;
    IgcSmartPointer<IgcWorkNode> node_;
    IgcSmartPointer<IgcException> exception_;  // lock_
    mutable IgcMutex_Static__ lock_;           // "IgcWaiter::lock"
    IgcSticker stick_L;
    State_ state_L = NotDone_;
    bool attached_ = false;  // handlers only
};

// The handle: the first hard reference to the waiter node.
class IgcWaiter {
public:
    explicit IgcWaiter(IgcWorkNode* supplier) : node_(new IgcWaiterNode_(supplier)) {}
    bool wait(IgcPri pri) { return node_->wait(pri); }
    IgcWaiterNode_* node() const noexcept { return node_.get(); }
    IgcWaiterNode_* operator->() const noexcept { return node_.get(); }

private:
    IgcSmartPointer<IgcWaiterNode_> node_;
};
