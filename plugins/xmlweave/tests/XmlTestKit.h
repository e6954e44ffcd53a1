// Tests of the XML plug-in's classes: a plug-in linked into the test whose
// setup fills the main revision's tables, so that the code under test calls
// the host through vfhost; Xerces-C initialised; string lists made in a
// resource file of the test's own.
#pragma once

#include <xercesc/util/PlatformUtils.hpp>

#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"

namespace xmltest {

inline int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

inline int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("VkT\0"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

using Names = std::vector<std::string>;

class XmlTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    xercesc::XMLPlatformUtils::Initialize();
    ASSERT_TRUE(link("xmlweave", Entry).setUp());
  }
  void TearDown() override {
    HostTest::TearDown();
    xercesc::XMLPlatformUtils::Terminate();
  }

  // Opens (once) a resource file on the test's disk and adds the 'STR#' list.
  void AddStringList(int16_t id, const std::vector<std::string>& items) {
    if (resFile_ < 0) {
      std::string path = disk() + "/Strings.rsrc";
      ASSERT_EQ(cl::CreateResFilePath(path), noErr);
      resFile_ = cl::OpenResFilePath(path, fsRdWrPerm);
      ASSERT_GE(resFile_, 0);
    }
    std::string data{char(items.size() >> 8), char(items.size())};
    for (const std::string& s : items) data += char(s.size()) + s;
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(data.data(), &h, Size(data.size())), noErr);
    UseResFile(resFile_);
    AddResource(h, FourCC("STR#"), id, reinterpret_cast<const uint8_t*>("\0"));
    ASSERT_EQ(ResError(), noErr);
  }

  int16_t resFile_ = -1;
};

}  // namespace xmltest
