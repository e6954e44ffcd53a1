// The undo records of content links as far as the links need them: each
// record enters the host's undo list when made; restoring is the undo
// layer's.
#include <memory>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/SyncXMLWorkspaceContent.h"
#include "xmlweave/UndoRecords.h"

namespace {

// Without the clear callback the records stay here until the plug-in goes.
std::vector<std::unique_ptr<CCustomUndo>>& Kept() {
  static std::vector<std::unique_ptr<CCustomUndo>> kept;
  return kept;
}

template <class T>
void DeleteAll(std::vector<T*>* v) {
  if (!v) return;
  for (T* p : *v) delete p;
  delete v;
}

}  // namespace

CUndo::CUndo(short kind, short type, const void* data, long value) : mKind(kind), mType(type), mValue(value), mData(data) {
  switch (mType) {
    case 1: mValue = ad::adundo_4479(const_cast<void*>(mData), MYADID, 0); break;
    case 2: stateCompound = beginCompoundUndo(0, 0) == 1; break;
    case 0: mValue = ad::adundo_4477(0, 0, 0); break;
    default: break;
  }
}

void CUndo::EndUndo() {
  switch (mType) {
    case 1: ad::adundo_4480(int32_t(mValue)); break;
    case 0: ad::adundo_4478(int32_t(mValue)); break;
    case 2:
      if (stateCompound) ad::adundo_4482(0);
      stateCompound = false;
      break;
    default: break;
  }
}

Content::Content(XMLItem*& item) {
  if (Handle c = item->GetTagContent()) {
    mContent = NewHandle(0);
    ad::admemory_1026(c, mContent);
  }
  if (Handle r = item->GetTagContentRun()) {
    mRuns = NewHandle(0);
    ad::admemory_1026(r, mRuns);
  }
}

Content::~Content() {
  if (mContent) DisposeHandle(mContent);
  if (mRuns) DisposeHandle(mRuns);
}

void UndoRedoBreakLinkData::SetVectLinks(std::vector<LinkBreak*>* links) {
  DeleteAll(mLinks);
  mLinks = links;
}

void CCustomUndo::Register() {
  Kept().emplace_back(this);
  CUndo step(0, 1, this, 0);
  step.EndUndo();
}

CLinkUpdateUndo::CLinkUpdateUndo(std::vector<UndoRedoBreakLinkData*>*& data) : mData(data) {
  data = nullptr;
  Register();
}
CLinkUpdateUndo::~CLinkUpdateUndo() { DeleteAll(mData); }

CContentUpdateUndo::CContentUpdateUndo(std::vector<UndoRedoContentData*>*& data) : mData(data) {
  data = nullptr;
  Register();
}
CContentUpdateUndo::~CContentUpdateUndo() { DeleteAll(mData); }

CContentLinkUpdateUndo::CContentLinkUpdateUndo(std::vector<UndoRedoContentLinkData*>*& data) : mData(data) {
  data = nullptr;
  Register();
}
CContentLinkUpdateUndo::~CContentLinkUpdateUndo() { DeleteAll(mData); }

CPhPasteUndo::CPhPasteUndo() : mData(new std::vector<UndoRedoLinkInfoData*>) { Register(); }
CPhPasteUndo::~CPhPasteUndo() { DeleteAll(mData); }

// The run itself is the synchronisation's.
SyncXMLWorkspaceContent::SyncXMLWorkspaceContent(uint8_t updateWithoutAsking) : mAnswer(updateWithoutAsking ? 1 : 0) {}
SyncXMLWorkspaceContent::~SyncXMLWorkspaceContent() = default;
bool SyncXMLWorkspaceContent::SyncContent(Doc*) { return mAnswer < 0; }
