#include "xmlweave/ObjectPool.h"

#include "Prefault.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace xmlweave {

namespace {

struct Pool;

// A slab starts with this header; its objects follow, one stride apart.
struct Slab {
  Pool* pool;
  Slab* prev;  // in the pool's list of slabs with room
  Slab* next;
  void* free;       // freed objects, each holding the next
  uint32_t live;    // objects handed out and not freed
  uint32_t bumped;  // objects ever handed out from the untouched end
  bool listed;      // in the list of slabs with room
};

constexpr size_t kHeader = (sizeof(Slab) + 15) / 16 * 16;

struct Pool {
  size_t size = 0;    // the first objects' size (the others' rounds to the same)
  size_t stride = 0;  // rounded up for their alignment
  uint32_t capacity = 0;
  Slab* room = nullptr;  // slabs with room
  size_t slabs = 0;
};

// A pool per object size rounded up to 8 bytes.
constexpr size_t kPools = kLargest / 8 + 1;
constexpr int kArenas = 2;
Pool gPools[kArenas][kPools];
std::mutex gLock;

Pool* PoolFor(size_t size, int arena) {
  Pool& p = gPools[arena == 1 ? 1 : 0][(size + 7) / 8];
  if (!p.stride) {
    p.size = size;
    p.stride = (size + 7) / 8 * 8;
    p.capacity = uint32_t((kSlabBytes - kHeader) / p.stride);
  }
  return &p;
}

void Link(Pool* p, Slab* s) {
  s->prev = nullptr;
  s->next = p->room;
  if (p->room) p->room->prev = s;
  p->room = s;
  s->listed = true;
}

void Unlink(Pool* p, Slab* s) {
  if (s->prev) s->prev->next = s->next;
  else p->room = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->listed = false;
}

// A slab aligned on its size, straight from the system (so that a freed one
// leaves no hole in the heap).
static_assert(kSlabBytes == cl::kAlignedSlabBytes);
void* MapSlab() {
  void* slab = cl::MapAlignedSlab();
  if (slab) PrefaultSoon(slab, kSlabBytes);
  return slab;
}

Slab* SlabOf(void* object) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kSlabBytes - 1));
}

}  // namespace

thread_local int gSlabArena = 0;

void* SlabAllocate(size_t size, int arena) {
  if (size == 0 || size > kLargest) return ::operator new(size);
  std::lock_guard<std::mutex> hold(gLock);
  Pool* p = PoolFor(size, arena);
  Slab* s = p->room;
  if (!s) {
    void* block = MapSlab();
    if (!block) throw std::bad_alloc();
    s = static_cast<Slab*>(block);
    *s = Slab{p, nullptr, nullptr, nullptr, 0, 0, false};
    Link(p, s);
    ++p->slabs;
  }
  void* object;
  if (s->free) {
    object = s->free;
    s->free = *static_cast<void**>(object);
  } else {
    object = reinterpret_cast<char*>(s) + kHeader + size_t(s->bumped) * p->stride;
    ++s->bumped;
  }
  ++s->live;
  if (!s->free && s->bumped == p->capacity) Unlink(p, s);
  return object;
}

void SlabFree(void* object, size_t size) {
  if (!object) return;
  if (size == 0 || size > kLargest) {
    ::operator delete(object);
    return;
  }
  std::lock_guard<std::mutex> hold(gLock);
  Slab* s = SlabOf(object);
  Pool* p = s->pool;
  *static_cast<void**>(object) = s->free;
  s->free = object;
  if (--s->live == 0) {
    // Its last object: the slab goes back to the heap.
    if (s->listed) Unlink(p, s);
    --p->slabs;
    munmap(s, kSlabBytes);
    return;
  }
  if (!s->listed) Link(p, s);
}

size_t SlabsHeld(size_t size) {
  std::lock_guard<std::mutex> hold(gLock);
  size_t n = 0;
  for (const auto& arena : gPools) {
    if (size) {
      if (size <= kLargest) n += arena[(size + 7) / 8].slabs;
      continue;
    }
    for (const Pool& p : arena) n += p.slabs;
  }
  return n;
}

}  // namespace xmlweave
