// dictc against images assembled here from the files' layouts, and the
// engine reading what dictc wrote at build time.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"

using namespace dict;
using dicttest::Be32;
using dicttest::Block;
using dicttest::Catalogue;
using dicttest::EngineTest;
using dicttest::WithTrailer;

namespace {

// Runs the real dictc program on small sources and compares its output byte for byte, or lets the
// engine load it. Relative file names work because sources, results and err.txt share the test's
// folder.
class Dictc : public EngineTest {
 protected:
  // Runs dictc in the working folder; its exit status, error output in err_.
  int Run(const std::string& args) {
    const std::string cmd = std::string(DICTC) + " " + args + " 2> err.txt";
    const int status = std::system(cmd.c_str());
    err_ = Read("err.txt");
    // A dictc that is killed by a signal gives -1, so a crash can't pass for the exit status 1 of
    // a refused source.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Data(const std::string& name) const {
    std::FILE* f = std::fopen((std::string(DICT_TEST_DATA) + "/" + name).c_str(), "rb");
    std::string s;
    // A missing file reads as empty, which then fails the comparison in the test.
    if (!f) return s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
    std::fclose(f);
    return s;
  }
  std::string err_;
};

// The test language's code file: dictc's comment line, the "-" line without
// the 7-bit rule, its string and 16 lines of "PPCC " groups.
std::string ExpectedCode() {
  uint8_t cls[256], upper[256] = {};
  // Bytes that the source does not mention have class 31 and no capital.
  std::memset(cls, 31, sizeof cls);
  cls[0] = 0;
  cls[0x0A] = 0;
  cls[0x0D] = 45;
  cls[uint8_t(' ')] = 32;
  cls[uint8_t('\'')] = 34;
  cls[uint8_t('*')] = 35;
  cls[uint8_t('-')] = 36;
  cls[uint8_t('.')] = 40;
  for (int i = 0; i < 26; ++i) {
    // Both cases share one class, 1 to 26. The capital is entered at the small letter alone, so
    // 'a' gives the group "4101 " and 'A' gives "0001 ".
    cls[uint8_t('A' + i)] = cls[uint8_t('a' + i)] = uint8_t(i + 1);
    upper[uint8_t('a' + i)] = uint8_t('A' + i);
  }
  cls[0x80] = cls[0x8A] = 27;  // Ä, ä in Mac Roman
  upper[0x8A] = 0x80;
  std::string out = "* code file written by dictc\n----\n'Test strings\n";
  char g[8];
  for (int c = 0; c < 256; ++c) {
    std::snprintf(g, sizeof g, "%02X%02X ", upper[c], cls[c]);
    out += g;
    // 256 groups, 16 to a line, make the 16 lines that the engine insists on.
    if (c % 16 == 15) out += "\n";
  }
  return out;
}

// Four bytes, with the table number third.
std::string Marker(int t) { return std::string("\x0E\x0E", 2) + char(t) + "\x0E"; }

std::string ExpectedTables() {
  // 33 rows of five bytes, one row for each second unit. The first unit picks the byte in the row
  // and, from the high end, the bit in that byte.
  std::string matrix(165, '\0');
  matrix[0 / 8 + 5 * 1] = char(0x80);   // a (unit 0) before b (unit 1)
  matrix[32 / 8 + 5 * 0] = char(0x80);  // a group of class + (unit 32) before a
  // Table 0: "V-s" class -1 (01), "n" class 0 (10); pref: "ab-c" class +1
  // (11), "äC" class 0.
  return WithTrailer(Marker(0) + "\x60\x13\x8E\xFF" + Marker(34) + "\xC1\x22\x03\x9B\x1F\xFF" + Marker(40) +
                     matrix);
}

TEST_F(Dictc, BuildTimeFilesEqualTheirLayouts) {
  EXPECT_EQ(Data("dhco01"), ExpectedCode());
  EXPECT_EQ(Data("dhta01"), ExpectedTables());
  EXPECT_EQ(Data("dhex01.txt"), "BAUM\rHAUS\rHAUSTOR\rMAUS\rMAUSE*\r\r");
  // All the entries fit into one block, so the catalogue holds a single key, that of the first
  // word.
  EXPECT_EQ(Data("dhex01.cat"), Catalogue({{0, "BA"}}));
  EXPECT_EQ(Data("dhdflt.cfg").substr(0, 1), "#");
}

TEST_F(Dictc, TheEngineLoadsTheBuildTimeFiles) {
  // The prefix points at the folder of the build's output, so DMFRAM loads those files and not
  // ones written by the test.
  std::snprintf(dhpath, sizeof dhpath, "%s/", DICT_TEST_DATA);
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(ns, 3);
  EXPECT_EQ(acod[0x8A], 27);
  // The first head byte of pref and the matrix bit for "a" before "b", as ExpectedTables lays them
  // out.
  EXPECT_EQ(tad[pref][0], 0xC1);
  EXPECT_EQ(tad[dhmax1][5], 0x80);
  const struct {
    const char* word;
    int result;
  } cases[] = {{"haus", 2}, {"Haustor", 2}, {"mausefalle", 9}, {"maus", 2}, {"baumhaus", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    std::memset(drz, 0, sizeof drz);
    std::strcpy(drz, c.word);
    eow = tpa = int(std::strlen(c.word));
    b1 = 1;
    EXPECT_EQ(DHEXS(), c.result);
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(Dictc, CodeFilesFromSmallSources) {
  // A range gives its class to each byte in it, and a third field names the capital. 96 is the
  // highest class allowed.
  Write("c.src", "letter-rule on\nstring a\n0x41..0x5A 3\nb 2 B\n0xFF 96\n");
  ASSERT_EQ(Run("code c.src out"), 0) << err_;
  std::string expect = "* code file written by dictc\n-   7-bit letter rule\n'a\n";
  char g[8];
  for (int c = 0; c < 256; ++c) {
    const int cls = c == 0 ? 0 : (c >= 0x41 && c <= 0x5A) ? 3 : c == 'b' ? 2 : c == 0xFF ? 96 : 31;
    std::snprintf(g, sizeof g, "%02X%02X ", c == 'b' ? 'B' : 0, cls);
    expect += g;
    if (c % 16 == 15) expect += "\n";
  }
  EXPECT_EQ(Read("out"), expect);
  // The engine reads it: the 7-bit rule, then the pair (b, B).
  Write("dhco05", Read("out"));
  hynr = 5;
  ASSERT_EQ(DHRCOF(), 0);
  // "b" is the sole byte with a capital, so one pair follows the mark of the rule.
  EXPECT_STREQ(reinterpret_cast<char*>(ctab), "=bB");
  EXPECT_EQ(acod[0xFF], 96);
}

// Each source breaks one rule, and the message must name the line at fault and not the end of the
// file. "ba" before "ab" is unsorted because head code 2 comes before 1. "C- +" is refused since
// 0xC0 + 0x20 + 31 is 0xFF, the byte that ends a table.
TEST_F(Dictc, BadSourcesStopTheBuild) {
  const std::string code = "0x0D 45\na 1 A\nb 2 B\n";
  const struct {
    const char* kind;
    std::string source;
    std::string message;
  } cases[] = {
      {"code", "a 1\nfrobnicate 3\n", "s.src:2: unknown keyword: frobnicate"},
      {"code", "b 1\na 1\n", "s.src:2: unsorted entry"},
      {"code", "a 1\na 2\n", "s.src:2: duplicate entry"},
      {"code", "a 97\n", "s.src:1: a class is a number from 0 to 96"},
      {"code", "\xD0\xB6 1\n", "s.src:1: a character that Mac Roman lacks (or bad UTF-8)"},
      {"code", "string 123456789012345678901234\n", "s.src:1: a string has 1 to 23 characters"},
      {"table", "table 95\n", "s.src:1: a table number is at most 89"},
      {"table", "table pref\nba +\nab +\n", "s.src:3: unsorted entry: entries go up by their head letter's code"},
      {"table", "table pref\nab +\nab +\n", "s.src:3: duplicate entry"},
      {"table", "table pref\nax +\n", "s.src:2: not a letter of the code file: x"},
      {"table", "table pref\nC- +\n", "s.src:2: \"C-\" cannot begin an entry of class +"},
      {"table", "tabel pref\n", "s.src:1: unknown keyword: tabel"},
      {"table", "table pref\ntable pref\n", "s.src:2: duplicate entry: table 34"},
      {"exceptions", "b\na\n", "s.src:2: unsorted entry: a"},
      {"exceptions", "a\na\n", "s.src:2: duplicate entry: a"},
  };
  // Tables and exceptions need a good code file beside the faulty source. It knows "a" and "b"
  // alone, which is why "x" is no letter.
  Write("code.src", code);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Write("s.src", c.source);
    const std::string args = std::string(c.kind) == "code" ? "code s.src out" : std::string(c.kind) + " code.src s.src out";
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(err_, c.message + "\n");
  }
}

// A dictionary in its own bytes: words mapped through the replacement
// table, words Mac Roman lacks left out only when asked.
TEST_F(Dictc, DictionaryThroughAReplacementTable) {
  Write("w.src", "a\n\xC3\xA4\n\xD0\xB6\n");  // a, ä, and a Cyrillic letter
  // The first line starts with a blank and is skipped as a heading; two blanks between the bytes
  // are allowed.
  Write("r.txt", " Mac Roman to CP850\n8A  84\n");
  // Without --omit-foreign the third word stops the run instead of being lost unnoticed.
  EXPECT_EQ(Run("dictionary --replace r.txt w.src out"), 1);
  EXPECT_EQ(err_, "w.src:3: a character that Mac Roman lacks (or bad UTF-8)\n");
  ASSERT_EQ(Run("dictionary --replace r.txt --omit-foreign w.src out"), 0) << err_;
  const std::string bytes = Read("out");
  // ä is 0x8A in Mac Roman and must appear as 0x84, with none of the old bytes left.
  EXPECT_NE(bytes.find('\x84'), std::string::npos);
  EXPECT_EQ(bytes.find('\x8A'), std::string::npos);
  // Both pairs are well formed, but 80 is below 8A, so the second line fails.
  Write("r.txt", "8A 84\n80 8E\n");
  EXPECT_EQ(Run("dictionary --replace r.txt --omit-foreign w.src out"), 1);
  EXPECT_EQ(err_, "r.txt:2: unsorted entry\n");
}

TEST_F(Dictc, SizeLimitsStopTheBuild) {
  Write("code.src", "0x0D 45\na 1\nb 2\n");
  std::string big = "table pref\n";
  std::string word;
  // Entry i takes i + 2 bytes, which makes 495 for the thirty: far above 100, but within the
  // default limit of the second run. The letters "b" in growing number keep the entries distinct
  // under one head letter.
  for (int i = 0; i < 30; ++i) big += std::string(1, 'a') + std::string(size_t(i + 1), 'b') + " +\n";
  Write("t.src", big);
  EXPECT_EQ(Run("--tabspac 100 table code.src t.src out"), 1);
  EXPECT_EQ(err_, "t.src:1: the table file is larger than tabspac (100)\n");
  EXPECT_EQ(Run("table code.src t.src out"), 0) << err_;

  std::string words;
  for (char a = 'a'; a <= 'b'; ++a)
    for (char b = 'a'; b <= 'b'; ++b) words += std::string{a, b} + "\n";
  Write("w.src", words);
  // With its CR each word takes three bytes, so two keys (6 bytes) don't fit into 5 and each gets
  // a block of its own. The catalogue outgrows its limit at the fourth.
  EXPECT_EQ(Run("--excspac 20 --exdspac 5 exceptions code.src w.src out"), 1);
  EXPECT_EQ(err_, "w.src:4: the catalogue is larger than excspac (20)\n");
  EXPECT_EQ(Run("--exdspac 3 exceptions code.src w.src out"), 1);
  EXPECT_EQ(err_, "w.src:1: the entries beginning \"aa\" are larger than exdspac (3)\n");
}

// Past 65,536 bytes the catalogue's high part wraps modulo 256; the engine
// counts the wraps and still finds every word.
TEST_F(Dictc, CataloguesCountTheHighPartModulo256) {
  std::string code = "0x0D 45\n";
  for (char c = 'a'; c <= 'z'; ++c) code += std::string(1, c) + " " + std::to_string(c - 'a' + 1) + "\n";
  Write("code.src", code);
  // 26 × 26 keys of 100 bytes: one block of 200 bytes for every two keys.
  std::string words, text;
  std::vector<Block> blocks;
  int n = 0;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b, ++n) {
      std::string group;
      // Two letters for the key, seven more and a CR make ten bytes, so ten words give a group of
      // 100.
      for (char c = 'a'; c < 'a' + 10; ++c) group += std::string{a, b} + std::string(7, c) + "\r";
      // Every second key opens a block: under the limit of 250 two groups fit and a third does
      // not.
      if (n % 2 == 0) blocks.push_back({uint32_t(text.size()), std::string{a, b}});
      text += group;
      for (size_t at = 0; at < group.size(); at += 10) words += group.substr(at, 9) + "\n";  // without the CR
    }
  }
  // 676 keys of 100 bytes come to 67,600, so the offsets do pass the limit. The last block, for
  // "zy" and "zz", begins at 67,400.
  ASSERT_GT(text.size(), 65536u);
  Write("w.src", words);
  ASSERT_EQ(Run("--exdspac 250 --excspac 2000 exceptions code.src w.src dtex01"), 0) << err_;
  // One more CR ends the text file.
  EXPECT_EQ(Read("dtex01.txt"), text + "\r");
  EXPECT_EQ(Read("dtex01.cat"), Catalogue(blocks));

  ASSERT_EQ(Run("code code.src dhco01"), 0);
  // DMFRAM needs a table file too; one table without entries will do.
  Write("dhta01", WithTrailer(Marker(0) + "\xFF"));
  // The engine's block limit has to match the one the file was compiled with, so that no block is
  // cut.
  Write("dhdflt.cfg", "DH00 exdspac=250;\n");
  std::memcpy(standexf, "dtex??", 7);  // words of two letters and more
  ASSERT_EQ(DMFRAM(1, 1), 0);
  // The first block, one near the middle and both keys of the last block, which lies behind the
  // wrap.
  for (const char* w : {"aajjjjjjj", "mmaaaaaaa", "zzjjjjjjj", "zyeeeeeee"}) {
    SCOPED_TRACE(w);
    std::memset(drz, 0, sizeof drz);
    std::strcpy(drz, w);
    eow = tpa = 9;
    b1 = 1;
    EXPECT_EQ(DHEXS(), 2);
  }
  // This differs from the last word of the file in its final letter. It has the same nine letters,
  // so the lengths set in the loop still hold.
  std::strcpy(drz, "zzjjjjjjk");
  EXPECT_EQ(DHEXS(), 0);
  EXPECT_EQ(Messages(), "");
}

}  // namespace
