// The vfhost program's picture verb: the decoded rows written raw and as an
// uncompressed TIFF, which tiffcmp finds equal to the "tiffcp -c none"
// copy; exit 2 with the failing code.
#include <gtest/gtest.h>

#include <filesystem>

#include "LzwtiffTestKit.h"
#include "ProgramKit.h"

namespace {

using lzwtiff_test::RunCommand;

std::string Out(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lzwtiff-" + std::to_string(::getpid()) + "-" + name)).string();
}

class Program : public testing::TestWithParam<std::string> {};

TEST_P(Program, WritesTheDecodedPicture) {
  const std::string in = lzwtiff_test::Fixtures() + "/" + GetParam() + ".tif";
  const std::string none = lzwtiff_test::Fixtures() + "/none_" + GetParam() + ".tif";
  const std::string tiff = Out("out.tif"), raw = Out("out.raw"), oracle = Out("none.raw");
  int status = -1;
  std::string out = RunCommand(vfhost::testkit::Vfhost() + " picture " + in + " --tiff " + tiff + " --plugin lzwtiff", &status);
  ASSERT_EQ(status, 0) << out;
  out = RunCommand("tiffcmp " + tiff + " " + none, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "") << "tiffcmp: " << out;
  out = RunCommand(vfhost::testkit::Vfhost() + " picture " + in + " --raw " + raw + " --plugin lzwtiff", &status);
  ASSERT_EQ(status, 0) << out;
  out = RunCommand(vfhost::testkit::Vfhost() + " picture " + none + " --raw " + oracle + " --plugin lzwtiff", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(lzwtiff_test::ReadFile(raw), lzwtiff_test::ReadFile(oracle));
  for (const std::string& f : {tiff, raw, oracle}) std::filesystem::remove(f);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Program, testing::ValuesIn(lzwtiff_test::kFixtures));

TEST(ProgramFailures, ExitsTwoWithTheFailingCode) {
  const struct {
    const char* file;
    const char* code;
  } cases[] = {{"grey8_swapped_odd", ".tif failed: the compressed data is damaged, or the picture is one the decoder does not take [68]\n"},
               {"jpeg", ".tif failed: no plug-in decodes the picture's compression [39500]\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    int status = -1;
    const std::string raw = Out("fail.raw");
    const std::string out = RunCommand(vfhost::testkit::Vfhost() + " picture " + lzwtiff_test::Fixtures() + "/" + c.file +
                                    ".tif --raw " + raw + " --plugin lzwtiff",
                                &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find(c.code), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(raw));
  }
  int status = -1;
  RunCommand(vfhost::testkit::Vfhost() + " picture x.tif --plugin lzwtiff", &status);
  EXPECT_EQ(status, 1) << "neither --raw nor --tiff: a usage error";
}

}  // namespace
