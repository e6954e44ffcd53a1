// Underline markers in text and their drawing: a start marker 'VLoA' (one
// hidden character) before a run and an end marker 'VLo!' (21 characters:
// the marker and the 20-byte rule) after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr uint32_t kStartMarker = 0x564C6F41;  // 'VLoA'
inline constexpr uint32_t kEndMarker = 0x564C6F21;    // 'VLo!'

// x where the open run started on the current line; -1 when none is open.
extern Fixed startpx;

// The paste-split record, made on first use and freed at deactivation.
void FreeSplitInfo();

// 178: hidden text in a line being laid out.
struct hleadingrec {
  uint8_t header[8];
  int16_t answer;  // 1: the hidden text is not ours
  int16_t host10;
  int32_t box;
  int32_t offset;
  uint32_t code;
  uint8_t host24[12];
  Fixed extra;  // extra depth, added to
};
static_assert(offsetof(hleadingrec, box) == 12 && offsetof(hleadingrec, code) == 20 && offsetof(hleadingrec, extra) == 36);

// Moves a rule's rectangle (top, left, bottom, right) out by the trap, or in
// by a choke that still leaves a quarter point.
void DoTrapping(Fixed* rect, Fixed trap, Boolean trapBit, Boolean colourFlag, Boolean backgroundFlag, Boolean ruleFlag,
                Boolean knockout, Boolean black);

// Whether underlines are drawn in the box (null: the current box): a text
// box of a document whose description does not turn rasterizing off.
Boolean IsRasterized(int32_t box);
// A Fixed polygon turned into an integer drawing polygon; null without
// memory.
Handle myscalefpoly(Handle fixedPoly);

int32_t havail_callback(void* record);
int32_t hleading_callback(void* record);
int32_t hpredraw_callback(void* record);
int32_t hpostdraw_callback(void* record);
int32_t initprint_callback(void* record);

#include "typeextras/Underline.h"

// A run of the selection for the attribute dialog: its end marker's rule
// and offset. (28 bytes on the 32-bit host; the pointer makes it 32 here.)
struct underlinenode {
  rulerec rule;
  int32_t endOffset;
  underlinenode* next;
};

// The nearest marker of the code from `from`, forward up to `limit` or
// backward down to `limit`; -1 when none.
int32_t FindMarker(Handle text, int32_t from, bool forward, uint32_t code, int32_t limit);
void insertunderlineend(Handle text, int32_t offset, const rulerec* rule, Boolean colour);
void insertunderlinestart(Handle text, int32_t offset);
void readruleinfo(Handle text, int32_t offset, rulerec* rule);
void RemoveULineInRange(Handle text, int32_t box, int32_t start, int32_t* end);
void dounderline2(const rulerec* rule);
void removeunderline();
// The runs the attribute dialog edits, from getruleinfo2 until applied.
extern underlinenode* gunderlinelist;
underlinenode* getruleinfo2(int32_t box);
// Brings every end marker of the box's story up to date with the sets.
void updateunderstyles(int32_t box);
void determinediff(const underlinenode* list, rulerec* out);
void disposelinkedunderlist(underlinenode* list);
Boolean IsUlineSelected(Handle text, int32_t start, int32_t end, int32_t length, int32_t* id);
Boolean IsUline(Handle text, int32_t start, int32_t end, int32_t length);

// The runs around a selection before the host pastes over it; offsets -1
// when there is no run.
struct splitinforec {
  Handle text;
  int32_t length;
  int32_t s, e;    // the selection
  int32_t a1, b1;  // start and end marker of the run around s
  int32_t a2, b2;  // and around e
  rulerec rule1, rule2;
};

Boolean GetSplitULinedInfo(splitinforec* info);
void DoSplit(Boolean split, splitinforec* info);
void HandlePasteMenuItem();
