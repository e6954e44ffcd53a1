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
