// What the host sees of the WordPerfect filter: activation, add-hooks,
// setup with its file types, recognition of the WordPerfect header, the
// language and deactivation callbacks.
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

int32_t wpbasecbcode = 0;
int16_t langid = 0;
unsigned char* passerror = nullptr;
int16_t currpasserrnum = 0;
static int16_t fiveerrnum = 0;  // the host's number for the 5.x refusal, 0 until asked
int16_t wpver = 0;
int16_t fserr = 0;
unsigned char tmpstr[256];

namespace {
constexpr uint32_t kId = FourCC("REPW");
constexpr OSType kWp6 = FourCC(".WP6");
constexpr OSType kWp5 = FourCC("x5PW");
constexpr OSType kWp3 = FourCC("WPD3");
constexpr OSType kCreator = FourCC("mdos");

adsetuprec* gSetup = nullptr;
bool gImportOffered = false, gReserved = false;

void Register(int32_t code, ADCallback cb) { gSetup->registerCallback(code, cb, AD_MODE_ACTIVE, 200, nullptr); }

// A language without its own string list reads the default one.
int16_t KnownLanguage(int16_t language) {
  if (language == 2) return 0;
  return Get1Resource(FourCC("STR#"), int16_t(kWpStrings + language)) ? language : 0;
}

int32_t canread_callback(adcanreadrec* r) {
  if (r->filetype != kWp6 && r->filetype != kWp5 && r->filetype != kWp3) return 0;
  gftype = r->filetype;  // the start step re-types it by the version word
  if (!fileiswp(r->fileref, &wpver)) {
    r->canread = 0;
    return fserr = kWpCantRead;
  }
  if (r->requestflags & 0x7E) {  // style sheets alone: the filter reads text only
    r->canread = 0;
    return fserr = 0;
  }
  static const int16_t kMajor[4] = {5, -1, 6, 3};
  Str255 part;
  WpString(r->filtername, 1);
  NumToString(kMajor[(uint16_t(wpver) >> 8) & 3], part);
  ad::adnumstr_1095(r->filtername, part);
  ad::adnumstr_1095(r->filtername, reinterpret_cast<const uint8_t*>("\x01."));
  NumToString(wpver & 0xFF, part);
  ad::adnumstr_1095(r->filtername, part);
  r->canread = 1;
  r->initcode = wpbasecbcode;
  r->readcode = wpbasecbcode + 1;
  r->deinitcode = wpbasecbcode + 2;
  return fserr = 0;
}

}  // namespace
// The export's steps (the 6.x export).
int32_t inittextwrite_callback(adwriterec* r);
int32_t writestuff_callback(adwriterec* r);
int32_t deinittextwrite_callback(adwriterec* r);
namespace {

int32_t setlanguage_callback(adsetlanguagerec* r) {
  langid = KnownLanguage(r->language);
  fiveerrnum = 0;
  if (passerror) {
    WpString(passerror, 11);
    currpasserrnum = ad::aderror_641(passerror);
  }
  return 0;
}

int32_t deactivate_callback(advoidrec*) { return 0; }

// The private codes are known once add-hooks has run; a host that calls
// setup first gets the import steps registered there.
void RegisterImportSteps() {
  if (!gImportOffered || !gReserved || !gSetup) return;
  Register(wpbasecbcode, ad::Callback<inittextread_callback>());
  Register(wpbasecbcode + 1, ad::Callback<readstuff_callback>());
  Register(wpbasecbcode + 2, ad::Callback<deinittextread_callback>());
}

void RegisterSuffixes(OSType type, const unsigned char* sig, int32_t offset) {
  for (const char* s : {"\x02WP", "\x03WPD", "\x03" "DOC", "\x03WPT"})
    ad::adfilter_734(type, reinterpret_cast<const unsigned char*>(s), offset, sig);
}

void RegisterSuffixes(OSType type, uint8_t major) {
  const unsigned char sig[2] = {1, major};
  RegisterSuffixes(type, sig, 10);
}

// Steps 7 to 9 of setup, with the plug-in's resource file current.
int32_t OfferTypes() {
  WpString(tmpstr, 9);
  if (!tmpstr[0]) return ADERR_FAIL;
  if (ad::adfilter_732(kWp6, tmpstr, int32_t(1))) {
    Register(ADCB_CANREAD, ad::Callback<canread_callback>());
    gImportOffered = true;
    RegisterImportSteps();
    RegisterSuffixes(kWp6, 0x02);
  }
  WpString(tmpstr, 10);
  if (!tmpstr[0]) return ADERR_FAIL;
  if (ad::adfilter_732(kWp3, tmpstr, int32_t(1))) RegisterSuffixes(kWp3, 0x03);
  if (gImportOffered) {
    // Any other WordPerfect file (a 5.x one) reaches the filter by its name
    // and header too, so that the filter says it is recognised and not read.
    static const unsigned char kAnyVersion[5] = {4, 0xFF, 'W', 'P', 'C'};
    RegisterSuffixes(kWp6, kAnyVersion, 0);
  }
  WpString(tmpstr, 12);
  if (!tmpstr[0]) return ADERR_FAIL;
  if (ad::adfilter_733(kCreator, kWp6, tmpstr, int32_t(1))) {
    Register(ADCB_INITTEXTWRITE, ad::Callback<inittextwrite_callback>());
    Register(ADCB_WRITESTUFF, ad::Callback<writestuff_callback>());
    Register(ADCB_DEINITTEXTWRITE, ad::Callback<deinittextwrite_callback>());
    ad::adfilter_734(kWp6, reinterpret_cast<const unsigned char*>("\x03WPD"), int32_t(0), nullptr);
  }
  return 0;
}

int32_t setup_callback(adsetuprec* r) {
  gSetup = r;
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  int16_t language = 0;
  ad::adapplication_146(&language);
  langid = KnownLanguage(language);
  if (!passerror) passerror = reinterpret_cast<unsigned char*>(NewPtrClear(255));
  Register(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>());
  Register(ADCB_DEACTIVATE, ad::Callback<deactivate_callback>());
  int16_t remembered = CurResFile();
  UseResFile(myadresfnum);
  int32_t e = OfferTypes();
  UseResFile(remembered);
  return e;
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  r->reserveCallbackCodes(3, &wpbasecbcode);
  gReserved = true;
  RegisterImportSteps();
  return 0;
}
}  // namespace

void WpString(unsigned char* out, int16_t item) { GetIndString(out, int16_t(kWpStrings + langid), item); }

int32_t WpFiveRefusal() {
  if (!fiveerrnum) {
    // The host keeps the block: it is not freed.
    auto* text = reinterpret_cast<unsigned char*>(NewPtrClear(256));
    if (!text) return kWpCantRead;
    WpString(text, 42);
    if (!text[0]) return kWpCantRead;
    fiveerrnum = ad::aderror_641(text);
  }
  return fiveerrnum ? fiveerrnum : kWpCantRead;
}

uint8_t fileiswp(int16_t fileref, int16_t* versionout) {
  static const unsigned char kSignature[] = "\x04\xFFWPC";
  if (SetFPos(fileref, fsFromStart, 0) != noErr) return 0;
  unsigned char head[4] = {};
  int32_t n = 4;
  if (FSRead(fileref, &n, head) != noErr || n != 4 || head[0] == 0) return 0;
  // Both sides as zero-terminated strings of at most 4 characters.
  for (int i = 0; i < 4; ++i) {
    if (head[i] != kSignature[1 + i]) return 0;
    if (!head[i]) break;
  }
  uint8_t types[2];
  n = 2;
  if (SetFPos(fileref, fsFromStart, 8) == noErr) FSRead(fileref, &n, types);
  uint8_t word[2];
  n = 2;
  uint16_t v = 0;
  bool ok = SetFPos(fileref, fsFromStart, 10) == noErr && FSRead(fileref, &n, word) == noErr && n == 2;
  if (ok) v = uint16_t((word[0] << 8) | word[1]);
  if (versionout) *versionout = int16_t(v);
  if (!ok) return 0;
  switch (v) {
    case 0x0000: case 0x0001: case 0x0200: case 0x0201: case 0x0300: case 0x0301: return 1;
    default: return 0;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // A new load starts over: the setup record of an earlier one is gone.
  gSetup = nullptr;
  gImportOffered = gReserved = false;
  if (!(a->accept(kId, 0, 5, 0x804E0014, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<setup_callback>(), 7, 200, 0);
  a->registerAddHooksCallback(ad::Callback<adaddadhooks_callback>(), 7, 200, 0);
  if (a->resFileRef) myadresfnum = *a->resFileRef;
  return 0;
}
