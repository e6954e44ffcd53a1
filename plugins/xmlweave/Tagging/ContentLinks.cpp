// Taking links out of the layout: an item's record leaves its placeholder,
// and the last record takes the placeholder with it.
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/XMLTree.h"

namespace {

// mAllowPhAction 3 for the time of the plug-in's own deletion, on every path.
class OwnDeletion {
 public:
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
      std::memmove(p + i * DCInfo::kSize, p + (i + 1) * DCInfo::kSize, size_t((count - i - 1) * DCInfo::kSize));
      SetHandleSize(aux, Size((count - 1) * DCInfo::kSize));
      PHInterface::ModifyPlaceholder(id, aux, collection);
      break;
    }
  }
  DisposeHandle(aux);
}

int DynamicContent::RemoveContentLinkMarker(Doc* workspace, XMLItem* item, uint8_t quiet, long* xrefIndexOut) {
  DCMarker marker(workspace, item, kMarkerPlain, quiet);
  if (xrefIndexOut) *xrefIndexOut = marker.xrefIndex;
  if (marker.status != DCMarker::kFound || !item || item->GetPhID() == 0xFFFFFFFF) return 0;
  return RemoveContentLinkMarker(marker.layout, marker.box, marker.xrefIndex, marker.xmlID, item->GetPhID(), quiet);
}

int DynamicContent::RemoveContentLinkMarker(const DCMarker& marker, uint8_t quiet) {
  if (marker.status != DCMarker::kFound || marker.phID == 0xFFFFFFFFUL) return 0;
  return RemoveContentLinkMarker(marker.layout, marker.box, marker.xrefIndex, marker.xmlID, marker.phID, quiet);
}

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
