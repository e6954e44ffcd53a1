// The system group: the host version, the language-support record, the
// plug-in manager's folder and the application's file.
#include <cstring>
#include <filesystem>
#include <string>

#include "carbonlite/CoreFoundation.h"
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

namespace {

// The application's file, VarloFolian.app in the application folder. A folder
// outside the mounted volumes becomes a volume of its own.
int32_t ApplicationSpec(FSSpec* spec) {
  std::string folder = vfhost::model().applicationFolder;
  if (folder.empty()) {
    CFBundleRef main = CFBundleGetMainBundle();
    CFURLRef url = main ? CFBundleCopyBundleURL(main) : nullptr;
    char path[4096];
    const bool ok = url && CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
    if (url) CFRelease(url);
    if (!ok) return int32_t(fnfErr);
    folder = std::filesystem::path(path).parent_path().string();
  }
  OSErr e = cl::SpecFromPosix(folder + "/VarloFolian.app", spec);
  if (e == nsvErr) {
    cl::MountVolume("VarloFolian", folder, false);
    e = cl::SpecFromPosix(folder + "/VarloFolian.app", spec);
  }
  return e == fnfErr ? 0 : e;
}

}  // namespace

VF_HOSTFN(addoc, 4014)(void* scratch, FSSpec* folder) {
  if (!folder) return int32_t(paramErr);
  if (!scratch) return ApplicationSpec(folder);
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

// The content tool (1) unless a test or a plug-in chose another.
VF_HOSTFN(adsystem, 1886)() { return vfhost::model().tool; }

VF_HOSTFN(adsystem, 1890)(int16_t mode) {
  vfhost::model().tool = mode;
  return 0;
}

VF_HOSTFN(adsystem, 1881)(int16_t tool) {
  vfhost::model().tool = tool;
  return 0;
}

VF_HOSTFN(adsystem, 1892)(int32_t* words, int32_t* zero) {
  if (!words || !zero) return int32_t(paramErr);
  vfhost::model().fontUsageDialogs.emplace_back(words[0], words[1]);
  return 0;
}
