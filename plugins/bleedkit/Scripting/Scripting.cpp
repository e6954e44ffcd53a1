// The bleed object of the scripting plug-in.
#include "bleedkit/Bleedkit.h"

int32_t RegisterScripting() { return 0; }
