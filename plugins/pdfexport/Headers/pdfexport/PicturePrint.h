// Printing placed PDF pages: their fonts and colours for the host's page
// information, and their PostScript: the bridge's translation of the page
// into a temporary EPS file copied into the stream between a placement
// prologue and epilogue, with the separation arrays when plates print.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"

struct addopicprintoprec;
struct adinitprintrec;
struct adsetplaterec;
struct adlauncheepsrec;
struct adallowtransparencyrec;
struct adimagetransparentrec;
typedef struct vpdfPrintConfigRec vpdfPrintConfigRec;

extern uint8_t gPrintingPDFSeparations;
extern int16_t gCurPrintColor;  // the plate's host colour; -4: no plate
extern uint8_t doingEPS;

// The host's print settings (376 bytes) as far as these read them.
struct printvars {
  uint8_t bytes[376];
  bool separations() const { return (bytes[8] & 0x40) != 0; }
  bool spotAsProcess() const { return (bytes[9] & 0x01) != 0; }
};

int32_t DoPDFPrintOpcodeCB(addopicprintoprec* r);
int32_t InitPrintSeparations(adinitprintrec* r);
int32_t LaunchEpsCB(adlauncheepsrec* r);
int32_t SetPlateCB(adsetplaterec* r);
int32_t AllowTransparencyCB(adallowtransparencyrec* r);
int32_t TransparentImageCallback(adimagetransparentrec* r);

int16_t PrintPDFPic(int32_t box, int16_t page);
int32_t SetPrintConfigurations(int16_t page, vpdfPrintConfigRec* record);
// The file's bytes into the stream in blocks of at most 32 KB (halved down
// to 512 when memory is short); deleted afterwards when asked.
int16_t PDFPostSendFile(const unsigned char* path, uint8_t deleteFile);
void postsendshape(Handle shape, int16_t close);
void PostSendTwoFixedNoCR(Fixed a, Fixed b);
uint8_t PDFContributesToPlate(int32_t box, int16_t plate);
int16_t CalcPlateColor(int32_t box, int16_t plate);
int32_t AddColorsToPageInfo(Handle db, int32_t box, Handle out);
int16_t AddColorToPostScriptColorArray(char close, const unsigned char* name, printvars vars, Handle db, Handle all,
                                       Handle plates);
int32_t AddFontToFontHandle(const char* name, Handle* out);
uint8_t AnyBoxContainsPDF();
// The temporary EPS file of the page being translated (POSIX), empty
// between pages.
const char* CurrentTempEPSPath();
