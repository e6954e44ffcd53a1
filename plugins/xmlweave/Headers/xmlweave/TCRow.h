// Rows and cells of the tree-table control. A row is an ordered list of
// cells laid out left to right: cells of one column flow after each other, a
// new column starts at an offset from the row's start (-3), from the split
// bar's right edge (-4) or from another cell (its index). The tree cell
// carries the row's place in the tree. Every real row is a Multiply of the
// control's model row, whose cells are the column definitions.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/ObjectPool.h"

class TCRow;
class ModelRow;
class SplitBar;
class CFDTreeCtrl;
class U16String;

enum : int32_t { kBaseRowStart = -3, kBaseSplitBar = -4, kNoCell = -3 };
enum : uint8_t { kCellBitmap = 1, kCellIcon = 2, kCellString = 3, kCellTree = 4, kCellPopup = 5, kCellWhiteSpace = 6 };
enum : uint32_t {
  kCellSelectable = 0x2,
  kCellSelected = 0x40,
  kTreeHasButton = 0x10,
  kTreeExpanded = 0x20,
  kTreeVirtualRoot = 0x100,
};
enum : uint32_t { kRowDisabled = 0x20000, kRowProperty = 0x40000, kRowPropertyShowing = 0x80000, kRowChanged = 0x100000 };
// A row whose child rows are not made yet: its owner makes them when the row
// is first expanded or a child's row is asked for.
enum : uint32_t { kRowChildrenPending = 0x200000 };
// A row whose property rows are not made yet: made when first shown or
// asked for.
enum : uint32_t { kRowPropertiesPending = 0x400000 };
// An expanded row whose last children's lines are in the list without their
// rows (CFDTreeCtrl::DeferChildLines).
enum : uint32_t { kRowTailPending = 0x800000 };
// Text face bit for struck-out text (not a QuickDraw style).
inline constexpr int16_t kFaceStrikeOut = 0x200;

// The cells of the kinds every shown row has, and the rows, come from
// slabs (ObjectPool.h): a window may show tens of thousands.
class TCColumn {
 public:
  TCColumn(TCRow* row, long id, signed char columnNumber, unsigned long attribute, short width, short offset,
           long offsetBase);
  virtual ~TCColumn() = default;
  virtual uint8_t GetType() const = 0;
  virtual void SetColumnData(long* data);
  virtual void* GetColumnData() const;
  virtual void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) = 0;
  virtual uint8_t GetDrawPos(GrafPtr port, short& start, short& end) = 0;
  virtual TCColumn* Multiply(TCRow* row) = 0;
  virtual uint8_t HitTest(short x, unsigned long& info);
  virtual void SetSelected(unsigned char on);
  virtual void Declarations() {}
  virtual void LoadControls(long) {}

  bool Selected() const { return (mAttribute & (kCellSelectable | kCellSelected)) == (kCellSelectable | kCellSelected); }
  short GetPosX() const { return mPosition; }
  void SetPosX(short x) { mPosition = x; }
  TCRow* mRow;
  uint32_t mAttribute;
  int32_t mID;
  int32_t mOffsetBase;
  int16_t mWidth;
  int16_t mPosition = 0;
  int16_t mOffset;
  int8_t mColumnNumber;
};

class TCColumnBitmap : public TCColumn {
 public:
  TCColumnBitmap(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
                 signed char offsetBase, Picture** picture);
  uint8_t GetType() const override { return kCellBitmap; }
  void SetColumnData(long* data) override;
  void* GetColumnData() const override { return const_cast<Picture***>(&mPicture); }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end) override;
  TCColumn* Multiply(TCRow* row) override;
  Picture** mPicture;
  int16_t mHeight = 0;
};

class TCColumnIcon : public TCColumn {
 public:
  TCColumnIcon(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
               signed char offsetBase, CIcon** icon);
  XMLWEAVE_POOLED_OBJECTS(TCColumnIcon)
  uint8_t GetType() const override { return kCellIcon; }
  void SetColumnData(long* data) override;
  void* GetColumnData() const override { return const_cast<CIcon***>(&mIcon); }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end) override;
  TCColumn* Multiply(TCRow* row) override;
  // The short first: it fits in the room the base leaves at its end.
  int16_t mHeight = 0;
  CIcon** mIcon;
};

class TCColumnString : public TCColumn {
 public:
  TCColumnString(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
                 signed char offsetBase, short font, short size, short face, const unsigned char* text);
  ~TCColumnString() override;
  TCColumnString(const TCColumnString&) = delete;
  TCColumnString& operator=(const TCColumnString&) = delete;
  XMLWEAVE_POOLED_OBJECTS(TCColumnString)
  uint8_t GetType() const override { return kCellString; }
  void SetColumnData(long* data) override;
  void* GetColumnData() const override { return mText; }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end) override;
  TCColumn* Multiply(TCRow* row) override;
  void SetFont(short font);
  void AddTextFace(short bits) { mFace = short(mFace | bits); }
  void RemoveTextFace(short bits) { mFace = short(mFace & ~bits); }
  void GetTextFontInfo(FontInfo* info);

  int16_t mFont, mSize, mFace;
  int16_t mLineHeight = 0, mDescent = 0;
  unsigned char* mText = nullptr;

 protected:
  void SetText(const unsigned char* text);
  void Measure();

 private:
  // Multiply's: the model's format and font measure, no text.
  TCColumnString(const TCColumnString& model, TCRow* row);
  // A text of up to seven characters (an element's name, an empty
  // content) is kept here rather than in a heap block of its own: a window
  // has two text cells in each of tens of thousands of rows.
  unsigned char* Keep(const unsigned char* text);
  void Free() {
    if (mText != mShort) delete[] mText;
    mText = nullptr;
  }
  unsigned char mShort[8];
};

class TCColumnTree : public TCColumn {
 public:
  TCColumnTree(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
               signed char offsetBase, TCColumnTree* parent, TCColumnTree* child, TCColumnTree* next,
               TCColumnTree* prev);
  XMLWEAVE_POOLED_OBJECTS(TCColumnTree)
  uint8_t GetType() const override { return kCellTree; }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end) override;
  TCColumn* Multiply(TCRow* row) override;

  TCColumnTree* GetParent() const { return mParent; }
  TCColumnTree* GetChild() const { return mChild; }
  TCColumnTree* GetNextChild() const { return mNext; }
  TCColumnTree* GetPrevChild() const { return mPrev; }
  void SetParent(TCColumnTree* c) { mParent = c; }
  void SetChild(TCColumnTree* c) { mChild = c; }
  void SetNextChild(TCColumnTree* c) { mNext = c; }
  void SetPrevChild(TCColumnTree* c) { mPrev = c; }
  void SetRelations(TCColumnTree* parent, TCColumnTree* child, TCColumnTree* next, TCColumnTree* prev) {
    mParent = parent, mChild = child, mNext = next, mPrev = prev;
  }
  TCColumnTree* GetLastChild() const;
  short GetButtonPosX() const { return mButtonX; }
  void SetVirtualRoot() { mAttribute |= kTreeVirtualRoot; }
  bool IsVirtualRoot() const { return mAttribute & kTreeVirtualRoot; }
  void AddAttribute(unsigned long bits) { mAttribute |= uint32_t(bits); }
  void RemoveAttribute(unsigned long bits) { mAttribute &= ~uint32_t(bits); }
  unsigned long GetAttribute() const { return mAttribute; }

  int16_t mButtonX = -1;  // first, in the room the base leaves at its end
  TCColumnTree *mParent, *mChild, *mNext, *mPrev;
  // The button's icons are the tree control's (a tree has a cell for every
  // row): reached through the row's model.
};

class TCColumnPopup : public TCColumnString {
 public:
  TCColumnPopup(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
                signed char offsetBase, short font, short size, short face, const unsigned char* text, long value,
                short left, short top);
  uint8_t GetType() const override { return kCellPopup; }
  void* GetColumnData() const override { return const_cast<int32_t*>(&mPopupValue); }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  TCColumn* Multiply(TCRow* row) override;
  void LoadControls(long item) override;
  void ActivateSelected() {}
  int32_t mPopupValue;
  int16_t mPopupLeft, mPopupTop;
};

class TCColumnWhiteSpace : public TCColumn {
 public:
  TCColumnWhiteSpace(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
                     signed char offsetBase, long blankWidth);
  XMLWEAVE_POOLED_OBJECTS(TCColumnWhiteSpace)
  uint8_t GetType() const override { return kCellWhiteSpace; }
  void SetColumnData(long* data) override { mBlankWidth = int32_t(*data); }
  void* GetColumnData() const override { return const_cast<int32_t*>(&mBlankWidth); }
  void Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) override;
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end) override;
  TCColumn* Multiply(TCRow* row) override;
  int32_t mBlankWidth;
};

// Shortens a length-byte text in place to maxWidth pixels at a word
// boundary, with "..." after it; otherwise the host shortens it.
void dotdotdot2(unsigned char* text, short maxWidth);

class TCRow : public ArrayOfPtrsTo<TCColumn> {
 public:
  TCRow(unsigned long attribute, long id, long rowNumber, TCColumnTree* treeCell, Rect* rect, long aux,
        ModelRow* model);
  ~TCRow() override;
  TCRow(const TCRow&) = delete;
  TCRow& operator=(const TCRow&) = delete;
  XMLWEAVE_POOLED_OBJECTS(TCRow)

  // A row made bare has only its tree cell; its other cells are made from
  // the model row (and filled by the control's cell maker) when first asked
  // for, so that the rows of a long list cost little until they are drawn.
  bool CellsPending() const { return mCellsPending; }
  void EnsureCells() const {
    if (mCellsPending) MakeCells();
  }
  TCColumn* GetAt(int32_t index) const {
    EnsureCells();
    return ArrayOfPtrsTo<TCColumn>::GetAt(index);
  }
  int32_t CountArrayItems() const {
    EnsureCells();
    return ArrayOfPtrsTo<TCColumn>::CountArrayItems();
  }
  TCColumn* GetFirst() {
    EnsureCells();
    return ArrayOfPtrsTo<TCColumn>::GetFirst();
  }
  TCColumn* GetLast() {
    EnsureCells();
    return ArrayOfPtrsTo<TCColumn>::GetLast();
  }

  unsigned long GetAttribute() const { return mAttribute; }
  void SetAttribute(unsigned long a) { mAttribute = uint32_t(a); }
  void AddAttribute(unsigned long a) { mAttribute |= uint32_t(a); }
  void RemoveAttribute(unsigned long a) { mAttribute &= ~uint32_t(a); }
  bool Enabled() const { return !(mAttribute & kRowDisabled); }
  void SetEnable(unsigned char on) { on ? RemoveAttribute(kRowDisabled) : AddAttribute(kRowDisabled); }
  bool IsPropertyRow() const { return mAttribute & kRowProperty; }
  bool IsPropertyShowing() const { return mAttribute & kRowPropertyShowing; }
  // Wide enough for the pointer a workspace row carries.
  intptr_t GetAuxData() const { return mAuxData; }
  void SetAuxData(intptr_t v) { mAuxData = v; }
  long GetID() const { return mID; }
  void SetID(long id) { mID = int32_t(id); }
  long GetRowNumber() const { return mRowNumber; }
  void SetRowNumber(long n) { mRowNumber = int32_t(n); }
  TCColumnTree* GetTreeColumn() const { return mTreeCell; }
  void SetTreeColumn(TCColumnTree* c) { mTreeCell = c; }
  ModelRow* GetModelRow() const { return mModelRow; }
  Rect* GetDrawRectptr() { return &mDrawRect; }
  U16String* GetUserString() const { return nullptr; }
  long SetUserString(U16String*) { return 0; }

  TCRow* GetParentRow() const;
  TCRow* GetChildRow() const;
  TCRow* GetNextSiblingRow() const;
  TCRow* GetPrevSiblingRow() const;
  bool HasChildRow() const { return GetChildRow(); }
  bool HasNextSiblingRow() const { return GetNextSiblingRow(); }
  bool IsRowExpanding() const;

  TCColumn* GetColumn(long index) const { return GetAt(int32_t(index)); }
  void SetColumnData(long index, long* data);

  uint8_t InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                       long& index, Picture** picture);
  uint8_t InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                       long& index, long blankWidth);
  uint8_t InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                       long& index, short font, short size, short face, const unsigned char* text, long popupValue,
                       Picture** picture);
  uint8_t InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                       long& index, TCColumnTree* parent, TCColumnTree* child, TCColumnTree* next, TCColumnTree* prev);
  void ResolveInsertPos(long position, long& index, signed char& columnNumber);
  uint8_t InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                           long& index, Picture** picture);
  uint8_t InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                           long& index, long blankWidth);
  uint8_t InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                           long& index, short font, short size, short face, const unsigned char* text,
                           long popupValue, Picture** picture);

  void AddProperty(TCRow* row);
  // Property rows not made yet are made as they are asked for.
  ArrayOfPtrsTo<TCRow>* GetProperty() const {
    if (mAttribute & kRowPropertiesPending) MakePendingProperties();
    return mProperties;
  }
  bool HasProperty() const { return GetProperty(); }
  TCRow* GetPropertyRowOwner() const;
  long GetChildRowNum();

  TCRow* Multiply();
  // A row with the model's tree cell only (all cells when the model has no
  // tree cell).
  TCRow* MultiplyBare();
  void Draw(GrafPtr port, short rowHeight, const Rect& rowRect, short scroll, unsigned char truncate);
  uint8_t GetDrawPos(GrafPtr port, short& start, short& end);
  long ColumnHitTest(short x, unsigned long& info);
  void Declarations();

  uint32_t mAttribute;
  int32_t mID;
  int32_t mRowNumber;
  // In the room before the pointers: what a bare row's cells other than
  // the tree cell measure (-1 until measured), and whether they are made.
  int16_t mBareExtent = -1;
  bool mCellsPending = false;
  TCColumnTree* mTreeCell;
  Rect mDrawRect;
  ModelRow* mModelRow;
  intptr_t mAuxData;
  ArrayOfPtrsTo<TCRow>* mProperties = nullptr;

 private:
  void MakePendingProperties() const;
  void MakeCells() const;
  void MeasureBare(GrafPtr port, short& start, short& end);
  // Inserts a made cell (null: a type the overload does not make).
  uint8_t Place(TCColumn* cell, long& index);
  uint8_t PlaceItem(long position, TCColumn* cell, long& index);
};

class ModelRow : public TCRow {
 public:
  explicit ModelRow(CFDTreeCtrl* control) : TCRow(0, -1, -1, nullptr, nullptr, 0, nullptr), mControl(control) {}
  SplitBar* GetSplitBar() const { return mSplitBar; }
  void SetSplitBar(SplitBar* bar) { mSplitBar = bar; }
  CFDTreeCtrl* GetControl() const { return mControl; }

 private:
  SplitBar* mSplitBar = nullptr;
  CFDTreeCtrl* mControl;
};
