// libFuzzer target of the LZW strip decoder (RM_FUZZ; scripts/fuzz
// fuzz_lzw_strips SECONDS): each input is a TIFF file read by vfhost's
// picture import, which hands its LZW strips to the decoder's core linked
// in here. The input's last byte picks the host's read buffer (2 to 17
// bytes, or 4096), so that refills land at every place of a code.
#include <cstdint>
#include <vector>

#include "vfhost/FuzzKit.h"
#include "vfhost/Pictures.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

vfhost::Layout* gLayout = nullptr;

void Start() {
  vfhost::fuzz::MountDisk("vflzw-fuzz", {"Documents"});
  vfhost::fuzz::StartHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;  // the private code comes before setup registers it
  vfhost::fuzz::Link("lzwtiff", ADActivateCallback, o);
  gLayout = &vfhost::fuzz::NewLayout();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gLayout) Start();
  if (size == 0) return 0;
  const std::vector<uint8_t> file(data, data + size);
  const int32_t box = vfhost::model().addPictureBox(*gLayout).ref;
  vfhost::PictureImportOptions o;
  const uint8_t pick = data[size - 1];
  o.bufferSize = pick < 0x80 ? 2 + pick % 16 : 4096;
  vfhost::ImportTiff(box, file, o);
  vfhost::fuzz::Forget(box);
  return 0;
}
