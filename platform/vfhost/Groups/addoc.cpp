// The document group.
#include <cstring>

#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"
#include "vfhost/Host.h"
#include "vfhost/Menus.h"
#include "carbonlite/Files.h"
#include <vector>

using vfhost::model;

// Answers questions about open documents and changes some of their state, all through the one
// shared model. A call finds its layout by number, reference, box or formats handle, and a failed
// lookup gives paramErr, 0 or -1 depending on the function. The current document is held as a
// number, which 508 sets and 507 and 509 read. The tab specifications and document types are
// handed out as memory the host still owns, so a later call can replace what a caller holds.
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
  // The flag is also the return value, so 1 here is an answer and not an error.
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

VF_HOSTFN(addoc, 501)(int32_t docRef, int16_t mode) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  l->recalculations.push_back(mode);
  return 0;
}

VF_HOSTFN(addoc, 509)(int32_t* value) {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  *value = l ? l->ref : 0;
  return l ? 0 : int32_t(paramErr);
}

// The array is rebuilt from the model on each call; its tabs handles, like
// the array, stay the host's.
VF_HOSTFN(addoc, 512)(Handle formats, Handle* specs) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l) return int32_t(paramErr);
  if (Handle old = l->tabSpecBlock) {
    auto* s = reinterpret_cast<tabspec*>(*old);
    // The count comes from the old block's own size, because the model may hold a different number
    // of specifications by now.
    for (size_t i = 0, n = size_t(GetHandleSize(old)) / sizeof(tabspec); i < n; ++i)
      if (s[i].tabs) DisposeHandle(s[i].tabs);
    DisposeHandle(old);
  }
  // Cleared memory matters if a tabs allocation fails halfway: the block stays on the layout with
  // null handles in its unfilled entries, and the next call can dispose of it by skipping those.
  l->tabSpecBlock = NewHandleClear(Size(l->tabSpecs.size() * sizeof(tabspec)));
  if (!l->tabSpecBlock) return int32_t(memFullErr);
  for (size_t i = 0; i < l->tabSpecs.size(); ++i) {
    auto& entries = l->tabSpecs[i];
    Handle tabs = nullptr;
    if (OSErr e = PtrToHand(entries.data(), &tabs, Size(entries.size() * sizeof(tabentry)))) return int32_t(e);
    // The block is dereferenced afresh on each pass, since allocating the tabs handle may move an
    // unlocked block.
    auto* s = reinterpret_cast<tabspec*>(*l->tabSpecBlock);
    s[i].count = uint16_t(entries.size());
    s[i].tabs = tabs;
  }
  *specs = l->tabSpecBlock;
  return 0;
}

VF_HOSTFN(addoc, 513)(int32_t docRef, uint8_t* valid) {
  vfhost::Layout* l = vfhost::model().layoutByRef(docRef);
  if (!valid) return int32_t(paramErr);
  *valid = l && l->valid ? 1 : 0;
  // For an unknown document, valid has already been set to 0 when the error is returned.
  return l ? 0 : int32_t(paramErr);
}

VF_HOSTFN(addoc, 4130)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->layout : 0;
}

VF_HOSTFN(addoc, 4127)(int32_t docRef, uint8_t* description) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !description) return int32_t(paramErr);
  // The caller's buffer must hold 128 bytes, of which only byte 64 can end up nonzero.
  std::memset(description, 0, 128);
  description[64] = l->description64;
  return 0;
}

VF_HOSTFN(addoc, 4054)(int32_t* flags) {
  if (!flags) return int32_t(paramErr);
  *flags = model().openFlags;
  return 0;
}

VF_HOSTFN(addoc, 2930)(int32_t docRef, void* record) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !record) return int32_t(paramErr);
  std::memcpy(record, l->lastSaveAs.data(), l->lastSaveAs.size());
  return 0;
}

// A file opened as a layout document is a project file of vfhost's.
VF_HOSTFN(addoc, 4804)(const FSSpec* spec, int16_t) {
  if (!spec) return int32_t(paramErr);
  FSSpec s = *spec;
  FInfo info{};
  // A file whose Finder information cannot be read ends here with that error, before any project
  // is opened.
  if (OSErr e = FSpGetFInfo(&s, &info)) return e;
  return vfhost::host().openProject(cl::PosixPath(s));
}

namespace {
// The document types plug-ins registered, as the host keeps them.
std::vector<OSType>& DocTypes() {
  static std::vector<OSType> types;
  // The list is rebuilt only when the number of types differs. Being static, it outlives the call,
  // so the pointer from 515 stays good until a rebuild.
  if (types.size() != vfhost::menus().fileTypes.size()) {
    types.clear();
    for (const auto& t : vfhost::menus().fileTypes) types.push_back(t.type);
  }
  return types;
}
}  // namespace

VF_HOSTFN(addoc, 515)(OSType** types) {
  if (!types) return int32_t(paramErr);
  *types = DocTypes().data();
  return 0;
}

VF_HOSTFN(addoc, 516)(int16_t* count) {
  if (!count) return int32_t(paramErr);
  *count = int16_t(DocTypes().size());
  return 0;
}

VF_HOSTFN(addoc, 498)(int32_t docRef, OSType pluginId, int16_t version, uint8_t flag, uint8_t* result) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  auto& v = l->requiredExts;
  for (auto& e : v)
    if (e.pluginId == pluginId) {
      // A plug-in keeps one entry per document: registering it again replaces the version and flag
      // and leaves result unwritten.
      e = {pluginId, version, flag};
      return 0;
    }
  v.push_back({pluginId, version, flag});
  if (result) *result = 1;
  return 0;
}

VF_HOSTFN(addoc, 499)(int32_t docRef, OSType pluginId, uint8_t* result) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  auto& v = l->requiredExts;
  const size_t before = v.size();
  std::erase_if(v, [&](const vfhost::Layout::RequiredExt& e) { return e.pluginId == pluginId; });
  // The result is written only when an entry was removed, so a caller that needs to tell the cases
  // apart must clear it first.
  if (result && v.size() != before) *result = 1;
  return 0;
}
