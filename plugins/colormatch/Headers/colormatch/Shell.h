// The plug-in's frame: entry, setup, the registration table, the published
// group and the small callbacks that tie colour management into the host.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Menus.h"
#include "glue/ADRecords.h"

extern int32_t adbasefuncgroup;
extern ADWord** CmsFuncGroupH;
extern int16_t colorsync_error;
extern Str255 assert_error_str;
extern int16_t assert_error;
extern uint8_t gIsOpenPrjLegacyDoc;
extern uint8_t writeReport;
extern int16_t numProfiles;
extern Handle cursethndl;
extern int32_t gWebBaseFuncGrp, gWebBaseCBCode;
extern ADWord **gWebFormFuncH, **gWebFMFuncH, **gWebMTFuncH, **gWebRolloverFuncH;

// The group other plug-ins reach by 'FCLR'.
uint8_t cm_on();
uint8_t support_cms_opi();
uint8_t support_profiles();

// The profile information palette; its open state is remembered in the
// application preferences.
extern MenuRef windowMenu, utilitiesMenu;
extern uint16_t source_profile_pos, profile_manager_pos;
extern uint8_t palette_open, isPaletteOpening;
extern int32_t palettedlgid;
uint8_t palette_setopen(bool open);
bool getpaletteopenpref();
void setpaletteopenpref(bool open);

// The missing profiles of an opened document (its usage index, disposed
// by the offer) and of a project opened from an older version.
void AddMissingProfiles(Handle index);
int32_t ShowMissingProfiles(int32_t project);

// What opening a document does to its colours, run again when colour
// management is switched on in an open document.
int32_t RunDocumentOpen();

// Appends ':' unless the path already ends in one; answers the same string.
uint8_t* terminator_on(uint8_t* path);

extern "C" int32_t ADActivateCallback(void* record);
