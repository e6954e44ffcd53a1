// The plug-in's dialogs: the export options dialog with its panes, the
// output pane, the distiller preferences pane and the PDF pane of the Get
// Picture dialog. Each procedure answers the host's dialog messages with
// the record's result set to 1 for what it handles.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "pdfexport/DocSettings.h"

// Kept between openings of the options dialog: the pane last shown, the
// dialog's top-left corner (both -32767 until saved) and whether the dialog
// stores what it edits.
extern int16_t sLastTab;
extern Point dlgposition;
extern uint8_t writeprefs;
extern int32_t gOPIXTStatus;  // the OPI plug-in's status, read as the dialog loads

int32_t prefwap(fdwapparamrec* r);
int32_t docinfowap(fdwapparamrec* r);
int32_t hyperlinkwap(fdwapparamrec* r);
int32_t joboptionswap(fdwapparamrec* r);

// Fills a popup with `count` items: texts from string list base + language,
// 16-bit values from 'UTIL' base; selects the last item whose value is
// `key`. The host's error frame's result.
int32_t lstpop_load(long control, short base, short count, short key);

void SetHyperlinkOptionItemStates(unsigned char on, unsigned char lists);
void SetFrameOptionState(unsigned char on);
void SetFontOptionItemStates(unsigned char enable);
void SetCompOptionItemStates(unsigned char enable);

// The options dialog's answer to a pane's output profile change: the
// output pane's composite choices checked again on a cleared record.
void RecheckCompositeOutput();

// The output pane: its copy of the output record while it is open and
// whether that record held no output choice yet.
extern OutputInfoRec curOutPutInfo;
extern uint8_t isDefaultSettings;
int32_t outputprefwap(fdwapparamrec* r);
// The composite colour choice against the printer description `ppdName`
// and the colour management in force; with `defaults` the choice comes
// from the description. Adjusts the record and popup 6 of the pane.
void SetCompositeOutput(const unsigned char* ppdName, OutputInfoRec* rec, unsigned char defaults);
void SetOutputItemStates_Separation(short separations);
void SetOutputItemStates_OPI(unsigned char on);
void SetOutputItemStates_RegOffset(short choice);
void SetOutputItemStates_Bleed(short choice);
bool CurDocIsDoubleSided();

// The distiller preferences pane and the callback (386) that adds it.
int32_t distprefwap(fdwapparamrec* r);
int32_t AddAppPrefTabCB(adgenericaddtabrec* r);
// List 13 of the calling dialog: the four file-naming examples with the PDF
// (or, with `second`, the PostScript) suffix; `selection` selected.
void FillPDFNameList(uint8_t selection, uint8_t second);
// A folder's full path in a static text, shortened to its width.
void txt_setpath(long control, const FSSpec* folder);

// The PDF pane of the Get Picture dialog: the tab control and the pane's
// tab, whether the selected file is a PDF file, the pane's file reply and
// the page number last refused with the file it was typed for.
extern int32_t gGetPicTabItem, gPDFTabIndex;
extern uint8_t gIsPDFFile;
extern int32_t sPDFFileReply;
extern uint8_t sInvalidPage;
extern Str31 sInvalidName;
int32_t GetPicPreparationCB(adPrepTabGetPutGenericRec* r);
int32_t GetPicCB(adgenericaddtabrec* r);
int32_t PDFGetPicWap(fdwapparamrec* r);
int32_t CMSGetPicWap(fdwapparamrec* r);
void SetPDFControlsEnableState(uint8_t on);
// The number's digits in place of the text's last caret (none: unchanged).
void SubstituteValParam(unsigned char* text, int32_t value);

// Callback 948: the generic printer description (its blocks the host's).
struct adAddGenericPPDRec;
int32_t AddGenericPPDCB(adAddGenericPPDRec* r);

// The current layout's name; false when no layout is open.
bool CurrentLayoutName(unsigned char* name);
