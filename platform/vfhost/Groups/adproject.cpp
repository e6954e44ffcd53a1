// Projects: names, the project of a layout, the document of a file
// operation and a project's file.
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(adproject, 4791)(int32_t docRef, int32_t* project) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *project = l->project;
  return 0;
}

VF_HOSTFN(adfile, 670)(int16_t* docNumber) {
  // A file operation's document goes before the current one. The value -1 means none, and only
  // when both are -1 does the call fail.
  const int16_t n = model().operationDocument != -1 ? model().operationDocument : model().currentDocument;
  if (n == -1) return int32_t(paramErr);
  *docNumber = n;
  return 0;
}

// A never-saved project has no file: fnfErr.
VF_HOSTFN(adfile, 4010)(int16_t docNumber, FSSpec* spec) {
  // The file belongs to the project, so the document number leads to its layout first and from
  // there to the project.
  vfhost::Layout* l = model().layoutByNumber(docNumber);
  vfhost::Project* p = l ? model().project(l->project) : nullptr;
  if (!p) return int32_t(paramErr);
  if (p->file.empty()) return int32_t(fnfErr);
  return int32_t(cl::SpecFromPosix(p->file, spec));
}

VF_HOSTFN(adutility, 4869)(int32_t result) { return result; }

namespace {
// The index counts from 1, as in the length-prefixed string. With no separator it is 0, which lets
// the caller subtract it without a special case.
int LastSeparator(const uint8_t* path) {
  for (int i = path[0]; i >= 1; --i)
    if (path[i] == ':' || path[i] == '/') return i;
  return 0;
}
}  // namespace

// Cuts the path to its last part in place. "Disk:Dir:Page" has length 13 and its last separator at
// 9, so 4 bytes move to the front and the length becomes 4. The ranges can overlap, hence memmove.
VF_HOSTFN(adfile, 645)(uint8_t* path) {
  const int at = LastSeparator(path);
  const int n = path[0] - at;
  std::memmove(path + 1, path + 1 + at, size_t(n));
  path[0] = uint8_t(n);
  return 0;
}


VF_HOSTFN(adproject, 4729)(int32_t project, int32_t* layout) {
  vfhost::Project* p = model().project(project);
  if (!p || p->closed) return int32_t(paramErr);
  // A reference in the list may no longer lead to a layout, so the first one that still does is
  // given.
  for (int32_t ref : p->layouts)
    if (model().layoutByRef(ref)) {
      *layout = ref;
      return 0;
    }
  return int32_t(paramErr);
}
