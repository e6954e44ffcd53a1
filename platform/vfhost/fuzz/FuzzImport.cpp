// libFuzzer target over one text import filter loaded as the host loads it
// (its bundle, once): each input is written to one file of the host's disk
// (FUZZ_FILE, with Finder type FUZZ_TYPE and creator FUZZ_CREATOR when given)
// and imported into a new text box, which goes again afterwards with what
// the input left in the host. FUZZ_PLUGIN names the bundle.
#include <cstdint>
#include <string>

#include "vfhost/Filters.h"
#include "vfhost/FuzzKit.h"

namespace {

vfhost::Layout* gLayout = nullptr;
std::string gPath;

void Start() {
  const std::string disk = vfhost::fuzz::MountDisk("vfimport-fuzz", {"System Folder/Preferences", "Documents"});
  vfhost::fuzz::StartHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  vfhost::fuzz::Load(FUZZ_PLUGIN, o);
  gLayout = &vfhost::fuzz::NewLayout();
  gPath = disk + "/Documents/" FUZZ_FILE;
#ifdef FUZZ_TYPE
  vfhost::fuzz::CreateInput(gPath, FourCC(FUZZ_CREATOR), FourCC(FUZZ_TYPE));
#else
  vfhost::fuzz::CreateInput(gPath);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  vfhost::fuzz::WriteInput(gPath, data, size);
  vfhost::Box& box = vfhost::fuzz::CurrentTextBox(*gLayout);
  vfhost::ImportOptions o;
  o.readflags = 1;
  o.releaseTabs = true;
  vfhost::ImportFile(gPath, o);
  vfhost::fuzz::Forget(box.ref);
  return 0;
}
