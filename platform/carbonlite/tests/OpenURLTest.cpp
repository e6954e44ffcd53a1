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
  const std::string url = "http://example.invalid/a b?q=\"x\";'y'&$(touch " + dir.path() + "/pwned)`id`";
  ASSERT_EQ(cl::OpenURL(url), 0);
  EXPECT_EQ(cltest::ReadBytes(record), url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  ASSERT_EQ(cl::OpenURL("FILE:///tmp/x"), 0);
  ASSERT_EQ(cl::OpenURL("https://example.invalid/"), 0);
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

OSErr RunScript(const std::string& script, std::string* error = nullptr) {
  ComponentInstance c = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
  if (!c) return -50;
  AEDesc text;
  AECreateDesc(typeChar, script.data(), Size(script.size()), &text);
  OSAID id = 0, result = 0;
  OSErr e = OSACompile(c, &text, kOSANullMode, &id);
  if (!e) e = OSAExecute(c, id, kOSANullScript, kOSANullMode, &result);
  if (e == errOSAScriptError && error) {
    AEDesc d;
    EXPECT_EQ(OSAScriptError(c, kOSAErrorMessage, typeChar, &d), 0);
    *error = Text(d);
    AEDisposeDesc(&d);
  }
  AEDisposeDesc(&text);
  if (id) OSADispose(c, id);
  CloseComponent(c);
  return e;
}

TEST(OSA, TheOpenLocationScriptOpensItsAddressAndNothingElseCompiles) {
  cltest::TempDir dir;
  const std::string record = cltest::MakeRecordingOpener(dir.path());
  EXPECT_EQ(RunScript("ignoring application responses\ropen location \"https://fonts.example/a b\"\rend ignoring"), 0);
  EXPECT_EQ(RunScript("ignoring application responses\nopen location \"http://x.example/\"\nend ignoring\n"), 0);
  EXPECT_EQ(cltest::ReadBytes(record), "https://fonts.example/a b\nhttp://x.example/\n");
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
  EXPECT_EQ(cl::test::OpenComponents(), 0);
}

TEST(OSA, AnAbsentComponentOrAnotherKindIsNotOpened) {
  EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, FourCC("jscr")), nullptr);
  cl::test::SetScriptingComponent(false);
  EXPECT_EQ(OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype), nullptr);
  cl::test::SetScriptingComponent(true);
  ComponentInstance c = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CloseComponent(c), 0);
}

}  // namespace
