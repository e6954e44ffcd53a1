/*
 * Checks how text becomes a stored path, what can be asked of that path, and how it leads to the
 * file's bytes. Text enters in two ways: init_ and the text constructor make it canonical against
 * the working directory and the disk, while path() stores it unchanged, which lets the query tests
 * feed in exact spellings. The scratch tests need the working directory to be dir_, since their
 * relative names are expected under it. Tests of a failing init_ store "/kept" first, to show that
 * the old path survives. The last tests go through contents() to the IgcFileRaw registry, whose
 * sharing and conflict rules then apply.
 */
#include "IgcIo/IgcFilePath.h"

#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIoTestKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace {

// Shows a null pointer as "<null>", so that a null result and an empty string compare as
// different; building a std::string from null would be undefined.
std::string Text(IgcFilePath const& p) { return p.path() ? p.path() : "<null>"; }
std::string Text(IgcString const& s) { return s.c_str() ? s.c_str() : "<null>"; }

using IgcFilePathScratch = IgcIoScratch;

TEST(IgcFilePath, NullOrEmptyTextIsTheEmptyPath)
{
    for (char const* text : {static_cast<char const*>(nullptr), ""}) {
        IgcFilePath p;
        // Gives init_ something to clear; on a fresh object the checks would pass even if it did
        // nothing.
        p.path("/was/here");
        p.init_(text);
        EXPECT_EQ(nullptr, p.path());
        EXPECT_TRUE(p.empty());
        EXPECT_FALSE(p.exists());
        EXPECT_FALSE(p.isDirectory());
        EXPECT_FALSE(p.isHidden());
        EXPECT_EQ(nullptr, p.filename());
        EXPECT_EQ(nullptr, p.basename(3).c_str());
        EXPECT_EQ(nullptr, p.extension(3).c_str());
        EXPECT_TRUE(p.directory().empty());
    }
    EXPECT_EQ(nullptr, IgcFilePath().path());
}

TEST_F(IgcFilePathScratch, TextThatNamesNothingTakesTheLexicalForm)
{
    // With nothing on disk to resolve, ".." just removes the name before it: a, b, c, then ".."
    // drops c, and d gives dir_/a/b/d. At the root ".." has no effect, so "/../x" is "/x". Only
    // whole "." and ".." components are special; "..." and "..x" are ordinary names.
    struct {
        char const* text;
        std::string expected;
    } const cases[] = {
        {"a/./b//c/../d", dir_ + "/a/b/d"},
        {"nx", dir_ + "/nx"},
        {"nx/", dir_ + "/nx"},
        {"nx/.", dir_ + "/nx"},
        {"nx/..", dir_},
        {"nx/../../nx2", dir_.substr(0, dir_.rfind('/')) + "/nx2"},
        {"...", dir_ + "/..."},
        {"..x/.y/nx", dir_ + "/..x/.y/nx"},
        {"/../x", "/x"},
        {"/../../nx/./q/", "/nx/q"},
        {"//nx//q//", "/nx/q"},
        {"/nx/..", "/"},
        {"/nx/a/b/../../..", "/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        IgcFilePath p(c.text);
        EXPECT_EQ(c.expected, Text(p));
    }
}

TEST_F(IgcFilePathScratch, ExistingFilesTakeTheirRealPath)
{
    write("f.txt", "x");
    ASSERT_EQ(0, ::mkdir((dir_ + "/sub").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((dir_ + "/f.txt").c_str(), (dir_ + "/sub/link").c_str()));
    // The target is relative to the link's own folder, so it leads to dir_/sub.
    ASSERT_EQ(0, ::symlink("sub", (dir_ + "/dirlink").c_str()));

    EXPECT_EQ(dir_ + "/f.txt", Text(IgcFilePath("f.txt")));
    EXPECT_EQ(dir_ + "/f.txt", Text(IgcFilePath("sub/link")));
    EXPECT_EQ(dir_ + "/f.txt", Text(IgcFilePath("./sub/../sub//link")));
    EXPECT_EQ(dir_ + "/sub", Text(IgcFilePath("dirlink/")));
    EXPECT_EQ("/", Text(IgcFilePath("/")));
    EXPECT_EQ("/", Text(IgcFilePath("//.//")));
    EXPECT_TRUE(IgcFilePath("f.txt").exists());
    EXPECT_FALSE(IgcFilePath("f.txt").isDirectory());
    EXPECT_TRUE(IgcFilePath("dirlink").isDirectory());
}

TEST_F(IgcFilePathScratch, DanglingLinkRaisesAndLeavesThePath)
{
    // The link itself exists and only its target doesn't, so this is an error and not the lexical
    // case of a name that is absent altogether.
    ASSERT_EQ(0, ::symlink("nowhere", (dir_ + "/dangling").c_str()));
    IgcFilePath p;
    p.path("/kept");
    try {
        p.init_("dangling");
        FAIL() << "no exception";
    } catch (IgcException* raw) {
        IgcSmartPointerConst<IgcException> e = IgcAdopt(raw);
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_UnresolvedSymLink const*>(e.get()));
        // The message quotes the text as it was given, without dir_ in front.
        EXPECT_STREQ("Attempt to access a symbolic link which does not resolve to a real file: dangling",
                     e->what());
    }
    EXPECT_EQ("/kept", Text(p));
}

TEST_F(IgcFilePathScratch, JoiningCanonicalisesTheNameInTheDirectory)
{
    write("f", "");
    IgcFilePath const dir(dir_.c_str());
    IgcFilePath p;

    p.path("/was");
    // A null name empties the path; it does not yield the directory itself.
    p.init_(dir, nullptr);
    EXPECT_TRUE(p.empty());

    p.init_(dir, "sub/../f");
    EXPECT_EQ(dir_ + "/f", Text(p));
    EXPECT_TRUE(p.exists());

    // An empty directory adds nothing, so the name is resolved from the working directory.
    p.init_(IgcFilePath(), "f");
    EXPECT_EQ(dir_ + "/f", Text(p));

    p.init_(IgcFilePath("/"), "nx");
    EXPECT_EQ("/nx", Text(p));

    IgcFilePath slashed;
    // Set through path() because init_ would drop the trailing slash this case needs.
    slashed.path((dir_ + "/").c_str());
    p.init_(slashed, "nx");
    EXPECT_EQ(dir_ + "/nx", Text(p));
}

TEST(IgcFilePath, PathAndCopiesKeepTheTextVerbatim)
{
    IgcFilePath p;
    p.path("a//b/./");
    EXPECT_EQ("a//b/./", Text(p));
    IgcFilePath const copy(p);
    EXPECT_EQ("a//b/./", Text(copy));
    // Compares addresses: the copy has its own text, so clearing p below cannot change it.
    EXPECT_NE(p.path(), copy.path());
    p.path(nullptr);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ("a//b/./", Text(copy));
}

TEST_F(IgcFilePathScratch, DirectoryAndFileName)
{
    IgcFilePath p;
    p.path("/f");
    EXPECT_EQ("/", Text(p.directory()));
    EXPECT_STREQ("f", p.filename());

    p.path("plain");
    EXPECT_TRUE(p.directory().empty());
    EXPECT_STREQ("plain", p.filename());
    // Also an address comparison: the file name points into the stored path and is not a separate
    // copy.
    EXPECT_EQ(p.path(), p.filename());

    p.path((dir_ + "/sub/x.tif").c_str());
    EXPECT_EQ(dir_ + "/sub", Text(p.directory()));
    EXPECT_STREQ("x.tif", p.filename());

    p.path("/");
    EXPECT_EQ("/", Text(p.directory()));
    // The root's file name is empty but not null, unlike that of an empty path.
    EXPECT_STREQ("", p.filename());
}

TEST(IgcFilePath, BaseNameAndExtension)
{
    // Here n is the longest extension accepted after the last dot: "tif" fits 3 but not 2, where
    // the whole name becomes the base. A leading dot starts no extension, whatever n is. For
    // "name." the extension has length 0, so n = 0 strips the dot, while n = -1 accepts nothing
    // and keeps it.
    struct {
        char const* name;
        int n;
        char const* base;
        char const* ext;
    } const cases[] = {
        {"photo.tif", 3, "photo", "tif"},
        {"photo.tif", 2, "photo.tif", "<null>"},
        {"photo.tif", 4, "photo", "tif"},
        {"photo.tif", 100, "photo", "tif"},
        {"archive.tar.gz", 3, "archive.tar", "gz"},
        {".hidden", 3, ".hidden", "<null>"},
        {".hidden", 100, ".hidden", "<null>"},
        {"name.", 3, "name", "<null>"},
        {"name.", 0, "name", "<null>"},
        {"a.b", 0, "a.b", "<null>"},
        {"a.b", 1, "a", "b"},
        {"noext", 3, "noext", "<null>"},
        {"photo.tif", -1, "photo.tif", "<null>"},
        {"name.", -1, "name.", "<null>"},
        {"x.", 3, "x", "<null>"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.n));
        IgcFilePath p;
        // The dot in the folder name must not count: "/d.ir/noext" still has no extension.
        p.path((std::string("/d.ir/") + c.name).c_str());
        EXPECT_EQ(c.base, Text(p.basename(c.n)));
        EXPECT_EQ(c.ext, Text(p.extension(c.n)));
    }
}

TEST(IgcFilePath, HiddenMeansTheFileNameStartsWithADot)
{
    IgcFilePath p;
    p.path("/a/.b");
    EXPECT_TRUE(p.isHidden());
    p.path("/.a/b");
    EXPECT_FALSE(p.isHidden());
    p.path(".x");
    EXPECT_TRUE(p.isHidden());
}

}  // namespace

namespace {

// A relative name needs the working directory; when it is gone the failure
// is the system's, not a made-up path.
TEST_F(IgcFilePathScratch, RelativeTextWithoutAWorkingDirectoryRaises)
{
    std::string const gone = dir_ + "/gone";
    ASSERT_EQ(0, ::mkdir(gone.c_str(), 0700));
    ASSERT_EQ(0, ::chdir(gone.c_str()));
    // The process is still inside the folder, so asking for the working directory now fails with
    // ENOENT.
    ASSERT_EQ(0, ::rmdir(gone.c_str()));
    IgcFilePath p;
    p.path("/kept");
    // Stays null if nothing is thrown; the cast then gives null and the assertion below reports
    // it.
    IgcSmartPointerConst<IgcException> e;
    try {
        p.init_("nx");
    } catch (IgcException* raw) {
        e = IgcAdopt(raw);
    }
    auto const* sys = dynamic_cast<IgcEx_System const*>(e.get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(ENOENT, sys->errNo());
    EXPECT_EQ("/kept", Text(p));
    // Absolute texts need no working directory.
    p.init_("/nx/../y");
    EXPECT_EQ("/y", Text(p));
}

std::string Bytes(IgcBufBase const& buffer)
{
    // The explicit count keeps zero bytes inside the data and lets an empty buffer give an empty
    // string.
    return std::string(reinterpret_cast<char const*>(buffer.bufConst()), static_cast<size_t>(buffer.count()));
}

TEST_F(IgcFilePathScratch, ContentsAreTheFileBytes)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    std::string bytes(300007, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen());
    // Guarantees an early zero byte, where a copy made as a C string would stop.
    bytes[10] = '\0';
    struct {
        char const* name;
        std::string bytes;
    } const cases[] = {{"random.bin", bytes}, {"one", "x"}, {"empty", ""}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        // Relative, so that the path is made canonical on the way.
        IgcSmartPointer<IgcBufBase> const got = IgcFilePath(c.name).contents();
        ASSERT_NE(nullptr, got.get());
        EXPECT_EQ(8, got->bitSize());
        EXPECT_EQ(static_cast<int>(c.bytes.size()), got->count());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print the whole contents.
        EXPECT_TRUE(Bytes(*got) == c.bytes);
    }
}

TEST_F(IgcFilePathScratch, ContentsPassOnTheRegistryFailures)
{
    auto const empty = Raised([] { IgcFilePath().contents(); });
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("File path is empty", empty->what());

    auto const missing = Raised([] { IgcFilePath("missing").contents(); });
    ASSERT_NE(nullptr, missing);
    EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_OpenFailure const*>(missing.get()));
    // The name was relative, but the message carries the canonical path.
    EXPECT_EQ("Failure in opening file " + dir_ + "/missing", std::string(missing->what()));

    std::string const held = write("held", "abc");
    // Must stay alive through the next call: the conflict lasts only while the writeable file is
    // held.
    IgcSmartPointer<IgcFileRaw> const writer = IgcFileRaw::FindCreate(IgcFilePath(held.c_str()), IgcIo::ReadWrite);
    auto const conflict = Raised([&] { IgcFilePath(held.c_str()).contents(); });
    ASSERT_NE(nullptr, conflict);
    EXPECT_EQ("File is in use by another object in this application: " + held, std::string(conflict->what()));
}

TEST_F(IgcFilePathScratch, ContentsOfAFileHeldReadOnlyShareItsOpenFile)
{
    std::string const name = write("shared", "0123456789");
    IgcSmartPointer<IgcFileRaw> const reader = IgcFileRaw::FindCreate(IgcFilePath(name.c_str()), IgcIo::ReadOnly);
    EXPECT_EQ("0123456789", Bytes(*IgcFilePath(name.c_str()).contents()));
    // The registry still returns the reader's object, so contents() neither replaced it nor took
    // it out of the registry.
    EXPECT_EQ(reader.get(), IgcFileRaw::FindCreate(IgcFilePath(name.c_str()), IgcIo::ReadOnly).get());
}

}  // namespace
