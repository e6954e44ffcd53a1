// The filter group.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

// Recorded only, for now: nothing runs the export it names.
VF_HOSTFN(adfilter, 738)(Handle format, int16_t scope, int32_t box) {
  if (!format || !*format || GetHandleSize(format) < 2 || (scope != 1 && scope != 2)) return int32_t(paramErr);
  int16_t number = 0;
  std::memcpy(&number, *format, 2);
  vfhost::model().filterExports.push_back({number, scope, box});
  return 0;
}
