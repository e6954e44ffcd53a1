// The file group: file-information references, numbers standing for
// (volume, directory, name), kept until released.
#include <map>
#include <string>
#include <tuple>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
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

// Plug-in preference files, in the preferences folder.
VF_HOSTFN(adfile, 4151)(const uint8_t* name, int16_t kind, int16_t permission, int32_t* ref) {
  int16_t v = 0;
  int32_t d = 0;
  if (OSErr e = FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &v, &d)) return e;
  FSSpec spec{};
  OSErr e = FSMakeFSSpec(v, d, name, &spec);
  if (e != noErr && e != fnfErr) return e;
  const OSType creator = FourCC("FLN3"), type = FourCC("FDTA");
  if (kind == 2) {
    if (e == fnfErr) FSpCreateResFile(&spec, creator, type, ScriptCode(-1));
    int16_t r = FSpOpenResFile(&spec, SInt8(permission));
    if (r == -1) {
      // A file without a resource fork gets one.
      FSpCreateResFile(&spec, creator, type, ScriptCode(-1));
      r = FSpOpenResFile(&spec, SInt8(permission));
    }
    if (r == -1) return ResError();
    *ref = r;
    return 0;
  }
  if (kind == 1) {
    if (e == fnfErr && (e = FSpCreate(&spec, creator, type, ScriptCode(-1))) != noErr) return e;
    int16_t r = 0;
    if ((e = FSpOpenDF(&spec, SInt8(permission), &r)) != noErr) return e;
    *ref = r;
    return 0;
  }
  return int32_t(paramErr);
}

VF_HOSTFN(adfile, 4152)(int16_t ref, int16_t kind) {
  if (kind == 2) {
    CloseResFile(ref);
    return ResError();
  }
  return kind == 1 ? FSClose(ref) : int32_t(paramErr);
}
