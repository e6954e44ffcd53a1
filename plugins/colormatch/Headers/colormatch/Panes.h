// The profile panes the plug-in adds to the host's print, Save Page as EPS
// and Get Picture dialogs, their add-tab callbacks and the check-box
// helpers the plug-in's dialogs share.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

struct adgenericaddtabrec;
struct adPrepTabGetPutGenericRec;
struct adsaveasepsrec;
struct fdwapparamrec;

// 81: the format the Save Page as EPS dialog shows and its colour-space code.
#pragma pack(push, 2)
struct adepsformatrec {
  ADCallbackHeader header;
  int16_t format;
  int8_t colorspace;
  uint8_t pad;
};
#pragma pack(pop)
static_assert(sizeof(adepsformatrec) == 12);

// 86: the file selected in the Get Picture dialog.
struct adgetpicprefinforec {
  ADCallbackHeader header;
  OSType filetype;
  OSType colorclass;
};
static_assert(sizeof(adgetpicprefinforec) == 16);

// The EPS pane's choices: rendering-table entries (0 for None).
struct epssettingsrec {
  int32_t composite;
  int32_t separation;
  uint8_t simulate;
  uint8_t initialised;
};
extern epssettingsrec epssettings, epscur;
extern int16_t formatstate, gExtendedColorSpace, oldformatstate, oldExtendedColorSpace;

extern int16_t simulateSep;
extern OSType prevcompccid, prevsepccid;
extern uint8_t deviceNActive, calledFromPDF;

extern OSType previewccid, previewsftype, currentccid, currentsftype;
extern uint8_t previewhasembedded, currenthasembedded;
extern int32_t getPictureTabHeight;
extern ADWord gGetPicTabItem;

// The string list of the rendering intents (+ language).
inline constexpr int16_t kIntentStrings = 32000;

void setcheckbox(int32_t control, bool enabled, int32_t value);
void getcheckbox(int32_t control, bool* enabled, int32_t* value);
void PrintProfile_OnProfileOrPostScriptChange(int16_t simulate, bool force);
int16_t getcurformat();
int16_t GetExtendedColorSpace();

int32_t printaddtabs_callback(adgenericaddtabrec* r);
int32_t eps_callback(adsaveasepsrec* r);
int32_t epsaddtabs_callback(adgenericaddtabrec* r);
int32_t epsformat_callback(adepsformatrec* r);
int32_t getpicpreparation_callback(adPrepTabGetPutGenericRec* r);
int32_t getpicaddtabs_callback(adgenericaddtabrec* r);
int32_t getpicprefinfo_callback(adgetpicprefinforec* r);
int32_t printprofile_wap(fdwapparamrec* r);
int32_t epsprofile_wap(fdwapparamrec* r);
int32_t getpicprofile_wap(fdwapparamrec* r);

void eps_oninit();
void eps_onformatselchange(bool keep);
void eps_onprofilechange();
void eps_ondoverb();
void setupgetpicprofilelist(int32_t list);
void getpic_onfilechange();
void getpic_onloadcontrols();
void getpic_onprofilechange();
void GetPicOnRenderingIntentChange();
void getpic_oncheckchange();
void getpic_ondoverb();

// Previews and the document window after a colour setting changed.
int32_t possibledisplaychange(Handle usage, Handle prefs);
