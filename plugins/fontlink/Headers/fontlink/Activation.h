// Activating a document's or an EPS's fonts through the font manager,
// choosing among fonts that share a name, listing those that are missing,
// and deactivating the activated fonts no open document uses any more.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "fontlink/FontList.h"
#include "fontlink/RecordArray.h"

namespace fontlink {

inline constexpr int32_t kActivatedCapacity = 15856;
inline constexpr int32_t kProgressMessage = 26969;
inline constexpr int16_t kStatusCheckingDuplicates = 26993;
inline constexpr int16_t kStatusActivatingChosen = 26994;
inline constexpr int16_t kStatusClosingFonts = 26995;
inline constexpr int16_t kStatusActivatingFonts = 26996;

// One font of a shared name: the font manager's information and its score
// against the document's FontSync record (0 when not rated).
struct Candidate {
  uint8_t info[80];
  int32_t score;
};
static_assert(sizeof(Candidate) == 84);

extern VArray gActivatedFontsArray;
extern VArray gDuplicateFontsArray;
extern VArray gMissingFontsArray;
extern int32_t gProgressMax;
extern int16_t gWhichStatusDialogToDisplay;

// The plug-in's first private callback code; its dialogs sit at + 1 to + 3.
extern int32_t adbasecbcode;
// Work left for the idle calls: countdowns that run one step per call.
extern int16_t gDoDuplicates;
extern VArray gFontNodeArray;
extern WindowRef gMissingWindowPtr;
extern Boolean gResyncWindowsFonts;
extern int16_t gShowFontUsageDialog;

}  // namespace fontlink

// The host's missing-font record holds the document's font list at 20.
int32_t DoMissingFonts_callback(void* record, WindowRef window);
void DoMissingFonts(fontlink::VArray list, WindowRef window);
int32_t ProcessFontsArray(fontlink::VArray list, Boolean fromEPS, Boolean* activated);
int32_t DoProcess_Singles(fontlink::VArray list, int32_t* duplicates, int32_t* missing, Boolean* activated);
int32_t DoProcess_Duplicates(fontlink::VArray list, int32_t duplicates, Boolean* activated);
int32_t DoProcess_Missing(fontlink::VArray list, int32_t missing);
void SortDuplicateFontsArray(fontlink::VArray candidates);
void SortMissingFontsArray();
void DoCloseUnusedFonts();
// The EPS's font names at 8: a 16-bit count, then length-prefixed names.
int32_t createepsfonts_callback(void* record);
Boolean DocumentIsJustBeingOpened();
