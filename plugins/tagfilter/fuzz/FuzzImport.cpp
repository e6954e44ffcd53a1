// libFuzzer target of the tagged-text import (RM_FUZZ; scripts/fuzz
// fuzz_tagged_import SECONDS): each input is imported as a tagged file into
// a fresh text box of vfhost, with every warning answered in advance.
#include <cstdint>
#include <string>

#include "tagfilter/FunctionGroups.h"
#include "vfhost/Filters.h"
#include "vfhost/FuzzKit.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

vfhost::Layout* gLayout = nullptr;
std::string gPath;

void Start() {
  const std::string disk = vfhost::fuzz::MountDisk("vfdisk-fuzz", {"Documents"});
  vfhost::fuzz::StartHost(vfhost::fuzz::AbortOnTrap);
  vfhost::LoadOptions o;
  o.resourceFile = TAGFILTER_RSRC;
  o.addHooksFirst = true;
  vfhost::fuzz::Link("tagfilter", ADActivateCallback, o);
  supressallmessages(1);
  gLayout = &vfhost::fuzz::NewLayout();
  gPath = disk + "/Documents/input";
  vfhost::fuzz::CreateInput(gPath, FourCC("ttxt"), FourCC("TEXT"));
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
