// A build that brings its own DHEXSEEK (as the hyphenation engine does) has
// DHEXS call it in place of the spelling form.
#include <gtest/gtest.h>

#include <cstring>

#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"

namespace {
int calls = 0;
int answer = 2;
int step = 0;  // how far each call moves the word's start
}  // namespace

int dict::DHEXSEEK() {
  ++calls;
  b1 += step;
  return calls > 5 ? 0 : answer;
}

namespace {

using namespace dict;

void Files(int n) {
  for (int j = 0; j < n; ++j) filstt[j] = 0;
  filstt[n] = -9;
}

TEST(DhSeekOverride, DhexsCallsTheBuildsOwnSearch) {
  test::Reset();
  static unsigned char sevenBit[] = "=";
  ctab = sevenBit;
  Files(1);
  std::strcpy(drz, "wort");
  eow = 4;
  b1 = 1;
  EXPECT_EQ(DHEXS(), 2);
  EXPECT_EQ(calls, 1);
  EXPECT_STREQ(drz, "WORT") << "the hyphenation form searches in upper case";
}

TEST(DhSeekOverride, APartMatchRepeatsTheWalkForTheRest) {
  const struct {
    int step;
    char mexsw;
    int calls;
  } cases[] = {
      {1, 1, 2},  // from letter 1 and letter 2 of 5; then 3 letters remain
      {0, 1, 1},  // the start did not move: no second walk
      {1, 0, 1},  // repeats switched off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    test::Reset();
    Files(1);
    std::strcpy(drz, "woerter");
    eow = 5;
    b1 = 1;
    calls = 0;
    answer = 1;
    step = c.step;
    dict::mexsw = c.mexsw;
    EXPECT_EQ(DHEXS(), 1);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
