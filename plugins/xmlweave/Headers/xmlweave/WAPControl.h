// The pieces around the tree-table control: the list procedure's
// registration and forwarding (WAPControl), the split bar that divides each
// row, and the horizontal scroll bar under the list. All of them work in the
// host dialog's port; hosts before 0x05000000 get the older look.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

class CFDTreeCtrl;

inline constexpr uint32_t kNewLookHost = 0x05000000;
// The host version the main object read at setup (0 before).
uint32_t HostVersion();

class WAPControl {
 public:
  static uint8_t Initialize(long id);
  // False once 255 sequence numbers are used.
  static uint8_t RegisterMLProc(long& id, long callbackCode);
  static int32_t CtrlCallback(xmlprocinforec* rec);
  static long GetTreeXMLID() { return treeCtrlXMLID; }

  static int32_t treeCtrlXMLID;
  static uint8_t nextAvailXMLID;
};

class SplitBar {
 public:
  SplitBar(const Rect& listRect, unsigned char keepPosition, CFDTreeCtrl* owner);

  uint8_t DoMessage(fdwapparamrec& rec);
  static int32_t MessageHandler(fcparamsrec* rec);
  void CalcRect();
  uint8_t ResizeControl(const Rect& listRect, unsigned char redraw);
  uint8_t PtInBar(Point pt);
  void ComputeDragLimits(short* minX, short* maxX);
  void DragBar();
  // The port's clip without the bar, or with it again; never for an
  // embedded bar.
  void ExcludeClip();
  void IncludeClip();
  void SetLeftLimit(long v) { mLeftLimit = int32_t(v); }
  void SetRightLimit(long v) { mRightLimit = int32_t(v); }
  const Rect& GetControlRect() const { return mBarRect; }

  CFDTreeCtrl* mOwner;
  int32_t mItem = -1;
  Rect mListRect;
  Rect mBarRect;
  WindowRef mDialogWindow = nullptr;
  int32_t mLeftLimit = 0;
  int32_t mRightLimit = 0;
  int16_t mPercent = 50;
  int16_t mPosition = 0;
  uint8_t mKeepPosition;
  uint8_t mEmbedded = 0;
};

class HScrollBar {
 public:
  enum : uint32_t { kSmall = 0x1, kShort = 0x2, kTakesFocus = 0x20 };

  HScrollBar(const Rect& listRect, long kind, long listItem, SplitBar* split);

  uint8_t DoMessage(fdwapparamrec& rec);
  void CalcRect();
  // The first nonzero host result, or 0.
  int32_t ResizeControl(const Rect& listRect, unsigned char redraw);
  void Update();
  void SetValue(long value);
  void SetViewSize(long size);
  long GetValue() const { return mValue; }
  const Rect& GetControlRect() const { return mBarRect; }
  // The bar's height for a kind on this host.
  static int16_t Height(uint32_t kind);

  Rect mListRect;
  int32_t mDialog = 0;
  int32_t mScrollItem = -1;
  int32_t mListItem;
  Rect mBarRect;
  int32_t mVisibleWidth = 0;
  int32_t mValue = 0;
  uint32_t mKind;
  SplitBar* mSplitBar;
};
