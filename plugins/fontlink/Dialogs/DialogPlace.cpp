// Where the link's dialogs open: the place each was last closed at.
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "fontlink/Shell.h"
#include "glue/ADSetup.h"
#include "fontlink/Dialogs.h"
#include "glue/HostFunctions.h"

namespace fontlink {

// Moves the open dialog to its saved corner but keeps its present size. A dialog 300 wide with a
// saved left of 50 gets a right edge of 350; the saved width and height aren't read here.
void PlaceDialog(Boolean (*get)(WindowLoc*)) {
  Rect now{};
  if (ad::adfdcore_2112(&now) != 0) return;
  WindowLoc loc{};
  get(&loc);  // moved to 50, 50 when off the screens
  const Rect r{int16_t(loc.top), int16_t(loc.left), int16_t(loc.top + (now.bottom - now.top)),
               int16_t(loc.left + (now.right - now.left))};
  ad::adfdcore_2113(&r);
}

// The counterpart of PlaceDialog. If the dialog's rectangle can't be read, the stored place stays
// as it was.
void KeepDialogPlace(OSErr (*set)(const WindowLoc*)) {
  Rect r{};
  if (ad::adfdcore_2112(&r) != 0) return;
  const WindowLoc loc{r.left, r.top, r.right - r.left, r.bottom - r.top};
  set(&loc);
}

// The current resource file is global state, so it is put back after the lookup; otherwise later
// resource calls would search this file first.
void GetLinkText(int16_t index, unsigned char* out) {
  out[0] = 0;
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  GetIndString(out, kStringList, index);
  UseResFile(previous);
}

void EndDialogAccepted() {
  int32_t state = 0;
  ad::adfdcore_2093(2, 0, &state);
}

}  // namespace fontlink
