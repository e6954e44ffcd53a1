// What a dialog procedure fills at creation (message 0x80000000, the
// value word points to it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Quickdraw.h"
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

// The Usage dialog asking plug-ins for tabs (230): its tab control and
// what it wants (2 and 0x80 the profiles tab; 0x80 shown at once).
#pragma pack(push, 2)
struct adtabdlgusagerec {
  ADCallbackHeader header;
  int32_t tabcontrol;
  int32_t flags;
};
#pragma pack(pop)
static_assert(offsetof(adtabdlgusagerec, tabcontrol) == 0x08 && offsetof(adtabdlgusagerec, flags) == 0x0C);

// The Get Picture dialog's preparation (77): the tabs it will have and the
// height the tallest needs.
struct adPrepTabGetPutGenericRec {
  ADCallbackHeader header;
  int32_t count;
  int32_t height;
};
static_assert(sizeof(adPrepTabGetPutGenericRec) == 16);

// A custom control's message (adfddev): 128 its first draw, 131 a draw,
// 196 the cursor over it. The handler answers in `result`. Clicks, keys and
// the cursor carry their EventRecord in `event`; 0x24 its value word.
struct fcparamsrec {
  ADCallbackHeader header;
  int32_t result;
  int32_t block;    // the control's data block (adsamm)
  int32_t host16;
  int32_t drawing;  // the control's drawing reference (adfddev 2355)
  int32_t host24[2];
  int32_t id;       // the control's id
  int32_t host36[3];
  int32_t message;
  const void* event;
};
static_assert(offsetof(fcparamsrec, block) == 12 && offsetof(fcparamsrec, drawing) == 20);
static_assert(offsetof(fcparamsrec, id) == 32 && offsetof(fcparamsrec, message) == 48);

// A list procedure's call (adxmetalist): message 1 asks a line's size, 0
// draws it. The line's rectangle record holds the rectangle at byte 12 (the
// size is written there: height, then width); the line's data begins with
// the caller's 4- or 8-byte word.
#pragma pack(push, 4)
struct xmlprocinforec {
  ADCallbackHeader header;
  int16_t host8;
  int16_t message;
  uint8_t result;
  uint8_t host13[3];
  void* line;  // the rectangle record
  int32_t host24;
  void* data;
};
#pragma pack(pop)
static_assert(offsetof(xmlprocinforec, message) == 10 && offsetof(xmlprocinforec, result) == 12);
static_assert(offsetof(xmlprocinforec, line) == 16 && offsetof(xmlprocinforec, data) == 28 && sizeof(xmlprocinforec) == 36);

// The idle callback's record: the event being handled, or null. For an
// update event (what 6) `window` is the window to be drawn; for a
// mouse-down (what 1) `where` is the global point.
struct adidleevent {
  uint16_t what;
  WindowRef window;
  Point where{0, 0};
};
struct adidlerec {
  ADCallbackHeader header;
  const adidleevent* event;
};

// A window's message 25, a drag of layout content over it: the phase is
// the value word (2 the drag enters, 0 it moves, 1 dropped, 3 it leaves);
// this record is the data. Box 0 drags the text selection of the current
// box; a box of a library (fromLibrary 1) is no layout content.
struct addragoverrec {
  int32_t box;
  int16_t fromLibrary;
  Point where;  // global
};
static_assert(sizeof(addragoverrec) == 12);
