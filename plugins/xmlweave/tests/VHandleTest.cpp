// The growable handle buffer: whole-block growth, packing, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xmlweave/VHandle.h"

namespace {

// Checks that VHandle allocates in whole blocks while tracking the size in use separately, and
// that failures arrive as exceptions. The constructor takes the first size and the block size; the
// tests then compare size() and blocks() with the real handle's size.
TEST(VHandleTest, GrowsInWholeBlocksAndPacksToTheSizeInUse) {
  VHandle v(0, 5120);
  EXPECT_EQ(GetHandleSize(v.handle()), 0);
  // One byte more than a block, so two blocks are needed: 2 x 5120 = 10240. The differing last
  // byte shows that the data beyond the first block arrives.
  std::string bytes(5121, 'x');
  bytes[5120] = 'y';
  v.Append(bytes.data(), long(bytes.size()));
  EXPECT_EQ(v.size(), 5121);
  EXPECT_EQ(v.blocks(), 2);
  EXPECT_EQ(GetHandleSize(v.handle()), 10240);
  EXPECT_EQ(std::memcmp(*v.handle(), bytes.data(), bytes.size()), 0);
  v.Pack();
  EXPECT_TRUE(v.packed());
  EXPECT_EQ(GetHandleSize(v.handle()), 5121);
  Handle h = v.GetHandleOwnership();
  EXPECT_EQ(v.handle(), nullptr);
  EXPECT_EQ((*h)[5120], 'y');
  DisposeHandle(h);
}

TEST(VHandleTest, ResizesChangeTheAllocationOnlyWhenTheBlockCountChanges) {
  VHandle v(10, 16);
  EXPECT_EQ(GetHandleSize(v.handle()), 16);
  Handle before = v.handle();
  Ptr data = *before;
  // 3 bytes still need one block of 16, so even the data pointer stays; 40 then needs three blocks
  // (48) and 17 two (32).
  v.VSetHandleSize(3);
  EXPECT_EQ(v.size(), 3);
  EXPECT_EQ(GetHandleSize(v.handle()), 16);
  EXPECT_EQ(*v.handle(), data);
  v.VSetHandleSize(40);
  EXPECT_EQ(GetHandleSize(v.handle()), 48);
  v.VSetHandleSize(17);  // shrinks too
  EXPECT_EQ(GetHandleSize(v.handle()), 32);
  EXPECT_EQ(v.blocks(), 2);
}

TEST(VHandleTest, AFailedResizeThrowsAndLeavesTheBufferUnchanged) {
  VHandle v(0, 8);
  v.Append("abcdef", 6);
  HLock(v.handle());  // growing a locked handle fails
  try {
    // 6 + 4 = 10 bytes need a second block of 8, which forces the handle to grow.
    v.Append("ghij", 4);
    FAIL() << "no throw";
  } catch (OSErr err) {
    EXPECT_EQ(err, memFullErr);
  }
  HUnlock(v.handle());
  // The size in use must not move before the allocation has succeeded.
  EXPECT_EQ(v.size(), 6);
  EXPECT_EQ(v.blocks(), 1);
  EXPECT_EQ(GetHandleSize(v.handle()), 8);
  EXPECT_EQ(std::memcmp(*v.handle(), "abcdef", 6), 0);
}

TEST(VHandleTest, ABufferWithoutItsHandleRefusesToResize) {
  VHandle v(4, 4);
  DisposeHandle(v.GetHandleOwnership());
  try {
    v.VSetHandleSize(10);
    FAIL() << "no throw";
  } catch (VHandleError err) {
    EXPECT_EQ(err, kVHandleNoHandle);
  }
}

TEST(VHandleTest, AnInitialHandleThatCannotBeMadeThrows) {
  cl::test::FailAllocations(0, 1);
  try {
    VHandle v(100, 10);
    FAIL() << "no throw";
  } catch (VHandleError err) {
    EXPECT_EQ(err, kVHandleNoMemory);
  }
  cl::test::FailAllocations(0, 0);
}

}  // namespace
