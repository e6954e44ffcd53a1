// The failure table over the file layer's system calls, and the rule it lets
// us check: a short write is never taken for a whole one.

#include "IgcIo/IgcIoFault.h"
#include "../Igc/IgcSleepWatch.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcIo/IgcIoPost.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcIo/IgcIoSync.h"
#include "IgcIoTestKit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Call = IgcIoFault::Call;
using Row = IgcIoFault::Row;

class IgcIoFaultTest : public IgcIoScratch {
protected:
    void TearDown() override
    {
        IgcIoFault::Disarm();
        IgcIoScratch::TearDown();
    }
};

// The errno of the system failure that caused e; 0 when there is none.
int CauseErrno(IgcSmartPointerConst<IgcException> const& e)
{
    if (!e)
        return 0;
    auto const* sys = dynamic_cast<IgcEx_System const*>(e->firstCause().get());
    return sys ? sys->errNo() : 0;
}

std::string Contents(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

IgcFilePath Path(std::string const& text)
{
    return IgcFilePath(text.c_str());
}

Row Fail(Call call, long nth, int err, long times = 1)
{
    Row r;
    r.call = call;
    r.nth = nth;
    r.times = times;
    r.err = err;
    return r;
}

Row Short(long nth, long keep, long times = 1)
{
    Row r;
    r.call = Call::Pwrite;
    r.nth = nth;
    r.times = times;
    r.keep = keep;
    return r;
}

// Bytes 0, 1, ... 250, 0, ...: a misplaced piece shows.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 251);
    return s;
}

// Each call of the file layer, failed at its first call: the layer's own
// failure comes out with the injected errno as its cause, and the disk is as
// before.
TEST_F(IgcIoFaultTest, EachCallFailsWithItsErrnoAndChangesNothing)
{
    struct Case {
        char const* name;
        std::vector<Row> rows;
        std::function<void(std::string const&)> act;  // given the file "f" holding "keep"
        int err;
        std::function<bool(std::string const&)> unchanged;
    };
    auto same = [](std::string const& f) { return Contents(f) == "keep"; };
    auto alone = [&](std::string const& f) {
        return same(f) && !std::filesystem::exists(f + "-b");
    };
    std::vector<Case> const cases = {
        {"open", {Fail(Call::Open, 1, EACCES)},
         [](std::string const& f) { IgcFileRaw::FindCreate(Path(f + "-new"), IgcIo::CreateReadWrite); },
         EACCES, [&](std::string const& f) { return same(f) && !std::filesystem::exists(f + "-new"); }},
        {"open of a temporary name", {Fail(Call::Open, 1, EACCES)},
         [](std::string const& f) {
             ::setenv("TMPDIR", std::filesystem::path(f).parent_path().c_str(), 1);
             IgcFileSpec_Path::CreateTemp("tmp");
         },
         EACCES,
         [&](std::string const& f) { return same(f) && std::distance(std::filesystem::directory_iterator(
                                                          std::filesystem::path(f).parent_path()),
                                                      std::filesystem::directory_iterator()) == 1; }},
        {"pwrite", {Fail(Call::Pwrite, 1, ENOSPC)},
         [](std::string const& f) { IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite)->write("XXXXXX", 6, 0); },
         ENOSPC, same},
        {"ftruncate", {Fail(Call::Ftruncate, 1, EFBIG)},
         [](std::string const& f) { IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite)->extend(100); },
         EFBIG, same},
        {"renameat2", {Fail(Call::Renameat2, 1, EXDEV)},
         [](std::string const& f) {
             IgcSmartPointerConst<IgcFileSpec> to(new IgcFileSpec_Path(Path(f + "-b")));
             IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly)->rename(to.get());
         },
         EXDEV, alone},
        // A file system without the no-replace flag: link, then unlink.
        {"link after renameat2", {Fail(Call::Renameat2, 1, EINVAL), Fail(Call::Link, 1, EPERM)},
         [](std::string const& f) {
             IgcSmartPointerConst<IgcFileSpec> to(new IgcFileSpec_Path(Path(f + "-b")));
             IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly)->rename(to.get());
         },
         EPERM, alone},
        {"unlink after link", {Fail(Call::Renameat2, 1, ENOSYS), Fail(Call::Unlink, 1, EROFS)},
         [](std::string const& f) {
             IgcSmartPointerConst<IgcFileSpec> to(new IgcFileSpec_Path(Path(f + "-b")));
             IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly)->rename(to.get());
         },
         EROFS, alone},
        {"link of RenameFile", {Fail(Call::Link, 1, EMLINK)},
         [](std::string const& f) { IgcIo::RenameFile(Path(f), Path(f + "-b")); }, EMLINK, alone},
        {"unlink of DeleteFile", {Fail(Call::Unlink, 1, EBUSY)},
         [](std::string const& f) { IgcIo::DeleteFile(Path(f)); }, EBUSY, same},
        {"statvfs", {Fail(Call::Statvfs, 1, EIO)},
         [](std::string const& f) { IgcIo::DiskFreeSpace(Path(f)); }, EIO, same},
        {"fsync of a file", {Fail(Call::Fsync, 1, EIO)}, [](std::string const& f) { IgcIoSync::File(Path(f)); },
         EIO, same},
        {"fsync of a folder", {Fail(Call::Fsync, 1, EIO)}, [](std::string const& f) { IgcIoSync::Folder(Path(f)); },
         EIO, same},
        {"open of a file to sync", {Fail(Call::Open, 1, EMFILE)},
         [](std::string const& f) { IgcIoSync::File(Path(f)); }, EMFILE, same},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const f = write("f", "keep");
        std::filesystem::remove(f + "-b");
        IgcIoFault::Arm(c.rows.data(), static_cast<int>(c.rows.size()));
        IgcSmartPointerConst<IgcException> const e = Raised([&] { c.act(f); });
        IgcIoFault::Disarm();
        ASSERT_NE(nullptr, e);
        EXPECT_TRUE(dynamic_cast<IgcIoException const*>(e.get()) || dynamic_cast<IgcEx_System const*>(e.get()));
        EXPECT_EQ(c.err, CauseErrno(e)) << e->what();
        EXPECT_TRUE(c.unchanged(f));
        EXPECT_EQ(static_cast<long>(c.rows.size()), IgcIoFault::Hits());
    }
}

// The fallback's unlink failing takes the new name away again: one name,
// the old one.
TEST_F(IgcIoFaultTest, AFallbackRenameWhoseUnlinkFailsLeavesOnlyTheOldName)
{
    std::string const f = write("f", "keep");
    Row const rows[] = {Fail(Call::Renameat2, 1, EINVAL), Fail(Call::Unlink, 1, EACCES)};
    IgcIoFault::Arm(rows, 2);
    IgcSmartPointerConst<IgcFileSpec> to(new IgcFileSpec_Path(Path(f + "-b")));
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly);
    EXPECT_NE(nullptr, Raised([&] { raw->rename(to.get()); }));
    EXPECT_EQ(2, IgcIoFault::Calls(Call::Unlink));  // the failed one, then the new name's
    EXPECT_EQ("keep", Contents(f));
    EXPECT_FALSE(std::filesystem::exists(f + "-b"));
    EXPECT_EQ(f, std::string(raw->identifier()));
}

// The fallback succeeding moves the file as renameat2 would, never over
// an existing one.
TEST_F(IgcIoFaultTest, TheLinkFallbackRenamesButNeverReplaces)
{
    std::string const f = write("f", "keep");
    std::string const taken = write("taken", "precious");
    IgcIoFault::Arm(Fail(Call::Renameat2, 1, EINVAL, 0));
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly);
    IgcSmartPointerConst<IgcFileSpec> busy(new IgcFileSpec_Path(Path(taken)));
    IgcSmartPointerConst<IgcException> const e = Raised([&] { raw->rename(busy.get()); });
    EXPECT_EQ(EEXIST, CauseErrno(e));
    EXPECT_EQ("precious", Contents(taken));
    IgcSmartPointerConst<IgcFileSpec> free(new IgcFileSpec_Path(Path(f + "-b")));
    EXPECT_EQ(nullptr, Raised([&] { raw->rename(free.get()); }));
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ("keep", Contents(f + "-b"));
    EXPECT_EQ(2, IgcIoFault::Calls(Call::Link));
}

TEST_F(IgcIoFaultTest, TheNthCallOfAKindOrOfAllKindsFails)
{
    std::string const f = write("f", "");
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
    // The third pwrite only.
    IgcIoFault::Arm(Fail(Call::Pwrite, 3, EIO));
    std::vector<int> failed;
    for (int i = 0; i < 5; ++i) {
        char const c = static_cast<char>('a' + i);
        if (Raised([&] { raw->write(&c, 1, static_cast<unsigned>(i)); }))
            failed.push_back(i + 1);
    }
    EXPECT_EQ(std::vector<int>{3}, failed);
    EXPECT_EQ(std::string("ab\0de", 5), Contents(f));
    EXPECT_EQ(5, IgcIoFault::Calls(Call::Pwrite));
    EXPECT_EQ(5, IgcIoFault::Calls(Call::Any));
    EXPECT_EQ(1, IgcIoFault::Hits());

    // Counted across kinds: statvfs is 1, the pwrite 2, the unlink 3.
    IgcIoFault::Arm(Fail(Call::Any, 3, EPERM));
    IgcIo::DiskFreeSpace(Path(f));
    raw->write("z", 1, 0);
    std::string const g = write("g", "");
    IgcSmartPointerConst<IgcException> const e = Raised([&] { IgcIo::DeleteFile(Path(g)); });
    EXPECT_EQ(EPERM, CauseErrno(e));
    EXPECT_TRUE(std::filesystem::exists(g));
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Unlink));

    // times 0: every call from the nth on.
    IgcIoFault::Arm(Fail(Call::Pwrite, 2, ENOSPC, 0));
    EXPECT_EQ(nullptr, Raised([&] { raw->write("1", 1, 0); }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ENOSPC, CauseErrno(Raised([&] { raw->write("2", 1, 0); })));
    EXPECT_EQ(3, IgcIoFault::Hits());
    EXPECT_EQ(std::string("1b\0de", 5), Contents(f));
}

// With a scope, only the calls on its folder and the files under it are
// counted and matched (a descriptor's by its path); those elsewhere, even
// under a folder whose name begins alike, pass as unarmed.
TEST_F(IgcIoFaultTest, AScopedTableCountsOnlyTheCallsUnderItsFolder)
{
    for (char const* d : {"in", "inner", "out"})
        std::filesystem::create_directory(dir_ + "/" + d);
    std::string const in = write("in/f", ""), inner = write("inner/f", ""), out = write("out/f", "");
    IgcSmartPointer<IgcFileRaw> const a = IgcFileRaw::FindCreate(Path(in), IgcIo::ReadWrite);
    IgcSmartPointer<IgcFileRaw> const b = IgcFileRaw::FindCreate(Path(inner), IgcIo::ReadWrite);
    IgcSmartPointer<IgcFileRaw> const c = IgcFileRaw::FindCreate(Path(out), IgcIo::ReadWrite);
    struct ClearScope {
        ~ClearScope() { IgcIoFault::Scope(nullptr); }
    } const clear;
    IgcIoFault::Scope((dir_ + "/in/").c_str());
    IgcIoFault::Arm(Fail(Call::Any, 2, EIO));
    std::vector<std::string> failed;
    for (int i = 0; i < 3; ++i)
        for (auto const& [name, raw] : {std::pair{"in", a}, std::pair{"inner", b}, std::pair{"out", c}}) {
            char const ch = static_cast<char>('a' + i);
            if (Raised([&] { raw->write(&ch, 1, static_cast<unsigned>(i)); }))
                failed.push_back(std::string(name) + std::to_string(i));
        }
    EXPECT_EQ(std::vector<std::string>{"in1"}, failed);
    EXPECT_EQ(3, IgcIoFault::Calls(Call::Pwrite));
    // A call that names its path: the folder's own sync is in the scope.
    IgcIoFault::Arm(Fail(Call::Fsync, 1, EIO));
    EXPECT_EQ(nullptr, Raised([&] { IgcIoSync::Folder(Path(out)); }));
    EXPECT_EQ(EIO, CauseErrno(Raised([&] { IgcIoSync::Folder(Path(in)); })));
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Fsync));
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Open));
}

TEST_F(IgcIoFaultTest, UnarmedNothingIsCountedAndDisarmingKeepsTheCounts)
{
    std::string const f = write("f", "");
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
    EXPECT_FALSE(IgcIoFault::Armed());
    raw->write("a", 1, 0);
    EXPECT_EQ(0, IgcIoFault::Calls(Call::Any));
    IgcIoFault::Arm(Fail(Call::Unlink, 1, EIO));
    EXPECT_TRUE(IgcIoFault::Armed());
    raw->write("b", 1, 0);
    IgcIoFault::Disarm();
    EXPECT_FALSE(IgcIoFault::Armed());
    raw->write("c", 1, 0);
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Pwrite));
    EXPECT_EQ(0, IgcIoFault::Hits());
    EXPECT_EQ("c", Contents(f));
}

// A row's hook runs just before its call, with the call's number; with no
// errno the call then goes through.
TEST_F(IgcIoFaultTest, AHookRunsBeforeItsCall)
{
    static std::vector<std::string> seen;
    seen.clear();
    std::string const f = write("f", "keep");
    Row r;
    r.call = Call::Any;
    r.nth = 2;
    r.times = 2;
    r.hook = [](Call call, long index) {
        seen.push_back(std::string(IgcIoFault::Name(call)) + std::to_string(index));
    };
    IgcIoFault::Arm(r);
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);  // open 1
    raw->write("K", 1, 0);                                                                // pwrite 2
    raw->extend(10);                                                                      // ftruncate 3
    raw->write("e", 1, 1);                                                                // pwrite 4
    EXPECT_EQ((std::vector<std::string>{"pwrite2", "ftruncate3"}), seen);
    EXPECT_EQ(std::string("Keep\0\0\0\0\0\0", 10), Contents(f));
}

// Short writes, as a full disk or a file-size limit makes them: the rest is
// written, at the right place, until all is down; each pwrite is counted.
TEST_F(IgcIoFaultTest, AShortWriteIsFollowedByTheRest)
{
    struct Case {
        char const* name;
        size_t size;
        unsigned offset;
        std::vector<Row> rows;
        long pwrites;  // worked out by hand
    };
    std::vector<Case> const cases = {
        {"half once", 1000, 0, {Short(1, -1)}, 2},               // 500, then 500
        {"half three times", 1000, 7, {Short(1, -1, 3)}, 4},     // 500, 250, 125, then the last 125
        {"one byte each", 37, 3, {Short(1, 1, 0)}, 37},
        {"the second only", 9, 0, {Short(2, 4)}, 1},             // one write of 9: the first call
        {"keep more than asked", 5, 0, {Short(1, 99)}, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const f = write("f", "");
        std::string const data = Pattern(c.size);
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
        IgcIoFault::Arm(c.rows.data(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(nullptr, Raised([&] { raw->write(data.data(), static_cast<int>(c.size), c.offset); }));
        long const pwrites = IgcIoFault::Calls(Call::Pwrite);
        IgcIoFault::Disarm();
        raw = nullptr;
        EXPECT_EQ(c.pwrites, pwrites);
        EXPECT_EQ(std::string(c.offset, '\0') + data, Contents(f));
    }
}

// A short write whose rest fails is a failure with the rest's errno, never a
// success and never a stale errno; one that writes nothing fails with
// ENOSPC.
TEST_F(IgcIoFaultTest, AShortWriteWhoseRestFailsIsAFailure)
{
    struct Case {
        char const* name;
        std::vector<Row> rows;
        int err;
    };
    std::vector<Case> const cases = {
        {"short, then full", {Short(1, 3), Fail(Call::Pwrite, 2, ENOSPC)}, ENOSPC},
        {"short, then too big", {Short(1, 3), Fail(Call::Pwrite, 2, EFBIG)}, EFBIG},
        {"nothing written", {Short(1, 0)}, ENOSPC},
        {"interrupted, then short, then failed",
         {Fail(Call::Pwrite, 1, EINTR), Short(2, 1), Fail(Call::Pwrite, 3, EIO)}, EIO},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const f = write("f", "");
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
        IgcIoFault::Arm(c.rows.data(), static_cast<int>(c.rows.size()));
        errno = 0;
        IgcSmartPointerConst<IgcException> const e = Raised([&] { raw->write("abcdefgh", 8, 0); });
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
        EXPECT_EQ(c.err, CauseErrno(e));
        IgcIoFault::Disarm();
    }
}

// The asynchronous writes of the post threads pass the same loop: a request
// written one byte per call completes whole; one whose rest fails completes
// as failed (4).
TEST_F(IgcIoFaultTest, PostedWritesLoopOverShortWritesToo)
{
    struct Hear : IgcIoReceiver {
        std::mutex m;
        std::condition_variable cv;
        std::vector<int> states;
        bool dropped = false;
        void notifyDone_(IgcIoRequest* request) override
        {
            std::lock_guard<std::mutex> hold(m);
            states.push_back(request->state());
        }
        void ioReceiverGrab_() override {}
        void ioReceiverDrop_() override
        {
            std::lock_guard<std::mutex> hold(m);
            dropped = true;
            cv.notify_all();
        }
        bool wait()
        {
            std::unique_lock<std::mutex> hold(m);
            return cv.wait_for(hold, std::chrono::seconds(10), [&] { return dropped; });
        }
    };
    IgcIoPost::Grab();
    std::string const data = Pattern(300);
    std::string const f = write("f", "");
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
    auto send = [&](Hear* h, unsigned at) {
        IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
        r->length(static_cast<int>(data.size()));
        std::memcpy(r->buf(), data.data(), data.size());
        r->offset(at);
        r->addReceiver(h);
        raw->write(r);
    };
    Hear whole;
    IgcIoFault::Arm(Short(1, 1, 0));
    send(&whole, 0);
    ASSERT_TRUE(whole.wait());
    EXPECT_EQ(300, IgcIoFault::Calls(Call::Pwrite));
    EXPECT_EQ(std::vector<int>{IgcIoRequest::CompletedSuccess}, whole.states);
    EXPECT_EQ(data, Contents(f));

    Hear broken;
    Row const rows[] = {Short(1, 100), Fail(Call::Pwrite, 2, ENOSPC)};
    IgcIoFault::Arm(rows, 2);
    send(&broken, 300);
    ASSERT_TRUE(broken.wait());
    IgcIoFault::Disarm();
    EXPECT_EQ(std::vector<int>{IgcIoRequest::CompletedFailure}, broken.states);
    // The post thread posts the failure it met.
    IgcSmartPointerConst<IgcException> const posted = IgcException::Poll();
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(posted.get()));
    EXPECT_EQ(ENOSPC, CauseErrno(posted));
    IgcException::Flush();
    IgcIoPost::Drop();
}

// A real short write: under a file-size limit the kernel writes what fits
// and fails the rest with EFBIG (SIGXFSZ ignored, as a program that wants
// the error does). The write fails, and what fit is on disk.
TEST_F(IgcIoFaultTest, AFileSizeLimitFailsTheWriteThatCrossesIt)
{
    std::string const f = write("f", "");
    std::string const data = Pattern(150);
    pid_t const pid = ::fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit const lim = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadWrite);
        IgcSmartPointerConst<IgcException> const e =
            Raised([&] { raw->write(data.data(), static_cast<int>(data.size()), 0); });
        bool const ok = dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()) && CauseErrno(e) == EFBIG;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(data.substr(0, 100), Contents(f));
}

}  // namespace

namespace {

Row ShortRead(long nth, long keep, long times = 1)
{
    Row r;
    r.call = Call::Pread;
    r.nth = nth;
    r.times = times;
    r.keep = keep;
    return r;
}

// Short reads, as network and FUSE file systems give them, are followed by
// the rest; a read of nothing is the end of the file.
TEST_F(IgcIoFaultTest, AShortReadIsFollowedByTheRest)
{
    struct Case {
        char const* name;
        int size;
        unsigned offset;
        std::vector<Row> rows;
        long preads;  // worked out by hand
        bool whole;
    };
    std::vector<Case> const cases = {
        {"half once", 400, 0, {ShortRead(1, -1)}, 2, true},            // 200, then 200
        {"one byte each", 37, 5, {ShortRead(1, 1, 0)}, 37, true},
        {"interrupted, then short", 50, 9, {Fail(Call::Pread, 1, EINTR), ShortRead(2, 10)}, 3, true},
        {"short, then nothing", 50, 0, {ShortRead(1, 10), ShortRead(2, 0)}, 2, false},
        {"past the end", 50, 480, {}, 2, false},                      // 20, then 0
    };
    std::string const data = Pattern(500);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const f = write("f", data);
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly);
        std::string got(static_cast<size_t>(c.size), '\0');
        IgcIoFault::Arm(c.rows.data(), static_cast<int>(c.rows.size()));
        IgcSmartPointerConst<IgcException> const e = Raised([&] { raw->read(got.data(), c.size, c.offset); });
        long const preads = IgcIoFault::Calls(Call::Pread);
        IgcIoFault::Disarm();
        EXPECT_EQ(c.preads, preads);
        if (c.whole) {
            EXPECT_EQ(nullptr, e) << e->what();
            EXPECT_EQ(data.substr(c.offset, static_cast<size_t>(c.size)), got);
        } else {
            EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e.get()));
        }
        // Reads are no calls of kind Any.
        EXPECT_EQ(0, IgcIoFault::Calls(Call::Any));
    }
}

}  // namespace

namespace {

// Puts the default step back however a test ends, for the tests after it.
struct StepRestore {
    ~StepRestore() { IgcFileRaw_Path::WritebackStep(IgcFileRaw_Path::DefaultWritebackStep); }
};

// The errno that a sync of the file fails with; 0 for a success.
int SyncErrno(std::string const& file)
{
    IgcSmartPointerConst<IgcException> const e = Raised([&] { IgcIoSync::File(Path(file)); });
    if (e && !dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()))
        return -1;
    return e ? CauseErrno(e) : 0;
}

// Every step of bytes written to a file that stays, its data is synced in
// the background: once per step crossed, by the write that crosses it (each
// sync is waited for here, so that none joins another), never for a
// temporary file or with no step. The writes, their bytes and the count of
// the calls that change the disk stay as they are. A background sync that
// fails (EIO) fails the file's next sync, once; one that the file system
// cannot do (EINVAL) fails nothing.
TEST_F(IgcIoFaultTest, EveryStepIsSyncedInTheBackgroundAndItsFailureToldOnce)
{
    struct Case {
        char const* name;
        bool temp;
        long long step;
        std::vector<int> writes;  // sizes, written one after the other
        long asked;               // worked out by hand
    };
    std::vector<int> const small(9, 1000);
    std::vector<int> smallThenBig = small;
    smallThenBig.push_back(5000);
    std::vector<Case> const cases = {
        {"steps crossed at 5000, 9000 and 14000", false, 4096, smallThenBig, 3},
        {"one write over several steps", false, 4096, {20000}, 1},
        {"short of a step", false, 4096, {4095}, 0},
        {"a temporary file", true, 4096, smallThenBig, 0},
        {"never asked", false, 0, smallThenBig, 0},
    };
    StepRestore restore;
    for (Case const& c : cases)
        for (int err : {0, EIO, EINVAL}) {
            SCOPED_TRACE(std::string(c.name) + ", errno " + std::to_string(err));
            IgcFileRaw_Path::WritebackStep(c.step);
            std::string const file = c.temp ? std::string() : write("f", "");
            IgcSmartPointer<IgcFileRaw> raw =
                c.temp ? IgcFileRaw::CreateTemp("wb", 0) : IgcFileRaw::FindCreate(Path(file), IgcIo::ReadWrite);
            Row r = Fail(Call::Fdatasync, 1, err, 0);
            IgcIoFault::Arm(r);
            std::string all;
            for (int size : c.writes) {
                std::string const piece = Pattern(size_t(size) + all.size()).substr(all.size());
                EXPECT_EQ(nullptr, Raised([&] { raw->write(piece.data(), size, unsigned(all.size())); }));
                IgcIoSync::Test_WaitBackground();
                all += piece;
            }
            IgcIoFault::Disarm();
            EXPECT_EQ(c.asked, IgcIoFault::Calls(Call::Fdatasync));
            EXPECT_EQ(long(c.writes.size()), IgcIoFault::Calls(Call::Any));
            std::string back(all.size(), '\0');
            raw->read(back.data(), int(back.size()), 0);
            EXPECT_EQ(all, back);
            if (!c.temp) {
                EXPECT_EQ(err == EIO && c.asked > 0 ? EIO : 0, SyncErrno(file));
                EXPECT_EQ(0, SyncErrno(file));
            }
            raw = nullptr;
        }
}

// A background sync held in its call until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
};
Gate* TheGate = nullptr;
void HoldAtTheGate(Call, long)
{
    std::unique_lock<std::mutex> lock(TheGate->m);
    TheGate->entered = true;
    TheGate->cv.notify_all();
    TheGate->cv.wait(lock, [] { return TheGate->open; });
}
void AwaitEntry(Gate& g)
{
    std::unique_lock<std::mutex> lock(g.m);
    g.cv.wait(lock, [&] { return g.entered; });
}
void OpenTheGate(Gate& g)
{
    std::lock_guard<std::mutex> lock(g.m);
    g.open = true;
    g.cv.notify_all();
}
// Arms the row with the call it matches held at the gate; by default the
// first background sync, let through.
void ArmAtTheGate(Gate& g, Row r = Fail(Call::Fdatasync, 1, 0))
{
    TheGate = &g;
    r.hook = HoldAtTheGate;
    IgcIoFault::Arm(r);
}

// While the thread is held in a sync, the writers go on without waiting for
// it; their requests for a file that already waits are one, another file's
// is its own: after the held one, one sync per file.
TEST_F(IgcIoFaultTest, RequestsForAWaitingFileAreOneAndWritersNeverWait)
{
    StepRestore restore;
    IgcFileRaw_Path::WritebackStep(4096);
    Gate gate;
    ArmAtTheGate(gate);
    IgcSmartPointer<IgcFileRaw> a = IgcFileRaw::FindCreate(Path(write("a", "")), IgcIo::ReadWrite);
    IgcSmartPointer<IgcFileRaw> b = IgcFileRaw::FindCreate(Path(write("b", "")), IgcIo::ReadWrite);
    std::string const step = Pattern(4096);
    a->write(step.data(), 4096, 0);
    AwaitEntry(gate);
    for (unsigned i = 1; i <= 5; ++i)
        a->write(step.data(), 4096, 4096 * i);
    for (unsigned i = 0; i < 3; ++i)
        b->write(step.data(), 4096, 4096 * i);
    OpenTheGate(gate);
    IgcIoSync::Test_WaitBackground();
    IgcIoFault::Disarm();
    TheGate = nullptr;
    EXPECT_EQ(3, IgcIoFault::Calls(Call::Fdatasync));
}

// A background sync still running when its file is closed, renamed and its
// descriptor's number taken by another file: it syncs on a descriptor of
// its own, and the sync of the file under its new name waits for it and
// fails as it failed, once.
TEST_F(IgcIoFaultTest, TheClosingSyncWaitsForARunningOneAndFailsAsItFailed)
{
    StepRestore restore;
    IgcFileRaw_Path::WritebackStep(4096);
    Gate gate;
    ArmAtTheGate(gate, Fail(Call::Fdatasync, 1, EIO));
    std::string const file = write("f", "");
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(file), IgcIo::ReadWrite);
    std::string const all = Pattern(6000);
    EXPECT_EQ(nullptr, Raised([&] { raw->write(all.data(), int(all.size()), 0); }));
    AwaitEntry(gate);
    raw->close();
    std::string const moved = dir_ + "/g";
    std::filesystem::rename(file, moved);
    int const other = ::open(write("other", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, other);
    int got = -2;
    std::thread closing([&] {
        IgcSleepWatch::Watch();
        got = SyncErrno(moved);
    });
    // The closing sync waits for the running one.
    EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(1));
    OpenTheGate(gate);
    closing.join();
    IgcIoFault::Disarm();
    TheGate = nullptr;
    ::close(other);
    EXPECT_EQ(EIO, got);
    EXPECT_EQ(0, SyncErrno(moved));
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Fdatasync));
    EXPECT_EQ(all, Contents(moved));
}

// The last descriptor of a removed file, handed over to be closed in the
// background: the thread closes it (the file's blocks go there) before it
// counts as done and syncs nothing of it; a request to sync a file that
// waits beside it is its own.
TEST_F(IgcIoFaultTest, ARemovedFileHandedOverIsClosedInTheBackgroundUnsynced)
{
    std::string const gone = write("gone", Pattern(3 * 4096));
    std::string const kept = write("kept", Pattern(4096));
    auto named = [](std::string const& target) {
        for (auto const& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(e.path(), ec).string() == target)
                return true;
        }
        return false;
    };
    int const fd = ::open(gone.c_str(), O_RDONLY | O_CLOEXEC);
    int const sync = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    ASSERT_LE(0, sync);
    ASSERT_EQ(0, ::unlink(gone.c_str()));
    ASSERT_TRUE(named(gone + " (deleted)"));
    IgcIoFault::Arm(Fail(Call::Fdatasync, 100, 0));
    IgcIoSync::CloseInBackground(fd);
    IgcIoSync::DataInBackground(sync);
    IgcIoSync::Test_WaitBackground();
    IgcIoFault::Disarm();
    EXPECT_EQ(1, IgcIoFault::Calls(Call::Fdatasync));
    EXPECT_FALSE(named(gone + " (deleted)"));
}

// The thread starts with the first request, ends with the engine's last
// drop (after the sync it runs) and starts again with the next request. A
// forked child, which has no thread, syncs a file that the parent's thread
// is syncing without waiting for it, and starts a thread of its own.
TEST_F(IgcIoFaultTest, TheBackgroundThreadStartsOnUseAndStopsWithTheEngine)
{
    StepRestore restore;
    IgcFileRaw_Path::WritebackStep(4096);
    IgcIoSync::StopBackground();
    IgcIo_Grab();
    EXPECT_FALSE(IgcIoSync::Test_BackgroundRuns());
    std::string const file = write("f", "");
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(Path(file), IgcIo::ReadWrite);
    std::string const all = Pattern(3 * 4096);
    raw->write(all.data(), 4096, 0);
    EXPECT_TRUE(IgcIoSync::Test_BackgroundRuns());
    IgcIo_Drop();
    EXPECT_FALSE(IgcIoSync::Test_BackgroundRuns());

    Gate gate;
    ArmAtTheGate(gate);
    raw->write(all.data() + 4096, 4096, 4096);
    AwaitEntry(gate);
    pid_t const pid = ::fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        ::alarm(60);  // a child that waits for the parent's thread fails
        bool ok = SyncErrno(file) == 0 && !IgcIoSync::Test_BackgroundRuns();
        raw->write(all.data() + 8192, 4096, 8192);
        ok = ok && IgcIoSync::Test_BackgroundRuns();
        IgcIoSync::Test_WaitBackground();
        ok = ok && SyncErrno(file) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    OpenTheGate(gate);
    IgcIoSync::Test_WaitBackground();
    IgcIoFault::Disarm();
    TheGate = nullptr;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    IgcIoSync::StopBackground();
    EXPECT_FALSE(IgcIoSync::Test_BackgroundRuns());
}

}  // namespace
