#pragma once
// One asynchronous transfer on a device, and the interface of what hears its
// end. A request carries up to three receivers, each told exactly once when
// the request reaches a final state, on the thread that finishes it.

#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcPayloadHolder.h"
#include "IgcMath/IgcPri.h"

#include <atomic>

class IgcIoDevice;
class IgcIoRequest;

// A nestable lock that is a member of a heap object: set up at construction
// (heap storage is not zero-filled), torn down with its owner.
class IgcIoMemberLock : public IgcMutexNestable_Static {
public:
    IgcIoMemberLock() noexcept
    {
        initNonStatic();
        setNotNestable(0);
    }
    ~IgcIoMemberLock() { uninitNonStatic(); }
};

class IgcIoReceiver {
public:
    virtual ~IgcIoReceiver() = default;
    // The request is final; called with no request lock held. What it throws
    // is discarded.
    virtual void notifyDone_(IgcIoRequest* request) = 0;
    // Attached: the engine's receivers take a hard reference on themselves
    // here and give it back in ioReceiverDrop_, which follows notifyDone_.
    virtual void ioReceiverGrab_() = 0;
    virtual void ioReceiverDrop_() = 0;
};

// Tag and order of a device's pending and issued lists: ascending sort key.
struct IgcIoRequest_d {};
struct IgcIoRequestCmp {
    using Node = IgcDqNode<IgcIoRequest, IgcIoRequestCmp, IgcIoRequest_d>;
    int operator()(Node const& a, Node const& b) const noexcept;
};

class IgcIoRequest : public IgcPayloadHolder_, public IgcDqNode<IgcIoRequest, IgcIoRequestCmp, IgcIoRequest_d> {
public:
    enum IoReqState : int {
        Created = 0,
        Pending = 1,
        Issued = 2,
        CompletedSuccess = 3,
        CompletedFailure = 4,
        Unused = 5,
        Canceled = 6,
        CanceledPending = 7,
        CanceledIssued = 8,
        CanceledCompleted = 9,
    };
    enum IoReqType : int { Read = 0, Write = 1, None = 2 };
    using Dq = IgcDq<IgcIoRequest, IgcIoRequestCmp, IgcIoRequest_d>;
    static constexpr int MaxReceivers = 3;

    IgcIoRequest();
    // A request never finished tells its receivers it failed (4).
    ~IgcIoRequest() override;
    IgcIoRequest(IgcIoRequest const&) = delete;
    IgcIoRequest& operator=(IgcIoRequest const&) = delete;

    // The integer part of a priority is its rank on the device.
    IgcPri priority() const noexcept { return pri_; }
    // Re-files the request on its device when it is queued; the same value
    // again calls nobody.
    void priority(IgcPri pri);
    // Stores the value alone; for the device, under the request lock.
    void priority_L(IgcPri pri) noexcept { pri_ = pri; }

    void cancel();
    void cancel_L() noexcept;
    void fail();
    void fail_L() noexcept { state_.store(CompletedFailure, std::memory_order_release); }

    // The payload's bytes, allocated (length() bytes) on first use.
    unsigned char* buf() const;
    unsigned char const* bufConst() const { return buf(); }

    // Final state and receivers told; a second call tells nobody.
    void notifyDone();
    void issueNext() { issueNext_(); }
    // Fills the first free slot; the fourth raises IgcEx_LogicError. Callers
    // attach before the request is shared or hold the request lock.
    void addReceiver(IgcIoReceiver* receiver);

    // Holds a soft reference on the device.
    void device(IgcIoDevice* device);
    IgcIoDevice* device() const noexcept { return device_; }
    // The device with a soft reference taken under the request lock (null
    // when there is none); the caller gives it back with delSoftRef.
    IgcIoDevice* deviceSoftGrab() const;

    void requestType(IoReqType type) noexcept { type_ = type; }
    IoReqType requestType() const noexcept { return type_; }
    bool isRead() const noexcept { return type_ == Read; }
    bool isWrite() const noexcept { return type_ == Write; }
    // Written under the request lock; read without it too (receivers, the
    // post threads), while cancel() may change it: atomic.
    void state(IoReqState state) noexcept { state_.store(state, std::memory_order_release); }
    IoReqState state() const noexcept { return state_.load(std::memory_order_acquire); }
    bool notified() const noexcept { return notified_; }
    void sortKey(int key) noexcept { sortKey_ = key; }
    int sortKey() const noexcept { return sortKey_; }
    void length(int length) noexcept { len(length); }
    int length() const noexcept { return len(); }
    // Bytes moved so far by the socket service; a file's position is
    // IgcFileRequest's own offset.
    void offset(int bytes) noexcept { offset_.store(bytes, std::memory_order_relaxed); }
    int offset() const noexcept { return offset_.load(std::memory_order_relaxed); }

    // The device layer's hold: each self-grab is one counted reference.
    void selfGrab() noexcept;
    void selfDropAll() noexcept;
    int selfGrabs() const noexcept { return selfGrabs_.load(std::memory_order_relaxed); }

    IgcMutexNestable_Static& requestLock() const noexcept { return requestLock_; }

    bool test_hasReceiver() const noexcept { return receiver_[0] != nullptr; }
    bool test_hasReceiver(IgcIoReceiver const* receiver) const noexcept;

protected:
    // Asks the device to issue its next pending request.
    virtual void issueNext_();
    virtual void allocBuf_() const;

private:
    bool notified_ = false;
    std::atomic<IoReqState> state_{Created};
    IgcPri pri_;
    IoReqType type_ = None;
    int sortKey_ = 0;
    mutable IgcIoMemberLock requestLock_;
    IgcIoReceiver* receiver_[MaxReceivers] = {nullptr, nullptr, nullptr};
    IgcIoDevice* device_ = nullptr;
    // Changed under the request lock or by the one thread serving the
    // request; atomic for the readers that watch from outside.
    std::atomic<int> selfGrabs_{0};
    std::atomic<int> offset_{0};
};

inline int IgcIoRequestCmp::operator()(Node const& a, Node const& b) const noexcept
{
    // File offsets are the only keys the engine stores; compared unsigned so
    // that positions past 2 GiB keep their place after the lower ones.
    return static_cast<unsigned>(a.element().sortKey()) < static_cast<unsigned>(b.element().sortKey());
}
