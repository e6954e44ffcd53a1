// Plug-in-wide state of the colour plug-in that its modules share.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

extern int16_t thelanguage;         // the host's interface language
extern int32_t colorsync_version;   // Gestalt 'cmtc' (0x200 = ColorSync 2.0)
extern int32_t adbasecbcode;        // first of the plug-in's private callback codes
extern int16_t myresfile;           // the plug-in's resource file
extern uint8_t gIsWebToolsPresent;  // the web-tools plug-in answered with all its groups
extern ADWord** gWebFunc1Hndl;      // its first group table

// The string lists addressed by base + thelanguage.
inline constexpr int16_t kProfileFolderStrings = 23300;
inline constexpr int16_t kWaitCursor = 23001;
