#include "IgcWork/IgcWorkMsg.h"

#include "IgcWork/IgcWork__.h"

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
constinit IgcMutex_Static__ FreeLock_;
FreeBlock_* FreeHead_ = nullptr;  // FreeLock_
int FreeCount_ = 0;               // FreeLock_

struct LocalBlocks_ {
    FreeBlock_* head = nullptr;
    int count = 0;

    // An ending thread hands its blocks back.
    ~LocalBlocks_()
    {
        while (FreeBlock_* b = head) {
            head = b->next;
            IgcMutexLocker hold(FreeLock_);
            if (FreeCount_ < SharedMax_) {
                b->next = FreeHead_;
                FreeHead_ = b;
                ++FreeCount_;
            } else {
                hold.unlock();
                IgcAllocPool_Static::Free(b);
            }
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
            for (int i = 0; i < Batch_ && FreeHead_ != nullptr; ++i) {
                FreeBlock_* const b = FreeHead_;
                FreeHead_ = b->next;
                --FreeCount_;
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
        if (FreeCount_ < SharedMax_) {
            x->next = FreeHead_;
            FreeHead_ = x;
            ++FreeCount_;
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

bool IgcWork__::L_msgAppendMark_(IgcWorkMsg& m) noexcept
{
    m.link_ = nullptr;
    *L_msgTail = &m;
    L_msgTail = &m.link_;
    if (L_workerAssigned != 0)
        return false;
    L_workerAssigned = 1;
    return true;
}

bool IgcWork__::msgAppend_(IgcWorkMsg& m) noexcept
{
    IgcMutexLocker hold(*msgLock_);
    return L_msgAppend_(m);
}

bool IgcWork__::L_msgAppend_(IgcWorkMsg& m) noexcept
{
    if (!L_msgAppendMark_(m))
        return false;
    // Marked now: the list goes with the object to the worker, which would
    // otherwise take the lock again just to take it.
    takenFirst_ = L_takePending_();
    return true;
}

IgcWorkMsg* IgcWork__::L_takePending_() noexcept
{
    // A list taken for a queuing that the scheduler's flush dropped comes
    // first: it was posted first.
    IgcWorkMsg* const first = std::exchange(takenFirst_, nullptr);
    IgcWorkMsg* const rest = std::exchange(L_msgHead, nullptr);
    L_msgTail = &L_msgHead;
    if (first == nullptr)
        return rest;
    IgcWorkMsg* last = first;
    while (last->link_ != nullptr)
        last = last->link_;
    last->link_ = rest;
    return first;
}

void IgcWork__::msg(IgcWorkMsg& m)
{
    // The message lock is a leaf: the soft reference and the scheduler's tail
    // lock come after it is released.
    if (msgAppend_(m))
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
    // Each object's messages keep their order; an object queued here is on
    // no queue until its turn comes below, so nothing runs it meanwhile.
    bool queue[Max] = {};
    bool done[Max] = {};
    for (int i = 0; i < n; ++i) {
        if (done[i])
            continue;
        IgcMutex_Static__* const lock = w_[i]->msgLock_;
        IgcMutexLocker hold(*lock);
        for (int j = i; j < n; ++j) {
            if (!done[j] && w_[j]->msgLock_ == lock) {
                queue[j] = w_[j]->L_msgAppend_(*m_[j]);
                done[j] = true;
            }
        }
    }
    IgcWork__* q[Max];
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (queue[i]) {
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
    IgcMutexLocker hold(*msgLock_);
    if (!L_msgAppendMark_(m))
        return nullptr;
    // Marked, so no other thread processes them: the caller does, at once.
    return L_takePending_();
}

IgcWorkMsg* IgcWork__::msgPop()
{
    if (IgcWorkMsg* const m = takenFirst_) {
        takenFirst_ = m->link_;
        m->link_ = nullptr;
        return m;
    }
    IgcMutexLocker hold(*msgLock_);
    IgcWorkMsg* const m = L_msgHead;
    if (m == nullptr) {
        // In the same locked step that finds the queue empty, so a message
        // posted from now on queues the object again.
        L_workerAssigned = 0;
        return nullptr;
    }
    L_msgHead = m->link_;
    if (L_msgHead == nullptr)
        L_msgTail = &L_msgHead;
    m->link_ = nullptr;
    return m;
}

bool IgcWork__::L_workerAssignedNow() const noexcept
{
    IgcMutexLocker hold(*msgLock_);
    return L_workerAssigned != 0;
}

IgcWorkMsg* IgcWork__::msgTakeAll_()
{
    // Taken by the poster that marked the object: older than the queue's.
    if (IgcWorkMsg* const m = std::exchange(takenFirst_, nullptr))
        return m;
    IgcMutexLocker hold(*msgLock_);
    IgcWorkMsg* const m = L_msgHead;
    if (m == nullptr) {
        // As in msgPop: found empty and unmarked in one locked step.
        L_workerAssigned = 0;
        return nullptr;
    }
    L_msgHead = nullptr;
    L_msgTail = &L_msgHead;
    return m;
}

void IgcWork__::msgPutBack_(IgcWorkMsg* first) noexcept
{
    if (first == nullptr)
        return;
    IgcWorkMsg* last = first;
    while (last->link_ != nullptr)
        last = last->link_;
    IgcMutexLocker hold(*msgLock_);
    // In front of whatever was posted meanwhile: the object's order stays.
    last->link_ = L_msgHead;
    if (L_msgHead == nullptr)
        L_msgTail = &last->link_;
    L_msgHead = first;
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
    // order; those posted meanwhile come with the next step.
    for (; batch != nullptr; batch = msgTakeAll_()) {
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
