// The host's item events on the current document's articles: deletions,
// links and unlinks, content-kind changes (replacements on current hosts,
// command and idle on older ones), reshapes and the delete warning.
#include <cstring>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Events.h"
#include "articlepal/Globals.h"
#include "articlepal/Undo.h"
#include "carbonlite/Dialogs.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Edits.h"

ChangeType chgBoxType;
ChgBoxList* chgBoxTypeList = nullptr;
MergeBoxes mergeBoxes;
LinkData gLinkData;
uint8_t gProcessingReplaceItem = 0;

// Running out of memory becomes the answer -108 rather than an exception, so nothing is thrown
// through the host's callback. preReplaceItemCallback takes any answer but 0 as the sign to drop
// the whole list.
int16_t ChgBoxList::AddChgBox(const ChangeType& c) {
  try {
    list_.push_back(c);
  } catch (const std::bad_alloc&) {
    return -108;
  }
  return 0;
}

int32_t HostUndoState() { return ad::adundo_4495(); }

namespace {

// Null before setup or when there is no current list, so the callers test the answer before using
// it.
Articles* Current() { return docArticles ? docArticles->GetCurArticles() : nullptr; }

uint8_t KindOf(int32_t box) {
  uint8_t kind = 0, sub = 0;
  ad::adadbox_2494(box, &kind, &sub);
  return kind;
}

// The undo record names the box by its unique id, because box numbers do not last. Type 0 records
// a deletion and type 1 a change. If the record cannot be allocated, the host's edit goes on
// without one.
void RegisterBoxUndo(int16_t type, int32_t box) {
  auto* u = new (std::nothrow) BoxUndo(type, ad::adbox_2919(box, 1), 0);
  if (u) RegisterItemUndo(u);
}

void ShowMergeAlert() {
  Str255 text;
  GetArticleString(20200, 1, text);
  static const unsigned char kEmpty[1] = {0};
  ParamText(text, kEmpty, kEmpty, kEmpty);
  ad::aderror_624(1, int16_t(25600 + gLanguage), nullptr);
}

}  // namespace

// True means go on: a box that is in no article needs no question, and only item 2 of the alert
// refuses.
bool DisplayDeleteWarning(int16_t, int32_t box) {
  Articles* list = Current();
  if (!list || !box || !list->CheckArticleBoxPresent(box)) return true;
  Str255 one, two;
  GetArticleString(20200, 1, one);
  GetArticleString(20200, 2, two);
  static const unsigned char kEmpty[1] = {0};
  ParamText(one, two, kEmpty, kEmpty);
  return ad::aderror_624(0, int16_t(25500 + gLanguage), nullptr) != 2;
}

// Undo records are made here, while the box and its entry still exist; delItemCallback removes the
// entry later. A group is no entry itself, so its members are tried one by one until the host
// answers 0.
int32_t DeleteItemCheckCallback(void* record) {
  const int32_t box = static_cast<adboxoprec*>(record)->box;
  Articles* list = Current();
  if (!list) return 0;
  if (list->CheckArticleBoxPresent(box)) {
    RegisterBoxUndo(0, box);
  } else if (ad::adinfo_958(box)) {
    for (int32_t i = 0;; ++i) {
      const int32_t m = ad::adgroup_887(box, i);
      if (!m) break;
      if (list->CheckArticleBoxPresent(m)) RegisterBoxUndo(0, m);
    }
  }
  return 0;
}

int32_t delItemCallback(void* record) {
  const int32_t box = static_cast<adboxoprec*>(record)->box;
  // During a replacement or a pending kind change the old box's deletion is only half of a swap.
  // Removing its entry now would leave postReplaceItemCallback or IdleCallback nothing to carry
  // over to the new box.
  if (gProcessingReplaceItem || chgBoxType.GetChangingType()) return 0;
  if (!DocumentValid(-1)) return 0;
  Articles* list = Current();
  if (!list) return 0;
  // One merge may delete several boxes, but the warned mark limits the alert to the first of them
  // that is in an article.
  if (mergeBoxes.GetProcessing() && !mergeBoxes.GetWarned() && list->CheckArticleBoxPresent(box)) {
    ShowMergeAlert();
    mergeBoxes.SetWarned(true);
  }
  list->RemoveBox(box, kArticleListControl, false);
  uint32_t version = 0;
  ad::adsystem_1882(&version);
  // On this one host version the first member of a group is removed as well. A 4-byte handle holds
  // a single number and is passed over; one of 8 bytes or more has its first number removed.
  if (version == 0x04110000u) {
    Handle members = nullptr;
    if (ad::adgroup_889(box, &members) == 0 && members) {
      if (GetHandleSize(members) > Size(sizeof(int32_t))) {
        int32_t first = 0;
        std::memcpy(&first, *members, 4);
        list->RemoveBox(first, kArticleListControl, false);
      }
      DisposeHandle(members);
    }
  }
  RefillArticlePalette(kArticleListControl);
  return 0;
}

int32_t LinkItemCheckCallback(void* record) {
  auto* r = static_cast<adlinkitemrec*>(record);
  gLinkData.from = r->from;
  gLinkData.to = r->to;
  gLinkData.status = 1;
  // The head of the to box's chain must be read before the host joins the chains. With chains
  // 10-11 and 20-21, linking 11 to 20 stores first = 20; after the link the same call would answer
  // 10, and entries on 20 could no longer be told apart.
  gLinkData.first = Articles::GetFirstBox(r->to);
  return 0;
}

// Linking joins the from box's chain before the to box's: an article that
// held both ends with one entry, on the joined chain's first box.
void Articles::LinkItem(const LinkData& link, int16_t listControl) {
  for (Article* a : articles_) {
    ArticleBox* f = a->GetArticleBox(link.from);
    ArticleBox* s = a->GetArticleBox(link.first);
    // Both lookups can give the same entry. It is then treated as the from side alone, so that the
    // last branch does not delete it and go on using it.
    if (f == s) s = nullptr;
    // Only the to chain was in this article: its entry moves to the head of the joined chain, from
    // 20 to 10 in a link of 10-11 to 20-21.
    if (s && !f) {
      const int32_t first = GetFirstBox(link.first);
      if (first != link.first) s->SetBoxID(first);
    } else if (f && !s) {
      const int32_t first = GetFirstBox(link.from);
      if (first != link.from) f->SetBoxID(first);
    } else if (f && s) {
      a->DeleteBox(f, true);
      const int32_t first = GetFirstBox(link.from);
      if (first == link.from) s->SetBoxID(first);
      // One chain at most once per article.
      for (int32_t k = a->Count() - 1; k >= 0; --k)
        for (int32_t j = 0; j < k; ++j)
          if (a->BoxAt(j)->GetBoxID() && a->BoxAt(j)->GetBoxID() == a->BoxAt(k)->GetBoxID()) {
            // Going down from the end keeps the positions still to be visited unchanged by a
            // deletion, and the earlier entry survives: box ids 7, 9, 7 become 7, 9. Entries whose
            // box id is 0 name no box and are not compared.
            a->DeleteBoxAtPos(k, true);
            break;
          }
    }
  }
  RefillArticlePalette(listControl);
}

// The articles do not change; the rows show the new chains.
void Articles::UnlinkItem(const LinkData&, int16_t listControl) { RefillArticlePalette(listControl); }

// Works on what LinkItemCheckCallback stored in gLinkData; the record passed here is not read.
int32_t LinkItemCallback(void*) {
  gLinkData.status = 2;
  if (!DocumentValid(-1)) return 0;
  if (Articles* list = Current()) list->LinkItem(gLinkData, kArticleListControl);
  return 0;
}

int32_t UnLinkItemCallback(void* record) {
  auto* r = static_cast<adlinkitemrec*>(record);
  gLinkData.from = r->from;
  gLinkData.to = r->to;
  gLinkData.status = 3;
  gLinkData.first = Articles::GetFirstBox(r->to);
  if (Articles* list = Current()) list->UnlinkItem(gLinkData, kArticleListControl);
  return 0;
}

int32_t ChangeItemCallback(void* record) {
  const int32_t box = static_cast<adboxoprec*>(record)->box;
  Articles* list = Current();
  const int32_t state = HostUndoState();
  // While the host itself is undoing or redoing, no new record is made, as the change is then a
  // replay of an earlier one.
  if (list && list->CheckArticleBoxPresent(box) && state != 1 && state != 2) RegisterBoxUndo(1, box);
  return 0;
}

int32_t preReplaceItemCallback(void* record) {
  auto* r = static_cast<adReplaceItemRec*>(record);
  if (r->count <= 0 || !r->oldBoxes) return 0;
  // Set even when undoing or redoing, so that delItemCallback leaves the entries alone there too.
  // postReplaceItemCallback clears it.
  gProcessingReplaceItem = 1;
  const int32_t state = HostUndoState();
  if (state == 1 || state == 2) return 0;
  delete chgBoxTypeList;
  chgBoxTypeList = new (std::nothrow) ChgBoxList;
  Articles* list = Current();
  if (!chgBoxTypeList || !list) return 0;
  for (int32_t i = 0; i < r->count; ++i) {
    const int32_t old = r->oldBoxes[i];
    if (!old) continue;
    ChangeType c;
    // The old box's kind is noted now, since the box may be gone when the replacement is finished.
    // The changing mark here means that the box is in an article.
    c.SetOldBoxData(old, KindOf(old));
    c.SetChangingType(list->CheckArticleBoxPresent(old));
    // All or nothing: with an incomplete list the replacement is not followed at all, and clearing
    // the flag lets deletions be handled as ordinary ones.
    if (chgBoxTypeList->AddChgBox(c) != 0) {
      delete chgBoxTypeList;
      chgBoxTypeList = nullptr;
      gProcessingReplaceItem = 0;
      return 0;
    }
  }
  return 0;
}

int32_t postReplaceItemCallback(void* record) {
  auto* r = static_cast<adReplaceItemRec*>(record);
  gProcessingReplaceItem = 0;
  const int32_t state = HostUndoState();
  if (state == 2) {
    if (Undo* u = Undo::GetLazyRedoObject()) u->DoLazyRedo();
  } else if (state != 1 && r->count > 0 && r->newBoxes && chgBoxTypeList) {
    Articles* list = Current();
    chgBoxTypeList->InitGetBox();
    for (int32_t i = 0; i < r->count && list; ++i) {
      ChangeType* c = chgBoxTypeList->GetNextChgBox();
      if (!c) break;
      if (c->GetChangingType() && r->newBoxes[i]) {
        c->SetNewBoxData(r->newBoxes[i], KindOf(r->newBoxes[i]));
        // The entry needs work only when both the box number and the kind differ.
        if (c->GetNewBoxID() != c->GetOldBoxID() && c->GetNewBoxType() != c->GetOldBoxType()) {
          const int32_t uid = ad::adbox_2919(c->GetNewBoxID(), 1);
          // A new box of kind 0 or 5 hides the entry instead of removing it, so a later
          // replacement by another kind can show it again. HideBox takes the unique id, while
          // ChangeBoxType takes box numbers.
          if (c->GetNewBoxType() == 0 || c->GetNewBoxType() == 5) {
            list->HideBox(uid, true);
          } else {
            list->ChangeBoxType(kArticleListControl, c->GetOldBoxID(), c->GetNewBoxID());
            list->HideBox(uid, false);
          }
        }
      }
      c->SetChangingType(false);
    }
  }
  // Reached in every undo state, so no list outlives its replacement.
  delete chgBoxTypeList;
  chgBoxTypeList = nullptr;
  RefillArticlePalette(kArticleListControl);
  mergeBoxes.SetProcessing(false);
  return 0;
}

int32_t itemShapeChangedCallback(void* record) {
  const int32_t box = static_cast<adboxoprec*>(record)->box;
  Articles* list = Current();
  if (list && list->CheckArticleBoxPresent(box)) {
    // The box keeps its number through a reshape, so it is passed as both old and new.
    list->ChangeBoxType(kArticleListControl, box, box);
    RefillArticlePalette(kArticleListControl);
  }
  return 0;
}

int32_t IdleCallback(void*) {
  // Finishes a change begun by HandleItemCommand: the current box is taken as the outcome. If its
  // number or its kind is still the old one, the articles stay as they are.
  if (chgBoxType.GetChangingType()) {
    int32_t box = 0;
    ad::adbox_217(&box);
    const uint8_t kind = box ? KindOf(box) : 0;
    Articles* list = Current();
    if (list && box != chgBoxType.GetOldBoxID() && kind != chgBoxType.GetOldBoxType()) {
      // Entries resolve through the unique id, which the new box carries
      // once the old one is gone: they are removed there.
      if (kind == 0 || kind == 5)
        list->RemoveBox(ad::adbox_222(chgBoxType.GetOldBoxID()) ? chgBoxType.GetOldBoxID() : box,
                        kArticleListControl, true);
      else
        list->ChangeBoxType(kArticleListControl, chgBoxType.GetOldBoxID(), box);
    }
    // Cleared whatever the outcome, so a change is examined at one idle only and deletions count
    // again afterwards.
    chgBoxType = ChangeType();
    RefillArticlePalette(kArticleListControl);
  }
  if (mergeBoxes.GetProcessing()) mergeBoxes.SetProcessing(false);
  return 0;
}

void HandleItemCommand(uint16_t command, uint8_t* cancel) {
  // Any command ends the previous merge and silences its alert; only 1701 to 1707 arm both again
  // below.
  mergeBoxes.SetProcessing(false);
  mergeBoxes.SetWarned(true);
  int32_t box = 0;
  ad::adbox_217(&box);
  if (command >= 1407 && command <= 1409 && box && KindOf(box) == 4) {
    if (!DisplayDeleteWarning(kArticleListControl, box)) *cancel = 1;
  }
  if (command >= 1701 && command <= 1707) {
    mergeBoxes.SetProcessing(true);
    mergeBoxes.SetWarned(false);
  }
  // Older hosts only; elsewhere the replacement callbacks follow the change. The box and kind are
  // noted before the command runs, for IdleCallback to compare.
  if (command >= 1901 && command <= 1903 && !gPostFolian411) {
    chgBoxType = ChangeType();
    chgBoxType.SetOldBoxData(box, box ? KindOf(box) : 0);
    chgBoxType.SetChangingType(true);
    if (command == 1903 && !DisplayDeleteWarning(kArticleListControl, box)) *cancel = 1;
  }
}
