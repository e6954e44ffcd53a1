// The missing-font offer: the host's missing-fonts notice shows our dialog,
// whose download button opens a web page through a short AppleScript.
#pragma once

#include <cstdint>

#include "glue/Records/MissingFonts.h"

extern int16_t gLangID;
extern int32_t gCustomDlgWapCbCode;
extern admissingfontsrec* gRetparam;

// Item `index` of the string list 22000 + gLangID (language 19 reads 3's).
void GetLocalizedString(unsigned char* buffer, int16_t language, int16_t index);
// Compiles and runs the script text; with `result`, the error message or
// the displayed result as 'TEXT'. 0, -50 without a scripting component, or
// the first error met.
struct AEDesc;
int32_t ExecAppleScript(const char* text, int32_t length, AEDesc* result);
void OnDownloadFontsBtn();
