// Steps whose halves are not built yet. The Word 6/95 export answers a
// failure.
#include "wordfilter/Shell.h"

int32_t inittextwrite_callback6(adwriterec*) { return fserr = -1; }
int32_t writestuff_callback6(adwriterec*) { return fserr = -1; }
int32_t deinittextwrite_callback6(adwriterec*) { return fserr = -1; }

