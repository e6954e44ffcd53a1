// Word preparation, exceptions, the analyses and the grading, through
// DHYPH on the shipped data or on small tables compiled for the test.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "HyphFixture.h"
#include "dictengine/DhTest.h"
#include "hyphde/DhHyph.h"

namespace hyphtest {
namespace {

using namespace dict;
using V = std::vector<int>;

class Grading : public HyphTest {};

TEST_F(Grading, WordPreparationCases) {
  UseShipped();
  struct Case {
    std::string word;
    int language;
    V positions;
  } cases[] = {
      {"ab-cd", 40, {3}},                      // after a hyphen, both parts short
      {"Silben\x1Ftrennung", 40, {6}},         // only at the discretionary hyphen
      {"lachen'waschen", 1, {2, 9}},           // two segments
      {"a-bcd", 40, {}},                       // fewer than vs letters before it
      {"Ufer", 40, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Positions(c.word, c.language), c.positions) << c.word;
}

TEST_F(Grading, LongSegmentIsAnalysedUpToIts177thLetter) {
  UseShipped();
  std::string word;
  while (word.size() < 200) word += "lachen";
  word.resize(200);
  const V p = Positions(word, 40);
  ASSERT_FALSE(p.empty());
  EXPECT_LE(p.back(), 177);
  EXPECT_GE(p.back(), 170);
}

TEST_F(Grading, NoDriverAndMissingTables) {
  EXPECT_EQ(Run("Wort", 2), -3);
  Compile(40, "matrix dhmax1\n");
  const std::string table = Path("dhta40");
  const std::string kept = Path("dhta40.kept");
  ASSERT_EQ(std::rename(table.c_str(), kept.c_str()), 0);
  EXPECT_EQ(Run("lachen", 40), -1);
  EXPECT_EQ(hynr, 0);
  ASSERT_EQ(std::rename(kept.c_str(), table.c_str()), 0);
  EXPECT_EQ(Run("lachen", 40), 0);
}

TEST_F(Grading, Language22KeepsThreeLettersAfterEveryBreak) {
  UseShipped();
  for (const char* w : {"happiness", "understanding", "butter", "winter"}) {
    const V p = Positions(w, 22);
    for (int x : p) EXPECT_GE(int(std::strlen(w)) - x, 3) << w;
  }
  EXPECT_GE(ns, 3);
}

TEST_F(Grading, LineEndChoice) {
  UseShipped();
  struct Case {
    const char* word;
    int language, eolAt, had, hqu;
  } cases[] = {
      {"Silbentrennung", 40, 14, 10, 0},  // the last break before the line end
      {"Silbentrennung", 40, 10, 6, 0},   // a plain break at eol is removed
      {"Silbentrennung", 40, 5, 3, 0},    // breaks beyond eol are removed
      {"Silbentrennung", 40, 3, 0, 0},
      {"ab-cdef", 40, 3, 3, 1},           // at eol only after a hyphen
      {"Schiffahrt", 1, 6, 0, 0},         // doubled letter with x + 2 >= eol
      {"Schiffahrt", 1, 7, 5, 1},
  };
  for (const Case& c : cases) {
    word_ = c.word;
    afc = 0;
    alc = int(word_.size()) - 1;
    eol = c.eolAt;
    ASSERT_EQ(DHYPH(reinterpret_cast<const unsigned char*>(word_.data()), c.language), 0);
    EXPECT_EQ(had, c.had) << c.word << " " << c.eolAt;
    if (c.hqu) {
      EXPECT_EQ(hqu, c.hqu) << c.word;
    }
    if (c.had == 0) {
      EXPECT_EQ(radr[0], 0);
    }
  }
}

TEST_F(Grading, CkBreakOnlyInTheOlderRules) {
  // Without a ck group c and k are split by the consonant rule in both
  // languages; only language 1 turns the gap into the c-k break.
  Compile(1, "matrix dhmax1\nmatrix dhmax2\n");
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n");
  EXPECT_EQ(Breaks("Backe", 1), (std::vector<Break>{{3, 3, 'k'}}));
  EXPECT_EQ(Breaks("Backe", 40), (std::vector<Break>{{3, 0, 0}}));
}

TEST_F(Grading, DoubledConsonantBeforeADokoGroup) {
  const std::string tables = "matrix dhmax1\nmatrix dhmax2\ntable doko\n  rha 0\n";
  Compile(1, tables);
  Compile(40, tables);
  EXPECT_EQ(Breaks("Stoffahrt", 1), (std::vector<Break>{{4, 1, 'f'}}));
  EXPECT_EQ(Breaks("Stoffahrt", 40), (std::vector<Break>{{4, 0, 0}}));
}

TEST_F(Grading, ChAndSchStayTogetherInLanguage1) {
  Compile(1, "matrix dhmax1\nmatrix dhmax2\n");
  EXPECT_EQ(Positions("lachen", 1), (V{2}));
  EXPECT_EQ(Positions("waschen", 1), (V{2}));
  EXPECT_EQ(Positions("Menschen", 1), (V{3}));
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n");
  EXPECT_EQ(Positions("lachen", 40), (V{3}));  // no such rule in language 40
}

// A joint letter after a stem joins the first part when the part before
// the stem is a prefix (s) or the syllable before it ends a first part
// (n, r); without those tables, or with more than four letters missing
// after it, it stays.
TEST_F(Grading, JointLetterJoinsTheFirstPart) {
  const std::string base = "matrix dhmax1\nmatrix dhmax2\n";
  const struct {
    std::string tables, word;
    V breaks;
  } cases[] = {
      {base + "table b\n  e-tr 0\n", "Betriebsanleitung", {2, 7, 10, 13}},
      {base + "table b\n  e-tr 0\ntable pref\n  eb 0\n", "Betriebsanleitung", {2, 8, 10, 13}},
      {base + "table b\n  e-tr 0\ntable pref\n  eb 0\n", "Betriebsart", {2, 7}},
      {base, "Sonnenaufgang", {3, 5, 9}},
      {base + "table suffe\n  eC 0\n", "Sonnenaufgang", {3, 6, 9}},
      {base + "table suffe\n  eC +\n", "Sonnenaufgang", {3, 5, 9}},
  };
  for (const auto& c : cases) {
    Compile(40, c.tables);
    dict::test::Reset();
    dict::hytest::Reset();
    std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
    EXPECT_EQ(Positions(c.word, 40), c.breaks) << c.tables << c.word;
  }
}

TEST_F(Grading, ConsonantOnlySyllableLosesItsBreak) {
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n");
  EXPECT_EQ(Positions("Angst", 40), (V{}));
  EXPECT_EQ(Positions("Ampel", 40), (V{2}));
  EXPECT_EQ(Positions("Tinte", 40), (V{3}));
}

// A syllable of one vowel between two vowel groups keeps its breaks only in
// languages 11 and 22.
TEST_F(Grading, OneVowelSyllableKeptIn11And22Only) {
  const std::string tables = "matrix dhmax1\nmatrix dhmax2\ntable trvo\n  a-o 0\n  e-a 0\n  i-o 0\n  o-a 0\n";
  const struct {
    int language;
    const char* code;
    V breaks;
  } cases[] = {
      {11, "dhco11.src", {2, 4, 5, 7, 9}},
      {14, "dhco14.src", {2, 4, 7, 9}},
      {40, "dhco01.src", {2, 4, 7, 9}},
      {22, "dhco22.src", {2, 4, 5, 7}},  // last: its ns of 3 stays without a configuration
  };
  for (const auto& c : cases) {
    Compile(c.language, tables, "", "", c.code);
    EXPECT_EQ(Positions("radioactive", c.language), c.breaks) << c.language;
  }
}

TEST_F(Grading, ExceptionEntries) {
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n",
          "BAUM-HAUS\nKA3TZE\nSIL-BEN\nWAS)SER-KOCHER\n");
  // A whole-word entry fixes the breaks; a digit fixes the grade.
  EXPECT_EQ(Positions("Baumhaus", 40), (V{4}));
  Run("Katze", 40);
  EXPECT_EQ(radr[4], (3 << 8) | kExceptionBit | 0x20);
  // A prefix entry with 3 or fewer letters after it resolves the segment ...
  EXPECT_EQ(Positions("Silbenart", 40), (V{3}));
  // ... one with more is not used.
  EXPECT_EQ(Positions("Silbentrennung", 40), (V{3, 7, 10}));
  // A closing bracket after the word: the word alone and longer words.
  EXPECT_EQ(Positions("Wasserkocher", 40), (V{6}));
  EXPECT_EQ(Positions("Was", 40), (V{}));
}

// An entry ending in the rest-of-word mark fixes its breaks and leaves the
// rest, however long, to the rules.
TEST_F(Grading, ExceptionEntryLeavesTheRestToTheRules) {
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n", "BE-OB-ACH-*\n");
  EXPECT_EQ(Positions("beobachtungen", 40), (V{2, 4, 7, 10}));
  EXPECT_EQ(Positions("beobach", 40), (V{2, 4}));
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n", "BE-OB-ACH\n");
  dict::test::Reset();
  dict::hytest::Reset();
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
  // 6 letters after it: not used, the rules' own breaks stand.
  EXPECT_EQ(Positions("beobachtungen", 40), (V{3, 7, 10}));
}

TEST_F(Grading, PlainExceptionBreakKeepsItsBit) {
  Compile(40, "matrix dhmax1\nmatrix dhmax2\n", "KAT-ZE\n");
  Run("Katze", 40);
  const int32_t w = radr[2 * 3];
  EXPECT_TRUE(w & kExceptionBit);
  EXPECT_GT((w >> 8) & 0xF, 0);
}

TEST_F(Grading, DoubledLetterBreakRightAfterAnotherIsRefused) {
  Compile(40, "matrix dhmax1\n");
  ASSERT_EQ(Run("xxxx", 40), 0);
  eow = 6;
  for (int i = 1; i <= 6; ++i) hb[i] = 11;
  hb[2] = 0xC0 | 11;
  b1 = 1;
  garb = 7;
  EXPECT_EQ(SETHYP(3, 0xC0, 1), -1);
  EXPECT_EQ(b1, 7);
  EXPECT_EQ(hb[3], 11);
  b1 = 1;
  EXPECT_EQ(SETHYP(4, 0xC0, 1), 0);
  EXPECT_EQ(hb[4], 0xC0 | 11);
}

}  // namespace
}  // namespace hyphtest

namespace hyphtest {
namespace {

using namespace dict;

// Segment grading on segments whose break flags the test sets: (gap, flags)
// in, (gap, grade, kind) out.
class SegmentGrading : public HyphTest {};

TEST_F(SegmentGrading, RulesAsATable) {
  UseShipped();
  struct Case {
    const char* word;
    int language;
    std::vector<std::pair<int, int>> flags;
    std::vector<std::tuple<int, int, int>> grades;  // every gap with a grade
  } cases[] = {
      // g: consonant pairs graded by the run lengths around them
      {"Silbentrennung", 40, {{3, 0x80}, {6, 0x80}, {10, 0x80}}, {{3, 4, 0}, {6, 2, 0}, {10, 4, 0}}},
      // e: consonant before a vowel (1), held at 2 at the third letter
      {"Tomatensaft", 40, {{3, 0x80}}, {{3, 2, 0}}},
      // b: the second special kind, raised near the end before an e
      {"abcdef", 40, {{3, 0xA0}}, {{3, 4, 4}}},
      // c: the doubled-letter break moves one letter back
      {"Schiffahrt", 40, {{6, 0xC0}}, {{5, 1, 2}}},
      // d: c before k in language 1 only
      {"Zucker", 1, {{3, 0x80}}, {{3, 4, 6}}},
      {"Zucker", 40, {{3, 0x80}}, {{3, 4, 0}}},
      // 2: breaks before vs letters or leaving fewer than ns are dropped
      {"abcdef", 40, {{1, 0x80}, {5, 0x80}}, {}},
      // a previous graded gap takes the next one's grade away
      {"Tomatensaft", 40, {{3, 0x80}, {4, 0x80}}, {{3, 2, 0}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run("xxxx", c.language), 0);
    word_ = c.word;
    afc = 0;
    alc = int(word_.size()) - 1;
    eol = int(word_.size());
    std::memset(hb, 0, sizeof hb);
    std::memset(radr, 0, sizeof radr);
    eow = int(word_.size());
    cap0 = 1;
    cap = 1 + 2 * eow;
    for (int i = 0; i < eow; ++i) {
      hb[i + 1] = acod[static_cast<unsigned char>(word_[size_t(i)])];
      drz[i] = word_[size_t(i)];
      radr[1 + 2 * i] = i;
    }
    for (auto [gap, f] : c.flags) hb[gap] |= static_cast<unsigned char>(f);
    DHQUAL(3, 0);
    std::vector<std::tuple<int, int, int>> got;
    for (int i = 1; i <= eow; ++i) {
      const int32_t w = Grade(i);
      if ((w >> 8) & 0xF) got.emplace_back(i, (w >> 8) & 0xF, (w >> 12) & 0x7);
    }
    EXPECT_EQ(got, c.grades) << c.word << " " << c.language;
  }
}

}  // namespace
}  // namespace hyphtest
