#include "xmlweave/Globals.h"

int16_t langid = 0;
ADWord ADWideCharToMultiLingualUChar = 0;
