// The profile manager, the profile information palette and the document
// colour preferences with their colour model tabs: dialog procedures on
// the plug-in's private codes and the helpers they share.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"

// What the palette last showed; each refresh builds a new one.
#pragma pack(push, 2)
struct palstatusrec {
  int32_t box;
  OSType colorclass;  // 0 for a PDF picture or none
  int32_t reserved8;
  int32_t conversion;  // allowfiletypeconversion; 0 without a picture
  OSType filetype;
  uint8_t profileon, intenton, haspicture, correction, embedded, picturekind, valid, pad;
  int32_t unsuitable;  // rendering-table entry of an unsuitable source profile
  uint8_t reserved32[4];
};
#pragma pack(pop)
static_assert(sizeof(palstatusrec) == 36);

extern palstatusrec curps;
extern uint8_t forcepaletterebuild;
extern Handle manage_sethndl;
extern Point position;  // the profile manager's window, (-32767, -32767) none kept
extern Handle dbhcopy;  // the preferences dialog's working copy

// Dialog procedures (their record is an fdwapparamrec).
int32_t profile_manager_wap(void* record);
int32_t profileinformation_wap(void* record);
int32_t CMSDocPreferencesWap(void* record);
int32_t DocPrefsTabCB(void* record);
int32_t colormodelwap(void* record);

// Profile manager helpers.
void buildpmlist(Handle db);
void updatestatwnd(Handle db);
void setinclude(int32_t what, int32_t row);
void chooseauxfolder();

int32_t updateprofilepalette(int32_t flag);

void updatedisplayenable();
void preferences_enable_all();
void save_preferences(int32_t mode);
void LoadPrefsRenderingIntent(int32_t list, Handle prefs, OSType colorClass);
void LoadPrefsCheckCorrect(int32_t control, Handle prefs, OSType colorClass);
void BuildColorManageStringProfileInformation(OSType colorClass, uint8_t* text);
void BuildColorManageStringColorModelTab(OSType colorClass, uint8_t* text);

// Refreshes previews and redraws after a colour setting changed.
int32_t possibledisplaychange(Handle usage, Handle prefs);
