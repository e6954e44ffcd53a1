// The placeholder-text plug-in's shell: activation as 'jOLV', the three
// private codes, setup with host function 4510 and the registration table,
// the preferences file with its record and word sets, the two menu items,
// the five registered messages and deactivation.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "textfill/Storage.h"
#include "textfill/Textfill.h"

// Ties the plug-in to the host. Activate registers two callbacks: one reserves three consecutive
// codes starting at jabberadbasecbcode, the other does the setup and registers every other
// handler, three of them on those codes, so the reservation has to come first. Setup ends by
// opening the preferences, which fills prefshndl, gPrefsFileID and gPrefsPermission. The menu
// handlers read that state, and deactivation writes it back and resets it. Code that switches the
// current resource file puts the previous one back before it returns.
Handle prefshndl = nullptr;
// -1 means that no preferences file is open; users test for >= 0 before selecting it.
int16_t gPrefsFileID = -1;
// 2 after opening for reading and writing, 1 when a record was found through a read-only opening,
// otherwise 0. Deactivation writes the record only at 2.
int16_t gPrefsPermission = 0;
int32_t jabberadbasecbcode = 0;
ADWord editdefchain = 0;
int16_t gLanguage = 0;
MenuRef gEditMenu = nullptr, mUtilMenu = nullptr;
// 0 means the item has not been added yet; the update and command handlers test for it.
uint16_t editmitem = 0, utilmitem = 0;
int16_t dupnameerrid = 0, earlierverserrid = 0, laterverserrid = 0, badfmterrid = 0, gSetNameErrID = 0;

namespace {

const ResType kPREF = FourCC("PREF"), kPOSP = FourCC("POSP");
constexpr int16_t kPrefsId = 24000;
const unsigned char kEmptyName[1] = {0};

Ptr gErrorTexts[5] = {};  // the registered messages' copies, kept while running

// Two bytes, high byte first: FF FE gives 0xFFFE, which is -2.
int16_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
void Put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}

void ReportResError(OSErr e) {
  if (e != noErr) ad::aderror_637(e);
}

int32_t Register(int32_t code, ADCallback f) { return adsetupptr->registerCallback(code, f, 7, 200, nullptr); }
#define CB(f) ad::Callback<f>()

// Menu records carry the Utilities menu at byte 8 and the Edit menu at 60.
struct MenuIds {
  ADCallbackHeader header;
  int32_t utilities;
  // Bytes 12 to 59, which put edit at 60.
  uint8_t host12[48];
  int32_t edit;
};
static_assert(offsetof(MenuIds, utilities) == 8 && offsetof(MenuIds, edit) == 60);

struct AddTabRecord {
  ADCallbackHeader header;
  ADWord tabbed;
};
static_assert(offsetof(AddTabRecord, tabbed) == 8);

void RegisterMessages() {
  // Paired by position with ids below; the fifth message is string 8, not 5.
  static const int16_t kItems[5] = {1, 2, 3, 4, 8};
  int16_t* ids[5] = {&dupnameerrid, &earlierverserrid, &laterverserrid, &badfmterrid, &gSetNameErrID};
  for (int i = 0; i < 5; ++i) {
    Str255 text;
    GetTextfillString(22000, kItems[i], text);
    // The host may have the menu items added again, so a copy from an earlier run is freed before
    // it is replaced.
    if (gErrorTexts[i]) DisposePtr(gErrorTexts[i]);
    // 256 bytes hold the length byte and the longest Pascal string, 255 characters.
    gErrorTexts[i] = NewPtrClear(256);
    if (!gErrorTexts[i]) continue;
    ad::adnumstr_1093(reinterpret_cast<uint8_t*>(gErrorTexts[i]), text);
    *ids[i] = ad::aderror_641(reinterpret_cast<uint8_t*>(gErrorTexts[i]));
  }
}

int32_t addmenuitems_callback(MenuIds* r) {
  gEditMenu = ad::admenu_3965(r->edit);
  mUtilMenu = ad::admenu_3965(r->utilities);
  Str255 text;
  GetTextfillString(20000, 3, text);
  // 3952 supplies the item number that 3953 then adds the text under; the command handler later
  // compares r->command with the same number.
  ad::adxmenu_3952(&editmitem);
  ad::adxmenu_3953(gEditMenu, editmitem, text);
  GetTextfillString(20000, 2, text);
  ad::adxmenu_3952(&utilmitem);
  ad::adxmenu_3953(mUtilMenu, utilmitem, text);
  RegisterMessages();
  return 0;
}

bool FillAllowed() {
  // Preset to -1 so that a call which leaves it untouched counts as no document.
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (doc < 0) return false;
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!box) return false;
  uint8_t kind = 0, subKind = 0;
  ad::adadbox_2494(box, &kind, &subKind);
  if (kind != 3 || ad::adsystem_1886() != 1) return false;
  // Row 0 means no set is chosen, as ChooseDefaultSet leaves it when the file holds none.
  return prefshndl && ReadJabberPrefs(prefshndl).row != 0;
}

// The glue's menu group switches items by command through 4938.
int32_t updatemenuitem_callback(adupdatemenuitemsrec* r) {
  if (gEditMenu && editmitem) ad::adxmenu_4938(gEditMenu, editmitem, true);
  if (mUtilMenu && utilmitem) ad::adxmenu_4938(mUtilMenu, utilmitem, FillAllowed());
  r->header.result = 0;
  return 0;
}

int32_t handlecommand_callback(adhandlecommandrec* r) {
  // The test for a nonzero item keeps command 0 from matching an item that was never added.
  if (utilmitem && r->command == utilmitem) {
    const int16_t previous = CurResFile();
    // The fill runs with the preferences file current, so its resource lookups start there.
    if (gPrefsFileID >= 0) UseResFile(gPrefsFileID);
    ad::adcursor_427(-1);
    jabber();
    ad::adcursor_427(0);
    UseResFile(previous);
  } else if (editmitem && r->command == editmitem) {
    int32_t result = 0;
    // Reaches jabbereditwap1, registered under the base code plus 1, and passes it the command
    // record.
    ad::adfdcore_2082(jabberadbasecbcode + 1, reinterpret_cast<ADWord>(r), &result);
  }
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  gLanguage = r->language;
  return 0;
}

int32_t appprefs_callback(AddTabRecord* r) {
  ad::adfdctltab_2321(r->tabbed, jabberadbasecbcode, 0, 0);
  return 0;
}

void ReleaseMessages() {
  for (Ptr& p : gErrorTexts) {
    if (p) DisposePtr(p);
    p = nullptr;
  }
}

int32_t deactivate_callback(void*) {
  if (prefshndl) {
    // Only a record of a writable preferences file is written; one read
    // through the chain from the plug-in's own resources stays as it is.
    if (gPrefsPermission == 2 && HomeResFile(prefshndl) == gPrefsFileID) {
      ChangedResource(prefshndl);
      WriteResource(prefshndl);
    }
    // A handle that is no resource has home file -1, for example after a failed AddResource. It
    // must be disposed of as plain memory, while a resource has to go through ReleaseResource.
    if (HomeResFile(prefshndl) != -1)
      ReleaseResource(prefshndl);
    else
      DisposeHandle(prefshndl);
    prefshndl = nullptr;
  }
  if (gPrefsFileID >= 0) ad::adfile_4152(gPrefsFileID, 2);
  gPrefsFileID = -1;
  ReleaseMessages();
  return 0;
}

// First start: the plug-in's record block and its built-in sets, named by
// the k-th record of the block, go into the preferences file.
void CopyBuiltIns(int16_t builtinFile) {
  const int16_t previous = CurResFile();
  // The record still belongs to the file it was found in, and AddResource refuses a handle that is
  // already a resource. Detaching keeps the same handle, so prefshndl stays valid.
  DetachResource(prefshndl);
  UseResFile(gPrefsFileID);
  AddResource(prefshndl, kPREF, kPrefsId, kEmptyName);
  if (ResError() == noErr) WriteResource(prefshndl);
  ReportResError(ResError());
  for (int16_t k = 1;; ++k) {
    // Selected again in each round because the body switches to the preferences file. Detaching a
    // set does not remove it from its file, so k goes on to the next one.
    UseResFile(builtinFile);
    Handle set = Get1IndResource(kPOSP, k);
    if (!set) break;
    DetachResource(set);
    Str255 name = {0};
    const Size n = GetHandleSize(prefshndl);
    // Skips row and style: the name for k = 1 starts at byte 4, for k = 2 at kJabberPrefsSize + 4.
    // Without a k-th record the name stays empty.
    const Size at = Size(k - 1) * kJabberPrefsSize + 4;
    if (n >= at + 1) {
      const auto* b = reinterpret_cast<const uint8_t*>(*prefshndl) + at;
      const Size len = std::min<Size>(b[0], n - at - 1);
      name[0] = uint8_t(len);
      std::memcpy(name + 1, b + 1, size_t(len));
    }
    UseResFile(gPrefsFileID);
    AddResource(set, kPOSP, k, name);
    // Kept at once, since later Resource Manager calls overwrite ResError. On success the file
    // owns the handle; on failure it is still ours to dispose of.
    const OSErr e = ResError();
    if (e == noErr) {
      WriteResource(set);
      ReleaseResource(set);
    } else {
      DisposeHandle(set);
    }
    ReportResError(e != noErr ? e : ResError());
  }
  UseResFile(previous);
}

// The alphabetically first set of the preferences file, by the host's
// comparison.
void ChooseDefaultSet() {
  // Read first so that the style survives; only row and name are replaced.
  jabberprefs p = ReadJabberPrefs(prefshndl);
  const int16_t previous = CurResFile();
  UseResFile(gPrefsFileID);
  Str255 best = {0};
  bool any = false;
  const int16_t n = Count1Resources(kPOSP);
  for (int16_t i = 1; i <= n; ++i) {
    Handle h = Get1IndResource(kPOSP, i);
    if (!h) continue;
    int16_t id = 0;
    ResType type = 0;
    Str255 name = {0};
    GetResInfo(h, &id, &type, name);
    // The first name is taken without comparing, because the empty best would sort before it. With
    // Garden and Office, Garden wins.
    if (!any || ad::adnumstr_1111(name, best) < 0) ad::adnumstr_1093(best, name);
    any = true;
  }
  UseResFile(previous);
  p.row = any ? 1 : 0;
  std::memcpy(p.name, best, size_t(best[0]) + 1);
  WriteJabberPrefs(prefshndl, p);
  // Only marks the record; deactivation does the writing.
  ChangedResource(prefshndl);
}

void OpenPreferences() {
  // Must come before GetTextfillString, which selects myadresfnum to find the file name.
  ad::adaddendix_2530(&myadresfnum);
  const int16_t previous = CurResFile();
  Str255 fileName;
  GetTextfillString(21000, 7, fileName);
  int32_t ref = -1;
  bool created = false;
  prefshndl = nullptr;
  gPrefsFileID = -1;
  gPrefsPermission = 0;
  if (ad::adfile_4151(fileName, 2, 3, &ref) == 0) {
    gPrefsFileID = int16_t(ref);
    UseResFile(gPrefsFileID);
    // GetResource searches the whole chain, so it may return the plug-in's own record instead of
    // one in this file. The HomeResFile test below tells the two apart.
    prefshndl = GetResource(kPREF, kPrefsId);
    if (!prefshndl) {
      prefshndl = NewHandleClear(kJabberPrefsSize);
      created = true;
      if (prefshndl) {
        WriteJabberPrefs(prefshndl, jabberprefs{});
        AddResource(prefshndl, kPREF, kPrefsId, kEmptyName);
        if (ResError() == noErr) WriteResource(prefshndl);
        ReportResError(ResError());
      }
    }
    gPrefsPermission = 2;
  } else if (ad::adfile_4151(fileName, 2, 1, &ref) == 0) {
    gPrefsFileID = int16_t(ref);
    UseResFile(gPrefsFileID);
    prefshndl = GetResource(kPREF, kPrefsId);
    if (prefshndl) gPrefsPermission = 1;
  }
  if (prefshndl) {
    // A read-only file cannot take the built-in sets.
    if (gPrefsPermission == 2 && !created && HomeResFile(prefshndl) != gPrefsFileID) CopyBuiltIns(previous);
    // Runs after the copying, so that the sets just added can be chosen.
    if (ReadJabberPrefs(prefshndl).row == 0) ChooseDefaultSet();
    // The handle is kept until deactivation, so the Memory Manager must not purge it.
    HNoPurge(prefshndl);
  }
  UseResFile(previous);
}

int32_t setup_callback(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  // Goes in as the function number and comes back as the value kept in editdefchain; 0 counts as
  // failure. Every failure here returns before the first Register.
  ADWord word = 4510;
  if (adsetupptr->getHostFunctions(0, &word, 1) != 0 || !word) return ADERR_FAIL;
  editdefchain = word;
  Register(ADCB_ADDMENUITEMS, CB(addmenuitems_callback));
  Register(ADCB_SETLANGUAGE, CB(setlanguage_callback));
  Register(ADCB_UPDATEMENUITEMS, CB(updatemenuitem_callback));
  Register(ADCB_HANDLECOMMAND, CB(handlecommand_callback));
  Register(ADCB_DEACTIVATE, CB(deactivate_callback));
  Register(ADCB_APPPREFSTABS, CB(appprefs_callback));
  Register(jabberadbasecbcode + 0, jabberprefswap);
  Register(jabberadbasecbcode + 1, jabbereditwap1);
  Register(jabberadbasecbcode + 2, jabbereditwap2);
  OpenPreferences();
  return 0;
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  return r->reserveCallbackCodes(3, &jabberadbasecbcode) != 0 ? ADERR_FAIL : 0;
}

int32_t Activate(adactivaterec* a) {
  // Only the low byte of the answer counts: 0x100 would be a refusal.
  if (!(a->accept(FourCC("jOLV"), 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(CB(setup_callback), 7, 200, 0);
  a->registerAddHooksCallback(CB(adaddadhooks_callback), 7, 200, 0);
  return 0;
}
#undef CB

}  // namespace

void getdefaultset() {
  if (prefshndl) ChooseDefaultSet();
}

jabberprefs ReadJabberPrefs(Handle h) {
  jabberprefs p;
  if (!h || !*h) return p;
  const Size n = GetHandleSize(h);
  const auto* b = reinterpret_cast<const uint8_t*>(*h);
  if (n >= 2) p.row = Get16(b);
  if (n >= 4) p.style = Get16(b + 2);
  if (n >= 5) {
    // Limited by the stored length, the handle and the record size: a 10-byte handle claiming 200
    // characters yields 5.
    const Size len = std::min<Size>(b[4], std::min<Size>(n, kJabberPrefsSize) - 5);
    p.name[0] = uint8_t(len);
    std::memcpy(p.name + 1, b + 5, size_t(len));
  }
  return p;
}

void WriteJabberPrefs(Handle h, const jabberprefs& p) {
  if (!h) return;
  if (GetHandleSize(h) < kJabberPrefsSize) {
    SetHandleSize(h, kJabberPrefsSize);
    if (MemError() != noErr) return;
  }
  // Fetched after SetHandleSize, which may move the block.
  auto* b = reinterpret_cast<uint8_t*>(*h);
  Put16(b, p.row);
  Put16(b + 2, p.style);
  // Clears the whole name field, so no tail of a longer old name remains behind a shorter one.
  std::memset(b + 4, 0, 256);
  std::memcpy(b + 4, p.name, size_t(p.name[0]) + 1);
}

void GetTextfillString(int16_t list, int16_t index, unsigned char* out) {
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, list, index);
  UseResFile(previous);
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
