// Globals of the XML plug-in that its utilities read: set by setup and
// the language callback (tests set them directly).
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

// The host's language number; string lists are chosen by base + langid.
extern int16_t langid;
// The single host function 5130, 0 until fetched (or when the fetch failed).
extern ADWord ADWideCharToMultiLingualUChar;
