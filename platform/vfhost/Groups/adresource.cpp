// The resource group.
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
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

namespace vfhost {

// "VarloFolian Settings" in the preferences folder of the disk, made when
// missing and kept open (below the plug-ins' files in the chain, as it is
// opened after them) until the host quits.
int16_t Host::settingsFile(FSSpec* spec) {
  if (settingsRes_ < 0) {
    int16_t vRef = 0;
    int32_t dir = 0;
    if (FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &vRef, &dir) != noErr) return -1;
    static const Str255 kName = "\x14VarloFolian Settings";
    FSMakeFSSpec(vRef, dir, kName, &settingsSpec_);
    const int16_t previous = CurResFile();
    int16_t ref = FSpOpenResFile(&settingsSpec_, fsRdWrPerm);
    if (ref < 0) {
      FSpCreateResFile(&settingsSpec_, FourCC("VFln"), FourCC("pref"), 0);
      ref = FSpOpenResFile(&settingsSpec_, fsRdWrPerm);
    }
    UseResFile(previous);
    if (ref < 0) return -1;
    settingsRes_ = ref;
  }
  if (spec) *spec = settingsSpec_;
  return settingsRes_;
}

void Host::closeSettingsFile() {
  if (settingsRes_ < 0) return;
  UpdateResFile(settingsRes_);
  CloseResFile(settingsRes_);
  settingsRes_ = -1;
}

}  // namespace vfhost

VF_HOSTFN(adresource, 1524)(int16_t* resFile, FSSpec* spec) {
  const int16_t ref = vfhost::host().settingsFile(spec);
  if (ref < 0) return int32_t(fnfErr);
  if (resFile) *resFile = ref;
  return 0;
}
