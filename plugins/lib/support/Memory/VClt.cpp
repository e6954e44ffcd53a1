/*
 * Keeps pointer-sized items packed at the front of one handle block, with a signature word that
 * tells an initialised record from a disposed one. Insertion grows the block in steps, and the
 * count bounds both insertion and reading.
 */
#include "support/VClt.h"

#include <cstring>
#include <limits>

#include "support/VMem.h"

namespace {

// The block size of n items, or -1 when the platform's sizes cannot hold it.
Size BlockSize(uint64_t n) {
  // Multiplied in 64 bits, so a 32-bit count cannot wrap before the check against Size.
  const uint64_t bytes = n * sizeof(VCltItem);
  return bytes > uint64_t(std::numeric_limits<Size>::max()) ? -1 : Size(bytes);
}

}  // namespace

int16_t VCltInit(VClt* c, uint32_t capacity) {
  const Size bytes = BlockSize(capacity);
  if (bytes < 0 || VMemAlloc(&c->items, bytes, 0) != VMemErr_None) return VCltErr_NoMemory;
  c->signature = VCltSignature;
  c->capacity = capacity;
  c->count = 0;
  return VCltErr_None;
}

int16_t VCltDispose(VClt* c) {
  if (c->signature != VCltSignature) return VCltErr_Invalid;
  if (VMemFree(&c->items) != VMemErr_None) return VCltErr_Invalid;
  // Later calls on the record now answer VCltErr_Invalid.
  c->signature = VCltDisposed;
  c->capacity = 0;
  c->count = 0;
  return VCltErr_None;
}

int16_t VCltInsertItem(VClt* c, uint32_t index, VCltItem item) {
  if (c->signature != VCltSignature) return VCltErr_Invalid;
  if (index > c->count) index = c->count;
  if (c->count >= c->capacity) {
    const Size bytes = BlockSize(uint64_t(c->capacity) + VCltGrowth);
    if (bytes < 0) return VMemErr_NoMemory;
    if (int16_t r = VMemRealloc(&c->items, bytes)) return r;
    c->capacity += VCltGrowth;
  }
  // Fetched only after the growth, since resizing may move the block.
  char* base = *c->items;
  // With 3 items and index 1, items 1 and 2 move to slots 2 and 3.
  std::memmove(base + (index + 1) * sizeof(VCltItem), base + index * sizeof(VCltItem),
               (c->count - index) * sizeof(VCltItem));
  std::memcpy(base + index * sizeof(VCltItem), &item, sizeof item);
  ++c->count;
  return VCltErr_None;
}

int16_t VCltGetItemAt(const VClt* c, uint32_t index, VCltItem* item) {
  if (c->signature != VCltSignature) return VCltErr_Invalid;
  if (index >= c->count) return VCltErr_BadIndex;
  std::memcpy(item, *c->items + index * sizeof(VCltItem), sizeof *item);
  return VCltErr_None;
}
