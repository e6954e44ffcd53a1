// The host's ruler guide record and the list the guide group copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr uint8_t kGuideLocked = 0x80;  // flags bit 7
inline constexpr uint8_t kGuideBit5 = 0x20;

#pragma pack(push, 1)
struct adguiderec {
  Fixed position;    // x for direction 1 (vertical), y for direction 2
  uint32_t creator;  // the plug-in that made it
  int32_t kind;
  uint8_t flags;
  uint8_t byte13;
  int16_t short14;
  uint8_t rest[24];
};
#pragma pack(pop)
static_assert(sizeof(adguiderec) == 40);

// adguide 3894's list: two big-endian shorts (direction-1 and direction-2
// counts), two bytes, then the records from byte 8 with their fields
// big-endian, direction 1 first.
inline constexpr size_t kGuideListHead = 8;

// A page's entry in the spread record of adadbox 4640 (100 bytes each, in
// the handle at the record's pictureFile): the page rectangle in spread
// coordinates and its margins, Fixed points.
#pragma pack(push, 1)
struct newpageinfo {
  uint8_t reserved0[4];
  Fixed rect[4];  // top, left, bottom, right
  Fixed top, bottom, left, right;
  uint8_t reserved36[64];
};
#pragma pack(pop)
static_assert(sizeof(newpageinfo) == 100 && offsetof(newpageinfo, top) == 20);
