/*
 * Registers two callbacks with the host at activation and lets them do the rest. Add-hooks
 * reserves the private codes and derives SM_stubcbcodeid from them; setup then fills the function
 * groups and picks the style-manager table, leaving its answer in gInstall. Add-hooks has to run
 * before setup, because the stub's callbacks are registered under codes counted from
 * SM_stubcbcodeid.
 */
#include "StubPlugin.h"

#include "carbonlite/MacMemory.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "support/Unicode.h"
#include "wordfilter/StyleManager.h"

namespace wordfilter_test {

int32_t gInstall = 0;

namespace {

constexpr int32_t kSetupFailed = 0x56000401;
int32_t gBaseCode = 0;

// Step 9 of the filter's setup.
int32_t InstallStyleManager(adsetuprec* r) {
  int32_t code = 0, group = 0;
  bool outside = r->getPluginBaseCode(PLUGINID_STYLEMANAGER, &code) == 0 &&
                 r->getPluginBaseGroup(PLUGINID_STYLEMANAGER, &group) == 0 &&
                 r->getFunctionGroup(uint32_t(group), reinterpret_cast<ADWord***>(&SM_funchndl), nullptr, 0) == 0 &&
                 SM_funchndl && SM_slot<SM_registerad_fn>(SM_registerad)(FourCC("WRD0"), true, 0, false);
  if (outside) return 0;
  // The handle may already point at the outside table when only the registration was refused, so
  // it is cleared before the stub fills its own.
  SM_funchndl = nullptr;
  if (SM_STUB_filltable(&SM_funchndl)) return kSetupFailed;
  SM_slot<SM_registerad_fn>(SM_registerad)(FourCC("WRD0"), true, 0, false);
  r->registerCallback(ADCB_SETLANGUAGE, &stub_setlangauge, 7, 200, nullptr);
  r->registerCallback(SM_stubcbcodeid, &conflictwap, 7, 200, nullptr);
  r->registerCallback(SM_stubcbcodeid + 1, &renamewap, 7, 200, nullptr);
  return 0;
}

int32_t AddHooks(adaddadhooksrec* r) {
  if (int32_t e = r->reserveCallbackCodes(10, &gBaseCode)) return e;
  // The last two of the ten reserved codes: a base of 100 gives 108 and 109.
  SM_stubcbcodeid = gBaseCode + 8;
  return 0;
}

int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  UnicodeInitRec init{FourCC("UMAP"), 0};
  unicode_init(&init);
  gInstall = InstallStyleManager(r);
  return gInstall;
}

}  // namespace

int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("WRD0"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  a->registerAddHooksCallback(ad::Callback<AddHooks>(), 7, 200, 0);
  return 0;
}

}  // namespace wordfilter_test
