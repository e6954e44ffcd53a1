// Taking links out of the layout: an item's record leaves its placeholder,
// and the last record takes the placeholder with it.
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "support/BitArray.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/Doc.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/XMLTree.h"

namespace {

// mAllowPhAction 3 for the time of the plug-in's own deletion, on every path.
class OwnDeletion {
 public:
  // The flag moves only for text placeholders: callers pass type == 4, and for other types neither
  // the constructor nor the destructor touches mAllowPhAction. Leaving sets it to 0, not to its
  // earlier value, so two of these scopes must not be nested.
  explicit OwnDeletion(bool text) : mText(text) {
    if (mText) DynamicContent::mAllowPhAction = 3;
  }
  ~OwnDeletion() {
    if (mText) DynamicContent::mAllowPhAction = 0;
  }
  OwnDeletion(const OwnDeletion&) = delete;
  OwnDeletion& operator=(const OwnDeletion&) = delete;

 private:
  bool mText;
};

// Text-change reactions off and the content tool on, both restored.
class OwnTextEdit {
 public:
  // The tool is read in the initialiser, before the body switches it; read afterwards, the
  // destructor would put back 1 instead of the earlier tool.
  OwnTextEdit() : mTool(ad::adsystem_1886()) {
    DynamicContent::EnableChangeText(0);
    ad::adsystem_1890(1);
  }
  ~OwnTextEdit() {
    ad::adsystem_1890(mTool);
    DynamicContent::EnableChangeText(1);
  }
  OwnTextEdit(const OwnTextEdit&) = delete;
  OwnTextEdit& operator=(const OwnTextEdit&) = delete;

 private:
  int16_t mTool;
};

// Whether the auxiliary data already names the record.
bool Names(Handle aux, long xrefIndex, long itemId) {
  // The record count is the handle size divided by the record size, so a null handle counts as no
  // records and the answer is false.
  const long n = aux ? long(GetHandleSize(aux)) / DCInfo::kSize : 0;
  for (long i = 0; i < n; ++i) {
    long index = 0, item = 0;
    PHInterface::GetXrefIndexAndxmlID(aux, i, &index, &item);
    // Both numbers must match, because the index tells which workspace is meant and the item id is
    // looked up inside that workspace.
    if (index == xrefIndex && item == itemId) return true;
  }
  return false;
}

// Taken from the project current at the time of the call, so the project that holds the
// placeholder has to be current before the functions using this run.
int32_t CurrentCollection() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  return PHInterface::ProjectCollection(project);
}

}  // namespace

void DynamicContent::RemoveXmlItemFromAuxData(unsigned long id, long xrefIndex, long itemId) {
  const int32_t collection = CurrentCollection();
  int16_t type = 0;
  PHInterface::TypeOfPlaceholder(id, collection, &type);
  Handle aux = nullptr;
  // From here on the handle belongs to this function and is released at its end, whichever branch
  // runs.
  if (PHInterface::AuxDataOfPlaceholder(id, collection, &aux) != 0 || !aux) return;
  const long count = long(GetHandleSize(aux)) / DCInfo::kSize;
  if (count <= 1) {
    OwnDeletion scope(type == 4);
    PHInterface::DeletePlaceholder(id, type, collection);
  } else {
    for (long i = 0; i < count; ++i) {
      long index = 0, item = 0;
      PHInterface::GetXrefIndexAndxmlID(aux, i, &index, &item);
      if (index != xrefIndex || item != itemId) continue;
      char* p = *aux;
      // The records behind the match close the gap before the handle shrinks, since shrinking cuts
      // off the tail. With count 3 and i 1, one record moves from slot 2 to slot 1, then the size
      // drops to two records. The pointer p is not used after the resize, which may move the
      // block.
      std::memmove(p + i * DCInfo::kSize, p + (i + 1) * DCInfo::kSize, size_t((count - i - 1) * DCInfo::kSize));
      SetHandleSize(aux, Size((count - 1) * DCInfo::kSize));
      PHInterface::ModifyPlaceholder(id, aux, collection);
      // count is no longer right after the cut, so the loop has to end here; only the first
      // matching record is taken out.
      break;
    }
  }
  DisposeHandle(aux);
}

// Looks the marker up from the item and uses the placeholder id the item holds. The index is
// handed out before the checks, so a caller may receive one even when the result is 0.
int DynamicContent::RemoveContentLinkMarker(Doc* workspace, XMLItem* item, uint8_t quiet, long* xrefIndexOut) {
  DCMarker marker(workspace, item, kMarkerPlain, quiet);
  if (xrefIndexOut) *xrefIndexOut = marker.xrefIndex;
  if (marker.status != DCMarker::kFound || !item || item->GetPhID() == 0xFFFFFFFF) return 0;
  return RemoveContentLinkMarker(marker.layout, marker.box, marker.xrefIndex, marker.xmlID, item->GetPhID(), quiet);
}

// For a marker that has already been looked up: the placeholder id comes from the marker itself,
// not from an item.
int DynamicContent::RemoveContentLinkMarker(const DCMarker& marker, uint8_t quiet) {
  if (marker.status != DCMarker::kFound || marker.phID == 0xFFFFFFFFUL) return 0;
  return RemoveContentLinkMarker(marker.layout, marker.box, marker.xrefIndex, marker.xmlID, marker.phID, quiet);
}

// True says that the box was a text or picture box and removal was attempted, not that a record
// was found. For text, the box stays current until after the adtext_1936 call, because the scope
// object lives to the end of the branch.
bool DynamicContent::RemoveContentLinkMarker(short layout, long box, long xrefIndex, long itemId, unsigned long id,
                                             uint8_t) {
  if (ad::adinfo_957(int32_t(box)) & 0xFF) {
    CurrentBox scope(layout, box);
    RemoveXmlItemFromAuxData(id, xrefIndex, itemId);
    ad::adtext_1936(2);
    return true;
  }
  if (ad::adinfo_961(int32_t(box), 0)) {
    RemoveXmlItemFromAuxData(id, xrefIndex, itemId);
    return true;
  }
  return false;
}

// Goes through two pools. The index is valid only in the current project's pool; the Vuuid found
// there is then looked up in the global pool, whose entry carries the address of the workspace as
// its data. A gap at any step gives null.
Doc* DynamicContent::GetXwsFromXref(const long& xrefIndex) {
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  XRef* ref = pool ? pool->XRefFromIndex(xrefIndex) : nullptr;
  XRef* open = ref && GlobalXRefPool::thisOne ? GlobalXRefPool::thisOne->XRefFromVuuid(ref->GetVuuid()) : nullptr;
  if (!open || !open->GetValid() || !open->GetData()) return nullptr;
  return reinterpret_cast<Doc*>(intptr_t(open->GetData()));
}

// Both outputs are set on every path. When the item exists but holds a different placeholder id,
// the result is false although *item is not null, so callers must go by the return value. A null
// placeholderId skips that comparison.
bool DynamicContent::GetXWSandTag(const long& xrefIndex, long itemId, Doc** workspace, XMLItem** item,
                                  unsigned long* placeholderId) {
  *workspace = GetXwsFromXref(xrefIndex);
  *item = *workspace ? (*workspace)->XMLItemFromID(itemId) : nullptr;
  if (!*item) return false;
  return !placeholderId || (*item)->GetPhID() == uint32_t(*placeholderId);
}

bool DynamicContent::GetXWSandTag(unsigned long placeholderId, Handle auxData, long index, Doc** workspace,
                                  XMLItem** item, long* xrefIndexOut) {
  *workspace = nullptr;
  *item = nullptr;
  // Preset values that do not stand for a link, in case the record cannot be read.
  long xrefIndex = -1, itemId = 0;
  if (!auxData || PHInterface::GetXrefIndexAndxmlID(auxData, index, &xrefIndex, &itemId) != 0) {
    ad::adxerr_4393(4, 0);
    ad::adxerr_2443(ad::adxerr_2442());
    return false;
  }
  // Handed out before the lookup, so the caller learns the index even if the workspace is not open
  // or the item is gone.
  if (xrefIndexOut) *xrefIndexOut = xrefIndex;
  return GetXWSandTag(xrefIndex, itemId, workspace, item, &placeholderId);
}

void DynamicContent::MarkedProjectAsLinked() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  // The range check comes before the cast to 16 bits; without it, a project of -1 would turn into
  // bit 65535.
  if (BitArray* linked = GetProjLinkArray(); linked && project >= 0 && project < 0xFFFF)
    linked->SetBit(uint16_t(project));
}

// Goes through the placeholders in one box and cuts the records of this workspace whose items
// carry the new flag that MarkLinked sets. A placeholder left without records is deleted, one with
// some left is written back. The item's own link fields stay as they are, apart from the flag.
void DynamicContent::RemoveNewEntriesInAuxData(long box, Doc* workspace, long xrefIndex) {
  if (!workspace) return;
  uint8_t found = 0;
  int32_t count = 0;
  Ptr ids = nullptr;
  PHInterface::FindPHContained(MYADID, box, &found, &count, &ids, kScopeBox);
  const int32_t collection = CurrentCollection();
  for (int32_t k = 0; k < count && ids; ++k) {
    const unsigned long id = reinterpret_cast<uint32_t*>(ids)[k];
    Handle aux = nullptr;
    if (PHInterface::AuxDataOfPlaceholder(id, collection, &aux) != 0 || !aux) continue;
    long n = long(GetHandleSize(aux)) / DCInfo::kSize;
    bool cut = false;
    // The index advances only when nothing was cut, because the next record slides into the freed
    // slot. With three records of which the first two are new, i stays 0 for two rounds while n
    // goes from 3 to 1, and the last record is then tested in slot 0.
    for (long i = 0; i < n;) {
      long index = 0, itemId = 0;
      PHInterface::GetXrefIndexAndxmlID(aux, i, &index, &itemId);
      // Item ids are looked up only for records of this workspace; the same id under another index
      // would belong to a different one.
      XMLItem* item = index == xrefIndex ? workspace->XMLItemFromID(itemId) : nullptr;
      if (item && item->IsContentLinked() && item->GetNewTagFlag()) {
        std::memmove(*aux + i * DCInfo::kSize, *aux + (i + 1) * DCInfo::kSize, size_t((n - i - 1) * DCInfo::kSize));
        --n;
        SetHandleSize(aux, Size(n * DCInfo::kSize));
        // Once cleared, a later record of the same item no longer counts as new in this walk.
        item->SetNewTagFlag(false);
        cut = true;
      } else {
        ++i;
      }
    }
    // Written back once after all cuts; a placeholder with nothing cut is not touched.
    if (cut) {
      if (n > 0) {
        PHInterface::ModifyPlaceholder(id, aux, collection);
      } else {
        int16_t type = 0;
        PHInterface::TypeOfPlaceholder(id, collection, &type);
        OwnDeletion scope(type == 4);
        PHInterface::DeletePlaceholder(id, type, collection);
      }
    }
    DisposeHandle(aux);
  }
  if (ids) DisposePtr(ids);
}

namespace {

// The row's content column shows the text in the font it has in the layout.
void ShowInLinkedFont(Doc* workspace, XMLItem* item, long box, long start) {
  auto* row = reinterpret_cast<TCRow*>(item->GetAuxData());
  TCColumn* column = row ? row->GetColumn(workspace->GetTagContentStrID()) : nullptr;
  // The type check is what permits the cast to TCColumnString below.
  if (!column || column->GetType() != kCellString) return;
  Handle story = nullptr;
  if (ad::adgetsettext_849(int32_t(box), &story, nullptr, nullptr, nullptr) != 0 || !story) return;
  int32_t end = 0;
  const int32_t set = ad::adgetsettext_864(story, int32_t(start), 1, &end);
  txtattrib attributes{};
  int16_t style = 0;
  if (set >= 0 && gettattribs(set, &attributes, &style) == 0)
    static_cast<TCColumnString*>(column)->SetFont(attributes.font);
}

// This workspace and the current project registered in each other's pools;
// the item's link record. Error 17 when either pool is missing.
DCInfo RegisterLink(Doc* workspace, XMLItem* item, long& projectIndex, long& xrefIndex) {
  // Each side gets its own number: projectIndex is the project's place in the workspace's pool and
  // goes to the item, xrefIndex is the workspace's place in the project's pool and goes into the
  // layout record. They must not be swapped.
  XRefPool* pool = workspace->GetXRefPool();
  XRefPool* projectPool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  // Checked before either registration, so a missing pool does not leave only one side registered.
  // Callers have to catch the KorlanErr.
  if (!pool || !pool->GetSelf() || !projectPool || !projectPool->GetSelf()) throw KorlanErr(17);
  pool->RegisterExternal(*projectPool->GetSelf(), projectIndex);
  projectPool->RegisterExternal(*pool->GetSelf(), xrefIndex);
  DCInfo info;
  info.xrefIndex = int32_t(xrefIndex);
  info.xmlID = item->GetID();
  return info;
}

// A placeholder found for reuse gets the item's record unless it names it.
void AddRecord(unsigned long id, const DCInfo& info, long xrefIndex, long itemId) {
  Handle aux = nullptr;
  PHInterface::AuxDataOfPlaceholder(id, CurrentCollection(), &aux);
  // If the data could not be read, aux is still null, nothing counts as named and the record is
  // added.
  const bool named = Names(aux, xrefIndex, itemId);
  if (aux) DisposeHandle(aux);
  if (!named) PHInterface::ModifyPlaceholder(id, info);
}

// The item linked through placeholder id to the box uid of the project at
// projectIndex of its pool; a link other than the item had is new.
void MarkLinked(Doc* workspace, XMLItem* item, long projectIndex, int32_t uid, unsigned long id) {
  // Has to come before the setters, which overwrite the values compared here. Linking again to the
  // same project index and placeholder leaves the flag as it was, so RemoveNewEntriesInAuxData
  // does not take an old link for a new one.
  if (item->GetReferenceIndex() != projectIndex || item->GetPhID() != uint32_t(id)) item->SetNewTagFlag(true);
  item->SetContentLinkData(int32_t(projectIndex), uid);
  item->SetPhID(uint32_t(id));
  item->SetContentLink(true);
  item->SetBrokenLink(false);
  workspace->SetContentLinkIcon(item);
}

}  // namespace

bool DynamicContent::InsertDCInfo(Doc* workspace, XMLItem* item, short, long box, long start, long end, uint8_t,
                                  long* xrefIndexOut, unsigned long placeholderId, uint8_t reuse) {
  if (!workspace || !item || !(ad::adinfo_957(int32_t(box)) & 0xFF)) return false;
  OwnTextEdit scope;
  try {
    // From here on box is the one the host call returns; the uid, the placeholder and the font
    // lookup all use it instead of the argument.
    box = ad::adgetsettext_852(int32_t(box), 0);
    long projectIndex = -1, xrefIndex = -1;
    const DCInfo info = RegisterLink(workspace, item, projectIndex, xrefIndex);
    const int32_t uid = ad::adbox_226(int32_t(box));
    unsigned long id = placeholderId;
    // A placeholder id passed in wins. Without one, an existing placeholder on the range is
    // searched for only if reuse is set; otherwise a new one is created.
    if (id == 0xFFFFFFFFUL && reuse) PHInterface::PlaceholderExists(box, start, end, 4, &id);
    if (id != 0xFFFFFFFFUL)
      AddRecord(id, info, xrefIndex, item->GetID());
    else
      id = PHInterface::CreatePlaceholder(box, start, end, info, 4);
    if (id == 0xFFFFFFFFUL) return false;
    if (xrefIndexOut) *xrefIndexOut = xrefIndex;
    MarkLinked(workspace, item, projectIndex, uid, id);
    ShowInLinkedFont(workspace, item, box, start);
    return true;
  } catch (KorlanErr& e) {
    // The edit scope was opened outside the try block, so it is still in force here and ends only
    // on return.
    e.GiveErr();
    return false;
  }
}

bool DynamicContent::InsertDCInfo(Doc* workspace, XMLItem* item, short layout, long box, long* xrefIndexOut) {
  if (!workspace || !item || !ad::adinfo_961(int32_t(box), 0)) return false;
  // The layout is made current first, because RegisterLink asks for the pool of the current
  // project.
  const int32_t previous = ad::adgetsetdoc_815(layout);
  bool linked = false;
  try {
    long projectIndex = -1, xrefIndex = -1;
    const DCInfo info = RegisterLink(workspace, item, projectIndex, xrefIndex);
    const int32_t uid = ad::adbox_226(int32_t(box));
    unsigned long id = 0xFFFFFFFFUL;
    // A picture box has no text range, hence 0 to 0 and type 1. Unlike the text version, this one
    // looks for an existing placeholder every time.
    if (PHInterface::PlaceholderExists(box, 0, 0, 1, &id))
      AddRecord(id, info, xrefIndex, item->GetID());
    else
      id = PHInterface::CreatePlaceholder(box, 0, 0, info, 1);
    if (id != 0xFFFFFFFFUL) {
      if (xrefIndexOut) *xrefIndexOut = xrefIndex;
      MarkLinked(workspace, item, projectIndex, uid, id);
      linked = true;
    }
  } catch (KorlanErr& e) {
    e.GiveErr();
  }
  // Reached after success, a failed creation and a caught KorlanErr alike; that is why the result
  // is kept in linked instead of being returned from inside the block.
  ad::adgetsetdoc_815(int16_t(previous));
  return linked;
}
