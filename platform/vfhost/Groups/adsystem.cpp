// The system group: the host version, the language-support record, and
// the plug-in manager's folder.
#include <cstring>

#include "carbonlite/Files.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

VF_HOSTFN(adsystem, 1882)(uint32_t* version) {
  vfhost::Plugin* p = vfhost::host().caller();
  if (!p || !version) return false;
  *version = p->info.version;
  return true;
}

VF_HOSTFN(adsystem, 4939)(uint8_t* support) {
  if (!support) return int32_t(paramErr);
  std::memcpy(support, vfhost::model().languageSupport, sizeof vfhost::model().languageSupport);
  return 0;
}

// The scratch record names the preferences folder: (volume, directory).
VF_HOSTFN(adadmanager, 2551)(uint8_t* path, void* scratch) {
  // Without a scratch record: the name of the host's plug-in folder.
  if (!scratch) {
    if (!path) return int32_t(paramErr);
    std::memcpy(path, "\x08" "Addendix", 9);
    return 0;
  }
  int16_t v = 0;
  int32_t d = 0;
  OSErr e = FindFolder(kOnSystemDisk, FourCC("pref"), true, &v, &d);
  if (e) return e;
  if (path) path[0] = 0;
  std::memcpy(scratch, &v, 2);
  std::memcpy(static_cast<uint8_t*>(scratch) + 2, &d, 4);
  return 0;
}

// Without a scratch record: the application's folder (the main bundle's),
// when a volume holds it.
VF_HOSTFN(addoc, 4014)(void* scratch, FSSpec* folder) {
  if (!folder) return int32_t(paramErr);
  if (!scratch) {
    *folder = {};
    FSSpec inside{};
    const OSErr e = cl::SpecFromPosix(vfhost::host().root + "/.vf-app-folder", &inside);
    if (e != noErr && e != fnfErr) return e;
    folder->vRefNum = inside.vRefNum;
    folder->parID = inside.parID;
    return 0;
  }
  int16_t v = 0;
  int32_t d = 0;
  std::memcpy(&v, scratch, 2);
  std::memcpy(&d, static_cast<const uint8_t*>(scratch) + 2, 4);
  *folder = {};
  folder->vRefNum = v;
  folder->parID = d;
  return 0;
}

// The full HFS path of a folder (an empty name) or file, walking up the
// catalog.
VF_HOSTFN(adfile, 4006)(const FSSpec* spec, uint8_t* path, int16_t) {
  std::string out = std::string(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
  int32_t dir = spec->parID;
  while (dir > 1) {
    Str255 name = {0};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = spec->vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr e = PBGetCatInfoSync(&pb)) return e;
    std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
    out = out.empty() ? n : n + ":" + out;
    dir = pb.dirInfo.ioDrParID;
  }
  if (out.size() > 255) return int32_t(bdNamErr);
  path[0] = uint8_t(out.size());
  std::memcpy(path + 1, out.data(), out.size());
  return 0;
}
