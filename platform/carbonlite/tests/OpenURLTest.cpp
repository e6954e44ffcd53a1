/*
 * Checks what reaches the program that opens URLs, and which error the caller gets when an address
 * is refused or that program fails or is missing. A recording opener, made in a temporary
 * directory before the first open, writes each argument to a file, so the tests compare that file,
 * or its absence, with what was asked for. Compiled scripts and help book pages are followed to
 * the same opener, which shows the address they finally produce. The bundle helper for the help
 * books also serves the last test, on how Info values are typed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "RecordingOpener.h"
#include "TempDir.h"
#include "carbonlite/OpenURL.h"

namespace {

TEST(OpenURL, TheUrlReachesTheOpenerAsOneUnchangedArgument) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path());
  // Spaces, quotes, a semicolon, an ampersand and two command substitutions: if a shell parsed
  // this, the text would be split or changed, and touch would create the file pwned.
  const std::string url = "http://example.invalid/a b?q=\"x\";'y'&$(touch " + dir.path() + "/pwned)`id`";
  ASSERT_EQ(cl::OpenURL(url), 0);
  EXPECT_EQ(cltest::ReadBytes(record), url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  ASSERT_EQ(cl::OpenURL("FILE:///tmp/x"), 0);
  ASSERT_EQ(cl::OpenURL("https://example.invalid/"), 0);
  // The record grows by one line per opening, and the scheme is matched without regard to case.
  EXPECT_EQ(cltest::ReadBytes(record), url + "\nFILE:///tmp/x\nhttps://example.invalid/\n");
}

TEST(OpenURL, OtherSchemesAndOptionsAreRefusedWithoutStartingTheOpener) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path());
  for (const char* url : {"javascript:alert(1)", "ftp://example.invalid/", "-x", "", "http",
                          "mailto:a@b", "/etc/passwd"}) {
    EXPECT_EQ(cl::OpenURL(url), -50) << url;
  }
  EXPECT_EQ(cl::OpenURL(std::string("http://a\0b", 10)), -50);
  EXPECT_FALSE(std::filesystem::exists(record));
}

TEST(OpenURL, AFailingOpenerAnswersMinus36AndAMissingOneMinus43) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path(), 1);
  EXPECT_EQ(cl::OpenURL("http://example.invalid/"), -36);
  // The opener did run and got the address, so -36 reports its failing result and not a failure to
  // start it.
  EXPECT_EQ(cltest::ReadBytes(record), "http://example.invalid/\n");
  ::setenv("VF_URL_OPENER", (dir / "no-such-opener").c_str(), 1);
  EXPECT_EQ(cl::OpenURL("http://example.invalid/"), -43);
  ::setenv("VF_URL_OPENER", "vf-no-such-opener-on-path", 1);
  EXPECT_EQ(cl::OpenURL("http://example.invalid/"), -43);
}

}  // namespace

#include "carbonlite/MacMemory.h"
#include "carbonlite/OSA.h"

namespace {

std::string Text(const AEDesc& d) { return d.dataHandle ? std::string(*d.dataHandle, size_t(GetHandleSize(d.dataHandle))) : ""; }

// Compiles and runs the script in a component instance of its own and returns the first error, or
// -50 when no component opens. The error text is filled in just for errOSAScriptError.
OSErr RunScript(const std::string& script, std::string* error = nullptr) {
  ComponentInstance c = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
  if (!c) return -50;
  AEDesc text;
  AECreateDesc(typeChar, script.data(), Size(script.size()), &text);
  OSAID id = 0, result = 0;
  OSErr e = OSACompile(c, &text, kOSANullMode, &id);
  if (!e) e = OSAExecute(c, id, kOSANullScript, kOSANullMode, &result);
  // The message is asked of the instance that failed, so it must be read before CloseComponent.
  if (e == errOSAScriptError && error) {
    AEDesc d;
    EXPECT_EQ(OSAScriptError(c, kOSAErrorMessage, typeChar, &d), 0);
    *error = Text(d);
    AEDisposeDesc(&d);
  }
  AEDisposeDesc(&text);
  // The id is still 0 if compiling stored no script, and then there is nothing to dispose of.
  if (id) OSADispose(c, id);
  CloseComponent(c);
  return e;
}

TEST(OSA, TheOpenLocationScriptOpensItsAddressAndNothingElseCompiles) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path());
  EXPECT_EQ(RunScript("ignoring application responses\ropen location \"https://fonts.example/a b\"\rend ignoring"), 0);
  // Line feeds and a final line end are accepted as well as carriage returns.
  EXPECT_EQ(RunScript("ignoring application responses\nopen location \"http://x.example/\"\nend ignoring\n"), 0);
  EXPECT_EQ(cltest::ReadBytes(record), "https://fonts.example/a b\nhttp://x.example/\n");
  // Each script breaks the accepted form in one way: no enclosing block, another command, an
  // expression in place of a literal, a line after the end, and no text.
  for (const char* bad : {"open location \"http://x.example/\"",
                          "ignoring application responses\rdo shell script \"rm -rf /\"\rend ignoring",
                          "ignoring application responses\ropen location \"a\" & \"b\"\rend ignoring",
                          "ignoring application responses\ropen location \"http://x\"\rend ignoring\rbeep", ""}) {
    std::string error;
    EXPECT_EQ(RunScript(bad, &error), errOSAScriptError) << bad;
    EXPECT_FALSE(error.empty());
  }
  // The address is still only opened when the opener accepts its scheme.
  std::string error;
  EXPECT_EQ(RunScript("ignoring application responses\ropen location \"ftp://x.example/\"\rend ignoring", &error),
            errOSAScriptError);
  EXPECT_NE(error.find("ftp://x.example/"), std::string::npos);
  EXPECT_EQ(cltest::ReadBytes(record), "https://fonts.example/a b\nhttp://x.example/\n");
  // RunScript closes its instance on the failing paths too, so none stays open.
  EXPECT_EQ(cl::test::OpenComponents(), 0);
}

TEST(OSA, AnAbsentComponentOrAnotherKindIsNotOpened) {
  EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, FourCC("jscr")), nullptr);
  cl::test::SetScriptingComponent(false);
  EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype), nullptr);
  // The setting outlives this test, so it is turned on again for whatever runs next.
  cl::test::SetScriptingComponent(true);
  ComponentInstance c = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CloseComponent(c), 0);
}

}  // namespace

#include "carbonlite/AppleHelp.h"
#include "carbonlite/CoreFoundation.h"

namespace {

// A bundle at dir/<name>.app with the Info lines and these files under
// Contents/Resources; its file reference.
FSRef MakeBundle(const cltest::TempDir& dir, const std::string& name, const std::string& info,
                 std::initializer_list<const char*> files) {
  const std::string app = dir / (name + ".app");
  std::filesystem::create_directories(app + "/Contents/Resources");
  cltest::WriteBytes(app + "/Contents/Info.txt", info);
  for (const char* f : files) {
    const std::filesystem::path p = app + "/Contents/Resources/" + f;
    // A file name may hold a subfolder, as "sub/p.htm" does, which must exist before the write.
    std::filesystem::create_directories(p.parent_path());
    cltest::WriteBytes(p.string(), "<html></html>");
  }
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR(app.c_str()), kCFURLPOSIXPathStyle, true);
  FSRef ref{};
  EXPECT_TRUE(CFURLGetFSRef(url, &ref));
  CFRelease(url);
  return ref;
}

TEST(AppleHelp, APageOfARegisteredBookOpensAsAnEncodedFileUrl) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path());
  // The folder name holds characters a URL must encode: a bare # would start the fragment. The
  // file outside.htm really exists beside the book folder, so refusing "../outside.htm" below is
  // due to its place and not to its absence.
  FSRef ref = MakeBundle(dir, "A", "CFBundleHelpBookName = Book\nCFBundleHelpBookFolder = \"my 100% #pages\"\n",
                         {"my 100% #pages/start.htm", "my 100% #pages/sub/p.htm", "outside.htm"});
  ASSERT_EQ(AHRegisterHelpBook(&ref), 0);
  EXPECT_EQ(AHGotoPage(CFSTR("Book"), CFSTR("start.htm"), nullptr), 0);
  EXPECT_EQ(AHGotoPage(CFSTR("Book"), CFSTR("sub/p.htm"), CFSTR("part 2")), 0);
  // The path is made canonical because the expected URL has symbolic links resolved. A space
  // becomes %20, % becomes %25 and # becomes %23.
  const std::string base = "file://" + std::filesystem::canonical(dir.path()).string() +
                           "/A.app/Contents/Resources/my%20100%25%20%23pages/";
  EXPECT_EQ(cltest::ReadBytes(record), base + "start.htm\n" + base + "sub/p.htm#part%202\n");
  // The page stays inside the book; unknown books and pages are missing.
  for (const char* page : {"../outside.htm", "sub/../../outside.htm", "/etc/passwd", "none.htm", "sub", ""})
    EXPECT_EQ(AHGotoPage(CFSTR("Book"), CFSTR(page), nullptr), -43) << page;
  EXPECT_EQ(AHGotoPage(CFSTR("Other"), CFSTR("start.htm"), nullptr), -43);
  EXPECT_EQ(cltest::ReadBytes(record), base + "start.htm\n" + base + "sub/p.htm#part%202\n");
}

TEST(AppleHelp, ABundleWithoutItsBookFolderIsNotRegistered) {
  cltest::TempDir dir;
  FSRef none = MakeBundle(dir, "B", "CFBundleName = B\n", {"x.htm"});
  EXPECT_EQ(AHRegisterHelpBook(&none), -43);
  // This bundle names a book but gives no folder for it, while the one before has neither key.
  FSRef missing = MakeBundle(dir, "C", "CFBundleHelpBookName = Gone\n", {"x.htm"});
  EXPECT_EQ(AHRegisterHelpBook(&missing), -43);
  EXPECT_EQ(AHGotoPage(CFSTR("Gone"), CFSTR("x.htm"), nullptr), -43);
}

TEST(CoreFoundationInfo, DecimalIntegersAreNumbersAndEverythingElseStrings) {
  cltest::TempDir dir;
  MakeBundle(dir, "D", "A = 60\nB = \"60\"\nC = 6.0\nD = -7\nE = \"quoted text\"\nF = 12ab\n", {});
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR((dir / "D.app").c_str()), kCFURLPOSIXPathStyle, true);
  CFBundleRef b = CFBundleCreate(nullptr, url);
  ASSERT_NE(b, nullptr);
  struct Case {
    const char* key;
    bool number;
    const char* text;
  };
  // A value is a number when it is unquoted and a decimal integer to its end: 60 and -7 are, but
  // "60" in quotes, 6.0 and 12ab stay strings.
  for (const Case c : {Case{"A", true, ""}, Case{"B", false, "60"}, Case{"C", false, "6.0"}, Case{"D", true, ""},
                       Case{"E", false, "quoted text"}, Case{"F", false, "12ab"}}) {
    CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(b, CFSTR(c.key));
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_EQ(CFGetTypeID(v), c.number ? CFNumberGetTypeID() : CFStringGetTypeID()) << c.key;
    if (!c.number) {
      EXPECT_EQ(cl::StringText(static_cast<CFStringRef>(v)), c.text);
    }
  }
  // If the two type ids were equal, the comparisons above would prove nothing.
  EXPECT_NE(CFNumberGetTypeID(), CFStringGetTypeID());
  CFRelease(b);
  CFRelease(url);
}

}  // namespace
