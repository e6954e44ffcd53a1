// The text drawing state, trapping and Fixed rectangles, as drawing text
// on a page or on screen uses them (vfhost/PrintJob.h).
#include "carbonlite/MacMemory.h"
#include "glue/Records/Print.h"
#include "vfhost/HostFn.h"
#include "vfhost/PrintJob.h"

using vfhost::printJob;

VF_HOSTFN(adtext, 1951)(adtextstaterec* state) {
  if (!state) return int32_t(paramErr);
  *state = printJob().textState;
  return 0;
}

VF_HOSTFN(adtext, 1952)(const adtextstaterec* state) {
  if (!state) return int32_t(paramErr);
  printJob().textState = *state;
  return 0;
}

VF_HOSTFN(adtraps, 2011)(int32_t, int16_t, int16_t query, uint8_t* flag) {
  printJob().trapColours.push_back(printJob().textState.colour);
  if (flag) *flag = query == 0 ? printJob().trapSkip : 0;
  return query == 2 ? printJob().trap : Fixed(0);
}

VF_HOSTFN(adfixedrect, 748)(Fixed* rect, Fixed left, Fixed top, Fixed right, Fixed bottom) {
  if (!rect) return int32_t(paramErr);
  rect[0] = top;
  rect[1] = left;
  rect[2] = bottom;
  rect[3] = right;
  return 0;
}
