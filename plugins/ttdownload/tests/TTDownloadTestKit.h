// The font downloader's core linked into the test program (its globals are
// the test's), started through vfhost with its resources compiled beside it;
// fonts are the committed fixtures (tests/fixtures, made by make-fixtures
// with fonttools) and the installed DejaVu and URW fonts, copied into the
// test's disk and entered into carbonlite's font table.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/FontDownload.h"
#include "ttdownload/FontTables.h"
#include "ttdownload/TTDownload.h"
#include "vfhost/HostTest.h"
#include "vfhost/Model.h"

namespace ttdownload_test {

inline const std::string kFixtures = TTDOWNLOAD_FIXTURES;
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
inline std::vector<uint8_t> PStr(const std::string& s) {
  std::vector<uint8_t> p(s.size() + 1);
  p[0] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

// The standard output of a command.
inline std::string Shell(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  if (!p) return out;
  char b[4096];
  for (size_t n; (n = std::fread(b, 1, sizeof b, p.get())) > 0;) out.append(b, n);
  return out;
}

class TTDownload : public vfhost::HostTest {
 protected:
  void TearDown() override {
    HostTest::TearDown();
    cl::test::SetSystemEncoding(kCFStringEncodingMacRoman);
  }
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.resourceFile = TTDOWNLOAD_TEST_RESOURCES;
    model().printStream.clear();
    model().printWrites.clear();
    return link("ttdownload", ADActivateCallback, o);
  }
  // A copy of a file on the test's disk, in "Fonts"; its HFS path.
  std::string Install(const std::string& source) {
    std::filesystem::create_directories(disk() + "/Fonts");
    const std::string name = std::filesystem::path(source).filename().string();
    std::filesystem::copy_file(source, disk() + "/Fonts/" + name, std::filesystem::copy_options::overwrite_existing);
    return "VFDisk:Fonts:" + name;
  }
  FSSpec Spec(const std::string& hfs) {
    FSSpec s{};
    const std::vector<uint8_t> p = PStr(hfs);
    FSMakeFSSpec(0, 0, p.data(), &s);
    return s;
  }
  // A family of one plain TrueType face from a font file; its font.
  FMFont AddTrueType(int16_t family, const std::string& name, const std::string& source,
                     const std::string& psName = "") {
    return cl::test::AddFontFace({family, name, 0, kFontFormatTrueType, psName, Spec(Install(source))});
  }
};

}  // namespace ttdownload_test
