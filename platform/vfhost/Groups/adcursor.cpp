// The cursor group: nothing to show; the call log records the cursor.
#include "vfhost/HostFn.h"

VF_HOSTFN(adcursor, 427)(int16_t) { return 0; }
