// What the plug-in's dialog procedures share: the current dialog's settings
// handle (its reference value) and short forms of the control functions.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Filter.h"

namespace pdfdlg {

Handle PaneSettings();
int32_t Check(int32_t item);
void SetCheck(int32_t item, bool on);
void Enable(int32_t item, bool on);  // state 4 or 2
void Show(int32_t item, bool on);    // state 4 or 1
int32_t Selected(int32_t popup);     // -1 none
int16_t ValueAt(int32_t popup, int32_t line);  // the line's 'UTIL' value; -999 without one
Fixed Number(int32_t field);
void SetNumber(int32_t field, Fixed v);
void SetFlag(uint8_t& byte, uint8_t bit, bool on);
// The creation message's answer: the resource base + language, the kind.
void Answer(fdwapparamrec* r, int32_t kind, int16_t resourceBase);

}  // namespace pdfdlg
