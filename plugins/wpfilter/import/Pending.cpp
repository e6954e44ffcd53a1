// The interpreters of 6.x and 3.x codes are not part of the filter yet: their
// prefixes are refused, so the start step answers 69 for those documents and
// no text is imported.
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

int32_t importwp6x(adreadrec*, bool) { return 0; }
int32_t importwp3x(adreadrec*, bool) { return 0; }
uint8_t parse_prefix_60(bool) { return fserr = kWpCantRead, 0; }
uint8_t parse_fonts_3x() { return fserr = kWpCantRead, 0; }
uint8_t parse_prefix_3x(bool) { return fserr = kWpCantRead, 0; }
bool WpNotePending6x() { return false; }
bool WpNotePending3x() { return false; }
void setnotepos() {}
void setnotepos_3x() {}
void WpReleaseInterpreters(OSType) {}
