// The shipped German data: words whose breaks the two orthographies fix.
#include "HyphFixture.h"

namespace hyphtest {
namespace {

constexpr int kOld = 1, kNew = 40;

struct Case {
  const char* word;
  int language;
  std::vector<Break> breaks;
};

class GermanData : public HyphTest {};

TEST_F(GermanData, BreaksOfBothOrthographies) {
  UseShipped();
  const Case cases[] = {
      {"Zucker", kOld, {{3, 3, 'k'}}},
      {"Zucker", kNew, {{2, 0, 0}}},
      {"Schiffahrt", kOld, {{5, 1, 'f'}}},
      {"Schifffahrt", kNew, {{6, 0, 0}}},
      {"Kiste", kOld, {{2, 0, 0}}},
      {"Kiste", kNew, {{3, 0, 0}}},
      {"lachen", kOld, {{2, 0, 0}}},
      {"lachen", kNew, {{2, 0, 0}}},
      {"waschen", kOld, {{2, 0, 0}}},
      {"waschen", kNew, {{2, 0, 0}}},
      {"Katze", kOld, {{3, 0, 0}}},
      {"Katze", kNew, {{3, 0, 0}}},
      {"Ufer", kOld, {}},
      {"Ufer", kNew, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Breaks(c.word, c.language), c.breaks) << c.word << " " << c.language;
}

TEST_F(GermanData, CompoundBreaksInBoth) {
  UseShipped();
  for (int language : {kOld, kNew})
    EXPECT_EQ(Positions("Silbentrennung", language), (std::vector<int>{3, 6, 10})) << language;
}

}  // namespace
}  // namespace hyphtest
