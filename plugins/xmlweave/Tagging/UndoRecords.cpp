// The custom undo records of tagging, link and content changes. A restore
// skips whatever has gone meanwhile (a closed workspace, one read anew, a
// deleted item, a placeholder no longer in the project) and reports nothing.
#include "glue/HostFunctions.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Undo.h"

namespace {

// Puts items' tags, links and content back when the host undoes or redoes a step. Each record but
// the paste one takes over its caller's data, sets the caller's pointer to null and registers
// itself last. Tagging and link records find their items by ID and refuse a workspace whose read
// stamp has changed, while content and paste records search the placeholder's link entries in the
// current project. Where an item's content may have changed, Refresh follows once the item is up
// to date.
template <class T>
void DeleteAll(std::vector<T*>* v) {
  if (!v) return;
  for (T* p : *v) delete p;
  delete v;
}

void SetContent(XMLItem* item, const Content* c) {
  item->UpdateContentAndRunHndl(c ? c->GetContentHandle() : nullptr, c ? c->GetRunHandle() : nullptr);
}

// The records of the placeholder's links in the current project: a handle
// of 10-byte entries, the caller's (null when there is none).
Handle Occurrences(unsigned long placeholderId) {
  int32_t project = -1;
  ad::adproject_4722(&project);
  const int32_t collection = PHInterface::ProjectCollection(project);
  Handle aux = nullptr;
  // A handle may come back even with an error code; it is disposed of here, so the caller sees
  // either a usable list or null.
  if (PHInterface::AuxDataOfPlaceholder(placeholderId, collection, &aux) != 0) {
    if (aux) DisposeHandle(aux);
    return nullptr;
  }
  return aux;
}

// Counts whole entries and ignores a remainder: 35 bytes hold 3. A null handle counts as 0.
long EntryCount(Handle aux) { return aux ? long(GetHandleSize(aux)) / DCInfo::kSize : 0; }

// One broken or remade link put back: the item's placeholder, project
// reference and flags as before (undo) or after (redo) the step. Null, and
// nothing changed, when its workspace or item has gone.
XMLItem* RestoreLink(const LinkBreak* b, unsigned long placeholderId, long project, bool undo, Doc** workspace) {
  *workspace = b ? CCustomUndo::WorkspaceOfRead(b->mXref, b->mRead) : nullptr;
  XMLItem* item = *workspace ? (*workspace)->XMLItemFromID(b->mXmlID) : nullptr;
  if (!item) return nullptr;
  item->SetPhID(uint32_t(placeholderId));
  item->SetReferenceIndex(int32_t(project));
  item->SetFlags(undo ? b->mOldFlags : b->mNewFlags);
  return item;
}

}  // namespace

CCreateUndo::CCreateUndo(UndoRedoTaggingData*& data, const Doc* workspace) : mData(data) {
  data = nullptr;
  // The stamp has to be taken now, while the item ID is known to belong to this read. Without data
  // no stamp is needed, as the restore returns at once.
  if (mData) mRead = ReadOf(workspace ? workspace : DynamicContent::GetXwsFromXref(mData->GetXref()));
  Register(0);
}

CCreateUndo::~CCreateUndo() { delete mData; }

int CCreateUndo::RestoreXmlWorkspaceNode(bool undo) {
  if (!mData) return 0;
  const TaggingInfo* info = undo ? mData->GetOld() : mData->GetNew();
  // The id names an item of the read the record was made in, no other.
  Doc* workspace = info ? WorkspaceOfRead(mData->GetXref(), mRead) : nullptr;
  XMLItem* item = workspace ? workspace->XMLItemFromID(mData->GetXmlID()) : nullptr;
  // Catches a null info as well: it leaves workspace and item null, so the call below is not
  // reached without one.
  if (!item) return 0;
  info->UpdateXmlItem(item);
  workspace->ContentDirty();
  workspace->SetAbbreviateContent(item);
  Refresh(workspace, item);
  return 0;
}

CLinkUpdateUndo::CLinkUpdateUndo(std::vector<UndoRedoBreakLinkData*>*& data) : mData(data) {
  data = nullptr;
  Register(0);
}

CLinkUpdateUndo::~CLinkUpdateUndo() { DeleteAll(mData); }

int CLinkUpdateUndo::RestoreXmlWorkspaceLink(bool undo) {
  if (!mData) return 0;
  for (UndoRedoBreakLinkData* d : *mData) {
    if (!d || !d->GetVectLinks()) continue;
    // Undo gives all links of this entry the same placeholder and project; redo writes the values
    // for "no placeholder" and "no project", which breaks them again.
    const unsigned long ph = undo ? d->mPhID : 0xFFFFFFFFUL;
    const long project = undo ? d->mProjXref : -1;
    for (LinkBreak* b : *d->GetVectLinks()) {
      Doc* workspace = nullptr;
      XMLItem* item = RestoreLink(b, ph, project, undo, &workspace);
      // One lost item does not stop the others from being restored.
      if (!item) continue;
      workspace->ContentDirty();
      Refresh(workspace, item);
    }
  }
  return 0;
}

CContentLinkUpdateUndo::CContentLinkUpdateUndo(std::vector<UndoRedoContentLinkData*>*& data) : mData(data) {
  data = nullptr;
  Register(0);
}

CContentLinkUpdateUndo::~CContentLinkUpdateUndo() { DeleteAll(mData); }

int CContentLinkUpdateUndo::RestoreXmlWorkspaceContentLink(bool undo) {
  if (!mData) return 0;
  for (UndoRedoContentLinkData* d : *mData) {
    if (!d || !d->GetVectLinks()) continue;
    const unsigned long ph = undo ? d->mPhID : 0xFFFFFFFFUL;
    const long project = undo ? d->mProjXref : -1;
    // One content, old or new, serves each link of the entry. A null one is passed on by
    // SetContent as two null handles.
    const Content* content = undo ? d->mOld : d->mNew;
    for (LinkBreak* b : *d->GetVectLinks()) {
      Doc* workspace = nullptr;
      XMLItem* item = RestoreLink(b, ph, project, undo, &workspace);
      if (!item) continue;
      SetContent(item, content);
      workspace->SetAbbreviateContent(item);
      workspace->ContentDirty();
      Refresh(workspace, item);
    }
  }
  return 0;
}

CContentUpdateUndo::CContentUpdateUndo(std::vector<UndoRedoContentData*>*& data) : mData(data) {
  data = nullptr;
  Register(0);
}

CContentUpdateUndo::~CContentUpdateUndo() { DeleteAll(mData); }

int CContentUpdateUndo::RestoreXmlWorkspaceContent(bool undo) {
  if (!mData) return 0;
  for (UndoRedoContentData* d : *mData) {
    if (!d) continue;
    const Content* content = undo ? d->mOld : d->mNew;
    // No item IDs are kept here: the items are those the placeholder is linked to at the time of
    // the undo, so a link made since then gets the content too.
    Handle occurrences = Occurrences(d->mPhID);
    if (!occurrences) continue;
    for (long k = EntryCount(occurrences) - 1; k >= 0; --k) {
      Doc* workspace = nullptr;
      XMLItem* item = nullptr;
      if (!DynamicContent::GetXWSandTag(d->mPhID, occurrences, k, &workspace, &item, nullptr)) continue;
      SetContent(item, content);
      workspace->ContentDirty();
      workspace->SetAbbreviateContent(item);
      Refresh(workspace, item);
    }
    // Occurrences gave the handle to this function, so it is released once per entry, after its
    // last use.
    DisposeHandle(occurrences);
  }
  return 0;
}

// Registered while still empty, unlike the other records, so the vector must exist from the start.
// With no entries a restore does nothing.
CPhPasteUndo::CPhPasteUndo() : mData(new std::vector<UndoRedoLinkInfoData*>) { Register(0); }

CPhPasteUndo::~CPhPasteUndo() { DeleteAll(mData); }

int CPhPasteUndo::RestoreXmlWorkspace(bool undo) {
  for (UndoRedoLinkInfoData* d : *mData) {
    if (!d) continue;
    // The source is the state to return to, the target the one to leave. If placeholder 10 became
    // 20, undo reads the entries of 10, asks for tags of 20 and gives them 10 and its box ID; redo
    // swaps the two.
    const LinkInfo* source = undo ? d->mOld : d->mNew;
    const LinkInfo* target = undo ? d->mNew : d->mOld;
    if (!source || !target) continue;
    Handle occurrences = Occurrences(source->mPhID);
    if (!occurrences) continue;
    for (long k = EntryCount(occurrences) - 1; k >= 0; --k) {
      Doc* workspace = nullptr;
      XMLItem* item = nullptr;
      if (!DynamicContent::GetXWSandTag(target->mPhID, occurrences, k, &workspace, &item, nullptr)) continue;
      item->SetPhID(uint32_t(source->mPhID));
      item->SetReferenceBoxUniqueID(int32_t(source->mBoxUniqueID));
      // Content is untouched here, so neither the abbreviated text nor the editor needs a refresh.
      workspace->ContentDirty();
    }
    DisposeHandle(occurrences);
  }
  return 0;
}
