// The record of the guides as they were before the dialog changed them.
#include "guidekit/Guides.h"

void guideschanged(int16_t, int16_t) {}
