// libFuzzer target: one RTF import through vfhost of each input (the
// filter's bundle loaded once; a new text box each time, removed after).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {
std::string gDisk;
vfhost::Layout* gLayout = nullptr;

void Start() {
  std::string t = (std::filesystem::temp_directory_path() / "vfrtf-XXXXXX").string();
  if (!::mkdtemp(t.data())) std::abort();
  gDisk = t;
  std::filesystem::create_directories(gDisk + "/System Folder/Preferences");
  std::filesystem::create_directories(gDisk + "/Documents");
  cl::MountVolume("VFDisk", gDisk, false);
  cl::test::UseManualClock(3880526400u, 1000000);
  vfhost::host().root = VF_ROOT_DIR;
  cl::SetMainBundlePath(vfhost::host().root + "/VarloFolian.app");
  vfhost::host().openResources();
  if (!vfhost::host().load("rtffilter").setUp()) std::abort();
  gLayout = &vfhost::model().newLayout(vfhost::model().newProject("Book"), "Layout 1");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  std::string path = gDisk + "/Documents/in.rtf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vfhost::Box& box = vfhost::model().addTextBox(*gLayout, "");
  vfhost::model().makeCurrent(gLayout, &box);
  vfhost::ImportOptions o;
  o.readflags = 1;
  vfhost::ImportFile(path, o);
  // Nothing of an input outlives it: its box (with its story) and the
  // host's call log go, so that memory stays flat over a long run.
  vfhost::model().removeBox(box.ref);
  vfhost::host().log().clear();
  vfhost::host().alerts().clear();
  vfhost::host().errorReports().clear();
  vfhost::dialogs().forgetClosed();
  return 0;
}
