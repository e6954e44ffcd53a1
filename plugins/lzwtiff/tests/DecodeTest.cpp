// Every fixture decodes to the rows of its "tiffcp -c none" copy, through
// the default buffer, a 2-byte buffer (a refill before every fetch) and a
// 6-byte one; byte-swapped strips decode like plain ones at even offsets.
#include <gtest/gtest.h>

#include "LzwtiffTestKit.h"

namespace {

using lzwtiff_test::LzwTest;

class Decode : public LzwTest, public testing::WithParamInterface<std::string> {};

TEST_P(Decode, RowsEqualTheUncompressedCopy) {
  const std::vector<uint8_t> oracle = Oracle(GetParam());
  ASSERT_FALSE(oracle.empty());
  for (int32_t size : {4096, 2, 6}) {
    SCOPED_TRACE(size);
    vfhost::PictureImportOptions o;
    o.bufferSize = size;
    const vfhost::PictureImportResult r = Import(GetParam(), o);
    EXPECT_FALSE(r.readUntouched);
    EXPECT_EQ(r.startResult, 0);
    EXPECT_EQ(r.rowCode, lzwreadcbcode);
    ASSERT_EQ(r.tiffErr, 0);
    EXPECT_EQ(r.endRowCode, -1);
    EXPECT_TRUE(Raster() == oracle) << "decoded rows differ";
    if (size == 2) {
      EXPECT_GT(r.refills, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Decode, testing::ValuesIn(lzwtiff_test::kFixtures));

TEST_F(LzwTest, ByteSwappedStripsDecodeAtEvenOffsetsOnly) {
  const std::vector<uint8_t> oracle = Oracle("grey8_r7");
  for (int32_t size : {4096, 2, 6}) {
    SCOPED_TRACE(size);
    vfhost::PictureImportOptions o;
    o.bufferSize = size;
    ASSERT_EQ(Import("grey8_swapped", o).tiffErr, 0);
    EXPECT_TRUE(Raster() == oracle);
    const vfhost::PictureImportResult odd = Import("grey8_swapped_odd", o);
    EXPECT_EQ(odd.rowResults, std::vector<int16_t>{68});
    EXPECT_EQ(odd.tiffErr, 68);
  }
}

}  // namespace
