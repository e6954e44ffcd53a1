// Bad strip data never crashes or reads outside the host's buffer, the
// stack or the table (the sanitizers watch): every proper prefix of the
// first strip and 10,000 random mutations of the strips end each row with
// 0, 68 or -39 (end of file).
#include <gtest/gtest.h>

#include <random>

#include "LzwtiffTestKit.h"

namespace {

using lzwtiff_test::LzwTest;

class BadData : public LzwTest, public testing::WithParamInterface<std::string> {
 protected:
  int32_t Expect(const std::vector<uint8_t>& file, const vfhost::PictureImportOptions& o, const std::string& what) {
    const vfhost::PictureImportResult r = ImportBytes(file, o);
    for (int16_t e : r.rowResults)
      EXPECT_TRUE(e == 0 || e == 68 || e == -39) << what << ": row result " << e;
    EXPECT_TRUE(r.tiffErr == 0 || r.tiffErr == 68 || r.tiffErr == -39) << what << ": " << r.tiffErr;
    log() = vfhost::Log{};  // thousands of imports: keep the call log small
    return r.tiffErr;
  }
};

TEST_P(BadData, ProperPrefixesOfTheFirstStrip) {
  const std::vector<uint8_t> file = lzwtiff_test::Fixture(GetParam());
  const lzwtiff_test::StripTable t = lzwtiff_test::Strips(file);
  vfhost::PictureImportOptions o;
  o.bufferSize = 6;
  int endOfFile = 0;
  for (uint32_t n = 0; n < t.counts[0] && !HasFailure(); ++n) {
    std::vector<uint8_t> f = file;
    lzwtiff_test::SetFirstCount(f, t, n);
    endOfFile += Expect(f, o, "prefix " + std::to_string(n)) == -39;
  }
  EXPECT_GT(endOfFile, 0) << "short strips run into their end";
}

TEST_P(BadData, RandomMutationsOfTheStrips) {
  const std::vector<uint8_t> file = lzwtiff_test::Fixture(GetParam());
  const lzwtiff_test::StripTable t = lzwtiff_test::Strips(file);
  std::mt19937 random(7);
  int bad = 0;
  for (int i = 0; i < 10000 && !HasFailure(); ++i) {
    std::vector<uint8_t> f = file;
    const size_t k = random() % t.offsets.size();
    const uint32_t changes = 1 + random() % 4;
    for (uint32_t c = 0; c < changes; ++c) {
      const size_t at = t.offsets[k] + random() % t.counts[k];
      f[at] = random() % 2 ? uint8_t(random()) : uint8_t(f[at] ^ (1u << (random() % 8)));
    }
    vfhost::PictureImportOptions o;
    o.bufferSize = i % 3 ? 4096 : 2;
    bad += Expect(f, o, "mutation " + std::to_string(i)) == 68;
  }
  EXPECT_GT(bad, 0) << "some mutations make bad data";
}

std::vector<std::string> BadDataFixtures() {
  std::vector<std::string> names = lzwtiff_test::kFixtures;
  names.push_back("grey8_swapped");
  return names;
}
INSTANTIATE_TEST_SUITE_P(Fixtures, BadData, testing::ValuesIn(BadDataFixtures()));

}  // namespace
