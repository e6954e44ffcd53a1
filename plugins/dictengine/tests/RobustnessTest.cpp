// Every proper prefix and 10,000 random mutations of each reader's good
// input end in a clear result; the sanitizers catch any access outside the
// readers' areas.
#include <random>
#include <string>

#include "EngineFixture.h"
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

template <typename Feed>
void Shake(const std::string& good, Feed feed, int expectGood) {
  EXPECT_EQ(feed(good), expectGood);
  for (size_t n = 0; n < good.size(); ++n) {
    const int r = feed(good.substr(0, n));
    ASSERT_NE(r, 99) << "prefix of " << n << " bytes";
  }
  std::mt19937 rng(20261228);
  for (int i = 0; i < 10000; ++i) {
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

TEST_F(DhRobustness, ExceptionCatalogues) {
  Shake(GoodCatalogue(), [](const std::string& b) { return FeedExceptions(b, GoodText()); }, 5);
}

TEST_F(DhRobustness, ExceptionTexts) {
  Shake(GoodText(), [](const std::string& b) { return FeedExceptions(GoodCatalogue(), b); }, 5);
}

}  // namespace
