// The content-link object: its life with the workspace list, its host
// callbacks, the updates of linked items from their placeholders, the
// re-linking after a placeholder paste and the older picture links.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "support/BitArray.h"
#include "support/BytesArray.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

// The most recently built object. Work waits in its members: mContentUpdatePhID is taken by
// ContentUpdate and mDeletePhInfoVector by BreakPendingLinks, and each is emptied by the call that
// handles it.
DynamicContent* DynamicContent::thisOne = nullptr;

namespace {

// Passed to GetBoxContent in place of a box number when ContentUpdate reads from the current box.
constexpr long kCurrentBox = -65536;
constexpr unsigned long kNoPlaceholder = 0xFFFFFFFFUL;

int32_t CurrentCollection() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  return PHInterface::ProjectCollection(project);
}

bool ValidLink(const XMLItem* item) { return item && item->IsContentLinked() && !item->IsBrokenLink(); }

// A null handle counts as no records, so the callers' loops do not run. Whole records only:
// trailing bytes short of DCInfo::kSize are dropped by the division.
long RecordCount(Handle aux) { return aux ? long(GetHandleSize(aux)) / DCInfo::kSize : 0; }

// Gives an item its own handles, because the source text and runs serve several items and are
// freed by their HandleOwner. Null comes back for a null source or when no handle can be made.
Handle CopyOf(Handle h) {
  if (!h) return nullptr;
  Handle copy = NewHandle(0);
  if (copy) ad::admemory_1026(h, copy);
  return copy;
}

// The edit field of the item's workspace when the item is its current row.
VEdit* FieldShowing(Doc* doc, XMLItem* item) {
  VEdit* f = doc->GetTEControl();
  return f && f->GetVEHandle() && doc->GetCurrentXMLRow() == item ? f : nullptr;
}

// Frees its handle on every way out of a scope, including continue, break and a thrown KorlanErr.
// It must not be copied, or both copies would dispose of the same handle.
struct HandleOwner {
  Handle h = nullptr;
  ~HandleOwner() {
    if (h) DisposeHandle(h);
  }
};

}  // namespace

DynamicContent::DynamicContent() : SlugObject(0, 1, long(kDynamicContentUpdateBoxSlugID)), mProjLinkArray(new BitArray(32)) {
  thisOne = this;
  SetupSwapInfo();
}

// The pending entries are cleared before the members go. As with the registration of other
// singletons here, thisOne is reset only if it still names this object.
DynamicContent::~DynamicContent() {
  ClearMDeletePhInfoVector();
  delete mProjLinkArray;
  delete mPictPaths;
  if (thisOne == this) thisOne = nullptr;
}

BitArray* DynamicContent::GetProjLinkArray() { return thisOne ? thisOne->mProjLinkArray : nullptr; }

// --- the older picture slug ----------------------------------------------------------------

void DynamicContent::GetSwapInfo(char*& name, char*& description, short& swapVersion) {
  // The const_casts only fit the signature; the strings are constants that a caller must neither
  // write to nor free.
  name = const_cast<char*>(DCUBOX_SWAPALGNAME);
  description = const_cast<char*>(DCUBOX_SWAPSTR);
  swapVersion = kDCUBoxSwapVersion;
}

// The stored slugs carry version 2: header and pairs are both swapped, or
// the pairs would stay in the other byte order.
void DynamicContent::SwapOldSlugObjectData(char* data, unsigned long length) { SwapOldBoxSlug(data, length); }

// --- updating linked items ----------------------------------------------------------------

void DynamicContent::ContentUpdate() {
  // The pending id is taken and reset before any check, so a call that returns early does not
  // leave it for the next one.
  const unsigned long pending = (unsigned long)(mContentUpdatePhID);
  mContentUpdatePhID = -1;
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!box || !(ad::adinfo_957(box) & 0xFF) || pending == kNoPlaceholder) return;
  const int32_t collection = CurrentCollection();
  // Only placeholders of the story being edited: their ranges are offsets
  // into it.
  const int32_t chainStart = ad::adgetsettext_852(box, 0);
  auto list = std::make_unique<std::vector<UndoRedoContentData*>>();
  // Ids already visited end the loop, so a chain of placeholders that leads back to itself cannot
  // run forever. The walk goes forward from the pending placeholder, not from the start of the
  // story.
  std::set<unsigned long> seen;
  for (unsigned long id = pending; id != kNoPlaceholder && seen.insert(id).second;) {
    int32_t owner = 0;
    long start = 0, end = 0;
    HandleOwner aux;
    // A placeholder that fails one of these tests is skipped but the walk goes on. Comparing the
    // first box of both chains accepts a placeholder owned by another box of the same story.
    if (PHInterface::BoxOfPlaceholder(id, collection, &owner) == 0 && owner &&
        ad::adgetsettext_852(owner, 0) == chainStart &&
        PHInterface::RangeOfPlaceholder(id, collection, &start, &end) == 0 &&
        PHInterface::AuxDataOfPlaceholder(id, collection, &aux.h) == 0 && aux.h) {
      Content* before = nullptr;
      Content* after = nullptr;
      HandleOwner text, runs;
      bool any = false;
      for (long i = RecordCount(aux.h) - 1; i >= 0; --i) {
        Doc* doc = nullptr;
        XMLItem* item = nullptr;
        long xrefIndex = -1;
        if (!GetXWSandTag(id, aux.h, i, &doc, &item, &xrefIndex) || !ValidLink(item)) continue;
        // The text is read once per placeholder and only when a valid linked item turns up, so
        // placeholders without one cost no read. The first such item also supplies the before and
        // after contents for undo.
        if (!any) {
          before = new Content(item);
          text.h = NewHandle(0);
          runs.h = NewHandle(0);
          bool read = false;
          try {
            // The range is narrowed by one at each end to leave out the placeholder's boundaries:
            // 10 to 20 is read as 11 to 19.
            read = text.h && runs.h && GetBoxContent(kCurrentBox, start + 1, end - 1, text.h, 0, runs.h) == 0;
          } catch (KorlanErr&) {
            // an unreadable range leaves its items as they are
          }
          // A failed read ends the work on this placeholder. Here any is still false, so no undo
          // data is added for it and before has to be freed on the spot.
          if (!read) {
            delete before;
            before = nullptr;
            break;
          }
        }
        // Empty text is stored as null handles rather than as copies of empty ones.
        if (GetHandleSize(text.h) == 0)
          item->SetTag(nullptr, 1, nullptr);
        else
          item->SetTag(CopyOf(text.h), 1, CopyOf(runs.h));
        if (!any) after = new Content(item);
        any = true;
        // An edit field showing this item would otherwise keep the old text. It is reloaded from
        // the item, and its modified mark is cleared because the change did not come from typing.
        if (VEdit* field = FieldShowing(doc, item); field && ValidLink(item)) {
          field->SetTextStyle(item->GetTagContent(), item->GetTagContentRun(), 0);
          field->SetContentModify(0);
        }
        doc->SetAbbreviateContent(item);
        doc->ContentDirty();
      }
      if (any) list->push_back(new UndoRedoContentData(id, before, after));
    }
    // next starts as kNoPlaceholder, so a lookup that sets nothing ends the walk.
    unsigned long next = kNoPlaceholder;
    PHInterface::NextPlaceholder(id, collection, &next);
    id = next;
  }
  // No undo step is made when nothing changed. Otherwise the list is released from its unique_ptr
  // and handed to the undo object.
  if (!list->empty()) {
    auto* data = list.release();
    new CContentUpdateUndo(data);
  }
}

// Breaks the links of the pending entries and lets the content go too; LinkUpdate breaks them with
// undo and leaves the content in place.
void DynamicContent::ContentAndLinkUpdate(uint8_t withUndo) { BreakPendingLinks(true, withUndo != 0); }

void DynamicContent::LinkUpdate() { BreakPendingLinks(false, true); }

// Every pending entry, its records from the last to the first; with undo
// one record over all entries.
void DynamicContent::BreakPendingLinks(bool clearContent, bool withUndo) {
  const bool follow = gPrefs && gPrefs->GetTPDCUpdate();
  // clearContent decides which of the two lists is filled; the other stays empty and is freed on
  // return.
  auto withContent = std::make_unique<std::vector<UndoRedoContentLinkData*>>();
  auto linksOnly = std::make_unique<std::vector<UndoRedoBreakLinkData*>>();
  for (const DeletePhInfo& entry : mDeletePhInfoVector) {
    std::vector<LinkBreak*>* breaks = nullptr;
    UndoRedoContentLinkData* contentData = nullptr;
    UndoRedoBreakLinkData* linkData = nullptr;
    for (long i = RecordCount(entry.auxData) - 1; i >= 0; --i) {
      Doc* doc = nullptr;
      XMLItem* item = nullptr;
      long xrefIndex = -1;
      if (!GetXWSandTag(entry.phId, entry.auxData, i, &doc, &item, &xrefIndex) || !ValidLink(item)) continue;
      // The flags are copied by value before BreakLink runs; LinkBreak needs the old and the new
      // state.
      const XMLItem::FLAGS oldFlags = *item->GetFlags();
      const bool first = !breaks;
      // Undo data is created at the first valid link, so an entry without one adds nothing to the
      // list. The old content has to be captured here, before the break and RemoveTag.
      if (withUndo && first) {
        breaks = new std::vector<LinkBreak*>;
        if (clearContent) {
          contentData = new UndoRedoContentLinkData(item);
          contentData->mOld = new Content(item);
        } else {
          linkData = new UndoRedoBreakLinkData(item);
        }
      }
      doc->BreakLink(item, 0);
      // With undo the content goes only when linked content follows the
      // layout; a break that cannot be undone always clears it.
      if (clearContent && (!withUndo || follow)) {
        item->RemoveTag();
        if (VEdit* field = FieldShowing(doc, item)) field->ClearText();
      }
      if (clearContent) doc->SetAbbreviateContent(item);
      doc->ContentDirty();
      // Without undo, breaks is still null, so the loop must move on before the lines that fill
      // it.
      if (!withUndo) continue;
      // The new content is taken from the first item only, after its link and possibly its tag
      // have gone.
      if (first && contentData) contentData->mNew = new Content(item);
      breaks->push_back(new LinkBreak(item->GetID(), oldFlags, *item->GetFlags(), xrefIndex, doc));
    }
    if (contentData) {
      contentData->SetVectLinks(breaks);
      withContent->push_back(contentData);
    } else if (linkData) {
      linkData->SetVectLinks(breaks);
      linksOnly->push_back(linkData);
    }
  }
  // The entries own the records read above, so they are cleared only after the loop, and on both
  // the undo and the no-undo path.
  ClearMDeletePhInfoVector();
  if (!withUndo) return;
  // Unlike ContentUpdate, this makes the undo object even when the list is empty.
  if (clearContent) {
    auto* data = withContent.release();
    new CContentLinkUpdateUndo(data);
  } else {
    auto* data = linksOnly.release();
    new CLinkUpdateUndo(data);
  }
}

// --- a placeholder paste -----------------------------------------------------------------

void DynamicContent::ReEstablishLinks(const long& box, const unsigned long& oldId, const long& newId,
                                      int32_t collection, uint8_t recordUndo) {
  // The records are read from the new placeholder, but the items are looked up with oldId, which
  // is what they carry until SetPhID runs.
  HandleOwner aux;
  if (PHInterface::AuxDataOfPlaceholder((unsigned long)(newId), collection, &aux.h) != 0 || !aux.h) return;
  const int32_t uid = ad::adbox_226(int32_t(box));
  bool recorded = false;
  for (long i = RecordCount(aux.h) - 1; i >= 0; --i) {
    Doc* doc = nullptr;
    XMLItem* item = nullptr;
    long xrefIndex = -1;
    // The first record that leads to no item ends the whole run, where the update loops only skip
    // it.
    if (!GetXWSandTag(oldId, aux.h, i, &doc, &item, &xrefIndex)) break;
    // Read before it is overwritten, because the undo record needs the previous box id.
    const int32_t previousUid = item->GetReferenceBoxUniqueID();
    item->SetPhID(uint32_t(newId));
    item->SetReferenceBoxUniqueID(uid);
    doc->ContentDirty();
    // At most one undo record is added per call, for the first item relinked, and only while a
    // paste undo with data exists.
    if (recordUndo && !recorded && mPhPasteUndo && mPhPasteUndo->GetData()) {
      recorded = true;
      mPhPasteUndo->GetData()->push_back(
          new UndoRedoLinkInfoData(new LinkInfo{oldId, previousUid}, new LinkInfo{(unsigned long)(newId), uid}));
    }
  }
}

// --- older picture links -------------------------------------------------------------------

bool DynamicContent::SyncPictBox(long box) {
  // A length-byte string: path[0] is the length and the text starts at path + 1.
  unsigned char path[256] = {0};
  GetPictPath(box, path, 2);
  ObjectSlugType where(box, kDynamicContentUpdateBoxSlugID);
  char** slug = nullptr;
  if (!where.HasSlug() || where.GetSlug(&slug) != 0 || !slug) return false;
  HandleOwner data{slug};
  const long size = long(GetHandleSize(slug));
  // Eight bytes of header must be there before the pair count at byte 4 can be read.
  if (size < 8) return false;
  // Swapped in place in the fetched handle, after which be32 reads every field as big-endian.
  SwapOldBoxSlug(*slug, (unsigned long)(size));
  auto be32 = [&](long at) {
    const auto* p = reinterpret_cast<const uint8_t*>(*slug) + at;
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
  };
  // The stored count is limited to what the slug can hold: a size of 40 with a count of 10 gives
  // (40 - 8) / 8 = 4 pairs. A negative count runs no loop and ends in false.
  const long pairs = std::min<long>(be32(4), (size - 8) / 8);
  long updated = 0;
  for (long k = 0; k < pairs; ++k) {
    try {
      // For k = 1 the reference index is at byte 16 and the item id at byte 20.
      const long xrefIndex = be32(8 + 8 * k), itemId = be32(12 + 8 * k);
      // The index is only good within the project's pool. Its Vuuid then finds the matching
      // reference in the global pool, whose data holds the Doc pointer when that reference is
      // valid.
      XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
      XRef* ref = pool ? pool->XRefFromIndex(xrefIndex) : nullptr;
      XRef* open = ref && GlobalXRefPool::thisOne ? GlobalXRefPool::thisOne->XRefFromVuuid(ref->GetVuuid()) : nullptr;
      if (!open) throw KorlanErr(17);
      Doc* doc = open->GetValid() ? reinterpret_cast<Doc*>(intptr_t(open->GetData())) : nullptr;
      XMLItem* item = doc ? doc->XMLItemFromID(itemId) : nullptr;
      if (!item) throw KorlanErr(20);
      Handle content = nullptr;
      // With an empty path content stays null, and the item is given no content.
      if (path[0]) PtrToHand(path + 1, &content, path[0]);
      item->SetTag(content, 2, nullptr);
      doc->SetAbbreviateContent(item);
      if (doc->GetCurrentXMLRow() == item) doc->ShowTagContent(doc->GetCurrentTCRow());
      ++updated;
    } catch (KorlanErr&) {
      // only this pair is skipped
    }
  }
  // True only if every pair was updated: two out of three, or no pairs at all, gives false.
  return pairs > 0 && updated == pairs;
}
