// libFuzzer target of the tagged-text import (RM_FUZZ; scripts/fuzz
// fuzz_tagged_import SECONDS): each input is imported as a tagged file into
// a fresh text box of vfhost, with every warning answered in advance.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "tagfilter/FunctionGroups.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

vfhost::Layout* gLayout = nullptr;
std::string gPath;

void Start() {
  std::string disk = (std::filesystem::temp_directory_path() / "vfdisk-fuzz-XXXXXX").string();
  if (!::mkdtemp(disk.data())) std::abort();
  std::filesystem::create_directories(disk + "/Documents");
  cl::MountVolume("VFDisk", disk, false);
  auto& host = vfhost::host();
  host.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) std::abort();
  host.onTrap = [](const std::string&) { std::abort(); };
  vfhost::LoadOptions o;
  o.resourceFile = TAGFILTER_RSRC;
  o.addHooksFirst = true;
  if (!host.link("tagfilter", ADActivateCallback, o).setUp()) std::abort();
  supressallmessages(1);
  auto& model = vfhost::model();
  gLayout = &model.newLayout(model.newProject("Fuzz"), "Layout 1");
  gPath = disk + "/Documents/input";
  FSSpec spec{};
  cl::SpecFromPosix(gPath, &spec);
  FSpCreate(&spec, FourCC("ttxt"), FourCC("TEXT"), 0);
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
  vfhost::Box& box = vfhost::model().addTextBox(*gLayout, "");
  vfhost::model().makeCurrent(gLayout, &box);
  vfhost::ImportOptions o;
  o.readflags = 1;
  o.releaseTabs = true;
  vfhost::ImportFile(gPath, o);
  vfhost::host().alerts().clear();
  vfhost::host().errorReports().clear();
  // Nothing of an input outlives it: its box (with its story) and the
  // host's call log go, so that memory stays flat over a long run.
  vfhost::model().removeBox(box.ref);
  vfhost::host().log().clear();
  vfhost::dialogs().forgetClosed();
  return 0;
}
