// The records of a print job's callbacks (53, 389, 390, 133, 190, 192 to
// 196, 407, 482, 813, 890) and of the print group's printer information.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADRecords.h"
#include "glue/Records/FontDownload.h"

// 389 job start, 390 job end: the job's kind (3 an export's).
struct adprintjobrec {
  ADCallbackHeader header;
  int32_t kind;
};
// 133, the host's abort check: a plug-in stores 1 in the byte to stop.
struct adabortprintrec {
  ADCallbackHeader header;
  uint8_t* abort;
};
#pragma pack(push, 2)
// 190: the comments of the job's header; nonzero `quiet` wants none.
struct adpscommentsrec {
  ADCallbackHeader header;
  uint8_t host8[4];
  uint8_t quiet;
  uint8_t host13[3];
};
// 192 initialization, 193 and 194 document start and end.
struct adpsrec {
  ADCallbackHeader header;
};
// 195 and 196, page start and end: the page's sequence number (low 16 bits).
struct adpspagerec {
  ADCallbackHeader header;
  int32_t page;
};
#pragma pack(pop)
static_assert(offsetof(adprintjobrec, kind) == 8 && offsetof(adabortprintrec, abort) == 8);
static_assert(offsetof(adpscommentsrec, quiet) == 12 && sizeof(adpscommentsrec) == 16);
static_assert(offsetof(adpspagerec, page) == 8 && sizeof(adpspagerec) == 12);

// 890, before a font download (glue/Records/FontDownload.h).
using adfontdownloadrec = adFontDownloadRec;
// 407: a 256-byte buffer for the picture status text (length-prefixed).
struct adpictoktextrec {
  ADCallbackHeader header;
  unsigned char* text;
};
#pragma pack(push, 2)
// 813: the bleed of the four sides (Fixed: top, left, bottom, right as the
// settings keep their edges) and a page value compared for facing pages.
struct adbleedrec {
  ADCallbackHeader header;
  Fixed bleed[4];
  uint8_t host24[2];
  int16_t pageValue;
};
// 482: byte 16 set to 1 clips the page to its rectangle.
struct adcliprec {
  ADCallbackHeader header;
  uint8_t host8[8];
  uint8_t clip;
  uint8_t host17[3];
};
// The private notice base+1 after a print job: its error and the
// temporary file.
struct adpsdonerec {
  ADCallbackHeader header;
  int32_t error;
  FSSpec* file;
};
#pragma pack(pop)
static_assert(offsetof(adpictoktextrec, text) == 8);
static_assert(offsetof(adbleedrec, bleed) == 8 && offsetof(adbleedrec, pageValue) == 26 && sizeof(adbleedrec) == 28);
static_assert(offsetof(adcliprec, clip) == 16 && sizeof(adcliprec) == 20);
static_assert(offsetof(adpsdonerec, file) == 12);

// 53, print start: the image mode the host prints pictures with.
struct adinitprintrec {
  ADCallbackHeader header;
  int16_t imageMode;
  uint8_t host10[2];
};
static_assert(offsetof(adinitprintrec, imageMode) == 8 && sizeof(adinitprintrec) == 12);

// What adprint 1452 tells of the chosen printer description; the caller
// frees the two handles.
struct adprinterinforec {
  uint8_t flags;  // 0x08: the description has its own page options
  uint8_t host1[5];
  int16_t value6;   // copied to the print settings' 16-bit value at 18
  uint8_t host8[8];
  int32_t value16;  // copied to the print settings' 32-bit value at 20
  Handle first;
  Handle second;
};

#pragma pack(push, 2)
// 184 before and 185 after the host draws a stretch of a line's text.
struct adhiddendrawrec {
  ADCallbackHeader header;
  uint8_t host8[2];
  int16_t line;    // in the box's line table
  int32_t box;
  int32_t offset;  // the stretch's start (184) or end (185)
  uint8_t host20[4];
  Fixed h;  // the pen
  Fixed v;
  uint8_t ignore;  // nonzero: not a stretch of the text
  uint8_t host33[3];
};
// 97 while the host draws a box: `stage` 2 once it is drawn.
struct addrawboxrec {
  ADCallbackHeader header;
  int32_t box;
  int32_t stage;
};
#pragma pack(pop)
static_assert(offsetof(adhiddendrawrec, line) == 10 && offsetof(adhiddendrawrec, box) == 12);
static_assert(offsetof(adhiddendrawrec, offset) == 16 && offsetof(adhiddendrawrec, h) == 24);
static_assert(offsetof(adhiddendrawrec, ignore) == 32 && sizeof(adhiddendrawrec) == 36);
static_assert(offsetof(addrawboxrec, stage) == 12);
