// The blends plug-in's core linked into the test program (its globals are
// the test's), entered through the required-component protocol with its
// resources compiled beside it.
#pragma once

#include <cstring>
#include <string>

#include "blendkit/Blendkit.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace blendkit_test {

// A four-character code from a text known only at run time.
inline OSType Code(const char* s) {
  return OSType(uint8_t(s[0])) << 24 | OSType(uint8_t(s[1])) << 16 | OSType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

class BlendTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    faults() = {};
    model().blendKinds.clear();
    gLanguageID = 0;
    curLangId = -1;
    gMakingEPS = 0;
    gIsDeviceNColor = 0;
    vfhost::printJob() = {};
  }
  vfhost::LoadResult Start(int16_t language = 0) {
    vfhost::LoadOptions o;
    o.hostVersion = 0x06500000u;
    o.protocol = vfhost::Protocol::Component;
    o.resourceFile = BLENDKIT_TEST_RESOURCES;
    o.language = language;
    return link("blendkit", ADActivateCallback, o);
  }
  // Fires at the plug-in loaded last only (earlier tests' stay listed).
  int32_t Fire(int32_t code, void* record) {
    return vfhost::host().fire(code, record, vfhost::Fire::All, vfhost::host().plugins().back().get());
  }
  vfhost::Layout& Layout() {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    model().addPages(l, {1});
    model().makeCurrent(&l);
    return l;
  }
  // A box's blend as the host keeps it: owner and blend id as its slug.
  void SetBlend(vfhost::Box& b, uint32_t owner, int16_t id) {
    std::string bytes(6, '\0');
    std::memcpy(bytes.data(), &owner, 4);
    std::memcpy(bytes.data() + 4, &id, 2);
    (*model().slugs(b.slugs))[kBlendSlug] = bytes;
  }
  void ClearBlend(vfhost::Box& b) { model().slugs(b.slugs)->erase(kBlendSlug); }
};

}  // namespace blendkit_test
