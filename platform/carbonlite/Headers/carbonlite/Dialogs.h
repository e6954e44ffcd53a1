// Dialog Manager: the four parameter texts that alerts show in place of
// ^0 to ^3. They are process-wide, as the platform's are.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "carbonlite/MacTypes.h"

// A null parameter leaves its text as it is.
CL_API void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
                      ConstStr255Param param3);

// Shows the alert 'ALRT' alertID of the resource chain as a note alert. The
// stand-in shows nothing: it records the alert (its template's rectangle as
// loaded, the parameter texts of the moment) and answers item 1; -1 when
// the template is missing.
CL_API int16_t NoteAlert(int16_t alertID, void* filterProc);

namespace cl {
struct NoteAlertShown {
  int16_t id = 0;
  Rect rect{};  // top, left, bottom, right
  std::array<std::string, 4> texts;
};
// The note alerts shown so far, in order (tests clear it).
CL_API std::vector<NoteAlertShown>& NoteAlerts();
// The text of ^n (Mac Roman); empty for n outside 0 to 3.
CL_API std::string ParamTextOf(int n);
}  // namespace cl
