// The relocatable block behind a Handle, for carbonlite's own managers.
#pragma once

#include "carbonlite/MacMemory.h"

namespace cl {

struct Block {
  Ptr data;  // the master pointer: a Handle points at this member
  Size size;
  Size capacity;
  uint8_t flags;   // HGetState bits
  void* resource;  // the resource entry that owns the handle, or null
};

inline Block* BlockOf(Handle h) { return reinterpret_cast<Block*>(h); }

// The allocation that FailAllocations may refuse.
bool AllocationAllowed();

}  // namespace cl
