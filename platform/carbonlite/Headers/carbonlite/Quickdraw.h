// QuickDraw ports and windows. There is always a current port: at first the
// screen's port, which is never disposed.
//
// Drawing is recorded: each port keeps the list of its drawing operations
// and a 32-bit RGB raster of its bounds, both for tests (cl::test). The
// screen's port and ports made by CreateNewPort draw into the one screen
// raster (1024 x 768, a 20-pixel menu bar at the top); a window's port has
// a raster of its own. Pixels follow QuickDraw's pen rules on pixel edges:
// a frame covers the rectangle's outermost pixels, a line includes both ends,
// and what is drawn stays inside the clip and the visible region.
//
// Text has fixed metrics: for size s, ascent (3s + 3) / 4, descent
// (s + 3) / 4, leading (s + 9) / 10, widMax s * 18 / 24; a one-byte character
// advances s * k / 24 (a Fixed value) with k 6 for space and i l j . , ; : ' ! |,
// 18 for m w M W @, 15 for other capitals and 12 otherwise; bold adds one
// pixel; a two-byte character of a double-byte script's font is s wide.
// Characters are drawn as filled cells of their advance (spaces blank).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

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

struct OpaqueRgnHandle;
using RgnHandle = OpaqueRgnHandle*;

struct Pattern {
  uint8_t pat[8];
};

struct PenState {
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
};

using Style = uint8_t;
enum : uint8_t { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 0x10, condense = 0x20, extend = 0x40 };

// Transfer modes: the pen's patterns and the source modes act alike here.
enum : int16_t { srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3, patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
                 blend = 32 };
// The low-memory hilite mode: clearing this bit makes the next XOR drawing
// swap the background colour with the highlight colour; every drawing call
// sets it again.
enum : uint8_t { pHiliteBit = 0x80 };

struct FontInfo {
  int16_t ascent;
  int16_t descent;
  int16_t widMax;
  int16_t leading;
};

struct FMetricRec {
  Fixed ascent;
  Fixed descent;
  Fixed leading;
  Fixed widMax;
  Handle wTabHandle;  // 256 Fixed advances of the port's font, face and size; the system's, refilled by each call
};

// A colour icon: the bounds of its pixels and of its mask, then (in the
// handle, after the record) one 32-bit 0xAARRGGBB word per pixel, row by row.
struct CIconBounds {
  Rect bounds;
};
struct CIcon {
  CIconBounds iconPMap;
  CIconBounds iconMask;
};
using CIconPtr = CIcon*;
using CIconHandle = CIcon**;

// A picture: the 16-bit size and frame, then (ours) one 32-bit 0xAARRGGBB
// word per pixel of the frame, row by row; pixels with alpha 0 are not drawn.
struct Picture {
  int16_t picSize;
  Rect picFrame;
};
using PicPtr = Picture*;
using PicHandle = Picture**;

enum : int16_t { inDesk = 0, inMenuBar = 1, inSysWindow = 2, inContent = 3, inDrag = 4 };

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
// The main screen's bit map: the recording screen, 1024 x 768, at 0, 0.
struct BitMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
};
CL_API BitMap* GetQDGlobalsScreenBits(BitMap* screenBits);
// Between the current port's coordinates and global ones: a window's port
// is offset by the window's global position, other ports by 0, 0.
CL_API void LocalToGlobal(Point* pt);
CL_API void GlobalToLocal(Point* pt);

// Pen and patterns.
CL_API void PenNormal();
CL_API void PenMode(int16_t mode);
CL_API void PenPat(const Pattern* pat);
CL_API void PenSize(int16_t width, int16_t height);
CL_API void GetPenState(PenState* state);
CL_API void SetPenState(const PenState* state);
CL_API Pattern* GetQDGlobalsBlack(Pattern* pat);
CL_API Pattern* GetQDGlobalsGray(Pattern* pat);
CL_API Pattern* GetQDGlobalsWhite(Pattern* pat);
CL_API void MoveTo(int16_t h, int16_t v);
CL_API void Move(int16_t dh, int16_t dv);
CL_API void Line(int16_t dh, int16_t dv);
CL_API void LineTo(int16_t h, int16_t v);
CL_API void GetPen(Point* pt);

// Rectangles.
CL_API void FrameRect(const Rect* r);
CL_API void PaintRect(const Rect* r);
CL_API void EraseRect(const Rect* r);
CL_API void InvertRect(const Rect* r);
CL_API void FrameOval(const Rect* r);
CL_API void PaintOval(const Rect* r);
CL_API void FillRect(const Rect* r, const Pattern* pat);
CL_API void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn);
CL_API void InvalRect(const Rect* r);
CL_API void OffsetRect(Rect* r, int16_t dh, int16_t dv);
CL_API void InsetRect(Rect* r, int16_t dh, int16_t dv);
CL_API Boolean SectRect(const Rect* a, const Rect* b, Rect* out);
CL_API Boolean PtInRect(Point pt, const Rect* r);
CL_API Boolean EmptyRect(const Rect* r);

// Polygons: the 16-bit byte size (10 + 4 a point), the bounding box and
// the points. Between OpenPoly and ClosePoly, MoveTo and LineTo add points
// instead of drawing (a MoveTo only before the first). PaintPoly fills the
// pixels whose centres lie inside (even-odd), as PaintRect would a
// rectangle's.
struct Polygon {
  int16_t polySize;
  Rect polyBBox;
  Point polyPoints[1];
};
using PolyPtr = Polygon*;
using PolyHandle = Polygon**;
CL_API PolyHandle OpenPoly();
CL_API void ClosePoly();
CL_API void KillPoly(PolyHandle poly);
CL_API void PaintPoly(PolyHandle poly);

// Colours.
CL_API void RGBForeColor(const RGBColor* c);
CL_API void RGBBackColor(const RGBColor* c);
CL_API void GetForeColor(RGBColor* c);
CL_API void GetBackColor(RGBColor* c);
CL_API void LMGetHiliteRGB(RGBColor* c);
CL_API uint8_t LMGetHiliteMode();
CL_API void LMSetHiliteMode(uint8_t mode);
// Blend (mode 32) mixes each colour channel by the op colour's: weight / 65535
// of the new colour.
CL_API void OpColor(const RGBColor* c);
CL_API void TextMode(int16_t mode);
CL_API int16_t GetPortTextMode(CGrafPtr port);
// Fractional widths: recorded only (widths here are fixed).
CL_API void SetFractEnable(Boolean enable);

// Regions: banded lists of disjoint rectangles.
CL_API RgnHandle NewRgn();
CL_API void DisposeRgn(RgnHandle rgn);
CL_API void RectRgn(RgnHandle rgn, const Rect* r);
CL_API void SetEmptyRgn(RgnHandle rgn);
CL_API void CopyRgn(RgnHandle src, RgnHandle dst);
CL_API void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
CL_API void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
CL_API void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
CL_API Boolean EmptyRgn(RgnHandle rgn);
CL_API Boolean EqualRgn(RgnHandle a, RgnHandle b);
CL_API Boolean PtInRgn(Point pt, RgnHandle rgn);
CL_API Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
CL_API void GetClip(RgnHandle rgn);
CL_API void SetClip(RgnHandle rgn);
CL_API void ClipRect(const Rect* r);
CL_API RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn);
CL_API void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn);
// The desktop: the screen below the menu bar.
CL_API RgnHandle GetGrayRgn();

// Text.
CL_API void TextFont(int16_t font);
CL_API void TextSize(int16_t size);
CL_API void TextFace(Style face);
CL_API int16_t GetPortTextFont(CGrafPtr port);
CL_API int16_t GetPortTextSize(CGrafPtr port);
CL_API Style GetPortTextFace(CGrafPtr port);
CL_API void DrawString(ConstStr255Param s);
CL_API void DrawText(const void* text, int16_t first, int16_t count);
CL_API void DrawChar(char c);
CL_API int16_t StringWidth(ConstStr255Param s);
CL_API int16_t TextWidth(const void* text, int16_t first, int16_t count);
CL_API void GetFontInfo(FontInfo* info);
CL_API void FontMetrics(FMetricRec* metrics);

// Icons and pictures from resources ('cicn': rect, then 32-bit pixels;
// 'PICT': size, frame, then 32-bit pixels; all big-endian). The handles are
// the caller's, not resources.
CL_API CIconHandle GetCIcon(int16_t id);
CL_API void PlotCIcon(const Rect* r, CIconHandle icon);
CL_API void DisposeCIcon(CIconHandle icon);
CL_API PicHandle GetPicture(int16_t id);
CL_API void DrawPicture(PicHandle pic, const Rect* r);
CL_API void KillPicture(PicHandle pic);

// The Appearance Manager's focus ring: two pixels outside the rectangle, in
// the highlight colour, or the background colour when the focus goes.
CL_API OSStatus DrawThemeFocusRect(const Rect* r, Boolean hasFocus);

// Windows: the newest window is in front; its drag bar is the 20 pixels
// above its content.
CL_API void MoveWindow(WindowRef window, int16_t h, int16_t v, Boolean front);
CL_API int16_t FindWindow(Point global, WindowRef* window);

namespace cl {
// A host window at `bounds` in global coordinates; its port's bounds are in
// its own coordinates from 0, 0.
CL_API WindowRef NewHostWindow(const Rect& bounds, const std::string& title);
// The global position of the window's top-left corner (v top, h left).
CL_API Point WindowOrigin(WindowRef window);
CL_API void DisposeHostWindow(WindowRef window);
CL_API std::string WindowTitle(WindowRef window);
}  // namespace cl

namespace cl::test {
// One recorded drawing operation of a port, in its local coordinates.
struct QDOp {
  std::string op;  // the call's name
  Rect rect{};     // rectangles; for lines the pen's bounds
  Point from{}, to{};
  std::string text;  // drawn text
  RGBColor fore{};
  int16_t mode = 0;
  bool grey = false;  // the pen's pattern is the grey one
};
CL_API const std::vector<QDOp>& Ops(CGrafPtr port);
CL_API void ClearOps(CGrafPtr port);
// The pixel (0xRRGGBB) at a local point; 0 outside the raster.
CL_API uint32_t Pixel(CGrafPtr port, Point local);
CL_API std::vector<uint32_t> Raster(CGrafPtr port);
// Fills the port's raster with a colour (the screen starts white).
CL_API void ClearRaster(CGrafPtr port, uint32_t rgb = 0xFFFFFF);
// The rectangles of a region, band by band.
CL_API std::vector<Rect> RegionRects(RgnHandle rgn);
// Pair kerning for a font: the Fixed adjustment after the first character.
CL_API void SetKerning(int16_t font, std::map<std::pair<uint8_t, uint8_t>, Fixed> pairs);
CL_API void SetHiliteColor(const RGBColor& c);
}  // namespace cl::test

// The cursor: nothing is shown; the last one set is recorded.
struct Cursor {
  uint16_t data[16];
  uint16_t mask[16];
  Point hotSpot;
};
static_assert(sizeof(Cursor) == 68);
CL_API void SetCursor(const Cursor* c);
namespace cl::test {
CL_API const Cursor& CurrentCursor();
CL_API int CursorSets();  // SetCursor calls so far
}  // namespace cl::test

// Cursors from 'CURS' resources (68 bytes as the cursor record lays them
// out); the system's cursors 1 to 4 (I-beam, cross, plus, watch) when no
// resource of that id is open.
using CursPtr = Cursor*;
using CursHandle = Cursor**;
inline constexpr int16_t iBeamCursor = 1;
inline constexpr int16_t crossCursor = 2;
inline constexpr int16_t plusCursor = 3;
inline constexpr int16_t watchCursor = 4;
CL_API CursHandle GetCursor(int16_t cursorID);

// Screens: the main screen (the recording screen, 1024 x 768, with the
// 20-pixel menu bar) and an optional second one a test places.
// A screen's pixel map: its bounds and its bits per pixel.
struct PixMap {
  Rect bounds;
  int16_t pixelSize;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;
struct GDevice {
  int16_t gdRefNum;
  Rect gdRect;  // global coordinates
  Handle gdNextGD;
  PixMapHandle gdPMap;
};
using GDPtr = GDevice*;
using GDHandle = GDevice**;
CL_API GDHandle GetDeviceList();
CL_API GDHandle GetNextDevice(GDHandle device);
CL_API GDHandle GetMainDevice();
CL_API int16_t GetMBarHeight();
// The device drawing goes to: the main screen.
CL_API GDHandle GetGDevice();
namespace cl::test {
// A second screen at these global bounds; null takes it away.
CL_API void SetSecondScreen(const Rect* bounds);
// The main screen's bits per pixel (32 until a test sets another).
CL_API void SetPixelDepth(int16_t bits);
}  // namespace cl::test
