// QuickDraw ports and windows as objects (no drawing yet). There is always a
// current port: at first the screen's port, which is never disposed.
#pragma once

#include <string>

#include "carbonlite/DateTime.h"
#include "carbonlite/MacTypes.h"

struct OpaqueGrafPtr;
struct OpaqueWindowPtr;
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = GrafPtr;
using WindowRef = OpaqueWindowPtr*;
using WindowPtr = WindowRef;

struct RGBColor {
  uint16_t red;
  uint16_t green;
  uint16_t blue;
};

CL_API void GetPort(GrafPtr* port);
CL_API void SetPort(GrafPtr port);
// Makes port current and reports the one it replaces; true when they differ.
CL_API Boolean QDSwapPort(CGrafPtr port, CGrafPtr* old);
CL_API CGrafPtr CreateNewPort();
// Disposing the current port makes the screen's port current.
CL_API void DisposePort(CGrafPtr port);
CL_API Boolean IsValidPort(CGrafPtr port);
CL_API Rect* GetPortBounds(CGrafPtr port, Rect* bounds);
CL_API void SetPortBounds(CGrafPtr port, const Rect* bounds);
CL_API CGrafPtr GetWindowPort(WindowRef window);
CL_API WindowRef GetWindowFromPort(CGrafPtr port);
CL_API CGrafPtr GetQDGlobalsThePort();
// Between the current port's coordinates and global ones: a window's port
// is offset by the window's global position, other ports by 0, 0.
CL_API void LocalToGlobal(Point* pt);
CL_API void GlobalToLocal(Point* pt);

namespace cl {
// A host window at `bounds` in global coordinates; its port's bounds are in
// its own coordinates from 0, 0.
CL_API WindowRef NewHostWindow(const Rect& bounds, const std::string& title);
// The global position of the window's top-left corner (v top, h left).
CL_API Point WindowOrigin(WindowRef window);
CL_API void DisposeHostWindow(WindowRef window);
CL_API std::string WindowTitle(WindowRef window);
}  // namespace cl
