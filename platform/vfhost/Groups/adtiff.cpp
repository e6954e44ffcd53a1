// The TIFF group: the tags a plug-in gives the picture it imports.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(adtiff, 1924)(int16_t tag, int16_t, int32_t value) {
  vfhost::model().tiffTags.push_back({tag, value});
  return 0;
}
