// What the host sees of the RTF filter: activation, add-hooks, setup, the
// file types, the import and export callbacks, the language, and the small
// routines the reader shares.
#include <algorithm>
#include <cstring>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "rtffilter/Reader.h"

// Added to a base number to pick the string list of the language: with 3, the filter's texts come
// from list 20003 and those of GETRTFS from 20103. It stays 0 until the host calls the
// set-language callback.
int16_t language = 0;
// First of three consecutive codes that the host reserves in add-hooks: this one starts an import,
// the next reads, the one after ends it. canread_callback hands the same three to the host, so the
// offsets must agree with RegisterImportSteps.
int32_t mybasecbcode = 0;
// Numbers the host gives back when a message text is registered; 0 means not registered yet.
int16_t errMissingFont = 0, errBadSymbol = 0, errPicturesNotSupported = 0, errDamaged = 0;

int16_t damagedrtf() {
  // Registered when first needed: a damaged file is rare, and the three
  // messages of the language stay the ones it registers.
  if (!errDamaged) {
    Str255 text;
    GetIndString(text, int16_t(20000 + language), 6);
    // GetIndString leaves an empty string when the list lacks the item. Nothing is registered
    // then, and the next call tries again.
    if (text[0]) errDamaged = ad::aderror_641(text);
  }
  // The caller gets a nonzero result even when no text could be registered.
  return errDamaged ? errDamaged : int16_t(-1);
}
ADWord ADGetPreferredFontForScript = 0, ADWideCharToMultiLingualUChar = 0, ADGetFontNumByPSName = 0;

namespace {
constexpr uint32_t kId = FourCC("VRT\r");
constexpr OSType kType = FourCC("RTF ");
constexpr OSType kCreator = FourCC("FLN3");

// Kept after setup returns because the import steps may be registered later, from add-hooks.
// Register dereferences it, so it must be set first.
adsetuprec* gSetup = nullptr;
bool gImportOffered = false, gReserved = false;

void Register(int32_t code, ADCallback cb);

// The private import codes are registered once both the import type is
// accepted (setup) and the codes are reserved (add-hooks), in either order.
void RegisterImportSteps();

int32_t canread_callback(adcanreadrec* r) {
  uint8_t yes = 0;
  int16_t e = fileisRTF(r->fileref, &yes);
  r->canread = yes;
  // The name and the codes are filled in only for a file recognised without an error.
  if (e == 0 && yes) {
    Str255 name;
    GetIndString(name, int16_t(20000 + language), 1);
    ad::adnumstr_1093(r->filtername, static_cast<const uint8_t*>(name));
    r->initcode = mybasecbcode;
    r->readcode = mybasecbcode + 1;
    r->deinitcode = mybasecbcode + 2;
  }
  return e;
}

int32_t inittextread_callback(adreadrec* r) { return RtfInitTextRead(r); }
int32_t readstuff_callback(adreadrec* r) { return RtfReadStuff(r); }
int32_t deinittextread_callback(adreadrec*) { return RtfDeInitTextRead(); }
int32_t inittextwrite_callback(adwriterec* r) { return RTFInitTextWrite(r); }
int32_t writestuff_callback(adwriterec* r) { return RTFWriteStuff(r); }
int32_t deinittextwrite_callback(adwriterec* r) { return RTFDeInitTextWrite(r); }

int32_t setlanguage_callback(adsetlanguagerec* r) {
  language = r->language;
  // In the order of string items 3, 4 and 5, which the loop reads as 3 + i.
  int16_t* numbers[] = {&errMissingFont, &errBadSymbol, &errPicturesNotSupported};
  errDamaged = 0;  // the new language's text when next needed
  for (int16_t i = 0; i < 3; ++i) {
    auto* block = reinterpret_cast<uint8_t*>(NewPtrClear(256));
    // Without memory the message keeps the number it had, and the others are still tried.
    if (!block) continue;
    GetIndString(block, int16_t(20000 + language), int16_t(3 + i));
    *numbers[i] = ad::aderror_641(block);
    // The host keeps its own copy of the text.
    DisposePtr(reinterpret_cast<Ptr>(block));
  }
  return 0;
}

void Register(int32_t code, ADCallback cb) { gSetup->registerCallback(code, cb, AD_MODE_ACTIVE, 200, nullptr); }

int32_t setup_callback(adsetuprec* r) {
  // Stored before anything else, since each Register call below goes through it.
  gSetup = r;
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  ADWord* vars[] = {&ADGetPreferredFontForScript, &ADWideCharToMultiLingualUChar, &ADGetFontNumByPSName};
  const ADWord ids[] = {5127, 5130, 5133};
  for (int i = 0; i < 3; ++i) {
    *vars[i] = ids[i];
    // The variable already holds the function's id when its address is passed, so the assignment
    // has to come first.
    if (r->getHostFunctions(0, vars[i], 1)) return ADERR_FAIL;
  }
  Str255 name;
  GetIndString(name, int16_t(20000 + language), 1);
  // If the host refuses the type, the import callbacks are left out but setup goes on; the export
  // below is decided separately.
  if (ad::adfilter_732(kType, static_cast<const unsigned char*>(name), int32_t(1))) {
    // A Pascal string: the leading 3 is the length of RTF.
    const unsigned char suffix[] = "\x03RTF";
    const unsigned char none[] = "";
    ad::adfilter_734(kType, suffix, int32_t(-1), none);
    Register(ADCB_CANREAD, ad::Callback<canread_callback>());
    gImportOffered = true;
    RegisterImportSteps();
  }
  GetIndString(name, int16_t(20000 + language), 2);
  if (ad::adfilter_733(kCreator, kType, static_cast<const unsigned char*>(name), int32_t(1))) {
    Register(ADCB_INITTEXTWRITE, ad::Callback<inittextwrite_callback>());
    Register(ADCB_WRITESTUFF, ad::Callback<writestuff_callback>());
    Register(ADCB_DEINITTEXTWRITE, ad::Callback<deinittextwrite_callback>());
  }
  Register(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>());
  return 0;
}

void RegisterImportSteps() {
  // Called from both setup and add-hooks; whichever runs first returns here, and the second finds
  // all conditions met and registers.
  if (!gImportOffered || !gReserved || !gSetup) return;
  Register(mybasecbcode, ad::Callback<inittextread_callback>());
  Register(mybasecbcode + 1, ad::Callback<readstuff_callback>());
  Register(mybasecbcode + 2, ad::Callback<deinittextread_callback>());
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  // On failure gReserved stays false, so no import step is registered under a code that was not
  // reserved.
  if (r->reserveCallbackCodes(3, &mybasecbcode)) return ADERR_FAIL;
  gReserved = true;
  RegisterImportSteps();
  return 0;
}
}  // namespace

unsigned char* GETRTFS(unsigned char* buffer, int16_t item) {
  GetIndString(buffer, int16_t(20100 + language), item);
  return buffer;
}

unsigned char* GETFONTTAGNAME(unsigned char* buffer, int16_t item) {
  GetIndString(buffer, 21000, item);
  return buffer;
}

Fixed MKPTS(int32_t twips) {
  // n << 16 / 20 with the fixed-point divide, without losing large values.
  int64_t n = int64_t(twips) * 65536;
  // Half the divisor is added with the sign of n, because division truncates toward zero: 1 twip
  // is 65536, then 65546 / 20 = 3277. 30 twips give 98304, which is 1.5 points.
  int64_t q = (n >= 0 ? n + 10 : n - 10) / 20;
  // From 655360 twips up, the result is 32768 points or more, which a Fixed cannot hold, so it
  // stops at the limit.
  return Fixed(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// INT32_MIN has no positive counterpart in 32 bits, so it answers INT32_MAX.
int32_t LABS(int32_t n) { return n < 0 ? (n == INT32_MIN ? INT32_MAX : -n) : n; }

void RGB2VRGB(rgbrec* c) {
  // Spreads an 8-bit component over 16 bits, so that 0 stays 0 and 255 becomes 65535; 0xAB gives
  // 0xABAB. The component must be at most 255 on entry.
  for (uint16_t* v : {&c->red, &c->green, &c->blue}) *v = uint16_t((*v << 8) | *v);
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // Only the low byte of the answer counts. If it is zero, activation fails before a callback is
  // registered.
  if (!(a->accept(kId, 0, 5, 0x804E0014, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<setup_callback>(), 7, 200, 0);
  a->registerAddHooksCallback(ad::Callback<adaddadhooks_callback>(), 7, 200, 0);
  return 0;
}
