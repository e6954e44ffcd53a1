// libFuzzer target of the LZW strip decoder (RM_FUZZ; scripts/fuzz
// fuzz_lzw_strips SECONDS): each input is a TIFF file read by vfhost's
// picture import, which hands its LZW strips to the decoder's core linked
// in here. The input's last byte picks the host's read buffer (2 to 17
// bytes, or 4096), so that refills land at every place of a code.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "vfhost/Pictures.h"
#include "FuzzTrap.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

vfhost::Layout* gLayout = nullptr;

void Start() {
  std::string disk = (std::filesystem::temp_directory_path() / "vflzw-fuzz-XXXXXX").string();
  if (!::mkdtemp(disk.data())) std::abort();
  std::filesystem::create_directories(disk + "/Documents");
  cl::MountVolume("VFDisk", disk, false);
  auto& host = vfhost::host();
  host.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) std::abort();
  host.onTrap = FuzzTrap;
  vfhost::LoadOptions o;
  o.addHooksFirst = true;  // the private code comes before setup registers it
  if (!host.link("lzwtiff", ADActivateCallback, o).setUp()) std::abort();
  auto& model = vfhost::model();
  gLayout = &model.newLayout(model.newProject("Fuzz"), "Layout 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  if (size == 0) return 0;
  const std::vector<uint8_t> file(data, data + size);
  auto& model = vfhost::model();
  const int32_t box = model.addPictureBox(*gLayout).ref;
  vfhost::PictureImportOptions o;
  const uint8_t pick = data[size - 1];
  o.bufferSize = pick < 0x80 ? 2 + pick % 16 : 4096;
  vfhost::ImportTiff(box, file, o);
  model.removeBox(box);
  vfhost::host().log().clear();
  return 0;
}
