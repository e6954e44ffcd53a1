#include "Igc/IgcSender.h"

#include "Igc/IgcHeap.h"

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

IgcSender::~IgcSender() = default;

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
    Locker hold(pair_->list_);
    IgcReceiverList::remove(r);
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
    {
        Locker hold(pair_->list_);
        int32_t const have = count();
        if (have > LocalMax)
            all = big.alloc(have);
        n = copyTo(all, have);
    }
    if (n == 0)
        return false;
    msg.sender_ = this;
    Locker hold(pair_->delivery_);
    for (int i = 0; i < n; ++i)
        all[i]->receive(msg);
    return true;
}
