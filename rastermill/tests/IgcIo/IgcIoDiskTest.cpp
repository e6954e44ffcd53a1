/*
 * Runs the free space query, rename and delete against real files in a scratch directory, checking
 * the effect on disk as well as the error. Failing calls go through Raised, which runs a callable
 * and hands back the exception, so a test can look at its class, its text and the system error
 * behind it. Rename and delete wrap the system error as a cause, while the free space query raises
 * it directly.
 */
#include "IgcIo/IgcIo.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIoTestKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using IgcIoDisk = IgcIoScratch;

// A file that cannot be opened reads as an empty string, so the tests compare against non-empty
// text to show that the file is there.
std::string Contents(std::string const& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(IgcIoDisk, FreeSpaceOfAnEmptyPathRaises)
{
    IgcSmartPointerConst<IgcException> e = Raised([] { IgcIo::DiskFreeSpace(IgcFilePath()); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_EmptyFilePath const*>(e.get()));
    EXPECT_STREQ("File path is empty", e->what());
}

TEST_F(IgcIoDisk, FreeSpaceOfAMissingPathIsASystemFailure)
{
    IgcSmartPointerConst<IgcException> e =
        Raised([this] { IgcIo::DiskFreeSpace(IgcFilePath((dir_ + "/nx/nx").c_str())); });
    // The system exception itself is raised here, so errNo is read from e and not from its cause.
    auto const* sys = dynamic_cast<IgcEx_System const*>(e.get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(ENOENT, sys->errNo());
}

// Checked against what coreutils reports of the same file system.
TEST_F(IgcIoDisk, FreeSpaceMatchesTheFileSystemsFreeBlocks)
{
    // %f counts all free blocks, including those reserved for the super-user, and %S is the block
    // size those counts are in.
    std::string const cmd = "stat -f --format='%f %S' '" + dir_ + "'";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    unsigned long long blocks = 0, size = 0;
    int const got = std::fscanf(pipe, "%llu %llu", &blocks, &size);
    ::pclose(pipe);
    ASSERT_EQ(2, got);
    // Bytes to units of 1024: 1000 free blocks of 4096 bytes give 4000.
    double expected = static_cast<double>(blocks) * static_cast<double>(size) / 1024.0;
    // The result is held to the largest 32-bit value, which stands for just under 4 TiB, so the
    // expected figure is capped alike.
    if (expected > 4294967295.0)
        expected = 4294967295.0;
    double const ours = IgcIo::DiskFreeSpace(IgcFilePath(dir_.c_str()));
    // Other processes may write between the two readings. The fixed 64 keeps some slack when the
    // disk is almost full and 3 percent would be next to nothing.
    EXPECT_NEAR(expected, ours, expected * 0.03 + 64);
}

TEST_F(IgcIoDisk, RenameMovesTheFile)
{
    write("a", "alpha");
    IgcIo::RenameFile(IgcFilePath((dir_ + "/a").c_str()), IgcFilePath((dir_ + "/b").c_str()));
    EXPECT_FALSE(IgcFilePath((dir_ + "/a").c_str()).exists());
    EXPECT_EQ("alpha", Contents(dir_ + "/b"));
}

TEST_F(IgcIoDisk, RenameOntoAnExistingNameFailsAndKeepsBothFiles)
{
    std::string const a = write("a", "alpha");
    std::string const b = write("b", "beta");
    // A plain POSIX rename would silently replace b; this one has to refuse with EEXIST and leave
    // both contents alone.
    IgcSmartPointerConst<IgcException> e =
        Raised([&] { IgcIo::RenameFile(IgcFilePath(a.c_str()), IgcFilePath(b.c_str())); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_RenameFailure const*>(e.get()));
    EXPECT_EQ("Failure to rename file " + a + " to " + b, std::string(e->what()));
    auto const* sys = dynamic_cast<IgcEx_System const*>(e->cause().get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(EEXIST, sys->errNo());
    EXPECT_EQ("alpha", Contents(a));
    EXPECT_EQ("beta", Contents(b));
}

// A link given verbatim is renamed itself; its target is left where it was.
TEST_F(IgcIoDisk, RenameOfALinkNeverRemovesItsTarget)
{
    std::string const target = write("target", "data");
    ASSERT_EQ(0, ::symlink(target.c_str(), (dir_ + "/link").c_str()));
    IgcFilePath from;
    // Set through path() so that the link's own name is kept and not replaced by its target.
    from.path((dir_ + "/link").c_str());
    IgcIo::RenameFile(from, IgcFilePath((dir_ + "/moved").c_str()));
    EXPECT_EQ("data", Contents(target));
    struct stat st;
    // lstat looks at the name itself, so this shows that the link is gone and, below, that what
    // arrived is still a link.
    EXPECT_NE(0, ::lstat((dir_ + "/link").c_str(), &st));
    ASSERT_EQ(0, ::lstat((dir_ + "/moved").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(IgcIoDisk, DeleteRemovesTheNameAndAMissingFileRaises)
{
    std::string const a = write("a", "x");
    IgcIo::DeleteFile(IgcFilePath(a.c_str()));
    EXPECT_FALSE(IgcFilePath(a.c_str()).exists());

    // The same path a second time: the name is gone, so the system reports ENOENT.
    IgcSmartPointerConst<IgcException> e = Raised([&] { IgcIo::DeleteFile(IgcFilePath(a.c_str())); });
    ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_DeleteFailure const*>(e.get()));
    EXPECT_EQ("Failure in deleting file " + a, std::string(e->what()));
    auto const* sys = dynamic_cast<IgcEx_System const*>(e->cause().get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(ENOENT, sys->errNo());
}

TEST_F(IgcIoDisk, EmptyPathsAreRefusedByRenameAndDelete)
{
    std::string const a = write("a", "x");
    // Each lambda has a type of its own, so they are wrapped in std::function to share one list.
    // The three cover a delete, an empty source and an empty destination.
    for (auto const& op : {std::function<void()>([] { IgcIo::DeleteFile(IgcFilePath()); }),
                           std::function<void()>([&] { IgcIo::RenameFile(IgcFilePath(), IgcFilePath(a.c_str())); }),
                           std::function<void()>([&] { IgcIo::RenameFile(IgcFilePath(a.c_str()), IgcFilePath()); })}) {
        IgcSmartPointerConst<IgcException> e = Raised(op);
        EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_EmptyFilePath const*>(e.get()));
    }
    // Neither refused rename touched the file that was named on the other side.
    EXPECT_EQ("x", Contents(a));
}

}  // namespace
