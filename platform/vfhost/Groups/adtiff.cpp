// The TIFF group: the tags a plug-in gives the picture it imports, and the
// tags of the TIFF picture the host reads.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"
#include "vfhost/Pictures.h"

VF_HOSTFN(adtiff, 1924)(int16_t tag, int16_t, int32_t value) {
  vfhost::model().tiffTags.push_back({tag, value});
  return 0;
}

VF_HOSTFN(adtiff, 1923)(int16_t tag, uint8_t* isHandle, ADWord* value) {
  return vfhost::TiffTag(tag, isHandle, value) ? 1 : 0;
}

VF_HOSTFN(adtiff, 1925)() { return vfhost::TiffByteOrder(); }
