// The preferences dialog: the link's switches, each saved on confirmation.
#include "fontlink/Dialogs.h"
#include "fontlink/FontSync.h"
#include "fontlink/Protocol.h"
#include "fontlink/Shell.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

using namespace fontlink;

namespace fontlink {
// Remembers the font sync switch while the duplicates switch is off, when the box itself is
// cleared.
Boolean gSaveFontSyncButtonState = 0;
}

namespace {

constexpr int32_t kPrefsDialog = 26998;
enum : int32_t { kEnabled = 4, kDuplicates = 5, kEps = 6, kFontSync = 7, kCloseOnQuit = 8, kCloseOnDoc = 9 };

// Brings the button's state down to 0 or 1. FontSyncEnabled compares the saved preference with
// exactly 1, so Save relies on this.
int32_t Value(int32_t item) {
  int32_t v = 0;
  ad::adfdctlbtn_2162(item, &v);
  return v ? 1 : 0;
}
void Enable(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 2); }

// The switches that depend on the enable switch follow it.
void FollowEnabled() {
  const bool enabled = Value(kEnabled) != 0;
  for (int32_t item : {kDuplicates, kEps, kCloseOnQuit, kCloseOnDoc}) Enable(item, enabled);
  // Font sync depends on the duplicates check as well as on the enable switch, so it can't follow
  // with the other four.
  Enable(kFontSync, enabled && Value(kDuplicates) && FontSyncEnabled());
}

void Fill() {
  const bool enabled = GetPreference_enabled() != 0;
  const bool duplicates = GetPreference_checkForDuplicates() != 0;
  ad::adfdctlbtn_2163(kEnabled, enabled);
  ad::adfdctlbtn_2163(kDuplicates, duplicates);
  ad::adfdctlbtn_2163(kEps, GetPreference_epsSupport() != 0);
  ad::adfdctlbtn_2163(kFontSync, GetPreference_fontSync() != 0);
  ad::adfdctlbtn_2163(kCloseOnQuit, GetPreference_closeFontsOnQuit() != 0);
  ad::adfdctlbtn_2163(kCloseOnDoc, GetPreference_closeFontsOnDoc() != 0);
  // Only greyed: the enabled preference itself governs the work.
  if (gDisablePlugIn) Enable(kEnabled, false);
  for (int32_t item : {kDuplicates, kEps, kCloseOnQuit, kCloseOnDoc}) Enable(item, enabled);
  Enable(kFontSync, enabled && duplicates);
  // Starts from the loaded state, so that turning duplicates on for the first time restores this
  // preference and not a value left from an earlier opening.
  gSaveFontSyncButtonState = Boolean(Value(kFontSync));
  PlaceDialog(GetPreference_prefWindowLoc);
}

void Hit(int32_t item) {
  switch (item) {
    case kEnabled: FollowEnabled(); break;
    case kDuplicates:
      // Turning duplicates off saves the font sync switch before clearing it, and turning it on
      // puts it back: a set switch goes 1, 0, 1. Reading after the clearing would always save 0.
      if (Value(kDuplicates)) {
        ad::adfdctlbtn_2163(kFontSync, gSaveFontSyncButtonState);
      } else {
        gSaveFontSyncButtonState = Boolean(Value(kFontSync));
        ad::adfdctlbtn_2163(kFontSync, 0);
      }
      Enable(kFontSync, Value(kEnabled) == Value(kDuplicates));
      break;
    default: break;
  }
}

void Save() {
  const int32_t enabled = Value(kEnabled);
  SetPreference_enabled(enabled);
  // The argument runs the other way round from the preference: enabled passes 0, disabled passes
  // 1.
  SetFontAutoActivationStatus(enabled ? 0 : 1);
  SetPreference_checkForDuplicates(Value(kDuplicates));
  SetPreference_closeFontsOnQuit(int16_t(Value(kCloseOnQuit)));
  SetPreference_closeFontsOnDoc(int16_t(Value(kCloseOnDoc)));
  SetPreference_epsSupport(Value(kEps));
  SetPreference_fontSync(Value(kFontSync));
}

}  // namespace

// Changes stay in the dialog's buttons until message 0x08000001 calls Save; closing by another way
// leaves the preferences as they were.
int32_t WAP_PreferencesDialog(fdwapparamrec* r) {
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = kPrefsDialog;
      break;
    case 0x80000002u:
      // Counts from kEnabled to kCloseOnDoc, so the item numbers must stay consecutive, 4 to 9,
      // with nothing but switches between.
      for (int32_t item = kEnabled; item <= kCloseOnDoc; ++item) ad::adfdctlbtn_2160(item, 0);
      break;
    case 0: Fill(); break;
    case 2:
      // Only these two switches affect others; a click on another item is passed on with result 0.
      if (r->item == kEnabled || r->item == kDuplicates) {
        Hit(r->item);
      } else {
        r->result = 0;
      }
      break;
    case 0x08000001u: Save(); break;
    case 0x08000004u:
    case 0x10000000u: break;
    case 0x48000000u: KeepDialogPlace(SetPreference_prefWindowLoc); break;
    default: r->result = 0; break;
  }
  return 0;
}
