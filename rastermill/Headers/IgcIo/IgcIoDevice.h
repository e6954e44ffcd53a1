#pragma once
// A target of asynchronous requests: it owns the requests issued on it and
// decides, with its kind's queues, which pending request goes next.

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcMath/IgcPri.h"

class IgcIoDevice : public IgcRefCount2 {
public:
    IgcIoDevice() noexcept = default;
    ~IgcIoDevice() override;
    IgcIoDevice(IgcIoDevice const&) = delete;
    IgcIoDevice& operator=(IgcIoDevice const&) = delete;

    // Identifier of the device's file (its descriptor for a path file).
    virtual int fileId() const = 0;
    // Stores the priority and re-files the request when it is pending.
    virtual void priority(IgcIoRequest* request, IgcPri pri) = 0;
    // Files or issues a request whose device, type, sort key, length and
    // receivers are set.
    virtual void queue(IgcIoRequest* request) = 0;
    // Starts the transfer of an issued request; called with no lock held.
    virtual void issue(IgcIoRequest* request) = 0;
    virtual void issuePendingRequest() = 0;
    // Finishes a transferred request, given the bytes moved.
    virtual void processCompletion(IgcIoRequest* request, int count) = 0;
    // A registration that failed on the socket service.
    virtual void drop(IgcIoRequest* request);

    // Nestable; taken after the process-wide device lock, before a request's.
    IgcMutexNestable_Static& deviceLock() const noexcept { return deviceLock_; }
    // The issued requests in ascending sort key; guarded by deviceLock().
    IgcIoRequest::Dq& issuedIoReqDq() noexcept { return issuedIoReqDq_; }

protected:
    mutable IgcIoMemberLock deviceLock_;
    IgcIoRequest::Dq issuedIoReqDq_;
};
