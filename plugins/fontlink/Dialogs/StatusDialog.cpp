// The progress dialog of a long step: a bar against gProgressMax and the
// name of the font at hand.
#include "fontlink/Activation.h"
#include "fontlink/Dialogs.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

#include <algorithm>

using namespace fontlink;

namespace {

enum : int32_t { kName = 5, kBar = 6 };

// Value 0 without a name takes a separate path and leaves the bar and name alone; with a name, 0
// sets the bar to its start.
void Progress(fdwapparamrec* r) {
  const auto value = int32_t(r->value);
  const auto* name = static_cast<const unsigned char*>(r->data);
  if (value == 0 && !name) {
    ad::adfdcore_2099(0, 1, 0);
    return;
  }
  // Steps past the end stay at the end: 12 of 10 shows 10. The clamp needs gProgressMax to be 0 or
  // more.
  ad::adfdctlpbr_2258(kBar, gProgressMax, std::clamp(value, int32_t(0), gProgressMax));
  // Without a name the last one shown stays.
  if (name) ad::adfdctltxt_2333(kName, name);
  ad::adfdcore_2102();
}

}  // namespace

int32_t WAP_StatusDialog(fdwapparamrec* r) {
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      // The resource is picked at creation, so gWhichStatusDialogToDisplay must be set before the
      // dialog opens.
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = gWhichStatusDialogToDisplay;
      break;
    case 0x80000002u: break;
    case 0:
      ad::adfdctlpbr_2257(kBar, 2, 0);
      ad::adfdctlpbr_2258(kBar, gProgressMax, 0);
      PlaceDialog(GetPreference_statusWindowLoc);
      break;
    case 0x08000001u:
    case 0x08000004u:
    case 0x10000000u: break;
    case 0x48000000u: KeepDialogPlace(SetPreference_statusWindowLoc); break;
    case uint32_t(kProgressMessage): Progress(r); break;
    default: r->result = 0; break;
  }
  return 0;
}
