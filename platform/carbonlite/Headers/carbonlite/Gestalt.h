// Gestalt over a table the host fills.
#pragma once

#include "carbonlite/MacTypes.h"

// gestaltUndefSelectorErr for a selector the table lacks.
CL_API OSErr Gestalt(OSType selector, int32_t* response);

namespace cl {
CL_API void SetGestaltValue(OSType selector, int32_t value);
CL_API void RemoveGestaltValue(OSType selector);
}  // namespace cl
