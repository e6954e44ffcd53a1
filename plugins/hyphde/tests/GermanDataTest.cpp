// The shipped German data: words whose breaks the two orthographies fix.
#include "HyphFixture.h"
#include "hyphde/DhHyph.h"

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

// The word with "-" at its breaks.
std::string Marked(const std::string& word, const std::vector<int>& at) {
  std::string out;
  size_t k = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    out += word[i];
    // Count letters, at the last byte of a UTF-8 sequence.
    if (i + 1 < word.size() && (static_cast<unsigned char>(word[i + 1]) & 0xC0) == 0x80) continue;
    ++k;
    for (int p : at)
      if (size_t(p) == k) out += '-';
  }
  return out;
}

// Prefixes, first parts with their joint s, vowel groups and groups that
// begin a syllable, in both orthographies; the exception lists where the
// rules go wrong.
TEST_F(GermanData, PrefixesJointsAndExceptions) {
  UseShipped();
  const struct {
    const char* word;
    std::vector<int> languages;
    const char* marked;
  } cases[] = {
      {"verkaufen", {kOld, kNew}, "ver-kau-fen"},
      {"herausgeben", {kOld, kNew}, "her-aus-ge-ben"},
      {"wiederholen", {kOld, kNew}, "wie-der-ho-len"},
      {"Auseinandersetzung", {kOld, kNew}, "Aus-ein-an-der-set-zung"},
      {"ungeduldig", {kOld, kNew}, "un-ge-dul-dig"},
      {"Betriebsanleitung", {kOld, kNew}, "Be-triebs-an-lei-tung"},
      {"Staatsanwalt", {kOld, kNew}, "Staats-an-walt"},
      {"Nation", {kOld, kNew}, "Na-ti-on"},
      {"Kühlschrank", {kOld, kNew}, "Kühl-schrank"},
      {"Mittwoch", {kOld, kNew}, "Mitt-woch"},
      {"Häuschen", {kOld, kNew}, "Häus-chen"},
      {"Erinnerungen", {kOld, kNew}, "Er-in-ne-run-gen"},
      {"gestern", {kNew}, "ges-tern"},
      {"gestern", {kOld}, "ge-stern"},
      {"Samstag", {kOld}, "Sams-tag"},
  };
  for (const auto& c : cases)
    for (int language : c.languages)
      EXPECT_EQ(Marked(c.word, Positions(c.word, language)), c.marked) << language;
  // An exception's break carries the exception bit.
  Run("Mittwoch", kNew);
  EXPECT_TRUE(dict::radr[2 * 4] & dict::kExceptionBit);
}

}  // namespace
}  // namespace hyphtest
