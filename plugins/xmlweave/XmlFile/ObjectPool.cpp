#include "xmlweave/ObjectPool.h"

#include "Poison.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/SpinLock.h"

#include <sys/mman.h>

#include <algorithm>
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
  uint32_t live;    // objects handed out (or held by a run) and not freed
  uint32_t bumped;  // objects ever handed out from the untouched end
  uint32_t freed;   // objects on the free list
  bool listed;      // in the list of slabs with room
};

constexpr size_t kHeader = (sizeof(Slab) + 15) / 16 * 16;

struct Pool {
  size_t size = 0;    // the first objects' size (the others' rounds to the same)
  size_t stride = 0;  // rounded up for their alignment
  uint32_t capacity = 0;
  Slab* room = nullptr;  // slabs with room
  size_t slabs = 0;
  bool nodes = false;  // tree nodes: slabs of the nodes' range
  uint32_t run = 0;    // its runs' place among a thread's (nodes)
};

// A pool per object size rounded up to 8 bytes, in each arena; for tree
// nodes, per size rounded up to 4 bytes.
constexpr size_t kPools = kLargest / 8 + 1;
using detail::kNodePools;
constexpr int kArenas = 2;
Pool gPools[kArenas][kPools];
Pool gNodePools[kArenas][kNodePools];
cl::SpinLock gLock;

// Under the sanitizer a node's place is followed by a poisoned gap, which
// a write past its end runs into.
constexpr size_t kNodeGap = kPooled ? 0 : 16;

Pool* PoolFor(size_t size, int arena, bool nodes) {
  const int a = arena == 1 ? 1 : 0;
  Pool& p = nodes ? gNodePools[a][(size + 3) / 4] : gPools[a][(size + 7) / 8];
  if (!p.stride) {
    p.size = size;
    p.stride = nodes ? (size + 3) / 4 * 4 + kNodeGap : (size + 7) / 8 * 8;
    p.capacity = uint32_t((kSlabBytes - kHeader) / p.stride);
    p.nodes = nodes;
    p.run = uint32_t(a * kNodePools + (size + 3) / 4);
  }
  return &p;
}

// The tree nodes' range (less when the system will not reserve it all: a
// limit on the process's addresses; the range only bounds how many nodes
// there are). Under gLock.
constinit cl::SlabRange gNodes(kNodeRange, kSlabBytes, 64 * kSlabBytes);

// A slab of the range, its pages writable; null when the range is used up
// or the system refuses. Under gLock.
void* MapNodeSlab() {
  void* slab = gNodes.Take();
  if (!slab) return nullptr;
  if (!gNodeBase) {
    gNodeBase = gNodes.Base();  // before the first node is handed out
    XW_LEAK_ROOT(reinterpret_cast<void*>(gNodeBase), gNodes.Bytes());
  }
  // Its places stay poisoned until given (what the slab held before is gone).
  XW_UNPOISON(slab, kHeader);
  XW_POISON(static_cast<char*>(slab) + kHeader, kSlabBytes - kHeader);
  return slab;
}

void UnmapNodeSlab(void* slab) {
  XW_UNPOISON(slab, kSlabBytes);
  gNodes.Give(slab);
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

// A slab's pages are made present a chunk at a time, as the objects given
// from its untouched end reach each, by one call rather than a fault a page:
// not the whole slab, since most pools' last slab is never filled and a
// read has a dozen pools; and not ahead of the objects, which would only
// hold the pages sooner.
constexpr size_t kChunk = 32 * 1024;

// A slab aligned on its size, straight from the system (so that a freed one
// leaves no hole in the heap).
static_assert(kSlabBytes == cl::kAlignedSlabBytes);
void* MapSlab(bool nodes) {
  void* slab = nodes ? MapNodeSlab() : cl::MapAligned(cl::kAlignedSlabBytes);
  if (slab) cl::PopulateNow(slab, kChunk);
  return slab;
}

Slab* SlabOf(void* object) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kSlabBytes - 1));
}

}  // namespace

constinit thread_local int gSlabArena = 0;
uintptr_t gNodeBase = 0;

namespace {

// A slab with room in the pool, a new one when none has. Under gLock.
Slab* RoomIn(Pool* p) {
  if (p->room) return p->room;
  void* block = MapSlab(p->nodes);
  if (!block) throw std::bad_alloc();
  Slab* s = static_cast<Slab*>(block);
  *s = Slab{p, nullptr, nullptr, nullptr, 0, 0, 0, false};
  Link(p, s);
  ++p->slabs;
  return s;
}

// The chunk the object at `at` ends in made present, when the objects
// before it did not reach it.
void PrefaultFor(Slab* s, size_t at, size_t stride) {
  const size_t last = (at + stride - 1) / kChunk;
  if (last == (at - 1) / kChunk) return;
  cl::PopulateNow(reinterpret_cast<char*>(s) + last * kChunk, std::min(kChunk, kSlabBytes - last * kChunk));
}

// Its last object gone (or given back by a run): the slab goes back to the
// system. Under gLock.
void Release(Pool* p, Slab* s) {
  if (s->listed) Unlink(p, s);
  --p->slabs;
  if (p->nodes)
    UnmapNodeSlab(s);
  else
    munmap(s, kSlabBytes);
}

// Inlined in both callers, each with its kind of pool.
[[gnu::always_inline]] inline void* Allocate(size_t size, int arena, bool nodes) {
  std::lock_guard<cl::SpinLock> hold(gLock);
  Pool* p = PoolFor(size, arena, nodes);
  Slab* s = RoomIn(p);
  void* object;
  if (s->free) {
    object = s->free;
    s->free = *static_cast<void**>(object);
    --s->freed;
  } else {
    const size_t at = kHeader + size_t(s->bumped) * p->stride;
    object = reinterpret_cast<char*>(s) + at;
    ++s->bumped;
    PrefaultFor(s, at, p->stride);
  }
  ++s->live;
  if (!s->free && s->bumped == p->capacity) Unlink(p, s);
  if (nodes) XW_UNPOISON(object, p->stride - kNodeGap);
  return object;
}

void Free(void* object) {
  std::lock_guard<cl::SpinLock> hold(gLock);
  Slab* s = SlabOf(object);
  Pool* p = s->pool;
  if (p->nodes && !kPooled) {
    // Not given again while its slab stands, so that a use after the free shows.
    XW_POISON(object, p->stride - kNodeGap);
  } else {
    *static_cast<void**>(object) = s->free;
    s->free = object;
    ++s->freed;
  }
  if (--s->live == 0) {
    Release(p, s);
    return;
  }
  if (!s->listed && (s->free || s->bumped < p->capacity)) Link(p, s);
}

}  // namespace

void* SlabAllocate(size_t size, int arena) {
  if (size == 0 || size > kLargest) return ::operator new(size);
  return Allocate(size, arena, false);
}

void SlabFree(void* object, size_t size) {
  if (!object) return;
  if (size == 0 || size > kLargest) {
    ::operator delete(object);
    return;
  }
  Free(object);
}

namespace {

// What a thread's run of a pool holds: a slab's freed places, given first
// (one at a time, by a call), then its untouched end from the place's
// next; the slab counts them all as handed out until they go back.
struct Run {
  Slab* slab = nullptr;
  void* chain = nullptr;
  uint32_t chained = 0;
  char* bumpEnd = nullptr;  // the end of the last untouched place held
};

}  // namespace

struct Runs {
  detail::RunPlace places[kArenas * kNodePools];
  Run runs[kArenas * kNodePools];
};

constinit thread_local detail::RunPlace* detail::tRunPlaces = nullptr;

namespace {

thread_local Runs* tRuns = nullptr;

// All a slab has room for, for the run to give alone. Under gLock.
void TakeRun(Pool* p, Run& run, detail::RunPlace& place) {
  Slab* s = RoomIn(p);
  run.slab = s;
  run.chain = s->free;
  run.chained = s->freed;
  s->free = nullptr;
  s->freed = 0;
  char* const places = reinterpret_cast<char*>(s) + kHeader;
  place.next = place.end = places + size_t(s->bumped) * p->stride;
  run.bumpEnd = places + size_t(p->capacity) * p->stride;
  s->live += run.chained + (p->capacity - s->bumped);
  s->bumped = p->capacity;
  Unlink(p, s);
}

// What the run did not give back to its slab: freed places to its list, an
// untouched end as untouched. Under gLock.
void ReturnRun(Run& run, detail::RunPlace& place) {
  Slab* s = run.slab;
  if (!s) return;
  Pool* p = s->pool;
  const uint32_t untouched = uint32_t(size_t(run.bumpEnd - place.next) / p->stride);
  s->bumped -= untouched;
  while (void* object = run.chain) {
    run.chain = *static_cast<void**>(object);
    *static_cast<void**>(object) = s->free;
    s->free = object;
    ++s->freed;
  }
  s->live -= untouched + run.chained;
  run = Run{};
  place = detail::RunPlace{};
  if (s->live == 0)
    Release(p, s);
  else if (!s->listed && (s->free || s->bumped < p->capacity))
    Link(p, s);
}

}  // namespace

void* detail::NodeAllocateSlow(size_t size, int arena) {
  if (size == 0 || size > kLargest) throw std::bad_alloc();
  Runs* rs = tRuns;
  if (!rs) return Allocate(size, arena, true);
  const size_t i = (arena == 1 ? kNodePools : 0) + (size + 3) / 4;
  detail::RunPlace& place = rs->places[i];
  Run& run = rs->runs[i];
  for (;;) {
    if (Slab* s = run.slab) {
      const size_t stride = s->pool->stride;
      if (void* node = run.chain) {
        run.chain = *static_cast<void**>(node);
        --run.chained;
        return node;
      }
      if (size_t(run.bumpEnd - place.next) >= stride) {
        // One place by this call; the ones that end in its chunk (or
        // before the run's end) by the caller's own steps.
        char* const node = place.next;
        const size_t at = size_t(node - reinterpret_cast<char*>(s));
        PrefaultFor(s, at, stride);
        place.next = node + stride;
        const size_t chunkEnd = ((at + stride - 1) / kChunk + 1) * kChunk;
        place.end = std::min(run.bumpEnd, reinterpret_cast<char*>(s) + chunkEnd);
        XW_UNPOISON(node, stride - kNodeGap);
        return node;
      }
    }
    std::lock_guard<cl::SpinLock> hold(gLock);
    ReturnRun(run, place);
    TakeRun(PoolFor(size, arena, true), run, place);
  }
}

NodeRun::NodeRun() {
  if (tRuns) return;
  runs_ = new Runs{};
  tRuns = runs_;
  detail::tRunPlaces = runs_->places;
}

NodeRun::~NodeRun() {
  if (!runs_) return;
  detail::tRunPlaces = nullptr;
  tRuns = nullptr;
  {
    std::lock_guard<cl::SpinLock> hold(gLock);
    for (size_t i = 0; i < kArenas * kNodePools; ++i) ReturnRun(runs_->runs[i], runs_->places[i]);
  }
  delete runs_;
}

void NodeFree(void* node) {
  if (!node) return;
  if (kPooled) {
    if (Runs* rs = tRuns) {
      // A place of this thread's run of its slab goes back to the run, to
      // be given first (the slab counts it as the run's still): no lock.
      Slab* s = SlabOf(node);
      const uint32_t i = s->pool->run;
      Run& run = rs->runs[i];
      if (run.slab == s) {
        *static_cast<void**>(node) = run.chain;
        run.chain = node;
        ++run.chained;
        rs->places[i].end = rs->places[i].next;
        return;
      }
    }
  }
  Free(node);
}

size_t NodeSlabsHeld() {
  std::lock_guard<cl::SpinLock> hold(gLock);
  return gNodes.Held();
}

void test::LimitNodeSlabs(size_t slabs) {
  std::lock_guard<cl::SpinLock> hold(gLock);
  gNodes.Limit(slabs);
}

size_t SlabsHeld(size_t size) {
  std::lock_guard<cl::SpinLock> hold(gLock);
  size_t n = 0;
  for (const auto& arena : gPools) {
    if (size) {
      if (size <= kLargest) n += arena[(size + 7) / 8].slabs;
      continue;
    }
    for (const Pool& p : arena) n += p.slabs;
  }
  for (const auto& arena : gNodePools) {
    if (size) {
      if (size <= kLargest) n += arena[(size + 3) / 4].slabs;
      continue;
    }
    for (const Pool& p : arena) n += p.slabs;
  }
  return n;
}

}  // namespace xmlweave
