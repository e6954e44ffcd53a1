// Objects made by the hundred thousand (a read tree's items, their
// attribute lists, a window's rows) come from slabs of one object size
// instead of one heap block each: no block header per object, and making
// or freeing one is a list step, not a heap search.
// A slab goes back to the system when its last object is freed, so a
// closed workspace gives its memory back. (Attributes and their values
// stay heap blocks: most are made after the parse and fill what the parser
// freed, which a large DTD leaves a lot of.)
//
// Builds with AddressSanitizer give the classes plain heap blocks, so that
// its checks see every object; the slabs themselves are tested directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace xmlweave {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooled = false;
#else
inline constexpr bool kPooled = true;
#endif
#else
inline constexpr bool kPooled = true;
#endif

// Always from the slabs of objects of that size (any size up to kLargest).
// Objects expected to go soon (a read's text items that the binding takes
// into their elements) come from slabs of their own, arena 1, which empty
// out and go back to the heap instead of leaving holes among the others.
void* SlabAllocate(size_t size, int arena = 0);
void SlabFree(void* object, size_t size);
// The arena the pooled classes' objects come from now, on this thread (0
// but for a while). Both thread words here are made constant (constinit):
// a node's allocation reads them with no call to make them first.
extern constinit thread_local int gSlabArena;
inline constexpr size_t kSlabBytes = 256 * 1024;
inline constexpr size_t kLargest = 1024;
// The slabs held now (outside the heap: mapped from the system), for objects of that size (sizes that round up to the
// same 8 bytes share them, 4 bytes for tree nodes); for 0, in all (the tree nodes' too).
size_t SlabsHeld(size_t size);

// Tree nodes come from slabs of their own in one range of addresses,
// reserved at the first and taken a slab at a time, so that a node
// is known by a 32-bit word: its distance from the range's start in 4-byte
// units, 0 for none (a slab's header is there). Their sizes go by 4 bytes
// (a node of 4-byte words needs no more), and a size that is a multiple of
// 16 is placed on 16 bytes. In every build, the
// sanitizer's too: there a freed node's place is poisoned and not given
// again before its slab goes. Throws std::bad_alloc when the range is used
// up or the system refuses a slab; sizes up to kLargest.
inline constexpr size_t kNodeRange = size_t(8) << 30;
inline void* NodeAllocate(size_t size, int arena = 0);
void NodeFree(void* node);
// The range's start, 0 until the first node is made, then the same for
// good: written once, before any node is handed out, so whoever reads a
// link of a node sees it (a plain word, which a walk keeps in a register).
extern uintptr_t gNodeBase;
// The node slabs held now.
size_t NodeSlabsHeld();
// Other objects placed among the nodes on 16 bytes (an item's DTD item and
// shared names), so that an item names one by its place in 16-byte units:
// 29 bits.
inline void* RangeAllocate(size_t size) { return NodeAllocate((size + 15) / 16 * 16); }
inline void* RangeAt(uint32_t place) { return reinterpret_cast<void*>(gNodeBase + (uintptr_t(place) << 4)); }
// False for an object elsewhere.
inline bool RangePlace(const void* p, uint32_t& place) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - gNodeBase;
  if (!gNodeBase || offset >= kNodeRange || (offset & 15)) return false;
  place = uint32_t(offset >> 4);
  return true;
}
static_assert(kNodeRange / 16 <= (size_t(1) << 29));

// While one stands, this thread's nodes come from runs of places it holds
// alone (a slab's freed places and untouched end, and the places of that
// slab the thread frees, given first), taken without the lock that every
// other node takes: a read makes a million. What a run did not give goes
// back to its slab when the scope ends (an unused end stays untouched).
// Scopes nest: the outermost holds the runs.
class NodeRun {
 public:
  NodeRun();
  ~NodeRun();
  NodeRun(const NodeRun&) = delete;
  NodeRun& operator=(const NodeRun&) = delete;

 private:
  struct Runs* runs_ = nullptr;
};

namespace detail {
// A run's next place and the end of the places it may give without a
// call (the slab's untouched end, a chunk at a time).
struct RunPlace {
  char* next = nullptr;
  char* end = nullptr;
};
inline constexpr size_t kNodePools = kLargest / 4 + 1;
// This thread's run places while a NodeRun stands, a pool's for each arena
// (0, 1) and size rounded up to 4 bytes; null otherwise.
extern constinit thread_local RunPlace* tRunPlaces;
void* NodeAllocateSlow(size_t size, int arena);
}  // namespace detail

// A node of `size` bytes, 1 to kLargest, from the slabs of its size in
// that arena (1: soon gone).
inline void* NodeAllocate(size_t size, int arena) {
  if constexpr (kPooled) {
    if (detail::RunPlace* places = detail::tRunPlaces; places && size - 1 < kLargest) {
      detail::RunPlace& r = places[(arena == 1 ? detail::kNodePools : 0) + (size + 3) / 4];
      const size_t stride = (size + 3) & ~size_t(3);
      if (size_t(r.end - r.next) >= stride) {
        void* node = r.next;
        r.next += stride;
        return node;
      }
    }
  }
  return detail::NodeAllocateSlow(size, arena);
}

namespace test {
// No more than `slabs` node slabs held at once, as if the range ended
// there (SIZE_MAX: the whole range).
void LimitNodeSlabs(size_t slabs);
}  // namespace test

}  // namespace xmlweave

// In a class: its own objects from the slabs (a derived class's, of another
// size, from the heap).
#define XMLWEAVE_POOLED_OBJECTS(Class)                                                  \
  static void* operator new(size_t n) {                                                \
    if (xmlweave::kPooled && n == sizeof(Class)) return xmlweave::SlabAllocate(n, xmlweave::gSlabArena); \
    return ::operator new(n);                                                           \
  }                                                                                     \
  static void operator delete(void* p, size_t n) {                                     \
    if (xmlweave::kPooled && n == sizeof(Class))                                        \
      xmlweave::SlabFree(p, n);                                                         \
    else                                                                                \
      ::operator delete(p);                                                             \
  }
