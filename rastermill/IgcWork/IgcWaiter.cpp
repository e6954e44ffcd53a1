#include "IgcWork/IgcWaiter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

IgcWaiterNode_::IgcWaiterNode_(IgcWorkNode* supplier)
{
    lock_.initNonStatic();  // heap memory: set up here, not at load
    if (supplier != nullptr && !supplier->isDead())
        node_ = supplier;
}

IgcWaiterNode_::~IgcWaiterNode_()
{
    stick_L.unstick();
    node_ = nullptr;
    exception_ = nullptr;
    lock_.uninitNonStatic();
}

namespace {
// The waiters asleep on their semaphores, newest first.
constinit IgcMutex_Static__ SleepersLock_;  // "IgcWaiter::sleepers"
IgcWaiterNode_* Sleepers_ = nullptr;
std::atomic<long> IdleSteps_{0};
}  // namespace

int IgcWaiterNode_::Test_Sleepers() noexcept
{
    IgcMutexLocker hold(SleepersLock_);
    int n = 0;
    for (IgcWaiterNode_ const* w = Sleepers_; w != nullptr; w = w->sleepNext_)
        ++n;
    return n;
}

long IgcWaiterNode_::Test_IdleSteps() noexcept
{
    return IdleSteps_.load(std::memory_order_relaxed);
}

bool IgcWaiterNode_::wait(IgcPri p)
{
    {
        IgcMutexLocker hold(lock_);
        if (state_L == Done_)
            return true;
        if (!exception_.isNull())
            return false;
        state_L = NotDone_;
    }
    pri(p);
    for (;;) {
        if (IgcWork::numWorkers() == 0) {
            stepUntilDone_();
            break;
        }
        if (sleep_())
            break;
    }
    {
        IgcMutexLocker hold(lock_);
        if (stick_L.sticky() != 0)
            return true;
    }
    priReset();
    return false;
}

void IgcWaiterNode_::stepUntilDone_()
{
    // Another stepping thread may still deliver, so an idle graph does
    // not end the wait; it only makes this thread back off.
    int idle = 0;
    for (;;) {
        IgcWork::StepStatus const r = IgcWork::Step();
        if (r == IgcWork::GraphBlockedMem || r == IgcWork::GraphBlockedPri) {
            IgcMutexLocker hold(lock_);
            state_L = Blocked_;
            return;
        }
        {
            IgcMutexLocker hold(lock_);
            if (state_L == Done_ || !exception_.isNull())
                return;
        }
        if (r != IgcWork::GraphDone) {
            idle = 0;
            continue;
        }
        IdleSteps_.fetch_add(1, std::memory_order_relaxed);
        if (idle++ == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(50 << std::min(idle, 8), 10000)));
    }
}

bool IgcWaiterNode_::sleep_()
{
    {
        IgcMutexLocker hold(SleepersLock_);
        // Read under the sleepers' lock: a count lowered to 0 is either seen
        // here or followed by a rouse that finds this waiter listed.
        if (IgcWork::numWorkers() == 0)
            return false;
        sleepPrev_ = nullptr;
        sleepNext_ = Sleepers_;
        if (Sleepers_ != nullptr)
            Sleepers_->sleepPrev_ = this;
        Sleepers_ = this;
        asleep_ = true;
        roused_ = false;
    }
    sema_.wait();
    bool roused;
    {
        // Also the rouser's post ends before the waiter can go.
        IgcMutexLocker hold(SleepersLock_);
        if (asleep_) {
            if (sleepPrev_ != nullptr)
                sleepPrev_->sleepNext_ = sleepNext_;
            else
                Sleepers_ = sleepNext_;
            if (sleepNext_ != nullptr)
                sleepNext_->sleepPrev_ = sleepPrev_;
            asleep_ = false;
        }
        roused = roused_;
        roused_ = false;
    }
    if (!roused)
        return true;
    IgcMutexLocker hold(lock_);
    return state_L == Done_ || !exception_.isNull();
}

void IgcWaiterNode_::RouseSleepers() noexcept
{
    IgcMutexLocker hold(SleepersLock_);
    while (IgcWaiterNode_* const w = Sleepers_) {
        Sleepers_ = w->sleepNext_;
        if (Sleepers_ != nullptr)
            Sleepers_->sleepPrev_ = nullptr;
        w->asleep_ = false;
        w->roused_ = true;
        w->sema_.post();
    }
}

int IgcWaiterNode_::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (begin == end) {
        if (attached_)
            return RunDone;
        attached_ = true;
        if (node_.isNull()) {
            // Nothing can ever be delivered: the wait fails instead of
            // waiting for ever.
            {
                IgcMutexLocker hold(lock_);
                exception_ = new IgcEx_LogicError("Waiter without a supplier", IGC_WHERE);
            }
            sema_.post();
            return RunDone;
        }
        IgcWorkSupplierList l;
        l.add(node_.get(), -1);
        attachSerialList(l);
        return RunDone;
    }
    IgcWorkNode* const s = begin->obj_;
    {
        IgcMutexLocker hold(lock_);
        stick_L.stick(s, pri(), s->defaultReuseProbability());
        state_L = Done_;
    }
    sema_.post();
    node_ = nullptr;
    return RunDone;
}

void IgcWaiterNode_::catchException(IgcSmartPointer<IgcException> e)
{
    {
        IgcMutexLocker hold(lock_);
        exception_ = e;
    }
    sema_.post();
}

int IgcWaiterNode_::isDone() const
{
    IgcMutexLocker hold(lock_);
    return stick_L.sticky();
}

bool IgcWaiterNode_::failed() const
{
    IgcMutexLocker hold(lock_);
    return !exception_.isNull() || state_L == Blocked_;
}

bool IgcWaiterNode_::isBlocked() const
{
    IgcMutexLocker hold(lock_);
    return state_L == Blocked_;
}

// Under the lock as well: the graph may deliver a failure at any moment.
IgcSmartPointer<IgcException> IgcWaiterNode_::exception() const
{
    IgcMutexLocker hold(lock_);
    return exception_;
}

IgcWaiterNode_::State_ IgcWaiterNode_::state() const
{
    IgcMutexLocker hold(lock_);
    return state_L;
}

IgcWaiterNode_::State_ IgcWaiterNode_::state(State_ s)
{
    IgcMutexLocker hold(lock_);
    return std::exchange(state_L, s);
}

IgcCacheable* IgcWaiterNode_::result() const
{
    IgcMutexLocker hold(lock_);
    return stick_L.cacheable();
}
