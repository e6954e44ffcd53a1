// The spelling group: where the host's language names and font menu lie.
#include "vfhost/HostFn.h"

VF_HOSTFN(adspell, 1689)(int16_t* resFile) {
  *resFile = vfhost::host().resFile;
  return 0;
}
