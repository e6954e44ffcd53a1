#include "Memory/Blocks.h"

#include <sys/mman.h>

#include <algorithm>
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

OSErr gMemErr = noErr;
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

// NewPackedHandle's blocks: slabs of blocks of one size (a multiple of 8
// bytes), each slab aligned on its size so that a block finds its slab,
// mapped from the system (PackedHandleBytes counts them) and given back
// when its last block is freed.
#if defined(__SANITIZE_ADDRESS__)
bool gPacked = false;  // the sanitizer sees each block, unless a test asks
#else
bool gPacked = true;
#endif
constexpr size_t kPackedSlab = kAlignedSlabBytes;
constexpr size_t kPackedLargest = 128;  // the block with its data

struct PackedPool;
struct PackedSlab {
  PackedPool* pool;
  PackedSlab* prev;  // in the pool's slabs with room
  PackedSlab* next;
  void* free;  // freed blocks, each holding the next
  uint32_t live;
  uint32_t bumped;  // blocks ever handed out from the untouched end
  bool listed;
};
constexpr size_t kPackedHeader = (sizeof(PackedSlab) + 15) / 16 * 16;
// While a PagesAhead stands, a slab's pages are asked for a chunk at a time,
// one to two chunks ahead of its untouched end: a slab's last blocks may
// never be used, so not the whole slab at once.
constexpr size_t kAheadChunk = 32 * 1024;

struct PackedPool {
  size_t stride = 0;
  uint32_t capacity = 0;
  PackedSlab* room = nullptr;
};

PackedPool gPackedPools[kPackedLargest / 8 + 1];
size_t gPackedSlabs = 0;
std::mutex gPackedLock;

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

// `bytes` a multiple of 8 up to kPackedLargest.
void* PackedAllocate(size_t bytes) {
  std::lock_guard<std::mutex> hold(gPackedLock);
  PackedPool* p = &gPackedPools[bytes / 8];
  if (!p->stride) {
    p->stride = bytes;
    p->capacity = uint32_t((kPackedSlab - kPackedHeader) / bytes);
  }
  PackedSlab* s = p->room;
  if (!s) {
    void* m = MapAlignedSlab();
    if (!m) return nullptr;
    PopulateAhead(m, 2 * kAheadChunk);
    s = new (m) PackedSlab{p, nullptr, nullptr, nullptr, 0, 0, false};
    LinkSlab(p, s);
    ++gPackedSlabs;
  }
  void* object;
  if (s->free) {
    object = s->free;
    s->free = *static_cast<void**>(object);
  } else {
    const size_t at = kPackedHeader + size_t(s->bumped) * p->stride;
    object = reinterpret_cast<char*>(s) + at;
    ++s->bumped;
    const size_t next = (at + p->stride) / kAheadChunk * kAheadChunk;
    if (next > at && next + kAheadChunk < kPackedSlab)
      PopulateAhead(reinterpret_cast<char*>(s) + next + kAheadChunk,
                    std::min(kAheadChunk, kPackedSlab - next - kAheadChunk));
  }
  ++s->live;
  if (!s->free && s->bumped == p->capacity) UnlinkSlab(p, s);
  CL_UNPOISON(object, p->stride);
  return object;
}

void PackedFree(void* object) {
  std::lock_guard<std::mutex> hold(gPackedLock);
  auto* s = reinterpret_cast<PackedSlab*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kPackedSlab - 1));
  PackedPool* p = s->pool;
  *static_cast<void**>(object) = s->free;
  s->free = object;
  if (--s->live == 0) {
    if (s->listed) UnlinkSlab(p, s);
    --gPackedSlabs;
    munmap(s, kPackedSlab);
    return;
  }
  if (!s->listed) LinkSlab(p, s);
}

void FreeBlock(Block* b) {
  FreeData(b);
  if (b->packed) {
    b->~Block();
    PackedFree(b);
    return;
  }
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

// The bytes of a packed block for `size` bytes of data (AllocData's byte
// after them too), or 0 when such a handle is not packed.
size_t PackedBytes(Size size) {
  if (!gPacked || size < 0) return 0;
  const size_t bytes = (sizeof(Block) + size_t(size) + 1 + 7) / 8 * 8;
  return bytes <= kPackedLargest ? bytes : 0;
}

// `bytes` from PackedBytes(size).
Handle MakePackedHandle(Size size, size_t bytes) {
  if (!MayAllocate(size)) {
    Set(memFullErr);
    return nullptr;
  }
  void* m = PackedAllocate(bytes);
  if (!m) {
    Set(memFullErr);
    return nullptr;
  }
  Block* b = new (m) Block{nullptr, 0, 0, 0, 0, 0, 1};
  b->data = InlineOf(b);
  b->setSize(size);
  b->setCapacity(size);
  Set(noErr);
  return &b->data;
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
  Block* b = BlockOf(h);
  Size old = b->size();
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
  return BlockOf(h)->size();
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
Handle NewPackedHandle(Size size) {
  const size_t bytes = PackedBytes(size);
  return bytes ? MakePackedHandle(size, bytes) : MakeHandle(size, false);
}

size_t PackedHandleBytes() {
  std::lock_guard<std::mutex> hold(gPackedLock);
  return gPackedSlabs * kPackedSlab;
}

void GrowHandle(Handle h, Size size) {
  if (!h || !*h || size < 0) {
    SetHandleSize(h, size);  // its error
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
  BlockOf(h)->locked = on;
  cl::Set(noErr);
}
void SetPurgeable(Handle h, bool on) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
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
  return SInt8(BlockOf(h)->flags());
}

// The resource bit belongs to the Resource Manager: HSetState leaves it.
void HSetState(Handle h, SInt8 flags) {
  if (!h) {
    cl::Set(nilHandleErr);
    return;
  }
  Block* b = BlockOf(h);
  b->locked = (uint8_t(flags) >> kHandleLockedBit) & 1;
  b->purgeable = (uint8_t(flags) >> kHandlePurgeableBit) & 1;
  cl::Set(noErr);
}

OSErr HandToHand(Handle* h) {
  if (!h || !*h || !**h) return cl::Set(nilHandleErr);
  Block* src = BlockOf(*h);
  Handle copy = NewHandle(src->size());
  if (!copy) return cl::gMemErr;
  std::memcpy(*copy, src->data, size_t(src->size()));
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
  return cl::Append(dst, *src, BlockOf(src)->size());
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
