// The shell: activation, the two private codes and the published group,
// setup with its callbacks and the scripting plug-in, and the language.
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"

// The host enters through the exported ADActivateCallback, which registers two further callbacks.
// ADAddHooksCallback reserves two private codes and publishes the get and set functions as a
// group. SetupCallback fetches the host functions and then registers the handlers that answer the
// host. The hooks must run before setup, because setup registers handlers at the codes they
// reserve in gADBaseCBCode. The globals below are shared with the rest of the plug-in, and
// gLanguage picks the string list GetBleedString reads.
int16_t gLanguage = 0;
int32_t gADBaseCBCode = 0;
AsymBleedStruct gAsymBleedRec;
uint8_t gUsingPrintValues = 0, gUsingPrintStyleValues = 0;
int32_t gPrintStyleDlgPSUID = 0, sPrintDlgPSUID = 0;
uint8_t sIsPSPrinter = 0, sFieldsChanged = 0;
int16_t gButtonSelected = 3;
ADWord ADGetADDataFromPrintStyle = 0, ADSetADDataToPrintStyle = 0;
ADWord** gAEADFuncHdl = nullptr;

namespace {

// Setup fills the glue's groups but the last four (box binding, project,
// shared content, event references).
constexpr int kBleedGroups = 99;

// Must outlive ADAddHooksCallback, since the host is given this block itself as the group's table.
Handle gGroupFunctions = nullptr;  // the published group's words, kept for the run

int32_t Register(adsetuprec* r, int32_t code, ADCallback f) {
  return r->registerCallback(code, f, AD_MODE_ACTIVE, 200, nullptr);
}

#define CB(f) ad::Callback<f>()

// The word goes in holding the id and comes back holding the function. If it still reads 5149
// after asking for 5149, nothing was found, so it is zeroed and the fetch fails.
bool FetchSingle(adsetuprec* r, int32_t id, ADWord* word) {
  *word = ADWord(id);
  if (r->getHostFunctions(0, word, 1) != 0 || *word == ADWord(id)) {
    *word = 0;
    return false;
  }
  return true;
}

int32_t SetupCallback(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  // A sum of the fill results could cancel out or wrap; any failure fails.
  if (ad::FillGroups(kBleedGroups) != 0) return ADERR_FAIL;
  if (!FetchSingle(r, 5149, &ADGetADDataFromPrintStyle) || !FetchSingle(r, 5150, &ADSetADDataToPrintStyle))
    return ADERR_FAIL;
  Register(r, ADCB_SETLANGUAGE, CB(SetLanguageCallback));
  Register(r, ADCB_PRINTDIALOG, CB(PrintDialogCallback));
  Register(r, ADCB_PRINTSTYLEDIALOG, CB(PrintStyleDialogCallback));
  Register(r, ADCB_SAVEASEPS, CB(EPSDialogCallback));
  Register(r, ADCB_RETURNASYMBLEEDVALS, CB(ReturnAsymBleedVals));
  Register(r, ADCB_RETURNSAVEDBLEED, CB(ReturnSavedBleed));
  Register(r, ADCB_SETCLIPRECT, CB(SetClipRect));
  Register(r, ADCB_PREVIEWSETUP, CB(PreviewSetup));
  Register(r, ADCB_PREVIEWBUTTONCLICK, CB(PreviewButtonClick));
  Register(r, ADCB_SAVEPREP, CB(SaveVersionCheck));
  Register(r, ADCB_CREATEPRINTSTYLE, CB(CreatePrintStyleCB));
  Register(r, ADCB_BYTESWAPPRINTSTYLE, CB(ByteSwapPrintStyleCB));
  // With a base of 1000, the EPS handler answers 1000 and the print handler 1001; both codes were
  // reserved together.
  Register(r, gADBaseCBCode + 1, &AsymBleedWAP);
  Register(r, gADBaseCBCode, &AsymBleedEPSWAP);

  int32_t aeBase = 0, aeGroup = 0;
  if (r->getPluginBaseCode(PLUGINID_APPLEEVENTS, &aeBase) != 0) return 0;  // scripting is optional
  if (r->getPluginBaseGroup(PLUGINID_APPLEEVENTS, &aeGroup) != 0) return ADERR_FAIL;
  // Once the scripting plug-in is present, a missing function table is an error, unlike its
  // absence above.
  if (r->getFunctionGroup(uint32_t(aeGroup), &gAEADFuncHdl, nullptr, 0) != 0 || !gAEADFuncHdl) return ADERR_FAIL;
  return RegisterScripting() != 0 ? ADERR_FAIL : 0;
}

int32_t ADAddHooksCallback(adaddadhooksrec* r) {
  int32_t group = 0;
  if (r->reserveCallbackCodes(2, &gADBaseCBCode) != 0) return ADERR_FAIL;
  if (r->reserveGroupIds(1, &group) != 0) return ADERR_FAIL;
  if (gGroupFunctions) DisposeHandle(gGroupFunctions);
  gGroupFunctions = NewHandleClear(2 * sizeof(ADWord));
  Handle functions = gGroupFunctions;
  if (!functions) return -108;
  auto* words = reinterpret_cast<ADWord*>(*functions);
  // Callers pick these by position, get first and set second, and the count passed to publishGroup
  // must match.
  words[0] = reinterpret_cast<ADWord>(&ADGetBleedSetting);
  words[1] = reinterpret_cast<ADWord>(&ADSetBleedSetting);
  return r->publishGroup(group, reinterpret_cast<ADWord**>(functions), 2, 0);
}

int32_t Activate(adactivaterec* a) {
  // Just the low byte of the answer counts, so 0x100 would be a refusal.
  if (!(a->accept(PLUGINID_ASYMBLEED, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  myadresfnum = a->resFileRef ? *a->resFileRef : int16_t(-1);
  a->hostCall20(200);
  a->registerSetupCallback(CB(SetupCallback), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(CB(ADAddHooksCallback), AD_MODE_ACTIVE, 200, 0);
  return 0;
}
#undef CB

}  // namespace

// Language 3 is kept if list 29003 exists in the plug-in's own file; otherwise gLanguage falls
// back to 0. Get1Resource searches the current file alone, hence the switch and the restore.
int32_t SetLanguageCallback(adsetlanguagerec* r) {
  gLanguage = r->language;
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  const bool have = Get1Resource(FourCC("STR#"), int16_t(29000 + gLanguage)) != nullptr;
  UseResFile(previous);
  if (!have) gLanguage = 0;
  return 0;
}

// Writes a Pascal string, so the buffer must have room for 256 bytes. A missing list or index
// gives an empty string.
void GetBleedString(int16_t index, unsigned char* out) {
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, int16_t(20000 + gLanguage), index);
  UseResFile(previous);
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
