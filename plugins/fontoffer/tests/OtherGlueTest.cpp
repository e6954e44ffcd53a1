// The plug-in's core built on the glue of revision 78: its setup check with
// revision 186's triple must refuse that glue.
#include <gtest/gtest.h>

#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

class FontOfferOnOtherGlue : public vfhost::HostTest {};

TEST_F(FontOfferOnOtherGlue, SetupWithAnotherRevisionsTripleFails) {
  vfhost::LoadOptions o;
  o.hostVersion = 0x06500000u;
  o.resourceFile = FONTOFFER_TEST_RESOURCES;
  o.addHooksFirst = true;
  const vfhost::LoadResult r = link("fontoffer", ADActivateCallback, o);
  EXPECT_EQ(r.activation, 0);
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_TRUE(vfhost::Host::get().plugin("fontoffer")->registrations.empty());
}

}  // namespace
