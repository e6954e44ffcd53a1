// libFuzzer target: one RTF import through vfhost of each input (the
// filter's bundle loaded once; a new text box each time, removed after).
#include <cstdint>
#include <string>

#include "carbonlite/DateTime.h"
#include "vfhost/Filters.h"
#include "vfhost/FuzzKit.h"

namespace {
std::string gPath;
vfhost::Layout* gLayout = nullptr;

void Start() {
  const std::string disk = vfhost::fuzz::MountDisk("vfrtf", {"System Folder/Preferences", "Documents"});
  cl::test::UseManualClock(3880526400u, 1000000);
  vfhost::fuzz::StartHost();
  vfhost::fuzz::Load("rtffilter");
  gLayout = &vfhost::fuzz::NewLayout();
  gPath = disk + "/Documents/in.rtf";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  vfhost::fuzz::WriteInput(gPath, data, size);
  vfhost::Box& box = vfhost::fuzz::CurrentTextBox(*gLayout);
  vfhost::ImportOptions o;
  o.readflags = 1;
  vfhost::ImportFile(gPath, o);
  vfhost::fuzz::Forget(box.ref);
  return 0;
}
