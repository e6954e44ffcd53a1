// The interpreter of 3.x codes is not part of the filter yet: its prefix is
// refused, so the start step answers 69 for those documents and no text is
// imported.
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

int32_t importwp3x(adreadrec*, bool) { return 0; }
uint8_t parse_fonts_3x() { return fserr = kWpCantRead, 0; }
uint8_t parse_prefix_3x(bool) { return fserr = kWpCantRead, 0; }
bool WpNotePending3x() { return false; }
void setnotepos_3x() {}
