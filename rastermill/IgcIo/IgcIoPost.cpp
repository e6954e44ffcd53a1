#include "IgcIo/IgcIoPost.h"

#include "Igc/IgcException.h"

int IgcIoPost::numServiceThreads_ = 32;
int IgcIoPost::curServiceThreads_ = 0;
int IgcIoPost::init_ = 0;

std::atomic<int> IgcIoPostThread::ServiceThreadCount{0};
constinit IgcSemaphore_Static IgcIoPostThread::ServiceThreadSema;

namespace {
constinit IgcMutexNestable_Static IoPostLock;
constinit IgcSemaphore_Static IoSema;

IgcIoPost::Queue& IoPostDq()
{
    static IgcIoPost::Queue queue;
    return queue;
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

void IgcIoPost::Grab() {}
void IgcIoPost::Drop() {}
void IgcIoPost::Process() {}
void IgcIoPost::Serve(IgcIoRequest*, IgcFileRaw*) {}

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
IgcIoPostThread::~IgcIoPostThread() = default;

intptr_t IgcIoPostThread::start_()
{
    IgcIoPost::Process();
    return 0;
}
