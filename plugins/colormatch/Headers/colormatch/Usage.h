// The profile usage index of the current document: a temporary storage
// block 'USGE' holding one anchor per profile in use (a named profile, a
// colour class's default, the embedded profiles) and under each the places
// that use it. Items are big-endian and move on every addition.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr OSType kUsageTag = FourCC("USGE");
inline constexpr int16_t kUsageHeaderType = 1, kUsageAnchorType = 2, kUsageLocationType = 3;
inline constexpr int32_t kUsageHeaderSize = 28, kUsageAnchorSize = 24, kUsageLocationSize = 20;

struct cmsusagestatsrec {
  int32_t anchors;
  int32_t classAnchors;
  int32_t namedAnchors;
  int32_t missingAnchors;  // named profiles without an installed ICC profile
  int32_t classlessBoxes;
};
static_assert(sizeof(cmsusagestatsrec) == 20);

struct cmsanchorinforec {
  int32_t kind;  // 1 a named profile, 2 a colour class's default, 3 embedded profiles
  int32_t locations;
  OSType colorClass;
  int32_t entry;  // the rendering-table entry of kind 1
};
static_assert(sizeof(cmsanchorinforec) == 16);

struct cmslocinforec {
  // 1 to 3 the document's descriptors; 4, 5 a class default's; 6 a picture
  // box by named profile or class default; 7 one by its embedded profile.
  int32_t kind;
  int32_t value;  // the class (4 to 7), else 0
  int32_t box;
};
static_assert(sizeof(cmslocinforec) == 12);

struct usagecallbackrec {
  int32_t phase;  // 1 to 9
  int32_t current;
  int32_t total;
  Handle docPrefs;
  Handle boxPrefs;  // phases 3 and 6
  int32_t box;      // phases 6 and 7
};
using usagecallback = void (*)(usagecallbackrec* r);

Handle prusage_searchcurdoc(int32_t flags);  // 2: no document descriptors, 4: no boxes
void prusage_getstatistics(Handle index, cmsusagestatsrec* stats);
uint16_t prusage_getfirstanchor(Handle index);
uint16_t prusage_getnextanchor(Handle index, uint16_t anchor);
uint16_t prusage_getfirstlocation(Handle index, uint16_t anchor);
uint16_t prusage_getnextlocation(Handle index, uint16_t location);
int32_t prusage_getanchorinfo(Handle index, uint16_t anchor, cmsanchorinforec* info);
void prusage_getlocinfo(Handle index, uint16_t location, cmslocinforec* info);
bool prusage_dosubstitution(Handle index, uint16_t location, int32_t kind, int32_t value);
// The descriptor in a document's preferences that a location of kinds 1 to 5
// names (monitor, composite, separation, a class's solid or picture
// default); 0 when there is none.
uint16_t prusage_docdescriptor(Handle docPrefs, const cmslocinforec& loc);
int32_t prusage_updateallpreviews(Handle index, Handle docPrefs, usagecallback callback);
int32_t prusage_disposeusage(Handle index);
int32_t prusage_init();
int32_t prusage_deinit();

uint16_t prusagei_findanchor(Handle index, int32_t kind, OSType colorClass, int32_t entry);
uint16_t prusagei_addanchor(Handle index, int32_t kind, OSType colorClass, int32_t entry);
uint16_t prusagei_addlocation(Handle index, uint16_t anchor, const cmslocinforec* info);
uint16_t prusagei_getlocparent(Handle index, uint16_t location);
int32_t prusagei_deletelocation(Handle index, uint16_t location);
int32_t prusagei_deleteanchor(Handle index, uint16_t anchor);
int32_t prusagei_addboxlocation(Handle index, int32_t box);
int32_t prusagei_addbyprofdesc(Handle index, Handle docPrefs, uint16_t descriptor, int32_t kind, int32_t value);
void prusagei_specialcallback(int32_t box);
