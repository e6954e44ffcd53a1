// The workspace object handed to other plug-ins.
#include "xmlweave/ClientXmlWorkspace.h"

#include <cstring>
#include <new>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/ADData.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/ClientXmlItems.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/TagBox.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int32_t kWholeBox = -65535;
constexpr uint32_t kDrawInactiveSelection = 0x400000;
constexpr int kArticleBoxAt = 0, kArticleBoxCount = 1, kArticleCount = 4;
constexpr int kPlhBoxScopeRequest = 12;

// The text in the default 8-bit encoding as a length-byte string (at most
// 255 bytes).
void ToPString(const U16String& s, unsigned char* out) {
  // Works on a copy, since ToEncoding converts in place. A copy still in UTF-16 after the
  // conversion gives the empty string, and longer text is cut: 300 bytes become a length byte of
  // 255 and the first 255 bytes. The out buffer therefore needs room for 256 bytes.
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  const int32_t n = c.GetEncoding() == U16String::kUTF16 ? 0 : c.BytesLen() < 255 ? c.BytesLen() : 255;
  out[0] = uint8_t(n);
  if (n > 0) std::memcpy(out + 1, c.GetStrStart(), size_t(n));
}

// Holds for item rows only: a property row keeps an XMLAttribute in the same aux data, so callers
// go to its owner row first.
XMLItem* ItemOfRow(const TCRow* row) { return reinterpret_cast<XMLItem*>(row->GetAuxData()); }

ADWord ArticleWord(int k) {
  return gArticleFunc1Hndl && *gArticleFunc1Hndl ? (*gArticleFunc1Hndl)[k] : ADWord(0);
}

// The dialog made current for a stretch of calls, and the previous one
// restored.
struct CurrentDialog {
  // Constructor and destructor form a pair around the host's current dialog, so early returns and
  // exceptions restore it too. A copy would restore twice, hence the deleted copy operations.
  explicit CurrentDialog(int32_t dialog) { ad::adfdcore_2084(dialog); }
  ~CurrentDialog() { ad::adfdcore_2085(0); }
  CurrentDialog(const CurrentDialog&) = delete;
  CurrentDialog& operator=(const CurrentDialog&) = delete;
};

// Whether the item is one of the workspace's tree: an item of another
// workspace must not reach this one's rows.
bool InTree(const Doc* doc, const XMLItem* item) {
  // Climbs from the item through its parents until it meets this document's root. A null item,
  // document, tree or root gives false, and the root itself counts as inside.
  const XMLItem* root = doc && doc->GetXML() ? doc->GetXML()->GetXMLRoot() : nullptr;
  for (const XMLItem* p = item; p && root; p = p->GetParentItem())
    if (p == root) return true;
  return false;
}

}  // namespace

// The plug-in's own begin and restore pair keeps one saved file: a bracket
// of the plug-in's may enclose a callback whose handler calls back in, so
// this one keeps the caller's file itself and leaves the pair alone.
ClientUIBracket::ClientUIBracket() : mResFile(CurResFile()) {
  GetPort(&mPort);
  if (Preferences::GetADResFNum() != -1) UseResFile(Preferences::GetADResFNum());
}

ClientUIBracket::~ClientUIBracket() {
  UseResFile(mResFile);
  SetPort(mPort);
}

ClientXmlWorkspace::ClientXmlWorkspace(Doc* doc) : mDoc(doc) {
  if (mDoc) mTree = static_cast<ClientXmlTree*>(CreateXml());
}

ClientXmlWorkspace::~ClientXmlWorkspace() { delete mTree; }

korlanAD::XmlWorkspace* ClientXmlWorkspace::Duplicate() { return new ClientXmlWorkspace(mDoc); }

// Each call builds a new tree object over the document's XML. The constructor keeps one in mTree,
// which GetXml lends out and the destructor frees; another caller holds the only pointer to its
// tree.
korlanAD::XmlTree* ClientXmlWorkspace::CreateXml() { return mDoc ? new ClientXmlTree(mDoc->GetXML()) : nullptr; }

korlanAD::XmlTree* ClientXmlWorkspace::GetXml() { return mTree; }

void ClientXmlWorkspace::GetName(unsigned char* name) const {
  if (!name) return;
  if (!mDoc) {
    name[0] = 0;
    return;
  }
  unsigned char p[256];
  ToPString(mDoc->GetDocName(), p);
  ad::adnumstr_1093(name, p);
}

void ClientXmlWorkspace::GetPath(unsigned char* path) const {
  if (!path) return;
  if (!mDoc || mDoc->GetPath().Len() == 0) {
    path[0] = 0;
    return;
  }
  unsigned char p[256];
  ToPString(mDoc->GetPath(), p);
  ad::adnumstr_1093(path, p);
}

void ClientXmlWorkspace::GetFullPath(unsigned char* path) const {
  if (!path) return;
  if (!mDoc) {
    path[0] = 0;
    return;
  }
  U16String full(uint8_t(0), U16String::kDefault);
  mDoc->GetFullPath(full);
  unsigned char p[256];
  ToPString(full, p);
  ad::adnumstr_1093(path, p);
}

// Builds the file spec from the full path, so volume and directory are passed as 0. The spec goes
// into the file info whatever FSMakeFSSpec returned: a file not yet on disk gives fnfErr with a
// filled spec. The caller has to read the returned code before it relies on the file.
int16_t ClientXmlWorkspace::GetStandardFileReply(FFileInfoRef* file) const {
  if (!mDoc || !file) return paramErr;
  ad::adfile_4998(*file, 1);
  ad::adfile_4996(*file, FourCC("TEXT"));
  unsigned char full[256];
  GetFullPath(full);
  FSSpec spec{};
  const OSErr e = FSMakeFSSpec(0, 0, full, &spec);
  ad::adfile_4994(*file, &spec);
  return e;
}

// Items outside this document's tree, or with no XMLItem, are ignored without a report. Otherwise
// the ancestors are opened, and the item's row is scrolled to and selected, all with the
// document's dialog current.
void ClientXmlWorkspace::Goto(const korlanAD::XmlItem& item) {
  ClientUIBracket ui;
  XMLItem* target = static_cast<const ClientXmlItem&>(item).GetXMLItem();
  CFDTreeCtrl* tree = mDoc ? mDoc->GetTreeControl() : nullptr;
  if (!target || !tree || !InTree(mDoc, target)) return;
  std::vector<XMLItem*> ancestors;
  // Runs from the nearest parent up to the root and is walked backwards below, so outer rows open
  // first: for root/a/b the list is a, root and the expansion order root, a.
  for (XMLItem* p = target->GetParentItem(); p; p = p->GetParentItem()) ancestors.push_back(p);
  CurrentDialog dialog(mDoc->GetDlgID());
  // Comes before the aux data is read for rows, since the item may have no row until then. An
  // ancestor whose aux data is still null is passed over.
  mDoc->EnsureItemRow(target);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    auto* row = reinterpret_cast<TCRow*>((*it)->GetAuxData());
    if (row && !row->IsRowExpanding()) tree->ExpandRow(row);
  }
  if (auto* row = reinterpret_cast<TCRow*>(target->GetAuxData())) {
    tree->MakeRowVisible(row);
    tree->SelectRow(row);
  }
}

// With a property row current, the answer is the item that owns the property. The object is new
// and the caller's to delete; null means no document, tree control, current row or owner.
korlanAD::XmlItem* ClientXmlWorkspace::CreateCurrentItem() {
  if (!mDoc) return nullptr;
  CFDTreeCtrl* tree = mDoc->GetTreeControl();
  TCRow* row = tree ? tree->GetCurrentRow() : nullptr;
  if (!row) return nullptr;
  if (row->IsPropertyRow()) row = row->GetPropertyRowOwner();
  return row ? new ClientXmlItem(ItemOfRow(row)) : nullptr;
}

// Unlike the overload above, this one tells a property row apart: attribute is set for such a row
// only. Once both output pointers are known to be there they are cleared, and the owner is tested
// before either object is created, so a 0 return leaves no half result.
unsigned char ClientXmlWorkspace::CreateCurrentItem(korlanAD::XmlItem** item,
                                                    korlanAD::XmlItemAttribute** attribute) const {
  if (!item || !attribute) return 0;
  *item = nullptr;
  *attribute = nullptr;
  CFDTreeCtrl* tree = mDoc ? mDoc->GetTreeControl() : nullptr;
  TCRow* row = tree ? tree->GetCurrentRow() : nullptr;
  if (!row) return 0;
  if (row->IsPropertyRow()) {
    TCRow* owner = row->GetPropertyRowOwner();
    if (!owner) return 0;
    *attribute = new ClientXmlItemAttribute(reinterpret_cast<XMLAttribute*>(row->GetAuxData()));
    *item = new ClientXmlItem(ItemOfRow(owner));
  } else {
    *item = new ClientXmlItem(ItemOfRow(row));
  }
  return 1;
}

unsigned char ClientXmlWorkspace::ShowDynamicContent(korlanAD::XmlItem* item) const {
  ClientUIBracket ui;
  if (!mDoc) return 0;
  XMLItem* target = item ? static_cast<ClientXmlItem*>(item)->GetXMLItem() : mDoc->GetCurrentXMLRow();
  if (!target || !InTree(mDoc, target)) return 0;
  const uint8_t shown = DynamicContent::ShowDynamicContent(mDoc, target);
  if (shown) {
    CurrentDialog dialog(mDoc->GetDlgID());
    ad::adfdcore_2123(ADWord(-1), 7, 0);
  }
  return shown;
}

// Finds the content through a DCMarker. A marker with no box or a negative layout means nothing
// was found, and 0 comes back with the outputs untouched. Each output pointer may be null. A box
// that is not text gives -65535 for both start and end; a text box gives the content's range.
unsigned char ClientXmlWorkspace::GetDynamicContentInfo(korlanAD::XmlItem* item, int16_t* docId, int32_t* boxId,
                                                        int32_t* start, int32_t* end) {
  if (!item || !mDoc || !InTree(mDoc, static_cast<ClientXmlItem*>(item)->GetXMLItem())) return 0;
  DCMarker marker(mDoc, static_cast<ClientXmlItem*>(item)->GetXMLItem(), kMarkerLegacy, 1);
  if (marker.box <= 0 || marker.layout < 0) return 0;
  if (docId) *docId = marker.layout;
  if (boxId) *boxId = int32_t(marker.box);
  const bool text = (ad::adinfo_957(int32_t(marker.box)) & 0xFF) != 0;
  long first = kWholeBox, last = kWholeBox;
  if (text) {
    first = marker.contentStart;
    last = marker.contentEnd;
    // The marker finds only the older text markers' range; a placeholder
    // link's range is the placeholder's (as the content-link answers have it).
    if (first < 0 && marker.phID != 0xFFFFFFFFUL) {
      // Three steps lead to the range: the box gives its story, the story its placeholder
      // collection, and the collection with the placeholder id gives first and last.
      Handle story = nullptr;
      ad::adgetsettext_849(int32_t(marker.box), &story, nullptr, nullptr, nullptr);
      int32_t collection = 0;
      PHInterface::GetStoryPHCollection(story, &collection);
      PHInterface::RangeOfPlaceholder(marker.phID, collection, &first, &last);
    }
  }
  if (start) *start = int32_t(first);
  if (end) *end = int32_t(last);
  return 1;
}

unsigned char ClientXmlWorkspace::TeGetSelection(int32_t* start, int32_t* end) const {
  if (!mDoc) return 0;
  VEdit* te = mDoc->GetTEControl();
  if (!te) return 0;
  long s = 0, e = 0;
  te->GetSelect(s, e);
  if (start) *start = int32_t(s);
  if (end) *end = int32_t(e);
  return 1;
}

unsigned char ClientXmlWorkspace::TeSetSelection(int32_t start, int32_t end, unsigned char redraw) const {
  if (!mDoc) return 0;
  VEdit* te = mDoc->GetTEControl();
  if (!te) return 0;
  te->SetSelect(start, end, redraw);
  return 1;
}

// The steps as they stand: the range is stored undrawn, then the previous
// selection comes back drawn; the added flag stays set.
unsigned char ClientXmlWorkspace::TeShowSelection(int32_t start, int32_t end) const {
  if (!mDoc) return 0;
  VEdit* te = mDoc->GetTEControl();
  if (!te) return 0;
  long s = 0, e = 0;
  te->GetSelect(s, e);
  const long flags = te->GetFlags();
  te->SetFlags(flags | long(kDrawInactiveSelection));
  te->SetSelect(start, end, 0);
  te->SetFlags(flags);
  te->SetSelect(s, e, 1);
  return 1;
}

int32_t ClientXmlWorkspace::GetClientDataSize(uint32_t id) const {
  if (!mDoc) return -1;
  ADData* d = mDoc->GetADData();
  return d ? int32_t(d->GetADDataSize(id)) : -1;
}

char* ClientXmlWorkspace::GetClientData(uint32_t id) const {
  if (!mDoc) return nullptr;
  ADData* d = mDoc->GetADData();
  return d ? d->GetADData(id) : nullptr;
}

unsigned char ClientXmlWorkspace::SetClientData(uint32_t id, char* data, int32_t size, korlanAD::addata_t flags,
                                                unsigned char replace) {
  ADData* d = mDoc ? mDoc->GetADData() : nullptr;
  if (!d || (!data && size > 0)) return 0;
  // A size the store cannot take fails here, not in the calling plug-in.
  try {
    return d->SetADData(id, data, size, flags, replace);
  } catch (...) {
    return 0;
  }
}

unsigned char ClientXmlWorkspace::RemoveClientData(uint32_t id) {
  if (!mDoc) return 0;
  ADData* d = mDoc->GetADData();
  return d ? d->RemoveADData(id) : 0;
}

// 2 is the answer when there is no document or store, so a caller cannot tell that case from an
// entry whose flags are 2.
korlanAD::addata_t ClientXmlWorkspace::GetClientDataFlags(uint32_t id) const {
  if (!mDoc) return 2;
  ADData* d = mDoc->GetADData();
  return d ? d->GetADDataFlags(id) : korlanAD::addata_t(2);
}

unsigned char ClientXmlWorkspace::SetClientDataFlags(uint32_t id, korlanAD::addata_t flags) {
  if (!mDoc) return 0;
  ADData* d = mDoc->GetADData();
  return d ? d->SetADDataFlags(id, flags) : 0;
}

// The id is that of the document's own entry in its cross-reference pool. The array type fixes the
// buffer at 37 bytes, room for 36 characters of UUID text and a closing zero.
unsigned char ClientXmlWorkspace::GetUniqueId(unsigned char (*uuid)[37]) const {
  if (!mDoc) return 0;
  XRefPool* pool = mDoc->GetXRefPool();
  XRef* self = pool ? pool->GetSelf() : nullptr;
  if (!self || !uuid) return 0;
  self->GetVuuid().GetString(*uuid);
  return 1;
}

int32_t ClientXmlWorkspace::GetDialogId() { return mDoc ? int32_t(mDoc->GetDlgID()) : 0; }

char** ClientXmlWorkspace::ExportXMLWorkSpace(int16_t encoding, int16_t fileType) {
  if (!mDoc) return nullptr;
  XMLExport exporter(mDoc->GetXML(), encoding, fileType, 0, 0);
  return exporter.GetExportHandle();
}

// Tags an article from the given item on, in the document list's current document rather than in
// mDoc. With placeholders set, each box of the article is then passed to the placeholder plug-in
// in turn.
unsigned char ClientXmlWorkspace::AssistTagItemSequence(int32_t article, korlanAD::XmlItem* item,
                                                        unsigned char attribute, unsigned char placeholders,
                                                        unsigned char pictureAttributes) {
  if (!MainAD::thisOne || !MainAD::thisOne->IsItemSequencePresent()) return 0;
  const ADWord countWord = ArticleWord(kArticleCount);
  // The table word is the count function's address. Articles count from 0: with three of them 0 to
  // 2 pass, while -1 and 3 give 0.
  if (!countWord || article < 0 || article >= reinterpret_cast<int32_t (*)()>(countWord)()) return 0;
  Doc* current = DocList::thisOne ? DocList::thisOne->GetCurrentDoc() : nullptr;
  if (!current || !item) return 0;
  XMLItem* target = static_cast<ClientXmlItem*>(item)->GetXMLItem();
  if (!target) return 1;
  // The run tags the current workspace: the item must be of its tree.
  if (!InTree(current, target)) return 0;
  // Set before the drop, because AssTagDrop gets no article number among its arguments.
  TagBoxList::articlePos = article;
  CurrentDialog dialog(current->GetDlgID());
  // The destructor resets the flag even if AssTagDrop throws, and the inner block ends its life
  // before the box requests start, so they run with the flag cleared.
  struct ClearFlag {
    Doc* doc;
    ~ClearFlag() { doc->SetExtractPictAttributesFlag(0); }
  };
  {
    current->SetExtractPictAttributesFlag(pictureAttributes);
    ClearFlag clear{current};
    current->AssTagDrop(kVFLArticle, target, attribute);
  }
  // The tagging is done by now: if a function is missing, the box requests are left out and the
  // result is still 1.
  const ADWord boxCount = ArticleWord(kArticleBoxCount), boxAt = ArticleWord(kArticleBoxAt);
  ADWord request = gPlhBaseFuncH && *gPlhBaseFuncH ? (*gPlhBaseFuncH)[kPlhBoxScopeRequest] : ADWord(0);
  if (placeholders && boxCount && boxAt && request) {
    const int32_t n = reinterpret_cast<int32_t (*)(int32_t)>(boxCount)(article);
    for (int32_t i = 0; i < n; ++i) {
      // The third word carries the box. The request's result is not looked at, so one that fails
      // does not stop the rest.
      int32_t record[4] = {16, 1, reinterpret_cast<int32_t (*)(int32_t, int32_t)>(boxAt)(article, i), 0};
      reinterpret_cast<int32_t (*)(uint32_t, int32_t*)>(request)(PLUGINID_XML, record);
    }
  }
  return 1;
}

int32_t ClientXmlWorkspace::Save() const {
  if (!mDoc) return paramErr;
  ClientUIBracket ui;
  // The info object can report an error as soon as it is built; Save then does not run and that
  // error is returned.
  ADSaveXwsInfo info(nullptr, 52, 0, 0);
  if (!info.result) mDoc->Save(0, &info);
  return info.result;
}

// The encoding argument goes both ways: the wanted encoding in, the one used by the save out.
int32_t ClientXmlWorkspace::SaveAs(FFileInfoRef* file, int32_t options, int16_t* encoding) const {
  if (!mDoc || !file || !encoding) return paramErr;
  ClientUIBracket ui;
  FSSpec spec{};
  ad::adfile_4993(*file, &spec);
  // Begins as the bare file name, then goes through adfile_4006 together with the spec. An error
  // there returns before anything is saved and leaves the caller's encoding unchanged.
  unsigned char path[256] = {0};
  ad::adnumstr_1093(path, spec.name);
  if (const int32_t e = ad::adfile_4006(&spec, path, 1)) return e;
  ADSaveXwsInfo info(path, *encoding, options, 1);
  mDoc->Save(0, &info);
  *encoding = int16_t(info.usedEncoding);
  return info.result;
}

int32_t ClientXmlWorkspace::SaveAs(unsigned char* path, int32_t options, int16_t* encoding) const {
  if (!mDoc || !encoding) return paramErr;
  ClientUIBracket ui;
  ADSaveXwsInfo info(path, *encoding, options, 1);
  mDoc->Save(0, &info);
  *encoding = int16_t(info.usedEncoding);
  return info.result;
}

void ClientXmlWorkspace::SetDirty(unsigned char dirty) const {
  if (!mDoc) return;
  ClientUIBracket ui;
  if (dirty)
    mDoc->ContentDirty();
  else
    mDoc->CleanDoc();
}

unsigned char ClientXmlWorkspace::IsDirty() const { return mDoc && mDoc->IsContentDirty(); }
// Open flags up to 2 count as new, from 3 on they do not; without a document the answer is 0, as
// in the queries around it.
unsigned char ClientXmlWorkspace::IsNew() const { return mDoc && mDoc->GetOpenFlag() <= 2; }
unsigned char ClientXmlWorkspace::IsTemplate() const { return mDoc && mDoc->GetDoctype() == 1; }

void ClientXmlWorkspace::Show() const {
  if (!mDoc) return;
  ClientUIBracket ui;
  mDoc->ShowDoc();
}

void ClientXmlWorkspace::Hide() const {
  if (!mDoc) return;
  ClientUIBracket ui;
  mDoc->HideDoc();
}

unsigned char ClientXmlWorkspace::IsHidden() const { return mDoc && mDoc->IsHidden(); }
unsigned char ClientXmlWorkspace::IsStandalone() const { return mDoc && mDoc->IsStandalone(); }
int16_t ClientXmlWorkspace::GetDefEncoding() const { return mDoc ? mDoc->GetDefEncoding() : int16_t(0); }
unsigned char ClientXmlWorkspace::IsDocValid(unsigned char report) const { return mDoc && mDoc->IsDocValid(report); }
