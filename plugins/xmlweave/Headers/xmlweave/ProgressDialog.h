// Helpers of long and mouse-driven operations: the progress window that
// opens only after a delay and can be cancelled from the keyboard, and the
// XOR outline that follows the mouse while something is dragged out of a
// workspace window.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"
#include "xmlweave/WAPCB.h"

class ProgressDialog : public WAPCB {
 public:
  ProgressDialog() = default;
  virtual ~ProgressDialog();
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;
  // True ends the progress and closes the window.
  virtual uint8_t UpdateDialog(fdlgid* dialog) = 0;
  // Opens the window (modeless, centred) and answers its id, 0 for none.
  virtual fdlgid createProgressDialog() = 0;

  void StartProgressDialog(long delay, long interval);
  void Update();
  uint8_t IsUserAbort() const { return mUserAbort; }
  void closeDialog();
  static uint8_t CheckAbortKey();
  static void center_window(OpaqueWindowPtr* window);

  fdlgid mDialog = 0;
  int32_t mDelayTicks = 180;
  int32_t mIntervalTicks = 10;
  uint32_t mLastTicks = 0;
  uint8_t mUserAbort = 0, mDone = 0, mStarted = 0;
};

class MyDrag {
 public:
  MyDrag(unsigned char style, unsigned char clip);
  void InitDrag();
  Rect* SetDragIconRect(Rect* r);
  void SetDragIcon(unsigned char kind) { mIconKind = kind & 3; }
  uint8_t BeginDrag();
  void Dragging(Point& pt);
  uint8_t EndDrag();
  void Draw(Point& pt);
  void Erase();
  void DrawRect(void*, const Rect& r, const Point& pt);

  CGrafPtr mPort = nullptr;
  Rect mIconRect{0, 0, 16, 16};
  Point mLastPoint{0, 0};
  // One byte, from the high bit down: style, clip mode, icon kind, shown
  // (the compiler fills a byte from its low bit).
  uint8_t : 1;
  uint8_t mShown : 1;
  uint8_t mIconKind : 2;
  uint8_t mClipMode : 2;
  uint8_t mStyle : 2;
};
