/*
 * Runs file requests through the pool of post threads and checks the bytes, the final state and
 * the release of each request. A test puts a request into the issued state by hand and creates an
 * IgcIoPost for it and a file; a post thread makes the transfer, gives the byte count to the
 * device, whose notifyDone tells the receiver, and then has the next request issued. That last
 * step follows the receiver's notice, so tests wait for it, and for the reference count to fall,
 * separately. A final test runs with one thread to make the queue order visible.
 */
#include "IgcIo/IgcIoPost.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDevice.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcIoTestKit.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A device of the test's own: it completes a request by notifying it, as
// the file device does when every byte moved, and records what it was told.
class TestDevice : public IgcIoDevice {
public:
    int fileId() const override { return 0; }
    void priority(IgcIoRequest* r, IgcPri p) override { r->priority_L(p); }
    void queue(IgcIoRequest*) override {}
    void issue(IgcIoRequest*) override {}
    void issuePendingRequest() override
    {
        std::lock_guard<std::mutex> hold(m_);
        // Counted because a post thread makes this call after the completion, whether or not that
        // went well; tests use it to tell that a post is nearly over.
        ++issueNextCalls_;
    }
    void processCompletion(IgcIoRequest* r, int count) override
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            counts_.push_back(count);
            // The request should have left the device's issued list before it is completed. Using
            // |= keeps one bad case on record however many good ones follow.
            linkedAtCompletion_ |= r->isLinked();
        }
        // Raising here, after the count is recorded but before notifyDone, leaves the request
        // unnotified, as a device that fails in the middle of a completion would.
        if (throwOnCompletion_)
            IgcThrow(new IgcEx_LogicError("completion refused", IGC_WHERE));
        r->notifyDone();
    }
    void destroy() override {}

    int issueNextCalls()
    {
        std::lock_guard<std::mutex> hold(m_);
        return issueNextCalls_;
    }
    std::vector<int> counts()
    {
        std::lock_guard<std::mutex> hold(m_);
        return counts_;
    }
    bool linkedAtCompletion()
    {
        std::lock_guard<std::mutex> hold(m_);
        return linkedAtCompletion_;
    }
    // Not covered by the mutex, so it has to be set before the request is posted.
    bool throwOnCompletion_ = false;

private:
    std::mutex m_;
    int issueNextCalls_ = 0;
    std::vector<int> counts_;
    bool linkedAtCompletion_ = false;
};

// Hears the end of one request: its state, the bytes read and the thread.
class Receiver : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* r) override
    {
        std::lock_guard<std::mutex> hold(m_);
        state_ = r->state();
        // The bytes are copied during the notice, and only after a successful read; otherwise
        // data() stays empty.
        if (r->isRead() && r->state() == IgcIoRequest::CompletedSuccess)
            data_.assign(reinterpret_cast<char const*>(r->bufConst()), static_cast<size_t>(r->length()));
        // Lets a test check that the completion ran on a thread other than its own.
        thread_ = pthread_self();
        ++told_;
        // The vector is shared by several receivers, while m_ belongs to this one alone. It is
        // used only where a single post thread makes the notices, so the entries are added one
        // after another.
        if (order_ != nullptr)
            order_->push_back(tag_);
        cv_.notify_all();
    }
    void ioReceiverGrab_() override {}
    // The last call the request makes on its receiver.
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m_);
        ++dropped_;
        cv_.notify_all();
    }

    // Until the request has let go of the receiver, so it may be destroyed;
    // false when nothing came in a long while.
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m_);
        // The drop is the signal because it comes after notifyDone_: waking at the notice would
        // let the test destroy the receiver while the request still has to call it.
        return cv_.wait_for(hold, 60s, [this] { return dropped_ > 0; });
    }
    int state()
    {
        std::lock_guard<std::mutex> hold(m_);
        return state_;
    }
    std::string data()
    {
        std::lock_guard<std::mutex> hold(m_);
        return data_;
    }
    pthread_t thread()
    {
        std::lock_guard<std::mutex> hold(m_);
        return thread_;
    }
    int told()
    {
        std::lock_guard<std::mutex> hold(m_);
        return told_;
    }

    std::vector<int>* order_ = nullptr;  // guarded by the caller's mutex
    int tag_ = 0;

private:
    std::mutex m_;
    std::condition_variable cv_;
    int state_ = -1;
    std::string data_;
    pthread_t thread_{};
    int told_ = 0;
    int dropped_ = 0;
};

// Counts its own issueNext_, for requests whose device is gone.
class CountingRequest : public IgcIoRequest {
public:
    // Public, so that a test can wait on the request directly when neither a device nor a receiver
    // will hear of it.
    std::mutex m;
    std::condition_variable cv;
    int issueNexts = 0;

protected:
    // Replaces what the request would do to have the next one issued, so a post that ends without
    // a device can still be observed.
    void issueNext_() override
    {
        std::lock_guard<std::mutex> hold(m);
        ++issueNexts;
        cv.notify_all();
    }
};

// Adds a running post pool and a recording device to the scratch directory of the base fixture.
class IgcIoPostTest : public IgcIoScratch {
protected:
    void SetUp() override
    {
        IgcIoScratch::SetUp();
        IgcIo_Grab();
        device_ = IgcSmartPointer<TestDevice>(new TestDevice);
    }
    void TearDown() override
    {
        // The post threads stop first, as they may still be using the device and the files; only
        // then do the device and the scratch directory go.
        IgcIo_Drop();
        device_ = nullptr;
        IgcIoScratch::TearDown();
    }

    // A request in the state the device layer issues it in: on the device's
    // issued list, holding itself.
    void issue(IgcIoRequest* r, IgcIoRequest::IoReqType type, unsigned int position, int length,
               Receiver* receiver)
    {
        r->length(length);
        r->requestType(type);
        // The file position travels in the sort key, which is signed, so positions from 2147483648
        // upwards are stored as negative numbers.
        r->sortKey(static_cast<int>(position));
        if (receiver != nullptr)
            r->addReceiver(receiver);
        r->device(device_.get());
        r->state(IgcIoRequest::Issued);
        // Keeps the request alive while a post thread has it; finishing the post gives this
        // reference back.
        r->selfGrab();
        // The issued list is shared with the post threads, which take the request off it, so it is
        // changed only under the device's lock.
        IgcMutexLocker hold(device_->deviceLock());
        device_->issuedIoReqDq().addTail(r);
    }

    static std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        // i * 7 alone repeats every 256 bytes; adding i / 251 breaks that up. Byte 0 is 0 and byte
        // 256 is 1, so data read from a wrong offset does not pass for the right data.
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        return s;
    }

    std::string fileBytes(std::string const& path)
    {
        // Reads through a separate stream, so the check sees what is in the file and not what the
        // tested file object holds.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    IgcSmartPointer<TestDevice> device_;
};

TEST_F(IgcIoPostTest, ReadsRunOnPostThreadsAndCompleteThroughTheDevice)
{
    // Long enough for the last read, which starts at 63000 and takes 1063 bytes, ending at 64063.
    std::string const bytes = Pattern(70000);
    std::string const path = write("data", bytes);
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    constexpr int N = 64;
    // Sized once and never grown: a receiver holds a mutex and cannot be moved, and the requests
    // keep pointers to the elements.
    std::vector<Receiver> receivers(N);
    std::vector<IgcSmartPointer<IgcIoRequest>> requests;
    for (int i = 0; i < N; ++i) {
        requests.emplace_back(new IgcIoRequest);
        // Every request gets its own length, 1000 + i, so the byte counts recorded by the device
        // can be matched to the requests.
        issue(requests.back().get(), IgcIoRequest::Read, static_cast<unsigned>(i * 1000), 1000 + i, &receivers[i]);
    }
    // Posted in one burst after all are prepared: 64 posts for 32 threads, so the queue can hold a
    // backlog.
    for (int i = 0; i < N; ++i)
        new IgcIoPost(requests[i].get(), file.get());
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(receivers[i].wait());
        EXPECT_EQ(IgcIoRequest::CompletedSuccess, receivers[i].state());
        EXPECT_TRUE(receivers[i].data() == bytes.substr(static_cast<size_t>(i) * 1000, 1000 + i));
        EXPECT_FALSE(pthread_equal(pthread_self(), receivers[i].thread()));
    }
    // The post threads end each post by letting the request go.
    for (int t = 0; t < 6000 && device_->issueNextCalls() < N; ++t)
        std::this_thread::sleep_for(5ms);
    // Each post has to ask for the next request exactly once; a missing call would leave pending
    // requests waiting.
    EXPECT_EQ(N, device_->issueNextCalls());
    std::vector<int> counts = device_->counts();
    // The threads complete in no fixed order, so the counts are sorted before they are compared.
    std::sort(counts.begin(), counts.end());
    ASSERT_EQ(static_cast<size_t>(N), counts.size());
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(1000 + i, counts[i]);
    EXPECT_FALSE(device_->linkedAtCompletion());
    {
        IgcMutexLocker hold(device_->deviceLock());
        // Empty means that every request was taken off the list, not merely marked as completed.
        EXPECT_TRUE(device_->issuedIoReqDq().isEmpty());
    }
    // Only the test's own reference is left: the self-references are gone.
    for (auto const& r : requests) {
        for (int t = 0; t < 6000 && r->refCount() != 1; ++t)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(1, r->refCount());
    }
}

TEST_F(IgcIoPostTest, ThePositionIsTheSortKeyTakenUnsigned)
{
    std::string const path = dir_ + "/sparse";
    int const fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // As a 32-bit int this is -1294967296; used as a signed offset it would point before the start
    // of the file.
    unsigned int const position = 3000000000u;  // a negative sort key
    // Extending the file leaves a hole, so about 3 GB of length costs hardly any disk space.
    ASSERT_EQ(0, ::ftruncate(fd, 3000000016));
    ASSERT_EQ(5, ::pwrite(fd, "tail!", 5, position));
    ::close(fd);
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
    issue(r.get(), IgcIoRequest::Read, position, 5, &receiver);
    EXPECT_LT(r->sortKey(), 0);
    new IgcIoPost(r.get(), file.get());
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, receiver.state());
    EXPECT_EQ("tail!", receiver.data());
}

TEST_F(IgcIoPostTest, AWriteLandsAtItsPosition)
{
    std::string const path = write("out", "0123456789");
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadWrite);
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
    issue(r.get(), IgcIoRequest::Write, 3, 4, &receiver);
    // The buffer is filled after issue() but before the post, which is what hands the request to
    // another thread.
    std::memcpy(r->buf(), "abcd", 4);
    new IgcIoPost(r.get(), file.get());
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, receiver.state());
    // Bytes 3 to 6 are replaced, while 012 and 789 on either side stay, so neither the position
    // nor the length is off by one.
    EXPECT_EQ("012abcd789", fileBytes(path));
}

TEST_F(IgcIoPostTest, ARequestCancelledWhileIssuedCompletesWithoutATransfer)
{
    std::string const path = write("out", "0123456789");
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadWrite);
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
    issue(r.get(), IgcIoRequest::Write, 0, 4, &receiver);
    std::memcpy(r->buf(), "abcd", 4);
    // Cancelled before it is posted, so no post thread can have begun the write and the outcome
    // does not depend on timing.
    r->cancel();
    ASSERT_EQ(IgcIoRequest::CanceledIssued, r->state());
    new IgcIoPost(r.get(), file.get());
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(IgcIoRequest::CanceledIssued, receiver.state());
    EXPECT_EQ("0123456789", fileBytes(path));
    for (int t = 0; t < 6000 && device_->issueNextCalls() < 1; ++t)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(1, device_->issueNextCalls());
    // The device is given the full length of 4 although no byte was written; the request's state,
    // not the count, tells that it was cancelled.
    EXPECT_EQ(std::vector<int>{4}, device_->counts());
}

// cancelAll clears the device of the requests it takes back.
TEST_F(IgcIoPostTest, ARequestWhoseDeviceWasClearedOnlyIssuesTheNext)
{
    std::string const path = write("out", "0123456789");
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadWrite);
    Receiver receiver;
    // Declared after the receiver, so the request is destroyed first and the receiver it still
    // refers to outlives it.
    IgcSmartPointer<CountingRequest> const r(new CountingRequest);
    issue(r.get(), IgcIoRequest::Write, 0, 4, &receiver);
    std::memcpy(r->buf(), "abcd", 4);
    {
        // The request leaves the issued list and loses its device in one step under the device's
        // lock, since the list belongs to the device.
        IgcMutexLocker hold(device_->deviceLock());
        r->remove();
        r->device(nullptr);
    }
    new IgcIoPost(r.get(), file.get());
    {
        std::unique_lock<std::mutex> hold(r->m);
        // The request's own counter is the only sign of the end here: with no device there is no
        // completion, and the receiver is never told.
        ASSERT_TRUE(r->cv.wait_for(hold, 60s, [&] { return r->issueNexts > 0; }));
    }
    // Let the post thread finish with the request.
    for (int t = 0; t < 6000 && r->refCount() != 1; ++t)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(1, r->refCount());
    EXPECT_EQ(0, receiver.told());
    EXPECT_TRUE(device_->counts().empty());
    EXPECT_EQ("0123456789", fileBytes(path));
}

// Every transfer fails; each request still completes, failed, and the pool
// keeps its 32 threads, which go on serving.
TEST_F(IgcIoPostTest, ATransferFailureCompletesTheRequestFailedAndThePoolKeepsItsThreads)
{
    // Clears older exceptions, because the number posted is compared with N at the end.
    IgcException::Flush();
    std::string const path = write("short", "0123456789");
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    // More than the 32 threads of the pool: if a failure ended its thread, the last 8 requests
    // would never be served.
    constexpr int N = 40;
    std::vector<Receiver> receivers(N);
    std::vector<IgcSmartPointer<IgcIoRequest>> requests;
    for (int i = 0; i < N; ++i) {
        requests.emplace_back(new IgcIoRequest);
        // Asks for 100 bytes of a 10-byte file, so each read runs into the end of the file.
        issue(requests.back().get(), IgcIoRequest::Read, 0, 100, &receivers[i]);
        new IgcIoPost(requests.back().get(), file.get());
    }
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(receivers[i].wait());
        EXPECT_EQ(IgcIoRequest::CompletedFailure, receivers[i].state());
    }
    for (int t = 0; t < 6000 && device_->issueNextCalls() < N; ++t)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(N, device_->issueNextCalls());
    EXPECT_EQ(32, IgcIoPost::Test_ServiceThreadCount());
    for (auto const& r : requests) {
        for (int t = 0; t < 6000 && r->refCount() != 1; ++t)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(1, r->refCount());
    }
    int posted = 0;
    // Takes the exceptions out one by one until the queue gives null. There must be one for each
    // failed read, naming the file.
    while (auto const e = IgcException::Poll()) {
        EXPECT_EQ("Unexpected end of file reading file " + path, std::string(e->what()));
        ++posted;
    }
    EXPECT_EQ(N, posted);

    Receiver after;
    IgcSmartPointer<IgcIoRequest> const good(new IgcIoRequest);
    // A valid read of 3 bytes at position 2 shows that the pool and the same file object still
    // work after 40 failures.
    issue(good.get(), IgcIoRequest::Read, 2, 3, &after);
    new IgcIoPost(good.get(), file.get());
    ASSERT_TRUE(after.wait());
    EXPECT_EQ("234", after.data());
}

TEST_F(IgcIoPostTest, AFailingCompletionIsPostedAndTheNextRequestIsStillIssued)
{
    IgcException::Flush();
    std::string const path = write("data", "0123456789");
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    device_->throwOnCompletion_ = true;
    IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
    // No receiver is given: the completion raises before notifyDone, so a test waiting on one
    // would wait in vain.
    issue(r.get(), IgcIoRequest::Read, 0, 4, nullptr);
    new IgcIoPost(r.get(), file.get());
    for (int t = 0; t < 6000 && device_->issueNextCalls() < 1; ++t)
        std::this_thread::sleep_for(5ms);
    // The call for the next request has to come even though the completion raised, or one bad
    // completion would stall the device.
    EXPECT_EQ(1, device_->issueNextCalls());
    // Polled without waiting, so this relies on the exception being queued before the next request
    // is issued.
    auto const e = IgcException::Poll();
    ASSERT_NE(nullptr, e);
    EXPECT_NE(nullptr, std::strstr(e->what(), "completion refused"));
    EXPECT_EQ(32, IgcIoPost::Test_ServiceThreadCount());
}

}  // namespace

// One post thread serves the posts in the order they were queued.
TEST(IgcIoPostOrder, PostsAreServedFirstInFirstOut)
{
    // Must be set before the grab, which creates the threads. That is why this test does without
    // the fixture, whose SetUp would already have started the default 32.
    IgcIoPost::numServiceThreads_ = 1;
    IgcIo_Grab();
    EXPECT_EQ(1, IgcIoPost::Test_ServiceThreadCount());
    char tmpl[] = "/tmp/igcio_post_XXXXXX";
    int const fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(16, ::write(fd, "0123456789abcdef", 16));
    ::close(fd);
    {
        // The file, the device and the requests live in this inner block and are released before
        // the module is dropped.
        IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(tmpl), IgcIo::ReadOnly);
        IgcSmartPointer<TestDevice> const device(new TestDevice);
        constexpr int N = 12;
        std::vector<int> order;
        std::vector<Receiver> receivers(N);
        std::vector<IgcSmartPointer<IgcIoRequest>> requests;
        for (int i = 0; i < N; ++i) {
            // Later posts read earlier bytes: the order is the queue's, not the file's.
            IgcIoRequest* const r = new IgcIoRequest;
            requests.emplace_back(r);
            receivers[i].order_ = &order;
            receivers[i].tag_ = i;
            r->length(1);
            r->requestType(IgcIoRequest::Read);
            // Post 0 reads byte 11 and post 11 reads byte 0, so serving by file position would
            // give exactly the reverse order.
            r->sortKey(N - 1 - i);
            r->addReceiver(&receivers[i]);
            // Unlike the fixture's issue(), this leaves the request off the device's issued list;
            // a post is served without being linked there.
            r->device(device.get());
            r->state(IgcIoRequest::Issued);
            r->selfGrab();
        }
        for (int i = 0; i < N; ++i)
            new IgcIoPost(requests[i].get(), file.get());
        // Once every receiver has been let go, no thread adds to order any more, and it can be
        // read here without a lock.
        for (auto& rec : receivers)
            ASSERT_TRUE(rec.wait());
        std::vector<int> expected;
        for (int i = 0; i < N; ++i)
            expected.push_back(i);
        // With one thread the notices come in the order of service, so the tags must read 0 to 11.
        EXPECT_EQ(expected, order);
    }
    IgcIo_Drop();
    EXPECT_EQ(0, IgcIoPost::Test_ServiceThreadCount());
    ::unlink(tmpl);
}
