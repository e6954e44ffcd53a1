// libFuzzer target over one text import filter loaded as the host loads it
// (its bundle, once): each input is written to one file of the host's disk
// (FUZZ_FILE, with Finder type FUZZ_TYPE and creator FUZZ_CREATOR when given)
// and imported into a new text box, which goes again afterwards with the
// host's call log, alerts and error reports, so that memory stays flat over
// a long run. FUZZ_PLUGIN names the bundle.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "FuzzTrap.h"

namespace {

vfhost::Layout* gLayout = nullptr;
std::string gPath;

void Start() {
  std::string disk = (std::filesystem::temp_directory_path() / "vfimport-fuzz-XXXXXX").string();
  if (!::mkdtemp(disk.data())) std::abort();
  std::filesystem::create_directories(disk + "/System Folder/Preferences");
  std::filesystem::create_directories(disk + "/Documents");
  cl::MountVolume("VFDisk", disk, false);
  auto& host = vfhost::host();
  host.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) std::abort();
  host.onTrap = FuzzTrap;
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  if (!host.load(FUZZ_PLUGIN, o).setUp()) std::abort();
  auto& model = vfhost::model();
  gLayout = &model.newLayout(model.newProject("Fuzz"), "Layout 1");
  gPath = disk + "/Documents/" FUZZ_FILE;
  FSSpec spec{};
  cl::SpecFromPosix(gPath, &spec);
#ifdef FUZZ_TYPE
  FSpCreate(&spec, FourCC(FUZZ_CREATOR), FourCC(FUZZ_TYPE), 0);
#else
  FSpCreate(&spec, 0, 0, 0);  // the type comes from the name's suffix
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  FSSpec spec{};
  int16_t ref = 0;
  if (cl::SpecFromPosix(gPath, &spec) || FSpOpenDF(&spec, fsRdWrPerm, &ref)) std::abort();
  int32_t n = int32_t(size);
  SetEOF(ref, 0);
  FSWrite(ref, &n, data);
  FSClose(ref);
  auto& model = vfhost::model();
  vfhost::Box& box = model.addTextBox(*gLayout, "");
  model.makeCurrent(gLayout, &box);
  vfhost::ImportOptions o;
  o.readflags = 1;
  o.releaseTabs = true;
  vfhost::ImportFile(gPath, o);
  model.removeBox(box.ref);
  auto& host = vfhost::host();
  host.log().clear();
  host.alerts().clear();
  host.errorReports().clear();
  vfhost::dialogs().forgetClosed();
  return 0;
}
