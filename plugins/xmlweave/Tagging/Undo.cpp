// The host undo step bracket, the custom undo callbacks and the data the
// records keep of items.
#include "xmlweave/Undo.h"

#include <algorithm>

#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Undo.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/VEdit.h"

// Opens and closes the host's undo steps and holds what a custom undo record needs to put tags
// back. A CUndo opens its step on construction and EndUndo closes it. A CCustomUndo enters itself
// in Live and goes to the host as the data of a custom step; the static callbacks get it back as
// rec->object, and ClearUndo deletes it. The data classes below own copies of an item's state, and
// name items by ID, so that they outlast the items themselves.
short CUndo::sRegisteredTypes[5] = {0, 0, 0, 0, 0};
bool CUndo::stateCompound = false;

namespace {

constexpr int16_t kUndoNames = 25100;
constexpr int32_t kBreakLinkButton = 14;

// The caller owns the result. Null comes back for a null source and also when NewHandle fails, so
// a null copy means "no data" to the classes below.
Handle CopyOf(Handle source) {
  if (!source) return nullptr;
  Handle h = NewHandle(0);
  if (h) ad::admemory_1026(source, h);
  return h;
}

// Takes both the vector and its elements. The caller's pointer dangles afterwards, so the setters
// below store the new one right after the call.
template <class T>
void DeleteAll(std::vector<T*>* v) {
  if (!v) return;
  for (T* p : *v) delete p;
  delete v;
}

}  // namespace

// --- CUndo ------------------------------------------------------------------------------

CUndo::CUndo(short kindIndex, short stepType, const void* data, long value)
    : mKindIndex(kindIndex), mStepType(stepType), mValue(value), mData(data) {
  // A step type outside these three opens nothing, and EndUndo then returns without closing
  // anything.
  switch (mStepType) {
    case kCustomStep: BeginCustomUndo(); break;
    case kCompoundStep: BeginCompoundUndo(); break;
    case kPlainStep: BeginUndo(); break;
    default: break;
  }
}

// Does not end the step: whoever makes a CUndo must reach EndUndo on each way out, exceptions
// included, as PerformWorkspaceAction does.
CUndo::~CUndo() = default;

// For this kind of step mData must have been a CCustomUndo pointer before it became void, because
// the callbacks cast rec->object straight back to that type.
void CUndo::BeginCustomUndo() {
  mHostStep = ad::adundo_4479(const_cast<void*>(mData), PLUGINID_XML, KindNumber());
}

void CUndo::BeginCompoundUndo() {
  stateCompound = beginCompoundUndo(KindNumber(), 0) == 1;
  mAccepted = stateCompound;
}

void CUndo::BeginUndo() {
  // A negative kind index drops the value: with mValue 7, kind 2 passes 7 to the host and kind -1
  // passes 0.
  mHostStep = ad::adundo_4477(KindNumber(), 0, mKindIndex < 0 ? 0 : int32_t(mValue));
}

// Ends once: a second call finds the step type cleared.
void CUndo::EndUndo() {
  switch (mStepType) {
    case kCustomStep: ad::adundo_4480(mHostStep); break;
    case kPlainStep: ad::adundo_4478(mHostStep); break;
    case kCompoundStep:
      // Only the bracket whose begin the host took closes the step: a
      // nested one joined it.
      if (stateCompound && mAccepted) {
        ad::adundo_4482(0);
        stateCompound = false;
      }
      break;
    default: return;
  }
  mStepType = -1;
}

void CUndo::RegisterUndoNames() {
  // Kind k uses the index pair 2k+1 and 2k+2: kind 0 gets 1 and 2, kind 4 gets 9 and 10. The bound
  // has to match the size of sRegisteredTypes.
  for (int16_t k = 0; k < 5; ++k)
    sRegisteredTypes[k] = ad::adundo_4485(0, CurResFile(), kUndoNames, int16_t(2 * k + 1), int16_t(2 * k + 2));
}

// --- CCustomUndo ------------------------------------------------------------------------

std::vector<CCustomUndo*>& CCustomUndo::Live() {
  // Built on first use. The pointers are not owned: Register adds a record and the destructor
  // takes it off, which leaves just the records still alive.
  static std::vector<CCustomUndo*> records;
  return records;
}

CCustomUndo::~CCustomUndo() {
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Derived constructors call this last, when their data is in place. The record must come from new,
// as ClearUndo deletes it. It joins Live before the host sees it, so that a deletion during the
// step would still find the entry to remove.
void CCustomUndo::Register(short kindIndex) {
  Live().push_back(this);
  CUndo step(kindIndex, CUndo::kCustomStep, this, 0);
  step.EndUndo();
}

uint64_t CCustomUndo::ReadOf(const Doc* workspace) {
  const XMLTree* tree = workspace ? workspace->GetXML() : nullptr;
  if (!tree) return 0;
  // The DTD too: copies of items are bound to it.
  const DTDTree* dtd = workspace->GetDTD();
  // The shift binds before the xor: tree serial 3 and DTD serial 5 give 50331648 ^ 5 = 50331653. A
  // new serial for either one changes the stamp, and records made before no longer match.
  return tree->GetSerial() << 24 ^ (dtd ? dtd->GetSerial() : 0);
}

Doc* CCustomUndo::WorkspaceOfRead(long xrefIndex, uint64_t read) {
  Doc* workspace = DynamicContent::GetXwsFromXref(xrefIndex);
  // A stamp of 0 is refused first, since ReadOf also gives 0 for a workspace without a tree and
  // the two would compare equal.
  return read && ReadOf(workspace) == read ? workspace : nullptr;
}

void CCustomUndo::DropForRevert(Doc* workspace) {
  if (Live().empty()) return;
  // The records went into the histories of the layouts tagged with the
  // workspace; any left over are in the front layout's.
  if (workspace) workspace->ClearUndoHistoryOfProjectsTagged();
  // Records deleted by the clearing have left Live, so this second test sees just the leftovers.
  // For them a plain host step is opened and closed at once, with nothing in it.
  if (!Live().empty()) ad::adundo_4478(ad::adundo_4477(0, 0, 0));
}

int32_t CCustomUndo::CustomUndo(adCustomUndoRec* rec) {
  auto* r = rec ? static_cast<CCustomUndo*>(rec->object) : nullptr;
  return r ? r->ICustomUndo() : 0;
}

int32_t CCustomUndo::CustomRedo(adCustomUndoRec* rec) {
  auto* r = rec ? static_cast<CCustomUndo*>(rec->object) : nullptr;
  return r ? r->ICustomRedo() : 0;
}

int32_t CCustomUndo::ClearUndo(adCustomUndoRec* rec) {
  if (!rec || !rec->object) return 0;
  delete static_cast<CCustomUndo*>(rec->object);
  // With the pointer cleared, a further callback on the same rec finds no record and returns 0
  // instead of reaching the deleted one.
  rec->object = nullptr;
  return 0;
}

// A null item stands for the current one. An item that is not current needs no refresh, because
// the editor does not show it.
void CCustomUndo::Refresh(Doc*& workspace, XMLItem* item) {
  if (!workspace) return;
  XMLItem* current = workspace->GetCurrentXMLRow();
  if (!item) item = current;
  if (!item || item != current) return;
  VEdit* field = workspace->GetTEControl();
  if (!field) return;
  const bool linked = item->IsContentLinked();
  {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (WindowRef w = workspace->GetOSDlgID()) SetPort(GetWindowPort(w));
    if (workspace->GetDlgID()) ad::adfdcore_2084(workspace->GetDlgID());
    // One-byte text, as the editor shows every item: the engine reads kind
    // 2 as two-byte characters, which a picture's file name is not.
    field->SetTextStyle(item->GetTagContent(), item->GetTagContentRun(), 0);
    // The field now shows what the item holds, so neither its text nor its style may count as
    // edited.
    field->SetContentModify(false);
    field->SetStyleModify(false);
    field->EnableControl(true, true);
    // Content that is linked stays locked in the editor; the break link button below gets its
    // state from the same test.
    field->LockControl(linked, true);
    if (workspace->GetDlgID()) ad::adfdcore_2085(0);
    SetPort(port);
  }
  if (!workspace->GetDlgID()) return;
  ad::adfdcore_2084(workspace->GetDlgID());
  ad::adfdcore_2131(kBreakLinkButton, linked ? 4 : 2);
  ad::adfdcore_2085(0);
}

// --- data records -----------------------------------------------------------------------

Content::Content(XMLItem*& item)
    : mContent(item ? CopyOf(item->GetTagContent()) : nullptr), mRuns(item ? CopyOf(item->GetTagContentRun()) : nullptr) {}

Content::~Content() {
  if (mContent) DisposeHandle(mContent);
  if (mRuns) DisposeHandle(mRuns);
}

// Takes ownership of h. Setting the handle already held must not dispose of it, hence the
// comparison.
void Content::SetContentHandle(Handle h) {
  if (mContent && mContent != h) DisposeHandle(mContent);
  mContent = h;
}

void Content::SetRunHandle(Handle h) {
  if (mRuns && mRuns != h) DisposeHandle(mRuns);
  mRuns = h;
}

// Describes an item without a tag: no placeholder, no project reference, no box and no content.
// XmlItemReuseData::UpdateXmlItem builds one to undo a tagging.
TaggingInfo::TaggingInfo() : mPhID(0xFFFFFFFFUL), mReferenceIndex(-1), mReferenceBoxUniqueID(0), mContent(nullptr) {
  ad::admemory_1028(&mFlags, 4);
}

TaggingInfo::TaggingInfo(XMLItem*& item)
    : mPhID(item->GetPhID()), mReferenceIndex(item->GetReferenceIndex()), mFlags(*item->GetFlags()),
      mReferenceBoxUniqueID(item->GetReferenceBoxUniqueID()), mContent(new Content(item)) {}

TaggingInfo::~TaggingInfo() { delete mContent; }

void TaggingInfo::UpdateXmlItem(XMLItem*& item) const {
  item->SetPhID(uint32_t(mPhID));
  item->SetReferenceIndex(int32_t(mReferenceIndex));
  item->SetFlags(mFlags);
  item->SetReferenceBoxUniqueID(int32_t(mReferenceBoxUniqueID));
  item->UpdateContentAndRunHndl(mContent ? mContent->GetContentHandle() : nullptr,
                                mContent ? mContent->GetRunHandle() : nullptr);
}

UndoRedoTaggingData::~UndoRedoTaggingData() {
  delete mOld;
  delete mNew;
}

// The item ID means something only within one read of the workspace, so the stamp is taken here
// and RestoreLink checks it later. Without a workspace the xref index finds it.
LinkBreak::LinkBreak(long itemId, XMLItem::FLAGS oldFlags, XMLItem::FLAGS newFlags, long xrefIndex,
                     const Doc* workspace)
    : mXmlID(itemId), mXref(xrefIndex), mOldFlags(oldFlags), mNewFlags(newFlags),
      mRead(CCustomUndo::ReadOf(workspace ? workspace : DynamicContent::GetXwsFromXref(xrefIndex))) {}

// Must be made while the item still has its link: undo writes back the placeholder and project
// reference noted here.
UndoRedoBreakLinkData::UndoRedoBreakLinkData(XMLItem*& item)
    : mPhID(item->GetPhID()), mProjXref(item->GetReferenceIndex()) {}

UndoRedoBreakLinkData::~UndoRedoBreakLinkData() { DeleteAll(mLinks); }

void UndoRedoBreakLinkData::SetVectLinks(std::vector<LinkBreak*>* links) {
  if (links == mLinks) return;
  DeleteAll(mLinks);
  mLinks = links;
}

UndoRedoContentLinkData::~UndoRedoContentLinkData() {
  delete mOld;
  delete mNew;
}

UndoRedoContentData::~UndoRedoContentData() {
  delete mOld;
  delete mNew;
}

XmlNode::XmlNode(XMLItem* copy, long previousId, long parentId)
    : mItem(copy), mPreviousID(previousId), mParentID(parentId) {}

XmlNode::~XmlNode() {
  delete mItem;
  for (AttributeValue& a : mAttributes)
    if (a.value) DisposeHandle(a.value);
}

// The neighbours are noted by ID, with -1 for none, because their pointers may be dead by the time
// of a restore. The item must still be in the tree when this runs.
XmlNode* XmlNode::GetXmlNodeFromXmlItem(XMLItem*& item) {
  XMLItem* previous = static_cast<XMLItem*>(item->GetPrevious());
  XMLItem* parent = item->GetParentItem();
  // The copy points at no row: the live item's row goes with it.
  auto* copy = new XMLItem(*item);
  copy->SetAuxData(0);
  auto* node = new XmlNode(copy, previous ? previous->GetID() : -1, parent ? parent->GetID() : -1);
  node->KeepAttributes(item);
  return node;
}

void XmlNode::KeepAttributes(const XMLItem* from) {
  XMLAttList* list = from->GetAttList();
  if (!list) return;
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
    XMLAttribute* a = list->GetAt(i);
    // A missing attribute still gets an entry, since MakeItem matches entries to the list by
    // position.
    mAttributes.push_back({a ? CopyOf(a->GetValue()) : nullptr, a ? a->IsGenerated() : uint8_t(0), a ? a->GetID() : 0});
  }
}

// Hands out a new copy each time, so one node can serve repeated undo and redo. Values are copied
// again too, as the node disposes of its own handles.
XMLItem* XmlNode::MakeItem() const {
  auto* item = new XMLItem(*mItem);
  item->SetAuxData(0);
  if (XMLAttList* list = item->GetAttList())
    for (int32_t i = 0; i < list->CountArrayItems() && size_t(i) < mAttributes.size(); ++i) {
      XMLAttribute* a = list->GetAt(i);
      if (!a) continue;
      a->SetID(mAttributes[size_t(i)].id);
      if (mAttributes[size_t(i)].value) a->SetValue(CopyOf(mAttributes[size_t(i)].value), mAttributes[size_t(i)].generated);
    }
  return item;
}

// Works the other way round from TaggingInfo::UpdateXmlItem: the live item's state is copied into
// the stored one. Attributes and position stay as they were.
void XmlNode::UpdateXmlItem(XMLItem*& item) {
  mItem->SetPhID(item->GetPhID());
  mItem->SetReferenceIndex(item->GetReferenceIndex());
  mItem->SetFlags(*item->GetFlags());
  mItem->SetReferenceBoxUniqueID(item->GetReferenceBoxUniqueID());
  mItem->UpdateContentAndRunHndl(item->GetTagContent(), item->GetTagContentRun());
}

XmlItemReuseData::XmlItemReuseData() { ad::admemory_1028(&mOldFlags, 4); }

XmlItemReuseData::~XmlItemReuseData() { delete mTaggingInfo; }

void XmlItemReuseData::SetTaggingInfo(TaggingInfo* info) {
  if (info == mTaggingInfo) return;
  delete mTaggingInfo;
  mTaggingInfo = info;
}

// Undo makes the item untagged again with its old flags, whatever it held before; redo applies the
// stored tagging, or does nothing when there is none.
void XmlItemReuseData::UpdateXmlItem(XMLItem*& item, unsigned char& undo) {
  if (undo) {
    TaggingInfo before;
    before.SetFlags(mOldFlags);
    before.UpdateXmlItem(item);
  } else if (mTaggingInfo) {
    mTaggingInfo->UpdateXmlItem(item);
  }
}

WorkspaceActionUndoData::~WorkspaceActionUndoData() {
  DeleteAll(mReused);
  DeleteAll(mNewNodes);
  DeleteAll(mOldNodes);
}

void WorkspaceActionUndoData::SetReusedItems(std::vector<XmlItemReuseData*>* v) {
  if (v != mReused) DeleteAll(mReused);
  mReused = v;
}

void WorkspaceActionUndoData::SetNewNodes(std::vector<XmlNode*>* v) {
  if (v != mNewNodes) DeleteAll(mNewNodes);
  mNewNodes = v;
}

void WorkspaceActionUndoData::SetOldNodes(std::vector<XmlNode*>* v) {
  if (v != mOldNodes) DeleteAll(mOldNodes);
  mOldNodes = v;
}

// Lists a parent before its descendants: A with children B and C, and D under B, gives A, B, D, C.
// InsertTree depends on this order. A previousId of -1 keeps the sibling found in the tree.
void WorkspaceActionUndoData::CopyTree(XMLItem* item, std::vector<XmlNode*>* const& nodes, long previousId) {
  if (!item || !nodes) return;
  XmlNode* node = XmlNode::GetXmlNodeFromXmlItem(item);
  if (previousId != -1) node->SetPreviousID(previousId);
  nodes->push_back(node);
  CopySubTree(item->GetChildItem(), nodes);
}

void WorkspaceActionUndoData::CopySubTree(XMLItem* first, std::vector<XmlNode*>* nodes) {
  for (XMLItem* c = first; c; c = c->GetNext()) {
    nodes->push_back(XmlNode::GetXmlNodeFromXmlItem(c));
    CopySubTree(c->GetChildItem(), nodes);
  }
}
