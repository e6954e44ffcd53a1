#include "TestEntry.h"

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"

namespace fontlink::test {
namespace {

// 'BAL' and the byte 0x95.
constexpr uint32_t kId = 0x424C4195u;

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

int32_t Activate(adactivaterec* a) {
  if (!(a->accept(kId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  myadresfnum = *a->resFileRef;
  return 0;
}

}  // namespace

int32_t Entry(void* record) { return Activate(static_cast<adactivaterec*>(record)); }

void LinkedTest::SetUp() {
  HostTest::SetUp();
  vfhost::LoadOptions o;
  o.resourceFile = FONTLINK_TEST_RESOURCES;
  ASSERT_TRUE(link("fontlink", Entry, o).setUp());
  // The core is called as from the plug-in's callbacks, its file current.
  UseResFile(myadresfnum);
}

}  // namespace fontlink::test
