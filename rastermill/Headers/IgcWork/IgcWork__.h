#pragma once
// The base of everything the scheduler runs: a cacheable result with three
// priorities (its own, the one its result is wanted at, the one it runs at),
// a private message queue, and links on the scheduler's queues.
//
// Graph state changes only in the object's own handlers (M_...), which the
// scheduler runs one at a time per object. The own priority may be set from
// any thread; the finalize-pending flag and the finalize queue carry the
// change to the object's handler, which recomputes want and run priority.

#include "Igc/IgcMutex.h"
#include "Igc/IgcShardedCount.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWorkMsg.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork_Config.h"

#include <atomic>
#include <cstdint>

class IgcWorkNode;
class IgcPriRank_Node;

class IgcWork__ : public IgcCacheable,
                  public IgcWork__MessageLink,
                  public IgcWork__FinalizeLink,
                  public IgcWork__RunLink,
                  public IgcWork {
public:
    enum PurgeResult_ : int { PurgeBalk_ = 0, PurgeWasDone_ = 1, PurgeWasNotDone_ = 2 };

    IgcWork__();
    ~IgcWork__() override;

    // ---- priorities
    IgcPri pri() const noexcept { return intrinsicPri_.get(); }
    IgcPri runPriBumpDown() const noexcept { return runPriBumpDown_; }
    // Always queues a finalize (unless one is pending), even for the same value.
    void setPri_(IgcPri p);
    // Queues a finalize only for a changed value.
    void X_setPri_(IgcPri p);
    // A class-0 priority resets.
    void pri(IgcPri p);
    void runPriBumpDown(IgcPri b);
    void priReset();
    void priBumpUp(double x);
    void priBumpDown(double x) { priBumpUp(-x); }
    void L_pri(IgcPri& want, IgcPri& run) const noexcept
    {
        want = wantPri_;
        run = runPri_;
    }
    void X_calcSupplierPri(IgcPri& want, IgcPri& run) const noexcept { L_pri(want, run); }
    void L_setPri(IgcPri want, IgcPri run) noexcept
    {
        wantPri_ = want;
        runPri_ = run;
    }

    // ---- ranks (through the one rank table)
    static IgcPri PriRankFg();
    static IgcPri PriRankBg();
    static IgcPri PriRankSpec();
    static IgcPri PriRankFgLast();
    static IgcPri PriRankBgLast();
    static IgcPri PriRankSpecLast();
    static IgcPri PriRank(IgcPri p);
    void priRankFg();
    void priRankBg();
    void priRankSpec();
    void priRank(IgcPri p);
    static void M_PriRankHandleDone(IgcWork__* w);
    // The rank table's node of this object; null when unranked.
    IgcPriRank_Node* L_priRank = nullptr;

    // ---- state and results
    // The done state as it was at one instant (X_stateNow).
    DoneState X_state() const noexcept { return X_stateNow(); }
    void preDone();
    void preDone(int);
    bool disabled() const noexcept { return X_failedNow(); }
    // The done state and disabled(), as they were at one instant.
    DoneState X_stateDisabled(bool& off) const noexcept { return X_stateNow(off); }
    // The cause of the recorded failure (null when none), and forgetting it,
    // which enables the object again.
    IgcSmartPointer<IgcException> exception() const;
    void exceptionClear();
    // The failure of a step: wrapped in the kind for the step (a type outside
    // the known steps gives an attach failure carrying it) and passed to
    // M_catchException.
    void M_handleException(FailType type, IgcException* nested);

    void destroy() override;
    virtual void M_destroy();
    virtual int M_purge();

    bool L_isOnFinalizeQ() const noexcept { return IgcWork__FinalizeLink::isLinked(); }
    bool L_isOnRunQ() const noexcept { return IgcWork__RunLink::isLinked(); }
    // L_isOnRunQ() as of the last change under RunQLock (or handed to its
    // worker to run), readable without the lock.
    bool X_onRunQ() const noexcept { return onRunQ_.load(std::memory_order_relaxed); }
    void L_detachFinalizeQ() noexcept { IgcWork__FinalizeLink::remove(); }
    void L_detachRunQ() noexcept
    {
        IgcWork__RunLink::remove();
        onRunQ_.store(false, std::memory_order_relaxed);
    }

protected:
    // The identity under which a failure is forwarded once (graph nodes);
    // 0 until first needed.
    int objExId_ = 0;

public:

    // ---- virtual operations of the work layer
    IgcPri purgeRunPri() const override { return runPri_.get(); }
    bool tryMakeSync_() final { return false; }
    virtual void cleanup_() = 0;
    virtual void catchException(IgcSmartPointer<IgcException> e) = 0;
    virtual void workPurge_() { cleanup_(); }
    virtual int worstCaseSize() const { return 0x20000; }
    virtual void workPriChanged(IgcPri) {}
    virtual void notifyException_(IgcSmartPointer<IgcException>, FailType) {}
    virtual void M_attach(IgcWorkNode* consumer, IgcPri bump, int generation);
    virtual void M_catchException(IgcWorkException* e);
    virtual void M_deliverResult(IgcWorkResultHolder* h);
    virtual void M_detach(IgcWorkNode* consumer);
    virtual void M_dropSuppliers();
    virtual void M_runCompleted();
    virtual void M_supplyIsDone(int generation);
    virtual void M_supplyIsNotDone(int generation);
    virtual void M_supplyStolen(IgcWorkNode* thief);
    virtual void M_tryRun() = 0;
    virtual void M_maybePushRunQ();
    virtual void M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun);
    // The purge priority a finalize step gives a result of purge priority
    // cur and stick priority s.
    IgcPri finalizedPurgePri_(IgcPri newWant, IgcPri oldWant, IgcPri s, IgcPri cur) const;
    // True when the finalize step's change of the purge queues was made
    // without the queue lock: none, or a raise (the stick priority then
    // reset).
    bool X_finalizePurgeQ_(IgcPri newWant, IgcPri oldWant, IgcPri s, IgcPri newRun);
    virtual void calcPri(IgcPri& want, IgcPri& run) const;
    // Whether the object now counts in the ETA of its want class: wanted
    // work not yet done.
    virtual bool etaCounts_(DoneState state) const { return state != Done; }

    void M_finalize();

    // ---- messages
    void msg(IgcWorkMsg& m);
    // msg() for a caller that holds a soft reference it is done with: the
    // reference is handed to the message queue or dropped.
    void msgGivingRef_(IgcWorkMsg& m);
    IgcWorkMsg* msgPop();
    // The whole pending list (null when none, which unmarks the object), and
    // a rest of it back in front.
    IgcWorkMsg* msgTakeAll_();
    // The same, but an empty list leaves the object marked (still being
    // processed by the caller).
    IgcWorkMsg* msgTakeMarked_() noexcept;
    void msgPutBack_(IgcWorkMsg* first) noexcept;
    IgcWorkMsg_types_::Status processMessages();
    // Appends m. When the object was not marked it is marked now and its
    // whole pending list (m last) comes back, for the caller to process at
    // once with processFrom_ instead of queueing the object; otherwise null
    // (the object's current processing takes m).
    IgcWorkMsg* msgAppendTakeAll_(IgcWorkMsg& m) noexcept;
    // processMessages() for a marked object whose first list was taken.
    IgcWorkMsg_types_::Status processFrom_(IgcWorkMsg* batch);
    void pushMessageQ();
    // pushMessageQ() with the queue's soft reference already taken.
    void queueMessageQ_();
    // Appends m; whether the object must now be queued (it was not marked),
    // its pending list then taken for the worker that processes it.
    bool msgAppend_(IgcWorkMsg& m) noexcept;
    // Unmarks an object the scheduler's flush dropped from its queue; what
    // it had pending stays, ahead of later posts.
    void msgUnmarkFlushed_() noexcept;
    bool L_testIsOnMessageQ() const noexcept;
    void msg_Attach(IgcWorkNode* consumer, IgcPri bump, int generation);
    void msg_CatchException(IgcWorkException* e);
    void msg_DeliverResult(IgcWorkResultHolder const* h);
    void msg_Destroy();
    void msg_Detach(IgcWorkNode* consumer);
    void msg_DropSuppliers();
    void msg_Finalize();
    void msg_Purge();
    void msg_RunCompleted();
    void msg_SupplyIsDone(int generation);
    void msg_SupplyIsNotDone(int generation);
    void msg_SupplyStolen(IgcWorkNode* thief);
    void msg_TryRun();
    // The queued mark, as it is now (tests).
    bool L_workerAssignedNow() const noexcept;

    // ---- queues
    void pushFinalizeQ();
    void M_pushRunQ();
    // M_pushRunQ for a caller that has just found the object enabled.
    void M_pushRunQEnabled_();
    void detachQueues();

    // ---- statics
    // Classes above foreground (raw values from 0x40000000 on) count with
    // foreground: there are three counts.
    static int bucket(IgcPri p) noexcept
    {
        int const b = (p.raw() >> 28) - 1;
        return b < 0 ? 0 : b > 2 ? 2 : b;
    }
    static void Eta(IgcPri p, double x);
    static void shuffleEta(IgcPri newWant, IgcPri oldWant);
    static IgcWorkScheduler_Static* Scheduler() noexcept { return Scheduler_.load(std::memory_order_acquire); }
    static IgcWorkScheduler_Static& SchedulerSafe();
    // Changed by every run's start and completion, on any worker: in slots,
    // with no lock (a run may complete on another worker than started it).
    static IgcShardedBalance<int32_t> AsyncNodesPending_;
    static std::atomic<int32_t> PurgePrejudice_;
    static double PageToKB;
    // The work to come per bucket, in whole units: every run's start and
    // end changes it, on any worker, so it is kept in slots (one shared
    // lock made it the third busiest lock of a save).
    static IgcShardedCountSet<3, false> Eta_;

private:
    friend class IgcWorkScheduler_Static;
    friend class IgcPriRank;
    friend class IgcWorkPosts;
    // Read by every post: a line that nothing written shares.
    alignas(64) static std::atomic<IgcWorkScheduler_Static*> Scheduler_;

    // The message queue: a list linked newest first, pushed onto without a
    // lock, with the queued mark in bit 0 so that a post learns in the same
    // step whether it must queue the object. The processing worker takes the
    // whole list at once and turns it into posting order.
    static constexpr uintptr_t MsgMarked_ = 1;
    std::atomic<uintptr_t> msgHead_{0};
    // Pushes the chain newest..oldest (linked newest first). When the object
    // was not marked it is marked now and the whole pending list comes back
    // in posting order (takenFirst_ first, the chain last); otherwise null.
    IgcWorkMsg* msgPush_(IgcWorkMsg& newest, IgcWorkMsg& oldest) noexcept;
    // The pending list, in posting order, taken by the holder of the mark:
    // taken by the poster that marked the object, for the worker that takes
    // the object from the scheduler's queue (which orders the two), or put
    // back by a failed pass. Only the holder of the mark touches it.
    IgcWorkMsg* takenFirst_ = nullptr;

    // Mirrors the run-queue link, or a hand-off to the worker processing
    // the object (set and cleared by that worker, off the queues); else
    // written under RunQLock only.
    std::atomic<bool> onRunQ_{false};

    // Set from any thread without a lock.
    IgcPriRelaxed intrinsicPri_;
    IgcPriRelaxed runPriBumpDown_;
};

// Messages to several objects, posted as msg() would post them one after
// another: each object's messages in one step, and the objects they queue
// put on the scheduler's queue in one hold, in the order of their messages.
// Posted by post() or at the end of scope.
class IgcWorkPosts {
public:
    IgcWorkPosts() noexcept = default;
    ~IgcWorkPosts() { post(); }
    IgcWorkPosts(IgcWorkPosts const&) = delete;
    IgcWorkPosts& operator=(IgcWorkPosts const&) = delete;

    void add(IgcWork__& w, IgcWorkMsg& m) noexcept
    {
        if (n_ == Max)
            post();
        w_[n_] = &w;
        m_[n_] = &m;
        ++n_;
    }
    void post() noexcept;

private:
    static constexpr int Max = 16;
    IgcWork__* w_[Max];
    IgcWorkMsg* m_[Max];
    int n_ = 0;
};

// One-shot work without suppliers or consumers.
class XxxWorkSingleton : public IgcWork__ {
public:
    XxxWorkSingleton() = default;
    ~XxxWorkSingleton() override;
    void purgeSync_() override { cleanup_(); }
    void cleanup_() override {}
    void M_tryRun() override;
    void M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun) override;
    bool etaCounts_(DoneState) const override { return !ran_; }
    virtual void run_() = 0;

private:
    // The run took the object out of the ETA counts; a later change of its
    // want class must not take it out again. Cleared when it stops being
    // wanted, so that wanting it again counts (and queues) it afresh.
    bool ran_ = false;  // handlers only
};
