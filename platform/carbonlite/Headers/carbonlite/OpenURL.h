// Opening a page outside the host: the desktop's opener program is started
// with the URL as its one argument, never through a shell.
#pragma once

#include <string>

#include "carbonlite/MacTypes.h"

namespace cl {
// Only "http:", "https:" and "file:" URLs are opened (anything else -50).
// The opener is xdg-open, or the program VF_URL_OPENER names (searched on
// PATH unless it is a path). Waits for it: 0 when it exits with 0, -36 when
// it fails, -43 when it cannot be started.
CL_API OSStatus OpenURL(const std::string& url);
}  // namespace cl
