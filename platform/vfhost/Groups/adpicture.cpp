// The picture group: the state of a box's picture and its re-import.
#include "carbonlite/MacTypes.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(adpicture, 1161)(int32_t box, int32_t) {
  vfhost::Box* b = vfhost::model().box(box);
  return b ? b->pictureState : int32_t(paramErr);
}

VF_HOSTFN(adpicture, 1160)(int32_t box, int32_t) {
  vfhost::Box* b = vfhost::model().box(box);
  if (!b || !b->picture) return int32_t(paramErr);
  ++b->reimports;
  return 0;
}
