// The engine's graded breaks as the host receives them: kinds mapped, the
// position counted from the word's first letter, breaks graded worse than
// the host asks left out, and the host's handle grown past its 20 entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../Shell/HyphDE.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Hyphenation.h"
#include "hyphde/DhHyph.h"

namespace {

struct Break {
  int32_t x;  // text index of the letter before the break
  int grade, kind;
  char character;
};

// The defaulted comparison lets EXPECT_EQ compare whole vectors of results.
struct Got {
  int16_t position;
  uint8_t kind, character;
  bool operator==(const Got&) const = default;
};

// Writes the breaks straight into the engine's result array, so no word is analysed and no table
// is needed. Entries are pairs starting at index 1, and cap ends one past the last: two breaks
// leave it at 5.
std::vector<Got> Fill(const std::vector<Break>& breaks, int16_t worst, int afc = 0) {
  dict::afc = afc;
  dict::cap = 1;
  for (const Break& b : breaks) {
    dict::radr[dict::cap] = b.x;
    // Kind 2, grade 3 and 'f' pack to 0x2366. The cast keeps a negative char from spreading into
    // the grade and kind bits.
    dict::radr[dict::cap + 1] = (b.kind << 12) | (b.grade << 8) | uint8_t(b.character);
    dict::cap += 2;
  }
  adhyphenationrec r{};
  // Room for 20 entries. fill_word may resize the handle, so its size and address are read only
  // after the call.
  r.breaks = NewHandleClear(20 * sizeof(adhyphenationbreak));
  fill_word(&r, worst);
  std::vector<Got> got;
  EXPECT_GE(GetHandleSize(r.breaks), Size(r.count) * Size(sizeof(adhyphenationbreak)));
  for (int i = 0; i < r.count; ++i) {
    adhyphenationbreak e;
    // The offset is in bytes, and each entry is copied out into a local.
    std::memcpy(&e, *r.breaks + i * sizeof e, sizeof e);
    got.push_back({e.position, e.kind, e.character});
  }
  DisposeHandle(r.breaks);
  return got;
}

// The position is x - afc + 1, so x 12 in a word starting at 10 gives 3. A break stays when its
// grade is from 1 to worst: with worst 4, grade 4 is kept while 5 and 0 are dropped.
TEST(FillWord, KindsPositionsAndGrades) {
  struct Case {
    const char* what;
    std::vector<Break> breaks;
    int16_t worst;
    int afc;
    std::vector<Got> want;
  } cases[] = {
      {"plain", {{2, 1, 0, 0}}, 7, 0, {{3, 0, 0}}},
      {"kinds 2 and 10: doubled letter", {{4, 3, 2, 'f'}, {6, 3, 10, 'l'}}, 7, 0, {{5, 1, 'f'}, {7, 1, 'l'}}},
      {"kind 4", {{3, 2, 4, 'x'}}, 7, 0, {{4, 2, 'x'}}},
      {"kind 6: c-k", {{2, 3, 6, 'k'}}, 7, 0, {{3, 3, 'k'}}},
      {"kinds 12 and 14: plain, no character", {{2, 2, 12, 'a'}, {5, 2, 14, 'b'}}, 7, 0, {{3, 0, 0}, {6, 0, 0}}},
      {"worse than asked, and ungraded, left out", {{2, 5, 0, 0}, {4, 4, 0, 0}, {6, 0, 0, 0}}, 4, 0, {{5, 0, 0}}},
      {"worst 0 returns nothing", {{2, 1, 0, 0}}, 0, 0, {}},
      {"counted from the word's first letter", {{12, 1, 0, 0}}, 7, 10, {{3, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fill(c.breaks, c.worst, c.afc), c.want);
  }
}

TEST(FillWord, MoreThanTwentyBreaksGrowTheHandle) {
  std::vector<Break> breaks;
  std::vector<Got> want;
  for (int i = 0; i < 23; ++i) {
    // Breaks at x = 1, 3, ... 45 give positions 2, 4, ... 46. Comparing all 23 also shows that
    // entries stored before the handle grew are still there.
    breaks.push_back({2 * i + 1, 1, 0, 0});
    want.push_back({int16_t(2 * i + 2), 0, 0});
  }
  EXPECT_EQ(Fill(breaks, 7), want);
}

}  // namespace
