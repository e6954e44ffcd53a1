// Memory Manager: handles (a pointer to a master pointer) and pointers.
//
// Growing an unlocked handle always moves its block, so a pointer kept
// across the call is stale (ASan reports its use); growing a locked handle
// answers memFullErr and changes nothing; shrinking is in place. Every call
// sets the value MemError() answers. Nothing is purged behind the caller's
// back: HPurge only marks a handle.
#pragma once

#include "carbonlite/MacTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr OSErr memPurErr = -112;
inline constexpr OSErr memSCErr = -117;

// HGetState bits.
enum : SInt8 {
  kHandleIsResourceBit = 5,
  kHandlePurgeableBit = 6,
  kHandleLockedBit = 7,
};

CL_API OSErr MemError();

CL_API Handle NewHandle(Size size);
CL_API Handle NewHandleClear(Size size);
CL_API Handle NewEmptyHandle();
CL_API Handle TempNewHandle(Size size, OSErr* result);
CL_API void DisposeHandle(Handle h);
CL_API Size GetHandleSize(Handle h);
CL_API void SetHandleSize(Handle h, Size size);
CL_API void ReallocateHandle(Handle h, Size size);
CL_API void EmptyHandle(Handle h);
CL_API void HLock(Handle h);
CL_API void HLockHi(Handle h);
CL_API void HUnlock(Handle h);
CL_API void HPurge(Handle h);
CL_API void HNoPurge(Handle h);
CL_API void MoveHHi(Handle h);
CL_API SInt8 HGetState(Handle h);
CL_API void HSetState(Handle h, SInt8 flags);
CL_API OSErr HandToHand(Handle* h);
CL_API OSErr PtrToHand(const void* src, Handle* dst, Size size);
CL_API OSErr PtrToXHand(const void* src, Handle dst, Size size);
CL_API OSErr PtrAndHand(const void* src, Handle dst, Size size);
CL_API OSErr HandAndHand(Handle src, Handle dst);

CL_API Ptr NewPtr(Size size);
CL_API Ptr NewPtrClear(Size size);
CL_API void DisposePtr(Ptr p);
CL_API Size GetPtrSize(Ptr p);
CL_API void SetPtrSize(Ptr p, Size size);

// The largest block NewPtr or NewHandle can give (as large as the heap
// when no test limits it).
CL_API Size MaxBlock();

CL_API void BlockMove(const void* src, void* dst, Size size);
CL_API void BlockMoveData(const void* src, void* dst, Size size);
CL_API void BlockZero(void* dst, Size size);

namespace cl {
// SetHandleSize for a handle that keeps growing (a story's text): growing
// within the block's capacity stays in place and growing past it moves the
// block to twice the size, so repeated appends take amortised constant time.
CL_API void GrowHandle(Handle h, Size size);
// NewHandle for a few bytes of text, one of many made and freed together
// (a read document's texts and attribute values, a million of them): the
// block comes from a slab of blocks of its size instead of a heap block
// of its own, which would cost a header and a round-up to 16 bytes. It is
// a handle as any other, but for its data's alignment: 8 bytes.
CL_API Handle NewPackedHandle(Size size);
// A packed handle's data grown to `size` bytes where it lies, in its
// slot (the new bytes unset): false, and nothing changed, for any other
// handle, a locked one, a smaller size or one past the slot's room.
CL_API bool GrowPackedInPlace(Handle h, Size size);
// The bytes of the slabs such handles come from, while any stands.
CL_API size_t PackedHandleBytes();
// While one stands on a thread (the replay of a read, a million texts), the
// thread's NewPackedHandle takes its slots from runs it took a few dozen
// at a time, and its DisposeHandle keeps a few dozen freed slots of each
// size for them, without the pools' lock each; the slots left go back at
// its end. Scopes nest (the outermost counts). The handles are as any
// others.
struct PackedRun;
class CL_API PackedHandleRun {
 public:
  PackedHandleRun();
  ~PackedHandleRun();
  PackedHandleRun(const PackedHandleRun&) = delete;
  PackedHandleRun& operator=(const PackedHandleRun&) = delete;

 private:
  PackedRun* run_ = nullptr;  // the outermost's
};
// The whole pages of [block, block + bytes) made present at once, in one
// call: a fault for each page costs several times more (Linux 5.14;
// elsewhere the pages fault in as they are reached).
CL_API void PopulateNow(void* block, size_t bytes);
// The size of the slabs of objects of one size (the packed handles', the
// plug-ins' pools), each aligned on it.
inline constexpr size_t kAlignedSlabBytes = 256 * 1024;
// A block of `bytes` (a power of two, whole pages) aligned on its size,
// mapped from the system (munmap gives it back); null when it has no room.
CL_API void* MapAligned(size_t bytes);

// Slabs of one range of addresses, so that what lies in them is known by
// its distance from the range's start. The range is reserved at the first
// slab taken (halved, down to `least` bytes, while the system will not
// reserve it all); a slab taken is writable, one given back goes back to
// the system, its addresses staying reserved. Slabs never taken yet are
// made writable several at a time (kWritableStep bytes), one call for them
// all: untouched, they take no memory. The caller holds a lock of
// its own around Take and Give; Base may be read without it. Made at
// compile time and left standing at exit (its list is never freed), so
// that objects destroyed then may still give slabs back.
class CL_API SlabRange {
 public:
  static constexpr size_t kWritableStep = size_t(4) << 20;
  constexpr SlabRange(size_t bytes, size_t slab, size_t least) : want_(bytes), slab_(slab), least_(least) {}
  SlabRange(const SlabRange&) = delete;
  SlabRange& operator=(const SlabRange&) = delete;
  // A slab aligned on its size; null when the range is used up (or held to
  // Limit), or the system refuses.
  void* Take();
  // Never allocates: a free may not fail.
  void Give(void* slab);
  // The range's start, 0 until the first Take; then the same for good.
  uintptr_t Base() const { return base_.load(std::memory_order_relaxed); }
  // The bytes reserved (0 until the first Take).
  size_t Bytes() const { return bytes_; }
  size_t Held() const { return held_; }
  // No more than `slabs` slabs held at once (tests).
  void Limit(size_t slabs) { limit_ = slabs; }

 private:
  const size_t want_, slab_, least_;
  std::atomic<uintptr_t> base_{0};
  size_t bytes_ = 0;
  size_t next_ = 0;      // slabs ever taken
  size_t writable_ = 0;  // the slabs from the start made writable once
  size_t held_ = 0;
  size_t limit_ = SIZE_MAX;
  std::vector<size_t>* returned_ = nullptr;  // slabs given back, by index
};
}  // namespace cl

namespace cl::test {
// After `after` more allocations succeed, the next `count` fail with
// memFullErr (0 count: stop failing).
CL_API void FailAllocations(int32_t after, int32_t count);
// A heap whose largest free block holds `largest` bytes: larger pointers,
// handles and handle growth fail with memFullErr and MaxBlock answers it;
// a negative value ends the limit.
CL_API void LimitLargestBlock(Size largest);
// Whether NewPackedHandle packs (builds with AddressSanitizer give it
// ordinary handles, so that the sanitizer sees each block).
CL_API void PackHandles(bool on);
}  // namespace cl::test
