#include "xmlweave/CFDTreeCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/WAPControl.h"

namespace {

constexpr uint32_t kRowKey = 0x40000000u, kSizeKey = 0x30000000u;
constexpr int32_t kLineWidth = 8192;

// A host call whose failure ends the operation with its code.
void Check(int32_t result) {
  if (result) throw int16_t(result);
}

bool Special(const TCRow* r) { return r == kRowRoot || r == kRowFirst || r == kRowLast; }

}  // namespace

CFDTreeCtrl::Bracket::Bracket(int32_t dialog) { ad::adfdcore_2084(dialog); }
CFDTreeCtrl::Bracket::~Bracket() { ad::adfdcore_2085(0); }

// ---- Drawing helpers.
void CFDTreeCtrl::MyDrawLine(GrafPtr, short x, short y, short w, short h) {
  MoveTo(x, y);
  Line(short(w - 1), short(h - 1));
}
void CFDTreeCtrl::MyDrawCIcon(GrafPtr, CIcon** icon, Rect* r) { PlotCIcon(r, icon); }
void CFDTreeCtrl::MyDrawPicture(GrafPtr, Picture** picture, Rect* r) { DrawPicture(picture, r); }
Rect CFDTreeCtrl::MyGetCIconRect(CIcon** icon, unsigned char mask) {
  return mask ? (**icon).iconMask.bounds : (**icon).iconPMap.bounds;
}
Rect CFDTreeCtrl::MyGetPictureRect(Picture** picture) { return (**picture).picFrame; }
// The icons and pictures here are the caller's handles already, not
// resources: there is nothing to detach.
CIcon** CFDTreeCtrl::MyGetCIcon(short id) { return GetCIcon(id); }
Picture** CFDTreeCtrl::MyGetPicture(short id) { return GetPicture(id); }
void CFDTreeCtrl::MyDisposeCIcon(CIcon** icon) { DisposeHandle(reinterpret_cast<Handle>(icon)); }
void CFDTreeCtrl::MyDisposePicture(Picture** picture) { DisposeHandle(reinterpret_cast<Handle>(picture)); }

// ---- Life.
CFDTreeCtrl::CFDTreeCtrl() : ArrayOfPtrsTo<TCRow>(1), mModelRow(new ModelRow(this)) {}

CFDTreeCtrl::~CFDTreeCtrl() {
  delete mModelRow;
  delete mSplitBar;
  delete mHScrollBar;
  if (mExpandIcon) MyDisposeCIcon(mExpandIcon);
  if (mCollapseIcon) MyDisposeCIcon(mCollapseIcon);
}

int32_t CFDTreeCtrl::ADIdle(adidlerec* record) {
  if (record && record->event && record->event->what == 6 && record->event->window == mDialogWindow)
    MakeShownRows();  // before the host draws the lines
  if (mFocus && record && record->event && record->event->what == 6 && record->event->window == mDialogWindow)
    DrawFocusFrame();
  return 0;
}

int16_t CFDTreeCtrl::ScrollBarHeight() const {
  return HScrollBar::Height(mStyle & kSmallScrollBar ? uint32_t(HScrollBar::kSmall) : 0u);
}

void CFDTreeCtrl::TVCreate(long procCode, long listItem, short rowHeight, long style, long textItem) {
  mProcCode = int32_t(procCode);
  mListItem = int32_t(listItem);
  mRowHeight = rowHeight;
  mStyle = uint32_t(style) | kAlways;
  mTextItem = int32_t(textItem);
  mFontSize = mStyle & kSmallFont ? 9 : 12;
}

void CFDTreeCtrl::DefaultCellRule(unsigned char type, unsigned long attribute, long index) {
  if ((type == kCellString || type == kCellPopup) && (attribute & kCellSelectable) && mDefaultCellID == kNoCell)
    mDefaultCellID = int32_t(index);
}

uint8_t CFDTreeCtrl::AppendNewColumn(unsigned char type, unsigned long attribute, short offset, long offsetBase,
                                     long& index, Picture** picture, short face, long popupValue, short blankWidth) {
  uint8_t ok = 0;
  switch (type) {
    case kCellBitmap:
    case kCellIcon:
      ok = mModelRow->InsertColumn(-1, type, attribute, offset, offsetBase, index, picture);
      break;
    case kCellString:
    case kCellPopup:
      ok = mModelRow->InsertColumn(-1, type, attribute, offset, offsetBase, index, mFont, mFontSize, face, nullptr,
                                   popupValue, picture);
      break;
    case kCellTree:
      ok = mModelRow->InsertColumn(-1, type, attribute, offset, offsetBase, index, nullptr, nullptr, nullptr, nullptr);
      break;
    case kCellWhiteSpace:
      ok = mModelRow->InsertColumn(-1, type, attribute, offset, offsetBase, index, long(blankWidth));
      break;
    default:
      return 0;
  }
  if (ok) DefaultCellRule(type, attribute, index);
  return ok;
}

uint8_t CFDTreeCtrl::AppendColumnItem(long after, unsigned char type, unsigned long attribute, short offset,
                                      long offsetBase, long& index, Picture** picture, short face, long popupValue,
                                      short blankWidth) {
  uint8_t ok = 0;
  switch (type) {
    case kCellBitmap:
    case kCellIcon:
      ok = mModelRow->InsertColumnItem(after, type, attribute, offset, offsetBase, index, picture);
      break;
    case kCellString:
    case kCellPopup:
      ok = mModelRow->InsertColumnItem(after, type, attribute, offset, offsetBase, index, mFont, mFontSize, face,
                                       nullptr, popupValue, picture);
      break;
    case kCellWhiteSpace:
      ok = mModelRow->InsertColumnItem(after, type, attribute, offset, offsetBase, index, long(blankWidth));
      break;
    default:
      return 0;
  }
  if (ok) DefaultCellRule(type, attribute, index);
  return ok;
}

// ---- Messages.
uint8_t CFDTreeCtrl::DoMessage(fdwapparamrec* rec) {
  MakeShownRows();  // the bars redraw the list
  if (mSplitBar) mSplitBar->DoMessage(*rec);
  if (mHScrollBar) mHScrollBar->DoMessage(*rec);
  switch (rec->message) {
    case int32_t(0x80000002u):
      Create();
      break;
    case 0:
      LoadControl();
      break;
    case 2:
      if (!mFocus && rec->value == 23 && rec->item == mListItem && (mStyle & kClickFocus)) {
        ADWord control = 0;
        ad::adfdcore_2139(mListItem, &control);
        ad::adfdcore_2123(control, 1, 0);
      }
      return UserAction(rec);
    case 3:
      if (rec->item == mListItem) {
        mFocus = false;
        EraseFocusFrame();
      }
      break;
    case 4:
      if (rec->item == mListItem) {
        mFocus = true;
        DrawFocusFrame();
      }
      break;
    case 8: {
      const Point p{int16_t(int32_t(uint64_t(rec->value) & 0xFFFFFFFFu)), int16_t(int32_t(uint64_t(rec->value) >> 32))};
      Point q = p;
      ad::adfdcore_2143(p, &q);
      unsigned long info = 0;
      HitTest(q, info);
      break;
    }
    case 12:
      if (mHScrollBar) {
        CalcHDrawPos();
        mHScrollBar->SetViewSize(mWidestRow);
        mHScrollBar->Update();
      }
      mRedrawPending = 1;
      break;
    case 0x08000005:
      if (mFocus) DrawFocusFrame();
      break;
    default:
      break;
  }
  return 0;
}

void CFDTreeCtrl::Create() {
  uint32_t listStyle = 0x50000306u;
  if (mStyle & kSmallScrollBar) listStyle |= 0x8;
  if (mStyle & kClickFocus) listStyle |= 0x08000000u;
  mProcCode = int32_t(WAPControl::GetTreeXMLID());
  ad::adfdctllst_2202(mListItem, listStyle, 0);
  ad::adfdcore_2133(mListItem, &mControlRect);
  if (mTextItem != -1) ad::adfdctltxt_2328(mTextItem, 1);
  if (mStyle & kHScrollBar) {
    Rect full;
    if (ad::adfddev_2405(mListItem, &full) == 0) {
      full.bottom = short(full.bottom - ScrollBarHeight());
      ad::adfdcore_2135(mListItem, &full, 0);
    }
    ad::adfdcore_2133(mListItem, &mControlRect);
  }
  if (mStyle & kSplitBar) {
    Rect full{};
    ad::adfddev_2405(mListItem, &full);
    mSplitBar = new SplitBar(full, uint8_t(mStyle & kSmallFont), this);
    fdwapparamrec r{};
    r.message = int32_t(0x80000002u);
    mSplitBar->DoMessage(r);
    mModelRow->SetSplitBar(mSplitBar);
  }
  if (mStyle & kHScrollBar) {
    long kind = mSplitBar ? 0 : long(HScrollBar::kShort);
    if (mStyle & kSmallScrollBar) kind |= HScrollBar::kSmall;
    if (mStyle & kClickFocus) kind |= HScrollBar::kTakesFocus;
    mHScrollBar = new HScrollBar(mControlRect, kind, mListItem, mSplitBar);
    fdwapparamrec r{};
    r.message = int32_t(0x80000002u);
    mHScrollBar->DoMessage(r);
  }
  mModelRow->Declarations();
}

void CFDTreeCtrl::LoadControl() {
  ad::adfdcore_2133(mListItem, &mControlRect);
  ad::adfdcore_2089(&mDialog);
  GetPort(&mDialogPort);
  ad::adfddev_2362(&mDialogWindow);
  ADWord control = 0;
  void* record = nullptr;
  if (ad::adfdcore_2139(mListItem, &control) == 0 && ad::adfddev_2389(control, 0, 0, &record) == 0 && record)
    std::memcpy(&mListHandle, static_cast<uint8_t*>(record) + 44, sizeof mListHandle);
  SetControlRect(&mControlRect);
  mExpandIcon = MyGetCIcon(20020);
  mCollapseIcon = MyGetCIcon(20021);
  mFont = ad::addialog_483();
  for (int32_t i = 0; i < mModelRow->CountArrayItems(); ++i) {
    TCColumn* c = mModelRow->GetAt(i);
    if (c->GetType() == kCellString) {
      static_cast<TCColumnString*>(c)->SetFont(mFont);
    }
    c->LoadControls(mListItem);
  }
}

void CFDTreeCtrl::ControlProc(xmlprocinforec* rec) {
  auto* line = static_cast<uint8_t*>(rec->line);
  if (rec->message == 1) {
    const int16_t size[2] = {mRowHeight, int16_t(kLineWidth)};
    std::memcpy(line + 12, size, sizeof size);
    rec->result = 1;
    return;
  }
  if (rec->message != 0) return;
  if (mRedrawPending) {
    // Cleared first: the list's redraw comes back here.
    mRedrawPending = 0;
    if (mHScrollBar) {
      CalcHDrawPos();
      mHScrollBar->SetViewSize(mWidestRow);
      MakeShownRows();
      ad::adfddev_2399(mListItem, 0);
    }
  }
  TCRow* row = nullptr;
  std::memcpy(&row, rec->data, sizeof row);
  if (!row) return;
  row->EnsureCells();  // drawn now: measured from its own cells
  if (mHScrollBar && (row->GetAttribute() & kRowChanged)) {
    short s = 0, e = 0;
    row->GetDrawPos(mDialogPort, s, e);
    mWidestRow = std::max<int32_t>(mWidestRow, e);
    mHScrollBar->SetViewSize(mWidestRow);
  }
  Rect r;
  std::memcpy(&r, line + 12, sizeof r);
  row->Draw(mDialogPort, mRowHeight, r, short(mHScrollBar ? mHScrollBar->GetValue() : 0), !mHScrollBar);
  rec->result = 1;
}

// ---- Lines and rows.
int32_t CFDTreeCtrl::LineCount() {
  int32_t n = 0;
  ad::adfdctllst_2211(mListItem, &n);
  return n;
}

ADWord CFDTreeCtrl::NewLineRecord(TCRow* row) {
  ADWord record = 0;
  Check(ad::adxmetalist_2444(&record));
  // The record holds the row's address: a pointer's size here.
  Check(ad::adxmetalist_2455(record, kRowKey, mProcCode, &row, int32_t(sizeof row), 3, 0));
  Check(ad::adxmetalist_2471(record, kSizeKey, 3, kLineWidth, mRowHeight));
  return record;
}

void CFDTreeCtrl::ShowLine(long line, TCRow* row) {
  Check(ad::adfdctllst_2218(mListItem, int32_t(line), NewLineRecord(row)));
  row->SetRowNumber(line);
}

TCRow* CFDTreeCtrl::ListedRow(long line) {
  Bracket b(mDialog);
  if (line == -1 || line >= LineCount()) return nullptr;
  ADWord record = 0;
  TCRow* row = nullptr;
  if (ad::adfdctllst_2219(mListItem, int32_t(line), &record)) return nullptr;
  if (ad::adxmetalist_2452(record, 0, 0, int32_t(sizeof row), &row)) return nullptr;
  return row;
}

TCRow* CFDTreeCtrl::GetRowData(long line) {
  TCRow* row = ListedRow(line);
  if (row || mTails.empty() || mDeferring || mFilling) return row;
  for (const Tail& t : mTails)
    if (line >= t.first && line < t.first + t.count) {
      TCRow* parent = t.parent;
      MakeTailRows(parent, line - t.first + 1);
      return ListedRow(line);
    }
  return nullptr;
}

// Lines left to their rows keep no number to change.
void CFDTreeCtrl::RenumberRows(long from, long to) {
  const int32_t n = LineCount();
  const long last = to == -1 ? n - 1 : std::min<long>(to, n - 1);
  for (long line = std::max(0L, from); line <= last; ++line)
    if (TCRow* row = ListedRow(line)) row->SetRowNumber(line);
}

CFDTreeCtrl::Tail* CFDTreeCtrl::TailOf(const TCRow* parent) {
  for (Tail& t : mTails)
    if (t.parent == parent) return &t;
  return nullptr;
}

void CFDTreeCtrl::MoveTails(long line, long by, const Tail* except) {
  for (Tail& t : mTails)
    if (&t != except && t.first >= line) t.first = int32_t(t.first + by);
}

void CFDTreeCtrl::DeferChildLines(TCRow* parent, long count) {
  if (!parent || count <= 0 || TailOf(parent)) return;
  Bracket bracket(mDialog);
  const int32_t first = LineCount();
  ad::adfdctllst_2208(mListItem, 0);
  // In one call: the host makes room for them all at once.
  if (const int32_t e = ad::adfdctllst_2213(mListItem, -3, int32_t(count))) {
    // Whatever lines it added before it failed go again.
    for (int32_t k = LineCount(); k-- > first;) ad::adfdctllst_2215(mListItem, k);
    ad::adfdctllst_2208(mListItem, 1);
    throw int16_t(e);
  }
  ad::adfdctllst_2208(mListItem, 1);
  TCColumnTree* last = parent->GetTreeColumn() ? parent->GetTreeColumn()->GetLastChild() : nullptr;
  mTails.push_back({parent, last ? last->mRow : nullptr, first, int32_t(count), -1});
  parent->AddAttribute(kRowTailPending);
}

uint8_t CFDTreeCtrl::MakeTailRows(TCRow* parent, long n) {
  if (!parent || !(parent->GetAttribute() & kRowTailPending)) return 0;
  Tail* t = TailOf(parent);
  if (!t) {
    parent->RemoveAttribute(kRowTailPending);
    return 0;
  }
  Bracket bracket(mDialog);
  TCRow* const outer = mFilling;
  mFilling = parent;
  long made = 0;
  try {
    made = mTailRowMaker ? mTailRowMaker(parent, t->last, n) : 0;
  } catch (...) {
    mFilling = outer;
    throw;
  }
  mFilling = outer;
  t = TailOf(parent);
  if (!t) return 1;
  if (n >= 0 && made >= n) {
    if (t->count > 0) return 1;
    // The lines are used up: children added since get lines of their own.
    MakeTailRows(parent, -1);
    return 1;
  }
  // The children ran out: the lines left over were those of children taken
  // away since.
  if (t->count > 0) {
    const int32_t first = t->first, count = t->count;
    ad::adfdctllst_2208(mListItem, 0);
    for (int32_t k = count; k-- > 0;) ad::adfdctllst_2215(mListItem, first + k);  // the last first: no lines move
    ad::adfdctllst_2208(mListItem, 1);
    t->count = 0;
    MoveTails(first, -count, t);
    RenumberRows(first, -1);
  }
  mTails.erase(mTails.begin() + (t - mTails.data()));
  parent->RemoveAttribute(kRowTailPending);
  return 1;
}

int32_t CFDTreeCtrl::MeasureRowOf(TCRow* parent, intptr_t aux) {
  TCRow* full = mModelRow->Multiply();
  full->SetAuxData(aux);
  if (TCColumnTree* t = full->GetTreeColumn()) t->SetParent(parent ? parent->GetTreeColumn() : nullptr);
  FillCells(full);
  short s = 0, e = 0;
  const bool drawn = full->GetDrawPos(mDialogPort, s, e);
  delete full;
  return drawn ? e : 0;
}

void CFDTreeCtrl::MakeTailRowsUnder(TCRow* row) {
  for (size_t i = mTails.size(); i-- > 0;) {
    if (i >= mTails.size()) continue;
    TCRow* p = mTails[i].parent;
    TCRow* a = p;
    while (a && a != row) a = a->GetParentRow();
    if (a) MakeTailRows(p, -1);
  }
}

void CFDTreeCtrl::MakeAllTailRows() {
  while (!mTails.empty()) {
    TCRow* parent = mTails.back().parent;
    MakeTailRows(parent, -1);
    if (!mTails.empty() && mTails.back().parent == parent) {  // no maker: the lines stay without rows
      parent->RemoveAttribute(kRowTailPending);
      mTails.pop_back();
    }
  }
}

void CFDTreeCtrl::DropTails(TCRow* row) {
  long from = -1;
  for (size_t i = mTails.size(); i-- > 0;) {
    TCRow* p = mTails[i].parent;
    while (p && p != row) p = p->GetParentRow();
    if (!p) continue;
    const Tail t = mTails[i];
    Bracket bracket(mDialog);
    for (int32_t k = t.count; k-- > 0;) ad::adfdctllst_2215(mListItem, t.first + k);
    t.parent->RemoveAttribute(kRowTailPending);
    mTails.erase(mTails.begin() + long(i));
    MoveTails(t.first, -t.count, nullptr);
    from = from == -1 ? t.first : std::min<long>(from, t.first);
  }
  if (from >= 0) RenumberRows(from, -1);
}

void CFDTreeCtrl::UpdateRemainRowIDs(long firstId) {
  for (int32_t i = int32_t(std::max(0L, firstId)); i < CountArrayItems(); ++i) GetAt(i)->SetID(i);
}

void CFDTreeCtrl::FindAncesterNextSibling(TCColumnTree* cell, long& line, long& index) {
  line = -3;
  index = CountArrayItems();
  for (TCColumnTree* c = cell; c && !c->IsVirtualRoot(); c = c->GetParent()) {
    TCColumnTree* p = c->GetParent();
    if (p && !p->IsVirtualRoot() && (!(p->mAttribute & kTreeExpanded) || p->mRow->GetRowNumber() == -1)) line = -1;
    if (TCColumnTree* next = c->GetNextChild()) {
      index = next->mRow->GetID();
      if (line != -1) line = next->mRow->GetRowNumber();
      return;
    }
  }
}

long CFDTreeCtrl::GetTopRow() {
  if (!mListHandle) return -1;
  int16_t top = 0;
  std::memcpy(&top, *mListHandle + 20, sizeof top);
  return top;
}

void CFDTreeCtrl::AddRowAt(TCRow* row, long index) {
  row->SetID(index);
  int32_t at = int32_t(index);
  AddArrayItem(row, at, 1);
  UpdateRemainRowIDs(at + 1);
}

TCRow* CFDTreeCtrl::InsertRow(unsigned long rowAttribute, TCRow* parent, TCRow* after, unsigned long treeAttribute,
                               uint8_t bare) {
  Bracket bracket(mDialog);
  if (!mTails.empty() && !mDeferring && !mFilling) {
    // A child goes among its siblings: those left to their lines are made
    // first (at the top level, all).
    if (!parent)
      MakeAllTailRows();
    else
      MakeTailRows(Special(parent) ? mRootRow : parent, -1);
  }
  TCRow* row = bare && mCellMaker ? mModelRow->MultiplyBare() : MakeRowColumns();
  row->SetAttribute(rowAttribute);
  TCColumnTree* cell = row->GetTreeColumn();
  if (cell) cell->AddAttribute(treeAttribute);
  long line = -1, index = 0;
  if (!mRootRow) {
    mRootRow = row;
    if (cell) cell->AddAttribute(kTreeHasButton);
    mCurrentRow = row;
    mCurrentCellID = mDefaultCellID;
    mCurrentCell = mDefaultCellID != kNoCell ? row->GetColumn(mDefaultCellID) : nullptr;
    if (mCurrentCell) mCurrentCell->SetSelected(1);
    if ((mStyle & kVirtualRoot) && cell) {
      cell->AddAttribute(kTreeExpanded);
      cell->SetVirtualRoot();
    }
    line = -2, index = 0;
  } else if (!parent) {
    TCColumnTree* rootCell = mRootRow->GetTreeColumn();
    if (after == kRowFirst) {
      if (cell && rootCell) {
        cell->SetNextChild(rootCell);
        rootCell->SetPrevChild(cell);
      }
      mRootRow = row;
      line = -2, index = 0;
    } else if (after && !Special(after) && cell && after->GetTreeColumn()) {
      // Where the new row goes is read before it is linked in.
      TCColumnTree* a = after->GetTreeColumn();
      FindAncesterNextSibling(a, line, index);
      cell->SetNextChild(a->GetNextChild());
      if (a->GetNextChild()) a->GetNextChild()->SetPrevChild(cell);
      a->SetNextChild(cell);
      cell->SetPrevChild(a);
    } else if (cell && rootCell) {
      // Last at the top level: after the root row's last child, or after the
      // root row itself when it has none.
      TCColumnTree* last = rootCell->GetLastChild();
      TCColumnTree* a = last ? last : rootCell;
      FindAncesterNextSibling(a, line, index);
      cell->SetNextChild(a->GetNextChild());
      if (a->GetNextChild()) a->GetNextChild()->SetPrevChild(cell);
      cell->SetPrevChild(a);
      a->SetNextChild(cell);
    } else {
      line = -3, index = CountArrayItems();
    }
  } else {
    if (Special(parent)) parent = mRootRow;
    TCColumnTree* pc = parent->GetTreeColumn();
    if (cell && pc) {
      cell->SetParent(pc);
      TCColumnTree* first = pc->GetChild();
      auto firstPlace = [&] {
        const bool shown = parent->GetRowNumber() != -1 && (pc->mAttribute & kTreeExpanded);
        line = shown ? parent->GetRowNumber() + 1 : pc->IsVirtualRoot() ? -2 : -1;
        index = parent->GetID() + 1;
      };
      if (!first) {
        pc->SetChild(cell);
        if (!(pc->mAttribute & kTreeHasButton)) {
          pc->AddAttribute(kTreeHasButton | kTreeExpanded);
          DrawRow(parent, 1);
        }
        firstPlace();
      } else if (after == kRowFirst || after == parent) {
        cell->SetNextChild(first);
        first->SetPrevChild(cell);
        pc->SetChild(cell);
        firstPlace();
      } else if (after && !Special(after) && after->GetTreeColumn() && after->GetTreeColumn()->GetNextChild()) {
        TCColumnTree* a = after->GetTreeColumn();
        TCColumnTree* next = a->GetNextChild();
        FindAncesterNextSibling(a, line, index);
        cell->SetNextChild(next);
        next->SetPrevChild(cell);
        a->SetNextChild(cell);
        cell->SetPrevChild(a);
      } else {
        // A last child given as the row before saves the walk along the
        // siblings (a long list is built that way, row after row).
        TCColumnTree* given = after && !Special(after) ? after->GetTreeColumn() : nullptr;
        TCColumnTree* last = given && given->GetParent() == pc ? given : pc->GetLastChild();
        last->SetNextChild(cell);
        cell->SetPrevChild(last);
        FindAncesterNextSibling(pc, line, index);
      }
    }
  }
  if (Tail* fill = mFilling && parent == mFilling ? TailOf(parent) : nullptr) {
    // A row for a line left to it; past those lines (children added since)
    // a line of its own there.
    const int32_t newLine = fill->first;
    const bool added = fill->count == 0;
    if (added) {
      int32_t made = 0;
      ad::adfdctllst_2208(mListItem, 0);
      const int32_t e = ad::adfdctllst_2212(mListItem, newLine, &made);
      ad::adfdctllst_2208(mListItem, 1);
      if (e) {
        Unlink(row);
        delete row;
        throw int16_t(e);
      }
      MoveTails(newLine, 1, fill);
    } else {
      --fill->count;
    }
    ++fill->first;
    fill->last = row;
    AddRowAt(row, index);
    ShowLine(newLine, row);
    if (TCRow* prev = row->GetPrevSiblingRow()) DrawRow(prev, 0);
    if (added) RenumberRows(newLine + 1, -1);
    return row;
  }
  const bool inList = !(cell && cell->IsVirtualRoot()) &&
                      !(cell && cell->GetParent() && !(cell->GetParent()->mAttribute & kTreeExpanded)) && line != -1;
  if (inList) {
    // It goes before the lines left to its ancestors' last children.
    for (const Tail& t : mTails)
      if (line != -2 && (line == -3 || t.first < line))
        for (TCRow* a = row->GetParentRow(); a; a = a->GetParentRow())
          if (a == t.parent) {
            line = t.first;
            break;
          }
    if (line > 0) {
      TCRow* before = ListedRow(line - 1);
      if (before && before->IsPropertyShowing() && before->HasProperty())
        line += before->GetProperty()->CountArrayItems();
    }
    int32_t newLine = 0;
    ad::adfdctllst_2208(mListItem, 0);
    const int32_t e = ad::adfdctllst_2212(mListItem, int32_t(line), &newLine);
    if (e) {
      // The row never joins: undo its links before the error passes on.
      ad::adfdctllst_2208(mListItem, 1);
      Unlink(row);
      if (mCurrentRow == row) mCurrentRow = nullptr, mCurrentCell = nullptr, mCurrentCellID = kNoCell;
      delete row;
      throw int16_t(e);
    }
    if (newLine == 0) ad::adfdctllst_2224(mListItem, 0);
    ad::adfdctllst_2208(mListItem, 1);
    MoveTails(newLine, 1, nullptr);
    row->SetRowNumber(newLine);
    AddRowAt(row, index);
    ShowLine(newLine, row);
    if (TCRow* prev = row->GetPrevSiblingRow()) DrawRow(prev, 0);
    // The new line holds the row, numbered by ShowLine: the lines after it
    // move down (none when it went last, as a build's rows do).
    RenumberRows(newLine + 1, -1);
  } else {
    row->SetRowNumber(-1);
    AddRowAt(row, index);
  }
  return row;
}

void CFDTreeCtrl::Unlink(TCRow* row) {
  TCColumnTree* c = row->GetTreeColumn();
  if (!c) return;
  TCColumnTree *prev = c->GetPrevChild(), *next = c->GetNextChild(), *parent = c->GetParent();
  if (mRootRow == row) mRootRow = next ? next->mRow : nullptr;
  if (!prev) {
    if (parent && parent->GetChild() == c) parent->SetChild(next);
    if (next) next->SetPrevChild(nullptr);
  } else {
    prev->SetNextChild(next);
    if (next) next->SetPrevChild(prev);
  }
  c->SetNextChild(nullptr);
  c->SetPrevChild(nullptr);
}

int16_t CFDTreeCtrl::RecursiveDeleteRow(TCRow* row) {
  int16_t result = 0;
  TCColumnTree* c = row->GetTreeColumn();
  if (!c) return 0;
  for (TCColumnTree* child = c->GetChild(); child;) {
    TCColumnTree* next = child->GetNextChild();
    TCRow* r = child->mRow;
    result = int16_t(result | RecursiveDeleteRow(r));
    if (r == mRememberedCurrent) result |= 2;
    if (r == mRememberedHit) result |= 4;
    RemoveArrayItem(r);
    child = next;
  }
  c->SetChild(nullptr);
  return result;
}

void CFDTreeCtrl::DeleteRow(TCRow* row, unsigned char childrenOnly) {
  if (!row) return;
  Bracket bracket(mDialog);
  // Rows not made under it go with their lines.
  DropTails(row);
  EnableUpdates(0);
  const unsigned long attribute = row->GetAttribute();
  TCRow* current = mCurrentRow;
  TCColumn* currentCell = mCurrentCell;
  const int32_t currentID = mCurrentCellID;
  TCRow* hit = mHitRow;
  TCColumn* hitCell = mHitCell;
  const int32_t hitID = mHitCellID;
  const uint32_t hitInfo = mHitInfo;
  mCurrentRow = nullptr, mCurrentCell = nullptr, mCurrentCellID = kNoCell;
  mHitRow = nullptr, mHitCell = nullptr, mHitCellID = kNoCell, mHitInfo = 0;
  mRememberedCurrent = current;
  mRememberedHit = hit;
  CollapseRow(row);
  const int16_t gone = RecursiveDeleteRow(row);
  bool currentGone = gone & 2, hitGone = gone & 4;
  TCRow* reselect = nullptr;
  if (childrenOnly) {
    row->SetAttribute(attribute);
    UpdateRemainRowIDs(row->GetID() + 1);
    if (currentGone) reselect = row;
  } else {
    TCRow* parent = row->GetParentRow();
    for (Tail& t : mTails)
      if (t.last == row) t.last = row->GetPrevSiblingRow();
    Unlink(row);
    DeletePropertyRow(row);
    const long line = row->GetRowNumber();
    if (line >= 0) {
      ad::adfdctllst_2215(mListItem, int32_t(line));
      MoveTails(line, -1, nullptr);
      RenumberRows(line, -1);
    }
    const long id = row->GetID();
    if (current == row) currentGone = true;
    if (hit == row) hitGone = true;
    RemoveArrayItem(row);
    UpdateRemainRowIDs(id);
    if (currentGone) reselect = parent;
  }
  mRememberedCurrent = mRememberedHit = nullptr;
  if (reselect) {
    mCurrentRow = nullptr;
    SelectRow(reselect, long(mDefaultCellID));
  } else if (!currentGone) {
    mCurrentRow = current, mCurrentCell = currentCell, mCurrentCellID = currentID;
  }
  if (!hitGone) mHitRow = hit, mHitCell = hitCell, mHitCellID = hitID, mHitInfo = hitInfo;
  if (mHScrollBar) {
    CalcHDrawPos();
    mHScrollBar->SetViewSize(mWidestRow);
  }
  EnableUpdates(1);
}

TCRow* CFDTreeCtrl::NewPropertyRow(TCRow* owner, unsigned long attribute) {
  TCRow* row = MakeRowColumns();
  row->SetAttribute(attribute | kRowProperty);
  if (row->GetTreeColumn() && owner) row->GetTreeColumn()->SetParent(owner->GetTreeColumn());
  return row;
}

uint8_t CFDTreeCtrl::ShowPropertyRow(TCRow* row) {
  if (!row || !row->GetProperty()) return 0;
  if (row->GetRowNumber() == -1) {
    row->AddAttribute(kRowPropertyShowing);
    return 1;
  }
  Bracket bracket(mDialog);
  ad::adfdctllst_2208(mListItem, 0);
  int32_t line = int32_t(row->GetRowNumber());
  ArrayOfPtrsTo<TCRow>* props = row->GetProperty();
  for (int32_t i = 0; i < props->CountArrayItems(); ++i) {
    int32_t newLine = 0;
    Check(ad::adfdctllst_2212(mListItem, line + 1, &newLine));
    MoveTails(newLine, 1, nullptr);
    line = newLine;
    ShowLine(line, props->GetAt(i));
  }
  row->AddAttribute(kRowPropertyShowing);
  if (mHScrollBar) {
    CalcHDrawPos();
    mHScrollBar->SetViewSize(mWidestRow);
  }
  ad::adfdctllst_2208(mListItem, 1);
  RenumberRows(line, -1);
  return 1;
}

uint8_t CFDTreeCtrl::HidePropertyRow(TCRow* row) {
  if (!row || !row->GetProperty()) return 0;
  if (row->GetRowNumber() == -1) {
    row->RemoveAttribute(kRowPropertyShowing);
    return 1;
  }
  Bracket bracket(mDialog);
  ad::adfdctllst_2208(mListItem, 0);
  ArrayOfPtrsTo<TCRow>* props = row->GetProperty();
  for (int32_t i = 0; i < props->CountArrayItems(); ++i) {
    ad::adfdctllst_2215(mListItem, int32_t(row->GetRowNumber() + 1));
    MoveTails(row->GetRowNumber() + 1, -1, nullptr);
    props->GetAt(i)->SetRowNumber(-1);
  }
  row->RemoveAttribute(kRowPropertyShowing);
  if (mHScrollBar) {
    CalcHDrawPos();
    mHScrollBar->SetViewSize(mWidestRow);
  }
  ad::adfdctllst_2208(mListItem, 1);
  RenumberRows(row->GetRowNumber() + 1, -1);
  return 1;
}

uint8_t CFDTreeCtrl::DeletePropertyRow(TCRow* row) {
  if (!row || !row->IsPropertyShowing() || !row->GetProperty()) return 0;
  ArrayOfPtrsTo<TCRow>* props = row->GetProperty();
  if (row->GetRowNumber() >= 0)
    for (int32_t i = 0; i < props->CountArrayItems(); ++i) {
      ad::adfdctllst_2215(mListItem, int32_t(row->GetRowNumber() + 1));
      MoveTails(row->GetRowNumber() + 1, -1, nullptr);
      props->GetAt(i)->SetRowNumber(-1);
    }
  row->RemoveAttribute(kRowPropertyShowing);
  return 1;
}

void CFDTreeCtrl::DrawPropertyRow(TCRow* row) {
  if (!row || !row->IsPropertyShowing() || !row->GetProperty()) return;
  ArrayOfPtrsTo<TCRow>* props = row->GetProperty();
  for (int32_t i = 0; i < props->CountArrayItems(); ++i) DrawRow(props->GetAt(i), 0);
}

void CFDTreeCtrl::UpdateScrollRange() {
  if (!mHScrollBar) return;
  CalcHDrawPos();
  mHScrollBar->SetViewSize(mWidestRow);
  MakeShownRows();
  ad::adfddev_2399(mListItem, 0);
  ad::adfdcore_2102();
}

uint8_t CFDTreeCtrl::CollapseRow(TCRow* row) {
  TCColumnTree* c = row ? row->GetTreeColumn() : nullptr;
  if (!c || (c->mAttribute & (kTreeHasButton | kTreeExpanded)) != (kTreeHasButton | kTreeExpanded)) return 0;
  Bracket outer(mDialog);
  c->RemoveAttribute(kTreeExpanded);
  DrawRow(row, 1);
  if (row->GetRowNumber() == -1 && !c->IsVirtualRoot()) return 1;  // nothing of it is in the list
  // Rows left to their lines under it are made: they leave the list with
  // the others. Its lines end before the next row's, or the next lines left
  // to rows (an ancestor's last children).
  MakeTailRowsUnder(row);
  const long first = row->GetChildRowNum();
  long end = LineCount();
  for (TCRow* r = row; r; r = r->GetParentRow())
    if (TCRow* next = r->GetNextSiblingRow(); next && next->GetRowNumber() >= 0) {
      end = next->GetRowNumber();
      break;
    }
  for (const Tail& t : mTails)
    if (t.first >= first && t.first < end) end = t.first;
  MoveTails(end, first - end, nullptr);
  bool reselect = false;
  EnableUpdates(0);
  {
    Bracket bracket(mDialog);
    for (long k = first; k < end; ++k) {
      TCRow* gone = GetRowData(first);
      ad::adfdctllst_2215(mListItem, int32_t(first));
      if (!gone) continue;
      gone->SetRowNumber(-1);
      if (gone == mCurrentRow) {
        if (mCurrentCell) mCurrentCell->SetSelected(0);
        mCurrentRow = nullptr, mCurrentCell = nullptr, mCurrentCellID = kNoCell;
        for (TCRow* a = gone->IsPropertyRow() ? gone->GetPropertyRowOwner() : gone->GetParentRow(); a;
             a = a->GetParentRow())
          if (a == row) reselect = true;
        if (gone->IsPropertyRow() && gone->GetPropertyRowOwner() == row) reselect = true;
      }
    }
  }
  RenumberRows(first, -1);
  EnableUpdates(1);
  DrawRow(row, 1);
  DrawPropertyRow(row);
  if (reselect) SelectRow(row, static_cast<TCColumn*>(nullptr));
  UpdateScrollRange();
  return 1;
}

TCRow* CFDTreeCtrl::DeepExpandRow(TCRow* row) {
  TCColumnTree* c = row->GetTreeColumn();
  if (!c || !c->GetChild()) return nullptr;
  Bracket bracket(mDialog);
  long line = row->GetChildRowNum() - 1;
  TCRow* last = nullptr;
  for (TCColumnTree* child = c->GetChild(); child; child = child->GetNextChild()) {
    TCRow* r = child->mRow;
    int32_t newLine = 0;
    Check(ad::adfdctllst_2212(mListItem, int32_t(line + 1), &newLine));
    line = newLine;
    ShowLine(line, r);
    ad::adfdctllst_2232(mListItem, int32_t(line), r->Enabled());
    last = r;
    if (r->IsPropertyShowing() && r->HasProperty()) {
      r->RemoveAttribute(kRowPropertyShowing);
      ShowPropertyRow(r);
      line = r->GetChildRowNum() - 1;
    }
    if (r->HasChildRow() && r->IsRowExpanding()) {
      if (TCRow* deep = DeepExpandRow(r)) {
        last = deep;
        line = deep->GetRowNumber();
        if (deep->IsPropertyShowing() && deep->HasProperty()) line = deep->GetChildRowNum() - 1;
      }
    }
  }
  return last;
}

uint8_t CFDTreeCtrl::MakeChildRows(TCRow* row) {
  if (!row || !(row->GetAttribute() & kRowChildrenPending)) return 0;
  row->RemoveAttribute(kRowChildrenPending);
  if (mChildRowMaker) mChildRowMaker(row);
  return row->HasChildRow();
}

uint8_t CFDTreeCtrl::MakePropertyRows(TCRow* row) {
  if (!row || !(row->GetAttribute() & kRowPropertiesPending)) return 0;
  row->RemoveAttribute(kRowPropertiesPending);
  if (mPropertyRowMaker) mPropertyRowMaker(row);
  return row->HasProperty();
}

uint8_t CFDTreeCtrl::ExpandRow(TCRow* row) {
  TCColumnTree* c = row ? row->GetTreeColumn() : nullptr;
  if (!c || !(c->mAttribute & kTreeHasButton) || (c->mAttribute & kTreeExpanded)) return 0;
  Bracket bracket(mDialog);
  EnableUpdates(0);
  // Made while the row is still collapsed, so that none of them joins the
  // list before the walk below shows them in order.
  MakeChildRows(row);
  if (row->GetRowNumber() >= 0 || c->IsVirtualRoot()) {
    // Its lines go before those left to rows after it.
    const int32_t before = mTails.empty() ? 0 : LineCount();
    TCRow* last = DeepExpandRow(row);
    if (!mTails.empty()) MoveTails(row->GetRowNumber() + 1, LineCount() - before, nullptr);
    if (last) RenumberRows(last->GetRowNumber() + 1, -1);
  }
  c->AddAttribute(kTreeExpanded);
  EnableUpdates(1);
  DrawRow(row, 0);
  UpdateScrollRange();
  return 1;
}

uint8_t CFDTreeCtrl::EnableRow(TCRow* row, unsigned char enable) {
  if (!row) return 0;
  Bracket bracket(mDialog);
  const int32_t e = row->GetRowNumber() >= 0 ? ad::adfdctllst_2232(mListItem, int32_t(row->GetRowNumber()), enable) : 0;
  row->SetEnable(enable);
  return e != 0;
}

// ---- Selection.
uint8_t CFDTreeCtrl::SelectRow(TCRow* row, TCColumn* cell) {
  // The current cell again answers at once, unless its row was disabled
  // since: then the selection goes.
  if (cell && cell->Selected() && cell == mCurrentCell && row && row->Enabled()) return 1;
  if (cell && !(cell->mAttribute & kCellSelectable)) cell = nullptr;
  if (mCurrentRow) {
    if (mCurrentCell) mCurrentCell->SetSelected(0);
    TCRow* old = mCurrentRow;
    mCurrentRow = nullptr, mCurrentCell = nullptr, mCurrentCellID = kNoCell;
    DrawRow(old, 0);
  }
  if (!row || !row->Enabled()) return 0;
  if (!cell && mDefaultCellID >= 0) cell = row->GetColumn(mDefaultCellID);
  if (cell) {
    cell->SetSelected(1);
    mCurrentCell = cell;
    mCurrentCellID = cell->mID;
  }
  mCurrentRow = row;
  DrawRow(row, 0);
  return 1;
}

uint8_t CFDTreeCtrl::SelectRow(TCRow* row, long cellId) {
  TCColumn* cell = nullptr;
  if (row) {
    if (cellId == -2)
      cell = row->GetColumn(0);
    else if (cellId == -1)
      cell = row->GetColumn(row->CountArrayItems() - 1);
    else if (cellId >= 0)
      cell = row->GetColumn(cellId);
  }
  return SelectRow(row, cell);
}

uint8_t CFDTreeCtrl::SelectRow(TCRow* row) {
  if (!row) return 0;
  Bracket bracket(mDialog);
  ad::adfdctllst_2224(mListItem, int32_t(row->GetRowNumber()));
  SelectRow(row, long(mDefaultCellID));
  uint8_t scratch[32] = {};
  ad::adfdcore_2092(mDialog, 2, mListItem, 21, 0, scratch);
  // The dialog saw the change as a user's; a disabled row took no selection.
  return mCurrentRow == row ? 1 : 0;
}

uint8_t CFDTreeCtrl::MakeRowVisible(TCRow* row) {
  if (!row) return 0;
  Bracket bracket(mDialog);
  const long top = GetTopRow(), line = row->GetRowNumber();
  if (line < top || line >= top + mVisibleLines) {
    ad::adfdctllst_2240(mListItem, int32_t(line));
    MakeShownRows();
    return 1;
  }
  return 0;
}

// ---- Drawing.
void CFDTreeCtrl::SetRowDrawRect(TCRow* row) {
  const long line = row->GetRowNumber(), top = GetTopRow();
  if (line < 0 || line < top || line >= top + mVisibleLines) return;
  Rect* r = row->GetDrawRectptr();
  r->top = short(mListRect.top + mRowHeight * (line - top) - 1);
  r->bottom = short(r->top + mRowHeight + 1);
}

void CFDTreeCtrl::DrawRow(TCRow* row, unsigned char erase) {
  if (!row) return;
  Bracket bracket(mDialog);
  GrafPtr old;
  GetPort(&old);
  if (mDialogPort) SetPort(mDialogPort);
  SetRowDrawRect(row);
  ad::adfddev_2400(row->GetDrawRectptr(), erase);
  SetPort(old);
}

// The host draws only lines that have their records.
void CFDTreeCtrl::MakeShownRows() {
  if (mTails.empty() || mDeferring || mFilling) return;
  const long top = std::max(0L, GetTopRow());
  for (long line = top; line <= top + mVisibleLines; ++line) GetRowData(line);
}

void CFDTreeCtrl::Draw() {
  MakeShownRows();
  ad::adfddev_2361(mListItem);
}

void CFDTreeCtrl::UpdateTree(unsigned char erase) {
  Bracket bracket(mDialog);
  MakeShownRows();
  ad::adfddev_2399(mListItem, erase);
}

void CFDTreeCtrl::EnableUpdates(unsigned char on) {
  Bracket bracket(mDialog);
  ad::adfdctllst_2208(mListItem, on);
}

void CFDTreeCtrl::CalcHDrawPos() {
  mWidestRow = 0;
  for (int32_t i = 0; i < CountArrayItems(); ++i) {
    short s = 0, e = 0;
    if (GetAt(i)->GetDrawPos(mDialogPort, s, e)) mWidestRow = std::max<int32_t>(mWidestRow, e);
  }
  // Rows not made measure as they would (once: their rows, once made,
  // measure themselves).
  for (Tail& t : mTails) {
    if (t.widest < 0) t.widest = mTailMeasurer ? mTailMeasurer(t.parent, t.last) : 0;
    mWidestRow = std::max(mWidestRow, t.widest);
  }
}

void CFDTreeCtrl::DrawFocus(TCRow* row, TCColumn* cell) {
  if (!row || !cell) return;
  GrafPtr old;
  GetPort(&old);
  if (mDialogPort) SetPort(mDialogPort);
  PenState pen;
  GetPenState(&pen);
  const long line = row->GetRowNumber(), top = GetTopRow();
  if (line >= 0 && line >= top && line < top + mVisibleLines) {
    PenNormal();
    Pattern grey;
    PenPat(GetQDGlobalsGray(&grey));
    PenMode(srcXor);
    SetRowDrawRect(row);
    const Rect* d = row->GetDrawRectptr();
    Rect r{short(d->top + 1), cell->GetPosX(), short(d->bottom - 1), short(cell->GetPosX() + cell->mWidth)};
    if (cell->GetType() == kCellString) {
      r.left = short(r.left - mFocusInset);
      r.right = short(r.right + mFocusInset);
    }
    if (mSplitBar) r.right = std::min(r.right, mSplitBar->GetControlRect().left);
    FrameRect(&r);
  }
  SetPenState(&pen);
  SetPort(old);
}

void CFDTreeCtrl::DrawFocusFrame() {
  GrafPtr old;
  GetPort(&old);
  if (mDialogWindow) SetPort(GetWindowPort(mDialogWindow));
  Rect r;
  if (GetControlRect(r)) {
    if (HostVersion() < kNewLookHost) {
      InsetRect(&r, -3, -3);
      PenSize(2, 2);
      FrameRect(&r);
      PenNormal();
    } else {
      r.bottom = short(r.bottom - 1);
      DrawThemeFocusRect(&r, 1);
    }
  }
  SetPort(old);
}

void CFDTreeCtrl::EraseFocusFrame() {
  GrafPtr old;
  GetPort(&old);
  if (mDialogWindow) SetPort(GetWindowPort(mDialogWindow));
  Rect r;
  if (GetControlRect(r)) {
    if (HostVersion() < kNewLookHost) {
      RGBColor fore, back;
      GetForeColor(&fore);
      GetBackColor(&back);
      RGBForeColor(&back);
      InsetRect(&r, -3, -3);
      PenSize(2, 2);
      FrameRect(&r);
      PenNormal();
      RGBForeColor(&fore);
    } else {
      r.bottom = short(r.bottom - 1);
      DrawThemeFocusRect(&r, 0);
    }
  }
  SetPort(old);
}

// ---- Geometry.
uint8_t CFDTreeCtrl::GetControlRect(Rect& r) {
  const bool ok = ad::adfdcore_2133(mListItem, &r) == 0;
  if (ok && (mStyle & kHScrollBar) && mHScrollBar) r.bottom = mHScrollBar->GetControlRect().bottom;
  return ok;
}

void CFDTreeCtrl::SetControlRect(const Rect* r) {
  mControlRect = *r;
  mVisibleLines = short(mRowHeight ? (r->bottom - r->top) / mRowHeight : 0);
  Point a{0, 0}, b{short(r->bottom - r->top), short(r->right - r->left)}, pa = a, pb = b;
  ad::adfdcore_2148(mListItem, a, &pa);
  ad::adfdcore_2148(mListItem, b, &pb);
  mListRect = {pa.v, pa.h, pb.v, pb.h};
  InsetRect(&mListRect, 1, 1);
}

uint8_t CFDTreeCtrl::ResizeControl(const Rect& rect, unsigned char redraw) {
  if (mFocus && redraw) EraseFocusFrame();
  Rect r = rect;
  if ((mStyle & kHScrollBar) && mHScrollBar) r.bottom = short(r.bottom - ScrollBarHeight());
  const int32_t e = ad::adfdcore_2135(mListItem, &r, redraw);
  Rect now;
  if (ad::adfdcore_2133(mListItem, &now) == 0) SetControlRect(&now);
  Rect full = now;
  ad::adfddev_2405(mListItem, &full);
  if (mSplitBar) {
    mSplitBar->ResizeControl(full, redraw);
    Rect t;
    if (mTextItem != -1 && ad::adfdcore_2133(mTextItem, &t) == 0)
      ad::adfdcore_2134(mTextItem, mSplitBar->GetControlRect().right, t.top, 1);
  }
  if (mHScrollBar) mHScrollBar->ResizeControl(full, redraw);
  if (mFocus && redraw) DrawFocusFrame();
  return e != 0;
}

void CFDTreeCtrl::SetSplitBarPixelLimits(long left, long right) {
  if (!mSplitBar) return;
  mSplitBar->SetLeftLimit(left);
  mSplitBar->SetRightLimit(right);
}

TCRow* CFDTreeCtrl::HitTest(Point pt, unsigned long& info) {
  Bracket bracket(mDialog);
  GrafPtr old;
  GetPort(&old);
  if (mDialogPort) SetPort(mDialogPort);
  Point p = pt;
  ad::adfdcore_2144(pt, &p);
  mHitRow = nullptr, mHitCell = nullptr, mHitCellID = kNoCell, mHitInfo = 0;
  uint8_t inside = 0;
  ad::adxrect_2485(p, &mListRect, &inside);
  if (inside) {
    const int y = p.v - mListRect.top;
    const long line = GetTopRow() + (mRowHeight ? y / mRowHeight : 0);
    if (TCRow* row = GetRowData(line)) {
      mHitInfo |= kHitRow;
      mHitRow = row;
      const int half = (mRowHeight - mFontSize) / 2;
      const int lower = (y / mRowHeight + 1) * mRowHeight;
      if (y <= lower + half + 1 && y > lower - half - 1) mHitInfo |= kHitLowerEdge;
      TCColumnTree* c = row->GetTreeColumn();
      if (c && (c->mAttribute & kTreeHasButton) && c->GetButtonPosX() < p.h && p.h < c->GetButtonPosX() + 9)
        mHitInfo |= kHitButton;
      unsigned long cellInfo = 0;
      mHitCellID = int32_t(row->ColumnHitTest(p.h, cellInfo));
      if (mHitCellID != kNoCell) mHitCell = row->GetColumn(mHitCellID);
    }
  } else {
    auto band = [](int d) { return d >= 1 && d <= 7; };
    if (band(mListRect.top - p.v)) mHitInfo |= kHitAbove;
    if (band(p.v - mListRect.bottom)) mHitInfo |= kHitBelow;
    if (band(mListRect.left - p.h)) mHitInfo |= kHitLeft;
    if (band(p.h - mListRect.right)) mHitInfo |= kHitRight;
  }
  SetPort(old);
  info = mHitInfo;
  return mHitRow;
}

uint8_t CFDTreeCtrl::UserAction(fdwapparamrec* rec) {
  if (rec->item != mListItem) return 0;
  if (rec->value == 23) {
    const auto* click = static_cast<const tvclickrec*>(rec->data);
    if (!click) return 0;
    const uint32_t now = TickCount();
    bool doubleClick = false;
    if (GetDblTime() < now - mClickTime)
      mClickTime = now;
    else
      doubleClick = std::abs(click->where.h - mClickPoint.h) < 3 && std::abs(click->where.v - mClickPoint.v) < 3;
    mClickModifiers = click->modifiers;
    mClickPoint = click->where;
    mClickLine = click->line;
    if (mClickLine == -1) return 0;
    mClickHitInfo = 0;
    Point dialogPt = mClickPoint, portPt = mClickPoint;
    ad::adfdcore_2146(mListItem, mClickPoint, &dialogPt);
    ad::adfdcore_2143(dialogPt, &portPt);
    unsigned long info = 0;
    mClickRow = HitTest(portPt, info);
    mClickHitInfo = uint32_t(info);
    if (mClickRow) {
      if (mClickHitInfo & kHitButton) {
        const uint8_t changed = mClickRow->IsRowExpanding() ? CollapseRow(mClickRow) : ExpandRow(mClickRow);
        if (changed) rec->result = 1;
      } else {
        SelectRow(mHitRow, mHitCell);
      }
    }
    return doubleClick ? 0 : 1;
  }
  if (rec->value == 21) {
    int32_t line = -1;
    ad::adfdctllst_2228(mListItem, &line);
    if (line == -1) return 0;
    TCRow* row = GetRowData(line);
    SelectRow(row, long(mCurrentCellID));
    mHitRow = row;
    if (mCurrentCell && mCurrentCell->GetType() == kCellPopup) static_cast<TCColumnPopup*>(mCurrentCell)->ActivateSelected();
    return 0;
  }
  return 0;
}
