/*
 * Exercises file specs that hold a path: when two of them count as the same, how the path text is
 * kept, and how CreateTemp picks a directory, builds a name and reports failure. The CreateTemp
 * tests point TMPDIR at a directory of their choosing, then inspect both the path in the returned
 * spec and the file on disk. TMPDIR belongs to the whole process, so a guard object made at the
 * start of such a test puts the old value back at its end.
 */
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcFileRaw.h"

#include "IgcIo/IgcIoException.h"
#include "IgcIoTestKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A spec of another kind with the same identifier.
struct OtherSpec : IgcFileSpec {
    bool sameSpec_(IgcFileSpec const* o) const override { return o == this; }
    bool exists_() const override { return false; }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr) const override { return nullptr; }
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned int) const override { return nullptr; }
    // The same text as the path specs in the comparison test, so a comparison by identifier alone
    // would take the two kinds for equal.
    char const* identifier_() const override { return "/same"; }
};

IgcFilePath Verbatim(char const* text)
{
    // Goes through the path() setter, and the tests rely on that leaving the text as given: "f"
    // must come back as "f", not as an absolute path.
    IgcFilePath p;
    p.path(text);
    return p;
}

// Restores TMPDIR when the test ends.
class TmpDirEnv {
public:
    TmpDirEnv()
    {
        // The value is copied because a later setenv may invalidate the pointer that getenv
        // returned.
        if (char const* v = std::getenv("TMPDIR"))
            saved_ = v, had_ = true;
    }
    ~TmpDirEnv()
    {
        // An unset TMPDIR has to be unset again; setting it to an empty string would leave a
        // different environment for later tests.
        if (had_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(IgcFileSpec_Path, SameTextIsTheSameSpecAndOtherKindsNeverAre)
{
    IgcSmartPointerConst<IgcFileSpec> a(new IgcFileSpec_Path(Verbatim("/same")));
    IgcSmartPointerConst<IgcFileSpec> b(new IgcFileSpec_Path(Verbatim("/same")));
    // Differs from a in letter case alone, which is enough to make it another spec.
    IgcSmartPointerConst<IgcFileSpec> c(new IgcFileSpec_Path(Verbatim("/Same")));
    // Two empty paths are equal to each other, yet differ from a path with text whichever side is
    // asked.
    IgcSmartPointerConst<IgcFileSpec> none1(new IgcFileSpec_Path(IgcFilePath()));
    IgcSmartPointerConst<IgcFileSpec> none2(new IgcFileSpec_Path(IgcFilePath()));
    IgcSmartPointerConst<IgcFileSpec> other(new OtherSpec);

    EXPECT_TRUE(a->sameSpec_(b.get()));
    EXPECT_TRUE(b->sameSpec_(a.get()));
    EXPECT_FALSE(a->sameSpec_(c.get()));
    EXPECT_TRUE(none1->sameSpec_(none2.get()));
    EXPECT_FALSE(none1->sameSpec_(a.get()));
    EXPECT_FALSE(a->sameSpec_(none1.get()));
    EXPECT_FALSE(a->sameSpec_(other.get()));
    EXPECT_STREQ("/same", a->identifier_());
}

using IgcFileSpecScratch = IgcIoScratch;

TEST_F(IgcFileSpecScratch, KeepsThePathVerbatimAndTestsItsFile)
{
    write("f", "x");
    // A relative name, so exists_ depends on the working directory being the scratch directory.
    IgcFileSpec_Path const spec(Verbatim("f"));
    EXPECT_STREQ("f", spec.identifier_());
    EXPECT_TRUE(spec.exists_());
    EXPECT_FALSE(IgcFileSpec_Path(Verbatim("nx")).exists_());
}

TEST_F(IgcFileSpecScratch, CreateTempMakesAPrivateFileInTmpDir)
{
    // Has to be made before the setenv, or it would save the test's own value.
    TmpDirEnv keep;
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // The sixth character of the prefix, "-", is one the random part never
    // uses, so a name that keeps it has taken more than five characters.
    IgcSmartPointerConst<IgcFileSpec> a = IgcFileSpec_Path::CreateTemp("prefi-long");
    // The same prefix again: the random part must keep the two names apart.
    IgcSmartPointerConst<IgcFileSpec> b = IgcFileSpec_Path::CreateTemp("prefi-long");
    auto const* pa = dynamic_cast<IgcFileSpec_Path const*>(a.get());
    ASSERT_NE(nullptr, pa);
    EXPECT_EQ(dir_, std::string(pa->filePath().directory().path()));
    EXPECT_EQ(0, std::strncmp("prefi", pa->filePath().filename(), 5));
    EXPECT_EQ(nullptr, std::strchr(pa->filePath().filename(), '-'));
    EXPECT_FALSE(a->sameSpec_(b.get()));

    struct stat st;
    // lstat does not follow links, so a symbolic link under this name would fail the regular file
    // check.
    ASSERT_EQ(0, ::lstat(a->identifier_(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly owner read
    // and write.
    EXPECT_EQ(0600u, st.st_mode & 07777u);
    EXPECT_EQ(0, st.st_size);
}

TEST_F(IgcFileSpecScratch, CreateTempFallsBackToTmp)
{
    TmpDirEnv keep;
    // A relative path, an absolute one that does not exist and an empty value are all passed over
    // in favour of /tmp.
    for (char const* bad : {"relative", "/nonexistent_igcio_dir", ""}) {
        SCOPED_TRACE(bad);
        ::setenv("TMPDIR", bad, 1);
        IgcSmartPointerConst<IgcFileSpec> s = IgcFileSpec_Path::CreateTemp("io");
        auto const* p = dynamic_cast<IgcFileSpec_Path const*>(s.get());
        ASSERT_NE(nullptr, p);
        // /tmp may itself be a symbolic link, so the expected directory is its resolved form.
        EXPECT_EQ(std::filesystem::canonical("/tmp").string(), std::string(p->filePath().directory().path()));
        // The file lies outside the scratch directory, so the test unlinks it itself after this
        // check.
        EXPECT_TRUE(s->exists_());
        ::unlink(s->identifier_());
    }
    // An absolute path that exists but is not a directory is passed over too.
    write("plainfile", "");
    ::setenv("TMPDIR", (dir_ + "/plainfile").c_str(), 1);
    // A null prefix is accepted.
    IgcSmartPointerConst<IgcFileSpec> s = IgcFileSpec_Path::CreateTemp(nullptr);
    EXPECT_EQ(std::filesystem::canonical("/tmp").string(),
              std::string(dynamic_cast<IgcFileSpec_Path const&>(*s).filePath().directory().path()));
    ::unlink(s->identifier_());
}

TEST_F(IgcFileSpecScratch, SlashInThePrefixStaysInTheDirectory)
{
    TmpDirEnv keep;
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // The slash becomes an underscore, giving ".._x"; kept as it was, it would have led to the
    // parent directory.
    IgcSmartPointerConst<IgcFileSpec> s = IgcFileSpec_Path::CreateTemp("../x");
    auto const& p = dynamic_cast<IgcFileSpec_Path const&>(*s).filePath();
    EXPECT_EQ(dir_, std::string(p.directory().path()));
    EXPECT_EQ(0, std::strncmp(".._x", p.filename(), 4));
}

TEST_F(IgcFileSpecScratch, DirectoryWhereNoFileCanBeMadeRaisesOpenFailure)
{
    TmpDirEnv keep;
    // Nothing can be created in /proc, even by the super-user.
    ::setenv("TMPDIR", "/proc", 1);
    try {
        IgcFileSpec_Path::CreateTemp("io");
        FAIL() << "no exception";
    } catch (IgcException* raw) {
        // Exceptions are thrown as pointers, so the handler has to take ownership.
        IgcSmartPointerConst<IgcException> e = IgcAdopt(raw);
        ASSERT_NE(nullptr, dynamic_cast<IgcIoEx_OpenFailure const*>(e.get()));
        // The message names the directory, not the file name that was tried in it.
        EXPECT_STREQ("Failure in opening file /proc", e->what());
        EXPECT_NE(nullptr, dynamic_cast<IgcEx_System const*>(e->cause().get()));
    }
}

}  // namespace
