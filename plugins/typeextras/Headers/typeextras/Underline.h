// Underline rules and style sets. Rules and sets are native records here;
// the slug and the sets handle hold them big-endian (ReadRule/WriteRule and
// friends), in the slug's current form: a byte 1, a byte 0, an int16 0, the
// next id, then 52-byte sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

struct rulerec {
  int32_t id;      // style set id; -1 a custom underline
  Fixed width;     // points
  Fixed shade;     // 1.0 = 100 %
  Fixed offset;    // top edge above the baseline
  int16_t unit;    // 101 a fraction of the font size, 106 points
  int16_t colour;  // id in the document's colour list
};
static_assert(sizeof(rulerec) == 20);

struct ulstylerec {
  rulerec rule;
  unsigned char name[32];  // length byte and at most 31 characters
};
static_assert(sizeof(ulstylerec) == 52 && offsetof(ulstylerec, name) == 20);

inline constexpr uint32_t kSetsSlugId = 0x564C6F00;  // 'VLo' + 0
inline constexpr int32_t kMixedFixed = int32_t(0x80000000u);
inline constexpr int16_t kMixedUnit = -1, kMixedColour = -2;
inline constexpr Size kSetsHeader = 8, kSetSize = 52, kRuleSize = 20;

void ReadRule(const uint8_t* p, rulerec* r);
void WriteRule(const rulerec& r, uint8_t* p);
void ReadSet(const uint8_t* p, ulstylerec* s);
void WriteSet(const ulstylerec& s, uint8_t* p);

// Status of the set operations: 0, 2 not found, 3 no handle, 4 bad index,
// or a memory error.
int16_t ulstyle_loadsets(Handle* sets);
int16_t ulstyle_savesets(Handle sets);
int16_t ulstyle_addset(Handle sets, const ulstylerec* set, int32_t* newId);
int16_t ulstyle_editsetbyindex(Handle sets, int32_t index, const ulstylerec* set);
int16_t ulstyle_editsetbyid(Handle sets, int32_t id, const ulstylerec* set);
int16_t ulstyle_removeset(Handle sets, int32_t index);
int16_t ulstyle_getsetbyname(Handle sets, unsigned char* name, ulstylerec* set);
int16_t ulstyle_getsetbyid(Handle sets, int32_t id, ulstylerec* set);
int16_t ulstyle_getnumberofsets(Handle sets, int32_t* count);
int16_t ulstyle_getsetbyindex(Handle sets, int32_t index, ulstylerec* set);
int16_t ulstyle_getsetnamebyindex(Handle sets, int32_t index, unsigned char* name);
Handle GetTesselSlug();
void SwapTesselSlug(uint8_t* data, Size size);
void TrimSpaces(unsigned char* s);
bool stylesdiffer(const rulerec* a, const rulerec* b);
void copyruleinfo(const rulerec* from, rulerec* to);
void SortULineStylelist(Handle sets, ADWord dialog);

// Host callbacks of the sets (records in Underline.cpp's callers).
int32_t slugbyteswap_callback(void* record);
int32_t OpenDocumentCB(void* record);
int32_t LayoutSpaceSavePrepareCB(void* record);
int32_t LayoutSpaceSaveCompleteCB(void* record);
int32_t DownSaveSlugsCallback(void* record);
int32_t colorstuff_callback(void* record);
