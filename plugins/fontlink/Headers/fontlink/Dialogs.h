// The link's dialog procedures, registered on its private callback codes.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "fontlink/Preferences.h"

struct fdwapparamrec;

int32_t WAP_PreferencesDialog(fdwapparamrec* r);
int32_t WAP_DuplicateFontsDialog(fdwapparamrec* r);
int32_t WAP_MissingFontsDialog(fdwapparamrec* r);
int32_t WAP_StatusDialog(fdwapparamrec* r);

// Shows duplicate font n (clamped); the last path result.
OSErr SetCurrentDuplicateRecord(int32_t n);
void SetCurrentRowsFullPath();

namespace fontlink {

extern Boolean gSaveFontSyncButtonState;

// The current dialog at its saved place (left and top) with its own size.
void PlaceDialog(Boolean (*get)(WindowLoc*));
// Keeps the current dialog's window rectangle as its place.
void KeepDialogPlace(OSErr (*set)(const WindowLoc*));
// Item `index` of the link's string list.
void GetLinkText(int16_t index, unsigned char* out);
// Ends the current dialog as though item 2 had been hit.
void EndDialogAccepted();

}  // namespace fontlink
