// The records of the bleed callbacks: the print-job's questions (467, 468),
// the preview's (601, 602), the print, print-style and EPS dialogs' tab
// requests (587, 1043, 235), the print-style notices (1044, 1045), the save
// preparation (55) and the layout's last Save As record (addoc 2930).
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

#pragma pack(push, 2)
// 467: the page's side as the print job counts it, then the four answers
// (top, bottom, left, right).
struct adasymbleedrec {
  ADCallbackHeader header;
  int16_t pageside;
  uint8_t host10[2];
  Fixed bleed[4];
};
// 468: the one bleed the host keeps for the page.
struct adsavedbleedrec {
  ADCallbackHeader header;
  Fixed bleed;
};
// 55, before a layout is saved: the file version it is written in.
struct adsavepreprec {
  ADCallbackHeader header;
  int16_t version;
  uint8_t host10[2];
};
// 1044, a print style was made: its id; a handler sets `answer` to 1.
struct adcreateprintstylerec {
  ADCallbackHeader header;
  int32_t styleid;
  int32_t answer;
};
// The layout's last Save As (addoc 2930): byte 0 the file version.
struct adlastsaveasrec {
  uint8_t version;
  uint8_t host1[15];
};
#pragma pack(pop)
static_assert(offsetof(adasymbleedrec, pageside) == 8 && offsetof(adasymbleedrec, bleed) == 12);
static_assert(sizeof(adasymbleedrec) == 28 && sizeof(adsavedbleedrec) == 12);
static_assert(offsetof(adsavepreprec, version) == 8 && sizeof(adsavepreprec) == 12);
static_assert(offsetof(adcreateprintstylerec, answer) == 12 && sizeof(adlastsaveasrec) == 16);

// 1045, a print style's plug-in data read in the other byte order: `data`
// points to the owner's bytes; `direction` 0 asks for the swap to ours.
struct adbyteswapprintstylerec {
  ADCallbackHeader header;
  void* data;
  int32_t direction;
};

// 587 the print dialog, 1043 the print style dialog: the tab control a
// plug-in adds its tab to (adfdctltab 2321), and for 1043 the style shown.
struct adprintdialogrec {
  ADCallbackHeader header;
  ADWord tabcontrol;
  int32_t printstyle;
};
// 235, the Save Page as EPS dialog (sffd_addtabwap takes it); the installer
// it names is then called with an adgenericaddtabrec.
struct adsaveasepsrec {
  ADCallbackHeader header;
  ADWord dialog;
};

inline constexpr size_t kPreviewCaptionSize = 64;  // length-byte strings
// 601, the print preview is set up: five captions, four values (top,
// bottom, left, right), the side shown and the two side-button flags.
struct adpreviewsetuprec {
  ADCallbackHeader header;
  unsigned char captions[5][kPreviewCaptionSize];
  Fixed values[4];
  int16_t selected;
  uint8_t buttons[2];
};
// 602, a side button (2 or 3) of the preview: the two captions it may
// change, the four results and the two preview items whose pictures follow.
struct adpreviewbuttonrec {
  ADCallbackHeader header;
  int16_t button;
  unsigned char captions[2][kPreviewCaptionSize];
  Fixed values[4];
  ADWord items[2];
};

// Where the bleed lives in the host's 376-byte print settings record
// (adprint 3088, native order): the host's own bleed amount (Fixed points)
// and the flag byte whose bit kPrintVarsKeepLeftRight keeps the left and
// right bleed as they are on facing pages.
inline constexpr size_t kPrintVarsBleed = 40;
inline constexpr size_t kPrintVarsSideFlags = 13;
inline constexpr uint8_t kPrintVarsKeepLeftRight = 0x10;
