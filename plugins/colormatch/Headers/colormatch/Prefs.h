// The colour preferences store: the application block (resource 'SZCZ' 0
// of the preferences file), each document's block (slug 'FCL2') and each
// picture box's block (slug 'FCLR'), all host storage blocks whose items
// stay big-endian; the records below are their native forms.
#pragma once

#include <cstdint>
#include <map>

#include "carbonlite/MacTypes.h"
#include "glue/Records/StorageBlock.h"

inline constexpr OSType kDocBlockTag = FourCC("CMSD"), kBoxBlockTag = FourCC("CMSB");
inline constexpr OSType kDocSlug = FourCC("FCL2"), kBoxSlug = FourCC("FCLR"), kEfiSlug = FourCC("EFIx");
inline constexpr int16_t kItemDocHeader = 1, kItemClassDefaults = 2, kItemDescriptor = 3, kItemKind4 = 4,
                         kItemBoxHeader = 5, kItemAppExtra = 6;
// Header flags.
inline constexpr int32_t kCMOn = 1, kCompositeThroughSeparation = 4, kPrivateCopy = 8, kFewColors = 0x10,
                         kMonitorUnsuitable = 0x20;

struct cmsdocprefsrec {
  int32_t version;            // 400
  int32_t displayCorrection;  // 20 none, 21 monitor, 22 composite, 23 separation
  int32_t flags;
  uint16_t monitor, composite, separation;  // descriptor item ids
  uint16_t classDefaults;                   // list item id
  uint16_t reserved20;
  uint16_t useCount;  // in memory only
  uint16_t appExtra;  // item id, 0 none
  uint16_t cmMark;
  int32_t reserved28;
  uint8_t reserved32[8];
};
static_assert(sizeof(cmsdocprefsrec) == 40);

struct cmscldefrec {
  OSType colorClass;
  uint16_t solid, picture;  // descriptor item ids
  int32_t flags;            // 1 made by the plug-in; 2 colour managed
  uint16_t reserved12, reserved14;
  int32_t solidIntent, pictureIntent;
};
static_assert(sizeof(cmscldefrec) == 24);

struct cmsboxprefsrec {
  int32_t version;  // 400
  int32_t flags;    // 1 own profile and intent; 2 from 'EFIx'; 4 embedded profile in the file
  OSType colorClass;
  uint32_t signature;
  uint16_t descriptor;
  uint16_t useCount;  // in memory only
  uint16_t reserved20;
  uint16_t reserved22[3];
  OSType fileType;
  int32_t intent;
};
static_assert(sizeof(cmsboxprefsrec) == 36);

struct cmsappextrarec {
  int32_t flags;  // 1 the profile information palette is open
  int16_t h, v;
  uint8_t reserved[72];
};
static_assert(sizeof(cmsappextrarec) == 80);

// Codecs between the records and their big-endian item bytes.
void cms_packheader(const cmsdocprefsrec& r, uint8_t out[40]);
void cms_unpackheader(const uint8_t in[40], cmsdocprefsrec* r);
void cms_packcldef(const cmscldefrec& r, uint8_t out[24]);
void cms_unpackcldef(const uint8_t in[24], cmscldefrec* r);
void cms_packboxheader(const cmsboxprefsrec& r, uint8_t out[36]);
void cms_unpackboxheader(const uint8_t in[36], cmsboxprefsrec* r);
void cms_packappextra(const cmsappextrarec& r, uint8_t out[80]);
void cms_unpackappextra(const uint8_t in[80], cmsappextrarec* r);

// The plug-in's state: the application master and each document's.
struct pgRec {
  Handle appMaster = nullptr;
  std::map<int32_t, Handle> docs;
};
extern pgRec pg;
extern int16_t gPrefsFileID;
extern uint8_t gPrefsPermission;  // 0 none, 1 read only, 2 read and write

Handle docprf_getapplicationprefs(int32_t kind);
Handle docprf_getdocprefs(int32_t docRef, int32_t kind);
Handle docprf_getcurdocprefs(int32_t kind);
int32_t docprf_setapplicationprefs(Handle block);
int32_t docprf_setcurdocprefs(Handle block);
Handle docprf_freeprefs(Handle block);
Handle docprf_makedefaultprefs();
void docprf_getheader(Handle block, cmsdocprefsrec* header);
void docprf_setheader(Handle block, const cmsdocprefsrec* header);
bool docprf_getclassdefaults(Handle block, OSType colorClass, cmscldefrec* entry);
int32_t docprf_setclassdefaults(Handle block, OSType colorClass, const cmscldefrec* entry);
int32_t docprf_getclassdefaultscount(Handle block);
int32_t docprf_getclassdefaultsbyindex(Handle block, int32_t index, cmscldefrec* entry);
int32_t docprf_getappextra(Handle block, cmsappextrarec* extra);
int32_t docprf_setappextra(Handle block, const cmsappextrarec* extra);

Handle boxprf_getprefs(int32_t box, int32_t b);
Handle boxprf_makedefaultprefs();
int32_t boxprf_setprefs(int32_t box, Handle block);
int32_t boxprf_freeprefs(Handle block);
int32_t boxprf_getheader(Handle block, cmsboxprefsrec* header);
int32_t boxprf_setheader(Handle block, const cmsboxprefsrec* header);
uint32_t boxprf_calcsignature(Handle doc, Handle box);

uint16_t profdesc_new(Handle block, int32_t kind, int32_t rtpc);
int32_t profdesc_get(Handle block, uint16_t id, int32_t* kind, int32_t* rtpc);
int32_t profdesc_set(Handle block, uint16_t id, int32_t kind, int32_t rtpc);

int32_t cmsprf_init();
int32_t cmsprf_deinit();
int32_t cmsprfi_swapprefs(SDBSwapTag* tag);
void swapint(void* p, int32_t size);
void swapintarray(void* p, int32_t size, int32_t count);

int32_t docclose_callback(void* record);
int32_t PreDuplicateLayout_Callback(void* record);
int32_t compare_picture_callback(void* record);

// Display helpers.
int32_t getdisplayflags(const cmsdocprefsrec* header);
// The drawing device shows more than 256 colours.
bool thousands_of_colors();
int32_t geteffectivedisplaycorrection(Handle prefs, int32_t what);
int32_t allowfiletypeconversion(uint32_t fileType, uint32_t colorClass);
// Gives every host colour class without class defaults its entry, and the
// Lab and XYZ classes the maker's own profiles.
int32_t updatecurrentcolorclasses(Handle prefs);
