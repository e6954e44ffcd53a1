// The tree-table control: a host list item whose lines show rows of an
// outline (TCRow), with expand buttons, tree lines, property rows under
// their owner, an optional split bar and horizontal scroll bar. The host
// owns the list (lines, selection, scrolling, focus); every line's record
// holds a pointer to its row. The control keeps all rows in tree order: a
// row's id is its index here, its row number its line in the list (-1 when
// an ancestor is collapsed).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "carbonlite/Quickdraw.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/CBList.h"
#include "xmlweave/TCRow.h"

class SplitBar;
class HScrollBar;

// Special arguments of InsertRow (values, never rows).
inline TCRow* const kRowRoot = reinterpret_cast<TCRow*>(uintptr_t(0xFFFF0000u));
inline TCRow* const kRowFirst = reinterpret_cast<TCRow*>(uintptr_t(0xFFFF0001u));
inline TCRow* const kRowLast = reinterpret_cast<TCRow*>(uintptr_t(0xFFFF0002u));

// What a click on a line carries (message 2, action 23).
struct tvclickrec {
  Point where;     // in the list item's coordinates
  int32_t host4;
  int32_t line;    // -1 for none
  int32_t host12;
  int16_t modifiers;
};
static_assert(sizeof(tvclickrec) == 20);

class CFDTreeCtrl : public ArrayOfPtrsTo<TCRow>, public Idle {
 public:
  enum : uint32_t {
    kSmallFont = 0x1,
    kSmallScrollBar = 0x2,
    kHScrollBar = 0x4,
    kAlways = 0x8,
    kSplitBar = 0x10,
    kClickFocus = 0x20,
    kVirtualRoot = 0x80,
  };
  enum : uint32_t { kHitAbove = 0x1, kHitBelow = 0x2, kHitRow = 0x4, kHitButton = 0x8, kHitLowerEdge = 0x20,
                    kHitLeft = 0x40, kHitRight = 0x80 };

  CFDTreeCtrl();
  ~CFDTreeCtrl() override;
  CFDTreeCtrl(const CFDTreeCtrl&) = delete;
  CFDTreeCtrl& operator=(const CFDTreeCtrl&) = delete;
  int32_t ADIdle(adidlerec* record) override;

  void TVCreate(long procCode, long listItem, short rowHeight, long style, long textItem);
  uint8_t AppendNewColumn(unsigned char type, unsigned long attribute, short offset, long offsetBase, long& index,
                          Picture** picture, short face, long popupValue, short blankWidth);
  uint8_t AppendColumnItem(long after, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                           long& index, Picture** picture, short face, long popupValue, short blankWidth);

  uint8_t DoMessage(fdwapparamrec* rec);
  void ControlProc(xmlprocinforec* rec);

  // Rows.
  // A bare row (TCRow::CellsPending) when asked and a cell maker is set.
  TCRow* InsertRow(unsigned long rowAttribute, TCRow* parent, TCRow* after, unsigned long treeAttribute,
                   uint8_t bare = 0);
  void DeleteRow(TCRow* row, unsigned char childrenOnly);
  int16_t RecursiveDeleteRow(TCRow* row);
  TCRow* NewPropertyRow(TCRow* owner, unsigned long attribute);
  uint8_t ShowPropertyRow(TCRow* row);
  uint8_t HidePropertyRow(TCRow* row);
  uint8_t DeletePropertyRow(TCRow* row);
  void DrawPropertyRow(TCRow* row);
  uint8_t ExpandRow(TCRow* row);
  // Who makes the child rows of a row marked kRowChildrenPending; making
  // them clears the mark (answers whether any were made).
  void SetChildRowMaker(std::function<void(TCRow*)> maker) { mChildRowMaker = std::move(maker); }
  uint8_t MakeChildRows(TCRow* row);
  // The same for property rows (kRowPropertiesPending).
  void SetPropertyRowMaker(std::function<void(TCRow*)> maker) { mPropertyRowMaker = std::move(maker); }
  uint8_t MakePropertyRows(TCRow* row);
  // Who fills the cells of a bare row once they are made (or of a full row
  // standing in for one while it is measured).
  void SetCellMaker(std::function<void(TCRow*)> maker) { mCellMaker = std::move(maker); }
  void FillCells(TCRow* row) {
    if (mCellMaker) mCellMaker(row);
  }
  // An open shows a few lines of what may be tens of thousands: the lines
  // of an expanded row's last children, each one line, can be in the list
  // without a record or row until one is reached (by its line, for a draw,
  // a hit or the selection; by its item, through the tail row maker), and
  // their rows are made in order up to it. Lines added or taken away before
  // them move them; a row added under the parent or one of its ancestors,
  // or the parent collapsed, makes them all first. Rows may be left so only
  // while deferring (an open's build).
  void SetDeferring(bool on) { mDeferring = on; }
  bool Deferring() const { return mDeferring; }
  // Adds count lines at the end of the list for the rows of parent's
  // children after its last child row.
  void DeferChildLines(TCRow* parent, long count);
  // Who makes up to n (all when negative) rows of parent's children after
  // last (its last child row; null for none), in order, answering how many
  // it made.
  void SetTailRowMaker(std::function<long(TCRow* parent, TCRow* last, long n)> maker) {
    mTailRowMaker = std::move(maker);
  }
  // Makes the next n (all when negative) of parent's children's rows left
  // to their lines; answers whether any were left.
  uint8_t MakeTailRows(TCRow* parent, long n);
  void MakeAllTailRows();
  // Who measures the rows of parent's children after last that are not
  // made (the widest end), as MeasureRowOf measures one.
  void SetTailMeasurer(std::function<int32_t(TCRow* parent, TCRow* last)> measurer) {
    mTailMeasurer = std::move(measurer);
  }
  // Where a row of parent's for aux would end, measured as a bare row is.
  int32_t MeasureRowOf(TCRow* parent, intptr_t aux);
  // The last of parent's child rows made before those left to their lines.
  TCRow* TailLastRow(const TCRow* parent) {
    const Tail* t = TailOf(parent);
    return t ? t->last : nullptr;
  }
  uint8_t CollapseRow(TCRow* row);
  TCRow* DeepExpandRow(TCRow* row);
  uint8_t EnableRow(TCRow* row, unsigned char enable);
  uint8_t SelectRow(TCRow* row);
  uint8_t SelectRow(TCRow* row, long cellId);
  uint8_t SelectRow(TCRow* row, TCColumn* cell);
  uint8_t MakeRowVisible(TCRow* row);
  TCRow* GetRowData(long line);
  void RenumberRows(long from, long to);
  void UpdateRemainRowIDs(long firstId);
  void FindAncesterNextSibling(TCColumnTree* cell, long& line, long& index);
  TCRow* MakeRowColumns() { return mModelRow->Multiply(); }
  long GetTopRow();

  // Drawing.
  void DrawRow(TCRow* row, unsigned char erase);
  void Draw();
  void UpdateTree(unsigned char erase);
  void EnableUpdates(unsigned char on);
  void SetRowDrawRect(TCRow* row);
  void CalcHDrawPos();
  void DrawFocus(TCRow* row, TCColumn* cell);
  void DrawFocusFrame();
  void EraseFocusFrame();

  // Geometry.
  uint8_t GetControlRect(Rect& r);
  void SetControlRect(const Rect* r);
  uint8_t ResizeControl(const Rect& r, unsigned char redraw);
  void SetSplitBarPixelLimits(long left, long right);
  TCRow* HitTest(Point pt, unsigned long& info);
  uint8_t UserAction(fdwapparamrec* rec);

  TCRow* GetRootRow() const { return mRootRow; }
  TCRow* GetCurrentRow() const { return mCurrentRow; }
  TCColumn* GetCurrentColumn() const { return mCurrentCell; }
  TCRow* GetHitRow() const { return mHitRow; }
  TCColumn* GetHitColumn() const { return mHitCell; }
  long GetHitColumnID() const { return mHitCellID; }
  unsigned long GetHitInfo() const { return mHitInfo; }
  long GetControlItemID() const { return mListItem; }
  ModelRow* GetModelRow() const { return mModelRow; }
  SplitBar* GetSplitBar() const { return mSplitBar; }
  HScrollBar* GetHScrollBar() const { return mHScrollBar; }
  bool HasFocus() const { return mFocus; }
  int16_t ScrollBarHeight() const;

  // Drawing helpers of the cells.
  static void MyDrawLine(GrafPtr port, short x, short y, short w, short h);
  static void MyDrawCIcon(GrafPtr port, CIcon** icon, Rect* r);
  static void MyDrawPicture(GrafPtr port, Picture** picture, Rect* r);
  static Rect MyGetCIconRect(CIcon** icon, unsigned char mask);
  static Rect MyGetPictureRect(Picture** picture);
  static CIcon** MyGetCIcon(short id);
  static Picture** MyGetPicture(short id);
  static void MyDisposeCIcon(CIcon** icon);
  static void MyDisposePicture(Picture** picture);

  TCRow* mRootRow = nullptr;
  ModelRow* mModelRow;
  int32_t mDialog = 0;
  int32_t mListItem = 0;
  int32_t mTextItem = -1;
  uint32_t mStyle = 0;
  int32_t mProcCode = 0;
  GrafPtr mDialogPort = nullptr;
  int16_t mRowHeight = 0;
  int16_t mFocusInset = 2;
  Rect mControlRect{0, 0, 0, 0};
  WindowRef mDialogWindow = nullptr;
  Handle mListHandle = nullptr;
  CIcon** mExpandIcon = nullptr;
  CIcon** mCollapseIcon = nullptr;
  int16_t mFontSize = 0;
  int16_t mFont = 0;
  TCRow* mCurrentRow = nullptr;
  TCColumn* mCurrentCell = nullptr;
  int32_t mCurrentCellID = kNoCell;
  TCRow* mHitRow = nullptr;
  TCColumn* mHitCell = nullptr;
  int32_t mHitCellID = kNoCell;
  int32_t mDefaultCellID = kNoCell;
  uint32_t mHitInfo = 0;
  int16_t mVisibleLines = 0;
  Rect mListRect{0, 0, 0, 0};
  int32_t mWidestRow = 0;
  SplitBar* mSplitBar = nullptr;
  HScrollBar* mHScrollBar = nullptr;
  uint8_t mRedrawPending = 0;
  bool mFocus = false;
  TCRow* mClickRow = nullptr;
  Point mClickPoint{0, 0};
  int32_t mClickLine = 0;
  uint32_t mClickHitInfo = 0;
  uint32_t mClickTime = 0;
  int16_t mClickModifiers = 0;

 private:
  void Create();
  void LoadControl();
  void UpdateScrollRange();
  ADWord NewLineRecord(TCRow* row);
  void ShowLine(long line, TCRow* row);
  int32_t LineCount();
  void DefaultCellRule(unsigned char type, unsigned long attribute, long index);
  // Takes a row's tree cell out of its siblings (and the root row's place).
  void Unlink(TCRow* row);
  // A new row into the control's array at index, the ids after it moved on.
  void AddRowAt(TCRow* row, long index);
  std::function<void(TCRow*)> mChildRowMaker;
  std::function<void(TCRow*)> mPropertyRowMaker;
  std::function<void(TCRow*)> mCellMaker;
  std::function<long(TCRow*, TCRow*, long)> mTailRowMaker;
  std::function<int32_t(TCRow*, TCRow*)> mTailMeasurer;
  // Lines in the list without rows: those of parent's children after last,
  // count lines from first on.
  struct Tail {
    TCRow* parent;
    TCRow* last;
    int32_t first;
    int32_t count;
    int32_t widest;  // what the rows not made measure, -1 until measured
  };
  std::vector<Tail> mTails;
  TCRow* mFilling = nullptr;  // whose tail InsertRow fills
  bool mDeferring = false;
  Tail* TailOf(const TCRow* parent);
  // The row on a line as the list has it, none for a line left to its row.
  TCRow* ListedRow(long line);
  // Lines added or taken away at line move the tails after it.
  void MoveTails(long line, long by, const Tail* except);
  // The rows of the tails under row (row's own too) are not made: their
  // lines go.
  void DropTails(TCRow* row);
  // Those rows made.
  void MakeTailRowsUnder(TCRow* row);
  // The rows of the lines in view.
  void MakeShownRows();
  TCRow* mRememberedCurrent = nullptr;  // while DeleteRow runs
  TCRow* mRememberedHit = nullptr;
  // One host sequence: 2084 (dialog reference) ... 2085, also on a throw.
  struct Bracket {
    explicit Bracket(int32_t dialog);
    ~Bracket();
  };
};
