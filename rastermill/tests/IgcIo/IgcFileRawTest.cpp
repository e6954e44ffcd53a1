#include "IgcIo/IgcFileRaw.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"
#include "IgcIoTestKit.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class IgcFileRawTest : public IgcIoScratch {
protected:
    void TearDown() override
    {
        IgcFileRaw::MaxWriteFailure(false);
        IgcFileRaw::RandomWriteFailure(false);
        IgcFileRaw::MaxWriteBytes(2147483647);
        IgcFileRaw::TotalWriteBytes(0);
        IgcFileRaw::SetReadOnlyFileExpireInterval(5000);
        IgcIoScratch::TearDown();
    }
};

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

// Whether some descriptor of this process names the file.
bool OpenInProcess(std::string const& file)
{
    for (auto const& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec).string() == file)
            return true;
    }
    return false;
}

std::string ReadAll(IgcFileRaw& f)
{
    std::string s(f.length(), '\0');
    f.read(s.data(), static_cast<int>(s.size()), 0);
    return s;
}

TEST_F(IgcFileRawTest, ReadOnlyOpensAreSharedAndATruncateAskDoesNotTruncate)
{
    std::string const a = write("a", "hello");
    IgcSmartPointer<IgcFileRaw> f1 = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    IgcSmartPointer<IgcFileRaw> f2 = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    ASSERT_TRUE(f1);
    EXPECT_EQ(f1.get(), f2.get());
    IgcSmartPointer<IgcFileRaw> f3 = IgcFileRaw::FindCreate(Path(a), IgcIo::Truncate);
    EXPECT_EQ(f1.get(), f3.get());
    EXPECT_FALSE(f3->isWriteable());
    EXPECT_EQ("hello", Contents(a));
    EXPECT_EQ("hello", ReadAll(*f3));
}

TEST_F(IgcFileRawTest, AWriteableOpenFileRefusesEverySecondAsk)
{
    std::string const a = write("a", "x");
    IgcSmartPointer<IgcFileRaw> w = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    ASSERT_TRUE(w->isWriteable());
    for (IgcIo::FileAttr attr : {IgcIo::CreateReadWrite, IgcIo::ReadOnly, IgcIo::ReadWrite, IgcIo::Truncate,
                                 IgcIo::Temporary}) {
        IgcSmartPointerConst<IgcException> e = Raised([&] { IgcFileRaw::FindCreate(Path(a), attr); });
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteAccess_UseConflict_ThisApplication const*>(e.get()))
            << attr;
        EXPECT_EQ("File is in use by another object in this application: " + a, std::string(e->what()));
    }
    EXPECT_EQ("x", Contents(a));
}

TEST_F(IgcFileRawTest, AnIdleReadOnlyFileIsClosedAndItsPathMakesANewObject)
{
    std::string const a = write("a", "abcdef");
    IgcSmartPointer<IgcFileRaw> old = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    EXPECT_EQ("abcdef", ReadAll(*old));
    ASSERT_TRUE(OpenInProcess(a));
    IgcFileRaw::SetReadOnlyFileExpireInterval(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    IgcFileRaw::CloseInactiveReadOnlyFiles();
    EXPECT_FALSE(OpenInProcess(a));
    EXPECT_FALSE(old->RL_linked());

    IgcSmartPointer<IgcFileRaw> fresh = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    EXPECT_NE(old.get(), fresh.get());
    // The old object reopens itself, the file being unchanged.
    char buf[3];
    old->read(buf, 3, 2);
    EXPECT_EQ("cde", std::string(buf, 3));
}

// A file deleted behind its object: the object dies, so it can neither be
// found at the path again nor reopen whatever comes to be there.
TEST_F(IgcFileRawTest, ForgettingAPathKillsItsOpenObjectAndNoOther)
{
    std::string const a = write("a", "abcdef");
    std::string const b = write("b", "b");
    IgcSmartPointer<IgcFileRaw> const old = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcSmartPointer<IgcFileRaw> const other = IgcFileRaw::FindCreate(Path(b), IgcIo::ReadOnly);
    EXPECT_EQ("abcdef", ReadAll(*old));
    EXPECT_EQ("b", ReadAll(*other));
    IgcIo::DeleteFile(Path(a));
    write("a", "new");
    IgcFileRaw::Forget(Path(a));
    EXPECT_TRUE(old->isDead());
    EXPECT_FALSE(old->RL_linked());
    EXPECT_FALSE(other->isDead());
    EXPECT_NE(nullptr, Raised([&] { ReadAll(*old); }).get());

    IgcSmartPointer<IgcFileRaw> const fresh = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    EXPECT_NE(old.get(), fresh.get());
    EXPECT_EQ("new", ReadAll(*fresh));
    EXPECT_EQ("new", Contents(a));
}

TEST_F(IgcFileRawTest, RecentlyReadWriteableAndTemporaryFilesStayOpen)
{
    std::string const r = write("r", "read");
    std::string const w = write("w", "write");
    IgcSmartPointer<IgcFileRaw> fr = IgcFileRaw::FindCreate(Path(r), IgcIo::ReadOnly);
    IgcSmartPointer<IgcFileRaw> fw = IgcFileRaw::FindCreate(Path(w), IgcIo::ReadWrite);
    IgcSmartPointer<IgcFileRaw> ft = IgcFileRaw::CreateTemp("igc", 16);
    std::string const t = ft->pathname().path();
    // An interval long enough that a loaded machine cannot stretch the read
    // and the closing pass apart by more.
    IgcFileRaw::SetReadOnlyFileExpireInterval(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    char c;
    fr->read(&c, 1, 0);
    IgcFileRaw::CloseInactiveReadOnlyFiles();
    EXPECT_TRUE(OpenInProcess(r));
    // Even with the time test left out, only read-only files are closed.
    IgcFileRaw::CloseReadOnlyFiles();
    EXPECT_FALSE(OpenInProcess(r));
    EXPECT_TRUE(OpenInProcess(w));
    EXPECT_TRUE(OpenInProcess(t));
    EXPECT_TRUE(fw->RL_linked());
    EXPECT_TRUE(ft->RL_linked());
}

TEST_F(IgcFileRawTest, TheByteBudgetFailsTheFirstWriteAndLeavesTheDisk)
{
    std::string const a = write("a", "keep");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcFileRaw::MaxWriteFailure(true);
    IgcFileRaw::MaxWriteBytes(0);
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->write("Z", 1, 0); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_SimulatedWriteFailure const*>(e.get()));
    EXPECT_EQ("Simulated write failure in file " + a, std::string(e->what()));
    EXPECT_EQ("keep", Contents(a));
}

TEST_F(IgcFileRawTest, WithoutSimulationNothingIsCounted)
{
    std::string const a = write("a", "");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    f->write("abc", 3, 0);
    f->append("de", 2, 0, 0);
    EXPECT_EQ(0, IgcFileRaw::TotalWriteBytes());
    EXPECT_EQ("abcde", Contents(a));
}

TEST_F(IgcFileRawTest, AWholeRandomRateFailsEveryWriteAndZeroNone)
{
    std::string const a = write("a", "");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcFileRaw::RandomWriteFailure(true);
    IgcFileRaw::FailureWriteRate(1.5f);
    EXPECT_NE(nullptr, Raised([&] { f->write("a", 1, 0); }));
    IgcFileRaw::FailureWriteRate(0.0f);
    EXPECT_EQ(nullptr, Raised([&] { f->write("b", 1, 0); }));
    EXPECT_EQ(2, IgcFileRaw::TotalWriteBytes());
    EXPECT_EQ("b", Contents(a));
}

TEST_F(IgcFileRawTest, UniqIdsRiseByOneAndTheDumpListsTheQueue)
{
    std::string const a = write("a", "1");
    std::string const b = write("b", "2");
    IgcSmartPointer<IgcFileRaw> fa = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    IgcSmartPointer<IgcFileRaw> fb = IgcFileRaw::FindCreate(Path(b), IgcIo::ReadOnly);
    EXPECT_EQ(fa->uniqId() + 1, fb->uniqId());
    std::ostringstream os;
    IgcFileRaw::DumpOpenQ(os);
    EXPECT_EQ("IgcFileRaw Open Queue\n\t" + b + "\n\t" + a + "\n", os.str());
    // Use brings a file to the head.
    char c;
    fa->read(&c, 1, 0);
    std::ostringstream again;
    IgcFileRaw::DumpOpenQ(again);
    EXPECT_EQ("IgcFileRaw Open Queue\n\t" + a + "\n\t" + b + "\n", again.str());
    fb = nullptr;
    std::ostringstream after;
    IgcFileRaw::DumpOpenQ(after);
    EXPECT_EQ("IgcFileRaw Open Queue\n\t" + a + "\n", after.str());
}

TEST_F(IgcFileRawTest, RenameMovesTheFileAndItsSpecButNeverOverAFile)
{
    std::string const a = write("a", "mine");
    std::string const b = write("b", "theirs");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcSmartPointerConst<IgcFileSpec> onto(new IgcFileSpec_Path(Path(b)));
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->rename(onto.get()); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_RenameFailure const*>(e.get()));
    EXPECT_EQ("Failure to rename file " + a + " to " + b, std::string(e->what()));
    EXPECT_EQ("mine", Contents(a));
    EXPECT_EQ("theirs", Contents(b));
    EXPECT_EQ(a, f->identifier());

    std::string const c = dir_ + "/c";
    IgcSmartPointerConst<IgcFileSpec> moved(new IgcFileSpec_Path(Path(c)));
    f->rename(moved.get());
    EXPECT_EQ(c, f->identifier());
    EXPECT_FALSE(std::filesystem::exists(a));
    f->write("M", 1, 0);
    EXPECT_EQ("Mine", Contents(c));
    // The registry finds the file under its new name only.
    EXPECT_NE(nullptr, Raised([&] { IgcFileRaw::FindCreate(Path(c), IgcIo::ReadOnly); }));
}

// A spec of another kind.
struct OtherSpec : IgcFileSpec {
    bool sameSpec_(IgcFileSpec const* o) const override { return o == this; }
    bool exists_() const override { return false; }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr) const override { return nullptr; }
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned int) const override { return nullptr; }
    char const* identifier_() const override { return "/other"; }
};

TEST_F(IgcFileRawTest, RenameToAnotherKindOfSpecChangesNothing)
{
    std::string const a = write("a", "x");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    IgcSmartPointerConst<IgcFileSpec> other(new OtherSpec);
    for (bool onDisk : {true, false}) {
        IgcSmartPointerConst<IgcException> e =
            Raised([&] { onDisk ? f->rename(other.get()) : f->renamed(other.get()); });
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_IncompatibleFileSpecs const*>(e.get()));
        EXPECT_EQ(a, f->identifier());
    }
    std::string const b = dir_ + "/b";
    IgcSmartPointerConst<IgcFileSpec> named(new IgcFileSpec_Path(Path(b)));
    f->renamed(named.get());
    EXPECT_EQ(b, f->identifier());
    EXPECT_TRUE(std::filesystem::exists(a));
}

TEST_F(IgcFileRawTest, ATemporaryFileHasItsSizeAndLeavesTheDiskWhenClosed)
{
    IgcSmartPointer<IgcFileRaw> t = IgcFileRaw::CreateTemp("scratchy", 100);
    std::string const p = t->pathname().path();
    struct stat st;
    ASSERT_EQ(0, ::stat(p.c_str(), &st));
    EXPECT_EQ(100, st.st_size);
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0u, std::filesystem::path(p).filename().string().rfind("scrat", 0));
    EXPECT_TRUE(t->isTemp());
    EXPECT_TRUE(t->isWriteable());
    EXPECT_EQ(100u, t->length());
    t->close();
    EXPECT_FALSE(std::filesystem::exists(p));
}

TEST_F(IgcFileRawTest, TheLastReleaseClosesAndTakesTheFileOutOfTheQueue)
{
    std::string const a = write("a", "x");
    int const before = IgcFileRaw_Path::OpenFileHandles();
    {
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
        f->deleteOnDrop(true);
        EXPECT_EQ(before + 1, IgcFileRaw_Path::OpenFileHandles());
    }
    EXPECT_EQ(before, IgcFileRaw_Path::OpenFileHandles());
    EXPECT_FALSE(OpenInProcess(a));
    EXPECT_FALSE(std::filesystem::exists(a));
    std::ostringstream os;
    IgcFileRaw::DumpOpenQ(os);
    EXPECT_EQ("IgcFileRaw Open Queue\n", os.str());
}

TEST_F(IgcFileRawTest, AFailedOpenLeavesTheRegistryUnchanged)
{
    IgcSmartPointerConst<IgcException> e =
        Raised([&] { IgcFileRaw::FindCreate(Path(dir_ + "/missing"), IgcIo::ReadOnly); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_OpenFailure const*>(e.get()));
    EXPECT_EQ(0, IgcFileRaw_Path::OpenFileHandles());
    std::ostringstream os;
    IgcFileRaw::DumpOpenQ(os);
    EXPECT_EQ("IgcFileRaw Open Queue\n", os.str());
}

TEST_F(IgcFileRawTest, TruncateEmptiesAtTheFirstOpenOnly)
{
    std::string const a = write("a", "old contents");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Truncate);
    EXPECT_EQ("", Contents(a));
    f->write("new", 3, 0);
    f->close();
    EXPECT_FALSE(f->isWriteable());
    f->setWriteable();
    EXPECT_TRUE(f->isWriteable());
    EXPECT_EQ("new", Contents(a));
}

TEST_F(IgcFileRawTest, SetWriteableWithTwoHoldersConflictsAndStaysReadOnly)
{
    std::string const a = write("a", "x");
    IgcSmartPointer<IgcFileRaw> f1 = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    IgcSmartPointer<IgcFileRaw> f2 = f1;
    IgcSmartPointerConst<IgcException> e = Raised([&] { f1->setWriteable(); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteAccess_UseConflict_ThisApplication const*>(e.get()));
    EXPECT_FALSE(f1->isWriteable());
    EXPECT_TRUE(OpenInProcess(a));
    f2 = nullptr;
    f1->setWriteable();
    EXPECT_TRUE(f1->isWriteable());
}

TEST_F(IgcFileRawTest, AFileChangedWhileClosedIsNotReadAgain)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    IgcFileRaw::CloseReadOnlyFiles();
    struct stat st;
    ASSERT_EQ(0, ::stat(a.c_str(), &st));
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 5;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, a.c_str(), times, 0));
    char c;
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->read(&c, 1, 0); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_ReadFileModifiedWhileClosed const*>(e.get()));
    EXPECT_EQ("Read Only file '" + a + "' was modified while closed due to inactivity in file",
              std::string(e->what()));
}

TEST_F(IgcFileRawTest, TransfersEndingPastTheSizeLimitAreRefused)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    char buf[16];
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(
                           Raised([&] { f->read(buf, 16, 4294967295u - 8); }).get()));
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(
                           Raised([&] { f->write(buf, 16, 4294967295u - 8); }).get()));
    EXPECT_EQ(3u, f->length());
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(Raised([&] { f->read(buf, 4, 0); }).get()));
}

TEST_F(IgcFileRawTest, TheThousandAndFirstOpenIsRefusedAndOpensNothing)
{
    std::vector<IgcSmartPointer<IgcFileRaw>> held;
    for (int i = 0; i < IgcFileRaw_Path::MaxOpenFiles; ++i)
        held.push_back(IgcFileRaw::FindCreate(Path(write("f" + std::to_string(i), "")), IgcIo::ReadOnly));
    std::string const last = write("last", "");
    IgcSmartPointerConst<IgcException> e = Raised([&] { IgcFileRaw::FindCreate(Path(last), IgcIo::ReadOnly); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_MaxOpenFilesExceeded const*>(e.get()));
    EXPECT_EQ("Maximum Open Files Exceeded: '" + last + "' not opened.", std::string(e->what()));
    EXPECT_FALSE(OpenInProcess(last));
    held.pop_back();
    EXPECT_NE(nullptr, IgcFileRaw::FindCreate(Path(last), IgcIo::ReadOnly));
}

TEST_F(IgcFileRawTest, ADeadFileRefusesToOpen)
{
    std::string const a = write("a", "x");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    f->die();
    EXPECT_TRUE(f->isDead());
    EXPECT_FALSE(OpenInProcess(a));
    EXPECT_FALSE(f->RL_linked());
    char c;
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->read(&c, 1, 0); });
    ASSERT_NE(nullptr, dynamic_cast<IgcEx_LogicError const*>(e.get()));
    EXPECT_EQ("Internal Logic Error: File is dead: " + a, std::string(e->what()));
    // The path makes a new, live object.
    EXPECT_NE(f.get(), IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly).get());
}

TEST_F(IgcFileRawTest, AWriteAfterCloseFails)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    f->close();
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->write("z", 1, 0); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
    EXPECT_EQ("Failure in writing to file " + a, std::string(e->what()));
    EXPECT_EQ("abc", Contents(a));
}

TEST_F(IgcFileRawTest, ATemporaryOpenNeverFollowsALinkAtItsName)
{
    std::string const target = write("target", "precious");
    std::string const link = dir_ + "/planted";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    IgcFilePath verbatim;
    verbatim.path(link.c_str());
    IgcSmartPointerConst<IgcFileSpec> spec(new IgcFileSpec_Path(verbatim));
    IgcSmartPointerConst<IgcException> e = Raised([&] { IgcFileRaw::CreateTemp(spec.get(), 8); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_OpenFailure const*>(e.get()));
    EXPECT_EQ("precious", Contents(target));
    EXPECT_EQ(0, IgcFileRaw_Path::OpenFileHandles());
}

TEST_F(IgcFileRawTest, AppendAlignsFromItsBaseAndExtendNeverShrinks)
{
    std::string const a = write("a", "12345");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    EXPECT_EQ(6u, f->append("ab", 2, 2, 0));
    EXPECT_EQ(8u, f->append("c", 1, 0, 0));
    EXPECT_EQ(std::string("12345\0abc", 9), Contents(a));
    // Base 1: the next offset an even distance from 1 at or after 9 is 9.
    EXPECT_EQ(9u, f->append("d", 1, 2, 1));
    f->extend(4);
    EXPECT_EQ(10u, f->length());
    f->extend(12);
    EXPECT_EQ(12u, f->length());
    EXPECT_EQ(std::string("12345\0abcd\0\0", 12), Contents(a));
}

TEST_F(IgcFileRawTest, OurOwnWriteIsNoChangeWhileClosed)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    // The write lands in a later second than the open.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    f->write("X", 1, 1);
    f->close();
    char buf[3];
    f->read(buf, 3, 0);
    EXPECT_EQ("aXc", std::string(buf, 3));
}

TEST_F(IgcFileRawTest, TheOpenCountIsExactUnderConcurrentOpensAndCloses)
{
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(write("c" + std::to_string(i), "0123456789"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                IgcSmartPointer<IgcFileRaw> f =
                    IgcFileRaw::FindCreate(Path(files[(t + round) % files.size()]), IgcIo::ReadOnly);
                char c;
                f->read(&c, 1, static_cast<unsigned int>(round % 10));
                if (round % 7 == 0)
                    IgcFileRaw::CloseReadOnlyFiles();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, IgcFileRaw_Path::OpenFileHandles());
    for (std::string const& f : files)
        EXPECT_FALSE(OpenInProcess(f));
}

TEST_F(IgcFileRawTest, TheDumpGoesToTheStandardOutput)
{
    std::string const a = write("a", "1");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    ::testing::internal::CaptureStdout();
    IgcFileRaw::DumpOpenQ();
    EXPECT_EQ("IgcFileRaw Open Queue\n\t" + a + "\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(IgcFileRawTest, AppendsRaceRenamesWithoutDeadlock)
{
    // A rename holds the registry lock and then the file's; an append must
    // never hold the file's lock while it waits for the registry's.
    std::string const a = write("a", "");
    std::string const b = dir_ + "/b";
    IgcSmartPointer<IgcFileRaw> w = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcSmartPointerConst<IgcFileSpec> specs[2] = {IgcSmartPointerConst<IgcFileSpec>(new IgcFileSpec_Path(Path(b))),
                                                  IgcSmartPointerConst<IgcFileSpec>(new IgcFileSpec_Path(Path(a)))};
    std::thread renamer([&] {
        for (int i = 0; i < 2000; ++i)
            w->rename(specs[i % 2].get());
    });
    for (int i = 0; i < 2000; ++i)
        w->append("ab", 2, 0, 0);
    renamer.join();
    EXPECT_EQ(4000u, w->length());
    EXPECT_EQ(a, w->identifier());
    EXPECT_EQ(4000u, Contents(a).size());
}

}  // namespace

namespace {

// A post thread may hold the file's name while its owner renames the file.
TEST_F(IgcFileRawTest, ANameReadBeforeARenameStaysValid)
{
    std::string const a = write("a", "abc");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    char const* const before = f->identifier();
    std::string const b = dir_ + "/b";
    IgcSmartPointerConst<IgcFileSpec> to(new IgcFileSpec_Path(Path(b)));
    f->rename(to.get());
    EXPECT_EQ(a, std::string(before));
    EXPECT_EQ(b, std::string(f->identifier()));
}

// A read that reopens a closed file puts it back in the open queue: the
// registry finds it again and the closing passes see it.
TEST_F(IgcFileRawTest, AFileReopenedByAReadIsBackInTheOpenQueue)
{
    std::string const a = write("a", "abcdef");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    f->close();
    ASSERT_FALSE(f->RL_linked());
    char buf[2];
    f->read(buf, 2, 1);
    EXPECT_EQ("bc", std::string(buf, 2));
    EXPECT_TRUE(f->RL_linked());
    EXPECT_EQ(f.get(), IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly).get());
    IgcFileRaw::CloseReadOnlyFiles();
    EXPECT_FALSE(OpenInProcess(a));
}

// The registry lock comes after the device locks (a receiver told under them
// may let its file go), so an open that fails under the registry lock must
// not wait for them on its way out.
TEST_F(IgcFileRawTest, AFailedOpenNeverWaitsForTheDeviceLocks)
{
    std::string const missing = dir_ + "/missing";
    std::future<bool> opened;
    {
        IgcMutexLocker hold(IgcIoDeviceFile::DeviceLockGlobal_());
        opened = std::async(std::launch::async, [&] {
            IgcSmartPointerConst<IgcException> e =
                Raised([&] { IgcFileRaw::FindCreate(Path(missing), IgcIo::ReadOnly); });
            return dynamic_cast<IgcIoEx_OpenFailure const*>(e.get()) != nullptr;
        });
        bool const done = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(done) << "the failed open waited for DeviceLock_";
    }
    EXPECT_TRUE(opened.get());
    EXPECT_EQ(0, IgcFileRaw_Path::OpenFileHandles());
}

// The owner kills a file that another thread's read has just reopened: it is
// closed for good, and a later read is refused as dead.
TEST_F(IgcFileRawTest, ADeathDuringAReopenLeavesTheFileClosed)
{
    std::string const a = write("a", "abcdef");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadOnly);
    f->close();
    // Relaxed: no order between the two threads but the file's own.
    std::atomic<bool> reopened{false};
    std::thread reader([&] {
        char c;
        try {
            f->read(&c, 1, 0);
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
        reopened.store(true, std::memory_order_relaxed);
    });
    while (!reopened.load(std::memory_order_relaxed))
        std::this_thread::yield();
    f->die();
    reader.join();
    EXPECT_TRUE(f->isDead());
    EXPECT_FALSE(OpenInProcess(a));
    char c;
    IgcSmartPointerConst<IgcException> e = Raised([&] { f->read(&c, 1, 0); });
    ASSERT_NE(nullptr, e.get());
    EXPECT_EQ("Internal Logic Error: File is dead: " + a, std::string(e->what()));
}

// Alignment never places data before its base, and a negative alignment or
// base is refused before anything changes.
TEST_F(IgcFileRawTest, AppendPastTheEndWithABaseBeyondItStartsAtTheBase)
{
    struct Case {
        int align;
        int base;
        long long expected;  // -1: refused
    };
    Case const cases[] = {
        {2, 0, 6}, {4, 10, 10}, {3, 20, 20}, {3, 2, 5}, {4, 3, 7}, {0, 9, 5}, {-2, 0, -1}, {2, -1, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " base " << c.base);
        std::string const a = write("a", "12345");
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
        if (c.expected < 0) {
            IgcSmartPointerConst<IgcException> e = Raised([&] { f->append("z", 1, c.align, c.base); });
            ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
            EXPECT_EQ(5u, f->length());
            EXPECT_EQ("12345", Contents(a));
            continue;
        }
        EXPECT_EQ(static_cast<unsigned>(c.expected), f->append("z", 1, c.align, c.base));
        std::string wanted = "12345" + std::string(static_cast<size_t>(c.expected) - 5, '\0') + "z";
        EXPECT_EQ(wanted.size(), f->length());
        EXPECT_EQ(wanted, Contents(a));
    }
}

// The post threads write in parallel: with the simulation on, every byte is
// counted once.
TEST_F(IgcFileRawTest, TheWriteFailureCountIsExactUnderParallelWrites)
{
    std::string const a = write("a", std::string(400, '.'));
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::ReadWrite);
    IgcFileRaw::MaxWriteBytes(1LL << 40);
    IgcFileRaw::MaxWriteFailure(true);
    auto writes = [&](unsigned int from) {
        for (unsigned int i = from; i < from + 200; ++i)
            f->write("x", 1, i);
    };
    std::thread other(writes, 200u);
    writes(0);
    other.join();
    EXPECT_EQ(400, IgcFileRaw::TotalWriteBytes());
    EXPECT_EQ(std::string(400, 'x'), Contents(a));
}

}  // namespace

namespace {

// A file the registry holds is found by its identity: open or with its idle
// descriptor closed, through its path, a hard link, "..", or a symbolic
// link; not once it is dead, and never another file.
TEST_F(IgcFileRawTest, HoldsFileFindsALivingFileByItsIdentity)
{
    std::string const f = write("f", "keep");
    std::string const other = write("other", "keep");
    std::filesystem::create_directory(dir_ + "/sub");
    ASSERT_EQ(::link(f.c_str(), (dir_ + "/hard").c_str()), 0);
    std::filesystem::create_symlink(f, dir_ + "/soft");
    std::vector<std::string> const ways = {f, dir_ + "/hard", dir_ + "/sub/../f", dir_ + "/soft", "f"};
    for (std::string const& p : ways)
        EXPECT_FALSE(IgcFileRaw_Path::HoldsFile(Path(p))) << p << ", before any open";
    IgcSmartPointer<IgcFileRaw> const raw = IgcFileRaw::FindCreate(Path(f), IgcIo::ReadOnly);
    for (bool idle : {false, true}) {
        if (idle) {
            IgcFileRaw::CloseReadOnlyFiles();
            ASSERT_FALSE(raw->RL_linked());
        }
        for (std::string const& p : ways)
            EXPECT_TRUE(IgcFileRaw_Path::HoldsFile(Path(p))) << p << (idle ? ", idle" : ", open");
        EXPECT_FALSE(IgcFileRaw_Path::HoldsFile(Path(other)));
        EXPECT_FALSE(IgcFileRaw_Path::HoldsFile(Path(dir_ + "/missing")));
    }
    raw->die();
    EXPECT_FALSE(IgcFileRaw_Path::HoldsFile(Path(f)));
}

}  // namespace

namespace {

// One step on a file opened with Truncate and on its model: a write at an
// offset, or (no bytes) an extension to a length.
struct Step {
    unsigned int offset;
    std::string bytes;
};

void Apply(std::string& model, Step const& s)
{
    if (s.bytes.empty()) {
        if (model.size() < s.offset)
            model.resize(s.offset, '\0');
        return;
    }
    if (model.size() < s.offset + s.bytes.size())
        model.resize(s.offset + s.bytes.size(), '\0');
    model.replace(s.offset, s.bytes.size(), s.bytes);
}

// A file large enough to be emptied after its open holds, from the open on,
// exactly what was written since: at once (length, reads) and once closed,
// whether the writes came while it was being emptied, past the bytes that
// may wait meanwhile, or after.
TEST_F(IgcFileRawTest, ALargeFileTruncatedOnOpenHoldsOnlyWhatIsWrittenSince)
{
    std::string const big(9u << 20, 'b');
    std::vector<std::vector<Step>> const cases = {
        {},
        {{0, "abc"}},
        {{10, "xyz"}, {40, ""}, {0, "q"}, {12, "Z"}},
        {{5, ""}, {100, "tail"}},
        {{0, big}, {3, "mid"}, {(9u << 20) + 7, "end"}},
        {{1, "a"}, {1u << 22, big}, {2, "b"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string const a = write("t" + std::to_string(i), std::string(3u << 20, 'o'));
        std::string model;
        {
            IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Truncate);
            EXPECT_EQ(0u, f->length());
            for (Step const& s : cases[i]) {
                if (s.bytes.empty())
                    f->extend(s.offset);
                else
                    f->write(s.bytes.data(), int(s.bytes.size()), s.offset);
                Apply(model, s);
            }
            EXPECT_EQ(model.size(), f->length());
            EXPECT_TRUE(ReadAll(*f) == model);
        }
        EXPECT_TRUE(Contents(a) == model);
    }
}

// Writers on many threads while the file is being emptied: every block lands
// where it was written.
TEST_F(IgcFileRawTest, ParallelWritesDuringTheEmptyingAllLand)
{
    std::string const a = write("a", std::string(5u << 20, 'o'));
    constexpr int Threads = 8, Blocks = 40, Block = 64 << 10;
    {
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Truncate);
        std::vector<std::thread> ts;
        for (int t = 0; t < Threads; ++t)
            ts.emplace_back([&, t] {
                std::string const b(Block, char('A' + t));
                for (int k = 0; k < Blocks; ++k)
                    f->write(b.data(), Block, unsigned((k * Threads + t) * Block));
            });
        for (std::thread& t : ts)
            t.join();
    }
    std::string const got = Contents(a);
    ASSERT_EQ(size_t(Threads) * Blocks * Block, got.size());
    for (int n = 0; n < Threads * Blocks; ++n)
        EXPECT_EQ(std::string(Block, char('A' + n % Threads)), got.substr(size_t(n) * Block, Block)) << n;
}

// The times an open file reports are the file's own after our writes and
// after its emptying, so that a reopen after a close takes neither for
// someone else's change.
TEST_F(IgcFileRawTest, TheTimesFollowOurWritesAndTheEmptying)
{
    auto age = [](std::string const& p) {
        struct stat st;
        ASSERT_EQ(0, ::stat(p.c_str(), &st));
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[0].tv_sec -= 5;
        times[1].tv_sec -= 5;
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, p.c_str(), times, 0));
    };
    for (IgcIo::FileAttr attr : {IgcIo::ReadWrite, IgcIo::Truncate}) {
        for (bool writes : {false, true}) {
            SCOPED_TRACE(std::to_string(int(attr)) + (writes ? " with a write" : " without writes"));
            std::string const a = write("a", std::string(2u << 20, 'o'));
            age(a);
            IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), attr);
            if (writes)
                f->write("new", 3, 0);
            IgcFileTime const t = f->time();
            struct stat st;
            ASSERT_EQ(0, ::stat(a.c_str(), &st));
            EXPECT_EQ(int64_t(st.st_mtime) * 1000, t.modified_.msec());
            EXPECT_EQ(int64_t(st.st_ctime) * 1000, t.created_.msec());
            f->close();
            char c = 0;
            IgcSmartPointerConst<IgcException> const e = Raised([&] { f->read(&c, 1, 0); });
            if (attr == IgcIo::Truncate && !writes) {
                EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e.get()));
            } else {
                EXPECT_EQ(nullptr, e.get()) << e->what();
                EXPECT_EQ(writes ? 'n' : 'o', c);
            }
        }
    }
}

// A large file opened for truncation is rewritten where it is, and reads as
// emptied: every name and descriptor of it (a second name, a symbolic link,
// one opened before) shows exactly what was written since, its mode stays,
// the old bytes that no write covered read as zeros (to the writer before
// its close, and to everyone after), what lay past the new end is gone, and
// an extension grows it with zeros.
TEST_F(IgcFileRawTest, ALargeFileOpenedForTruncationIsRewrittenInPlaceAndShowsOnlyItsNewBytes)
{
    enum Shape { OneName, HardLink, SymLink };
    struct Case {
        Shape shape;
        unsigned at;      // where "new" is written
        unsigned extend;  // 0: none
    };
    unsigned const mib = 1u << 20;
    for (Case const c : {Case{OneName, 0, 0}, Case{HardLink, mib + 5, 0}, Case{SymLink, 7, 2 * mib},
                         Case{OneName, 4 * mib, 0}, Case{OneName, 2, 5 * mib}}) {
        SCOPED_TRACE(std::to_string(int(c.shape)) + " at " + std::to_string(c.at) + " extend " +
                     std::to_string(c.extend));
        std::string const old(3 * mib, 'o');
        std::string const target = write("t", old);
        ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
        std::string const other = dir_ + "/other";
        std::filesystem::remove(other);
        if (c.shape == HardLink) {
            ASSERT_EQ(0, ::link(target.c_str(), other.c_str()));
        }
        if (c.shape == SymLink) {
            ASSERT_EQ(0, ::symlink(target.c_str(), other.c_str()));
        }
        std::string const opened = c.shape == SymLink ? other : target;
        int const held = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_LE(0, held);
        std::string want(std::max<size_t>(c.extend, c.at + 3), '\0');
        want.replace(c.at, 3, "new");
        {
            IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(opened), IgcIo::Truncate);
            EXPECT_EQ(0u, f->length());
            if (c.extend != 0)
                f->extend(c.extend);
            f->write("new", 3, c.at);
            EXPECT_EQ(unsigned(want.size()), f->length());
            // The writer's own reads, before the close: zeros where nothing
            // was written, and the end where its bytes end.
            std::string head(std::min<size_t>(16, want.size()), 'x');
            f->read(head.data(), int(head.size()), 0);
            EXPECT_EQ(want.substr(0, head.size()), head);
            char past = 0;
            IgcSmartPointerConst<IgcException> const e =
                Raised([&] { f->read(&past, 1, unsigned(want.size())); });
            EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e.get()));
            f->close();
        }
        EXPECT_TRUE(Contents(opened) == want);
        if (c.shape == HardLink) {
            EXPECT_TRUE(Contents(other) == want);
        }
        std::string got(old.size() + 6 * mib, 'x');
        ssize_t const n = ::pread(held, got.data(), got.size(), 0);
        ::close(held);
        ASSERT_EQ(ssize_t(want.size()), n);
        EXPECT_TRUE(got.compare(0, want.size(), want) == 0);
        struct stat st;
        ASSERT_EQ(0, ::lstat(opened.c_str(), &st));
        EXPECT_EQ(c.shape == SymLink, S_ISLNK(st.st_mode));
        ASSERT_EQ(0, ::stat(target.c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
        std::vector<std::string> names;
        for (auto const& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> const expected =
            c.shape == OneName ? std::vector<std::string>{"t"} : std::vector<std::string>{"other", "t"};
        EXPECT_EQ(expected, names);
        std::filesystem::remove(other);
    }
}

// An emptying the file system refuses (a memory file sealed against
// shrinking, reached through its path) is no silent success: the first
// write or, when that write waited, the close fails with the refusal, and
// nothing of what was written reaches the file.
TEST_F(IgcFileRawTest, ARefusedEmptyingFailsTheNextWriteOrTheClose)
{
    int const mfd = ::memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_LE(0, mfd);
    std::string const old(2u << 20, 'o');
    ASSERT_EQ(ssize_t(old.size()), ::pwrite(mfd, old.data(), old.size(), 0));
    ASSERT_EQ(0, ::fcntl(mfd, F_ADD_SEALS, F_SEAL_SHRINK));
    std::string const p = "/proc/self/fd/" + std::to_string(mfd);
    std::vector<IgcSmartPointerConst<IgcException>> failures;
    {
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(p), IgcIo::Truncate);
        for (IgcSmartPointerConst<IgcException> e :
             {Raised([&] { f->write("new", 3, 0); }), Raised([&] { f->close(); })})
            if (e)
                failures.push_back(e);
    }
    ASSERT_EQ(1u, failures.size());
    auto const* cause = dynamic_cast<IgcEx_System const*>(failures[0]->cause().get());
    ASSERT_NE(nullptr, cause) << failures[0]->what();
    EXPECT_EQ(EPERM, cause->errNo());
    std::string now(old.size(), '\0');
    EXPECT_EQ(ssize_t(old.size()), ::pread(mfd, now.data(), now.size(), 0));
    EXPECT_TRUE(now == old);
    ::close(mfd);
}

}  // namespace

// Writes behind: those that follow one another wait and go out as one; the
// file's own reads and a write elsewhere see them first, other openers at
// the close; a failed flush fails the transfer that made it, and every later
// one until the close.
TEST_F(IgcFileRawTest, WritesBehindReachTheFileInTheOrderMadeAndTheirFailureIsTold)
{
    std::string const a = dir_ + "/behind";
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::CreateReadWrite);
    auto* const path = dynamic_cast<IgcFileRaw_Path*>(f.get());
    ASSERT_NE(nullptr, path);
    path->writeBehind();
    f->write("abcd", 4, 0);
    f->write("efgh", 4, 4);
    EXPECT_EQ("", Contents(a));  // waiting behind
    char got[9] = {};
    f->read(got, 8, 0);
    EXPECT_EQ("abcdefgh", std::string(got, 8));
    f->write("ij", 2, 8);
    f->write("XY", 2, 2);  // over bytes written before it: they go first
    f->write("kl", 2, 10);
    f->close();
    EXPECT_EQ("abXYefghijkl", Contents(a));

    // The close ended writing behind: the next open writes through.
    f->setWriteable();
    f->write("Z", 1, 0);
    EXPECT_EQ("ZbXYefghijkl", Contents(a));

    path->writeBehind();
    f->write("1234", 4, 12);
    IgcIoFault::Arm(IgcIoFault::Row{IgcIoFault::Call::Pwrite, 1, 1, ENOSPC});
    IgcSmartPointerConst<IgcException> const first = Raised([&] { f->write("5", 1, 0); });
    IgcIoFault::Disarm();
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(first.get()));
    IgcSmartPointerConst<IgcException> const again = Raised([&] { f->read(got, 1, 0); });
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_ReadFailure const*>(again.get()));
    f->close();  // told already: the close itself succeeds
    EXPECT_EQ("ZbXYefghijkl", Contents(a));
}

namespace {

// The names in the scratch folder, sorted.
std::vector<std::string> Names(std::string const& dir)
{
    std::vector<std::string> out;
    for (auto const& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A file opened with Replace over a file that is there: the old bytes stay
// at the path, whatever is written and read through the object, until the
// commit puts the new bytes there with the old file's mode; an object
// dropped, discarded or closed and dropped before its commit leaves the old
// file and nothing beside it. Over nothing the path is made at once, as a
// Truncate open makes it, and the commit changes nothing.
TEST_F(IgcFileRawTest, AReplacingOpenChangesThePathOnlyAtItsCommit)
{
    enum End { Commit, Drop, Discard, CloseAndDrop };
    for (End end : {Commit, Drop, Discard, CloseAndDrop}) {
        SCOPED_TRACE(int(end));
        std::string const a = write("a", std::string(3000, 'o'));
        ::chmod(a.c_str(), 0640);
        {
            IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Replace);
            ASSERT_TRUE(f->isWriteable());
            EXPECT_TRUE(f->isStaged());
            EXPECT_EQ(0u, f->length());
            f->write("new", 3, 0);
            char back[3] = {};
            f->read(back, 3, 0);
            EXPECT_EQ("new", std::string(back, 3));
            EXPECT_EQ(std::string(3000, 'o'), Contents(a));
            EXPECT_EQ(2u, Names(dir_).size());
            if (end == Commit) {
                f->commit();
                EXPECT_FALSE(f->isStaged());
                EXPECT_EQ("new", Contents(a));
                // The object goes on at the path.
                f->write("!", 1, 3);
                f->close();
                EXPECT_EQ("new!", Contents(a));
                struct stat st;
                ASSERT_EQ(0, ::stat(a.c_str(), &st));
                EXPECT_EQ(0640u, st.st_mode & 07777);
            } else if (end == Discard) {
                f->discard();
                EXPECT_EQ(1u, Names(dir_).size());
                f->commit();
            } else if (end == CloseAndDrop) {
                f->close();
            }
        }
        EXPECT_EQ(end == Commit ? "new!" : std::string(3000, 'o'), Contents(a));
        EXPECT_EQ(std::vector<std::string>{"a"}, Names(dir_));
        std::filesystem::remove(a);
    }
    std::string const b = dir_ + "/b";
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(b), IgcIo::Replace);
    EXPECT_FALSE(f->isStaged());
    f->write("b", 1, 0);
    f->commit();
    f->close();
    EXPECT_EQ("b", Contents(b));
    EXPECT_EQ(std::vector<std::string>{"b"}, Names(dir_));
}

// The commit's sync alone: the new bytes synced where they wait, the old
// file still at the path; the commit after it syncs them again only when
// something was written or extended since (its folder sync it makes in any
// case). A failing sync leaves the mark unset: the commit syncs again.
TEST_F(IgcFileRawTest, TheCommitsSyncAloneIsNotRepeatedByTheCommit)
{
    enum Between { Nothing, Write, Extend, FailedSync };
    struct Case {
        char const* what;
        Between between;
        long commitFsyncs;  // the file's and the folder's
    } const cases[] = {
        {"nothing between", Nothing, 1},
        {"a write between", Write, 2},
        {"an extension between", Extend, 2},
        {"the sync failed", FailedSync, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const a = write("a", "old");
        IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Replace);
        f->write("new", 3, 0);
        IgcIoFault::Row row;  // fails the first fsync, or only counts
        row.call = IgcIoFault::Call::Fsync;
        row.err = c.between == FailedSync ? EIO : 0;
        IgcIoFault::Arm(row);
        if (c.between == FailedSync) {
            IgcSmartPointerConst<IgcException> const e = Raised([&] { f->commitSync(); });
            EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_WriteFailure const*>(e.get()));
        } else {
            f->commitSync();
        }
        EXPECT_EQ(1, IgcIoFault::Calls(IgcIoFault::Call::Fsync));
        EXPECT_TRUE(f->isStaged());
        EXPECT_EQ("old", Contents(a));
        if (c.between == Write)
            f->write("!", 1, 3);
        else if (c.between == Extend)
            f->extend(5);
        IgcIoFault::Arm(IgcIoFault::Row{IgcIoFault::Call::Open, 1l << 40});
        f->commit();
        EXPECT_EQ(c.commitFsyncs, IgcIoFault::Calls(IgcIoFault::Call::Fsync));
        IgcIoFault::Disarm();
        f->close();
        EXPECT_EQ(c.between == Write ? "new!" : c.between == Extend ? std::string("new\0\0", 5) : "new", Contents(a));
        f = nullptr;
        EXPECT_EQ(std::vector<std::string>{"a"}, Names(dir_));
        std::filesystem::remove(a);
    }
}

// A file waiting for its commit cannot be renamed: its name holds the old
// file, which would move instead.
TEST_F(IgcFileRawTest, AReplacingOpenIsNotRenamedBeforeItsCommit)
{
    std::string const a = write("a", "old");
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(Path(a), IgcIo::Replace);
    IgcSmartPointerConst<IgcFileSpec> const to(new IgcFileSpec_Path(Path(dir_ + "/c")));
    try {
        f->rename(to.get());
        ADD_FAILURE() << "renamed";
    } catch (IgcIoEx_RenameFailure* e) {
        IgcAdopt(e);
    }
    EXPECT_EQ("old", Contents(a));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/c"));
}
