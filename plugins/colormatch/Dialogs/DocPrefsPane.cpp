// The colour pane of the document preferences and its colour model tabs.
// Everything works on `dbhcopy`, a working copy of the current document's
// preferences, which reaches the document only when the dialog is confirmed.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/PrefsDialogs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Shell.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

// Two message handlers share one preferences handle: CMSDocPreferencesWap drives the pane and adds
// a tab for each colour class that allows profile assignment, and colormodelwap drives such a tab.
// The pane fetches the handle before it fills its controls. Header and profile choices made in the
// pane go into the handle at once, while a tab's choices are read from its controls by
// save_preferences(1) when the tab gets message 0x08000001. The pane's own 0x08000001 hands the
// handle to docprf_setcurdocprefs, and 0x48000000 frees it.
Handle dbhcopy = nullptr;

namespace {

// The rendering intents have a list of their own: 23300 holds the profile
// folder texts.
constexpr int16_t kShellStrings = 23000, kPaneStrings = 23100, kIntentStrings = 32000;
// The preferences pane's items.
constexpr int32_t kCMCheck = 3, kMonitor = 7, kComposite = 9, kSeparation = 11, kTabs = 14, kCorrection = 16;
// A colour model tab's items.
constexpr int32_t kSolid = 4, kSolidIntent = 6, kPicture = 10, kPictureIntent = 12, kManaged = 13;

constexpr OSType kRGB = FourCC("VRGB"), kCMYK = FourCC("VCMK");

// The list id is the base plus the language number, so language 2 reads list 23002. The buffer
// must take a full 256-byte Pascal string.
void ShellText(int16_t item, uint8_t* text) { GetIndString(text, int16_t(kShellStrings + thelanguage), item); }

void Append(uint8_t* to, const uint8_t* more) {
  // The joined string is cut at 255 characters, the most a length byte can tell: with 250 in `to`
  // and 10 in `more`, 5 are copied.
  const size_t n = std::min<size_t>(more[0], size_t(255 - to[0]));
  std::memcpy(to + 1 + to[0], more + 1, n);
  to[0] = uint8_t(to[0] + n);
}

int32_t Selected(int32_t list) { return proflist_getselect(list); }

// The descriptor an entry of a profile pop-up stands for.
void StoreEntry(int32_t list, uint16_t descriptor) {
  proflistauxrec aux{};
  const int32_t at = Selected(list);
  // No selection, a zero descriptor or an entry without a record leaves the stored profile as it
  // was.
  if (!dbhcopy || !descriptor || at < 0 || proflist_getaux(list, at, &aux) <= 0) return;
  profdesc_set(dbhcopy, descriptor, aux.kind, aux.rtpcid);
}

// Reads back the class that colormodelwap attached to its dialog at creation, so it is meant for
// code that runs on behalf of a tab.
OSType TabClass() {
  ADWord value = 0;
  ad::adfdcore_2103(&value);
  return OSType(value);
}

bool ClassHasCheckBox(OSType cls) { return cls == kRGB || cls == kCMYK; }

int32_t CurrentDocument() {
  // The -1 stays when the host sets no document, and callers test the sign to tell document from
  // application preferences.
  int16_t doc = -1;
  ad::addoc_507(&doc);
  return doc;
}

}  // namespace

void BuildColorManageStringProfileInformation(OSType colorClass, uint8_t* text) {
  uint8_t more[256];
  ShellText(17, text);
  ShellText(colorClass == kRGB ? 59 : colorClass == kCMYK ? 60 : 61, more);
  Append(text, more);
}

void BuildColorManageStringColorModelTab(OSType colorClass, uint8_t* text) {
  ShellText(17, text);
  if (colorClass != kRGB && colorClass != kCMYK) return;
  uint8_t more[256];
  ShellText(colorClass == kRGB ? 56 : 57, more);
  Append(text, more);
}

void LoadPrefsRenderingIntent(int32_t list, Handle prefs, OSType colorClass) {
  ad::adfdctllst_2207(list, 0, int16_t(kIntentStrings + thelanguage));
  cmscldefrec e{};
  int32_t intent = 0;
  // One function serves both intent pop-ups; the item number decides which of the two stored
  // intents is shown.
  if (prefs && docprf_getclassdefaults(prefs, colorClass, &e)) intent = list == kSolidIntent ? e.solidIntent : e.pictureIntent;
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  // An intent is the position in the list. With 4 entries 0 to 3 are kept, while -1 or 4 falls
  // back to entry 0.
  proflist_select(list, intent >= 0 && intent < count ? intent : 0);
}

void LoadPrefsCheckCorrect(int32_t control, Handle prefs, OSType colorClass) {
  cmscldefrec e{};
  // Bit 2 of the class flags is the one save_preferences writes from the same check box. Missing
  // preferences or class defaults show as unchecked.
  const bool on = prefs && docprf_getclassdefaults(prefs, colorClass, &e) && (e.flags & 2);
  ad::adfdctlbtn_2163(control, on ? 1 : 0);
}

void updatedisplayenable() {
  if (!dbhcopy) return;
  const int32_t flags = geteffectivedisplaycorrection(dbhcopy, -1);
  cmsdocprefsrec h{};
  docprf_getheader(dbhcopy, &h);
  const bool on = (flags & 2) != 0;
  // Stored corrections start at 20, so 22 selects entry 2. When correction is off, entry 0 is
  // shown but the stored value is not touched here.
  proflist_select(kCorrection, on ? h.displayCorrection - 20 : 0);
  proflist_enable(kCorrection, on);
}

void preferences_enable_all() {
  if (!dbhcopy) return;
  cmsdocprefsrec h{};
  docprf_getheader(dbhcopy, &h);
  const int32_t value = (h.flags & kCMOn) ? 1 : 0;
  // State 4 enables and 2 disables. Item 3, the colour management check box, is left out so that
  // it can still be switched on again.
  for (int32_t item : {4, 5, 7, 9, 11, 12, 13, 14}) ad::adfdcore_2131(item, value ? 4 : 2);
  // The colour model tabs are panes of this pane.
  int32_t self = 0;
  ad::adfdcore_2089(&self);
  // The on state travels as the message's value; colormodelwap answers 0x30000000 by setting its
  // own items to match.
  ad::adfdcore_2092(self, 0x30000000, -1, value, 0, nullptr);
  updatedisplayenable();
}

// Mode 1 gathers the current tab's controls into the working copy. Mode 0 puts the header back as
// it stands, since item messages have already stored its choices.
void save_preferences(int32_t mode) {
  if (!dbhcopy) return;
  if (mode == 0) {
    cmsdocprefsrec h{};
    docprf_getheader(dbhcopy, &h);
    docprf_setheader(dbhcopy, &h);
  } else if (mode == 1) {
    const OSType cls = TabClass();
    cmscldefrec e{};
    if (!ad::adcc_261(cls) || !docprf_getclassdefaults(dbhcopy, cls, &e)) return;
    // The profile choices go straight into `dbhcopy` through their descriptors; only the intents
    // and the flag travel in `e` and need the final docprf_setclassdefaults.
    StoreEntry(kSolid, e.solid);
    StoreEntry(kPicture, e.picture);
    // An empty selection is -1 and is stored as intent 0.
    e.solidIntent = std::max<int32_t>(0, Selected(kSolidIntent));
    e.pictureIntent = std::max<int32_t>(0, Selected(kPictureIntent));
    int32_t value = 0;
    ad::adfdctlbtn_2162(kManaged, &value);
    e.flags = value ? (e.flags | 2) : (e.flags & ~2);
    docprf_setclassdefaults(dbhcopy, cls, &e);
  }
}

int32_t DocPrefsTabCB(void* record) {
  // The tab control is the long at byte 8.
  int32_t tabs = 0;
  if (record) std::memcpy(&tabs, static_cast<const uint8_t*>(record) + 8, 4);
  ad::adfdctltab_2321(ADWord(uint32_t(tabs)), adbasecbcode + 0, 0, 0);
  return 0;
}

int32_t CMSDocPreferencesWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = 23100 + thelanguage;
        c->kind = 2;
      }
      break;
    case int32_t(0x80000001u):
      // A copy left from an earlier run is freed first, otherwise its handle would be lost when
      // the new one is assigned.
      if (dbhcopy) docprf_freeprefs(dbhcopy);
      dbhcopy = docprf_getcurdocprefs(2);
      break;
    case int32_t(0x80000002u):
      for (int32_t item : {5, 13, 6, 8, 10, 15}) ad::adfdctltxt_2328(item, 1);
      ad::adfdctlbtn_2154(kCMCheck, 2, 0);
      // The second argument is the pop-up's label item: 7 goes with 6, 9 with 8 and 11 with 10.
      ad::adfdctllst_2204(kMonitor, 6, 0xC0000000u, 0);
      ad::adfdctllst_2204(kComposite, 8, 0xC0000000u, 0);
      ad::adfdctllst_2204(kSeparation, 10, 0xC0000000u, 0);
      ad::adfdctltab_2316(ADWord(kTabs), 0);
      ad::adfdctllst_2204(kCorrection, 15, 0x80000000u, 0);
      ad::adfdctlfrm_2196(4, 5, 0);
      ad::adfdctlfrm_2196(12, 13, 0);
      break;
    case 0: {
      // A host that skips 0x80000001 still gets a working copy.
      if (!dbhcopy) dbhcopy = docprf_getcurdocprefs(2);
      if (!dbhcopy) break;
      cmsdocprefsrec h{};
      docprf_getheader(dbhcopy, &h);
      ad::adfdctlbtn_2163(kCMCheck, (h.flags & kCMOn) ? 1 : 0);
      loadprefsprofilelist(kMonitor, dbhcopy, 103, 0);
      loadprefsprofilelist(kComposite, dbhcopy, 104, 0);
      loadprefsprofilelist(kSeparation, dbhcopy, 105, 0);
      // The class is passed along with each tab and comes back in colormodelwap as `tabvalue`.
      for (OSType cls = ad::adcc_246(); cls; cls = ad::adcc_247(cls))
        if (allowsprofileassignment(cls)) ad::adfdctltab_2321(ADWord(kTabs), adbasecbcode + 9, ADWord(cls), 0);
      ad::adfdctltab_2317(ADWord(kTabs), 0);
      ad::adfdctllst_2207(kCorrection, 0, int16_t(kPaneStrings + thelanguage));
      updatedisplayenable();
      preferences_enable_all();
      if (CurrentDocument() < 0 && gPrefsPermission != 2) {
        // The application preferences could not be stored: no OK.
        int32_t self = 0, parent = 0;
        ad::adfdcore_2089(&self);
        if (ad::adfdcore_2090(self, &parent) == 0 && parent) {
          // The state call names no dialog, so the parent is made current around it; item 1 would
          // otherwise be looked for in this pane.
          ad::adfdcore_2084(parent);
          ad::adfdcore_2131(1, 2);
          ad::adfdcore_2085(0);
        }
      }
      break;
    }
    case 2: {
      if (!dbhcopy) break;
      cmsdocprefsrec h{};
      docprf_getheader(dbhcopy, &h);
      if (r->item == kCMCheck && r->value == 1) {
        int32_t value = 0;
        ad::adfdctlbtn_2162(kCMCheck, &value);
        if (value) {
          implementationrec engine{};
          // If no engine can be had, the global one stays as it is, but the check box state is
          // still stored below.
          if (GetImplementation(&engine, 1) == 0) SetGlobalImplementation(&engine);
        }
        h.flags = value ? (h.flags | kCMOn) : (h.flags & ~kCMOn);
        // The header must be stored before preferences_enable_all, which reads the on flag from
        // `dbhcopy` and not from `h`.
        docprf_setheader(dbhcopy, &h);
        preferences_enable_all();
      } else if (r->item == kMonitor && r->value == 21) {
        // `h.monitor` is a descriptor, so the choice changes what it refers to and the header
        // needs no storing. The effective correction is then worked out anew.
        StoreEntry(kMonitor, h.monitor);
        updatedisplayenable();
      } else if (r->item == kComposite && r->value == 21) {
        StoreEntry(kComposite, h.composite);
      } else if (r->item == kSeparation && r->value == 21) {
        StoreEntry(kSeparation, h.separation);
      } else if (r->item == kCorrection) {
        const int32_t at = Selected(kCorrection);
        if (at >= 0) {
          // Reverses the offset in updatedisplayenable: entry 2 is stored as 22.
          h.displayCorrection = at + 20;
          docprf_setheader(dbhcopy, &h);
        }
      }
      break;
    }
    case 0x08000001: {
      if (!dbhcopy) break;
      // Must be read before the new preferences are set, because the test below looks for a change
      // from off to on.
      const bool was = cm_on() != 0;
      save_preferences(0);
      docprf_setcurdocprefs(dbhcopy);
      if (CurrentDocument() >= 0 && cm_on() && !was) {
        gIsOpenPrjLegacyDoc = 1;
        RunDocumentOpen();
      }
      possibledisplaychange(nullptr, dbhcopy);
      break;
    }
    case 0x48000000:
      if (dbhcopy) docprf_freeprefs(dbhcopy);
      // The other functions here take a null handle to mean that there is nothing to work on, so a
      // freed one must not stay behind.
      dbhcopy = nullptr;
      break;
    default:
      break;
  }
  return 0;
}

int32_t colormodelwap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = 24100 + thelanguage;
        c->kind = 2;
        const OSType cls = OSType(c->tabvalue);
        // TabClass depends on this value in all later messages of the tab.
        ad::adfdcore_2104(ADWord(uint32_t(cls)));
        uint8_t name[128] = {0};
        if (ad::adcc_249(cls, 0, 128, name)) std::memcpy(c->title, name, size_t(name[0]) + 1);
      }
      break;
    case int32_t(0x80000002u): {
      const OSType cls = TabClass();
      for (int32_t item : {1, 3, 5, 9, 11, 7}) ad::adfdctltxt_2328(item, 1);
      ad::adfdctllst_2204(kSolid, 3, 0xC0000000u, 0);
      ad::adfdctllst_2204(kPicture, 9, 0xC0000000u, 0);
      ad::adfdctllst_2204(kSolidIntent, 5, 0xC0000000u, 0);
      ad::adfdctllst_2204(kPictureIntent, 11, 0xC0000000u, 0);
      ad::adfdctlbtn_2154(kManaged, 2, 0);
      if (ClassHasCheckBox(cls)) {
        uint8_t title[256];
        BuildColorManageStringColorModelTab(cls, title);
        ad::adfdctlbtn_2158(kManaged, title);
      } else {
        ad::adfdcore_2131(kManaged, 1);
      }
      ad::adfdctlfrm_2196(2, 1, 0);
      ad::adfdctlfrm_2196(8, 7, 0);
      break;
    }
    case 0: {
      const OSType cls = TabClass();
      if (!dbhcopy) break;
      loadprefsprofilelist(kSolid, dbhcopy, 101, cls);
      loadprefsprofilelist(kPicture, dbhcopy, 102, cls);
      LoadPrefsRenderingIntent(kSolidIntent, dbhcopy, cls);
      LoadPrefsRenderingIntent(kPictureIntent, dbhcopy, cls);
      LoadPrefsCheckCorrect(kManaged, dbhcopy, cls);
      break;
    }
    case 0x30000000: {
      const int32_t state = r->value ? 4 : 2;
      for (int32_t item : {1, 7, 2, 8, 3, 4, 9, 10, 5, 6, 11, 12}) ad::adfdcore_2131(item, state);
      // State 1 is kept for classes without a check box, as at set-up, so that enabling the tab
      // does not bring the item back.
      ad::adfdcore_2131(kManaged, ClassHasCheckBox(TabClass()) ? state : 1);
      break;
    }
    case 0x08000001:
      save_preferences(1);
      break;
    default:
      break;
  }
  return 0;
}
