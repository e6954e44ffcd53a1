// Records of Collect for Output, preview sharing and project creation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"
#include "glue/Records/Project.h"  // ADProjectCreateRec (896)

#pragma pack(push, 2)
struct adprepcollectrec {
  ADCallbackHeader header;
  uint8_t host8[9];
  uint8_t takespart;  // a plug-in taking part sets 1
  uint8_t host12[2];
  // The 32-bit layout kept this pointer at 0x0C under the byte at 0x11; a
  // 64-bit pointer there would overlap it, so it follows the byte.
  uint8_t* settings;  // byte 1, bit value 4: a report is wanted
};
struct adpreviewsharingrec {
  ADCallbackHeader header;
  int32_t box;  // the picture box
  uint8_t host12[4];
  uint8_t samePage;  // 1: the box shows the page being re-imported
  uint8_t share;     // 1: it shows another page
};
// The report's statistics part being written (110).
struct addocstatsinforec {
  ADCallbackHeader header;
  uint8_t host8[2];
  int16_t kind;  // 9: the profiles part
};
// A collect step (383).
struct adextsavepictrec {
  ADCallbackHeader header;
  uint8_t host8[4];
  int16_t vRefNum;  // the destination folder's volume
  uint8_t host0E;
  uint8_t profiles;  // nonzero: this call collects profiles
  int32_t dirID;     // the destination folder
};
#pragma pack(pop)
static_assert(offsetof(addocstatsinforec, kind) == 0x0A && sizeof(addocstatsinforec) == 12);
static_assert(offsetof(adextsavepictrec, vRefNum) == 0x0C && offsetof(adextsavepictrec, profiles) == 0x0F &&
              offsetof(adextsavepictrec, dirID) == 0x10);
static_assert(offsetof(adprepcollectrec, takespart) == 0x11 && offsetof(adprepcollectrec, settings) == 0x14);
static_assert(offsetof(adpreviewsharingrec, share) == 0x11 && offsetof(adpreviewsharingrec, samePage) == 0x10);
