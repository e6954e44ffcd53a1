#include "Memory/Blocks.h"
#include "carbonlite/SpinLock.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sanitizer/asan_interface.h>
#define CL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CL_POISON(p, n) ((void)(p), (void)(n))
#define CL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace cl {
namespace {

// Each thread's own, as errno is: a read's helper threads look at handles'
// sizes while the reading thread does (each call sets it), and a shared one
// would be written from both at every call.
__attribute__((tls_model("initial-exec"))) thread_local OSErr gMemErr = noErr;
int32_t gFailAfter = 0;
int32_t gFailCount = 0;
Size gLargest = -1;  // no limit

OSErr Set(OSErr e) { return gMemErr = e; }

// Whether an allocation of `size` bytes may be made: the fault injection's
// count (one call per allocation), the largest block there is and the
// largest a test allows.
bool MayAllocate(Size size) {
  return AllocationAllowed() && size <= kLargestBlock && (gLargest < 0 || size <= gLargest);
}

// Blocks are allocated one byte larger than asked, so a zero-sized block
// still has an address of its own.
Ptr AllocData(Size size, bool clear) {
  if (!MayAllocate(size)) return nullptr;
  void* p = clear ? std::calloc(size_t(size) + 1, 1) : std::malloc(size_t(size) + 1);
  return static_cast<Ptr>(p);
}

// The data's first home, right after the block; aligned as heap data is.
// Up to this size only: a large handle mostly grows. While the data is
// there its capacity is the room after the block, less AllocData's byte.
constexpr Size kInlineLimit = 4096;
static_assert(sizeof(Block) % alignof(std::max_align_t) == 0);
Ptr InlineOf(Block* b) { return reinterpret_cast<Ptr>(b) + sizeof(Block); }

// Data in its own heap block is freed; data after the block stays as part
// of it, unreadable (a stale pointer into it is caught as one into freed
// data would be).
void FreeData(Block* b) {
  if (b->data) {
    CL_UNPOISON(b->data, size_t(b->capacity()));
    if (b->data == InlineOf(b))
      CL_POISON(b->data, size_t(b->capacity()) + 1);
    else
      std::free(b->data);
  }
  b->data = nullptr;
  b->setSize(0);
  b->setCapacity(0);
}

// A block with room for `room` bytes of data after it (none: no data).
Block* MakeBlock(size_t room, bool clear) {
  const size_t n = sizeof(Block) + room;
  void* m = clear ? std::calloc(n, 1) : std::malloc(n);
  if (!m) return nullptr;
  return new (m) Block{nullptr, 0, 0, 0, 0, 0, 0};
}

// NewPackedHandle's blocks: slots of one size (a multiple of 8 bytes) in
// slabs mapped from one range of addresses reserved at the first, so that
// a handle is known for a packed one by its address. A slot holds the
// master pointer, the data in place, and at its end two bytes for the
// data's size and the handle's state: 8 bytes of header where a block
// has 16 (a read document has a million such handles). Grown past its
// room, the data moves to a heap block of its own that keeps its size and
// capacity ahead of it. A slab goes back to the system with its last slot
// (PackedHandleBytes counts those held).
#if defined(__SANITIZE_ADDRESS__)
bool gPacked = false;  // the sanitizer sees each block, unless a test asks
#else
bool gPacked = true;
#endif
constexpr size_t kPackedSlab = kAlignedSlabBytes;
constexpr size_t kPackedLargest = 128;  // the slot with its data
constexpr size_t kPackedRange = size_t(16) << 30;
constexpr size_t kPackedMeta = 2;
constexpr Size kPackedMax = 111;  // the longest data made packed

struct PackedPool;
struct PackedSlab {
  PackedPool* pool;
  PackedSlab* prev;  // in the pool's slabs with room
  PackedSlab* next;
  void* free;  // freed slots, each holding the next
  uint32_t live;
  uint32_t bumped;  // slots ever handed out from the untouched end
  bool listed;
};
constexpr size_t kPackedHeader = (sizeof(PackedSlab) + 15) / 16 * 16;
// A slab's pages are made present a chunk at a time, as its untouched end
// reaches each: a slab's last blocks may never be used, so not the whole
// slab at once.
constexpr size_t kAheadChunk = 32 * 1024;

struct PackedPool {
  size_t stride = 0;
  uint32_t capacity = 0;
  PackedSlab* room = nullptr;
};

PackedPool gPackedPools[kPackedLargest / 8 + 1];
SpinLock gPackedLock;
constinit SlabRange gPackedRange(kPackedRange, kPackedSlab, kPackedRange);  // under gPackedLock

void LinkSlab(PackedPool* p, PackedSlab* s) {
  s->prev = nullptr;
  s->next = p->room;
  if (p->room) p->room->prev = s;
  p->room = s;
  s->listed = true;
}

void UnlinkSlab(PackedPool* p, PackedSlab* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    p->room = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->listed = false;
}

// A slab of the range, its pages made writable; null when the range is
// used up or the system refuses.
void* MapPackedSlab() {
  void* slab = gPackedRange.Take();
  if (slab) CL_UNPOISON(slab, kPackedSlab);  // what the slab held before is gone
  return slab;
}

PackedSlab* SlabOf(const void* slot) {
  return reinterpret_cast<PackedSlab*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t(kPackedSlab - 1));
}
size_t StrideOfSlot(const void* slot) { return SlabOf(slot)->pool->stride; }

// `bytes` a multiple of 8 up to kPackedLargest; under gPackedLock.
PackedPool* PoolHeld(size_t bytes) {
  PackedPool* p = &gPackedPools[bytes / 8];
  if (!p->stride) {
    p->stride = bytes;
    p->capacity = uint32_t((kPackedSlab - kPackedHeader) / bytes);
  }
  return p;
}

// The chunks a slab's untouched end reaches into as the slots from `from`
// to `to` (offsets in the slab) are handed out, made present.
void PopulateFor(PackedSlab* s, size_t from, size_t to) {
  char* const base = reinterpret_cast<char*>(s);
  for (size_t at = (from / kAheadChunk + 1) * kAheadChunk; at <= to && at < kPackedSlab; at += kAheadChunk)
    PopulateNow(base + at, std::min(kAheadChunk, kPackedSlab - at));
}

// Up to `most` slots from the untouched end of the pool's slab with room,
// when it has no freed ones: how many (none otherwise). Under gPackedLock.
uint32_t BumpHeld(PackedPool* p, void** into, uint32_t most) {
  PackedSlab* s = p->room;
  if (!s || s->free) return 0;
  const uint32_t n = std::min(most, p->capacity - s->bumped);
  const size_t from = kPackedHeader + size_t(s->bumped) * p->stride;
  for (uint32_t i = 0; i < n; ++i) into[i] = reinterpret_cast<char*>(s) + from + i * p->stride;
  PopulateFor(s, from, from + n * p->stride);
  s->bumped += n;
  s->live += n;
  if (s->bumped == p->capacity) UnlinkSlab(p, s);
  CL_UNPOISON(reinterpret_cast<char*>(s) + from, n * p->stride);
  return n;
}

void* PackedAllocateHeld(size_t bytes) {
  PackedPool* p = PoolHeld(bytes);
  PackedSlab* s = p->room;
  if (!s) {
    void* m = MapPackedSlab();
    if (!m) return nullptr;
    PopulateNow(m, kAheadChunk);
    s = new (m) PackedSlab{p, nullptr, nullptr, nullptr, 0, 0, false};
    LinkSlab(p, s);
  }
  void* object;
  // A slab with room and none freed has an untouched end.
  if (BumpHeld(p, &object, 1)) return object;
  object = s->free;
  s->free = *static_cast<void**>(object);
  ++s->live;
  if (!s->free && s->bumped == p->capacity) UnlinkSlab(p, s);
  CL_UNPOISON(object, p->stride);
  return object;
}

// Under gPackedLock.
void PackedFreeHeld(void* object) {
  PackedSlab* s = SlabOf(object);
  PackedPool* p = s->pool;
  *static_cast<void**>(object) = s->free;
  s->free = object;
  if (--s->live == 0) {
    if (s->listed) UnlinkSlab(p, s);
    gPackedRange.Give(s);
    return;
  }
  if (!s->listed) LinkSlab(p, s);
}

}  // namespace

// The free slots a thread holds while a PackedHandleRun stands on it, by
// size, the next to hand out last: taken from the pools a run at a time
// (in address order) or freed on the thread meanwhile, counted live in
// their slabs until handed out or given back with the run.
struct PackedRun {
  static constexpr uint32_t kSlots = 64;
  void* slots[kPackedLargest / 8 + 1][kSlots];
  uint32_t count[kPackedLargest / 8 + 1] = {};
};
namespace {
__attribute__((tls_model("initial-exec"))) thread_local PackedRun* tPackedRun = nullptr;

// The run's next slots of `bytes`: how many (none when the range is used
// up or the system refuses).
[[gnu::noinline]] uint32_t RefillRun(PackedRun* run, size_t bytes) {
  void* taken[PackedRun::kSlots];
  uint32_t got = 0;
  {
    std::lock_guard<SpinLock> hold(gPackedLock);
    PackedPool* p = PoolHeld(bytes);
    while (got < PackedRun::kSlots) {
      if (const uint32_t n = BumpHeld(p, taken + got, PackedRun::kSlots - got)) {
        got += n;
      } else if ((taken[got] = PackedAllocateHeld(bytes))) {
        ++got;
      } else {
        break;
      }
    }
  }
  void** slots = run->slots[bytes / 8];
  for (uint32_t i = 0; i < got; ++i) slots[got - 1 - i] = taken[i];
  return run->count[bytes / 8] = got;
}

// The next slot of `bytes` the run holds (it holds one).
void* TakeRunSlot(PackedRun* run, size_t bytes) {
  uint32_t& n = run->count[bytes / 8];
  void* object = run->slots[bytes / 8][--n];
  // The next one's line on its way while this one is filled.
  if (n) __builtin_prefetch(run->slots[bytes / 8][n - 1], 1);
  CL_UNPOISON(object, bytes);  // one freed into the run was poisoned
  return object;
}

void* PackedAllocate(size_t bytes) {
  if (PackedRun* run = tPackedRun) {
    if (!run->count[bytes / 8] && !RefillRun(run, bytes)) [[unlikely]]
      return nullptr;
    return TakeRunSlot(run, bytes);
  }
  std::lock_guard<SpinLock> hold(gPackedLock);
  return PackedAllocateHeld(bytes);
}

// Into the thread's run while one stands and has room for it (it is the
// next of its size handed out there).
void PackedFree(void* object) {
  if (PackedRun* run = tPackedRun) {
    const size_t c = StrideOfSlot(object) / 8;
    if (run->count[c] < PackedRun::kSlots) {
      run->slots[c][run->count[c]++] = object;
      return;
    }
  }
  std::lock_guard<SpinLock> hold(gPackedLock);
  PackedFreeHeld(object);
}

}  // namespace

bool IsPacked(Handle h) {
  const uintptr_t base = gPackedRange.Base();
  return base && reinterpret_cast<uintptr_t>(h) - base < kPackedRange;
}

namespace {

// A packed slot's state word: the data's size while it is in place, and
// the handle's flags.
enum : uint16_t { kSlotSize = 0xFF, kSlotLocked = 0x100, kSlotPurgeable = 0x200, kSlotResource = 0x400, kSlotMoved = 0x800 };

// Ahead of a packed handle's data once it moved out of its slot.
struct Spill {
  Size size;
  Size capacity;
  uint64_t unused;  // keeps the data 16-byte aligned
};

size_t StrideOf(Handle h) { return StrideOfSlot(h); }
char* SlotWordAt(Handle h) { return reinterpret_cast<char*>(h) + StrideOf(h) - kPackedMeta; }
uint16_t SlotWord(Handle h) {
  uint16_t w;
  std::memcpy(&w, SlotWordAt(h), sizeof w);
  return w;
}
void SetSlotWord(Handle h, uint16_t w) { std::memcpy(SlotWordAt(h), &w, sizeof w); }
Ptr RoomOf(Handle h) { return reinterpret_cast<Ptr>(h) + sizeof(Ptr); }
Size RoomSize(Handle h) { return Size(StrideOf(h) - sizeof(Ptr) - kPackedMeta); }
Spill* SpillOf(Handle h) { return reinterpret_cast<Spill*>(*h) - 1; }

Size PackedSize(Handle h) {
  const uint16_t w = SlotWord(h);
  return w & kSlotMoved ? SpillOf(h)->size : Size(w & kSlotSize);
}
Size PackedCapacity(Handle h) {
  if (!*h) return 0;
  return SlotWord(h) & kSlotMoved ? SpillOf(h)->capacity : RoomSize(h);
}
void SetPackedSize(Handle h, Size n) {
  const uint16_t w = SlotWord(h);
  if (w & kSlotMoved)
    SpillOf(h)->size = n;
  else
    SetSlotWord(h, uint16_t((w & ~kSlotSize) | uint16_t(n)));
}
void SetSlotFlag(Handle h, uint16_t flag, bool on) {
  const uint16_t w = SlotWord(h);
  SetSlotWord(h, uint16_t(on ? w | flag : w & ~flag));
}

// As FreeData: the data goes (a moved one's block with it), the handle
// keeps its state.
void PackedFreeData(Handle h) {
  const uint16_t w = SlotWord(h);
  if (*h) {
    if (w & kSlotMoved) {
      Spill* s = SpillOf(h);
      CL_UNPOISON(*h, size_t(s->capacity));
      s->~Spill();
      std::free(s);
    } else {
      CL_UNPOISON(*h, size_t(RoomSize(h)));
      CL_POISON(*h, size_t(RoomSize(h)));
    }
  }
  *h = nullptr;
  SetSlotWord(h, uint16_t(w & ~(kSlotSize | kSlotMoved)));
}

// The data in a heap block of its own of `size` bytes (as Move, or with
// none of the old bytes): false when memory is short.
bool PackedMove(Handle h, Size size, bool keep) {
  if (!MayAllocate(size)) return false;
  void* m = std::malloc(sizeof(Spill) + size_t(size) + 1);
  if (!m) return false;
  auto* s = new (m) Spill{size, size, 0};
  Ptr p = reinterpret_cast<Ptr>(s + 1);
  if (keep && *h) {
    const Size old = PackedSize(h);
    std::memcpy(p, *h, size_t(size < old ? size : old));
  }
  PackedFreeData(h);
  *h = p;
  SetSlotWord(h, uint16_t(SlotWord(h) | kSlotMoved));
  return true;
}

void PackedShrink(Handle h, Size size) {
  CL_POISON(*h + size, size_t(PackedCapacity(h) - size));
  SetPackedSize(h, size);
}

void FreeBlock(Block* b) {
  FreeData(b);
#if defined(__SANITIZE_ADDRESS__)
  // The room after the block, whatever became of the data that began there
  // (the sanitizer answers the size asked for).
  CL_UNPOISON(InlineOf(b), malloc_usable_size(b) - sizeof(Block));
#endif
  b->~Block();
  std::free(b);
}

// Moves the block to a new one of `size` bytes; the old one is freed.
bool Move(Block* b, Size size) {
  Ptr p = AllocData(size, false);
  if (!p) return false;
  if (b->data) std::memcpy(p, b->data, size_t(size < b->size() ? size : b->size()));
  FreeData(b);
  b->data = p;
  b->setSize(size);
  b->setCapacity(size);
  return true;
}

void Shrink(Block* b, Size size) {
  CL_POISON(b->data + size, size_t(b->capacity() - size));
  b->setSize(size);
}

// The bytes of a packed slot for `size` bytes of data, or 0 when such a
// handle is not packed.
size_t PackedBytes(Size size) {
  if (!gPacked || size < 0 || size > kPackedMax) return 0;
  return (sizeof(Ptr) + size_t(size) + kPackedMeta + 7) / 8 * 8;
}

Handle MakeHandle(Size size, bool clear);

// The handle of `size` bytes in a slot of `bytes` just taken.
Handle PackedHandleIn(void* slot, Size size, size_t bytes) {
  auto h = static_cast<Handle>(slot);
  *h = RoomOf(h);
  const uint16_t w = uint16_t(size);  // the slot's stride is `bytes`
  std::memcpy(reinterpret_cast<char*>(h) + bytes - kPackedMeta, &w, sizeof w);
  CL_POISON(*h + size, size_t(RoomSize(h) - size));
  Set(noErr);
  return h;
}

// `bytes` from PackedBytes(size).
Handle MakePackedHandle(Size size, size_t bytes) {
  if (!MayAllocate(size)) {
    Set(memFullErr);
    return nullptr;
  }
  void* m = PackedAllocate(bytes);
  if (!m) return MakeHandle(size, false);  // the range is used up
  return PackedHandleIn(m, size, bytes);
}

Handle MakeHandle(Size size, bool clear) {
  if (size < 0) {
    Set(memSCErr);
    return nullptr;
  }
  // Small data lives after the block (one byte more, as AllocData gives);
  // large data gets a block of its own, so that growing it leaves no
  // first home of its size behind. Either way the fault injection counts
  // one allocation.
  const bool inside = size <= kInlineLimit;
  Block* b = nullptr;
  if (inside) {
    if (MayAllocate(size)) b = MakeBlock(size_t(size) + 1, clear);
    if (b) b->data = InlineOf(b);
  } else if (Ptr p = AllocData(size, clear)) {
    if ((b = MakeBlock(0, false)))
      b->data = p;
    else
      std::free(p);
  }
  if (!b) {
    Set(memFullErr);
    return nullptr;
  }
  b->setSize(size);
  b->setCapacity(size);
  Set(noErr);
  return &b->data;
}

// Pointers carry their size in a header before the data.
struct PtrHeader {
  Size size;
  Size capacity;
  alignas(std::max_align_t) char data[1];
};

PtrHeader* HeaderOf(Ptr p) {
  return reinterpret_cast<PtrHeader*>(p - offsetof(PtrHeader, data));
}

Ptr MakePtr(Size size, bool clear) {
  if (size < 0) {
    Set(memSCErr);
    return nullptr;
  }
  if (!MayAllocate(size)) {
    Set(memFullErr);
    return nullptr;
  }
  size_t n = offsetof(PtrHeader, data) + size_t(size) + 1;
  void* m = clear ? std::calloc(n, 1) : std::malloc(n);
  if (!m) {
    Set(memFullErr);
    return nullptr;
  }
  auto* h = static_cast<PtrHeader*>(m);
  h->size = h->capacity = size;
  Set(noErr);
  return h->data;
}

// Appends n bytes from src to the handle's data.
OSErr Append(Handle h, const void* src, Size n) {
  if (!h || !*h) return Set(nilHandleErr);
  if (n < 0) return Set(memSCErr);
  Size old = HandleSizeOf(h);
  if (n > kLargestBlock - old) return Set(memFullErr);
  // src may lie inside the block, which moves.
  Ptr copy = AllocData(n, false);
  if (!copy) return Set(memFullErr);
  std::memcpy(copy, src, size_t(n));
  SetHandleSize(h, old + n);
  if (gMemErr == noErr) std::memcpy(*h + old, copy, size_t(n));
  std::free(copy);
  return gMemErr;
}

}  // namespace

Size HandleSizeOf(Handle h) { return IsPacked(h) ? PackedSize(h) : BlockOf(h)->size(); }

bool IsResourceHandle(Handle h) { return IsPacked(h) ? SlotWord(h) & kSlotResource : BlockOf(h)->resource; }

void SetResourceHandle(Handle h, bool on) {
  if (IsPacked(h))
    SetSlotFlag(h, kSlotResource, on);
  else
    BlockOf(h)->resource = on;
}

bool AllocationAllowed() {
  if (gFailAfter > 0) {
    --gFailAfter;
    return true;
  }
  if (gFailCount > 0) {
    --gFailCount;
    return false;
  }
  return true;
}

namespace test {
void FailAllocations(int32_t after, int32_t count) {
  gFailAfter = after < 0 ? 0 : after;
  gFailCount = count < 0 ? 0 : count;
}
void LimitLargestBlock(Size largest) { gLargest = largest < 0 ? -1 : largest; }
void PackHandles(bool on) { gPacked = on; }
}  // namespace test

}  // namespace cl

using cl::Block;
using cl::BlockOf;

OSErr MemError() { return cl::gMemErr; }

Size MaxBlock() { return cl::gLargest >= 0 && cl::gLargest < cl::kLargestBlock ? cl::gLargest : cl::kLargestBlock; }

Handle NewHandle(Size size) { return cl::MakeHandle(size, false); }
Handle NewHandleClear(Size size) { return cl::MakeHandle(size, true); }

Handle NewEmptyHandle() {
  Block* b = cl::MakeBlock(0, false);
  if (!b) {
    cl::Set(memFullErr);
    return nullptr;
  }
  cl::Set(noErr);
  return &b->data;
}

Handle TempNewHandle(Size size, OSErr* result) {
  Handle h = NewHandle(size);
  if (result) *result = cl::gMemErr;
  return h;
}

void DisposeHandle(Handle h) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (cl::IsPacked(h)) {
    if (cl::SlotWord(h) & cl::kSlotResource) cl::ForgetResource(h);
    cl::PackedFreeData(h);
    cl::PackedFree(h);
    cl::Set(noErr);
    return;
  }
  Block* b = BlockOf(h);
  if (b->resource) cl::ForgetResource(h);
  cl::FreeBlock(b);
  cl::Set(noErr);
}

Size GetHandleSize(Handle h) {
  if (!h || !*h) {
    cl::Set(nilHandleErr);
    return 0;
  }
  cl::Set(noErr);
  return cl::HandleSizeOf(h);
}

void SetHandleSize(Handle h, Size size) {
  if (!h || !*h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (size < 0) {
    cl::Set(memSCErr);
    return;
  }
  if (cl::IsPacked(h)) {
    const uint16_t w = cl::SlotWord(h);
    const Size old = cl::PackedSize(h);
    if (size <= old) {
      cl::PackedShrink(h, size);
      cl::Set(noErr);
    } else if (w & cl::kSlotLocked) {
      cl::Set(memFullErr);
    } else if (!(w & cl::kSlotMoved) && size <= cl::RoomSize(h)) {
      // Room in its slot: it grows in place.
      CL_UNPOISON(*h + old, size_t(size - old));
      cl::SetPackedSize(h, size);
      cl::Set(noErr);
    } else {
      cl::Set(cl::PackedMove(h, size, true) ? noErr : memFullErr);
    }
    return;
  }
  Block* b = BlockOf(h);
  if (size <= b->size()) {
    cl::Shrink(b, size);
    cl::Set(noErr);
    return;
  }
  if (b->locked) {
    cl::Set(memFullErr);
    return;
  }
  cl::Set(cl::Move(b, size) ? noErr : memFullErr);
}

namespace cl {
void SpinLock::Wait() noexcept {
  int spins = 0;
  do {
    // Read, not exchanged, while taken: the line stays shared meanwhile.
    while (taken_.load(std::memory_order_relaxed)) {
      if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        sched_yield();
      }
    }
  } while (taken_.exchange(true, std::memory_order_acquire));
}

namespace {
[[gnu::noinline]] Handle NewPackedHandleApart(Size size) {
  const size_t bytes = PackedBytes(size);
  return bytes ? MakePackedHandle(size, bytes) : MakeHandle(size, false);
}
}  // namespace

Handle NewPackedHandle(Size size) {
  // Most often a slot the thread's run holds, while no test limits what is
  // allocated (then MayAllocate holds and counts nothing): in a few steps,
  // the rest apart.
  if (PackedRun* run = tPackedRun; run && gFailAfter <= 0 && gFailCount <= 0 && gLargest < 0)
    if (const size_t bytes = PackedBytes(size); bytes && run->count[bytes / 8])
      return PackedHandleIn(TakeRunSlot(run, bytes), size, bytes);
  return NewPackedHandleApart(size);
}

PackedHandleRun::PackedHandleRun() {
  if (!tPackedRun) tPackedRun = run_ = new (std::nothrow) PackedRun;
}

PackedHandleRun::~PackedHandleRun() {
  if (!run_) return;
  tPackedRun = nullptr;
  {
    std::lock_guard<SpinLock> hold(gPackedLock);
    for (uint32_t* n = run_->count; n != std::end(run_->count); ++n)
      while (*n) PackedFreeHeld(run_->slots[n - run_->count][--*n]);
  }
  delete run_;
}

bool GrowPackedInPlace(Handle h, Size size) {
  if (!h || !*h || !IsPacked(h)) return false;
  const uint16_t w = SlotWord(h);
  const Size old = PackedSize(h);
  if ((w & (kSlotMoved | kSlotLocked)) || size < old || size > RoomSize(h)) return false;
  CL_UNPOISON(*h + old, size_t(size - old));
  SetPackedSize(h, size);
  Set(noErr);
  return true;
}

size_t PackedHandleBytes() {
  std::lock_guard<SpinLock> hold(gPackedLock);
  return gPackedRange.Held() * kPackedSlab;
}

void GrowHandle(Handle h, Size size) {
  if (!h || !*h || size < 0) {
    SetHandleSize(h, size);  // its error
    return;
  }
  if (IsPacked(h)) {
    const Size old = PackedSize(h);
    if (size <= old || (SlotWord(h) & kSlotLocked)) {
      SetHandleSize(h, size);
      return;
    }
    if (size > PackedCapacity(h)) {
      const Size capacity = PackedCapacity(h);
      const Size want = size < capacity * 2 ? capacity * 2 : size;
      if (!PackedMove(h, want, true) && !PackedMove(h, size, true)) {
        Set(memFullErr);
        return;
      }
      SetPackedSize(h, old);
    }
    CL_UNPOISON(*h + old, size_t(size - old));
    SetPackedSize(h, size);
    CL_POISON(*h + size, size_t(PackedCapacity(h) - size));
    Set(noErr);
    return;
  }
  Block* b = BlockOf(h);
  if (size <= b->size() || b->locked) {
    SetHandleSize(h, size);
    return;
  }
  if (size > b->capacity()) {
    Size old = b->size();
    Size want = size < b->capacity() * 2 ? b->capacity() * 2 : size;
    if (!Move(b, want) && !Move(b, size)) {
      Set(memFullErr);
      return;
    }
    b->setSize(old);
  }
  CL_UNPOISON(b->data + b->size(), size_t(size - b->size()));
  b->setSize(size);
  CL_POISON(b->data + size, size_t(b->capacity() - size));
  Set(noErr);
}
}  // namespace cl

void ReallocateHandle(Handle h, Size size) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (size < 0) {
    cl::Set(memSCErr);
    return;
  }
  if (cl::IsPacked(h)) {
    if (cl::SlotWord(h) & cl::kSlotLocked)
      cl::Set(memPurErr);
    else
      cl::Set(cl::PackedMove(h, size, false) ? noErr : memFullErr);
    return;
  }
  Block* b = BlockOf(h);
  if (b->locked) {
    cl::Set(memPurErr);
    return;
  }
  Ptr p = cl::AllocData(size, false);
  if (!p) {
    cl::Set(memFullErr);
    return;
  }
  cl::FreeData(b);
  b->data = p;
  b->setSize(size);
  b->setCapacity(size);
  cl::Set(noErr);
}

void EmptyHandle(Handle h) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (cl::IsPacked(h)) {
    if (cl::SlotWord(h) & cl::kSlotLocked) {
      cl::Set(memPurErr);
      return;
    }
    cl::PackedFreeData(h);
    cl::Set(noErr);
    return;
  }
  Block* b = BlockOf(h);
  if (b->locked) {
    cl::Set(memPurErr);
    return;
  }
  cl::FreeData(b);
  cl::Set(noErr);
}

namespace {
void SetLocked(Handle h, bool on) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (cl::IsPacked(h))
    cl::SetSlotFlag(h, cl::kSlotLocked, on);
  else
    BlockOf(h)->locked = on;
  cl::Set(noErr);
}
void SetPurgeable(Handle h, bool on) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  if (cl::IsPacked(h))
    cl::SetSlotFlag(h, cl::kSlotPurgeable, on);
  else
    BlockOf(h)->purgeable = on;
  cl::Set(noErr);
}
}  // namespace

void HLock(Handle h) { SetLocked(h, true); }
void HLockHi(Handle h) { SetLocked(h, true); }
void HUnlock(Handle h) { SetLocked(h, false); }
void HPurge(Handle h) { SetPurgeable(h, true); }
void HNoPurge(Handle h) { SetPurgeable(h, false); }
void MoveHHi(Handle h) { cl::Set(h ? noErr : nilHandleErr); }

SInt8 HGetState(Handle h) {
  if (!h) {
    cl::Set(nilHandleErr);
    return 0;
  }
  cl::Set(noErr);
  if (cl::IsPacked(h)) {
    const uint16_t w = cl::SlotWord(h);
    return SInt8(bool(w & cl::kSlotLocked) << kHandleLockedBit | bool(w & cl::kSlotPurgeable) << kHandlePurgeableBit |
                 bool(w & cl::kSlotResource) << kHandleIsResourceBit);
  }
  return SInt8(BlockOf(h)->flags());
}

// The resource bit belongs to the Resource Manager: HSetState leaves it.
void HSetState(Handle h, SInt8 flags) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  const bool locked = (uint8_t(flags) >> kHandleLockedBit) & 1, purgeable = (uint8_t(flags) >> kHandlePurgeableBit) & 1;
  if (cl::IsPacked(h)) {
    cl::SetSlotFlag(h, cl::kSlotLocked, locked);
    cl::SetSlotFlag(h, cl::kSlotPurgeable, purgeable);
  } else {
    Block* b = BlockOf(h);
    b->locked = locked;
    b->purgeable = purgeable;
  }
  cl::Set(noErr);
}

OSErr HandToHand(Handle* h) {
  if (!h || !*h || !**h) return cl::Set(nilHandleErr);
  const Size size = cl::HandleSizeOf(*h);
  Handle copy = NewHandle(size);
  if (!copy) return cl::gMemErr;
  std::memcpy(*copy, **h, size_t(size));
  *h = copy;
  return cl::Set(noErr);
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
  if (!dst) return cl::Set(paramErr);
  *dst = nullptr;
  Handle h = NewHandle(size);
  if (!h) return cl::gMemErr;
  if (size) std::memcpy(*h, src, size_t(size));
  *dst = h;
  return cl::Set(noErr);
}

OSErr PtrToXHand(const void* src, Handle dst, Size size) {
  if (!dst || !*dst) return cl::Set(nilHandleErr);
  if (size < 0) return cl::Set(memSCErr);
  Ptr copy = cl::AllocData(size, false);
  if (!copy) return cl::Set(memFullErr);
  if (size) std::memcpy(copy, src, size_t(size));
  SetHandleSize(dst, size);
  if (cl::gMemErr == noErr && size) std::memcpy(*dst, copy, size_t(size));
  std::free(copy);
  return cl::gMemErr;
}

OSErr PtrAndHand(const void* src, Handle dst, Size size) { return cl::Append(dst, src, size); }

OSErr HandAndHand(Handle src, Handle dst) {
  if (!src || !*src) return cl::Set(nilHandleErr);
  return cl::Append(dst, *src, cl::HandleSizeOf(src));
}

Ptr NewPtr(Size size) { return cl::MakePtr(size, false); }
Ptr NewPtrClear(Size size) { return cl::MakePtr(size, true); }

void DisposePtr(Ptr p) {
  if (!p) {
    cl::Set(noErr);
    return;
  }
  cl::PtrHeader* h = cl::HeaderOf(p);
  CL_UNPOISON(h->data, size_t(h->capacity));
  std::free(h);
  cl::Set(noErr);
}

Size GetPtrSize(Ptr p) {
  if (!p) {
    cl::Set(nilHandleErr);
    return 0;
  }
  cl::Set(noErr);
  return cl::HeaderOf(p)->size;
}

// A pointer never moves: it shrinks in place and cannot grow past what it
// was made with.
void SetPtrSize(Ptr p, Size size) {
  if (!p) {
    cl::Set(nilHandleErr);
    return;
  }
  cl::PtrHeader* h = cl::HeaderOf(p);
  if (size < 0) {
    cl::Set(memSCErr);
    return;
  }
  if (size > h->capacity) {
    cl::Set(memFullErr);
    return;
  }
  CL_UNPOISON(h->data, size_t(h->capacity));
  CL_POISON(h->data + size, size_t(h->capacity - size));
  h->size = size;
  cl::Set(noErr);
}

void BlockMove(const void* src, void* dst, Size size) {
  if (size > 0) std::memmove(dst, src, size_t(size));
}
void BlockMoveData(const void* src, void* dst, Size size) { BlockMove(src, dst, size); }
void BlockZero(void* dst, Size size) {
  if (size > 0) std::memset(dst, 0, size_t(size));
}
