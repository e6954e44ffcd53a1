// The records of the print job's font callbacks: 890 before a font is first
// used (a plug-in may download it itself) and 1040 when the host writes the
// font's encoding (a plug-in may write the re-encoding vector).
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

struct adFontDownloadRec {
  ADCallbackHeader header;
  const unsigned char* fontName;  // length-prefixed
  const unsigned char* fontPath;  // full path, length-prefixed; null or empty: nothing to download
  int16_t face;                   // QuickDraw style bits
  int8_t fontType;                // 1 Type 1, 2 TrueType
  uint8_t downloaded;             // written: 1 when the plug-in downloaded the font
};

struct adFontEncodingRec {
  ADCallbackHeader header;
  const unsigned char* fontName;  // length-prefixed
  const unsigned char* encoding;  // the host's encoding text, length-prefixed
  unsigned char* encodingCopy;    // a 256-byte buffer the plug-in fills with a copy of `encoding`
  uint8_t host20[2];
  int8_t fontType;      // 1 Type 1, 2 TrueType
  uint8_t vectorDone;   // written: 1 when the plug-in wrote the vector
  uint8_t written;      // written: 1 the vector was written, 0 declined
};
static_assert(offsetof(adFontEncodingRec, written) == offsetof(adFontEncodingRec, vectorDone) + 1);
