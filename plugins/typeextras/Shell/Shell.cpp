// The shell: activation as 'VLoZ', add-hooks with the five private codes,
// setup (the callback table, the undo types, the slug and file types, the
// key table, the preferences file and the default rule), the language, the
// preferences pane, warnings and deactivation.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

// Brings the plug-in up in the host, holds its process-wide state and shuts it down again.
// Activation registers two callbacks: one reserves five consecutive private codes, the other does
// the setup, which needs those codes to register the dialog procedures. Setup then reads the
// language, the key table, the preferences and the default rule, and fails as a whole when a
// required part is missing. Code that switches the current resource file puts the previous one
// back, except OpenPrefs, whose caller does so.
int32_t basecbcode = 0;
int16_t language = 0;
int16_t gTesselADResFnum = 0;
int32_t gPrefsFileID = -1;
Handle pricefractprefs = nullptr;
Handle badhndl = nullptr;
uint8_t keyequivs[6] = {};
int16_t gUndoTypeRemoveKerning = 0;
int16_t gStyleNameInUseErr = 0, gColorReplacedErr = 0, gWrongVersionErr = 0, gNotStyleFileErr = 0;
rulerec defaultrule{}, drawrule{};

namespace {

constexpr OSType kFPED = 0x46504544, kLBAD = 0x4C424144, kUTIL = 0x5554494C, kITLB = 0x69746C62;
constexpr OSType kSTRList = 0x53545223;
constexpr Size kFPEDSize = 48, kLBADSize = 12;

// Stores the most significant byte first: 0x599A becomes 00 00 59 9A.
void Put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
}

// The fraction and price defaults.
void FillFPEDDefaults(uint8_t* b) {
  std::memset(b, 0, size_t(kFPEDSize));
  b[0] = 1;
  b[1] = 1;
  b[2] = 1;
  // Fixed values in the order of fractprefsrec from numWidth on: 0x8000 is 0.5, 0x599A about 0.35
  // and 0x10000 is 1.0. Eleven fields of 4 bytes after the 4 leading bytes fill the 48 exactly.
  const Fixed fields[11] = {0x8000, 0x8000, 0x8000, 0x8000, 0x599A, 0, -15 * 0x10000, -15 * 0x10000, 0, 0x10000, 0x10000};
  for (int i = 0; i < 11; ++i) Put32(b + 4 + 4 * i, fields[i]);
}

int32_t Register(int32_t code, ADCallback f) { return adsetupptr->registerCallback(code, f, 7, 200, nullptr); }

int32_t setlang_callback(adsetlanguagerec* r) {
  language = r->language;
  {
    const int16_t previous = CurResFile();
    if (myadresfnum > 0) UseResFile(myadresfnum);
    // A language without its own string list falls back to 0, the base lists. This has to be
    // settled before the error texts below are fetched, since GetTypeString adds the language to
    // the list number.
    if (!GetResource(kSTRList, int16_t(20000 + language))) language = 0;
    UseResFile(previous);
  }
  int16_t* codes[4] = {&gStyleNameInUseErr, &gColorReplacedErr, &gWrongVersionErr, &gNotStyleFileErr};
  const int16_t items[4] = {22, 23, 25, 26};
  for (int i = 0; i < 4; ++i) {
    Str255 text;
    GetTypeString(20000, items[i], text);
    *codes[i] = ad::aderror_641(text);
  }
  return 0;
}

int32_t ApplicationPrefsCB(adgenericaddtabrec* r) {
  // The pane is named by its private code; setup registers editfracwap under the same one.
  ad::adfdctltab_2321(ADWord(r->dialog), basecbcode + 0, 0, 0);
  return 0;
}

// WriteResource writes only a resource marked as changed, and releasing frees the memory, so the
// order matters. Clearing the caller's handle makes a second call do nothing.
void WriteAndRelease(Handle& h) {
  if (!h) return;
  ChangedResource(h);
  WriteResource(h);
  ReleaseResource(h);
  h = nullptr;
}

int32_t deactivate_callback(void*) {
  WriteAndRelease(pricefractprefs);
  WriteAndRelease(badhndl);
  // The file is closed only after both records have been written to it.
  if (gPrefsFileID != -1) {
    ad::adfile_4152(int16_t(gPrefsFileID), 2);
    gPrefsFileID = -1;
  }
  FreeSplitInfo();
  return 0;
}

// The key table of the system script's keyboard layout, else the plain one;
// false when neither is exactly six bytes.
bool readkeys() {
  int16_t layout = 0;
  // The layout number is a big-endian 16-bit value in bytes 16 and 17, hence the minimum of 18
  // bytes. Bytes 00 03 ask for table 20003, and table 20000 is used when that one is absent.
  if (Handle itlb = GetResource(kITLB, 0); itlb && *itlb && GetHandleSize(itlb) >= 18) {
    const auto* b = reinterpret_cast<const uint8_t*>(*itlb);
    layout = int16_t(b[16] << 8 | b[17]);
  }
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  Handle util = Get1Resource(kUTIL, int16_t(20000 + layout));
  if (!util) util = Get1Resource(kUTIL, 20000);
  UseResFile(previous);
  // The copy fills keyequivs, which has exactly six entries; isSlash reads the last two. Any other
  // size makes setup fail.
  if (!util || !*util || GetHandleSize(util) != 6) return false;
  std::memcpy(keyequivs, *util, 6);
  return true;
}

// The preferences file and its two records; false when a default record
// cannot be made.
bool OpenPrefs() {
  static const unsigned char kEmpty[1] = {0};
  Str255 name;
  GetIndString(name, 30000, 1);
  int32_t ref = -1;
  if (ad::adfile_4151(name, 2, 3, &ref) == 0) {
    gPrefsFileID = ref;
    UseResFile(int16_t(ref));
    pricefractprefs = GetResource(kFPED, 20000);
    if (!pricefractprefs) {
      pricefractprefs = NewHandle(kFPEDSize);
      if (!pricefractprefs) return false;
      FillFPEDDefaults(reinterpret_cast<uint8_t*>(*pricefractprefs));
      // AddResource hands the new handle to the current resource file, which is the preferences
      // file selected above, so that deactivation can write it back.
      AddResource(pricefractprefs, kFPED, 20000, kEmpty);
    }
    badhndl = Get1Resource(kLBAD, 20000);
    if (!badhndl) {
      badhndl = NewHandle(kLBADSize);
      if (!badhndl) return false;
      auto* b = reinterpret_cast<uint8_t*>(*badhndl);
      // Six big-endian 16-bit values, each 1.
      for (int i = 0; i < 6; ++i) {
        b[2 * i] = 0;
        b[2 * i + 1] = 1;
      }
      AddResource(badhndl, kLBAD, 20000, kEmpty);
    }
    return true;
  }
  ref = -1;
  // The second attempt creates no records: a missing one leaves its handle null. Even when both
  // attempts fail the result is true, so setup goes on without a preferences file.
  if (ad::adfile_4151(name, 2, 1, &ref) == 0) {
    gPrefsFileID = ref;
    UseResFile(int16_t(ref));
    pricefractprefs = GetResource(kFPED, 20000);
  }
  return true;
}

#define CB(f) ad::Callback<f>()

int32_t setup_callback(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  Register(ADCB_ADDMENUITEMS, &addmenuitems_callback);
  Register(ADCB_UPDATEMENUITEMS, &updatemenuitems_callback);
  Register(ADCB_HANDLECOMMAND, &handlecommand_callback);
  Register(ADCB_DEACTIVATE, &deactivate_callback);
  Register(ADCB_SETLANGUAGE, CB(setlang_callback));
  Register(ADCB_IDLE, &idle_callback);
  Register(ADCB_COLORSTUFF, &colorstuff_callback);
  Register(ADCB_SLUGBYTESWAP, &slugbyteswap_callback);
  Register(ADCB_DOWNSAVESLUGS, &DownSaveSlugsCallback);
  Register(ADCB_LAYOUTSAVEPREP, &LayoutSpaceSavePrepareCB);
  Register(ADCB_OPEN, &OpenDocumentCB);
  Register(ADCB_LAYOUTSAVECOMPLETE, &LayoutSpaceSaveCompleteCB);
  Register(ADCB_HIDDENAVAIL, &havail_callback);
  Register(ADCB_HIDDENLEADING, &hleading_callback);
  Register(ADCB_HIDDENPREDRAW, &hpredraw_callback);
  Register(ADCB_HIDDENPOSTDRAW, &hpostdraw_callback);
  Register(ADCB_INITPRINT, &initprint_callback);
  // These offsets are a contract with the callers: the menu commands open the dialogs with
  // basecbcode + 1, + 2 and + 3, so both sides must change together.
  Register(basecbcode + 0, &editfracwap);
  Register(basecbcode + 1, &badlinewap);
  Register(basecbcode + 2, &UnderlineStyleWap);
  Register(basecbcode + 3, &ulineattribswap);
  Register(basecbcode + 4, &ulineappendwap);
  Register(ADCB_APPPREFSTABS, CB(ApplicationPrefsCB));

  // The language is read only below, so these texts come from list 20000.
  gUndoTypeRemoveKerning = ad::adundo_4485(6, CurResFile(), int16_t(20000 + language), 33, 34);
  ad::adfile_4639(kTypeExtrasId, 4, kSetsSlugId, 1, 0);
  ad::adapplication_146(&language);
  if (!readkeys()) return ADERR_FAIL;
  static const unsigned char kSuffix[] = "\x03vlo", kType[] = "\x04VLoZ";
  ad::adfilter_734(kTypeExtrasId, kSuffix, 0, kType);

  // OpenPrefs finds the file's name through the current resource file and may leave the
  // preferences file current, so the previous one is restored before the result is tested.
  const int16_t previous = CurResFile();
  ad::adaddendix_2530(&gTesselADResFnum);
  UseResFile(gTesselADResFnum);
  const bool ok = OpenPrefs();
  if (ok) {
    // Style id 0, 1 point wide, full shade, no offset, measured in points, colour id 1.
    defaultrule = rulerec{0, 0x10000, 0x10000, 0, 106, 1};
    drawrule = defaultrule;
  }
  UseResFile(previous);
  if (!ok) return ADERR_FAIL;
  ad::adundo_4675(kStartMarker);
  return 0;
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  r->reserveCallbackCodes(5, &basecbcode);
  return 0;
}

int32_t Activate(adactivaterec* a) {
  if (!(a->accept(kTypeExtrasId, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  // A missing reference becomes -1, which the "> 0" tests elsewhere take to mean that no resource
  // file should be selected.
  myadresfnum = a->resFileRef ? *a->resFileRef : int16_t(-1);
  a->hostCall20(200);
  a->registerSetupCallback(CB(setup_callback), 7, 200, 0);
  a->registerAddHooksCallback(CB(adaddadhooks_callback), 7, 200, 0);
  return 0;
}
#undef CB

}  // namespace

// The language is an offset to the list number: list 20000 with language 100 reads list 20100. A
// missing list or item gives an empty string.
void GetTypeString(int16_t list, int16_t item, unsigned char* out) {
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, int16_t(list + language), item);
  UseResFile(previous);
}

int16_t givewarning(int16_t list, int16_t item, int16_t alert) {
  static const unsigned char kEmpty[1] = {0};
  Str255 text;
  GetTypeString(list, item, text);
  ParamText(kEmpty, text, kEmpty, kEmpty);
  // GetTypeString has already put the old resource file back, so the plug-in's file is selected
  // again while the alert is shown.
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  const int16_t button = int16_t(ad::aderror_624(2, alert, nullptr));
  UseResFile(previous);
  return button;
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
