// The asymmetric bleed plug-in: per-side or uniform bleed for printing and
// for EPS pages, kept in the layout and in print styles, edited in a tab of
// the print, print-style and EPS dialogs, answered to the print job and the
// preview, and offered to scripts and other plug-ins.
#pragma once

#include <cstdint>

#include "bleedkit/BleedRecord.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADRecords.h"
#include "glue/Records/Bleed.h"
#include "glue/Records/Print.h"

inline constexpr uint32_t PLUGINID_APPLEEVENTS = FourCC("VSXs");

extern int16_t gLanguage;
extern int32_t gADBaseCBCode;  // base: the EPS tab installer; base + 1: the tab
extern AsymBleedStruct gAsymBleedRec;
extern uint8_t gUsingPrintValues;       // 1: the print half, 0: the EPS half
extern uint8_t gUsingPrintStyleValues;  // 1 while the tab is the print style dialog's
extern int32_t gPrintStyleDlgPSUID, sPrintDlgPSUID;
extern uint8_t sIsPSPrinter, sFieldsChanged;
extern int16_t gButtonSelected;
extern ADWord ADGetADDataFromPrintStyle, ADSetADDataToPrintStyle;  // single host functions 5149, 5150
extern ADWord** gAEADFuncHdl;

// Shell.
int32_t SetLanguageCallback(adsetlanguagerec* r);
// Text item of 'STR#' 20000 + gLanguage.
void GetBleedString(int16_t index, unsigned char* out);

// The record and its storage.
int32_t SwapBits(uint8_t* buffer, const int8_t* pattern, int32_t length, int16_t direction);
extern const int8_t kBitFieldPattern[5];
uint8_t SlugByteSwap(Handle slug);
int16_t GetBleedSlug(int16_t kind);  // kind 0 print, 1 EPS
int32_t SetBleedSlug(int16_t kind);
int32_t ConvertBleedSlug(int16_t version);
int32_t SaveVersionCheck(adsavepreprec* r);
void SetPrintBleedValues(int32_t style);
int32_t CreatePrintStyleCB(adcreateprintstylerec* r);
int32_t ByteSwapPrintStyleCB(adbyteswapprintstylerec* r);
Fixed HostBleedAmount();
int32_t ADGetBleedSetting(int32_t style, Handle* data);
int32_t ADSetBleedSetting(int32_t style, Handle data);

// Printing and the preview.
Boolean UseInsideOutside();
int32_t ReturnAsymBleedVals(adasymbleedrec* r);
int32_t ReturnSavedBleed(adsavedbleedrec* r);
int32_t SetClipRect(adcliprec* r);
int32_t PreviewSetup(adpreviewsetuprec* r);
int32_t PreviewButtonClick(adpreviewbuttonrec* r);

// The dialog tab.
int32_t PrintDialogCallback(adprintdialogrec* r);
int32_t PrintStyleDialogCallback(adprintdialogrec* r);
int32_t EPSDialogCallback(adsaveasepsrec* r);
int32_t AsymBleedEPSWAP(void* r);
int32_t AsymBleedWAP(void* r);

// Scripting (only when the scripting plug-in is present).
int32_t RegisterScripting();
void UpdateBleedWAPItems(uint8_t print, int type, uint8_t isPS);
void FillBleedFields();
void GetBleedFields(int type, uint8_t* changed);
