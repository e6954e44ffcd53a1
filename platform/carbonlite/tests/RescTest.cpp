/*
 * Runs the resc program as a child process on small sources written to temporary folders, then
 * checks what it leaves behind. Good sources are checked by decoding the output, by comparing it
 * with an image built byte by byte, and by reading it through the resource calls. Bad sources must
 * give exit status 1, a message with file and line, and no output file. The last test runs nothing
 * itself: it opens a resource file that must already exist at FIXTURE_RSRC.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "TempDir.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {

using cltest::ReadBytes;
using cltest::TempDir;
using cltest::WriteBytes;

// Runs resc; answers its exit status and puts what it printed in `out`.
int Resc(const std::string& args, std::string& out) {
  // Error output is joined to normal output so that callers can search the messages in `out`. The
  // shell splits args, so a path in it must hold no blanks.
  std::string cmd = std::string(RESC) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  out.clear();
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // A child that did not exit normally, for instance one ended by a signal, gives -1, which
  // matches neither 0 nor 1 in the tests.
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Resc, EveryFieldLaysOutItsBytes) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  WriteBytes(dir / "bin/blob.bin", "\x01\x02\x03");
  WriteBytes(dir / "inc.rtxt", "resource 'STR#' -5 { strlist \"x\" \"\" \"yz\" }  # included\n");
  WriteBytes(dir / "all.rtxt",
             "include \"inc.rtxt\"\n"
             "# every field\n"
             "resource 'TEST' 128 \"All\" purgeable preload {\n"
             "  u8 255 i8 -1 u16 0x1234 i16 -2 u32 4294967295 i32 -2147483648\n"
             "  fixed 1.5 fixed -0.25 ostype 'VkT\\0'\n"
             "  pstr \"Caf\xC3\xA9\" pstr8 \"ab\" pstr<4> \"\" cstr \"a\\tb\\r\\n\"\n"
             "  ustr \"\xC3\xA9\xE2\x82\xAC\" strlist \"x\" \"\\\"\"\n"
             "  rect 1 2 3 -4 rgb 65535 0 32768 hex \"0A 0b\" zero 2 align 4\n"
             "  file \"${BIN}/blob.bin\" cstr \"\\x80\\\\\"\n"
             "}\n");
  std::string out;
  // The / operator binds tighter than +, so each dir / name is a complete path before the pieces
  // are joined.
  ASSERT_EQ(Resc("--bin " + dir / "bin" + " -o " + dir / "out.rsrc " + dir / "all.rtxt", out), 0) << out;
  std::vector<cl::rsrc::Item> items;
  ASSERT_TRUE(cl::rsrc::Decode(ReadBytes(dir / "out.rsrc"), items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, FourCC("STR#"));
  EXPECT_EQ(items[0].id, -5);
  // A two-byte count of 3, then each string behind its length byte: 2 + 2 + 1 + 3 = 8 bytes. The
  // empty string still takes its length byte.
  EXPECT_EQ(items[0].data, std::string("\0\x03\x01x\0\x02yz", 8));
  const cl::rsrc::Item& t = items[1];
  EXPECT_EQ(t.type, FourCC("TEST"));
  EXPECT_EQ(t.name, "All");
  EXPECT_EQ(t.attributes, cl::rsrc::kPurgeable | cl::rsrc::kPreload);
  // Numbers are stored high byte first, and the pieces follow the order of the source. A fixed is
  // the value times 65536: 1.5 gives 0x00018000 and -0.25 gives 0xFFFFC000. A pstr8 fills eight
  // bytes in all, here length 2, "ab" and five zeros.
  std::string want = std::string("\xFF\xFF\x12\x34\xFF\xFE\xFF\xFF\xFF\xFF\x80\0\0\0", 14) +
                     std::string("\0\x01\x80\0\xFF\xFF\xC0\0VkT\0", 12) +
                     "\x04" "Caf\x8E" + std::string("\x02" "ab\0\0\0\0\0", 8) +
                     std::string("\0\0\0\0", 4) + std::string("a\tb\r\n\0", 6) +
                     std::string("\0\x02\0\xE9\x20\xAC", 6) + std::string("\0\x02\x01x\x01\"", 6) +
                     std::string("\0\x01\0\x02\0\x03\xFF\xFC\xFF\xFF\0\0\x80\0\x0A\x0B\0\0", 18);
  // The fields so far take 79 bytes, so align 4 adds one zero. The outer remainder keeps the
  // padding at 0 when the size is already a multiple of four.
  want.append((4 - want.size() % 4) % 4, '\0');
  want += std::string("\x01\x02\x03\x80\\\0", 6);
  EXPECT_EQ(t.data, want);
  std::string deps;
  ASSERT_EQ(Resc("--bin " + dir / "bin" + " --depfile " + dir / "d -o " + dir / "out.rsrc " +
                     dir / "all.rtxt",
                 deps),
            0);
  std::string d = ReadBytes(dir / "d");
  // The dependency file must name both the included source and the binary pulled in by a file
  // field.
  EXPECT_NE(d.find("inc.rtxt"), std::string::npos) << d;
  EXPECT_NE(d.find("blob.bin"), std::string::npos) << d;
}

// Writes the low `bytes` bytes of v, highest first: Be(128, 2) gives 00 80.
std::string Be(uint32_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// The whole file, assembled here from the format: header, entries sorted by
// (type, id), names, then data, each resource's data at an even offset.
TEST(Resc, AFileEqualsTheImageAssembledByHand) {
  TempDir dir;
  WriteBytes(dir / "s.rtxt",
             "resource 'TEXT' 1 { hex \"010203\" }\n"
             "resource 'STR#' 128 \"Names\" purgeable { strlist \"a\" \"bc\" }\n");
  std::string out;
  ASSERT_EQ(Resc("-o " + dir / "s.rsrc " + dir / "s.rtxt", out), 0) << out;
  const std::string strs = std::string("\0\x02\x01" "a\x02" "bc", 7);
  const std::string names = "\x05Names";
  // A 20-byte header and two 20-byte entries put the names at 60; the six bytes of "\x05Names" put
  // the data at 66.
  const uint32_t namesAt = 20 + 2 * 20, dataAt = namesAt + uint32_t(names.size());
  std::string want = "CLRS" + Be(1, 2) + Be(0, 2) + Be(2, 4) + Be(namesAt, 4) + Be(dataAt, 4);
  want += "STR#" + Be(128, 2) + Be(0x20, 2) + Be(0, 4) + Be(0, 4) + Be(7, 4);
  // 0xFFFFFFFF marks a resource without a name. The data offset counts from the data area: the
  // first resource takes 7 bytes, rounded up to 8, hence the single zero between the two in the
  // image.
  want += "TEXT" + Be(1, 2) + Be(0, 2) + Be(0xFFFFFFFF, 4) + Be(8, 4) + Be(3, 4);
  want += names + strs + std::string(1, '\0') + "\x01\x02\x03";
  EXPECT_EQ(ReadBytes(dir / "s.rsrc"), want);

  ASSERT_GT(cl::OpenResFilePath(dir / "s.rsrc", fsRdPerm), 0);
  struct Row {
    int16_t index;
    std::string text;
  } rows[] = {{0, ""}, {1, "a"}, {2, "bc"}, {3, ""}};
  for (const Row& r : rows) {
    Str255 t;
    GetIndString(t, 128, r.index);
    EXPECT_EQ(cl::PView(t), r.text) << r.index;
  }
}

TEST(Resc, BadSourcesStopWithFileAndLine) {
  struct Row {
    const char* source;
    const char* message;
  } rows[] = {
      {"resource 'TEST' 1 {\n pstr \"\xC4\x80\" }", "s.rtxt:2: character U+0100 is not in Mac Roman"},
      {"# nothing\nbogus 1", "s.rtxt:2: unknown keyword 'bogus'"},
      {"resource 'TEST' 1 { u8 1 }\nresource 'TEST' 1 { }", "s.rtxt:2: duplicate resource 'TEST' 1"},
      {"resource 'TEST' 1 { u8 256 }", "s.rtxt:1: value 256 out of range"},
      {"resource 'TEST' 1 { frob 1 }", "s.rtxt:1: unknown keyword 'frob'"},
      {"resource 'TEST' 1 sticky { }", "s.rtxt:1: unknown keyword 'sticky'"},
      {"resource 'TES' 1 { }", "s.rtxt:1: a type has four characters"},
      {"resource 'TEST' 1 {\n pstr4 \"abcd\" }", "s.rtxt:2: text longer than 3 bytes"},
      {"resource 'TEST' 1 { hex \"ABC\" }", "s.rtxt:1: odd number of hex digits"},
      {"resource 'TEST' 1 { u8 1\n", "s.rtxt:2: missing '}'"},
      {"resource 'TEST' 1 { cstr \"a\\q\" }", "s.rtxt:1: unknown escape \\q"},
      {"resource 'TEST' 1 { cstr \"open }", "s.rtxt:1: unterminated text"},
      {"resource 'TEST' 99999 { }", "s.rtxt:1: value 99999 out of range"},
      {"\n\ninclude \"nope.rtxt\"", "s.rtxt:3: cannot read"},
      {"include \"s.rtxt\"", "s.rtxt:1: include cycle"},
      {"resource 'TEST' 1 { file \"nope.bin\" }", "s.rtxt:1: cannot read"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    // A fresh folder for each row keeps an earlier row's output from affecting the check that no
    // file was written.
    TempDir dir;
    WriteBytes(dir / "s.rtxt", r.source);
    std::string out;
    EXPECT_EQ(Resc("-o " + dir / "out.rsrc " + dir / "s.rtxt", out), 1);
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.rsrc"));
  }
}

TEST(Resc, TheBuildCompilesResourceSources) {
  int16_t f = cl::OpenResFilePath(FIXTURE_RSRC, fsRdPerm);
  ASSERT_GT(f, 0) << ResError();
  Str255 s;
  GetIndString(s, 128, 3);
  EXPECT_EQ(cl::PView(s), "Caf\x8E");
  Handle v = Get1Resource(FourCC("vers"), 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(GetResAttrs(v), resLocked);
  // The short version string sits at offset 6 and takes bytes 6 to 9. The long string's length is
  // therefore at 10 and its text starts at 11, which makes byte 16 its sixth character.
  EXPECT_EQ(std::string(*v + 6, 4), "\x03" "1.2");
  EXPECT_EQ(uint8_t((*v)[10]), 12);
  EXPECT_EQ(uint8_t((*v)[16]), 0xA9);  // \xA9 is the Mac Roman byte itself
}

}  // namespace
