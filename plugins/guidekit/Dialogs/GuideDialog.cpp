// The guide manager dialog and its two tabs.
#include "glue/Records/Filter.h"
#include "guidekit/Guidekit.h"

int32_t guidemanwap(void*) { return 0; }
int32_t addguidewap(void*) { return 0; }
int32_t removeorlockguidewap(void*) { return 0; }
