#pragma once
// The poll service: requests registered on socket descriptors. One poll
// thread waits on every registered descriptor and on a wake-up pipe, moves
// the bytes with recv and send, and hands finished registrations to the
// completion threads, which complete the requests.

#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcThread.h"

#include <atomic>

class IgcIoRequest;
class IgcIoPoll;

struct IgcIoPoll_d {};
// Registration order: nothing ever sorts these queues.
struct IgcIoPoll_d_cmp {
    using Node = IgcDqNode<IgcIoPoll, IgcIoPoll_d_cmp, IgcIoPoll_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

class IgcIoPoll : public IgcDqNode<IgcIoPoll, IgcIoPoll_d_cmp, IgcIoPoll_d> {
public:
    using Queue = IgcDq<IgcIoPoll, IgcIoPoll_d_cmp, IgcIoPoll_d>;

    // Registers an issued request on the socket and wakes the poll thread.
    // The request's type (read or write), length, buffer, device, receivers
    // and self-reference are set by the client. The request is not counted:
    // it holds itself while issued. IgcEx_LogicError when the service is not
    // running, since nothing would ever serve the registration, and for a
    // request that is not an issued read or write.
    IgcIoPoll(IgcIoRequest* request, int descriptor);
    ~IgcIoPoll() override = default;
    IgcIoPoll(IgcIoPoll const&) = delete;
    IgcIoPoll& operator=(IgcIoPoll const&) = delete;

    // Starts the service: the pipe, the poll thread and NumNetWorkers_
    // completion threads. A failed start undoes itself and throws (the
    // pipe's failure as IgcEx_System).
    static void Grab();
    // Stops the threads and closes the pipe; registrations still queued
    // complete, failed (4) when their transfer had not finished.
    static void Drop();
    static bool IsGrabbed() noexcept { return PollIsGrabbed.load(std::memory_order_acquire) != 0; }

    // The bodies of the poll thread and of a completion thread.
    static void ProcessPoll();
    static void ProcessCompletion();

    static void CompletionPush(IgcIoPoll* registration);
    // Waits for a finished registration; null is the stop signal.
    static IgcIoPoll* CompletionPop();

    // Writes to closed peers use MSG_NOSIGNAL, so no signal needs handling.
    static void verifySignals() noexcept {}

    IgcIoRequest* request() const noexcept { return request_; }
    int descriptor() const noexcept { return descriptor_; }
    bool failed() const noexcept { return failed_; }

    // Registrations the poll thread watches (for tests).
    static int Test_Registered();
    // Times the poll thread has returned from poll (for tests).
    static long Test_PollPasses() noexcept { return PollPasses_.load(std::memory_order_relaxed); }
    // Whether the poll thread is in poll with the set it last gathered (for
    // tests: entered after the last pass, not yet returned).
    static bool Test_InPoll() noexcept
    {
        return PollsEntered_.load(std::memory_order_acquire) > PollPasses_.load(std::memory_order_acquire);
    }

    static std::atomic<int> PollIsGrabbed;
    static int pipeFds[2];
    static int NumNetWorkers;

private:
    // Serve the first registration of a ready descriptor; DqLock is held.
    static void ServeReadable(int descriptor);
    static void ServeWritable(int descriptor);
    static void ServeInvalid(int descriptor);
    // The request's buffer, or null (the failure posted, the registration
    // failed) when it cannot be made.
    static unsigned char* Buffer(IgcIoPoll* registration);
    // Wakes the poll thread through the pipe.
    static void Wake() noexcept;
    // Stops `completions` completion threads and, when `pollThread`, the
    // poll thread; then closes the pipe and completes what is queued.
    static void Stop(bool pollThread, int completions);
    // Completes a finished registration's request and deletes it.
    static void Complete(IgcIoPoll* registration);

    static std::atomic<long> PollPasses_;
    static std::atomic<long> PollsEntered_;

    IgcIoRequest* request_;
    int descriptor_;
    bool failed_ = false;
};

class IgcIoPollThread : public IgcThreadDetached {
protected:
    intptr_t start_() override;
};

class IgcIoPollCompletionThread : public IgcThreadDetached {
protected:
    intptr_t start_() override;
};
