#include "carbonlite/ColorSync.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "carbonlite/TextUtils.h"

namespace {
std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}
uint32_t gSeed = 1;

struct Profile {
  FSSpec spec;
  uint8_t header[128];
  std::string name;
};

std::vector<Profile> Profiles() {
  std::vector<Profile> out;
  for (const std::string& hfs : Folders()) {
    Str255 p;
    cl::PSet(p, hfs);
    FSSpec folder{};
    if (FSMakeFSSpec(0, 0, p, &folder)) continue;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(cl::PosixPath(folder), ec))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      Profile pr{};
      std::ifstream in(f, std::ios::binary);
      if (!in.read(reinterpret_cast<char*>(pr.header), sizeof pr.header) || std::memcmp(pr.header + 36, "acsp", 4))
        continue;
      if (cl::SpecFromPosix(f.string(), &pr.spec)) continue;
      pr.name = f.filename().string();
      out.push_back(pr);
    }
  }
  return out;
}
}  // namespace

CMError CMIterateColorSyncFolder(CMProfileIterateUPP proc, uint32_t* seed, uint32_t* count, void* refCon) {
  const std::vector<Profile> profiles = Profiles();
  if (count) *count = uint32_t(profiles.size());
  if (!proc) return 0;
  if (seed && *seed == gSeed) return 0;
  if (seed) *seed = gSeed;
  for (const Profile& pr : profiles) {
    CMProfileIterateData d{};
    d.dataVersion = 0x00020000;
    std::memcpy(d.header, pr.header, sizeof d.header);
    cl::PSet(d.name, pr.name);
    d.location.locType = cmFileBasedProfile;
    d.location.u.fileLoc.spec = pr.spec;
    if (OSErr e = proc(&d, refCon)) return e;
  }
  return 0;
}

namespace {
OSType gPreferredCMM = 0;
}  // namespace

CMError CMGetPreferredCMM(OSType* cmmType, Boolean* preferredCMMNotFound) {
  if (cmmType) *cmmType = gPreferredCMM;
  if (preferredCMMNotFound) *preferredCMMNotFound = false;
  return 0;
}

namespace cl::test {
void SetPreferredCMM(OSType cmm) { gPreferredCMM = cmm; }

void SetColorSyncFolders(const std::vector<std::string>& hfsPaths) {
  Folders() = hfsPaths;
  ++gSeed;
}
}  // namespace cl::test
