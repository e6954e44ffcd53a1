// The font downloader's shell and print hooks: activation, setup with the
// callback table and the library, and the print callbacks that download
// fonts, write their re-encoding vectors and the re-encoding procedure.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"
#include "glue/Records/FontDownload.h"
#include "glue/Records/Print.h"

extern uint8_t downloadFont;
extern uint8_t isEPSPrinting;
extern int16_t language;

class PSTextPrintingMgr {
 public:
  static int32_t DownloadFontCB(adFontDownloadRec* r);
  static int32_t EncodeFontCB(adFontEncodingRec* r);
  static int32_t DumpReEncodeFunctionCB(advoidrec* r);
  static int16_t DownloadFont(int16_t type, int16_t family, int16_t face, const unsigned char* name,
                              const unsigned char* path);
  static bool IsAnySupplementalLanguageSupported();
};

int32_t setup_callback(adsetuprec* r);
int32_t printjob_cx_start_callback(adprintjobrec* r);
int32_t setlanguage_callback(adsetlanguagerec* r);
int32_t deactivate_callback(advoidrec* r);

extern "C" int32_t ADActivateCallback(void* record);
