// Bit arrays, and byte-block arrays with their stored handle form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "support/BitArray.h"
#include "support/BytesArray.h"

namespace {

TEST(BitArray, BitsLiveTopBitFirstAndGrowOnDemand) {
  BitArray b(40);
  EXPECT_EQ(std::vector<uint32_t>(b.Words(), b.Words() + 2), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(b.GetAt(39), 0);
  EXPECT_EQ(b.GetAt(40), -1);  // outside: reads as set
  EXPECT_EQ(b.SetBit(0), 1);
  EXPECT_EQ(uint32_t(b.GetAt(0)), 0x80000000u);
  EXPECT_EQ(b.SetBit(33), 1);
  EXPECT_EQ(b.GetAt(33), 0x40000000);
  EXPECT_EQ(b.Words()[1], 0x40000000u);
  EXPECT_EQ(b.SetBit(39), 1);

  EXPECT_EQ(b.SetBit(100), 1);
  EXPECT_EQ(b.Size(), 101);
  EXPECT_EQ(std::vector<uint32_t>(b.Words(), b.Words() + 4),
            (std::vector<uint32_t>{0x80000000u, 0x40000000u | 0x01000000u, 0, 0x08000000u}));
  EXPECT_EQ(b.UnSetBit(33), 1);
  EXPECT_EQ(b.GetAt(33), 0);
  EXPECT_EQ(b.UnSetBit(200), 1);  // clearing beyond the size grows too
  EXPECT_EQ(b.Size(), 201);
  EXPECT_EQ(b.GetAt(150), 0);
  EXPECT_NE(b.GetAt(100), 0);

  EXPECT_EQ(b.SetBit(65535), 0);  // 65536 bits do not fit the size
  EXPECT_EQ(b.UnSetBit(65535), 0);
  EXPECT_EQ(b.Size(), 201);
  EXPECT_EQ(b.SetBit(65534), 1);
  EXPECT_EQ(b.Size(), 65535);
  EXPECT_NE(b.GetAt(65534), 0);
  EXPECT_NE(b.GetAt(100), 0);

  EXPECT_TRUE(b.Resize(10));  // shrinking keeps the first words
  EXPECT_EQ(uint32_t(b.GetAt(0)), 0x80000000u);
  EXPECT_EQ(b.GetAt(10), -1);
}

// The stored form written independently: a 32-bit big-endian length, then
// the bytes, for each block.
std::string Stored(const std::vector<std::string>& blocks) {
  std::string out;
  for (const std::string& b : blocks) {
    const uint32_t n = uint32_t(b.size());
    out += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out += b;
  }
  return out;
}

std::string Data(const BytesArray& a) {
  return a.DataHandle() ? std::string(*a.DataHandle(), size_t(a.DataSize())) : std::string();
}

// Takes a handle the caller owns and answers its bytes.
std::string Take(Handle h) {
  if (!h) return "<null>";
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

std::vector<std::string> Blocks(BytesArray& a) {
  std::vector<std::string> out;
  for (uint16_t i = 0; i < a.GetArraySize(); ++i) out.push_back(Take(a.GetAt(i)));
  return out;
}

TEST(BytesArray, BlocksAndTheirStoredForm) {
  BytesArray a;
  EXPECT_EQ(a.GetFirst(), nullptr);
  EXPECT_EQ(a.GetCopyDataHandle(), nullptr);
  EXPECT_EQ(a.GetSizeAt(0), -1);
  EXPECT_EQ(a.Add("abc", 3), 1);
  EXPECT_EQ(a.Add("", 0), 1);
  EXPECT_EQ(a.GetArraySize(), 2);
  EXPECT_EQ(a.DataSize(), 11);
  EXPECT_EQ(Data(a), Stored({"abc", ""}));
  EXPECT_EQ(Take(a.GetFirst()), "abc");
  EXPECT_EQ(Take(a.GetNext()), "");
  EXPECT_EQ(a.GetNext(), nullptr);
  EXPECT_EQ(a.GetNext(), nullptr);

  EXPECT_EQ(a.Append("de", 2, 0), 1);
  EXPECT_EQ(a.DataSize(), 13);
  EXPECT_EQ(Data(a), Stored({"abcde", ""}));
  EXPECT_EQ(a.GetSizeAt(0), 5);
  EXPECT_EQ(a.Append("x", 1, 2), 0);  // no block 2
  EXPECT_EQ(Data(a), Stored({"abcde", ""}));
  Handle more = nullptr;
  ASSERT_EQ(PtrToHand("fg", &more, 2), noErr);
  EXPECT_EQ(a.Append(more, 1), 1);
  EXPECT_EQ(a.Add(more), 1);
  DisposeHandle(more);
  EXPECT_EQ(Data(a), Stored({"abcde", "fg", "fg"}));
  EXPECT_EQ(a.GetSizeAt(2), 2);

  BytesArray b;
  b.ArrayFromHandle(a.GetCopyDataHandle());
  EXPECT_EQ(b.GetArraySize(), 3);
  EXPECT_EQ(Blocks(b), (std::vector<std::string>{"abcde", "fg", "fg"}));
  EXPECT_EQ(b.Add("h", 1), 1);  // a taken-over handle grows as any other
  EXPECT_EQ(Data(b), Stored({"abcde", "fg", "fg", "h"}));

  a.RemoveAll();
  EXPECT_EQ(a.GetArraySize(), 0);
  EXPECT_EQ(a.GetFirst(), nullptr);
}

TEST(BytesArray, AFailedGrowthChangesNothing) {
  BytesArray a;
  ASSERT_EQ(a.Add("abc", 3), 1);
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(a.Add("zz", 2), 0);
  cl::test::FailAllocations(0, 0);
  EXPECT_EQ(a.GetArraySize(), 1);
  EXPECT_EQ(Data(a), Stored({"abc"}));
  EXPECT_EQ(a.Add(nullptr, -1), 0);
}

// Every proper prefix of a valid handle, taken over, yields the whole blocks
// before the cut and reads nothing beyond the handle (ASan).
TEST(BytesArray, TruncatedHandlesReadOnlyWholeBlocks) {
  const std::vector<std::string> blocks = {"abc", "", "defgh", std::string(300, 'z')};
  const std::string full = Stored(blocks);
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(full.data(), &h, Size(n)), noErr);
    BytesArray a;
    a.ArrayFromHandle(h);
    std::vector<std::string> expect;
    size_t end = 0;
    for (const std::string& b : blocks) {
      if (end + 4 + b.size() > n) break;
      end += 4 + b.size();
      expect.push_back(b);
    }
    EXPECT_EQ(Blocks(a), expect);
    EXPECT_EQ(a.DataSize(), int32_t(end));
    std::vector<std::string> walked;
    for (Handle b = a.GetFirst(); b; b = a.GetNext()) walked.push_back(Take(b));
    EXPECT_EQ(walked, expect);
    EXPECT_EQ(a.GetAt(uint16_t(expect.size())), nullptr);
    EXPECT_EQ(a.Append("q", 1, uint16_t(expect.size())), 0);
  }
  // A length word that is negative or runs past the end ends the blocks.
  std::string bad = Stored({"ab"}) + std::string("\xFF\xFF\xFF\xFE", 4) + "cd";
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(bad.data(), &h, Size(bad.size())), noErr);
  BytesArray a;
  a.ArrayFromHandle(h);
  EXPECT_EQ(Blocks(a), std::vector<std::string>{"ab"});
}

}  // namespace
