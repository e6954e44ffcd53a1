#include "colormatch/PrefsDialogs.h"

palstatusrec curps = {};
int32_t profileinformation_wap(void*) { return 0; }
