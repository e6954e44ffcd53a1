/*
 * Shows a progress dialog once a task has run for a while, and draws the outline that follows the
 * mouse during a drag. StartProgressDialog notes the time, then the task calls Update repeatedly,
 * which opens the dialog, refreshes it and looks for a cancelling key. Once done or cancelled, the
 * object ignores further Update calls. MyDrag works between BeginDrag and EndDrag with its own
 * port, and removes its outline by drawing it a second time.
 */
#include "xmlweave/ProgressDialog.h"

#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "glue/HostFunctions.h"

namespace {
constexpr uint8_t kEscape = 0x35;
}  // namespace

// ---- ProgressDialog.
ProgressDialog::~ProgressDialog() {
  if (mDialog) closeDialog();
}

void ProgressDialog::StartProgressDialog(long delay, long interval) {
  if (mStarted) return;
  mDelayTicks = int32_t(delay);
  mIntervalTicks = int32_t(interval);
  mLastTicks = TickCount();
  mStarted = 1;
}

void ProgressDialog::Update() {
  if (!mStarted || mDone) return;
  const uint32_t now = TickCount();
  // Unsigned subtraction gives the right span even when the tick counter wraps past its maximum.
  const uint32_t elapsed = now - mLastTicks;
  if (!mDialog && elapsed >= uint32_t(mDelayTicks)) mDialog = createProgressDialog();
  if (mDialog && elapsed >= uint32_t(mIntervalTicks)) {
    mDone = UpdateDialog(&mDialog) != 0;
    mLastTicks = now;
  }
  mUserAbort = CheckAbortKey();
  if (mUserAbort) mDone = 1;
  if (mDone) closeDialog();
}

void ProgressDialog::closeDialog() {
  if (mDialog) {
    ad::adfdcore_2084(mDialog);
    ad::adfdcore_2085(ad::adfdcore_2099(0, 0, 0));
  }
  mDialog = 0;
  mDone = 1;
}

uint8_t ProgressDialog::CheckAbortKey() {
  auto cancels = [](const EventRecord& e) {
    return (e.message >> 8 & 0xFF) == kEscape || ((e.modifiers & cmdKey) && ad::addialog_480(&e));
  };
  EventRecord e;
  // EventAvail leaves the event in the queue, so a key that doesn't cancel stays there for the
  // next reader.
  if (!EventAvail(keyDownMask, &e) || !cancels(e)) return 0;
  // Take key-downs up to and including the cancelling one.
  while (GetNextEvent(keyDownMask, &e))
    if (cancels(e)) break;
  return 1;
}

void ProgressDialog::center_window(OpaqueWindowPtr* window) {
  if (!window) return;
  Rect screen{}, bounds{};
  ad::adsysdisplay_1869(&screen);
  GetPortBounds(GetWindowPort(window), &bounds);
  const int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
  const int ww = bounds.right - bounds.left, wh = bounds.bottom - bounds.top;
  const int16_t top = int16_t(sh / 2 - wh / 2), left = int16_t(sw / 2 - ww / 2);
  MoveWindow(window, left, top, 0);
}

// ---- MyDrag.
MyDrag::MyDrag(unsigned char style, unsigned char clip) {
  // InitDrag zeroes the style and clip mode, so it has to run before the arguments are stored.
  InitDrag();
  mStyle = style & 3;
  mClipMode = clip & 3;
}

void MyDrag::InitDrag() {
  mIconRect = {0, 0, 16, 16};
  mStyle = 0;
  mClipMode = 0;
  mIconKind = 0;
  mShown = 0;
}

Rect* MyDrag::SetDragIconRect(Rect* r) {
  mIconRect = *r;
  return &mIconRect;
}

uint8_t MyDrag::BeginDrag() {
  mShown = 0;
  GrafPtr old;
  GetPort(&old);
  mPort = CreateNewPort();
  if (mClipMode == 1) {
    RgnHandle vis = NewRgn();
    GetPortVisibleRegion(old, vis);
    SetPortVisibleRegion(mPort, vis);
    DisposeRgn(vis);
  } else {
    SetPortVisibleRegion(mPort, GetGrayRgn());
  }
  SetPort(mPort);
  PenNormal();
  // With srcXor the same frame drawn twice restores the pixels beneath, which is what Erase relies
  // on.
  PenMode(srcXor);
  SetPort(old);
  return 1;
}

void MyDrag::Dragging(Point& pt) {
  if (mShown) {
    if (pt.h == mLastPoint.h && pt.v == mLastPoint.v) return;
    // Must come before Draw, which overwrites the mLastPoint that Erase needs to hit the old frame
    // exactly.
    Erase();
    Draw(pt);
  } else {
    Draw(pt);
    mShown = 1;
  }
}

void MyDrag::Draw(Point& pt) {
  GrafPtr old;
  GetPort(&old);
  SetPort(mPort);
  if (mStyle == 0) DrawRect(nullptr, mIconRect, pt);
  mLastPoint = pt;
  SetPort(old);
}

void MyDrag::Erase() {
  if (!mShown || mStyle != 0) return;
  GrafPtr old;
  GetPort(&old);
  SetPort(mPort);
  DrawRect(nullptr, mIconRect, mLastPoint);
  SetPort(old);
}

void MyDrag::DrawRect(void*, const Rect& r, const Point& pt) {
  Rect moved = r;
  ad::adxrect_2483(&moved, pt.h, pt.v);
  FrameRect(&moved);
}

uint8_t MyDrag::EndDrag() {
  Erase();
  mShown = 0;
  if (mPort) DisposePort(mPort);
  mPort = nullptr;
  return 1;
}
