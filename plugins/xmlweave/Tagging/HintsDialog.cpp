// The tagging-rules dialogs: the rules dialog over a copy of a workspace's
// rules, and the set dialog over a copy of that copy, with the tree of the
// DTD's elements, the rule list of the selected element and the tab pages
// that edit one rule. Nothing reaches the workspace before its OK.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/HintsDialog.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/TCRow.h"

namespace {

// The string list, both dialogs, the progress window and the alert are found at a base id plus
// langid, so each needs its resource at that sum for a language in use.
constexpr int16_t kStrings = 21000;
constexpr int32_t kRulesDialog = 21100, kSetDialog = 21300, kProgressWindow = 23200, kTooManyAlert = 26400;
// Sent to the tab pages: kShowRule carries a HintRule pointer and fills an EditHintTabMessage,
// kStoreRule carries the address of a rule pointer the page may replace, and kDisplayString
// carries a 256-byte Pascal buffer. DoEdit also sends kShowRule, without data, to the document's
// dialog.
constexpr int32_t kShowRule = 0x20000000, kStoreRule = 0x20000001, kDisplayString = 0x20000002;
constexpr int16_t kNewSetName = 9, kCharacterData = 15, kEmptyRule = 36, kTitle = 47, kDTDAndRoot = 48,
                  kTooMany = 64;
// Rules dialog items.
constexpr int32_t kRootText = 4, kSetList = 5, kNewSet = 6, kEditSet = 7, kDuplicateSet = 8, kDeleteSet = 9;
// Set dialog items.
constexpr int32_t kNameField = 4, kTree = 5, kTabs = 9, kRuleText = 10, kRuleList = 11, kNewRule = 12,
                  kDuplicateRule = 13, kDeleteRule = 14;

// The set dialog's state: one set dialog at a time.
HintSet* hintSet = nullptr;
CFDTreeCtrl* edtSetTCtrl = nullptr;
EditHintUIData* uiInfo = nullptr;
// The tree row and rule row whose contents the rule list and tab page show now. They lag behind
// the controls on purpose: when a selection event arrives the control is already on the new row,
// and the old one still has to be stored.
TCRow* prevTreeRow = nullptr;
long prevRuleListSel = -1;
// Non-null only while OpenSetDialog builds the tree. AddItemToHintsTreeView counts rows, honours
// an abort and applies the row limit only while it is set.
HintProgress* progress = nullptr;
long rowsMade = 0;
// The recursion reports a stop just by returning false; these tell why. The timer message reads
// tooManyItems to decide whether an alert is due, and resets both.
bool userAbort = false, tooManyItems = false;
// Zero means no timer is running. One is started only when the tree came out incomplete.
int16_t treeTimer = 0;

// The workspace DoEdit runs for, when the workspace list names none.
Doc* editDoc = nullptr;

// Null and the special pointer value 0xFFFF0003 both mean no row. The second is not null, so a
// plain null test before dereferencing a row would not be enough.
bool NoRow(const TCRow* row) { return !row || row == reinterpret_cast<TCRow*>(uintptr_t(0xFFFF0003u)); }
// Null is an ordinary answer: AddItemToHintsTreeView gives a hint only to rows of elements with
// mixed content, and callers take null to mean that the row can hold no rules.
Hint* HintOf(const TCRow* row) { return NoRow(row) ? nullptr : reinterpret_cast<Hint*>(row->GetAuxData()); }

// Fills a Pascal string, so out must have room for 256 bytes.
void Str(uint8_t* out, int16_t index) { GetIndString(out, int16_t(kStrings + langid), index); }

// A DTD name in the 8-bit encoding of its script.
void NameBytes(const U16String* name, uint8_t* out) {
  out[0] = 0;
  if (!name) return;
  // The converted string is a new array owned here; its first byte is the length, hence the copy
  // of s[0] + 1 bytes.
  if (name->GetEncoding() == U16String::kUTF16) {
    std::unique_ptr<uint8_t[]> s(GetEncString(name->GetString()));
    std::memcpy(out, s.get(), size_t(s[0]) + 1);
    return;
  }
  // The length has to fit the leading byte, so a longer name is cut to 255 bytes.
  const int32_t n = std::min<int32_t>(name->BytesLen(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, name->GetStrStart(), size_t(n));
}

// The root element's name, or string 48 naming the DTD and the root.
void DTDDescription(DTDTree* tree, uint8_t* out) {
  out[0] = 0;
  if (!tree) return;
  uint8_t root[256];
  NameBytes(tree->GetRootItem() ? tree->GetRootItem()->GetName() : nullptr, root);
  const uint8_t* dtdName = tree->GetDTDName();
  if (!dtdName || !dtdName[0]) {
    std::memcpy(out, root, size_t(root[0]) + 1);
    return;
  }
  // Token 1 becomes the DTD's name and token 2 the root's. The limit of 256 is the size of out,
  // which callers must provide.
  Str(out, kDTDAndRoot);
  DTDHint::substitutetokenlim(out, 256, 1, dtdName);
  DTDHint::substitutetokenlim(out, 256, 2, root);
}

// Both are Pascal strings, and text must be a 256-byte buffer. What does not fit is dropped: with
// 250 bytes in text and 20 in more, n is 5 and the result is 255 long.
void Append(uint8_t* text, const uint8_t* more) {
  const int n = std::min<int>(more[0], 255 - text[0]);
  std::memcpy(text + 1 + text[0], more + 1, size_t(n));
  text[0] = uint8_t(text[0] + n);
}

// A list sized to its frame less a vertical scroll bar.
void DeclareList(int32_t item, uint32_t flags) {
  ad::adfdctllst_2202(item, flags, 0);
  Rect r{};
  ad::adfdcore_2133(item, &r);
  // With a frame from 10 to 210 and a scroll bar 16 wide, the column gets 184.
  ad::adfdctllst_2242(item, r.right - r.left - VerticalScrollWidth(0));
}

// A blank row added and removed again: the list measures its rows.
void PrimeList(int32_t list) {
  int32_t made = 0;
  // Nonzero means no row was made, so there is none to fill or remove.
  if (ad::adfdctllst_2212(list, -3, &made) != 0) return;
  ad::adfdctllst_2216(list, made, reinterpret_cast<const uint8_t*>("\x01 "));
  ad::adfdctllst_2215(list, made);
}

void SelectLine(int32_t list, long line) { ad::adfdctllst_2224(list, int32_t(line)); }

// After a deletion at row: the row before it, or row 0, or none.
long RowAfterDeletion(int32_t list, long row) {
  // The count is taken after the row is gone. Deleting row 3 selects row 2; deleting row 0 selects
  // the new row 0 if rows are left, else -1, which callers keep as "no selection".
  const long left = Hints::CountRows(list);
  const long select = row > 0 ? row - 1 : left > 0 ? 0 : -1;
  SelectLine(list, select);
  return select;
}

// May be null for an existing row: a new rule's row has no rule until the tab page hands one over
// in SaveRuleSettings.
HintRule* RuleOf(long row) { return static_cast<HintRule*>(Hints::GetRowData(kRuleList, row)); }

constexpr short kBoldFace = 2;

template <typename T>
bool Holds(ArrayOfPtrsTo<T>& list, T* item) {
  for (int32_t i = 0; i < list.CountArrayItems(); ++i)
    if (list.GetAt(i) == item) return true;
  return false;
}

// A rule of the list is held by its element's hint; one without is the list's.
void DeleteRule(HintRule* rule) {
  // The return leaves disposal to the array that held the rule; a rule its hint does not list
  // falls through to the plain delete. The rule list is not touched, so the caller must then
  // remove the row or replace its data, or the row would keep a dangling pointer.
  if (Hint* owner = rule->GetHint())
    for (int32_t i = 0; i < owner->CountArrayItems(); ++i)
      if (owner->GetAt(i) == rule) {
        owner->RemoveArrayItem(i);
        return;
      }
  delete rule;
}

// The title of the plug-in's own dialog resource (our 'DLOG' layout: the
// rectangle, then the title).
void ResourceTitle(int32_t id, uint8_t* out) {
  out[0] = 0;
  Handle h = GetResource(FourCC("DLOG"), int16_t(id));
  if (!h) return;
  // The rectangle takes 8 bytes, so a length byte exists only in a larger resource.
  if (GetHandleSize(h) > 8) {
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    // The stored length is also held to what follows it: a 20-byte resource claiming 30 characters
    // yields 11. The text is copied before the handle is released.
    const size_t n = std::min<size_t>(b[8], size_t(GetHandleSize(h) - 9));
    out[0] = uint8_t(n);
    std::memcpy(out + 1, b + 9, n);
  }
  ReleaseResource(h);
}

void OpenSetDialog(DTDHint* self);

}  // namespace

// Null while no set dialog is open, as the control is created and deleted with it.
CFDTreeCtrl* HintsDialog::SetTreeControl() { return edtSetTCtrl; }

// ---- EditHintUIData -----------------------------------------------------------

void EditHintUIData::LoadIcons() {
  // Icons from an earlier call are released first, so loading twice does not leak them.
  DisposeIcons();
  oneIcon = CFDTreeCtrl::MyGetCIcon(20055);
  questionIcon = CFDTreeCtrl::MyGetCIcon(20052);
  starIcon = CFDTreeCtrl::MyGetCIcon(20053);
  plusIcon = CFDTreeCtrl::MyGetCIcon(20054);
  orIcon = CFDTreeCtrl::MyGetCIcon(20050);
  commaIcon = CFDTreeCtrl::MyGetCIcon(20051);
}

void EditHintUIData::DisposeIcons() {
  // The loop runs over the addresses of the members so that it can null them too, which lets this
  // be called again without a double release.
  for (CIcon*** icon : {&oneIcon, &questionIcon, &starIcon, &plusIcon, &orIcon, &commaIcon}) {
    if (*icon) CFDTreeCtrl::MyDisposeCIcon(*icon);
    *icon = nullptr;
  }
}

// Null means no icon; the tree builder then leaves the column unset.
CIcon** EditHintUIData::Occurrence2IconHndl(uint8_t occurrence) const {
  switch (occurrence) {
    case kOnce: return oneIcon;
    case kOptional: return questionIcon;
    case kZeroOrMore: return starIcon;
    case kOneOrMore: return plusIcon;
    default: return nullptr;
  }
}

CIcon** EditHintUIData::Connection2IconHndl(uint8_t connection) const {
  return connection == kSequence ? commaIcon : connection == kChoice ? orIcon : nullptr;
}

// ---- HintProgress -------------------------------------------------------------

fdlgid HintProgress::createProgressDialog() {
  fdlgid id = 0;
  CreateWAP(2, static_cast<WAPProc>(&HintProgress::ProgressWAP), nullptr, &id, nullptr);
  return id;
}

long HintProgress::ProgressWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kProgressWindow + langid;
      return 1;
    case int32_t(0x80000002u):
      ad::adfdctltxt_2328(3, 0);
      return 1;
    case 11: {
      WindowRef window = nullptr;
      ad::adfddev_2362(&window);
      center_window(window);
      return 1;
    }
    default:
      return 0;
  }
}

uint8_t HintProgress::UpdateDialog(fdlgid* dialog) {
  // The item calls name no dialog, so the progress dialog's id is passed first. The number shown
  // is the state last set, which during the build is rowsMade.
  ad::adfdcore_2084(*dialog);
  ad::adfdctltxt_2330(3, int32_t(mState));
  ad::adfdcore_2102();
  ad::adfdcore_2085(0);
  return 0;
}

// ---- the element tree ---------------------------------------------------------

bool AddItemToHintsTreeView(DTDTree* tree, CFDTreeCtrl* control, DTDItem* item, TCRow* parent, uint8_t connection,
                            HintSet* set, EditHintUIData* ui) {
  // Counts visits rather than rows, since an item that turns out to have no content model is
  // counted as well. The visit after number kMaxTreeRows stops the build; false then travels up
  // through all the callers, and the rows already made stay in the tree.
  if (progress) {
    if (progress->IsUserAbort()) {
      userAbort = true;
      return false;
    }
    if (++rowsMade > HintsDialog::kMaxTreeRows) {
      tooManyItems = true;
      return false;
    }
    progress->SetState(rowsMade);
    progress->Update();
  }
  // A group gets a row labelled with the character data string and acts as its own model. Other
  // items are looked up by their element definition, and one without a definition or content model
  // is skipped with true, so the build goes on.
  const bool characterData = item->GetType() == kGroup;
  DTDElement* element = characterData ? nullptr : item->GetElementDefinition();
  DTDItem* model = characterData ? item : element ? element->GetContentModel() : nullptr;
  if (!model) return true;

  const bool leaf = !model->HasChild() && model->GetContentDataType() != kAnyContent;
  // A row that will get no children below, being a leaf or an element already expanded elsewhere,
  // is inserted without the 0x30 flags.
  const unsigned long flags = leaf || model->GetMark() ? 0 : 0x30;
  TCRow* row = control->InsertRow(0, parent, kRowLast, flags);
  if (!row) return false;
  uint8_t name[256];
  if (characterData)
    Str(name, kCharacterData);
  else
    NameBytes(item->GetName(), name);
  // The column type decides what the pointer means: a string column gets the Pascal string itself,
  // an icon column the address of the icon handle.
  row->SetColumnData(ui->elemColID, reinterpret_cast<long*>(name));
  if (CIcon** icon = ui->Occurrence2IconHndl(item->GetOccurrence()))
    row->SetColumnData(ui->occurColID, reinterpret_cast<long*>(&icon));
  if (CIcon** icon = ui->Connection2IconHndl(connection)) row->SetColumnData(ui->sepColID, reinterpret_cast<long*>(&icon));

  // Rules apply to text, so rows without mixed content are disabled; they are there to show the
  // structure.
  if (model->GetContentDataType() != kMixedContent) control->EnableRow(row, 0);
  if (element && model->GetContentDataType() == kMixedContent) {
    // One hint per element, however many rows show it: the first row creates it if need be and the
    // later ones find it. The set owns it, the rows just point at it.
    Hint* hint = set->FindHint(element);
    if (!hint) {
      hint = new Hint(element);
      set->AddHint(hint);
    }
    row->SetAuxData(reinterpret_cast<long>(hint));
    if (hint->CountArrayItems() > 0)
      if (auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(ui->elemColID))) cell->AddTextFace(kBoldFace);
  }

  // The mark keeps a recursive DTD finite. If A contains B and B contains A, the inner A still
  // gets a row but is not expanded again. Groups are never marked, so they are expanded at each
  // place they occur.
  if (model->GetMark()) return true;
  if (!characterData) model->SetMark(1);
  // Such an element may hold any other, so the content models of the DTD's elements are added
  // beneath it instead of its own children.
  if (model->GetContentDataType() == kAnyContent) {
    for (DTDElement* e : tree->GetElements())
      if (DTDItem* m = e->GetContentModel())
        if (!AddItemToHintsTreeView(tree, control, m, row, model->GetConnection(), set, ui)) return false;
    return true;
  }
  for (DTDItem* child = model->GetChild(); child; child = child->GetNext())
    if (!AddItemToHintsTreeView(tree, control, child, row, model->GetConnection(), set, ui)) return false;
  return true;
}

bool BuildHintsTreeView(DTDTree* tree, CFDTreeCtrl* control, DTDItem* item, TCRow* parent, uint8_t connection,
                        HintSet* set, EditHintUIData* ui) {
  const bool complete = item ? AddItemToHintsTreeView(tree, control, item, parent, connection, set, ui) : true;
  // The marks live in the DTD's own items and outlast the tree control. They are cleared after a
  // stopped build too; otherwise the next one would leave marked elements unexpanded.
  for (DTDElement* e : tree->GetElements())
    if (DTDItem* m = e->GetContentModel()) m->SetMark(0);
  return complete;
}

void HintSet::SaveFromTree(CFDTreeCtrl* tree) {
  // The hints stay alive: the rows point at them until the set owns them
  // again. Those no row shows are dropped with the list.
  std::vector<Hint*> before;
  // With disposal off, Clear drops the pointers without deleting the hints, so the old contents
  // are noted first. Whatever the tree walk does not take back is deleted at the end.
  for (int32_t i = 0; i < CountArrayItems(); ++i) before.push_back(GetAt(i));
  SetDisposeItems(false);
  Clear();
  SetDisposeItems(true);
  if (tree) SaveFromTree(tree->GetRootRow());
  for (Hint* hint : before)
    if (!Holds<Hint>(*this, hint)) delete hint;
}

void HintSet::SaveFromTree(TCRow* row) {
  for (; row; row = row->GetNextSiblingRow()) {
    Hint* hint = HintOf(row);
    // Rows of the same element share a hint, so it is added at its first row only; a second entry
    // would make the set own it twice. The order in the set becomes the order of the tree, parents
    // before children.
    if (hint && !FindHint(hint->GetDTDElement())) AddHint(hint);
    SaveFromTree(row->GetChildRow());
  }
}

// ---- DoEdit and the rules dialog ----------------------------------------------

void DTDHint::DoEdit(Doc* doc) {
  std::unique_ptr<DTDHint> copy(Multiply());
  // Needed only while the dialog runs, whose opening message reads it for the title.
  editDoc = doc;
  long result = 0;
  copy->CreateWAP(1, static_cast<WAPProc>(&DTDHint::EditDocHintsWAP), &result, nullptr, nullptr);
  editDoc = nullptr;
  // 2 is the value the OK button closes with. With another result the copy is simply dropped.
  if (result == 2) {
    // Sets are matched by position, not by name. With A, B, C here and B deleted in the copy, the
    // second set is updated to C's contents and the third removed. A pointer to a HintSet may
    // therefore stand for a different set afterwards.
    const int32_t both = std::min(CountArrayItems(), copy->CountArrayItems());
    for (int32_t i = 0; i < both; ++i) GetAt(i)->Update(copy->GetAt(i));
    // Multiplied again, because the copy and its sets are destroyed at the end of this function.
    for (int32_t i = both; i < copy->CountArrayItems(); ++i) AddSet(copy->GetAt(i)->Multiply(), nullptr);
    while (CountArrayItems() > copy->CountArrayItems()) RemoveArrayItem(int32_t(CountArrayItems() - 1));
    // The copy followed its current set through the deletions.
    SetDefHintSetID(copy->GetDefHintSetID());
  }
  // Sent whatever the result was, so the document's dialog also hears of a cancelled edit.
  if (DocList::thisOne && doc && doc->GetDlgID())
    ad::adfdcore_2092(doc->GetDlgID(), kShowRule, 0, 0, 0, nullptr);
}

long DTDHint::EditDocHintsWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kRulesDialog + langid;
      return 1;
    case int32_t(0x80000002u):
      ad::adfdctltxt_2328(kRootText, 0);
      DeclareList(kSetList, 0x404);
      ad::adfdctlbtn_2154(kEditSet, 1, 4);
      ad::adfdctlbtn_2154(2, 2, 4);
      for (int32_t item : {1, 6, 8, 9, 10, 11}) ad::adfdctlbtn_2154(item, 0, 4);
      return 1;
    case 0: {
      Doc* doc = DocList::thisOne && DocList::thisOne->GetCurrentDoc() ? DocList::thisOne->GetCurrentDoc() : editDoc;
      // The title is made in 128 bytes; the string itself may be longer.
      uint8_t title[256];
      Str(title, kTitle);
      // 127 characters and the length byte make up the 128 bytes given to the substitution below.
      if (title[0] > 127) title[0] = 127;
      if (doc) {
        U16String name(doc->GetDocName());
        name.ToEncoding(U16String::kDefault);
        uint8_t p[256];
        p[0] = uint8_t(std::min<int32_t>(name.BytesLen(), 255));
        std::memcpy(p + 1, name.GetStrStart(), p[0]);
        substitutetokenlim(title, 128, 1, p);
      }
      ad::adfdcore_2098(title);
      uint8_t root[256];
      DTDDescription(GetDTDTree(), root);
      ad::adfdctltxt_2333(kRootText, root);
      PrimeList(kSetList);
      long count = 0;
      // Zero means the sets were loaded; the first is selected, or none if the list is empty.
      if (!Hints::LoadDTDHintSets2list(kSetList, this, 0, -1, count)) SelectLine(kSetList, count > 0 ? 0 : -1);
      Hints::SetEditHintsWAPButtonState(kSetList, kEditSet, kDuplicateSet, kDeleteSet);
      ad::adfdcore_2131(10, 1);
      ad::adfdcore_2131(11, 1);
      return 1;
    }
    case 2:
      break;
    default:
      return 0;
  }

  const int32_t item = rec->item;
  const intptr_t event = rec->value;
  if (item == kSetList) {
    // Event 21 only brings the buttons up to date. Event 22 goes on to the switch below, where the
    // list shares the Edit button's case.
    if (event == 21) Hints::SetEditHintsWAPButtonState(kSetList, kEditSet, kDuplicateSet, kDeleteSet);
    if (event != 22) return 1;
    ad::adfdctlbtn_2156(kEditSet);
  } else if (event != 1) {
    return 0;
  }
  // The set comes from the row's data, because a row number is no index into the sets: new ones
  // are shown in alphabetical place but added to the array separately.
  const long selected = Hints::GetSelectedRow(kSetList);
  auto* set = static_cast<HintSet*>(Hints::GetRowData(kSetList, selected));
  switch (item) {
    case 1:
      ad::adfdcore_2099(0, 2, 0);
      return 1;
    case kSetList:
    case kEditSet:
      if (set) EditHintSet(set, false, selected);
      return 1;
    case kNewSet: {
      // Belongs to this case until EditHintSet returns true, by which time AddSet has taken it
      // over. On false it has no other owner and is deleted here.
      auto* fresh = new HintSet;
      uint8_t name[256];
      Str(name, kNewSetName);
      MakeUniqueSetName(name, false);
      fresh->SetName(name);
      fresh->SetDTDTree(GetDTDTree());
      if (!EditHintSet(fresh, true, -1)) delete fresh;
      break;
    }
    case kDuplicateSet: {
      if (!set) break;
      HintSet* copy = set->Multiply();
      uint8_t name[256];
      // Copied to a buffer of its own, as MakeUniqueSetName changes the name in place.
      std::memcpy(name, set->GetName(), size_t(set->GetName()[0]) + 1);
      MakeUniqueSetName(name, true);
      copy->SetName(name);
      copy->SetDTDTree(GetDTDTree());
      if (!EditHintSet(copy, true, -1)) delete copy;
      break;
    }
    case kDeleteSet: {
      if (!set) break;
      // The current set stays the same set: a deletion before it moves it
      // down, deleting it leaves none.
      const long index = GetHintSetID(set), current = GetDefHintSetID();
      // With set 2 current, deleting set 0 makes it 1, deleting set 2 makes it -1, and deleting
      // set 3 changes nothing. This has to come before the removal, while the set can still be
      // looked up.
      if (index >= 0 && current >= 0) {
        if (index < current)
          SetDefHintSetID(current - 1);
        else if (index == current)
          SetDefHintSetID(-1);
      }
      RemoveArrayItem(set);
      ad::adfdctllst_2215(kSetList, int32_t(selected));
      RowAfterDeletion(kSetList, selected);
      break;
    }
    case 10:
      Hints::ReportNotYetImplemented(7);
      return 1;
    case 11:
      Hints::ReportNotYetImplemented(8);
      return 1;
    default:
      return 0;
  }
  Hints::SetEditHintsWAPButtonState(kSetList, kEditSet, kDuplicateSet, kDeleteSet);
  return 1;
}

bool DTDHint::EditHintSet(HintSet* set, bool isNew, long row) {
  // The dialog edits a further copy, so set keeps its contents until the result is 2. A new set is
  // not yet in this object, so a duplicate of it is added to the copy, and AddSet returns its id.
  std::unique_ptr<DTDHint> copy(Multiply());
  long id = -1;
  if (isNew)
    copy->AddSet(set->Multiply(), &id);
  else
    id = GetHintSetID(set);
  // Tells the dialog which set to edit: OpenSetDialog looks it up by the current id. The current
  // set of this object stays as it was.
  copy->SetDefHintSetID(id);
  long result = 0;
  copy->CreateWAP(1, static_cast<WAPProc>(&DTDHint::EditHintSetWAP), &result, nullptr, nullptr);
  if (result != 2) return false;
  if (HintSet* edited = copy->FindSetByID(id)) set->Update(edited);
  if (isNew) {
    // The row goes where the name sorts among the existing ones, and the set joins this object. An
    // edited set keeps its row even when renamed.
    const long at = Hints::CalcAlphaInsertPos(set->GetName(), kSetList, 0, Hints::CountRows(kSetList) - 1);
    int32_t made = 0;
    ad::adfdctllst_2212(kSetList, int32_t(at), &made);
    row = made;
    SelectLine(kSetList, row);
    AddSet(set, nullptr);
  }
  Hints::SetRowText(kSetList, row, set->GetName());
  Hints::SetRowData(kSetList, row, set);
  return true;
}

// ---- the set dialog -----------------------------------------------------------

namespace {

// The shown rule, the rule list and the tree into the set, then its name;
// false (error 2 reported) when another set has that name.
bool StoreSet(DTDHint* self) {
  // The order matters. The page is stored first because it may replace the rule in the row; then
  // the rows go into the element's hint, and last the hints into the set. A taken name is found
  // after all that, but only the dialog's copy has changed and the user can try again.
  self->SaveRuleSettings(prevRuleListSel);
  self->SaveRulesList(HintOf(prevTreeRow));
  if (hintSet) hintSet->SaveFromTree(edtSetTCtrl);
  uint8_t name[256] = {0};
  Fixed value = 0;
  ad::adfdctledt_2172(kNameField, name, &value, 0);
  // The set being edited is passed along so that its own name does not count as taken.
  if (!self->ValidateSetName(name, hintSet)) {
    KorlanErr(2).GiveErr();
    return false;
  }
  if (hintSet) hintSet->SetName(name);
  return true;
}

void OpenSetDialog(DTDHint* self) {
  // Must precede the tree build, which puts these handles into the rows.
  uiInfo->LoadIcons();
  self->AddTab(kTabs, static_cast<WAPProc>(&DTDHint::BlankTabWAP), nullptr);
  self->AddTab(kTabs, static_cast<WAPProc>(&DTDHint::ContentTabWAP), nullptr);
  ad::adfdctltab_2317(kTabs, DTDHint::TAB_BLANK_INDX);
  ad::adfdctltab_2317(kTabs, DTDHint::TAB_CONTENT_INDX);
  fdlgid id = 0;
  ad::adfdcore_2089(&id);
  self->SetDialogID(id);
  hintSet = self->FindSetByID(self->GetDefHintSetID());

  uint8_t title[256], more[256];
  ResourceTitle(kSetDialog + langid, title);
  DTDDescription(self->GetDTDTree(), more);
  Append(title, more);
  ad::adfdcore_2098(title);
  if (hintSet) ad::adfdctledt_2173(kNameField, hintSet->GetName(), 0);
  ad::adfdctledt_2177(kNameField, 0, 32767);

  bool complete = true;
  if (hintSet && self->GetDTDTree()) {
    progress = new HintProgress;
    progress->StartProgressDialog(360, 20);
    // The counter outlives the dialog, so it is reset before each build.
    rowsMade = 0;
    complete = BuildHintsTreeView(self->GetDTDTree(), edtSetTCtrl, self->GetDTDTree()->GetRootItem(), nullptr, 0,
                                  hintSet, uiInfo);
    delete progress;
    progress = nullptr;
    edtSetTCtrl->DrawRow(edtSetTCtrl->GetCurrentRow(), 0);
  }

  PrimeList(kRuleList);
  // Records what is shown first, so that the first selection change stores it under the right row.
  prevTreeRow = edtSetTCtrl->GetCurrentRow();
  prevRuleListSel = self->LoadHintRules(HintOf(prevTreeRow));
  self->SetRuleSetButtonStates(prevTreeRow);
  // The dialog is not closed from its own opening message. The timer brings message 22, which does
  // it.
  if (!complete) ad::adfdcore_2119(1000, 0, &treeTimer);
}

}  // namespace

long DTDHint::EditHintSetWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kSetDialog + langid;
      return 1;
    // Comes before the messages that set up the items and fill the tree. Each new column's id is
    // returned in index and saved before the next call overwrites it.
    case int32_t(0x80000001u): {
      edtSetTCtrl = new CFDTreeCtrl;
      edtSetTCtrl->TVCreate(0, kTree, 16, 0, -1);
      WAPItem::SetCurrentTreeControl(edtSetTCtrl);
      uiInfo = new EditHintUIData;
      long index = 0;
      edtSetTCtrl->AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, index, nullptr, 0, 0, 0);
      uiInfo->treeColID = index;
      edtSetTCtrl->AppendNewColumn(kCellIcon, 0, 2, kBaseRowStart, index, nullptr, 0, 0, 0);
      uiInfo->occurColID = index;
      edtSetTCtrl->AppendNewColumn(kCellString, kCellSelectable, 2, kBaseRowStart, index, nullptr, 0, 0, 0);
      uiInfo->elemColID = index;
      edtSetTCtrl->AppendNewColumn(kCellIcon, 0, 4, kBaseRowStart, index, nullptr, 0, 0, 0);
      uiInfo->sepColID = index;
      return 1;
    }
    case int32_t(0x80000002u):
      ad::adfdctledt_2170(kNameField, 0, 0, 63, 0, 0, 0);
      ad::adfdctledt_2187(kNameField, 63);
      ad::adfdctlbtn_2154(1, 1, 4);
      ad::adfdctlbtn_2154(2, 2, 4);
      ad::adfdctltxt_2328(kRuleText, 0);
      DeclareList(kRuleList, 0x80000400u);
      for (int32_t item : {kNewRule, kDuplicateRule, kDeleteRule}) ad::adfdctlbtn_2154(item, 0, 4);
      ad::adfdctltab_2316(kTabs, 3);
      return 1;
    case 0:
      OpenSetDialog(this);
      return 1;
    case 22:
      // Removed at once, so the alert and the closing happen a single time.
      if (treeTimer) ad::adfdcore_2120(treeTimer);
      treeTimer = 0;
      // A build the user stopped ends without an alert. In both cases the dialog closes with 1,
      // and EditHintSet discards the copy.
      if (tooManyItems) {
        uint8_t text[256];
        Str(text, kTooMany);
        const uint8_t empty[1] = {0};
        ParamText(text, empty, empty, empty);
        ad::aderror_624(0, int16_t(kTooManyAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
        tooManyItems = false;
      }
      userAbort = false;
      ad::adfdcore_2099(0, 1, 0);
      return 2;
    case kDisplayString:
      if (rec->data) DisplayRuleString(static_cast<const uint8_t*>(rec->data));
      return 1;
    case 0x08000001:
      // The host's own OK: stored as item 1 stores; a taken name refuses it.
      return StoreSet(this) ? 0 : 1;
    case 3:
    case 2:
      break;
    // The file-level state is cleared so that the next set dialog starts afresh; prevTreeRow would
    // otherwise point into the deleted tree. hintSet is only forgotten, since it belongs to the
    // DTDHint copy.
    case kWAPDispose:
      if (treeTimer) ad::adfdcore_2120(treeTimer);
      treeTimer = 0;
      WAPItem::SetCurrentTreeControl(nullptr);
      delete edtSetTCtrl;
      edtSetTCtrl = nullptr;
      delete uiInfo;
      uiInfo = nullptr;
      prevTreeRow = nullptr;
      prevRuleListSel = -1;
      hintSet = nullptr;
      return 1;
    default:
      return 0;
  }

  const int32_t item = rec->item;
  const intptr_t event = rec->value;
  // Handled ahead of the test for message 3, so the name field answers both messages. OK gets
  // state 4 while there is a name and 2 while it is empty.
  if (item == kNameField) {
    uint8_t name[256] = {0};
    Fixed value = 0;
    ad::adfdctledt_2172(kNameField, name, &value, 0);
    ad::adfdcore_2131(1, name[0] ? 4 : 2);
    return 1;
  }
  if (rec->message == 3) return 0;
  switch (item) {
    case 1:
    case 2: {
      if (event != 1) return 0;
      // Cancel stores as well, so that a rule the page has made and the hints in the rows end up
      // with an owner. The result 1 then makes EditHintSet drop the whole copy.
      if (item == 2) {
        SaveRuleSettings(prevRuleListSel);
        SaveRulesList(HintOf(prevTreeRow));
        if (hintSet) hintSet->SaveFromTree(edtSetTCtrl);
        ad::adfdcore_2099(0, 1, 0);
        return 1;
      }
      if (StoreSet(this)) ad::adfdcore_2099(0, 2, 0);
      return 1;
    }
    case kTree: {
      if (event != 21) return 0;
      TCRow* row = edtSetTCtrl ? edtSetTCtrl->GetCurrentRow() : nullptr;
      // Both calls still mean the old row: SaveRuleSettings finds the element's hint through
      // prevTreeRow. That is why it is changed only after them, and before the new rules are
      // loaded.
      SaveRuleSettings(prevRuleListSel);
      SaveRulesList(HintOf(prevTreeRow));
      prevTreeRow = row;
      prevRuleListSel = LoadHintRules(HintOf(row));
      SetRuleSetButtonStates(row);
      return 1;
    }
    case kRuleList: {
      if (event != 21) return 0;
      // The element stays the same here, so only the page's settings are stored, not the list.
      SaveRuleSettings(prevRuleListSel);
      prevRuleListSel = Hints::GetSelectedRow(kRuleList);
      SetupRule(prevRuleListSel);
      SetRuleSetButtonStates(prevTreeRow);
      return 1;
    }
    case kNewRule:
    case kDuplicateRule: {
      if (event != 1) return 0;
      // Done while the old row is still on the page, since SetupRule below replaces what the page
      // shows.
      SaveRuleSettings(prevRuleListSel);
      // Stays null for a new rule; the page supplies one when it is asked to store.
      HintRule* rule = nullptr;
      if (item == kDuplicateRule) {
        HintRule* shown = RuleOf(Hints::GetSelectedRow(kRuleList));
        rule = shown ? shown->Multiply() : nullptr;
        if (!rule) return 1;
        // Held by the element's hint until the list is saved in row order.
        if (Hint* hint = HintOf(prevTreeRow)) hint->AddRule(rule);
      }
      int32_t made = 0;
      if (ad::adfdctllst_2212(kRuleList, -3, &made) != 0) return 1;
      Hints::SetRowData(kRuleList, made, rule);
      SelectLine(kRuleList, made);
      prevRuleListSel = made;
      SetupRule(made);
      uint8_t text[256] = {0};
      // The page writes the rule's text into the buffer. DisplayRuleString puts it on the selected
      // row, so the new row has to be selected by now.
      ad::adfdctltab_2323(kTabs, kDisplayString, reinterpret_cast<ADWord>(text), nullptr);
      DisplayRuleString(text);
      SetRuleSetButtonStates(prevTreeRow);
      // The element's first rule turns its name bold in the tree.
      if (item == kNewRule && Hints::CountRows(kRuleList) == 1)
        if (Hint* hint = HintOf(prevTreeRow))
          UpdateTreeColTextFace(edtSetTCtrl, hint->GetDTDElement(), true, kBoldFace, uiInfo->elemColID);
      return 1;
    }
    case kDeleteRule: {
      if (event != 1) return 0;
      const long selected = Hints::GetSelectedRow(kRuleList);
      if (selected < 0) return 1;
      if (HintRule* rule = RuleOf(selected)) DeleteRule(rule);
      ad::adfdctllst_2215(kRuleList, int32_t(selected));
      // Moved on at once, so that the next store does not go to the deleted row. SetupRule then
      // gives the page another rule in place of the deleted one.
      prevRuleListSel = RowAfterDeletion(kRuleList, selected);
      SetupRule(prevRuleListSel);
      SetRuleSetButtonStates(prevTreeRow);
      if (Hints::CountRows(kRuleList) == 0)
        if (Hint* hint = HintOf(prevTreeRow))
          UpdateTreeColTextFace(edtSetTCtrl, hint->GetDTDElement(), false, kBoldFace, uiInfo->elemColID);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- the rule list ------------------------------------------------------------

long DTDHint::LoadHintRules(Hint* hint) {
  // Call 2208 with 0 opens the refill and with 1 ends it, so the early return has to make the
  // closing call too.
  ad::adfdctllst_2208(kRuleList, 0);
  Hints::DeleteList(kRuleList);
  if (!hint || hint->CountArrayItems() == 0) {
    ad::adfdctllst_2208(kRuleList, 1);
    ad::adfdctltab_2317(kTabs, TAB_BLANK_INDX);
    return -1;
  }
  // Runs backwards, so rule 0 is handled last and is the one left selected and on the page. Each
  // rule passes through the page because the page makes the text shown in its row.
  for (int32_t i = hint->CountArrayItems() - 1; i >= 0; --i) {
    int32_t made = 0;
    if (ad::adfdctllst_2212(kRuleList, -2, &made) != 0) continue;
    Hints::SetRowData(kRuleList, made, hint->GetAt(i));
    SelectLine(kRuleList, made);
    SetupRule(made);
    uint8_t text[256] = {0};
    ad::adfdctltab_2323(kTabs, kDisplayString, reinterpret_cast<ADWord>(text), nullptr);
    DisplayRuleString(text);
  }
  ad::adfdctllst_2208(kRuleList, 1);
  return Hints::GetSelectedRow(kRuleList);
}

void DTDHint::SaveRulesList(Hint* hint) {
  if (!hint) return;
  // The row order becomes the rule order. Clear runs with disposal off because the rows point at
  // the same rules; rows without a rule are passed over.
  std::vector<HintRule*> before;
  for (int32_t i = 0; i < hint->CountArrayItems(); ++i) before.push_back(hint->GetAt(i));
  hint->SetDisposeItems(false);
  hint->Clear();
  hint->SetDisposeItems(true);
  for (long row = 0, n = Hints::CountRows(kRuleList); row < n; ++row)
    if (HintRule* rule = RuleOf(row)) hint->AddRule(rule);
  // A rule no row holds any more has no owner left.
  for (HintRule* rule : before)
    if (!Holds<HintRule>(*hint, rule)) delete rule;
}

void DTDHint::SetupRule(long row) {
  if (row == -1) {
    ad::adfdctltab_2317(kTabs, TAB_BLANK_INDX);
    return;
  }
  HintRule* rule = RuleOf(row);
  // A rule of a type other than 256 is deleted from its hint, not just hidden, and the row's data
  // is cleared with it. The page is then shown null, as for a new rule.
  if (rule && rule->GetHintType() != 256) {
    DeleteRule(rule);
    rule = nullptr;
    Hints::SetRowData(kRuleList, row, nullptr);
  }
  EditHintTabMessage answer;
  ad::adfdctltab_2323(kTabs, kShowRule, reinterpret_cast<ADWord>(rule), &answer);
  // The page's answer names the tab to bring up.
  ad::adfdctltab_2317(kTabs, answer.tabIndex);
}

void DTDHint::SaveRuleSettings(long row) {
  if (row < 0) return;
  HintRule* before = RuleOf(row);
  // The page gets the address of this variable. It may leave the pointer, having changed the rule
  // in place, or put a new rule or null there; in the last two cases the old rule is deleted. The
  // row takes over the final pointer either way.
  HintRule* rule = before;
  ad::adfdctltab_2323(kTabs, kStoreRule, reinterpret_cast<ADWord>(&rule), nullptr);
  if (rule != before) {
    if (before) DeleteRule(before);
    // A rule the page made belongs to the element's hint from now on.
    if (rule) {
      if (Hint* hint = HintOf(prevTreeRow))
        hint->AddRule(rule);
      else
        rule->SetHint(nullptr);
    }
  }
  Hints::SetRowData(kRuleList, row, rule);
}

void DTDHint::DisplayRuleString(const uint8_t* text) {
  // Writes to the list's selected row, not to prevRuleListSel, so the row must be selected before
  // the text is set.
  const long row = Hints::GetSelectedRow(kRuleList);
  if (row < 0) return;
  uint8_t shown[256];
  if (text && text[0])
    std::memcpy(shown, text, size_t(text[0]) + 1);
  else
    Str(shown, kEmptyRule);
  Hints::SetRowText(kRuleList, row, shown);
}

void DTDHint::SetRuleSetButtonStates(TCRow* row) {
  Hint* hint = HintOf(row);
  DTDElement* element = hint ? hint->GetDTDElement() : nullptr;
  // New is offered only for an element with mixed content. Duplicate and Delete depend only on a
  // selected rule row.
  const bool text = element && element->GetContentModel() &&
                    element->GetContentModel()->GetContentDataType() == kMixedContent;
  ad::adfdcore_2131(kNewRule, text ? 4 : 2);
  const int32_t selected = Hints::GetSelectedRow(kRuleList) >= 0 ? 4 : 2;
  ad::adfdcore_2131(kDuplicateRule, selected);
  ad::adfdcore_2131(kDeleteRule, selected);
}

void DTDHint::UpdateTreeColTextFace(CFDTreeCtrl* tree, DTDElement* element, bool on, short face, long column) {
  if (!tree || !element) return;
  // Every row of the element shares its hint; collapsed rows too.
  std::vector<TCRow*> pending{tree->GetRootRow()};
  // Walks the tree with its own stack instead of recursion. Missing siblings and children are
  // pushed as null and dropped when popped, which also covers an empty tree.
  while (!pending.empty()) {
    TCRow* row = pending.back();
    pending.pop_back();
    if (!row) continue;
    pending.push_back(row->GetNextSiblingRow());
    pending.push_back(row->GetChildRow());
    Hint* hint = HintOf(row);
    if (!hint || hint->GetDTDElement() != element) continue;
    if (auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(column))) {
      if (on)
        cell->AddTextFace(face);
      else
        cell->RemoveTextFace(face);
      tree->DrawRow(row, 1);
    }
  }
}
