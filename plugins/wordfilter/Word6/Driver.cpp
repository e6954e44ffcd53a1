// The Word 6/95 import as the host sees it: setup and recognition on behalf
// of the Word 97-2000 shell, the start and end steps, the style-sheet append
// and the opening and closing of the compound file.
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "wordfilter/Import.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word97.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word6.h"

namespace {

// Registers the Word 6/95 import with the host and runs its start, end and append steps. The start
// step opens the compound file, sets up the style manager and reads the file header, the run map
// and the styles; the end step closes the file and drops the state. Errors gather in fserr, which
// the reading steps test first, so one failure skips those that follow while the end step still
// cleans up.
constexpr int16_t kTypeStrings = 20000;
constexpr OSType kWord6Type = FourCC("W6BN");
constexpr uint8_t kRequestRefusals = 0x7E;  // bits 0x02-0x40 of the can-read request
constexpr uint32_t kOpenRead = STGM_PRIORITY | STGM_SHARE_DENY_NONE;  // 0x40040

// The conflict manager's answers count by their low byte.
int16_t ManagerError(int32_t e) { return int16_t(e & 0xFF); }

// The table is built at the first need and kept for later imports; a failure is left in fserr for
// the caller.
bool Manager() {
  if (!SM_funchndl && SM_STUB_filltable(&SM_funchndl)) {
    fserr = memFullErr;
    return false;
  }
  return true;
}

// Does nothing while there is no table, so the start and end steps may call it even when Manager
// failed or was not reached.
void AddStylesPreference(Boolean add) {
  if (SM_funchndl) SM_slot<SM_AddStylesPreference_fn>(SM_AddStylesPreference)(PLUGINID_WORD, add);
}

}  // namespace

// The codes 4, 5 and 6 must match the offsets that canread_callback6 adds to wordbasecbcode, or
// the host would call the wrong step.
int32_t setup_callback6(adsetuprec* r) {
  registerprivate(r, 4, ad::Callback<inittextread_callback6>());
  registerprivate(r, 5, ad::Callback<readstuff_callback6>());
  registerprivate(r, 6, ad::Callback<deinittextread_callback6>());
  registerprivate(r, 7, ad::Callback<append_callback6>());
  Str255 name;
  GetIndString(name, kTypeStrings, 3);
  // An empty string means the resource is absent; setup then fails before that name is registered.
  if (name[0] == 0) return ADERR_FAIL;
  ad::adfilter_732(kWord6Type, name, int32_t(1));
  GetIndString(name, kTypeStrings, 2);
  if (name[0] == 0) return ADERR_FAIL;
  ad::adfilter_733(kWordCreator, kWord6Type, name, int32_t(0x10000001));
  GetIndString(name, kTypeStrings, 1);
  if (name[0] == 0) return ADERR_FAIL;
  static const unsigned char signature[] = {2, 0xD0, 0xCF};
  ad::adfilter_734(kWord6Type, name, int32_t(0), signature);
  return 0;
}

int32_t canread_callback6(adcanreadrec* r) {
  r->canread = 1;
  // A single refused bit is enough to decline, and the callback codes are then left unset.
  if (r->requestflags & kRequestRefusals) {
    r->canread = 0;
    return 0;
  }
  Str255 name;
  GetIndString(name, kTypeStrings, 2);
  ad::adnumstr_1093(r->filtername, name);
  r->initcode = wordbasecbcode + 4;
  r->readcode = wordbasecbcode + 5;
  r->deinitcode = wordbasecbcode + 6;
  return 0;
}

// The buffer must hold four bytes. They are read from offset 28 before the compound file is
// opened, and a failure in either call prevents the opening.
int16_t initmsoftwrd6(int16_t fileref, uint8_t* buffer) {
  int32_t n = 4;
  if (OSErr e = SetFPos(fileref, fsFromStart, 28)) return fserr = e;
  if (OSErr e = FSRead(fileref, &n, buffer)) return fserr = e;
  return initolestream6(fileref);
}

int16_t initolestream6(int16_t fileref) { return openwordstream(fileref, wstorage6, wstream6); }

int16_t closeolefile6() {
  // The stream goes before the storage that holds it, and the null pointers make a second call do
  // nothing.
  if (wstream6) {
    wstream6->Commit(0);
    wstream6->Release();
    wstream6 = nullptr;
  }
  if (wstorage6) {
    wstorage6->Commit(0);
    wstorage6->Release();
    wstorage6 = nullptr;
  }
  return 0;
}

// Forgets the pointers without releasing them, so closeolefile6 has to come first.
void clearw6common() {
  wstorage6 = nullptr;
  wstream6 = nullptr;
  bytesinfile6 = 0;
}

int32_t inittextread_callback6(adreadrec* r) {
  // An import after a failed one starts afresh.
  fserr = 0;
  myfnum6 = r->fileref;
  int32_t length = 0;
  if (OSErr e = GetEOF(myfnum6, &length)) fserr = e;
  uint8_t scratch[4];
  if (!fserr) initmsoftwrd6(myfnum6, scratch);
  if (!fserr && Manager())
    if (int16_t e = ManagerError(SM_slot<SM_InitStyleManager_fn>(SM_InitStyleManager)(PLUGINID_WORD))) fserr = e;
  if (!fserr) decipherFIB6();
  if (!fserr) fillrunmap6();
  // The preference, the name-clash choice, the conflicts and the reading
  // state are settled whatever happened before.
  AddStylesPreference(Boolean(r->readflags & 1));
  // The upper four bits carry the name-clash choice and bit 0 the wish to add styles: flags of
  // 0x21 add styles with choice 0x20, while 0x01 leaves no choice and takes 0x10.
  worddupflags = uint8_t(r->readflags & 0xF0);
  if (!worddupflags) worddupflags = 0x10;
  if (!fserr) getwrdstyles6();
  if ((r->readflags & 1) && SM_funchndl) SM_slot<SM_StyleManager_fn>(SM_StyleManager)();
  hasreturn6 = footenoteflag6 = newcharstyle6 = charsetchg = charsetdef = 0;
  autonumber_end6 = autonumber_foot6 = 1;
  savedtabs6 = nullptr;
  remainbytes6 = runcounter6 = runposition = 0;
  return fserr;
}

int32_t deinittextread_callback6(adreadrec*) {
  if (savedtabs6) DisposeHandle(savedtabs6);
  savedtabs6 = nullptr;
  closeolefile6();
  clearw6common();
  clearw6styles();
  clearw6text();
  AddStylesPreference(true);
  // After a failed import the lists stay behind; the next SM_InitStyleManager call finds and
  // releases them.
  if (!fserr && SM_funchndl)
    if (int16_t e = ManagerError(SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)(PLUGINID_WORD)))
      return fserr = e;
  if (missingfont) {
    int32_t document = 0;
    ad::addoc_509(&document);
    ad::adfont_766(document);
    missingfont = 0;
  }
  return 0;
}

int32_t append_callback6(adappendrec* r) {
  if (!fserr) {
    if (!Manager()) return fserr;
    if (int16_t e = ManagerError(SM_slot<SM_InitStyleManager_fn>(SM_InitStyleManager)(PLUGINID_WORD)))
      return fserr = e;
  }
  AddStylesPreference(false);
  if (!fserr && decipherFIB6()) return fserr;
  if (!fserr && getwrdstyles6()) return fserr;
  if (fserr) return fserr;
  // A host that gives no lists takes the filter's, as the Word 97 half hands them.
  if (r->parastyles || r->charstyles) SM_slot<SM_GetAllStyles_fn>(SM_GetAllStyles)(r->parastyles, r->charstyles);
  else if (int16_t e = handappendedstyles(r)) return fserr = e;
  AddStylesPreference(true);
  // This releases the filter's lists, so it must follow the step above that hands their styles to
  // the host.
  if (int16_t e = ManagerError(SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)(PLUGINID_WORD)))
    return fserr = e;
  return 0;
}
