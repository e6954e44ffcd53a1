// The tree, item, attribute, content-link, cross-reference, UUID and
// context-menu objects handed to other plug-ins.
#include "xmlweave/ClientXmlItems.h"

#include <cstring>
#include <memory>
#include <new>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int32_t kCurrent = -65536;  // the current box, or the selection's end
constexpr int32_t kWholeBox = -65535;  // a picture link has no text range
// Bytes per link in a placeholder's link handle: a handle of 30 bytes holds three links.
constexpr int32_t kLinkEntrySize = 10;

// An item id is the XMLItem pointer itself under another type. It owns nothing and is usable only
// while the item exists.
XMLItem* ItemOf(korlanAD::XmlItemId* id) { return reinterpret_cast<XMLItem*>(id); }
korlanAD::XmlItemId* IdOf(TreeNodeBase* node) {
  // The static_cast comes first so that the id holds the XMLItem address ItemOf expects. A null
  // node stays null, which is how a missing relative is reported.
  return reinterpret_cast<korlanAD::XmlItemId*>(static_cast<XMLItem*>(node));
}

// A U16String as a length-byte string in the default 8-bit encoding.
void CopyAsPString(const U16String& s, unsigned char* out) {
  // Converts a copy, so the caller's string keeps its encoding.
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  unsigned char p[256];
  // Text still in UTF-16 after the conversion gives an empty string. Otherwise the length is
  // capped to fit one byte: 300 bytes are cut to 255.
  const int32_t n = c.GetEncoding() == U16String::kUTF16 ? 0 : c.BytesLen() < 255 ? c.BytesLen() : 255;
  p[0] = uint8_t(n);
  if (n > 0) std::memcpy(p + 1, c.GetStrStart(), size_t(n));
  // The destination needs room for the length byte and up to 255 characters.
  ad::adnumstr_1093(out, p);
}

// Only the low byte of the host's answer counts; higher bits are masked off.
bool IsTextBox(int32_t box) { return (ad::adinfo_957(box) & 0xFF) != 0; }

// The front workspace, whose window reflects item changes made through the
// interface.
Doc* CurrentDoc() { return DocList::thisOne ? DocList::thisOne->GetCurrentDoc() : nullptr; }

// Climbs from the item through its parents until it meets the document's root. The root itself
// counts as inside; a null item, or a document without a tree, gives false.
bool InTree(const Doc* doc, const XMLItem* item) {
  const XMLItem* root = doc && doc->GetXML() ? doc->GetXML()->GetXMLRoot() : nullptr;
  for (const XMLItem* p = item; p && root; p = p->GetParentItem())
    if (p == root) return true;
  return false;
}

// The workspace whose tree holds the item: a change made through the
// interface marks that one changed and redraws its window, whichever is in
// front.
Doc* OwnerDoc(const XMLItem* item) {
  Doc* front = CurrentDoc();
  // The front workspace is tried first, which avoids searching the others in the common case. A
  // null item also leaves here, with null.
  if (!item || InTree(front, item)) return front && item ? front : nullptr;
  if (DocList::thisOne)
    for (Doc* d : DocList::thisOne->GetDocList())
      if (InTree(d, item)) return d;
  // An item in no open workspace has no owner. Callers then change the item but have no window to
  // update.
  return nullptr;
}

}  // namespace

// The entry owns both wrappers. ClientDynamicContent hands them out as plain pointers, so clients
// must not dispose of them.
DynamicContentInfo::~DynamicContentInfo() {
  delete mWorkspace;
  delete mItem;
}

// ---- tree ---------------------------------------------------------------

korlanAD::XmlTree* ClientXmlTree::Duplicate() { return new (std::nothrow) ClientXmlTree(mTree); }

// Null means there is no tree, no root or no memory; the nothrow form keeps an allocation failure
// from becoming an exception.
korlanAD::XmlItem* ClientXmlTree::CreateRootItem() {
  XMLItem* root = mTree ? static_cast<XMLItem*>(mTree->GetRootItem()) : nullptr;
  return root ? new (std::nothrow) ClientXmlItem(root) : nullptr;
}

// A null id still yields an object. Its methods test for the missing item and answer with neutral
// values.
korlanAD::XmlItem* ClientXmlTree::CreateXmlItem(korlanAD::XmlItemId* id) const {
  return new (std::nothrow) ClientXmlItem(ItemOf(id));
}

// These id methods let a client walk the tree without creating objects it would have to dispose
// of. Null in gives null out, so a walk can run until it gets null.
korlanAD::XmlItemId* ClientXmlTree::GetRootItemId() const { return mTree ? IdOf(mTree->GetRootItem()) : nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetChild(korlanAD::XmlItemId* id) const {
  return id ? IdOf(ItemOf(id)->GetChild()) : nullptr;
}
korlanAD::XmlItemId* ClientXmlTree::GetLastChild(korlanAD::XmlItemId* id) const {
  return id ? IdOf(ItemOf(id)->GetLastChild()) : nullptr;
}
korlanAD::XmlItemId* ClientXmlTree::GetParent(korlanAD::XmlItemId* id) const {
  return id ? IdOf(ItemOf(id)->GetParent()) : nullptr;
}
korlanAD::XmlItemId* ClientXmlTree::GetNextSibl(korlanAD::XmlItemId* id) const {
  return id ? IdOf(ItemOf(id)->GetNext()) : nullptr;
}
korlanAD::XmlItemId* ClientXmlTree::GetPrevSibl(korlanAD::XmlItemId* id) const {
  return id ? IdOf(ItemOf(id)->GetPrevious()) : nullptr;
}

// ---- items --------------------------------------------------------------

korlanAD::XmlItem* ClientXmlItem::Duplicate() { return new (std::nothrow) ClientXmlItem(mItem); }

// Returns a new wrapper around the existing child, not a copy of the child, so changes made
// through it reach the tree.
korlanAD::XmlItem* ClientXmlItem::CreateChild() {
  XMLItem* c = mItem ? mItem->GetChildItem() : nullptr;
  return c ? new (std::nothrow) ClientXmlItem(c) : nullptr;
}

korlanAD::XmlItem* ClientXmlItem::CreateParent() {
  XMLItem* p = mItem ? mItem->GetParentItem() : nullptr;
  return p ? new (std::nothrow) ClientXmlItem(p) : nullptr;
}

korlanAD::XmlItem* ClientXmlItem::CreateNextSibl() {
  XMLItem* n = mItem ? mItem->GetNext() : nullptr;
  return n ? new (std::nothrow) ClientXmlItem(n) : nullptr;
}

// The length-prefixed form: the item keeps the length unit just before the
// characters.
const uint16_t* ClientXmlItem::GetName() const {
  const uint16_t* chars = mItem ? mItem->GetTagString() : nullptr;
  // Steps back one 16-bit unit. For the name "para" the result points at the unit holding 4,
  // followed by the four characters.
  return chars ? chars - 1 : nullptr;
}
// Without an item the type is -1, while the yes/no questions below answer 0.
int16_t ClientXmlItem::GetItemType() const { return mItem ? mItem->GetItemType() : int16_t(-1); }
unsigned char ClientXmlItem::IsMixedContent() const { return mItem && mItem->IsMixedContent(); }
unsigned char ClientXmlItem::IsANY() const { return mItem && mItem->IsANY(); }
unsigned char ClientXmlItem::IsEMPTY() const { return mItem && mItem->IsEMPTY(); }
unsigned char ClientXmlItem::IsPCDATA() const { return mItem && mItem->IsPCDATA(); }
unsigned char ClientXmlItem::IsCDATA() const { return mItem && mItem->IsCDATA(); }
unsigned char ClientXmlItem::IsPI() const { return mItem && mItem->IsPI(); }
unsigned char ClientXmlItem::IsCOMMENT() const { return mItem && mItem->IsCOMMENT(); }
unsigned char ClientXmlItem::CanHaveContent() const { return mItem && mItem->CanHaveContent(); }
unsigned char ClientXmlItem::HasContent() const { return mItem && mItem->HasContent(); }
int16_t ClientXmlItem::GetContentType() const { return mItem ? mItem->GetTagContentType() : 0; }
char** ClientXmlItem::GetContent() const { return mItem ? mItem->GetTagContent() : nullptr; }
int32_t ClientXmlItem::GetContentSize() const { return mItem ? int32_t(mItem->GetTagContentSize()) : 0; }

// The item is changed first, and then its owning workspace refreshes the abbreviated content and
// is marked changed. The refresh has to follow SetTag, or it would work from the old content.
void ClientXmlItem::SetContent(char** text, int16_t contentType, char** runs) const {
  if (!mItem) return;
  // The content type is narrowed to eight bits, so values above 255 lose their upper part.
  mItem->SetTag(text, uint8_t(contentType), runs);
  if (Doc* d = OwnerDoc(mItem)) {
    d->SetAbbreviateContent(mItem);
    // Clears the modified flag of the editing control, if the workspace has one, since the content
    // just set did not come from typing there.
    if (VEdit* te = d->GetTEControl()) te->SetContentModify(false);
    d->ContentDirty();
  }
}

// Links the item to the current text range by way of the front workspace, unlike SetContent, which
// looks for the workspace that owns the item. Answers 0 when there is no front workspace or no
// item.
unsigned char ClientXmlItem::SetContentFromCurText(unsigned char wholeBox) const {
  Doc* d = CurrentDoc();
  return d && mItem ? d->TagCurrentTextRange(mItem, wholeBox) : 0;
}

void ClientXmlItem::RemoveContent() const {
  if (!mItem) return;
  // Removed before the abbreviation is refreshed, so that the window shows the item without its
  // content.
  mItem->RemoveTag();
  if (Doc* d = OwnerDoc(mItem)) {
    d->SetAbbreviateContent(mItem);
    d->ContentDirty();
  }
}

// Needs three things: an attribute list, a DTD entry for the item and at least one attribute in
// the list. GetFirst() also moves the list's own position, so this must not be called in the
// middle of a GetNext() walk.
unsigned char ClientXmlItem::HasAttributes() const {
  XMLAttList* list = mItem ? mItem->GetAttList() : nullptr;
  return list && mItem->HasDTDItem() && list->GetFirst();
}

korlanAD::XmlItemAttributeList* ClientXmlItem::CreateAttributeList() {
  // An item without attributes gets a list object with a count of 0 rather than null; null means
  // that memory ran out.
  return new (std::nothrow) ClientXmlItemAttributeList(mItem ? mItem->GetAttList() : nullptr);
}

unsigned char ClientXmlItem::operator==(const korlanAD::XmlItem& other) const {
  // Compares the wrapped items, not the wrappers: two objects made separately for one item are
  // equal, and so are two that wrap none. The cast requires the other object to be a
  // ClientXmlItem.
  return static_cast<const ClientXmlItem&>(other).mItem == mItem;
}

unsigned char ClientXmlItem::operator!=(const korlanAD::XmlItem& other) const { return !(*this == other); }

// ---- attributes ---------------------------------------------------------

ClientXmlItemAttributeList::ClientXmlItemAttributeList(XMLAttList* list) : mList(list) {
  // Counts once, at construction. Attributes added later are outside the range this object
  // accepts, and a client needs a new list to see them.
  if (mList)
    for (XMLAttribute* a = mList->GetFirst(); a; a = mList->GetNext()) ++mCount;
}

int32_t ClientXmlItemAttributeList::GetXmlItemAttributeCount() const { return mCount; }

korlanAD::XmlItemAttribute* ClientXmlItemAttributeList::CreateXmlItemAttributeAt(int32_t index) {
  if (!mList || index < 0 || index >= mCount) return nullptr;
  XMLAttribute* a = mList->GetFirst();
  // The list is walked from its start on each call: index 2 takes GetFirst() and then two
  // GetNext() calls. The test of a ends the walk early if the list has become shorter than the
  // stored count.
  for (int32_t i = 0; a && i < index; ++i) a = mList->GetNext();
  return a ? new (std::nothrow) ClientXmlItemAttribute(a) : nullptr;
}

// Writes an empty string when there is no attribute or no name. The buffer must not be null and
// needs room for 256 bytes.
void ClientXmlItemAttribute::GetName(unsigned char* name) const {
  if (const U16String* n = mAttribute ? mAttribute->GetName() : nullptr)
    CopyAsPString(*n, name);
  else
    name[0] = 0;
}

int16_t ClientXmlItemAttribute::GetType() const { return mAttribute ? int16_t(mAttribute->GetType()) : int16_t(0); }
int16_t ClientXmlItemAttribute::GetDefValType() const {
  return mAttribute ? int16_t(mAttribute->GetDefValType()) : int16_t(0);
}
// A client may write into the handle: a shared default becomes the attribute's own first.
char** ClientXmlItemAttribute::GetValue() const { return mAttribute ? mAttribute->GetValueToEdit() : nullptr; }

// ---- content links ------------------------------------------------------

ClientDynamicContent::ClientDynamicContent() : mList(new ArrayOfPtrsTo<DynamicContentInfo>(1)) {}

ClientDynamicContent::~ClientDynamicContent() { delete mList; }

// Each output pointer may be null if the caller does not want that value. The workspace and item
// remain the property of the entry, and nothing is written when there is no entry.
unsigned char ClientDynamicContent::GetDynamicContentInfoAt(int32_t index, korlanAD::XmlWorkspace** workspace,
                                                            korlanAD::XmlItem** item, int32_t* start,
                                                            int32_t* end) const {
  DynamicContentInfo* info = mList->GetAt(index);
  if (!info) return 0;
  if (workspace) *workspace = info->mWorkspace;
  if (item) *item = info->mItem;
  if (start) *start = info->mStart;
  if (end) *end = info->mEnd;
  return 1;
}

// Appends one entry for each link of a placeholder that resolves to a workspace and an item. The
// result is the number of links examined, so it can be greater than the number of entries
// appended. In single mode it is 1 even if nothing resolved.
int32_t ClientDynamicContent::AddDynamicContentInfo(const PHInterface::PHPosInfoRec& position, int32_t collection,
                                                    unsigned char single) {
  Handle links = nullptr;
  PHInterface::AuxDataOfPlaceholder(position.id, collection, &links);
  // Without single, a 30-byte handle gives 30 / 10 = 3 links and a missing handle gives 0.
  const int32_t n = single ? 1 : links ? int32_t(GetHandleSize(links) / kLinkEntrySize) : 0;
  for (int32_t i = 0; i < n; ++i) {
    Doc* doc = nullptr;
    XMLItem* item = nullptr;
    long extra = 0;
    // Without a link handle there is nothing to resolve (and nothing to report).
    if (!links || !::DynamicContent::GetXWSandTag(position.id, links, i, &doc, &item, &extra)) continue;
    // Each object stays in a unique_ptr until the next owner exists, so an exception at any of
    // these allocations frees what was already made.
    auto ws = std::make_unique<ClientXmlWorkspace>(doc);
    auto it = std::make_unique<ClientXmlItem>(item);
    auto info = std::make_unique<DynamicContentInfo>(ws.get(), it.get(), int32_t(position.start), int32_t(position.end));
    // Released only now, after the entry has taken over both pointers. Releasing earlier would
    // leak them if creating the entry threw.
    ws.release();
    it.release();
    // The entry is added before it is released, so a failure to grow the list still frees it
    // together with its two wrappers.
    mList->AddArrayItem(info.get());
    info.release();
  }
  if (links) DisposeHandle(links);
  return n;
}

// Collects the links of a text range or of a whole picture box into this object's list and returns
// how many links were examined. Calls add to the list and do not clear it. A box of another kind
// gives 0.
int32_t ClientDynamicContent::GetDynamicContentCount(int32_t start, int32_t end, int32_t box) {
  if (box == kCurrent) ad::adbox_217(&box);
  if (IsTextBox(box)) {
    Handle text = nullptr;
    int32_t selStart = 0, selEnd = 0, length = 0;
    ad::adgetsettext_849(box, &text, &selStart, &selEnd, &length);
    // Each end is replaced separately, so a client can pass a fixed start and still ask for the
    // end of the selection.
    if (start == kCurrent) start = selStart;
    if (end == kCurrent) end = selEnd;
    PHInterface::PosVector* found = nullptr;
    PHInterface::FindPHInRunAndGetPHPosInfo(text, start, end, &found);
    if (!found) return 0;
    int32_t collection = 0;
    PHInterface::GetStoryPHCollection(text, &collection);
    // Nothing may unwind into the calling plug-in: a failure ends the
    // collection, and the answers appended so far stay and are counted.
    int32_t sum = 0;
    try {
      for (const PHInterface::PHPosInfoRec& r : *found) sum += AddDynamicContentInfo(r, collection, 0);
    } catch (...) {
    }
    // The vector was handed over by the search and is freed here, after the handler, on the normal
    // and the failing path alike.
    delete found;
    return sum;
  }
  if (ad::adinfo_961(box, 0)) {
    uint8_t any = 0;
    int32_t count = 0;
    Ptr ids = nullptr;
    PHInterface::FindPHContained(PLUGINID_XML, long(box), &any, &count, &ids, kScopeBox);
    int32_t sum = 0;
    if (count && ids) {
      const int32_t collection = PHInterface::BoxCollection(ad::adadbox_4501(box));
      // A picture link belongs to the box as a whole: the first id in the list is used, and both
      // range ends carry the marker instead of offsets.
      PHInterface::PHPosInfoRec r{reinterpret_cast<uint32_t*>(ids)[0], kWholeBox, kWholeBox};
      try {
        sum = AddDynamicContentInfo(r, collection, 0);
      } catch (...) {
        sum = 0;
      }
    }
    // Freed whenever it was allocated, even if the count was 0.
    if (ids) DisposePtr(ids);
    return sum;
  }
  return 0;
}

// Finds the placeholder at one text position and returns its first link. A successful call also
// appends an entry to the list, and that entry owns the returned workspace and item.
unsigned char ClientDynamicContent::GetDynamicContentInfoAtOffset(int32_t offset, int32_t box,
                                                                  korlanAD::XmlWorkspace** workspace,
                                                                  korlanAD::XmlItem** item, int32_t* start,
                                                                  int32_t* end) {
  if (box == kCurrent) ad::adbox_217(&box);
  if (!IsTextBox(box)) return 0;
  Handle text = nullptr;
  int32_t selStart = 0, selEnd = 0, length = 0;
  ad::adgetsettext_849(box, &text, &selStart, &selEnd, &length);
  if (offset == kCurrent) offset = selStart;
  uint8_t found = 0;
  unsigned long id = 0xFFFFFFFFUL;
  // Three separate signs of no placeholder: an error result, a cleared found flag, or an id still
  // at its starting value.
  if (PHInterface::PlaceholderAt(text, offset, &found, &id) != 0 || !found || uint32_t(id) == 0xFFFFFFFFu) return 0;
  PHInterface::PHPosInfoRec r{id, kWholeBox, kWholeBox};
  int32_t collection = 0;
  PHInterface::GetStoryPHCollection(text, &collection);
  // Replaces the two markers with the real text range, which a lookup by offset does not supply.
  PHInterface::RangeOfPlaceholder(id, collection, &r.start, &r.end);
  const int32_t before = mList->CountArrayItems();
  AddDynamicContentInfo(r, collection, 1);
  // The return value of AddDynamicContentInfo is no help here because single mode gives 1 even for
  // an unresolved link. A list that grew from 4 to 5 entries has the new one at index 4, the old
  // count.
  if (mList->CountArrayItems() == before) return 0;
  DynamicContentInfo* info = mList->GetAt(before);
  if (workspace) *workspace = info->mWorkspace;
  if (item) *item = info->mItem;
  if (start) *start = info->mStart;
  if (end) *end = info->mEnd;
  return 1;
}

// ---- cross-references ---------------------------------------------------

ClientXRef::ClientXRef(int32_t projectId) : mProjectId(int16_t(projectId)), mSourceType(0) {}

// Keeps the pointer without copying the workspace, which must outlive the calls made on this
// reference.
ClientXRef::ClientXRef(korlanAD::XmlWorkspace* workspace) : mWorkspace(workspace), mSourceType(1) {}

// Looks the pool up afresh on each call, since a workspace or project can close between calls. A
// workspace takes precedence over a project id, and a project id of -1 means none.
bool ClientXRef::GetXRefPool() {
  mPool = nullptr;
  if (mWorkspace) {
    if (Doc* d = static_cast<ClientXmlWorkspace*>(mWorkspace)->GetDoc()) mPool = d->GetXRefPool();
  } else if (mProjectId != -1) {
    // Starts at -1 so that a project the host cannot resolve is recognised below and leaves the
    // pool null.
    int32_t layout = -1;
    ad::adproject_4729(mProjectId, &layout);
    if (layout != -1) mPool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(mProjectId);
  }
  return mPool != nullptr;
}

// This call looks the pool up unconditionally, whereas VerifyIndex and the two source methods
// refresh a pool already held. A client therefore asks for the count before it uses an index.
int32_t ClientXRef::GetXRefCount() { return GetXRefPool() ? int32_t(mPool->GetExternalReferenceCount()) : 0; }

unsigned char ClientXRef::GetSourceType() const { return mSourceType; }

bool ClientXRef::VerifyIndex(int32_t index) {
  // Refreshing first means the index is tested against the pool as it is now, not as it was when
  // the count was taken.
  if (mPool) GetXRefPool();
  return mPool && index >= 0 && index < mPool->GetExternalReferenceCount();
}

unsigned char ClientXRef::GetSourcePath(unsigned char* path) {
  if (!path) return 0;
  if (mPool) GetXRefPool();
  // The pool's entry for itself describes the source document, as opposed to the references that
  // document contains.
  XRef* self = mPool ? mPool->GetSelf() : nullptr;
  if (!self) return 0;
  // A source without a path still counts as success and gives an empty string; 0 is kept for a
  // missing source.
  if (const U16String* p = self->GetPath())
    CopyAsPString(*p, path);
  else
    path[0] = 0;
  return 1;
}

unsigned char ClientXRef::GetSourceUniqueId(unsigned char (*uuid)[37]) {
  if (!uuid) return 0;
  if (mPool) GetXRefPool();
  XRef* self = mPool ? mPool->GetSelf() : nullptr;
  if (!self) return 0;
  self->GetVuuid().GetString(*uuid);
  return 1;
}

unsigned char ClientXRef::GetXRefType(int32_t index) {
  XRef* r = VerifyIndex(index) ? mPool->XRefFromIndex(index) : nullptr;
  // Gives 2 for an invalid index, the same answer as for a type that is neither project nor
  // workspace.
  if (!r) return 2;
  // 0 a layout project, 1 a workspace (as the source types): the pools here
  // give projects type 4, which the older numbering called 2.
  switch (r->GetType()) {
    case 2:
    case kXRefProject: return 0;
    case kXRefWorkspace: return 1;
    default: return 2;
  }
}

unsigned char ClientXRef::IsOpen(int32_t index) {
  XRef* r = VerifyIndex(index) ? mPool->XRefFromIndex(index) : nullptr;
  if (!r || !GlobalXRefPool::thisOne) return 0;
  // The entry in this document's pool says what is referenced, not whether it is open. The global
  // pool is searched for the same UUID, and its entry is valid while the workspace is live.
  XRef* open = GlobalXRefPool::thisOne->XRefFromVuuid(r->GetVuuid());
  return open ? open->GetValid() : 0;
}

// As with the source path, an entry without a path gives an empty string and 1. The buffer needs
// room for 256 bytes.
unsigned char ClientXRef::GetPath(int32_t index, unsigned char* path) {
  if (!path) return 0;
  XRef* r = VerifyIndex(index) ? mPool->XRefFromIndex(index) : nullptr;
  if (!r) return 0;
  if (const U16String* p = r->GetPath())
    CopyAsPString(*p, path);
  else
    path[0] = 0;
  return 1;
}

unsigned char ClientXRef::GetUniqueId(int32_t index, unsigned char (*uuid)[37]) {
  if (!uuid) return 0;
  XRef* r = VerifyIndex(index) ? mPool->XRefFromIndex(index) : nullptr;
  if (!r) return 0;
  r->GetVuuid().GetString(*uuid);
  return 1;
}

// ---- UUIDs --------------------------------------------------------------

ClientVUUID::~ClientVUUID() { delete mId; }

unsigned char ClientVUUID::GetString(unsigned char (*uuid)[37]) const {
  if (!mId || !uuid) return 0;
  mId->GetString(*uuid);
  return 1;
}

// An object without an id equals nothing, not even another one without an id.
unsigned char ClientVUUID::operator==(const korlanAD::VUUID& other) const {
  const VuuId* o = static_cast<const ClientVUUID&>(other).mId;
  return mId && o && *mId == *o;
}

// Not the negation of ==: if either side has no id, both operators answer 0.
unsigned char ClientVUUID::operator!=(const korlanAD::VUUID& other) const {
  const VuuId* o = static_cast<const ClientVUUID&>(other).mId;
  return mId && o && *mId != *o;
}

// ---- context menus ------------------------------------------------------

ClientContextMenu::~ClientContextMenu() { delete mPopup; }

int16_t ClientContextMenu::InsertMenuItem(unsigned char* text, int16_t position) const {
  if (!text) return -1;  // no row was made
  return mPopup->InsertMenuItem(*text, position);
}

int16_t ClientContextMenu::InsertSeparator(int16_t position) const { return mPopup->InsertSeparator(position); }

unsigned char ClientContextMenu::AttachHierMenu(korlanAD::ContextMenu* submenu, int16_t item) const {
  if (!submenu) return 0;
  ClientUIBracket ui;
  return mPopup->AttachHierMenu(*static_cast<ClientContextMenu*>(submenu)->mPopup, item);
}

int16_t ClientContextMenu::EnableMenuItem(int16_t item, unsigned char enable) const {
  return mPopup->EnableMenuItem(item, enable);
}

unsigned char ClientContextMenu::GetAuxData(int16_t item, int32_t* value) const {
  // Received in a local long because the client's value is 32 bits wide. Starting at 0 gives the
  // caller a defined value even if the row has no data.
  long v = 0;
  const bool found = mPopup->GetAuxData(item, &v);
  if (value) *value = int32_t(v);
  return found;
}

void ClientContextMenu::SetAuxData(int16_t item, int32_t value) const { mPopup->SetAuxData(item, value); }
int16_t ClientContextMenu::GetMenuId() const { return mPopup->GetMenuId(); }
int16_t ClientContextMenu::GetRowCount() const { return mPopup->GetRowCount(); }
