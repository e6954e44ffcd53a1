// Services other plug-ins reach through the published group: the current
// layout's export settings as one flat record, the page list and its
// spreads setting. Each reports through the extended error group (adxerr):
// 0 recorded first, a failure's code after it (4 missing argument, 2 no
// settings record, 12 page range not accepted, -50 value out of range),
// and answers what adxerr 2442 gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

#pragma pack(push, 2)
struct adPDFImageInfo {
  Fixed resolution;  // 9 to 2400 dpi on set
  int16_t method;
  int16_t quality;
  int16_t compression;
  uint8_t flags;  // 0x80 downsample, 0x40 compress, 0x20 automatic
  uint8_t unused[5];
};

// In the machine's byte order: it passes between plug-ins, never stored.
struct adPDFOptionInfoRec {
  Str63 info[4];
  // 0x80 hyperlinks, 0x40 and 0x20 hyperlink options, 0x10 lists as
  // bookmarks, 0x08 bookmarks from every list, 0x04 link frame shown, 0x03
  // link highlight.
  uint8_t linkFlags;
  uint8_t linkFlags2;  // 0xC0 link frame width, 0x20 dash, 0x18 destination view mode
  int16_t linkColor;
  unsigned char listName[32];
  adPDFImageInfo color, gray, mono;
  Fixed jobValue;   // 0 to 1.0
  uint8_t jobFlags;  // 0x80, 0x40, 0x20, 0x10
  uint8_t unused345[259];
  // 0x8000 separations, 0x4000, 0x2000 OPI, 0x1800 image choice (0 to 2),
  // 0x0600 registration marks (0 to 2), 0x0180 bleed choice (0 to 2).
  uint16_t outputFlags;
  uint8_t composite;
  uint8_t composite2;  // 0x80 composite choice 5
  Fixed markOffset;    // 0 to 30
  Fixed bleed;         // 0 to 432
  Fixed bleedEdges[4];
};
#pragma pack(pop)
static_assert(sizeof(adPDFImageInfo) == 16 && sizeof(adPDFOptionInfoRec) == 632);
static_assert(offsetof(adPDFOptionInfoRec, linkFlags) == 256 && offsetof(adPDFOptionInfoRec, linkColor) == 258);
static_assert(offsetof(adPDFOptionInfoRec, listName) == 260 && offsetof(adPDFOptionInfoRec, color) == 292);
static_assert(offsetof(adPDFOptionInfoRec, gray) == 308 && offsetof(adPDFOptionInfoRec, mono) == 324);
static_assert(offsetof(adPDFOptionInfoRec, jobValue) == 340 && offsetof(adPDFOptionInfoRec, jobFlags) == 344);
static_assert(offsetof(adPDFOptionInfoRec, outputFlags) == 604 && offsetof(adPDFOptionInfoRec, composite) == 606);
static_assert(offsetof(adPDFOptionInfoRec, markOffset) == 608 && offsetof(adPDFOptionInfoRec, bleed) == 612);
static_assert(offsetof(adPDFOptionInfoRec, bleedEdges) == 616);

int32_t GetPDFOptionInfoRec(adPDFOptionInfoRec* info);
int32_t SetPDFOptionInfoRec(const adPDFOptionInfoRec* info);
int32_t SetPageListToAll();
int32_t SetPageListRange(int16_t first, int16_t last);
int32_t SetMultiplePageListRange(const unsigned char* text, uint8_t spreads);
int32_t GetSpreadsExportedAsPage(uint8_t* spreads);
int32_t SetSpreadsExportedAsPage(uint8_t spreads);
