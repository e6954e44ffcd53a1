// The records of a print job's PostScript stream callbacks (codes 389,
// 390, 133, 190, 192 to 196).
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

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
