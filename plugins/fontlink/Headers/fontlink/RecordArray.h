// The variable-size record array: an ordered sequence of byte records of
// any size with 1-based indexes and a cursor, kept in a chain of large
// blocks, the first block being the array's handle. Indexes are renumbered
// in chain order after every change that needs it.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

namespace fontlink {

inline constexpr int16_t kIndexOutOfRange = 1237;
inline constexpr int32_t kDefaultBlockCapacity = 65474;
inline constexpr int32_t kFirstSerial = 1024;

// A record's header; its data follows. The block is named by a 32-bit
// number, not a pointer, so that the header keeps its 32 bytes.
struct VRecord {
  OSType tag;  // 'vrec'
  uint32_t block;
  int32_t serial;
  int32_t zero;
  int32_t footprint;  // from this record to the next: data + 32, rounded up to 16
  int32_t index;
  int32_t size;
  uint8_t mark[4];  // 0x00 0x58 0x58 0x58
};
static_assert(sizeof(VRecord) == 32);

using VArray = Handle;

// The bytes a record of `size` data bytes takes in its block.
constexpr int32_t Footprint(int32_t size) { return (size + 32 + 15) / 16 * 16; }

}  // namespace fontlink

int16_t VA_Create(int32_t capacity, int32_t flags, fontlink::VArray* array);
void VA_Dispose(fontlink::VArray array);
int32_t VA_GetCount(fontlink::VArray array);
int16_t VA_AddRecord(fontlink::VArray array, const void* data, int32_t size, fontlink::VRecord** record);
int16_t VA_RemoveRecord(fontlink::VRecord* record);
int16_t VA_SetCurrentIndex(fontlink::VArray array, int32_t n);
void VA_ResetIndex(fontlink::VArray array);
int32_t VA_GetNextIndex(fontlink::VArray array);
int32_t VA_GetCurrentIndex(fontlink::VArray array);
fontlink::VRecord* VA_GetCurrentRecord(fontlink::VArray array);
fontlink::VRecord* VA_GetFirstRecord(fontlink::VArray array);
fontlink::VRecord* VA_GetNthRecord(fontlink::VArray array, int32_t n);
fontlink::VRecord* VA_GetNextRecord(fontlink::VArray array);
void* VA_GetFirstBytes(fontlink::VArray array);
void* VA_GetNthBytes(fontlink::VArray array, int32_t n);
void* VA_GetNextBytes(fontlink::VArray array);
void* VA_GetRecordBytes(fontlink::VRecord* record);
Boolean VA_RecordIsValid(const fontlink::VRecord* record);
int16_t VA_GetError(fontlink::VArray array);
void VA_SetError(fontlink::VArray array, int16_t error);
void SyncStuffUp(fontlink::VArray array);

namespace fontlink::test {
// The number of blocks in the chain and the used bytes of each.
int32_t BlockCount(VArray array);
int32_t BlockUsed(VArray array, int32_t block);
}  // namespace fontlink::test
