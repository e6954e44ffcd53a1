// Profile pop-up lists of the plug-in's dialogs, filled from the profile
// database and the rendering table, and the small dialog helpers the panes
// share. A list is an item number of the current dialog.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"

// The data of every entry: the descriptor kind and rendering-table entry a
// dialog stores when the entry is chosen.
#pragma pack(push, 2)
struct proflistauxrec {
  int32_t kind;  // 1 None, 2 No profiles, 3 Default, 4 a profile, 5 Embedded
  int32_t rtpcid;
  uint16_t anchorid;
  uint16_t iccid;
};
#pragma pack(pop)
static_assert(sizeof(proflistauxrec) == 12);

struct proflistfilterrec {
  int32_t purpose;  // 101 to 108
  OSType colorclass;
};

// What a pop-up holds: `filtercount` filters follow the header (callers
// give room for them).
struct proflistrec {
  int32_t flags;
  int32_t selectmode;
  int32_t currentrtpc;
  int32_t filtercount;
  proflistfilterrec filters[1];
};
static_assert(offsetof(proflistrec, filters) == 16 && sizeof(proflistrec) == 24);

enum : int32_t {
  kListNone = 1,
  kListDefault = 2,
  kListNoProfiles = 4,
  kListDatabase = 8,
  kListNoFailingCurrent = 0x10,
  kListEmbedded = 0x20,
};
enum : int32_t { kAppendBold = 1, kAppendStyled = 2, kAppendSpecial = 8, kAppendMissingOnly = 0x10000 };
enum : int32_t { kEntryNone = 1, kEntryNoProfiles = 2, kEntryDefault = 3, kEntryProfile = 4, kEntryEmbedded = 5 };

void proflist_clear(int32_t list);
int32_t proflist_append(int32_t list, proflistauxrec* aux, int32_t appendflags);
int32_t proflist_appendnone(int32_t list, int32_t appendflags);
int32_t proflist_appenddefault(int32_t list, int32_t appendflags);
int32_t proflist_appendembedded(int32_t list, int32_t appendflags);
int32_t proflist_appendnoprofiles(int32_t list, int32_t appendflags);
int32_t proflist_getaux(int32_t list, int32_t index, proflistauxrec* out);
int32_t proflist_find(int32_t list, const proflistauxrec* key);
int32_t proflist_buildlist(int32_t list, const proflistrec* rec, int32_t appendflags);
// One entry per named profile of a usage index (0x10000: missing ones only).
int32_t proflist_appendinuse(int32_t list, Handle usage, int32_t appendflags);
int32_t proflist_enable(int32_t control, bool on);
bool proflist_getenable(int32_t control);
int32_t proflist_select(int32_t list, int32_t index);
int32_t proflist_getselect(int32_t list);
int32_t loadprefsprofilelist(int32_t list, Handle prefs, int32_t purpose, OSType colorClass);

void flicker_free_settext(int32_t control, ConstStr255Param text);
void set_pos(Point* pos);
void get_pos(Point* pos);
void setpalettepospref(const Point* pos);
int32_t getpalettepospref(Point* pos);

// Shared by every call: copy the answer before asking again.
uint8_t* fourchars2string(uint32_t code);
bool allowsprofileassignment(uint32_t colorClass);
