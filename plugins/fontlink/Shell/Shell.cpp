// The font-manager link's shell: activation on the older interface, setup
// and its registration table, the menu item, the work deferred to idle
// calls, the open documents seen, and take-down.
#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "fontlink/Activation.h"
#include "fontlink/Dialogs.h"
#include "fontlink/FontSync.h"
#include "fontlink/Helpers.h"
#include "fontlink/Preferences.h"
#include "fontlink/Protocol.h"
#include "fontlink/Shell.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "glue/Records/Project.h"

namespace fontlink {

// Stays null until the menu item is added; the menu callbacks and take-down test it before they
// touch the menu.
MenuRef gPrefsMenuHandle = nullptr;
// Serves both as the item's number in the menu and as the command number that
// handlecommand_callback looks for.
uint16_t gPrefsMenuItem = 0;
int16_t gCurrentLangage = 0;
// Set when a document closes and consumed by the next idle call.
uint8_t gCloseUnneededFonts = 0;
// Counts idle calls down to the font manager check; 0 means none is due.
int16_t gCheckTrunkeloVersion = 0;
uint8_t gDisablePlugIn = 0;
VArray gOpenDocsArray = nullptr;

}  // namespace fontlink

using namespace fontlink;

namespace {

constexpr uint32_t kMinimumVersion = 0x11008000u;

// One document seen open: the head of the host's open record, its number
// and whether the last walk over the open documents found it.
struct OpenDoc {
  uint8_t open[24];
  int16_t number;
  int16_t seen;
  uint8_t pad[4];
};
// 24 + 2 + 2 + 4 bytes. The array stores plain copies of this size.
static_assert(sizeof(OpenDoc) == 32);

// Goes through adsetupptr, so setup_callback registers only after initsetuprecord has succeeded.
int32_t Register(int32_t code, ADCallback f) { return adsetupptr->registerCallback(code, f, 7, 200, nullptr); }
#define CB(f) ad::Callback<f>()

void GetLinkString(int16_t index, unsigned char* out) {
  const int16_t previous = CurResFile();
  // The strings live in the plug-in's own resource file. The previous file is made current again
  // afterwards, because the host shares that setting.
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, int16_t(kStringList + gCurrentLangage), index);
  UseResFile(previous);
}

void Alert(int16_t item) {
  Str255 text;
  GetLinkString(item, text);
  // The text is the second parameter, which a dialog shows in place of ^1.
  ParamText(nullptr, text, nullptr, nullptr);
  ad::aderror_624(1, 512, nullptr);
}

int32_t addmenuitems_callback(adaddmenuitemsrec* r) {
  Str255 text;
  GetLinkString(1, text);
  ad::adxmenu_3952(&gPrefsMenuItem);
  gPrefsMenuHandle = ad::admenu_3965(r->utilitiesmenuid);
  if (gPrefsMenuHandle) ad::adxmenu_3953(gPrefsMenuHandle, gPrefsMenuItem, text);
  return 0;
}

int32_t updatemenuitems_callback(void*) {
  if (gPrefsMenuHandle && gPrefsMenuItem) ad::adxmenu_4938(gPrefsMenuHandle, gPrefsMenuItem, true);
  return 0;
}

int32_t handlecommand_callback(adhandlecommandrec* r) {
  // Opens the preferences dialog, which setup registered under the first reserved code.
  if (gPrefsMenuItem && r->command == gPrefsMenuItem) ad::adfdcore_2082(adbasecbcode + 0, 0, nullptr);
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec*) {
  // The texts come in one language only.
  gCurrentLangage = 0;
  return 0;
}

// Turns the link off when the font manager is not running or is older than the minimum. The choice
// is also saved, so it outlasts this session.
void CheckFontManager() {
  ProcessSerialNumber psn{};
  int16_t item = 0;
  if (FindTrunkeloProcess(&psn) != 0) {
    item = 10;
  } else {
    uint32_t version = 0;
    // An unanswered version request counts as version 0 and so as too old.
    if (ADGetTrunkeloVersion(&version) != 0) version = 0;
    if (version < kMinimumVersion) item = 11;
  }
  if (!item) return;
  Alert(item);
  SetPreference_enabled(0);
  gDisablePlugIn = 1;
}

// Runs work that other callbacks have put off. A counter above 1 loses one per call and its work
// runs at 1, so a value of 5 means four calls of waiting and action on the fifth. Counters and
// flags are cleared before the work starts, so an idle call arriving during a dialog does not
// start it again.
int32_t idle_callback(void*) {
  if (gDoDuplicates > 1) {
    --gDoDuplicates;
  } else if (gDoDuplicates == 1) {
    gDoDuplicates = 0;
    // The list and window pass to DoMissingFonts. With the globals cleared first, take-down no
    // longer disposes of that list.
    VArray list = gFontNodeArray;
    WindowRef window = gMissingWindowPtr;
    gFontNodeArray = nullptr;
    gMissingWindowPtr = nullptr;
    DoMissingFonts(list, window);
  }
  if (gResyncWindowsFonts) {
    gResyncWindowsFonts = 0;
    int32_t document = 0;
    ad::addoc_509(&document);
    ad::adfont_766(document);
  }
  if (gCloseUnneededFonts) {
    gCloseUnneededFonts = 0;
    DoCloseUnusedFonts();
  }
  if (gShowFontUsageDialog > 1) {
    --gShowFontUsageDialog;
  } else if (gShowFontUsageDialog == 1) {
    gShowFontUsageDialog = 0;
    int32_t words[2] = {0, 2};
    int32_t zero = 0;
    ad::adsystem_1892(words, &zero);
  }
  if (gCheckTrunkeloVersion > 1) {
    --gCheckTrunkeloVersion;
  } else if (gCheckTrunkeloVersion == 1) {
    gCheckTrunkeloVersion = 0;
    CheckFontManager();
  }
  return 0;
}

int32_t open_callback(adopenrec* r) {
  // The table is made at the first opening. If that fails the document goes unrecorded, but the
  // opening is not refused.
  if (!gOpenDocsArray && VA_Create(32 * 16 + 256, 0, &gOpenDocsArray) != 0) return 0;
  OpenDoc d{};
  // This host's open record is shorter than the 24 bytes kept.
  std::memcpy(d.open, r, std::min(sizeof d.open, sizeof *r));
  ad::addoc_507(&d.number);
  VA_AddRecord(gOpenDocsArray, &d, int32_t(sizeof d), nullptr);
  return 0;
}

// Records count from 1. The result points into the table itself, so setting seen through it
// changes the stored record.
OpenDoc* FindOpenDoc(int16_t number) {
  for (int32_t i = 1, n = VA_GetCount(gOpenDocsArray); i <= n; ++i)
    if (auto* d = static_cast<OpenDoc*>(VA_GetNthBytes(gOpenDocsArray, i)); d && d->number == number) return d;
  return nullptr;
}

void RemoveOpenDocs(bool (*gone)(const OpenDoc&, int16_t), int16_t number) {
  // Runs backwards, so a removal does not shift the records still to be visited.
  for (int32_t i = VA_GetCount(gOpenDocsArray); i >= 1; --i) {
    VRecord* r = VA_GetNthRecord(gOpenDocsArray, i);
    if (r && gone(*static_cast<OpenDoc*>(VA_GetRecordBytes(r)), number)) VA_RemoveRecord(r);
  }
}

// Brings the table in line with the host's open documents by marking and sweeping, drops the
// current document, and then closes unused fonts or leaves that to the idle call.
int32_t close_callback(void*) {
  if (!gOpenDocsArray) return 0;
  if (!ad::adapplication_143()) {
    for (int32_t i = 1, n = VA_GetCount(gOpenDocsArray); i <= n; ++i)
      static_cast<OpenDoc*>(VA_GetNthBytes(gOpenDocsArray, i))->seen = 0;
    const int32_t count = ad::addoc_504();
    for (int32_t index = 0; index < count; ++index) {
      const int16_t number = ad::adgetsetdoc_824(int16_t(index));
      if (number < 0) continue;
      FastCursor();
      OpenDoc* d = FindOpenDoc(number);
      if (!d) {
        // A document the table lacks is added with an empty open record, then looked up again to
        // reach the stored copy rather than this local one.
        OpenDoc added{};
        added.number = number;
        if (VA_AddRecord(gOpenDocsArray, &added, int32_t(sizeof added), nullptr) != 0) continue;
        d = FindOpenDoc(number);
      }
      if (d) d->seen = 1;
    }
    RemoveOpenDocs([](const OpenDoc& d, int16_t) { return d.seen == 0; }, 0);
  }
  // The walk may have marked the current document as open, so it is removed by number. The initial
  // -1 matches no number the walk adds.
  int16_t current = -1;
  ad::addoc_507(&current);
  RemoveOpenDocs([](const OpenDoc& d, int16_t n) { return d.number == n; }, current);
  // With both settings off, nothing is closed. If adapplication_143 answers nonzero, either
  // setting is enough and the fonts are closed at once; otherwise only closeFontsOnDoc counts, and
  // the work waits for idle_callback.
  if (!GetPreference_closeFontsOnQuit() && !GetPreference_closeFontsOnDoc()) return 0;
  if (ad::adapplication_143())
    DoCloseUnusedFonts();
  else if (GetPreference_closeFontsOnDoc())
    gCloseUnneededFonts = 1;
  return 0;
}

using MissingFontsFunction = int32_t (*)(void*, WindowRef);

int32_t missingfontupdate_callback(void* r) {
  // The typed local makes the compiler check the function's signature before its address is copied
  // as raw bytes to offset 8 of the record.
  const MissingFontsFunction f = DoMissingFonts_callback;
  std::memcpy(static_cast<uint8_t*>(r) + 8, &f, sizeof f);
  return 0;
}

int32_t savePrep_callback(void* r) {
  int32_t word = 0;
  std::memcpy(&word, static_cast<uint8_t*>(r) + 12, 4);
  if (word == 0 && FontSyncEnabled()) UpdateFontSyncSlugsForDocument();
  return 0;
}

int32_t createepsfonts_entry(void* r) { return createepsfonts_callback(r); }

int32_t takedown_callback(void*) {
  // Undoes what setup requested when the link was enabled.
  SetFontAutoActivationStatus(1);
  if (gPrefsMenuHandle && gPrefsMenuItem) ad::adxmenu_4828(gPrefsMenuHandle, gPrefsMenuItem);
  if (gOpenDocsArray) VA_Dispose(gOpenDocsArray);
  gOpenDocsArray = nullptr;
  if (gActivatedFontsArray) {
    // Has to come before the array of activated fonts is disposed of.
    if (GetPreference_closeFontsOnQuit()) DoCloseUnusedFonts();
    // Tested again because the call above may have changed the global.
    if (gActivatedFontsArray) VA_Dispose(gActivatedFontsArray);
    gActivatedFontsArray = nullptr;
  }
  if (gDuplicateFontsArray) VA_Dispose(gDuplicateFontsArray);
  gDuplicateFontsArray = nullptr;
  if (gMissingFontsArray) VA_Dispose(gMissingFontsArray);
  gMissingFontsArray = nullptr;
  if (gFontNodeArray) VA_Dispose(gFontNodeArray);
  gFontNodeArray = nullptr;
  return 0;
}

// Order matters: the way to the font manager is chosen first, the callbacks are registered next,
// and the settings are loaded before the lines that read them.
int32_t setup_callback(adsetuprec* r) {
  Trunkelo9ExtensionInterface(nullptr);
  if (initsetuprecord(r, 5, 181, 0x404D0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  Register(ADCB_ADDMENUITEMS, CB(addmenuitems_callback));
  Register(ADCB_UPDATEMENUITEMS, CB(updatemenuitems_callback));
  Register(ADCB_HANDLECOMMAND, CB(handlecommand_callback));
  Register(ADCB_SETLANGUAGE, CB(setlanguage_callback));
  Register(ADCB_TAKEDOWN, CB(takedown_callback));
  Register(ADCB_IDLE, CB(idle_callback));
  Register(ADCB_OPEN, CB(open_callback));
  Register(ADCB_CLOSE, CB(close_callback));
  Register(ADCB_MISSINGFONTUPDATE, CB(missingfontupdate_callback));
  Register(ADCB_CREATEEPSFONTS, CB(createepsfonts_entry));
  Register(ADCB_SAVEPREP, CB(savePrep_callback));
  // These codes follow from the base that adaddadhooks_callback reserved. It reserves four, so a
  // fifth dialog needs the count there raised.
  Register(adbasecbcode + 0, CB(WAP_PreferencesDialog));
  Register(adbasecbcode + 1, CB(WAP_DuplicateFontsDialog));
  Register(adbasecbcode + 2, CB(WAP_MissingFontsDialog));
  Register(adbasecbcode + 3, CB(WAP_StatusDialog));
  PreferencesStartup();
  // An enabled link sends 0 and a disabled one 1, the value take-down sends too.
  SetFontAutoActivationStatus(GetPreference_enabled() ? 0 : 1);
  // Font sync does not stay on without the duplicate check; the change is written to the file.
  if (!GetPreference_checkForDuplicates()) SetPreference_fontSync(0);
  InitCursors();
  // The check runs on the fifth idle call, not during setup.
  gCheckTrunkeloVersion = 5;
  return 0;
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) {
  return r->reserveCallbackCodes(4, &adbasecbcode) != 0 ? ADERR_FAIL : 0;
}

int32_t Activate(adactivaterec* a) {
  // Only the low byte of the answer counts; zero there means the host has refused.
  if (!(a->accept(kPluginId, 0, 5, 0x404D0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(CB(setup_callback), 7, 200, 0);
  a->registerAddHooksCallback(CB(adaddadhooks_callback), 7, 200, 0);
  // GetLinkString relies on this to find the plug-in's strings.
  myadresfnum = *a->resFileRef;
  return 0;
}
#undef CB

}  // namespace

// The entry the host looks up by name, hence the C linkage and the default visibility. record must
// point to an adactivaterec.
extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
