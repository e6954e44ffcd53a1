// The record array: footprints, renumbering, the cursor, and random adds and
// removes against a plain vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TestEntry.h"
#include "fontlink/RecordArray.h"

namespace {

using fontlink::VArray;
using fontlink::VRecord;

class RecordArray : public fontlink::test::LinkedTest {
 protected:
  void TearDown() override {
    VA_Dispose(array_);
    LinkedTest::TearDown();
  }
  VArray array_ = nullptr;
};

TEST_F(RecordArray, RecordsTakeTheirSizeAndHeaderRoundedTo16) {
  ASSERT_EQ(VA_Create(0, 0, &array_), 0);
  EXPECT_EQ(VA_Create(0, 0, &array_), -1);  // the variable already holds an array
  struct Row {
    int32_t size, footprint;
  } rows[] = {{100, 144}, {112, 144}, {0, 32}, {1, 48}, {96, 128}};
  int32_t used = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    VRecord* rec = nullptr;
    ASSERT_EQ(VA_AddRecord(array_, nullptr, r.size, &rec), 0);
    EXPECT_EQ(rec->footprint, r.footprint);
    EXPECT_EQ(rec->size, r.size);
    used += r.footprint;
    EXPECT_EQ(fontlink::test::BlockUsed(array_, 0), used);
    EXPECT_EQ(VA_GetCurrentRecord(array_), rec);  // the new record is current
  }
  VRecord* first = VA_GetFirstRecord(array_);
  EXPECT_EQ(first->serial, fontlink::kFirstSerial);
  EXPECT_EQ(first->tag, FourCC("vrec"));
  const uint8_t mark[4] = {0x00, 0x58, 0x58, 0x58};
  EXPECT_TRUE(std::equal(mark, mark + 4, first->mark));
}

TEST_F(RecordArray, RemovingRenumbersAndKeepsTheCursorInRange) {
  ASSERT_EQ(VA_Create(0, 0, &array_), 0);
  for (int32_t v : {10, 20, 30}) ASSERT_EQ(VA_AddRecord(array_, &v, 4, nullptr), 0);
  VRecord* third = VA_GetNthRecord(array_, 3);
  ASSERT_EQ(VA_RemoveRecord(VA_GetNthRecord(array_, 2)), 0);
  EXPECT_EQ(VA_GetCount(array_), 2);
  third = VA_GetNthRecord(array_, 2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(VA_GetRecordBytes(third)), 30);
  EXPECT_EQ(third->index, 2);
  // The cursor was on record 2 of 3 when it went; then on the last.
  VA_GetNthRecord(array_, 2);
  ASSERT_EQ(VA_RemoveRecord(VA_GetCurrentRecord(array_)), 0);
  EXPECT_EQ(VA_GetCurrentIndex(array_), 1);
  EXPECT_EQ(VA_GetError(array_), 0);
  EXPECT_EQ(*static_cast<int32_t*>(VA_GetRecordBytes(VA_GetCurrentRecord(array_))), 10);
}

TEST_F(RecordArray, OutOfRangeIndexesGiveNullAnd1237) {
  ASSERT_EQ(VA_Create(0, 0, &array_), 0);
  for (int32_t v : {1, 2, 3}) ASSERT_EQ(VA_AddRecord(array_, &v, 4, nullptr), 0);
  ASSERT_NE(VA_GetNthBytes(array_, 3), nullptr);
  EXPECT_EQ(VA_GetNextBytes(array_), nullptr);
  EXPECT_EQ(VA_GetError(array_), fontlink::kIndexOutOfRange);
  struct Row {
    int32_t n, current;
  } rows[] = {{0, 1}, {-5, 1}, {4, 3}, {99, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(VA_SetCurrentIndex(array_, r.n), fontlink::kIndexOutOfRange);
    EXPECT_EQ(VA_GetCurrentIndex(array_), r.current);
  }
  VA_ResetIndex(array_);
  EXPECT_EQ(VA_GetCurrentRecord(array_), nullptr);
  EXPECT_EQ(VA_GetError(array_), fontlink::kIndexOutOfRange);
  EXPECT_EQ(*static_cast<int32_t*>(VA_GetNextBytes(array_)), 1);
  EXPECT_EQ(VA_GetNextIndex(array_), 2);
}

TEST_F(RecordArray, RandomAddsAndRemovesKeepIndexesInChainOrder) {
  // Small blocks, so that records spread over many and land in earlier ones.
  ASSERT_EQ(VA_Create(1000, 0, &array_), 0);
  std::mt19937 random(7);
  std::vector<int32_t> live;  // the values in the array
  int32_t next = 0;
  for (int step = 0; step < 10000; ++step) {
    if (live.empty() || random() % 5 < 3) {
      const int32_t size = int32_t(4 + random() % 200);
      std::vector<int32_t> data(size_t(size + 3) / 4, next);
      ASSERT_EQ(VA_AddRecord(array_, data.data(), size, nullptr), 0);
      live.push_back(next++);
    } else {
      const int32_t n = int32_t(1 + random() % live.size());
      VRecord* r = VA_GetNthRecord(array_, n);
      ASSERT_NE(r, nullptr);
      const int32_t v = *static_cast<int32_t*>(VA_GetRecordBytes(r));
      ASSERT_EQ(VA_RemoveRecord(r), 0);
      live.erase(std::find(live.begin(), live.end(), v));
    }
    if (step % 500 != 0 && step != 9999) continue;
    // Walking the chain from the first record gives 1 ... count.
    ASSERT_EQ(VA_GetCount(array_), int32_t(live.size()));
    std::vector<int32_t> seen;
    int32_t index = 0;
    for (VRecord* r = VA_GetFirstRecord(array_); r; r = VA_GetNextRecord(array_)) {
      ASSERT_EQ(r->index, ++index);
      seen.push_back(*static_cast<int32_t*>(VA_GetRecordBytes(r)));
    }
    EXPECT_EQ(index, int32_t(live.size()));
    std::vector<int32_t> want = live;
    std::sort(seen.begin(), seen.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(seen, want);
  }
  EXPECT_GT(fontlink::test::BlockCount(array_), 2);
}

}  // namespace
