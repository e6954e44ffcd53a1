// The tag dialogs' preview of the resulting children (the elements a new
// tag requires, the items a change removes struck out), the dialog's
// procedure and list, and the tag submenus of the tree's context menu.
#include <algorithm>
#include <cstring>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Globals.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLTree.h"

// Builds the tag dialogs' preview tree, runs the dialog around it, and fills and answers the tag
// submenus. A pick from the list or a submenu first goes through CreateSelectedTagList; in the
// dialog ShowSelectedTags then turns mPreview into rows, adding existing children from the
// document or required ones from the DTD. Rows keep bare pointers to their entries, and
// mSubRowEntries owns the entries made for sub-rows, so rows must go before those entries do.
// itemPrevSel is static, hence shared by all dialog objects, and is reset when a dialog is
// disposed.
int16_t InsertTagDialog::itemPrevSel = -1;

namespace {

constexpr int16_t kNamesList = 20000;
constexpr int32_t kDialog = 22200;
constexpr int32_t kListItem = 4;
constexpr int32_t kTreeItem = 6;
constexpr uint32_t kTextKey = 0x30000000u;
constexpr short kStrikeout = 0x200;
// Keeps a label's length within its leading byte and its text within the 256-byte buffers that
// callers pass.
constexpr size_t kLabelMax = 128;

// The name of an element or the parenthesised label of another item type,
// as a length-byte string of at most kLabelMax bytes.
void Label(const InsertionData& e, uint8_t* out) {
  out[0] = 0;
  if (e.GetTagType() == kXMLElement) {
    U16String* name = e.GetElement() ? e.GetElement()->GetName() : nullptr;
    // Without a named DTD element the tag name of the document item is used; with neither, the
    // label stays empty.
    if (!name && e.GetXMLTag()) name = e.GetXMLTag()->GetTagName();
    if (!name) return;
    U16String c(*name);
    c.ToEncoding(U16String::kDefault);
    out[0] = uint8_t(std::min<size_t>(size_t(std::max<int32_t>(c.BytesLen(), 0)), kLabelMax));
    std::memcpy(out + 1, c.GetStrStart(), out[0]);
    return;
  }
  static constexpr int16_t kIndex[] = {0, 2, 3, 4, 9};
  if (e.GetTagType() > 4) return;
  uint8_t s[256] = {0};
  GetIndString(s, kNamesList, kIndex[e.GetTagType()]);
  // Two bytes are held back for the parentheses: a 9-byte name gives length 11, and a long one is
  // cut at 126 to end at 128.
  const size_t n = std::min<size_t>(s[0], kLabelMax - 2);
  out[0] = uint8_t(n + 2);
  out[1] = '(';
  std::memcpy(out + 2, s + 1, n);
  out[n + 2] = ')';
}

// Clears a model root's expansion mark on every way out.
struct Mark2Guard {
  DTDItem* item;
  // The destructor writes 0 instead of restoring the earlier value, so a root that is already
  // marked must not be guarded a second time. AddContentParticle passes over marked models before
  // it makes its guard.
  explicit Mark2Guard(DTDItem* i) : item(i) { item->SetMark2(1); }
  ~Mark2Guard() { item->SetMark2(0); }
  Mark2Guard(const Mark2Guard&) = delete;
  Mark2Guard& operator=(const Mark2Guard&) = delete;
};

}  // namespace

// --- preview tree ---------------------------------------------------------------------

InsertionData* InsertTagDialog::MakeInsertionDataItem(DTDItem* particle, const InsertionData* parentEntry) {
  return new InsertionData(particle, parentEntry && parentEntry->IsChecked(), kXMLElement, 0, 0, 0);
}

// Rows carry these addresses as aux data, so the rows, or the whole tree control, have to be
// deleted first.
void InsertTagDialog::FreeSubRowEntries() {
  for (InsertionData* e : mSubRowEntries) delete e;
  mSubRowEntries.clear();
}

// The row stores the entry's address, not a copy, and SetCheckedAll reads it back, so the entry
// must outlive the row. A null parent makes a root row; null is returned when the tree gives no
// row.
TCRow* InsertTagDialog::AppendPreviewRow(TCRow* parent, const InsertionData* entry, uint8_t enabled) {
  TCRow* row = parent ? mTreeCtrl->InsertRow(0, parent, kRowLast, 0) : mTreeCtrl->InsertRow(0, nullptr, kRowLast, 0x20);
  if (!row) return nullptr;
  row->SetAuxData(reinterpret_cast<intptr_t>(entry));
  uint8_t text[256] = {0};
  Label(*entry, text);
  row->SetColumnData(mTextCellID, reinterpret_cast<long*>(text));
  row->SetEnable(enabled);
  return row;
}

void InsertTagDialog::ShowSelectedTags() {
  if (!mTreeCtrl) return;
  while (TCRow* root = mTreeCtrl->GetRootRow()) mTreeCtrl->DeleteRow(root, 0);
  FreeSubRowEntries();
  // The first row made becomes the root, and the rows of later entries hang beneath it.
  TCRow* top = nullptr;
  for (InsertionData& e : mPreview) {
    TCRow* row = AppendPreviewRow(top, &e, e.IsEnabled());
    if (!row) continue;
    if (!top) top = row;
    // Only enabled elements get sub-rows: one with a document item shows its real children, one
    // with just a DTD element shows what its content model requires.
    if (e.IsEnabled() && e.GetTagType() == kXMLElement) {
      if (e.GetXMLTag())
        AddExistingSubtree(row, e.GetXMLTag(), &e);
      else if (e.GetElement())
        AddRequiredSubtree(row, &e);
    }
    // Both walks reach only rows that exist by now, so they must follow the subtree calls. Entries
    // later in mPreview set their own state on their own turn.
    if (e.IsDeleted()) SetStrikeoutAll(row);
    SetCheckedAll(row, e.IsChecked());
  }
}

// Walks the whole document subtree, non-element items included. Each sub-entry takes its checked
// and enabled state from top, the entry the walk began with, not from its direct parent.
void InsertTagDialog::AddExistingSubtree(TCRow* row, XMLItem* item, const InsertionData* top) {
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    mSubRowEntries.push_back(new InsertionData(c->GetDTDItem(), top->IsChecked(), c->GetItemType(), 0,
                                               top->IsEnabled(), 0));
    InsertionData* e = mSubRowEntries.back();
    e->SetXMLTag(c);
    if (TCRow* sub = AppendPreviewRow(row, e, top->IsEnabled())) AddExistingSubtree(sub, c, top);
  }
}

void InsertTagDialog::AddRequiredSubtree(TCRow* row, InsertionData* entry) {
  DTDItem* root = entry->GetElement()->GetReferenceEx();
  if (root->GetContentDataType() != kElementContent) return;
  // While the root is marked, a model that leads back to it is not expanded again.
  Mark2Guard mark(root);
  AddRequiredGroupElements(row, root->GetChild(), root->GetConnection(), entry);
}

// In a choice, one optional alternative means nothing is required; otherwise the first alternative
// with a valid content model stands for the group. In other groups each particle that is not
// optional is added. So (a, b?, c+) asks for a and c, (a | b*) for nothing, and (a | b) for a if
// its model is valid.
void InsertTagDialog::AddRequiredGroupElements(TCRow* row, DTDItem* first, uint8_t connection, InsertionData* entry) {
  auto optional = [](const DTDItem* p) {
    return p->GetOccurrence() == kOptional || p->GetOccurrence() == kZeroOrMore;
  };
  if (connection == kChoice) {
    for (DTDItem* p = first; p; p = p->GetNext())
      if (optional(p)) return;
    for (DTDItem* p = first; p; p = p->GetNext())
      if (DTDTree::HasAValidContentModel(p)) {
        AddContentParticle(row, p, entry);
        return;
      }
    return;
  }
  for (DTDItem* p = first; p; p = p->GetNext())
    if (!optional(p)) AddContentParticle(row, p, entry);
}

void InsertTagDialog::AddContentParticle(TCRow* row, DTDItem* particle, InsertionData* entry) {
  const uint8_t cdt = particle->GetContentDataType();
  if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent) return;
  if (particle->GetConnection() != kLeaf) {
    // A nested group gets no row of its own; its required members go under the same row.
    AddRequiredGroupElements(row, particle->GetChild(), particle->GetConnection(), entry);
    return;
  }
  // An element already being expanded on this path is not expanded again:
  // a later particle of the group stands in, or nothing.
  while (particle && particle->GetReference() && particle->GetReference()->GetMark2()) particle = particle->GetNext();
  DTDItem* model = particle ? particle->GetReference() : nullptr;
  if (!model) return;
  mSubRowEntries.push_back(MakeInsertionDataItem(particle, entry));
  InsertionData* e = mSubRowEntries.back();
  TCRow* sub = AppendPreviewRow(row, e, entry->IsEnabled());
  if (!sub || model->GetContentDataType() != kElementContent) return;
  // The mark lasts only while this element's children are added. If a requires b and b requires a,
  // the preview stops at b under a; but two siblings that both require c each show their own c.
  Mark2Guard mark(model);
  AddRequiredGroupElements(sub, model->GetChild(), model->GetConnection(), e);
}

void InsertTagDialog::SetStrikeoutAll(TCRow* row) {
  // The cast also covers a row whose text cell is absent or of another kind; such a row is passed
  // over, but its children are still visited.
  if (auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(mTextCellID))) cell->AddTextFace(kStrikeout);
  for (TCRow* c = row->GetChildRow(); c; c = c->GetNextSiblingRow()) SetStrikeoutAll(c);
}

// Leaves the given row's own entry alone and copies the state to all rows below it. The cast
// relies on AppendPreviewRow having stored an InsertionData address in each row.
void InsertTagDialog::SetCheckedAll(TCRow* row, uint8_t checked) {
  for (TCRow* c = row->GetChildRow(); c; c = c->GetNextSiblingRow()) {
    if (auto* e = reinterpret_cast<InsertionData*>(c->GetAuxData())) {
      e->SetChecked(checked);
      mTreeCtrl->DrawRow(c, 1);
    }
    SetCheckedAll(c, checked);
  }
}

// --- the dialog ------------------------------------------------------------------------

short InsertTagDialog::ShowDialog() {
  long result = 0;
  CreateWAP(1, static_cast<WAPProc>(&InsertTagDialog::InsertTagWAP), &result, nullptr, nullptr);
  // The tree goes first because its rows still point at the entries freed next.
  delete mTreeCtrl;
  mTreeCtrl = nullptr;
  FreeSubRowEntries();
  return short(result);
}

void InsertTagDialog::DisplaySelectedTag(InsertionData* entry) {
  CreateSelectedTagList(entry);
  ShowSelectedTags();
}

void InsertTagDialog::ShowSelectionList(int32_t listItem, int32_t line) {
  std::vector<InsertionData*> shown;
  for (InsertionData& e : mSelection) {
    if (!e.IsEnabled()) continue;
    int32_t made = -1;
    if (ad::adfdctllst_2212(listItem, -3, &made) != 0) continue;
    uint8_t text[256] = {0};
    Label(e, text);
    ADWord record = 0;
    if (ad::adxmetalist_2444(&record) == 0) {
      ad::adxmetalist_2470(record, kTextKey, 0, 0, 0, text);
      ad::adfdctllst_2218(listItem, made, record);
    }
    // The line keeps the entry's address (a pointer's width here).
    InsertionData* address = &e;
    // The line points into mSelection, so its elements must not move while the list is in use. The
    // handler of a list selection reads back the same number of bytes.
    ad::adfdctllst_2225(listItem, made, &address, int32_t(sizeof address));
    shown.push_back(&e);
  }
  if (!shown.empty() && line >= 0 && size_t(line) < shown.size()) {
    ad::adfdctllst_2224(listItem, line);
    DisplaySelectedTag(shown[size_t(line)]);
  }
  ad::adfddev_2412(listItem, 1);
}

long InsertTagDialog::InsertTagWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kDialog + langid;
      return 1;
    case int32_t(0x80000001u): {
      delete mTreeCtrl;
      mTreeCtrl = new CFDTreeCtrl;
      mTreeCtrl->TVCreate(long(PLUGINID_XML), kTreeItem, 16, 47, -1);
      WAPItem::SetCurrentTreeControl(mTreeCtrl);
      long id = -1;
      mTreeCtrl->AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, id, nullptr, 0, 0, 0);
      mTreeColID = id;
      long text = -1;
      mTreeCtrl->AppendColumnItem(id, kCellString, 3, 0, kBaseRowStart, text, nullptr, 0, 0, 0);
      // Both ids have to be set before case 0 fills the list, since showing the first entry
      // already writes preview text into this cell.
      mTextCellID = text;
      return 1;
    }
    case int32_t(0x80000002u):
      ad::adfdctlbtn_2154(1, 1, 2);
      ad::adfdctlbtn_2154(2, 0, 1);
      ad::adfdctllst_2202(kListItem, 0xC0000008u, 0);
      return 1;
    case 0:
      ad::adfdcore_2098(mTitle);
      ShowSelectionList(kListItem, 0);
      itemPrevSel = 0;
      return 1;
    case 2:
      if (rec->item != kListItem) return 0;
      if (rec->value == 21) {
        int32_t line = -1;
        ad::adfdctllst_2228(kListItem, &line);
        // No line is selected now, so the previous one is selected again and the preview stays as
        // it was.
        if (line == -1) {
          ad::adfdctllst_2224(kListItem, itemPrevSel);
        } else {
          InsertionData* entry = nullptr;
          ad::adfdctllst_2226(kListItem, line, &entry, int32_t(sizeof entry));
          DisplaySelectedTag(entry);
          itemPrevSel = int16_t(line);
        }
        return 0;
      }
      // For a kDelete dialog this value answers 0 without asking the host for a state.
      if (rec->value == 22 && mKind != kDelete) {
        int32_t state = 0;
        ad::adfdcore_2093(2, 0, &state);
        return state == 1 ? 1 : 0;
      }
      return 0;
    case kWAPDispose:
      itemPrevSel = -1;
      // ShowDialog deletes the tree once the dialog has returned, so the shared pointer to it is
      // cleared here.
      WAPItem::SetCurrentTreeControl(nullptr);
      return 1;
    default:
      return 0;
  }
}

// --- the tag submenus ------------------------------------------------------------------

short insertHierItems(DPopup* popup, std::vector<InsertionData>* list) {
  if (!popup || !list) return 0;
  static constexpr int16_t kIndex[] = {0, 2, 3, 4, 9};
  short firstElementRow = 0;
  bool nonElementSeen = false, elementSeen = false;
  for (const InsertionData& e : *list) {
    const uint8_t type = e.GetTagType();
    if (type == kXMLElement) {
      if (!elementSeen) {
        if (nonElementSeen) popup->InsertSeparator(-3);
        // Read after the separator and before the first element goes in, so it counts the rows
        // above that element. It stays 0 when the list has no elements.
        firstElementRow = popup->GetRowCount();
        elementSeen = true;
      }
      U16String* name = e.GetElement() ? e.GetElement()->GetName() : nullptr;
      if (!name) {
        // A nameless element still takes a menu row, which keeps the rows after it in step with
        // the list.
        const unsigned char empty = 0;
        popup->InsertMenuItem(empty, -3);
        continue;
      }
      U16String c(*name);
      c.ToEncoding(U16String::kDefault);
      popup->InsertMenuItem(c, -3);
    } else if (type <= 4) {
      uint8_t s[256] = {0};
      GetIndString(s, kNamesList, kIndex[type]);
      popup->InsertMenuItem(*s, -3);
      nonElementSeen = true;
    }
  }
  return firstElementRow;
}

void handleSelectedItem(CFDTreeCtrl* tree, InsertTagDialog* dialog, short firstElementRow,
                        std::vector<InsertionData>* list, short menuRow, uint8_t asWorkspaceAction) {
  if (!dialog || !list) return;
  const int row = menuRow < 0 ? -menuRow : menuRow;
  int index = row - 2;
  // Row 2 stands for entry 0, and from firstElementRow on the separator costs one more row. With
  // firstElementRow 4, row 3 gives index 1 and row 5 gives index 2.
  if (firstElementRow != 0 && firstElementRow != 2 && row >= firstElementRow) index = row - 3;
  if (index < 0 || size_t(index) >= list->size()) return;
  dialog->CreateSelectedTagList(&(*list)[size_t(index)]);
  if (tree) tree->EnableUpdates(0);
  // The destructor turns tree updates back on even if the insertion below throws.
  struct Updates {
    CFDTreeCtrl* t;
    ~Updates() {
      if (t) t->EnableUpdates(1);
    }
  } updates{tree};
  if (asWorkspaceAction)
    CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kReplaceTags, *dialog);
  else
    dialog->InsertTags(1);
}
