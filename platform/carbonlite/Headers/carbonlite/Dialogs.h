// Dialog Manager: the four parameter texts that alerts show in place of
// ^0 to ^3. They are process-wide, as the platform's are.
#pragma once

#include <string>

#include "carbonlite/MacTypes.h"

// A null parameter leaves its text as it is.
CL_API void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
                      ConstStr255Param param3);

namespace cl {
// The text of ^n (Mac Roman); empty for n outside 0 to 3.
CL_API std::string ParamTextOf(int n);
}  // namespace cl
