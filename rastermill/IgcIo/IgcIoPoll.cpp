#include "IgcIo/IgcIoPoll.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoDevice.h"
#include "IgcIo/IgcIoRequest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

std::atomic<int> IgcIoPoll::PollIsGrabbed{0};
int IgcIoPoll::pipeFds[2] = {-1, -1};
int IgcIoPoll::NumNetWorkers = 0;
std::atomic<long> IgcIoPoll::PollPasses_{0};
std::atomic<long> IgcIoPoll::PollsEntered_{0};

namespace {

constinit IgcMutexNestable_Static DqLock;
constinit IgcMutexNestable_Static CompletionDqLock;
constinit IgcSemaphore_Static CompletionSema;
constinit IgcSemaphore_Static ServiceThreadSema;

// Never destroyed: the service's threads may outlive static destruction.
IgcIoPoll::Queue& Dq()
{
    static IgcIoPoll::Queue* const queue = new IgcIoPoll::Queue;
    return *queue;
}

IgcIoPoll::Queue& CompletionDq()
{
    static IgcIoPoll::Queue* const queue = new IgcIoPoll::Queue;
    return *queue;
}

IgcWhere const* Here(int line) noexcept
{
    return IgcWhere::CreateRaw("IgcIoPoll", line);
}

void PostErrno(int err, int line)
{
    IgcException::Post(new IgcEx_System(IgcSysErrno(err), Here(line)));
}

template <class F>
void PostFailures(F step)
{
    try {
        step();
    } catch (IgcException* e) {
        IgcException::Post(e);
    } catch (...) {
        IgcException::Post(new IgcEx_Unknown(Here(__LINE__)));
    }
}

// The descriptor array of the poll thread: it keeps its storage from one
// pass to the next and only grows, doubling.
class PollSet {
public:
    PollSet() = default;
    ~PollSet() { std::free(fds_); }
    PollSet(PollSet const&) = delete;
    PollSet& operator=(PollSet const&) = delete;

    void clear() noexcept { count_ = 0; }
    void add(int fd, short events)
    {
        for (int i = 0; i < count_; ++i) {
            if (fds_[i].fd == fd) {
                fds_[i].events |= events;
                return;
            }
        }
        if (count_ == capacity_)
            grow();
        fds_[count_++] = pollfd{fd, events, 0};
    }
    pollfd* data() noexcept { return fds_; }
    int count() const noexcept { return count_; }

private:
    void grow()
    {
        int const capacity = capacity_ == 0 ? 1 : 2 * capacity_;
        void* const p = std::realloc(fds_, sizeof(pollfd) * static_cast<size_t>(capacity));
        if (p == nullptr)
            throw new IgcEx_Alloc(Here(__LINE__));
        fds_ = static_cast<pollfd*>(p);
        capacity_ = capacity;
    }

    pollfd* fds_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

IgcIoPoll* FirstRegistration(int descriptor, bool read)
{
    for (IgcIoPoll& r : Dq()) {
        if (r.descriptor() == descriptor && r.request()->isRead() == read)
            return &r;
    }
    return nullptr;
}

}  // namespace

IgcIoPoll::IgcIoPoll(IgcIoRequest* request, int descriptor) : request_(request), descriptor_(descriptor)
{
    {
        IgcMutexLocker hold(DqLock);
        // Checked under the lock Drop clears it under: a registration either
        // lands before the stop, which deletes it, or is refused.
        if (!IsGrabbed())
            IgcThrow(new IgcEx_LogicError("the poll service is not running", Here(__LINE__)));
        // Only an issued read or write is ever served; any other would keep
        // its descriptor ready and the poll thread spinning.
        {
            IgcMutexLocker requestHold(request->requestLock());
            IgcIoRequest::IoReqState const state = request->state();
            if ((!request->isRead() && !request->isWrite()) ||
                (state != IgcIoRequest::Issued && state != IgcIoRequest::CanceledIssued))
                IgcThrow(new IgcEx_LogicError("the poll service takes only issued reads and writes",
                                              Here(__LINE__)));
            // The remaining length goes to recv and send as a size_t.
            if (request->length() < 0)
                IgcThrow(new IgcEx_LogicError("the poll service takes no negative length", Here(__LINE__)));
        }
        Dq().addTail(this);
        // Under the lock, so the stop cannot close the pipe before the write.
        Wake();
    }
}

void IgcIoPoll::Wake() noexcept
{
    char const space = ' ';
    // A full pipe already holds a wake-up.
    ssize_t const n = ::write(pipeFds[1], &space, 1);
    (void)n;
}

void IgcIoPoll::Grab()
{
    if (IsGrabbed())
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int const err = errno;
        pipeFds[0] = -1;
        pipeFds[1] = -1;
        IgcThrow(new IgcEx_System(IgcSysErrno(err), Here(__LINE__)));
    }
    pipeFds[0] = fds[0];
    pipeFds[1] = fds[1];
    // The write end never blocks the registering thread; the read end never
    // blocks the poll thread that drains it.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    {
        IgcMutexLocker hold(DqLock);
        PollIsGrabbed.store(1, std::memory_order_release);
    }
    auto* poller = new IgcIoPollThread;
    if (!poller->start()) {
        delete poller;
        Stop(false, 0);
        IgcThrow(new IgcEx_System(IgcSysErrno(EAGAIN), Here(__LINE__)));
    }
    int const wanted = IgcIo::NumNetWorkers_;
    for (int i = 0; i < wanted; ++i) {
        auto* worker = new IgcIoPollCompletionThread;
        if (!worker->start()) {
            delete worker;
            Stop(true, i);
            IgcThrow(new IgcEx_System(IgcSysErrno(EAGAIN), Here(__LINE__)));
        }
    }
    NumNetWorkers = wanted;
}

void IgcIoPoll::Drop()
{
    if (!IsGrabbed())
        return;
    Stop(true, NumNetWorkers);
}

void IgcIoPoll::Stop(bool pollThread, int completions)
{
    {
        IgcMutexLocker hold(DqLock);
        PollIsGrabbed.store(0, std::memory_order_release);
    }
    if (pollThread) {
        Wake();
        ServiceThreadSema.semaphore().wait();
    }
    for (int i = 0; i < completions; ++i)
        CompletionSema.semaphore().post();
    for (int i = 0; i < completions; ++i)
        ServiceThreadSema.semaphore().wait();
    NumNetWorkers = 0;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // What no thread will serve now is failed and completed here, so that
    // its receivers hear and its self-references go.
    for (Queue* queue : {&Dq(), &CompletionDq()}) {
        for (;;) {
            IgcIoPoll* r;
            {
                IgcMutexLocker hold(queue == &Dq() ? DqLock : CompletionDqLock);
                r = queue->removeHead();
            }
            if (r == nullptr)
                break;
            // Those waiting for a completion thread had finished their transfer.
            if (queue == &Dq()) {
                IgcMutexLocker hold(r->request_->requestLock());
                if (r->request_->state() == IgcIoRequest::Issued) {
                    r->request_->fail_L();
                    r->failed_ = true;
                }
            }
            Complete(r);
        }
    }
}

void IgcIoPoll::CompletionPush(IgcIoPoll* registration)
{
    {
        IgcMutexLocker hold(CompletionDqLock);
        CompletionDq().addTail(registration);
    }
    CompletionSema.semaphore().post();
}

IgcIoPoll* IgcIoPoll::CompletionPop()
{
    CompletionSema.semaphore().wait();
    IgcMutexLocker hold(CompletionDqLock);
    return CompletionDq().removeHead();
}

int IgcIoPoll::Test_Registered()
{
    IgcMutexLocker hold(DqLock);
    return Dq().count();
}

namespace {
// Finishes a registration on the poll thread; DqLock is held.
void Finish(IgcIoPoll* registration)
{
    registration->remove();
    IgcIoPoll::CompletionPush(registration);
}
}  // namespace

// A descriptor that is not open: every registration on it fails, or poll
// would report it again at once, pass after pass.
void IgcIoPoll::ServeInvalid(int descriptor)
{
    bool posted = false;
    for (IgcIoPoll* r = Dq().first(); r != nullptr;) {
        IgcIoPoll* const next = r->next();
        if (r->descriptor_ == descriptor) {
            r->failed_ = true;
            if (!posted)
                PostErrno(EBADF, __LINE__);
            posted = true;
            Finish(r);
        }
        r = next;
    }
}

unsigned char* IgcIoPoll::Buffer(IgcIoPoll* registration)
{
    unsigned char* buffer = nullptr;
    PostFailures([&] { buffer = registration->request_->buf(); });
    // Also a buffer that cannot be made ends the registration as failed.
    if (buffer == nullptr && registration->request_->length() > 0)
        registration->failed_ = true;
    return buffer;
}

void IgcIoPoll::ServeReadable(int descriptor)
{
    IgcIoPoll* const r = FirstRegistration(descriptor, true);
    if (r == nullptr)
        return;
    IgcIoRequest* const request = r->request_;
    IgcMutexLocker requestHold(request->requestLock());
    if (request->state() == IgcIoRequest::CanceledIssued) {
        Finish(r);
        return;
    }
    if (request->state() != IgcIoRequest::Issued)
        return;
    unsigned char* const buffer = Buffer(r);
    if (buffer == nullptr) {
        Finish(r);
        return;
    }
    int const done = request->offset();
    ssize_t const n = ::recv(descriptor, buffer + done, static_cast<size_t>(request->length() - done), 0);
    if (n < 0) {
        int const err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
            PostErrno(err, __LINE__);
        } else {
            r->failed_ = true;
            if (err != ECONNRESET && err != EPIPE)
                PostErrno(err, __LINE__);
        }
    } else {
        request->offset(done + static_cast<int>(n));
    }
    // A read completes after one recv, however many bytes it brought.
    Finish(r);
}

void IgcIoPoll::ServeWritable(int descriptor)
{
    IgcIoPoll* const r = FirstRegistration(descriptor, false);
    if (r == nullptr)
        return;
    IgcIoRequest* const request = r->request_;
    {
        IgcMutexLocker requestHold(request->requestLock());
        IgcIoRequest::IoReqState const state = request->state();
        if (state == IgcIoRequest::Issued) {
            unsigned char const* const buffer = Buffer(r);
            if (buffer == nullptr) {
                Finish(r);
                return;
            }
            int const done = request->offset();
            // MSG_NOSIGNAL: a closed peer gives EPIPE, not a signal that ends
            // the process.
            ssize_t const n = ::send(descriptor, buffer + done,
                                     static_cast<size_t>(request->length() - done), MSG_NOSIGNAL);
            if (n < 0) {
                int const err = errno;
                if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
                    PostErrno(err, __LINE__);
                } else {
                    r->failed_ = true;
                    if (err != EPIPE)
                        PostErrno(err, __LINE__);
                }
            } else {
                request->offset(done + static_cast<int>(n));
            }
            if (r->failed_ || request->offset() >= request->length())
                Finish(r);
            return;
        }
        if (state != IgcIoRequest::CanceledIssued)
            return;
    }
    // Cancelled while issued: finished under the device lock and then the
    // request lock, the order of the device layer.
    IgcIoDevice* const device = request->deviceSoftGrab();
    if (device == nullptr) {
        IgcMutexLocker requestHold(request->requestLock());
        Finish(r);
        return;
    }
    {
        IgcMutexLocker deviceHold(device->deviceLock());
        IgcMutexLocker requestHold(request->requestLock());
        Finish(r);
    }
    device->delSoftRef();
}

void IgcIoPoll::ProcessPoll()
{
    PollSet set;
    for (;;) {
        {
            IgcMutexLocker hold(DqLock);
            set.clear();
            set.add(pipeFds[0], POLLIN);
            for (IgcIoPoll& r : Dq())
                set.add(r.descriptor_, r.request_->isRead() ? POLLIN : POLLOUT);
        }
        PollsEntered_.fetch_add(1, std::memory_order_release);
        int const ready = ::poll(set.data(), static_cast<nfds_t>(set.count()), 3000);
        int const err = errno;
        PollPasses_.fetch_add(1, std::memory_order_release);
        if (!IsGrabbed())
            return;
        if (ready < 0 && err != EAGAIN && err != EINTR)
            PostErrno(err, __LINE__);
        if (ready > 0) {
            pollfd const* const fds = set.data();
            if (fds[0].revents & POLLIN) {
                char drain[1024];
                ssize_t const n = ::read(pipeFds[0], drain, sizeof drain);
                (void)n;
            }
            // A hung-up or failing descriptor is served as ready, so that its
            // recv or send reports the end and the registration finishes.
            short const readable = POLLIN | POLLHUP | POLLERR;
            short const writable = POLLOUT | POLLHUP | POLLERR;
            for (int i = 1; i < set.count(); ++i) {
                short const got = fds[i].revents;
                IgcMutexLocker hold(DqLock);
                if (got & POLLNVAL) {
                    ServeInvalid(fds[i].fd);
                    continue;
                }
                if ((got & readable) && (fds[i].events & POLLIN))
                    ServeReadable(fds[i].fd);
                if ((got & writable) && (fds[i].events & POLLOUT))
                    ServeWritable(fds[i].fd);
            }
        }
        {
            IgcMutexLocker hold(DqLock);
            for (IgcIoPoll* r = Dq().first(); r != nullptr;) {
                IgcIoPoll* const next = r->next();
                IgcMutexLocker requestHold(r->request_->requestLock());
                if (r->request_->state() == IgcIoRequest::CanceledIssued)
                    Finish(r);
                r = next;
            }
        }
        if (!IsGrabbed())
            return;
    }
}

void IgcIoPoll::Complete(IgcIoPoll* r)
{
    IgcIoRequest* const request = r->request_;
    IgcIoDevice* const first = request->deviceSoftGrab();
    IgcIoDevice* device = nullptr;
    if (first != nullptr) {
        {
            IgcMutexLocker deviceHold(first->deviceLock());
            IgcMutexLocker requestHold(request->requestLock());
            request->remove();
        }
        device = request->deviceSoftGrab();
    }
    bool const failed = r->failed_;
    delete r;
    if (device != nullptr)
        PostFailures([&] { device->processCompletion(request, request->offset()); });
    PostFailures([&] { request->issueNext(); });
    if (device != nullptr && failed)
        PostFailures([&] { device->drop(request); });
    request->selfDropAll();
    if (device != nullptr)
        device->delSoftRef();
    if (first != nullptr)
        first->delSoftRef();
}

void IgcIoPoll::ProcessCompletion()
{
    while (IgcIoPoll* const r = CompletionPop())
        Complete(r);
}

intptr_t IgcIoPollThread::start_()
{
    // The stop waits for this post, so it comes whatever ended the body.
    struct Signal {
        ~Signal() { ServiceThreadSema.semaphore().post(); }
    } const signal;
    IgcIoPoll::ProcessPoll();
    return 0;
}

intptr_t IgcIoPollCompletionThread::start_()
{
    struct Signal {
        ~Signal() { ServiceThreadSema.semaphore().post(); }
    } const signal;
    IgcIoPoll::ProcessCompletion();
    return 0;
}
