// Requests on path files, served by the real post threads. The latched files
// make every synchronous read wait for a permit from the test, so what is in
// flight, on which thread and in which order can be seen.

#include "IgcIo/IgcFileRaw.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoPost.h"
#include "IgcIoTestKit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr auto Deadline = 10s;

// Every latched read: counts what is in flight and waits for a permit.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    int inFlight = 0;
    int highWater = 0;
    int permits = 0;
    bool open = false;  // no waiting at all
    bool holdIssues = false;  // issue waits until this is cleared
    int issuesWaiting = 0;
    bool failReads = false;
    std::vector<std::thread::id> readers;
    std::vector<std::string> issued;  // file name and block, in issue order
    int reads = 0;

    template <class P>
    bool waitFor(P pred)
    {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, Deadline, pred);
    }
    void grant(int n)
    {
        std::lock_guard<std::mutex> hold(m);
        permits += n;
        cv.notify_all();
    }
    void openWide()
    {
        std::lock_guard<std::mutex> hold(m);
        open = true;
        holdIssues = false;
        cv.notify_all();
    }
};
Latch TheLatch;
constexpr unsigned int Block = 4096;

class LatchFile : public IgcFileRaw_Path {
public:
    LatchFile(IgcFileSpec const* spec, IgcIo::FileAttr attr, std::string name)
        : IgcFileRaw_Path(spec, attr), name_(std::move(name)) {}

    void read_(void* buffer, int size, unsigned int offset) override
    {
        {
            std::unique_lock<std::mutex> hold(TheLatch.m);
            ++TheLatch.reads;
            ++TheLatch.inFlight;
            TheLatch.highWater = std::max(TheLatch.highWater, TheLatch.inFlight);
            TheLatch.readers.push_back(std::this_thread::get_id());
            TheLatch.cv.notify_all();
            TheLatch.cv.wait(hold, [] { return TheLatch.open || TheLatch.permits > 0; });
            if (!TheLatch.open)
                --TheLatch.permits;
        }
        struct Leave {
            ~Leave()
            {
                std::lock_guard<std::mutex> hold(TheLatch.m);
                --TheLatch.inFlight;
                TheLatch.cv.notify_all();
            }
        } leave;
        if (TheLatch.failReads)
            IgcThrow(new IgcIoEx_ReadFailure(identifier(), IGC_WHERE));
        IgcFileRaw_Path::read_(buffer, size, offset);
    }
    void issue(IgcIoRequest* request) override
    {
        {
            std::unique_lock<std::mutex> hold(TheLatch.m);
            TheLatch.issued.push_back(name_ + std::to_string(static_cast<unsigned>(request->sortKey()) / Block));
            if (TheLatch.holdIssues) {
                ++TheLatch.issuesWaiting;
                TheLatch.cv.notify_all();
                TheLatch.cv.wait(hold, [] { return !TheLatch.holdIssues; });
                --TheLatch.issuesWaiting;
            }
        }
        IgcFileRaw_Path::issue(request);
    }

private:
    std::string name_;
};

class LatchSpec : public IgcFileSpec_Path {
public:
    LatchSpec(IgcFilePath const& path, std::string name) : IgcFileSpec_Path(path), name_(std::move(name)) {}
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new LatchFile(this, attr, name_));
    }

private:
    std::string name_;
};

// Hears the outcome; the test waits on it.
class Waiter : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest* request) override
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        states.push_back(request->state());
        threads.push_back(std::this_thread::get_id());
        TheLatch.cv.notify_all();
    }
    void ioReceiverGrab_() override {}
    // The last call a request makes on its receiver: the test waits for it,
    // so the receiver may go once it is seen.
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        dropped = true;
        TheLatch.cv.notify_all();
    }
    std::vector<int> states;  // guarded by TheLatch.m
    std::vector<std::thread::id> threads;
    bool dropped = false;
};

IgcPri Pri(double value)
{
    return IgcPri::Raw(static_cast<int32_t>(value * (1 << 28)));
}

// Block b of a file holds bytes (tag + b + i) mod 251.
std::string Pattern(int tag, unsigned int blocks)
{
    std::string s(blocks * Block, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>((tag + i / Block + i) % 251);
    return s;
}

class IgcFileRequestTest : public IgcIoScratch {
protected:
    void TearDown() override
    {
        TheLatch.openWide();
        if (posting_)
            IgcIoPost::Drop();
        IgcIoScratch::TearDown();
    }

    void startPosts()
    {
        IgcIoPost::Grab();
        posting_ = true;
    }

    IgcSmartPointer<IgcFileRaw> latched(std::string const& name, int tag, unsigned int blocks)
    {
        std::string const path = write(name, Pattern(tag, blocks));
        IgcSmartPointerConst<IgcFileSpec> spec(new LatchSpec(IgcFilePath(path.c_str()), name));
        return IgcFileRaw::FindCreate(spec.get(), IgcIo::ReadOnly);
    }

    IgcSmartPointer<IgcFileRequest> request(unsigned int block, double pri, Waiter* w, int length = Block)
    {
        IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
        r->priority(Pri(pri));
        r->length(length);
        r->offset(block * Block);
        if (w)
            r->addReceiver(w);
        return r;
    }

    bool posting_ = false;
};

// For state that changes without a word to the latch: polled, bounded.
template <class P>
bool Settles(P pred)
{
    auto const end = std::chrono::steady_clock::now() + Deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(IgcFileRequestTest, TwentyRequestsOverThreeFilesKeepFourTransfersOnPostThreads)
{
    startPosts();
    IgcSmartPointer<IgcFileRaw> files[3] = {latched("A", 1, 64), latched("B", 2, 64), latched("C", 3, 64)};
    struct Ask {
        int file;
        unsigned int block;
        double pri;
    };
    // The first four take the slots at once; the rest wait.
    Ask const asks[] = {
        {0, 0, 2.5},  {0, 1, 2.5},  {1, 0, 2.5},  {2, 0, 2.5},  {0, 22, 2.1}, {2, 45, 2.4}, {1, 31, 2.2},
        {0, 8, 3.2},  {2, 40, 2.4}, {1, 9, 3.7},  {2, 44, 2.4}, {0, 21, 2.1}, {2, 3, 3.4},  {1, 30, 2.9},
        {2, 41, 2.4}, {0, 6, 3.1},  {2, 42, 2.4}, {1, 32, 2.3}, {0, 20, 2.1}, {2, 43, 2.4},
    };
    constexpr int N = sizeof asks / sizeof asks[0];
    Waiter waiters[N];
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (int i = 0; i < N; ++i)
        reqs.push_back(request(asks[i].block, asks[i].pri, &waiters[i]));

    // Queueing must not wait for a transfer: it runs on a thread of its own
    // that has to finish while every transfer is held. Queue takes the
    // device's lock, so no transfer may hold that lock while it runs.
    std::thread::id caller;
    auto queued = std::async(std::launch::async, [&] {
        caller = std::this_thread::get_id();
        for (int i = 0; i < N; ++i)
            files[asks[i].file]->read(reqs[i]);
    });
    if (queued.wait_for(Deadline) != std::future_status::ready) {
        TheLatch.openWide();  // lets the queueing thread end before the test does
        queued.wait();
        FAIL() << "queue waited for a transfer";
    }
    queued.get();
    ASSERT_TRUE(TheLatch.waitFor([] { return TheLatch.inFlight == 4; })) << TheLatch.inFlight;
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        EXPECT_EQ(4, TheLatch.inFlight);
        EXPECT_EQ(4, TheLatch.highWater);
        EXPECT_EQ(4, IgcIoDeviceFile::L_CurrentIssued_());
        for (std::thread::id t : TheLatch.readers) {
            EXPECT_NE(caller, t);
            EXPECT_NE(std::this_thread::get_id(), t);
        }
        TheLatch.issued.clear();
    }

    // One transfer at a time: each completion issues the best pending one.
    for (int k = 1; k <= N - 4; ++k) {
        TheLatch.grant(1);
        ASSERT_TRUE(TheLatch.waitFor([&] { return TheLatch.reads == 4 + k && TheLatch.inFlight == 4; })) << k;
    }
    TheLatch.grant(4);
    ASSERT_TRUE(TheLatch.waitFor([&] {
        for (Waiter const& w : waiters)
            if (!w.dropped)
                return false;
        return true;
    }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ((std::vector<std::string>{"B9", "C3", "A6", "A8", "B30", "C40", "C41", "C42", "C43", "C44", "C45",
                                        "B31", "B32", "A20", "A21", "A22"}),
              TheLatch.issued);
    EXPECT_EQ(4, TheLatch.highWater);
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<int>{3}, waiters[i].states);
        EXPECT_NE(caller, waiters[i].threads[0]);
        std::string const want = Pattern(asks[i].file + 1, 64).substr(asks[i].block * Block, Block);
        EXPECT_EQ(0, std::memcmp(want.data(), reqs[i]->bufConst(), Block));
    }
    for (std::thread::id t : TheLatch.readers)
        EXPECT_NE(caller, t);
}

// A read that may be done here is done before read() returns, on the
// caller's thread, without a slot or a post, when it is short or its bytes
// are in the page cache (a file just written); any other goes to a post
// thread.
TEST_F(IgcFileRequestTest, AReadMayBeDoneOnTheCallersThreadWhenShortOrCached)
{
    startPosts();
    TheLatch.openWide();
    struct Case {
        char const* name;
        int blocks;
        bool here;
    } const cases[] = {
        {"short", 1, true},
        {"short, at the limit", IgcFileRequest::InlineBytes_ / int(Block), true},
        {"cached", 8, true},
        {"not asked", 1, false},
        {"not asked, long", 8, false},
    };
    IgcSmartPointer<IgcFileRaw> const file = latched("H", 5, 16);
    std::string const bytes = Pattern(5, 16);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(TheLatch.m);
            TheLatch.readers.clear();
        }
        Waiter w;
        IgcSmartPointer<IgcFileRequest> const r = request(2, 2.5, &w, c.blocks * int(Block));
        r->readHere(c.here);
        file->read(r);
        if (c.here) {
            EXPECT_EQ(IgcIoRequest::CompletedSuccess, r->state());
            EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
            EXPECT_EQ(0, IgcIoPost::Test_QueuedPosts());
        }
        ASSERT_TRUE(TheLatch.waitFor([&] { return w.dropped; }));
        std::lock_guard<std::mutex> hold(TheLatch.m);
        ASSERT_EQ(1u, w.threads.size());
        EXPECT_EQ(c.here, w.threads[0] == std::this_thread::get_id());
        EXPECT_EQ(std::vector<int>{IgcIoRequest::CompletedSuccess}, w.states);
        EXPECT_EQ(bytes.substr(2 * Block, size_t(c.blocks) * Block),
                  std::string(reinterpret_cast<char const*>(r->bufConst()), size_t(c.blocks) * Block));
        // A short read goes through the file's own read; a cached one needs none.
        for (std::thread::id t : TheLatch.readers)
            EXPECT_EQ(c.here, t == std::this_thread::get_id());
    }
}

TEST_F(IgcFileRequestTest, ARequestCancelledWhileIssuedIsToldEightWithoutATransfer)
{
    // No post thread yet: the issued requests wait in the post queue.
    IgcSmartPointer<IgcFileRaw> f = latched("A", 1, 8);
    TheLatch.openWide();
    Waiter w[5];
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (int i = 0; i < 5; ++i) {
        reqs.push_back(request(i, 2.5, &w[i]));
        f->read(reqs[i]);
    }
    EXPECT_EQ(IgcIoRequest::Pending, reqs[4]->state());
    reqs[0]->cancel();
    startPosts();
    ASSERT_TRUE(TheLatch.waitFor([&] {
        for (Waiter const& x : w)
            if (!x.dropped)
                return false;
        return true;
    }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(std::vector<int>{8}, w[0].states);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(std::vector<int>{3}, w[i].states) << i;
    EXPECT_EQ(4, TheLatch.reads);  // the cancelled one moved nothing
}

// Receivers read a request's state without its lock while cancel() on
// another thread may change it: under ThreadSanitizer this stays clean, and
// each receiver hears a final state.
TEST_F(IgcFileRequestTest, CancelsRacingTheReceiversReadsOfTheState)
{
    constexpr int N = 48;
    IgcSmartPointer<IgcFileRaw> f = latched("R", 5, N);
    TheLatch.openWide();
    startPosts();
    std::vector<std::unique_ptr<Waiter>> w;
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (int i = 0; i < N; ++i) {
        w.push_back(std::make_unique<Waiter>());
        reqs.push_back(request(unsigned(i), 2.5, w.back().get()));
    }
    std::atomic<bool> go{false};
    std::thread canceller([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int round = 0; round < 20; ++round)
            for (int i = round % 2; i < N; i += 2)
                reqs[size_t(i)]->cancel();
    });
    for (auto const& r : reqs)
        f->read(r);
    go.store(true);
    canceller.join();
    ASSERT_TRUE(TheLatch.waitFor([&] {
        for (auto const& x : w)
            if (!x->dropped)
                return false;
        return true;
    }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    for (int i = 0; i < N; ++i) {
        ASSERT_EQ(w[size_t(i)]->states.size(), 1u) << i;
        int const s = w[size_t(i)]->states[0];
        EXPECT_TRUE(s == IgcIoRequest::CompletedSuccess || s >= IgcIoRequest::Canceled) << i << ": " << s;
    }
}

TEST_F(IgcFileRequestTest, ARequestWhoseDeviceCancelAllClearedIsNotTransferred)
{
    IgcSmartPointer<IgcFileRaw> f = latched("A", 1, 8);
    TheLatch.openWide();
    Waiter issued, pending;
    auto r1 = request(0, 2.5, &issued);
    f->read(r1);
    std::vector<IgcSmartPointer<IgcFileRequest>> more;
    for (int i = 1; i < 4; ++i) {
        more.push_back(request(i, 2.5, nullptr));
        f->read(more.back());
    }
    auto r5 = request(5, 2.5, &pending);
    f->read(r5);
    f->die();
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        EXPECT_EQ(std::vector<int>{8}, issued.states);
        EXPECT_EQ(std::vector<int>{7}, pending.states);
    }
    EXPECT_EQ(nullptr, r1->device());
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    startPosts();
    ASSERT_TRUE(TheLatch.waitFor([] { return IgcIoPost::Test_QueuedPosts() == 0; }));
    ASSERT_TRUE(TheLatch.waitFor([&] { return r1->selfGrabs() == 0 && more[2]->selfGrabs() == 0; }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(0, TheLatch.reads);
    EXPECT_EQ(std::vector<int>{8}, issued.states);
}

TEST_F(IgcFileRequestTest, AFailedTransferTellsFailedAndThePoolKeepsItsThreads)
{
    startPosts();
    IgcSmartPointer<IgcFileRaw> f = latched("A", 1, 8);
    TheLatch.failReads = true;
    TheLatch.openWide();
    Waiter w, after;
    auto r = request(0, 2.5, &w);
    f->read(r);
    ASSERT_TRUE(TheLatch.waitFor([&] { return w.dropped; }));
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        EXPECT_EQ(std::vector<int>{4}, w.states);
    }
    ASSERT_TRUE(TheLatch.waitFor([] { return IgcIoDeviceFile::L_CurrentIssued_() == 0; }));
    EXPECT_EQ(32, IgcIoPost::Test_ServiceThreadCount());
    IgcSmartPointerConst<IgcException> posted = IgcException::Poll();
    ASSERT_TRUE(posted);
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_ReadFailure const*>(posted.get()));

    // The device goes on serving.
    TheLatch.failReads = false;
    auto r2 = request(1, 2.5, &after);
    f->read(r2);
    ASSERT_TRUE(TheLatch.waitFor([&] { return after.dropped; }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(std::vector<int>{3}, after.states);
}

TEST_F(IgcFileRequestTest, WritesAndAlignedAppendsReachTheDisk)
{
    startPosts();
    std::string const a = write("a", "hello");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadWrite);
    Waiter w1, w2, w3;
    auto put = [&](Waiter* w, std::string const& bytes) {
        IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
        r->length(static_cast<int>(bytes.size()));
        std::memcpy(r->buf(), bytes.data(), bytes.size());
        r->addReceiver(w);
        return r;
    };
    auto r1 = put(&w1, "XY");
    EXPECT_EQ(6u, f->append(r1, 2, 0));  // 5 bytes: the next even offset
    EXPECT_EQ(6u, r1->offset());
    EXPECT_EQ(8u, f->length());
    auto r2 = put(&w2, "Z");
    EXPECT_EQ(8u, f->append(r2, 0, 0));  // no alignment: the end
    auto r3 = put(&w3, "E");
    r3->offset(1);
    f->write(r3);
    ASSERT_TRUE(TheLatch.waitFor([&] { return w1.dropped && w2.dropped && w3.dropped; }));
    EXPECT_EQ(std::vector<int>{3}, w1.states);
    EXPECT_EQ(std::vector<int>{3}, w2.states);
    EXPECT_EQ(std::vector<int>{3}, w3.states);
    std::ifstream in(a, std::ios::binary);
    std::string const got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string("hEllo\0XYZ", 9), got);
}

TEST_F(IgcFileRequestTest, APositionPastTwoGibibytesReachesThePostThreadWhole)
{
    startPosts();
    std::string const a = write("big", "");
    unsigned int const at = 0x80000010u;  // negative as a signed sort key
    {
        int const fd = ::open(a.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_LE(0, fd);
        ASSERT_EQ(4, ::pwrite(fd, "wxyz", 4, static_cast<off_t>(at)));
        ::close(fd);
    }
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadOnly);
    Waiter w;
    auto r = IgcFileRequest::Create();
    r->length(4);
    r->offset(at);
    r->addReceiver(&w);
    f->read(r);
    ASSERT_TRUE(TheLatch.waitFor([&] { return w.dropped; }));
    EXPECT_EQ(std::vector<int>{3}, w.states);
    EXPECT_EQ(0, std::memcmp("wxyz", r->bufConst(), 4));
}

TEST_F(IgcFileRequestTest, AReadOfAClosedUnchangedFileReopensIt)
{
    startPosts();
    std::string const a = write("a", "abcdef");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadOnly);
    f->close();
    Waiter w;
    auto r = IgcFileRequest::Create();
    r->length(3);
    r->offset(2);
    r->addReceiver(&w);
    f->read(r);
    ASSERT_TRUE(TheLatch.waitFor([&] { return w.dropped; }));
    EXPECT_EQ(std::vector<int>{3}, w.states);
    EXPECT_EQ(0, std::memcmp("cde", r->bufConst(), 3));
    // Back in the open queue, where the closing passes find it.
    EXPECT_TRUE(f->RL_linked());
}

TEST_F(IgcFileRequestTest, AReadOfAFileChangedWhileClosedRaisesToTheCaller)
{
    std::string const a = write("a", "abcdef");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadOnly);
    f->close();
    struct stat st;
    ASSERT_EQ(0, ::stat(a.c_str(), &st));
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 5;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, a.c_str(), times, 0));
    Waiter w;
    auto r = IgcFileRequest::Create();
    r->length(3);
    r->addReceiver(&w);
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->read(r); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_ReadFileModifiedWhileClosed const*>(e.get()));
    EXPECT_EQ("Read Only file '" + a + "' was modified while closed due to inactivity in file", std::string(e->what()));
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(0, IgcIoPost::Test_QueuedPosts());
    EXPECT_EQ(0, r->selfGrabs());
    r = nullptr;
    EXPECT_EQ(std::vector<int>{4}, w.states);
}

TEST_F(IgcFileRequestTest, AReadPastTheKnownLengthIsRefusedBeforeQueueing)
{
    std::string const a = write("a", "0123456789");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadOnly);
    auto r = IgcFileRequest::Create();
    r->length(6);
    r->offset(5);
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->read(r); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e.get()));
    EXPECT_EQ("Unexpected end of file reading file " + a, std::string(e->what()));
    EXPECT_EQ(IgcIoRequest::Created, r->state());
    EXPECT_EQ(nullptr, r->device());
    EXPECT_EQ(0, IgcIoPost::Test_QueuedPosts());
}

TEST_F(IgcFileRequestTest, RequestsEndingPastTheSizeLimitAreRefused)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(a.c_str()), IgcIo::ReadWrite);
    auto at = [](unsigned int offset, int length) {
        auto r = IgcFileRequest::Create();
        r->length(length);
        r->offset(offset);
        return r;
    };
    auto e = Raised([&] { f->read(at(0xFFFFFFF0u, 32)); });
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e.get()));
    e = Raised([&] { f->write(at(0xFFFFFFF0u, 32)); });
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
    EXPECT_EQ(3u, f->length());
    // An end already near the limit: the appended block would pass it.
    f->write("z", 1, 0xFFFFFF00u);
    e = Raised([&] { f->append(at(0, 512), 0, 0); });
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
    EXPECT_EQ(0xFFFFFF01u, f->length());
    EXPECT_EQ(0, IgcIoPost::Test_QueuedPosts());
}

// The issuing loop holds the device it issues on: the owner may let the file
// go while the issue runs, and the object outlives the call.
TEST_F(IgcFileRequestTest, AFileLetGoWhileItsRequestIsIssuedOutlivesTheIssue)
{
    startPosts();
    IgcSmartPointer<IgcFileRaw> b = latched("B", 2, 8);
    std::vector<IgcSmartPointer<IgcFileRequest>> fill;
    for (int i = 0; i < 4; ++i) {
        fill.push_back(request(i, 2.5, nullptr));
        b->read(fill.back());
    }
    ASSERT_TRUE(TheLatch.waitFor([] { return TheLatch.inFlight == 4; }));
    IgcSmartPointer<IgcFileRaw> a = latched("A", 1, 8);
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        TheLatch.holdIssues = true;
    }
    Waiter w;
    auto r = request(0, 2.5, &w);
    a->read(r);
    EXPECT_EQ(IgcIoRequest::Pending, r->state());
    // One completion on B issues the request on A, whose issue then waits.
    TheLatch.grant(1);
    ASSERT_TRUE(TheLatch.waitFor([] { return TheLatch.issuesWaiting == 1; }));
    a = nullptr;  // the last hold: the file dies meanwhile
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        EXPECT_EQ(std::vector<int>{8}, w.states);
    }
    TheLatch.openWide();
    ASSERT_TRUE(Settles([&] { return r->selfGrabs() == 0 && IgcIoDeviceFile::L_CurrentIssued_() == 0; }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(4, TheLatch.reads);  // the four on B; none on A
    EXPECT_EQ(std::vector<int>{8}, w.states);
}

// A client may finish its request itself while it waits in a pending list;
// the issuing loop then skips it, and no slot stays taken.
TEST_F(IgcFileRequestTest, APendingRequestItsClientFinishedIsSkippedAndTakesNoSlot)
{
    IgcSmartPointer<IgcFileRaw> f = latched("A", 1, 8);
    TheLatch.openWide();
    Waiter w[6];
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (int i = 0; i < 6; ++i) {
        reqs.push_back(request(i, 2.5, &w[i]));
        f->read(reqs[i]);
    }
    ASSERT_EQ(IgcIoRequest::Pending, reqs[4]->state());
    reqs[4]->notifyDone();
    // Cancelled and then finished: cancelled pending, with no receiver left.
    reqs[5]->cancel();
    reqs[5]->notifyDone();
    startPosts();
    ASSERT_TRUE(TheLatch.waitFor([&] {
        for (Waiter const& x : w)
            if (!x.dropped)
                return false;
        return true;
    }));
    ASSERT_TRUE(Settles([&] {
        for (auto const& r : reqs)
            if (r->selfGrabs() != 0)
                return false;
        return IgcIoPost::Test_QueuedPosts() == 0;
    }));
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(4, TheLatch.reads);
    EXPECT_EQ(std::vector<int>{4}, w[4].states);
    EXPECT_EQ(std::vector<int>{7}, w[5].states);
}

// cancelAll gives back the slots of the device's issued requests; whatever
// kind of request held them, a request pending on another device goes next.
TEST_F(IgcFileRequestTest, CancelAllGivesItsSlotsToRequestsPendingElsewhere)
{
    // No post thread yet: the issued requests wait in the post queue.
    IgcSmartPointer<IgcFileRaw> a = latched("A", 1, 8);
    IgcSmartPointer<IgcFileRaw> b = latched("B", 2, 8);
    TheLatch.openWide();
    std::vector<IgcSmartPointer<IgcIoRequest>> plain;
    for (int i = 0; i < 4; ++i) {
        IgcSmartPointer<IgcIoRequest> r(new IgcIoRequest);
        r->device(a.get());
        r->requestType(IgcIoRequest::Read);
        r->sortKey(static_cast<int>(i * Block));
        r->length(Block);
        a->queue(r.get());
        plain.push_back(r);
    }
    Waiter w;
    auto rb = request(0, 2.5, &w);
    b->read(rb);
    ASSERT_EQ(IgcIoRequest::Pending, rb->state());
    a->cancelAll();
    startPosts();
    ASSERT_TRUE(TheLatch.waitFor([&] { return w.dropped; }));
    {
        std::lock_guard<std::mutex> hold(TheLatch.m);
        EXPECT_EQ(std::vector<int>{3}, w.states);
    }
    EXPECT_EQ(0, std::memcmp(Pattern(2, 1).data(), rb->bufConst(), Block));
    ASSERT_TRUE(Settles([&] {
        for (auto const& r : plain)
            if (r->selfGrabs() != 0)
                return false;
        return rb->selfGrabs() == 0;
    }));
    EXPECT_EQ(0, IgcIoDeviceFile::L_CurrentIssued_());
}

// Handing a request on while it is queued or in flight would link it twice
// into the device lists and move its position under its transfer.
TEST_F(IgcFileRequestTest, ARequestAlreadyQueuedIsRefusedAndKeepsItsPlace)
{
    IgcSmartPointer<IgcFileRaw> f = latched("A", 1, 8);
    TheLatch.openWide();
    Waiter w[5];
    std::vector<IgcSmartPointer<IgcFileRequest>> reqs;
    for (int i = 0; i < 5; ++i) {
        reqs.push_back(request(i, 2.5, &w[i]));
        f->read(reqs[i]);
    }
    ASSERT_EQ(IgcIoRequest::Issued, reqs[0]->state());
    ASSERT_EQ(IgcIoRequest::Pending, reqs[4]->state());
    for (int i : {0, 4}) {
        SCOPED_TRACE(i);
        for (int how = 0; how < 3; ++how) {
            IgcSmartPointerConst<IgcException> e = Raised([&] {
                if (how == 0)
                    f->read(reqs[i]);
                else if (how == 1)
                    f->write(reqs[i]);
                else
                    f->append(reqs[i], 0, 0);
            });
            ASSERT_NE(nullptr, dynamic_cast<IgcEx_LogicError const*>(e.get())) << how;
            EXPECT_EQ("Internal Logic Error: IgcIoRequest is queued already", std::string(e->what()));
        }
        EXPECT_EQ(static_cast<unsigned>(i) * Block, reqs[i]->offset());
        EXPECT_EQ(static_cast<int>(i * Block), reqs[i]->sortKey());
        EXPECT_TRUE(reqs[i]->isRead());
    }
    EXPECT_EQ(8 * Block, f->length());
    startPosts();
    ASSERT_TRUE(TheLatch.waitFor([&] {
        for (Waiter const& x : w)
            if (!x.dropped)
                return false;
        return true;
    }));
    ASSERT_TRUE(Settles([&] { return IgcIoDeviceFile::L_CurrentIssued_() == 0; }));
    std::lock_guard<std::mutex> hold(TheLatch.m);
    EXPECT_EQ(5, TheLatch.reads);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::vector<int>{3}, w[i].states) << i;
    EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
}

// Hears the requests that nobody but the file layer holds any more: counts
// the outcomes and, for a read that completed, checks its bytes against the
// file's contents.
class Tally : public IgcIoReceiver {
public:
    explicit Tally(std::string contents) : contents_(std::move(contents)) {}

    void notifyDone_(IgcIoRequest* request) override
    {
        auto const* r = static_cast<IgcFileRequest const*>(request);
        int state;
        {
            // The state is the request lock's; a receiver is called without it.
            IgcMutexLocker hold(request->requestLock());
            state = request->state();
        }
        bool const checked = state == IgcIoRequest::CompletedSuccess && request->isRead();
        bool const right =
            !checked || std::memcmp(contents_.data() + r->offset(), r->bufConst(), r->length()) == 0;
        std::lock_guard<std::mutex> hold(m_);
        ++told_[state];
        wrong_ += right ? 0 : 1;
    }
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m_);
        ++dropped_;
        cv_.notify_all();
    }
    bool waitDropped(int n)
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, Deadline, [&] { return dropped_ >= n; });
    }
    std::map<int, int> told()
    {
        std::lock_guard<std::mutex> hold(m_);
        return told_;
    }
    int wrong()
    {
        std::lock_guard<std::mutex> hold(m_);
        return wrong_;
    }

private:
    std::string const contents_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<int, int> told_;  // state -> requests told it
    int wrong_ = 0;
    int dropped_ = 0;
};

// Many requests on one file whose callers let go of them at once: the
// device's self-references are then their last holds, and the post thread
// that completes one request issues the next while other post threads may
// finish and free it. They are queued before the post threads start, so
// that all but the first four wait: with every other one cancelled, the
// outcomes are known exactly. Every request must be told once, with its
// bytes right, and leave no slot or pending entry behind.
TEST_F(IgcFileRequestTest, RequestsTheirCallersLetGoAtOnceAreEachToldOnce)
{
    constexpr int N = 3000;
    constexpr int Size = 256;
    constexpr unsigned int Places = 64;
    posting_ = true;
    std::string const contents = Pattern(5, Places * Size / Block);
    std::string const path = write("A", contents);
    struct Case {
        char const* name;
        bool writes;
        bool cancel;
        std::map<int, int> told;  // state -> requests told it
    };
    Case const cases[] = {
        {"reads", false, false, {{IgcIoRequest::CompletedSuccess, N}}},
        {"writes", true, false, {{IgcIoRequest::CompletedSuccess, N}}},
        // Of the cancelled ones, requests 1 and 3 hold slots.
        {"cancelled reads", false, true,
         {{IgcIoRequest::CompletedSuccess, N / 2},
          {IgcIoRequest::CanceledPending, N / 2 - 2},
          {IgcIoRequest::CanceledIssued, 2}}},
        {"cancelled writes", true, true,
         {{IgcIoRequest::CompletedSuccess, N / 2},
          {IgcIoRequest::CanceledPending, N / 2 - 2},
          {IgcIoRequest::CanceledIssued, 2}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IgcFileRaw> f =
            IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), c.writes ? IgcIo::ReadWrite : IgcIo::ReadOnly);
        Tally tally(contents);
        for (int i = 0; i < N; ++i) {
            IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
            r->length(Size);
            unsigned int const place = static_cast<unsigned int>(i) % Places;
            r->offset(place * Size);
            r->addReceiver(&tally);
            if (c.writes) {
                // The bytes already there: the file's contents stay known.
                std::memcpy(r->buf(), contents.data() + place * Size, Size);
                f->write(r);
            } else {
                f->read(r);
            }
            if (c.cancel && i % 2 == 1)
                r->cancel();
        }
        IgcIoPost::Grab();
        ASSERT_TRUE(tally.waitDropped(N));
        ASSERT_TRUE(Settles([] {
            return IgcIoDeviceFile::L_CurrentIssued_() == 0 && IgcIoPost::Test_QueuedPosts() == 0;
        }));
        IgcIoPost::Drop();
        EXPECT_EQ(-1, IgcIoDeviceFile::HighestRankDevice());
        EXPECT_EQ(0, tally.wrong());
        EXPECT_EQ(c.told, tally.told());
        std::string back(contents.size(), '\0');
        f->read(back.data(), static_cast<int>(back.size()), 0);
        EXPECT_EQ(contents, back);
    }
}

}  // namespace
