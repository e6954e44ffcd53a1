// The resource group.
#include "vfhost/HostFn.h"

// The calling plug-in's own file (a test calling directly stands for the
// last plug-in loaded): the host's lies below it in the resource chain, so a
// search from it reaches both.
VF_HOSTFN(adresource, 1523)(int16_t* resFile) {
  vfhost::Plugin* p = vfhost::host().caller();
  if (!p && !vfhost::host().plugins().empty()) p = vfhost::host().plugins().back().get();
  *resFile = p ? p->resFile : vfhost::host().resFile;
  return 0;
}
