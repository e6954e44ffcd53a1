// The plug-in's shell: activation, add-hooks, setup with its registration
// table, the menu item, the language and the take-down.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

extern int32_t pdfcbcode;   // first of the 17 private codes
extern int32_t pdffuncgrp;  // the published group's id
extern uint16_t gMenu_savepdf;
extern void* gExportMenu;
extern int16_t customerr_pgtoobig, customerr_pgtoosmall;
extern int32_t gOPI_BaseCallback, gOPIBaseFuncGrpId;
extern ADWord** gOPIFuncHndl;
extern uint8_t gOPIADPresent;
extern int32_t gHyperlinksBaseFuncGrp, gHLAdbasecbcode;
extern ADWord** gHyperlinksFunc1Hndl;
extern ADWord** gHLReferenceFuncGrpH;
extern int32_t gWebBaseFuncGrp, gWebBaseCBCode;
extern ADWord **gWebFunc1Hndl, **gWebFormFuncH, **gWebFMFuncH, **gWebMTFuncH, **gWebRolloverFuncH;
extern uint8_t gWebToolsPresent;
extern ADWord** CmsFuncGroupH;
extern uint8_t gCMSPresent;
extern int16_t cmsadindex;
extern ADWord FixMulDiv, ad_findClosestPantoneMatch, PPDVLAOptionAppend, PPDEntryInit, PPDEntryDeinit,
    ADGetMapCMYKEPS;
extern int16_t gPicStatusCbrID, gUsageReimportPicDoneCbrID;

int32_t setup_cb(adsetuprec* record);
int32_t adaddhooks_cb(adaddadhooksrec* record);
int16_t TranslateToLocalizedLang(int16_t hostLanguage);
bool CanExportCurDoc();
int32_t psregister();
// The export's two file references (destination and temporary PostScript).
extern int32_t gDestinationFileRef, gTempPSFileRef;
void DoSetUp();
void DoTakeDown();
// Empties a file reference: volume 0, folder 0, no name.
int32_t PSInitFileInfoRef(int32_t ref);
