#include "IgcWork/IgcWorkScheduler.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcExHanger.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWork/IgcWork__.h"

#include <cxxabi.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>

namespace {
constinit std::atomic<IgcWorkScheduler_Static*> TheScheduler_{nullptr};
constinit IgcOnceLock_Static SchedulerOnce_;
// The worker the calling thread is, if any.
thread_local IgcWorker const* ThisWorker_ = nullptr;

// What the run queues are sorted and merged by.
IgcWorkCmp const RunCmp_{};

// A worker's hand-off slots: the object it processes (open) may queue its
// own finalization (finalize) or run (held) here instead of on the queues;
// the worker's next round serves them or queues them (see
// finalizeHandedOff_, runHandedOff_). Only the object itself, which this
// worker is processing, can be held: holding another while a run blocks
// could leave it waiting for ever. Through a message duty a hand-off is
// parked where any worker can take it (see park_). Workers only.
struct HandoffSlot_ {
    IgcWork__* open = nullptr;
    IgcWork__* finalize = nullptr;
    IgcWork__* held = nullptr;
    // The hand-off came back from the park: it waited one message duty.
    bool finalizeWaited = false;
    bool heldWaited = false;
    // Parked this round (in this worker's park slot unless taken since).
    bool finalizeParked = false;
    bool runParked = false;
};
thread_local HandoffSlot_ Handoff_;

// Whether this worker's bit is set in lookingMask_ (setLooking_), and
// whether its outermost blocking scope cleared it, to set it again after.
constinit thread_local bool LookingOn_ = false;
constinit thread_local bool LookBeforeBlocking_ = false;

// Between DeferWakesBegin_ and DeferWakesEnd_ (workers only): the wake-ups the
// posts would have made, made or owed at the end.
constinit thread_local bool DeferWakes_ = false;
constinit thread_local int WakesDeferred_ = 0;
// A wake-up this worker left out because it goes round to the queues
// itself: made at its next duty's start if work is still queued then, and
// before it sleeps, waits or ends.
constinit thread_local bool OweLook_ = false;

// Objects a duty's posts marked and this worker keeps (KeepPosted_), in
// posting order, each with a soft reference; served before the duty ends,
// queued before anything that may wait. Budget: how many more one duty may
// keep, so that a chain of answers does not hold the worker from the queues.
struct Kept_ {
    static constexpr int Max = 16;
    static constexpr int PerDuty = 64;
    IgcWork__* w[Max] = {};
    int first = 0;
    int n = 0;
    int budget = PerDuty;
};
constinit thread_local Kept_ Kept_;
// Within a run's attachment (KeepAttaches_), on a worker.
constinit thread_local bool KeepingAttaches_ = false;

// Run-queue keys as one word: (want, run) raw; the level follows the run
// priority's class. Worst is below every object that can run, Unknown above
// every one.
constexpr uint64_t PackKey_(int32_t want, int32_t run) noexcept
{
    return uint64_t{static_cast<uint32_t>(want)} << 32 | static_cast<uint32_t>(run);
}
constexpr uint64_t WorstKey_ = PackKey_(INT32_MIN, INT32_MIN);
constexpr uint64_t UnknownKey_ = PackKey_(INT32_MAX, INT32_MAX);

int32_t KeyWant_(uint64_t k) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(k >> 32)); }
int32_t KeyRun_(uint64_t k) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(k)); }

int LevelOfRaw_(int32_t runRaw) noexcept
{
    // Classes above foreground run with it, not after speculation.
    int const c = runRaw >> 28;
    return c >= 3 ? 0 : c == 2 ? 1 : 2;
}

// Whether a is served before b: by level, then as IgcWorkCmp orders.
bool KeyBefore_(uint64_t a, uint64_t b) noexcept
{
    int const la = LevelOfRaw_(KeyRun_(a));
    int const lb = LevelOfRaw_(KeyRun_(b));
    if (la != lb)
        return la < lb;
    if (KeyWant_(a) != KeyWant_(b))
        return KeyWant_(a) > KeyWant_(b);
    return KeyRun_(a) > KeyRun_(b);
}

// The key of w queued at level (Unknown when its run priority names
// another level: a blocked run goes back where it was taken from).
uint64_t KeyOf_(IgcWork__ const& w, int level) noexcept
{
    IgcPri want, run;
    w.L_pri(want, run);
    if (LevelOfRaw_(run.raw()) != level)
        return UnknownKey_;
    return PackKey_(want.raw(), run.raw());
}

IgcPurger_Static& Purger_()
{
    return *IgcCache::PurgerSafe();
}

// Every worker reads the queued flags between duties: a flag already set is
// not written again, so that its line stays shared.
void SetQueued_(std::atomic<bool>& f) noexcept
{
    if (!f.load(std::memory_order_relaxed))
        f.store(true, std::memory_order_relaxed);
}
}  // namespace


// ---- the message queue ----------------------------------------------------------

IgcWork_MessageQ::~IgcWork_MessageQ()
{
    while (IgcWork__* w = take())
        w->delSoftRef();
}

// ---- construction -------------------------------------------------------------

IgcWorkScheduler_Static& IgcWorkScheduler_Static::TheScheduler()
{
    SchedulerOnce_.run([] {
        // Never destroyed: threads may outlive any exit-time destruction, and
        // the static pointer keeps the object reachable.
        TheScheduler_.store(new IgcWorkScheduler_Static(), std::memory_order_release);
    });
    return *TheScheduler_.load(std::memory_order_acquire);
}

IgcWorkScheduler_Static* IgcWorkScheduler_Static::Peek() noexcept
{
    return TheScheduler_.load(std::memory_order_acquire);
}

int IgcWorkScheduler_Static::ProcessorCount() noexcept
{
    if (IgcMpNumProcessors_Override > 0)
        return IgcMpNumProcessors_Override;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int const n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return IgcMpNumProcessors();
}

int IgcWorkScheduler_Static::InitialWorkerCount(int processors) noexcept
{
    int n = processors * 3 / 2;
    if (n < IgcWork_MinWorkers())
        n = IgcWork_MinWorkers();
    else if (n > IgcWork_MaxWorkers())
        n = IgcWork_MaxWorkers();
    return std::min(n, int{TableSize});
}

IgcWorkScheduler_Static::IgcWorkScheduler_Static()
{
    finalizeQLock_.initNonStatic();
    runQLock_.initNonStatic();
    liveLock_.initNonStatic();
    monitorLock_.initNonStatic();
    runTop_.store(WorstKey_, std::memory_order_relaxed);
    for (uint64_t& k : incomingTop_)
        k = WorstKey_;
    workerCount_.store(InitialWorkerCount(ProcessorCount()), std::memory_order_relaxed);
    timeout_.store(15 * IgcWork_TimeQuantumMultiplier(), std::memory_order_relaxed);
    IgcWork_SchedulerLink::Install(this);
}

bool IgcWorkScheduler_Static::OnWorker() noexcept
{
    return ThisWorker_ != nullptr;
}

void IgcWorkScheduler_Static::numWorkers(int n)
{
    if (OnWorker())
        IgcThrow(new IgcEx_LogicError("IgcWorkScheduler_Static::numWorkers on a worker thread", IGC_WHERE));
    // Under the module's lock, so a grab or drop cannot interleave.
    IgcMutexLocker hold(IgcWork_ModuleLock());
    L_numWorkers(n);
}

void IgcWorkScheduler_Static::L_numWorkers(int n)
{
    n = std::clamp(n, 0, int{TableSize});
    // A waiter trusts the count to choose between sleeping and stepping by
    // hand, so it must name the workers that run: a change while the module
    // runs restarts them at once (the queues are kept), as a reconfiguration
    // does.
    if (!moduleStarted_.load(std::memory_order_acquire) || state() != Running || n == numWorkers()) {
        workerCount_.store(n, std::memory_order_relaxed);
    } else {
        shutdown();
        workerCount_.store(n, std::memory_order_relaxed);
        startup();
    }
    // No worker will serve a waiter that went to sleep before.
    if (n == 0)
        IgcWaiterNode_::RouseSleepers();
}

int IgcWorkScheduler_Static::minRunRank() const noexcept
{
    IgcMutexLocker hold(runQLock_);
    return minRunRank_;
}

int IgcWorkScheduler_Static::swapMinRunRank(int rank) noexcept
{
    int old;
    {
        IgcMutexLocker hold(runQLock_);
        old = minRunRank_;
        minRunRank_ = rank;
        minRunRankSeen_.store(rank, std::memory_order_relaxed);
    }
    if (rank < old)
        wakeIfIdle();
    return old;
}

int IgcWorkScheduler_Static::raiseMinRunRankForStop_() noexcept
{
    int old;
    {
        IgcMutexLocker hold(runQLock_);
        old = minRunRank_;
        minRunRank_ = 2;
        rankRaisedForStop_ = true;
        minRunRankSeen_.store(2, std::memory_order_relaxed);
    }
    if (2 < old)
        wakeIfIdle();
    return old;
}

void IgcWorkScheduler_Static::restoreMinRunRankAfterStop_(int rank) noexcept
{
    bool requeued = false;
    int old;
    {
        IgcMutexLocker hold(runQLock_);
        old = minRunRank_;
        minRunRank_ = rank;
        rankRaisedForStop_ = false;
        minRunRankSeen_.store(rank, std::memory_order_relaxed);
        while (IgcWork__* const w = rankHeld_.removeHead()) {
            L_appendRunQ(*w);  // keeps the held list's reference
            requeued = true;
        }
    }
    if (rank < old || requeued)
        wakeIfIdle();
}

void IgcWorkScheduler_Static::wakeIfIdle(bool capped) noexcept
{
    // One wake-up per idle worker at most: a burst of new work while a
    // worker is still on its way up costs one post, not one per item.
    // A worker that found no work but is not yet counted idle misses both
    // counts; it sees the post count move instead (all three sequentially
    // consistent: either it sees the move or this sees it idle).
    countPost_();
    if (capped && DeferWakes_) {
        ++WakesDeferred_;
        return;
    }
    int const idle = idle_.load(std::memory_order_seq_cst);
    int pending = wakesPending_.load(std::memory_order_seq_cst);
    // Not while as many workers are runnable (awake, not in a blocking
    // scope) as there are processors (asked first: it reads no worker's
    // line): more than that take turns on them,
    // a holder preempted in a short hold stalls its waiters, and the work is
    // taken as soon as one of them goes round (the post count moved); at 22
    // workers on 15 processors a file-to-file pipeline ran 7 to 14 % faster
    // so. A worker whose duty has lasted Test_WaitingDutyNs_ is taken to wait:
    // the poller finds it and goes in its place.
    if (capped && pending < idle &&
        runnable_.load(std::memory_order_seq_cst) + pending >= processors_.load(std::memory_order_relaxed)) {
        noteDeclined_();
        return;
    }
    // Nor while another worker is awake between duties: it goes round again
    // (the post count moved) and takes the work, where a sleeper woken for
    // it would mostly find it gone. A worker's own look does not count: the
    // duty it takes next may be another. The monitor's tick wakes past them:
    // a message duty keeps its look, and one that comes to wait outside a
    // blocking scope must not strand the work.
    if (capped && pending < idle && anyOtherLooking_())
        return;
    while (pending < idle) {
        if (wakesPending_.compare_exchange_weak(pending, pending + 1, std::memory_order_seq_cst)) {
            wake_.post();
            return;
        }
    }
}

void IgcWorkScheduler_Static::wakeForFreedMemory() noexcept
{
    // The post count moves first: a worker that put a run back and goes
    // idle either sees it move, or set the flag before this reads it (both
    // sequentially consistent, the flag set before the run is queued).
    countPost_();
    if (memBlocked_.load(std::memory_order_seq_cst))
        wakeIfIdle();
}

void IgcWorkScheduler_Static::DeferWakesBegin_() noexcept
{
    if (ThisWorker_ == nullptr)
        return;
    // What a run kept of its attachments stays kept: this worker serves it
    // once the run's end is posted.
    PayWakes_();
    DeferWakes_ = true;
}

void IgcWorkScheduler_Static::SettleWakes_() noexcept
{
    PayWakes_();
    // Queued, waking as any post does: nothing kept waits with the worker.
    QueueKept_();
}

void IgcWorkScheduler_Static::PayWakes_() noexcept
{
    if (!OweLook_ && !DeferWakes_)
        return;
    IgcWorkScheduler_Static& s = *TheScheduler_.load(std::memory_order_acquire);
    DeferWakes_ = false;
    for (int n = std::exchange(WakesDeferred_, 0); n > 0; --n)
        s.wakeIfIdle();
    s.payOwedLook_();
}

bool IgcWorkScheduler_Static::KeepPosted_(IgcWork__& w) noexcept
{
    struct Kept_& k = Kept_;
    if (!(DeferWakes_ || KeepingAttaches_) || k.n == Kept_::Max || k.budget == 0)
        return false;
    // While a sleeper could work on a free processor, a run's attachments
    // go to the queue (a batch of suppliers attached at once is worked on
    // by the workers there are, not after one another by this one); what
    // else is kept still makes the wake-up its post would have made while
    // other work is queued, or a backlog would be left to fewer workers.
    IgcWorkScheduler_Static& s = *TheScheduler_.load(std::memory_order_relaxed);
    if (s.idle_.load(std::memory_order_relaxed) > 0 &&
        s.runnable_.load(std::memory_order_relaxed) < s.processors_.load(std::memory_order_relaxed)) {
        if (KeepingAttaches_)
            return false;
        if (!s.msgQ_.isEmpty() || s.runQueued_.load(std::memory_order_relaxed) ||
            s.finalizeQueued_.load(std::memory_order_relaxed))
            s.wakeIfIdle();
    }
    --k.budget;
    w.addSoftRef();  // the keep's, as the queue's would be
    k.w[(k.first + k.n++) % Kept_::Max] = &w;
    return true;
}

bool IgcWorkScheduler_Static::KeepAttaches_::Begin_() noexcept
{
    return std::exchange(KeepingAttaches_, ThisWorker_ != nullptr);
}

void IgcWorkScheduler_Static::KeepAttaches_::End_(bool was) noexcept
{
    KeepingAttaches_ = was;
}

void IgcWorkScheduler_Static::QueueKept_() noexcept
{
    struct Kept_& k = Kept_;
    while (k.n > 0) {
        IgcWork__* const w = k.w[k.first];
        k.first = (k.first + 1) % Kept_::Max;
        --k.n;
        w->queueMessageQ_();
    }
}

void IgcWorkScheduler_Static::DeferWakesEnd_() noexcept
{
    if (!std::exchange(DeferWakes_, false))
        return;
    int const n = std::exchange(WakesDeferred_, 0);
    if (n == 0)
        return;
    IgcWorkScheduler_Static& s = *TheScheduler_.load(std::memory_order_acquire);
    for (int i = 1; i < n; ++i)
        s.wakeIfIdle();
    OweLook_ = true;
}

void IgcWorkScheduler_Static::payOwedLook_() noexcept
{
    // At the next duty's start the worker has taken its next work: with
    // nothing left queued that was the work the wake-up was owed for, or
    // another worker took it. A stale look errs towards the wake-up. Owed
    // by a run's start, the look is at other workers' posts too: either a
    // poster saw the look gone and woke a sleeper itself, or this sees its
    // work (the loads sequentially consistent, as the look's clearing and
    // the posters' reads of it are).
    if (std::exchange(OweLook_, false) &&
        (runQueued_.load(std::memory_order_seq_cst) || finalizeQueued_.load(std::memory_order_seq_cst) ||
         !msgQ_.isEmpty()))
        wakeIfIdle();
}

void IgcWorkScheduler_Static::stopLookForRun_() noexcept
{
    if (!LookingOn_)
        return;
    setLooking_(false);
    // A post that found this worker looking woke nobody and left its work to
    // this worker's next round, which the run puts off: the look is owed,
    // and paid before the run (the duty's DeferWakesBegin_).
    OweLook_ = true;
}

void IgcWorkScheduler_Static::countPost_() noexcept
{
    posts_[IgcShardSlot()].n.fetch_add(1, std::memory_order_seq_cst);
}

uint64_t IgcWorkScheduler_Static::postsSum_() const noexcept
{
    // Every slot, not only those drawn so far: a poster that drew its slot
    // after this pass began must still be seen.
    uint64_t sum = 0;
    for (PostSlot_ const& p : posts_)
        sum += p.n.load(std::memory_order_seq_cst);
    return sum;
}

int64_t IgcWorkScheduler_Static::NowNs_() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t IgcWorkScheduler_Static::CoarseNowNs_() noexcept
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool IgcWorkScheduler_Static::pollerMayGo_(int idle, int pending) const noexcept
{
    int const live = liveCount_.load(std::memory_order_seq_cst);
    // No awake worker goes round to what is queued.
    if (live - idle <= 0)
        return true;
    int const procs = processors_.load(std::memory_order_relaxed);
    int const runnable = runnable_.load(std::memory_order_seq_cst);
    // Those in a blocking scope wait for certain; a long duty is taken to.
    int const longDuties = longDutiesElsewhere_();
    int const waiting = (live - idle - runnable) + longDuties;
    // In the place of a worker that waits: a processor free otherwise is
    // taken by an awake worker going round.
    return waiting > 0 && runnable - longDuties + pending < procs;
}

int IgcWorkScheduler_Static::longDutiesElsewhere_() const noexcept
{
    // Asked at every duty's start while more workers are runnable than
    // there are processors: a look reads every worker's line, which their
    // own duties keep writing, so a look is reused for DutyStampNs_ (the
    // stamps are that coarse anyway).
    struct Seen {
        int64_t at = 0;
        int64_t limit = 0;
        int n = 0;
    };
    thread_local Seen seen;
    int64_t const now = NowNs_();
    int64_t const limit = Test_WaitingDutyNs_.load(std::memory_order_relaxed);
    if (seen.at != 0 && now - seen.at < DutyStampNs_ && seen.limit == limit)
        return seen.n;
    IgcWorker const* const self = ThisWorker_;
    int const mine = self != nullptr ? self->slot() : -1;
    int n = 0;
    for (int i = 0; i < TableSize; ++i) {
        if (i == mine || looking_[i].blocked.load(std::memory_order_relaxed))
            continue;
        // A stamp is up to DutyStampNs_ older than its duty's start.
        int64_t const at = looking_[i].dutyAt.load(std::memory_order_relaxed);
        if (at != 0 && now - at > limit + DutyStampNs_)
            ++n;
    }
    seen = Seen{now, limit, n};
    return n;
}

bool IgcWorkScheduler_Static::yieldsProcessor_() noexcept
{
    int const procs = processors_.load(std::memory_order_relaxed);
    // The common case reads one word.
    if (runnable_.load(std::memory_order_relaxed) <= procs)
        return false;
    int const waiting = longDutiesElsewhere_();
    if (runnable_.load(std::memory_order_seq_cst) - waiting <= procs)
        return false;
    // One leaves per worker too many, however many look at once.
    if (runnable_.fetch_sub(1, std::memory_order_seq_cst) - waiting > procs)
        return true;
    runnable_.fetch_add(1, std::memory_order_seq_cst);
    return false;
}

void IgcWorkScheduler_Static::blockingEnter_(bool lendNow) noexcept
{
    IgcWorker const* const w = ThisWorker_;
    // The worker will not go round soon.
    SettleWakes_();
    if (w->late.load(std::memory_order_relaxed) == 0)
        looking_[w->slot()].blocked.store(true, std::memory_order_relaxed);
    runnable_.fetch_sub(1, std::memory_order_seq_cst);
    // A message duty that waits here is no longer a look to come.
    if (LookingOn_) {
        setLooking_(false);
        LookBeforeBlocking_ = true;
    }
    // Its processor goes to a sleeper while work waits for one (else the
    // poller finds the scope); the wait never waits for a processor itself,
    // so no completion starves.
    if (lendNow && (runQueued_.load(std::memory_order_relaxed) || finalizeQueued_.load(std::memory_order_relaxed) ||
        !msgQ_.isEmpty()))
        wakeIfIdle();
}

void IgcWorkScheduler_Static::blockingLeave_() noexcept
{
    // Back at once, even past the processors: the duty goes on, and the
    // next duty's start evens the count out.
    runnable_.fetch_add(1, std::memory_order_seq_cst);
    if (std::exchange(LookBeforeBlocking_, false))
        setLooking_(true);
    IgcWorker const* const w = ThisWorker_;
    if (w->late.load(std::memory_order_relaxed) == 0)
        looking_[w->slot()].blocked.store(false, std::memory_order_relaxed);
}

void IgcWorkScheduler_Static::BlockingEnter_(bool lendNow) noexcept
{
    TheScheduler_.load(std::memory_order_acquire)->blockingEnter_(lendNow);
}

void IgcWorkScheduler_Static::BlockingLeave_() noexcept
{
    TheScheduler_.load(std::memory_order_acquire)->blockingLeave_();
}

void IgcWorkScheduler_Static::dutyBegins_(IgcWorker const& w) noexcept
{
    // Restamped only once the stamp is DutyStampNs_ old: duties last
    // microseconds, and a store at each one took the line from every worker
    // that had read it.
    std::atomic<int64_t>& at = looking_[w.slot()].dutyAt;
    int64_t const now = NowNs_();
    int64_t const was = at.load(std::memory_order_relaxed);
    if (was == 0 || now - was >= DutyStampNs_)
        at.store(now, std::memory_order_relaxed);
}

void IgcWorkScheduler_Static::noteDeclined_() noexcept
{
    // Written about once a millisecond, read by every poster: a line all of
    // them wrote on every post would move between them.
    int64_t const now = CoarseNowNs_();
    if (now - declinedAt_.load(std::memory_order_relaxed) > DeclinedMarkNs_)
        declinedAt_.store(now, std::memory_order_seq_cst);
    if (!polling_.load(std::memory_order_seq_cst))
        designatePoller_();
}

void IgcWorkScheduler_Static::designatePoller_() noexcept
{
    if (polling_.exchange(true, std::memory_order_seq_cst))
        return;
    pollWakes_.fetch_add(1, std::memory_order_seq_cst);
    wakesPending_.fetch_add(1, std::memory_order_seq_cst);
    wake_.post();
}

void IgcWorkScheduler_Static::sleep_() noexcept
{
    for (;;) {
        wake_.wait();
        tookWake_();
        int p = pollWakes_.load(std::memory_order_seq_cst);
        while (p > 0 && !pollWakes_.compare_exchange_weak(p, p - 1, std::memory_order_seq_cst)) {
        }
        if (p == 0)
            return;  // a wake-up for work
        // The poller, still counted idle: it goes to look as soon as a
        // processor is free, and hands the look on.
        for (;;) {
            bool const woken = wake_.wait(DeclinedPollMs_);
            if (woken)
                tookWake_();
            if (woken ||
                pollerMayGo_(idle_.load(std::memory_order_seq_cst), wakesPending_.load(std::memory_order_seq_cst))) {
                polling_.store(false, std::memory_order_seq_cst);
                designatePoller_();
                return;
            }
            if (CoarseNowNs_() - declinedAt_.load(std::memory_order_seq_cst) > DeclinedWindowNs_) {
                polling_.store(false, std::memory_order_seq_cst);
                // A decline since the look found this one polling and made
                // no other: it polls on.
                if (CoarseNowNs_() - declinedAt_.load(std::memory_order_seq_cst) <= DeclinedWindowNs_ &&
                    !polling_.exchange(true, std::memory_order_seq_cst))
                    continue;
                break;
            }
        }
    }
}

void IgcWorkScheduler_Static::setLooking_(bool on) noexcept
{
    IgcWorker const* const w = ThisWorker_;
    if (w == nullptr || (on && w->late.load(std::memory_order_relaxed) != 0))
        return;
    // The thread's own record spares the shared word a change that changes
    // nothing. A late worker and its replacement share a bit: one clearing
    // the other's only errs towards a wake-up more, and only a thread that
    // clears its bit later sets one.
    bool& mineOn = LookingOn_;
    if (mineOn == on)
        return;
    mineOn = on;
    uint32_t const bit = uint32_t{1} << w->slot();
    if (on)
        lookingMask_.fetch_or(bit, std::memory_order_seq_cst);
    else
        lookingMask_.fetch_and(~bit, std::memory_order_seq_cst);
}

bool IgcWorkScheduler_Static::anyOtherLooking_() const noexcept
{
    // One word for all of them: every post asked each worker's line.
    IgcWorker const* const self = ThisWorker_;
    uint32_t const mine = self != nullptr ? uint32_t{1} << self->slot() : 0;
    return (lookingMask_.load(std::memory_order_seq_cst) & ~mine) != 0;
}

void IgcWorkScheduler_Static::tookWake_() noexcept
{
    int pending = wakesPending_.load(std::memory_order_acquire);
    while (pending > 0 && !wakesPending_.compare_exchange_weak(pending, pending - 1, std::memory_order_seq_cst)) {
    }
}

int IgcWorkScheduler_Static::liveWorkers() const noexcept
{
    IgcMutexLocker hold(liveLock_);
    return live_;
}

int IgcWorkScheduler_Static::LevelOf(IgcPri runPri) noexcept
{
    return LevelOfRaw_(runPri.raw());
}

// ---- starting and stopping ------------------------------------------------------

void IgcWorkScheduler_Static::startWorker_(int slot)
{
    auto* w = new IgcWorker(*this, generation_.load(std::memory_order_relaxed), slot);
    w->priority(0);
    {
        IgcMutexLocker hold(liveLock_);
        ++live_;
        liveCount_.store(live_, std::memory_order_seq_cst);
    }
    table_[slot].store(w, std::memory_order_release);
    if (!w->start()) {
        // Refused by the platform (already posted): the slot stays empty.
        table_[slot].store(nullptr, std::memory_order_release);
        delete w;
        IgcMutexLocker hold(liveLock_);
        --live_;
        liveCount_.store(live_, std::memory_order_seq_cst);
    }
}

void IgcWorkScheduler_Static::workerEnded_(IgcWorker&) noexcept
{
    {
        IgcMutexLocker hold(liveLock_);
        --live_;
        liveCount_.store(live_, std::memory_order_seq_cst);
    }
    ended_.post();
}

void IgcWorkScheduler_Static::startup()
{
    // One generation at a time: a second start would strand the first.
    if (state() == Running)
        return;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    processors_.store(ProcessorCount(), std::memory_order_relaxed);
    // The last generation's poller ended with it.
    pollWakes_.store(0, std::memory_order_seq_cst);
    polling_.store(false, std::memory_order_seq_cst);
    int const n = numWorkers();
    {
        IgcMutexLocker hold(monitorLock_);
        for (int i = 0; i < n; ++i)
            startWorker_(i);
    }
    state_.store(Running, std::memory_order_release);
    // Work queued before the start (a restart keeps the queues) is served
    // at once rather than at the monitor's next tick.
    for (int i = 0; i < n; ++i)
        wake_.post();
    IgcMutexLocker hold(monitorLock_);
    if (monitor_ == nullptr) {
        monitor_ = new IgcWork_Monitor(*this);
        monitor_->priority(1);
        if (!monitor_->start()) {
            delete monitor_;
            monitor_ = nullptr;
        }
    }
}

void IgcWorkScheduler_Static::shutdown()
{
    state_.store(Stopping, std::memory_order_release);
    // While the workers wind down only background and foreground work runs.
    int const oldRank = raiseMinRunRankForStop_();
    {
        // The slots are emptied before any worker may end on the stop: the
        // monitor reads a worker through its slot under this lock, and an
        // ending worker deletes itself.
        IgcMutexLocker hold(monitorLock_);
        for (auto& slot : table_)
            slot.store(nullptr, std::memory_order_release);
        stoppedGeneration_.store(generation_.load(std::memory_order_acquire), std::memory_order_release);
    }
    // One wake-up per worker of this generation: each waiting worker takes
    // one and ends; a busy one ends when its duties run dry.
    for (int i = liveWorkers(); i > 0; --i)
        wake_.post();
    while (liveWorkers() > 0) {
        // A worker that ends posts; a wake-up lost to a waiter of the old
        // kind is made good each round.
        if (!ended_.wait(50) && idle_.load(std::memory_order_acquire) > 0)
            wake_.post();
    }
    while (ended_.wait(0)) {
    }
    restoreMinRunRankAfterStop_(oldRank);
    state_.store(Stopped, std::memory_order_release);
}

void IgcWorkScheduler_Static::stopMonitor()
{
    IgcWork_Monitor* m;
    {
        IgcMutexLocker hold(monitorLock_);
        m = std::exchange(monitor_, nullptr);
    }
    if (m == nullptr)
        return;
    m->stop();
    m->reap();
    delete m;
}

void IgcWorkScheduler_Static::flush()
{
    // Dropped objects lose their queued flags, so a later message, finalize
    // or run request queues them again; the queues' references are released.
    while (IgcWork__* w = msgQ_.take()) {
        w->msgUnmarkFlushed_();
        w->delSoftRef();
    }
    flushFinalizeQ();
    flushRunQ();
}

void IgcWorkScheduler_Static::flushFinalizeQ()
{
    for (;;) {
        IgcWork_FinalizeQ mine;
        {
            IgcMutexLocker hold(finalizeQLock_);
            if (finalizeQ_.isEmpty())
                return;
            mine.takeAll(finalizeQ_);
        }
        while (IgcWork__* w = mine.removeHead()) {
            w->X_finalizePri.store(0, std::memory_order_release);
            w->delSoftRef();  // may push others
        }
    }
}

void IgcWorkScheduler_Static::flushRunQ()
{
    IgcWork_RunQ mine;
    {
        IgcMutexLocker hold(runQLock_);
        for (int l = 0; l < Levels; ++l) {
            mine.takeAll(runSorted_[l]);
            mine.takeAll(runIncoming_[l]);
            incomingTop_[l] = WorstKey_;
        }
        mine.takeAll(rankHeld_);
        runTop_.store(WorstKey_, std::memory_order_relaxed);
    }
    while (IgcWork__* w = mine.removeHead()) {
        w->onRunQ_.store(false, std::memory_order_relaxed);
        w->delSoftRef();
    }
}

// ---- duty counts (benchmarks) ----------------------------------------------------

namespace {
constinit IgcShardedCountSet<8, false> DutyCounts_[(IgcWorkDutyCounts::Kinds + 7) / 8];
}

constinit std::atomic<bool> IgcWorkDutyCounts::On_{false};

void IgcWorkDutyCounts::Start() noexcept
{
    for (int k = 0; k < Kinds; ++k)
        DutyCounts_[k / 8].take(k % 8);
    On_.store(true, std::memory_order_seq_cst);
}

void IgcWorkDutyCounts::Stop() noexcept
{
    On_.store(false, std::memory_order_seq_cst);
}

int64_t IgcWorkDutyCounts::Read(int kind) noexcept
{
    return kind >= 0 && kind < Kinds ? DutyCounts_[kind / 8].load(kind % 8) : 0;
}

void IgcWorkDutyCounts::Add_(int kind) noexcept
{
    DutyCounts_[kind / 8].add(kind % 8, 1);
}

char const* IgcWorkDutyCounts::Name(int kind) noexcept
{
    static char const* const names[Kinds] = {
        "message_duty", "finalize_queued", "finalize_handed", "run_queued", "run_handed",
        "finalize_idle", "run_ran", "run_idle", "finalize_push", "run_push", "finalize_inline", "message_kept",
        "msg_Attach", "msg_CatchException", "msg_DeliverResult", "msg_Destroy", "msg_Detach",
        "msg_DropSuppliers", "msg_Finalize", "msg_Purge", "msg_RunCompleted", "msg_SupplyIsDone",
        "msg_SupplyIsNotDone", "msg_SupplyStolen", "msg_TryRun", "woken", "woken_idle"};
    return kind >= 0 && kind < Kinds ? names[kind] : "?";
}

// ---- queue entry points ---------------------------------------------------------

void IgcWorkScheduler_Static::pushFinalizeQ(IgcWork__& w)
{
    HandoffSlot_& h = Handoff_;
    if (h.open != nullptr) {
        if (h.finalize == &w)
            return;  // the latest push already
        // A later push goes in front of the ones held or parked: they are
        // queued first, the older (parked) one deepest.
        if (std::exchange(h.finalizeParked, false)) {
            Looking_& l = looking_[ThisWorker_->slot()];
            if (IgcWork__* const p = l.parkedFinalize.exchange(nullptr, std::memory_order_acq_rel))
                requeueFinalize_(p);
        }
        if (h.finalize != nullptr)
            requeueFinalize_(std::exchange(h.finalize, nullptr));
        if (h.open == &w) {
            // Pushed again only once its finalization has run (the pending
            // flag), so it is on no queue.
            w.addSoftRef();  // the queue's
            h.finalize = &w;
            h.finalizeWaited = false;
            return;
        }
    }
    // The queue's reference is taken before the lock and given back after it
    // when the object was queued already: the hold stays a relink.
    w.addSoftRef();
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::FinalizePush);
    bool wasQueued;
    {
        IgcMutexLocker hold(finalizeQLock_);
        wasQueued = w.L_isOnFinalizeQ();
        if (wasQueued)
            w.L_detachFinalizeQ();
        finalizeQ_.addHead(&w);
        SetQueued_(finalizeQueued_);
    }
    if (wasQueued)
        w.delSoftRef();
    wakeIfIdle();
}

void IgcWorkScheduler_Static::L_appendRunQ(IgcWork__& w)
{
    L_appendRunQAt_(w, LevelOf(w.runPri()));
}

void IgcWorkScheduler_Static::L_appendRunQAt_(IgcWork__& w, int level)
{
    runIncoming_[level].addTail(&w);
    w.onRunQ_.store(true, std::memory_order_relaxed);
    SetQueued_(runQueued_);
    uint64_t const k = KeyOf_(w, level);
    if (KeyBefore_(k, incomingTop_[level]))
        incomingTop_[level] = k;
    uint64_t const top = runTop_.load(std::memory_order_relaxed);
    if (KeyBefore_(k, top))
        runTop_.store(k, std::memory_order_relaxed);
}

void IgcWorkScheduler_Static::L_noteRunTop_() noexcept
{
    // The first level holding anything decides; what an incoming list holds
    // is known only as its best insertion since its last merge (objects
    // taken off since may leave it too high, which only sends a hand-off
    // through the queue).
    uint64_t top = WorstKey_;
    for (int l = 0; l < Levels && top == WorstKey_; ++l) {
        if (IgcWork__ const* const h = runSorted_[l].first())
            top = KeyOf_(*h, l);
        if (KeyBefore_(incomingTop_[l], top))
            top = incomingTop_[l];
    }
    runTop_.store(top, std::memory_order_relaxed);
}

void IgcWorkScheduler_Static::pushRunQ(IgcWork__& w)
{
    // Only the object's own handlers push it: seen queued, it is on the
    // queue, in a hand-off slot or a taker has it, and the push counts as
    // made just before the take.
    if (w.X_onRunQ())
        return;
    HandoffSlot_& h = Handoff_;
    if (h.open == &w && h.held == nullptr) {
        // The worker that processes it decides when it is through.
        w.addSoftRef();
        w.onRunQ_.store(true, std::memory_order_relaxed);
        h.held = &w;
        h.heldWaited = false;
        return;
    }
    w.addSoftRef();  // the queue's, outside the hold
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::RunPush);
    {
        IgcMutexLocker hold(runQLock_);
        if (!w.L_isOnRunQ()) {
            L_appendRunQ(w);
            hold.unlock();
            wakeIfIdle();
            return;
        }
    }
    w.delSoftRef();
}

void IgcWorkScheduler_Static::detachQueues(IgcWork__& w)
{
    bool wasOnRun = false;
    // Off the run queues, only a blocked run puts it back (to be found a
    // zombie): that may as well come after this look as after the lock.
    if (w.X_onRunQ()) {
        IgcMutexLocker hold(runQLock_);
        wasOnRun = w.L_isOnRunQ();
        w.L_detachRunQ();
    }
    Purger_().M_detach(&w);
    if (wasOnRun)
        w.delSoftRef();
}

// ---- duties ---------------------------------------------------------------------

int IgcWorkScheduler_Static::maybeMessage()
{
    // One object per take: an object held back behind another's run could
    // wait for ever on a job that waits for it.
    if (msgQ_.isEmpty())
        return 0;
    IgcWork__* const w = msgQ_.take();
    if (w == nullptr)
        return 0;
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::MessageDuty);
    return processTaken_(w);
}

int IgcWorkScheduler_Static::maybeMessageUncontended_(bool& contended)
{
    contended = false;
    if (msgQ_.isEmpty())
        return 0;
    IgcWork__* w;
    {
        IgcMutex_Static__& head = msgQ_.headLock();
        if (!head.tryLock()) {
            contended = true;
            return 0;
        }
        // An append half linked in front is left: its producer's wake-up
        // comes after the link, and moves the post count this pass read.
        w = msgQ_.L_tryTake();
        head.unlock();
    }
    if (w == nullptr)
        return 0;
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::MessageDuty);
    return processTaken_(w);
}

namespace {
// Inside a catch: the exception in flight posted as the engine's own.
void PostCaught_()
{
    try {
        throw;
    } catch (IgcException* x) {
        IgcException::Post(x);
    } catch (...) {
        IgcException::Post(new IgcEx_Unknown(IgcWhere::CreateRaw("IgcWorkScheduler", 0)));
    }
}
}  // namespace

int IgcWorkScheduler_Static::processTaken_(IgcWork__* w, IgcWorkMsg* batch, bool run)
{
    int r;
    // On a worker the object may hand its run to this worker (pushRunQ).
    // A run stops the worker's look for its length; a message duty or a
    // finalization is short and keeps it (two changes of the shared word
    // per duty were most of what the duties cost the scheduler at 22
    // workers), unless it comes to wait in the kernel (blockingEnter_),
    // and the monitor's tick wakes past it.
    struct Open {
        IgcWorkScheduler_Static& s;
        IgcWork__* const was;
        bool const stopsLook;
        Open(IgcWorkScheduler_Static& s, IgcWork__* w, bool stopsLook) noexcept
            : s(s), was(std::exchange(Handoff_.open, OnWorker() ? w : nullptr)), stopsLook(stopsLook)
        {
            if (stopsLook)
                s.stopLookForRun_();
            DeferWakesBegin_();
        }
        ~Open()
        {
            DeferWakesEnd_();
            Handoff_.open = was;
            if (stopsLook)
                s.setLooking_(true);
        }
    };
    Kept_.budget = Kept_::PerDuty;
    if (run) {
        if (auto* const hook = Test_RunTaken_.load(std::memory_order_acquire))
            hook();
    }
    try {
        Open const open(*this, w, run);
        r = batch != nullptr ? w->processFrom_(batch) : w->processMessages();
        if (Kept_.n > 0) {
            w->delSoftRef();
            w = nullptr;
            serveKept_();
        }
    } catch (abi::__forced_unwind&) {
        QueueKept_();
        throw;
    } catch (...) {
        QueueKept_();
        // The failure is reported and the object goes back on the queue: it
        // is still marked queued, so no later message would put it there.
        PostCaught_();
        // The queue's reference is handed on to the new queuing.
        if (w != nullptr)
            w->queueMessageQ_();
        return 1;
    }
    if (w != nullptr)
        w->delSoftRef();
    return r;
}

void IgcWorkScheduler_Static::serveKept_()
{
    // In the duty's own hold of the wake-ups: what these post is kept or
    // deferred in turn, until the budget is spent.
    struct Kept_& k = Kept_;
    // A run's end may have closed the duty's hold (see M_tryRun): it is
    // open again, its wake-ups made when the duty ends.
    DeferWakes_ = true;
    // One pass over w's messages with the reference the keep or the slot
    // held; a failure is reported and w queued again, as processTaken_ does.
    auto pass = [](IgcWork__* w, IgcWorkMsg* batch) {
        // The object may hand its own finalization or run to this worker.
        Handoff_.open = w;
        try {
            if (batch != nullptr)
                w->processFrom_(batch);
            else
                w->processMessages();
        } catch (abi::__forced_unwind&) {
            w->queueMessageQ_();
            throw;
        } catch (...) {
            PostCaught_();
            w->queueMessageQ_();
            return;
        }
        w->delSoftRef();
    };
    while (k.n > 0) {
        IgcWork__* const w = k.w[k.first];
        k.first = (k.first + 1) % Kept_::Max;
        --k.n;
        IgcWorkDutyCounts::Count(IgcWorkDutyCounts::MessageKept);
        pass(w, nullptr);
        // The finalization it handed over (an attachment wants a new
        // supplier) runs before the next kept object's messages, which would
        // otherwise send it to the finalize queue: what the worker loop does
        // with a hand-off when no message waits.
        HandoffSlot_& h = Handoff_;
        if (h.finalize != w || ThisWorker_->late.load(std::memory_order_relaxed) != 0 || state() != Running)
            continue;
        h.finalize = nullptr;
        h.finalizeWaited = false;
        if (IgcWorkMsg* const batch = w->msgAppendTakeAll_(finalizeMsgFor_(w)))
            pass(w, batch);
        else
            w->delSoftRef();  // marked meanwhile: its processing takes m
    }
}

int IgcWorkScheduler_Static::deliver_(IgcWork__* w, IgcWorkMsg& m, bool now, bool run)
{
    if (!now) {
        w->msgGivingRef_(m);
        return 1;
    }
    // The queue's soft reference is the processing's.
    if (IgcWorkMsg* const batch = w->msgAppendTakeAll_(m)) {
        processTaken_(w, batch, run);
        return 1;
    }
    w->delSoftRef();
    return 1;
}

int IgcWorkScheduler_Static::maybeFinalize()
{
    return maybeFinalize_(false);
}

int IgcWorkScheduler_Static::maybeRun()
{
    return maybeRun_(false);
}

IgcWork__* IgcWorkScheduler_Static::L_takeFinalize_() noexcept
{
    IgcWork__* const w = finalizeQ_.removeHead();
    // The last one taken clears the flag, sparing the next look a take.
    if (finalizeQ_.isEmpty())
        finalizeQueued_.store(false, std::memory_order_relaxed);
    return w;
}

int IgcWorkScheduler_Static::maybeFinalize_(bool now, bool* contended)
{
    // Every worker looks here between duties; an empty queue seen without
    // the lock is not locked for. Work queued after the look moves the post
    // count, which sends the worker round again.
    if (!finalizeQueued_.load(std::memory_order_relaxed))
        return 0;
    IgcWork__* w;
    if (contended == nullptr) {
        IgcMutexLocker hold(finalizeQLock_);
        w = L_takeFinalize_();
    } else if (finalizeQLock_.tryLock()) {
        w = L_takeFinalize_();
        finalizeQLock_.unlock();
    } else {
        *contended = true;
        return 0;
    }
    if (w == nullptr)
        return 0;
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::FinalizeQueued);
    return deliver_(w, *new IgcWorkMsg_Finalize, now);
}

IgcWork__* IgcWorkScheduler_Static::L_takeRun_(int& level, int& minRank) noexcept
{
    IgcWork__* w = nullptr;
    level = 0;
    for (; level < Levels; ++level) {
        IgcWork_RunQ& in = runIncoming_[level];
        IgcWork_RunQ& sorted = runSorted_[level];
        if (!in.isEmpty()) {
            in.sort(RunCmp_, in.count());
            IgcWork_RunQ old;
            old.takeAll(sorted);
            sorted.takeMerge(old, in, RunCmp_);
        }
        incomingTop_[level] = WorstKey_;
        w = sorted.removeHead();
        if (w != nullptr)
            break;
    }
    if (w != nullptr) {
        w->onRunQ_.store(false, std::memory_order_relaxed);
        // Levels above were found empty; the last one taken clears the
        // flag, sparing the next look a take.
        bool rest = !runSorted_[level].isEmpty();
        for (int l = level + 1; !rest && l < Levels; ++l)
            rest = !runSorted_[l].isEmpty() || !runIncoming_[l].isEmpty();
        if (!rest) {
            runQueued_.store(false, std::memory_order_relaxed);
            memBlocked_.store(false, std::memory_order_relaxed);
        }
    } else {
        runQueued_.store(false, std::memory_order_relaxed);
        memBlocked_.store(false, std::memory_order_relaxed);
    }
    L_noteRunTop_();
    minRank = minRunRank_;
    return w;
}

int IgcWorkScheduler_Static::maybeRun_(bool now, bool* contended)
{
    if (!runQueued_.load(std::memory_order_relaxed))
        return 0;
    IgcWork__* w;
    int level;
    int minRank;
    if (contended == nullptr) {
        IgcMutexLocker hold(runQLock_);
        w = L_takeRun_(level, minRank);
    } else if (runQLock_.tryLock()) {
        w = L_takeRun_(level, minRank);
        runQLock_.unlock();
    } else {
        *contended = true;
        return 0;
    }
    if (w == nullptr)
        return 0;
    return runTaken_(w, level, minRank, now);
}

int IgcWorkScheduler_Static::runTaken_(IgcWork__* w, int level, int minRank, bool now)
{
    IgcPurger_Static& purger = Purger_();
    if (!IgcWork::KMemFits(w->worstCaseSize() / 1024, purger.kMemMax())) {
        int status = IgcWork::GraphNotDone;
        bool blocked = purger.purgeAndBlockTest(w, status);
        // On a worker, blocked with nothing to evict and nothing running
        // anywhere, it would wait for ever: no run could free memory for
        // it. It goes ahead, the next blocked one waiting until it is
        // through. A client stepping by hand is told it is blocked.
        if (blocked && now && status == IgcWork::GraphBlockedMem && IgcWork__::AsyncNodesPending_.exact() == 0) {
            blocked = false;
            purger.holdWanted(true);
        }
        if (blocked) {
            bool again;
            {
                IgcMutexLocker hold(runQLock_);
                memBlocked_.store(true, std::memory_order_seq_cst);
                again = w->L_isOnRunQ();
                if (!again)
                    L_appendRunQAt_(*w, level);  // keeps the queue's reference
            }
            if (again) {
                w->delSoftRef();
                return 1;
            }
            return status;
        }
    } else if (purger.holdWanted()) {
        purger.holdWanted(false);
    }
    if (IgcWork::RankOf(w->wantPri()) < minRank) {
        // Below a rank a stop raised for the moment the run waits for the
        // restore; below a configured one it is dropped until pushed again.
        bool release = true;
        bool requeued = false;
        {
            IgcMutexLocker hold(runQLock_);
            if (!w->L_isOnRunQ()) {
                if (rankRaisedForStop_ && IgcWork::RankOf(w->wantPri()) < minRunRank_) {
                    rankHeld_.addTail(w);
                    w->onRunQ_.store(true, std::memory_order_relaxed);
                    release = false;
                } else if (IgcWork::RankOf(w->wantPri()) >= minRunRank_) {
                    // The stop restored the rank since the take.
                    L_appendRunQAt_(*w, level);
                    release = false;
                    requeued = true;
                }
            }
        }
        if (release)
            w->delSoftRef();
        if (requeued)
            wakeIfIdle();
        return IgcWork::GraphBlockedPri;
    }
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::RunQueued);
    return deliver_(w, *new IgcWorkMsg_TryRun, now, true);
}

IgcWorkMsg& IgcWorkScheduler_Static::finalizeMsgFor_(IgcWork__* w)
{
    try {
        return *new IgcWorkMsg_Finalize;
    } catch (...) {
        requeueFinalize_(w);
        throw;
    }
}

void IgcWorkScheduler_Static::requeueFinalize_(IgcWork__* w)
{
    bool wasQueued;
    {
        IgcMutexLocker hold(finalizeQLock_);
        wasQueued = w->L_isOnFinalizeQ();
        if (wasQueued)
            w->L_detachFinalizeQ();
        finalizeQ_.addHead(w);
        SetQueued_(finalizeQueued_);
    }
    if (wasQueued)
        w->delSoftRef();
    wakeIfIdle();
}

int IgcWorkScheduler_Static::finalizeHandedOff_(IgcWorker const& me)
{
    IgcWork__* const w = std::exchange(Handoff_.finalize, nullptr);
    bool const waited = std::exchange(Handoff_.finalizeWaited, false);
    if (me.late.load(std::memory_order_relaxed) != 0 || state() != Running) {
        requeueFinalize_(w);
        return 0;
    }
    // Messages come first: it waits one message duty parked, then goes
    // ahead of messages that other workers take. A lone worker keeps the
    // order exactly: it stays parked until no message waits (a later push
    // queues it first, as the queue would order them), where the queue
    // would cost a take of its lock each way.
    bool const several = numWorkers() > 1;
    if (!msgQ_.isEmpty() && !(waited && several)) {
        if (!park_(w, true))
            requeueFinalize_(w);
        return 0;
    }
    IgcWorkMsg& m = finalizeMsgFor_(w);
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::FinalizeHanded);
    return deliver_(w, m, true);
}

bool IgcWorkScheduler_Static::TakeOwnFinalize_(IgcWork__& w) noexcept
{
    HandoffSlot_& h = Handoff_;
    if (h.finalize != &w || h.open != &w)
        return false;
    IgcWorker const* const me = ThisWorker_;
    IgcWorkScheduler_Static& s = *TheScheduler_.load(std::memory_order_acquire);
    if (me->late.load(std::memory_order_relaxed) != 0 || s.state() != Running || !s.msgQ_.isEmpty())
        return false;
    h.finalize = nullptr;
    h.finalizeWaited = false;
    IgcWorkDutyCounts::Count(IgcWorkDutyCounts::FinalizeInline);
    return true;
}

void IgcWorkScheduler_Static::requeueHandedOff_(IgcWork__* w)
{
    {
        IgcMutexLocker hold(runQLock_);
        // Off the queues it is only ever in this slot: it goes on as pushed.
        if (!w->L_isOnRunQ()) {
            L_appendRunQ(*w);  // keeps the slot's reference
            hold.unlock();
            wakeIfIdle();
            return;
        }
    }
    w->delSoftRef();
}

bool IgcWorkScheduler_Static::park_(IgcWork__* w, bool finalize) noexcept
{
    Looking_& l = looking_[ThisWorker_->slot()];
    IgcWork__* none = nullptr;
    if (!(finalize ? l.parkedFinalize : l.parkedRun).compare_exchange_strong(none, w, std::memory_order_seq_cst))
        return false;
    (finalize ? Handoff_.finalizeParked : Handoff_.runParked) = true;
    // A worker counted idle may have looked at the parks before this one
    // (all sequentially consistent: either it sees the park or this sees it
    // idle); woken, it looks again before it sleeps.
    if (idle_.load(std::memory_order_seq_cst) > 0)
        wakeIfIdle();
    return true;
}

bool IgcWorkScheduler_Static::unpark_()
{
    HandoffSlot_& h = Handoff_;
    if (!h.finalizeParked && !h.runParked)
        return false;
    Looking_& l = looking_[ThisWorker_->slot()];
    bool found = false;
    if (std::exchange(h.finalizeParked, false)) {
        if (IgcWork__* const f = l.parkedFinalize.exchange(nullptr, std::memory_order_acq_rel)) {
            found = true;
            // One pushed meanwhile is later: it goes first, this one on the
            // queue's head behind it.
            if (h.finalize != nullptr) {
                requeueFinalize_(f);
            } else {
                h.finalize = f;
                h.finalizeWaited = true;
            }
        }
    }
    if (std::exchange(h.runParked, false)) {
        if (IgcWork__* const r = l.parkedRun.exchange(nullptr, std::memory_order_acq_rel)) {
            found = true;
            if (h.held != nullptr) {
                requeueHandedOff_(r);
            } else {
                h.held = r;
                h.heldWaited = true;
            }
        }
    }
    return found;
}

bool IgcWorkScheduler_Static::stealParked_()
{
    bool found = false;
    for (Looking_& l : looking_) {
        if (l.parkedFinalize.load(std::memory_order_seq_cst) != nullptr) {
            if (IgcWork__* const f = l.parkedFinalize.exchange(nullptr, std::memory_order_acq_rel)) {
                requeueFinalize_(f);
                found = true;
            }
        }
        if (l.parkedRun.load(std::memory_order_seq_cst) != nullptr) {
            if (IgcWork__* const r = l.parkedRun.exchange(nullptr, std::memory_order_acq_rel)) {
                requeueHandedOff_(r);
                found = true;
            }
        }
    }
    return found;
}

int IgcWorkScheduler_Static::runHandedOff_(IgcWorker const& me)
{
    IgcWork__* const w = std::exchange(Handoff_.held, nullptr);
    if (w->isDead()) {
        // As a push of a dead object would: not queued.
        w->onRunQ_.store(false, std::memory_order_relaxed);
        w->delSoftRef();
        return 0;
    }
    bool const waited = std::exchange(Handoff_.heldWaited, false);
    // A run that may fall below the minimum run rank goes on the queue for
    // maybeRun to decide, and so does one of a worker about to end.
    if (me.late.load(std::memory_order_relaxed) != 0 || state() != Running ||
        IgcWork::RankOf(w->wantPri()) < minRunRankSeen_.load(std::memory_order_relaxed)) {
        requeueHandedOff_(w);
        return 0;
    }
    // The duties keep their order: messages and finalizations queued
    // meanwhile come first. With other workers about it is parked through
    // one of those duties and then goes ahead of the rest, which they take;
    // else, or behind a finalization handed off since, it is queued for any
    // worker.
    // A lone worker keeps it parked until those are through (then it
    // runs here or goes on the queue as below), as for a finalization.
    bool const finalizeFirst = Handoff_.finalizeParked;
    bool const several = numWorkers() > 1;
    if (finalizeFirst || ((!msgQ_.isEmpty() || finalizeQueued_.load(std::memory_order_relaxed)) && !(waited && several))) {
        if ((waited && several) || !park_(w, false))
            requeueHandedOff_(w);
        return 0;
    }
    IgcPurger_Static& purger = Purger_();
    if (!IgcWork::KMemFits(w->worstCaseSize() / 1024, purger.kMemMax())) {
        requeueHandedOff_(w);
        return 0;
    }
    IgcPri want, run;
    w->L_pri(want, run);
    // Nothing queued goes before it (the mirror errs high): it runs here,
    // where a push and a take would have given it to this worker too.
    if (!KeyBefore_(runTop_.load(std::memory_order_relaxed), PackKey_(want.raw(), run.raw()))) {
        IgcWorkMsg* m;
        try {
            m = new IgcWorkMsg_TryRun;
        } catch (...) {
            requeueHandedOff_(w);
            throw;
        }
        if (purger.holdWanted())
            purger.holdWanted(false);
        // Taken, as a take off the queue leaves it.
        w->onRunQ_.store(false, std::memory_order_relaxed);
        IgcWorkDutyCounts::Count(IgcWorkDutyCounts::RunHanded);
        return deliver_(w, *m, true, true);
    }
    // Something better waits: the push and the take in one hold.
    IgcWork__* best;
    int level;
    int minRank;
    {
        IgcMutexLocker hold(runQLock_);
        if (!w->L_isOnRunQ())
            L_appendRunQ(*w);
        else
            w->delSoftRef();  // never: off the queues it is only here
        best = L_takeRun_(level, minRank);
    }
    if (best == nullptr)
        return 0;
    return runTaken_(best, level, minRank, true);
}

// ---- workers and the monitor ------------------------------------------------------

void IgcWorkScheduler_Static::workerMain(IgcWorker& w)
{
    int const gen = w.generation();
    // A new worker looks at the queues before its first sleep: a post made
    // before it counted itself idle saw no sleeper to wake, and the start's
    // wake-ups may all have gone to a worker started before it.
    bool wait = false;
    // However the thread leaves, it stops counting as a look to come.
    struct NotLooking {
        IgcWorkScheduler_Static& s;
        ~NotLooking() { s.setLooking_(false); }
    } const notLooking{*this};
    idle_.fetch_add(1, std::memory_order_seq_cst);
    // Whether this worker counts in runnable_ (from its wake-up until it
    // yields its processor or goes idle).
    bool counted = false;
    auto uncount = [&] {
        if (std::exchange(counted, false))
            runnable_.fetch_sub(1, std::memory_order_seq_cst);
    };
    for (;;) {
        if (wait) {
            w.busy.store(0, std::memory_order_relaxed);
            if (w.late.load(std::memory_order_relaxed) == 0)
                looking_[w.slot()].dutyAt.store(0, std::memory_order_relaxed);
            sleep_();
        }
        idle_.fetch_sub(1, std::memory_order_seq_cst);
        runnable_.fetch_add(1, std::memory_order_seq_cst);
        counted = true;
        bool yielded = false;
        setLooking_(true);
        w.busy.store(1, std::memory_order_relaxed);
        // Read before the queues are looked at: a post that this pass may
        // miss moves it.
        uint64_t const seen = postsSum_();
        bool const woken = wait;
        if (woken)
            IgcWorkDutyCounts::Count(IgcWorkDutyCounts::Woken);
        bool found = false;

        bool looked = false;
        auto duties = [&] {
            for (;;) {
                w.ticks.store(0, std::memory_order_relaxed);
                if (w.late.load(std::memory_order_relaxed) != 0)
                    return;
                if (yieldsProcessor_()) {
                    counted = false;
                    yielded = true;
                    return;
                }
                dutyBegins_(w);
                // Past the first look: the last round found a duty.
                if (std::exchange(looked, true))
                    found = true;
                // What the last duty handed to this worker, before the
                // duties that would otherwise have found it queued.
                if (Handoff_.finalize != nullptr && finalizeHandedOff_(w) != 0)
                    continue;
                if (Handoff_.held != nullptr && runHandedOff_(w) == 1)
                    continue;
                // Workers queueing behind one another at the message queue's
                // head spin away the time they could run work in: a busy
                // head is come back to once the other duties are looked at.
                // What was parked for a message or finalize duty is served
                // next; a parked finalization goes before any queued one.
                bool contended = false;
                int const m = maybeMessageUncontended_(contended);
                if ((m != 0 || Handoff_.finalizeParked) && (unpark_() || m != 0))
                    continue;
                // The same for the finalize and run queues.
                bool finalizeContended = false;
                int const f = maybeFinalize_(true, &finalizeContended);
                if (unpark_() || f != 0)
                    continue;
                bool runContended = false;
                if (maybeRun_(true, &runContended) == 1)
                    continue;
                if (contended && maybeMessage() != 0)
                    continue;
                if (finalizeContended && maybeFinalize_(true) != 0)
                    continue;
                if (runContended && maybeRun_(true) == 1)
                    continue;
                return;
            }
        };
        if (IgcCatchIsEnabled()) {
            try {
                duties();
            } catch (IgcException* e) {
                IgcException::Post(e);
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (...) {
                IgcException::Post(new IgcEx_Unknown(IgcWhere::CreateRaw("IgcWorkScheduler", 0)));
            }
        } else {
            duties();
        }
        if (woken && !found && !yielded)
            IgcWorkDutyCounts::Count(IgcWorkDutyCounts::WokenIdle);
        // Left before going round (an end, a yield, a failure): the
        // wake-up owed is made.
        payOwedLook_();
        // What is still handed over or parked (the loop left early or
        // raised) is queued.
        unpark_();
        if (IgcWork__* const f = std::exchange(Handoff_.finalize, nullptr))
            requeueFinalize_(f);
        if (IgcWork__* const held = std::exchange(Handoff_.held, nullptr))
            requeueHandedOff_(held);

        // Its last look is past: a post from now on must wake a sleeper.
        setLooking_(false);
        if (stoppedGeneration_.load(std::memory_order_acquire) >= gen) {
            uncount();
            return;
        }
        if (w.late.load(std::memory_order_relaxed) != 0) {
            uncount();
            // Pass on a wake-up this worker may have taken from another.
            wakeIfIdle();
            return;
        }
        if (auto* const hook = Test_BeforeIdle_.load(std::memory_order_acquire))
            hook(w);
        // Counted idle first, then the post count looked at again: work
        // queued since the pass began is served now, not at a later wake-up.
        // So is what a worker busy in a duty parked (see park_): it is
        // queued, and this one goes round again.
        idle_.fetch_add(1, std::memory_order_seq_cst);
        uncount();
        bool const stole = stealParked_();
        // One that yielded its processor sleeps: as many others as there are
        // processors are awake and go round to what was posted. It left the
        // work to duties it took to compute (a young one is not yet taken to
        // wait), and a post made while it was awake woke nobody and made no
        // poller: should those duties come to wait, the poller goes in its
        // place. What was posted before it counted itself idle is still
        // queued or moved the post count.
        if (yielded && (stole || runQueued_.load(std::memory_order_relaxed) ||
                        finalizeQueued_.load(std::memory_order_relaxed) || !msgQ_.isEmpty() || postsSum_() != seen))
            noteDeclined_();
        wait = yielded || (!stole && postsSum_() == seen);
    }
}

intptr_t IgcWorker::start_()
{
    ThisWorker_ = this;
    // The thread's arena is taken now, while the allocator makes new arenas'
    // heaps large (IgcPurger_Static::startup).
    {
        void* volatile block = std::malloc(1);
        std::free(block);
    }
    Purger_().workerAllocated();
    static constexpr IgcBlockingHooks Hooks{&IgcWorkScheduler_Static::BlockingEnter_,
                                            &IgcWorkScheduler_Static::BlockingLeave_,
                                            &IgcWorkScheduler_Static::SettleWakes_};
    IgcBlockingHooks_ = &Hooks;
    sched_.workerMain(*this);
    if (late.load(std::memory_order_relaxed) != 0)
        IgcException::PostWarning(new IgcWorkEx_WorkerLateReturn(IgcWhere::CreateRaw("IgcWork_I", 0)));
    sched_.workerEnded_(*this);
    return 0;
}

void IgcWork_Monitor::stop() noexcept
{
    stopping_.store(true, std::memory_order_release);
    stopSem_.post();
}

intptr_t IgcWork_Monitor::start_()
{
    for (;;) {
        if (stopSem_.wait(1000) || stopping_.load(std::memory_order_acquire))
            return 0;
        // Past the processors' count too: whatever the counts say, queued
        // work waits a tick at most.
        if (IgcWorkScheduler_Static::Test_MonitorWakes_.load(std::memory_order_relaxed))
            sched_.wakeIfIdle(false);
        sched_.checkTimeout();
    }
}

void IgcWorkScheduler_Static::checkTimeout()
{
    if (state() != Running)
        return;
    IgcMutexLocker hold(monitorLock_);
    int const n = numWorkers();
    for (int i = 0; i < n; ++i) {
        IgcWorker* const w = table_[i].load(std::memory_order_acquire);
        if (w == nullptr)
            continue;
        if (auto* const hook = Test_MonitorSawWorker_.load(std::memory_order_acquire))
            hook(*w);
        if (w->busy.load(std::memory_order_relaxed) == 0)
            continue;
        if (w->ticks.fetch_add(1, std::memory_order_relaxed) + 1 <= timeout())
            continue;
        if (state() != Running)
            return;
        if (w->busy.load(std::memory_order_relaxed) == 0)
            continue;
        // From here on the late worker may end at any moment: not touched again.
        w->late.store(1, std::memory_order_relaxed);
        IgcException::PostWarning(new IgcWorkEx_WorkerRestarted(IgcWhere::CreateRaw("IgcWorkScheduler", 0)));
        startWorker_(i);
    }
}

// ---- stepping by hand ---------------------------------------------------------------

IgcWork::StepStatus IgcWork::Step()
{
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    int budget = 1000;
    for (;;) {
        int const r = s.maybeMessage();
        if (r == 2)
            return GraphNotDone;
        if (r == 0 && s.maybeFinalize() == 0)
            break;
        if (--budget <= 0)
            return GraphNotDone;
    }
    IgcPurger_Static& purger = Purger_();
    // Over the limit the purger's thread is woken (and the caller comes
    // back later) or a round runs here.
    if (!KMemFits(0, purger.kMemMax()) &&
        purger.maybePurge() == IgcPurger_Static::MaybePurgePending)
        return GraphNotDone;
    int const r = s.maybeRun();
    if (r != 0)
        return static_cast<StepStatus>(r);
    // Done only on the exact count: a run that starts on one worker and
    // completes on another while the slots are summed could hide one still
    // in flight. A sum that is not 0 only makes the caller step again.
    IgcShardedBalance<int32_t> const& pending = IgcWork__::AsyncNodesPending_;
    return pending.load() != 0 || pending.exact() != 0 ? GraphNotDone : GraphDone;
}

IgcWork::StepStatus IgcWork::Test_StepLoop()
{
    for (;;) {
        StepStatus const r = Step();
        switch (r) {
        case GraphNotDone:
            continue;
        case GraphDone:
        case GraphBlockedMem:
        case GraphBlockedPri:
            return r;
        }
        IgcHurl__(IgcWhere::CreateRaw("IgcWork", 0));
    }
}

// ---- the module's use count -----------------------------------------------------

namespace {

void Init_()
{
    IgcCache::IdRegistry_.capacity(IgcCache::IdRegistryMax_.load(std::memory_order_relaxed));
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    Purger_().startup(s.numWorkers());
    s.startup();
    s.moduleStarted(true);
}

void Uninit_()
{
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    s.moduleStarted(false);
    s.shutdown();
    s.flush();
    s.stopMonitor();
    Purger_().shutdown();
}

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcIo", IgcIo_Grab, IgcIo_Drop},
    {"IgcMath", IgcMath_Grab, IgcMath_Drop},
};
// Given back last taken first.
constexpr int DropOrder_[] = {2, 1, 0};
// The module's lock, which a change of the worker count takes too, so that
// it cannot interleave with a start or a stop.
constinit IgcModuleChain Chain_(Lower_, 3, DropOrder_, IgcWork_ModuleLock);

}  // namespace

void IgcWork_Grab() { Chain_.grab(Init_); }

void IgcWork_Drop() { Chain_.drop(Uninit_); }

bool IgcWork_Test_IsAlive() noexcept
{
    IgcMutexLocker hold(IgcWork_ModuleLock());
    return Chain_.alive();
}
