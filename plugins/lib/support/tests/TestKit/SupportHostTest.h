// Tests of support themes that call the host: a plug-in linked into the test
// whose setup fills the main revision's tables, so that the code under test
// reaches vfhost as a plug-in's would.
#pragma once

#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"

namespace vsupport_test {

inline int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

inline int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("VSUP"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

class SupportHostTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(link("support", Entry).setUp());
  }
};

}  // namespace vsupport_test
