// The document group.
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(addoc, 507)(int16_t* docNumber) {
  *docNumber = model().currentDocument;
  return 0;
}

VF_HOSTFN(addoc, 508)(int16_t docNumber) {
  vfhost::Layout* l = model().layoutByNumber(docNumber);
  if (!l) return int32_t(paramErr);  // the current document stays
  model().currentDocument = l->number;
  return 0;
}

VF_HOSTFN(addoc, 524)(int32_t docRef, uint8_t* neverSaved) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *neverSaved = l->neverSaved;
  return 0;
}

VF_HOSTFN(addoc, 531)(int32_t docRef, uint8_t* discarding) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *discarding = l->discarding;
  return l->discarding ? 1 : 0;
}

VF_HOSTFN(addoc, 4140)(int32_t docRef, uint8_t* info) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  info[0] = l->library;
  return 0;
}

VF_HOSTFN(addoc, 4677)(int16_t docNumber) {
  vfhost::Layout* l = model().layoutByNumber(docNumber);
  return l ? l->ref : 0;
}

VF_HOSTFN(addoc, 4965)(int32_t docRef) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  return l ? int32_t(l->number) : -1;
}
