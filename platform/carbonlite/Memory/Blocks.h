// The relocatable block behind a Handle, for carbonlite's own managers.
#pragma once

#include "carbonlite/MacMemory.h"

namespace cl {

// A small handle's data starts out right after the block, in the same heap
// allocation (one block per handle, not two); it moves to one of its own
// when it grows. The block itself never moves: a Handle points into it.
struct Block {
  Ptr data;  // the master pointer: a Handle points at this member
  Size size;
  Size capacity;
  void* resource;  // the resource entry that owns the handle, or null
  Size inlineCapacity;  // the bytes after the block, for the first data
  uint8_t flags;        // HGetState bits
};

inline Block* BlockOf(Handle h) { return reinterpret_cast<Block*>(h); }

// The allocation that FailAllocations may refuse.
bool AllocationAllowed();

}  // namespace cl
