// The file group: file-information references, numbers standing for
// (volume, directory, name), kept until released.
#include <map>
#include <string>
#include <tuple>

#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"

namespace {
struct FileInfo {
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  std::string name;
};
std::map<int32_t, FileInfo>& Refs() {
  static std::map<int32_t, FileInfo> refs;
  return refs;
}
int32_t gNextRef = 1;
}  // namespace

VF_HOSTFN(adfile, 4983)(int16_t vRefNum, int32_t dirID, const uint8_t* name, int32_t, uint8_t, uint8_t,
                        int32_t* ref) {
  *ref = gNextRef++;
  Refs()[*ref] = {vRefNum, dirID, name ? std::string(cl::PView(name)) : std::string()};
  return 0;
}

VF_HOSTFN(adfile, 4984)(int32_t* ref) {
  *ref = gNextRef++;
  Refs()[*ref] = {};
  return 0;
}

VF_HOSTFN(adfile, 4985)(int32_t ref) { return Refs().erase(ref) ? 0 : int32_t(paramErr); }
