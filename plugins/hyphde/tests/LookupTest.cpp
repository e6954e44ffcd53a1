// Table lookup, the first-letter index and the pair test, on small tables
// compiled for the test.
#include <cstring>

#include "HyphFixture.h"
#include "hyphde/DhHyph.h"

namespace hyphtest {
namespace {

using namespace dict;

class Lookup : public HyphTest {
 protected:
  // Loads engine language 40 from `tables` and makes `word` the segment.
  void Load(const std::string& tables) {
    Compile(40, tables);
    ASSERT_EQ(Run("xxxx", 40), 0);
  }
  void Segment(const std::string& word) {
    std::memset(hb, 0, sizeof hb);
    eow = int(word.size());
    for (int i = 0; i < eow; ++i) {
      hb[i + 1] = acod[static_cast<unsigned char>(word[size_t(i)])];
      drz[i] = word[size_t(i)];
    }
    drz[eow] = 0;
    cap0 = 1;
    cap = 1 + 2 * eow;
    std::memset(radr, 0, sizeof radr);
    b1 = 1;
    e1 = eow;
    tp1 = 0;
    vorru = 1;
  }
};

TEST_F(Lookup, WildcardHeadsSearchTheTableFromItsStart) {
  Load("table pref\n  Vb 0\n  ab- 0\n  Cx 0\n");
  Segment("ebe");
  EXPECT_EQ(DHTLUP(pref), 2);
  EXPECT_EQ(tix[static_cast<unsigned char>(tiz[pref])][0], 255);
  EXPECT_EQ(b1, 3);
  Segment("abe");
  EXPECT_EQ(DHTLUP(pref), 2);  // first entry is V b: a is a vowel
  Segment("kxe");
  EXPECT_EQ(DHTLUP(pref), 2);
  EXPECT_EQ(b1, 3);
}

TEST_F(Lookup, AtTheLastLetterOnlyAnEntryEndingThereMatches) {
  Load("table pref\n  abc 0\n  ab- 0\n");
  Segment("ab");
  EXPECT_EQ(DHTLUP(pref), 2);
  EXPECT_EQ(tp2, 3);
  EXPECT_EQ(llist[0], 2);
  EXPECT_TRUE(hb[2] & 0x80);
  Segment("ac");
  EXPECT_EQ(DHTLUP(pref), 1);
  EXPECT_EQ(stk, 0);
}

TEST_F(Lookup, BackwardLookupsRunTowardsTheWordStart) {
  Load("table uktb\n  cba 0\n  cb- +\n");
  Segment("abc");
  vorru = -1;
  e1 = 3;
  EXPECT_EQ(DHTLUP(uktb), 2);  // c, b, a and the word start
  EXPECT_EQ(e1, 0);
  EXPECT_EQ(stk, 0);
  Segment("xbc");
  vorru = -1;
  e1 = 3;
  EXPECT_EQ(DHTLUP(uktb), 2);
  EXPECT_EQ(stk, 1);
  EXPECT_EQ(e1, 1);
  EXPECT_EQ(tp1, 2);
  Segment("bc");
  vorru = -1;
  e1 = 2;
  EXPECT_EQ(DHTLUP(uktb), 2);  // "cba" runs past the start; "cb" ends there
  EXPECT_EQ(stk, 1);
}

TEST_F(Lookup, PairTestWithoutMatrixMovesNothing) {
  Load("table pref\n  ab 0\n");
  Segment("abcd");
  b1 = 2;
  sb1 = 1;
  hb[1] |= 0x80;
  const std::string before(reinterpret_cast<char*>(hb), sizeof hb);
  EXPECT_EQ(DHBUST(), 0);
  EXPECT_EQ(b1, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(hb), sizeof hb), before);
}

TEST_F(Lookup, PairTestPlacesTheBreakByTheMatrix) {
  Load("table dhdrb1\n  ch 0\nmatrix dhmax1\n  G0 a\nmatrix dhmax2\n");
  Segment("cha");
  b1 = 1;
  sb1 = 0;
  tp1 = 0;
  EXPECT_EQ(DHBUST(), 1);  // the group ch, then a: break after h
  EXPECT_TRUE(hb[2] & 0x80);
  EXPECT_EQ(b1, 3);
  Segment("cea");
  b1 = 1;
  sb1 = 0;
  EXPECT_EQ(DHBUST(), 0);  // c, e: the break stays before c
  EXPECT_EQ(b1, 1);
}

TEST_F(Lookup, LongTableRecordsItsWrapLetterAndAgreesWithoutIndex) {
  // Enough "a" entries to push the later heads past offset 255.
  std::string tables = "table pref\n";
  for (int i = 0; i < 70; ++i)
    tables += "a" + std::string(1, char('a' + i % 26)) + std::string(1, char('a' + i / 26)) + "kk 0\n";
  tables += "  fg- 0\n  bc- 0\n  dx 0\n";  // f 11, b 13, d 14
  Load(tables);
  const std::string words[] = {"bcx", "dxa", "fgh", "fga", "ab", "akkka", "qq", "dd"};
  std::vector<int> indexed, plain;
  for (const auto& w : words) {
    Segment(w);
    indexed.push_back(DHTLUP(pref) * 100 + b1);
  }
  const unsigned char* row = tix[static_cast<unsigned char>(tiz[pref])];
  EXPECT_EQ(row[0], acod[static_cast<unsigned char>('f')]);
  tiz[pref] = 0;
  for (const auto& w : words) {
    Segment(w);
    plain.push_back(DHTLUP(pref) * 100 + b1);
  }
  EXPECT_EQ(indexed, plain);
}

TEST_F(Lookup, ShippedWordsAgreeWithoutIndexRows) {
  UseShipped();
  const char* words[] = {"Silbentrennung", "Zucker", "waschen", "Menschen", "Fenster", "Kontrast"};
  std::vector<std::vector<Break>> a, b;
  for (int language : {1, 40}) {
    for (const char* w : words) a.push_back(Breaks(w, language));
    std::memset(tiz, 0, sizeof tiz);
    for (const char* w : words) b.push_back(Breaks(w, language));
  }
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace hyphtest
