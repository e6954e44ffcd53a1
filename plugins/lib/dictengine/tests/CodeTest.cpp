// Code files, letter case and the exception search.
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"

using namespace dict;
using dicttest::Block;
using dicttest::Catalogue;
using dicttest::CodeImage;
using dicttest::EngineTest;
using dicttest::LatinCode;

namespace {

// Writes a code file built in memory under the name that DHRCOF forms from hynr, so a test can
// alter one detail of the image and look at the tables that result.
class DhCode : public EngineTest {
 protected:
  int ReadCode(const CodeImage& image) {
    Write("dhco01", image.Text());
    hynr = 1;
    return DHRCOF();
  }
  // ctab reads as a C string of letter pairs, lower case first ("aAbB..."), with "=" in front when
  // the seven-bit rule is on.
  std::string Case() const { return reinterpret_cast<const char*>(ctab); }
};

// One line too few or too many fails the whole read. The checks behind the loop run after the
// 17-line file was refused, and the classes must still be in acod then.
TEST_F(DhCode, ExactlySixteenTableLines) {
  for (int lines : {15, 16, 17}) {
    SCOPED_TRACE(lines);
    CodeImage image = LatinCode();
    image.lines = lines;
    EXPECT_EQ(ReadCode(image), lines == 16 ? 0 : -1);
  }
  EXPECT_EQ(acod[uint8_t('a')], 1);
  EXPECT_EQ(acod[uint8_t('\r')], 45);
  // Index 256 lies behind the 256 byte values and holds an end mark of its own.
  EXPECT_EQ(acod[256], 255);
}

TEST_F(DhCode, MissingCodeFile) {
  // The number goes into the name in two digits, so 7 asks for dhco07.
  hynr = 7;
  EXPECT_EQ(DHRCOF(), -1);
  EXPECT_EQ(Messages(), "DHRCOF -Error( 0): Can't open file:    dhco07 !\n");
  // The spelling frame's code files are named dtco??.
  dhco[1] = 't';
  Write("dtco07", LatinCode().Text());
  EXPECT_EQ(DHRCOF(), 0);
}

// The first line that begins with "-" decides, and later ones can't change it: "-  x" turns the
// rule on although "----" follows, and "- x-" leaves it off. With no such line the rule is off.
// The rule shows as "=" before the pairs.
TEST_F(DhCode, TheFirstDashLineChoosesTheSevenBitRule) {
  std::string pairs;
  // In ASCII a capital lies 32 below its small letter: 'a' is 97 and 'A' is 65.
  for (char c = 'a'; c <= 'z'; ++c) pairs += std::string{c, char(c - 32)};
  const struct {
    std::vector<std::string> dashes;
    std::string table;
  } cases[] = {
      {{"----"}, pairs},
      {{"-   7-bit"}, "=" + pairs},
      {{"-"}, "=" + pairs},
      {{}, pairs},
      {{"- x-", "----"}, pairs},
      {{"-  x", "----"}, "=" + pairs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table.substr(0, 3));
    CodeImage image = LatinCode();
    // The image's own dash line has to go, or the case without any would not be tested.
    image.dash.clear();
    std::string text;
    for (const std::string& d : c.dashes) text += d + "\n";
    Write("dhco01", text + image.Text());
    hynr = 1;
    ASSERT_EQ(DHRCOF(), 0);
    EXPECT_EQ(Case(), c.table);
  }
}

// Strings lie 25 bytes apart, each with its quote, up to 23 characters and a NUL. There are four
// places; strings past the fourth overwrite the last one, so the sixth, cut from 30 to 23
// characters, is found at 75.
TEST_F(DhCode, StringsAndBadGroups) {
  CodeImage image = LatinCode();
  image.strings = {"one", "two", "three", "four", "five", std::string(30, 's')};
  // Classes end at 96, so 97 is a bad group. 'o' is 0x6F, the last byte of its line of 16; the
  // classes before it, such as 14 for 'n', stay, but the pairs of 'a' to 'o' are lost.
  image.cls[uint8_t('o')] = 97;  // ends its line; the line's pairs go
  ASSERT_EQ(ReadCode(image), 0);
  const char* f = reinterpret_cast<const char*>(ftab);
  EXPECT_STREQ(f, "'one");
  EXPECT_STREQ(f + 25, "'two");
  EXPECT_STREQ(f + 50, "'three");
  EXPECT_EQ(std::string(f + 75), "'" + std::string(23, 's'));
  EXPECT_EQ(Case().find('a'), std::string::npos);
  EXPECT_EQ(acod[uint8_t('n')], 14);
}

TEST_F(DhCode, OverlongLinesAreCutAtTheRead) {
  std::string text = LatinCode().Text();
  // A comment behind the 80 characters of every table line.
  std::string out;
  size_t at = 0, row = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl - at);
    // A table line is 16 groups of five characters, hence 80. The count of rows makes sure that
    // all sixteen were lengthened and no other line was.
    if (line.size() == 80) line += std::string(40, 'c'), ++row;
    out += line + "\n";
    at = nl + 1;
  }
  ASSERT_EQ(row, 16u);
  Write("dhco01", out);
  hynr = 1;
  EXPECT_EQ(DHRCOF(), 0);
  EXPECT_EQ(acod[uint8_t('z')], 26);
}

// The result of DTCAPS is a set of bits for what the word held before the change: 1 for small
// letters, 2 for capitals, 4 for anything else. "A-b" therefore gives 7, and the empty word 0.
// Kind 0 leaves the word alone, 1 makes it small, 2 makes it capital, and 3 swaps the case of each
// letter.
TEST_F(DhCode, LetterCase) {
  CodeImage image = LatinCode();
  // Two bytes of one letter share a class, but the pair is entered at the small one alone, which
  // points to its capital.
  image.cls[0x8A] = 27;  // ä, Ä
  image.cls[0x80] = 27;
  image.upper[0x8A] = 0x80;
  image.cls[uint8_t('1')] = 31;
  ASSERT_EQ(ReadCode(image), 0);
  const struct {
    const char* word;
    int kind;
    int bits;
    const char* after;
  } cases[] = {
      {"ABC1", 0, 6, "ABC1"}, {"abc", 0, 1, "abc"},       {"aBc", 0, 3, "aBc"},
      {"aBc", 1, 3, "abc"},   {"aBc", 2, 3, "ABC"},       {"aBc", 3, 3, "AbC"},
      {"\x8A" "b", 2, 1, "\x80" "B"}, {"A-b", 1, 7, "a-b"}, {"", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    char w[16];
    std::strcpy(w, c.word);
    EXPECT_EQ(DTCAPS(w, c.kind), c.bits);
    EXPECT_STREQ(w, c.after);
  }
  char w[] = "abc";
  // DTCAPIT raises the first letter and leaves the others.
  DTCAPIT(w);
  EXPECT_STREQ(w, "Abc");
  char u[] = "a~b1";
  // Letters are raised in both words; the result is 1 for the word that also holds "~" and "1",
  // and 0 for the one made of letters.
  EXPECT_EQ(DHCUPP(u), 1);
  EXPECT_STREQ(u, "A~B1");
  char v[] = "\x8A" "b";
  EXPECT_EQ(DHCUPP(v), 0);
  EXPECT_STREQ(v, "\x80" "B");
}

TEST_F(DhCode, SevenBitRule) {
  CodeImage image = LatinCode();
  image.dash = "-";
  // Without pairs in the table, any change of case has to come from the rule itself.
  std::memset(image.upper, 0, sizeof image.upper);
  ASSERT_EQ(ReadCode(image), 0);
  // Under the rule "[" and "]" count as capitals of "{" and "}", 32 apart like the letters. "~"
  // has no partner: it stays as it is and accounts for the bit 4.
  char w[] = "[a]~";
  EXPECT_EQ(DTCAPS(w, 3), 1 | 2 | 4);
  EXPECT_STREQ(w, "{A}~");
}

// DHACOD puts the byte into w1 and its class into ac, and its second argument says how far to move
// first. wrdx counts the bytes taken, so after "a" it is 1, and a step of 0 leaves it there.
// Stepping onto the NUL gives 2.
TEST_F(DhCode, ScannerStep) {
  ASSERT_EQ(ReadCode(LatinCode()), 0);
  const unsigned char text[] = "a.";
  alc = 1;
  wrdx = 0;
  EXPECT_EQ(DHACOD(text, 1), 0);
  EXPECT_EQ(w1, 'a');
  EXPECT_EQ(ac, 1);
  EXPECT_EQ(DHACOD(text, 0), 0);  // the same byte again
  EXPECT_EQ(wrdx, 1);
  EXPECT_EQ(DHACOD(text, 1), 0);
  EXPECT_EQ(ac, xpnkt);
  EXPECT_EQ(DHACOD(text, 1), 2);
}

// One exception file in memory: its catalogue and its open text file.
class DhExceptions : public DhCode {
 protected:
  void SetUp() override {
    DhCode::SetUp();
    // The code file comes first, because the search compares words by the classes it loads.
    ASSERT_EQ(ReadCode(LatinCode()), 0);
    // Seven bytes take in the NUL of the pattern.
    std::memcpy(standexf, "dtex??", 7);  // the spelling engine's search
    // Blocks of the text file are read into this buffer, so it must outlive each search.
    filadr = buffer_;
    filadl = sizeof buffer_;
  }
  // Adds file j with its entries (text) and blocks.
  void AddFile(int j, const std::string& text, const std::vector<Block>& blocks) {
    // The catalogue is stored in the fixture because catadr and catend point into it. The entries
    // begin behind six bytes, and catend is one past the last.
    cats_[j] = Catalogue(blocks);
    const std::string name = "ex" + std::to_string(j) + ".txt";
    Write(name, text);
    filstt[j] = DHOPEN("T", name.c_str(), 3, 1);
    ASSERT_GE(filstt[j], 0);
    auto* c = reinterpret_cast<unsigned char*>(cats_[j].data());
    catadr[j] = c + 6;
    catend[j] = c + cats_[j].size();
    // -9 ends the list of files. Files must be added in rising order, since adding file 0 after
    // file 1 would wipe out the latter.
    filstt[j + 1] = -9;
  }
  int Search(const std::string& word) {
    // The whole array is cleared because bytes behind the word's NUL are read as a cut ending; see
    // the last case of MarkerHandling.
    std::memset(drz, 0, sizeof drz);
    std::strcpy(drz, word.c_str());
    tpa = int(word.size());
    eow = tpa;
    b1 = 1;
    return DHEXS();
  }
  // Blocks: "ca" at 0, "do" at 9, "pr" at 20; the text ends in one more CR.
  void AddSample(int j) {
    AddFile(j, "cab.\rcat\rdog\rdogma*\rpre*\rpro/pra/.\r\r", {{0, "ca"}, {9, "do"}, {20, "pr"}});
  }
  std::string cats_[NFIL];
  unsigned char buffer_[5000];
};

// The results tell the kind of hit: 2 for a plain entry, 3 for one with a final ".", 7 for one
// with an alternative, 9 for a prefix entry with "*", and 0 for none. "cab" fails because the
// entry holds its point, and "dogm" because it is shorter than the prefix "dogma".
TEST_F(DhExceptions, EntriesAndPrefixes) {
  AddSample(0);
  const struct {
    const char* word;
    int result;
  } cases[] = {
      {"cat", 2},      {"cats", 0}, {"ca", 0},       {"cab.", 3},   {"cab", 0},
      {"dogma", 9},    {"dogmatic", 9}, {"dog", 2},  {"dogm", 0},   {"pre", 9},
      {"prefix", 9},   {"pro", 7},  {"prod", 0},     {"zebra", 0},  {"c", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Search(c.word), c.result);
  }
  EXPECT_EQ(Search("pro"), 7);
  EXPECT_STREQ(tiz, "pra/");
  EXPECT_EQ(Search("dogmatic"), 9);
  // The block begins at 9, and "dog" with its CR takes four bytes.
  EXPECT_EQ(rexad, 13);  // where "dogma*" starts
}

TEST_F(DhExceptions, AWordBeforeEveryBlockReadsNone) {
  AddSample(0);
  test::blockReads = 0;
  // The word sorts before the first key "ca", so the catalogue alone settles it.
  EXPECT_EQ(Search("aardvark"), 0);
  EXPECT_EQ(test::blockReads, 0);
  EXPECT_EQ(Search("cat"), 2);
  EXPECT_EQ(test::blockReads, 1);
}

// Words of one block read it once; a block of a file that was written, or
// closed and opened again with other contents, is read afresh.
TEST_F(DhExceptions, TheLastBlockIsKeptUntilItsFileChanges) {
  AddSample(0);
  test::blockReads = 0;
  EXPECT_EQ(Search("cat"), 2);
  EXPECT_EQ(Search("cab."), 3);
  EXPECT_EQ(Search("cax"), 0);
  EXPECT_EQ(test::blockReads, 1);
  EXPECT_EQ(Search("dog"), 2);
  EXPECT_EQ(Search("cat"), 2);
  // One block is kept at a time: "dog" displaces the first block, and "cat" has to read it again.
  EXPECT_EQ(test::blockReads, 3);

  // Written through the layer: "cat" becomes "cax" in place.
  DHCLOSE(filstt[0]);
  filstt[0] = DHOPEN("T", "ex0.txt", 0x08, 1);
  ASSERT_GE(filstt[0], 0);
  // This search brings the block into memory, so the write below has something stale to
  // invalidate.
  EXPECT_EQ(Search("cat"), 2);
  // "cab." and its CR take bytes 0 to 4, so the "t" of "cat" is at 7.
  ASSERT_EQ(DHSETFP(filstt[0], 7, 0), 7);
  ASSERT_EQ(DHWRITE(filstt[0], "x", 1), 1);
  EXPECT_EQ(Search("cat"), 0);
  EXPECT_EQ(Search("cax"), 2);

  // Changed on disk while closed; the entry number is the same again.
  const int h = filstt[0];
  DHCLOSE(h);
  Write("ex0.txt", "cab.\rcaw\rdog\rdogma*\rpre*\rpro/pra/.\r\r");
  filstt[0] = DHOPEN("T", "ex0.txt", 3, 1);
  // The entry number and the offset are the same as before, so neither can be what tells the
  // search to read afresh.
  ASSERT_EQ(filstt[0], h);
  EXPECT_EQ(Search("cax"), 0);
  EXPECT_EQ(Search("caw"), 2);

  // Another file in the same entry, with its block at the same offset.
  DHCLOSE(h);
  Write("other.txt", "cab.\rcav\r\r");
  filstt[0] = DHOPEN("T", "other.txt", 3, 1);
  ASSERT_EQ(filstt[0], h);
  EXPECT_EQ(Search("caw"), 0);
  EXPECT_EQ(Search("cav"), 2);
}

TEST_F(DhExceptions, ModesChooseTheFiles) {
  AddFile(0, "cat\r\r", {{0, "ca"}});
  AddFile(1, "dog\r\r", {{0, "do"}});
  const struct {
    const char* mode;
    int cat, dog;
  } cases[] = {{"#", 2, 0}, {"++", 2, 2}, {"=+", 0, 2}, {"=", 0, 0}, {"+", 2, 0}};
  // Each character of exfile stands for the file at its place. "+" and "#" let it be searched,
  // while "=" and a blank leave it out, so "+" reaches file 0 but not file 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::memset(exfile, ' ', 4);
    std::memcpy(exfile, c.mode, std::strlen(c.mode));
    test::blockReads = 0;
    EXPECT_EQ(Search("cat"), c.cat);
    // "cat" lies before file 1's blocks: in mode "=" no block is read at all.
    if (exfile[0] == '=') {
      EXPECT_EQ(test::blockReads, 0);
    }
    EXPECT_EQ(Search("dog"), c.dog);
  }
  // A skipped file is passed over.
  std::memcpy(exfile, "++", 2);
  // -1 marks one file that is not open, unlike -9, which would end the list before file 1.
  filstt[0] = -1;
  EXPECT_EQ(Search("cat"), 0);
  EXPECT_EQ(Search("dog"), 2);
}

// Ten entries of four bytes, "mab" to "mak", fill the first block. With the small limit, "maf" at
// bytes 16 to 19 is still read, and "mag" at 20 is cut off.
TEST_F(DhExceptions, ABlockLongerThanExdspacIsReadCut) {
  std::string text;
  for (char c = 'b'; c <= 'k'; ++c) text += std::string("ma") + c + "\r";
  ASSERT_EQ(text.size(), 40u);
  AddFile(0, text + "zz\r\r", {{0, "ma"}, {40, "zz"}});
  exdspac = 30;
  EXPECT_EQ(Search("maf"), 2);  // within the first 20 bytes
  EXPECT_EQ(Messages(), "DHEXCFH -Error( 3): 'exdspac' defined too small.   !\n");
  EXPECT_EQ(Search("mag"), 0);
  exdspac = 5000;
  // With the limit raised the word is found, so the block cut earlier is not used again.
  EXPECT_EQ(Search("mag"), 2);
  EXPECT_EQ(Search("zz"), 2);
}

TEST_F(DhExceptions, HyphenationUpperCasesAndWantsFourLetters) {
  AddFile(0, "AB\rHAUS\r\r", {{0, "AB"}, {3, "HA"}});
  std::memcpy(standexf, "dhex??", 7);
  // The word is changed to capitals in drz itself, and "ab" finds nothing although "AB" is an
  // entry, being shorter than four letters.
  EXPECT_EQ(Search("haus"), 2);
  EXPECT_STREQ(drz, "HAUS");
  EXPECT_EQ(Search("ab"), 0);
}

TEST_F(DhExceptions, MarkerHandling) {
  const struct {
    const char* entry;
    const char* word;
    int result;
    const char* after;
    const char* alternative;
  } cases[] = {
      {"abc", "abc", 0, "abc", ""},
      {"abc*", "abc", 1, "abc*", ""},
      {"abc#", "abc", 1, "abc#", ""},
      {"abc.", "abc", 0, "abc.", ""},  // a final "." counts only after "/"
      {"abc/abd#", "abc", 2, "abc#", "abd/"},  // the main form keeps its marker
      {"abc/abd*", "abc", 2, "abc*", "abd/"},
      {"abc/abd/.", "abc.", 3, "abc*", "abd/"},
      {"abc/abd#", "abcd", 0, "abc#", ""},  // lengths differ: no alternative
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    char e[32];
    std::strcpy(e, c.entry);
    int length = int(std::strlen(e));
    // REFPROP edits the entry in place. What is left in e is the main form with its marker, while
    // an alternative goes to tiz with "/" behind it. A "." after the last "/" turns into "*" on
    // the main form.
    EXPECT_EQ(REFPROP(c.word, int(std::strlen(c.word)), e, &length), c.result);
    EXPECT_STREQ(e, c.after);
    EXPECT_STREQ(tiz, c.alternative);
  }
  // A cut ending kept behind the word goes onto an alternative ending like it.
  std::memset(drz, 0, sizeof drz);
  std::strcpy(drz, "haus");
  // "haus" ends with its NUL at 4, so the cut ending starts at 5. "hous" ends like "haus" and is
  // given the same "es".
  std::strcpy(drz + 5, "es");
  char e[] = "haus/hous#";
  int length = int(std::strlen(e));
  EXPECT_EQ(REFPROP(drz, 4, e, &length), 2);
  EXPECT_STREQ(tiz, "houses/");
}

}  // namespace
