// Activation, the private row code, setup and the two callbacks.
#include "carbonlite/MacMemory.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "lzwtiff/Lzwtiff.h"

// Activation registers the hooks and setup callbacks; the first reserves the row code kept here,
// the second binds the row decoder to it. For compression 5, tiffread_callback starts the decoder
// and passes this code to the host in the record. A later call with finished set frees the
// decoder's block.
int32_t lzwreadcbcode = 0;

namespace {

constexpr int16_t kTagCompression = 259;

int32_t Activate(adactivaterec* a) {
  if (!(a->accept(PLUGINID_LZWTIFF, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<addadhooks_callback>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

}  // namespace

int32_t addadhooks_callback(adaddadhooksrec* r) { return r->reserveCallbackCodes(1, &lzwreadcbcode); }

int32_t setup_callback(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  r->registerCallback(ADCB_TIFFREAD, ad::Callback<tiffread_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  // addadhooks_callback must have run by now, or the row decoder would be registered under code 0.
  r->registerCallback(lzwreadcbcode, ad::Callback<tiffline_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}

int32_t tiffread_callback(adtiffreadrec* r) {
  if (r->finished) {
    deinitLZWreader();
    r->rowcode = -1;
    r->startresult = 0;
    return 0;
  }
  uint8_t isHandle = 0;
  ADWord value = 0;
  // Any other compression is the host's to decode: the record stays as it is.
  if (!ad::adtiff_1923(kTagCompression, &isHandle, &value) || isHandle || value != 5) return 0;
  const int32_t start = initLZWreader();
  // Set even when initLZWreader fails: the error travels in startresult, not in the return value.
  r->rowcode = lzwreadcbcode;
  r->startresult = start;
  return 0;
}

int32_t tiffline_callback(adtifflinerec* r) {
  // A row's error is reported through rowresult, so bad data still returns 0 here.
  decomplzwline(r);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
