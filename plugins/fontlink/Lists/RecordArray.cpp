/*
 * Stores records of any size one after another in locked memory blocks linked into a chain, and
 * finds them by position through a cursor. The first block also holds what belongs to the whole
 * array: count, cursor, serial counter and last error. Adding fills the first block with room,
 * removing closes the gap, and SyncStuffUp then restores indexes, block totals and cursor. Lookups
 * by number go through VA_SetCurrentIndex, so reading a record also moves the cursor that the
 * next-record calls continue from.
 */
#include "fontlink/RecordArray.h"

#include <cstring>
#include <map>

#include "carbonlite/MacMemory.h"

using fontlink::VArray;
using fontlink::VRecord;

namespace {

constexpr OSType kBlockTag = FourCC("vblk");
constexpr OSType kRecordTag = FourCC("vrec");

struct VBlock {
  OSType tag;
  uint32_t number;
  // The array's handle, the same in each block of a chain; a removal gets from a record to its
  // array through it.
  Handle first;
  int16_t error;
  int32_t size;  // bytes of records the block holds
  int32_t used;
  int32_t freeBytes;
  int32_t nextSerial;
  int32_t firstIndex, lastIndex;
  Handle prev, next;
  // Kept in the first block.
  int32_t flags;
  int32_t currentIndex;
  VRecord* currentRecord;
  int32_t count;
};
// The header is rounded up to 16 bytes, as footprints are, so each record starts at a multiple of
// 16 from the block's start.
constexpr size_t kHead = (sizeof(VBlock) + 15) / 16 * 16;

// Block numbers to blocks, so that a record finds its block.
std::map<uint32_t, Handle>& Blocks() {
  static std::map<uint32_t, Handle> blocks;
  return blocks;
}
uint32_t gNextNumber = 1;

VBlock* B(Handle h) { return reinterpret_cast<VBlock*>(*h); }
char* Area(Handle h) { return *h + kHead; }

Handle NewBlock(int32_t capacity, Handle first) {
  if (capacity <= 0) capacity = fontlink::kDefaultBlockCapacity;
  Handle h = NewHandleClear(Size(kHead) + capacity);
  if (!h) return nullptr;
  // Records are handed out as plain pointers and currentRecord is one too, so a block must not
  // move while it exists.
  HLock(h);
  VBlock* b = B(h);
  b->tag = kBlockTag;
  b->number = gNextNumber++;
  b->first = first ? first : h;
  b->size = capacity;
  b->freeBytes = capacity;
  b->nextSerial = fontlink::kFirstSerial;
  Blocks()[b->number] = h;
  return h;
}

void FreeBlock(Handle h) {
  Blocks().erase(B(h)->number);
  DisposeHandle(h);
}

// Only the first block names itself as `first`, so the handle of a later block is refused as an
// array.
bool Valid(Handle array) { return array && *array && B(array)->tag == kBlockTag && B(array)->first == array; }

// The valid records of a block in storage order.
template <class F>
bool EachRecord(Handle h, F f) {
  VBlock* b = B(h);
  for (int32_t at = 0; at + int32_t(sizeof(VRecord)) <= b->used;) {
    auto* r = reinterpret_cast<VRecord*>(Area(h) + at);
    // Stops at the first bad header, since its footprint could not be trusted to lead to the next
    // record.
    if (!VA_RecordIsValid(r)) break;
    if (f(r)) return true;
    at += r->footprint;
  }
  return false;
}

VRecord* FirstRecord(Handle array) {
  // The first block stays in the chain even when empty, so the first record may lie in a later
  // one.
  for (Handle h = array; h; h = B(h)->next) {
    VRecord* first = nullptr;
    EachRecord(h, [&](VRecord* r) { return (first = r) != nullptr; });
    if (first) return first;
  }
  return nullptr;
}

// The record after r in chain order, or null.
VRecord* NextRecord(VRecord* r) {
  auto it = Blocks().find(r->block);
  if (it == Blocks().end()) return nullptr;
  Handle h = it->second;
  const int32_t at = int32_t(reinterpret_cast<char*>(r) - Area(h)) + r->footprint;
  if (at + int32_t(sizeof(VRecord)) <= B(h)->used) {
    auto* n = reinterpret_cast<VRecord*>(Area(h) + at);
    if (VA_RecordIsValid(n)) return n;
  }
  for (h = B(h)->next; h; h = B(h)->next) {
    VRecord* first = nullptr;
    EachRecord(h, [&](VRecord* x) { return (first = x) != nullptr; });
    if (first) return first;
  }
  return nullptr;
}

int16_t SetError(Handle array, int16_t e) {
  B(array)->error = e;
  return e;
}

}  // namespace

int16_t VA_Create(int32_t capacity, int32_t flags, VArray* array) {
  if (!array || *array) return -1;
  Handle h = NewBlock(capacity, nullptr);
  if (!h) return MemError() ? MemError() : OSErr(-108);
  B(h)->flags = flags;
  *array = h;
  return 0;
}

// Frees the blocks only: a handle stored inside a record's data, such as a FontRecord's
// candidates, is left to the caller.
void VA_Dispose(VArray array) {
  if (!Valid(array)) return;
  for (Handle h = array; h;) {
    Handle next = B(h)->next;
    FreeBlock(h);
    h = next;
  }
}

int32_t VA_GetCount(VArray array) {
  if (!Valid(array)) return 0;
  // Asking for the count clears the stored error, so VA_GetError has to be called before it.
  SetError(array, 0);
  return B(array)->count;
}

int16_t VA_AddRecord(VArray array, const void* data, int32_t size, VRecord** record) {
  if (record) *record = nullptr;
  if (!Valid(array) || size < 0) return -50;
  const int32_t footprint = fontlink::Footprint(size);
  Handle h = array, last = array;
  for (; h; h = B(h)->next) {
    // The first block with room wins, so a record can land before the array's end once removals
    // have left space in an earlier block.
    if (B(h)->freeBytes >= footprint) break;
    last = h;
  }
  VBlock* head = B(array);
  if (!h) {
    // A record larger than the default block gets a block big enough to hold it whole.
    h = NewBlock(std::max(footprint + 62, fontlink::kDefaultBlockCapacity), array);
    if (!h) return SetError(array, MemError() ? MemError() : OSErr(-108));
    B(h)->prev = last;
    B(last)->next = h;
    B(h)->firstIndex = head->count + 1;
  }
  VBlock* b = B(h);
  // The index given below, count + 1, is right only at the end of the chain. With blocks holding
  // 1-2 and 3-4, a record added to the first block starts as 5 and is renumbered to 3.
  const bool renumber = b->firstIndex == 0 || b->lastIndex == 0 || b->next != nullptr;
  auto* r = reinterpret_cast<VRecord*>(Area(h) + b->used);
  std::memset(r, 0, size_t(footprint));
  *r = {kRecordTag, b->number, head->nextSerial++, 0, footprint, head->count + 1, size, {0x00, 0x58, 0x58, 0x58}};
  if (data && size) std::memcpy(r + 1, data, size_t(size));
  b->used += footprint;
  b->freeBytes -= footprint;
  ++head->count;
  if (b->firstIndex == 0) b->firstIndex = r->index;
  b->lastIndex = r->index;
  if (renumber) SyncStuffUp(array);
  // The new record becomes the current one, so adding in the middle of a next-record loop moves
  // the loop's place.
  head->currentRecord = r;
  head->currentIndex = r->index;
  if (record) *record = r;
  return SetError(array, 0);
}

int16_t VA_RemoveRecord(VRecord* record) {
  if (!VA_RecordIsValid(record)) return -50;
  auto it = Blocks().find(record->block);
  if (it == Blocks().end()) return -50;
  Handle h = it->second;
  VBlock* b = B(h);
  Handle array = b->first;
  const int32_t at = int32_t(reinterpret_cast<char*>(record) - Area(h)), footprint = record->footprint;
  // Later records in the block slide down, so pointers to them, or to their bytes, no longer match
  // after a removal.
  std::memmove(Area(h) + at, Area(h) + at + footprint, size_t(b->used - at - footprint));
  b->used -= footprint;
  b->freeBytes += footprint;
  std::memset(Area(h) + b->used, 0, size_t(footprint));
  --B(array)->count;
  B(array)->currentRecord = nullptr;  // records behind it moved
  // This may free the emptied block, so `array` was read from it beforehand. The cursor keeps its
  // number: after removing record 3 at cursor 3, the old record 4 is current and the next call
  // gives the old 5.
  SyncStuffUp(array);
  return SetError(array, 0);
}

void SyncStuffUp(VArray array) {
  if (!Valid(array)) return;
  VBlock* head = B(array);
  int32_t index = 0;
  for (Handle h = array; h;) {
    VBlock* b = B(h);
    b->firstIndex = b->lastIndex = 0;
    int32_t used = 0;
    EachRecord(h, [&](VRecord* r) {
      r->index = ++index;
      if (!b->firstIndex) b->firstIndex = index;
      b->lastIndex = index;
      used += r->footprint;
      return false;
    });
    b->used = used;
    b->freeBytes = b->size - used;
    // Read before the block can be freed. Only later blocks are unlinked when empty, since the
    // first one is the handle callers hold.
    Handle next = b->next;
    if (h != array && !b->firstIndex) {
      B(b->prev)->next = next;
      if (next) B(next)->prev = b->prev;
      FreeBlock(h);
    }
    h = next;
  }
  head->count = index;
  // A cursor outside 1 to count, including the 0 left by VA_ResetIndex, goes to the first block's
  // first index, which is 0 if that block is empty.
  if (head->currentIndex < 1 || head->currentIndex > index) head->currentIndex = head->firstIndex;
  head->currentRecord = nullptr;
  if (head->currentIndex) VA_SetCurrentIndex(array, head->currentIndex);
}

int16_t VA_SetCurrentIndex(VArray array, int32_t n) {
  if (!Valid(array)) return -50;
  VBlock* head = B(array);
  if (head->count == 0) return SetError(array, 0);
  VRecord* cur = head->currentRecord;
  if (cur && cur->index == n && head->currentIndex == n) return SetError(array, 0);
  int16_t error = 0;
  // An index out of range still moves the cursor, to the nearest end: 9 in an array of 5 makes
  // record 5 current and returns kIndexOutOfRange.
  if (n < 1 || n > head->count) {
    error = fontlink::kIndexOutOfRange;
    n = n < 1 ? 1 : head->count;
  }
  // The walk only goes forward, so it starts at the current record when that lies at or before n,
  // and otherwise at the first record.
  VRecord* r = (!cur || cur->index != head->currentIndex || n < head->currentIndex) ? FirstRecord(array) : cur;
  while (r && r->index < n) r = NextRecord(r);
  if (!r) {
    head->currentRecord = nullptr;
    return SetError(array, fontlink::kIndexOutOfRange);
  }
  head->currentRecord = r;
  head->currentIndex = r->index;
  return SetError(array, error);
}

void VA_ResetIndex(VArray array) {
  if (!Valid(array)) return;
  // 0 stands before the first record, so the following next-record call gives record 1.
  B(array)->currentIndex = 0;
  B(array)->currentRecord = nullptr;
  SetError(array, 0);
}

int32_t VA_GetCurrentIndex(VArray array) {
  if (!Valid(array)) return 0;
  const int32_t i = B(array)->currentIndex;
  SetError(array, i < 1 || i > B(array)->count ? fontlink::kIndexOutOfRange : 0);
  return i;
}

VRecord* VA_GetCurrentRecord(VArray array) {
  if (!Valid(array)) return nullptr;
  const int32_t i = B(array)->currentIndex;
  if (i < 1 || i > B(array)->count) {
    SetError(array, fontlink::kIndexOutOfRange);
    return nullptr;
  }
  // Finds the record again by its index when the pointer has been cleared.
  if (VA_SetCurrentIndex(array, i)) return nullptr;
  return B(array)->currentRecord;
}

VRecord* VA_GetNthRecord(VArray array, int32_t n) {
  if (!Valid(array)) return nullptr;
  if (n < 1 || n > B(array)->count) {
    // Called for its effects: the cursor goes to the nearest end and the error is kept.
    // VA_GetNextRecord thus gives null past the last record and leaves the cursor there.
    VA_SetCurrentIndex(array, n);
    return nullptr;
  }
  return VA_SetCurrentIndex(array, n) ? nullptr : B(array)->currentRecord;
}

int32_t VA_GetNextIndex(VArray array) {
  if (!Valid(array)) return 0;
  // 0 ends a loop, both past the last record and in an empty array, where VA_SetCurrentIndex
  // reports no error.
  return VA_SetCurrentIndex(array, B(array)->currentIndex + 1) ? 0 : B(array)->currentIndex;
}

VRecord* VA_GetFirstRecord(VArray array) { return VA_GetNthRecord(array, 1); }
VRecord* VA_GetNextRecord(VArray array) {
  return Valid(array) ? VA_GetNthRecord(array, B(array)->currentIndex + 1) : nullptr;
}

// The data begins right behind the 32-byte header.
void* VA_GetRecordBytes(VRecord* record) { return VA_RecordIsValid(record) ? record + 1 : nullptr; }
void* VA_GetFirstBytes(VArray array) { return VA_GetRecordBytes(VA_GetFirstRecord(array)); }
void* VA_GetNthBytes(VArray array, int32_t n) { return VA_GetRecordBytes(VA_GetNthRecord(array, n)); }
void* VA_GetNextBytes(VArray array) { return VA_GetRecordBytes(VA_GetNextRecord(array)); }

// The footprint must be above 0, or EachRecord would stay on the same record for ever.
Boolean VA_RecordIsValid(const VRecord* record) { return record && record->tag == kRecordTag && record->footprint > 0; }

int16_t VA_GetError(VArray array) { return Valid(array) ? B(array)->error : int16_t(-50); }
void VA_SetError(VArray array, int16_t error) {
  if (Valid(array)) SetError(array, error);
}

namespace fontlink::test {
int32_t BlockCount(VArray array) {
  int32_t n = 0;
  for (Handle h = Valid(array) ? array : nullptr; h; h = B(h)->next) ++n;
  return n;
}
// `block` counts from 0; -1 means the chain is shorter or the array is not valid.
int32_t BlockUsed(VArray array, int32_t block) {
  Handle h = Valid(array) ? array : nullptr;
  for (; h && block > 0; --block) h = B(h)->next;
  return h ? B(h)->used : -1;
}
}  // namespace fontlink::test
