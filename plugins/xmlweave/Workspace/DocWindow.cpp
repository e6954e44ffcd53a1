// The workspace window: its dialog procedure, the tree view built from the
// XML tree, the layout after a resize, item hits, the context menu of a
// row, the selection and the current-workspace indicator.
#include <algorithm>
#include <cstring>
#include <map>

#include "carbonlite/Events.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DisplayDynamicContent.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLPreview.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

namespace {

constexpr int16_t kWindowDialog = 22100;
constexpr int16_t kMenuList = 21000;
constexpr int16_t kRuleSetList = 20800;
constexpr int16_t kContextMenu = 20600;
// The order is shared with the first four rows of the context menu and with the dialogs array in
// ContextMenu: index k means the same action in all three.
constexpr int16_t kSubmenus[4] = {21500, 21600, 21700, 21800};  // insert child, before, after; replace

// These numbers also index gGeometry.items, which has 18 entries; an item above 17 whose rectangle
// is to be kept needs a larger array.
enum : int32_t {
  kGuideLeft = 1, kTree = 2, kLabel = 3, kSave = 4, kSaveAs = 5, kRevert = 6, kPreview = 7, kResync = 8,
  kCurrent = 9, kEdit = 10, kRulesLabel = 11, kRules = 12, kBreakLink = 14, kUniqueID = 15, kFrame = 16,
  kGuideRight = 17
};

enum : int32_t {
  kMsgCreate = int32_t(0x80000000u), kMsgInit = int32_t(0x80000001u), kMsgDeclare = int32_t(0x80000002u),
  kMsgOpen = 0, kMsgItem = 2, kMsgText = 3, kMsgActivate = 8, kMsgResized = 11, kMsgTreeView = 12,
  kMsgMinSize = 13, kMsgSnap = 14, kMsgZoomed = 16, kMsgDrag = 25, kMsgCloseBox = 0x08000003,
  kMsgRules = 0x20000000, kMsgStyleClick = 0x20000004, kMsgDispose = 0x48000000
};

constexpr int16_t kIconElement = 20017, kIconText = 20018, kIconCDATA = 20019, kIconAny = 24000,
                  kIconEmpty = 24002, kIconComment = 24001, kIconPI = 24005, kIconMixed = 24004,
                  kIconAttribute = 20007, kIconAttClosed = 20000, kIconAttOpen = 20001, kIconBroken = 20031,
                  kIconFixed = 24003;
// Icon loads exactly this list, once. An ID that is not in it yields a null icon, so a new icon
// constant must be added here too.
constexpr int16_t kAllIcons[17] = {kIconElement, kIconText,      kIconCDATA,    kIconAny,    kIconEmpty, kIconComment,
                                   kIconPI,      kIconMixed,     kIconAttribute, kIconAttClosed, kIconAttOpen,
                                   kIconBroken,  kIconFixed,     20215,         20216,       20217,      20218};

// The buttons' icons.
constexpr int32_t kButtons[] = {kSave, kSaveAs, kRevert, kPreview, kResync, kBreakLink, kUniqueID};

constexpr uint16_t kControlKey = 0x1000;
constexpr int16_t kSnap = 14;
// A hidden window is moved this far down and right, not closed; a top edge of 10000 or more is how
// HideDoc and ShowDoc recognise it.
constexpr int16_t kOffscreen = 10000;

// Shared by every workspace window, taken from the first one initialised:
// the window's and the items' rectangles a relayout keeps distances to.
struct Geometry {
  bool taken = false;
  Rect window{};
  Rect items[18]{};  // by item number
};
Geometry gGeometry;
// Filled when the first context menu opens; a first entry of 0 means not yet done. All windows
// then use the same four IDs.
uint16_t gHierMenuIDs[4] = {0, 0, 0, 0};
bool gDirtyAtInit = false;  // the content's state when the window was initialised

Rect ItemRect(int32_t item) {
  Rect r{};
  ad::adfdcore_2133(item, &r);
  return r;
}

void MoveItem(int32_t item, const Rect& r) { ad::adfdcore_2135(item, &r, 1); }

// Takes no dialog: it acts on the one the host has current, so code that may run outside the
// window's own messages opens the dialog with adfdcore_2084 first.
void SetState(int32_t item, int32_t state) { ad::adfdcore_2131(item, state); }

XMLItem* ItemOf(const TCRow* row) {
  return row && !row->IsPropertyRow() ? reinterpret_cast<XMLItem*>(row->GetAuxData()) : nullptr;
}
XMLAttribute* AttributeOf(const TCRow* row) {
  return row && row->IsPropertyRow() ? reinterpret_cast<XMLAttribute*>(row->GetAuxData()) : nullptr;
}
// The link opposite to ItemOf. It is null for an item whose row has not been made, which is normal
// below collapsed rows and in a pending tail.
TCRow* RowOf(const XMLItem* item) { return item ? reinterpret_cast<TCRow*>(item->GetAuxData()) : nullptr; }
TCRow* RowOf(const XMLAttribute* a) { return a ? reinterpret_cast<TCRow*>(a->GetAuxData()) : nullptr; }

bool HasPCDATA(const XMLItem* item) { return item && item->GetContentDataType() == kMixedContent; }

void SetText(TCRow* row, long column, const U16String* text) {
  // Rows come in runs of one name (an element's, shared by its items).
  uint8_t s[256] = {0};
  if (text) {
    const std::string& bytes = DefaultEncodingBytes(*text);
    // A length byte holds at most 255, so longer names are cut to that many bytes.
    s[0] = uint8_t(std::min<size_t>(bytes.size(), 255));
    std::memcpy(s + 1, bytes.data(), s[0]);
  }
  row->SetColumnData(column, reinterpret_cast<long*>(s));
}

void SetIcon(TCRow* row, long column, CIcon** icon) {
  long data = long(reinterpret_cast<intptr_t>(icon));
  row->SetColumnData(column, &data);
}

}  // namespace

// --- icons --------------------------------------------------------------------------

struct Doc::IconCache {
  std::map<short, CIcon**> icons;
  ~IconCache() {
    for (auto& [id, icon] : icons) CFDTreeCtrl::MyDisposeCIcon(icon);
  }
};

// The whole set is loaded at the first request and owned by the cache. Rows hold only the
// pointers, so the cache must last as long as rows that show its icons.
CIcon** Doc::Icon(short id) {
  if (!icons) {
    icons = new IconCache;
    for (short i : kAllIcons) icons->icons[i] = CFDTreeCtrl::MyGetCIcon(i);
  }
  auto it = icons->icons.find(id);
  return it == icons->icons.end() ? nullptr : it->second;
}

void Doc::FreeWindowParts() {
  delete icons;
  // Reset so that a later call of Icon loads the set again and does not reach into deleted memory.
  icons = nullptr;
}

// --- the tree view --------------------------------------------------------------------

void Doc::TreeControlSetup() {
  // The row and cell makers are installed before the control is created, so they are in place
  // before the first row exists.
  treeCtrl->SetChildRowMaker([this](TCRow* row) { MakeChildRows(row, false); });
  treeCtrl->SetTailRowMaker([this](TCRow* row, TCRow* last, long n) { return MakeTailRows(row, last, n); });
  treeCtrl->SetTailMeasurer([this](TCRow* row, TCRow* last) { return MeasureTailRows(row, last); });
  treeCtrl->SetPropertyRowMaker([this](TCRow* row) {
    if (XMLItem* item = ItemOf(row)) CreateAttributeTreeView(item, row);
  });
  treeCtrl->SetCellMaker([this](TCRow* row) { FillRowCells(row); });
  treeCtrl->TVCreate(long(PLUGINID_XML), kTree, 14, 159, kGuideRight);
  long id = -1;
  treeCtrl->AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, id, nullptr, 0, 0, 0);
  columnIDs[kColTree] = id;
  // Each column is made under the one before it.
  struct Spec {
    TreeColumn column;
    uint8_t type;
    unsigned long attribute;
    short offset;
    long base;
  };
  static constexpr Spec kSpecs[] = {
      {kColIndent, kCellWhiteSpace, 5, 0, kBaseRowStart}, {kColIcon, kCellIcon, 2, 0, kBaseRowStart},
      {kColName, kCellString, 3, 15, kBaseRowStart},      {kColExpander, kCellIcon, 2, 0, kBaseRowStart},
      {kColMark, kCellIcon, 2, 2, kBaseSplitBar},          {kColContent, kCellString, 3, 6, kBaseRowStart}};
  // Each new column's ID becomes the parent for the next, so the order of kSpecs is the order of
  // the chain and an entry can't be moved without changing the layout.
  for (const Spec& s : kSpecs) {
    long next = -1;
    // (type, attribute, offset, base) as the table of columns gives them
    treeCtrl->AppendColumnItem(id, s.type, s.attribute, s.offset, s.base, next, nullptr, 0, 0, 0);
    columnIDs[s.column] = next;
    id = next;
  }
  // ShowAbbreviation and both SetAbbreviateContent methods write to this column.
  tagContentStrID = columnIDs[kColContent];
}

// The open makes rows for what can be shown: an item's row with its
// attribute rows, and its children's rows only while it is expanded. A
// collapsed row is marked, and its child rows are made when it is first
// expanded or one of them is asked for (EnsureItemRow), as a build of every
// row would have made them. An item added later gets the rows of its whole
// subtree, as before.
short Doc::CreateXMLTreeView(XMLItem* item, TCRow* parent, TCRow* after) {
  if (!item) return 0;
  // An item an assisted-tagging run makes is kept, in document order, for
  // the run's undo to take away, whether or not its row is made now.
  if (workspaceAction == 1 && workspaceUndoData && workspaceUndoData->GetNewNodes()) KeepNewNodes(item);
  if (!treeCtrl) return 0;
  // Under a parent whose row is not made, the row comes with the parent's
  // (made now if its line is in the list).
  if (!parent && xml && item != xml->GetXMLRoot()) {
    // With no parent row given, a parent item that already has a row ends the call. Otherwise its
    // row is asked for, and is made only if it lies in a pending tail; failing that, nothing is
    // made now.
    XMLItem* up = item->GetParentItem();
    if (RowOf(up) || !(parent = ListedRowOf(up))) return 0;
  }
  // kRowRoot, kRowFirst and kRowLast are position markers and not rows, so they must not be
  // dereferenced.
  if (parent && parent != kRowRoot && parent != kRowFirst && parent != kRowLast) {
    // Under a row whose children are not made, it is made with its
    // siblings, in their order; then its own subtree whole.
    treeCtrl->MakeTailRows(parent, -1);
    treeCtrl->MakeChildRows(parent);
    if (TCRow* row = RowOf(item); row && row->GetParentRow() == parent) {
      MakeChildRows(row, true);
      return 0;
    }
  }
  return CreateRows(item, parent, after, true);
}

void Doc::KeepNewNodes(XMLItem* top) {
  for (XMLItem* item = top; item;) {
    AssTagMapDataStruct& entry = (*GetXmlIdXmlItemMapper())[item->GetID()];
    // Only items without a record are added, so an item passed here twice, on its own and within a
    // subtree, is kept once for the undo.
    if (!entry.record) {
      XmlNode* node = XmlNode::GetXmlNodeFromXmlItem(item);
      workspaceUndoData->GetNewNodes()->push_back(node);
      entry.reused = 0;
      entry.record = node;
    }
    if (XMLItem* c = item->GetChildItem()) {
      item = c;
      continue;
    }
    while (item != top && !item->GetNext()) item = item->GetParentItem();
    item = item == top ? nullptr : item->GetNext();
  }
}

namespace {

short RowIcon(const XMLItem* item) {
  switch (item->GetItemType()) {
    case kXMLElement:
      // The mixed test must come first: such an element would otherwise get the plain text icon if
      // its data type is kMixedContent.
      if (item->IsMixedContent()) return kIconMixed;
      switch (item->GetContentDataType()) {
        case kMixedContent: return kIconText;
        case kAnyContent: return kIconAny;
        case kEmptyContent: return kIconEmpty;
        default: return kIconElement;
      }
    case kXMLPCDATA: return kIconText;
    case kXMLPI: return kIconPI;
    case kXMLComment: return kIconComment;
    case kXMLCDATA: return kIconCDATA;
    default: return kIconElement;
  }
}

}  // namespace

// The cells of a row made bare, as the build and the content column would
// have set them by now.
void Doc::FillRowCells(TCRow* row) {
  // Sets for a bare row what CreateRows sets at once for a full one. A cell added in one of the
  // two places belongs in the other as well, or rows would differ by how they were made.
  XMLItem* item = ItemOf(row);
  if (!item) return;
  SetIcon(row, columnIDs[kColIcon], Icon(RowIcon(item)));
  SetText(row, columnIDs[kColName], item->GetTagName());
  if (item->IsContentLinked() && item->IsBrokenLink()) SetIcon(row, columnIDs[kColMark], Icon(kIconBroken));
  if (HasAttributeRows(item))
    SetIcon(row, columnIDs[kColExpander], Icon(item->GetAttExpandingFlag() ? kIconAttOpen : kIconAttClosed));
  ShowAbbreviation(row, item->GetTagContent());
}

// With whole set, the subtree gets all its rows with their cells and attribute rows. Without it,
// rows come bare and only below expanded items; the rest is marked pending. Returns 0 or an error
// code; the level that fails reports it, and the levels above only pass it on.
short Doc::CreateRows(XMLItem* item, TCRow* parent, TCRow* after, bool whole) {
  try {
    DTDItem* d = item->GetDTDItem();
    unsigned long treeFlags = 0;
    // An item with children, or whose DTD item reports some through HasChildEx, gets 48 when it is
    // expanded and 16 when not; any other gets 0.
    if (item->GetChildItem() || (d && d->HasChildEx())) treeFlags = item->GetExpandingFlag() ? 48 : 16;
    // The rows an open makes come bare: their cells are made when the view
    // needs them.
    TCRow* row = treeCtrl->InsertRow(0, parent, after, treeFlags, !whole);
    if (!row) throw short(memFullErr);
    // Both links are set before anything else is done with the row: the cell maker finds the item
    // through the row, and the next sibling is placed behind the row found through the item.
    row->SetAuxData(reinterpret_cast<intptr_t>(item));
    item->SetAuxData(reinterpret_cast<intptr_t>(row));
    if (row->CellsPending()) {
      row->AddAttribute(kRowChanged);  // as setting the cells would
    } else {
      SetIcon(row, columnIDs[kColIcon], Icon(RowIcon(item)));
      SetText(row, columnIDs[kColName], item->GetTagName());
      // A row made after a resynchronisation marked its item shows the mark.
      if (item->IsContentLinked() && item->IsBrokenLink()) SetIcon(row, columnIDs[kColMark], Icon(kIconBroken));
    }
    if (whole || item->GetAttExpandingFlag())
      CreateAttributeTreeView(item, row);
    else if (HasAttributeRows(item)) {
      // Hidden under the expander until it opens or a reader asks.
      row->AddAttribute(kRowPropertiesPending);
      if (!row->CellsPending()) SetIcon(row, columnIDs[kColExpander], Icon(kIconAttClosed));
    }
    // Stops at a collapsed item. The mark tells MakeChildRows, and whoever asks for a row below,
    // that the child rows are still to come.
    if (!whole && item->GetChildItem() && !item->GetExpandingFlag()) {
      row->AddAttribute(kRowChildrenPending);
      return 0;
    }
    // While an open builds the view, the last children that show a line
    // each, past the lines in sight, are left to their lines: their rows
    // are made as they are reached.
    XMLItem* deferred = nullptr;
    long count = 0;
    if (!whole && treeCtrl->Deferring()) {
      // At least 1, so the first child gets a real row even while the control has no visible lines
      // yet.
      const long inSight = std::max<long>(1, treeCtrl->mVisibleLines);
      long k = 0;
      for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext(), ++k) {
        // An expanded child takes more than one line, so it ends the run collected so far, and
        // only what follows it can be left out. With 3 lines in sight and ten children c0 to c9 of
        // which c5 is expanded, the run starts at c3, is dropped at c5 and starts again at c6:
        // rows are made for c0 to c5 and count is 4.
        if (c->GetChildItem() && c->GetExpandingFlag()) {
          deferred = nullptr;
        } else if (!deferred && k >= inSight) {
          deferred = c;
          count = 0;
        }
        if (deferred) ++count;
      }
    }
    // Each child goes last under the row, behind its elder sibling's row.
    TCRow* previous = kRowLast;
    // With deferred null the loop runs to the end of the list; otherwise it stops before the first
    // child left to its line.
    for (XMLItem* c = item->GetChildItem(); c != deferred; c = c->GetNext()) {
      if (const short r = CreateRows(c, row, previous, whole)) return r;
      previous = RowOf(c);
    }
    if (deferred) treeCtrl->DeferChildLines(row, count);
  } catch (short e) {
    ad::aderror_637(e);
    return e;
  }
  return 0;
}

// The tree control calls this with whole false when it needs a row's children. With whole true it
// acts only on a row still marked pending and takes the mark off itself, so a second call does not
// make the rows twice.
void Doc::MakeChildRows(TCRow* row, bool whole) {
  XMLItem* item = ItemOf(row);
  if (!item || !treeCtrl) return;
  if (whole) {
    if (!(row->GetAttribute() & kRowChildrenPending)) return;
    row->RemoveAttribute(kRowChildrenPending);
  }
  TCRow* previous = kRowLast;
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    if (CreateRows(c, row, previous, whole)) return;
    previous = RowOf(c);
    SetAllAbbreviateContent(c);
  }
}

// Goes on behind the last row made, or starts at the first child when there is none. A negative n
// means no limit. If last is the third child and n is 2, the fourth and fifth get rows and 2 is
// returned; an error or the end of the list gives a smaller number.
long Doc::MakeTailRows(TCRow* row, TCRow* last, long n) {
  XMLItem* item = ItemOf(row);
  if (!item || !treeCtrl) return 0;
  XMLItem* c = last ? ItemOf(last) : nullptr;
  c = c ? c->GetNext() : item->GetChildItem();
  long made = 0;
  for (TCRow* previous = last ? last : kRowLast; c && (n < 0 || made < n); c = c->GetNext(), ++made) {
    if (CreateRows(c, row, previous, false)) break;
    previous = RowOf(c);
    SetAllAbbreviateContent(c);
  }
  return made;
}

// Measures from the items, so the width of the pending lines is known without making their rows.
int32_t Doc::MeasureTailRows(TCRow* row, TCRow* last) {
  XMLItem* item = ItemOf(row);
  if (!item || !treeCtrl) return 0;
  XMLItem* c = last ? ItemOf(last) : nullptr;
  int32_t widest = 0;
  for (c = c ? c->GetNext() : item->GetChildItem(); c; c = c->GetNext())
    widest = std::max(widest, treeCtrl->MeasureRowOf(row, reinterpret_cast<intptr_t>(c)));
  return widest;
}

// The rows of the children before it come first, in order.
void Doc::MakeTailRowsTo(TCRow* parent, XMLItem* child) {
  if (!(parent->GetAttribute() & kRowTailPending)) return;
  TCRow* last = treeCtrl->TailLastRow(parent);
  // Starts at 1 to count the child itself: with the last row at c2 and c5 wanted, c3 and c4 raise
  // n to 3, and c3, c4 and c5 are made.
  long n = 1;
  for (XMLItem* i = last ? ItemOf(last)->GetNext() : ItemOf(parent)->GetChildItem(); i && i != child; i = i->GetNext())
    ++n;
  treeCtrl->MakeTailRows(parent, n);
}

// Makes a row only if the item's parent has one and its tail is pending. Unlike EnsureItemRow it
// does not go into collapsed rows, so null is a usual answer.
TCRow* Doc::ListedRowOf(XMLItem* item) {
  if (!item || !treeCtrl) return nullptr;
  if (TCRow* row = RowOf(item)) return row;
  if (TCRow* parent = RowOf(item->GetParentItem()); parent && (parent->GetAttribute() & kRowTailPending))
    MakeTailRowsTo(parent, item);
  return RowOf(item);
}

TCRow* Doc::EnsureItemRow(XMLItem* item) {
  if (!item || !treeCtrl) return nullptr;
  if (TCRow* row = RowOf(item)) return row;
  std::vector<XMLItem*> path;
  XMLItem* made = item->GetParentItem();
  // Climbs to the nearest ancestor with a row and collects those without one, lowest first; the
  // loop at the end therefore runs backwards. For root > A > B > C with only the root's row made,
  // path is {B, A}: the root's children bring A, A's bring B, and B's bring C.
  for (; made && !RowOf(made); made = made->GetParentItem()) path.push_back(made);
  if (!made) return nullptr;  // outside the document element
  MakeTailRowsTo(RowOf(made), path.empty() ? item : path.back());
  treeCtrl->MakeChildRows(RowOf(made));
  for (auto it = path.rbegin(); it != path.rend(); ++it) treeCtrl->MakeChildRows(RowOf(*it));
  return RowOf(item);
}

// Uses the same conditions as CreateAttributeTreeView, so that an expander icon appears only where
// attribute rows can follow.
bool Doc::HasAttributeRows(XMLItem* item) {
  XMLAttList* list = item->GetAttList();
  if (!item->GetDTDItem() || !list) return false;
  for (int32_t i = 0; i < list->CountArrayItems(); ++i)
    if (XMLAttribute* a = list->GetAt(i); a && a->GetName()) return true;
  return false;
}

bool Doc::EnsureAttributeRows(XMLItem* item) {
  TCRow* row = EnsureItemRow(item);
  if (row) treeCtrl->MakePropertyRows(row);
  return row && row->HasProperty();
}

bool Doc::CreateAttributeTreeView(XMLItem* item, TCRow* row) {
  XMLAttList* list = item->GetAttList();
  if (!item->GetDTDItem() || !list) return false;
  bool added = false;
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
    XMLAttribute* a = list->GetAt(i);
    if (!a || !a->GetName()) continue;
    TCRow* p = treeCtrl->NewPropertyRow(row, 0);
    if (!p) continue;
    row->AddProperty(p);
    long indent = 32;
    p->SetColumnData(columnIDs[kColIndent], &indent);
    SetIcon(p, columnIDs[kColIcon], Icon(kIconAttribute));
    SetText(p, columnIDs[kColName], a->GetName());
    if (a->GetDefValType() == kDefFixed) SetIcon(p, columnIDs[kColMark], Icon(kIconFixed));
    // The links must be in place before SetAbbreviateContent, which finds the row through the
    // attribute and would otherwise do nothing.
    p->SetAuxData(reinterpret_cast<intptr_t>(a));
    a->SetAuxData(reinterpret_cast<intptr_t>(p));
    SetAbbreviateContent(a);
    added = true;
  }
  // A bare row gets its expander icon later from FillRowCells.
  if (added && !row->CellsPending())
    SetIcon(row, columnIDs[kColExpander], Icon(item->GetAttExpandingFlag() ? kIconAttOpen : kIconAttClosed));
  return added;
}

// Rows and items point at each other: a rebuild starts with neither side
// pointing anywhere.
static void ClearLinks(XMLItem* item) {
  for (; item; item = item->GetNext()) {
    item->SetAuxData(0);
    if (XMLAttList* l = item->GetAttList())
      for (int32_t k = 0; k < l->CountArrayItems(); ++k) l->GetAt(k)->SetAuxData(0);
    ClearLinks(item->GetChildItem());
  }
}

void Doc::ClearRowLinks() {
  if (xml) ClearLinks(xml->GetTopItem());
}

// Replaces all rows. Drawing is off while the old rows are deleted and the new ones made, and
// tails may be deferred only during CreateRows. The outcome stays in treeViewResult; while it is
// not 0, ItemHit and the close box do nothing.
void Doc::BuildTreeView() {
  ad::adcursor_427(-1);
  building = 1;
  treeCtrl->EnableUpdates(0);
  if (treeCtrl->GetRootRow()) treeCtrl->DeleteRow(treeCtrl->GetRootRow(), 0);
  // A read's tree comes with no links to rows: nothing to clear then.
  if (!unshownRead) ClearRowLinks();
  unshownRead = false;
  XMLItem* root = xml ? xml->GetXMLRoot() : nullptr;
  treeCtrl->SetDeferring(true);
  treeViewResult = root ? CreateRows(root, nullptr, kRowLast, false) : short(0);
  treeCtrl->SetDeferring(false);
  if (treeViewResult == 0) {
    if (TCRow* r = treeCtrl->GetRootRow()) treeCtrl->SelectRow(r, columnIDs[kColName]);
    if (root) SetAllAbbreviateContent(root);
    SetContentButtonState();
  }
  treeCtrl->EnableUpdates(1);
  building = 0;
  ad::adcursor_427(0);
  // A workspace that was clean when InitWindow ran is marked clean again, since building the view
  // may have marked it changed; one that was already dirty stays dirty.
  if (treeViewResult == 0 && !gDirtyAtInit) CleanDoc();
  if (treeViewResult) {
    // The window goes at once; the workspace stays for its opener, which
    // takes it out of the list.
    if (WAPItem* item = WAPItem::GetCurrentWAPItem()) item->SetCloseProc(nullptr, 0, 0);
    ad::adfdcore_2099(0, 0, 0);
  }
  if (treeViewResult == 0) {
    ClientXwsFileParam built(1, this, languageSwitch ? 1 : 0);
    ADInterface::CallAllAd(built);
  }
}

TCRow* Doc::GetCurrentTCRow() const { return treeCtrl ? treeCtrl->GetCurrentRow() : nullptr; }

XMLItem* Doc::GetCurrentXMLRow() { return ItemOf(GetCurrentTCRow()); }

// --- selection ----------------------------------------------------------------------

void Doc::SetContentButtonState() {
  if (!dialog) return;
  TCRow* row = GetCurrentTCRow();
  XMLItem* item = ItemOf(row);
  XMLAttribute* a = AttributeOf(row);
  ad::adfdcore_2084(dialog);
  // A click on the expander column leaves the state of the break-link button as it was.
  if (treeCtrl->GetHitColumnID() != columnIDs[kColExpander])
    SetState(kBreakLink, item && item->IsContentLinked() ? 4 : 2);
  SetState(kUniqueID, a && a->GetType() == kAttID ? 4 : 2);
  ad::adfdcore_2085(0);
}

// Brings the field, the buttons and the edit state in line with the current row. Only mixed
// content that is not linked and attributes that are not fixed can be edited; for all others the
// field is disabled and locked.
void Doc::UpdateSelection() {
  if (!building) ad::adcursor_427(-1);
  TCRow* row = GetCurrentTCRow();
  ShowTagContent(row);
  bool editable = false;
  if (XMLItem* item = ItemOf(row)) editable = HasPCDATA(item) && !item->IsContentLinked();
  if (XMLAttribute* a = AttributeOf(row)) editable = a->GetDefValType() != kDefFixed;
  SetContentButtonState();
  if (dialog) {
    ad::adfdcore_2084(dialog);
    // Needed besides SetContentButtonState, which skips this button after a click on the expander;
    // an attribute has no link to break.
    if (AttributeOf(row)) SetState(kBreakLink, 2);
    ad::adfdcore_2085(0);
  }
  if (editField && editField->GetDlgID()) {
    editField->EnableControl(editable, true);
    editField->LockControl(!editable, true);
    if (editable) {
      ADWord control = 0;
      ad::adfdcore_2084(dialog);
      ad::adfdcore_2139(kEdit, &control);
      ad::adfdcore_2123(control, 7, 0);
      ad::adfdcore_2085(0);
    }
  }
  StateDirty();
  // TakeEditedText later writes the field into editRow, so it must name the row just shown;
  // accepted at 0 means that its text has not been taken yet.
  editRow = treeCtrl->GetHitRow() ? treeCtrl->GetHitRow() : row;
  editColumn = treeCtrl->GetHitColumnID();
  accepted = 0;
  if (!building) ad::adcursor_427(0);
}

// Opens the rows from the document element down to the item's row.
void Doc::ShowError(XMLItem* item, XMLAttribute* attribute) {
  if (!treeCtrl || !treeCtrl->GetRootRow() || !dialog) return;
  ad::adfdcore_2084(dialog);
  ShowErrorRow(item, attribute);
  ad::adfdcore_2085(0);
}

void Doc::ShowErrorRow(XMLItem* item, XMLAttribute* attribute) {
  // The root row is the fallback when there is no item or its row can't be made.
  TCRow* target = treeCtrl->GetRootRow();
  if (item && EnsureItemRow(item)) {
    std::vector<XMLItem*> path;
    // The ancestors are collected from the bottom up and opened from the top down. The item's flag
    // is set along with its row, so that a rebuild opens the same levels.
    for (XMLItem* i = item->GetParentItem(); i; i = i->GetParentItem()) path.push_back(i);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
      if (TCRow* r = RowOf(*it); r && r->HasChildRow() && !r->IsRowExpanding()) {
        treeCtrl->ExpandRow(r);
        (*it)->SetExpandingFlag(true);
      }
    target = RowOf(item);
    // The attribute's row may not exist yet; without this call RowOf would give null and the
    // item's own row would be selected.
    if (attribute) EnsureAttributeRows(item);
    if (attribute && RowOf(attribute)) {
      if (target->HasProperty() && !target->IsPropertyShowing()) {
        treeCtrl->ShowPropertyRow(target);
        item->SetAttExpandingFlag(true);
      }
      target = RowOf(attribute);
    }
  }
  treeCtrl->MakeRowVisible(target);
  treeCtrl->SelectRow(target, columnIDs[kColName]);
}

void Doc::RemoveContent() {
  TCRow* row = GetCurrentTCRow();
  XMLItem* item = ItemOf(row);
  if (!item) return;
  item->RemoveTag();
  // A Pascal string of length 0, which blanks the content cell.
  uint8_t empty[1] = {0};
  row->SetColumnData(columnIDs[kColContent], reinterpret_cast<long*>(empty));
  treeCtrl->DrawRow(row, 1);
  if (item->IsContentLinked()) {
    item->SetContentLink(false);
    item->SetBrokenLink(false);
    if (dialog) {
      ad::adfdcore_2084(dialog);
      SetState(kBreakLink, 2);
      ad::adfdcore_2085(0);
    }
  }
  if (editField && editField->GetVEHandle()) editField->ClearText();
  ContentDirty();
}

// --- the window -----------------------------------------------------------------------

void Doc::ShowCurrentDocIcon(Doc* now, Doc* before) {
  // Skips a former window that is the same as the new one or already closed; otherwise the
  // indicator just lit would go out again.
  if (before && before != now && before->dialog) {
    ad::adfdcore_2084(before->dialog);
    SetState(kCurrent, 1);
    ad::adfdcore_2085(0);
  }
  if (now && now->dialog) {
    ad::adfdcore_2084(now->dialog);
    SetState(kCurrent, 4);
    ad::adfdcore_2085(0);
  }
}

void Doc::HideDoc() {
  state |= kHidden;
  if (!dialog) return;
  ad::adfdcore_2084(dialog);
  Rect r{};
  // The test keeps a second call from moving the window twice: a top of 40 becomes 10040 and then
  // stays.
  if (ad::adfdcore_2112(&r) == 0 && r.top < kOffscreen) {
    OffsetRect(&r, kOffscreen, kOffscreen);
    ad::adfdcore_2113(&r);
  }
  ad::adfdcore_2085(0);
}

void Doc::ShowDoc() {
  state = uint8_t(state & ~kHidden);
  if (!dialog) return;
  ad::adfdcore_2084(dialog);
  Rect r{};
  if (ad::adfdcore_2112(&r) == 0 && r.top >= kOffscreen) {
    OffsetRect(&r, -kOffscreen, -kOffscreen);
    ad::adfdcore_2113(&r);
  }
  ad::adfdcore_2085(0);
}

void Doc::ShowWindow(bool show) {
  if (show)
    ShowDoc();
  else
    HideDoc();
}

void Doc::Activate() {
  if (DocList::docStack.GetLast() == this) return;
  Doc* before = DocList::docStack.GetLast();
  // The end of the stack is the front window. Removing and adding again moves this workspace
  // there, which is why the former front window is read first.
  DocList::docStack.RemoveArrayItem(this);
  DocList::docStack.AddArrayItem(this);
  ShowCurrentDocIcon(this, before);
  if (DocList::thisOne) DocList::thisOne->SetCurrentDoc(this);
}

void Doc::CreateControls() {
  ad::adfdctlfrm_2196(kFrame, 0, 0);
  for (int32_t t : {kGuideLeft, kLabel, kRulesLabel}) ad::adfdctltxt_2328(t, 0);
  ad::adfdctllst_2204(kRules, kRulesLabel, 0, 0);
  for (int32_t b : kButtons) ad::adfdctlpcb_2259(b, 0, 42, 0);
  ad::adfdctlpcb_2259(kCurrent, 0, 42, 0);
}

void Doc::FillRuleSetPopup() {
  Hints::DeleteList(kRules);
  ad::adfdctllst_2207(kRules, 0, kRuleSetList + langid);
  int32_t fixed = 0;
  ad::adfdctllst_2211(kRules, &fixed);
  long count = 0;
  const bool selected = Hints::LoadDTDHintSets2list(kRules, hints, fixed, fixed - 1, count);
  if (!hints || hints->GetDefHintSetID() < 0) {
    ad::adfdctllst_2224(kRules, 0);
  } else if (!selected) {
    // A current set the list does not show.
    if (hints->CountArrayItems() == 1) {
      ad::adfdctllst_2224(kRules, 1);
      hints->SetDefHintSetID(0);
    } else {
      ad::adfdctllst_2224(kRules, 0);
      hints->SetDefHintSetID(-1);
    }
  }
}

void Doc::InitWindow() {
  ad::adcursor_427(-1);
  building = 1;
  ad::adfdcore_2089(&dialog);
  ad::adfddev_2362(&window);
  GetPort(&windowPort);
  SetState(kRevert, 2);
  gDirtyAtInit = IsContentDirty();
  // A language switch opens a new window for a workspace that kept its place in the stack, so it
  // must not be added a second time.
  if (!languageSwitch) {
    Doc* before = DocList::docStack.GetLast();
    DocList::docStack.AddArrayItem(this);
    ShowCurrentDocIcon(this, before);
    if (DocList::thisOne) DocList::thisOne->SetCurrentDoc(this);
  } else {
    SetState(kCurrent, DocList::thisOne && DocList::thisOne->GetCurrentDoc() == this ? 4 : 1);
  }
  if (editField) editField->EnableControl(false, false);
  UpdateDocName();
  FillRuleSetPopup();
  if (!gGeometry.taken) {
    gGeometry.taken = true;
    ad::adfdcore_2112(&gGeometry.window);
    for (int32_t i : {kTree, kLabel, kCurrent, kEdit, kBreakLink, kUniqueID, kFrame}) gGeometry.items[i] = ItemRect(i);
  }
  const Rect left = ItemRect(kGuideLeft), right = ItemRect(kGuideRight);
  treeCtrl->SetSplitBarPixelLimits(left.bottom - left.top + 5, right.bottom - right.top + 5);
  Rect bounds = docRect;
  // An empty rectangle means no position is known; the default bounds are then moved by 100 in
  // both directions.
  if (EmptyRect(&bounds)) {
    ad::adfdcore_2111(6, &bounds);
    OffsetRect(&bounds, 100, 100);
  }
  OffsetRect(&bounds, newWindowPos.h, newWindowPos.v);
  ad::adfdcore_2113(&bounds);
  // Hides the window only after its bounds are set, since hiding is an offset added to them.
  // ShowDoc brings it into view.
  if (!languageSwitch) HideDoc();
  AddClientTools();
  building = 0;
  ad::adcursor_427(0);
}

// Computes each rectangle from the first window's measures, not from the last layout, so repeated
// resizing adds up no errors. A window grown from 400 to 470 in height gives dv = 70: the tree
// gets 70 taller and what lies below it moves down by 70.
void Doc::Relayout() {
  Rect now{};
  if (ad::adfdcore_2112(&now) != 0) return;
  const Rect& w0 = gGeometry.window;
  const int16_t dv = int16_t((now.bottom - now.top) - (w0.bottom - w0.top));
  const int16_t dh = int16_t((now.right - now.left) - (w0.right - w0.left));
  Rect tree = gGeometry.items[kTree];
  tree.bottom = int16_t(tree.bottom + dv);
  tree.right = int16_t(tree.right + dh);
  treeCtrl->ResizeControl(tree, 0);
  // Below the tree: the label and the buttons keep their distance to the
  // bottom; the field and its frame to the bottom and the right.
  for (int32_t i : {kLabel, kBreakLink, kUniqueID, kEdit, kFrame}) {
    Rect r = gGeometry.items[i];
    OffsetRect(&r, 0, dv);
    if (i == kEdit || i == kFrame) r.right = int16_t(r.right + dh);
    // The edit field is moved through its own control and not by MoveItem, so that the control
    // learns its new size.
    if (i == kEdit && editField)
      editField->ResizeControl(&r, false);
    else
      MoveItem(i, r);
  }
  Rect indicator = gGeometry.items[kCurrent];
  OffsetRect(&indicator, dh, 0);
  MoveItem(kCurrent, indicator);
  treeCtrl->UpdateTree(1);
}

void Doc::WindowGoing() {
  Rect r{};
  if (ad::adfdcore_2112(&r) == 0) {
    // A hidden window stands 10000 too far down and right; the offset is taken off so that docRect
    // holds the position on screen.
    if (IsHidden()) OffsetRect(&r, -kOffscreen, -kOffscreen);
    docRect = r;
  }
  {
    // A workspace a revert replaced closes its window with reason 2.
    ClientXwsFileParam closing(2, this, languageSwitch ? 1 : (more & kReplaced) ? 2 : 0);
    ADInterface::CallAllAd(closing);
  }
  // During a language switch the workspace stays in the stack, as a new window follows. Otherwise
  // it leaves, and if it was the current one, the window now at the end of the stack takes its
  // place; that must be asked before the removal.
  if (!languageSwitch) {
    const bool wasCurrent = DocList::thisOne && DocList::thisOne->GetCurrentDoc() == this;
    DocList::docStack.RemoveArrayItem(this);
    if (wasCurrent && DocList::docStack.CountArrayItems() > 0) {
      Doc* front = DocList::docStack.GetLast();
      ShowCurrentDocIcon(front, nullptr);
      DocList::thisOne->SetCurrentDoc(front);
    }
  } else if (WAPItem* item = WAPItem::GetCurrentWAPItem()) {
    item->SetCloseProc(nullptr, 0, 0);
  }
  // Rows point at the items, which stay: the window's rows go first.
  ClearRowLinks();
  // From here on, methods that test dialog leave the window alone, while the workspace itself may
  // live on.
  dialog = 0;
  window = nullptr;
}

// Takes the pending text of the edit field into the row being edited.
bool Doc::TakeEditedText() {
  if (!editRow) return true;
  // Checking the text against its item comes with the tagging commands.
  if (!SetTagContentFromEditBox(editRow)) return false;
  accepted = 1;
  return true;
}

void Doc::ItemHit(fdwapparamrec* rec) {
  if (treeViewResult) return;
  const int32_t item = rec->item;
  const long data = long(rec->value);
  if (data == 1) Activate();  // nothing when it is the front window already
  // Takes every item from the first tool button's ID upwards as another plug-in's, so the first ID
  // in toolButtons must be the lowest of them and above the window's own items.
  if (!toolButtons.empty() && item >= toolButtons.front()) {
    // The other plug-ins' tools: theirs to answer.
    ClientToolBarParam used(19, data == 1 ? 2 : data == 6 ? 3 : 4, this, item);
    ADInterface::CallAllAd(used);
    rec->result = used.GetHandled() ? 1 : 0;
    return;
  }
  if (alertShowing) return;
  const bool fieldActive = editField && editRow;
  // A hit elsewhere while a row is being edited takes the field's text first. If that fails, the
  // hit is dropped: the edited row is selected again and the command does not run on content that
  // was not stored.
  if (fieldActive && item != kEdit && (data == 1 || data == 23 || data == 27)) {
    if (item == kUniqueID) {
      // handled below
    } else if ((!entering && data != 27) || errorPending) {
      if (!TakeEditedText() || errorPending) {
        errorPending = 0;
        if (item == kTree && editRow) treeCtrl->SelectRow(editRow, columnIDs[kColName]);
        // A failed take has reported its own error.
        if (contentError) {
          // The alert can bring further hits while it is open; with the mark set they are turned
          // away above.
          alertShowing = 1;
          ad::aderror_637(contentError);
          alertShowing = 0;
        }
        ADWord control = 0;
        ad::adfdcore_2139(kEdit, &control);
        ad::adfdcore_2123(control, 7, 0);
        return;
      }
    }
    entering = 0;
  }
  const bool modifiedBefore = ad::adfdcore_2125(kEdit) != 0;
  switch (item) {
    case kTree: {
      TCRow* hit = treeCtrl->GetHitRow();
      if (data == 23) {
        // Copies the row's open state to its item, as CreateRows reads the flag there when the
        // view is built again.
        if (XMLItem* i = ItemOf(hit)) i->SetExpandingFlag(hit->IsRowExpanding());
        // The click's own modifiers.
        if ((uint16_t(treeCtrl->mClickModifiers) & kControlKey) && ItemOf(hit)) {
          ContextMenu(hit);
          break;
        }
        if (hit && hit->HasProperty() && treeCtrl->GetHitColumnID() == columnIDs[kColExpander]) {
          XMLItem* i = ItemOf(hit);
          if (hit->IsPropertyShowing())
            treeCtrl->HidePropertyRow(hit);
          else
            treeCtrl->ShowPropertyRow(hit);
          if (i) i->SetAttExpandingFlag(hit->IsPropertyShowing());
          SetIcon(hit, columnIDs[kColExpander], Icon(hit->IsPropertyShowing() ? kIconAttOpen : kIconAttClosed));
          treeCtrl->DrawRow(hit, 1);
        }
      } else if (data == 21) {
        UpdateSelection();
      }
      break;
    }
    case kSave:
      if (data == 1) {
        ResyncContent(false);
        // A workspace that was not read from a file, or has doctype 1, is saved with the same
        // argument as Save As.
        Save(!(state & kRead) || doctype == 1, nullptr);
      }
      break;
    case kSaveAs:
      if (data == 1) {
        ResyncContent(false);
        Save(true, nullptr);
      }
      break;
    case kResync:
      if (data == 1) ResyncContent(false);
      break;
    case kBreakLink:
      if (data == 1) BreakLink();
      break;
    case kRevert:
      if (data == 1 && doctype != 1) RevertToSaved();
      break;
    case kEdit:
      if (data == 1) {
        entering = 1;
        // Only notes the failure and returns 2; the next hit on another item sees errorPending and
        // reports it.
        if (!accepted && !TakeEditedText()) {
          errorPending = 1;
          rec->result = 2;
        }
      }
      break;
    case kRules:
      if (data == 21) {
        int32_t line = -1;
        ad::adfdctllst_2228(kRules, &line);
        if (line >= 0 && hints) {
          HintSet* set = nullptr;
          if (line > 0) ad::adfdctllst_2226(kRules, line, &set, int32_t(sizeof set));
          SetDocHintSet(line == 0 ? nullptr : set);
          ContentDirty();
        }
      }
      break;
    case kPreview:
      if (data == 1 && xml) XMLPreview(xml, standalone ? 4 : 0).ShowPreview();
      break;
    case kUniqueID:
      if (data == 1)
        if (XMLAttribute* a = AttributeOf(GetCurrentTCRow()); a && a->GetType() == kAttID && CreateUniqueAttrID(a)) {
          // The generated value bypassed the edit field, so both the field and the row's content
          // cell are brought up to date.
          ShowTagContent(GetCurrentTCRow());
          SetAbbreviateContent(a);
          ContentDirty();
        }
      break;
    default:
      break;
  }
  if (modifiedBefore && ad::adfdcore_2125(kEdit) == 0 && item != kTree && item != kEdit) {
    ADWord control = 0;
    ad::adfdcore_2139(kEdit, &control);
    ad::adfdcore_2123(control, 7, 0);
  }
}

// Other plug-ins add their buttons while the window is built; each button
// is then announced with its item id.
void Doc::AddClientTools() {
  toolButtons.clear();
  ClientToolBarParam build(19, 0, this);
  ADInterface::CallAllAd(build);
  ArrayOfPtrsTo<ToolBarInfo>& tools = build.GetToolInfo();
  // The IDs are kept because ItemHit later compares against the first of them. The second pass
  // starts only when the list is complete.
  for (int32_t i = 0; i < tools.CountArrayItems(); ++i) toolButtons.push_back(tools.GetAt(i)->GetDlgItemId());
  for (long id : toolButtons) {
    ClientToolBarParam added(19, 1, this, int32_t(id));
    ADInterface::CallAllAd(added);
  }
}

void Doc::ContextMenu(TCRow* row) {
  XMLItem* item = ItemOf(row);
  if (!item) return;
  // The menu shows another row's content in the field, so pending text must be taken first; if
  // that fails, the menu does not open.
  if (editRow && !accepted && !TakeEditedText()) return;
  if (!building) ad::adcursor_427(-1);
  ShowTagContent(row);
  SetContentButtonState();
  if (!gHierMenuIDs[0])
    for (uint16_t& id : gHierMenuIDs) ad::adxmenu_3952(&id);
  DPopup menu(int16_t(kContextMenu + langid), 1, 1, 0, 0);
  DPopup* subs[4] = {};
  for (int k = 0; k < 4; ++k) {
    // Submenu k hangs on row k of the main menu, with the ID reserved for it above.
    subs[k] = new DPopup(int16_t(kSubmenus[k] + langid), 1, 1, 1, gHierMenuIDs[k]);
    menu.AttachHierMenu(*subs[k], int16_t(k));
  }
  // The tag dialogs' lists, computed now from the tree as it is.
  InsertChildTagDialog child(this);
  InsertTagBeforeDialog before(this);
  InsertTagAfterDialog after(this);
  ReplaceTagDialog replace(this);
  DeleteTagDialog remove(this);
  InsertTagDialog* dialogs[4] = {&child, &before, &after, &replace};
  short firstElementRows[4] = {};
  for (int k = 0; k < 4; ++k)
    if (!dialogs[k]->GetSelectionList()->empty())
      firstElementRows[k] = insertHierItems(subs[k], dialogs[k]->GetSelectionList());
  menu.EnableMenuItem(0, !child.GetSelectionList()->empty());
  menu.EnableMenuItem(3, !replace.GetSelectionList()->empty());
  menu.EnableMenuItem(4, !remove.GetSelectionList()->empty());
  menu.EnableMenuItem(6, item->IsContentLinked());
  menu.EnableMenuItem(7, item->HasContent() && !item->IsContentLinked());
  // Other plug-ins add their items now, anywhere; a choice among them is
  // theirs. The window's own rows carry a command id of their own, so they
  // are known wherever the other items put them.
  const int16_t ownRows = menu.GetRowCount();
  // The two low bytes are zero so that the row number can be added: row 4 gets the base plus 4,
  // and subtracting the base after the choice gives back 4, wherever the item then stands.
  constexpr MenuCommand kOwnRow = FourCC("XW\0\0");
  for (int16_t r = 0; r < ownRows; ++r) SetMenuItemCommandID(menu.GetMenu(), MenuItemIndex(r + 1), kOwnRow + r);
  {
    ClientContextMenuParam shown(20, 0, &menu, this, item);
    ADInterface::CallAllAd(shown);
  }
  Point mouse{};
  GetMouse(&mouse);
  DPopup* chosen = menu.DisplayPopup(int16_t(mouse.h - 13), int16_t(mouse.v + 1));
  int16_t own = -1;  // the window's own row chosen in the main menu
  if (chosen == &menu) {
    MenuCommand command = 0;
    if (GetMenuItemCommandID(menu.GetMenu(), MenuItemIndex(menu.GetSelection() + 1), &command) == noErr &&
        command >= kOwnRow && command < kOwnRow + MenuCommand(ownRows))
      own = int16_t(command - kOwnRow);
  }
  // A submenu choice counts as the window's own only if it is one of subs; a popup attached by
  // another plug-in is reported to that side.
  const bool ours = chosen == &menu ? own >= 0
                                    : std::find(std::begin(subs), std::end(subs), chosen) != std::end(subs);
  if (chosen && !ours) {
    ClientContextMenuParam picked(20, 2, &menu, this, item);
    ADInterface::CallAllAd(picked);
  }
  if (own == 7) RemoveContent();
  if (own == 6 && DynamicContent::ShowDynamicContent(this, item)) {
    ADWord control = 0;
    ad::adfdcore_2139(kEdit, &control);
    ad::adfdcore_2123(control, 7, 0);
  }
  // The tree redraws once the change is complete, also after an error.
  struct NoUpdates {
    CFDTreeCtrl* tree;
    explicit NoUpdates(CFDTreeCtrl* t) : tree(t) { tree->EnableUpdates(0); }
    ~NoUpdates() { tree->EnableUpdates(1); }
    NoUpdates(const NoUpdates&) = delete;
    NoUpdates& operator=(const NoUpdates&) = delete;
  };
  // A deletion or replacement takes the hit row with it.
  const long itemID = item->GetID();
  if (own == 4 && remove.ShowDialog() == 2) {
    NoUpdates off(treeCtrl);
    CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, remove);
  }
  for (int k = 0; k < 4; ++k) {
    if (!chosen || chosen != subs[k]) continue;
    const int16_t chosenRow = chosen->GetSelection();
    // Row 0 of a submenu opens the full dialog; the other rows apply the chosen element directly,
    // and k == 3 tells the handler that it replaces.
    if (chosenRow != 0) {
      handleSelectedItem(treeCtrl, dialogs[k], firstElementRows[k], dialogs[k]->GetSelectionList(), chosenRow,
                         k == 3);
    } else if (dialogs[k]->ShowDialog() == 2) {
      NoUpdates off(treeCtrl);
      if (k == 3)
        CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kReplaceTags, replace);
      else
        dialogs[k]->InsertTags(1);
    }
  }
  {
    ClientContextMenuParam done(20, 1, &menu, this, XMLItemFromID(itemID));
    ADInterface::CallAllAd(done);
  }
  for (DPopup* s : subs) delete s;
  ad::adcursor_427(0);
  // The row is used only if its item still exists; otherwise the field and buttons are set anew
  // from whatever row is current now.
  if (row && XMLItemFromID(itemID)) {
    int32_t line = int32_t(row->GetRowNumber());
    ad::adfdctllst_2224(kTree, line);
  } else {
    UpdateSelection();
  }
}

// --- the procedure ----------------------------------------------------------------------

long Doc::DocWAP(fdwapparamrec* rec) {
  // The edit field sees every message first; when it answers 2 it has dealt with it, and
  // rec->result is left as the field set it.
  if (editField && editField->DoMessage(*rec) == 2) return 0;
  // Handled is the default; unknown messages set it back to 0 at the end, and single cases set 2
  // to refuse.
  rec->result = 1;
  switch (rec->message) {
    case kMsgCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kWindowDialog + langid;
      break;
    case kMsgInit:
      if (WAPItem* item = WAPItem::GetCurrentWAPItem())
        item->SetCloseProc(&DocList::DocWAPClose, long(reinterpret_cast<intptr_t>(DocList::thisOne)),
                           long(reinterpret_cast<intptr_t>(this)));
      if (uint8_t on = 0; DocList::thisOne && DocList::thisOne->GetCount() == 1 &&
                          DynamicContent::GetHiliteTagContent(on, 1) == 0 && on)
        DisplayDynamicContent::RedrawVfd();
      break;
    case kMsgDeclare: CreateControls(); break;
    case kMsgOpen: InitWindow(); break;
    case 1:
    case kMsgItem: ItemHit(rec); break;
    case kMsgText: break;
    case kMsgActivate: Activate(); break;
    case kMsgResized: Relayout(); break;
    case kMsgZoomed:
      Relayout();
      StateDirty();
      break;
    case kMsgTreeView: BuildTreeView(); break;
    case kMsgMinSize:
      *reinterpret_cast<Point*>(rec->value) = Point{int16_t(gGeometry.window.bottom - gGeometry.window.top),
                                                    int16_t(gGeometry.window.right - gGeometry.window.left)};
      break;
    case kMsgSnap: {
      // Whole steps of 14 pixels from the window's top-left.
      Rect* r = reinterpret_cast<Rect*>(rec->value);
      // Integer division drops the remainder: a height of 100 becomes 100 / 14 * 14 = 98.
      r->bottom = int16_t(r->top + (r->bottom - r->top) / kSnap * kSnap);
      r->right = int16_t(r->left + (r->right - r->left) / kSnap * kSnap);
      break;
    }
    case kMsgDrag: DragOver(rec); break;
    case kMsgCloseBox:
      // A window whose tree could not be built, or that closes for a language switch, goes without
      // asking about changes. Otherwise a refused Close gives 2, which keeps the window open.
      if (treeViewResult || languageSwitch) break;
      if (!Close(kCloseAsk)) rec->result = 2;
      break;
    case kMsgRules:
      FillRuleSetPopup();
      ContentDirty();
      break;
    case kMsgStyleClick:
      if (rec->item == kEdit) VEStyleClick(static_cast<StyleClickRec*>(const_cast<void*>(rec->data)));
      break;
    case kMsgDispose: WindowGoing(); break;
    default: rec->result = 0; break;
  }
  return 0;
}
