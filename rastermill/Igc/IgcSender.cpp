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
    bool gone = false;  // the sender was destroyed: touch nothing of it
};

// One delivery of the turn owner, on its stack.
struct IgcSender::Frame_ {
    Frame_* outer = nullptr;
    IgcReceiver* calling = nullptr;
    bool gone = false;  // the sender was destroyed inside this delivery
};

template <class Done>
bool IgcSender::waitTurn_(Locker& delivery, Done done)
{
    if (done())
        return true;
    // Made only when a thread must wait. wakeAll_ posts it holding the
    // delivery lock, which this thread takes again before the semaphore goes;
    // the lock belongs to the static pool, so it outlives the sender.
    TurnWaiter_ w;
    for (;;) {
        w.next = waiters_;
        waiters_ = &w;
        delivery.unlock();
        w.wake.wait();
        delivery.lock();
        if (w.gone)
            return false;
        if (done())
            return true;
    }
}

void IgcSender::wakeAll_() noexcept
{
    while (TurnWaiter_* const w = waiters_) {
        waiters_ = w->next;
        w->wake.post();
    }
}

bool IgcSender::calling_(IgcReceiver* r) const noexcept
{
    for (Frame_ const* f = frames_; f; f = f->outer)
        if (f->calling == r)
            return true;
    return false;
}

void IgcSender::endTurn_() noexcept
{
    Locker turn(pair_->delivery_);
    if (--turnDepth_ > 0)
        return;
    turnOwner_ = 0;
    ++serving_;
    // Every waiter looks again: the next ticket takes its turn, owners
    // waiting in awaitCalls for this one return.
    wakeAll_();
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
    bool const mine = waitTurn_(turn, [&] { return turnOwner_ == self || (turnOwner_ == 0 && serving_ == nextTicket_); });
    if (!mine || turnOwner_ != self)
        return;
    // Destroyed inside our own delivery: it stops after the receiver under
    // way, and the sends and awaitCalls waiting for a turn give up.
    for (Frame_* f = frames_; f; f = f->outer)
        f->gone = true;
    while (TurnWaiter_* const w = waiters_) {
        waiters_ = w->next;
        w->gone = true;
        w->wake.post();
    }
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
    // Never waits: a delivery under way may be inside a call of `r` that
    // waits on this very thread. A delivery marks its call before it checks
    // the list, so every call it begins after this removal skips `r`.
    Locker hold(pair_->list_);
    int32_t const before = count();
    IgcReceiverList::remove(r);
    if (count() != before)
        removals_.fetch_add(1, std::memory_order_relaxed);
}

void IgcSender::awaitCalls(IgcReceiver* r)
{
    {
        Locker hold(pair_->list_);
        // Still attached: it may be called anyway.
        if (IgcReceiverList::test_includes(r))
            return;
    }
    // Our own delivery skips `r` from here on, and waiting for it would
    // never end.
    pthread_t const self = pthread_self();
    Locker turn(pair_->delivery_);
    if (turnOwner_ == 0 || turnOwner_ == self)
        return;
    ++removeWaiters_;
    // A sender destroyed meanwhile is not touched again.
    if (waitTurn_(turn, [&] { return turnOwner_ == self || !calling_(r); }))
        --removeWaiters_;
}

void IgcSender::detachAndAwait(IgcReceiver* r)
{
    detachReceiver(r);
    awaitCalls(r);
}

int32_t IgcSender::test_waiters() const
{
    Locker turn(pair_->delivery_);
    int32_t n = 0;
    for (TurnWaiter_ const* w = waiters_; w; w = w->next)
        ++n;
    return n;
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
        if (!waitTurn_(turn, [&] { return serving_ == ticket; }))
            return false;
        turnOwner_ = self;
        turnDepth_ = 1;
    }
    Frame_ frame;
    frame.outer = frames_;
    frames_ = &frame;
    turn.unlock();
    // Unless the sender went inside this delivery, the frame goes and the
    // turn ends however the delivery ends.
    struct EndTurn {
        IgcSender* s;
        Frame_& frame;
        ~EndTurn()
        {
            if (frame.gone)
                return;
            {
                Locker turn(s->pair_->delivery_);
                s->frames_ = frame.outer;
                if (s->removeWaiters_ > 0)
                    s->wakeAll_();
            }
            s->endTurn_();
        }
    } const end{this, frame};

    msg.sender_ = this;
    for (int i = 0; i < n; ++i) {
        // The call is marked first, then the list checked: a removal either
        // comes before the check, or comes after the mark, and awaitCalls
        // waits for the call. A
        // receiver detached since the copy (while this send waited, or by an
        // earlier receiver of it) is not called.
        for (;;) {
            {
                Locker mark(pair_->delivery_);
                if (frame.calling != all[i]) {
                    frame.calling = all[i];
                    if (removeWaiters_ > 0)
                        wakeAll_();
                }
            }
            uint32_t const now = removals_.load(std::memory_order_relaxed);
            if (now == seen)
                break;
            seen = now;
            n = dropDetached_(all, i, n);
            if (i >= n)
                return true;
        }
        all[i]->receive(msg);
        if (frame.gone)
            return true;
        Locker unmark(pair_->delivery_);
        frame.calling = nullptr;
        if (removeWaiters_ > 0)
            wakeAll_();
    }
    return true;
}
