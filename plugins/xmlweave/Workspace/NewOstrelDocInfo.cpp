/*
 * Runs the dialog that picks a template for a new workspace, with a tab showing the template's
 * DTD, root element and rule sets. The dialog lists the template files and sends the tab a show
 * message with the selected one, then a store message on OK. The tab answers store by keeping the
 * chosen rule set or setting the custom DTD's root element. Only then does the dialog write the
 * custom template, so that order matters. List rows hold bare pointers to templates, DTD items and
 * rule sets, which therefore must outlive the rows.
 */
#include "xmlweave/NewOstrelDocInfo.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/Scope.h"
#include "support/U16String.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocValidate.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TemplateFileInfo.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"

namespace {

// kMsgShow and kMsgStore are sent by the dialog to its tab. Show carries a TemplateFileInfo
// pointer, possibly null, in the message's value; store carries nothing.
constexpr int32_t kMsgCreate = int32_t(0x80000000u), kMsgInit = int32_t(0x80000001u),
                  kMsgDeclare = int32_t(0x80000002u), kMsgOpen = 0, kMsgItem = 2, kMsgClosing = 0x48000000,
                  kMsgShow = 0x20000000, kMsgStore = 0x20000001;
constexpr int32_t kClick = 1, kSelectionChanged = 21, kDoubleClick = 22;
constexpr uint32_t kTextKey = 0x30000000u;
constexpr int16_t kMenuList = 21000, kRootList = 21400, kReadFailedAlert = 25500;
constexpr int16_t kNoDTDText = 51, kCannotReadText = 52;

// The dialog's items.
enum : int32_t { kOK = 1, kCancel = 2, kTemplateList = 3, kTabs = 4 };
// The XML tab's items.
enum : int32_t {
  kDTDFrame = 1, kDTDFrameTitle = 2, kDTDText = 4, kChooseDTD = 5, kRootLabel = 6, kRootPopup = 7, kRootText = 8,
  kRulesFrameTitle = 9, kRulesFrame = 10, kRulesLabel = 11, kRulesPopup = 12
};
enum : int32_t { kHidden = 1, kDisabled = 2, kEnabled = 4 };

void SetState(int32_t item, int32_t state) { ad::adfdcore_2131(item, state); }

// A failed query counts as an empty list, so loops over the rows simply don't run.
int32_t RowCount(long list) {
  int32_t n = 0;
  return ad::adfdctllst_2211(int32_t(list), &n) == 0 ? n : 0;
}

// Gives -1 when the query fails, which callers treat as no selection.
int32_t Selected(long list) {
  int32_t line = -1;
  return ad::adfdctllst_2228(int32_t(list), &line) == 0 ? line : -1;
}

// Reads back the pointer that SetRowData stored in the row. The type is not recorded, so T must be
// the one used for storing; the row doesn't own the object.
template <typename T>
T* RowData(long list, long row) {
  T* p = nullptr;
  if (ad::adfdctllst_2226(int32_t(list), int32_t(row), &p, int32_t(sizeof p))) return nullptr;
  return p;
}

template <typename T>
void SetRowData(long list, long row, T* p) {
  ad::adfdctllst_2225(int32_t(list), int32_t(row), &p, int32_t(sizeof p));
}

// A name as the host's 8-bit text, cut to 255 bytes.
void PName(const U16String* name, uint8_t* out) {
  // The length is cleared first so that a missing name gives an empty text. The conversion runs on
  // a copy because it changes the string in place.
  out[0] = 0;
  if (!name) return;
  U16String c(*name);
  c.ToEncoding(U16String::kDefault);
  out[0] = uint8_t(std::min<int32_t>(c.BytesLen(), 255));
  std::memcpy(out + 1, c.GetStrStart(), out[0]);
}

void ShowTextRecord(int32_t item, const uint8_t* text) {
  // If the record can't be made or filled, the item keeps the text it had.
  ADWord record = 0;
  if (ad::adxmetalist_2444(&record) == 0 && ad::adxmetalist_2470(record, kTextKey, 0, 0, 0, text) == 0)
    ad::adfdctltxt_2337(item, record);
}

void ReadFailedAlert() {
  Str255 text;
  GetIndString(text, int16_t(kMenuList + langid), kCannotReadText);
  const uint8_t* none = reinterpret_cast<const uint8_t*>("");
  ParamText(none, text, none, none);
  ad::aderror_624(1, int16_t(kReadFailedAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
  // Clears the texts again so that a later alert doesn't show this one.
  ParamText(none, none, none, none);
}

}  // namespace

// Members are destroyed in reverse order of declaration, so dtd has to stay declared above tree.
struct NewOstrelDocInfo::Rejected {
  Rejected(std::unique_ptr<XMLTree> t, std::unique_ptr<DTDTree> d) : dtd(std::move(d)), tree(std::move(t)) {}
  std::unique_ptr<DTDTree> dtd;
  std::unique_ptr<XMLTree> tree;  // goes first: it points into the DTD
};

// Both are defined here, after Rejected is complete, because destroying the pointer to it needs
// the full type.
NewOstrelDocInfo::NewOstrelDocInfo() = default;
NewOstrelDocInfo::~NewOstrelDocInfo() = default;

// --- rows ---------------------------------------------------------------------------

void NewOstrelDocInfo::SetRowMetaList(long list, long row, const unsigned char* text, long kind) {
  ADWord record = 0;
  if (ad::adxmetalist_2444(&record)) return;
  ad::adxmetalist_2470(record, kTextKey, 0, int32_t(kind), 0, text);
  Hints::SetRowRecord(list, row, record);
}

// False means the row has no readable text, and if it has no record, text is left empty. The
// buffer needs 256 bytes: the length byte and up to 255 of text.
bool NewOstrelDocInfo::GetRowMetaText(long list, long row, unsigned char* text) {
  text[0] = 0;
  ADWord record = 0;
  if (ad::adfdctllst_2219(int32_t(list), int32_t(row), &record) || !record) return false;
  return ad::adxmetalist_2477(record, kTextKey, 0, text, 255) == 0;
}

// Accepts the -1 that Selected returns for no selection and answers with null.
TemplateFileInfo* NewOstrelDocInfo::RowTemplate(long row) const {
  return row < 0 ? nullptr : RowData<TemplateFileInfo>(kTemplateList, row);
}

// The custom template goes to row 0, and the code that searches for names relies on that by
// starting at row 1. Other rows get their place from CalcAlphaInsertPos: with three rows present
// last is 2, and the current helper answers 3, the end of the list.
void NewOstrelDocInfo::MakeTemplateFilesList(long list) {
  TemplateFileInfo::ReadTemplateFileList();
  Hints::DeleteList(list);
  ArrayOfPtrsTo<TemplateFileInfo>* files = TemplateFileInfo::GetFileList();
  for (int32_t i = 0; files && i < files->CountArrayItems(); ++i) {
    TemplateFileInfo* t = files->GetAt(i);
    uint8_t name[256];
    std::memcpy(name, t->GetFullPath(), size_t(t->GetFullPath()[0]) + 1);
    ad::adfile_645(name);
    const long at = t->IsCustom() ? 0 : Hints::CalcAlphaInsertPos(name, list, 1, RowCount(list) - 1);
    int32_t line = 0;
    if (ad::adfdctllst_2212(int32_t(list), int32_t(at), &line)) continue;
    SetRowMetaList(list, line, name, 0);
    SetRowData(list, line, t);
  }
}

// --- the dialog ---------------------------------------------------------------------

long NewOstrelDocInfo::NewOstrelDocWAP(fdwapparamrec* rec) {
  // For item messages, returning 1 keeps the dialog open and returning 0 lets the host carry on,
  // which for OK means closing.
  switch (rec->message) {
    case kMsgCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kDialogID + langid;
      return 1;
    case kMsgDeclare:
      ad::adfdctlbtn_2154(kOK, 1, 0);
      ad::adfdctlbtn_2154(kCancel, 0, 1);
      ad::adfdctllst_2202(kTemplateList, 0x40000004u, 0);
      ad::adfdctltab_2316(kTabs, 0);
      return 1;
    case kMsgOpen: {
      try {
        TemplateFileInfo::CheckTemplateFolder();
      } catch (KorlanErr& e) {
        e.GiveErr();  // the list stays empty
      }
      MakeTemplateFilesList(kTemplateList);
      // Row 0, the custom template, is the fallback when there are no preferences, no remembered
      // name or no row with that name.
      long row = 0;
      const uint8_t* previous = gPrefs ? gPrefs->GetPrevTemplateName() : nullptr;
      if (previous && previous[0])
        for (long r = 1; r < RowCount(kTemplateList); ++r) {
          uint8_t text[256];
          if (GetRowMetaText(kTemplateList, r, text) && ad::adnumstr_1111(text, previous) == 0) {
            row = r;
            break;
          }
        }
      if (TemplateFileInfo* t = RowTemplate(row)) {
        ParserErrorHandler::SetPathName(t->GetFullPath());
        // A remembered template that no longer loads also falls back to row 0 instead of opening
        // the dialog on an unusable entry.
        if (!t->LoadTemplateFile()) row = 0;
      }
      ad::adfdctllst_2224(kTemplateList, int32_t(row));
      // mRow is the last selection that worked; the selection handler returns to it when a new one
      // fails.
      mRow = row;
      AddTab(kTabs, static_cast<WAPProc>(&NewOstrelDocInfo::NewOstrelDocXMLTabWAP), nullptr);
      ad::adfdctltab_2317(kTabs, TAB_XML_INDX);
      // The tab has to be added and brought up first, since this message makes it fill its items
      // for the starting row.
      ad::adfdctltab_2323(kTabs, kMsgShow, reinterpret_cast<ADWord>(RowTemplate(row)), nullptr);
      ad::adfddev_2412(kCancel, 7);
      ad::adfddev_2412(kTemplateList, 7);
      return 1;
    }
    case kMsgItem:
      if (rec->item == kOK && rec->value == kClick) {
        const long row = Selected(kTemplateList);
        // The text stays empty for row 0, so choosing the custom template clears the remembered
        // name and the next dialog starts on row 0 again.
        uint8_t text[256] = {0};
        if (row > 0) GetRowMetaText(kTemplateList, row, text);
        if (gPrefs) gPrefs->SetPrevTemplateName(text);
        mTemplate = RowTemplate(row);
        // Must come before writing: the tab puts the chosen root element into the DTD here, and
        // the custom template is built from that DTD.
        ad::adfdctltab_2323(kTabs, kMsgStore, 0, nullptr);
        // Kept open while the custom template cannot be written.
        if (mTemplate && mTemplate->IsCustom() && !WriteCustomTemplate(mTemplate)) return 1;
        return 0;
      }
      if (rec->item == kTemplateList && rec->value == kSelectionChanged) {
        const long row = Selected(kTemplateList);
        TemplateFileInfo* t = RowTemplate(row);
        // An empty selection is undone by selecting the last good row again.
        if (row < 0) {
          ad::adfdctllst_2224(kTemplateList, int32_t(mRow));
        } else if (t && (t->LoadTemplateFile() || t->IsCustom())) {
          ad::adfdctltab_2323(kTabs, kMsgShow, reinterpret_cast<ADWord>(t), nullptr);
          mRow = row;
        } else {
          ReadFailedAlert();
          ad::adfdctllst_2224(kTemplateList, int32_t(mRow));
        }
        return 1;
      }
      if (rec->item == kTemplateList && rec->value == kDoubleClick) {
        int32_t state = 0;
        ad::adfdcore_2093(kCancel, 0, &state);
        return state == 1 ? 1 : 0;
      }
      return 0;
    case kMsgClosing:
      mRow = -1;
      return 1;
    default:
      return 0;
  }
}

// Returns true only when the export succeeded. It needs a DTD in the shown tree and writes to the
// file of entry 0 in the template list.
bool NewOstrelDocInfo::WriteCustomTemplate(TemplateFileInfo* custom) {
  TemplateFileInfo* first = TemplateFileInfo::GetFileList() ? TemplateFileInfo::GetFileList()->GetAt(0) : nullptr;
  XMLTree* shown = custom->GetXMLTree();
  if (!first || !shown || !shown->GetDTD()) return false;
  FSSpec* spec = first->GetFSSpec();
  AutoFFileInfoRef file(spec->vRefNum, spec->parID, spec->name, int32_t(FourCC("TEXT")), 0, 0);
  ad::adfile_4998(file, 1);
  // Builds a new tree from the same DTD instead of exporting the shown one, so the shown tree
  // isn't altered. The DTD still belongs to the shown template, and only the new tree is deleted
  // at the end.
  std::unique_ptr<XMLTree> tree(new XMLTree(shown->GetDTD()));
  U16String folder(TemplateFileInfo::GetTemplateFolderFSSpec() ? TemplateFileInfo::GetTemplateFolderFSSpec()->name
                                                                 : reinterpret_cast<const uint8_t*>(""),
                   U16String::kDefault);
  DocValidate validate;
  if (!validate.MakeValidXML(tree.get(), &folder)) {
    // When the validator gives no code of its own, the general validation error 26 is reported.
    KorlanErr(validate.GetErrCode() ? validate.GetErrCode() : int16_t(26)).GiveErr();
    return false;
  }
  XMLExport out(tree.get(), U16String::kDefault, XMLExport::kOptCustomTemplate | XMLExport::kOptStandalone, 0, 0);
  int32_t ref = file;
  return !out.DoExport(&ref, nullptr);
}

// --- the XML tab --------------------------------------------------------------------

long NewOstrelDocInfo::NewOstrelDocXMLTabWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kMsgCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kXMLTabID + langid;
      return 1;
    case kMsgInit: {
      // Looks up the dialog that holds this tab; SetParentState needs it to switch the OK button,
      // which isn't one of the tab's items.
      fdlgid self = 0;
      ad::adfdcore_2089(&self);
      ad::adfdcore_2090(self, &mParent);
      return 1;
    }
    case kMsgDeclare:
      ad::adfdctlfrm_2196(kDTDFrame, kDTDFrameTitle, 0);
      ad::adfdctlfrm_2196(kRulesFrame, kRulesFrameTitle, 0);
      ad::adfdctllst_2204(kRootPopup, kRootLabel, 96, 0);
      ad::adfdctllst_2204(kRulesPopup, kRulesLabel, 96, 0);
      ad::adfdctltxt_2328(kDTDText, 0);
      ad::adfdctltxt_2328(kRootText, 0);
      ad::adfdctlbtn_2154(kChooseDTD, 0, 0);
      return 1;
    case kMsgShow: {
      auto* t = reinterpret_cast<TemplateFileInfo*>(rec->value);
      // Remembered for the later choose and store messages, which don't carry the template
      // themselves.
      mShown = t;
      const bool custom = t && t->IsCustom();
      // Only the custom template lets the user choose a DTD and root element. For the others the
      // root is shown as plain text in place of the pop-up.
      if (!custom) {
        SetState(kRootPopup, kHidden);
        SetState(kRootLabel, kEnabled);
        SetState(kRootText, kEnabled);
        SetState(kChooseDTD, kDisabled);
      } else {
        SetState(kRootText, kHidden);
        SetState(kRootPopup, kEnabled);
        SetState(kChooseDTD, kEnabled);
      }
      XMLTree* tree = t ? t->GetXMLTree() : nullptr;
      DTDTree* dtd = tree ? tree->GetDTD() : nullptr;
      if (tree) {
        // The DTD's own name is preferred, then the name of its root element; with neither, the
        // text stays empty.
        uint8_t name[256] = {0};
        if (dtd && dtd->GetDTDName() && dtd->GetDTDName()[0])
          std::memcpy(name, dtd->GetDTDName(), size_t(dtd->GetDTDName()[0]) + 1);
        else if (dtd && dtd->GetRootItem())
          PName(dtd->GetRootItem()->GetName(), name);
        ShowTextRecord(kDTDText, name);
        SetState(kRulesPopup, custom ? kDisabled : kEnabled);
        SetParentState(kOK, kEnabled);
      } else {
        Str255 text;
        GetIndString(text, int16_t(kMenuList + langid), kNoDTDText);
        ShowTextRecord(kDTDText, text);
        SetState(kRootPopup, kDisabled);
        SetState(kRulesPopup, kDisabled);
        // Without a tree there is nothing to create a workspace from, so OK is blocked until a
        // usable template is shown.
        SetParentState(kOK, kDisabled);
      }
      // Runs for a null DTD too, so that rows of the template shown before are removed.
      UpdateDOCTYPESettings(dtd, t ? t->GetDTDHint() : nullptr, custom);
      return 1;
    }
    case kMsgItem:
      if (rec->item == kChooseDTD && rec->value == kClick && mShown) {
        DTDTree* loaded = nullptr;
        uint8_t ok = 0;
        Hints::GetDTD(loaded, &ok);
        // With no DTD loaded, the template and the OK button stay as they were.
        if (!loaded) return 1;
        std::unique_ptr<DTDTree> dtd(loaded);
        // Declared after dtd so that on an early end it is destroyed first, as it points into the
        // DTD.
        std::unique_ptr<XMLTree> tree(new XMLTree(dtd.get()));
        bool taken = false;
        // A DTD whose recursion stopped the tree is not taken: both objects are deleted, and OK is
        // disabled below.
        if (!tree->AbortedDueToRecursion()) {
          uint8_t name[256] = {0};
          if (dtd->GetDTDName()) std::memcpy(name, dtd->GetDTDName(), size_t(dtd->GetDTDName()[0]) + 1);
          ShowTextRecord(kDTDText, name);
          if (UpdateDOCTYPESettings(dtd.get(), nullptr, true)) {
            SetState(kRootPopup, kEnabled);
            // Both are released together: the template takes the tree, and the DTD stays reachable
            // through it. The old rules are then dropped because they were made for the former
            // DTD.
            mShown->SetXMLTree(tree.release());
            dtd.release();
            mShown->SetDTDHint(nullptr);
            taken = true;
          } else {
            // The pop-up's rows name this DTD's items: it lives while they do.
            mRejected.reset();
            // The rows have just been rebuilt for this DTD, so none of them names the one rejected
            // before, and that one could go.
            mRejected = std::make_unique<Rejected>(std::move(tree), std::move(dtd));
          }
        }
        SetParentState(kOK, taken ? kEnabled : kDisabled);
        return 1;
      }
      return 0;
    case kMsgStore: {
      TemplateFileInfo* t = mShown;
      // Cleared first, so that every route that finds no rule set leaves -1, meaning none chosen.
      mHintSetID = -1;
      if (!t) return 1;
      if (!t->IsCustom()) {
        const long row = Selected(kRulesPopup);
        // The leading placeholder rows hold a null pointer, so choosing one of them counts as no
        // rule set.
        HintSet* set = row >= 0 ? RowData<HintSet>(kRulesPopup, row) : nullptr;
        if (set && t->GetDTDHint()) mHintSetID = t->GetDTDHint()->GetHintSetID(set);
      } else if (XMLTree* tree = t->GetXMLTree(); tree && tree->GetDTD()) {
        const long row = Selected(kRootPopup);
        // The item belongs to this same DTD, as the pop-up was filled from it. With no row
        // selected the root stays as it was.
        if (DTDItem* item = row >= 0 ? RowData<DTDItem>(kRootPopup, row) : nullptr) tree->GetDTD()->SetRootItem(item);
      }
      return 1;
    }
    case kMsgClosing:
      // The pop-up is no longer used once the tab closes, so the DTD kept alive for its rows can
      // go.
      mRejected.reset();
      return 1;
    default:
      return 0;
  }
}

void NewOstrelDocInfo::SetParentState(int32_t item, int32_t state) {
  // Until the init message has supplied the parent there is no dialog to change.
  if (!mParent) return;
  ad::adfdcore_2084(mParent);
  ad::adfdcore_2131(item, state);
  ad::adfdcore_2085(0);
}

// Rebuilds both pop-ups; the result comes from the root element alone, so missing rules don't make
// a DTD unusable.
bool NewOstrelDocInfo::UpdateDOCTYPESettings(DTDTree* tree, DTDHint* rules, bool custom) {
  ad::adfdctllst_2208(kRulesPopup, 0);
  Hints::DeleteList(kRulesPopup);
  long count = 0;
  AddHintSets2List(kRulesPopup, nullptr, int16_t(kMenuList + langid), rules, count);
  ad::adfdctllst_2208(kRulesPopup, 1);
  return LoadRootElementPopup(tree, custom);
}

// Fills the list in two steps: placeholder rows from the menu or, without one, from the resource,
// then the rule sets behind them. A null menu with a resource ID of 0 or less gives no
// placeholders.
void NewOstrelDocInfo::AddHintSets2List(long list, MenuRef menu, short resourceID, DTDHint* rules, long& count) {
  count = 0;
  if (menu || resourceID > 0) {
    if (menu) {
      for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        int32_t line = 0;
        if (ad::adfdctllst_2212(int32_t(list), -3, &line) == 0) ad::adfdctllst_2216(int32_t(list), line, text);
      }
    } else {
      ad::adfdctllst_2207(int32_t(list), 0, resourceID);
    }
    for (long row = 0; row < RowCount(list); ++row) SetRowData<void>(list, row, nullptr);
  }
  bool selected = false;
  if (rules) {
    const long n = RowCount(list);
    // The range passed starts out empty: with one placeholder n is 1, first is 1 and last is 0, so
    // the first set lands in row 1 and the next in row 2.
    selected = Hints::LoadDTDHintSets2list(list, rules, n, n - 1, count);
  }
  // With no default set, a single rule set is preselected: behind one placeholder it is row 1.
  // With several sets, or no rules at all, row 0 is selected.
  if (!selected) ad::adfdctllst_2224(int32_t(list), !rules ? 0 : rules->CountArrayItems() == 1 ? 1 : 0);
}

// Returns whether the root element can be used. A fixed template just shows its root as text and
// counts as usable; a custom one needs its root among the rows of the pop-up.
bool NewOstrelDocInfo::LoadRootElementPopup(DTDTree* tree, bool custom) {
  if (!custom) {
    uint8_t name[256] = {0};
    if (tree && tree->GetRootItem()) PName(tree->GetRootItem()->GetName(), name);
    ad::adfdctltxt_2335(kRootText, name);
    return true;
  }
  ad::adfdctllst_2208(kRootPopup, 0);
  Hints::DeleteList(kRootPopup);
  bool found = false;
  // Without a DTD the pop-up shows a single explanatory row, and the result is false.
  if (!tree) {
    Str255 text;
    GetIndString(text, int16_t(kRootList + langid), 2);
    int32_t line = 0;
    if (ad::adfdctllst_2212(kRootPopup, -3, &line) == 0) {
      ad::adfdctllst_2216(kRootPopup, line, text);
      ad::adfdctllst_2224(kRootPopup, line);
    }
  } else {
    for (DTDItem* item : tree->GetItems()) {
      // Elements without a valid content model are left out, so a root of that kind isn't found
      // below.
      if (!DTDTree::HasAValidContentModel(item)) continue;
      uint8_t name[256];
      PName(item->GetName(), name);
      int32_t line = 0;
      if (ad::adfdctllst_2212(kRootPopup, -3, &line)) continue;
      ad::adfdctllst_2216(kRootPopup, line, name);
      SetRowData(kRootPopup, line, item);
      if (item == tree->GetRootItem()) {
        ad::adfdctllst_2224(kRootPopup, line);
        found = true;
      }
    }
    // The rows stay although the root is missing, and they point into this DTD. The caller must
    // therefore keep the DTD alive when it gets false, which it does through mRejected.
    if (!found) {
      KorlanErr(0).GiveErr();
      ad::adfdctllst_2224(kRootPopup, 0);
    }
  }
  ad::adfdctllst_2208(kRootPopup, 1);
  return found;
}
