/*
 * Keeps the host information and language number, and makes the plug-in's resource file current
 * for one scope.
 */
#include "pdfexport/Globals.h"

#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"

vflinforec gHostInfo{};
int16_t mylang = 0;

UsePluginResources::UsePluginResources() : previous_(CurResFile()) { UseResFile(myadresfnum); }
UsePluginResources::~UsePluginResources() { UseResFile(previous_); }
