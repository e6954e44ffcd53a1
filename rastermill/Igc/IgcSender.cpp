#include "Igc/IgcSender.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcSemaphore.h"

IGC_ALLOC_POOL_DEFINE(IgcReceiverHanger);
constinit IgcSender::MutexPairMulti IgcSender::MutexPairMulti_Static;

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

// A heap copy of a receiver list too long for the send's frame.
class ReceiverArray_ {
public:
    ReceiverArray_() noexcept = default;
    ~ReceiverArray_() { IgcHeap::Free(block_); }
    ReceiverArray_(ReceiverArray_ const&) = delete;
    ReceiverArray_& operator=(ReceiverArray_ const&) = delete;

    IgcReceiver** alloc(int32_t n)
    {
        block_ = IgcHeap::Alloc(static_cast<std::size_t>(n) * sizeof(IgcReceiver*), false);
        return static_cast<IgcReceiver**>(block_);
    }

private:
    void* block_ = nullptr;
};
}  // namespace

// ---- IgcReceiverList --------------------------------------------------------

IgcReceiverList::~IgcReceiverList()
{
    // Entry destructors cannot fail, so every entry is deleted.
    while (IgcReceiverHanger* h = queue_.removeHead())
        delete h;
}

IgcReceiverHanger* IgcReceiverList::find(IgcReceiver* r) const
{
    for (IgcReceiverHanger& h : queue_)
        if (h.receiver_ == r)
            return &h;
    return nullptr;
}

void IgcReceiverList::add(IgcReceiver* r)
{
    if (IgcReceiverHanger* h = find(r)) {
        ++h->count_;
        return;
    }
    queue_.addHead(new IgcReceiverHanger(r));
    ++count_;
}

void IgcReceiverList::remove(IgcReceiver* r)
{
    IgcReceiverHanger* const h = find(r);
    if (h == nullptr || --h->count_ > 0)
        return;
    --count_;
    h->remove();
    delete h;
}

bool IgcReceiverList::test_includes(IgcReceiver* r) const
{
    return find(r) != nullptr;
}

int IgcReceiverList::copyTo(IgcReceiver** out, int max) const
{
    int n = 0;
    for (IgcReceiverHanger& h : queue_) {
        if (n >= max)
            break;
        out[n++] = h.receiver_;
    }
    return n;
}

void IgcReceiverList::getLocal(IgcReceiver** out) const
{
    int const n = copyTo(out, LocalMax);
    if (n < LocalMax)
        out[n] = nullptr;
}

// ---- IgcSender --------------------------------------------------------------

struct IgcSender::TurnWaiter_ {
    IgcSemaphore wake{0};
    TurnWaiter_* next = nullptr;
};

template <class Done>
void IgcSender::waitTurn_(Locker& delivery, Done done)
{
    if (done())
        return;
    // Made only when a thread must wait. endTurn_ posts it holding the
    // delivery lock, which this thread takes again before the semaphore goes.
    TurnWaiter_ w;
    while (!done()) {
        w.next = waiters_;
        waiters_ = &w;
        delivery.unlock();
        w.wake.wait();
        delivery.lock();
    }
}

void IgcSender::endTurn_() noexcept
{
    Locker turn(pair_->delivery_);
    if (--turnDepth_ > 0)
        return;
    turnOwner_ = 0;
    ++serving_;
    // Every waiter looks again: the next ticket takes its turn, removals
    // waiting for this one return.
    while (TurnWaiter_* const w = waiters_) {
        waiters_ = w->next;
        w->wake.post();
    }
}

int IgcSender::dropDetached_(IgcReceiver** all, int from, int n) const
{
    Locker hold(pair_->list_);
    int kept = from;
    for (int i = from; i < n; ++i)
        if (IgcReceiverList::test_includes(all[i]))
            all[kept++] = all[i];
    return kept;
}

IgcSender::~IgcSender()
{
    // A delivery another thread has under way or waiting for its turn still
    // reads this sender: a receiver may wake the thread that lets it go.
    pthread_t const self = pthread_self();
    Locker turn(pair_->delivery_);
    waitTurn_(turn, [&] { return turnOwner_ == self || (turnOwner_ == 0 && serving_ == nextTicket_); });
}

void IgcSender::attachReceiver(IgcReceiver* r)
{
    add(r);
}

void IgcSender::detachReceiver(IgcReceiver* r)
{
    remove(r);
}

void IgcSender::add(IgcReceiver* r)
{
    Locker hold(pair_->list_);
    IgcReceiverList::add(r);
}

void IgcSender::remove(IgcReceiver* r)
{
    {
        Locker hold(pair_->list_);
        int32_t const before = count();
        IgcReceiverList::remove(r);
        if (count() != before)
            removals_.fetch_add(1, std::memory_order_relaxed);
        // Still attached: it may be called anyway.
        if (IgcReceiverList::test_includes(r))
            return;
    }
    // Another thread's delivery may have passed its check of `r` and be about
    // to call it: wait for that delivery to end. Later turns see the removal.
    // Our own delivery skips it from here on, and waiting for it would never end.
    pthread_t const self = pthread_self();
    Locker turn(pair_->delivery_);
    if (turnOwner_ == 0 || turnOwner_ == self)
        return;
    uint64_t const under = serving_;
    waitTurn_(turn, [&] { return serving_ != under; });
}

bool IgcSender::test_includes(IgcReceiver* r) const
{
    Locker hold(pair_->list_);
    return IgcReceiverList::test_includes(r);
}

int32_t IgcSender::receiverCount() const
{
    Locker hold(pair_->list_);
    return count();
}

bool IgcSender::send(IgcMessage const& msg)
{
    // Up to LocalMax receivers are copied into this frame; a longer list goes
    // to the heap, so every receiver gets the message, in list order.
    IgcReceiver* local[LocalMax];
    ReceiverArray_ big;
    IgcReceiver** all = local;
    int n = 0;
    uint32_t seen = 0;
    pthread_t const self = pthread_self();
    Locker turn(pair_->delivery_);
    {
        Locker hold(pair_->list_);
        int32_t const have = count();
        if (have > LocalMax)
            all = big.alloc(have);
        n = copyTo(all, have);
        seen = removals_.load(std::memory_order_relaxed);
    }
    if (n == 0)
        return false;
    // The ticket is drawn with the copy, so turns follow the order in which
    // sends began. A send from inside our own delivery goes at once, as a
    // call nested in it.
    if (turnOwner_ == self) {
        ++turnDepth_;
    } else {
        uint64_t const ticket = nextTicket_++;
        waitTurn_(turn, [&] { return serving_ == ticket; });
        turnOwner_ = self;
        turnDepth_ = 1;
    }
    turn.unlock();
    struct EndTurn {
        IgcSender* s;
        ~EndTurn() { s->endTurn_(); }
    } const end{this};

    msg.sender_ = this;
    for (int i = 0; i < n; ++i) {
        // A receiver detached since the copy (while this send waited, or by
        // an earlier receiver of it) is not called.
        uint32_t const now = removals_.load(std::memory_order_relaxed);
        if (now != seen) {
            seen = now;
            n = dropDetached_(all, i, n);
            if (i >= n)
                break;
        }
        all[i]->receive(msg);
    }
    return true;
}
