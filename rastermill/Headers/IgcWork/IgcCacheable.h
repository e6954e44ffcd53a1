#pragma once
// Results the engine may throw away and compute again: the done state, the
// priorities that say how valuable a result is to keep, the sticky count that
// forbids purging while a consumer holds it, its links on the purger's two
// queues (heap A by purge priority, list B by run priority) and the history
// bits the hit and miss statistics read.
//
// Locks: the done state (but for a run's start and end, Waiting to Running
// and back), stick priority and history bits change under the object's state
// lock (one of 50 pooled nestable locks, taken with
// IgcCacheable::StateLocker); queue
// membership, the purge priority, the fade stamp and the fade residue under
// the purger's queue lock, but for a touch that only raises the purge
// priority or the stamp (see queuedMirror_). No two of these are held
// together by this class.
//
// The sticky count lives in one atomic word with a copy of "done", the gates
// up and a busy bit. A stick of a done result with no gate up changes the
// word alone, and so does every unstick while no gate is up (one after a
// gate waits for the state lock); a stick of a result not done goes through
// the state lock. Whoever decides under the
// state lock from the count (a purge, a theft, a teardown that drops the
// result) first puts up a StickGate: from then on the count neither rises
// nor reaches 0 until the gate is down. The last unstick marks the word busy
// while it reads and resets the stick bookkeeping, and a run's start while it
// sets Running; sticks and gates wait the few instructions that takes, so
// they come before or after it whole.

#include "Igc/IgcDq.h"
#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcPqNode.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcPri.h"

#include <atomic>
#include <cstdint>

class IgcAllocator;
class IgcCacheable;
class IgcCacheableAllocator;
class IgcPurger_Static;
class IgcPriRank;

// Link tags of the two purge queues.
struct IgcCacheableA_d {};
struct IgcCacheableB_d {};

// A priority word that one lock writes and other locks' holders read (the
// run queue writes want and run priorities, the purge queues read them).
class IgcPriRelaxed {
public:
    constexpr IgcPriRelaxed() noexcept = default;
    IgcPriRelaxed(IgcPri p) noexcept : raw_(p.raw()) {}
    IgcPriRelaxed(IgcPriRelaxed const& o) noexcept : raw_(o.raw()) {}
    IgcPriRelaxed& operator=(IgcPri p) noexcept
    {
        raw_.store(p.raw(), std::memory_order_relaxed);
        return *this;
    }
    IgcPriRelaxed& operator=(IgcPriRelaxed const& o) noexcept { return *this = o.get(); }

    IgcPri get() const noexcept { return IgcPri(IgcFixedPoint<28>::Raw(raw())); }
    // Sets the word to `to` when it is `from`; false when it was not.
    bool exchangeRaw(int32_t from, int32_t to) noexcept
    {
        return raw_.compare_exchange_strong(from, to, std::memory_order_relaxed);
    }
    // The larger of the word and p, in one step against other raisers.
    void raiseTo(IgcPri p) noexcept
    {
        int32_t cur = raw_.load(std::memory_order_relaxed);
        while (p.raw() > cur && !raw_.compare_exchange_weak(cur, p.raw(), std::memory_order_relaxed))
        {
        }
    }
    operator IgcPri() const noexcept { return get(); }
    int32_t raw() const noexcept { return raw_.load(std::memory_order_relaxed); }
    double asDouble() const noexcept { return get().asDouble(); }

    friend bool operator==(IgcPriRelaxed a, IgcPri b) noexcept { return a.get() == b; }
    friend auto operator<=>(IgcPriRelaxed a, IgcPri b) noexcept { return a.get() <=> b; }
    friend bool operator==(IgcPriRelaxed a, IgcPriRelaxed b) noexcept { return a.get() == b.get(); }
    friend auto operator<=>(IgcPriRelaxed a, IgcPriRelaxed b) noexcept { return a.get() <=> b.get(); }

private:
    std::atomic<int32_t> raw_{0};
};

// The order of the queues of cacheables and work objects, told apart by the
// node type. Heap A: non-zero when a may stand above b (smaller faded purge
// priority, then smaller fade residue). List B: strictly ascending run
// priority (purgeRunPri()). Any other queue of work objects (the run queues):
// strictly greater (want priority, run priority) first.
struct IgcWorkCmp {
    using NodeA = IgcPqNode<IgcCacheable, IgcWorkCmp, IgcCacheableA_d>;
    using NodeB = IgcDqNode<IgcCacheable, IgcWorkCmp, IgcCacheableB_d>;

    int operator()(NodeA const& a, NodeA const& b) const;
    int operator()(NodeB const& a, NodeB const& b) const;
    template <class Node>
    int operator()(Node const& a, Node const& b) const
    {
        return RunOrder(a.element(), b.element());
    }
    static int RunOrder(IgcCacheable const& a, IgcCacheable const& b);
};

class IgcCacheable : public IgcRefCount2,
                     public IgcPqNode<IgcCacheable, IgcWorkCmp, IgcCacheableA_d>,
                     public IgcDqNode<IgcCacheable, IgcWorkCmp, IgcCacheableB_d> {
public:
    using NodeA = IgcPqNode<IgcCacheable, IgcWorkCmp, IgcCacheableA_d>;
    using NodeB = IgcDqNode<IgcCacheable, IgcWorkCmp, IgcCacheableB_d>;
    enum DoneState : uint8_t { Waiting = 0, Running = 1, Done = 2 };
    using StateLockMulti = IgcMulti_Static<IgcMutexNestable_Static, 50>;

    // Holds a state lock. While any thread holds one through a locker, an
    // allocation report on that thread only marks a purge as wanted; the
    // outermost locker runs it right after its release (a purging thread
    // may need the very pooled lock this thread holds).
    class StateLocker {
    public:
        explicit StateLocker(IgcCacheable const& c) noexcept;
        ~StateLocker();
        StateLocker(StateLocker const&) = delete;
        StateLocker& operator=(StateLocker const&) = delete;
        // Early release; the destructor then does nothing.
        void unlock();

    private:
        IgcMutex_Static__ const* m_;
    };

    // Holds a state lock without running a wanted purge at its release (the
    // purger, which holds its own locks meanwhile); it counts as held for
    // IgcCache::InStateLock all the same.
    class StateHold {
    public:
        explicit StateHold(IgcCacheable const& c) noexcept;
        ~StateHold();
        StateHold(StateHold const&) = delete;
        StateHold& operator=(StateHold const&) = delete;

    private:
        IgcMutex_Static__ const* m_;
    };

    IgcCacheable();
    ~IgcCacheable() override;

    // Off both purge queues, releasing the queues' soft reference.
    void destroy() override;

    // Shuts the lock-free sticks and last unsticks out for as long as it
    // lives; made and ended with the object's state lock held. While it is
    // up the count neither rises nor reaches 0, so a decision taken from it
    // stands.
    class StickGate {
    public:
        explicit StickGate(IgcCacheable const& c) noexcept;
        ~StickGate() { open(); }
        StickGate(StickGate const&) = delete;
        StickGate& operator=(StickGate const&) = delete;
        // Early end, before the state lock is let go; the destructor then
        // does nothing.
        void open() noexcept
        {
            if (c_ != nullptr)
                c_->stickWord_.fetch_sub(StickGateOne_, std::memory_order_release);
            c_ = nullptr;
        }

    private:
        IgcCacheable const* c_;
    };

    // ---- the subclass hooks, in slot order after drop_
    virtual void purgeSync_() = 0;
    virtual bool hasPurgeableMem() const { return true; }
    // Sets X_makeSync when the result was produced now; the default cannot.
    virtual void makeSync_() { X_makeSync = 0; }
    // purgeSync_, the completion report, then the pending mark cleared.
    virtual void purgeAsync_();
    virtual double defaultReuseProbability() const { return 0.5; }
    // What the result is, apart from where it lives: the same for a result
    // made again after a purge; 0 when it has no such identity.
    virtual uint64_t onePassKey() const noexcept { return 0; }
    virtual IgcPri purgeRunPri() const { return IgcPri(); }
    virtual int workHash_() const { return -1; }
    // Holds a soft reference until the purge completes (postPurgeCompleted).
    virtual void purgeAsync();
    virtual bool tryMakeSync_();
    // After the last unstick, outside the state lock; the default does nothing.
    virtual void unstuck_() {}

    // ---- plain cached objects
    // Done, purge priority 3.5, onto the purge queues. The argument is unused.
    void isDone(bool = true);
    // Marks the history as seen; true when the result was done before.
    bool beenDone();
    // The object's accounting allocator over `base` (the engine heap when
    // null), made on the first call; later calls ignore `base`.
    IgcSmartPointer<IgcAllocator> allocator(IgcAllocator* base = nullptr);

    // ---- sticking
    // 1 when the result is available (done, or produced at once) and now
    // stuck; 0 otherwise. Counts hits and misses.
    int X_stick(IgcPri pri, double reuseProbability);
    void X_unstick();
    bool test_isSticky() const;

    // ---- priorities
    // The priority the last touch gave, also one that only raised the
    // queued key (see queuedMirror_).
    IgcPri purgePri() const noexcept
    {
        uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
        return MirrorOffQueues_(m) ? purgePri_.get() : MirrorPri_(m);
    }
    // Faded to the purger's fade clock, then restamped (queue lock held).
    IgcPri L_purgePri() const;
    void L_purgePri(IgcPri p) noexcept
    {
        purgePri_ = p;
        L_syncMirror_();
    }
    IgcPri calcPurgePri() const { return calcPurgePri(wantPri_, wantPri_, purgePri_); }
    // The mix of an older and a newer priority by the reuse probability r:
    // current > newer gives (1 - r) newer + r older, else the lower keeps.
    IgcPri calcPurgePri(IgcPri older, IgcPri newer, IgcPri current) const;
    // Fades by n fade steps (clamped at 0) and restamps (queue lock held).
    void L_priFadePurge(unsigned n) const;
    void resetAgePurge() const;
    unsigned L_agePurge() const;
    IgcPri wantPri() const noexcept { return wantPri_; }
    IgcPri runPri() const noexcept { return runPri_; }
    IgcPri usePri() const noexcept { return usePri_; }
    int reuseProbability() const noexcept { return reuseProbability_.load(std::memory_order_relaxed); }

    // ---- purge queues
    void X_addPurgeQ() { X_addPurgeQ(purgePri_); }
    void X_addPurgeQ(IgcPri p) { X_addTouchPurgeQ(p, true); }
    // Sets the purge priority and repositions the object; `add` says whether
    // an object not yet queued goes in.
    void X_addTouchPurgeQ(IgcPri p, bool add);
    // The same with the queue lock held, for callers that test membership
    // and change it in one take of the lock.
    void L_addTouchPurgeQ(IgcPri p, bool add);
    // Back on its queue also when released (still cached): for a purge
    // that took it off and then found it stuck.
    void X_requeueCached(IgcPri p);
    bool L_isOnPurgeQ() const noexcept { return NodeA::isInHeap(); }
    // The same without the queue lock: what it was at one instant.
    bool X_isOnPurgeQ() const noexcept { return queuedA_.load(std::memory_order_relaxed) != 0; }
    // Off both queues (queue lock held); the queue's reference stays with
    // the caller. True when it was queued.
    bool L_detachPurgeQ();
    void L_detachPurgeQA();
    void L_detachPurgeQB();

    // ---- done state (state lock held)
    bool L_isDone() const noexcept { return L_state() == Done; }
    bool L_isRunning() const noexcept { return L_state() == Running; }
    bool L_isWaiting() const noexcept { return L_state() == Waiting; }
    DoneState L_state() const noexcept { return L_state_.load(std::memory_order_acquire); }
    // Entering Done also records "done at least once" in the history.
    void L_state(DoneState s) noexcept
    {
        L_state_.store(s, std::memory_order_release);
        if (s == Done)
            beenDone_ = 2;
        L_syncStateWord_();
        if (s == Running && OnePassTrimSeen_.load(std::memory_order_relaxed) != 0)
            X_onePassAskedAgain_();
    }
    // The done state, whether a failure is recorded and whether the result
    // was done before, as they were at one instant, without the state lock.
    DoneState X_stateNow() const noexcept { return static_cast<DoneState>(stateWord_.load(std::memory_order_acquire) & 3); }
    DoneState X_stateNow(bool& failed) const noexcept
    {
        uint8_t const w = stateWord_.load(std::memory_order_acquire);
        failed = (w & WordFailed_) != 0;
        return static_cast<DoneState>(w & 3);
    }
    bool X_failedNow() const noexcept { return (stateWord_.load(std::memory_order_acquire) & WordFailed_) != 0; }

    // The purge finished: Waiting, reuse 0, speculative and foreground bits
    // cleared (history stays "done before"), the purgeAsync reference
    // released, and another purge when memory is still over the limit.
    void postPurgeCompleted();
    // The same with the purger's queue lock held by the caller.
    void L_postPurgeCompleted();

    IgcMutexNestable_Static& stateLock() const noexcept { return *stateLock_; }
    int stickyCount() const noexcept { return static_cast<int>(stickWord_.load(std::memory_order_acquire) >> StickShift_); }
    bool madeAtSpecPri() const noexcept { return madeAtSpecPri_.load(std::memory_order_relaxed) != 0; }
    bool usedAtNonSpecPri() const noexcept { return usedAtNonSpecPri_.load(std::memory_order_relaxed) != 0; }
    // 0 never done, 1 seen by beenDone, 2 done at least once.
    int doneHistory() const noexcept { return beenDone_; }

    // ---- one-pass use
    // A result only a save wanted is read once: released, it goes before
    // anything else the cache holds, and beyond a small allowance it goes at
    // once. Any other use (a view, a sticker, another consumer) keeps the
    // cache's usual rules for it for good.
    bool onePass() const noexcept { return onePass_.load(std::memory_order_relaxed) != 0 && !keepUse(); }
    bool keepUse() const noexcept { return keepUse_.load(std::memory_order_relaxed) != 0; }
    void markOnePass(bool on) noexcept { onePass_.store(on ? 1 : 0, std::memory_order_relaxed); }
    void markKeepUse() noexcept { keepUse_.store(1, std::memory_order_relaxed); }
    // A consumer that reads each supplier once and is then done with it (a
    // save's root): what only such consumers read, and one of them has
    // marked spent, is purged at its release instead of being listed.
    bool onePassRoot() const noexcept { return onePassRoot_.load(std::memory_order_relaxed) != 0; }
    void markOnePassRoot() noexcept { onePassRoot_.store(1, std::memory_order_relaxed); }
    // Some consumer other than a one-pass root read it (a neighbour): for
    // good, it waits on the list where its neighbours may find it again.
    bool readByOther() const noexcept { return readByOther_.load(std::memory_order_relaxed) != 0; }
    void markReadByOther() noexcept { readByOther_.store(1, std::memory_order_relaxed); }
    // A one-pass root consumed it and nothing it still has to do needs it.
    void markOnePassSpent() noexcept { onePassSpent_.store(1, std::memory_order_relaxed); }
    // Made for the one consumer that asked (an assembly of its own area):
    // once released nothing is likely to ask for it again, so a one-pass
    // one is purged then instead of waiting on the list.
    void markOnePassSingleUse() noexcept { onePassSingleUse_.store(1, std::memory_order_relaxed); }
    bool onePassSingleUse() const noexcept { return onePassSingleUse_.load(std::memory_order_relaxed) != 0; }
    bool onePassAtOnce() const noexcept
    {
        return (onePassSingleUse() ||
                (onePassSpent_.load(std::memory_order_relaxed) != 0 && !readByOther())) &&
               onePass();
    }
    // Told after a release that left the result cached holding `bytes` (of
    // its own: what another result also holds is that one's to count): a
    // one-pass result goes to the purger's one-pass list with them.
    void X_releasedCached(int64_t bytes);
    // Under the state lock of a purge: true (and the purge to balk) when the
    // one-pass list started it and the result has a holder again.
    bool L_onePassPurgeBalks() noexcept { return onePassPurge_.exchange(0, std::memory_order_relaxed) != 0 && !isDead(); }

    static void Test_SpecPurgeThrottleFactor(double f) noexcept { SpecPurgeThrottleFactor_ = f; }
    static double Test_SpecPurgeThrottleFactor() noexcept { return SpecPurgeThrottleFactor_; }

    static StateLockMulti StateLockMulti_;
    // How much less than its own worth speculative work may evict (purger).
    static double SpecPurgeThrottleFactor_;
    // Set once the one-pass trim has purged a result with a key.
    static std::atomic<uint8_t> OnePassTrimSeen_;
    // Set while a purge the purger started has not completed.
    static std::atomic<int> L_purgePending;

protected:
    friend class IgcPurger_Static;
    friend class IgcPriRank;
    friend struct IgcWorkCmp;

    // `released`: a released result goes in too.
    void L_addTouchPurgeQ_(IgcPri p, bool add, bool released);

    IgcMutexNestable_Static* stateLock_;
    IgcSmartPointer<IgcCacheableAllocator> allocator_;
    IgcSmartPointer<IgcException> exception_L;
    // The word X_stateNow reads: rewritten (state lock held) after every
    // change of the done state, the failure or the done history.
    static constexpr uint8_t WordFailed_ = 4;
    static constexpr uint8_t WordDoneBefore_ = 8;
    std::atomic<uint8_t> stateWord_{0};
    void L_syncStateWord_() noexcept
    {
        // Against a run's end that changes the state bits alone.
        uint8_t const rest = static_cast<uint8_t>((exception_L.isNull() ? 0 : WordFailed_) |
                                                  (beenDone_ == 2 ? WordDoneBefore_ : 0));
        uint8_t w = stateWord_.load(std::memory_order_relaxed);
        DoneState s;
        do
            s = L_state();
        while (!stateWord_.compare_exchange_weak(w, static_cast<uint8_t>(s | rest), std::memory_order_release,
                                                 std::memory_order_relaxed));
        // The release publishes what was made before Done shows.
        bool const done = (stickWord_.load(std::memory_order_relaxed) & StickDone_) != 0;
        if (s == Done && !done)
            stickWord_.fetch_or(StickDone_, std::memory_order_release);
        else if (s != Done && done)
            stickWord_.fetch_and(~StickDone_, std::memory_order_acq_rel);
    }
    // A run's end, Running to Waiting, without the state lock: what decides
    // from Running under the lock (a purge, a teardown) keeps a result whose
    // run it sees going on, and sees the run over once it is. False when the
    // state was not Running (the lock decides then).
    bool X_runEndsWaiting_() noexcept
    {
        DoneState from = Running;
        if (!L_state_.compare_exchange_strong(from, Waiting, std::memory_order_acq_rel, std::memory_order_relaxed))
            return false;
        uint8_t w = stateWord_.load(std::memory_order_relaxed);
        while (!stateWord_.compare_exchange_weak(w, static_cast<uint8_t>((w & ~3) | L_state()),
                                                 std::memory_order_release, std::memory_order_relaxed)) {
        }
        return true;
    }
    // What a purge's end resets of the object's use (state lock held):
    // reuse 0, the speculative and foreground bits cleared.
    void L_forgetUse() noexcept
    {
        reuseProbability_.store(0, std::memory_order_relaxed);
        madeAtSpecPri_ = 0;
        usedAtNonSpecPri_ = 0;
    }
    // A run's start, Waiting to Running, without the state lock: the word is
    // marked busy meanwhile, so what decides from Running behind a stick
    // gate (a purge, a teardown) sees the run begun, or the gate came first
    // and the start waits for the state lock. Already Running (a serial
    // node's next run) nothing changes. False when a gate is up, the word
    // busy or the state Done (the lock decides then).
    bool X_runStarts_() noexcept
    {
        if (L_state_.load(std::memory_order_acquire) != Running) {
            uint32_t w = stickWord_.load(std::memory_order_relaxed);
            if ((w & (StickGates_ | StickBusy_)) != 0 ||
                !stickWord_.compare_exchange_strong(w, w | StickBusy_, std::memory_order_acquire,
                                                    std::memory_order_relaxed))
                return false;
            DoneState from = Waiting;
            bool const started =
                L_state_.compare_exchange_strong(from, Running, std::memory_order_acq_rel, std::memory_order_relaxed);
            if (started) {
                uint8_t s = stateWord_.load(std::memory_order_relaxed);
                while (!stateWord_.compare_exchange_weak(s, static_cast<uint8_t>((s & ~3) | Running),
                                                         std::memory_order_release, std::memory_order_relaxed)) {
                }
            }
            stickWord_.fetch_and(~StickBusy_, std::memory_order_release);
            if (!started)
                return false;
        }
        if (OnePassTrimSeen_.load(std::memory_order_relaxed) != 0)
            X_onePassAskedAgain_();
        return true;
    }
    // The stick word: done, busy (a last unstick's bookkeeping), the gates
    // up (StickGateOne_ each) and the sticky count (StickOne_ each).
    static constexpr uint32_t StickDone_ = 1;
    static constexpr uint32_t StickBusy_ = 2;
    static constexpr uint32_t StickGateOne_ = 4;
    static constexpr uint32_t StickGates_ = 0xFC;
    static constexpr int StickShift_ = 8;
    static constexpr uint32_t StickOne_ = 1u << StickShift_;
    mutable std::atomic<uint32_t> stickWord_{0};
    // One unstick in the stick word; the last one reads and resets the
    // stick bookkeeping (the purge priority to queue it with, p, and
    // whether a balked purge left it off the queues). `gatesToo`: a gate
    // up does not send it to the state lock (it is held).
    enum UnstickStep { UnstickNone, UnstickNotLast, UnstickLast, UnstickAfterGate };
    UnstickStep X_unstickWord_(bool gatesToo, IgcPri& p, bool& requeue, bool& kept);
    // The stick bookkeeping of a stick that succeeded on a result not made
    // now, and its statistics.
    void X_stuckDone_(IgcPri pri, double reuseProbability, bool fg);
    // Work objects make no result at once (tryMakeSync_): a stick of one
    // that is not done fails without the state lock.
    bool neverMakesSync_ = false;
    // purgeAsync only sends a message, whose handler decides whether the
    // purge goes ahead (work nodes).
    bool purgedByMessage_ = false;
    // Purge and stick priorities are written under their locks but read
    // (for instance by a finalize step) without them.
    mutable IgcPriRelaxed purgePri_;
    IgcPriRelaxed wantPri_;
    IgcPriRelaxed usePri_;
    IgcPriRelaxed runPri_;
    mutable unsigned int stampPurge_ = 0;
    // The queued purge priority and its fade stamp in one word, for a touch
    // that would change neither to see so without the queue lock; a result
    // off the queues carries the lowest priority and a stamp the clock has
    // passed. Written with the queue lock held whenever either changes, but
    // for a touch that only raises the key (a priority not lower, a stamp
    // not older: never purged sooner): that one changes this word alone, by
    // exchange, and heap A keeps the older key it was placed by, which is
    // never above this one. Whoever takes a shard's top, or the result off
    // the queues, brings the key up first (L_foldRaise_); a touch under the
    // lock writes both.
    static constexpr uint64_t OffQueuesMirror_ = uint64_t{0x80000000u} << 32;
    mutable std::atomic<uint64_t> queuedMirror_{OffQueuesMirror_ | 0xFFFFFFFFu};
    static bool MirrorOffQueues_(uint64_t m) noexcept { return (m >> 32) == (OffQueuesMirror_ >> 32); }
    static IgcPri MirrorPri_(uint64_t m) noexcept
    {
        return IgcPri(IgcFixedPoint<28>::Raw(static_cast<int32_t>(static_cast<uint32_t>(m >> 32))));
    }
    static uint64_t MirrorOf_(IgcPri p, unsigned stamp) noexcept
    {
        return uint64_t{static_cast<uint32_t>(p.raw())} << 32 | stamp;
    }
    // The key heap A holds the result by, as a mirror word (queue lock held).
    uint64_t L_keyWord_() const noexcept { return MirrorOf_(purgePri_.get(), stampPurge_); }
    // Raises the queued key from the word m to p, stamped now, without the
    // queue lock: false when p is lower, list B would place it anew (its run
    // priority changed), or the word is no longer m.
    bool X_raiseQueued_(uint64_t m, IgcPri p) noexcept { return X_raiseQueued_(m, p, runPri_.raw()); }
    // The same for a run priority about to become `run`.
    bool X_raiseQueued_(uint64_t m, IgcPri p, int32_t run) noexcept;
    // A raise seen only in the word taken into the heap's key (queue lock
    // held); true when the key changed, which may move it down.
    bool L_foldRaise_() const noexcept;
    // The same, and moved down where the raise breaks the heap's order.
    void L_keyUpToDate_();
    // On heap A, for a test without the queue lock (written with it held).
    mutable std::atomic<uint8_t> queuedA_{0};
    // The run priority list B last placed it by, and whether it waits on
    // the incoming list, which is sorted by the run priorities the results
    // have when B is next consulted (both written with the queue lock held).
    std::atomic<int32_t> queuedRunPri_{0};
    std::atomic<uint8_t> inIncomingB_{0};
    // List B holds it where run priority `run` places it: incoming, or
    // sorted by that run priority.
    bool X_placedInB_(int32_t run) const noexcept
    {
        return inIncomingB_.load(std::memory_order_relaxed) != 0 || queuedRunPri_.load(std::memory_order_relaxed) == run;
    }
    void L_syncMirror_() const noexcept;
    // A touch with p would leave the queues as they are (queue lock held).
    bool L_touchChangesNothing_(IgcPri p) const;
    std::atomic<int16_t> reuseProbability_{5000};
    // Changed under the state lock, but for a run's start and end
    // (X_runStarts_, X_runEndsWaiting_).
    std::atomic<DoneState> L_state_{Waiting};
    mutable uint8_t L_priFracPurge = 0;
    // Read and written from any thread.
    std::atomic<uint8_t> X_finalizePri{0};
    int X_makeSync = 0;
    // In a byte of their own: other fields change under other locks.
    uint8_t beenDone_ : 2 = 0;
    // Read by lock-free sticks: words of their own. Set done speculatively
    // before the result shows done, cleared by a purge.
    std::atomic<uint8_t> madeAtSpecPri_{0};
    std::atomic<uint8_t> usedAtNonSpecPri_{0};
    std::atomic<uint8_t> onePass_{0};
    std::atomic<uint8_t> keepUse_{0};
    // Its listing on the purger's one-pass list: none, being made (by the
    // release that claimed it), or made (its bytes counted there). Ended,
    // and the bytes taken off, by whoever changes it from listed to none.
    // One word with the bytes a made listing counted (from bit 8), so that
    // who ends it takes off what it counted.
    static constexpr uint64_t OnePassOff_ = 0;
    static constexpr uint64_t OnePassListing_ = 1;
    static constexpr uint64_t OnePassListed_ = 2;
    static constexpr uint64_t OnePassStateMask_ = 0xFF;
    std::atomic<uint64_t> onePassListed_{OnePassOff_};
    uint64_t onePassState_() const noexcept { return onePassListed_.load(std::memory_order_relaxed) & OnePassStateMask_; }
    // Ends a made listing: true when this call ended it.
    bool X_onePassUncount_() noexcept;
    // Taken up again: the listing ended, the priority from before it back;
    // false when it was not listed.
    bool X_onePassTakenUp_();
    // A purge the one-pass list started: it balks at a result taken up
    // again since (one step with the purge, under the state lock).
    std::atomic<uint8_t> onePassPurge_{0};
    std::atomic<uint8_t> onePassRoot_{0};
    std::atomic<uint8_t> readByOther_{0};
    std::atomic<uint8_t> onePassSpent_{0};
    std::atomic<uint8_t> onePassSingleUse_{0};
    // Left off the purge queues by a purge that balked (stuck, or a run
    // pending): the last unstick or the run's end queues it again, also
    // when it is released.
    std::atomic<uint8_t> purgeKept_{0};
    // Purged once while still wanted.
    std::atomic<uint8_t> purgedWanted_{0};
    // A run of what the one-pass trim purged (by its address) tells the
    // purger that the allowance was too small.
    void X_onePassAskedAgain_() const noexcept;
    // The purge priority the result had when listed, given back when it is
    // taken up again.
    IgcPriRelaxed onePassPri_;
    // Its links, bytes and order number on the one-pass list (under its
    // purge queue shard's lock). Linked also after its listing ended, until
    // the trim or the next listing meets it (the list's reference with it).
    IgcCacheable* onePassNext_ = nullptr;
    IgcCacheable* onePassPrev_ = nullptr;
    int64_t onePassEntryBytes_ = 0;
    uint64_t onePassSeq_ = 0;
    std::atomic<uint8_t> onePassLinked_{0};
};

// A consumer's hold on a result: while stuck, the result is not purged.
class IgcSticker {
public:
    IgcSticker() noexcept = default;
    ~IgcSticker() { unstick(); }
    IgcSticker(IgcSticker const&) = delete;
    IgcSticker& operator=(IgcSticker const&) = delete;

    // Lets go of what was held, holds c and sticks it with its default
    // reuse probability (or the one given); returns and keeps the result.
    int stick(IgcCacheable* c, IgcPri pri);
    int stick(IgcCacheable* c, IgcPri pri, double reuseProbability);
    void unstick();

    int sticky() const noexcept { return sticky_; }
    IgcCacheable* cacheable() const noexcept { return c_; }

private:
    int sticky_ = 0;
    IgcCacheable* c_ = nullptr;  // holds a soft reference
};
