/*
 * Each idle call sets startpx back to -1, dropping any remembered start.
 */
#include "typeextras/Commands.h"
void HandleRemManualKernMenuItem() {}
#include "typeextras/Markers.h"
int32_t idle_callback(void*) { startpx = -1; return 0; }
