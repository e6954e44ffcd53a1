/*
 * Ties the plug-in to the host and answers the host's callbacks. ADActivateCallback registers
 * adaddhooks_callback, which reserves the private codes, and setup_callback, which checks
 * ColorSync, registers the handlers of kTable and builds the profile tables. The hooks must come
 * first, because private codes are offsets from adbasecbcode. From then on the host drives the
 * menus, palette, document and collect handlers, most of the checks going through cm_on, until
 * deactivate_callback takes the tables down.
 */
#include "colormatch/Shell.h"

#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Collect.h"
#include "colormatch/Display.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Hooks.h"
#include "colormatch/HostRoutines.h"
#include "colormatch/Panes.h"
#include "colormatch/MissingProfiles.h"
#include "colormatch/Prefs.h"
#include "colormatch/PrefsDialogs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Usage.h"
#include "colormatch/UsagePane.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Collect.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Menu.h"

int32_t adbasefuncgroup = 0;
ADWord** CmsFuncGroupH = nullptr;
int16_t colorsync_error = 0;
Str255 assert_error_str = {0};
int16_t assert_error = 0;
// Set when a project is created with kind 2, and cleared by ProjectOpen_Callback or by
// open_callback once it has shown the missing profiles.
uint8_t gIsOpenPrjLegacyDoc = 0;
MenuRef windowMenu = nullptr, utilitiesMenu = nullptr;
// Filled by the host when the menu items are added, and compared with the command number in
// handlecommand_callback.
uint16_t source_profile_pos = 0, profile_manager_pos = 0;
uint8_t palette_open = 0, isPaletteOpening = 0;
int32_t palettedlgid = 0;
uint8_t writeReport = 0;
// Filled while the report is written and read by collect_callback, so the report has to come
// first.
int16_t numProfiles = 0;
Handle cursethndl = nullptr;
int32_t gWebBaseFuncGrp = 0, gWebBaseCBCode = 0;
ADWord **gWebFormFuncH = nullptr, **gWebFMFuncH = nullptr, **gWebMTFuncH = nullptr, **gWebRolloverFuncH = nullptr;

namespace {

constexpr uint32_t PLUGINID_COLORMATCH = FourCC("FCLR");
constexpr uint32_t PLUGINID_WEBTOOLS = FourCC("VLoP");
constexpr int16_t kShellStrings = 23000;
constexpr int16_t kMessageStrings = 23200;
constexpr int16_t kLanguageProbe = 29000;

// Handlers whose work lives with the panes, dialogs, usage index, collect
// and conversion code; until then each answers 0.
#define CM_PENDING(name) \
  int32_t name(void*) { return 0; }
#undef CM_PENDING

// Every call writes the same static buffer, so a text must be used or copied before the next one
// is fetched. The list is the base plus the language: language 2 reads list 23002.
const uint8_t* ShellText(int16_t item) {
  static Str255 text;
  GetIndString(text, int16_t(kShellStrings + thelanguage), item);
  return text;
}

int32_t addmenuitems_callback(adaddmenuitemsrec* r) {
  windowMenu = ad::admenu_3965(r->windowmenu);
  ad::adxmenu_3952(&source_profile_pos);
  ad::adxmenu_3953(windowMenu, source_profile_pos, ShellText(3));
  utilitiesMenu = ad::admenu_3965(r->utilitiesmenuid);
  ad::adxmenu_3952(&profile_manager_pos);
  ad::adxmenu_3953(utilitiesMenu, profile_manager_pos, ShellText(39));
  ad::adxmenu_4938(windowMenu, source_profile_pos, true);
  ad::adxmenu_4938(utilitiesMenu, profile_manager_pos, true);
  return 0;
}

int32_t updatemenuitems_callback(void*) {
  const bool on = cm_on();
  if (on) {
    palette_setopen(getpaletteopenpref());
  } else {
    // Closing the palette here must not change what the user chose.
    const bool wanted = getpaletteopenpref();
    palette_setopen(false);
    setpaletteopenpref(wanted);
  }
  ad::adxmenu_4938(windowMenu, source_profile_pos, on);
  // Must follow the palette calls above, since the text depends on palette_open: item 9 while it
  // is open, item 3 while it is closed.
  ad::adxmenu_4018(windowMenu, source_profile_pos, ShellText(palette_open ? 9 : 3));
  ad::adxmenu_4938(utilitiesMenu, profile_manager_pos, on);
  return 0;
}

int32_t handlecommand_callback(adhandlecommandrec* r) {
  // The positions are 0 until the menu items exist, so a command of 0 would otherwise match them.
  if (r->command == 0) return 0;
  if (r->command == source_profile_pos)
    palette_setopen(!palette_open);
  else if (r->command == profile_manager_pos)
    ad::adfdcore_2080(adbasecbcode + 4, 0, nullptr);
  return 0;
}

int32_t openpalettes_callback(void*) {
  if (getpaletteopenpref() && cm_on()) palette_setopen(true);
  return 0;
}

// The document's screen colours follow a changed display correction.
void RefreshScreenColours() {
  if (Handle colors = ad::adcolor_343()) ad::adcolor_355(colors, 1);
}

int32_t create_callback(void*) {
  uint8_t web = 0;
  // The group pointer, its handle and slot 28 are each tested before the call; web stays 0 if one
  // is missing.
  if (gIsWebToolsPresent && gWebFunc1Hndl && *gWebFunc1Hndl && (*gWebFunc1Hndl)[28]) {
    int16_t doc = -1;
    ad::addoc_507(&doc);
    web = reinterpret_cast<uint8_t (*)(int16_t)>((*gWebFunc1Hndl)[28])(doc);
  }
  Handle prefs = docprf_getcurdocprefs(0);
  if (!prefs) return 0;
  cmsdocprefsrec h{};
  docprf_getheader(prefs, &h);
  if (web) {
    // Web documents are never colour managed, whatever the application says.
    h.flags &= ~kCMOn;
    h.cmMark = 0;
    docprf_setheader(prefs, &h);
  } else if (h.flags & kCMOn) {
    RefreshScreenColours();
  }
  docprf_freeprefs(prefs);
  return 0;
}

constexpr int16_t kMissingAlert = 23600;

// The Usage dialog on its profiles tab, with the host's resource file
// current around it.
void OpenUsageProfilesTab() {
  int32_t words[2] = {0, int32_t(0x80000080u)}, zero = 0;
  int16_t res = -1;
  ad::adspell_1689(&res);
  const int16_t previous = CurResFile();
  if (res >= 0) UseResFile(res);
  ad::adsystem_1892(words, &zero);
  if (res >= 0) UseResFile(previous);
}

// Alert 23600 over the current document's missing profiles; answer 1 opens
// the profiles tab. The index is disposed in every case.
void WarnOfMissingProfiles(const uint8_t* text) {
  Handle index = prusage_searchcurdoc(0);
  cmsusagestatsrec stats{};
  prusage_getstatistics(index, &stats);
  if (stats.missingAnchors) {
    // The text may be ShellText's static buffer, so no other shell text may be fetched before this
    // point.
    ParamText(text, nullptr, nullptr, nullptr);
    // Only the low 16 bits of the answer are looked at.
    if ((ad::aderror_624(2, int16_t(kMissingAlert + thelanguage), nullptr) & 0xFFFF) == 1) OpenUsageProfilesTab();
  }
  prusage_disposeusage(index);
}

// Runs when a document opens: refreshes screen colours, marks the document, gives classless
// pictures their class and passes on its missing profiles. A project of the older kind then gets
// its missing profiles shown, even with colour management off.
int32_t open_callback(void*) {
  int32_t flags = 0;
  ad::addoc_4054(&flags);
  int32_t mark = -1;
  if (Handle prefs = docprf_getcurdocprefs(3)) {
    if (geteffectivedisplaycorrection(prefs, -1) & 1) RefreshScreenColours();
    cmsdocprefsrec h{};
    docprf_getheader(prefs, &h);
    mark = h.cmMark;
    docprf_freeprefs(prefs);
  }
  if (cm_on()) {
    // Written only if the mark is not yet 1. Without preferences mark is still -1, and the second
    // fetch is tested again.
    if (mark != 1) {
      if (Handle prefs = docprf_getcurdocprefs(3)) {
        cmsdocprefsrec h{};
        docprf_getheader(prefs, &h);
        h.cmMark = 1;
        docprf_setheader(prefs, &h);
        docprf_freeprefs(prefs);
      }
    }
    Handle index = prusage_searchcurdoc(0);
    cmsusagestatsrec stats{};
    prusage_getstatistics(index, &stats);
    if (int32_t left = stats.classlessBoxes) {
      // Pictures of no colour class take their class from the file now.
      usagecallbackrec r{};
      r.total = left;
      r.docPrefs = docprf_getcurdocprefs(0);
      // The progress steps run in a fixed frame: 1 and 5 before the work, 6 and 7 around each
      // picture, 8 and 9 after it.
      auto step = [&](int32_t phase) {
        r.phase = phase;
        updatecallback(&r);
      };
      step(1);
      step(5);
      // Stops as soon as the counted boxes are done, without walking the remaining anchors.
      for (uint16_t a = prusage_getfirstanchor(index); a && left > 0; a = prusage_getnextanchor(index, a))
        for (uint16_t l = prusage_getfirstlocation(index, a); l && left > 0; l = prusage_getnextlocation(index, l)) {
          cmslocinforec loc{};
          prusage_getlocinfo(index, l, &loc);
          if (loc.kind != 6 || loc.value != 0) continue;
          r.box = loc.box;
          step(6);
          my_reimportpic(loc.box);
          // Raised between the two steps: for the first of three pictures phase 6 reports 0 done
          // of 3 and phase 7 reports 1 of 3.
          ++r.current;
          step(7);
          r.box = 0;
          --left;
        }
      step(8);
      step(9);
      // Freed after the last step, because updatecallback is handed this record on each one.
      docprf_freeprefs(r.docPrefs);
    }
    // The index ends in exactly one place: handed to AddMissingProfiles, or disposed here if bit 2
    // is set.
    if (!(flags & 2))
      AddMissingProfiles(index);
    else
      prusage_disposeusage(index);
  }
  if (gIsOpenPrjLegacyDoc) {
    int32_t project = -1;
    ad::adproject_4722(&project);
    ShowMissingProfiles(project);
    gIsOpenPrjLegacyDoc = 0;
  }
  return 0;
}

// The profiles tab joins the Usage dialog only while colours are managed.
int32_t usageaddtabs_callback(adtabdlgusagerec* r) {
  if (!cm_on() || !(r->flags & (2 | 0x80))) return 0;
  // Private code base + 6 is profileusage_wap in kTable.
  ad::adfdctltab_2321(ADWord(uint32_t(r->tabcontrol)), adbasecbcode + 6, ADWord(uint32_t(r->flags)), 0);
  if (r->flags & 0x80) {
    // Counted after the tab was added, so three tabs now pass 2 on.
    int32_t count = 0;
    ad::adfdctltab_2319(ADWord(uint32_t(r->tabcontrol)), &count);
    ad::adfdctltab_2317(ADWord(uint32_t(r->tabcontrol)), count - 1);
  }
  return 0;
}

// The application's class defaults follow the host's colour classes.
int32_t cc_declarenonspaceclasses_callback(void*) {
  if (Handle prefs = docprf_getapplicationprefs(1)) {
    // Changes the fetched preferences; the next call is what stores them for the application.
    updatecurrentcolorclasses(prefs);
    docprf_setapplicationprefs(prefs);
    docprf_freeprefs(prefs);
  }
  return 0;
}

int32_t docstatsinfo_callback(addocstatsinforec* r) {
  if (r->kind == 9) AddICCProfileInfoToReport(writeReport != 0, &numProfiles);
  return 0;
}

int32_t collect_callback(adextsavepictrec* r) {
  // Takes part only if profiles are to be collected; otherwise it answers 0 without touching the
  // folder.
  return r->profiles ? CollectICCProfiles(r->vRefNum, r->dirID, numProfiles) : 0;
}

int32_t launchprint_callback(void*) {
  if (cm_on()) WarnOfMissingProfiles(curdocname());
  return 0;
}

int32_t freemem_callback(void*) { return 0; }
int32_t initprint_callback(void*) { return 0; }

int32_t ProjectCreate_Callback(ADProjectCreateRec* r) {
  if (r->kind == 2) gIsOpenPrjLegacyDoc = 1;
  return 0;
}

int32_t ProjectOpen_Callback(void*) {
  gIsOpenPrjLegacyDoc = 0;
  return 0;
}

int32_t prepcollect_callback(adprepcollectrec* r) {
  r->takespart = 1;
  // Remembered for docstatsinfo_callback, which runs later in the collect. Without settings no
  // report is written.
  writeReport = r->settings ? uint8_t((r->settings[1] & 4) != 0) : 0;
  return ADERR_HANDLED;
}

int32_t previewsharing_callback(adpreviewsharingrec* r) {
  r->share = 1;
  return 0;
}

int32_t saveprep_callback(void*) {
  Handle prefs = docprf_getcurdocprefs(0);
  if (prefs) {
    docprf_setcurdocprefs(prefs);
    docprf_freeprefs(prefs);
  }
  return 0;
}

// Item `item` of list base + language, copied and registered as a host error.
int16_t MakeError(int16_t base, int16_t item, uint8_t* keep = nullptr) {
  Str255 text;
  GetIndString(text, int16_t(base + thelanguage), item);
  Str255 copy;
  ad::adnumstr_1093(copy, text);
  // Length byte plus characters, so keep must have room for up to 256 bytes, as a Str255 has.
  if (keep) std::memcpy(keep, copy, size_t(copy[0]) + 1);
  return ad::aderror_641(copy);
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  // Compared after the fallback below: if language 5 has no texts and 0 was in use, the language
  // stays 0 and an open palette is left alone.
  const int16_t before = thelanguage;
  thelanguage = r->language;
  // A language this plug-in has no texts for uses the first one's.
  const int16_t previous = CurResFile();
  if (myresfile >= 0) UseResFile(myresfile);
  // Get1Resource searches the current resource file only, so the plug-in's own file must be
  // current here. It stays so until the error text has been read.
  Handle probe = Get1Resource(FourCC("STR#"), int16_t(kLanguageProbe + thelanguage));
  if (probe)
    ReleaseResource(probe);
  else
    thelanguage = 0;
  assert_error = MakeError(kMessageStrings, 1, assert_error_str);
  UseResFile(previous);
  // An open palette is opened again so that it shows the new language.
  if (palette_open && thelanguage != before) {
    palette_setopen(false);
    palette_setopen(true);
  }
  return 0;
}

int32_t deactivate_callback(void*) {
  icc_dumpmxcache();
  cxhooksdeinit();
  // A project whose opening never ended leaves its layouts' indexes kept.
  for (auto& [document, index] : gUsageDBHandleMap) prusage_disposeusage(index);
  gUsageDBHandleMap.clear();
  DisposeMissingProfileInfo();
  prusage_deinit();
  cmsprf_deinit();
  rtpc_deinit();
  DeleteProfilePaths();
  // Undoes the icc_push of setup_callback, whose handle is then forgotten.
  icc_pop(true);
  cursethndl = nullptr;
  return 0;
}

int32_t adaddhooks_callback(adaddadhooksrec* r) {
  // Sixteen codes cover the private offsets 0 to 15 used in kTable; a higher offset needs a larger
  // reservation.
  if (int32_t e = r->reserveCallbackCodes(16, &adbasecbcode)) return e;
  if (int32_t e = r->reserveGroupIds(1, &adbasefuncgroup)) return e;
  Handle h = NewHandleClear(Size(3 * sizeof(ADWord)));
  if (!h) return ADERR_FAIL;
  ADWord* w = reinterpret_cast<ADWord*>(*h);
  // Callers reach these functions by slot number, so the order is part of the interface, and a new
  // function belongs at the end, with the size and the count of 3 raised to match.
  w[0] = reinterpret_cast<ADWord>(&cm_on);
  w[1] = reinterpret_cast<ADWord>(&support_cms_opi);
  w[2] = reinterpret_cast<ADWord>(&support_profiles);
  // A second run replaces the table and frees the earlier one. The new one stays allocated, since
  // the host was given it to publish.
  if (CmsFuncGroupH) DisposeHandle(reinterpret_cast<Handle>(CmsFuncGroupH));
  CmsFuncGroupH = reinterpret_cast<ADWord**>(h);
  return r->publishGroup(adbasefuncgroup, CmsFuncGroupH, 3, 0);
}

// One handler to register. With a private offset the code field is ignored: offset 4 on a base of
// 5000 registers 5004.
struct Row {
  int32_t code;  // a private code when `privateOffset` >= 0
  int32_t privateOffset;
  ADCallback handler;
  int32_t order;
};

// Wraps handlers with different record types as one callback type, so they fit in the same column.
#define CB(f) ad::Callback<f>()
const Row kTable[] = {
    {ADCB_ADDMENUITEMS, -1, CB(addmenuitems_callback), 300},
    {ADCB_HANDLECOMMAND, -1, CB(handlecommand_callback), 300},
    {ADCB_SETLANGUAGE, -1, CB(setlanguage_callback), 300},
    {ADCB_UPDATEMENUITEMS, -1, CB(updatemenuitems_callback), 300},
    {ADCB_FREEMEM, -1, CB(freemem_callback), 300},
    {ADCB_INITPRINT, -1, CB(initprint_callback), 300},
    {ADCB_OPEN, -1, CB(open_callback), 300},
    {ADCB_PROJECTCREATE, -1, CB(ProjectCreate_Callback), 300},
    {ADCB_PROJECTOPEN, -1, CB(ProjectOpen_Callback), 300},
    {ADCB_POSTPROJECTOPEN, -1, CB(PostProjectOpen_Callback), 300},
    {ADCB_PREDUPLICATELAYOUT, -1, CB(PreDuplicateLayout_Callback), 300},
    {ADCB_DOCUMENTCREATE, -1, CB(create_callback), 10},
    {ADCB_PREPCOLLECT, -1, CB(prepcollect_callback), 10},
    {ADCB_DOCSTATSINFO, -1, CB(docstatsinfo_callback), 300},
    {ADCB_COLLECT, -1, CB(collect_callback), 300},
    {ADCB_DEACTIVATE, -1, CB(deactivate_callback), 300},
    {ADCB_USAGEADDTABS, -1, CB(usageaddtabs_callback), 300},
    {ADCB_PREVIEWSHARING, -1, CB(previewsharing_callback), 300},
    {ADCB_DECLARENONSPACECLASSES, -1, CB(cc_declarenonspaceclasses_callback), 10},
    {ADCB_OPENPALETTES, -1, CB(openpalettes_callback), 300},
    {ADCB_SAVEPREP, -1, CB(saveprep_callback), 300},
    {ADCB_LAUNCHPRINT, -1, CB(launchprint_callback), 300},
    {ADCB_PRINTADDTABS, -1, CB(printaddtabs_callback), 300},
    {ADCB_EPSFORMAT, -1, CB(epsformat_callback), 300},
    {ADCB_SAVEASEPS, -1, CB(eps_callback), 300},
    {ADCB_GETPICPREPARATION, -1, CB(getpicpreparation_callback), 300},
    {ADCB_GETPICADDTABS, -1, CB(getpicaddtabs_callback), 300},
    {ADCB_GETPICPREFINFO, -1, CB(getpicprefinfo_callback), 300},
    {0, 0, CB(CMSDocPreferencesWap), 300},
    {ADCB_DOCPREFSTABS, -1, CB(DocPrefsTabCB), 300},
    {0, 2, CB(profileinformation_wap), 300},
    {0, 3, CB(replace_wap), 300},
    {0, 4, CB(profile_manager_wap), 300},
    {0, 13, CB(updatingpreviews_wap), 300},
    {0, 6, CB(profileusage_wap), 300},
    {0, 9, CB(colormodelwap), 300},
    {0, 7, CB(printprofile_wap), 300},
    {0, 10, CB(filedbcallback), 300},
    {0, 12, CB(epsaddtabs_callback), 300},
    {0, 11, CB(epsprofile_wap), 300},
    {0, 8, CB(getpicprofile_wap), 300},
    {0, 14, CB(MissingProfilesWap), 300},
    {0, 15, CB(ReplaceProfilesWap), 300},
};

// FillGroups runs only if the record was accepted; both must answer 0.
bool CheckAndFill(adsetuprec* r) { return initsetuprecord(r, 5, 78, 0x804E0000u) == 0 && ad::FillGroups() == 0; }

// Texts of list 23000 reported through the host's error group.
void ReportColorSync(int16_t item) {
  colorsync_error = MakeError(kShellStrings, item);
  ad::aderror_637(colorsync_error);
}

// The host's start call. The language comes before the ColorSync checks because their messages are
// chosen by it, and a refusal returns before a handler is registered or a table built.
int32_t setup_callback(adsetuprec* r) {
  adsetupptr = r;
  if (!CheckAndFill(r)) return ADERR_ERROR;
  ad::adapplication_146(&thelanguage);
  if (Gestalt(FourCC("cmtc"), &colorsync_version) != noErr) {
    ReportColorSync(47);
    return ADERR_ERROR;
  }
  // Gestalt gives the version as hexadecimal digits: 0x0105 is refused, 0x0200 goes on with a
  // message and the limits in rtpc_suitablefor, and 0x0250 goes on silently.
  if (colorsync_version < 0x200) {
    ReportColorSync(48);
    return ADERR_ERROR;
  }
  if (colorsync_version == 0x200) ReportColorSync(49);
  if (GetFunctionPointersFromKodakCFMLib() != 0) return ADERR_FAIL;
  if (CheckAndFill(r) && adutility_funchndl && *adutility_funchndl) {
    // The collect progress is fetched on its own, into its place in the table.
    ADWord* place = &(*adutility_funchndl)[19];
    *place = 4356;
    if (r->getHostFunctions(0, place, 1) != 0) return ADERR_FAIL;
  }
  {
    // All or nothing: the first failure skips the remaining groups and leaves gIsWebToolsPresent
    // false. Some pointers may be set by then, so users must test that flag before them.
    bool ok = r->getPluginBaseGroup(PLUGINID_WEBTOOLS, &gWebBaseFuncGrp) == 0;
    ADWord*** webs[5] = {&gWebFunc1Hndl, &gWebFormFuncH, &gWebFMFuncH, &gWebMTFuncH, &gWebRolloverFuncH};
    for (int i = 0; ok && i < 5; ++i) ok = r->getFunctionGroup(uint32_t(gWebBaseFuncGrp + i), webs[i], nullptr, 0) == 0;
    ok = ok && r->getPluginBaseCode(PLUGINID_WEBTOOLS, &gWebBaseCBCode) == 0;
    gIsWebToolsPresent = ok;
  }
  for (const Row& row : kTable) {
    // Needs adbasecbcode, which adaddhooks_callback has reserved by now.
    const int32_t code = row.privateOffset >= 0 ? adbasecbcode + row.privateOffset : row.code;
    r->registerCallback(code, row.handler, AD_MODE_ACTIVE, row.order, nullptr);
  }
  spas_init();
  rtpc_init();
  cmsprf_init();
  prusage_init();
  cxhooksinit();
  // The order matters from here: spas_rebuildtable walks the profiles the scan finds, and the
  // warning searches the document with the usage code started above.
  cursethndl = icc_push(true);
  icc_scanforprofiles(0);
  spas_rebuildtable();
  if (cm_on()) WarnOfMissingProfiles(ShellText(38));
  if (Handle prefs = docprf_getapplicationprefs(0)) {
    geteffectivedisplaycorrection(prefs, -1);
    docprf_freeprefs(prefs);
  }
  return 0;
}
#undef CB

}  // namespace

int32_t RunDocumentOpen() { return open_callback(nullptr); }

// Opens or closes the palette and returns the state it is in afterwards. Asking for the state it
// already has does nothing, and the stored preference is not touched here.
uint8_t palette_setopen(bool open) {
  if (!open && palette_open) {
    ad::adfdcore_2084(palettedlgid);
    ad::adfdcore_2085(ad::adfdcore_2099(0, 0, 0));
    palette_open = 0;
  } else if (open && !palette_open && !isPaletteOpening) {
    // The palette's own procedure may ask for it again while it opens.
    isPaletteOpening = 1;
    // Counts as open only if the host answers 0, so a failed opening can be tried again. Code base
    // + 2 is profileinformation_wap.
    palette_open = ad::adfdcore_2080(adbasecbcode + 2, 0, &palettedlgid) == 0;
    isPaletteOpening = 0;
  }
  return palette_open;
}

bool getpaletteopenpref() {
  Handle prefs = docprf_getapplicationprefs(0);
  cmsappextrarec extra{};
  // Missing preferences or an unreadable extra record count as closed.
  const bool open = prefs && docprf_getappextra(prefs, &extra) == 0 && (extra.flags & 1);
  if (prefs) docprf_freeprefs(prefs);
  return open;
}

void setpaletteopenpref(bool open) {
  Handle prefs = docprf_getapplicationprefs(0);
  if (!prefs) return;
  cmsappextrarec extra{};
  // Read first so that the other flags and fields survive when only the lowest bit changes.
  docprf_getappextra(prefs, &extra);
  extra.flags = open ? (extra.flags | 1) : (extra.flags & ~1);
  docprf_setappextra(prefs, &extra);
  // setappextra alters only the fetched preferences; this call stores them for the application.
  docprf_setapplicationprefs(prefs);
  docprf_freeprefs(prefs);
}

// Tells whether the current document is colour managed; also slot 0 of the published group.
// Without preferences the header stays zero and the answer is 0.
uint8_t cm_on() {
  Handle prefs = docprf_getcurdocprefs(0);
  cmsdocprefsrec header{};
  if (prefs) docprf_getheader(prefs, &header);
  uint8_t creating = 0, web = 0;
  if (gIsWebToolsPresent) {
    // A web document under construction counts as one already, so either flag turns the answer to
    // 0.
    WebIsCreatingWebDoc(&creating);
    if (gWebFunc1Hndl && *gWebFunc1Hndl && (*gWebFunc1Hndl)[22])
      reinterpret_cast<void (*)(uint8_t*)>((*gWebFunc1Hndl)[22])(&web);
  }
  if (prefs) docprf_freeprefs(prefs);
  // A web document is never colour managed.
  return uint8_t((header.flags & kCMOn) != 0 && !creating && !web);
}

// Slots 1 and 2 of the published group; both answer no.
uint8_t support_cms_opi() { return 0; }
uint8_t support_profiles() { return 0; }

uint8_t* terminator_on(uint8_t* path) {
  // Adds a closing colon to a Pascal path: \"Disk\" grows from length 4 to 5, \"Disk:\" stays, and
  // an empty path becomes \":\". A length of 255 has no room and is left as it is. The caller's
  // buffer must hold one more byte than the text.
  if ((path[0] == 0 || path[path[0]] != ':') && path[0] < 255) path[++path[0]] = ':';
  return path;
}

// The entry point, exported under its plain C name so that the host can find it. It only registers
// the two start callbacks; the real work waits for them.
extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // Only the low byte carries the answer, and 0 there means the host does not accept the plug-in.
  if (!(a->accept(PLUGINID_COLORMATCH, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  // Kept so that setlanguage_callback can make the plug-in's own resource file current.
  myresfile = *a->resFileRef;
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 300, 0);
  a->registerAddHooksCallback(ad::Callback<adaddhooks_callback>(), AD_MODE_ACTIVE, 300, 0);
  return 0;
}
