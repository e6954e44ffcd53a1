// Tests of the colour core: linked into the test program and entered
// through a small entry that does what the shell will (accepts 'FCLR',
// keeps the resource file, initsetuprecord and every group table, the
// private codes with the file examination on base + 10), with the
// plug-in's resources compiled for the test.
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"

namespace cmtest {

using Names = std::vector<std::string>;
using Bytes = std::string;

int32_t TestEntry(void* record);

class CmTest : public vfhost::HostTest {
 protected:
  void Start(vfhost::LoadOptions o = {}) {
    o.resourceFile = CM_TEST_RESOURCES;
    vfhost::LoadResult r = link("colormatch", TestEntry, o);
    ASSERT_TRUE(r.setUp());
    if (vfhost::Plugin* p = vfhost::host().plugin("colormatch"); p && p->resFile > 0) UseResFile(p->resFile);
  }
  // Runs f as the plug-in does, inside a call of the host (host functions
  // that ask who calls them answer for the plug-in).
  static void AsPlugin(std::function<void()> f) {
    static std::function<void()> pending;
    pending = std::move(f);
    vfhost::host().call(*vfhost::host().plugin("colormatch"),
                        [](void*) -> int32_t {
                          pending();
                          return 0;
                        },
                        nullptr, "test");
  }
  // A folder of the test's disk: its POSIX path; hfs receives "VFDisk:<name>:".
  std::string Folder(const std::string& name, std::string* hfs = nullptr) {
    std::filesystem::create_directories(disk() + "/" + name);
    if (hfs) *hfs = "VFDisk:" + name + ":";
    return disk() + "/" + name;
  }
};

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
}
// A length-prefixed string in a buffer that lives until the next call.
inline const uint8_t* P(const std::string& s) {
  static uint8_t buf[8][256];
  static int k = 0;
  uint8_t* b = buf[k++ % 8];
  cl::PSet(b, s);
  return b;
}
inline std::string S(const uint8_t* p) { return std::string(cl::PView(p)); }
// Runs a command; its exit status.
int Run(const std::string& command);
std::string Output(const std::string& command);

inline const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";

}  // namespace cmtest
