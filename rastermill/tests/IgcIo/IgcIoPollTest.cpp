/*
 * Runs socket requests through the poll service and checks how each of them ends. A request is
 * registered by creating an IgcIoPoll for it and a descriptor; the poll thread moves the bytes,
 * the request's device is given the byte count, and its notifyDone reaches the receiver the test
 * waits on. The fixture starts the service with two net workers before a test and stops it
 * afterwards. The device and the receiver are called from the service's threads, so what they
 * record is kept under a mutex.
 */
#include "IgcIo/IgcIoPoll.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoDevice.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcIo/IgcIoRequest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The client's device: it finishes a socket request by notifying it, and
// records the byte counts and the failed registrations it is given.
class SocketDevice : public IgcIoDevice {
public:
    int fileId() const override { return 0; }
    void priority(IgcIoRequest* r, IgcPri p) override { r->priority_L(p); }
    void queue(IgcIoRequest*) override {}
    void issue(IgcIoRequest*) override {}
    void issuePendingRequest() override {}
    void processCompletion(IgcIoRequest* r, int count) override
    {
        {
            // The lock covers only the record and is released before notifyDone, which calls into
            // the receiver, so no receiver runs while the device's lock is held.
            std::lock_guard<std::mutex> hold(m_);
            counts_.push_back(count);
        }
        r->notifyDone();
    }
    // This call may come after the receiver has already been told and let go. Tests that expect it
    // while the service runs therefore poll for the count instead of checking it at once.
    void drop(IgcIoRequest*) override
    {
        std::lock_guard<std::mutex> hold(m_);
        ++drops_;
    }
    void destroy() override {}

    // Returns a copy made under the lock, because a completion may add to the vector while the
    // test compares it.
    std::vector<int> counts()
    {
        std::lock_guard<std::mutex> hold(m_);
        return counts_;
    }
    int drops()
    {
        std::lock_guard<std::mutex> hold(m_);
        return drops_;
    }

private:
    std::mutex m_;
    std::vector<int> counts_;
    int drops_ = 0;
};

// Records the outcome of one request and lets the test thread sleep until the request is finished
// with it. The tests keep it on the stack, so a test must not return before wait() has succeeded
// or the service has been stopped.
class Receiver : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* r) override
    {
        std::lock_guard<std::mutex> hold(m_);
        state_ = r->state();
        bytes_ = r->offset();
        ++told_;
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

    // Until the request has let go of the receiver, so it may be destroyed.
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m_);
        // Waits for the drop, not for the notice: after notifyDone_ the request still has a call
        // to make on the receiver, and returning earlier could destroy the object under it. The
        // limit of 60 s turns a lost completion into a failed check instead of a hang.
        return cv_.wait_for(hold, 60s, [this] { return dropped_ > 0; });
    }
    int state()
    {
        std::lock_guard<std::mutex> hold(m_);
        return state_;
    }
    int told()
    {
        std::lock_guard<std::mutex> hold(m_);
        return told_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Stays -1 until a notice arrives.
    int state_ = -1;
    int bytes_ = 0;
    int told_ = 0;
    int dropped_ = 0;
};

// Gives each test a running poll service, a connected pair of sockets and a recording device.
// fds_[0] is the end that gets registered, and fds_[1] plays the peer.
class IgcIoPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both settings have to be in place before the grab, since that is where the poll service
        // is started.
        IgcIo::StartNetWorkers_ = 1;
        IgcIo::NumNetWorkers_ = 2;
        IgcIo_Grab();
        ASSERT_TRUE(IgcIoPoll::IsGrabbed());
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_));
        device_ = IgcSmartPointer<SocketDevice>(new SocketDevice);
        // Starts with an empty exception queue, so that what a test finds there was posted during
        // the test.
        IgcException::Flush();
    }
    void TearDown() override
    {
        // The service stops before the sockets are closed, so its thread no longer polls
        // descriptors whose numbers could be handed out again. The device goes last, because
        // requests still registered at the stop are completed through it.
        IgcIo_Drop();
        for (int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
        // Only now can no service thread call the device any more.
        device_ = nullptr;
    }

    // A request set up as the poll service's client does: type, length,
    // buffer, device, receiver and self-reference, then registered.
    IgcSmartPointer<IgcIoRequest> registerOn(int fd, IgcIoRequest::IoReqType type, int length, Receiver* receiver,
                                             char const* bytes = nullptr)
    {
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->requestType(type);
        r->length(length);
        if (bytes != nullptr)
            std::memcpy(r->buf(), bytes, static_cast<size_t>(length));
        r->device(device_.get());
        r->addReceiver(receiver);
        r->state(IgcIoRequest::Issued);
        // The self-reference keeps the request alive while the service works on it, even if the
        // caller lets go. Completion gives it back, which the tests see as a reference count of 1
        // or a selfGrabs() of 0.
        r->selfGrab();
        // The pointer is not kept: once registered, the object belongs to the service, and the
        // tests neither use nor delete it.
        new IgcIoPoll(r.get(), fd);
        return r;
    }

    // The poll thread moves the offset under the request lock.
    static int Sent(IgcIoRequest* r)
    {
        IgcMutexLocker hold(r->requestLock());
        return r->offset();
    }

    static bool Eventually(std::function<bool()> const& done)
    {
        // 12000 rounds of 5 ms make about 60 s, followed by one last try after the final sleep.
        for (int i = 0; i < 12000; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

    int fds_[2] = {-1, -1};
    IgcSmartPointer<SocketDevice> device_;
};

TEST_F(IgcIoPollTest, AReadCompletesAfterItsFirstRecvEvenWhenFewerBytesCame)
{
    // The bytes are in the socket before the read is registered, so the first recv finds exactly 4
    // of the 10 asked for.
    ASSERT_EQ(4, ::send(fds_[1], "abcd", 4, MSG_NOSIGNAL));
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r = registerOn(fds_[0], IgcIoRequest::Read, 10, &receiver);
    ASSERT_TRUE(receiver.wait());
    // Four of ten bytes count as success here because SocketDevice notifies the request whatever
    // count it is given; it does not compare the count with the length.
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, receiver.state());
    EXPECT_EQ(4, r->offset());
    EXPECT_EQ(0, std::memcmp(r->bufConst(), "abcd", 4));
    EXPECT_EQ(std::vector<int>{4}, device_->counts());
    // Only the test's own reference is left: the self-reference is gone.
    EXPECT_TRUE(Eventually([&] { return r->refCount() == 1; }));
    EXPECT_EQ(0, IgcIoPoll::Test_Registered());
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

// The sender's buffer is kept small, so the write needs many sends and
// stays registered until the peer has read every byte.
TEST_F(IgcIoPollTest, AWriteStaysRegisteredUntilAllItsBytesAreSent)
{
    int const small = 4096;
    ASSERT_EQ(0, ::setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small));
    ASSERT_EQ(0, ::setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small));
    // On a non-blocking socket a send takes what fits and returns. A blocking one would hold its
    // thread until the whole megabyte had gone.
    ASSERT_EQ(0, ::fcntl(fds_[0], F_SETFL, O_NONBLOCK));
    std::string data(1 << 20, '\0');
    // i * 31 alone repeats every 256 bytes; adding i >> 9 shifts the pattern by one every 512
    // bytes. Byte 0 is 0 and byte 512 is 1, so a lost or repeated block shows up in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + (i >> 9));
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r =
        registerOn(fds_[0], IgcIoRequest::Write, static_cast<int>(data.size()), &receiver, data.data());
    // Nobody reads yet: the socket fills and the write waits.
    EXPECT_TRUE(Eventually([&] { return Sent(r.get()) > 0; }));
    // Gives the write time to run into the full buffer; it must then still be registered,
    // unreported and incomplete.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1, IgcIoPoll::Test_Registered());
    EXPECT_EQ(0, receiver.told());
    EXPECT_LT(Sent(r.get()), static_cast<int>(data.size()));

    std::string got;
    char chunk[8192];
    // Each recv frees room in the socket, which lets the poll thread send the next part. A result
    // of 0 would mean that the other end was closed and would fail the check.
    while (got.size() < data.size()) {
        ssize_t const n = ::recv(fds_[1], chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0);
        got.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(IgcIoRequest::CompletedSuccess, receiver.state());
    EXPECT_TRUE(got == data);
    // The device hears once, with the total of 1048576, and not once for every send.
    EXPECT_EQ(std::vector<int>{static_cast<int>(data.size())}, device_->counts());
    EXPECT_EQ(0, device_->drops());
    EXPECT_EQ(0, IgcIoPoll::Test_Registered());
}

// Without MSG_NOSIGNAL the first send to a closed peer would end the process.
TEST_F(IgcIoPollTest, AClosedPeerEndsTheRegistrationWithoutASignalOrAPostedFailure)
{
    ::close(fds_[1]);
    // Marks the descriptor as closed, so that TearDown does not close the number a second time.
    fds_[1] = -1;
    Receiver writeReceiver;
    IgcSmartPointer<IgcIoRequest> const w = registerOn(fds_[0], IgcIoRequest::Write, 6, &writeReceiver, "hello!");
    ASSERT_TRUE(writeReceiver.wait());
    EXPECT_EQ(0, w->offset());
    // Waits until the write's registration is over, because the read below registers the same
    // descriptor again.
    EXPECT_TRUE(Eventually([&] { return device_->drops() == 1; }));
    Receiver readReceiver;
    // With the peer gone, the read meets the end of the stream and completes with no bytes.
    IgcSmartPointer<IgcIoRequest> const rd = registerOn(fds_[0], IgcIoRequest::Read, 6, &readReceiver);
    ASSERT_TRUE(readReceiver.wait());
    EXPECT_EQ(0, rd->offset());
    EXPECT_EQ((std::vector<int>{0, 0}), device_->counts());
    // A peer that goes away is an ordinary end of a connection, so nothing is posted. A bad
    // descriptor, in a later test, does post an exception.
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

TEST_F(IgcIoPollTest, RegisteringWakesThePollThreadWaitingInPoll)
{
    // The poll thread is in its wait of 3000 ms, with nothing registered.
    auto const giveUp = std::chrono::steady_clock::now() + 20s;
    // Registering before the thread is inside poll would prove nothing about the wake-up, so this
    // yields until it is there, for 20 s at most.
    while (!(IgcIoPoll::Test_InPoll() && IgcIoPoll::Test_Registered() == 0) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_TRUE(IgcIoPoll::Test_InPoll());
    ASSERT_EQ(1, ::send(fds_[1], "z", 1, MSG_NOSIGNAL));
    auto const start = std::chrono::steady_clock::now();
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r = registerOn(fds_[0], IgcIoRequest::Read, 1, &receiver);
    ASSERT_TRUE(receiver.wait());
    auto const waited = std::chrono::steady_clock::now() - start;
    // Served well before the wait would have ended by itself.
    EXPECT_LT(waited, 2500ms);
    EXPECT_EQ('z', static_cast<char>(r->bufConst()[0]));
}

TEST_F(IgcIoPollTest, ARequestCancelledWhileIssuedIsCompletedWithoutATransfer)
{
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r = registerOn(fds_[0], IgcIoRequest::Read, 4, &receiver);
    // Nothing has been sent, so the read is certainly still waiting when it is cancelled.
    // Completion must come from the cancellation itself, as no data will ever wake the socket.
    r->cancel();
    ASSERT_EQ(IgcIoRequest::CanceledIssued, r->state());
    ASSERT_TRUE(receiver.wait());
    EXPECT_EQ(IgcIoRequest::CanceledIssued, receiver.state());
    EXPECT_EQ(std::vector<int>{0}, device_->counts());
    // The bytes that come later stay in the socket.
    ASSERT_EQ(2, ::send(fds_[1], "xy", 2, MSG_NOSIGNAL));
    char buf[4];
    // Getting both bytes here shows that the cancelled read no longer takes anything from the
    // descriptor.
    EXPECT_EQ(2, ::recv(fds_[0], buf, sizeof buf, 0));
}

TEST_F(IgcIoPollTest, TheStopCompletesWhatIsStillRegisteredAsFailed)
{
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r = registerOn(fds_[0], IgcIoRequest::Read, 4, &receiver);
    EXPECT_EQ(1, IgcIoPoll::Test_Registered());
    // This is the last use of the module, so the service stops inside the call. The failed
    // completion has been delivered by the time it returns, which is why the checks below do not
    // wait.
    IgcIo_Drop();
    EXPECT_EQ(1, receiver.told());
    EXPECT_EQ(IgcIoRequest::CompletedFailure, receiver.state());
    EXPECT_EQ(0, r->selfGrabs());
    EXPECT_EQ(1, device_->drops());
    EXPECT_EQ(0, IgcIoPoll::Test_Registered());
    // Balances the drop that TearDown makes.
    IgcIo_Grab();
}

TEST_F(IgcIoPollTest, AClosedDescriptorFailsItsRegistration)
{
    // Duplicating and closing gives a number that was valid a moment ago and is not open now,
    // while fds_[0] itself stays usable.
    int const closed = ::dup(fds_[0]);
    ASSERT_GE(closed, 0);
    ::close(closed);
    Receiver receiver;
    IgcSmartPointer<IgcIoRequest> const r = registerOn(closed, IgcIoRequest::Read, 4, &receiver);
    ASSERT_TRUE(receiver.wait());
    EXPECT_TRUE(Eventually([&] { return device_->drops() == 1; }));
    EXPECT_EQ(0, IgcIoPoll::Test_Registered());
    // This failure is posted to the exception queue, carrying the errno of a bad descriptor.
    auto const e = IgcException::Poll();
    ASSERT_NE(nullptr, e);
    auto const* sys = dynamic_cast<IgcEx_System const*>(e.get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(EBADF, sys->errNo());
}

TEST_F(IgcIoPollTest, OnlyIssuedReadsAndWritesAreRegistered)
{
    // Each case breaks one condition: a type that is neither read nor write, or a state other than
    // Issued, both before and after it.
    struct {
        IgcIoRequest::IoReqType type;
        IgcIoRequest::IoReqState state;
    } const cases[] = {
        {IgcIoRequest::None, IgcIoRequest::Issued},
        {IgcIoRequest::Read, IgcIoRequest::Created},
        {IgcIoRequest::Write, IgcIoRequest::Pending},
        {IgcIoRequest::Read, IgcIoRequest::CompletedSuccess},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.state);
        IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
        r->requestType(c.type);
        r->state(c.state);
        try {
            new IgcIoPoll(r.get(), fds_[0]);
            ADD_FAILURE() << "registered";
        } catch (IgcException* raw) {
            // The raised object is thrown as a pointer, so the handler adopts it to have it
            // released.
            auto const e = IgcAdopt(raw);
            EXPECT_NE(nullptr, std::strstr(e->what(), "the poll service takes only issued reads and writes"));
        }
        EXPECT_EQ(0, IgcIoPoll::Test_Registered());
    }
}

// A negative length would reach recv and send as a huge size_t.
TEST_F(IgcIoPollTest, ANegativeLengthIsRefusedAtRegistration)
{
    // Data is already waiting, so a read that slipped through would have something to transfer at
    // once.
    ASSERT_EQ(8, ::send(fds_[1], "abcdefgh", 8, MSG_NOSIGNAL));
    // Both directions are tried, since each hands the length to a different call: -4 as a 64-bit
    // size_t is 18446744073709551612.
    for (IgcIoRequest::IoReqType type : {IgcIoRequest::Read, IgcIoRequest::Write}) {
        SCOPED_TRACE(type);
        IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
        r->requestType(type);
        r->length(-4);
        r->device(device_.get());
        r->state(IgcIoRequest::Issued);
        try {
            new IgcIoPoll(r.get(), fds_[0]);
            ADD_FAILURE() << "registered";
        } catch (IgcException* raw) {
            auto const e = IgcAdopt(raw);
            EXPECT_NE(nullptr, dynamic_cast<IgcEx_LogicError const*>(e.get()));
            EXPECT_NE(nullptr, std::strstr(e->what(), "the poll service takes no negative length"));
        }
        EXPECT_EQ(0, IgcIoPoll::Test_Registered());
    }
}

// Uses no fixture, because the fixture would start the service. The refusal comes before
// descriptor 0 is touched.
TEST(IgcIoPollStopped, RegisteringWhileTheServiceIsStoppedRaises)
{
    ASSERT_FALSE(IgcIoPoll::IsGrabbed());
    IgcSmartPointer<IgcIoRequest> const r(new IgcIoRequest);
    try {
        new IgcIoPoll(r.get(), 0);
        FAIL() << "registered";
    } catch (IgcException* raw) {
        auto const e = IgcAdopt(raw);
        EXPECT_NE(nullptr, dynamic_cast<IgcEx_LogicError const*>(e.get()));
        EXPECT_NE(nullptr, std::strstr(e->what(), "the poll service is not running"));
    }
    EXPECT_EQ(0, IgcIoPoll::Test_Registered());
}

}  // namespace
