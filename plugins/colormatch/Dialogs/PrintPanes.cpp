// The profile panes of the print, Save Page as EPS and Get Picture dialogs.
// Each pane works on the dialog the host made current for the message; the
// print pane's choices are in force as temporary print profiles while its
// dialog is open, the Get Picture pane edits the box block of the import
// under way.
#include "colormatch/Panes.h"

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "colormatch/Collect.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Hooks.h"
#include "colormatch/Prefs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Bleed.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

// Fills, reads back and applies the controls of three dialog tabs, each driven by the message
// numbers the host passes to its procedure. The print tab loads the document's preferences, puts
// changed profiles in force with setprintprofiles and writes the document on OK. The EPS tab edits
// epscur, a working copy of epssettings, and offers lists to suit the format that
// epsformat_callback last stored. The Get Picture tab writes each change into getpictureboxdbh at
// once, and OK applies that block to the current box.
epssettingsrec epssettings = {}, epscur = {};
// The old pair records the format the EPS lists were last built for. epsprofile_wap compares it
// with the current pair to decide whether the lists must be rebuilt.
int16_t formatstate = 0, gExtendedColorSpace = 0, oldformatstate = 0, oldExtendedColorSpace = 0;
int16_t simulateSep = 0;
// Colour classes of the two output profiles as of the last change, 0 where no profile was chosen.
// PrintOnProfileChange compares with them to tell Announce whether the class changed along with
// the profile.
OSType prevcompccid = 0, prevsepccid = 0;
uint8_t deviceNActive = 0, calledFromPDF = 0;
// The preview values describe the file the dialog shows now. setupgetpicprofilelist copies them to
// the current ones once it has built the list for them.
OSType previewccid = 0, previewsftype = 0, currentccid = FourCC("VRGB"), currentsftype = 0;
uint8_t previewhasembedded = 0, currenthasembedded = 0;
// Measured once from the dialog resource and then kept; 0 means not measured yet.
int32_t getPictureTabHeight = 0;
ADWord gGetPicTabItem = 0;

namespace {

constexpr int32_t kCreate = int32_t(0x80000000), kBefore = int32_t(0x80000001), kDeclare = int32_t(0x80000002);
constexpr int32_t kLoad = 0, kItem = 2, kShown = 20, kOk = 0x08000001, kCancel = 0x08000004;
constexpr int32_t kPaneKind = 2, kSelectionChanged = 21;
constexpr int16_t kPrintPane = 23700, kEpsPane = 23800, kGetPicPane = 23900;
constexpr int32_t kPrintSettingsChanged = 0x28000001, kInPDF = 0x2800000E, kDeviceN = 0x2800000F;
// kNoFile has the same number as kPrintSettingsChanged. The two don't clash because each is tested
// in only one of the pane procedures.
constexpr int32_t kProfileChanged = 0x28000008, kNoFile = 0x28000001, kFileChanged = 0x28000002;
enum : int32_t { kLabel1 = 1, kList1 = 2, kLabel2 = 3, kList2 = 4, kCheck = 5, kText = 6 };

// The language offset selects the dialog resource: with thelanguage at 2, the print pane asks for
// 23702. Without a creation record nothing is filled in, but the result is still set.
void Created(fdwapparamrec* r, int16_t resource) {
  if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
    c->resourceid = resource + thelanguage;
    c->kind = kPaneKind;
  }
  r->result = 1;
}

// The entry a pop-up shows; false without a selection.
bool Selected(int32_t list, proflistauxrec* aux) {
  const int32_t index = proflist_getselect(list);
  return index >= 0 && proflist_getaux(list, index, aux) != 0;
}

// A zero id never reaches rtpc_getinfo and gives an all-zero record, so its profile and colour
// class read as 0.
cmsrtpcinforec EntryInfo(int32_t rtpc) {
  cmsrtpcinforec info{};
  if (rtpc) rtpc_getinfo(rtpc, &info);
  return info;
}

// The host's print settings: whether the printer is of the kind output
// profiles are offered for, with the settings' byte 1 bit 1 clear.
bool PrinterTakesProfiles(uint8_t* kindOut = nullptr) {
  uint8_t vars[376] = {0};
  adget_syspvars_402(vars);
  uint8_t kind = 0;
  ad::adprint_4733(&kind);
  // The kind is handed out even when the answer is false, because PrintOnSettings enables the
  // second list by the kind alone.
  if (kindOut) *kindOut = kind;
  return kind == 1 && !(vars[1] & 1);
}

// A call from PDF counts as taking profiles whatever the printer is, except while the host reports
// DeviceN as active.
bool Forced() { return calledFromPDF && !deviceNActive; }

void PrintOnSettings() {
  uint8_t kind = 0;
  const bool takes = PrinterTakesProfiles(&kind);
  // The two lists can differ. With kind 1 and the settings bit set, outside PDF, the first list is
  // disabled while the second stays enabled.
  proflist_enable(kList1, takes || Forced());
  proflist_enable(kList2, kind == 1 || calledFromPDF);
  PrintProfile_OnProfileOrPostScriptChange(simulateSep, Forced());
}

// Announces a changed output profile to the dialog that holds the pane.
void Announce(int32_t value, bool changed) {
  int32_t dialog = 0;
  // Remembers whether the parent was really made current, so that the closing adfdcore_2085 runs
  // only after a successful adfdcore_2084.
  const bool pushed = ad::adfdcore_2090(0, &dialog) == 0 && ad::adfdcore_2084(dialog) == 0;
  // The value is 0 for the composite profile and 1 for the separation profile; the last number is
  // 1 when the colour class changed too.
  ad::adfdcore_2092(0, kProfileChanged, 0, value, changed ? 1 : 0, nullptr);
  if (pushed) ad::adfdcore_2085(0);
}

void PrintOnProfileChange() {
  // This must be read before setprintprofiles replaces it, or the comparisons below would never
  // see a difference.
  printprofilesrec before{};
  getprintprofiles(&before);
  printprofilesrec now{};
  OSType classes[2] = {0, 0};
  uint16_t* ids[2] = {&now.composite, &now.separation};
  const int32_t lists[2] = {kList1, kList2};
  for (int i = 0; i < 2; ++i) {
    proflistauxrec aux{};
    // The first entry and a missing selection both leave id and class at 0. Going from a profile
    // back to the first entry is therefore announced as a change as well.
    if (proflist_getselect(lists[i]) > 0 && Selected(lists[i], &aux)) {
      const cmsrtpcinforec info = EntryInfo(aux.rtpcid);
      *ids[i] = info.profile;
      classes[i] = info.colorClass;
    }
  }
  now.simulate = uint8_t(simulateSep);
  // The new profiles are in force before anything is announced, so a receiver that asks for the
  // print profiles gets the new ones.
  setprintprofiles(&now);
  if (now.composite != before.composite) Announce(0, classes[0] != prevcompccid);
  if (now.separation != before.separation) Announce(1, classes[1] != prevsepccid);
  // Stored only now, because the announcements above still compare with the former classes.
  prevcompccid = classes[0];
  prevsepccid = classes[1];
}

void PrintOnOk() {
  Handle doc = docprf_getcurdocprefs(1);
  if (!doc) {
    setprintprofiles(nullptr);
    return;
  }
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  bool changed = false;
  // The header holds descriptor ids, not profiles; profdesc_get and profdesc_set reach the entry
  // behind each id.
  const uint16_t descs[2] = {h.composite, h.separation};
  const int32_t lists[2] = {kList1, kList2};
  for (int i = 0; i < 2; ++i) {
    proflistauxrec aux{};
    // Without a selection the stored descriptor stays as it is. Unlike in PrintOnProfileChange,
    // index 0 is written too, so picking the first entry replaces a stored profile.
    if (!Selected(lists[i], &aux)) continue;
    int32_t old = 0;
    profdesc_get(doc, descs[i], nullptr, &old);
    profdesc_set(doc, descs[i], aux.kind, aux.rtpcid);
    // Only a different rendering entry leads to a preview refresh at the end; a changed simulation
    // flag alone doesn't.
    changed |= old != aux.rtpcid;
  }
  if (simulateSep)
    h.flags |= kCompositeThroughSeparation;
  else
    h.flags &= ~kCompositeThroughSeparation;
  // The header goes back into the block and the block into the document before the block is freed;
  // doc must not be used after that.
  docprf_setheader(doc, &h);
  docprf_setcurdocprefs(doc);
  docprf_freeprefs(doc);
  setprintprofiles(nullptr);
  if (changed) possibledisplaychange(nullptr, nullptr);
}

// Format 1 takes neither profile. Format 0 takes the composite one, and formats 2 and 3 take both.
// In colour space 3 formats 0, 2 and 3 take only the separation profile.
bool EpsTakesComposite() { return formatstate != 1 && gExtendedColorSpace != 3; }
bool EpsTakesSeparation() { return formatstate == 2 || formatstate == 3 || (gExtendedColorSpace == 3 && formatstate != 1); }

// A list that isn't offered is built with kListNone alone and disabled. eps_onformatselchange
// checks that state before reading a list, so epscur keeps the earlier profile for when the list
// is offered again.
void BuildEpsList(int32_t list, bool offered, int32_t current, int32_t purpose) {
  proflistrec rec{};
  if (offered) {
    rec.flags = kListNone | kListDatabase;
    rec.selectmode = 4;
    rec.currentrtpc = current;
    rec.filtercount = 1;
    rec.filters[0] = {purpose, 0};
  } else {
    rec.flags = kListNone;
    rec.selectmode = 1;
  }
  proflist_buildlist(list, &rec, offered ? kAppendStyled : 0);
  proflist_enable(list, offered);
}

// Without a selection the old entry is returned, so an empty list can't wipe a setting.
int32_t EntryOf(int32_t list, int32_t old) {
  proflistauxrec aux{};
  return Selected(list, &aux) ? aux.rtpcid : old;
}

// The block of the picture being imported, changed by f and written back.
template <class F>
void EditImportBlock(F f) {
  // Without an import block f isn't called at all, so work that must happen in any case belongs
  // outside f.
  if (!getpictureboxdbh) return;
  cmsboxprefsrec h{};
  boxprf_getheader(getpictureboxdbh, &h);
  f(h);
  boxprf_setheader(getpictureboxdbh, &h);
}

void GetPicOnNoFile() {
  // Cleared so that the embedded profile of the last TIFF isn't credited to the next file.
  tiffhadembedded = 0;
  proflistrec rec{};
  rec.flags = kListDefault;
  rec.selectmode = 2;
  proflist_buildlist(kList1, &rec, 0);
  proflist_select(kList2, 0);
  // State 2 disables a control and 4 enables it, as in setcheckbox.
  for (int32_t c : {kList1, kList2, kCheck}) ad::adfdcore_2131(c, 2);
}

}  // namespace

// The value is set even when the box is disabled, so callers that want a disabled box to look
// empty must pass 0.
void setcheckbox(int32_t control, bool enabled, int32_t value) {
  ad::adfdctlbtn_2163(control, value);
  ad::adfdcore_2131(control, enabled ? 4 : 2);
}

// Either output may be null if the caller doesn't want it. The values are preset, so a host call
// that leaves them alone reads as unchecked and disabled.
void getcheckbox(int32_t control, bool* enabled, int32_t* value) {
  if (value) {
    *value = 0;
    ad::adfdctlbtn_2162(control, value);
  }
  if (enabled) {
    int32_t state = 0;
    ad::adfdcore_2130(control, &state);
    *enabled = state == 4;
  }
}

// Simulation needs an entry past the first in both lists. Otherwise the box is cleared and
// disabled, but simulateSep is left alone, so the tick comes back once both profiles are chosen
// again.
void PrintProfile_OnProfileOrPostScriptChange(int16_t simulate, bool force) {
  const bool may = PrinterTakesProfiles() || force;
  const bool on = may && proflist_getselect(kList1) > 0 && proflist_getselect(kList2) > 0;
  setcheckbox(kCheck, on, on ? simulate : 0);
}

int16_t getcurformat() { return formatstate; }
int16_t GetExtendedColorSpace() { return gExtendedColorSpace; }

int32_t printaddtabs_callback(adgenericaddtabrec* r) {
  if (cm_on()) ad::adfdctltab_2321(ADWord(r->dialog), adbasecbcode + 7, 0, 0);
  return 0;
}

int32_t eps_callback(adsaveasepsrec* r) {
  if (cm_on()) sffd_addtabwap(r->dialog, adbasecbcode + 12, 0, 1, 0);
  return 0;
}

int32_t epsaddtabs_callback(adgenericaddtabrec* r) {
  if (cm_on()) ad::adfdctltab_2321(ADWord(r->dialog), adbasecbcode + 11, 0, 0);
  return 0;
}

// Only records the format. The lists follow when epsprofile_wap next gets kShown and finds the
// pair different from the old one.
int32_t epsformat_callback(adepsformatrec* r) {
  formatstate = r->format;
  gExtendedColorSpace = r->colorspace;
  return 0;
}

int32_t getpicpreparation_callback(adPrepTabGetPutGenericRec* r) {
  if (!cm_on() || !getpictureboxdbh) return 0;
  // The tab is counted under the same two conditions under which getpicaddtabs_callback adds it.
  // The tests must stay alike, or the count and the tabs would disagree.
  ++r->count;
  if (!getPictureTabHeight) {
    if (Handle h = GetResource(FourCC("DLOG"), int16_t(kGetPicPane + thelanguage)); h && GetHandleSize(h) >= 8) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
      // A DLOG resource starts with its bounds as big-endian words: top, left, bottom, right.
      // Bytes 00 28 for the top (40) and 01 04 for the bottom (260) give 260 - 40 + 20 = 240.
      const int16_t top = int16_t(p[0] << 8 | p[1]), bottom = int16_t(p[4] << 8 | p[5]);
      getPictureTabHeight = bottom - top + 20;
    }
  }
  // The dialog is only ever made taller, never shorter. If the resource couldn't be read, the
  // height is still 0 here and the next call tries again.
  if (r->height < getPictureTabHeight) r->height = getPictureTabHeight;
  return 0;
}

int32_t getpicaddtabs_callback(adgenericaddtabrec* r) {
  if (!cm_on() || !getpictureboxdbh) return 0;
  // Kept because the pane asks this item for its number of tabs when it loads.
  gGetPicTabItem = ADWord(r->dialog);
  ad::adfdctltab_2321(gGetPicTabItem, adbasecbcode + 8, 0, 0);
  return 0;
}

int32_t getpicprefinfo_callback(adgetpicprefinforec* r) {
  // Only stored here; getpic_onfilechange picks the values up when the pane is told of the new
  // file.
  previewsftype = r->filetype;
  previewccid = r->colorclass;
  return 0;
}

int32_t printprofile_wap(fdwapparamrec* r) {
  switch (r->message) {
    case kCreate:
      Created(r, kPrintPane);
      // Both flags belong to one opening of the dialog. Without the reset a call from PDF would
      // still affect the next ordinary print.
      deviceNActive = calledFromPDF = 0;
      break;
    case kBefore:
      prevcompccid = prevsepccid = 0;
      setprintprofiles(nullptr);
      break;
    case kDeclare:
      ad::adfdctllst_2204(kList1, kLabel1, 0x40000000u, 0);
      ad::adfdctllst_2204(kList2, kLabel2, 0x40000000u, 0);
      ad::adfdctlbtn_2160(kCheck, 0);
      ad::adfdctltxt_2328(kText, 1);
      r->result = 1;
      break;
    // Loading fills the lists and simulateSep; enabling the controls and ticking the box is left
    // to PrintOnSettings on a later message.
    case kLoad:
      if (Handle doc = docprf_getcurdocprefs(1)) {
        cmsdocprefsrec h{};
        docprf_getheader(doc, &h);
        simulateSep = (h.flags & kCompositeThroughSeparation) ? 1 : 0;
        loadprefsprofilelist(kList1, doc, 104, 0);
        loadprefsprofilelist(kList2, doc, 105, 0);
        docprf_freeprefs(doc);
      }
      break;
    case kInPDF:
      // Being called from PDF changes which lists are enabled, so control goes on into the
      // settings update instead of waiting for the next message.
      if (r->value == 1) calledFromPDF = 1;
      [[fallthrough]];
    case kShown:
    case kPrintSettingsChanged:
      PrintOnSettings();
      r->result = 1;
      break;
    case kDeviceN:
      deviceNActive = uint8_t(r->value & 0xFF);
      break;
    case kItem:
      if (r->item == kList1 || r->item == kList2) {
        if (r->value == kSelectionChanged) PrintOnProfileChange();
        PrintProfile_OnProfileOrPostScriptChange(simulateSep, Forced());
      } else if (r->item == kCheck) {
        int32_t v = 0;
        getcheckbox(kCheck, nullptr, &v);
        simulateSep = int16_t(v);
      }
      break;
    case kOk:
      PrintOnOk();
      break;
    case kCancel:
      // The document is written only on OK, so cancelling just has to drop the temporary profiles.
      setprintprofiles(nullptr);
      break;
    default:
      break;
  }
  return 0;
}

void eps_oninit() {
  // The first opening takes its values from the application preferences; later ones start from the
  // last confirmed choice. The mark is set even without preferences, so zeros then stay as the
  // starting values.
  if (!epssettings.initialised) {
    if (Handle app = docprf_getapplicationprefs(1)) {
      cmsdocprefsrec h{};
      docprf_getheader(app, &h);
      profdesc_get(app, h.composite, nullptr, &epssettings.composite);
      profdesc_get(app, h.separation, nullptr, &epssettings.separation);
      epssettings.simulate = (h.flags & kCompositeThroughSeparation) ? 1 : 0;
      docprf_freeprefs(app);
    }
    epssettings.initialised = 1;
  }
  // Edits go to this copy and reach epssettings only in eps_ondoverb, so leaving the dialog
  // without OK discards them.
  epscur = epssettings;
  eps_onformatselchange(false);
}

void eps_onformatselchange(bool keep) {
  // What the controls show must be read before the lists are rebuilt below. eps_oninit passes
  // false because the controls don't hold the settings yet.
  if (keep) {
    if (proflist_getenable(kList1)) epscur.composite = EntryOf(kList1, epscur.composite);
    if (proflist_getenable(kList2)) epscur.separation = EntryOf(kList2, epscur.separation);
    bool enabled = false;
    int32_t v = 0;
    getcheckbox(kCheck, &enabled, &v);
    // A disabled box shows 0 whatever the choice was, so its value must not overwrite the stored
    // one.
    if (enabled) epscur.simulate = uint8_t(v != 0);
  }
  // An entry that doesn't suit its purpose is dropped to 0 before it is offered as the list's
  // current entry.
  if (epscur.composite && !rtpc_suitablefor(epscur.composite, 106, 0)) epscur.composite = 0;
  if (epscur.separation && !rtpc_suitablefor(epscur.separation, 107, 0)) epscur.separation = 0;
  BuildEpsList(kList1, EpsTakesComposite(), epscur.composite, 106);
  BuildEpsList(kList2, EpsTakesSeparation(), epscur.separation, 107);
  // Noting the format here keeps epsprofile_wap from rebuilding the lists each time the pane is
  // shown.
  oldformatstate = formatstate;
  oldExtendedColorSpace = gExtendedColorSpace;
  eps_onprofilechange();
}

void eps_onprofilechange() {
  const bool may = (formatstate == 2 || formatstate == 3) && gExtendedColorSpace != 3 &&
                   proflist_getselect(kList1) > 0 && proflist_getselect(kList2) > 0;
  const int32_t value = may ? epscur.simulate : 0;
  bool enabled = false;
  int32_t shown = 0;
  getcheckbox(kCheck, &enabled, &shown);
  // The control is touched only if its state or value differs from what it should show.
  if (enabled != may || shown != value) setcheckbox(kCheck, may, value);
}

void eps_ondoverb() {
  // Format 1 matches neither case, so epscur goes through unchanged. Formats 2 and 3, and format 0
  // in colour space 3, read both lists.
  const bool compositeOnly = formatstate == 0 && gExtendedColorSpace != 3;
  const bool both = formatstate == 2 || formatstate == 3 || (formatstate == 0 && gExtendedColorSpace == 3);
  if (compositeOnly) {
    epscur.composite = EntryOf(kList1, epscur.composite);
  } else if (both) {
    epscur.composite = EntryOf(kList1, epscur.composite);
    epscur.separation = EntryOf(kList2, epscur.separation);
    bool enabled = false;
    int32_t v = 0;
    getcheckbox(kCheck, &enabled, &v);
    if (enabled) epscur.simulate = uint8_t(v != 0);
  }
  epssettings = epscur;
  // The settings hold rendering entries while the print record wants profile ids, so each entry is
  // looked up; entry 0 becomes profile 0.
  printprofilesrec p{};
  p.composite = EntryInfo(epssettings.composite).profile;
  p.separation = EntryInfo(epssettings.separation).profile;
  p.simulate = epssettings.simulate;
  setprintprofiles(&p);
}

int32_t epsprofile_wap(fdwapparamrec* r) {
  switch (r->message) {
    case kCreate:
      Created(r, kEpsPane);
      break;
    case kDeclare:
      ad::adfdctllst_2204(kList1, kLabel1, 0x40000000u, 0);
      ad::adfdctllst_2204(kList2, kLabel2, 0x40000000u, 0);
      ad::adfdctltxt_2328(kText, 1);
      r->result = 1;
      break;
    case kLoad:
      eps_oninit();
      r->result = 1;
      break;
    case kShown:
      // The rebuild passes true so that choices made under the former format are carried over
      // where they still fit.
      if (formatstate != oldformatstate || gExtendedColorSpace != oldExtendedColorSpace) eps_onformatselchange(true);
      r->result = 1;
      break;
    case kItem:
      if ((r->item == kList1 || r->item == kList2) && r->value == kSelectionChanged) eps_onprofilechange();
      break;
    case kOk:
      eps_ondoverb();
      break;
    default:
      break;
  }
  return 0;
}

// Forgets the file of an earlier import and then takes the normal file change path. With type and
// class at 0 that path leaves the list, intent and check box disabled.
void getpic_onloadcontrols() {
  previewccid = previewsftype = 0;
  currentccid = FourCC("VRGB");
  currentsftype = 0;
  getpic_onfilechange();
}

void getpic_onfilechange() {
  // tiffhadembedded may still hold the answer for an earlier TIFF, so it counts only while the
  // file shown is a TIFF.
  previewhasembedded = previewsftype == FourCC("TIFF") && tiffhadembedded;
  EditImportBlock([](cmsboxprefsrec& h) {
    h.colorClass = previewccid;
    h.fileType = previewsftype;
    if (previewhasembedded)
      h.flags |= 4;
    else
      h.flags &= ~4;
  });
  setupgetpicprofilelist(kList1);
}

void setupgetpicprofilelist(int32_t list) {
  // With 3 the list, intent and check box are all usable; with 2 the list is filled but everything
  // is disabled. Below 2, or without a type or class, the list gets a lone entry: None for 0,
  // Default otherwise.
  const int32_t conv = allowfiletypeconversion(previewsftype, previewccid);
  proflistrec rec{};
  if (previewccid && previewsftype && conv >= 2) {
    rec.flags = kListDatabase | kListDefault | (previewhasembedded ? kListEmbedded : 0);
    rec.selectmode = previewhasembedded ? 3 : 2;
    rec.filtercount = 1;
    rec.filters[0] = {102, previewccid};
    proflist_buildlist(list, &rec, 0);
    proflist_enable(list, true);
    // Stays zero when there are no document preferences, which gives intent 0 and an empty check
    // box.
    cmscldefrec e{};
    if (Handle doc = docprf_getcurdocprefs(1)) {
      docprf_getclassdefaults(doc, previewccid, &e);
      docprf_freeprefs(doc);
    }
    if (conv == 3) {
      proflist_select(kList2, e.pictureIntent);
      proflist_enable(kList2, true);
      setcheckbox(kCheck, true, (e.flags & 2) ? 1 : 0);
    } else {
      proflist_select(kList2, 0);
      proflist_enable(list, false);
      proflist_enable(kList2, false);
      setcheckbox(kCheck, false, 0);
    }
  } else {
    rec.flags = conv == 0 ? kListNone : kListDefault;
    rec.selectmode = conv == 0 ? 1 : 2;
    proflist_buildlist(list, &rec, 0);
    proflist_enable(list, false);
    proflist_select(kList2, 0);
    proflist_enable(kList2, false);
    setcheckbox(kCheck, false, 0);
  }
  // These must be set before the title is built, since the title names currentccid.
  currentccid = previewccid;
  currentsftype = previewsftype;
  currenthasembedded = previewhasembedded;
  Str255 title = {0};
  BuildColorManageStringGetPicture(currentccid, title);
  ad::adfdctlbtn_2158(kCheck, title);
  // The controls were set from code, so their state is written to the import's block here; the
  // block then matches the dialog even if the user touches nothing.
  getpic_oncheckchange();
  getpic_onprofilechange();
  GetPicOnRenderingIntentChange();
}

void getpic_oncheckchange() {
  EditImportBlock([](cmsboxprefsrec& h) {
    int32_t v = 0;
    getcheckbox(kCheck, nullptr, &v);
    if (v)
      h.flags |= 1;
    else
      h.flags &= ~1;
  });
}

void getpic_onprofilechange() {
  if (!getpictureboxdbh) return;
  cmsboxprefsrec h{};
  boxprf_getheader(getpictureboxdbh, &h);
  proflistauxrec aux{};
  // The header is read only for its descriptor id. The profile goes into the descriptor itself, so
  // no header is written back.
  if (Selected(kList1, &aux)) profdesc_set(getpictureboxdbh, h.descriptor, aux.kind, aux.rtpcid);
}

void GetPicOnRenderingIntentChange() {
  // The row number itself is stored as the intent, so the order of the strings loaded into this
  // list is part of the stored meaning.
  EditImportBlock([](cmsboxprefsrec& h) { h.intent = proflist_getselect(kList2); });
}

void getpic_ondoverb() {
  int32_t box = 0;
  // The block is applied only when the host reports a current box; otherwise the choices go
  // nowhere.
  if (getpictureboxdbh && ad::adbox_217(&box) == 0 && box) boxprf_setprefs(box, getpictureboxdbh);
}

int32_t getpicprofile_wap(fdwapparamrec* r) {
  switch (r->message) {
    case kCreate:
      Created(r, kGetPicPane);
      break;
    case kDeclare:
      ad::adfdctllst_2204(kList1, kLabel1, 0x80000000u, 0);
      ad::adfdctllst_2204(kList2, kLabel2, 0x80000000u, 0);
      ad::adfdctlbtn_2160(kCheck, 2);
      ad::adfdctltxt_2328(kLabel1, 1);
      ad::adfdctltxt_2328(kLabel2, 1);
      r->result = 1;
      break;
    case kLoad: {
      int32_t tabs = 0;
      ad::adfdctltab_2319(gGetPicTabItem, &tabs);
      // The controls are moved only when the tab item holds more than one tab. Just the left and
      // top of the adjusted rectangle are passed on.
      if (tabs > 1)
        for (int32_t c : {kList1, kLabel1, kList2, kLabel2, kCheck}) {
          Rect rect{};
          ad::adfdcore_2133(c, &rect);
          ad::adxrect_2483(&rect, 10, 10);
          ad::adfdcore_2134(c, rect.left, rect.top, 0);
        }
      // The intent names must be in the list before getpic_onloadcontrols, which selects a row of
      // it.
      ad::adfdctllst_2207(kList2, 0, kIntentStrings + thelanguage);
      getpic_onloadcontrols();
      break;
    }
    case kNoFile:
      GetPicOnNoFile();
      break;
    case kFileChanged:
      getpic_onfilechange();
      r->result = 1;
      break;
    case kItem:
      if (r->item == kList1 && r->value == kSelectionChanged && getpictureboxdbh)
        getpic_onprofilechange();
      else if (r->item == kList2 && r->value == kSelectionChanged && getpictureboxdbh)
        GetPicOnRenderingIntentChange();
      else if (r->item == kCheck)
        getpic_oncheckchange();
      break;
    case kOk:
      getpic_ondoverb();
      break;
    default:
      break;
  }
  return 0;
}
