// libFuzzer targets of the colour plug-in's file readers, its core linked in
// and started through vfhost (the readers take memory through the host):
//   FUZZ_PROFILE   the profile header and description reader on a file;
//   FUZZ_TIFFTAGS  the TIFF directory reader, every entry read in every
//                  width, and the embedded profile as the hook reads it,
//                  then examined as a profile.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "colormatch/Globals.h"
#include "colormatch/LogFile.h"
#include "colormatch/Profiles.h"
#include "colormatch/TiffReader.h"
#include "glue/ADSetup.h"
#include "vfhost/FuzzKit.h"

namespace {

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

int32_t Entry(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  if (!(a->accept(FourCC("FCLR"), 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  myresfile = *a->resFileRef;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

std::string gPath;
unsigned char gHfs[256];

void Start() {
  const std::string disk = vfhost::fuzz::MountDisk("vfcolor-fuzz", {"Documents"});
  vfhost::fuzz::StartHost();
  vfhost::LoadOptions o;
  o.resourceFile = CM_RESOURCES;
  vfhost::fuzz::Link("colormatch", Entry, o);
  gPath = disk + "/Documents/input";
  const std::string hfs = "VFDisk:Documents:input";
  gHfs[0] = uint8_t(hfs.size());
  std::copy(hfs.begin(), hfs.end(), gHfs + 1);
}

void Examine(s_logfilerec* reader) {
  iccinforec rec{};
  uint8_t desc[256] = {0};
  icc_getprofilefileinfo(reader, &rec, 128, desc);
  icc_getprofilefileinfo(reader, &rec, 7, desc);
}

#ifdef FUZZ_TIFFTAGS
void Tags(s_logfilerec* reader) {
  s_tiffrdrec* dir = nullptr;
  if (tiffrd_open(reader, &dir) || !dir) return;
  std::vector<uint8_t> out;
  for (int32_t k = 0; k <= dir->entryCount + 1; ++k) {
    for (int32_t type : {0, 1, 3, 4, 7}) {
      int32_t outType = 0, size = 0;
      tiffrd_readtag(dir, k, 0x7FFFFFFF, type, &outType, &size, nullptr);
      // A bounded read of what the entry claims.
      const int32_t want = std::clamp(size, 0, 1 << 16);
      out.assign(size_t(want) + 16, 0);
      tiffrd_readtag(dir, k, want, type, &outType, &size, out.data());
    }
  }
  int32_t index = 0;
  for (uint32_t tag : {256u, 259u, 273u, 34675u, 65535u}) tiffrd_findtag(dir, tag, &index);
  // The embedded profile, read as the picture hook reads it and examined.
  if (tiffrd_findtag(dir, 34675, &index) == 0 && index > 0) {
    const tiffentryrec& e = dir->entries[index - 1];
    if ((e.type == 7 || e.type == 1) && e.count > 0 && e.count <= (1u << 20) &&
        uint64_t(e.value) + e.count <= uint64_t(reader->length)) {
      std::vector<char> profile(e.count);
      int32_t type = 0, size = 0;
      if (tiffrd_readtag(dir, index, int32_t(e.count), e.type, &type, &size, profile.data()) == 0) {
        std::ofstream(gPath + ".icc", std::ios::binary).write(profile.data(), std::streamsize(profile.size()));
        std::string hfs = "VFDisk:Documents:input.icc";
        unsigned char p[256];
        p[0] = uint8_t(hfs.size());
        std::copy(hfs.begin(), hfs.end(), p + 1);
        s_logfilerec* r = nullptr;
        if (disklogfile_open(p, nullptr, &r) == 0) Examine(r);
        if (r) logfile_close(r);
      }
    }
  }
  tiffrd_close(dir);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gPath.empty()) Start();
  vfhost::fuzz::WriteInput(gPath, data, size);
  s_logfilerec* reader = nullptr;
  if (disklogfile_open(gHfs, nullptr, &reader) == 0) {
#ifdef FUZZ_TIFFTAGS
    Tags(reader);
#else
    Examine(reader);
#endif
  }
  if (reader) logfile_close(reader);
  vfhost::fuzz::Forget();
  return 0;
}
