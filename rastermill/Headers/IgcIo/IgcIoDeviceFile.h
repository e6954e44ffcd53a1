#pragma once
// The file device: per-device, per-rank pending queues and the process-wide
// choice of the next request to issue. At most MaxIssuedRequests_ requests
// are issued at once in the whole process (or MinIssuedRequests_, when that
// is more: a reader that blocks as many threads as it has sets it to their
// number); the highest non-empty rank goes
// first, within it the device whose best pending priority is highest, and
// within that device the lowest file offset.
//
// Lock order: DeviceLock_, a device lock, a request lock, IssuedRequestsLock_.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "IgcIo/IgcIoDevice.h"
#include "IgcIo/IgcIoRequest.h"

#include <atomic>

class IgcIoDeviceFile;
class IgcIoDeviceFileRec;

// A device's pending requests of one rank; linked into its rank list exactly
// while it holds some.
class DeviceReqQue;
struct DeviceReqQue_d {};
struct DeviceReqQueCmp {
    using Node = IgcDqNode<DeviceReqQue, DeviceReqQueCmp, DeviceReqQue_d>;
    // Highest key first.
    int operator()(Node const& a, Node const& b) const noexcept;
};

class DeviceReqQue : public IgcDqNode<DeviceReqQue, DeviceReqQueCmp, DeviceReqQue_d> {
public:
    using Dq = IgcDq<DeviceReqQue, DeviceReqQueCmp, DeviceReqQue_d>;
    DeviceReqQue(IgcIoDeviceFile* device, int rank) noexcept : device_(device), rank_(rank) {}

    IgcIoDeviceFile* device_;   // not counted: the device owns its queues
    int rank_;
    IgcIoRequest::Dq reqDq_;    // ascending sort key
    IgcPri maxPri_;             // highest pending priority, as last computed
};

inline int DeviceReqQueCmp::operator()(Node const& a, Node const& b) const noexcept
{
    return a.element().maxPri_ > b.element().maxPri_;
}

class IgcIoDeviceFile : public IgcIoDevice {
public:
    static constexpr int NumRanks = 4;
    // The most MaxIssuedRequests_ can allow.
    static constexpr int SlotCount = 4;
    // The issued table: the most MinIssuedRequests_ can allow (one request
    // for each post thread).
    static constexpr int SlotTableSize = 32;

    IgcIoDeviceFile();
    ~IgcIoDeviceFile() override;

    void destroy() override {}
    void priority(IgcIoRequest* request, IgcPri pri) override;
    void queue(IgcIoRequest* request) override;
    void issuePendingRequest() override { IssuePendingRequest(); }

    // Issues the best pending request while a slot is free, skipping (and
    // notifying) requests cancelled while pending; issues at most one.
    static void IssuePendingRequest();
    // Cancels and notifies every pending and issued request of this device.
    void cancelAll();

    // Raises IgcEx_LogicError for a request the device layer still holds
    // (pending, issued or in flight): filed twice it would corrupt the lists.
    static void RefuseQueued(IgcIoRequest* request);

    // The rank of a priority: its integer part, clamped to 0..3.
    static int Rank(IgcPri pri) noexcept;

    static int MaximumIssued_() noexcept { return MaxIssuedRequests_; }
    // Raises the limit to n requests issued at once (at most SlotTableSize);
    // 0, the default, leaves MaxIssuedRequests_ alone.
    static void MinIssuedRequests(int n) noexcept
    {
        if (MinIssuedRequests_.load(std::memory_order_relaxed) != n)
            MinIssuedRequests_.store(n, std::memory_order_relaxed);
    }
    static int MinIssuedRequests() noexcept { return MinIssuedRequests_.load(std::memory_order_relaxed); }
    static IgcMutexNestable_Static& DeviceLockGlobal_() noexcept { return DeviceLock_; }
    static IgcMutexNestable_Static& IssuedRequestsLockGlobal_() noexcept { return IssuedRequestsLock_; }
    static int L_CurrentIssued_() noexcept { return CurIssuedRequests_.load(std::memory_order_relaxed); }
    static int HighestRankDevice() noexcept { return HighestRankDevice_.load(std::memory_order_relaxed); }

    // Under IssuedRequestsLock_.
    static void L_IncrementIssued_(IgcIoRequest* request) noexcept;
    static void L_DecrementIssued_(IgcIoRequest* request) noexcept;

    // Process-wide state; MaxIssuedRequests_ is at most SlotCount. The two
    // counters change under their locks and are atomic only for readers
    // that look from outside them.
    static DeviceReqQue::Dq DeviceReqDq_[NumRanks];
    static std::atomic<int> HighestRankDevice_;
    static int MaxIssuedRequests_;
    static std::atomic<int> MinIssuedRequests_;
    static std::atomic<int> CurIssuedRequests_;
    static IgcIoRequest* IssuedRequests_[SlotTableSize];
    static IgcMutexNestable_Static DeviceLock_;
    static IgcMutexNestable_Static IssuedRequestsLock_;
    static IgcIoDeviceFileRec* rec_;

    DeviceReqQue& pendingReqQue(int rank) noexcept { return *pendingReqQue_[rank]; }

protected:
    // Under DeviceLock_, the device lock and the request lock.
    void L_queueReq_(IgcIoRequest* request);
    static void L_IssueReq_(IgcIoDeviceFile* device, IgcIoRequest* request);
    static void L_RemoveQue_(DeviceReqQue* q) noexcept;

private:
    // Gives back the slot of a request whose issue failed, takes it off the
    // issued list and lets go of its self-references.
    void unissue_(IgcIoRequest* request);
    static void L_ScanHighestRank_(int from) noexcept;

    DeviceReqQue* pendingReqQue_[NumRanks];
};

// The device receiver attached to every queued request: it gives back the
// request's issued slot.
class IgcIoDeviceFileRec : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override;
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override {}
};

// A request on a file, at a byte offset.
class IgcFileRequest : public IgcIoRequest, public IgcAllocPool {
public:
    static IgcSmartPointer<IgcFileRequest> Create();

    // The position in the file; hides the bytes-moved offset of the base.
    void offset(unsigned int position) noexcept { offset_ = position; }
    unsigned int offset() const noexcept { return offset_; }
    // A read that may be done on the calling thread, at once, when that costs
    // no wait on the disk: its length is at most InlineBytes_, or its bytes
    // are in the page cache. It then completes (and tells its receivers)
    // before the read call returns; otherwise it is queued as any other.
    void readHere(bool b) noexcept { readHere_ = b; }
    bool readHere() const noexcept { return readHere_; }
    static int InlineBytes_;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

protected:
    IgcFileRequest() noexcept = default;
    void issueNext_() override;

private:
    unsigned int offset_ = 0;
    bool readHere_ = false;
};
