// An export run: adpdf_export prepares the destination and the temporary
// PostScript file and has the host print into it; after the job PStoPDF
// waits for the file and distils it through the bridge.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/Printing.h"
#include "glue/ADRecords.h"

extern uint8_t gExportingAsPDF;  // 1 while an export's print job runs
// A template's document file renamed in the temporary-items folder for
// the job; the job's end renames it back.
extern uint8_t nameChanged;
extern int16_t tempVRefNum;
extern int32_t tempDirID;
extern Str255 tempName;

// Private code base+5: other plug-ins may ask for another resolution.
struct PDFDistillResolutionQuery {
  ADCallbackHeader header;
  Fixed horizontal;
  Fixed vertical;
  uint8_t set;
  uint8_t reserved[3];
};
static_assert(sizeof(PDFDistillResolutionQuery) == 20);
// Private code base+4, before printing: the output file reference.
struct PDFExportNotice {
  ADCallbackHeader header;
  int32_t output;
  int32_t reserved;
};
static_assert(sizeof(PDFExportNotice) == 16);
// Private code base+0, after distilling: the result and the PDF file
// (null on failure).
struct PDFDistillNotice {
  ADCallbackHeader header;
  int32_t result;
  FSSpec* pdf;
};

// Either reference may be 0; normally one is given (PostScript output,
// PDF output). 0 started (or the output folder's error), -50 both 0, 1
// no temporary file or the user kept the old file, -108 no print
// session, or the settings' error.
int16_t adpdf_export(int32_t psOutput, int32_t pdfOutput);
int PStoPDF();
// In the private "Jaws:temp:" folder of the application's folder; 0, a
// file error, or -37 when the folder's path is not a valid name.
int16_t CreateTempPSFileInfoRef(const unsigned char* name);
// 0 when the file ends with "%%EOF" or has stopped short of 10 bytes, -39
// when the user gave up waiting, or a file error.
int16_t DelayUntilPSFileCreated(const FSSpec* spec);
OSStatus SetPrintToFile(int32_t file, PMPrintSession session, PMPrintSettings settings);
OSStatus SetDestination(PMDestinationType type, CFStringRef format, CFURLRef url, PMPrintSession session,
                        PMPrintSettings settings);
OSStatus InitializePrintingBundle();
void CleanUpPrintingBundle();
// The print-stream callbacks of the registration table on (1) or off (0).
int32_t psactivate(uint8_t on);
