// The EPS group's colour information of a picture, as the test gave it.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Picture.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

// Reports a picture box's colour information from values stored on the box; a nonzero stored
// result is returned at once, with the record left untouched.
VF_HOSTFN(adeps, 5011)(int32_t box, int16_t, int16_t, void* info) {
  vfhost::Box* b = vfhost::model().box(box);
  if (!b || !info) return int32_t(paramErr);
  if (b->epsInfoResult) return b->epsInfoResult;
  auto* r = static_cast<adepscolorinfo*>(info);
  r->process = b->epsProcess;
  if (b->epsCustomNames.empty()) return 0;
  std::string names;
  // Each name is packed as a length byte and its characters: "Red" becomes 3, R, e, d.
  for (const std::string& n : b->epsCustomNames) names += char(n.size()) + n;
  r->colors = NewHandleClear(4);
  PtrToHand(names.data(), &r->customNames, Size(names.size()));
  return 0;
}
