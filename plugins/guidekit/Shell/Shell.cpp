// The guide manager's shell: activation, the three private codes, setup with
// the web-tools plug-in looked up, the menu item, the language and its range
// message, the remembered values and the alerts.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "guidekit/Guidekit.h"

// Added to the base number 20000 to pick the string list. setlanguage_callback puts it back to 0
// when the plug-in has no list for the language, so a reader can add it without checking.
int16_t language = 0;
int32_t utilitiesmenu = 0;
// Filled by 3952 when the item is added and compared with the command when one is chosen. Zero
// means there is no item yet.
uint16_t guidepos = 0;
int32_t guidemancbcode = 0, addcbcode = 0, removeorlockcbcode = 0;
int16_t valuerangeerr = 0;
Ptr* errors = nullptr;
guidealldata* all = nullptr;
int32_t gWebBaseFuncGrp = 0, gWebBaseCBCode = 0;
ADWord **gWebFunc1Hndl = nullptr, **gWebFormFuncH = nullptr, **gWebFMFuncH = nullptr, **gWebMTFuncH = nullptr,
       **gWebRolloverFuncH = nullptr;
uint8_t gWebToolsPresent = 0;
int32_t lasttab = 0;
int16_t position[2] = {-1, -1};

namespace {

MenuRef gMenu = nullptr;  // the menu of utilitiesmenu, where the item lives

// The record of 632: three longs (the header and the document kind), then
// the flag byte that asks for a reset.
struct addocumentcreaterec {
  ADCallbackHeader header;
  uint32_t docType;
  uint8_t reset;
};
static_assert(offsetof(addocumentcreaterec, reset) == 12);

int32_t Register(int32_t code, ADCallback f) { return adsetupptr->registerCallback(code, f, 7, 200, nullptr); }

#define CB(f) ad::Callback<f>()

// The order matters: 3952 fills guidepos and 3965 finds the menu before 3953 uses both. The item
// starts disabled, and updatemenuitem_callback decides later whether it can be chosen.
int32_t addmenuitem_callback(adaddmenuitemsrec* r) {
  utilitiesmenu = r->utilitiesmenu;
  Str255 text;
  GetGuideString(20000, 1, text);
  ad::adxmenu_3952(&guidepos);
  gMenu = ad::admenu_3965(utilitiesmenu);
  ad::adxmenu_3953(gMenu, guidepos, text);
  ad::adxmenu_4938(gMenu, guidepos, false);
  return 0;
}

// The glue's menu group enables and disables an item by command through
// 4938 (its 3959 and 3960 answer an item and a command).
int32_t updatemenuitem_callback(adupdatemenuitemsrec* r) {
  // Stays negative if the host names no document. The item is then off, and because of the short
  // circuit the master question is asked only when there is a document.
  int16_t doc = -1;
  ad::addoc_507(&doc);
  uint8_t master = 0;
  const bool enable = doc >= 0 && adget_showmaster(&master) == 0 && !master;
  ad::adxmenu_4938(gMenu, guidepos, enable);
  r->header.result = 0;
  return 0;
}

int32_t HandleCommandCallback(adhandlecommandrec* r) {
  // The test for zero keeps a command of 0 from matching before the item exists. The dialog is
  // reached through its private code, not by a direct call.
  if (guidepos && r->command == guidepos) ad::adfdcore_2080(guidemancbcode, 0, nullptr);
  return 0;
}

void freeerrors() {
  if (!errors) return;
  // The outer block can exist without the text when the second allocation in makerangeerror fails,
  // hence the separate test.
  if (errors[0]) DisposePtr(errors[0]);
  DisposePtr(reinterpret_cast<Ptr>(errors));
  errors = nullptr;
}

// The host's range message (item 26 of its 'STR#' 502), registered anew for
// each language.
void makerangeerror() {
  freeerrors();
  errors = reinterpret_cast<Ptr*>(NewPtrClear(sizeof(Ptr)));
  if (!errors) return;
  // If the host gives no file, the value stays -1 and the string is looked up from the file that
  // is current already.
  int16_t hostFile = -1;
  ad::adspell_1689(&hostFile);
  const int16_t previous = CurResFile();
  if (hostFile > 0) UseResFile(hostFile);
  Str255 text;
  GetIndString(text, 502, 26);
  UseResFile(previous);
  errors[0] = NewPtrClear(256);
  if (!errors[0]) return;
  // A Pascal string: the length byte goes along with the text, so a length of 5 copies 6 bytes.
  // The longest, 255, copies 256 and just fills the block.
  std::memcpy(errors[0], text, size_t(text[0]) + 1);
  valuerangeerr = ad::aderror_641(reinterpret_cast<uint8_t*>(errors[0]));
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  language = r->language;
  {
    const int16_t previous = CurResFile();
    if (myadresfnum > 0) UseResFile(myadresfnum);
    // Get1Resource searches only the current file, so the plug-in's own file must be current here.
    // Language 3 looks for list 20003; if that is absent, language becomes 0 and the strings come
    // from 20000.
    const bool have = Get1Resource(FourCC("STR#"), int16_t(20000 + language)) != nullptr;
    UseResFile(previous);
    if (!have) language = 0;
  }
  makerangeerror();
  return 0;
}

int32_t document_create(addocumentcreaterec* r) {
  // Dropping the block forgets the remembered dialog values; createdefaults has to build them
  // again before they are read.
  if (r->reset) freedefaults();
  return 0;
}

int32_t DeactivateCallback(advoidrec*) {
  freedefaults();
  freeerrors();
  return 0;
}

int32_t setup_callback(adsetuprec* r) {
  // Either failure ends setup before anything is registered.
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  Register(ADCB_ADDMENUITEMS, CB(addmenuitem_callback));
  Register(ADCB_UPDATEMENUITEMS, CB(updatemenuitem_callback));
  Register(ADCB_HANDLECOMMAND, CB(HandleCommandCallback));
  Register(ADCB_SETLANGUAGE, CB(setlanguage_callback));
  {
    ADWord*** tables[5] = {&gWebFunc1Hndl, &gWebFormFuncH, &gWebFMFuncH, &gWebMTFuncH, &gWebRolloverFuncH};
    // The web tools are optional: a failure here leaves setup going. The five groups are numbered
    // from the base, base + 0 to base + 4, and the first failure stops the loop. Some tables may
    // be filled by then, so gWebToolsPresent is what tells whether all of them are usable.
    bool ok = r->getPluginBaseGroup(PLUGINID_WEBTOOLS, &gWebBaseFuncGrp) == 0;
    for (int i = 0; ok && i < 5; ++i) ok = r->getFunctionGroup(uint32_t(gWebBaseFuncGrp + i), tables[i], nullptr, 0) == 0;
    ok = ok && r->getPluginBaseCode(PLUGINID_WEBTOOLS, &gWebBaseCBCode) == 0;
    gWebToolsPresent = ok ? 1 : 0;
  }
  // These three codes come from adaddadhooks_callback, which must have run before setup; until
  // then they are 0.
  Register(guidemancbcode, &guidemanwap);
  Register(addcbcode, &addguidewap);
  Register(removeorlockcbcode, &removeorlockguidewap);
  Register(ADCB_DOCUMENTCREATE, CB(document_create));
  return Register(ADCB_DEACTIVATE, CB(DeactivateCallback));
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  r->reserveCallbackCodes(1, &guidemancbcode);
  r->reserveCallbackCodes(2, &addcbcode);
  return r->reserveCallbackCodes(3, &removeorlockcbcode);
}

int32_t Activate(adactivaterec* a) {
  // Only the low byte of the answer counts: 0x0100 would be a refusal, 0x0001 an acceptance.
  if (!(a->accept(PLUGINID_GUIDEKIT, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  // With no file reference this is -1, and the tests for > 0 elsewhere then leave the current
  // resource file as it is.
  myadresfnum = a->resFileRef ? *a->resFileRef : int16_t(-1);
  a->hostCall20(200);
  a->registerSetupCallback(CB(setup_callback), 7, 200, 0);
  a->registerAddHooksCallback(CB(adaddadhooks_callback), 7, 200, 0);
  return 0;
}
#undef CB

}  // namespace

bool IsCurWebDoc() {
  if (!gWebToolsPresent || !gWebFunc1Hndl || !*gWebFunc1Hndl) return false;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  // The table is reached through a handle, so it takes two dereferences to get to entry 28. The
  // guard above has checked both levels.
  auto f = reinterpret_cast<int32_t (*)(int16_t)>((*gWebFunc1Hndl)[28]);
  return f && f(doc) != 0;
}

bool ismetric(uint8_t unit) { return unit == 1 || unit == 6 || unit == 7 || unit == 9; }

// Call it only while all is null, since the pointer is overwritten. The block comes zeroed, so a
// field not set below is 0. On false, all is null.
bool createdefaults() {
  all = reinterpret_cast<guidealldata*>(NewPtrClear(sizeof(guidealldata)));
  if (!all) return false;
  uint8_t units[2] = {0, 0};
  ad::adprefs_1196(&units[0], &units[1]);
  // Fixed values in points, 16 bits whole and 16 bits fraction: 0x1C58B2 is about 28.346, or 72 /
  // 2.54, and 0x240000 is 36.
  constexpr Fixed kCentimetre = 0x1C58B2, kHalfInch = 0x240000;
  all->hstep = ismetric(units[0]) ? kCentimetre : kHalfInch;
  all->vstep = ismetric(units[1]) ? kCentimetre : kHalfInch;
  all->hcount = all->vcount = 10 << 16;
  all->direction = 2;
  all->placement = 2;
  all->rmdirection = 2;
  all->rmwhich = 2;
  all->lkdirection = 2;
  // Web and print documents offer different range lists, so each has its own pair of fields. Only
  // the pair that fits the current document is set; the other stays 0.
  if (IsCurWebDoc()) {
    all->rmwebrange = 1;
    all->lkwebrange = 1;
  } else {
    all->rmrange = 4;
    all->lkrange = 4;
  }
  return true;
}

void freedefaults() {
  if (all) DisposePtr(reinterpret_cast<Ptr>(all));
  // Cleared so that a second call, say at deactivation after a reset, does nothing.
  all = nullptr;
}

namespace {
// Makes the plug-in's file current just for the lookup and then puts the caller's file back. The
// list number is used as given, without the language.
void PluginString(int16_t list, int16_t index, unsigned char* out) {
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, list, index);
  UseResFile(previous);
}
}  // namespace

void GetGuideString(int16_t list, int16_t index, unsigned char* out) {
  PluginString(int16_t(list + language), index, out);
}

int32_t igivealert(int16_t alert, int16_t flags, int16_t item, int16_t list) {
  Str255 text;
  PluginString(list, item, text);
  static const unsigned char kEmpty[1] = {0};
  ParamText(nullptr, text, kEmpty, kEmpty);
  void* filter = reinterpret_cast<void*>((*adfilter_funchndl)[ad::SlotOf<ad::G_adfilter, 737, ad::kRevision>()]);
  return ad::aderror_624(alert, flags, filter);
}

// igivealert does not add the language, so it is added here: item 4 in language 2 is string 4 of
// list 20002.
int32_t GuideAlert(int16_t item) { return igivealert(1, 512, item, int16_t(20000 + language)); }

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
