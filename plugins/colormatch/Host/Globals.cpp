/*
 * Defines and initialises the state that the plug-in's source files share.
 */
#include "colormatch/Globals.h"

int16_t thelanguage = 0;
int32_t colorsync_version = 0;
int32_t adbasecbcode = 0;
int16_t myresfile = -1;
uint8_t gIsWebToolsPresent = 0;
ADWord** gWebFunc1Hndl = nullptr;
