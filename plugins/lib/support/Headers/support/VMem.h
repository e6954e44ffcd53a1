// Memory blocks held through carbonlite handles. A handle variable is a
// Handle; null means no block, and whoever holds the variable owns the block.
// Every call answers a small result code and never throws.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

enum : int16_t {
  VMemErr_None = 0,
  VMemErr_NoMemory = 1,
  VMemErr_System = 2,
  VMemErr_InUse = 3,  // the variable held a block already (it is not released)
};

// A new block of `size` bytes into *h (null when none could be made). The
// flag word has no effect.
int16_t VMemAlloc(Handle* h, Size size, uint32_t flags);
// Releases the block; *h is null afterwards in all cases.
int16_t VMemFree(Handle* h);
// Resizes the block, keeping its contents up to the smaller size; on failure
// the block is as it was.
int16_t VMemRealloc(Handle* h, Size size);
