#include "colormatch/PrefsDialogs.h"

Handle dbhcopy = nullptr;
int32_t CMSDocPreferencesWap(void*) { return 0; }
int32_t DocPrefsTabCB(void*) { return 0; }
int32_t colormodelwap(void*) { return 0; }
