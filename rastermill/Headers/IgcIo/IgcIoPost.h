#pragma once
// The post service: issued file requests wait in one process-wide queue, and
// a pool of post threads performs their transfers, completes them and lets
// the device layer issue the next pending request.

#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcThread.h"

#include <atomic>

class IgcIoRequest;
class IgcFileRaw;
class IgcIoPost;

struct IgcIoPost_d {};
// First in, first out: nothing ever sorts the post queue.
struct IgcIoPost_d_cmp {
    using Node = IgcDqNode<IgcIoPost, IgcIoPost_d_cmp, IgcIoPost_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

class IgcIoPost : public IgcDqNode<IgcIoPost, IgcIoPost_d_cmp, IgcIoPost_d> {
public:
    using Queue = IgcDq<IgcIoPost, IgcIoPost_d_cmp, IgcIoPost_d>;

    // Queues the transfer of an issued request on the file and wakes a post
    // thread. Neither is counted: the request holds itself while issued, and
    // the file is kept by the request's device reference. Both null make a
    // stop post, which ends the thread that takes it.
    IgcIoPost(IgcIoRequest* request, IgcFileRaw* file);
    ~IgcIoPost() override = default;
    IgcIoPost(IgcIoPost const&) = delete;
    IgcIoPost& operator=(IgcIoPost const&) = delete;

    // Starts numServiceThreads_ post threads at BelowNormal priority; a
    // refused thread stops those already started and throws. Does nothing
    // while the pool runs.
    static void Grab();
    // Stops every post thread, waiting for the last one; posts still queued
    // complete their requests failed (4), without a transfer.
    static void Drop();
    // The body of a post thread.
    static void Process();

    // Posts queued and not yet taken (for tests).
    static int Test_QueuedPosts();
    // Post threads alive now.
    static int Test_ServiceThreadCount() noexcept;

    static int numServiceThreads_;
    static int curServiceThreads_;
    static int init_;

private:
    // Performs one post; whatever fails is posted and the thread goes on.
    static void Serve(IgcIoRequest* request, IgcFileRaw* file);
    static void Transfer(IgcIoRequest* request, IgcFileRaw* file, int length);

    IgcIoRequest* request_;
    IgcFileRaw* file_;
};

class IgcIoPostThread : public IgcThreadDetached {
public:
    IgcIoPostThread();
    // Runs on the ending thread: the last one posts ServiceThreadSema.
    ~IgcIoPostThread() override;

    static std::atomic<int> ServiceThreadCount;
    static IgcSemaphore_Static ServiceThreadSema;

protected:
    intptr_t start_() override;

private:
    friend class IgcIoPost;
    bool counted_ = true;  // false for a thread the platform refused
};
