/*
 * Runs a horizontal scroll bar and a draggable split bar for a list in a host dialog, and passes
 * the host's control callbacks to the current item's tree. The host drives both bars through
 * DoMessage: message 0 comes with the dialog, 0x80000002 lays the bar out and creates its host
 * item, and later ones bring value changes or clicks. A scroll bar with a split bar ends at it, so
 * the split bar's rectangle must be current first. A split bar that isn't embedded in the tree's
 * control keeps its rectangle out of the clip region except while it paints, drags or moves.
 */
#include "xmlweave/WAPControl.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Events.h"
#include "glue/HostFunctions.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/WAPCB.h"

uint32_t HostVersion() { return MainAD::thisOne ? MainAD::thisOne->GetHostVersion() : 0; }

// ---- WAPControl.
int32_t WAPControl::treeCtrlXMLID = 0;
uint8_t WAPControl::nextAvailXMLID = 0;

// RegisterMLProc rewrites its argument, so the copy ends up as the registered id. With no number
// left, treeCtrlXMLID gets id unchanged and the result is 0.
uint8_t WAPControl::Initialize(long id) {
  long code = id;
  const uint8_t ok = RegisterMLProc(code, tvCtrlCBCode);
  treeCtrlXMLID = int32_t(code);
  return ok;
}

// Puts the next free number into the low byte of id: 0x41424300 with the counter at 3 becomes
// 0x41424303. Numbers 0 to 254 are handed out; at 255 it refuses, so the counter can't wrap round
// to a number in use.
uint8_t WAPControl::RegisterMLProc(long& id, long callbackCode) {
  if (nextAvailXMLID == 255) return 0;
  id = long((uint32_t(id) & 0xFFFFFF00u) | nextAvailXMLID++);
  ad::adxmetalist_2459(int32_t(id), int32_t(callbackCode));
  return 1;
}

int32_t WAPControl::CtrlCallback(xmlprocinforec* rec) {
  WAPItem* item = WAPItem::GetCurrentWAPItem();
  CFDTreeCtrl* tree = item ? item->GetTreeControl() : nullptr;
  if (tree) tree->ControlProc(rec);
  return 0;
}

// ---- HScrollBar.
HScrollBar::HScrollBar(const Rect& listRect, long kind, long listItem, SplitBar* split)
    : mListRect(listRect), mListItem(int32_t(listItem)), mBarRect(listRect), mKind(uint32_t(kind)), mSplitBar(split) {}

int16_t HScrollBar::Height(uint32_t kind) {
  const bool newLook = HostVersion() >= kNewLookHost;
  if (kind & kSmall) return newLook ? 11 : 12;
  return newLook ? 16 : 15;
}

// Take a list from 0 to 300 with bottom 200, kShort set, kSmall clear and no split bar. With the
// new look h is 16: the bar runs from -1 to 285 and from 200 to 216, and 282 is visible. With the
// old look h is 15 and the bar overlaps the list by a pixel, from 199 to 215.
void HScrollBar::CalcRect() {
  const int16_t h = Height(mKind);
  const bool newLook = HostVersion() >= kNewLookHost;
  mBarRect = mListRect;
  mBarRect.top = int16_t(mListRect.bottom - 1);
  if (newLook) {
    ++mBarRect.top;
    --mBarRect.left;
  }
  mBarRect.bottom = int16_t(mBarRect.top + h + (newLook ? 0 : 1));
  if (mSplitBar) {
    const Rect& s = mSplitBar->GetControlRect();
    mBarRect.right = int16_t(s.left + 1);
    mVisibleWidth = s.left - mListRect.left - 6;
  } else {
    if (mKind & kShort) mBarRect.right = int16_t(mBarRect.right - (h - 1));
    mVisibleWidth = mListRect.right - mListRect.left - 2 - (mKind & kShort ? h : 0);
  }
}

uint8_t HScrollBar::DoMessage(fdwapparamrec& rec) {
  switch (rec.message) {
    case 0:
      ad::adfdcore_2089(&mDialog);
      return 1;
    case int32_t(0x80000002u):
      CalcRect();
      ad::adfdcore_2141(&mScrollItem);
      ad::adfdctlsbr_2287(mScrollItem, mVisibleWidth, 10, 1, 2, &mBarRect);
      return 1;
    case 2:
      if (rec.item != mScrollItem || rec.value != 1) return 0;
      // Focus moves to the list only if this dialog already holds it on another item, so scrolling
      // doesn't pull it from another dialog.
      if (mKind & kTakesFocus) {
        int32_t dialog = 0, focused = 0;
        ad::adfdcore_2124(&dialog, &focused);
        if (dialog == mDialog && focused != mListItem) {
          ADWord control = 0;
          ad::adfdcore_2139(mListItem, &control);
          ad::adfdcore_2123(control, 1, 0);
        }
      }
      ad::adfdctlsbr_2288(mScrollItem, nullptr, nullptr, nullptr, &mValue);
      ad::adfddev_2399(mListItem, 0);
      ad::adfdcore_2102();
      rec.result = 0;
      return 1;
    default:
      return 0;
  }
}

// Stops at the first nonzero host result and returns it. Content that now fits, say a maximum of
// 250 in a width of 300, goes back to value 0, or it would stay shifted with nothing left to
// scroll.
int32_t HScrollBar::ResizeControl(const Rect& listRect, unsigned char redraw) {
  mListRect = listRect;
  CalcRect();
  if (int32_t e = ad::adfdcore_2135(mScrollItem, &mBarRect, redraw)) return e;
  if (int32_t e = ad::adfdctlsbr_2289(mScrollItem, &mVisibleWidth, nullptr, nullptr, nullptr)) return e;
  int32_t maximum = 0;
  if (int32_t e = ad::adfdctlsbr_2288(mScrollItem, nullptr, nullptr, &maximum, nullptr)) return e;
  if (maximum <= mVisibleWidth) SetValue(0);
  return 0;
}

void HScrollBar::Update() {
  ad::adfdcore_2084(mDialog);
  ad::adfddev_2399(mScrollItem, 0);
  ad::adfdcore_2102();
  ad::adfdcore_2085(0);
}

void HScrollBar::SetValue(long value) {
  mValue = int32_t(value);
  ad::adfdctlsbr_2289(mScrollItem, nullptr, nullptr, nullptr, &mValue);
}

void HScrollBar::SetViewSize(long size) {
  const int32_t s = int32_t(size);
  ad::adfdctlsbr_2289(mScrollItem, nullptr, nullptr, &s, nullptr);
  if (mVisibleWidth >= s) mValue = 0;
}

// ---- SplitBar.
SplitBar::SplitBar(const Rect& listRect, unsigned char keepPosition, CFDTreeCtrl* owner)
    : mOwner(owner), mListRect(listRect), mBarRect(listRect), mKeepPosition(keepPosition) {}

// Position and percentage are derived from each other. At position 100 in a list widened to 600,
// mKeepPosition keeps 100 and makes the percentage 16; without it, 25 percent moves the bar to
// 150. A position of 0 falls back to the percentage.
void SplitBar::CalcRect() {
  const int w = mListRect.right - mListRect.left;
  mBarRect = mListRect;
  if (mKeepPosition && mPosition > 0 && w > 0)
    mPercent = int16_t(mPosition * 100 / w);
  else
    mPosition = int16_t(mPercent * w / 100);
  mBarRect.left = int16_t(mListRect.left + mPosition);
  mBarRect.right = int16_t(mBarRect.left + 1);
}

uint8_t SplitBar::DoMessage(fdwapparamrec& rec) {
  switch (rec.message) {
    case 0:
      ad::adfddev_2362(&mDialogWindow);
      if (!mEmbedded) ExcludeClip();
      return 1;
    case int32_t(0x80000002u): {
      CalcRect();
      ADWord context = 0, block = 0;
      void* address = nullptr;
      int32_t definition = 0;
      const ADWord handler = reinterpret_cast<ADWord>(&MessageHandler);
      // The block holds the object's address: a pointer's size here.
      SplitBar* self = this;
      // Each step needs the one before, so the chain stops at the first failure. The block carries
      // this object's address to MessageHandler, which is static and has no other way to find the
      // bar.
      bool ok = ad::adfdcore_2141(&mItem) == 0 && ad::adfddev_2349(handler, 104) == 0 &&
                ad::adfdcore_2105(&context) == 0 &&
                ad::adsamm_1533(context, int32_t(sizeof self), &block, &address) == 0;
      if (ok) std::memcpy(address, &self, sizeof self);
      ok = ok && ad::adfddev_2391(handler, block, &definition) == 0 &&
           ad::adfddev_2410(definition, mItem, 8, &mBarRect) == 0 && ad::adfddev_2413(mItem) == 0;
      // Embedding is optional: where the host lacks the call or refuses it, the clip handling
      // keeps the bar's pixels from being drawn over.
      if (ok && HostVersion() >= kNewLookHost && mOwner && fd_setparentcontrol) {
        ADWord control = 0;
        mEmbedded = ad::adfdcore_2139(mOwner->GetControlItemID(), &control) == 0 &&
                    ad::CallSingle<2414>(fd_setparentcontrol, definition, int32_t(control)) == 0;
      }
      return 1;
    }
    case 8: {
      // v in the value's first word, h in its second.
      const Point pt{int16_t(int32_t(uint64_t(rec.value) & 0xFFFFFFFFu)), int16_t(int32_t(uint64_t(rec.value) >> 32))};
      if (!PtInBar(pt)) return 0;
      DragBar();
      return 1;
    }
    default:
      return 0;
  }
}

int32_t SplitBar::MessageHandler(fcparamsrec* rec) {
  rec->result = 0;
  switch (rec->message) {
    case 128:
      rec->result = 1;
      [[fallthrough]];
    case 131: {
      void* address = nullptr;
      SplitBar* bar = nullptr;
      // If the lookup fails, bar stays null: nothing is painted, but the drawing state is still
      // restored below.
      if (ad::adsamm_1536(ADWord(uint32_t(rec->block)), rec->id, &address) == 0 && address)
        std::memcpy(&bar, address, sizeof bar);
      ad::adfddev_2355(rec->drawing);
      PenState pen;
      RGBColor fore, back;
      GetPenState(&pen);
      GetForeColor(&fore);
      GetBackColor(&back);
      PenNormal();
      if (bar) {
        if (!bar->mEmbedded) bar->IncludeClip();
        uint8_t scratch[16] = {};
        ad::adfddev_2403(rec->drawing, scratch);
        PaintRect(&bar->mBarRect);
        if (!bar->mEmbedded) bar->ExcludeClip();
      }
      SetPenState(&pen);
      RGBForeColor(&fore);
      RGBBackColor(&back);
      ad::adfddev_2356(rec->drawing);
      break;
    }
    case 196:
      ad::adcursor_427(7);
      rec->result = 1;
      break;
    default:
      break;
  }
  return 0;
}

uint8_t SplitBar::PtInBar(Point pt) {
  uint8_t inside = 0;
  ad::adxrect_2485(pt, &mBarRect, &inside);
  return inside;
}

// The left limit is held between 10 and 80 percent of the width, the right one between 20 and 90.
// With both limits 0, a list starting at 100 and 400 wide allows 140 to 460.
void SplitBar::ComputeDragLimits(short* minX, short* maxX) {
  const int w = mListRect.right - mListRect.left;
  auto pc = [w](int p) { return w * p / 100; };
  int a = mLeftLimit;
  a = std::min(std::max(a, pc(10)), pc(80));
  int b = w - mRightLimit;
  b = std::min(std::max(b, pc(20)), pc(90));
  *minX = short(mListRect.left + a);
  *maxX = short(mListRect.left + b);
}

namespace {
void BarLine(short x, const Rect& bar) {
  MoveTo(x, bar.top);
  LineTo(x, int16_t(bar.bottom - 1));
}
}  // namespace

void SplitBar::DragBar() {
  PenState pen;
  RGBColor fore, back;
  GetPenState(&pen);
  GetBackColor(&back);
  GetForeColor(&fore);
  PenNormal();
  // In this mode a second line at the same x restores the pixels, so each BarLine must be matched
  // by another at the same place.
  PenMode(srcXor);
  Pattern grey;
  PenPat(GetQDGlobalsGray(&grey));
  if (!mEmbedded) IncludeClip();
  short minX = 0, maxX = 0;
  ComputeDragLimits(&minX, &maxX);
  Point pt;
  GetMouse(&pt);
  short x = pt.h;
  const short start = x;
  BarLine(x, mBarRect);
  while (StillDown()) {
    GetMouse(&pt);
    const short h = std::min(std::max(pt.h, minX), maxX);
    if (h != x) {
      BarLine(x, mBarRect);
      BarLine(h, mBarRect);
      x = h;
    }
  }
  BarLine(x, mBarRect);
  // The clip goes back before the owner redraws through the bar's own calls.
  if (!mEmbedded) ExcludeClip();
  // Released where it began: the tree stays as it is.
  if (x != start) {
    const int w = mListRect.right - mListRect.left;
    mPosition = int16_t(x - mListRect.left);
    // Both values are stored because CalcRect may start from either. From the percentage the bar
    // can land slightly left: 100 of 300 gives 33 percent, then position 99.
    mPercent = int16_t(w > 0 ? mPosition * 100 / w : 50);
    if (mOwner) {
      Rect r;
      if (mOwner->GetControlRect(r)) mOwner->ResizeControl(r, 1);
      mOwner->UpdateTree(1);
    }
  }
  SetPenState(&pen);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

void SplitBar::ExcludeClip() {
  RgnHandle clip = NewRgn(), bar = NewRgn();
  GetClip(clip);
  RectRgn(bar, &mBarRect);
  DiffRgn(clip, bar, clip);
  SetClip(clip);
  DisposeRgn(bar);
  DisposeRgn(clip);
}

// Undoes ExcludeClip only while mBarRect is the same as it was then.
void SplitBar::IncludeClip() {
  RgnHandle clip = NewRgn(), bar = NewRgn();
  GetClip(clip);
  RectRgn(bar, &mBarRect);
  UnionRgn(clip, bar, clip);
  SetClip(clip);
  DisposeRgn(bar);
  DisposeRgn(clip);
}

uint8_t SplitBar::ResizeControl(const Rect& listRect, unsigned char redraw) {
  mListRect = listRect;
  // Must come before CalcRect: the old rectangle has to be given back to the clip before the new
  // one is cut out.
  if (!mEmbedded) IncludeClip();
  CalcRect();
  ad::adfdcore_2135(mItem, &mBarRect, redraw);
  if (!mEmbedded) ExcludeClip();
  return 1;
}
