#include "IgcWork/IgcWorkNode.h"

#include "Igc/IgcLogEvent.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <cxxabi.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <typeinfo>

IGC_ALLOC_POOL_DEFINE(IgcWorkSupplierNode);
IGC_ALLOC_POOL_DEFINE(IgcWorkConsumerNode);

IgcPri const IgcWorkNode::ChildBump_ = IgcPri::Raw(1);
IgcPri const IgcWorkNode::SerialBump_ = IgcPri::Raw(2684);
constinit IgcMutexNestable_Static IgcWorkNode::GraphLock_;
std::atomic<int> IgcWorkNode::GraphDoLock_{0};
constinit IgcShardedInFlight IgcWorkNode::GraphRaceCounter_;

namespace {
[[noreturn]] void Stop_(char const* file, int line)
{
    IgcHurl__(IgcWhere::CreateRaw(file, line));
}

// Runs node-kind code: an engine failure goes to onFail as it is, any other
// becomes IgcEx_Unknown at the handler's location; forced unwinding passes.
template <class Body, class OnFail>
bool Guarded_(char const* file, int line, Body&& body, OnFail&& onFail)
{
    try {
        body();
        return true;
    } catch (IgcException* e) {
        onFail(e);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        onFail(new IgcEx_Unknown(IgcWhere::CreateRaw(file, line)));
    }
    return false;
}

int32_t ClampRaw_(int64_t v) noexcept
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

// ---- list entries -------------------------------------------------------------

IgcWorkSupplierNode::IgcWorkSupplierNode(IgcWorkNode* supplier, int reuse) : reuseProbability_(reuse)
{
    if (supplier != nullptr && supplier->addHardRef_(this))
        obj_ = supplier;
}

IgcWorkSupplierNode::~IgcWorkSupplierNode()
{
    remove();
    if (IgcWorkNode* const s = std::exchange(obj_, nullptr))
        s->delHardRef__();
}

void IgcWorkSupplierList__::flush() noexcept
{
    while (IgcWorkSupplierNode* e = removeHead())
        delete e;
}

void IgcWorkSupplierList__::add(IgcWorkNode* supplier, int reuse)
{
    addTail(new IgcWorkSupplierNode(supplier, reuse));
}

IgcWorkConsumerList::~IgcWorkConsumerList()
{
    while (IgcWorkConsumerNode* e = removeHead()) {
        IgcWorkNode* const c = e->obj_;
        delete e;
        if (c != nullptr)
            c->delSoftRef();
    }
}

// ---- the graph locker -----------------------------------------------------------

IgcWorkGraphLocker__::IgcWorkGraphLocker__() noexcept
{
    // Counted, then the switch read (why that is enough: test_getSuppliersConsumers).
    // A switch seen on before counting skips the count.
    if (IgcWorkNode::GraphDoLock_.load(std::memory_order_relaxed) == 0) {
        slot_ = IgcWorkNode::GraphRaceCounter_.enter();
        if (IgcWorkNode::GraphDoLock_.load(std::memory_order_seq_cst) == 0)
            return;
        IgcWorkNode::GraphRaceCounter_.leave(slot_);
    }
    slot_ = -1;
    IgcWorkNode::GraphLock_.lock();
}

IgcWorkGraphLocker__::~IgcWorkGraphLocker__()
{
    if (slot_ >= 0)
        IgcWorkNode::GraphRaceCounter_.leave(slot_);
    else
        IgcWorkNode::GraphLock_.unlock();
}

// ---- the snapshot ---------------------------------------------------------------

IgcWorkNodeListNode_::IgcWorkNodeListNode_(IgcWorkNode* n) noexcept : node(n)
{
    if (node != nullptr)
        node->addSoftRef();
}

IgcWorkNodeListNode_::~IgcWorkNodeListNode_()
{
    remove();
    if (node != nullptr)
        node->delSoftRef();
}

IgcWorkNodeList_::~IgcWorkNodeList_()
{
    while (IgcWorkNodeListNode_* e = removeHead())
        delete e;
}

IgcWorkNodeInfo_::IgcWorkNodeInfo_(IgcWorkNode* n) noexcept : node(n)
{
    if (node != nullptr)
        node->addSoftRef();
}

IgcWorkNodeInfo_::~IgcWorkNodeInfo_()
{
    if (node != nullptr)
        node->delSoftRef();
}

// ---- sticky suppliers ---------------------------------------------------------

IgcWorkStickySuppliers::~IgcWorkStickySuppliers()
{
    for (auto it = stuck.begin(); !it.isEnd(); ++it)
        it->obj_->X_unstick();
    if (stuck.isEmpty() && rest.isEmpty())
        return;
    // In front of whatever run_() attached meanwhile, in their own order.
    IgcWorkSupplierList front;
    front.takeAll(stuck);
    front.takeAll(rest);
    IgcWorkGraphLocker__ g;
    front.takeAll(node->suppliers);
    node->suppliers.takeAll(front);
}

// ---- life -----------------------------------------------------------------------

IgcWorkNode::IgcWorkNode()
{
    purgedByMessage_ = true;
}

IgcWorkNode::~IgcWorkNode()
{
    setSelfPtr_(false);
}

void IgcWorkNode::setSelfPtr_(bool on) noexcept
{
    if (on == selfPtr_)
        return;
    selfPtr_ = on;
    if (on)
        addSoftRef();
    else
        delSoftRef();  // the caller's context holds another reference
}

// ---- attaching ------------------------------------------------------------------

void IgcWorkNode::attachSerialList(IgcWorkSupplierList& l)
{
    if (l.isEmpty())
        return;
    mode_ = 1;
    attachSupplierList_(l);
}

void IgcWorkNode::attachBatchList(IgcWorkSupplierList& l)
{
    if (l.isEmpty())
        return;
    mode_ = 0;
    attachSupplierList_(l);
}

void IgcWorkNode::attachSupplierList_(IgcWorkSupplierList& l)
{
    if (isDead())
        return;
    // A node among its own suppliers would wait on itself for ever (and
    // pass its priority round the loop without end): a broken graph fails
    // the node instead.
    for (auto it = l.begin(); !it.isEnd(); ++it)
        if (it->obj_ == this)
            IgcThrow(new IgcEx_LogicError("A work node cannot supply itself", IGC_WHERE));
    // An entry that holds no supplier (it was dead) is not attached.
    for (auto* n = l.firstNode(); n != l.root();) {
        auto* const next = n->nextNode();
        if (n->element().obj_ == nullptr)
            delete &n->element();
        n = next;
    }
    if (l.isEmpty())
        return;
    if (modeIsBatch() && runsRemaining_ == 0) {
        supplyNotDoneCount = 0;
        ++supplierSetId_;
    }
    int32_t n = 0;
    int64_t const step = modeIsSerial() ? SerialBump_.raw() : 0;
    int const reuseDefault = static_cast<int>(std::trunc(defaultReuseProbability() * 10000.0));
    IgcWorkPosts posts;
    for (auto it = l.begin(); !it.isEnd(); ++it) {
        // The spacing in 64 bits: a long serial list would overflow it.
        IgcPri const bump = IgcPri::Raw(ClampRaw_(int64_t{ChildBump_.raw()} + int64_t{curSupplier_} * step));
        ++n;
        ++supplyNotDoneCount;
        ++curSupplier_;
        addSoftRef();  // belongs to the supplier's consumer entry
        if (it->reuseProbability_ < 0)
            it->reuseProbability_ = reuseDefault;
        posts.add(*it->obj_, *new IgcWorkMsg_Attach(this, bump, supplierSetId_));
    }
    {
        IgcWorkScheduler_Static::KeepAttaches_ const keep;
        posts.post();
    }
    if (modeIsBatch())
        forgetWalk_();
    else if (walkKnown_ && walkFrom_ == nullptr)
        walkFrom_ = l.first();  // appended after every entry asked so far
    {
        IgcWorkGraphLocker__ g;
        suppliers.takeAll(l);
    }
    if (modeIsSerial())
        runsRemaining_ += n;
    else
        runsRemaining_ = 1;
}

void IgcWorkNode::M_attach(IgcWorkNode* consumer, IgcPri bump, int generation)
{
    IgcSmartPointer<IgcException> const e = exception();
    auto* const c = new IgcWorkConsumerNode(consumer, bump, generation);
    {
        IgcWorkGraphLocker__ g;
        consumers.addTail(c);
    }
    onePassFromConsumers_();
    if (e)
        consumer->msg_CatchException(new IgcWorkEx_AttachFailed(IgcWhere::CreateRaw("IgcWorkNode", 264), e.get()));
    else if (X_state() == Done)
        consumer->msg_SupplyIsDone(generation);
    refinalize_();
    // Revived after a purge that found it released (so queued nothing) while
    // it kept a stale want: the finalize queues only work newly wanted, and
    // the new consumer would wait for ever on a supplier no queue holds.
    if (!e)
        M_maybePushRunQ();
}

void IgcWorkNode::onePassFromConsumers_() noexcept
{
    // One-pass while every consumer so far is; a single other one keeps
    // the result under the cache's usual rules for good. No consumer (all
    // released) leaves the mark as the last ones made it.
    if (keepUse() || consumers.isEmpty())
        return;
    bool other = false;
    for (auto it = consumers.begin(); !it.isEnd(); ++it) {
        if (!it->obj_->onePass()) {
            markKeepUse();
            return;
        }
        other = other || !it->obj_->onePassRoot();
    }
    markOnePass(true);
    // Read by a neighbour too: it may be wanted again after its root is done.
    if (other)
        markReadByOther();
}

void IgcWorkNode::refinalize_()
{
    if (X_finalizePri.load(std::memory_order_acquire) != 0)
        return;
    IgcPri want, run;
    calcPri(want, run);
    if (want == wantPri_.get() && run == runPri_.get())
        return;
    uint8_t expected = 0;
    if (X_finalizePri.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        pushFinalizeQ();
}

void IgcWorkNode::M_detach(IgcWorkNode* consumer)
{
    IgcWorkConsumerNode* found = nullptr;
    for (auto it = consumers.begin(); !it.isEnd(); ++it) {
        if (it->obj_ == consumer) {
            found = &*it;
            break;
        }
    }
    if (found == nullptr)
        Stop_("IgcWork_I", 1334);
    {
        IgcWorkGraphLocker__ g;
        found->remove();
    }
    delete found;
    consumer->delSoftRef();
    refinalize_();
}

// ---- supply notices -------------------------------------------------------------

void IgcWorkNode::M_supplyIsDone(int generation)
{
    // Counted while released too (see destroyed_): a notice lost then would
    // leave a node taken up again waiting for ever on a done supplier.
    if (destroyed_ || disabled())
        return;
    if (modeIsSerial()) {
        if (supplyNotDoneCount > 0)
            --supplyNotDoneCount;
        if (doneSinceWalk_ < INT32_MAX)
            ++doneSinceWalk_;
        M_maybePushRunQ();
        return;
    }
    if (generation != supplierSetId_)
        return;  // a notice of an earlier batch
    if (--supplyNotDoneCount == 0)
        M_maybePushRunQ();
}

void IgcWorkNode::M_supplyIsNotDone(int generation)
{
    if (destroyed_ || disabled())
        return;
    if (generation == supplierSetId_)
        ++supplyNotDoneCount;
}

void IgcWorkNode::M_maybePushRunQ()
{
    if (RankOf(wantPri_) == 0)
        return;
    bool off;
    DoneState const s = X_stateDisabled(off);
    if (s == Done || off)
        return;
    if (modeIsSerial()) {
        // A serial run consumes one done supplier: with suppliers attached
        // and none of them done now, a run would find nothing (the one a
        // notice told of was consumed before the notice came, or purged
        // since). A supplier that becomes done after this look tells this
        // node, directly or by answering its attach, and is then seen done.
        if (!suppliers.isEmpty()) {
            bool any = false;
            for (auto it = suppliers.begin(); !any && !it.isEnd(); ++it)
                any = it->obj_->X_stateNow() == Done;
            if (!any)
                return;
        }
        M_pushRunQEnabled_();
    } else if (s == Waiting && supplyNotDoneCount == 0) {
        M_pushRunQEnabled_();
    }
}

// ---- priorities -----------------------------------------------------------------

void IgcWorkNode::calcPri(IgcPri& want, IgcPri& run) const
{
    int64_t w = 0;
    int64_t r = 0;
    for (auto it = const_cast<IgcWorkConsumerList&>(consumers).begin(); !it.isEnd(); ++it) {
        IgcWorkNode const* const c = it->obj_;
        w = std::max<int64_t>(w, c->wantPri_.raw());
        r = std::max<int64_t>(r, int64_t{c->runPri_.raw()} - it->bump_.raw());
    }
    int64_t const intrinsic = pri().raw();
    w = std::max(w, intrinsic);
    int64_t const d = intrinsic - runPriBumpDown().raw();
    if (d > r)
        r = std::max(d, intrinsic & ~int64_t{0x0FFFFFFF});
    want = IgcPri::Raw(ClampRaw_(w));
    run = IgcPri::Raw(ClampRaw_(r));
}

void IgcWorkNode::M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun)
{
    IgcWork__::M_finalizePri(newWant, oldWant, newRun);
    if (isDead())
        return;
    // A consumer that became another's since it attached passes that on.
    onePassFromConsumers_();
    // One finalize step per level of the graph.
    for (auto it = suppliers.begin(); !it.isEnd(); ++it) {
        IgcWorkNode* const s = it->obj_;
        uint8_t expected = 0;
        if (s->X_finalizePri.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            s->pushFinalizeQ();
    }
}

// ---- running --------------------------------------------------------------------

void IgcWorkNode::M_tryRun()
{
    IgcSmartPointer<IgcWorkNode> const hold(this);
    if (!hold)
        return;  // a zombie
    if (RankOf(wantPri_) == 0)
        return;
    bool off;
    DoneState const state = X_stateDisabled(off);
    if (off || state == Done || (modeIsBatch() && state == Running))
        return;

    // The entries are walked where they are (only this node's handlers
    // change the list): those a run consumes leave it in one change, and
    // the rest keeps its place ahead of anything run_() attaches, as moving
    // it out and back would leave it.
    IgcWorkStickySuppliers S(this);
    IgcWorkSupplierList& list = suppliers;
    IgcPri const want = wantPri_;
    bool const serial = modeIsSerial();
    // A supplier becomes stickable only by becoming done, and each time it
    // does its consumers hear of it. So a serial walk asks again the entries
    // it found not ready only when a notice has come since; otherwise it
    // starts at the first entry it has not asked. Each notice is taken as
    // that of the entry it finds stuck: one whose notice is still on its way
    // waits for it, and is then found.
    using Node = IgcWorkSupplierList__::Node;
    Node* const head = list.firstNode();
    Node* const root = list.root();
    Node* const mark = !walkKnown_ ? head : walkFrom_ != nullptr ? static_cast<Node*>(walkFrom_) : root;
    bool const fromHead = !serial || !walkKnown_ || doneSinceWalk_ > 0;
    Node* n = fromHead ? head : mark;
    bool asking = n == mark;  // in the entries not asked before
    bool found = false;  // serial: n is stuck
    int stuckFront = 0;  // batch: the first ones, stuck
    for (; n != root;) {
        auto* const next = n->nextNode();
        IgcWorkSupplierNode& e = n->element();
        double const x = e.reuseProbability_ < 0 ? 0.5 : e.reuseProbability_ * 0.0001;
        if (e.obj_->X_stick(want, x) != 0) {
            if (serial) {
                found = true;
                if (asking)
                    walkFrom_ = next != root ? &next->element() : nullptr;
                break;
            }
            ++stuckFront;
        } else if (!serial) {
            break;
        }
        n = next;
        if (n == mark)
            asking = true;
    }
    if (serial) {
        if (found) {
            if (!asking)
                walkFrom_ = mark != root ? &mark->element() : nullptr;
            if (doneSinceWalk_ > 0)
                --doneSinceWalk_;
        } else {
            walkFrom_ = nullptr;
            doneSinceWalk_ = 0;
        }
        walkKnown_ = true;
    }
    bool const allStuck = !serial && stuckFront > 0 && n == root;
    bool const runIt = found || allStuck || (stuckFront == 0 && list.isEmpty() && runsPending_ == 0);
    IgcWorkDutyCounts::Count(runIt ? IgcWorkDutyCounts::RunRan : IgcWorkDutyCounts::RunIdle);
    if (!runIt) {
        // A batch that cannot run yet lets go of those it could stick.
        Node* s = head;
        for (int i = 0; i < stuckFront; ++i, s = s->nextNode())
            s->element().obj_->X_unstick();
        return;
    }
    if (found || allStuck) {
        IgcWorkGraphLocker__ g;
        if (found) {
            n->element().remove();
            S.stuck.addTail(&n->element());
        } else {
            S.stuck.takeAll(list);
        }
    }
    // Older entries still waiting (run_() only appends).
    bool const restLeft = !list.isEmpty();

    if (!X_runStarts_()) {
        StateLocker h(*this);
        L_state(Running);
    }
    if (runsRemaining_ == 0)
        runsRemaining_ = 1;
    --runsRemaining_;
    if (++runsPending_ == 1)
        setSelfPtr_(true);
    AsyncNodesPending_.add(1);

    IgcWorkSupplierList__::Iter const begin = S.stuck.begin();
    IgcWorkSupplierList__::Iter const end = S.stuck.end();
    int r = 0;
    // A run may wait: nothing this worker put off waits with it.
    IgcWorkScheduler_Static::SettleWakes_();
    bool const ran = Guarded_("IgcWorkRun", 170, [&] { r = run_(begin, end); }, [&](IgcException* e) {
        if (--runsPending_ == 0)
            setSelfPtr_(false);
        AsyncNodesPending_.add(-1);
        r = -1;
        M_handleException(FailRun, e);
    });
    IgcWorkScheduler_Static::DeferRunEnd_ const runEnd;
    // The consumed suppliers are unstuck before their detach is posted.
    for (auto it = S.stuck.begin(); !it.isEnd(); ++it)
        it->obj_->X_unstick();
    M_dropSuppliers(S.stuck.begin(), S.stuck.end());
    if (ran && r == 0)
        M_runCompleted();
    if (hasPurgeableMem() && !X_isOnPurgeQ()) {
        // The test and the add in one take of the queue lock: every run of
        // every tile passes here, most of them queued already.
        IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(this));
        if (!L_isOnPurgeQ())
            L_addTouchPurgeQ(calcPurgePri(wantPri_, wantPri_, purgePri()), true);
    }
    // The next serial run is queued, unless its walk would find nothing:
    // every entry left was asked since the last notice, and the next notice
    // queues the node itself.
    if (modeIsSerial() && runsRemaining_ > 0) {
        bool const idle = walkKnown_ && walkFrom_ == nullptr && doneSinceWalk_ == 0 && restLeft;
        if (!idle)
            M_maybePushRunQ();
    }
}

void IgcWorkNode::postRunCompleted()
{
    msg_RunCompleted();
}

void IgcWorkNode::M_runCompleted()
{
    AsyncNodesPending_.add(-1);
    if (--runsPending_ > 0)
        return;
    if (runsRemaining_ == 0 && X_state() == Running) {
        M_setDone();
        if (RankOf(wantPri_) != 0)
            Eta(wantPri_, -1);
    } else if (!X_runEndsWaiting_()) {
        StateLocker h(*this);
        L_state(Waiting);
    }
    if (purgeKept_.load(std::memory_order_relaxed) != 0 && purgeKept_.exchange(0, std::memory_order_relaxed) != 0 &&
        hasPurgeableMem())
        X_requeueCached(calcPurgePri(wantPri_, wantPri_, purgePri()));  // as a run's end queues it
    setSelfPtr_(false);
}

void IgcWorkNode::M_setDone()
{
    Guarded_("IgcWorkRun", 273, [&] { notifyDone(); }, [&](IgcException* e) { M_handleException(FailNotifyDone, e); });
    {
        StateLocker h(*this);
        // Before Done shows: a lock-free stick reads it once it sees Done.
        if (RankOf(runPri_) <= 1)
            madeAtSpecPri_.store(1, std::memory_order_relaxed);
        L_state(Done);
    }
    if (L_priRank != nullptr)
        M_PriRankHandleDone(this);
    // Released is not destroyed (see destroyed_): a consumer can stick and
    // consume this result as soon as it shows done, and let it go, before
    // the notices below are posted. A serial consumer takes each notice as
    // that of the entry it found, so the notice must come still, or another
    // done supplier's is used up and that one waits for ever.
    if (destroyed_)
        return;
    IgcWorkPosts posts;
    for (auto it = consumers.begin(); !it.isEnd(); ++it)
        posts.add(*it->obj_, *new IgcWorkMsg_SupplyIsDone(it->supplierSetId_));
}

void IgcWorkNode::deliverResult(IgcWorkResultHolder const* h)
{
    if (!isDead())
        msg_DeliverResult(h);
}

void IgcWorkNode::M_deliverResult(IgcWorkResultHolder* h)
{
    if (isDead())
        return;
    addSoftRef();
    if (X_state() != Done) {
        Guarded_("IgcWork", 628,
                 [&] {
                     M_dropSuppliers();
                     deliverResult_(h);
                     M_setDone();
                     if (RankOf(wantPri_) != 0)
                         Eta(wantPri_, -1);
                 },
                 [&](IgcException* e) { M_handleException(FailDeliverResult, e); });
    }
    delSoftRef();
}

// ---- dropping, purging, destroying --------------------------------------------------

void IgcWorkNode::M_dropSuppliers()
{
    supplyNotDoneCount = 0;
    runsRemaining_ = 0;
    forgetWalk_();
    if (suppliers.isEmpty())
        return;
    IgcWorkSupplierList local;
    {
        IgcWorkGraphLocker__ g;
        local.takeAll(suppliers);
    }
    M_dropSuppliers(local.begin(), local.end());
    if (modeIsBatch())
        ++supplierSetId_;
}

void IgcWorkNode::M_dropSuppliers(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    // Every detach is posted before an entry goes: an entry may hold its
    // supplier's last hard reference, whose destroy posts after the detach.
    {
        IgcWorkPosts posts;
        for (auto* n = begin.node(); n != end.node(); n = n->nextNode())
            posts.add(*n->element().obj_, *new IgcWorkMsg_Detach(this));
    }
    for (auto* n = begin.node(); n != end.node();) {
        auto* const next = n->nextNode();
        delete &n->element();
        n = next;
    }
}

void IgcWorkNode::forgetWalk_() noexcept
{
    walkFrom_ = nullptr;
    doneSinceWalk_ = 0;
    walkKnown_ = false;
}

void IgcWorkNode::reset()
{
    priReset();
    msg_DropSuppliers();
}

void IgcWorkNode::purgeSync_()
{
    Stop_("IgcWorkNode", 647);
}

void IgcWorkNode::purgeAsync_()
{
    msg_Purge();
}

void IgcWorkNode::purgeAsync()
{
    addSoftRef();
    purgeAsync_();
}

int IgcWorkNode::M_purge()
{
    if (runsPending_ > 0) {
        onePassPurge_.store(0, std::memory_order_relaxed);
        // The purger took it off its queues: the run's end queues it again.
        purgeKept_.store(1, std::memory_order_relaxed);
        delSoftRef();  // the purge's own reference
        return PurgeBalk_;
    }
    int const a = IgcWork__::M_purge();
    if (a == PurgeBalk_)
        return a;
    M_dropSuppliers();
    if (a == PurgeWasDone_) {
        // Released consumers too: one may be taken up again, and a
        // destroyed one ignores it.
        IgcWorkPosts posts;
        for (auto it = consumers.begin(); !it.isEnd(); ++it)
            posts.add(*it->obj_, *new IgcWorkMsg_SupplyIsNotDone(it->supplierSetId_));
    }
    if (!isDead())
        M_maybePushRunQ();
    return a;
}

void IgcWorkNode::M_destroy()
{
    destroyed_ = true;
    M_dropSuppliers();
    IgcWork__::M_destroy();
    if (RankOf(wantPri_) != 0 && X_state() != Done)
        Eta(wantPri_, -1);
}

// ---- failures -------------------------------------------------------------------

void IgcWorkNode::M_catchException(IgcWorkException* e)
{
    IgcSmartPointer<IgcException> old;
    {
        StateLocker hold(*this);
        old = std::move(exception_L);
        exception_L = IgcSmartPointer<IgcException>(e);
        L_syncStateWord_();
    }
    IgcSmartPointer<IgcException> const nested(const_cast<IgcException*>(e->cause().get()));
    try {
        notifyException_(nested, e->failType());
        if (!M_forwardException(e))
            catchException(nested);
    } catch (IgcException* x) {
        IgcAdopt(x);  // the failure path's own failure is dropped
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

bool IgcWorkNode::M_forwardException(IgcWorkException* e)
{
    if (objExId_ == 0) {
        static std::atomic<int> ObjExUniqId{0};
        objExId_ = IgcIntMt::Inc<int>(ObjExUniqId);
    }
    if (e->alreadySeenBy(objExId_))
        return true;
    bool any = false;
    for (auto it = consumers.begin(); !it.isEnd(); ++it) {
        it->obj_->msg_CatchException(e);
        any = true;
    }
    return any;
}

// ---- theft ----------------------------------------------------------------------

bool IgcWorkNode::tryToSteal(IgcWorkNode* victim)
{
    return victim->X_attemptTheft(this);
}

bool IgcWorkNode::X_attemptTheft(IgcWorkNode* thief)
{
    {
        StateLocker hold(*this);
        StickGate gate(*this);
        if (!L_isDone() || stickyCount() != 1)
            return false;
        L_state(Waiting);
        thief->stealFrom(this);
    }
    msg_SupplyStolen(thief);
    bool queued;
    {
        IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(this));
        queued = L_detachPurgeQ();
    }
    if (queued)
        delSoftRef();
    // The stolen memory is accounted to the thief from now on; a result
    // the victim makes again gets an allocator of its own.
    IgcSmartPointer<IgcCacheableAllocator> a;
    {
        StateLocker hold(*this);
        a = std::move(allocator_);
    }
    {
        StateLocker hold(*thief);
        thief->allocator_ = a;
    }
    return true;
}

void IgcWorkNode::M_supplyStolen(IgcWorkNode* thief)
{
    for (auto it = consumers.begin(); !it.isEnd(); ++it)
        if (it->obj_ != thief)
            it->obj_->msg_SupplyIsNotDone(it->supplierSetId_);
    if (RankOf(wantPri_) != 0)
        Eta(wantPri_, 1);
    M_maybePushRunQ();
}

void IgcWorkNode::stealFrom(IgcWorkNode*)
{
    Stop_("IgcWorkNode", 537);
}

void IgcWorkNode::deliverResult_(IgcWorkResultHolder*)
{
    Stop_("IgcWorkNode", 541);
}

// ---- diagnostics ------------------------------------------------------------------

void IgcWorkNode::test_getSuppliersConsumers(IgcWorkNodeInfo_& info)
{
    GraphDoLock_.fetch_add(1, std::memory_order_seq_cst);
    sched_yield();
    // A change counts itself in its thread's slot and then reads GraphDoLock_,
    // both sequentially consistent, as the switch set above and the slots read
    // below are. A change that read the switch off counted itself before the
    // switch was set, so the read of its slot here finds it counted (the race:
    // a slot never goes below 0) or finds it gone, having synchronised with its
    // uncount, after which the change is wholly done. Any later change reads
    // the switch on and takes the graph lock.
    bool const race = GraphRaceCounter_.any();
    if (race) {
        static std::atomic<bool> logged{false};
        if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) > 0 && !logged.exchange(true))
            IgcLogEvent::LogOne_("Race condition in IgcWorkNode::test_getSuppliersConsumers!!",
                                 IgcWhere::CreateRaw("IgcWorkNode", 500), 1);
    } else {
        // Every change from now on takes the graph lock: holding it, the
        // lists stand still while they are copied.
        IgcLocker<IgcMutex_Static__> g(GraphLock_);
        for (auto it = suppliers.begin(); !it.isEnd(); ++it)
            info.suppliers.addTail(new IgcWorkNodeListNode_(it->obj_));
        for (auto it = consumers.begin(); !it.isEnd(); ++it)
            info.consumers.addTail(new IgcWorkNodeListNode_(it->obj_));
    }
    // Released: a change that then sees the switch off and counts itself
    // instead of locking comes after the copy, not during it.
    GraphDoLock_.fetch_sub(1, std::memory_order_release);
}

namespace {
void TypeName_(std::ostream& os, IgcWorkNode const& n)
{
    char const* const raw = typeid(n).name();
    int status = 0;
    char* const d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    char const* name = status == 0 && d != nullptr ? d : raw;
    if (std::strncmp(name, "class ", 6) == 0)
        name += 6;
    os << name;
    std::free(d);
}

void Lines_(std::ostream& os, char tag, IgcWorkNodeList_ const& l)
{
    int i = 0;
    for (auto* n = l.firstNode(); n != l.root(); n = n->nextNode(), ++i) {
        IgcWorkNode const* const x = n->element().node;
        os << tag << std::setw(2) << i << static_cast<void const*>(x) << ": ";
        TypeName_(os, *x);
        os << '\n';
    }
}
}  // namespace

std::ostream& operator<<(std::ostream& os, IgcWorkNodeInfo_ const& info)
{
    IgcWorkNode const& n = *info.node;
    std::ios_base::fmtflags const flags = os.flags();
    os << std::left;
    IgcCacheable::DoneState state;
    bool disabled;
    {
        IgcCacheable::StateLocker hold(n);
        state = n.L_state();
        disabled = !n.exception_L.isNull();
    }
    bool runnable;
    {
        IgcMutexLocker hold(IgcWork__::SchedulerSafe().runQLock());
        runnable = n.L_isOnRunQ();
    }
    bool purgeable;
    IgcPri purgePri;
    {
        IgcLocker<IgcMutex_Static__> q(ThePurger().queueLock(&n));
        purgeable = n.L_isOnPurgeQ();
        if (purgeable)
            const_cast<IgcWorkNode&>(n).L_keyUpToDate_();
        purgePri = n.L_purgePri();
    }
    os << "workState    : " << (state == IgcCacheable::Done ? "Done" : state == IgcCacheable::Running ? "Running" : "Waiting");
    if (disabled)
        os << "   [DISABLED!]";
    if (runnable)
        os << "   [runnable]";
    if (purgeable)
        os << "   [purgeable]";
    os << '\n';
    Lines_(os, 'S', info.suppliers);
    Lines_(os, 'C', info.consumers);
    if (n.isDead())
        os << "zombie!      : softRefs: " << n.softCount() << '\n';
    else
        os << "refs         : " << std::max(n.hardCount(), 0) << ", " << n.softCount() << '\n';
    if (n.runsRemaining_ != 0)
        os << "runsRemaining: " << n.runsRemaining_ << '\n';
    if (n.runsPending_ != 0)
        os << "runsPending  : " << n.runsPending_ << '\n';
    if (n.supplyNotDoneCount != 0)
        os << "suppliersLeft: " << n.supplyNotDoneCount << (n.modeIsSerial() ? " [serial]" : " [batch]") << '\n';
    if (n.stickyCount() != 0)
        os << "stickyCount  : " << n.stickyCount() << '\n';
    if (n.pri().raw() != 0)
        os << "intrinsicPri : " << n.pri() << '\n';
    os << "purgePri     : " << purgePri << '\n';
    os.flags(flags);
    return os;
}

std::ostream& operator<<(std::ostream& os, IgcWorkNode const& n)
{
    IgcWorkNodeInfo_ const info(const_cast<IgcWorkNode*>(&n));
    return os << info;
}
