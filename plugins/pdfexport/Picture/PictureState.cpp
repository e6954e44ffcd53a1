/*
 * Defines the state that the picture callbacks share between calls, with its starting values, and
 * small pixel conversion tables.
 */
#include "pdfexport/Picture.h"

Ptr gPixMapP = nullptr;
int16_t gPixelDepth = 0, gRowBytes = 0, gNumScanLines = 0, gScanLine = 0;
int32_t gPDFDrawErr = 0;
const int16_t kPixelDepths[2] = {32, 16};
// v * 255 / 31, rounded.
const uint8_t sConv5to8[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                               132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
const uint8_t sConv1to8[2] = {0, 255};

// -1 equals no zero-based page, so OverridePreviewSharingCB finds no match until
// ColorContextSwitchCB has stored one.
int16_t gImportPage = 0, gReimportPage = -1;
void* gGetPDFDialogID = nullptr;
Str255 gCurPDFFileNameStr = {0};
int16_t gCurDocNumPages = 0;
uint8_t gPDFChangedPage = 0, gFileOK = 0, gUpdatePageRangeOnly = 0, gChangedPreviewPict = 0,
        sJustCalledAfterImport = 0;
