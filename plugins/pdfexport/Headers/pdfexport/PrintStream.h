// The print-stream callbacks of an export's print job: they put the
// distiller parameters, the document information, page labels and the
// outline into the PostScript the host writes, and finish the job's file.
// Registered for every print but switched on only for an export's job
// (psactivate); the bleed, clip and font answers act only while
// gExportingAsPDF is 1.
#pragma once

#include <cstdint>

#include "glue/Records/Print.h"
#include "pdfexport/PostSend.h"

extern uint8_t gPostScriptAbortFlag;
extern int16_t gCurPage;                // -1 outside a page
extern _bookmarkelem* gBookMarkListP;  // the job's outline, null for none

int32_t printjobstart_cb(adprintjobrec* r);
int32_t abortprint_cb(adabortprintrec* r);
int32_t pscomments_cb(adpscommentsrec* r);
int32_t psinitialization_cb(adpsrec* r);
int32_t psdoc_cb(adpsrec* r);
int32_t pspage_cb(adpspagerec* r);
int32_t DownloadFontCB(adfontdownloadrec* r);
bool IsAnySupplementalLanguageSupported();
int32_t pictoktext_cb(adpictoktextrec* r);
int32_t SetBleedValuesCB(adbleedrec* r);
int32_t SetClipRectCB(adcliprec* r);
int32_t printjobend_cb(adprintjobrec* r);
// The creator text of the document information: the product name and the
// host version ("6.5r3").
void MakeCreatorText(unsigned char* text);
// Item `item` of list 20100 + language, " [number]" added when not 0.
void displayerror(int16_t item, int32_t number);
// The host's print settings from the export settings (53, during an
// export); answers 0.
int32_t SetUpPDFExportVars(adinitprintrec* r);
int32_t InitPrintCB(adinitprintrec* r);
// GetLocalizedPPDName: pdfexport/ExportCommand.h.
