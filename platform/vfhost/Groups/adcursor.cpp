// The cursor group: nothing to show; the call log records the cursor.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(adcursor, 427)(int16_t) { return 0; }

VF_HOSTFN(adcursor, 433)(uint8_t* flag) {
  if (!flag) return int32_t(paramErr);
  *flag = vfhost::model().cursorFlag;
  return int32_t(0);
}

VF_HOSTFN(adcursor, 430)(uint8_t flag) {
  vfhost::model().cursorFlag = flag;
  return int32_t(0);
}
