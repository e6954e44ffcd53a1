#include "IgcWork/IgcCacheable.h"

#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWorkLink_.h"
#include "Igc/IgcSpinHold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

constinit IgcCacheable::StateLockMulti IgcCacheable::StateLockMulti_;
double IgcCacheable::SpecPurgeThrottleFactor_ = 0.1;
std::atomic<int> IgcCacheable::L_purgePending{0};

namespace {
thread_local int StateDepth_ = 0;
thread_local int StateHoldDepth_ = 0;
thread_local bool PurgeWanted_ = false;

int32_t ClampRaw(double v) noexcept
{
    constexpr double Lo = std::numeric_limits<int32_t>::min();
    constexpr double Hi = std::numeric_limits<int32_t>::max();
    if (!(v >= Lo))
        return std::numeric_limits<int32_t>::min();
    if (v > Hi)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);  // truncation toward zero
}

IgcPri FromRaw(int32_t r) noexcept { return IgcPri(IgcFixedPoint<28>::Raw(r)); }
}  // namespace

// ---- state locker and the deferred purge

IgcCacheable::StateLocker::StateLocker(IgcCacheable const& c) noexcept : m_(c.stateLock_)
{
    m_->lock();
    ++StateDepth_;
}

IgcCacheable::StateLocker::~StateLocker() { unlock(); }

void IgcCacheable::StateLocker::unlock()
{
    if (m_ == nullptr)
        return;
    m_->unlock();
    m_ = nullptr;
    --StateDepth_;
    if (StateDepth_ == 0 && PurgeWanted_)
        IgcCache::RunWantedPurge();
}

IgcCacheable::StateHold::StateHold(IgcCacheable const& c) noexcept : m_(c.stateLock_)
{
    m_->lock();
    ++StateHoldDepth_;
}

IgcCacheable::StateHold::~StateHold()
{
    --StateHoldDepth_;
    m_->unlock();
}

bool IgcCache::InStateLock() noexcept
{
    // Counted by the holders: asking the pooled locks who holds them reads
    // a line of each, which their takers on other cores then fetch back.
    return StateDepth_ > 0 || StateHoldDepth_ > 0;
}

void IgcCache::RunWantedPurge()
{
    if (!PurgeWanted_ || InStateLock())
        return;
    PurgeWanted_ = false;
    IgcPurger_Static& p = ThePurger();
    if (p.overLimit())
        p.wakeOrPurge();
}

void IgcWorkLink_::MarkPurgeWanted() noexcept { PurgeWanted_ = true; }

// ---- comparators

int IgcWorkCmp::operator()(NodeA const& a, NodeA const& b) const
{
    IgcCacheable const& x = a.element();
    IgcCacheable const& y = b.element();
    IgcPri const px = x.L_purgePri();
    IgcPri const py = y.L_purgePri();
    if (px != py)
        return px < py;
    return x.L_priFracPurge <= y.L_priFracPurge;
}

int IgcWorkCmp::operator()(NodeB const& a, NodeB const& b) const
{
    return a.element().purgeRunPri() < b.element().purgeRunPri();
}

int IgcWorkCmp::RunOrder(IgcCacheable const& a, IgcCacheable const& b)
{
    IgcPri const wa = a.wantPri_, wb = b.wantPri_;
    if (wa != wb)
        return wa > wb;
    return a.runPri_.get() > b.runPri_.get();
}

// ---- life

IgcCacheable::IgcCacheable() : stateLock_(&StateLockMulti_.getOne()) {}

IgcCacheable::~IgcCacheable() = default;

void IgcCacheable::destroy()
{
    IgcPurger_Static& p = ThePurger();
    bool queued = false;
    // Seen off the queues without the lock: it was off at that instant.
    if (X_isOnPurgeQ()) {
        IgcLocker<IgcMutex_Static__> hold(p.queueLock(this));
        queued = L_detachPurgeQ();
    }
    if (queued)
        delSoftRef();
    // Nor does the one-pass list hold it (nor what it holds) past its end.
    if (onePassState_() != OnePassOff_ ||
        onePassLinked_.load(std::memory_order_relaxed) != 0)
        p.onePassRemove(this);
}

std::atomic<uint8_t> IgcCacheable::OnePassTrimSeen_{0};

void IgcCacheable::X_onePassAskedAgain_() const noexcept
{
    if (uint64_t const key = onePassKey(); key != 0)
        ThePurger().onePassRunning(key);
}

void IgcCacheable::purgeAsync_()
{
    onePassPurge_.store(0, std::memory_order_relaxed);
    purgeSync_();
    postPurgeCompleted();
    L_purgePending.store(0, std::memory_order_relaxed);
}

void IgcCacheable::purgeAsync()
{
    addSoftRef();
    purgeAsync_();
}

bool IgcCacheable::tryMakeSync_()
{
    X_makeSync = 1;
    makeSync_();
    if (X_makeSync != 0)
        L_state(Done);
    return X_makeSync != 0;
}

void IgcCacheable::isDone(bool)
{
    IgcPri const p = FromRaw(IgcPri::Half().raw() + 0x30000000);
    {
        StateLocker hold(*this);
        L_state(Done);
    }
    X_addPurgeQ(p);
}

bool IgcCacheable::beenDone()
{
    StateLocker hold(*this);
    if (beenDone_ == 0)
        beenDone_ = 1;
    return beenDone_ == 2;
}

IgcSmartPointer<IgcAllocator> IgcCacheable::allocator(IgcAllocator* base)
{
    StateLocker hold(*this);
    if (allocator_.isNull())
        allocator_ = new IgcCacheableAllocator(base);
    return IgcSmartPointer<IgcAllocator>(allocator_.get());
}

// ---- sticking

namespace {
// The larger of the word and r (a reuse probability in 1/10000), in one step
// against other sticks.
void RaiseReuse(std::atomic<int16_t>& word, double r) noexcept
{
    int16_t const v = static_cast<int16_t>(std::min(r, 32767.0));
    int16_t cur = word.load(std::memory_order_relaxed);
    while (r > cur && !word.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
}
}  // namespace

void IgcCacheable::X_stuckDone_(IgcPri pri, double reuseProbability, bool fg)
{
    bool specPaidOff = false;
    if (fg) {
        usedAtNonSpecPri_.store(1, std::memory_order_relaxed);
        specPaidOff = madeAtSpecPri_.load(std::memory_order_relaxed) != 0;
    }
    usePri_.raiseTo(pri);
    RaiseReuse(reuseProbability_, std::trunc(reuseProbability * 10000.0));
    // Taken up again from the one-pass list: off it, with the purge
    // priority it had before, until its next release lists it anew.
    if (onePassState_() == OnePassListed_)
        X_onePassTakenUp_();
    // Statistics after the state lock: no two of these locks together.
    IgcCache::Count(fg ? IgcCache::FgHits : IgcCache::SpecHits);
    if (specPaidOff)
        IgcWorkLink_::SpecPaidOff();
}

IgcCacheable::StickGate::StickGate(IgcCacheable const& c) noexcept : c_(&c)
{
    // Up first, so that no last unstick starts; then past one under way.
    uint32_t w = c.stickWord_.fetch_add(StickGateOne_, std::memory_order_acq_rel) + StickGateOne_;
    for (int round = 0; (w & StickBusy_) != 0; w = c.stickWord_.load(std::memory_order_acquire))
        IgcSpinWait(round++);
}

int IgcCacheable::X_stick(IgcPri pri, double reuseProbability)
{
    bool const fg = IgcPriRank::RankOf(pri) > 1;
    // Done and no gate up: the count rises in its word alone. The acquire
    // pairs with the release that showed it done, after it was made.
    uint32_t w = stickWord_.load(std::memory_order_acquire);
    for (int round = 0; (w & (StickDone_ | StickGates_)) == StickDone_;) {
        if ((w & StickBusy_) != 0) {
            IgcSpinWait(round++);
            w = stickWord_.load(std::memory_order_acquire);
        } else if (stickWord_.compare_exchange_weak(w, w + StickOne_, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
            X_stuckDone_(pri, reuseProbability, fg);
            return 1;
        }
    }
    if (neverMakesSync_) {
        // Not done, and nothing makes it at once: the locked test fails too.
        uint8_t const sw = stateWord_.load(std::memory_order_acquire);
        if ((sw & 3) != Done) {
            if ((sw & WordDoneBefore_) != 0)
                IgcCache::Count(fg ? IgcCache::FgMisses : IgcCache::SpecMisses);
            return 0;
        }
    }
    bool available;
    bool madeNow = false;
    bool doneBefore;
    {
        StateLocker hold(*this);
        doneBefore = beenDone_ == 2;
        available = L_isDone();
        if (!available) {
            available = tryMakeSync_();
            madeNow = available;
        }
        if (available) {
            // After a last unstick under way, as after its lock.
            w = stickWord_.load(std::memory_order_acquire);
            for (int round = 0;;) {
                if ((w & StickBusy_) != 0) {
                    IgcSpinWait(round++);
                    w = stickWord_.load(std::memory_order_acquire);
                } else if (stickWord_.compare_exchange_weak(w, w + StickOne_, std::memory_order_acq_rel,
                                                            std::memory_order_acquire)) {
                    break;
                }
            }
            if (madeNow) {
                usePri_.raiseTo(pri);
                RaiseReuse(reuseProbability_, std::trunc(reuseProbability * 10000.0));
            }
        }
    }
    if (available && !madeNow) {
        X_stuckDone_(pri, reuseProbability, fg);
        return 1;
    }
    if (available && onePassState_() == OnePassListed_)
        X_onePassTakenUp_();
    if (!available && doneBefore)
        IgcCache::Count(fg ? IgcCache::FgMisses : IgcCache::SpecMisses);
    return available ? 1 : 0;
}

IgcCacheable::UnstickStep IgcCacheable::X_unstickWord_(bool gatesToo, IgcPri& p, bool& requeue, bool& kept)
{
    uint32_t w = stickWord_.load(std::memory_order_acquire);
    int purgeable = -1;  // asked once, before the word is busy: it may lock
    for (int round = 0;;) {
        uint32_t const n = w >> StickShift_;
        if (n == 0)
            return UnstickNone;  // an unstick without a stick changes nothing
        if (n >= 2) {
            // Not the last: nothing waits on it.
            if (stickWord_.compare_exchange_weak(w, w - StickOne_, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                return UnstickNotLast;
            continue;
        }
        if (!gatesToo && (w & StickGates_) != 0)
            return UnstickAfterGate;  // a decision under the state lock: after it
        if ((w & StickBusy_) != 0) {
            IgcSpinWait(round++);
            w = stickWord_.load(std::memory_order_acquire);
            continue;
        }
        if (purgeable < 0)
            purgeable = hasPurgeableMem() ? 1 : 0;
        if (stickWord_.compare_exchange_weak(w, (w - StickOne_) | StickBusy_, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            break;
    }
    // The last, and busy: no stick and no gate until the bookkeeping is read
    // and reset, as under the state lock.
    kept = purgeKept_.load(std::memory_order_relaxed) != 0 && purgeKept_.exchange(0, std::memory_order_relaxed) != 0;
    if (purgeable != 0) {
        p = purgePri();
        IgcPri const want = wantPri_;
        IgcPri const use = usePri_;
        if (use > want) {
            p = calcPurgePri(use, want, calcPurgePri(want, use, p));
            usePri_ = IgcPri();
        }
        requeue = true;
    }
    stickWord_.fetch_and(~StickBusy_, std::memory_order_release);
    return UnstickLast;
}

void IgcCacheable::X_unstick()
{
    bool requeue = false, kept = false;
    IgcPri p;
    UnstickStep step = X_unstickWord_(false, p, requeue, kept);
    if (step == UnstickAfterGate) {
        // Once the gate's holder lets go of the state lock; a gate this
        // thread holds itself does not stop it.
        StateLocker hold(*this);
        step = X_unstickWord_(true, p, requeue, kept);
    }
    if (step != UnstickLast)
        return;
    unstuck_();
    if (requeue && kept)
        X_requeueCached(p);
    else if (requeue)
        X_addTouchPurgeQ(p, true);
}

bool IgcCacheable::test_isSticky() const { return stickyCount() > 0; }

// ---- priorities

IgcPri IgcCacheable::calcPurgePri(IgcPri older, IgcPri newer, IgcPri current) const
{
    if (current > newer) {
        double const r = reuseProbability() * 0.0001;
        return FromRaw(ClampRaw((1.0 - r) * newer.raw() + r * older.raw()));
    }
    return newer < older ? current : newer;
}

namespace {
// p faded by n fade steps, clamped at 0; carry holds the residue.
IgcPri Faded(IgcPri p, unsigned n, unsigned char& carry) noexcept
{
    int64_t const amount64 = int64_t{ThePurger().fadeStep()} * int64_t{n};
    int32_t const amount = static_cast<int32_t>(std::clamp<int64_t>(
        amount64, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    p.precisionFade__(IgcFixedPoint<8>::Raw(amount), carry);
    return p.raw() < 0 ? IgcPri() : p;
}
}  // namespace

void IgcCacheable::L_priFadePurge(unsigned n) const
{
    purgePri_ = Faded(purgePri_, n, L_priFracPurge);
    stampPurge_ = ThePurger().fadeClock();
    L_syncMirror_();
}

IgcPri IgcCacheable::L_purgePri() const
{
    unsigned const clock = ThePurger().fadeClock();
    if (clock == stampPurge_)
        return purgePri_;
    if (!NodeA::isInHeap()) {
        L_priFadePurge(clock - stampPurge_);
        return purgePri_;
    }
    // The same key brought to the clock: a raise only the word holds stays
    // there (the exchange fails), and is still not below it.
    uint64_t before = L_keyWord_();
    purgePri_ = Faded(purgePri_, clock - stampPurge_, L_priFracPurge);
    stampPurge_ = clock;
    queuedMirror_.compare_exchange_strong(before, L_keyWord_(), std::memory_order_relaxed, std::memory_order_relaxed);
    return purgePri_;
}

void IgcCacheable::resetAgePurge() const
{
    stampPurge_ = ThePurger().fadeClock();
    L_syncMirror_();
}

unsigned IgcCacheable::L_agePurge() const
{
    uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
    return ThePurger().fadeClock() - (MirrorOffQueues_(m) ? stampPurge_ : static_cast<uint32_t>(m));
}

// ---- purge queues

void IgcCacheable::L_syncMirror_() const noexcept
{
    bool const queued = NodeA::isInHeap();
    if (queuedA_.load(std::memory_order_relaxed) != (queued ? 1 : 0))
        queuedA_.store(queued ? 1 : 0, std::memory_order_relaxed);
    if (!queued) {
        queuedMirror_.store(OffQueuesMirror_ | uint32_t{ThePurger().R_now() - 1u}, std::memory_order_relaxed);
        return;
    }
    queuedMirror_.store(L_keyWord_(), std::memory_order_release);
}

bool IgcCacheable::X_raiseQueued_(uint64_t m, IgcPri p, int32_t run) noexcept
{
    if (MirrorOffQueues_(m) || p < MirrorPri_(m) || !X_placedInB_(run))
        return false;
    IgcPurger_Static& pg = ThePurger();
    // The fade clock first: no key is stamped past it, or a reading under
    // the lock would fade it by the whole wrapped difference.
    unsigned const now = pg.R_now();
    if (static_cast<int32_t>(now - static_cast<uint32_t>(m)) < 0)
        return false;
    pg.L_touchFadeClock(now);
    return queuedMirror_.compare_exchange_strong(m, MirrorOf_(p, now), std::memory_order_acq_rel,
                                                 std::memory_order_relaxed);
}

bool IgcCacheable::L_foldRaise_() const noexcept
{
    uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
    if (MirrorOffQueues_(m) || m == L_keyWord_())
        return false;
    // The residue stays, as under a touch with the lock.
    purgePri_ = MirrorPri_(m);
    stampPurge_ = static_cast<uint32_t>(m);
    return true;
}

void IgcCacheable::L_keyUpToDate_()
{
    // Raised: never above its children before, it may be now.
    if (L_foldRaise_())
        NodeA::siftDown(IgcWorkCmp());
}

bool IgcCacheable::L_touchChangesNothing_(IgcPri p) const
{
    // Queued, held on list B by the run priority it has now, and faded to
    // the clock the touch sets it is p with the residue it has: every faded
    // reading to come is the same with or without the touch.
    if (!NodeA::isInHeap() || !X_placedInB_(runPri_.raw()))
        return false;
    unsigned const clock = ThePurger().fadeClock();
    if (clock == stampPurge_) {
        if (purgePri_.get() != p)
            return false;
    } else {
        // Faded onto p by chance is rare but at the floor, where a fading
        // priority stays.
        if (p.raw() != 0)
            return false;
        unsigned char carry = L_priFracPurge;
        if (Faded(purgePri_, clock - stampPurge_, carry) != p || carry != L_priFracPurge)
            return false;
    }
    purgePri_ = p;
    stampPurge_ = clock;
    L_syncMirror_();
    return true;
}

void IgcCacheable::X_addTouchPurgeQ(IgcPri p, bool add)
{
    IgcPurger_Static& pg = ThePurger();
    // Most touches of a queued result give it the priority and stamp it has:
    // seen in one word between two equal readings of the clock, that state
    // held at one instant, when the touch would have changed nothing.
    unsigned const before = pg.R_now();
    uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(m) == before && static_cast<int32_t>(m >> 32) == p.raw() &&
        X_placedInB_(runPri_.raw()) && X_isOnPurgeQ() && pg.R_now() == before) {
        pg.L_touchFadeClock();
        return;
    }
    // Most of the rest only raise it (a use stamps it anew): heap A keeps it
    // where it stands, by a key not above the new one.
    if (X_raiseQueued_(m, p))
        return;
    IgcLocker<IgcMutex_Static__> hold(pg.queueLock(this));
    L_addTouchPurgeQ(p, add);
}

void IgcCacheable::X_requeueCached(IgcPri p)
{
    IgcLocker<IgcMutex_Static__> hold(ThePurger().queueLock(this));
    L_addTouchPurgeQ_(p, true, true);
}

void IgcCacheable::L_addTouchPurgeQ(IgcPri p, bool add) { L_addTouchPurgeQ_(p, add, false); }

void IgcCacheable::L_addTouchPurgeQ_(IgcPri p, bool add, bool released)
{
    IgcPurger_Static& pg = ThePurger();
    IgcPurger_Pq& q = pg.queues(this);
    pg.L_touchFadeClock();
    if (L_touchChangesNothing_(p))
        return;
    purgePri_ = p;
    // A new priority starts unfaded: it fades from this touch on.
    stampPurge_ = pg.fadeClock();
    IgcWorkCmp const cmp;
    if (NodeA::isInHeap()) {
        L_syncMirror_();
        // Moved only when the new priority breaks the order with its parent
        // or a child: a sift passes equal neighbours, and a touch that kept
        // its place among equals moved it to the top of them and back down,
        // rewriting every node on the way.
        NodeA& self = *this;
        auto before = [&](NodeA const& a, NodeA const& b) { return cmp(a, b) != 0 && cmp(b, a) == 0; };
        NodeA const* const up = NodeA::parent;
        if (up->parent != nullptr && before(self, *up))
            NodeA::siftUp(cmp);
        else if ((NodeA::left != nullptr && before(*NodeA::left, self)) ||
                 (NodeA::right != nullptr && before(*NodeA::right, self)))
            NodeA::siftDown(cmp);
        NodeB::remove();
        queuedRunPri_.store(runPri_.raw(), std::memory_order_relaxed);
        inIncomingB_.store(1, std::memory_order_relaxed);
        q.incomingB_.addTail(static_cast<NodeB*>(this));
        return;
    }
    if (!add || (isDead() && !released)) {
        L_syncMirror_();
        return;
    }
    if (q.emptyA()) {
        q.heapA_.right = static_cast<NodeA*>(this);
        NodeA::parent = &q.heapA_;
        NodeA::count = 1;
    } else {
        q.heapA_.right->add(this, cmp);
    }
    L_syncMirror_();
    queuedRunPri_.store(runPri_.raw(), std::memory_order_relaxed);
    inIncomingB_.store(1, std::memory_order_relaxed);
    q.incomingB_.addTail(static_cast<NodeB*>(this));
    addSoftRef();
}

bool IgcCacheable::L_detachPurgeQ()
{
    if (!NodeA::isInHeap())
        return false;
    // Off the queues the priority lives in the key alone.
    L_foldRaise_();
    L_detachPurgeQA();
    L_detachPurgeQB();
    L_syncMirror_();
    return true;
}

void IgcCacheable::L_detachPurgeQA()
{
    L_foldRaise_();
    NodeA::detach(IgcWorkCmp());
    L_syncMirror_();
}

void IgcCacheable::L_detachPurgeQB()
{
    NodeB::remove();
    inIncomingB_.store(0, std::memory_order_relaxed);
}

// ---- purge completion

void IgcCacheable::postPurgeCompleted()
{
    {
        StateLocker hold(*this);
        L_state_.store(Waiting, std::memory_order_release);
        L_syncStateWord_();
        L_forgetUse();
    }
    // The reference purgeAsync took; this may be the last one.
    delSoftRef();
    IgcPurger_Static& pg = ThePurger();
    if (pg.overLimit())
        pg.wakeOrPurge();
}

void IgcCacheable::L_postPurgeCompleted()
{
    {
        StateLocker hold(*this);
        L_state_.store(Waiting, std::memory_order_release);
        L_syncStateWord_();
        L_forgetUse();
    }
    delSoftRef();
    // The queue lock is held: a purge now would take the outer lock after
    // it. The next allocation report or step purges.
    IgcPurger_Static& pg = ThePurger();
    if (pg.overLimit() && pg.threadRunning())
        pg.wakeOrPurge();
}

// ---- one-pass use

void IgcCacheable::X_releasedCached(int64_t bytes)
{
    if (!onePass() || bytes <= 0)
        return;
    // Spent by its root and read by nobody else: nothing wants it back.
    if (onePassAtOnce() && onePassState_() == OnePassOff_ &&
        ThePurger().onePassPurgeAtOnce(this))
        return;
    uint64_t off = OnePassOff_;
    if (!onePassListed_.compare_exchange_strong(off, OnePassListing_, std::memory_order_relaxed))
        return;
    ThePurger().onePassAdd(this, bytes);
}

bool IgcCacheable::X_onePassUncount_() noexcept
{
    // Whoever ends the listing takes off the bytes it counted; the acquire
    // pairs with the listing's release, after its priority was kept.
    uint64_t w = onePassListed_.load(std::memory_order_relaxed);
    if ((w & OnePassStateMask_) != OnePassListed_ ||
        !onePassListed_.compare_exchange_strong(w, OnePassOff_, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    ThePurger().onePassUncount_(static_cast<int64_t>(w >> 8));
    return true;
}

bool IgcCacheable::X_onePassTakenUp_()
{
    // Off the list's count without its lock: the entry stays linked, with
    // the list's reference, until the trim meets it or a release lists it
    // anew; neither purges it, the one finding it no longer counted, the
    // other linking it as the newest.
    if (!X_onePassUncount_())
        return false;
    // Its priority from before the listing: above the listing's, heap A
    // keeps it where it stands.
    X_addTouchPurgeQ(onePassPri_, false);
    return true;
}

// ---- sticker

int IgcSticker::stick(IgcCacheable* c, IgcPri pri)
{
    return stick(c, pri, c == nullptr ? 0.0 : c->defaultReuseProbability());
}

int IgcSticker::stick(IgcCacheable* c, IgcPri pri, double reuseProbability)
{
    unstick();
    if (c == nullptr)
        return 0;
    // Held outside the graph (a view, a client): never a one-pass result.
    c->markKeepUse();
    c->addSoftRef();
    c_ = c;
    sticky_ = c->X_stick(pri, reuseProbability);
    return sticky_;
}

void IgcSticker::unstick()
{
    IgcCacheable* const c = c_;
    if (c == nullptr)
        return;
    if (sticky_ != 0)
        c->X_unstick();
    sticky_ = 0;
    c_ = nullptr;
    c->delSoftRef();
}
