// What the stub's parts share: the lists and the id rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "wordfilter/StyleManager.h"

namespace wordfilter::sm {

// Native records: a paragraph record carries its tabs handle.
inline constexpr size_t kCharSize = sizeof(txtstylerec), kParaSize = sizeof(parastylerec);

// Bit 15 set and below -5 as a signed value.
bool IsDirect(int16_t id);
int16_t DirectValue(int16_t id);

size_t RecordSize(bool para);
Handle& Styles(bool para);
Handle& Ids(bool para);
int32_t EntryCount(bool para);
styleidentry* Entry(bool para, int32_t i);
uint8_t* StoredRecord(bool para, int32_t listindex);
// Searched from the last entry backwards.
styleidentry* FindId(bool para, int16_t id);
bool MapId(bool para, int16_t id, int16_t* number);
// A record's name as a length-prefixed string (the host's conversion).
void PName(const stylehead& h, uint8_t* out);

// Tab lists of document styles taken into the list, released with it.
void KeepTabs(Handle tabs);

}  // namespace wordfilter::sm
