// Likeness scores, the proposal buffer and its filtering.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"
#include "orthocheck/DtEngine.h"

namespace {

class Proposals : public ::testing::Test {
 protected:
  void SetUp() override {
    dict::test::Reset();
    dict::DTFORGET();
    for (int c = 'a'; c <= 'z'; ++c) dict::acod[c] = dict::acod[c - 32] = static_cast<unsigned char>(c - 'a' + 1);
    dict::acod[0xA7] = 27;  // the sharp s
    dict::hynr = 22;
    dict::DTCLEARPROPS();
    dict::prbs = 1;
  }
  void TearDown() override {
    dict::DTFORGET();
    dict::test::Reset();
  }
  std::string Slot(int i) { return reinterpret_cast<const char*>(dict::prbuf[i] + 1); }
  int Filled() {
    int n = 0;
    for (auto& s : dict::prbuf) n += s[0] != 0;
    return n;
  }
};

TEST_F(Proposals, Scores) {
  const struct {
    const char* word;
    const char* candidate;
    int score;  // 0: not proposed
  } cases[] = {
      {"Haus", "haus", 975},           // case: 0.9 for the letter
      {"HAUS", "haus", 900},           // 3.6 of 4
      {"haus", "hausxxxx", 0},         // four longer: never
      {"abcdefgh", "abcdeXYZ", 625},   // eight characters need 625
      {"abcdefgh", "abcdXYZW", 0},
      {"abcd", "abcX", 750},           // four need 750
      {"abcd", "abXY", 0},
  };
  for (const auto& c : cases) {
    dict::DTCLEARPROPS();
    dict::prbs = 1;
    dict::MATCH(c.word, c.candidate);
    EXPECT_EQ(dict::prind[0], c.score) << c.word << " " << c.candidate;
    EXPECT_EQ(dict::prbuf[0][0], c.score / 10);
  }
}

// A refused form (ending in "*" or "#") is a prefix candidate: with no
// alternative it is proposed (1020) when the word begins with it; with one it
// is never proposed itself, but when it fits the word (the word's end, "e" or
// "s" behind it) the alternative rated next gets 1010.
TEST_F(Proposals, RefusedFormsAndAlternatives) {
  const struct {
    const char* alternative;  // tiz while the main form is rated
    const char* word;
    const char* candidates[2];
    const char* stored;  // nullptr: nothing stored
    int score;
  } cases[] = {
      {"", "vorabxyz", {"vorab*", nullptr}, "vorab*", 1020},
      {"", "vorabxyz", {"vorab#", nullptr}, "vorab*", 1020},
      {"", "vorxbxyz", {"vorab*", nullptr}, nullptr, 0},  // the word does not begin with it
      {"", "VORABXYZ", {"vorab*", nullptr}, nullptr, 0},  // case is no exact match
      {"", "vora", {"vorab*", nullptr}, nullptr, 0},      // the word is shorter
      {"", "vo", {"vorab*", nullptr}, nullptr, 0},        // four longer
      {"vorn/", "vorab", {"vorab*", "vorn/"}, "vorn", 1010},
      {"vorn/", "vorabs", {"vorab*", "vorn/"}, "vorn", 1010},
      {"vorn/", "vorabe", {"vorab#", "vorn/"}, "vorn", 1010},
      {"vorn/", "vorabx", {"vorab*", "vorn/"}, nullptr, 0},  // no fit: neither
      {"vorn/", "vorxb", {"vorab*", "vorn/"}, nullptr, 0},
      {"", "vorn", {"vorn/", nullptr}, nullptr, 0},  // an alternative alone: never
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.candidates[0]);
    dict::DTCLEARPROPS();
    dict::prbs = 1;
    std::strcpy(dict::tiz, c.alternative);
    for (const char* candidate : c.candidates) {
      if (candidate) dict::MATCH(c.word, candidate);
    }
    if (!c.stored) {
      EXPECT_EQ(Filled(), 0);
      continue;
    }
    EXPECT_EQ(Filled(), 1);
    EXPECT_EQ(Slot(0), c.stored);
    EXPECT_EQ(dict::prind[0], c.score);
    EXPECT_EQ(dict::prbuf[0][0], c.score / 10);
  }
  // The alternative replaces the same text stored with a plain score.
  dict::DTCLEARPROPS();
  dict::prbs = 1;
  std::strcpy(dict::tiz, "vorn/");
  dict::DTPROP(750, "vorn");
  dict::MATCH("vorab", "vorab*");
  dict::MATCH("vorab", "vorn/");
  EXPECT_EQ(Filled(), 1);
  EXPECT_EQ(dict::prind[0], 1010);
}

TEST_F(Proposals, TheBuffer) {
  EXPECT_EQ(dict::DTPROP(800, "haus"), 0);
  EXPECT_EQ(dict::DTPROP(800, "haus"), -1);  // stored once
  EXPECT_EQ(Filled(), 1);
  dict::DTCLEARPROPS();
  dict::prbs = 1;
  for (int i = 0; i < 20; ++i) dict::DTPROP(700 + i, ("w" + std::to_string(i)).c_str());
  EXPECT_EQ(dict::DTPROP(650, "lower"), -1);
  EXPECT_EQ(dict::DTPROP(900, "higher"), 0);
  EXPECT_EQ(Filled(), 20);
  EXPECT_EQ(Slot(0), "higher");  // the lowest (w0, 700) made room
}

TEST_F(Proposals, FilteringByBestRank) {
  dict::DTPROP(760, "kept");
  dict::DTPROP(950, "best");
  dict::DTPROP(750, "dropped");
  dict::PROPOS(1, 0);
  EXPECT_EQ(Slot(0), "best");
  EXPECT_EQ(Slot(1), "kept");
  EXPECT_EQ(Filled(), 2);
  dict::PROPOS(1, 1);  // no proposals for this error
  EXPECT_EQ(Filled(), 0);
}

// A matching prefix entry (rank 102) leads: proposals it covers and other
// prefix entries go, and it is handed out with "***"; one the word does not
// begin with goes itself.
TEST_F(Proposals, APrefixEntryLeads) {
  std::strcpy(dict::drz, "vorabxyz");
  dict::DTPROP(1020, "vorab*");
  dict::DTPROP(1020, "vorn*");
  dict::DTPROP(900, "vorabend");
  dict::DTPROP(880, "vorbei");
  dict::DTPROP(1010, "vorab/");
  dict::PROPOS(1, 0);
  EXPECT_EQ(Slot(0), "vorab***");
  EXPECT_EQ(Slot(1), "vorab/");  // the alternative (rank 101) stays
  EXPECT_EQ(Slot(2), "vorbei");
  EXPECT_EQ(Filled(), 3);

  dict::DTCLEARPROPS();
  dict::prbs = 1;
  dict::usuk = 1;  // rank-102 proposals kept
  dict::DTPROP(1020, "vorab*");
  dict::DTPROP(1020, "vorn*");
  dict::PROPOS(1, 0);
  EXPECT_EQ(Filled(), 2);

  dict::DTCLEARPROPS();
  dict::prbs = 1;
  std::strcpy(dict::drz, "hinab");
  dict::DTPROP(1020, "vorab*");
  dict::DTPROP(900, "hinauf");
  dict::PROPOS(1, 0);
  EXPECT_EQ(Slot(0), "hinauf");
  EXPECT_EQ(Filled(), 1);
}

TEST_F(Proposals, SharpSHandedOutAsSs) {
  dict::hynr = 1;
  dict::swisw = 1;
  dict::DTPROP(900, "Stra\xA7" "e");
  dict::PROPOS(1, 0);
  EXPECT_EQ(Slot(0), "Strasse");
}

}  // namespace
