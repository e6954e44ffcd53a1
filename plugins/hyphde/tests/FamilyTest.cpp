// The analysis of languages 3 and 5, and hostile table files.
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "HyphFixture.h"
#include "dictengine/DhTest.h"
#include "hyphde/DhHyph.h"

namespace hyphtest {
namespace {

using namespace dict;
using V = std::vector<int>;

class Family : public HyphTest {};

// The single pref entry con-tre covers all six letters of the word, so its own break after "con"
// is the only one expected.
TEST_F(Family, WholeWordPrefixEndsTheAnalysis) {
  Compile(3, "table pref\n  con-tre +\n", "", "", "dhco03.src");
  EXPECT_EQ(Positions("contre", 3), (V{3}));
  // DHVOS answers 9 for it.
  b1 = 1;
  EXPECT_EQ(DHVOS(), 9);
}

// The entry is stored backwards: tneme is "ement", letters 5 to 9 of "parlement". Both languages
// get the same table text and differ in language number and code source.
TEST_F(Family, WordFinalSuffixKeepsNoBreakInLanguage3Only) {
  const std::string tables = "table sufnh\n  tneme 0\n";
  Compile(3, tables, "", "", "dhco03.src");
  const V three = Positions("parlement", 3);
  Compile(5, tables, "", "", "dhco05.src");
  const V five = Positions("parlement", 5);
  // Without this check an empty result would let the loop below pass without testing anything.
  ASSERT_FALSE(three.empty());
  for (int p : three) EXPECT_TRUE(p <= 4) << p;
  bool inside = false;
  // Gaps 5 to 8 lie inside the suffix; gap 4 is the one in front of it.
  for (int p : five) inside = inside || (p > 4 && p < 9);
  EXPECT_TRUE(inside);
}

TEST_F(Family, VowelRunAfterQIsNotSplit) {
  Compile(3, "table vowtb\n  u-e 0\n", "", "", "dhco03.src");
  // Position 2 would fall between u and e, right after the q.
  for (int p : Positions("quelque", 3)) EXPECT_NE(p, 2);
  EXPECT_FALSE(Positions("cruelle", 3).empty());
}

TEST_F(Family, EveryDriverRunsOnTheShippedData) {
  UseShipped();
  // Only the result code is checked here, not the breaks.
  for (int language : {1, 3, 5, 11, 14, 15, 22, 40}) EXPECT_EQ(Run("understanding", language), 0) << language;
}

// Truncated and damaged table files give a result or the load's error,
// never a fault or a hang.
TEST_F(Family, HostileTableFiles) {
  std::ifstream in(std::string(HYPHDE_DATA) + "dhta40", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string good = ss.str();
  // More than 20 bytes makes the twenty truncations below differ in length, from 0 bytes up to
  // 19/20 of the file.
  ASSERT_GT(good.size(), 20u);
  // Supplies the code file for language 40; the small table written with it is replaced in each
  // round.
  Compile(40, "matrix dhmax1\n");
  std::mt19937 rng(7);
  const char* words[] = {"Silbentrennung", "waschen", "Zucker", "Schifffahrt", "aaaaaaaaaaaa"};
  for (int round = 0; round < 60; ++round) {
    std::string bad = good;
    if (round < 20) {
      bad.resize(size_t(round) * good.size() / 20);
    } else {
      // The fixed seed gives the same sequence of numbers on every run, so a failing round can be
      // repeated.
      for (int k = 0; k < 8; ++k) bad[rng() % bad.size()] = char(rng() & 0xFF);
    }
    Write("dhta40", bad);
    test::Reset();
    hytest::Reset();
    std::snprintf(dhpath, sizeof dhpath, "%s/", dir_.c_str());
    for (const char* w : words) {
      const int r = Run(w, 40);
      // -1 is also what a missing table file gives.
      EXPECT_TRUE(r == 0 || r == -1) << r;
    }
  }
}

}  // namespace
}  // namespace hyphtest
