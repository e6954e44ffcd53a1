// The menu group: the rebuilds asked for, recorded in the model.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(admenu, 1031)(int32_t which) {
  vfhost::model().colourMenuRebuilds.push_back(which);
  return 0;
}

VF_HOSTFN(admenu, 1032)(int32_t document) {
  vfhost::model().styleMenuRebuilds.push_back(document);
  return 0;
}
