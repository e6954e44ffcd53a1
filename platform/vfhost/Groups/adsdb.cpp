// The storage-block group over the layout of StorageBlocks.h.
#include <cstring>
#include <vector>

#include "StorageBlocks.h"
#include "glue/Records/StorageBlock.h"
#include "vfhost/HostFn.h"

namespace vfhost::sdb {
namespace {

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0.
int32_t Pad4(int32_t n) { return (n + 3) & ~3; }
// Puts the number together byte by byte, so neither alignment nor the machine's order matters. The
// bytes 01 02 read as 0x0102, or as 0x0201 with little set.
uint32_t Get(Handle h, int32_t at, int bytes, bool little = false) {
  uint32_t v = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(*h) + at;
  for (int k = 0; k < bytes; ++k) v |= uint32_t(b[little ? k : bytes - 1 - k]) << (8 * k);
  return v;
}
// Writes high byte first, the order Get reads by default; bits of v beyond the given bytes are
// dropped.
void Set(Handle h, int32_t at, int bytes, uint32_t v) {
  auto* b = reinterpret_cast<uint8_t*>(*h) + at;
  for (int k = 0; k < bytes; ++k) b[bytes - 1 - k] = uint8_t(v >> (8 * k));
}
void SetCount(Handle h, uint32_t n) { Set(h, 8, 4, n); }
uint32_t Count(Handle h) { return Get(h, 8, 4); }

}  // namespace

// The header holds the tag at 0, the order mark at 4, the item count at 8 and the next id at 12.
// Clearing the handle leaves the count at 0. Ids start at 1 because 0 stands for no item.
Handle NewBlock(OSType tag) {
  Handle h = NewHandleClear(kHeader);
  if (!h) return nullptr;
  Set(h, 0, 4, tag);
  std::memcpy(*h + 4, "MM", 2);
  SetNextId(h, 1);
  return h;
}

// Only the "MM" order passes. A block marked "II" has to go through 1563 before the other calls
// accept it.
bool Valid(Handle block) {
  return block && *block && GetHandleSize(block) >= kHeader && std::memcmp(*block + 4, "MM", 2) == 0;
}

// An item's header is its id at 0, kind at 2 and unpadded length at 4, with the data after it. The
// offset must be one that Items or FindItem gave for the block as it now stands.
uint16_t ItemId(Handle block, int32_t at) { return uint16_t(Get(block, at, 2)); }
int16_t ItemKind(Handle block, int32_t at) { return int16_t(Get(block, at + 2, 2)); }
int32_t ItemLength(Handle block, int32_t at) { return int32_t(Get(block, at + 4, 4)); }
uint32_t NextId(Handle block) { return Get(block, 12, 4); }
void SetNextId(Handle block, uint32_t next) { Set(block, 12, 4, next); }

std::vector<int32_t> Items(Handle block) {
  std::vector<int32_t> out;
  if (!Valid(block)) return out;
  const int64_t size = GetHandleSize(block);
  // Steps by padded lengths, so an item of length 5 takes 8 bytes after its header. The walk ends
  // at the first item that would leave the block, and the 64-bit sums cannot overflow on a huge
  // length.
  for (int64_t at = kHeader; at + kItemHeader <= size;) {
    const int64_t length = ItemLength(block, int32_t(at));
    if (length < 0 || at + kItemHeader + length > size) break;
    out.push_back(int32_t(at));
    at += kItemHeader + Pad4(int32_t(length));
  }
  return out;
}

int32_t FindItem(Handle block, uint16_t id) {
  if (!id) return -1;
  for (int32_t at : Items(block))
    if (ItemId(block, at) == id) return at;
  return -1;
}

// Appends under the id it is given, without looking for a duplicate and without moving the next
// id; AddItem sees to both.
bool PutItem(Handle block, uint16_t id, int16_t kind, const void* data, int32_t length) {
  if (!Valid(block) || length < 0) return false;
  const int32_t at = GetHandleSize(block);
  SetHandleSize(block, at + kItemHeader + Pad4(length));
  if (MemError()) return false;
  // Growing may move the block, so *block is read again here. Clearing makes the padding, and the
  // data when none is passed, read as zero.
  std::memset(*block + at, 0, size_t(kItemHeader + Pad4(length)));
  Set(block, at, 2, id);
  Set(block, at + 2, 2, uint16_t(kind));
  Set(block, at + 4, 4, uint32_t(length));
  if (data) std::memcpy(*block + at + kItemHeader, data, size_t(length));
  SetCount(block, Count(block) + 1);
  return true;
}

uint16_t AddItem(Handle block, int16_t kind, int32_t length, int32_t* offset) {
  if (!Valid(block)) return 0;
  const uint32_t next = NextId(block);
  // Ids are 16 bits wide, so 0xFFFF is the last one. After it the next id is 0x10000 and every
  // further add returns 0.
  if (next > 0xFFFF || !next) return 0;
  const int32_t at = GetHandleSize(block);
  if (!PutItem(block, uint16_t(next), kind, nullptr, length)) return 0;
  // Moved on only once the item is in, so a failed add uses up no id. Deleting does not move it
  // back, and ids are not handed out twice.
  SetNextId(block, next + 1);
  if (offset) *offset = at + kItemHeader;
  return uint16_t(next);
}

bool DeleteItem(Handle block, uint16_t id) {
  const int32_t at = FindItem(block, id);
  if (at < 0) return false;
  const int32_t n = kItemHeader + Pad4(ItemLength(block, at)), size = GetHandleSize(block);
  // The items behind close the gap before the handle shrinks; the other way round their end would
  // be cut off. Offsets of those items change, while their ids do not.
  std::memmove(*block + at, *block + at + n, size_t(size - at - n));
  SetHandleSize(block, size - n);
  SetCount(block, Count(block) - 1);
  return true;
}

}  // namespace vfhost::sdb

using namespace vfhost::sdb;

VF_HOSTFN(adsdb, 1567)(Handle block, int16_t kind, int32_t length, int32_t* offset) {
  return AddItem(block, kind, length, offset);
}

VF_HOSTFN(adsdb, 1569)(Handle block, uint16_t id) { return DeleteItem(block, id) ? 0 : int32_t(paramErr); }

VF_HOSTFN(adsdb, 1561)(OSType tag) { return NewBlock(tag); }

VF_HOSTFN(adsdb, 1562)(Handle block) {
  if (!block) return int32_t(paramErr);
  DisposeHandle(block);
  return 0;
}

// A block from a slug or a file: read within its size. A block written on a
// little-endian host has its header and item headers put into the host's
// order here, its items by the plug-in's swap routine; an item that leaves
// the block ends it (it and what follows are dropped).
VF_HOSTFN(adsdb, 1563)(Handle block, OSType tag, SDBSwapProc swap, int32_t) {
  if (!block || !*block || GetHandleSize(block) < kHeader) return uint8_t(0);
  auto* b = reinterpret_cast<uint8_t*>(*block);
  const bool little = std::memcmp(b + 4, "II", 2) == 0;
  if (!little && std::memcmp(b + 4, "MM", 2) != 0) return uint8_t(0);
  // get follows the writer's order and put always writes high byte first. little is fixed before
  // the mark is rewritten, so get goes on reading correctly afterwards.
  auto get = [&](int32_t at, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= uint32_t(b[at + (little ? k : bytes - 1 - k)]) << (8 * k);
    return v;
  };
  auto put = [&](int32_t at, int bytes, uint32_t v) {
    for (int k = 0; k < bytes; ++k) b[at + bytes - 1 - k] = uint8_t(v >> (8 * k));
  };
  // The last check that can refuse the block. Nothing has been changed up to here, so a refused
  // block stays as it came.
  if ((uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) != tag) return uint8_t(0);
  const int64_t size = GetHandleSize(block);
  std::vector<int32_t> items;
  int64_t at = kHeader;
  for (; at + kItemHeader <= size;) {
    // The length is read as unsigned into 64 bits: one with its top bit set becomes a large
    // positive number and fails the size test.
    const int64_t length = get(int32_t(at) + 4, 4);
    if (at + kItemHeader + length > size) break;
    items.push_back(int32_t(at));
    at += kItemHeader + ((length + 3) & ~int64_t(3));
  }
  // The step past the last item includes padding that the block may not contain, so the end is
  // held to the real size.
  const int64_t end = items.empty() ? kHeader : std::min<int64_t>(at, size);
  if (little) {
    // The tag is stored as characters; the other header words and the item
    // headers as the writer's numbers.
    std::memcpy(b + 4, "MM", 2);
    // The value is read in full before it is written back to the same place.
    put(12, 4, get(12, 4));
    for (int32_t it : items) {
      const uint32_t id = get(it, 2), kind = get(it + 2, 2), length = get(it + 4, 4);
      put(it, 2, id);
      put(it + 2, 2, kind);
      put(it + 4, 4, length);
    }
  }
  // The count comes from the items actually found, not from what the header said.
  put(8, 4, uint32_t(items.size()));
  if (end < size) SetHandleSize(block, Size(end));
  // Runs last, when ItemKind can read the item headers and the block has its final size. b is not
  // used after the resize, which may have moved the block. The offsets in items hold only while
  // the routine leaves the block's size alone.
  if (little && swap)
    for (int32_t it : items) {
      SDBSwapTag t{};
      t.block = block;
      t.kind = ItemKind(block, it);
      t.offset = it + kItemHeader;
      t.swapNumbers = 1;
      t.cStrings = 1;
      swap(&t);
    }
  return uint8_t(1);
}

VF_HOSTFN(adsdb, 1564)(Handle block) { return Valid(block) ? 0 : int32_t(paramErr); }

VF_HOSTFN(adsdb, 1568)(Handle block, uint16_t id, int32_t size) {
  const int32_t at = FindItem(block, id);
  if (at < 0 || size < 0) return uint8_t(0);
  const int32_t old = ItemLength(block, at);
  const int32_t oldPadded = (old + 3) & ~3, newPadded = (size + 3) & ~3, total = GetHandleSize(block);
  const int32_t tail = at + kItemHeader + oldPadded;
  // Grows before the tail moves and shrinks after it, so the tail lies inside the handle both
  // times. Going from 5 to 10 bytes changes the padded size from 8 to 12 and moves the tail by 4.
  if (newPadded > oldPadded) {
    SetHandleSize(block, total + newPadded - oldPadded);
    if (MemError()) return uint8_t(0);
  }
  std::memmove(*block + at + kItemHeader + newPadded, *block + tail, size_t(total - tail));
  if (newPadded < oldPadded) SetHandleSize(block, total + newPadded - oldPadded);
  // Clears from the old length through the new padding, so added bytes read as zero.
  if (size > old) std::memset(*block + at + kItemHeader + old, 0, size_t(newPadded - old));
  // The pointer is taken only now because either resize may have moved the block. From 8 to 6
  // bytes nothing moves and only this length changes.
  auto* b = reinterpret_cast<uint8_t*>(*block) + at + 4;
  for (int k = 0; k < 4; ++k) b[k] = uint8_t(uint32_t(size) >> (24 - 8 * k));
  return uint8_t(1);
}

// The same as 1567 with size and kind in the other order and no offset returned.
VF_HOSTFN(adsdb, 1572)(Handle block, int32_t size, int16_t kind, int32_t) { return AddItem(block, kind, size, nullptr); }

// Gives the offset of the data, not of the item's header. 0 means no such id or another kind; it
// cannot be a real offset, since the block's header comes first.
VF_HOSTFN(adsdb, 1573)(Handle block, uint16_t id, int16_t kind) {
  const int32_t at = FindItem(block, id);
  return at >= 0 && ItemKind(block, at) == kind ? at + kItemHeader : 0;
}
