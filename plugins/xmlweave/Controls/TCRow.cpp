/*
 * Builds, measures and draws the rows of a tree list, where a row is an array of cells holding
 * text, pictures, blanks or the tree's lines and button. A model row is copied for new rows,
 * either whole or with just its tree cell, the rest being made later by MakeCells. Cells with the
 * same column number flow one after another, while a new column starts from the row's start,
 * another cell or the split bar. Draw hands a running x from cell to cell, and GetDrawPos adds up
 * the same cells to find the row's extent. Parent and sibling links live in the tree cells.
 */
#include "xmlweave/TCRow.h"

#include <algorithm>
#include <cstring>

#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/WAPControl.h"

namespace {

// Font, size and face of the port, kept while a cell draws in its own.
struct PortFont {
  GrafPtr port;
  int16_t font, size;
  Style face;
  explicit PortFont(GrafPtr p)
      : port(p), font(GetPortTextFont(p)), size(GetPortTextSize(p)), face(GetPortTextFace(p)) {}
  // TextFont, TextSize and TextFace act on the current port, so the saved port is made current for
  // the restore and the caller's port is put back after it.
  ~PortFont() {
    GrafPtr cur;
    GetPort(&cur);
    SetPort(port);
    TextFont(font);
    TextSize(size);
    TextFace(face);
    SetPort(cur);
  }
};

// Changes the font of the current port and keeps nothing, so callers put a PortFont on the stack
// first.
void UseFont(short font, short size, short face) {
  TextFont(font);
  TextSize(size);
  TextFace(Style(face & 0xFF));  // 0x200 (struck out) is ours
}

// Copies a Pascal string, whose first byte is its length: 5 characters take 6 bytes. The caller
// owns the new array, and null in gives null out.
unsigned char* CopyText(const unsigned char* text) {
  if (!text) return nullptr;
  auto* t = new unsigned char[size_t(text[0]) + 1];
  t[0] = 0;
  ad::adnumstr_1093(t, text);
  return t;
}

const RGBColor myRedColor{65535, 0, 0};

}  // namespace

// ---- TCColumn.
TCColumn::TCColumn(TCRow* row, long id, signed char columnNumber, unsigned long attribute, short width, short offset,
                   long offsetBase)
    : mRow(row),
      mAttribute(uint32_t(attribute)),
      mID(int32_t(id)),
      mOffsetBase(int32_t(offsetBase)),
      mWidth(width),
      mOffset(offset),
      mColumnNumber(columnNumber) {}

void TCColumn::SetColumnData(long*) {}
void* TCColumn::GetColumnData() const { return nullptr; }

// Both edges are outside: a cell at 10 with width 20 is hit from 11 to 29. A cell of width 0 can't
// be hit, which includes a text cell whose width has not been measured yet.
uint8_t TCColumn::HitTest(short x, unsigned long&) { return mPosition < x && x < mPosition + mWidth; }

// Cells without kCellSelectable ignore the call, so setting the selection over a whole row leaves
// them as they were.
void TCColumn::SetSelected(unsigned char on) {
  if (!(mAttribute & kCellSelectable)) return;
  if (on)
    mAttribute |= kCellSelected;
  else
    mAttribute &= ~uint32_t(kCellSelected);
}

// ---- Pictures and icons.
TCColumnBitmap::TCColumnBitmap(TCRow* row, long id, signed char column, unsigned long attribute, short width,
                               short offset, signed char offsetBase, Picture** picture)
    : TCColumn(row, id, column, attribute, width, offset, offsetBase), mPicture(picture) {
  // The picture's own size replaces the width passed in. The rect's right and bottom serve as
  // width and height, which takes its top left corner to be 0,0.
  if (picture) {
    const Rect r = CFDTreeCtrl::MyGetPictureRect(picture);
    mHeight = r.bottom;
    mWidth = r.right;
  } else {
    mWidth = 0;
  }
}

void TCColumnBitmap::SetColumnData(long* data) {
  // The argument is the address of a picture handle, not the handle itself, hence the extra level
  // of pointer.
  auto** p = reinterpret_cast<Picture***>(data);
  if (p && *p) {
    mPicture = *p;
    const Rect r = CFDTreeCtrl::MyGetPictureRect(mPicture);
    mHeight = r.bottom;
    mWidth = r.right;
  } else {
    mHeight = mWidth = 0;
  }
}

void TCColumnBitmap::Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char) {
  const short x = position;
  if (mPicture) {
    // Rounded down, unlike the icon's half.
    const int d = rowHeight - mHeight;
    // For a picture taller than its row, such as 19 in a row of 16, d is -3 and half becomes -2,
    // where plain division would give -1.
    const int half = d >= 0 ? d / 2 : -((-d + 1) / 2);
    Rect r{int16_t(rowRect.top + half + 1), int16_t(x + 3), 0, 0};
    r.right = int16_t(r.left + mWidth);
    r.bottom = int16_t(r.top + mHeight);
    CFDTreeCtrl::MyDrawPicture(port, mPicture, &r);
  }
  position = short(x + mWidth + 3);
}

uint8_t TCColumnBitmap::GetDrawPos(GrafPtr, short& start, short& end) {
  // The comma expression zeroes both outputs and then returns 0. The row ignores the return value
  // and adds end, so the zero is what keeps an empty cell from widening it.
  if (!mPicture) return start = end = 0, 0;
  start = 3, end = mWidth;
  return 1;
}

TCColumn* TCColumnBitmap::Multiply(TCRow* row) {
  auto* c = new TCColumnBitmap(row, mID, mColumnNumber, mAttribute, mWidth, mOffset, int8_t(mOffsetBase), mPicture);
  return c;
}

TCColumnIcon::TCColumnIcon(TCRow* row, long id, signed char column, unsigned long attribute, short width,
                           short offset, signed char offsetBase, CIcon** icon)
    : TCColumn(row, id, column, attribute, width, offset, offsetBase), mIcon(icon) {
  if (icon) {
    const Rect r = CFDTreeCtrl::MyGetCIconRect(icon, 0);
    mHeight = r.bottom;
    mWidth = r.right;
  } else {
    mWidth = 0;
  }
}

void TCColumnIcon::SetColumnData(long* data) {
  // As with pictures, this is the address of the handle. A null address or a null handle empties
  // the cell, and Draw then just moves on by its margin of 3.
  auto** p = reinterpret_cast<CIcon***>(data);
  if (p && *p) {
    mIcon = *p;
    const Rect r = CFDTreeCtrl::MyGetCIconRect(mIcon, 0);
    mHeight = r.bottom;
    mWidth = r.right;
  } else {
    mIcon = nullptr;
    mHeight = mWidth = 0;
  }
}

void TCColumnIcon::Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char) {
  const short x = position;
  if (mIcon) {
    Rect r{int16_t(rowRect.top + (rowHeight - mHeight) / 2 + 1), int16_t(x + 3), 0, 0};
    r.right = int16_t(r.left + mWidth);
    r.bottom = int16_t(r.top + mHeight);
    CFDTreeCtrl::MyDrawCIcon(port, mIcon, &r);
  }
  position = short(x + mWidth + 3);
}

uint8_t TCColumnIcon::GetDrawPos(GrafPtr, short& start, short& end) {
  if (!mIcon) return start = end = 0, 0;
  // The end includes the left margin of 3, so it equals the distance by which Draw advances
  // position.
  start = 3, end = short(mWidth + 3);
  return 1;
}

TCColumn* TCColumnIcon::Multiply(TCRow* row) {
  return new TCColumnIcon(row, mID, mColumnNumber, mAttribute, mWidth, mOffset, int8_t(mOffsetBase), mIcon);
}

// ---- Text.
TCColumnString::TCColumnString(TCRow* row, long id, signed char column, unsigned long attribute, short width,
                               short offset, signed char offsetBase, short font, short size, short face,
                               const unsigned char* text)
    : TCColumn(row, id, column, attribute, width, offset, offsetBase), mFont(font), mSize(size), mFace(face) {
  mText = Keep(text);
  try {
    Measure();
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the text kept above has to be
    // released here.
    Free();
    throw;
  }
}

TCColumnString::~TCColumnString() { Free(); }

// Short texts live inside the cell and spare an allocation. The length byte needs room too, so the
// longest text that fits has sizeof mShort - 1 characters. The result may therefore point into
// this object and must not outlive it.
unsigned char* TCColumnString::Keep(const unsigned char* text) {
  if (!text || text[0] >= sizeof mShort) return CopyText(text);
  mShort[0] = 0;
  ad::adnumstr_1093(mShort, text);
  return mShort;
}

void TCColumnString::Measure() {
  FontInfo f;
  GetTextFontInfo(&f);
  mLineHeight = short(f.ascent + f.descent);
  mDescent = f.descent;
}

// Line height and descent belong to the font, so they are measured again; Draw centres the text
// and finds its baseline with them.
void TCColumnString::SetFont(short font) {
  mFont = font;
  Measure();
}

// The metrics are the port's font's; the measuring port is the current one
// (every port measures alike here), its font restored afterwards.
void TCColumnString::GetTextFontInfo(FontInfo* info) {
  GrafPtr port;
  GetPort(&port);
  PortFont keep(port);
  UseFont(mFont, mSize, mFace);
  ::GetFontInfo(info);
}

void TCColumnString::SetText(const unsigned char* text) {
  // The old text goes before the new one is read, so the argument must not be this cell's own
  // text.
  Free();
  mText = Keep(text);
  // Zero means not measured: Draw takes the width the next time it has the cell's font set.
  mWidth = 0;
}

void TCColumnString::SetColumnData(long* data) { SetText(reinterpret_cast<const unsigned char*>(data)); }

void TCColumnString::Draw(GrafPtr port, const Rect& rowRect, short, short& position, unsigned char truncate) {
  const short x = position;
  const int h = rowRect.bottom - rowRect.top;
  // Centres the line in the row. With a row 20 high, a line of 12 and a descent of 3, pad is 4 and
  // the baseline lies 7 above the row's bottom. A row no taller than the line gets no padding.
  const int pad = h > mLineHeight ? (h - mLineHeight) / 2 : 0;
  if (mText) {
    PortFont keep(port);
    UseFont(mFont, mSize, mFace);
    // Measured on the first draw and kept, since StringWidth needs the cell's font in the port,
    // which UseFont has just set.
    if (mWidth == 0) mWidth = StringWidth(mText);
    const bool disabled = mRow && !mRow->Enabled();
    if (Selected() && !disabled) {
      // The bar is 4 wider than the text, which starts at x + 2, so 2 pixels show on either side.
      Rect hi{int16_t(rowRect.top + pad - 1), x, int16_t(rowRect.bottom - pad + 1), int16_t(x + mWidth + 4)};
      // Here pad is 0 and the bar would reach one pixel beyond the row at top and bottom, into its
      // neighbours, so it is held to the row.
      if (h <= mLineHeight) hi.top = rowRect.top, hi.bottom = rowRect.bottom;
      RGBColor fore, hilite;
      GetForeColor(&fore);
      LMGetHiliteRGB(&hilite);
      RGBForeColor(&hilite);
      Pattern black;
      // A black pattern paints solid in the foreground colour, which is why the highlight colour
      // was set as foreground and the old one is put back next.
      FillRect(&hi, GetQDGlobalsBlack(&black));
      RGBForeColor(&fore);
    }
    const bool struck = mFace & kFaceStrikeOut;
    RGBColor fore;
    if (struck) {
      GetForeColor(&fore);
      // Set before the text is drawn, so a struck-out cell has its letters in red as well as the
      // line through them.
      RGBForeColor(&myRedColor);
    }
    const short baseline = short(rowRect.bottom - pad - mDescent);
    MoveTo(short(x + 2), baseline);
    int w = mWidth;
    // The shortening is done on a copy, so mText and mWidth keep the full text and a wider column
    // shows it whole again. A Pascal string has at most 255 characters, so 256 bytes hold it with
    // its length byte.
    if (truncate && x + mWidth > rowRect.right) {
      unsigned char copy[256];
      std::memcpy(copy, mText, size_t(mText[0]) + 1);
      dotdotdot2(copy, short(rowRect.right - x));
      DrawString(copy);
      w = StringWidth(copy);
    } else {
      DrawString(mText);
    }
    if (struck) {
      // The line follows the text as drawn, so w is the shortened width where dots were added. At
      // size 12 it runs from 5 above the baseline to 4 above it, a slight slope.
      MoveTo(short(x + 1), short(baseline - mSize / 3 - 1));
      LineTo(short(x + 2 + w), short(baseline - mSize / 3));
      RGBForeColor(&fore);
    }
  }
  position = short(x + mWidth + 2);
}

uint8_t TCColumnString::GetDrawPos(GrafPtr port, short& start, short& end) {
  start = 0;
  // A cell without text still takes the 2 pixels by which Draw moves on.
  if (!mText) return end = 2, 0;
  PortFont keep(port);
  UseFont(mFont, mSize, mFace);
  end = short(StringWidth(mText) + 2);
  return 1;
}

// Font, metrics and width come from the model, but its text does not. SetText gives the copy its
// own and clears the borrowed width.
TCColumnString::TCColumnString(const TCColumnString& model, TCRow* row)
    : TCColumn(row, model.mID, model.mColumnNumber, model.mAttribute, model.mWidth, model.mOffset,
               int8_t(model.mOffsetBase)),
      mFont(model.mFont),
      mSize(model.mSize),
      mFace(model.mFace),
      mLineHeight(model.mLineHeight),
      mDescent(model.mDescent) {}

// The copy takes the model's measure rather than measuring the same font
// again: rows are made by the thousand.
TCColumn* TCColumnString::Multiply(TCRow* row) { return new TCColumnString(*this, row); }

// Shortens text in place to fit maxWidth, dropping whole words and adding three dots. The buffer
// needs spare room, because the result can be longer than the input: "a b" has 3 characters and
// may become "a..." with 4.
void dotdotdot2(unsigned char* text, short maxWidth) {
  unsigned char work[256];
  std::memcpy(work, text, size_t(text[0]) + 1);
  const uint8_t* space = ad::adnumstr_4003(work, ' ');
  if (!space) {
    // Without a space there is no word to drop, so the text goes to addialog_472 as it came. The
    // same holds further down, because the cutting is done in work and text is still whole.
    ad::addialog_472(text, maxWidth);
    return;
  }
  static const unsigned char kEllipsis[] = {3, '.', '.', '.'};
  const short e = StringWidth(kEllipsis);
  for (;;) {
    // The new length is the number of characters ahead of the space. In "one two" the space is at
    // index 4, so the length becomes 3 and "one" is left. Each round removes at least that space,
    // so the loop ends.
    work[0] = uint8_t(space - work - 1);  // cut before the space
    while (work[0] > 0 && work[work[0]] == ' ') --work[0];
    if (StringWidth(work) + e <= maxWidth) {
      ad::adnumstr_1095(work, kEllipsis);
      ad::adnumstr_1093(text, work);
      return;
    }
    space = ad::adnumstr_4003(work, ' ');
    if (!space) {
      ad::addialog_472(text, maxWidth);
      return;
    }
  }
}

// ---- Popup.
TCColumnPopup::TCColumnPopup(TCRow* row, long id, signed char column, unsigned long attribute, short width,
                             short offset, signed char offsetBase, short font, short size, short face,
                             const unsigned char* text, long value, short left, short top)
    : TCColumnString(row, id, column, attribute, width, offset, offsetBase, font, size, face, text),
      mPopupValue(int32_t(value)),
      mPopupLeft(left),
      mPopupTop(top) {}

// A selected popup cell returns with position unchanged, so a cell that flows after it in the same
// column starts at the same x.
void TCColumnPopup::Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char truncate) {
  // The dialog shows its popup control in a selected cell's place.
  if (Selected()) return;
  TCColumnString::Draw(port, rowRect, rowHeight, position, truncate);
}

TCColumn* TCColumnPopup::Multiply(TCRow* row) {
  auto* c = new TCColumnPopup(row, mID, mColumnNumber, mAttribute, mWidth, mOffset, int8_t(mOffsetBase), mFont, mSize,
                              mFace, nullptr, mPopupValue, mPopupLeft, mPopupTop);
  // The constructor has just measured the font; the model's figures replace that measure. The text
  // was passed as null, as a copied text cell also starts without the model's.
  c->mLineHeight = mLineHeight;
  c->mDescent = mDescent;
  return c;
}

void TCColumnPopup::LoadControls(long item) {
  // Starts as an empty rect, so the popup's place is 0,0 if the call below leaves it alone.
  Rect r{};
  ad::adfdcore_2133(int32_t(item), &r);
  mPopupLeft = r.left;
  mPopupTop = r.top;
}

// ---- Blank.
TCColumnWhiteSpace::TCColumnWhiteSpace(TCRow* row, long id, signed char column, unsigned long attribute, short width,
                                       short offset, signed char offsetBase, long blankWidth)
    : TCColumn(row, id, column, attribute, width, offset, offsetBase), mBlankWidth(int32_t(blankWidth)) {}

void TCColumnWhiteSpace::Draw(GrafPtr, const Rect&, short, short& position, unsigned char) {
  // The blank's extent is mBlankWidth. InsertColumn gives these cells an mWidth of 0, with which
  // HitTest can't succeed, so clicks pass through to no cell.
  position = short(position + mBlankWidth);
}

uint8_t TCColumnWhiteSpace::GetDrawPos(GrafPtr, short& start, short& end) {
  start = 0, end = short(mBlankWidth);
  return 1;
}

TCColumn* TCColumnWhiteSpace::Multiply(TCRow* row) {
  return new TCColumnWhiteSpace(row, mID, mColumnNumber, mAttribute, mWidth, mOffset, int8_t(mOffsetBase),
                                mBlankWidth);
}

// ---- Tree.
TCColumnTree::TCColumnTree(TCRow* row, long id, signed char column, unsigned long attribute, short width, short offset,
                           signed char offsetBase, TCColumnTree* parent, TCColumnTree* child, TCColumnTree* next,
                           TCColumnTree* prev)
    : TCColumn(row, id, column, attribute, width, offset, offsetBase),
      mParent(parent),
      mChild(child),
      mNext(next),
      mPrev(prev) {}

// Walks the sibling chain from the first child, so the cost grows with the number of children.
// Returns null for a childless cell.
TCColumnTree* TCColumnTree::GetLastChild() const {
  TCColumnTree* c = mChild;
  while (c && c->mNext) c = c->mNext;
  return c;
}

namespace {
// The virtual root counts as no parent at all, so the rows directly beneath it are drawn at depth
// 0.
bool IsRootOrNone(const TCColumnTree* c) { return !c || c->IsVirtualRoot(); }
}  // namespace

void TCColumnTree::Draw(GrafPtr port, const Rect& rowRect, short rowHeight, short& position, unsigned char) {
  const short x = position;
  // The pen is saved because it turns grey here, and the cells drawn after this one share the
  // port.
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  Pattern grey;
  PenPat(GetQDGlobalsGray(&grey));
  const short fullH = short(rowRect.bottom - rowRect.top);
  int depth = 0;
  for (const TCColumnTree* a = mParent; !IsRootOrNone(a); a = a->mParent) ++depth;
  int k = 1;
  // One vertical line for each ancestor that has a sibling further down, since that branch passes
  // through this row. With x at 0 and depth 2, the parent's line is at 25 and the grandparent's at
  // 7, each under the middle of that ancestor's own button.
  for (const TCColumnTree* a = mParent; k <= depth; a = a->mParent, ++k)
    if (a->mNext) CFDTreeCtrl::MyDrawLine(port, short(x + 18 * (depth - k) + 7), rowRect.top, 1, fullH);
  const short b = short(x + 18 * depth + 3);
  const short mid = short(b + 4);
  // Rounds down for negative values too, so a row lower than the button's 9 pixels still has it
  // centred the same way.
  auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  const bool property = mRow && mRow->IsPropertyRow();
  if (mAttribute & kTreeHasButton) {
    const short above = short(floorHalf(rowHeight - 9));
    Rect btn{short(rowRect.top + above), b, 0, short(b + 9)};
    btn.bottom = short(btn.top + 9);
    const ModelRow* model = mRow ? mRow->GetModelRow() : nullptr;
    // A model row has no model to point to, so when that link is null the row itself is tried.
    if (!model) model = dynamic_cast<const ModelRow*>(mRow);
    const CFDTreeCtrl* control = model ? model->GetControl() : nullptr;
    CIcon** icon = control ? (mAttribute & kTreeExpanded ? control->mExpandIcon : control->mCollapseIcon) : nullptr;
    CFDTreeCtrl::MyDrawCIcon(port, icon, &btn);
    mButtonX = b;
    if (!IsRootOrNone(mParent)) CFDTreeCtrl::MyDrawLine(port, mid, rowRect.top, 1, above);
    // In a row 16 high, above is 3: the button covers 3 to 12 and this line the last 4 pixels, so
    // it meets the next row without a gap.
    if (mNext) CFDTreeCtrl::MyDrawLine(port, mid, btn.bottom, 1, short(above + 1));
    CFDTreeCtrl::MyDrawLine(port, btn.right, short(btn.top + 4), 9, 1);
  } else if (property) {
    const TCColumnTree* owner = mParent;
    // Property rows stand between their owner and its children, so a line is carried through them
    // at the children's depth to keep the branch joined. They get no branch stub of their own.
    if (owner && (owner->mAttribute & kTreeExpanded)) {
      const bool line = owner->mParent ? (owner->mNext || owner->mChild) : owner->mChild != nullptr;
      if (line) CFDTreeCtrl::MyDrawLine(port, mid, rowRect.top, 1, fullH);
    }
  } else {
    // The branch meets the row's middle. The last sibling's line stops there, the first top-level
    // row's begins there, and other rows have it at full height. In a row of 16, m is 7 and the
    // lower part is 9, which reaches the bottom.
    const short m = short(rowHeight / 2 - 1);
    const bool alone = !mNext && !mPrev && IsRootOrNone(mParent);
    if (!alone) {
      if (!mNext)
        CFDTreeCtrl::MyDrawLine(port, mid, rowRect.top, 1, m);
      else if (IsRootOrNone(mParent) && !mPrev)
        CFDTreeCtrl::MyDrawLine(port, mid, short(rowRect.top + m), 1, short(m + 2));
      else
        CFDTreeCtrl::MyDrawLine(port, mid, rowRect.top, 1, rowHeight);
    }
    // Starts at b + 4 and is 14 long, so it ends at b + 18, exactly where the next cell begins.
    CFDTreeCtrl::MyDrawLine(port, mid, short(rowRect.top + m), 14, 1);
  }
  SetPenState(&pen);
  position = short(b + 18);
}

uint8_t TCColumnTree::GetDrawPos(GrafPtr, short& start, short& end) {
  int a = 0;
  for (const TCColumnTree* p = mParent; p; p = p->mParent) ++a;
  // A level takes 18 pixels and the cell itself 18 more after a margin of 3: with two parents it
  // spans 39 to 57.
  start = short(18 * a + 3);
  end = short(18 * a + 21);
  return 1;
}

// The copy points at the same relatives as the original, but none of them is made to point back at
// it.
TCColumn* TCColumnTree::Multiply(TCRow* row) {
  auto* c = new TCColumnTree(row, mID, mColumnNumber, mAttribute, mWidth, mOffset, int8_t(mOffsetBase), mParent,
                             mChild, mNext, mPrev);
  return c;
}

// ---- TCRow.
TCRow::TCRow(unsigned long attribute, long id, long rowNumber, TCColumnTree* treeCell, Rect* rect, long aux,
             ModelRow* model)
    : ArrayOfPtrsTo<TCColumn>(1),
      mAttribute(uint32_t(attribute)),
      mID(int32_t(id)),
      mRowNumber(int32_t(rowNumber)),
      mTreeCell(treeCell),
      mDrawRect(rect ? *rect : Rect{0, 0, 0, 0}),
      mModelRow(model),
      mAuxData(aux) {}

TCRow::~TCRow() {
  // While cells are pending, the row alone holds the tree cell. Once MakeCells has put it in the
  // array it must not be deleted here as well.
  if (mCellsPending) delete mTreeCell;  // not in the array yet
  delete mProperties;
}

namespace {
TCRow* RowOf(const TCColumnTree* c) { return c ? c->mRow : nullptr; }
}  // namespace

// Rows keep no links to each other. Relatives are found through the tree cell's links and the mRow
// of the cell reached, so a row without a tree cell has none.
TCRow* TCRow::GetParentRow() const { return mTreeCell ? RowOf(mTreeCell->mParent) : nullptr; }
TCRow* TCRow::GetChildRow() const { return mTreeCell ? RowOf(mTreeCell->mChild) : nullptr; }
TCRow* TCRow::GetNextSiblingRow() const { return mTreeCell ? RowOf(mTreeCell->mNext) : nullptr; }
TCRow* TCRow::GetPrevSiblingRow() const { return mTreeCell ? RowOf(mTreeCell->mPrev) : nullptr; }
bool TCRow::IsRowExpanding() const {
  return mTreeCell && (mTreeCell->mAttribute & (kTreeHasButton | kTreeExpanded)) == (kTreeHasButton | kTreeExpanded);
}

void TCRow::SetColumnData(long index, long* data) {
  if (TCColumn* c = GetColumn(index)) c->SetColumnData(data);
  // Marks the row's measure as out of date; GetDrawPos clears the mark when it has measured again.
  mAttribute |= kRowChanged;
}

// Turns a position into an array index and column number: -2 means the front, -1 a new column at
// the end, and a cell's index the front of that cell's column. With columns 0, 0, 1, 1, position 3
// gives column 1 and index 2, while -1 gives column 2 and index 4. An empty row gives 0 and 0
// whatever is asked.
void TCRow::ResolveInsertPos(long position, long& index, signed char& columnNumber) {
  const int32_t n = CountArrayItems();
  if (n == 0 || position == -2) {
    index = 0, columnNumber = 0;
    return;
  }
  if (position == -1) {
    index = n;
    columnNumber = int8_t(GetAt(n - 1)->mColumnNumber + 1);
    return;
  }
  TCColumn* c = GetAt(int32_t(position));
  if (!c) {  // not a cell: a new column at the end
    // Goes just one level deep, because the row isn't empty at this point and -1 is answered
    // above.
    ResolveInsertPos(-1, index, columnNumber);
    return;
  }
  columnNumber = c->mColumnNumber;
  long i = position;
  while (i > 0 && GetAt(int32_t(i - 1))->mColumnNumber == columnNumber) --i;
  index = i;
}

uint8_t TCRow::Place(TCColumn* cell, long& index) {
  if (!cell) return 0;
  int32_t at = int32_t(index);
  AddArrayItem(cell, at, 1);
  index = at;
  return 1;
}

// Makes a cell at the front of an existing column or in a new one. The type decides what the
// picture argument really is: for kCellIcon it carries an icon handle and is cast back. Another
// type returns 0 and leaves index alone.
uint8_t TCRow::InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                            long& index, Picture** picture) {
  if (type != kCellBitmap && type != kCellIcon) return 0;
  signed char column = 0;
  ResolveInsertPos(position, index, column);
  TCColumn* c = type == kCellBitmap
                    ? static_cast<TCColumn*>(new TCColumnBitmap(nullptr, index, column, attribute, 0, offset,
                                                                int8_t(offsetBase), picture))
                    : new TCColumnIcon(nullptr, index, column, attribute, 0, offset, int8_t(offsetBase),
                                       reinterpret_cast<CIcon**>(picture));
  return Place(c, index);
}

uint8_t TCRow::InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                            long& index, long blankWidth) {
  if (type != kCellWhiteSpace) return 0;
  signed char column = 0;
  ResolveInsertPos(position, index, column);
  return Place(new TCColumnWhiteSpace(nullptr, index, column, attribute, 0, offset, int8_t(offsetBase), blankWidth),
               index);
}

uint8_t TCRow::InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                            long& index, short font, short size, short face, const unsigned char* text,
                            long popupValue, Picture**) {
  if (type != kCellString && type != kCellPopup) return 0;
  signed char column = 0;
  ResolveInsertPos(position, index, column);
  TCColumn* c = type == kCellString
                    ? new TCColumnString(nullptr, index, column, attribute, 0, offset, int8_t(offsetBase), font, size,
                                         face, text)
                    : new TCColumnPopup(nullptr, index, column, attribute, 0, offset, int8_t(offsetBase), font, size,
                                        face, text, popupValue, 0, 0);
  return Place(c, index);
}

uint8_t TCRow::InsertColumn(long position, unsigned char type, unsigned long attribute, short offset, long offsetBase,
                            long& index, TCColumnTree* parent, TCColumnTree* child, TCColumnTree* next,
                            TCColumnTree* prev) {
  if (type != kCellTree) return 0;
  signed char column = 0;
  ResolveInsertPos(position, index, column);
  auto* c = new TCColumnTree(nullptr, index, column, attribute, 0, offset, int8_t(offsetBase), parent, child, next, prev);
  // The row keeps a direct pointer to its tree cell, because links, depth and expansion are read
  // through it without searching the array.
  mTreeCell = c;
  return Place(c, index);
}

// Puts the cell right after the one at position, so position 2 gives index 3, whereas InsertColumn
// goes to the column's front. The cell must not be null. Its ID is set last, once the index is
// settled; until then it carries kNoCell.
uint8_t TCRow::PlaceItem(long position, TCColumn* cell, long& index) {
  index = position + 1;
  int32_t at = int32_t(index);
  AddArrayItem(cell, at, 1);
  index = at;
  cell->mID = at;
  return 1;
}

uint8_t TCRow::InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset,
                                long offsetBase, long& index, Picture** picture) {
  // The position has to name an existing cell. The new one takes over its column number, which is
  // what makes Draw let it flow on directly behind.
  TCColumn* at = GetColumn(position);
  if (!at || (type != kCellBitmap && type != kCellIcon)) return 0;
  TCColumn* c = type == kCellBitmap
                    ? static_cast<TCColumn*>(new TCColumnBitmap(nullptr, kNoCell, at->mColumnNumber, attribute, 0,
                                                                offset, int8_t(offsetBase), picture))
                    : new TCColumnIcon(nullptr, kNoCell, at->mColumnNumber, attribute, 0, offset, int8_t(offsetBase),
                                       reinterpret_cast<CIcon**>(picture));
  return PlaceItem(position, c, index);
}

uint8_t TCRow::InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset,
                                long offsetBase, long& index, long blankWidth) {
  TCColumn* at = GetColumn(position);
  if (!at || type != kCellWhiteSpace) return 0;
  return PlaceItem(position,
                   new TCColumnWhiteSpace(nullptr, kNoCell, at->mColumnNumber, attribute, 0, offset,
                                          int8_t(offsetBase), blankWidth),
                   index);
}

uint8_t TCRow::InsertColumnItem(long position, unsigned char type, unsigned long attribute, short offset,
                                long offsetBase, long& index, short font, short size, short face,
                                const unsigned char* text, long popupValue, Picture**) {
  TCColumn* at = GetColumn(position);
  if (!at || (type != kCellString && type != kCellPopup)) return 0;
  TCColumn* c = type == kCellString
                    ? new TCColumnString(nullptr, kNoCell, at->mColumnNumber, attribute, 0, offset,
                                         int8_t(offsetBase), font, size, face, text)
                    : new TCColumnPopup(nullptr, kNoCell, at->mColumnNumber, attribute, 0, offset, int8_t(offsetBase),
                                        font, size, face, text, popupValue, 0, 0);
  return PlaceItem(position, c, index);
}

// Property rows are made on demand, also for const callers, hence the cast. A row without a model
// or control simply gets none.
void TCRow::MakePendingProperties() const {
  if (CFDTreeCtrl* control = mModelRow ? mModelRow->GetControl() : nullptr)
    control->MakePropertyRows(const_cast<TCRow*>(this));
}

void TCRow::AddProperty(TCRow* row) {
  // Created with the first property, so the many rows without any carry just a null pointer.
  if (!mProperties) mProperties = new ArrayOfPtrsTo<TCRow>(1);
  mProperties->AddArrayItem(row);
}

TCRow* TCRow::GetPropertyRowOwner() const {
  return IsPropertyRow() && mTreeCell ? RowOf(mTreeCell->mParent) : nullptr;
}

// Property rows are numbered between a row and its first child: row 5 with 3 showing has its child
// at 9, or at 6 when they are hidden. A property row has no children and gives -1.
long TCRow::GetChildRowNum() {
  if (IsPropertyRow()) return -1;
  long n = mRowNumber + 1;
  if (mProperties && IsPropertyShowing()) n += mProperties->CountArrayItems();
  return n;
}

TCRow* TCRow::Multiply() {
  // The copy starts with row number -1, which GetDrawPos takes as not placed. The cast yields null
  // unless this row is a ModelRow, so a copy of an ordinary row has no model.
  auto* row = new TCRow(0, -1, -1, nullptr, nullptr, 0, dynamic_cast<ModelRow*>(this));
  try {
    row->Reserve(CountArrayItems());
    for (int32_t i = 0; i < CountArrayItems(); ++i) {
      TCColumn* c = GetAt(i)->Multiply(row);
      if (!c) continue;
      row->AddArrayItem(c);
      // Must point to the copy's own tree cell, or the new row would answer with the original's
      // relatives and expansion.
      if (c->GetType() == kCellTree) row->mTreeCell = static_cast<TCColumnTree*>(c);
    }
  } catch (...) {
    delete row;
    throw;
  }
  return row;
}

// Makes a row with just its tree cell, which is enough to link it into the tree; the other cells
// wait for MakeCells. Call it on a ModelRow, because MakeCells and MeasureBare use mModelRow
// without testing it. A row that has no tree cell is copied in full instead.
TCRow* TCRow::MultiplyBare() {
  TCColumn* model = nullptr;
  for (int32_t i = 0; i < CountArrayItems() && !model; ++i)
    if (GetAt(i)->GetType() == kCellTree) model = GetAt(i);
  if (!model) return Multiply();
  auto* row = new TCRow(0, -1, -1, nullptr, nullptr, 0, dynamic_cast<ModelRow*>(this));
  try {
    row->mTreeCell = static_cast<TCColumnTree*>(model->Multiply(row));
  } catch (...) {
    delete row;
    throw;
  }
  // Set once the tree cell exists, since the destructor uses this flag to decide whether to delete
  // that cell itself.
  row->mCellsPending = true;
  return row;
}

// The cells as Multiply makes them, around the tree cell the row has had
// from the start (the tree's links are in it); then the control fills them.
// Filling is not a change the row's measure has to see.
void TCRow::MakeCells() const {
  auto* self = const_cast<TCRow*>(this);
  ArrayOfPtrsTo<TCColumn>& cells = *self;
  self->mCellsPending = false;
  try {
    // The qualified names go straight to the base array's methods, past anything the row classes
    // declare under the same names.
    const int32_t n = mModelRow->ArrayOfPtrsTo<TCColumn>::CountArrayItems();
    cells.Reserve(n);
    for (int32_t i = 0; i < n; ++i) {
      TCColumn* m = mModelRow->ArrayOfPtrsTo<TCColumn>::GetAt(i);
      TCColumn* c = m->GetType() == kCellTree ? mTreeCell : m->Multiply(self);
      if (c) cells.AddArrayItem(c);
    }
  } catch (...) {
    // Undoes a partial fill. Disposal is switched off so that Clear spares the tree cell, whose
    // relatives may still point to it; the other new cells are deleted by hand. With the flag set
    // again, a later call can start afresh.
    cells.SetDisposeItems(0);
    for (int32_t i = 0; i < cells.ArrayOfPtrsTo<TCColumn>::CountArrayItems(); ++i)
      if (TCColumn* c = cells.ArrayOfPtrsTo<TCColumn>::GetAt(i); c != mTreeCell) delete c;
    cells.Clear();
    cells.SetDisposeItems(1);
    self->mCellsPending = true;
    throw;
  }
  // Filling goes through setters that can raise kRowChanged, so the earlier state is noted here
  // and put back afterwards. A change that was already waiting stays marked.
  const uint32_t changed = mAttribute & kRowChanged;
  if (CFDTreeCtrl* control = mModelRow->GetControl()) control->FillCells(self);
  self->mAttribute = (mAttribute & ~uint32_t(kRowChanged)) | changed;
}

// What the cells before the split bar measure, from a full row filled as
// this one would be, without making this row's cells. When every such cell
// counts from the row's start their widths add up, so the part besides the
// tree cell (which depends on the row's depth) is kept.
void TCRow::MeasureBare(GrafPtr port, short& start, short& end) {
  const bool split = mModelRow->GetSplitBar();
  bool additive = true;
  short offsets = 0;
  for (int32_t i = 0; i < mModelRow->CountArrayItems(); ++i) {
    const TCColumn* c = mModelRow->GetAt(i);
    if (split && c->mOffsetBase == kBaseSplitBar) break;
    // A cell that counts from another cell's place breaks the simple sum, so nothing can be kept
    // and the row is measured through a full copy each time.
    if (c->mOffsetBase != kBaseRowStart) additive = false;
    offsets = short(offsets + c->mOffset);
  }
  short s = 0, tree = 0;
  mTreeCell->GetDrawPos(port, s, tree);
  if (additive && mBareExtent >= 0) {
    start = offsets;
    // If the tree cell ended at 57 and the whole row at 177, 120 was kept. Should the row move up
    // a level, its tree cell ends at 39 and the row at 159, with no cell made or filled.
    end = short(tree + mBareExtent);
    return;
  }
  TCRow* full = mModelRow->Multiply();
  full->mAuxData = mAuxData;
  full->mAttribute = mAttribute & kRowProperty;
  // Without a row number GetDrawPos would return an extent of zero. The parent set next gives the
  // copy's tree cell this row's depth.
  full->mRowNumber = mRowNumber;
  if (TCColumnTree* t = full->GetTreeColumn()) t->SetParent(mTreeCell->GetParent());
  if (CFDTreeCtrl* control = mModelRow->GetControl()) control->FillCells(full);
  full->GetDrawPos(port, start, end);
  delete full;
  // A negative mBareExtent means not known, so a negative difference is not stored.
  if (additive && short(end - tree) >= 0) mBareExtent = short(end - tree);
}

void TCRow::Draw(GrafPtr port, short rowHeight, const Rect& rowRect, short scroll, unsigned char truncate) {
  mDrawRect = rowRect;
  const short start = short(rowRect.left - scroll);
  SplitBar* bar = mModelRow ? mModelRow->GetSplitBar() : nullptr;
  RgnHandle kept = nullptr, clip = nullptr, cut = nullptr;
  Rect split{};
  if (bar) {
    split = bar->GetControlRect();
    kept = NewRgn(), clip = NewRgn(), cut = NewRgn();
    GetClip(kept);
    // Cells left of the bar are clipped just before it. The region is cut from the clip found on
    // entry, so what the caller had excluded stays excluded.
    const Rect right{rowRect.top, short(split.left - 1), rowRect.bottom, rowRect.right};
    RectRgn(cut, &right);
    DiffRgn(kept, cut, clip);
    SetClip(clip);
  }
  short running = start;
  int prev = 0;
  for (int32_t i = 0; i < CountArrayItems(); ++i) {
    TCColumn* c = GetAt(i);
    if (bar && c->mOffsetBase == kBaseSplitBar) {
      // Counted from the bar without the scroll, so these cells stay put while the left part
      // moves. They have to come last in the array: the clip now shuts out the left side until the
      // end, and GetDrawPos stops at the first of them.
      running = short(split.right + c->mOffset);
      const Rect left{rowRect.top, rowRect.left, rowRect.bottom, short(split.right + 1)};
      RectRgn(cut, &left);
      DiffRgn(kept, cut, clip);
      SetClip(clip);
      truncate = 1;
    } else if (c->mColumnNumber == prev) {
      // flows after the previous cell
    } else if (c->mOffsetBase == kBaseRowStart) {
      running = short(start + c->mOffset);
    } else {
      running = short(start + c->mOffset);
      // The base cell should stand earlier in the array, as its position is then the one set in
      // this pass and not in the last draw.
      if (TCColumn* base = GetColumn(c->mOffsetBase)) running = short(running + base->GetPosX());
    }
    // Stored before drawing, because Draw takes running by reference and moves it to the cell's
    // end.
    c->SetPosX(running);
    c->Draw(port, mDrawRect, rowHeight, running, truncate);
    prev = c->mColumnNumber;
  }
  if (bar) {
    SetClip(kept);
    DisposeRgn(kept), DisposeRgn(clip), DisposeRgn(cut);
  }
}

// Measures the part of the row left of the split bar, then widens it to cover the property rows if
// they are showing. Three cells counted from the row's start with ends of 57, 60 and 20 and no
// offsets give 0 to 137. A row with number -1 isn't placed and returns 0.
uint8_t TCRow::GetDrawPos(GrafPtr port, short& start, short& end) {
  start = end = 0;
  if (mRowNumber == -1) return 0;
  const bool split = mModelRow && mModelRow->GetSplitBar();
  // A row whose cells are still pending is measured without making them, and the loop below is
  // skipped.
  if (mCellsPending) MeasureBare(port, start, end);
  for (int32_t i = 0; !mCellsPending && i < CountArrayItems(); ++i) {
    TCColumn* c = GetAt(i);
    if (split && c->mOffsetBase == kBaseSplitBar) break;
    if (c->mOffsetBase == kBaseRowStart) {
      start = short(start + c->mOffset);
    } else {
      end = short(start + c->mOffset);
      if (TCColumn* base = GetColumn(c->mOffsetBase)) end = short(end + base->GetPosX());
    }
    short s = 0, e = 0;
    c->GetDrawPos(port, s, e);
    end = short(end + e);
  }
  if (mProperties && IsPropertyShowing()) {
    short most = 0, least = 0;
    for (int32_t i = 0; i < mProperties->CountArrayItems(); ++i) {
      short s = 0, e = 0;
      mProperties->GetAt(i)->GetDrawPos(port, s, e);
      most = std::max(most, e);
      least = std::min(least, s);
    }
    end = std::max(end, most);
    // The value least begins at 0 and can just fall, so with properties showing the start is at
    // most 0.
    start = std::min(start, least);
  }
  // The measure is now current, so the mark left by SetColumnData goes.
  mAttribute &= ~uint32_t(kRowChanged);
  return 1;
}

// Returns the ID of the first cell in array order that contains x, or kNoCell if there is none, as
// in an empty row. Cells are tested by width, so the margins drawn between them belong to no cell
// unless a cell's width reaches over them.
long TCRow::ColumnHitTest(short x, unsigned long& info) {
  for (int32_t i = 0; i < CountArrayItems(); ++i)
    if (GetAt(i)->HitTest(x, info)) return GetAt(i)->mID;
  return kNoCell;
}

void TCRow::Declarations() {
  for (int32_t i = 0; i < CountArrayItems(); ++i) GetAt(i)->Declarations();
}
