#pragma once
// The scheduler: worker threads that take duties from three kinds of queue in
// a fixed order (messages, then priority finalizations, then runs), the
// monitor that replaces a stuck worker, and the queues themselves.
//
// Locks, all plain: the message queue's head lock (posters append without
// one), FinalizeQLock, RunQLock (which also guards the minimum run rank).
// None is held while a work object's messages are processed or a message is
// delivered.
//
// An object that queues its own finalization or run while a worker processes
// it hands it to that worker instead; the worker's next round serves it where
// the queue would have given it the same duty (no message waiting, and for a
// run nothing better queued), else queues it then. With more than one
// worker a hand-off that finds duties before it waiting (messages; for a run
// also finalizations) is parked through one of them instead of queued, and
// then served even if more wait (other workers take them); a parked one is
// taken and queued by any worker about to sleep, so a duty that blocks never
// strands it. A wake-up is posted only while no other worker is awake
// between duties or in a short one (a message or a finalization, which goes
// round after it); the monitor's tick posts past them.
//
// Workers beyond the processors (the count allows for I/O overlap) run only
// while others wait in the kernel: at every duty's start a worker finds more
// runnable ones than processors (those in a blocking scope, see IgcBlocking.h,
// aside; a duty that has lasted long is taken to wait too) and sleeps. One
// that enters a blocking scope lends its processor to a sleeper while work
// waits; one that leaves goes on at once, so no completion waits for a
// processor.
//
// Workers of one start belong to one generation. Stopping ends exactly that
// generation: every worker ends on a stop of its own generation and shutdown
// returns when the last of them has ended, so a late waker never joins the
// next start. The singleton lives until the process ends.

#include "Igc/IgcDq.h"
#include "Igc/IgcFifo.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcShardedCount.h"
#include "Igc/IgcThread.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork_Config.h"

#include <atomic>
#include <cstdint>

class IgcWork__;
class IgcWorkMsg;
class IgcWorkScheduler_Static;
struct IgcWork__Message_d {};
struct IgcWork__Finalize_d {};
struct IgcWork__Run_d {};

// The finalize queue keeps push order only.
struct IgcWork__Finalize_d_cmp {
    int operator()(IgcDqNode<IgcWork__, IgcWork__Finalize_d_cmp, IgcWork__Finalize_d> const&,
                   IgcDqNode<IgcWork__, IgcWork__Finalize_d_cmp, IgcWork__Finalize_d> const&) const
    {
        return 0;
    }
};

// Run order within a level: (want, run) descending, signed raw values.
struct IgcWorkCmp;

using IgcWork__MessageLink = IgcFifoNode<IgcWork__, IgcWork__Message_d>;
using IgcWork__FinalizeLink = IgcDqNode<IgcWork__, IgcWork__Finalize_d_cmp, IgcWork__Finalize_d>;
using IgcWork__RunLink = IgcDqNode<IgcWork__, IgcWorkCmp, IgcWork__Run_d>;
using IgcWork_FinalizeQ = IgcDq<IgcWork__, IgcWork__Finalize_d_cmp, IgcWork__Finalize_d>;
using IgcWork_RunQ = IgcDq<IgcWork__, IgcWorkCmp, IgcWork__Run_d>;

// The queue of work objects with pending messages; each object on it holds a
// soft reference for the queue.
class IgcWork_MessageQ : public IgcFifo<IgcWork__, IgcWork__Message_d> {
public:
    IgcWork_MessageQ() noexcept = default;
    // Releases the soft reference of every queued object.
    ~IgcWork_MessageQ();
};

class IgcWorker : public IgcThreadDetached {
public:
    IgcWorker(IgcWorkScheduler_Static& s, int generation, int slot) noexcept
        : sched_(s), generation_(generation), slot_(slot)
    {
    }

    int generation() const noexcept { return generation_; }
    // The table slot it was started for.
    int slot() const noexcept { return slot_; }

    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> late{0};  // written only by the monitor
    std::atomic<int32_t> ticks{0};

protected:
    intptr_t start_() override;

private:
    IgcWorkScheduler_Static& sched_;
    int const generation_;
    int const slot_;
};

// Ticks once a second on a timed wait, so that stopping it ends it at once.
class IgcWork_Monitor : public IgcThread {
public:
    explicit IgcWork_Monitor(IgcWorkScheduler_Static& s) noexcept : sched_(s) {}
    void stop() noexcept;

protected:
    intptr_t start_() override;

private:
    IgcWorkScheduler_Static& sched_;
    IgcSemaphore stopSem_{0};
    std::atomic<bool> stopping_{false};
};

// The scheduler's duties counted by kind for a benchmark; off by default
// (one relaxed load per count then).
class IgcWorkDutyCounts {
public:
    enum Kind : int {
        MessageDuty,     // an object's messages processed off the message queue
        FinalizeQueued,  // a finalization taken off the finalize queue
        FinalizeHanded,  // one served where its object handed it
        RunQueued,       // a run taken off the run queues
        RunHanded,       // one served where its object handed it
        FinalizeIdle,    // a finalization that changed no priority
        RunRan,          // a run duty that ran the node's work
        RunIdle,         // one that found nothing to run
        FinalizePush,    // pushes onto the finalize queue (its lock)
        RunPush,         // pushes onto the run queues (their lock)
        FinalizeInline,  // a finalization served in its object's processing
        MessageKept,     // an object's messages processed by the worker that posted them
        MessageKinds,    // 13 message kinds from here, by flag bit
        Woken = MessageKinds + 13,  // a sleeping worker woken (for work or to poll)
        WokenIdle,                  // one that then found nothing to do
        Kinds
    };
    static void Start() noexcept;
    static void Stop() noexcept;
    static int64_t Read(int kind) noexcept;
    static char const* Name(int kind) noexcept;
    static void Count(int kind) noexcept
    {
        if (On_.load(std::memory_order_relaxed))
            Add_(kind);
    }

private:
    static void Add_(int kind) noexcept;
    static std::atomic<bool> On_;
};

class IgcWorkScheduler_Static : public IgcWork_SchedulerLink {
public:
    enum State : int { Stopped = 0, Running = 1, Stopping = 2 };
    static constexpr int TableSize = 24;
    enum RunLevel : int { Levels = 3 };

    // The singleton, created on first call and never destroyed.
    static IgcWorkScheduler_Static& TheScheduler();
    // Null before the first TheScheduler().
    static IgcWorkScheduler_Static* Peek() noexcept;

    // Processors this process may run on (IgcMpNumProcessors_Override wins
    // when positive).
    static int ProcessorCount() noexcept;
    // The count at construction: processors x 3 / 2 within the settings'
    // bounds, then at most TableSize.
    static int InitialWorkerCount(int processors) noexcept;

    void startup();
    void shutdown();
    void flush();
    void flushFinalizeQ();
    void flushRunQ();
    // The monitor ends and is waited for; the next startup makes a new one.
    void stopMonitor();

    // One duty each (see IgcWork::Step for the results).
    int maybeMessage();
    int maybeFinalize();
    int maybeRun();
    void checkTimeout();
    void workerMain(IgcWorker& w);

    State state() const noexcept { return state_.load(std::memory_order_acquire); }
    int numWorkers() const noexcept { return workerCount_.load(std::memory_order_relaxed); }
    // Capped at TableSize. While the module is started a new count restarts
    // the workers at once; otherwise it takes effect at the next startup.
    // Lowered to 0, it wakes the waiters that sleep, to step by hand. From a
    // worker thread it raises IgcEx_LogicError (the restart would wait for
    // that worker to end).
    void numWorkers(int n);
    // numWorkers(n) for a caller that holds the module lock.
    void L_numWorkers(int n);
    // Whether the calling thread is a worker of this process's scheduler.
    static bool OnWorker() noexcept;
    int timeout() const noexcept { return timeout_.load(std::memory_order_relaxed); }
    void timeout(int ticks) noexcept { timeout_.store(ticks, std::memory_order_relaxed); }
    int minRunRank() const noexcept;
    // Swaps in a new minimum run rank under RunQLock and wakes a worker when
    // it fell; returns the old one.
    int swapMinRunRank(int rank) noexcept;
    // The stop's own raise to 2 and its restore (which queues the runs held
    // meanwhile again).
    int raiseMinRunRankForStop_() noexcept;
    void restoreMinRunRankAfterStop_(int rank) noexcept;

    // Posts the wake semaphore if a worker is idle. Called after new work is
    // queued; a worker between its last look at the queues and its wait
    // sees the call in the post count and looks again.
    // capped: not past as many awake workers as processors (the monitor's
    // tick goes past them).
    void wakeIfIdle(bool capped = true) noexcept;
    // After memory was given back: a wake-up only while a run put back on
    // the queues for want of memory may wait there (memBlocked_).
    void wakeForFreedMemory() noexcept;
    // A duty's posts (a message's answers, a run's detaches and supply
    // notices) come just before the worker goes round to the queues: a
    // sleeper woken for each post mostly found the work taken by then. From
    // DeferWakesBegin_ to DeferWakesEnd_ a worker's posts wake nobody; at
    // the end one wake-up fewer than the posts is made, the worker owing the
    // last one until its next duty starts, when it is made if work is still
    // queued. Before anything that may wait (a duty, a node's run, a
    // blocking scope, a contended lock, a semaphore) every wake-up put off
    // is made (SettleWakes_): a duty that waits would hold them.
    static void DeferWakesBegin_() noexcept;
    static void DeferWakesEnd_() noexcept;
    // Before the worker may wait or run a node's work: every wake-up
    // deferred or owed is made, and what the duty kept is queued.
    static void SettleWakes_() noexcept;
    // SettleWakes_ for the wake-ups only.
    static void PayWakes_() noexcept;
    // A run's ends (what it posts once its body has returned) come just
    // before the worker goes round: put off from here to the scope's end.
    class DeferRunEnd_ {
    public:
        DeferRunEnd_() noexcept { DeferWakesBegin_(); }
        ~DeferRunEnd_() { DeferWakesEnd_(); }
        DeferRunEnd_(DeferRunEnd_ const&) = delete;
        DeferRunEnd_& operator=(DeferRunEnd_ const&) = delete;
    };
    // A post from a worker's duty (its wake-ups put off) that found w idle
    // and marked it: w is kept, with a soft reference taken, and its
    // messages are processed by this worker before the duty ends, instead of
    // going through the message queue's head and a wake-up. False when the
    // worker keeps nothing now (not deferring, its keep full or the duty's
    // share spent, or a run's attachment while a sleeper could take it up
    // on a free processor): the caller queues w.
    static bool KeepPosted_(IgcWork__& w) noexcept;
    // Within a node's run, its attachments' posts are kept the same way
    // (a run attaches as its last act): processed once the run has
    // returned, or queued at once should the run wait before it returns.
    class KeepAttaches_ {
    public:
        KeepAttaches_() noexcept : was_(Begin_()) {}
        ~KeepAttaches_() { End_(was_); }
        KeepAttaches_(KeepAttaches_ const&) = delete;
        KeepAttaches_& operator=(KeepAttaches_ const&) = delete;

    private:
        static bool Begin_() noexcept;
        static void End_(bool was) noexcept;
        bool const was_;
    };
    // Called by an object's processing once its messages are through, the
    // object still marked: whether the finalization it handed to this
    // worker meanwhile is to be served now, in the same processing (true:
    // taken out of the hand-off with its soft reference, which the caller
    // releases). That is when the worker's next round would have served it
    // first: no message queued, the worker on and not late.
    static bool TakeOwnFinalize_(IgcWork__& w) noexcept;
    // Tests only: called by a worker after it found no duty and before it
    // counts itself idle.
    static inline std::atomic<void (*)(IgcWorker&)> Test_BeforeIdle_{nullptr};
    // Tests only: called by a worker that took a run to deliver, before the
    // run stops the worker's look.
    static inline std::atomic<void (*)()> Test_RunTaken_{nullptr};
    // Tests only: called by checkTimeout on each worker it found in a slot,
    // before it reads the worker.
    static inline std::atomic<void (*)(IgcWorker&)> Test_MonitorSawWorker_{nullptr};
    // Tests only: false keeps the monitor's tick from waking workers, so a
    // test can show that work ran without waiting for it.
    static inline std::atomic<bool> Test_MonitorWakes_{true};
    int idleCount() const noexcept { return idle_.load(std::memory_order_relaxed); }
    // Tests only: wake-ups posted and not yet taken by a sleeper (with
    // idleCount() at the worker count and this 0, every worker sleeps until
    // a post).
    int Test_WakesUntaken() const noexcept { return static_cast<int>(wake_.count()); }
    // Workers awake and not waiting in the kernel (see IgcBlockingScope).
    int runnableCount() const noexcept { return runnable_.load(std::memory_order_relaxed); }
    // A duty this long outside a blocking scope is taken to wait (on a lock
    // or a condition, say), not to compute. Tests raise it to make the
    // processor count exact.
    static inline std::atomic<int64_t> Test_WaitingDutyNs_{2'000'000};
    // Workers of the current generation that have not ended (late ones too).
    int liveWorkers() const noexcept;

    IgcWork_MessageQ& messageQ() noexcept { return msgQ_; }
    IgcMutex_Static__& finalizeQLock() noexcept { return finalizeQLock_; }
    IgcMutex_Static__& runQLock() noexcept { return runQLock_; }
    IgcWork_FinalizeQ& finalizeQ() noexcept { return finalizeQ_; }
    // Level 0 serves run class 3, level 1 class 2, level 2 the rest.
    static int LevelOf(IgcPri runPri) noexcept;
    IgcWork_RunQ& runQSorted(int level) noexcept { return runSorted_[level]; }
    IgcWork_RunQ& runQIncoming(int level) noexcept { return runIncoming_[level]; }

    // Queue entry points of the work objects.
    void pushFinalizeQ(IgcWork__& w);
    void pushRunQ(IgcWork__& w);
    // RunQLock held; w is on no run queue.
    void L_appendRunQ(IgcWork__& w);
    void detachQueues(IgcWork__& w);

    // What the settings reach the scheduler through.
    int linkWorkerCount() const override { return numWorkers(); }
    void linkWorkerCount(int n) override { L_numWorkers(n); }
    int linkTimeout() const override { return timeout(); }
    void linkTimeout(int ticks) override { timeout(ticks); }
    int linkSwapMinRunRank(int rank) override { return swapMinRunRank(rank); }
    void linkShutdown() override { shutdown(); }
    // A configuration applied before the module starts starts no thread.
    void linkStartup() override
    {
        if (moduleStarted_.load(std::memory_order_acquire))
            startup();
    }
    // Set while the module is started (between its first grab and last drop).
    void moduleStarted(bool on) noexcept { moduleStarted_.store(on, std::memory_order_release); }
    void linkWakeIfIdle() override { wakeIfIdle(); }
    void linkMemoryFreed() override { wakeForFreedMemory(); }
    bool linkOnWorker() const override { return OnWorker(); }

    // The slot of worker i (tests and the monitor).
    IgcWorker* worker(int i) const noexcept { return table_[i].load(std::memory_order_acquire); }

private:
    IgcWorkScheduler_Static();
    ~IgcWorkScheduler_Static() = delete;

    void startWorker_(int slot);
    void tookWake_() noexcept;
    // As maybeMessage, but leaves the queue to a worker already at its head
    // (contended set): the caller looks at its other duties first.
    int maybeMessageUncontended_(bool& contended);
    // The duties; `now` (a worker that holds no object) processes the object
    // it hands a message to at once when that object was idle, rather than
    // queueing it for the next worker that comes to the message queue.
    // With `contended`, a finalize queue whose lock is held is left (the flag
    // set) for the caller to come back to.
    int maybeFinalize_(bool now, bool* contended = nullptr);
    IgcWork__* L_takeFinalize_() noexcept;
    int maybeRun_(bool now, bool* contended = nullptr);
    // The best object of the run queues, off them, with its level and the
    // minimum run rank; RunQLock held.
    IgcWork__* L_takeRun_(int& level, int& minRank) noexcept;
    // What maybeRun does with the object it took.
    int runTaken_(IgcWork__* w, int level, int minRank, bool now);
    // RunQLock held: appends w at level; recomputes runTop_.
    void L_appendRunQAt_(IgcWork__& w, int level);
    void L_noteRunTop_() noexcept;
    // The run handed to this worker: run here when nothing queued goes
    // before it, else pushed and the best taken in one hold, or queued when
    // other duties or maybeRun's tests come first. Returns as maybeRun.
    int runHandedOff_(IgcWorker const& me);
    // Queues a handed-off object with the slot's reference.
    void requeueHandedOff_(IgcWork__* w);
    // Parks a hand-off (the finalize or the run one) that waits for a duty
    // in this worker's slot; false when the slot is taken.
    // unpark_ takes back what is still there and returns whether it found
    // any; stealParked_ queues what any worker parked and returns whether it
    // found any.
    bool park_(IgcWork__* w, bool finalize) noexcept;
    bool unpark_();
    bool stealParked_();
    // The same for the finalize slot: delivered here unless messages wait.
    int finalizeHandedOff_(IgcWorker const& me);
    void requeueFinalize_(IgcWork__* w);
    // The message that serves a handed-off finalization of w; should it
    // fail to be made, the finalization goes back on its queue.
    IgcWorkMsg& finalizeMsgFor_(IgcWork__* w);
    // Delivers m with the caller's soft reference on w.
    // run: m is a run, which stops the worker's look while it lasts.
    int deliver_(IgcWork__* w, IgcWorkMsg& m, bool now, bool run = false);
    // Processes a taken object's messages (a first list already taken, or
    // null to take it now) and releases the queue's soft reference; then
    // the objects its handlers' posts kept (KeepPosted_).
    int processTaken_(IgcWork__* w, IgcWorkMsg* batch = nullptr, bool run = false);
    // The kept objects, each processed as a message duty's object is.
    void serveKept_();
    // The kept objects queued, each with its reference.
    static void QueueKept_() noexcept;
    void workerEnded_(IgcWorker& w) noexcept;
    friend class IgcWorker;
    friend class IgcWork_Monitor;

    std::atomic<State> state_{Stopped};
    std::atomic<bool> moduleStarted_{false};
    IgcWork_Monitor* monitor_ = nullptr;
    std::atomic<IgcWorker*> table_[TableSize] = {};
    std::atomic<int> timeout_{15};
    IgcSemaphore wake_{0};
    std::atomic<int32_t> idle_{0};
    // Awake workers outside a blocking scope: held at the processor count at
    // every duty's start, so that the workers beyond the processors (there
    // for I/O overlap) run only while others wait in the kernel.
    alignas(64) std::atomic<int32_t> runnable_{0};
    // Bit s: slot s's worker is awake and between duties or in a short one
    // outside a blocking scope, so it looks at the queues again before it
    // sleeps (it sees the post count move), and
    // wakeIfIdle posts for no sleeper meanwhile. Changed only by that
    // worker; a late one and its replacement share the slot, and a late one
    // never sets it.
    alignas(64) std::atomic<uint32_t> lookingMask_{0};
    static_assert(TableSize <= 32);
    struct alignas(64) Looking_ {
        // Hand-offs parked through a message duty, each with its reference;
        // whoever exchanges one out owns it. A late worker and its
        // replacement may take each other's: either serves it.
        std::atomic<IgcWork__*> parkedFinalize{nullptr};
        std::atomic<IgcWork__*> parkedRun{nullptr};
        // When the worker's current duty began (steady clock, ns), to
        // within DutyStampNs_ before; 0 while it sleeps.
        std::atomic<int64_t> dutyAt{0};
        // Inside an IgcBlockingScope (already out of runnable_).
        std::atomic<bool> blocked{false};
    };
    Looking_ looking_[TableSize];
    static constexpr int64_t DutyStampNs_ = 250'000;
    void setLooking_(bool on) noexcept;
    // A run's start: the look stops, and one at the queues is owed for the
    // posts that skipped their wake-up while it was on.
    void stopLookForRun_() noexcept;
    bool anyOtherLooking_() const noexcept;
    // Whether the poller goes to look at the queues: an awake worker waits
    // in a long duty and leaves it a processor, or none is awake.
    bool pollerMayGo_(int idle, int pending) const noexcept;
    void dutyBegins_(IgcWorker const& w) noexcept;
    // Workers other than the caller whose duty has lasted Test_WaitingDutyNs_
    // outside a blocking scope: taken to wait, not to compute.
    int longDutiesElsewhere_() const noexcept;
    // At a duty's start: true when more workers are runnable than there are
    // processors (those taken to wait aside), and then the caller has left
    // runnable_ and goes to sleep; the others serve the queues.
    bool yieldsProcessor_() noexcept;
    // What a worker's IgcBlockingScope calls.
    void blockingEnter_(bool lendNow) noexcept;
    void payOwedLook_() noexcept;
    void blockingLeave_() noexcept;
    static void BlockingEnter_(bool lendNow) noexcept;
    static void BlockingLeave_() noexcept;
    // The processors the workers run on, read at the start. Read at every
    // duty's start and every post: a line of its own, away from the wake-up
    // words below that every post and wake-up writes.
    alignas(64) std::atomic<int> processors_{1};
    // A run went back on the run queues for want of memory since they were
    // last found empty (both under RunQLock). Every free of cached memory
    // asks; only while it is set does a free wake a sleeper to try the run
    // again (at 22 workers nine wake-ups in ten made by frees found nothing).
    std::atomic<bool> memBlocked_{false};
    // When wakeIfIdle last left a sleeper asleep for want of a processor, or
    // a worker yielded its own with work left (coarse monotonic clock, ns,
    // to within DeclinedMarkNs_). No post may come to wake one for the work
    // queued then once the awake workers come to wait: for DeclinedWindowNs_
    // after it one sleeper, the poller, looks every DeclinedPollMs_ whether
    // one does and goes in its place if so.
    // pollWakes_: wake-ups posted to make a poller, not yet taken (counted
    // in wakesPending_ too); polling_: one is made or looking.
    alignas(64) std::atomic<int64_t> declinedAt_{0};
    std::atomic<int32_t> pollWakes_{0};
    std::atomic<bool> polling_{false};
    static constexpr int64_t DeclinedWindowNs_ = 200'000'000;
    static constexpr int64_t DeclinedMarkNs_ = 1'000'000;
    static int64_t CoarseNowNs_() noexcept;
    static constexpr unsigned DeclinedPollMs_ = 2;
    static int64_t NowNs_() noexcept;
    // Work was left to the awake workers for want of a processor: the
    // window opens (again), and a poller is made unless one polls.
    void noteDeclined_() noexcept;
    void designatePoller_() noexcept;
    // A sleeper's wait, until a wake-up or, as the poller, a worker that waits.
    void sleep_() noexcept;
    // Wake-ups posted by wakeIfIdle and not yet taken; a direct post (a
    // start or a stop) is not counted, which errs towards more wake-ups.
    std::atomic<int32_t> wakesPending_{0};
    // Every wakeIfIdle call, counted in the calling thread's slot; a worker
    // that saw the sum change since the start of its last pass does not
    // wait. One shared word took every post's line from the last poster.
    struct alignas(64) PostSlot_ {
        std::atomic<uint64_t> n{0};
    };
    PostSlot_ posts_[IgcShardSlots];
    void countPost_() noexcept;
    uint64_t postsSum_() const noexcept;
    IgcWork_MessageQ msgQ_;
    // The queue locks on cache lines of their own (every worker takes them).
    alignas(64) IgcMutex_Static__ finalizeQLock_;  // "IgcWorkScheduler_Static::FinalizeQLock"
    IgcWork_FinalizeQ finalizeQ_;
    alignas(64) IgcMutex_Static__ runQLock_;  // "IgcWorkScheduler_Static::RunQLock"
    IgcWork_RunQ runSorted_[Levels];
    IgcWork_RunQ runIncoming_[Levels];
    // Runs taken below the minimum run rank while a stop raised it: they go
    // back on the run queues when the stop restores the rank, where a rank
    // raised by a configuration drops them. Under RunQLock.
    IgcWork_RunQ rankHeld_;
    bool rankRaisedForStop_ = false;
    // Whether the finalize queue or a run queue may hold an object: set
    // with every insertion and cleared by the taker that found them empty,
    // both under the queue's lock; read without it only to skip an empty
    // queue.
    alignas(64) std::atomic<bool> finalizeQueued_{false};
    std::atomic<bool> runQueued_{false};
    // The best key queued (level, want, run; see the .cpp), never below the
    // truth: written under RunQLock, read without it by a worker deciding
    // whether a run handed to it may go before the queue.
    std::atomic<uint64_t> runTop_{0};
    uint64_t incomingTop_[Levels] = {};  // RunQLock
    alignas(64) std::atomic<int> workerCount_{0};
    int minRunRank_ = 1;  // RunQLock
    std::atomic<int> minRunRankSeen_{1};  // minRunRank_, readable without the lock

    // The generation of the workers now started, and the last one stopped.
    std::atomic<int> generation_{0};
    std::atomic<int> stoppedGeneration_{0};
    IgcMutex_Static__ liveLock_;
    int live_ = 0;  // liveLock_
    std::atomic<int> liveCount_{0};  // live_, for unlocked readers
    IgcSemaphore ended_{0};
    IgcMutex_Static__ monitorLock_;
};
