#include "IgcWork/IgcWorkMsg.h"

#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <algorithm>
#include <utility>

IGC_ALLOC_POOL_DEFINE(IgcWorkMsg);

namespace {
// Blocks of the message size come back to a small free list before they go
// to the pool, so a steady stream of messages does not touch the engine heap
// (whose accounting takes the process-wide count lock).
constexpr std::size_t BlockSize_ =
    std::max({sizeof(IgcWorkMsg_Attach), sizeof(IgcWorkMsg_CatchException), sizeof(IgcWorkMsg_DeliverResult),
              sizeof(IgcWorkMsg_Destroy), sizeof(IgcWorkMsg_Detach), sizeof(IgcWorkMsg_DropSuppliers),
              sizeof(IgcWorkMsg_Finalize), sizeof(IgcWorkMsg_Purge), sizeof(IgcWorkMsg_RunCompleted),
              sizeof(IgcWorkMsg_SupplyIsDone), sizeof(IgcWorkMsg_SupplyIsNotDone),
              sizeof(IgcWorkMsg_SupplyStolen), sizeof(IgcWorkMsg_TryRun)});

struct FreeBlock_ {
    FreeBlock_* next;
};

// Shared spare blocks, and a few kept by each thread, so that posting and
// processing rarely meet on one lock: blocks move between a thread and the
// shared list in batches.
constexpr int SharedMax_ = 4096;
constexpr int LocalMax_ = 64;
constexpr int Batch_ = 32;
// The lock and the list on lines of their own: each batch writes them, and
// words beside them that every worker reads (the message pool's, the
// purger's) went from line to line with every batch.
alignas(64) constinit IgcMutex_Static__ FreeLock_;
struct alignas(64) SharedFree_ {
    FreeBlock_* head = nullptr;
    int count = 0;
};
constinit SharedFree_ Shared_;  // FreeLock_

struct LocalBlocks_ {
    FreeBlock_* head = nullptr;
    int count = 0;

    // An ending thread hands its blocks back, under one take of the lock
    // (the workers end together); what the shared list has no room for goes
    // to the pool after it.
    ~LocalBlocks_()
    {
        if (head == nullptr)
            return;
        FreeBlock_* spill = nullptr;
        {
            IgcMutexLocker hold(FreeLock_);
            while (FreeBlock_* b = head) {
                head = b->next;
                if (Shared_.count < SharedMax_) {
                    b->next = Shared_.head;
                    Shared_.head = b;
                    ++Shared_.count;
                } else {
                    b->next = spill;
                    spill = b;
                }
            }
        }
        while (FreeBlock_* b = spill) {
            spill = b->next;
            IgcAllocPool_Static::Free(b);
        }
    }
};
thread_local LocalBlocks_ Local_;
}  // namespace

std::size_t IgcWorkMsg::MaxMessageSize() noexcept
{
    return BlockSize_;
}

void* IgcWorkMsg::operator new(std::size_t size)
{
    if (size <= BlockSize_) {
        LocalBlocks_& l = Local_;
        if (l.head == nullptr) {
            IgcMutexLocker hold(FreeLock_);
            for (int i = 0; i < Batch_ && Shared_.head != nullptr; ++i) {
                FreeBlock_* const b = Shared_.head;
                Shared_.head = b->next;
                --Shared_.count;
                b->next = l.head;
                l.head = b;
                ++l.count;
            }
        }
        if (FreeBlock_* const b = l.head) {
            l.head = b->next;
            --l.count;
            return b;
        }
    }
    return PoolAllocator_.alloc(std::max(size, BlockSize_));
}

void IgcWorkMsg::operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    LocalBlocks_& l = Local_;
    auto* b = static_cast<FreeBlock_*>(block);
    b->next = l.head;
    l.head = b;
    if (++l.count <= LocalMax_)
        return;
    // Half go back to the shared list, or to the pool when it is full.
    IgcMutexLocker hold(FreeLock_);
    while (l.count > LocalMax_ - Batch_) {
        FreeBlock_* const x = l.head;
        l.head = x->next;
        --l.count;
        if (Shared_.count < SharedMax_) {
            x->next = Shared_.head;
            Shared_.head = x;
            ++Shared_.count;
        } else {
            IgcAllocPool_Static::Free(x);
        }
    }
}

int IgcWorkMsg_Attach::process(IgcWork__& w)
{
    w.M_attach(consumer_, bump_, generation_);
    return 1;
}
int IgcWorkMsg_CatchException::process(IgcWork__& w)
{
    w.M_catchException(exception_.get());
    return 1;
}
int IgcWorkMsg_DeliverResult::process(IgcWork__& w)
{
    w.M_deliverResult(const_cast<IgcWorkResultHolder*>(holder_.get()));
    return 1;
}
int IgcWorkMsg_Destroy::process(IgcWork__& w)
{
    w.M_destroy();
    return 1;
}
int IgcWorkMsg_Detach::process(IgcWork__& w)
{
    w.M_detach(consumer_);
    return 1;
}
int IgcWorkMsg_DropSuppliers::process(IgcWork__& w)
{
    w.M_dropSuppliers();
    return 1;
}
int IgcWorkMsg_Finalize::process(IgcWork__& w)
{
    w.M_finalize();
    return 1;
}
int IgcWorkMsg_Purge::process(IgcWork__& w)
{
    w.M_purge();
    return 1;
}
int IgcWorkMsg_RunCompleted::process(IgcWork__& w)
{
    w.M_runCompleted();
    return 1;
}
int IgcWorkMsg_SupplyIsDone::process(IgcWork__& w)
{
    w.M_supplyIsDone(generation_);
    return 1;
}
int IgcWorkMsg_SupplyIsNotDone::process(IgcWork__& w)
{
    w.M_supplyIsNotDone(generation_);
    return 1;
}
int IgcWorkMsg_SupplyStolen::process(IgcWork__& w)
{
    w.M_supplyStolen(thief_);
    return 1;
}
int IgcWorkMsg_TryRun::process(IgcWork__& w)
{
    w.M_tryRun();
    return 2;
}

// ---- the object's queue -------------------------------------------------------

namespace {
// A list linked newest first, in posting order.
IgcWorkMsg* Reversed_(IgcWorkMsg* m) noexcept
{
    IgcWorkMsg* r = nullptr;
    while (m != nullptr) {
        IgcWorkMsg* const next = m->link_;
        m->link_ = r;
        r = m;
        m = next;
    }
    return r;
}

IgcWorkMsg* Joined_(IgcWorkMsg* first, IgcWorkMsg* rest) noexcept
{
    if (first == nullptr)
        return rest;
    IgcWorkMsg* last = first;
    while (last->link_ != nullptr)
        last = last->link_;
    last->link_ = rest;
    return first;
}
}  // namespace

IgcWorkMsg* IgcWork__::msgPush_(IgcWorkMsg& newest, IgcWorkMsg& oldest) noexcept
{
    uintptr_t old = msgHead_.load(std::memory_order_relaxed);
    for (;;) {
        if ((old & MsgMarked_) != 0) {
            oldest.link_ = reinterpret_cast<IgcWorkMsg*>(old & ~MsgMarked_);
            if (msgHead_.compare_exchange_weak(old, reinterpret_cast<uintptr_t>(&newest) | MsgMarked_,
                                               std::memory_order_acq_rel, std::memory_order_relaxed))
                return nullptr;
        } else if (msgHead_.compare_exchange_weak(old, MsgMarked_, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed)) {
            // Marked now: the list goes with the object to the worker, which
            // would otherwise take it again at once. A list left by a
            // queuing that the scheduler's flush dropped was posted first.
            oldest.link_ = nullptr;
            IgcWorkMsg* const left = Reversed_(reinterpret_cast<IgcWorkMsg*>(old));
            return Joined_(std::exchange(takenFirst_, nullptr), Joined_(left, Reversed_(&newest)));
        }
    }
}

bool IgcWork__::msgAppend_(IgcWorkMsg& m) noexcept
{
    IgcWorkMsg* const all = msgPush_(m, m);
    if (all == nullptr)
        return false;
    takenFirst_ = all;
    return true;
}

void IgcWork__::msgUnmarkFlushed_() noexcept
{
    msgHead_.fetch_and(~MsgMarked_, std::memory_order_acq_rel);
}

void IgcWork__::msg(IgcWorkMsg& m)
{
    // The soft reference and the scheduler queue's append come after the push.
    if (msgAppend_(m) && !IgcWorkScheduler_Static::KeepPosted_(*this))
        pushMessageQ();
}

void IgcWorkPosts::post() noexcept
{
    int const n = std::exchange(n_, 0);
    if (n <= 1) {
        if (n == 1)
            w_[0]->msg(*m_[0]);
        return;
    }
    // Each object's messages go in one push, in their order; an object
    // queued here is on no queue until its turn comes below, so nothing runs
    // it meanwhile.
    bool queue[Max] = {};
    bool done[Max] = {};
    for (int i = 0; i < n; ++i) {
        if (done[i])
            continue;
        IgcWork__* const w = w_[i];
        IgcWorkMsg* newest = m_[i];
        for (int j = i + 1; j < n; ++j) {
            if (!done[j] && w_[j] == w) {
                m_[j]->link_ = newest;
                newest = m_[j];
                done[j] = true;
            }
        }
        if (IgcWorkMsg* const all = w->msgPush_(*newest, *m_[i])) {
            w->takenFirst_ = all;
            queue[i] = true;
        }
    }
    IgcWork__* q[Max];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (queue[i] && !IgcWorkScheduler_Static::KeepPosted_(*w_[i])) {
            w_[i]->addSoftRef();  // the scheduler queue's
            q[k++] = w_[i];
        }
    }
    if (k == 0)
        return;
    IgcWorkScheduler_Static& s = IgcWork__::SchedulerSafe();
    s.messageQ().appendAll(q, k);
    for (int i = 0; i < k; ++i)
        s.wakeIfIdle();
}

void IgcWork__::msgGivingRef_(IgcWorkMsg& m)
{
    // The caller's soft reference becomes the message queue's when the
    // object is queued now; otherwise it is dropped, as the caller would.
    if (msgAppend_(m))
        queueMessageQ_();
    else
        delSoftRef();
}

IgcWorkMsg* IgcWork__::msgAppendTakeAll_(IgcWorkMsg& m) noexcept
{
    // Marked, so no other thread processes them: the caller does, at once.
    return msgPush_(m, m);
}

IgcWorkMsg* IgcWork__::msgPop()
{
    IgcWorkMsg* m = takenFirst_;
    if (m == nullptr) {
        // Found empty, the take gave up the mark: a poster may hold it and
        // the taken list by now, so nothing of the object is written here.
        m = msgTakeAll_();
        if (m == nullptr)
            return nullptr;
    }
    takenFirst_ = m->link_;
    m->link_ = nullptr;
    return m;
}

bool IgcWork__::L_workerAssignedNow() const noexcept
{
    return (msgHead_.load(std::memory_order_acquire) & MsgMarked_) != 0;
}

IgcWorkMsg* IgcWork__::msgTakeAll_()
{
    // Taken by the poster that marked the object, or put back: older than
    // what was pushed since.
    if (IgcWorkMsg* const m = std::exchange(takenFirst_, nullptr))
        return m;
    uintptr_t old = msgHead_.load(std::memory_order_acquire);
    for (;;) {
        auto* const list = reinterpret_cast<IgcWorkMsg*>(old & ~MsgMarked_);
        // Found empty and unmarked in one step, so a message posted from now
        // on queues the object again.
        uintptr_t const next = list == nullptr ? 0 : (old & MsgMarked_);
        if (msgHead_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return Reversed_(list);
    }
}

IgcWorkMsg* IgcWork__::msgTakeMarked_() noexcept
{
    if (IgcWorkMsg* const m = std::exchange(takenFirst_, nullptr))
        return m;
    uintptr_t old = msgHead_.load(std::memory_order_acquire);
    for (;;) {
        auto* const list = reinterpret_cast<IgcWorkMsg*>(old & ~MsgMarked_);
        if (list == nullptr)
            return nullptr;
        if (msgHead_.compare_exchange_weak(old, old & MsgMarked_, std::memory_order_acq_rel, std::memory_order_acquire))
            return Reversed_(list);
    }
}

void IgcWork__::msgPutBack_(IgcWorkMsg* first) noexcept
{
    // In front of whatever was posted meanwhile: the object's order stays.
    takenFirst_ = Joined_(first, takenFirst_);
}

IgcWorkMsg_types_::Status IgcWork__::processMessages()
{
    return processFrom_(msgTakeAll_());
}

IgcWorkMsg_types_::Status IgcWork__::processFrom_(IgcWorkMsg* batch)
{
    using S = IgcWorkMsg_types_::Status;
    S result = IgcWorkMsg_types_::NoMsg;
    // The pending messages are taken in one locked step and handled in
    // order; those posted meanwhile come with the next step. Once none is
    // left, a finalization the object handed to its own worker meanwhile is
    // served here, still marked, where the worker's next duty would have
    // been that finalization (see IgcWorkScheduler_Static::TakeOwnFinalize_).
    auto next = [this]() -> IgcWorkMsg* {
        for (;;) {
            if (IgcWorkMsg* const m = msgTakeMarked_())
                return m;
            if (!IgcWorkScheduler_Static::TakeOwnFinalize_(*this))
                return msgTakeAll_();
            struct Ref {
                IgcWork__* w;
                ~Ref() { w->delSoftRef(); }  // the hand-off's
            } const ref{this};
            M_finalize();
        }
    };
    for (; batch != nullptr; batch = next()) {
        while (IgcWorkMsg* const m = batch) {
            batch = m->link_;
            m->link_ = nullptr;
            // Deleted whether or not the handler returns; on a failure the
            // messages not yet handled go back to the front of the queue.
            struct Drop {
                IgcWorkMsg* m;
                IgcWork__* w;
                IgcWorkMsg** rest;
                ~Drop()
                {
                    delete m;
                    if (rest != nullptr)
                        w->msgPutBack_(*rest);
                }
            } drop{m, this, &batch};
            IgcWorkDutyCounts::Count(IgcWorkDutyCounts::MessageKinds + __builtin_ctz(unsigned(m->flag())));
            S const r = m->process(*this) == 2 ? IgcWorkMsg_types_::DidRun : IgcWorkMsg_types_::NoRun;
            drop.rest = nullptr;
            result = std::max(result, r);
        }
    }
    return result;
}

void IgcWork__::pushMessageQ()
{
    addSoftRef();
    queueMessageQ_();
}

void IgcWork__::queueMessageQ_()
{
    IgcWorkScheduler_Static& s = SchedulerSafe();
    s.messageQ().append(this);
    s.wakeIfIdle();
}

bool IgcWork__::L_testIsOnMessageQ() const noexcept
{
    IgcWorkScheduler_Static* s = Scheduler();
    return s != nullptr && s->messageQ().isQueued(this);
}

void IgcWork__::msg_Attach(IgcWorkNode* consumer, IgcPri bump, int generation)
{
    msg(*new IgcWorkMsg_Attach(consumer, bump, generation));
}
void IgcWork__::msg_CatchException(IgcWorkException* e)
{
    msg(*new IgcWorkMsg_CatchException(e));
}
void IgcWork__::msg_DeliverResult(IgcWorkResultHolder const* h)
{
    msg(*new IgcWorkMsg_DeliverResult(h));
}
void IgcWork__::msg_Destroy()
{
    msg(*new IgcWorkMsg_Destroy);
}
void IgcWork__::msg_Detach(IgcWorkNode* consumer)
{
    msg(*new IgcWorkMsg_Detach(consumer));
}
void IgcWork__::msg_DropSuppliers()
{
    msg(*new IgcWorkMsg_DropSuppliers);
}
void IgcWork__::msg_Finalize()
{
    msg(*new IgcWorkMsg_Finalize);
}
void IgcWork__::msg_Purge()
{
    msg(*new IgcWorkMsg_Purge);
}
void IgcWork__::msg_RunCompleted()
{
    msg(*new IgcWorkMsg_RunCompleted);
}
void IgcWork__::msg_SupplyIsDone(int generation)
{
    msg(*new IgcWorkMsg_SupplyIsDone(generation));
}
void IgcWork__::msg_SupplyIsNotDone(int generation)
{
    msg(*new IgcWorkMsg_SupplyIsNotDone(generation));
}
void IgcWork__::msg_SupplyStolen(IgcWorkNode* thief)
{
    msg(*new IgcWorkMsg_SupplyStolen(thief));
}
void IgcWork__::msg_TryRun()
{
    msg(*new IgcWorkMsg_TryRun);
}
