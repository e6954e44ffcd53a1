// What a dialog procedure fills at creation (message 0x80000000, the
// value word points to it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

#pragma pack(push, 2)
struct fdcreaterec {
  int32_t resourceid;  // of the 'DLOG' and 'DITL' (a pane: the 'DITL' alone)
  uint8_t host4[8];
  uint8_t title[128];  // length-byte string; empty keeps the resource's
  int32_t tabvalue;
  int32_t kind;        // the creation kind the host asks for
};
#pragma pack(pop)
static_assert(offsetof(fdcreaterec, title) == 12 && offsetof(fdcreaterec, tabvalue) == 140);
static_assert(offsetof(fdcreaterec, kind) == 144 && sizeof(fdcreaterec) == 148);

// Codes asking plug-ins for tabs (386 the application preferences): the
// tabbed dialog to add them to (adfdctltab 2321).
struct adgenericaddtabrec {
  ADCallbackHeader header;
  intptr_t dialog;
};
