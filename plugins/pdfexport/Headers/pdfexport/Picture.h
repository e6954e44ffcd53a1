// Pages of PDF files placed in picture boxes: the box slug that remembers
// the page, the preview rendering handed to the host line by line, and the
// state the Get Picture pane shares with it.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "pdfexport/HostRoutines.h"

constexpr uint32_t PDFPictureSlug = 0x56504446;  // 'VPDF'
constexpr uint16_t kPDFPictureSlugMarker = 0x0202;

// What the rendering tells the Get Picture pane (adfdcore 2092, message
// 0x20000001, the status as its fifth value).
enum : int16_t {
  kPDFStatusOpened = 0,      // a new file was opened
  kPDFStatusCannotOpen = 1,  // the file cannot be opened
  kPDFStatusVersion = 4,     // its PDF version (or creator) is not accepted
  kPDFStatusDrawErr60 = 5,   // rendering failed with the bridge's result 60
  kPDFStatusDrawErr = 6,     // rendering failed otherwise
};

// A picture whose file cannot be rendered: the user has been told.
constexpr int16_t kPDFNoPicture = 32767;

struct PDFImportOptionsRec {
  int16_t page;  // counted from 1
};

// Preview state.
extern Ptr gPixMapP;
extern int16_t gPixelDepth, gRowBytes, gNumScanLines, gScanLine;
extern int32_t gPDFDrawErr;
extern const int16_t kPixelDepths[2];
extern const uint8_t sConv5to8[32];
extern const uint8_t sConv1to8[2];

// Page bookkeeping; -1 in gImportPage: imports render nothing.
extern int16_t gImportPage, gReimportPage;
extern void* gGetPDFDialogID;
extern Str255 gCurPDFFileNameStr;
extern int16_t gCurDocNumPages;
extern uint8_t gPDFChangedPage, gFileOK, gUpdatePageRangeOnly, gChangedPreviewPict, sJustCalledAfterImport;

// The document result of the bridge (non-null when opened) or null; name,
// versionOK and kind are always written.
void* OpenPDFDoc(_t_IOFileParam* file, unsigned char* name, uint8_t* versionOK, uint32_t* kind);
_t_IOFileParam FindPDFFile(int32_t box);
uint8_t GetPDFSlugInfo(int32_t box, int16_t* page);
int16_t SetPDFSlugInfo(int32_t box, int16_t page, uint8_t overwrite);
uint8_t PDFPageMissing(int32_t box, int16_t* page, uint8_t alert);
Boolean SameFileExtension(const unsigned char* name, const unsigned char* suffix);
