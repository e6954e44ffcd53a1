// Control Manager: scroll bars only. A control belongs to a window's port
// (or, made without a window, to the port current at its creation) and
// draws there. TrackControl follows the scripted mouse (cl::test::SetMouse
// and SetMouseTrack): the arrows and page parts call the action procedure
// once and then at each step the mouse stays in the part; the thumb ends at
// the value under the last point.
#pragma once

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"

struct OpaqueControlRef;
using ControlRef = OpaqueControlRef*;
using ControlActionUPP = void (*)(ControlRef control, int16_t part);

enum : int16_t { scrollBarProc = 16 };
enum : int16_t {
  kControlNoPart = 0,
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlIndicatorPart = 129,
};

CL_API ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                             int16_t value, int16_t min, int16_t max, int16_t procID, long refCon);
CL_API void DisposeControl(ControlRef control);
CL_API void SetControlValue(ControlRef control, int16_t value);
CL_API int16_t GetControlValue(ControlRef control);
CL_API void SetControlMinimum(ControlRef control, int16_t min);
CL_API int16_t GetControlMinimum(ControlRef control);
CL_API void SetControlMaximum(ControlRef control, int16_t max);
CL_API int16_t GetControlMaximum(ControlRef control);
CL_API long GetControlReference(ControlRef control);
CL_API void SetControlReference(ControlRef control, long refCon);
// 0 active, 255 inactive, a part number: that part pressed.
CL_API void HiliteControl(ControlRef control, int16_t state);
CL_API int16_t GetControlHilite(ControlRef control);
CL_API Rect* GetControlBounds(ControlRef control, Rect* bounds);
CL_API void MoveControl(ControlRef control, int16_t h, int16_t v);
CL_API void SizeControl(ControlRef control, int16_t width, int16_t height);
CL_API Boolean IsControlVisible(ControlRef control);
CL_API void ShowControl(ControlRef control);
CL_API void HideControl(ControlRef control);
CL_API void Draw1Control(ControlRef control);
// The part under a point of the control's port (0 when none or inactive).
CL_API int16_t TestControl(ControlRef control, Point pt);
CL_API int16_t TrackControl(ControlRef control, Point start, ControlActionUPP action);
