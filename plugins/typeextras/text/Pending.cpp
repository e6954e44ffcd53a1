#include "typeextras/Commands.h"
int16_t lbad[6] = {};
void checkbadlines(int16_t, int32_t*) {}
int32_t badlinewap(void*) { return 0; }
void HandleRemManualKernMenuItem() {}
#include "typeextras/Markers.h"
int32_t idle_callback(void*) { startpx = -1; return 0; }
