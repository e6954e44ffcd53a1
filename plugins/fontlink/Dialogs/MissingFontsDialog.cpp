// The missing fonts dialog: the fonts that could not be activated, by first
// name in their sorted order.
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "fontlink/Activation.h"
#include "fontlink/Dialogs.h"
#include "fontlink/Helpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

using namespace fontlink;

namespace {

constexpr int32_t kMissingDialog = 26997;
constexpr int32_t kCountText = 4, kFontList = 5;

// Runs once the dialog's items exist. An empty or absent array ends the dialog before anything is
// filled or placed.
void FillMissingFonts() {
  const int32_t n = gMissingFontsArray ? VA_GetCount(gMissingFontsArray) : 0;
  if (n == 0) {
    // Nothing to show: the dialog ends at once as accepted.
    EndDialogAccepted();
    return;
  }
  Str255 text{};
  // The item's text is a template: it is read first, since StuffLong puts the count into that
  // text.
  ad::adfdctltxt_2334(kCountText, text, 255);
  StuffLong(n, text, 't');
  ad::adfdctltxt_2333(kCountText, text);
  for (int32_t i = 1; i <= n; ++i) {
    const auto* r = static_cast<const FontRecord*>(VA_GetNthBytes(gMissingFontsArray, i));
    int32_t line = 0;
    // Records count from 1. A missing record, or a row the list refuses, is passed over, and the
    // rest are still added.
    if (!r || ad::adfdctllst_2212(kFontList, -3, &line) != 0) continue;
    ad::adfdctllst_2216(kFontList, line, r->firstName);
  }
  PlaceDialog(GetPreference_missingWindowLoc);
}

}  // namespace

// Handled messages leave result at 1, and unknown ones set it to 0. The list only displays names,
// so item hits also go to the default case.
int32_t WAP_MissingFontsDialog(fdwapparamrec* r) {
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = kMissingDialog;
      break;
    case 0x80000002u:
      ad::adfdctllst_2202(kFontList, 0, 0);
      break;
    case 0: FillMissingFonts(); break;
    case 0x08000001u:
    case 0x08000004u:
    case 0x10000000u: break;
    // Saves the place under this dialog's own preference, the one FillMissingFonts reads on the
    // next opening.
    case 0x48000000u: KeepDialogPlace(SetPreference_missingWindowLoc); break;
    default: r->result = 0; break;
  }
  return 0;
}
