// A growable collection of opaque pointer-sized items in a handle block. It
// never releases what its items refer to.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

enum : int16_t {
  VCltErr_None = 0,
  VCltErr_Invalid = 1,
  VCltErr_NoMemory = 2,
  VCltErr_BadIndex = 3,
};

using VCltItem = uintptr_t;

inline constexpr uint32_t VCltSignature = FourCC("VCLT");
inline constexpr uint32_t VCltDisposed = FourCC("????");
inline constexpr uint32_t VCltGrowth = 32;  // items added whenever it is full

struct VClt {
  uint32_t signature;  // VCltSignature while initialised
  uint32_t capacity;   // item slots in the block
  uint32_t count;      // items in use, the first `count` slots
  Handle items;        // must be null before VCltInit
};

// Room for `capacity` items; 2 (and no field but `items` touched) when the
// block cannot be made, including when `items` already held one.
int16_t VCltInit(VClt* c, uint32_t capacity);
int16_t VCltDispose(VClt* c);
// Inserts before `index`, cut to the count (so any index at or past the end
// appends). A full collection first grows by VCltGrowth items; when that
// fails its handle-memory code (1 or 2) is answered and nothing inserted.
int16_t VCltInsertItem(VClt* c, uint32_t index, VCltItem item);
int16_t VCltGetItemAt(const VClt* c, uint32_t index, VCltItem* item);
