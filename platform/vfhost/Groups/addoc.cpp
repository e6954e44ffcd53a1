// The document group.
#include "vfhost/HostFn.h"

VF_HOSTFN(addoc, 507)(int16_t* docNumber) {
  *docNumber = vfhost::host().currentDocument;
  return 0;
}
