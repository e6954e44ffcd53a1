// convgen's byte tables against the iconv program, run as a process of its
// own for each byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"

namespace {

class ConvGen : public testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "convgen-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // What `iconv -f from -t to` makes of one byte: the byte it writes, or the
  // byte itself when it fails or writes anything but one byte.
  int Oracle(const std::string& from, const std::string& to, int b) {
    std::string in = dir_ + "/in", out = dir_ + "/out";
    std::ofstream(in, std::ios::binary | std::ios::trunc).put(char(b));
    std::string cmd = "iconv -f " + from + " -t " + to + " < " + in + " > " + out + " 2>/dev/null";
    int status = std::system(cmd.c_str());
    std::string bytes = Read(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() == 1 ? int(uint8_t(bytes[0])) : b;
  }

  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // The table as the filters read it: a resource of the compiled tables.
  static std::vector<int> Table(int16_t id) {
    Handle h = Get1Resource(FourCC("CONV"), id);
    if (!h) return {};
    std::vector<int> t;
    for (Size i = 0; i < GetHandleSize(h); ++i) t.push_back(uint8_t((*h)[i]));
    ReleaseResource(h);
    return t;
  }

  std::string dir_;
};

TEST_F(ConvGen, AWindowsToMacRomanTableIsIconvsByteForByte) {
  ASSERT_GE(cl::OpenResFilePath(CONV_RSRC, fsRdPerm), 0) << CONV_RSRC;
  std::vector<int> plain = Table(20000), overridden = Table(20001);
  ASSERT_EQ(plain.size(), 256u);
  ASSERT_EQ(overridden.size(), 256u);
  int unmapped = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    int expected = Oracle("CP1252", "MACINTOSH", b);
    unmapped += expected == b && b >= 0x80;
    EXPECT_EQ(plain[size_t(b)], expected);
    // 81=20 a6=7C over two bytes iconv leaves alone, the rest as iconv has it
    if (b == 0x81 || b == 0xA6) {
      EXPECT_EQ(expected, b);
    }
    EXPECT_EQ(overridden[size_t(b)], b == 0x81 ? 0x20 : b == 0xA6 ? 0x7C : expected);
  }
  EXPECT_GT(unmapped, 0);  // CP1252's holes (81, 8D, ...) and what Mac Roman lacks stay
  EXPECT_EQ(plain[0xE9], 0x8E);  // é
}

// Bad arguments stop the tool with a message and leave no table.
TEST_F(ConvGen, BadArgumentsWriteNothing) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"NO-SUCH-CHARSET MACINTOSH CONV 1", "iconv cannot convert NO-SUCH-CHARSET to MACINTOSH"},
      {"CP1252 MACINTOSH CON 1", "the type must be four printable characters"},
      {"CP1252 MACINTOSH CONV 40000", "the id must be a 16-bit number"},
      {"CP1252 MACINTOSH CONV 1x", "the id must be a 16-bit number"},
      {"CP1252 MACINTOSH CONV 1 80=D", "an override is two hex bytes XX=YY: 80=D"},
      {"CP1252 MACINTOSH CONV 1 G0=00", "an override is two hex bytes XX=YY"},
      {"CP1252 MACINTOSH CONV 1 80", "an override is two hex bytes XX=YY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = dir_ + "/t.rtxt", err = dir_ + "/err";
    std::string cmd = std::string(CONVGEN) + " " + out + " " + c.args + " 2>" + err;
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Read(err).find(c.message), std::string::npos) << Read(err);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
