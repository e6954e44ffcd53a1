#include "IgcIo/IgcIoPost.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDevice.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoRequest.h"

#include <cerrno>

int IgcIoPost::numServiceThreads_ = 32;
int IgcIoPost::curServiceThreads_ = 0;
int IgcIoPost::init_ = 0;

std::atomic<int> IgcIoPostThread::ServiceThreadCount{0};
constinit IgcSemaphore_Static IgcIoPostThread::ServiceThreadSema;

namespace {

constinit IgcMutexNestable_Static IoPostLock;
constinit IgcSemaphore_Static IoSema;

// Made on first use and never destroyed: post threads of a module that was
// never dropped may still look at it while the process exits.
IgcIoPost::Queue& IoPostDq()
{
    static IgcIoPost::Queue* const queue = new IgcIoPost::Queue;
    return *queue;
}

// Posts what a step raised, an engine exception as it is, anything else as
// an unknown failure.
template <class F>
void PostFailures(F step)
{
    try {
        step();
    } catch (IgcException* e) {
        IgcException::Post(e);
    } catch (...) {
        IgcException::Post(new IgcEx_Unknown(IgcWhere::CreateRaw("IgcIoPost", __LINE__)));
    }
}

}  // namespace

IgcIoPost::IgcIoPost(IgcIoRequest* request, IgcFileRaw* file) : request_(request), file_(file)
{
    {
        IgcMutexLocker hold(IoPostLock);
        IoPostDq().addTail(this);
    }
    IoSema.semaphore().post();
}

void IgcIoPost::Grab()
{
    // A second start would leave the first pool's threads uncounted.
    if (init_ != 0)
        return;
    init_ = 1;
    int const wanted = numServiceThreads_;
    for (int i = 0; i < wanted; ++i) {
        auto* thread = new IgcIoPostThread;
        IgcIntMt::Inc(IgcIoPostThread::ServiceThreadCount);
        thread->priority(1);  // BelowNormal
        if (!thread->start()) {
            // Never ran, so its count goes without the end-of-pool signal.
            IgcIntMt::Dec(IgcIoPostThread::ServiceThreadCount);
            thread->counted_ = false;
            delete thread;
            curServiceThreads_ = i;
            Drop();
            IgcThrow(new IgcEx_System(IgcSysErrno(EAGAIN), IGC_WHERE));
        }
    }
    curServiceThreads_ = wanted;
}

void IgcIoPost::Drop()
{
    if (curServiceThreads_ != 0) {
        for (int i = 0; i < curServiceThreads_; ++i)
            new IgcIoPost(nullptr, nullptr);
        IgcIoPostThread::ServiceThreadSema.semaphore().wait();
    }
    curServiceThreads_ = 0;
    // Posts queued after the stop posts were never taken. Their requests are
    // failed and completed here, so that their receivers hear and their
    // self-references go; the next requests they issue end the same way.
    for (;;) {
        IgcIoRequest* request;
        IgcFileRaw* file;
        {
            IgcMutexLocker hold(IoPostLock);
            IgcIoPost* const post = IoPostDq().removeHead();
            if (post == nullptr)
                break;
            request = post->request_;
            file = post->file_;
            delete post;
        }
        if (request == nullptr)
            continue;
        {
            IgcMutexLocker hold(request->requestLock());
            if (request->state() == IgcIoRequest::Issued)
                request->fail_L();
        }
        Serve(request, file);
    }
    init_ = 0;
}

void IgcIoPost::Process()
{
    for (;;) {
        IoSema.semaphore().wait();
        IgcIoRequest* request;
        IgcFileRaw* file;
        {
            IgcMutexLocker hold(IoPostLock);
            IgcIoPost* const post = IoPostDq().removeHead();
            // A count left over from posts that a stop deleted.
            if (post == nullptr)
                continue;
            request = post->request_;
            file = post->file_;
            delete post;
        }
        if (request == nullptr && file == nullptr)
            return;
        Serve(request, file);
    }
}

// The transfer runs with no lock of the device layer held: queueing,
// re-prioritising and cancelling on the device go on meanwhile, and the
// file's own lock keeps its descriptor. A failing transfer fails the request
// (4), which then completes as any other: its slot is freed, its receivers
// are told and the next request is issued. The failure is posted and the
// thread serves on, so the pool keeps its size.
void IgcIoPost::Transfer(IgcIoRequest* request, IgcFileRaw* file, int length)
{
    // The sort key holds the file position's 32 bits.
    unsigned int const position = static_cast<unsigned int>(request->sortKey());
    bool failed = true;
    PostFailures([&] {
        if (request->isRead())
            file->read_(request->buf(), length, position);
        else
            file->write_(request->bufConst(), length, position);
        failed = false;
    });
    if (failed) {
        IgcMutexLocker hold(request->requestLock());
        // One cancelled meanwhile keeps its cancelled state.
        if (request->state() == IgcIoRequest::Issued)
            request->fail_L();
    }
}

void IgcIoPost::Serve(IgcIoRequest* request, IgcFileRaw* file)
{
    int const length = request->length();
    IgcIoDevice* const first = request->deviceSoftGrab();
    // Taken again under the locks: cancelAll may have cleared it meanwhile.
    IgcIoDevice* device = nullptr;
    bool transfer = false;
    if (first != nullptr) {
        IgcMutexLocker deviceHold(first->deviceLock());
        IgcMutexLocker requestHold(request->requestLock());
        request->remove();
        device = request->deviceSoftGrab();
        // A request cancelled while issued (8) completes without a transfer.
        transfer = device != nullptr && request->state() == IgcIoRequest::Issued;
    }
    if (transfer)
        Transfer(request, file, length);
    if (device != nullptr)
        PostFailures([&] { device->processCompletion(request, length); });
    // Whatever the completion raised, the next pending request is issued.
    PostFailures([&] { request->issueNext(); });
    // A request whose device cancelAll cleared gave its slot back there, and
    // only a file request finds the pending ones without its device: the
    // slot is filled here, or requests pending on other files could wait
    // for good.
    if (device == nullptr)
        PostFailures([] { IgcIoDeviceFile::IssuePendingRequest(); });
    request->selfDropAll();
    if (device != nullptr)
        device->delSoftRef();
    if (first != nullptr)
        first->delSoftRef();
}

int IgcIoPost::Test_QueuedPosts()
{
    IgcMutexLocker hold(IoPostLock);
    return IoPostDq().count();
}

int IgcIoPost::Test_ServiceThreadCount() noexcept
{
    return IgcIoPostThread::ServiceThreadCount.load(std::memory_order_relaxed);
}

IgcIoPostThread::IgcIoPostThread() = default;

IgcIoPostThread::~IgcIoPostThread()
{
    if (counted_ && IgcIntMt::Dec(ServiceThreadCount) == 0)
        ServiceThreadSema.semaphore().post();
}

intptr_t IgcIoPostThread::start_()
{
    IgcIoPost::Process();
    return 0;
}
