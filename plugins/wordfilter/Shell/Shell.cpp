// What the host sees of the Word filter: activation, add-hooks, setup in its
// fixed order with its clean-up, can-read, the file type, the language and
// the take-down.
#include "wordfilter/Shell.h"

#include <cstring>
#include <iterator>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "support/Unicode.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word97.h"

// ADActivateCallback registers setup and add-hooks with the host, which may call them in either
// order. setup_callback binds and initialises the compound-file library, loads the messages and
// registers the callbacks; those under private codes wait in gPending until addadhooks_callback
// has reserved the codes. For an import, canread_callback recognises the file and names the
// private codes that read it, while an export goes to the Word 97 or the Word 6 layer by its type.
// fserr carries the current error between these steps, and deactivate_callback undoes the setup.
int16_t fserr = 0;
// The first of the ten codes reserved in addadhooks_callback; a private callback's code is this
// plus its offset.
int32_t wordbasecbcode = 0;
int16_t OLEerror = 0, NoFSaveerror = 0, NoPasswderror = 0, FarEasterror = 0, Damagederror = 0;
unsigned char OLEstr[256], NoFSavestr[256], NoPasswdstr[256], FarEaststr[256], Damagedstr[256];
// 1 while a successful CoInitialize still has to be balanced by CoUninitialize.
uint8_t gOleInitialized = 0;
int32_t SM_adbasecbcode = 0, SM_adbasefuncgrpid = 0;
ADWord** gAEADFuncHdl = nullptr;
ADWord ADGetPreferredFontForScript = 0, ADWideCharToMultiLingualUChar = 0;
int16_t myfnum = 0;
FSSpec oleFileFsp{};
char export_filename[256];
unsigned char tmpstr[256];

// InstallScripting passes the count 2 beside this array, so a new event needs that number changed
// too, and a branch in HandleAEvent.
aeeventrec gWordEvents[2] = {
    {PLUGINID_WORD, FourCC("IDOC"), 0, 4020, "MSWORD"},
    {PLUGINID_WORD, FourCC("FDOC"), 0, 4019, "MSWORD"},
};
aeobjecthandlerrec gWordObjectHandlers = {
    PLUGINID_WORD, CountObjects, ExistsObject, HandleAEvent, HandleCreate, 0, HandleDelete, GetProperty, SetProperty,
    0, 0};

namespace {

constexpr int16_t kTypeStrings = 20000;
constexpr int16_t kMessageStrings = 21000;
constexpr uint8_t kRequestRefusals = 0x7E;  // bits 0x02-0x40 of the can-read request

// Language 19 uses the strings of language 3: its messages come from list 21003, not 21019.
int16_t HostLanguage(int16_t language) { return language == 19 ? 3 : language; }

void Register(adsetuprec* r, int32_t code, ADCallback cb) { r->registerCallback(code, cb, AD_MODE_ACTIVE, 200, nullptr); }

// The host runs setup and add-hooks in the order it likes: callbacks under
// private codes that setup meets before the codes are reserved wait, with
// the host's registration function, for the add-hooks callback.
struct PendingPrivate {
  int32_t offset;
  ADCallback callback;
};
bool gCodesReserved = false;
// Kept from the setup record, because the add-hooks callback gets a different record and still has
// to register what waited.
decltype(adsetuprec::registerCallback) gRegister = nullptr;
PendingPrivate gPending[12];
int gPendingCount = 0;

// The messages of the current language, registered with the host.
void LoadMessages() {
  struct Message {
    int16_t item;
    unsigned char* text;
    int16_t* number;
  };
  const Message messages[] = {{8, OLEstr, &OLEerror},
                              {9, NoFSavestr, &NoFSaveerror},
                              {27, NoPasswdstr, &NoPasswderror},
                              {28, FarEaststr, &FarEasterror},
                              {32, Damagedstr, &Damagederror}};
  for (const Message& m : messages) {
    std::memset(m.text, 0, 256);
    // Reads from the current resource file, so callers make the plug-in's own current first and
    // put the previous one back afterwards.
    GetIndString(m.text, int16_t(kMessageStrings + langid), m.item);
    *m.number = ad::aderror_641(m.text);
  }
}

// The outside style manager when it is there and accepts the filter, else
// the built-in one with its language and dialog callbacks.
int32_t InstallStyleManager(adsetuprec* r) {
  // Each step runs only if the one before it succeeded, so the slot is never called through a null
  // SM_funchndl.
  bool outside = r->getPluginBaseCode(PLUGINID_STYLEMANAGER, &SM_adbasecbcode) == 0 &&
                 r->getPluginBaseGroup(PLUGINID_STYLEMANAGER, &SM_adbasefuncgrpid) == 0 &&
                 r->getFunctionGroup(uint32_t(SM_adbasefuncgrpid), reinterpret_cast<ADWord***>(&SM_funchndl),
                                     nullptr, 0) == 0 &&
                 SM_funchndl && SM_slot<SM_registerad_fn>(SM_registerad)(PLUGINID_WORD, true, 0, false);
  if (outside) return 0;
  // Forgets whatever the outside attempt left, before the built-in table is filled in and the
  // filter registered there in the same way.
  SM_funchndl = nullptr;
  if (SM_STUB_filltable(&SM_funchndl)) return ADERR_FAIL;
  SM_slot<SM_registerad_fn>(SM_registerad)(PLUGINID_WORD, true, 0, false);
  r->registerCallback(ADCB_SETLANGUAGE, &stub_setlangauge, AD_MODE_ACTIVE, 200, nullptr);
  registerprivate(r, kStubOffset, &conflictwap);
  registerprivate(r, kStubOffset + 1, &renamewap);
  return 0;
}

// Events and object handlers for the scripting plug-in, when it is there.
int32_t InstallScripting(adsetuprec* r) {
  int32_t code = 0, group = 0;
  // Without the scripting plug-in the filter works on, so this answers success. Once the plug-in
  // is found, a failure in the steps below fails the whole setup.
  if (r->getPluginBaseCode(PLUGINID_APPLEEVENTS, &code) != 0) return 0;
  if (r->getPluginBaseGroup(PLUGINID_APPLEEVENTS, &group) != 0) return ADERR_FAIL;
  if (r->getFunctionGroup(uint32_t(group), &gAEADFuncHdl, nullptr, 0) != 0 || !gAEADFuncHdl) return ADERR_FAIL;
  using AddEvents = int32_t (*)(const aeeventrec*, int32_t);
  using AddHandlers = int32_t (*)(const aeobjecthandlerrec*);
  if (reinterpret_cast<AddEvents>((*gAEADFuncHdl)[5])(gWordEvents, 2) != 0) return ADERR_FAIL;
  if (reinterpret_cast<AddHandlers>((*gAEADFuncHdl)[0])(&gWordObjectHandlers) != 0) return ADERR_FAIL;
  return 0;
}

// Step 12: the type's names from list 20000.
int32_t AnnounceType() {
  Str255 name;
  GetIndString(name, kTypeStrings, 5);
  // An empty name means that the string could not be read; setup fails rather than announce a
  // nameless type.
  if (name[0] == 0) return ADERR_FAIL;
  ad::adfilter_732(kWord8Type, name, int32_t(1));
  GetIndString(name, kTypeStrings, 4);
  if (name[0] == 0) return ADERR_FAIL;
  ad::adfilter_733(kWordCreator, kWord8Type, name, int32_t(0x08000001));
  GetIndString(name, kTypeStrings, 1);
  if (name[0] == 0) return ADERR_FAIL;
  // Length-prefixed: two bytes, D0 CF, the start of every compound file and the same pair
  // canread_callback tests.
  static const unsigned char signature[] = {2, 0xD0, 0xCF};
  ad::adfilter_734(kWord8Type, name, int32_t(0), signature);
  return 0;
}

// Steps 10 to 14, after the library is initialised.
int32_t SetupAfterLibrary(adsetuprec* r) {
  if (InstallStyleManager(r)) return ADERR_FAIL;
  // The variable holds the number of the wanted host function when its address is handed over.
  ADGetPreferredFontForScript = 5127;
  if (r->getHostFunctions(0, &ADGetPreferredFontForScript, 1)) return ADERR_FAIL;
  ADWideCharToMultiLingualUChar = 5130;
  if (r->getHostFunctions(0, &ADWideCharToMultiLingualUChar, 1)) return ADERR_FAIL;

  Register(r, ADCB_CANREAD, ad::Callback<canread_callback>());
  // Offsets 0, 1 and 2 must match the codes canread_callback hands out for init, read and deinit.
  registerprivate(r, 0, ad::Callback<inittextread_callback>());
  registerprivate(r, 1, ad::Callback<readstuff_callback>());
  registerprivate(r, 2, ad::Callback<deinittextread_callback>());
  registerprivate(r, 3, ad::Callback<append_callback>());
  Register(r, ADCB_INITTEXTWRITE, ad::Callback<inittextwrite_callback>());
  Register(r, ADCB_WRITESTUFF, ad::Callback<writestuff_callback>());
  Register(r, ADCB_DEINITTEXTWRITE, ad::Callback<deinittextwrite_callback>());
  Register(r, ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>());
  Register(r, ADCB_DEACTIVATE, ad::Callback<deactivate_callback>());
  Register(r, ADCB_CHECKFILETYPE, ad::Callback<checkfiletype_callback>());

  if (AnnounceType()) return ADERR_FAIL;
  UnicodeInitRec init{FourCC("UMAP"), 0};
  if (OSErr e = unicode_init(&init)) {
    fserr = e;
    ad::aderror_637(fserr);
    return ADERR_FAIL;
  }
  if (setup_callback6(r)) return ADERR_FAIL;
  return 0;
}

}  // namespace

int32_t setup_callback(adsetuprec* r) {
  fserr = 0;
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  if (GetFunctionPointerForCFMLibFun()) return ADERR_FAIL;
  if (InstallScripting(r)) return ADERR_FAIL;
  ad::adapplication_146(&langid);
  langid = HostLanguage(langid);

  int16_t previous = CurResFile();
  UseResFile(myadresfnum);
  // Needs langid and the plug-in's resource file, both set just above, and must come before the
  // library starts, whose failure is reported with OLEstr.
  LoadMessages();
  int32_t result = 0;
  // Only negative results are failures; a positive one, such as 1 for a library already
  // initialised, goes on.
  if (CoInitializeExp(nullptr) < 0) {
    ad::aderror_637(OLEerror);
    r->reportSetupError(OLEstr);
    result = ADERR_FAIL;
  } else {
    gOleInitialized = 1;
    result = SetupAfterLibrary(r);
    if (result) {
      // Balances the initialisation at once; clearing the flag keeps the take-down from doing it a
      // second time.
      CoUninitializeExp();
      gOleInitialized = 0;
    }
  }
  UseResFile(previous);
  if (result) gPendingCount = 0;  // a failed setup registers nothing
  return result;
}

// Sets fserr as well as answering it. If the message has no number (Damagederror 0) the value is
// -1, so a damaged file never passes for success.
int16_t damagedfile() { return fserr = Damagederror ? Damagederror : int16_t(-1); }

// Before the codes are reserved only the offset is known, so the pair is queued. Afterwards the
// code is worked out directly: with a base of 4000, offset 2 registers as 4002.
void registerprivate(adsetuprec* r, int32_t offset, ADCallback cb) {
  if (gCodesReserved) {
    r->registerCallback(wordbasecbcode + offset, cb, AD_MODE_ACTIVE, 200, nullptr);
    return;
  }
  gRegister = r->registerCallback;
  if (gPendingCount < int(std::size(gPending))) gPending[gPendingCount++] = {offset, cb};
}

int32_t addadhooks_callback(adaddadhooksrec* r) {
  // Ten codes cover offsets 0 to 9; a private callback with a higher offset needs a larger
  // reservation here.
  if (r->reserveCallbackCodes(10, &wordbasecbcode)) return ADERR_FAIL;
  SM_stubcbcodeid = wordbasecbcode + kStubOffset;
  // From here on registerprivate registers at once, and the loop below catches up on what was
  // queued earlier.
  gCodesReserved = true;
  for (int k = 0; k < gPendingCount; ++k)
    gRegister(wordbasecbcode + gPending[k].offset, gPending[k].callback, AD_MODE_ACTIVE, 200, nullptr);
  gPendingCount = 0;
  return 0;
}

int32_t canread_callback(adcanreadrec* r) {
  uint8_t magic[2] = {0, 0};
  int32_t n = 2;
  // A file that is too short, unreadable or without the signature is simply not ours: the answer
  // is 0 and r->canread stays as it was.
  if (SetFPos(r->fileref, fsFromStart, 0) != noErr || FSRead(r->fileref, &n, magic) != noErr || n != 2 ||
      magic[0] != 0xD0 || magic[1] != 0xCF)
    return 0;
  // Each can-read starts a document: an earlier file's failure must not
  // keep this filter from every later one.
  fserr = 0;
  int32_t length = 0;
  if (int16_t e = initmsoftwrd(r->fileref, 0, &length)) {
    closeolefile();
    return e;
  }
  uint8_t version[2] = {0, 0};
  getdata8(2, 2, version);
  closeolefile();
  // getdata8 returns nothing and reports through fserr, which is therefore looked at before the
  // version bytes are used.
  if (fserr) return fserr;
  // Little-endian: bytes C1 00 give 193, inside the accepted range, while 65 00 gives 101 and goes
  // to the Word 6 check.
  uint16_t nFib = uint16_t(version[0] | version[1] << 8);
  // LibreOffice marks the Word 97-2000 files it writes with 257.
  constexpr uint16_t kLibreOfficeFib = 257;
  if ((nFib < 115 || nFib > 196) && nFib != kLibreOfficeFib) return canread_callback6(r);
  r->canread = 1;
  // One of these bits is enough to refuse a file that was recognised: a request of 0x04 is turned
  // down, 0x01 is not.
  if (r->requestflags & kRequestRefusals) {
    r->canread = 0;
    return 0;
  }
  Str255 name;
  GetIndString(name, kTypeStrings, 4);
  ad::adnumstr_1093(r->filtername, name);
  r->initcode = wordbasecbcode;
  r->readcode = wordbasecbcode + 1;
  r->deinitcode = wordbasecbcode + 2;
  return 0;
}

// Both types must be 'W8BN' for the handled answer; otherwise 0 is returned with istype cleared.
int32_t checkfiletype_callback(checkfiletyperec* r) {
  if (r->filetype == kWord8Type && r->checktype == kWord8Type) {
    r->istype = 1;
    return ADERR_HANDLED;
  }
  r->istype = 0;
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  // Set before LoadMessages, which picks its list by langid and replaces the texts together with
  // their error numbers.
  langid = HostLanguage(r->language);
  int16_t previous = CurResFile();
  UseResFile(myadresfnum);
  LoadMessages();
  UseResFile(previous);
  return 0;
}

int32_t deactivate_callback(advoidrec*) {
  if (gOleInitialized) {
    // Must come before the unload, since the function called lies in the library.
    CoUninitializeExp();
    gOleInitialized = 0;
    CFBundleUnloadExecutable(OleBundleHandle);
  }
  if (OleBundleHandle) CFRelease(OleBundleHandle);
  if (OleLibURL) CFRelease(OleLibURL);
  // Cleared so that neither a second take-down nor the next setup releases them again.
  OleBundleHandle = nullptr;
  OleLibURL = nullptr;
  unicode_deinit();
  releaseappendedstyles();
  // Back to the starting state: private callbacks of a later setup queue again until new codes are
  // reserved.
  gCodesReserved = false;
  gPendingCount = 0;
  return 0;
}

// Routes an export by its type: 'W8BN' is Word 97-2000, any other Word 6/95.
int32_t inittextwrite_callback(adwriterec* r) {
  return r->stampcode2 == kWord8Type ? word97::inittextwrite_callback(r) : inittextwrite_callback6(r);
}
// Tests the same field as the init and deinit routes; stampcode2 has to stay unchanged through an
// export, or its steps would land in different layers.
int32_t writestuff_callback(adwriterec* r) {
  return r->stampcode2 == kWord8Type ? word97::writestuff_callback(r) : writestuff_callback6(r);
}
int32_t deinittextwrite_callback(adwriterec* r) {
  return r->stampcode2 == kWord8Type ? word97::deinittextwrite_callback(r) : deinittextwrite_callback6(r);
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // The version floor applies only to hosts whose attribute is 1; others go straight on to accept.
  if (a->hostInfo->attribute == 1 && a->hostInfo->version < 0x04060000) return ADERR_FAIL;
  // Only the low byte of the answer counts: 0x0100 would be a refusal.
  if (!(a->accept(PLUGINID_WORD, 0, 5, 0x804E0014, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<addadhooks_callback>(), AD_MODE_ACTIVE, 200, 0);
  // Setup and language changes make this resource file current before they read strings.
  myadresfnum = *a->resFileRef;
  return 0;
}
