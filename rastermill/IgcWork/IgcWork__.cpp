#include "IgcWork/IgcWork__.h"

#include "Igc/IgcHeap.h"

#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcVirtualMemory.h"
#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <cxxabi.h>

#include <cmath>

alignas(64) std::atomic<IgcWorkScheduler_Static*> IgcWork__::Scheduler_{nullptr};
constinit IgcShardedBalance<int32_t> IgcWork__::AsyncNodesPending_;
std::atomic<int32_t> IgcWork__::PurgePrejudice_{0};
double IgcWork__::PageToKB = static_cast<double>(IgcGetSystemPageSize() / 1024);
constinit IgcShardedCountSet<3, false> IgcWork__::Eta_;
std::atomic<int32_t> IgcWork::SpecStats_[2] = {0, 0};

namespace {
[[noreturn]] void GraphOnlyStop_(int line)
{
    IgcHurl__(IgcWhere::CreateRaw("IgcWork__", line));
}

// An escaping non-engine exception becomes IgcEx_Unknown; forced unwinding
// (thread exit) must pass.
template <class Body, class OnFail>
void Guarded_(Body&& body, OnFail&& onFail)
{
    try {
        body();
    } catch (IgcException* e) {
        onFail(e);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        onFail(new IgcEx_Unknown(IGC_WHERE));
    }
}
}  // namespace

// ---- static face --------------------------------------------------------------

int32_t IgcWork::FractionAdvance(int32_t fractionBits, double delta) noexcept
{
    constexpr double Scale = 268435456.0;  // 2^28
    double f = static_cast<double>(fractionBits) / Scale + delta;
    if (!(f >= 0))  // NaN included
        f = 0;
    else if (f >= 1)
        f = 1 - 0x1p-52;
    int64_t r = static_cast<int64_t>(f * Scale);
    if (r == 0 && f != 0)
        r = 1;
    if (r > 0x0FFFFFFF)
        r = 0x0FFFFFFF;
    return static_cast<int32_t>(r);
}

int IgcWork::numWorkers()
{
    return IgcWork__::SchedulerSafe().numWorkers();
}

namespace {
int64_t WholePagesKb_(int64_t bytes) noexcept
{
    if (bytes <= 0)
        return 0;
    int64_t const page = IgcGetSystemPageSize();
    int64_t const pages = (bytes + page - 1) / page;
    return pages * (page / 1024);
}
}  // namespace

int64_t IgcWork::KMemUsed() noexcept
{
    // The heap's own page counter stays 0 over the system allocator, so its
    // estimate from the live heap bytes stands in: cacheable memory comes
    // from the heap and must count, or nothing is ever purged.
    // Blocks the threads keep for reuse are memory of the process too.
    return WholePagesKb_(IgcResourceAccounting::IgcActivePageBytes_.load(std::memory_order_relaxed) +
                         IgcResourceAccounting::HeapActivePageBytes() + IgcHeap::KeptBytes());
}

bool IgcWork::KMemFits(int64_t extraKb, double maxKb) noexcept
{
    int64_t const bound = WholePagesKb_(IgcResourceAccounting::IgcActivePageBytes_.load(std::memory_order_relaxed) +
                                        IgcResourceAccounting::HeapActivePageBytesBound());
    if (static_cast<double>(bound + extraKb) <= maxKb)
        return true;
    return static_cast<double>(KMemUsed() + extraKb) <= maxKb;
}

double IgcWork::Eta(IgcPri p)
{
    return static_cast<double>(IgcWork__::Eta_.load(IgcWork__::bucket(p)));
}

IgcWork_SpecStats_Static::Sample IgcWork_SpecStats_Static::sample() noexcept
{
    Sample s;
    IgcIntMt::Locker hold(IgcIntMt_Lock_);
    s.paidOff = IgcWork::SpecStats_[0].exchange(0, std::memory_order_relaxed);
    s.wasted = IgcWork::SpecStats_[1].exchange(0, std::memory_order_relaxed);
    return s;
}

void IgcWork__::Eta(IgcPri p, double x)
{
    Eta_.add(bucket(p), static_cast<int64_t>(x));
}

void IgcWork__::shuffleEta(IgcPri newWant, IgcPri oldWant)
{
    if (RankOf(newWant) == 0) {
        Eta_.add(bucket(oldWant), -1);
    } else if (RankOf(oldWant) == 0) {
        Eta_.add(bucket(newWant), 1);
    } else {
        Eta_.add(bucket(oldWant), -1);
        Eta_.add(bucket(newWant), 1);
    }
}

IgcWorkScheduler_Static& IgcWork__::SchedulerSafe()
{
    IgcWorkScheduler_Static* s = Scheduler_.load(std::memory_order_acquire);
    if (s == nullptr) {
        s = &IgcWorkScheduler_Static::TheScheduler();
        Scheduler_.store(s, std::memory_order_release);
    }
    return *s;
}

// ---- life ---------------------------------------------------------------------

IgcWork__::IgcWork__()
{
    neverMakesSync_ = true;
}

IgcWork__::~IgcWork__()
{
    // Messages still queued when the last soft reference went (a flushed
    // queue, or an object never processed): their payloads are released.
    for (IgcWorkMsg* first :
         {takenFirst_, reinterpret_cast<IgcWorkMsg*>(msgHead_.load(std::memory_order_acquire) & ~MsgMarked_)}) {
        while (IgcWorkMsg* m = first) {
            first = m->link_;
            delete m;
        }
    }
}

XxxWorkSingleton::~XxxWorkSingleton() = default;

// ---- priorities ---------------------------------------------------------------

void IgcWork__::setPri_(IgcPri p)
{
    intrinsicPri_ = p;
    uint8_t expected = 0;
    if (X_finalizePri.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        pushFinalizeQ();
}

void IgcWork__::X_setPri_(IgcPri p)
{
    if (X_finalizePri.load(std::memory_order_acquire) == 1) {
        intrinsicPri_ = p;
        return;
    }
    if (p == pri())
        return;
    setPri_(p);
}

void IgcWork__::pri(IgcPri p)
{
    if (RankOf(p) == 0)
        priReset();
    else
        setPri_(p);
}

void IgcWork__::runPriBumpDown(IgcPri b)
{
    runPriBumpDown_ = b;
    setPri_(pri());
}

void IgcWork__::priReset()
{
    if (L_priRank != nullptr)
        IgcPriRank::PriRank_().remove(this);
    if (pri().raw() != 0) {
        setPri_(IgcPri());
        return;
    }
    // A wanted object recomputes its want priority from its consumers.
    if (RankOf(wantPri_) != 0) {
        uint8_t expected = 0;
        if (X_finalizePri.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            pushFinalizeQ();
    }
}

void IgcWork__::priBumpUp(double x)
{
    IgcPri const cur = pri();
    int32_t const frac = FractionAdvance(FractionOf(cur), x);
    IgcPri const next = IgcPri::Raw((cur.raw() & ~int32_t{0x0FFFFFFF}) | frac);
    if (next != cur)
        setPri_(next);
}

void IgcWork__::calcPri(IgcPri& want, IgcPri& run) const
{
    want = pri();
    run = pri();
}

void IgcWork__::M_finalize()
{
    IgcPri const oldWant = wantPri_;
    IgcPri const oldRun = runPri_;
    IgcPri want = oldWant;
    IgcPri run = oldRun;
    if (X_finalizePri.load(std::memory_order_acquire) == 1) {
        X_finalizePri.store(0, std::memory_order_release);
        calcPri(want, run);
    }
    if (want != oldWant || run != oldRun)
        M_finalizePri(want, oldWant, run);
    else
        IgcWorkDutyCounts::Count(IgcWorkDutyCounts::FinalizeIdle);
}

IgcPri IgcWork__::finalizedPurgePri_(IgcPri newWant, IgcPri oldWant, IgcPri s, IgcPri cur) const
{
    if (s > newWant)
        return calcPurgePri(s, newWant, calcPurgePri(oldWant, s, cur));
    return calcPurgePri(oldWant, newWant, cur);
}

bool IgcWork__::X_finalizePurgeQ_(IgcPri newWant, IgcPri oldWant, IgcPri s, IgcPri newRun)
{
    // The queued priority is read in its mirror, one word: seen off the
    // queues, it was off at that instant and there is nothing to change.
    uint64_t const m = queuedMirror_.load(std::memory_order_acquire);
    if (MirrorOffQueues_(m))
        return true;
    IgcPri const cur = MirrorPri_(m);
    IgcPri const p = finalizedPurgePri_(newWant, oldWant, s, cur);
    if (p == cur) {
        // Only the stick priority goes: the word the same after that, the
        // priority held all along.
        if (s.raw() != 0)
            usePri_ = IgcPri();
        return queuedMirror_.load(std::memory_order_acquire) == m;
    }
    // A raise (a released result's detach after its listing, mostly): heap A
    // keeps it where it stands.
    // Placed in list B by the run priority step 2 gives it, or sorted by
    // it when B is next consulted: nothing to re-place there.
    if (!X_raiseQueued_(m, p, newRun.raw()))
        return false;
    usePri_ = IgcPri();
    return true;
}

void IgcWork__::M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun)
{
    // 1. The purge priority follows the want priority. A fall (which moves
    // it up heap A) takes the queue lock, membership, the queued priority
    // and its change in one take: the purger relinks the heap and fades the
    // priority meanwhile.
    if (X_isOnPurgeQ()) {
        IgcPri const s = usePri_;
        // Listed as released and held again (a consumer attached): taken up
        // here, as its consumer's stick would take it up, which gives it its
        // priority from before the listing whatever this step would set.
        if (!isDead() && X_onePassTakenUp_()) {
            usePri_ = IgcPri();
        } else if (!X_finalizePurgeQ_(newWant, oldWant, s, newRun)) {
            IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(this));
            if (L_isOnPurgeQ()) {
                IgcPri const cur = purgePri();
                IgcPri const p = finalizedPurgePri_(newWant, oldWant, s, cur);
                usePri_ = IgcPri();
                if (p != cur)
                    L_addTouchPurgeQ(p, false);
            }
        }
    }
    // 2. The run queue's order reads both fields: change them under its lock
    // while it is queued. Off the queues only a blocked run of another
    // thread links it again, at the level it was taken from, as it would
    // after a locked change; one seen linked after the change is re-placed.
    IgcWorkScheduler_Static& s = SchedulerSafe();
    bool release = false;
    bool queued = X_onRunQ();
    if (!queued) {
        L_setPri(newWant, newRun);
        queued = X_onRunQ();
    }
    if (queued) {
        IgcMutexLocker hold(s.runQLock());
        L_setPri(newWant, newRun);
        if (L_isOnRunQ()) {
            L_detachRunQ();
            if (RankOf(newWant) == 0)
                release = true;
            else
                s.L_appendRunQ(*this);
        }
    }
    // 3. Work that just became wanted is queued to run.
    if (RankOf(oldWant) == 0)
        M_maybePushRunQ();
    // 4.
    DoneState const state = X_state();
    if (RankOf(newWant) != RankOf(oldWant) && etaCounts_(state))
        shuffleEta(newWant, oldWant);
    // 5.
    if (state == Running)
        workPriChanged(newWant);
    if (release)
        delSoftRef();
}

void IgcWork__::M_maybePushRunQ()
{
    bool off;
    if (X_stateDisabled(off) == Waiting && !off)
        M_pushRunQEnabled_();
}

// ---- queues -------------------------------------------------------------------

void IgcWork__::pushFinalizeQ()
{
    SchedulerSafe().pushFinalizeQ(*this);
}

void IgcWork__::M_pushRunQ()
{
    // Whether it is queued already is decided under the run-queue lock.
    if (isDead() || disabled())
        return;
    SchedulerSafe().pushRunQ(*this);
}

void IgcWork__::M_pushRunQEnabled_()
{
    if (!isDead())
        SchedulerSafe().pushRunQ(*this);
}

void IgcWork__::detachQueues()
{
    SchedulerSafe().detachQueues(*this);
}

// ---- state --------------------------------------------------------------------

void IgcWork__::preDone()
{
    StateLocker hold(*this);
    L_state(Done);
}

void IgcWork__::preDone(int)
{
    preDone();
    IgcPri const p = calcPurgePri(wantPri_, wantPri_, purgePri());
    X_addTouchPurgeQ(p, true);
}

IgcSmartPointer<IgcException> IgcWork__::exception() const
{
    if (!X_failedNow())
        return nullptr;
    StateLocker hold(*this);
    if (exception_L.isNull())
        return nullptr;
    return IgcSmartPointer<IgcException>(const_cast<IgcException*>(exception_L->cause().get()));
}

void IgcWork__::exceptionClear()
{
    IgcSmartPointer<IgcException> old;
    {
        StateLocker hold(*this);
        old = std::move(exception_L);
        exception_L = nullptr;
        L_syncStateWord_();
    }
}

void IgcWork__::M_handleException(FailType type, IgcException* nested)
{
    IgcSmartPointer<IgcWorkException> const ex(IgcWorkException::Create(type, nested));
    M_catchException(ex.get());
}

// A plain work object has no consumers: the failure is recorded and ends at
// its own catchException, which receives the work failure itself.
void IgcWork__::M_catchException(IgcWorkException* e)
{
    IgcSmartPointer<IgcException> old;
    {
        StateLocker hold(*this);
        old = std::move(exception_L);
        exception_L = IgcSmartPointer<IgcException>(e);
        L_syncStateWord_();
    }
    try {
        notifyException_(IgcSmartPointer<IgcException>(e), e->failType());
        catchException(IgcSmartPointer<IgcException>(e));
    } catch (IgcException* x) {
        IgcAdopt(x);  // the failure path's own failure is dropped
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

// ---- destroying and purging ---------------------------------------------------

void IgcWork__::destroy()
{
    IgcCacheable::destroy();
    msg_Destroy();
    priReset();
}

void IgcWork__::M_destroy()
{
    DoneState const state = X_stateNow();
    bool const doneOrRunning = state == Done || state == Running;
    if (doneOrRunning && hasPurgeableMem()) {
        if (madeAtSpecPri() && !usedAtNonSpecPri())
            IgcIntMt::Inc<int32_t>(IgcWork::SpecStats_[1]);
        Guarded_([&] { cleanup_(); }, [&](IgcException* e) { M_handleException(FailCleanup, e); });
    }
    detachQueues();
}

int IgcWork__::M_purge()
{
    bool wasDone;
    {
        StateLocker hold(*this);
        StickGate gate(*this);
        bool const takenUp = L_onePassPurgeBalks();
        bool const stuck = stickyCount() > 0;
        if (stuck || takenUp) {
            // Stuck: its last unstick queues it again, also when released.
            if (stuck && !takenUp)
                purgeKept_.store(1, std::memory_order_relaxed);
            gate.open();
            hold.unlock();
            // Taken up again since the one-pass list chose it: it stays, on
            // the queue as before its listing.
            if (takenUp)
                X_addTouchPurgeQ(onePassPri_, true);
            delSoftRef();  // the purge's own reference
            return PurgeBalk_;
        }
        wasDone = L_isDone();
        L_state(Waiting);
        // What the purge's end resets, in the same hold: nothing sets it
        // again meanwhile (a stick fails on a result not done, and only
        // this object's handlers make it done).
        L_forgetUse();
    }
    bool failed = false;
    if (wasDone && !isDead() && PurgePrejudice_.load(std::memory_order_relaxed) == 0) {
        Guarded_([&] { workPurge_(); }, [&](IgcException* e) {
            failed = true;
            M_handleException(FailPurge, e);
        });
    } else {
        Guarded_([&] { cleanup_(); }, [&](IgcException* e) {
            failed = true;
            M_handleException(FailCleanup, e);
        });
    }
    bool const dead = isDead();
    IgcPri const want = wantPri_;
    // The purge's own reference; this may be the last one.
    delSoftRef();
    if (IgcPurger_Static& pg = ThePurger(); pg.overLimit())
        pg.wakeOrPurge();
    if (!failed && wasDone) {
        if (RankOf(want) != 0 && !dead)
            Eta(want, 1);
        return PurgeWasDone_;
    }
    return PurgeWasNotDone_;
}

// ---- graph messages reach graph nodes only --------------------------------------

void IgcWork__::M_attach(IgcWorkNode*, IgcPri, int) { GraphOnlyStop_(605); }
void IgcWork__::M_deliverResult(IgcWorkResultHolder*) { GraphOnlyStop_(607); }
void IgcWork__::M_detach(IgcWorkNode*) { GraphOnlyStop_(609); }
void IgcWork__::M_dropSuppliers() { GraphOnlyStop_(610); }
void IgcWork__::M_runCompleted() { GraphOnlyStop_(612); }
void IgcWork__::M_supplyIsDone(int) { GraphOnlyStop_(613); }
void IgcWork__::M_supplyIsNotDone(int) { GraphOnlyStop_(614); }
void IgcWork__::M_supplyStolen(IgcWorkNode*) { GraphOnlyStop_(615); }

// ---- one-shot work ------------------------------------------------------------

void XxxWorkSingleton::M_tryRun()
{
    IgcSmartPointer<XxxWorkSingleton> const hold(this);
    if (!hold)
        return;  // a zombie
    if (RankOf(wantPri_) == 0 || disabled())
        return;
    // As a node's run: the body may wait, so what this worker put off or
    // kept goes out first, and the body's own posts wake as they come.
    IgcWorkScheduler_Static::SettleWakes_();
    Guarded_([&] { run_(); }, [&](IgcException* e) { catchException(IgcSmartPointer<IgcException>(e)); });
    IgcWorkScheduler_Static::DeferRunEnd_ const runEnd;
    Eta(wantPri_, -1);
    ran_ = true;
}

void XxxWorkSingleton::M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun)
{
    IgcWork__::M_finalizePri(newWant, oldWant, newRun);
    if (RankOf(newWant) == 0)
        ran_ = false;
}

// ---- ranks ----------------------------------------------------------------------

IgcPri IgcWork__::PriRankFg() { return IgcPriRank::PriRank_().handOut(RankForeground); }
IgcPri IgcWork__::PriRankBg() { return IgcPriRank::PriRank_().handOut(RankBackground); }
IgcPri IgcWork__::PriRankSpec() { return IgcPriRank::PriRank_().handOut(RankSpeculative); }
IgcPri IgcWork__::PriRankFgLast() { return IgcPriRank::PriRank_().last(RankForeground); }
IgcPri IgcWork__::PriRankBgLast() { return IgcPriRank::PriRank_().last(RankBackground); }
IgcPri IgcWork__::PriRankSpecLast() { return IgcPriRank::PriRank_().last(RankSpeculative); }
IgcPri IgcWork__::PriRank(IgcPri p) { return IgcPriRank::PriRank_().last(RankOf(p)); }
void IgcWork__::priRankFg() { IgcPriRank::PriRank_().priRank(this, RankForeground); }
void IgcWork__::priRankBg() { IgcPriRank::PriRank_().priRank(this, RankBackground); }
void IgcWork__::priRankSpec() { IgcPriRank::PriRank_().priRank(this, RankSpeculative); }
void IgcWork__::priRank(IgcPri p) { IgcPriRank::PriRank_().priRank(this, RankOf(p)); }

void IgcWork__::M_PriRankHandleDone(IgcWork__* w)
{
    if (w->L_priRank == nullptr)
        return;
    IgcMutexLocker hold(IgcPriRank::Lock_);
    if (w->L_priRank != nullptr)
        IgcPriRank::PriRank_().L_handleDone(w);
}
