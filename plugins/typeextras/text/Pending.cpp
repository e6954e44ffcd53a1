#include "typeextras/Commands.h"
int16_t lbad[6] = {};
int32_t SearchSlashRadix(Boolean* a, Boolean* b, int32_t* c, int32_t* d) { *a = *b = false; *c = *d = -1; return 0; }
void ValidFractCent(Boolean*, Boolean*, int32_t*, int32_t*) {}
void makefraction() {}
void makeprice() {}
int32_t editfracwap(void*) { return 0; }
void checkbadlines(int16_t, int32_t*) {}
int32_t badlinewap(void*) { return 0; }
void HandleRemManualKernMenuItem() {}
#include "typeextras/Markers.h"
int32_t idle_callback(void*) { startpx = -1; return 0; }
