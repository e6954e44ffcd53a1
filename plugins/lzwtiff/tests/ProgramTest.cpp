// The vfhost program's picture verb: the decoded rows written raw and as an
// uncompressed TIFF, which tiffcmp finds equal to the "tiffcp -c none"
// copy; exit 2 with the failing code in words; a damaged file's claim
// costs no memory before its rows arrive; the file written replaces the old
// one only when complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "LzwtiffTestKit.h"
#include "ProgramKit.h"

extern char** environ;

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
               {"jpeg", ".tif failed: no plug-in decodes the picture's compression [39500]\n"},
               {"strips_past_end",
                ".tif failed: the picture is damaged: its header, directory or strips do not fit the file [39501]\n"},
               {"claims_909mb", ".tif failed: the compressed data is damaged, or the picture is one the decoder does not take [68]\n"}};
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

// A folder of the test's own, removed at its end.
struct Folder {
  std::string path = [] {
    std::string t = Out("folder-XXXXXX");
    return std::string(::mkdtemp(t.data()) ? t : "");
  }();
  ~Folder() { std::filesystem::remove_all(path); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(path)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
};

std::string Picture(const std::string& fixture, const std::string& option, const std::string& out,
                    const std::string& limits, int* status) {
  return RunCommand("(" + limits + vfhost::testkit::Vfhost() + " picture " + lzwtiff_test::Fixtures() + "/" + fixture +
                        ".tif " + option + " '" + out + "' --plugin lzwtiff)",
                    status);
}

// A failure before or while the new file is written leaves the old one
// byte for byte and nothing else in its folder: a damaged picture, a write
// cut off by the file size limit after its first kilobyte.
TEST(ProgramFailures, AFailedWriteLeavesTheOldFile) {
  const struct {
    const char* fixture;
    const char* limits;
    const char* message;
  } cases[] = {
      {"grey8_swapped_odd", "", "the compressed data is damaged"},
      {"rgb8", "ulimit -f 2; trap '' XFSZ; ", ": an input/output error [-36]\n"},
  };
  for (const auto& c : cases)
    for (const char* option : {"--tiff", "--raw"}) {
      SCOPED_TRACE(std::string(c.fixture) + " " + option);
      Folder folder;
      const std::string out = folder.path + "/out.tif";
      const std::string old = "the user's old picture";
      std::ofstream(out, std::ios::binary) << old;
      int status = -1;
      const std::string said = Picture(c.fixture, option, out, c.limits, &status);
      EXPECT_EQ(status, 2) << said;
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      const std::vector<uint8_t> now = lzwtiff_test::ReadFile(out);
      EXPECT_EQ(std::string(now.begin(), now.end()), old);
      EXPECT_EQ(folder.names(), std::vector<std::string>{"out.tif"});
    }
}

// A folder the program cannot write in, or that is not there, is named in
// words; /sys takes no new files even from root (where it is mounted
// read-only, the disk is write-protected).
TEST(ProgramFailures, AFolderThatTakesNoFileIsSaidInWords) {
  Folder folder, locked;
  ::chmod(locked.path.c_str(), 0555);
  const std::string unwritable = ::geteuid() == 0 ? "/sys" : locked.path;
  const struct {
    std::string out;
    std::vector<std::string> messages;  // any one of them
  } cases[] = {
      {unwritable + "/out.tif", {": no permission to write [-61]\n", ": the disk is write-protected [-44]\n"}},
      {folder.path + "/missing/out.tif", {": the folder does not exist [-120]\n"}},
      {folder.path, {": not a file [-1302]\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    int status = -1;
    const std::string said = Picture("rgb8", "--tiff", c.out, "", &status);
    EXPECT_EQ(status, 2) << said;
    EXPECT_TRUE(std::any_of(c.messages.begin(), c.messages.end(),
                            [&](const std::string& m) { return said == "vfhost: cannot write " + c.out + m; }))
        << said;
  }
  EXPECT_TRUE(folder.names().empty());
  ::chmod(locked.path.c_str(), 0755);
  EXPECT_TRUE(locked.names().empty());
}

// The new file takes the old one's permissions, and a link keeps pointing
// at the file it names, which now holds the picture.
TEST(ProgramWrites, ReplacesTheOldFileKeepingItsPermissionsAndLinks) {
  Folder folder;
  const std::string real = folder.path + "/real.tif", link = folder.path + "/link.tif";
  std::ofstream(real, std::ios::binary) << "old";
  ::chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real.tif", link);
  int status = -1;
  const std::string said = Picture("rgb8", "--tiff", link, "", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(RunCommand("tiffcmp " + real + " " + lzwtiff_test::Fixtures() + "/none_rgb8.tif", &status), "");
  EXPECT_EQ(status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.tif", "real.tif"}));
}

// 274 bytes that claim 909 MB of pixels: the import fails at its first row
// without taking the memory the tags claim.
TEST(ProgramFailures, AClaimTheFileCannotBackTakesNoMemory) {
  const std::string in = lzwtiff_test::Fixtures() + "/claims_909mb.tif", raw = Out("claim.raw");
  ASSERT_EQ(std::filesystem::file_size(in), 274u);
  std::vector<std::string> args = {VFHOST_PROGRAM, "picture", in, "--raw", raw, "--plugin", "lzwtiff"};
  std::vector<char*> argv, env;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string state = "XDG_STATE_HOME=" + vfhost::testkit::StateFolder();
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0) env.push_back(*e);
  env.push_back(state.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  struct rusage use {};
  ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_LT(use.ru_maxrss, 400 * 1024) << "peak kilobytes";
  EXPECT_FALSE(std::filesystem::exists(raw));
}

}  // namespace
