// The callback records of text import and export, file recognition and the
// dialog action procedures. They hold pointers and handles, so they keep
// natural alignment with pointer-sized fields; a field's name, order and
// width otherwise follow the host's layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Text.h"

// Text import steps (codes 14, 15, 16 and a filter's private import codes).
struct adreadrec {
  ADCallbackHeader header;
  int32_t readflags;  // bit 0 style sheets; 0x10-0x80 name clashes; bit 30 I/O buffer; -1 nothing
  uint8_t host12[4];
  int16_t fileref;
  int16_t parastyleid;  // out: 1-based, 0 none
  Ptr textbuf;
  txtattrib* textattr;
  paraattrib* paraattr;
  int32_t count;    // out: start result (-1 cannot start) or bytes handed back (0 end)
  int32_t* textend;  // the host's running end of the imported text
  uint8_t host40[16];
  Handle tabs;
  int16_t charstyleid;  // out: 1-based, 0 none
  uint8_t host62;
  uint8_t cancelled;
};

// Text export steps (codes 19, 20, 21).
struct adwriterec {
  ADCallbackHeader header;
  int32_t writeflags;  // 0x1000 line data, 0x4000 H&J, 0x8000 no style sheets, bit 30 I/O buffer
  OSType stampcode2;
  int16_t fileref;
  int16_t parastyleid;
  OSType stampcode1;
  int32_t rangestart;
  int32_t rangeend;
  Ptr chunk;
  txtattrib* chunkattr;
  paraattrib* chunkpara;
  int32_t chunklen;
  uint8_t host48[4];
  int16_t charstyleid;
};

// May this filter read the file (code 98).
struct adcanreadrec {
  ADCallbackHeader header;
  int32_t requestflags;  // 0 import; bit 30 I/O buffer; 0x2 append style sheets
  OSType filetype;
  int16_t fileref;
  uint8_t canread;  // out
  uint8_t host19[3];
  unsigned char* filtername;  // out: where the display name goes
  uint8_t host26[2];
  int32_t initcode, readcode, deinitcode, appendcode;  // out
};

// Style sheets appended from a file (a filter's private append code).
struct adappendrec {
  ADCallbackHeader header;
  uint8_t host8[8];
  int16_t fileref;
  Handle parastyles;  // out: parastylerec records
  Handle charstyles;  // out: txtstylerec records
  uint8_t host26[16];
  Handle fontdata1, fontdata2;  // out: the filter's own copies
};

// File type check (code 140).
struct checkfiletyperec {
  ADCallbackHeader header;
  int16_t istype;  // out: 1 the file is of the type asked about
  int16_t vrefnum;
  uint8_t host12[4];
  OSType filetype;
  OSType checktype;
  unsigned char filename[256];
  int32_t dirid;
};

// A dialog action procedure's record.
struct fdwapparamrec {
  ADCallbackHeader header;
  int32_t message;
  int32_t item;
  intptr_t value;  // an int32, or with the define message the dialog definition
  void* userdata;
  int32_t result;
  const void* data;  // with message 2 (action 23) the click's event data
  int32_t value2;    // a second value (adfdcore 2092's fifth argument)
};

static_assert(offsetof(adreadrec, readflags) == 8 && offsetof(adreadrec, fileref) == 16);
static_assert(offsetof(adreadrec, parastyleid) == 18);
static_assert(offsetof(adwriterec, stampcode2) == 12 && offsetof(adwriterec, fileref) == 16);
static_assert(offsetof(adwriterec, stampcode1) == 20 && offsetof(adwriterec, rangeend) == 28);
static_assert(offsetof(adcanreadrec, filetype) == 12 && offsetof(adcanreadrec, canread) == 18);
static_assert(offsetof(adappendrec, fileref) == 16);
static_assert(sizeof(checkfiletyperec) == 284 && offsetof(checkfiletyperec, filename) == 24);
static_assert(offsetof(checkfiletyperec, checktype) == 20 && offsetof(checkfiletyperec, dirid) == 280);
static_assert(offsetof(fdwapparamrec, message) == 8 && offsetof(fdwapparamrec, item) == 12);
