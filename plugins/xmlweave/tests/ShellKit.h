// Tests of the XML plug-in itself: its core linked into the test and entered
// through its own ADActivateCallback with its built resource file, beside
// the fakes of the plug-ins it looks up (all present unless a test says
// otherwise), so that tests see its objects and globals as well as the call
// log and the host model.
#pragma once

#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"
#include "xmlweave/MainAD.h"

namespace xmltest {

using Names = std::vector<std::string>;

inline const std::string kResources = std::string(VF_ROOT_DIR) + "/Addendix/xmlweave.adx/Contents/Resources/xmlweave.rsrc";

struct Neighbours {
  int placeholderGroups = 3;
  bool webTools = true, tables = true, articles = true;
};

class ShellTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The host's folder is the test's own: setup makes the template folders
    // there.
    std::filesystem::create_directories(disk() + "/Applications");
    model().applicationFolder = disk() + "/Applications";
    // The test process keeps the XML library up for the plug-in's whole life.
    xercesc::XMLPlatformUtils::Initialize();
  }
  void TearDown() override {
    HostTest::TearDown();
    xercesc::XMLPlatformUtils::Terminate();
  }

  vfhost::LoadResult Start(vfhost::LoadOptions o = {}, Neighbours n = {}, int32_t (*entry)(void*) = ADActivateCallback) {
    if (n.webTools) vfhost::fakes::WebTools();
    if (n.tables) vfhost::fakes::Tables();
    if (n.articles) vfhost::fakes::Articles();
    // Last, so that no other fake's group follows a missing one of its own.
    if (n.placeholderGroups) vfhost::fakes::Placeholder(n.placeholderGroups);
    o.resourceFile = kResources;
    vfhost::LoadResult r = link("xmlweave", entry, o);
    // Tests also call into the core directly, as code of the plug-in: its
    // file is then current, as it is during every call the host makes.
    if (vfhost::Plugin* p = vfhost::host().plugin("xmlweave"); p && p->resFile > 0) UseResFile(p->resFile);
    return r;
  }
  vfhost::Plugin& Plugin() { return *vfhost::host().plugin("xmlweave"); }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> c;
    for (const vfhost::Registration& r : Plugin().registrations) c.push_back(r.code);
    return c;
  }
  int32_t SetLanguage(int16_t language) {
    adsetlanguagerec r{};
    r.language = language;
    return fire(ADCB_SETLANGUAGE, &r);
  }
  // A resource of the test's own (a file opened once on the test's disk,
  // left current: the chain is searched from it back to the plug-in's).
  void AddTestResource(ResType type, int16_t id, const std::string& bytes) {
    if (resFile_ < 0) {
      std::string path = disk() + "/Test.rsrc";
      ASSERT_EQ(cl::CreateResFilePath(path), noErr);
      resFile_ = cl::OpenResFilePath(path, fsRdWrPerm);
      ASSERT_GE(resFile_, 0);
    }
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
    UseResFile(resFile_);
    AddResource(h, type, id, reinterpret_cast<const uint8_t*>("\0"));
    ASSERT_EQ(ResError(), noErr);
  }
  size_t Count(const std::string& name, size_t since = 0) {
    Names n = log().names(since);
    return size_t(std::count(n.begin(), n.end(), name));
  }

  int16_t resFile_ = -1;
};

// Big-endian fields of resource bodies, as tests write them.
inline std::string BE16(int v) { return {char(uint16_t(v) >> 8), char(v & 0xFF)}; }
inline uint32_t Code(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
inline std::string PStr(const std::string& s) { return char(s.size()) + s; }
inline std::string Roman(std::string_view utf8) {
  std::string out;
  cl::Utf8ToRoman(utf8, out);
  return out;
}

}  // namespace xmltest
