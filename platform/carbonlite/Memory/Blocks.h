// The relocatable block behind a Handle, for carbonlite's own managers.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

namespace cl {

// The largest block there is: sizes and capacities fit in 30 bits, which
// leaves the header's other bits to the state flags.
inline constexpr Size kLargestBlock = (Size(1) << 30) - 1;

// A small handle's data starts out right after the block, in the same heap
// allocation (one block per handle, not two); it moves to one of its own
// when it grows. The block itself never moves: a Handle points into it.
// Sixteen bytes: a read document has a million handles. The resource entry
// that owns a resource handle is the Resource Manager's to find.
struct Block {
  Ptr data;  // the master pointer: a Handle points at this member
  uint32_t sizeBits : 30;
  uint32_t locked : 1;
  uint32_t purgeable : 1;
  uint32_t capacityBits : 30;
  uint32_t resource : 1;
  uint32_t unused : 1;

  Size size() const { return Size(sizeBits); }
  void setSize(Size n) { sizeBits = uint32_t(n); }
  Size capacity() const { return Size(capacityBits); }
  void setCapacity(Size n) { capacityBits = uint32_t(n); }
  // In HGetState's bits.
  uint8_t flags() const {
    return uint8_t(locked << kHandleLockedBit | purgeable << kHandlePurgeableBit | resource << kHandleIsResourceBit);
  }
};
static_assert(sizeof(Block) == 16);

// Not for a packed handle (NewPackedHandle's), which has no such block.
inline Block* BlockOf(Handle h) { return reinterpret_cast<Block*>(h); }
// Whether the handle is one of NewPackedHandle's slots.
bool IsPacked(Handle h);
// The data's size (the handle and its data non-null), and the resource
// bit, of any handle.
Size HandleSizeOf(Handle h);
bool IsResourceHandle(Handle h);
void SetResourceHandle(Handle h, bool on);

// The allocation that FailAllocations may refuse.
bool AllocationAllowed();

// The Resource Manager lets go of a resource handle that is being disposed.
void ForgetResource(Handle h);

}  // namespace cl
