// Memory areas, the file table and the message file.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhTest.h"

using namespace dict;
using dicttest::EngineTest;

namespace {

using DhBase = EngineTest;

TEST(DhBaseNumbers, HynxWritesTwoOrThreeDigitsWithoutNul) {
  const struct {
    int n;
    const char* written;
  } cases[] = {{7, "07"}, {42, "42"}, {105, "105"}, {999, "999"}, {0, "00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    char name[] = "dhco????";
    EXPECT_EQ(DHHYNX(name + 4, c.n), 0);
    const std::string expect = std::string("dhco") + c.written + std::string("????").substr(std::strlen(c.written));
    EXPECT_EQ(std::string(name), expect);
  }
  char name[] = "xx";
  // Numbers of four digits and negative ones are refused before a byte is written, so the
  // two-character buffer is not overrun.
  EXPECT_EQ(DHHYNX(name, 1000), -1);
  EXPECT_EQ(DHHYNX(name, -1), -1);
  EXPECT_STREQ(name, "xx");
}

// Both digits must be hexadecimal and present. A short text ("0") or a blank as the second digit
// gives -1, which can't be confused with the values 0 to 255.
TEST(DhBaseNumbers, SscanReadsTwoHexDigits) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"7f", 127}, {"7F", 127}, {"g0", -1}, {"00", 0}, {"fF", 255}, {"0", -1}, {"1 ", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DHSSCAN(c.text, 2), c.value);
  }
}

TEST_F(DhBase, StreamLinesDropTheirEndsAndCutLongLines) {
  const std::string hundred(100, 'x');
  const struct {
    const char* name;
    std::string bytes;
    int size;
    std::vector<std::string> lines;  // then -1
  } cases[] = {
      {"last line without end", "abc\ndef", 80, {"abc", "def"}},
      {"100 characters read with size 80", hundred + "\nnext\n", 80, {hundred.substr(0, 79), "next"}},
      {"CR LF gives an empty line", "abc\r\ndef\r\n", 80, {"abc", "", "def", ""}},
      {"CR alone ends a line", "a\rb", 80, {"a", "b"}},
      {"empty file", "", 80, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("lines.txt", c.bytes);
    // DHFOPEN hands out stream entries, numbered from 50; DHOPEN's descriptor entries lie below
    // that. Line reading belongs to streams.
    const int h = DHFOPEN("T", "lines.txt", 2, 1);
    ASSERT_GE(h, 50);
    char buf[128];
    // The filler makes a missing NUL visible: without one, std::string(buf) would run on into the
    // "#" characters.
    std::memset(buf, '#', sizeof buf);
    for (const std::string& l : c.lines) {
      // The result is the length without the line end, so an empty line gives 0 and stays distinct
      // from -1 at the end of the file. With size 80, a line of 100 characters gives 79 and its
      // remainder is thrown away, so the next read starts at "next".
      ASSERT_EQ(DHREAD(h, buf, c.size), int32_t(l.size()));
      EXPECT_EQ(std::string(buf), l);
    }
    EXPECT_EQ(DHREAD(h, buf, c.size), -1);
    DHCLOSE(h);
  }
}

TEST_F(DhBase, PathsTakeThePrefixUnlessAbsolute) {
  Write("dt01.bin", "relative");
  // Closing the result of a failed open does no harm and reports success.
  EXPECT_EQ(DHCLOSE(-1), 0);
  const int h = DHOPEN("T", "dt01.bin", 3, 1);
  ASSERT_GE(h, 0);
  ASSERT_LT(h, 50);
  // exword keeps the full path of the last open, prefix included.
  EXPECT_EQ(std::string(exword), Path("dt01.bin"));
  char buf[16] = {};
  EXPECT_EQ(DHREAD(h, buf, 15), 8);
  EXPECT_STREQ(buf, "relative");
  DHCLOSE(h);

  // An absolute name is opened as it stands, whatever the prefix.
  std::strcpy(dhpath, "/nonexistent/");
  const int a = DHOPEN("T", Path("dt01.bin").c_str(), 3, 1);
  EXPECT_GE(a, 0);
  EXPECT_EQ(std::string(exword), Path("dt01.bin"));
  DHCLOSE(a);
  EXPECT_EQ(Messages(), "");
}

TEST_F(DhBase, NamesDifferingInCaseOpenTheSameFile) {
  Write("dtdflt.cfg", "x");
  const int h = DHFOPEN("T", "Dtdflt.cfg", 2, 1);
  EXPECT_GE(h, 50);
  DHCLOSE(h);
  // DHSTAT gives the size of the file, here one byte, or -1 when there is none.
  EXPECT_GE(DHSTAT(Path("DTDFLT.CFG").c_str()), 1);
  EXPECT_EQ(DHDELET("DtDflt.Cfg"), 0);
  EXPECT_EQ(DHSTAT(Path("dtdflt.cfg").c_str()), -1);
}

TEST_F(DhBase, PathsThatDoNotFitAreRefusedNotCut) {
  // 179 characters and the NUL fit; one more does not.
  std::string prefix = dir_ + "/";
  // The name is padded so that prefix and name together come to 179 characters, whatever the
  // length of the temporary folder's path.
  const std::string fits(179 - prefix.size(), 'f');
  Write(fits, "ok");
  const int h = DHOPEN("T", fits.c_str(), 3, 1);
  EXPECT_GE(h, 0);
  DHCLOSE(h);
  const std::string longer = fits + "g";
  // The longer file does exist, so the failures below come from the length of the path and not
  // from a missing file.
  Write(longer, "ok");
  EXPECT_EQ(DHOPEN("T", longer.c_str(), 3, 1), -1);
  EXPECT_EQ(DHFOPEN("T", longer.c_str(), 2, 1), -1);
  EXPECT_EQ(DHDELET(longer.c_str()), -1);
  EXPECT_EQ(DHOPREP(0, longer.c_str(), -1), -1);
  const std::string line = "T -Error( 0): Can't open file:    " + longer + " !\n";
  // Two messages for four refusals: the two opens report theirs, while DHDELET and DHOPREP fail
  // silently.
  EXPECT_EQ(Messages(), line + line);
  EXPECT_EQ(error, 1);
  // No entry was taken by the refusals.
  for (int e = 0; e < 100; ++e) EXPECT_EQ(filix[e], -1) << e;
}

TEST_F(DhBase, CreatedFilesAreTheOwnersToReadAndWrite) {
  // 0x29 creates a file for writing through a descriptor; 0xA4 further down does the same for a
  // stream.
  const int h = DHOPEN("T", "dt01tmp.001", 0x29, 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(DHWRITE(h, "abcdef", 6), 6);
  DHCLOSE(h);
  struct stat st;
  ASSERT_EQ(stat(Path("dt01tmp.001").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DHSTAT(Path("dt01tmp.001").c_str()), 6);

  const int s = DHFOPEN("T", "dt01exc.001", 0xA4, 1);
  ASSERT_GE(s, 50);
  EXPECT_EQ(DHWRITE(s, "word\n", 99), 5);  // a text: the length is not used
  DHCLOSE(s);
  EXPECT_EQ(Read("dt01exc.001"), "word\n");
}

// The returned position is masked to 15 bits, but the real one is not. 40000 comes back as 7232,
// yet the next read finds "bc" at offset 40000. The file has 40002 bytes, so one before its end is
// 40001, returned as 7233.
TEST_F(DhBase, SeekRewindsStreamsAndMasksDescriptorPositions) {
  Write("big.bin", std::string(40000, 'a') + "bc");
  const int h = DHOPEN("T", "big.bin", 3, 1);
  EXPECT_EQ(DHSETFP(h, 40000, 0), 40000 & 0x7FFF);
  char buf[4] = {};
  EXPECT_EQ(DHREAD(h, buf, 2), 2);
  EXPECT_STREQ(buf, "bc");
  EXPECT_EQ(DHSETFP(h, -1, 2), (40001) & 0x7FFF);
  EXPECT_EQ(DHSETFP(h, -100, 0), -1);
  DHCLOSE(h);

  Write("text.txt", "first\nsecond\n");
  const int s = DHFOPEN("T", "text.txt", 2, 1);
  char line[32];
  DHREAD(s, line, 32);
  DHREAD(s, line, 32);
  // On a stream the offset and origin are ignored: the call goes back to the start and returns 0.
  EXPECT_EQ(DHSETFP(s, 1234, 2), 0);
  DHREAD(s, line, 32);
  EXPECT_STREQ(line, "first");
  // DHCLOSAL returns how many entries it closed. The descriptor was closed above, so the stream
  // alone is left.
  EXPECT_EQ(DHCLOSAL(), 1);
  EXPECT_EQ(DHCLOSAL(), 0);
}

TEST_F(DhBase, The51stDescriptorOpenFindsNoFreeEntry) {
  Write("f", "x");
  // Entries are handed out from the lowest free number up, 0 to 49 for descriptors.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(DHOPEN("T", "f", 3, 1), i);
  EXPECT_EQ(DHOPEN("T", "f", 3, 1), -1);
  EXPECT_EQ(Messages(), "DHFOPEN -Error:  No free file index found ! Abort !\n");
  // Stream entries are a kind of their own.
  EXPECT_EQ(DHFOPEN("T", "f", 2, 1), 50);
  // Fifty descriptors and one stream.
  EXPECT_EQ(DHCLOSAL(), 51);
}

// The last argument chooses how a failure is handled: 1 writes the message and sets error, 2 does
// neither, and 0 acts like 1 here without ending the process. The result is -1 each time.
TEST_F(DhBase, MissingFilesFailWithTheirMessage) {
  EXPECT_EQ(DHOPEN("DHRCOF", "/d/x", 3, 1), -1);
  EXPECT_EQ(Messages(), "DHRCOF -Error( 0): Can't open file:    /d/x !\n");
  EXPECT_EQ(error, 1);
  error = 0;
  EXPECT_EQ(DHFOPEN("DHRCOF", "/d/x", 2, 2), -1);  // mode 2: silent
  EXPECT_EQ(error, 0);
  EXPECT_EQ(DHOPEN("DHRCOF", "/d/x", 3, 0), -1);  // mode 0 fails the call, the process goes on
  EXPECT_EQ(error, 1);
  EXPECT_EQ(filix[0], -1);
  // A folder is not a file.
  EXPECT_EQ(DHOPEN("T", dir_.c_str(), 3, 2), -1);
}

// A size of -1 asks for as much as can be had, going down from 39,500 bytes in steps of 500. Nine
// failures therefore leave 35,000, and twenty exhaust the ladder at 30,000.
TEST_F(DhBase, AllocationsAreExactOrLadderedDown) {
  EXPECT_EQ(DHMALL("T", 1234, 0), 0);
  char* first = ptr;
  // tbptr points at the last byte of the area, not one past it, hence the + 1.
  EXPECT_EQ(tbptr - ptr + 1, 1234);
  EXPECT_EQ(tmem, 1234);
  EXPECT_EQ(ramptr[0], first);

  // size 0 frees only a registered area.
  char local[8];
  ptr = local;
  EXPECT_EQ(DHMALL("T", 0, 0), 0);
  EXPECT_EQ(ramptr[0], first);
  ptr = first;
  EXPECT_EQ(DHMALL("T", 0, 0), 0);
  EXPECT_EQ(ramptr[0], NULP);

  test::FailAllocations(0, 9);
  EXPECT_EQ(DHMALL("T", -1, 0), 0);
  EXPECT_EQ(tbptr - ptr + 1, 35000);

  test::FailAllocations(0, 20);  // 39,500 down to 30,000
  EXPECT_EQ(DHMALL("DTBINH", -1, 1), -1);
  EXPECT_EQ(Messages(), "DTBINH -Error( 1): Unsufficient memory allocation.    !\n");
  EXPECT_EQ(error, 2);
  DHFREEAL();
  EXPECT_EQ(tmem, 0);
  EXPECT_EQ(ramsw, 0);
}

// The registry has 100 slots. The 101st area is still handed out, but DHFREEAL does not know it,
// so the test has to free it itself.
TEST_F(DhBase, AFullRegistryHandsOutUnregisteredAreas) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(DHMALL("T", 16, 0), 0);
  ASSERT_EQ(DHMALL("T", 16, 0), 0);
  char* unregistered = ptr;
  for (char* slot : ramptr) EXPECT_NE(slot, unregistered);
  DHFREEAL();
  ptr = unregistered;
  DHMALL("T", 0, 0);  // not registered: left alone
  std::free(unregistered);
}

// error starts at 77 to show which codes touch it. Code -1 leaves it alone and prints no number;
// codes 2, 3 and the unknown 12 reset it to 0; the others set a class of their own.
TEST_F(DhBase, MessagesAndErrorClasses) {
  const struct {
    int code;
    int32_t cls;
    const char* line;
  } cases[] = {
      {0, 1, "N -Error( 0): Can't open file:    t !\n"},
      {1, 2, "N -Error( 1): Unsufficient memory allocation.  t !\n"},
      {2, 0, "N -Error( 2): 'tabspac' defined too small.  t !\n"},
      {3, 0, "N -Error( 3): 'exdspac' defined too small.  t !\n"},
      {4, 3, "N -Error( 4): Checksum error in file:    t !\n"},
      {-1, 77, "N -Error:  t !\n"},
      {12, 0, "N -Error(12):   t !\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Write("dmessage", "");
    error = 77;
    EXPECT_EQ(DHERROR("N", "t", c.code, 1), 0);
    EXPECT_EQ(error, c.cls);
    EXPECT_EQ(Messages(), c.line);
  }
  Write("dmessage", "");
  error = 77;
  EXPECT_EQ(DHERROR("N", "t", 0, 2), 0);
  EXPECT_EQ(error, 77);
  EXPECT_EQ(Messages(), "");
  // Messages are appended.
  DHERROR("A", "1", -1, 0);
  DHERROR("B", "2", -1, 1);
  EXPECT_EQ(Messages(), "A -Error:  1 !\nB -Error:  2 !\n");
}

TEST_F(DhBase, AnUnwritableMessageFileKeepsTheClass) {
  // A folder under the name of the message file makes opening it fail. DHERROR then returns -1
  // before it changes error.
  ASSERT_EQ(mkdir(Path("dmessage").c_str(), 0700), 0);
  error = 5;
  EXPECT_EQ(DHERROR("N", "t", 0, 1), -1);
  EXPECT_EQ(error, 5);
}

}  // namespace
