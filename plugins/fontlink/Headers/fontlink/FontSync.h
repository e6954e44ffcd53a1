// FontSync descriptions of a document's fonts, kept in its slugs: a count
// slug and one slug per font, each a 160-byte record (big-endian) followed
// by the flattened reference, 'zEND' and zero bytes.
#pragma once

#include <cstdint>

#include "carbonlite/FontSync.h"
#include "carbonlite/MacTypes.h"

namespace fontlink {

inline constexpr size_t kFontSyncRecordSize = 160;
inline constexpr size_t kFontSyncStoredExtra = 64;  // the stored form is 224 + the reference's size
inline constexpr uint32_t kFontSyncCountSlug = 0x45480000u;
inline constexpr int32_t kFontSyncSearchIds = 4999;
inline constexpr int32_t kFontSyncLimit = 5000;
inline constexpr int16_t kNoFontSync = -6969;

struct FontSyncRecord {
  OSType tag;  // 'fSnk'
  int16_t family;  // on the system that made it; -6969 when no family has the name
  int32_t fontNumber;  // the document's font number
  unsigned char name[128];  // length-prefixed, at most 127 characters
  uint32_t created;
  uint32_t stored;
  int32_t referenceSize;  // of the flattened reference, 0 without one
  FNSFontReference reference;  // owned; null in storage
};

void EncodeFontSyncRecord(const FontSyncRecord& r, uint8_t out[kFontSyncRecordSize]);
// Bounded by the 160 bytes; the reference is left null.
void DecodeFontSyncRecord(const uint8_t in[kFontSyncRecordSize], FontSyncRecord* r);

}  // namespace fontlink

void InitFontSyncRecord(fontlink::FontSyncRecord* record);
OSStatus CreateFontSyncRecord(const unsigned char* name, int32_t fontNumber, fontlink::FontSyncRecord* record);
void DisposeFontSyncRecord(fontlink::FontSyncRecord* record);
OSStatus FlattenFontSyncRecord(fontlink::FontSyncRecord* record, Handle* stored);
OSStatus UnflattenFontSyncRecord(Handle stored, fontlink::FontSyncRecord* record);
OSStatus FindFontSyncSlug(const unsigned char* name, fontlink::FontSyncRecord* record);
OSStatus FindFontSyncSlugID(const unsigned char* name, uint32_t* id);
OSStatus StoreFontSyncSlug(fontlink::FontSyncRecord* record);
OSStatus UpdateFontSyncSlugsForDocument();
int32_t RateFontSyncRecordMatch(const fontlink::FontSyncRecord* stored, const fontlink::FontSyncRecord* candidate);
Boolean FontSyncEnabled();
