// The system defaults group's picture preview setting.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(adsysdef, 3092)() { return vfhost::model().picturePreview; }
VF_HOSTFN(adsysdef, 3093)(uint8_t on) {
  vfhost::model().picturePreview = on ? 1 : 0;
  return 0;
}
