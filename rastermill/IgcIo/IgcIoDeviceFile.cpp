#include "IgcIo/IgcIoDeviceFile.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>

namespace {
using Locker = IgcLocker<IgcMutex_Static__>;

// The limit as the slot table can hold it: a larger setting would count
// requests that have no slot to give back.
int Limit() noexcept
{
    int const floor =
        std::clamp(IgcIoDeviceFile::MinIssuedRequests_.load(std::memory_order_relaxed), 0, IgcIoDeviceFile::SlotTableSize);
    return std::max(std::clamp(IgcIoDeviceFile::MaxIssuedRequests_, 0, IgcIoDeviceFile::SlotCount), floor);
}
}  // namespace

DeviceReqQue::Dq IgcIoDeviceFile::DeviceReqDq_[IgcIoDeviceFile::NumRanks];
constinit std::atomic<int> IgcIoDeviceFile::HighestRankDevice_{-1};
int IgcIoDeviceFile::MaxIssuedRequests_ = 4;
constinit std::atomic<int> IgcIoDeviceFile::MinIssuedRequests_{0};
constinit std::atomic<int> IgcIoDeviceFile::CurIssuedRequests_{0};
IgcIoRequest* IgcIoDeviceFile::IssuedRequests_[IgcIoDeviceFile::SlotTableSize] = {};
int IgcFileRequest::InlineBytes_ = 16384;
constinit IgcMutexNestable_Static IgcIoDeviceFile::DeviceLock_;
constinit IgcMutexNestable_Static IgcIoDeviceFile::IssuedRequestsLock_;
IgcIoDeviceFileRec* IgcIoDeviceFile::rec_ = nullptr;

IgcIoDeviceFile::IgcIoDeviceFile()
{
    for (int r = 0; r < NumRanks; ++r)
        pendingReqQue_[r] = new DeviceReqQue(this, r);
}

IgcIoDeviceFile::~IgcIoDeviceFile()
{
    // A device that failed in its making is destroyed under the registry
    // lock, which comes after DeviceLock_: the lock is taken only when some
    // queue is linked, which a device nobody references can only be when it
    // still holds pending requests.
    bool pending = false;
    for (DeviceReqQue* q : pendingReqQue_)
        pending = pending || !q->reqDq_.isEmpty();
    Locker hold(DeviceLock_, pending);
    for (int r = NumRanks - 1; r >= 0; --r) {
        DeviceReqQue* const q = pendingReqQue_[r];
        while (IgcIoRequest* x = q->reqDq_.removeHead())
            (void)x;
        L_RemoveQue_(q);
        delete q;
    }
}

int IgcIoDeviceFile::Rank(IgcPri pri) noexcept
{
    return std::clamp(pri.raw() >> IgcPri::FractionBits, 0, NumRanks - 1);
}

void IgcIoDeviceFile::L_IncrementIssued_(IgcIoRequest* request) noexcept
{
    ++CurIssuedRequests_;
    int const n = Limit();
    for (int i = 0; i < n; ++i) {
        if (IssuedRequests_[i] == nullptr) {
            IssuedRequests_[i] = request;
            return;
        }
    }
}

void IgcIoDeviceFile::L_DecrementIssued_(IgcIoRequest* request) noexcept
{
    // Every slot: the limit may have been lowered since the request took one.
    for (int i = 0; i < SlotTableSize; ++i) {
        if (IssuedRequests_[i] == request) {
            IssuedRequests_[i] = nullptr;
            --CurIssuedRequests_;
            return;
        }
    }
}

void IgcIoDeviceFile::L_queueReq_(IgcIoRequest* request)
{
    IgcPri const key = request->priority();
    int const rank = Rank(key);
    DeviceReqQue* const q = pendingReqQue_[rank];
    q->reqDq_.addHead(request);
    request->siftDown(IgcIoRequestCmp{});
    request->state(IgcIoRequest::Pending);
    DeviceReqQue::Dq& list = DeviceReqDq_[rank];
    if (q->isLinked()) {
        if (key > q->maxPri_) {
            q->maxPri_ = key;
            list.sort(DeviceReqQueCmp{}, list.count());
        }
        return;
    }
    q->maxPri_ = key;
    list.addHead(q);
    q->siftDown(DeviceReqQueCmp{});
    if (rank > HighestRankDevice_)
        HighestRankDevice_ = rank;
}

void IgcIoDeviceFile::L_IssueReq_(IgcIoDeviceFile* device, IgcIoRequest* request)
{
    device->issuedIoReqDq_.addHead(request);
    request->siftDown(IgcIoRequestCmp{});
    request->state(IgcIoRequest::Issued);
}

void IgcIoDeviceFile::L_ScanHighestRank_(int from) noexcept
{
    int r = from;
    while (r >= 0 && DeviceReqDq_[r].isEmpty())
        --r;
    HighestRankDevice_ = r;
}

void IgcIoDeviceFile::L_RemoveQue_(DeviceReqQue* q) noexcept
{
    q->remove();
    if (q->rank_ == HighestRankDevice_)
        L_ScanHighestRank_(q->rank_);
}

void IgcIoDeviceFile::unissue_(IgcIoRequest* request)
{
    Locker global(DeviceLock_);
    Locker dev(deviceLock_);
    Locker req(request->requestLock());
    Locker slots(IssuedRequestsLock_);
    L_DecrementIssued_(request);
    request->remove();
}

namespace {
// A failure that leaves the request: told failed (4) now, not when it is
// destroyed, so whoever waits on it is not left waiting.
void FinishFailed(IgcIoRequest* request)
{
    {
        // One cancelled meanwhile keeps its cancelled state.
        Locker hold(request->requestLock());
        if (request->state() == IgcIoRequest::Issued)
            request->fail_L();
    }
    request->notifyDone();
    request->selfDropAll();
}
}  // namespace

void IgcIoDeviceFile::RefuseQueued(IgcIoRequest* request)
{
    Locker req(request->requestLock());
    if (request->isLinked() || request->selfGrabs() != 0)
        IgcThrow(new IgcEx_LogicError("IgcIoRequest is queued already", IGC_WHERE));
}

void IgcIoDeviceFile::queue(IgcIoRequest* request)
{
    bool toIssue = false;
    {
        Locker global(DeviceLock_);
        Locker dev(deviceLock_);
        Locker req(request->requestLock());
        RefuseQueued(request);
        if (rec_ == nullptr)
            rec_ = new IgcIoDeviceFileRec;
        request->addReceiver(rec_);
        if (request->state() == IgcIoRequest::Canceled)
            return;
        request->selfGrab();
        Locker slots(IssuedRequestsLock_);
        if (CurIssuedRequests_ < Limit()) {
            L_IncrementIssued_(request);
            L_IssueReq_(this, request);
            toIssue = true;
        } else {
            L_queueReq_(request);
        }
    }
    if (!toIssue)
        return;
    try {
        issue(request);
    } catch (IgcException* e) {
        // A reopen that found the file changed, or could not read it, is the
        // caller's to hear; the rest is finished here.
        bool const rethrow = dynamic_cast<IgcIoEx_ReadFileModifiedWhileClosed*>(e) != nullptr ||
                             dynamic_cast<IgcIoEx_ReadFailure*>(e) != nullptr;
        unissue_(request);
        if (rethrow) {
            request->selfDropAll();
            IssuePendingRequest();
            throw;
        }
        IgcAdopt(e);
        FinishFailed(request);
        IssuePendingRequest();
    } catch (...) {
        IgcException::Post(new IgcEx_Unknown(IGC_WHERE));
        unissue_(request);
        FinishFailed(request);
        IssuePendingRequest();
    }
}

void IgcIoDeviceFile::IssuePendingRequest()
{
    for (;;) {
        IgcIoDeviceFile* device;
        IgcIoRequest* request;
        {
            Locker global(DeviceLock_);
            if (HighestRankDevice_ < 0)
                return;
            DeviceReqQue* const q = DeviceReqDq_[HighestRankDevice_].first();
            device = q->device_;
            Locker dev(device->deviceLock_);
            request = q->reqDq_.first();
            Locker req(request->requestLock());
            // Only a request still pending is issued. One cancelled while
            // pending, or finished by its client meanwhile, is skipped without
            // a slot: a finished one no longer has the device receiver that
            // would give the slot back.
            bool const issuing = request->state() == IgcIoRequest::Pending;
            {
                Locker slots(IssuedRequestsLock_);
                if (CurIssuedRequests_ >= Limit())
                    return;
                if (issuing)
                    L_IncrementIssued_(request);
            }
            request->remove();
            if (q->reqDq_.isEmpty()) {
                L_RemoveQue_(q);
            } else if (request->priority() == q->maxPri_) {
                IgcPri best;
                for (IgcIoRequest& x : q->reqDq_)
                    best = std::max(best, x.priority());
                q->maxPri_ = best;
                DeviceReqQue::Dq& list = DeviceReqDq_[q->rank_];
                list.sort(DeviceReqQueCmp{}, list.count());
            }
            if (!issuing) {
                // Told with the device locks held (a receiver may queue
                // again).
                req.unlock();
                request->notifyDone();
                dev.unlock();
                global.unlock();
                request->selfDropAll();
                continue;
            }
            L_IssueReq_(device, request);
            // The issue runs unlocked: the owner may let the file go
            // meanwhile, and its death clears the request's device.
            device->addSoftRef();
        }
        try {
            device->issue(request);
            device->delSoftRef();
            return;
        } catch (IgcException* e) {
            IgcAdopt(e);
        } catch (...) {
            IgcException::Post(new IgcEx_Unknown(IGC_WHERE));
        }
        device->unissue_(request);
        device->delSoftRef();
        FinishFailed(request);
    }
}

void IgcIoDeviceFile::priority(IgcIoRequest* request, IgcPri pri)
{
    Locker global(DeviceLock_);
    Locker dev(deviceLock_);
    Locker req(request->requestLock());
    int const oldRank = Rank(request->priority());
    request->priority_L(pri);
    if (request->state() != IgcIoRequest::Pending)
        return;
    DeviceReqQue* const q = pendingReqQue_[oldRank];
    request->remove();
    if (q->reqDq_.isEmpty())
        L_RemoveQue_(q);
    L_queueReq_(request);
}

void IgcIoDeviceFile::cancelAll()
{
    Locker global(DeviceLock_);
    Locker dev(deviceLock_);
    for (DeviceReqQue* q : pendingReqQue_) {
        if (!q->isLinked())
            continue;
        while (IgcIoRequest* r = q->reqDq_.first()) {
            {
                Locker req(r->requestLock());
                r->remove();
                r->cancel_L();
            }
            r->notifyDone();
            r->selfDropAll();
        }
        L_RemoveQue_(q);
    }
    // The post thread serving an issued request keeps its self-references
    // and, finding no device, skips the transfer.
    while (IgcIoRequest* r = issuedIoReqDq_.first()) {
        IgcSmartPointer<IgcIoRequest> hold;
        {
            Locker req(r->requestLock());
            r->remove();
            hold = r;
            r->cancel_L();
            r->device(nullptr);
        }
        r->notifyDone();
    }
}

void IgcIoDeviceFileRec::notifyDone_(IgcIoRequest* request)
{
    Locker slots(IgcIoDeviceFile::IssuedRequestsLock_);
    IgcIoDeviceFile::L_DecrementIssued_(request);
}

IgcSmartPointer<IgcFileRequest> IgcFileRequest::Create()
{
    return IgcSmartPointer<IgcFileRequest>(new IgcFileRequest);
}

void IgcFileRequest::issueNext_()
{
    IgcIoDeviceFile::IssuePendingRequest();
}
