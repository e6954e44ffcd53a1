// Every proper prefix and random mutations of each reader's good input end
// in a clear result; the sanitizers catch any access outside the readers'
// areas. The mutations come from one fixed seed, so a run repeats the one
// before; the exception readers, whose every input loads a language, take
// the first 1,500 of that series here and 10,000 in the nightly sweep
// (VF_SWEEP=full, scripts/nightly).
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "EngineFixture.h"
#include "Images.h"
#include "ReaderFeed.h"

using namespace dicttest;

namespace {

using DhRobustness = EngineTest;

std::string Mutate(std::mt19937& rng, std::string s) {
  const int edits = 1 + int(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    const size_t at = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 6) {
      case 0:
        if (!s.empty()) s[at] = char(rng());
        break;
      case 1:
        if (!s.empty()) s[at] = char(s[at] ^ (1 << (rng() % 8)));
        break;
      case 2:
        s.insert(at, 1, char(rng()));
        break;
      case 3:
        if (!s.empty()) s.erase(at, 1 + rng() % 8);
        break;
      case 4:
        s.resize(at);
        break;
      case 5: {  // bytes the readers look for
        static const char special[] = {'\x0E', '\xFF', '\r', '\n', '-', '\'', ' ', '=', ';', 0, '*', '/', '.'};
        s.insert(at, 1, special[rng() % sizeof special]);
        break;
      }
    }
  }
  return s;
}

bool FullSweep() {
  const char* s = std::getenv("VF_SWEEP");
  return s && std::strcmp(s, "full") == 0;
}

template <typename Feed>
void Shake(const std::string& good, Feed feed, int expectGood, int mutations = 10000) {
  EXPECT_EQ(feed(good), expectGood);
  for (size_t n = 0; n < good.size(); ++n) {
    const int r = feed(good.substr(0, n));
    ASSERT_NE(r, 99) << "prefix of " << n << " bytes";
  }
  std::mt19937 rng(20261228);
  for (int i = 0; i < mutations; ++i) {
    const std::string input = Mutate(rng, good);
    const int r = feed(input);
    ASSERT_NE(r, 99) << "mutation " << i;
  }
}

TEST_F(DhRobustness, CodeFiles) {
  Shake(GoodCode(), [](const std::string& b) { return FeedCode(b); }, 0);
}

TEST_F(DhRobustness, TableFiles) {
  Shake(GoodTable(), [](const std::string& b) { return FeedTable(b); }, 0);
}

TEST_F(DhRobustness, ConfigurationFiles) {
  Shake(GoodConfig(), [](const std::string& b) { return FeedConfig(b); }, 0);
}

// 1,500 mutations draw each of Mutate's six edit kinds over a thousand
// times; every prefix is kept, and the edge rows below are fixed cases.
int ExceptionMutations() { return FullSweep() ? 10000 : 1500; }

TEST_F(DhRobustness, ExceptionCatalogues) {
  Shake(GoodCatalogue(), [](const std::string& b) { return FeedExceptions(b, GoodText()); }, 5,
        ExceptionMutations());
  // Blocks at the text's end, past it and at the largest offset; keys out
  // of order, repeated, empty and of the bytes the walk stops at; no end
  // marker at all.
  const std::string edges[] = {
      Catalogue({{0, "ca"}, {uint32_t(GoodText().size()), "zz"}}),
      Catalogue({{0, "ca"}, {9, "do"}, {4000, "pr"}}),
      Catalogue({{0xFFFF, "ca"}}),
      Catalogue({{20, "pr"}, {9, "do"}, {0, "ca"}}),
      Catalogue({{0, "ca"}, {0, "ca"}, {0, "ca"}}),
      Catalogue({{0, ""}, {9, "\xFF\xFF"}, {20, std::string(2, '\0')}}),
      Catalogue({}),
      Catalogue({{0, "ca"}}).substr(0, 10),
      std::string(5, '\0') + char(6) + std::string(600, '\x01'),
  };
  for (const std::string& c : edges) {
    SCOPED_TRACE(testing::PrintToString(c));
    EXPECT_NE(FeedExceptions(c, GoodText()), 99);
  }
}

TEST_F(DhRobustness, ExceptionTexts) {
  Shake(GoodText(), [](const std::string& b) { return FeedExceptions(GoodCatalogue(), b); }, 5,
        ExceptionMutations());
  // A text without returns, of returns alone, of markers alone, and entries
  // longer than the reader's word.
  const std::string edges[] = {
      "cab.cat dog", std::string(300, '\r'), "*/.*/./*\r", std::string(400, 'c') + "\r",
      "ca" + std::string(250, '*') + "\r", "cat/" + std::string(300, 'a') + "\r\r",
  };
  for (const std::string& t : edges) {
    SCOPED_TRACE(testing::PrintToString(t));
    EXPECT_NE(FeedExceptions(GoodCatalogue(), t), 99);
  }
}

}  // namespace
