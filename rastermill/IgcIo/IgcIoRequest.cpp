/*
 * Keeps the state of one read or write and tells its receivers how it ended. Cancelling and
 * failing only change that state under the request lock; the service threads read it to decide
 * whether bytes still move. Calls into the device run with the request lock released and a soft
 * reference held, because the device locks before the request. Self-references keep a request
 * alive in flight until selfDropAll gives them back.
 */
#include "IgcIo/IgcIoRequest.h"

#include "Igc/IgcBufBase.h"
#include "Igc/IgcException.h"
#include "IgcIo/IgcIoDevice.h"

#include <cstdint>
#include <utility>

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

// A receiver's failure concerns nobody else: it is dropped.
template <class F>
void Discarding(F&& step) noexcept
{
    try {
        step();
    } catch (IgcException* e) {
        IgcAdopt(e);
    } catch (...) {
    }
}
}  // namespace

IgcIoRequest::IgcIoRequest()
    : IgcPayloadHolder_(false, nullptr, nullptr, nullptr, 0),
      pri_(IgcPri::Raw(2 * IgcPri::One().raw() + IgcPri::Half().raw()))
{
}

IgcIoRequest::~IgcIoRequest()
{
    // Every receiver hears exactly once, also of a request nobody finished.
    if (!notified_) {
        // Set before notifyDone, which would otherwise turn Issued into CompletedSuccess and
        // report a transfer that never finished.
        state(CompletedFailure);
        notifyDone();
    }
    remove();
    device(nullptr);
}

void IgcIoRequest::priority(IgcPri pri)
{
    IgcIoDevice* d;
    {
        Locker hold(requestLock_);
        if (pri == pri_)
            return;
        d = device_;
        if (!d) {
            pri_ = pri;
            return;
        }
        // Taken while the lock still guards device_, so the device outlives the unlocked call
        // below even if another thread clears the field.
        d->addSoftRef();
    }
    // The device takes its own locks before the request's.
    try {
        d->priority(this, pri);
    } catch (...) {
        d->delSoftRef();
        throw;
    }
    d->delSoftRef();
}

void IgcIoRequest::cancel()
{
    Locker hold(requestLock_);
    cancel_L();
}

void IgcIoRequest::cancel_L() noexcept
{
    // Cancelling twice changes nothing: Issued becomes CanceledIssued, and a second call falls to
    // the default.
    switch (state()) {
    case Created: state(Canceled); break;
    case Pending: state(CanceledPending); break;
    case Issued: state(CanceledIssued); break;
    case CompletedSuccess:
    case CompletedFailure: state(CanceledCompleted); break;
    default: break;
    }
}

void IgcIoRequest::fail()
{
    Locker hold(requestLock_);
    fail_L();
}

unsigned char* IgcIoRequest::buf() const
{
    if (data() == nullptr)
        allocBuf_();
    return const_cast<unsigned char*>(data());
}

void IgcIoRequest::allocBuf_() const
{
    IgcBufSpec spec(length(), 8);
    // Rounded up to whole bytes in 64 bits: a count of 300,000,000 at 8 bits gives 2,400,000,000
    // bits, too many for an int, yet 300,000,000 bytes, which pass the check.
    std::int64_t const bytes = (static_cast<std::int64_t>(spec.count) * spec.bitSize + 7) / 8;
    if (bytes > INT32_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcBufBase* const b = new (spec) IgcBufBase(spec);
    const_cast<IgcIoRequest*>(this)->init_(false, b, nullptr, b->buf(), static_cast<int>(bytes));
}

void IgcIoRequest::notifyDone()
{
    IgcIoReceiver* told[MaxReceivers];
    {
        Locker hold(requestLock_);
        notified_ = true;
        // A failed or cancelled state passes through unchanged, so receivers can tell it from
        // success.
        switch (state()) {
        case Created: state(Unused); break;
        case Pending: state(CompletedFailure); break;
        case Issued: state(CompletedSuccess); break;
        default: break;
        }
        // Emptying the slots under the lock means a second call finds nobody to tell; the
        // callbacks then run unlocked.
        for (int i = 0; i < MaxReceivers; ++i)
            told[i] = std::exchange(receiver_[i], nullptr);
    }
    // Latest attached first: the device receiver gives the slot back before
    // the client hears.
    for (int i = MaxReceivers - 1; i >= 0; --i) {
        if (IgcIoReceiver* const r = told[i]) {
            Discarding([&] { r->notifyDone_(this); });
            // A separate step, so the receiver is let go even when its notification raised.
            Discarding([&] { r->ioReceiverDrop_(); });
        }
    }
}

void IgcIoRequest::addReceiver(IgcIoReceiver* receiver)
{
    for (IgcIoReceiver*& slot : receiver_) {
        // The lowest free slot is taken, so slot order is attach order, which notifyDone walks
        // backwards.
        if (slot == nullptr) {
            slot = receiver;
            receiver->ioReceiverGrab_();
            return;
        }
    }
    IgcThrow(new IgcEx_LogicError("too many receivers for IgcIoRequest", IGC_WHERE));
}

bool IgcIoRequest::test_hasReceiver(IgcIoReceiver const* receiver) const noexcept
{
    for (IgcIoReceiver* const r : receiver_)
        if (r != nullptr && r == receiver)
            return true;
    return false;
}

void IgcIoRequest::device(IgcIoDevice* d)
{
    if (d == device_)
        return;
    // The new one is held before the old one goes: the old may be freed.
    IgcIoDevice* const old = std::exchange(device_, d);
    if (d)
        d->addSoftRef();
    if (old)
        old->delSoftRef();
}

// The caller owes one delSoftRef for a non-null result; null means no device is set.
IgcIoDevice* IgcIoRequest::deviceSoftGrab() const
{
    Locker hold(requestLock_);
    IgcIoDevice* const d = device_;
    if (d)
        d->addSoftRef();
    return d;
}

void IgcIoRequest::selfGrab() noexcept
{
    takeRaw_();
    selfGrabs_.fetch_add(1, std::memory_order_relaxed);
}

void IgcIoRequest::selfDropAll() noexcept
{
    // Zeroed first: the last release may destroy the request.
    int const n = selfGrabs_.exchange(0, std::memory_order_relaxed);
    // After three selfGrab calls n is 3 and three references go; a repeated call reads 0 and
    // releases nothing.
    for (int i = 0; i < n; ++i)
        release_();
}

void IgcIoRequest::issueNext_()
{
    IgcIoDevice* const d = deviceSoftGrab();
    if (!d)
        return;
    try {
        d->issuePendingRequest();
    } catch (...) {
        d->delSoftRef();
        throw;
    }
    d->delSoftRef();
}
