// The engine's globals (one set per plug-in) and helpers its parts share.
#pragma once

#include <vector>

#include "xmlweave/VETextEdit.h"

class VEdit;

namespace ve {

struct CacheEntry {
  int32_t key;
  FontInfo info;
  Fixed widths[256];  // bit 31: not yet scaled
  int16_t hOutput, shift, baseShift;
  bool used;
  // The font family's kerning pairs for the entry's style: where they start
  // in the family resource, how many, and for each first character the
  // 1-based number of its first pair (negative: not contiguous).
  Handle family;
  int32_t kernOffset;
  int16_t kernCount;
  int16_t kernIndex[256];
};

struct Globals {
  bool inited = false;
  std::vector<VEHandle> fields;
  VEHandle current = nullptr;
  Handle styles = nullptr;
  long numStyles = 0, maxStyles = 0;
  CacheEntry* cache = nullptr;
  uint8_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  VESTYLEREC defStyle{};
  int16_t linkFace = 0;
  RGBColor link{}, active{}, visited{};
  char passwordChar = '*';
  bool beeped = false;
  uint32_t lastBeep = 0;

  // Measuring state.
  long lo = 0, hi = -1, runIndex = -1;
  Fixed firstIndent = 0, leftIndent = 0;
  int32_t prevChar = -1;
  int16_t font = -32768, face = -1, size = -1;
  CacheEntry* entry = nullptr;
  VESTYLEREC style{};
  int16_t savedFont = 0, savedSize = 0;
  Style savedFace = 0;
  bool savedDrawing = false;
  bool lineDisabled = false;  // the line being drawn is dimmed
  bool colourSet = false;
  RGBColor colour{};
  int16_t savedMode = srcOr;
  RGBColor savedFore{};
  int depth = 0;

  // Drawing: the caret's blink state, the clip saved by a drawing pass and
  // the port whose fields are active.
  bool caretShown = false;
  uint32_t blinkTime = 0;
  RgnHandle savedClip = nullptr;
  GrafPtr activePort = nullptr;

  // Clicks: the last single click (for double clicks), the hot link being
  // clicked and whether the mouse is over it now.
  bool clickKept = false;
  uint32_t clickTime = 0;
  Point clickPt{};
  VEHandle linkField = nullptr;
  int16_t linkId = -1;
  bool overLink = false;
  bool tracking = false;  // a click is being tracked

  // Edit-item mode: the item run's start, the field's flags on entry and the
  // start of the last edit-item run the caret stepped back over.
  bool editItem = false;
  long editStart = 0;
  uint32_t savedFlags = 0;
  long lastEditRun = -1;
};

Globals& G();
VERUNREC* Runs(VEHandle f);
VESTYLEENTRY* Styles();
VEHandle Field(VEHandle f);
int ObjectRecordSize(VEHandle f, long offset);
void SanitizeObjects(void* text, long units, bool twoByte);
void MergeRuns(VEHandle f);
void Release(VEHandle f, int16_t index);
// The advance of the object at offset (0 for other characters).
Fixed ObjectAdvance(VEHandle f, long offset);
// The typing style after a selection change.
void SetTypingStyle(VEHandle f);
// Draws the window's pending updates through the host.
void UpdateWindow(VEHandle f);
// The dialog field owning a field (null for a bare field).
VEdit* Owner(VEHandle f);
// Sends the owner's dialog a click on a run with style flags.
// Enters edit-item mode on a list field's item run.
void veenteredititem(VEHandle f, long runStart, long runEnd, long item);
void SendStyleClick(VEHandle f, const VESTYLEREC& style, long runStart, long runEnd, long value);

}  // namespace ve
