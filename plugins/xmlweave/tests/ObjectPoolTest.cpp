// The slabs of small objects: objects of one size share slabs and reuse
// freed places, sizes and arenas keep slabs of their own, and a slab goes
// back to the system with its last object, so that freeing everything
// leaves none held. Tree nodes come from slabs of one range, which refuses
// with std::bad_alloc when it is used up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "xmlweave/ObjectPool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
bool Poisoned(const void* p) { return __asan_address_is_poisoned(p); }
#else
bool Poisoned(const void*) { return false; }
#endif

namespace {

using xmlweave::kSlabBytes;
using xmlweave::SlabAllocate;
using xmlweave::SlabFree;
using xmlweave::SlabsHeld;

uintptr_t SlabOf(void* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlabBytes - 1); }

TEST(ObjectPool, ObjectsShareSlabsAndTheLastFreeGivesTheSlabBack) {
  // An odd size of its own in this test program: its slabs are this test's.
  constexpr size_t kSize = 1000;
  const size_t before = SlabsHeld(kSize);
  // Three slabs' worth and a few: a slab's header takes some of its room.
  const size_t perSlab = kSlabBytes / kSize;
  std::vector<void*> objects;
  for (size_t i = 0; i < 3 * perSlab + 5; ++i) {
    void* p = SlabAllocate(kSize);
    ASSERT_TRUE(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, int(i), kSize);  // the whole object is its own
    objects.push_back(p);
  }
  std::set<uintptr_t> slabs;
  for (void* p : objects) slabs.insert(SlabOf(p));
  EXPECT_EQ(slabs.size(), 4u);
  EXPECT_EQ(SlabsHeld(kSize), before + 4);
  for (size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(static_cast<unsigned char*>(objects[i])[kSize - 1], static_cast<unsigned char>(i)) << i;

  // A freed place is the next one given.
  void* middle = objects[objects.size() / 2];
  SlabFree(middle, kSize);
  void* again = SlabAllocate(kSize);
  EXPECT_EQ(again, middle);
  objects[objects.size() / 2] = again;

  // Freeing every object of the first slab gives that slab back; the others stay.
  const uintptr_t first = SlabOf(objects.front());
  std::vector<void*> rest;
  for (void* p : objects)
    if (SlabOf(p) == first)
      SlabFree(p, kSize);
    else
      rest.push_back(p);
  EXPECT_EQ(SlabsHeld(kSize), before + 3);
  for (void* p : rest) SlabFree(p, kSize);
  EXPECT_EQ(SlabsHeld(kSize), before);
}

TEST(ObjectPool, SizesAndArenasKeepSlabsApart) {
  constexpr size_t kSmall = 984, kOther = 968;
  const size_t held = SlabsHeld(0);
  void* a = SlabAllocate(kSmall);
  void* b = SlabAllocate(kOther);
  void* c = SlabAllocate(kSmall, 1);  // soon gone: a slab of its own
  void* d = SlabAllocate(kSmall);
  EXPECT_NE(SlabOf(a), SlabOf(b));
  EXPECT_NE(SlabOf(a), SlabOf(c));
  EXPECT_EQ(SlabOf(a), SlabOf(d));
  EXPECT_EQ(SlabsHeld(0), held + 3);
  SlabFree(c, kSmall);  // its slab empties out and goes
  EXPECT_EQ(SlabsHeld(0), held + 2);
  for (void* p : {a, d}) SlabFree(p, kSmall);
  SlabFree(b, kOther);
  EXPECT_EQ(SlabsHeld(0), held);
  // Sizes beyond the slabs' come from the heap and go back there.
  void* big = SlabAllocate(xmlweave::kLargest + 1);
  EXPECT_EQ(SlabsHeld(0), held);
  SlabFree(big, xmlweave::kLargest + 1);
}

// Nodes of both arenas, over several slabs, lie in the range at 8-byte
// Nodes of sizes 4 bytes apart take places that far apart, in pools of
// their own (an item of 36 bytes is not given 40); an object placed on 16
// bytes among them is named by its place and found again from it, and one
// elsewhere has no place.
TEST(ObjectPool, NodeSizesGoBy4BytesAndPlacedObjectsBy16) {
  for (const size_t size : {size_t(36), size_t(40), size_t(44)}) {
    SCOPED_TRACE(size);
    std::vector<void*> nodes;
    for (int i = 0; i < 64; ++i) nodes.push_back(xmlweave::NodeAllocate(size));
    std::set<uintptr_t> steps;
    for (size_t i = 1; i < nodes.size(); ++i)
      if (SlabOf(nodes[i]) == SlabOf(nodes[i - 1]))
        steps.insert(uintptr_t(std::llabs(reinterpret_cast<intptr_t>(nodes[i]) - reinterpret_cast<intptr_t>(nodes[i - 1]))));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(*steps.begin(), xmlweave::kPooled ? size : size + 16);  // the sanitizer's gap after each
    for (void* p : nodes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
      xmlweave::NodeFree(p);
    }
  }
  std::vector<void*> placed;
  for (const size_t size : {size_t(24), size_t(100), size_t(16)})
    for (int i = 0; i < 8; ++i) {
      void* p = xmlweave::RangeAllocate(size);
      std::memset(p, 0x5A, size);
      uint32_t place = 0;
      ASSERT_TRUE(xmlweave::RangePlace(p, place));
      EXPECT_LT(place, 1u << 29);
      EXPECT_EQ(xmlweave::RangeAt(place), p);
      placed.push_back(p);
    }
  uint32_t place = 0;
  int onStack = 0;
  EXPECT_FALSE(xmlweave::RangePlace(&onStack, place));
  auto heap = std::make_unique<char[]>(64);
  EXPECT_FALSE(xmlweave::RangePlace(heap.get(), place));
  EXPECT_FALSE(xmlweave::RangePlace(static_cast<char*>(placed.front()) + 4, place));  // not on 16 bytes
  for (void* p : placed) xmlweave::NodeFree(p);
}

// places: what a 32-bit link names. When the range is used up (here: a
// test's limit) the next slab is refused as memory is, and nodes come again
// once slabs are given back; freeing them all gives every slab back.
TEST(ObjectPool, TreeNodesComeFromOneRangeThatRefusesWhenUsedUp) {
  constexpr size_t kSize = 40;
  const size_t held = xmlweave::NodeSlabsHeld();
  std::vector<void*> nodes;
  for (size_t i = 0; i < 3 * kSlabBytes / kSize; ++i) {
    void* p = xmlweave::NodeAllocate(kSize, int(i % 2));
    std::memset(p, 0xA5, kSize);
    nodes.push_back(p);
  }
  const uintptr_t base = xmlweave::gNodeBase;
  ASSERT_NE(base, 0u);
  std::set<uintptr_t> slabs, places;
  for (void* p : nodes) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - base;
    EXPECT_LT(offset, xmlweave::kNodeRange);
    EXPECT_EQ(offset % 8, 0u);
    EXPECT_GT(offset, 0u);  // 0 is no node
    places.insert(offset);
    slabs.insert(SlabOf(p));
  }
  EXPECT_EQ(places.size(), nodes.size());
  EXPECT_GE(slabs.size(), 4u);
  EXPECT_EQ(xmlweave::NodeSlabsHeld(), held + slabs.size());

  xmlweave::test::LimitNodeSlabs(xmlweave::NodeSlabsHeld());
  struct Unlimit {
    ~Unlimit() { xmlweave::test::LimitNodeSlabs(SIZE_MAX); }
  } unlimit;
  size_t made = 0;
  try {
    for (;; ++made) nodes.push_back(xmlweave::NodeAllocate(kSize));
  } catch (const std::bad_alloc&) {
  }
  EXPECT_LT(made, kSlabBytes / kSize);  // the room left in the slabs held
  // A slab given back makes room for one.
  std::vector<void*> rest;
  const uintptr_t first = SlabOf(nodes.front());
  for (void* p : nodes)
    if (SlabOf(p) == first)
      xmlweave::NodeFree(p);
    else
      rest.push_back(p);
  void* again = xmlweave::NodeAllocate(kSize);
  EXPECT_LT(reinterpret_cast<uintptr_t>(again) - base, xmlweave::kNodeRange);
  rest.push_back(again);
  for (void* p : rest) xmlweave::NodeFree(p);
  EXPECT_EQ(xmlweave::NodeSlabsHeld(), held);
}

// Under a NodeRun a thread's nodes come from runs of slabs it holds alone:
// places one stride apart, over as many slabs as they need, each arena its
// own; a place of the run's slab freed is the next given (not under the
// sanitizer, where it stays poisoned). When the outermost scope ends, what the runs did not
// give goes back untouched: the next node is the place after the run's
// last, and freeing every node gives every slab back.
TEST(ObjectPool, ARunGivesAThreadsNodesAndGivesBackWhatItDidNotGive) {
  constexpr size_t kSize = 50;  // a size of this test's own: 52 bytes a place
  const size_t stride = xmlweave::kPooled ? 52 : 52 + 16;
  const size_t held = xmlweave::NodeSlabsHeld();
  std::vector<void*> nodes;
  void* other = nullptr;
  void* last = nullptr;  // the last place the run gave
  {
    xmlweave::NodeRun run;
    {
      xmlweave::NodeRun inner;  // the outer scope's runs
      for (size_t i = 0; i < kSlabBytes / stride + 100; ++i) {
        void* p = xmlweave::NodeAllocate(kSize);
        ASSERT_FALSE(Poisoned(p));
        ASSERT_FALSE(Poisoned(static_cast<char*>(p) + kSize - 1));
        std::memset(p, int(i), kSize);
        nodes.push_back(p);
      }
      other = xmlweave::NodeAllocate(kSize, 1);
    }
    std::set<uintptr_t> slabs;
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char*>(nodes[i])[kSize - 1], static_cast<unsigned char>(i)) << i;
      slabs.insert(SlabOf(nodes[i]));
      if (i && SlabOf(nodes[i]) == SlabOf(nodes[i - 1])) {
        EXPECT_EQ(static_cast<char*>(nodes[i]) - static_cast<char*>(nodes[i - 1]), ptrdiff_t(stride)) << i;
      }
    }
    EXPECT_EQ(slabs.size(), 2u);
    EXPECT_EQ(slabs.count(SlabOf(other)), 0u);
    // In the slab the run gives from now.
    const size_t at = nodes.size() - 7;
    void* freed = nodes[at];
    xmlweave::NodeFree(freed);
    EXPECT_EQ(Poisoned(freed), !xmlweave::kPooled);
    void* again = xmlweave::NodeAllocate(kSize);
    if (xmlweave::kPooled) {
      EXPECT_EQ(again, freed);
    } else {
      EXPECT_EQ(again, static_cast<char*>(nodes.back()) + stride);
    }
    nodes[at] = again;
    last = xmlweave::kPooled ? nodes.back() : again;
  }
  void* after = static_cast<char*>(last) + stride;
  EXPECT_EQ(Poisoned(after), !xmlweave::kPooled);  // untouched, as a slab's untouched end is
  void* next = xmlweave::NodeAllocate(kSize);
  EXPECT_EQ(next, after);
  nodes.push_back(next);
  nodes.push_back(other);
  for (void* p : nodes) xmlweave::NodeFree(p);
  EXPECT_EQ(xmlweave::NodeSlabsHeld(), held);
}

// Nodes a run gave, freed on another thread while the run stands: their
// slab stays (the run still holds its places) and goes when the scope ends.
TEST(ObjectPool, NodesOfARunFreedElsewhereGoBackWithTheRun) {
  constexpr size_t kSize = 60;
  const size_t held = xmlweave::NodeSlabsHeld();
  {
    xmlweave::NodeRun run;
    std::vector<void*> nodes;
    for (int i = 0; i < 1000; ++i) nodes.push_back(xmlweave::NodeAllocate(kSize));
    std::thread([&] {
      for (void* p : nodes) xmlweave::NodeFree(p);
    }).join();
    EXPECT_EQ(xmlweave::NodeSlabsHeld(), held + 1);
    // Made again from the same run.
    void* p = xmlweave::NodeAllocate(kSize);
    EXPECT_EQ(SlabOf(p), SlabOf(nodes.front()));
    xmlweave::NodeFree(p);
  }
  EXPECT_EQ(xmlweave::NodeSlabsHeld(), held);
}

}  // namespace
