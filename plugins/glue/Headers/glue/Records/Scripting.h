// Records of scripted requests: what the scripting plug-in hands to an
// object handler, and the file record of the host's filter functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/MacTypes.h"

// A request to a plug-in's event handler (fields that handlers read). It
// holds a descriptor with a handle, so it keeps natural alignment: the event
// follows the host's 32-bit offset 52 at the next 8-byte boundary.
struct aerequestrec {
  OSType targetclass;   // 'docu': a document
  int32_t targetindex;  // its index (16 bits used)
  uint8_t reserved8[8];
  OSType directclass;  // 'cflo' story, 'csel' selection, 'TXTB' text box, 'GNBX' box
  uint8_t reserved20[12];
  OSType eventid;
  uint8_t reserved36[16];
  AppleEvent event;  // its parameters
};
static_assert(offsetof(aerequestrec, directclass) == 16 && offsetof(aerequestrec, eventid) == 32);
static_assert(offsetof(aerequestrec, event) >= 52);

#pragma pack(push, 2)
// A file and a filter of the host's list (adfilter 738, 741), in a handle.
struct adfilterfilerec {
  int16_t position;  // of the filter in the list, from 1
  int16_t vRefNum;
  int32_t dirID;
  unsigned char name[64];  // length-prefixed
};
#pragma pack(pop)
static_assert(sizeof(adfilterfilerec) == 72 && offsetof(adfilterfilerec, name) == 8);
