// The content-link object's reactions to the host's layout edits: typing
// and deleting linked text, deleting boxes, pages and table cells, pasting
// placeholders, converting tables and the picture dialogs. None of them
// refuses an edit; failures of host or placeholder calls are only answered.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Edits.h"
#include "glue/Records/Menu.h"
#include "glue/Records/Picture.h"
#include "support/BitArray.h"
#include "support/BytesArray.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/Undo.h"

namespace {

constexpr uint16_t kPasteCommand = 201, kPictureImportCommand = 206;
constexpr uint16_t kSaveCommand = 105, kSaveAsCommand = 106;
constexpr int16_t kMessages = 21000, kDownSaveMessage = 69;
constexpr int32_t kGetPictureDialog = 236, kUsageDialog = 230;
constexpr uint32_t kHostVersion5 = 0x05000000;
constexpr unsigned long kNoPlaceholder = 0xFFFFFFFFUL;
constexpr int kCellBoxesFunction = 38;  // the tables plug-in's function 39

// Just the low byte of the host's answer counts; bits above it must not make a box pass for text.
bool IsTextBox(long box) { return (ad::adinfo_957(int32_t(box)) & 0xFF) != 0; }
bool IsPictureBox(long box) { return ad::adinfo_961(int32_t(box), 0) != 0; }

bool WorkspaceOpen() { return DocList::thisOne && DocList::thisOne->GetCount() > 0; }
// Without loaded preferences this is false, so the reactions that ask it leave content alone.
bool Following() { return gPrefs && gPrefs->GetTPDCUpdate(); }

int16_t CurrentDocument() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return number;
}

// An id block of the placeholder plug-in, freed with its owner.
struct Ids {
  Ptr p = nullptr;
  int32_t count = 0;
  // Frees the block on every way out of a reaction. Pass Ids by reference, since a copy would free
  // the same block a second time.
  ~Ids() {
    if (p) DisposePtr(p);
  }
  const uint32_t* ids() const { return reinterpret_cast<const uint32_t*>(p); }
};

// Needs an Ids that is still empty: the search overwrites the pointer without freeing an earlier
// block.
int32_t FindInBox(long box, Ids& out) {
  uint8_t found = 0;
  return PHInterface::FindPHContained(MYADID, box, &found, &out.count, &out.p, kScopeBox);
}

// The host's record of a command goes on past the glue's view of it.
struct CommandRecord {
  // ADHandleCommand casts the host's pointer to this struct, so cancel lands on byte 12 only while
  // adhandlecommandrec is 12 bytes long.
  adhandlecommandrec record;
  uint8_t cancel;  // byte 12
};

}  // namespace

int32_t DynamicContent::ADHandleCommand(adhandlecommandrec* record) {
  // Cleared for each command, so the flag tells ADHiddenCopyPaste that the latest command was a
  // paste.
  mPasteCommand = 0;
  if (!record) return 0;
  switch (record->command) {
    case kPasteCommand: mPasteCommand = 1; return 0;
    case kSaveCommand:
    case kSaveAsCommand: {
      // Once the user has turned the warning off, saving goes ahead without even counting
      // placeholders.
      if (!gPrefs || gPrefs->GetDownSaveAlertFlag()) return 0;
      int32_t project = -1;
      if (int32_t e = ad::adproject_4722(&project)) return ad::adutility_4866(e);
      uint8_t found = 0;
      int32_t count = 0;
      // Only the count matters here, so no id block is asked for and none has to be freed.
      const int32_t result = PHInterface::FindPHContained(MYADID, project, &found, &count, nullptr, kScopeProject);
      if (result != 0 || count <= 0) return result;
      Str255 text;
      GetIndString(text, int16_t(kMessages + KorlanErrMgr::GetInstance()->GetLanguageID()), kDownSaveMessage);
      const int32_t answer = ad::aderror_3938(text, 0);
      // The two bits are independent: an answer of 3 both turns the warning off for later and
      // cancels this save.
      if (answer & 1) gPrefs->SetDownSaveAlertFlag(true);
      if (answer & 2) reinterpret_cast<CommandRecord*>(record)->cancel = 1;
      return result;
    }
    case kPictureImportCommand: {
      if (!Following()) return 0;
      int32_t box = 0;
      ad::adbox_217(&box);
      unsigned char path[256] = {0};
      // Only a box that already has a picture path is marked. The sync itself waits for ADIdle.
      if (box && GetPictPath(box, path, 8)) mPictResync = 1;
      return 0;
    }
    default: return 0;
  }
}

// Finishes two kinds of deferred picture work. A pending resync comes first and ends the call, so
// a comparison of recorded paths waits for a later idle.
int32_t DynamicContent::ADIdle(adidlerec*) {
  if (!Following()) return 0;
  if (mPictResync) {
    int32_t box = 0;
    ad::adbox_217(&box);
    SyncPictBox(box);
    mPictResync = 0;
    return 0;
  }
  if (!mPictPaths) return 0;
  int32_t stamp = 0;
  ad::adfdcore_2089(&stamp);
  // An unchanged stamp means that the dialog whose paths were recorded is still up, so the list is
  // kept for a later idle.
  if (long(stamp) == mPictDialogStamp) return 0;
  // The dialog has closed: boxes whose path changed take the new one.
  for (uint16_t i = 0; i + 1 < mPictPaths->GetArraySize(); i += 2) {
    // Entries come in pairs, as ADGetPictUsageDlg adds them: the box number at an even index, its
    // old path right after it.
    Handle boxData = mPictPaths->GetAt(i);
    Handle oldPath = mPictPaths->GetAt(uint16_t(i + 1));
    if (boxData && oldPath && GetHandleSize(boxData) == 4 && GetHandleSize(oldPath) > 0) {
      int32_t box = 0;
      std::memcpy(&box, *boxData, 4);
      unsigned char path[256] = {0};
      if (GetPictPath(box, path, 9) && path[0] &&
          ad::adnumstr_1111(path, reinterpret_cast<const uint8_t*>(*oldPath)) != 0)
        SyncPictBox(box);
    }
    if (boxData) DisposeHandle(boxData);
    if (oldPath) DisposeHandle(oldPath);
  }
  mPictDialogStamp = 0;
  delete mPictPaths;
  mPictPaths = nullptr;
  return 0;
}

// Records the picture paths as they are when the dialog comes up, so that ADIdle can find the
// changed ones afterwards. The picture dialog concerns the current box, the usage dialog the boxes
// of every spread. A list left from an earlier dialog is dropped first.
int32_t DynamicContent::ADGetPictUsageDlg(long* record) {
  if (!record || !Following() || !WorkspaceOpen()) return 0;
  delete mPictPaths;
  mPictPaths = new BytesArray;
  auto add = [&](int32_t box, const unsigned char* path) {
    // ADIdle relies on this order and on the box taking exactly 4 bytes. The path keeps its length
    // byte, so 20 characters are stored as 21 bytes.
    mPictPaths->Add(&box, 4);
    mPictPaths->Add(path, int32_t(path[0]) + 1);
  };
  bool any = false;
  int32_t code = 0;
  // Reads the first four bytes only, because a long may be wider than the dialog code.
  std::memcpy(&code, record, 4);
  if (code == kGetPictureDialog) {
    int32_t box = 0;
    ad::adbox_217(&box);
    unsigned char path[256] = {0};
    if (box > 0 && GetPictPath(box, path, 9) && path[0]) {
      add(box, path);
      any = true;
    }
  } else if (code == kUsageDialog) {
    uint8_t shown = 0;
    adget_showmaster(&shown);
    // Master display is switched off for the walk over the spreads and comes back afterwards only
    // if it was on before.
    if (shown) adset_showmaster(false);
    const int16_t spreads = adnumsprds();
    for (int16_t s = 1; s <= spreads; ++s)
      for (int32_t box = firstbox(s, 0); box; box = ad::adbox_203(box, 0)) {
        unsigned char path[256] = {0};
        if (GetPictPath(box, path, 9) && path[0]) {
          add(box, path);
          any = true;
        }
      }
    if (shown) adset_showmaster(true);
  }
  if (any) {
    // The stamp is taken only when something was recorded. Otherwise the list goes away again, and
    // a null list is how ADIdle knows there is nothing to compare.
    int32_t stamp = 0;
    ad::adfdcore_2089(&stamp);
    mPictDialogStamp = stamp;
  } else {
    delete mPictPaths;
    mPictPaths = nullptr;
  }
  return 0;
}

// Typing inside a placeholder updates its linked content. That takes an open workspace, no
// placeholder action in progress, a project with links and the update preference; if one is
// lacking, the insertion is ignored.
int32_t DynamicContent::ADPostTextInsert(ADInsertTextRec* record) {
  if (!record || !WorkspaceOpen() || mAllowPhAction != 0 || !changeTextEnabled) return 0;
  const int16_t doc = CurrentDocument();
  if (doc < 0 || doc == cbid()) return 0;
  int32_t project = -1;
  if (ad::adproject_4791(ad::addoc_4677(doc), &project) != 0) return 0;
  BitArray* linked = GetProjLinkArray();
  // The link array is indexed with 16 bits, so larger project numbers are turned away first: 65536
  // would otherwise be read as project 0.
  if (!linked || project < 0 || project > 0xFFFF || linked->GetAt(uint16_t(project)) <= 0 || !Following()) return 0;
  uint8_t found = 0;
  unsigned long id = kNoPlaceholder;
  const int32_t result = PHInterface::PlaceholderAt(record->story, record->offset, &found, &id);
  if (result == 0 && found) {
    // ContentUpdate takes no argument; the placeholder reaches it through this member, which must
    // be set before the call.
    mContentUpdatePhID = long(id);
    ContentUpdate();
  }
  return result;
}

// Works out what the deletion will affect while the text and its placeholders still exist;
// ADPostTextDelete then acts on the members set here. Both back out while mAllowPhAction is set.
int32_t DynamicContent::ADPreTextDelete(ADDeleteTextRec* record) {
  if (!record || !WorkspaceOpen() || mAllowPhAction != 0) return 0;
  const int16_t doc = CurrentDocument();
  if (doc >= 0 && isalib(doc)) return 0;
  // The end is exclusive: deleting 5 characters from offset 10 covers 10 to 15.
  const long first = record->first, end = long(record->first) + record->count;
  int32_t collection = PHInterface::StoryCollection(record->story);
  // Only placeholders the deletion takes whole vanish.
  PHInterface::PosVector* found = nullptr;
  const int32_t result = PHInterface::FindPHInRunAndGetPHPosInfo(record->story, first, end, &found);
  // If 10 to 20 is deleted, a placeholder at 12 to 18 is collected, while one at 8 to 15 only
  // loses text and isn't.
  std::vector<uint32_t> vanishing;
  if (found)
    for (const PHInterface::PHPosInfoRec& r : *found)
      if (r.start >= first && r.end <= end) vanishing.push_back(uint32_t(r.id));
  delete found;
  bool skipContent = false;
  if (!vanishing.empty()) {
    ClearMDeletePhInfoVector();
    FillDelPhAuxData(record->story, vanishing.data(), int32_t(vanishing.size()), &collection);
    // When a single deleted character takes a whole placeholder with it, no content update is
    // prepared, only the link is dealt with.
    skipContent = record->count == 1;
  }
  if (!skipContent && Following()) {
    // -1 stands for "no content update pending" and is what ADPostTextDelete tests, so an id from
    // an earlier deletion must not stay behind.
    mContentUpdatePhID = -1;
    uint8_t at = 0;
    unsigned long id = kNoPlaceholder;
    if (PHInterface::PlaceholderAt(record->story, first, &at, &id) == 0 && at) {
      // For a placeholder at 10 to 20, deleting one character at 10 or 19 changes nothing in the
      // content, while one at 15 does. A longer deletion starting in the placeholder counts
      // without this check.
      long s = 0, e = 0;
      // A boundary character alone leaves the content as it is.
      if (record->count != 1 ||
          (PHInterface::RangeOfPlaceholder(id, collection, &s, &e) == 0 && first != s && first != e - 1))
        mContentUpdatePhID = long(id);
    }
  }
  return result;
}

int32_t DynamicContent::ADPostTextDelete(ADDeleteTextRec* record) {
  if (!record || !WorkspaceOpen() || mAllowPhAction != 0) return 0;
  // A surviving placeholder's content is updated before the links of the vanished ones are
  // handled. Those have their content updated too only if more than one character went and the
  // preference is on.
  if (mContentUpdatePhID != -1) ContentUpdate();
  if (!mDeletePhInfoVector.empty()) {
    if (Following() && record->count > 1)
      ContentAndLinkUpdate(1);
    else
      LinkUpdate();
  }
  return 0;
}

int32_t DynamicContent::ADDelItem(adboxdeleterec* record) {
  if (!record || !WorkspaceOpen()) return 0;
  uint8_t discarding = 0;
  int32_t result = adget_discarding(&discarding);
  uint32_t version = 0;
  ad::adsystem_1882(&version);
  // Hosts below version 5 aren't asked for their undo state; 0 lets the deletion be treated as an
  // ordinary one.
  const int16_t state = version >= kHostVersion5 ? ad::adundo_4495() : int16_t(0);
  // The host's own undo and redo bring links back through their records.
  if (discarding || state == 1 || state == 2 || ad::adapplication_143()) return result;
  Ids found;
  result = FindInBox(record->box, found);
  if (found.count > 0 && found.p) {
    if (ad::adinfo_958(record->box))
      DelPhIdsForGroupBox(record->box);
    else
      BreakLinkOnBox(record->box, (unsigned long)(found.count), found.ids());
  }
  return result;
}

int32_t DynamicContent::ADPrePicContentDelete(adPrePicContentDeleteRec* record) {
  if (!record || record->skip != 1 || !WorkspaceOpen() || mAllowPhAction != 0) return 0;
  Ids found;
  const int32_t result = FindInBox(record->box, found);
  if (found.count > 0 && found.p) {
    // The two adundo calls enclose the breaking of the links and must stay paired around it.
    ad::adundo_4481(4, 0);
    BreakLinkOnBox(record->box, (unsigned long)(found.count), found.ids());
    ad::adundo_4482(0);
  }
  return result;
}

int32_t DynamicContent::ADProcessChangeItem(adProcessChangeItemRec* record) {
  if (!record) return 0;
  Ids found;
  const int32_t result = FindInBox(record->box, found);
  if (found.count > 0 && found.p) BreakLinkOnBox(record->box, (unsigned long)(found.count), found.ids());
  return result;
}

// Links survive a paste only during a layout property change (1) or a table conversion (2). In
// other states the host is told to unlink. The last argument of ReEstablishLinks is false for 1
// and true for 2.
int32_t DynamicContent::ADPHPaste(PHInsertTextPHRec* record) {
  if (!record) return 0;
  if (mAllowPhAction == 0 || mAllowPhAction >= 3) {
    record->unlink = 1;
    return 0;
  }
  int32_t box = 0;
  const int32_t result = PHInterface::BoxOfPlaceholder(record->pastedId, record->collection, &box);
  if (result == 0 && box) {
    const long first = ad::adgetsettext_852(box, 0);
    ReEstablishLinks(first, record->copiedId, long(record->pastedId), record->collection, mAllowPhAction != 1);
  }
  return result;
}

int32_t DynamicContent::ADPHPicPaste(PHDuplicateImagePHRec* record) {
  if (!record) return 0;
  // Where ADPHPaste sets a flag in the record, a picture's unwanted placeholder is deleted
  // outright.
  if (mAllowPhAction == 0 || mAllowPhAction > 2)
    return PHInterface::DeletePlaceholder(record->newId, 1, record->collection);
  const long box = record->box;
  ReEstablishLinks(box, record->copiedId, long(record->newId), record->collection, mAllowPhAction != 1);
  return 0;
}

int32_t DynamicContent::ADPreChangeLayoutProp(ADPreChangeLayoutPropertiesRec*) {
  // While this is 1, pasted placeholders keep their links and the text and page reactions stand
  // back. ADPostChangeLayoutProp has to reset it, or ordinary edits would go on being ignored.
  if (WorkspaceOpen()) mAllowPhAction = 1;
  return 0;
}

int32_t DynamicContent::ADPostChangeLayoutProp(ADPostChangeLayoutPropertiesRec*) {
  // Also when the last workspace closed during the change: it must not
  // outlive it.
  if (WorkspaceOpen() || mAllowPhAction == 1) mAllowPhAction = 0;
  return 0;
}

int32_t DynamicContent::ADPreTableToText(tblTableToTextRec* record) {
  if (!record || !record->applies || !WorkspaceOpen()) return 0;
  Ids found;
  const int32_t result = FindInBox(record->table, found);
  if (found.count > 0) {
    mAllowPhAction = 2;
    // The host keeps the record: the pasted placeholders' links go into it.
    mPhPasteUndo = new CPhPasteUndo;
  }
  return result;
}

int32_t DynamicContent::ADPostTableToText(tblTableToTextRec* record) {
  // mPhPasteUndo is set only if the table held placeholders, so it also tells whether there is a
  // state to end. The pointer is dropped without delete because the host keeps the record.
  if (!record || !record->applies || !mPhPasteUndo) return 0;
  mAllowPhAction = 0;
  mPhPasteUndo = nullptr;
  return 0;
}

int32_t DynamicContent::ADTblPreDeleteCells(tblPreDeleteRowsColsRec* record) {
  if (!record || !WorkspaceOpen() || !gTableFuncHndl || !*gTableFuncHndl) return 0;
  const ADWord word = (*gTableFuncHndl)[kCellBoxesFunction];
  if (!word) return 0;
  int16_t count = 0;
  int32_t* boxes = nullptr;
  const int32_t result = reinterpret_cast<int32_t (*)(int32_t, int16_t*, int32_t**)>(word)(record->table, &count, &boxes);
  if (count > 0 && boxes) {
    // The set widens the box numbers to long and merges duplicates. It's a copy, so the block can
    // be freed afterwards.
    std::set<long> cells(boxes, boxes + count);
    FindBoxesAndUpdateWorkspace(cells);
  }
  if (boxes) DisposePtr(reinterpret_cast<Ptr>(boxes));
  return result;
}

// Gathers the placeholders on the pages to be deleted while their boxes can still be walked.
// ADPostPageDeleted decides what becomes of them.
int32_t DynamicContent::ADPrePageDeleted(adpredelpagesrec* record) {
  if (!record || !WorkspaceOpen() || mAllowPhAction != 0) return 0;
  int32_t collection = PHInterface::BoxCollection(record->layout);
  ClearMDeletePhInfoVector();
  int32_t result = 0;
  for (int16_t page = record->firstPage; page <= record->lastPage; ++page) {
    int16_t info[4] = {0, 0, 0, 0};
    if ((result = ad::adpage_1138(record->layout, page, 0, info)) != 0) continue;
    int32_t box = 0;
    ad::adbox_201(record->layout, info[0], 0, &box);
    for (; box; box = ad::adbox_203(box, 0)) {
      // The walk also reaches boxes on other pages, so each is checked against the page in hand.
      if (ad::adadbox_2487(box) != page) continue;
      // Declared inside the loop, so one box's id block is freed before the next box is searched.
      Ids found;
      result = FindInBox(box, found);
      // A story goes with the first box of its chain.
      if (found.count > 0 && found.p && (IsPictureBox(box) || (IsTextBox(box) && ad::adadbox_2495(box) == 0)))
        FillDelPhAuxData(found.ids(), found.count, collection);
    }
  }
  return result;
}

int32_t DynamicContent::ADPostPageDeleted(adPostDelPagesRec* record) {
  if (!record || !WorkspaceOpen() || mAllowPhAction != 0 || mDeletePhInfoVector.empty()) return 0;
  uint8_t any = 0;
  Ids present;
  const int32_t result = PHInterface::FindPHContained(MYADID, record->layout, &any, &present.count, &present.p);
  const size_t pending = mDeletePhInfoVector.size();
  if (present.count > 0 && present.p && size_t(present.count) != pending) {
    // Gathered entries whose placeholder is still in the layout are taken out, so that their links
    // stay. With 5 gathered and 2 of those still present, 3 remain to be updated.
    std::set<uint32_t> still(present.ids(), present.ids() + present.count);
    // Going backwards, erasing an entry doesn't shift those yet to be visited. Its handle is
    // disposed first because the entry is the list's hold on it.
    for (size_t i = mDeletePhInfoVector.size(); i-- > 0;)
      if (still.count(uint32_t(mDeletePhInfoVector[i].phId))) {
        if (mDeletePhInfoVector[i].auxData) DisposeHandle(mDeletePhInfoVector[i].auxData);
        mDeletePhInfoVector.erase(mDeletePhInfoVector.begin() + ptrdiff_t(i));
      }
  }
  if (mDeletePhInfoVector.empty()) return result;
  // Every placeholder still there: the deletion was cancelled.
  if (size_t(std::max(present.count, 0)) == mDeletePhInfoVector.size())
    ClearMDeletePhInfoVector();
  else
    ContentAndLinkUpdate(0);
  return result;
}

// Touches only this plug-in's own hidden text. keep is set to 0 except for an
// ADCB_HIDDENCOPYPASTE2 record during a paste command, which goes through as the host filled it.
int32_t DynamicContent::ADHiddenCopyPaste(ad_copypasterec* record) {
  if (!record || record->owner != HIDDENID_XML) return 0;
  if (mPasteCommand && record->header.code == ADCB_HIDDENCOPYPASTE2) return 0;
  record->keep = 0;
  return 0;
}

// This and the three reactions below answer 0 and leave the record and the object's state alone.
int32_t DynamicContent::ADHiddenDeletion(ad_deleterec*) { return 0; }
int32_t DynamicContent::ADBoxCopy(adboxcopyrec*) { return 0; }
int32_t DynamicContent::ADCXContext(adcxcontextrec*) { return 0; }
int32_t DynamicContent::ADDragNDrop(addragndroprec*) { return 0; }
