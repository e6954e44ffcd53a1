// The font record most of the link's lists hold, the reading of the host's
// packed font list into them, and a file's full path as text.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "fontlink/RecordArray.h"

namespace fontlink {

enum FontState : int32_t { kFontNew = 0, kFontActivated = 2, kFontSeveral = 3, kFontMissing = 4 };

// A native record: its candidate array is a pointer-sized handle.
struct FontRecord {
  int16_t number;  // the document's font number; negative: not one of its fonts
  int16_t second;  // the entry's second value, not used
  unsigned char firstName[64];   // length-prefixed, at most 63 characters
  unsigned char secondName[64];  // length-prefixed, at most 63 characters
  int32_t state;
  int32_t choice;       // the chosen candidate, from 1
  VArray candidates;    // or null
  uint32_t reference;   // of the activated font
  int32_t inUse;
};

}  // namespace fontlink

// -1 with a null handle or an array already present; 0 without entries (no
// array made); else one font record per entry, and 0 or the first error.
int16_t ExtractFontDataToArray(Handle list, fontlink::VArray* array);

// The full path of a file; 0, -43 for a specification of a volume, or the
// catalogue's error (the first string then "missing:" and the name).
OSErr FSpGetFilePath(const FSSpec* spec, unsigned char* first, unsigned char* second, Boolean spacing,
                     int16_t width);
