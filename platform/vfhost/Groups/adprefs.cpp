// The preferences group: the current document's units and the host's inch.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

// The units are those of the layout whose number is currentDocument; without such a layout both
// outputs stay unwritten.
VF_HOSTFN(adprefs, 1196)(uint8_t* horizontal, uint8_t* vertical) {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l) return int32_t(paramErr);
  *horizontal = l->units[0];
  *vertical = l->units[1];
  return 0;
}

VF_HOSTFN(adprefs, 1208)(Fixed* p) {
  *p = model().inchSetting;
  return 0;
}

VF_HOSTFN(adprefs, 1246)(uint8_t* value) {
  if (!value) return int32_t(paramErr);
  *value = vfhost::model().appSetting;
  return 0;
}
// Kept as given, with no range check; 1246 hands the same value back.
VF_HOSTFN(adprefs, 1247)(uint8_t value) {
  vfhost::model().appSetting = value;
  return 0;
}
