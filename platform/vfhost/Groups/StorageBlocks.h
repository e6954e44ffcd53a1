// The host's storage blocks (adsdb), shared by the storage-block and the
// file-database groups. Layout, big-endian throughout in a native block:
// header {tag, item order 'MM' (or 'II' in a block written on a
// little-endian host, until accepted), 2 reserved, item count, next id},
// then items {16-bit id, 16-bit kind, 32-bit length, data padded to 4}.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"

namespace vfhost::sdb {

inline constexpr int32_t kHeader = 16, kItemHeader = 8;

Handle NewBlock(OSType tag);
bool Valid(Handle block);
// The offset of item id's header, -1 when absent.
int32_t FindItem(Handle block, uint16_t id);
int32_t ItemLength(Handle block, int32_t at);
int16_t ItemKind(Handle block, int32_t at);
uint16_t ItemId(Handle block, int32_t at);
// The header offsets of the items in order.
std::vector<int32_t> Items(Handle block);
// Adds a cleared item: its id (0 on failure); *offset its data's offset.
uint16_t AddItem(Handle block, int16_t kind, int32_t length, int32_t* offset);
bool DeleteItem(Handle block, uint16_t id);
// Adds an item with a given id (a stored database's items).
bool PutItem(Handle block, uint16_t id, int16_t kind, const void* data, int32_t length);
uint32_t NextId(Handle block);
void SetNextId(Handle block, uint32_t next);

}  // namespace vfhost::sdb
