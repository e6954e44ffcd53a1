#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/SpinLock.h"

namespace {

Handle Filled(Size n) {
  Handle h = NewHandle(n);
  for (Size i = 0; i < n; ++i) (*h)[i] = char(i + 1);
  return h;
}

bool HoldsFill(Handle h, Size n) {
  for (Size i = 0; i < n; ++i)
    if ((*h)[i] != char(i + 1)) return false;
  return true;
}

TEST(MacMemory, GrowingAnUnlockedHandleMovesItAndKeepsTheData) {
  Handle h = Filled(16);
  Ptr before = *h;
  SetHandleSize(h, 17);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_NE(*h, before);
  EXPECT_EQ(GetHandleSize(h), 17);
  EXPECT_TRUE(HoldsFill(h, 16));
  DisposeHandle(h);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(MacMemoryDeathTest, AStalePointerAfterGrowingIsCaught) {
  Handle h = Filled(8);
  volatile char* stale = *h;
  SetHandleSize(h, 4096);
  // The first data lies after the block, which stays: its bytes are
  // poisoned, not freed.
  EXPECT_DEATH((void)stale[0], "use-after-poison");
  volatile char* moved = *h;
  SetHandleSize(h, 8192);
  EXPECT_DEATH((void)moved[0], "heap-use-after-free");
  DisposeHandle(h);
}

TEST(MacMemoryDeathTest, BytesCutOffByShrinkingCannotBeRead) {
  Handle h = Filled(64);
  SetHandleSize(h, 8);
  volatile char* p = *h;
  EXPECT_DEATH((void)p[8], "use-after-poison");
  DisposeHandle(h);
}
#endif

TEST(MacMemory, ALockedHandleDoesNotGrowButShrinksInPlace) {
  Handle h = Filled(16);
  HLock(h);
  Ptr before = *h;
  SetHandleSize(h, 32);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(*h, before);
  EXPECT_EQ(GetHandleSize(h), 16);
  SetHandleSize(h, 4);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, before);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_TRUE(HoldsFill(h, 4));
  DisposeHandle(h);
}

TEST(MacMemory, StateBitsRoundTripAndSetStateKeepsTheResourceBit) {
  Handle h = NewHandleClear(4);
  EXPECT_EQ(HGetState(h), 0);
  HLock(h);
  HPurge(h);
  SInt8 s = HGetState(h);
  EXPECT_EQ(uint8_t(s), 0xC0);
  HUnlock(h);
  HNoPurge(h);
  EXPECT_EQ(HGetState(h), 0);
  HSetState(h, s);
  EXPECT_EQ(HGetState(h), s);
  HSetState(h, SInt8(0xFF));
  EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
  DisposeHandle(h);
}

TEST(MacMemory, EmptyAndReallocate) {
  Handle h = Filled(8);
  EmptyHandle(h);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  SetHandleSize(h, 4);
  EXPECT_EQ(MemError(), nilHandleErr);
  ReallocateHandle(h, 4);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 4);
  HLock(h);
  EmptyHandle(h);
  EXPECT_EQ(MemError(), memPurErr);
  EXPECT_NE(*h, nullptr);
  DisposeHandle(h);
}

TEST(MacMemory, BadSizesAndNilHandlesAreRefused) {
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memSCErr);
  EXPECT_EQ(NewPtr(-5), nullptr);
  EXPECT_EQ(MemError(), memSCErr);
  SetHandleSize(nullptr, 3);
  EXPECT_EQ(MemError(), nilHandleErr);
  Handle none = nullptr;
  EXPECT_EQ(HandToHand(&none), nilHandleErr);
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  SetHandleSize(h, -1);
  EXPECT_EQ(MemError(), memSCErr);
  DisposeHandle(h);
}

TEST(MacMemory, InjectedFailuresAnswerMemFullAndLeaveHandlesAlone) {
  cl::test::FailAllocations(1, 2);
  Handle a = NewHandle(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(NewPtr(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Ptr before = *a;
  SetHandleSize(a, 64);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(*a, before);
  EXPECT_EQ(GetHandleSize(a), 8);
  Handle b = NewHandle(8);
  EXPECT_NE(b, nullptr);
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(NewHandle(8), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  DisposeHandle(a);
  DisposeHandle(b);
}

TEST(MacMemory, ALimitedLargestBlockRefusesLargerBlocks) {
  EXPECT_GE(MaxBlock(), Size(1) << 20);
  cl::test::LimitLargestBlock(100);
  EXPECT_EQ(MaxBlock(), 100);
  Ptr p = NewPtr(100);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(NewPtr(101), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Handle h = NewHandle(100);
  ASSERT_NE(h, nullptr);
  SetHandleSize(h, 101);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 100);
  EXPECT_EQ(NewHandle(101), nullptr);
  cl::test::LimitLargestBlock(-1);
  EXPECT_GE(MaxBlock(), Size(1) << 20);
  SetHandleSize(h, 101);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(h);
  DisposePtr(p);
}

// No block exceeds MaxBlock, however it would come about; a refusal leaves
// the handle as it was.
TEST(MacMemory, NoBlockIsLargerThanTheLargest) {
  const Size over = MaxBlock() + 1;
  EXPECT_GT(over, 0);
  EXPECT_EQ(NewHandle(over), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtr(over), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Handle h = Filled(8);
  Ptr before = *h;
  SetHandleSize(h, over);
  EXPECT_EQ(MemError(), memFullErr);
  cl::GrowHandle(h, over);
  EXPECT_EQ(MemError(), memFullErr);
  ReallocateHandle(h, over);
  EXPECT_EQ(MemError(), memFullErr);
  const char byte = 0;
  EXPECT_EQ(PtrAndHand(&byte, h, MaxBlock() - 7), memFullErr);  // refused before the bytes are read
  EXPECT_EQ(*h, before);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_TRUE(HoldsFill(h, 8));
  DisposeHandle(h);
}

// The state bits and the size share the block's header: neither disturbs
// the other through shrinking, moving, emptying and refilling.
TEST(MacMemory, StateAndSizeStayApart) {
  for (Size n : {Size(0), Size(7), Size(4096), Size(5000)}) {
    Handle h = Filled(n);
    HLock(h);
    HPurge(h);
    EXPECT_EQ(GetHandleSize(h), n);
    SetHandleSize(h, n / 2);
    EXPECT_EQ(GetHandleSize(h), n / 2);
    EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
    HUnlock(h);
    SetHandleSize(h, 3 * n + 1);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 3 * n + 1);
    EXPECT_TRUE(HoldsFill(h, n / 2));
    EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
    EmptyHandle(h);
    EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
    ReallocateHandle(h, n);
    EXPECT_EQ(GetHandleSize(h), n);
    HSetState(h, SInt8(0x80));
    EXPECT_EQ(uint8_t(HGetState(h)), 0x80);
    EXPECT_EQ(GetHandleSize(h), n);
    HUnlock(h);
    DisposeHandle(h);
  }
}

TEST(MacMemory, CopiesAndAppends) {
  Handle h = Filled(6);
  Handle c = h;
  ASSERT_EQ(HandToHand(&c), noErr);
  EXPECT_NE(c, h);
  EXPECT_NE(*c, *h);
  EXPECT_TRUE(HoldsFill(c, 6));

  // Appending a handle's own bytes to itself: the source moves with it.
  ASSERT_EQ(PtrAndHand(*h + 1, h, 3), noErr);
  const char want[] = {1, 2, 3, 4, 5, 6, 2, 3, 4};
  ASSERT_EQ(GetHandleSize(h), 9);
  EXPECT_EQ(std::memcmp(*h, want, 9), 0);

  ASSERT_EQ(HandAndHand(c, h), noErr);
  EXPECT_EQ(GetHandleSize(h), 15);
  EXPECT_EQ((*h)[9], 1);

  Handle p = nullptr;
  ASSERT_EQ(PtrToHand("abc", &p, 3), noErr);
  EXPECT_EQ(std::memcmp(*p, "abc", 3), 0);
  ASSERT_EQ(PtrToXHand("xy", p, 2), noErr);
  EXPECT_EQ(GetHandleSize(p), 2);
  EXPECT_EQ(std::memcmp(*p, "xy", 2), 0);
  DisposeHandle(h);
  DisposeHandle(c);
  DisposeHandle(p);
}

TEST(MacMemory, PointersKnowTheirSizeAndNeverMove) {
  Ptr p = NewPtrClear(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 10);
  EXPECT_EQ(p[9], 0);
  SetPtrSize(p, 4);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 4);
  SetPtrSize(p, 11);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetPtrSize(p), 4);
  char buf[] = "abcdef";
  BlockMove(buf, buf + 2, 3);  // overlapping
  EXPECT_STREQ(buf, "ababcf");
  DisposePtr(p);
}

}  // namespace

namespace {

// A handle grown a byte at a time moves only when it doubles, keeps its
// contents and reads back exactly its size.
TEST(MacMemory, GrowHandleMovesOnlyWhenTheCapacityDoubles) {
  Handle h = NewHandle(1);
  (*h)[0] = 0;
  int moves = 0;
  for (Size n = 2; n <= 100000; ++n) {
    Ptr before = *h;
    cl::GrowHandle(h, n);
    ASSERT_EQ(MemError(), noErr);
    if (*h != before) ++moves;
    (*h)[n - 1] = char(n - 1);
  }
  EXPECT_LE(moves, 20);  // log2(100000) + 1
  EXPECT_EQ(GetHandleSize(h), 100000);
  bool same = true;
  for (Size i = 0; i < 100000; ++i) same = same && (*h)[i] == char(i);
  EXPECT_TRUE(same);
  cl::GrowHandle(h, 10);  // shrinking as SetHandleSize does
  EXPECT_EQ(GetHandleSize(h), 10);
  HLock(h);
  cl::GrowHandle(h, 100001);  // a locked handle does not grow, as with SetHandleSize
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 10);
  DisposeHandle(h);
}

}  // namespace

namespace {

// Packed handles, packed also where the sanitizer runs (it then sees the
// slabs' blocks poisoned while free).
class PackedHandles : public ::testing::Test {
 protected:
  void SetUp() override { cl::test::PackHandles(true); }
  void TearDown() override {
    cl::test::PackHandles(PackedByDefault());
    cl::test::FailAllocations(0, 0);
  }
  static bool PackedByDefault() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
  }
};

// Each size behaves as an ordinary handle's: its bytes, growing past its
// block and shrinking back, its state; the small ones are packed, 8-byte
// aligned, and their slabs go back with the last of them.
TEST_F(PackedHandles, BehaveAsHandlesOfTheirSize) {
  const struct {
    Size size;
    bool packed;
  } cases[] = {{0, true}, {1, true}, {7, true}, {8, true}, {15, true}, {23, true}, {104, true}, {111, true},
               {112, false}, {500, false}};
  ASSERT_EQ(cl::PackedHandleBytes(), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Handle h = cl::NewPackedHandle(c.size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), c.size);
    EXPECT_EQ(cl::PackedHandleBytes() > 0, c.packed);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*h) % 8, 0u);
    EXPECT_EQ(HGetState(h), 0);
    for (Size i = 0; i < c.size; ++i) (*h)[i] = char(i + 1);
    SetHandleSize(h, c.size + 40);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), c.size + 40);
    EXPECT_TRUE(HoldsFill(h, c.size));
    SetHandleSize(h, c.size / 2);
    EXPECT_TRUE(HoldsFill(h, c.size / 2));
    HLock(h);
    EXPECT_EQ(HGetState(h) & (1 << kHandleLockedBit), 1 << kHandleLockedBit);
    Handle copy = h;
    EXPECT_EQ(HandToHand(&copy), noErr);
    EXPECT_EQ(GetHandleSize(copy), c.size / 2);
    EXPECT_TRUE(HoldsFill(copy, c.size / 2));
    DisposeHandle(copy);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(cl::PackedHandleBytes(), 0u);
  }
}

// Many handles of several sizes, freed out of order and made again into
// the holes: each keeps its own bytes, and nothing stays held after.
TEST_F(PackedHandles, ManyKeepTheirBytesAndGiveTheirSlabsBack) {
  std::vector<Handle> hs;
  for (int i = 0; i < 30000; ++i) {
    const Size n = i % 40;
    Handle h = cl::NewPackedHandle(n);
    ASSERT_NE(h, nullptr);
    for (Size k = 0; k < n; ++k) (*h)[k] = char(i + k);
    hs.push_back(h);
  }
  EXPECT_GT(cl::PackedHandleBytes(), 30000u * 24);
  for (size_t i = 0; i < hs.size(); i += 3) {
    DisposeHandle(hs[i]);
    hs[i] = nullptr;
  }
  for (size_t i = 0; i < hs.size(); i += 3) {
    const Size n = Size(i % 40);
    hs[i] = cl::NewPackedHandle(n);
    for (Size k = 0; k < n; ++k) (*hs[i])[k] = char(int(i) + k);
  }
  bool same = true;
  for (size_t i = 0; i < hs.size(); ++i) {
    const Size n = Size(i % 40);
    same = same && GetHandleSize(hs[i]) == n;
    for (Size k = 0; k < n; ++k) same = same && (*hs[i])[k] == char(int(i) + k);
  }
  EXPECT_TRUE(same);
  for (Handle h : hs) DisposeHandle(h);
  EXPECT_EQ(cl::PackedHandleBytes(), 0u);
}

// Threads that make and free packed handles at once share the pools' lock:
// each handle keeps its own bytes, and nothing stays held after.
TEST_F(PackedHandles, ThreadsMakingAndFreeingAtOnceKeepEachOnesBytes) {
  constexpr int kThreads = 4, kEach = 20000;
  std::atomic<bool> same{true};
  auto work = [&same](int t) {
    std::vector<Handle> mine;
    for (int i = 0; i < kEach; ++i) {
      const Size n = Size((i + t) % 40);
      Handle h = cl::NewPackedHandle(n);
      if (!h) {
        same = false;
        return;
      }
      for (Size k = 0; k < n; ++k) (*h)[k] = char(t * 31 + k);
      mine.push_back(h);
      if (i % 3 == 0) {  // frees among the makes, so slabs fill and empty
        Handle old = mine[mine.size() / 2];
        mine.erase(mine.begin() + std::ptrdiff_t(mine.size() / 2));
        DisposeHandle(old);
      }
    }
    for (Handle h : mine) {
      const Size n = GetHandleSize(h);
      for (Size k = 0; k < n; ++k)
        if ((*h)[k] != char(t * 31 + k)) same = false;
      DisposeHandle(h);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(same);
  EXPECT_EQ(cl::PackedHandleBytes(), 0u);
}

// The pools' lock: what it guards is changed by one holder at a time.
TEST(SpinLock, OneHolderAtATime) {
  cl::SpinLock lock;
  int64_t count = 0;
  constexpr int kThreads = 4, kEach = 100000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard<cl::SpinLock> hold(lock);
        count = count + 1;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(count, int64_t(kThreads) * kEach);
}

// A packed handle's state and size share its slot's last bytes, and its
// data moves out of the slot when it outgrows it: neither disturbs the other
// through growing in place, moving, shrinking, emptying and refilling.
TEST_F(PackedHandles, StateAndSizeStayApartInTheSlotAndMoved) {
  for (Size n : {Size(0), Size(7), Size(50), Size(111)}) {
    SCOPED_TRACE(n);
    Handle h = cl::NewPackedHandle(n);
    ASSERT_NE(h, nullptr);
    for (Size i = 0; i < n; ++i) (*h)[i] = char(i + 1);
    HLock(h);
    HPurge(h);
    EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
    EXPECT_EQ(GetHandleSize(h), n);
    SetHandleSize(h, n + 200);  // locked: it cannot move
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), n);
    SetHandleSize(h, n / 2);
    EXPECT_EQ(GetHandleSize(h), n / 2);
    EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
    HUnlock(h);
    // Back to its size: the slot has the room.
    const Ptr before = *h;
    cl::GrowHandle(h, n);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), n);
    EXPECT_TRUE(HoldsFill(h, n / 2));
    SetHandleSize(h, 3 * n + 200);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 3 * n + 200);
    EXPECT_TRUE(HoldsFill(h, n / 2));
    EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
    cl::GrowHandle(h, 3 * n + 201);
    EXPECT_EQ(GetHandleSize(h), 3 * n + 201);
    EXPECT_TRUE(HoldsFill(h, n / 2));
    EmptyHandle(h);
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
    ReallocateHandle(h, n);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), n);
    HSetState(h, SInt8(0x80));
    EXPECT_EQ(uint8_t(HGetState(h)), 0x80);
    EXPECT_EQ(GetHandleSize(h), n);
    HUnlock(h);
    DisposeHandle(h);
    EXPECT_EQ(cl::PackedHandleBytes(), 0u);
  }
}

TEST_F(PackedHandles, AnInjectedFailureAnswersMemFull) {
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(cl::NewPackedHandle(5), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Handle h = cl::NewPackedHandle(5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(h);
  EXPECT_EQ(cl::NewPackedHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memSCErr);
}

// Many handles made and freed in rounds, their slabs' pages made present
// a chunk at a time as the slots reach them: each keeps its bytes, and
// the slabs go back.
TEST_F(PackedHandles, KeepTheirBytesWhileTheirPagesAreMadePresent) {
  for (int round = 0; round < 3; ++round) {
    std::vector<Handle> hs;
    for (int i = 0; i < 20000; ++i) {
      const Size n = (i * 7 + round) % 100;
      Handle h = cl::NewPackedHandle(n);
      ASSERT_NE(h, nullptr);
      for (Size k = 0; k < n; ++k) (*h)[k] = char(i + k);
      hs.push_back(h);
    }
    bool same = true;
    for (size_t i = 0; i < hs.size(); ++i) {
      const Size n = Size((int(i) * 7 + round) % 100);
      same = same && GetHandleSize(hs[i]) == n;
      for (Size k = 0; k < n; ++k) same = same && (*hs[i])[k] == char(int(i) + k);
    }
    EXPECT_TRUE(same);
    for (Handle h : hs) DisposeHandle(h);
    EXPECT_EQ(cl::PackedHandleBytes(), 0u);
  }
}

// Handles made and freed while a run stands on the thread are as any
// others: their bytes, sizes and states, growing out of the slot and back,
// an injected failure; handles of a run outlive it and go as others do;
// and once every handle is gone nothing stays held.
TEST_F(PackedHandles, MadeInARunBehaveAsOthersAndTheRunGivesItsSlotsBack) {
  std::vector<Handle> kept;
  {
    cl::PackedHandleRun run;
    std::vector<Handle> hs;
    for (int i = 0; i < 5000; ++i) {
      const Size n = Size(i % 112);
      Handle h = cl::NewPackedHandle(n);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(GetHandleSize(h), n);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(*h) % 8, 0u);
      for (Size k = 0; k < n; ++k) (*h)[k] = char(i + k);
      hs.push_back(h);
      if (i % 4 == 1) {  // freed into the run, made again from it
        DisposeHandle(hs[size_t(i) / 2]);
        hs[size_t(i) / 2] = cl::NewPackedHandle(Size((i / 2) % 112));
        for (Size k = 0; k < (i / 2) % 112; ++k) (*hs[size_t(i) / 2])[k] = char(i / 2 + k);
      }
    }
    {
      cl::PackedHandleRun inner;  // nested: the outer one's
      Handle h = cl::NewPackedHandle(20);
      HLock(h);
      HPurge(h);
      EXPECT_EQ(uint8_t(HGetState(h)), 0xC0);
      SetHandleSize(h, 300);
      EXPECT_EQ(MemError(), memFullErr);
      HUnlock(h);
      SetHandleSize(h, 300);
      EXPECT_EQ(MemError(), noErr);
      EXPECT_EQ(uint8_t(HGetState(h)), 0x40);
      DisposeHandle(h);
    }
    cl::test::FailAllocations(0, 1);
    EXPECT_EQ(cl::NewPackedHandle(5), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    // A test's count and its largest block hold for the run's slots too.
    cl::test::FailAllocations(1, 1);
    Handle counted = cl::NewPackedHandle(5);
    EXPECT_NE(counted, nullptr);
    EXPECT_EQ(cl::NewPackedHandle(5), nullptr);
    DisposeHandle(counted);
    cl::test::LimitLargestBlock(4);
    Handle small = cl::NewPackedHandle(4);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(cl::NewPackedHandle(5), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    cl::test::LimitLargestBlock(-1);
    DisposeHandle(small);
    bool same = true;
    for (size_t i = 0; i < hs.size(); ++i) {
      const Size n = Size(i % 112);
      same = same && GetHandleSize(hs[i]) == n;
      for (Size k = 0; k < n; ++k) same = same && (*hs[i])[k] == char(int(i) + k);
    }
    EXPECT_TRUE(same);
    for (size_t i = 0; i < hs.size(); ++i) {
      if (i % 10 == 0)
        kept.push_back(hs[i]);
      else
        DisposeHandle(hs[i]);
    }
  }
  bool same = true;
  for (size_t j = 0; j < kept.size(); ++j) {
    const Size n = Size((j * 10) % 112);
    same = same && GetHandleSize(kept[j]) == n;
    for (Size k = 0; k < n; ++k) same = same && (*kept[j])[k] == char(int(j * 10) + k);
    DisposeHandle(kept[j]);
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(cl::PackedHandleBytes(), 0u);
}

// Threads each under a run of its own, freeing handles the others made:
// each handle keeps its bytes, and nothing stays held after.
TEST_F(PackedHandles, RunsOnSeveralThreadsKeepEachOnesBytes) {
  constexpr int kThreads = 4, kEach = 20000;
  std::vector<std::vector<Handle>> made(kThreads);
  std::atomic<bool> same{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      cl::PackedHandleRun run;
      for (int i = 0; i < kEach; ++i) {
        const Size n = Size((i + t) % 60);
        Handle h = cl::NewPackedHandle(n);
        if (!h) {
          same = false;
          return;
        }
        for (Size k = 0; k < n; ++k) (*h)[k] = char(t * 31 + k);
        made[size_t(t)].push_back(h);
      }
    });
  for (std::thread& t : threads) t.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      cl::PackedHandleRun run;
      const int other = (t + 1) % kThreads;
      for (Handle h : made[size_t(other)]) {
        const Size n = GetHandleSize(h);
        for (Size k = 0; k < n; ++k)
          if ((*h)[k] != char(other * 31 + k)) same = false;
        DisposeHandle(h);
        Handle mine = cl::NewPackedHandle(n);  // often the slot just freed
        if (!mine) {
          same = false;
          return;
        }
        DisposeHandle(mine);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(same);
  EXPECT_EQ(cl::PackedHandleBytes(), 0u);
}

// A packed handle grows in its slot while the slot has the room, and only
// then; any other handle is left as it is.
// A slab's chunk is made present whole when its first slot is handed out (a page the slots have not reached yet is
// there already), so that filling it takes no fault a page; alone and in
// a run alike.
TEST_F(PackedHandles, AChunkIsPresentOnceItsFirstSlotIsHandedOut) {
  constexpr uintptr_t kChunk = 32 * 1024;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  for (const bool inRun : {false, true}) {
    SCOPED_TRACE(inRun ? "in a run" : "alone");
    std::optional<cl::PackedHandleRun> run;
    if (inRun) run.emplace();
    std::vector<Handle> hs;
    uintptr_t chunk = 0, slot = 0;
    // 100 bytes: 112-byte slots; until a slot opens a chunk of this loop's own.
    for (int i = 0; i < 2000 && !chunk; ++i) {
      Handle h = cl::NewPackedHandle(100);
      ASSERT_NE(h, nullptr);
      hs.push_back(h);
      const uintptr_t at = reinterpret_cast<uintptr_t>(h);
      if (i > 0 && at / kChunk != slot / kChunk && at % kChunk < page) chunk = at / kChunk * kChunk;
      slot = at;
    }
    ASSERT_NE(chunk, 0u);
    std::vector<unsigned char> v(kChunk / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(chunk), kChunk, v.data()), 0);
    size_t present = 0;
    for (unsigned char c : v) present += c & 1;
    EXPECT_EQ(present, v.size());
    for (Handle h : hs) DisposeHandle(h);
  }
}

TEST_F(PackedHandles, GrowInPlaceOnlyWithinTheSlot) {
  Handle h = cl::NewPackedHandle(7);  // a 24-byte slot: 14 bytes of room
  for (Size k = 0; k < 7; ++k) (*h)[k] = char(k + 1);
  const Ptr at = *h;
  EXPECT_TRUE(cl::GrowPackedInPlace(h, 14));
  EXPECT_EQ(*h, at);
  EXPECT_EQ(GetHandleSize(h), 14);
  EXPECT_TRUE(HoldsFill(h, 7));
  EXPECT_FALSE(cl::GrowPackedInPlace(h, 15));
  EXPECT_FALSE(cl::GrowPackedInPlace(h, 13));
  EXPECT_EQ(GetHandleSize(h), 14);
  HLock(h);
  SetHandleSize(h, 10);
  EXPECT_FALSE(cl::GrowPackedInPlace(h, 12));
  EXPECT_EQ(GetHandleSize(h), 10);
  HUnlock(h);
  SetHandleSize(h, 200);  // out of its slot
  EXPECT_FALSE(cl::GrowPackedInPlace(h, 201));
  EXPECT_EQ(GetHandleSize(h), 200);
  EXPECT_TRUE(HoldsFill(h, 7));
  DisposeHandle(h);
  Handle plain = NewHandle(4);
  EXPECT_FALSE(cl::GrowPackedInPlace(plain, 5));
  EXPECT_EQ(GetHandleSize(plain), 4);
  DisposeHandle(plain);
  EXPECT_FALSE(cl::GrowPackedInPlace(nullptr, 5));
  EXPECT_EQ(cl::PackedHandleBytes(), 0u);
}

// --- pages made present at once ---

size_t Page() { return size_t(sysconf(_SC_PAGESIZE)); }

struct Mapping {
  explicit Mapping(size_t pages) : bytes(pages * Page()) {
    p = static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~Mapping() {
    if (p != MAP_FAILED) munmap(p, bytes);
  }
  size_t Resident() const {
    std::vector<unsigned char> v(bytes / Page());
    if (mincore(p, bytes, v.data())) return 0;
    size_t n = 0;
    for (unsigned char c : v) n += c & 1;
    return n;
  }
  size_t bytes;
  char* p;
};

TEST(PopulateNow, TheWholePagesOfARangeBecomePresentAndKeepTheirBytes) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
#endif
  Mapping m(16);
  ASSERT_NE(m.p, MAP_FAILED);
  std::memset(m.p, 0x5A, Page());  // one page already there, with bytes
  // Half a page each side: only the 12 whole pages between are made present.
  cl::PopulateNow(m.p + 2 * Page() + Page() / 2, 13 * Page());
  EXPECT_EQ(m.Resident(), 1u + 12u);
  bool kept = true;
  for (size_t i = 0; i < Page(); ++i) kept = kept && m.p[i] == 0x5A;
  EXPECT_TRUE(kept);
  for (size_t i = 3 * Page(); i < 15 * Page(); ++i) kept = kept && m.p[i] == 0;
  EXPECT_TRUE(kept);
}

// Slabs taken across the steps made writable at once hold every byte
// written, and one given back comes back empty and writable.
TEST(SlabRange, SlabsAcrossWritableStepsHoldTheirBytesAndComeBackEmpty) {
  constexpr size_t kSlab = 256 * 1024;
  constexpr size_t kStep = cl::SlabRange::kWritableStep / kSlab;
  // Standing at exit, as the library's own ranges do.
  static cl::SlabRange range(64 * kStep * kSlab, kSlab, 4 * kStep * kSlab);
  std::vector<char*> slabs;
  for (size_t i = 0; i < 2 * kStep + 3; ++i) {
    auto* s = static_cast<char*>(range.Take());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % kSlab, 0u);
    std::memset(s, int(i + 1), kSlab);
    slabs.push_back(s);
  }
  EXPECT_EQ(range.Held(), slabs.size());
  bool kept = true;
  for (size_t i = 0; i < slabs.size(); ++i)
    for (size_t at = 0; at < kSlab; at += 509) kept = kept && slabs[i][at] == char(i + 1);
  EXPECT_TRUE(kept);
  // One inside a step, the last of one and the first of the next.
  const size_t given[] = {2, kStep - 1, kStep};
  for (size_t i : given) range.Give(slabs[i]);
  EXPECT_EQ(range.Held(), slabs.size() - 3);
  for (size_t n = 0; n < 3; ++n) {
    auto* s = static_cast<char*>(range.Take());
    ASSERT_NE(s, nullptr);
    bool one = false, empty = true;
    for (size_t i : given) one = one || s == slabs[i];
    EXPECT_TRUE(one);
    for (size_t at = 0; at < kSlab; at += 509) empty = empty && s[at] == 0;
    EXPECT_TRUE(empty);
    s[0] = 7;
    s[kSlab - 1] = 7;
  }
  for (char* s : slabs) range.Give(s);
  EXPECT_EQ(range.Held(), 0u);
}

}  // namespace
