// The style-manager interface of the Word imports and the stub that serves
// it when the outside style manager ('NMTS') is missing or refuses: the
// imported style sheets kept in two lists, their names resolved against the
// document's (conflicts settled by a dialog, the import's option or, from a
// script, by numbering) and the reader's style ids mapped to document
// numbers.
//
// "Number" is a document style number, 1-based (1 Normal). A direct id has
// bit 15 set and is below -5 as a signed 16-bit value; it stands for
// (id & 0x7FFF) - 5: a document number when positive, -1 (0x8004) the style
// itself, -2 (0x8003) the caller's style with id 0, 0 (0x8005) none.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Text.h"

inline constexpr uint32_t PLUGINID_STYLEMANAGER = 0x4E4D5453;  // 'NMTS'

// The ten operations, in the table's slot order (the outside component's
// table has the same order).
using SM_registerad_fn = Boolean (*)(OSType caller, Boolean interactive, uint8_t type, Boolean returnids);
using SM_InitStyleManager_fn = int32_t (*)(OSType caller);
using SM_AddStyle_fn = int32_t (*)(int16_t* id, Handle style, Boolean para);
using SM_StyleManager_fn = int32_t (*)();
using SM_MapStyle_fn = int32_t (*)(int16_t paraid, int16_t charid, int16_t* number, Boolean para);
using SM_GetStyleById_fn = int32_t (*)(int16_t id, void* record, Boolean para);
using SM_GetStyleByName_fn = int32_t (*)(const uint8_t* name, void* record, int16_t* id, Boolean para);
using SM_GetAllStyles_fn = int32_t (*)(Handle parastyles, Handle charstyles);
using SM_AddStylesPreference_fn = int32_t (*)(OSType caller, Boolean add);
using SM_DeinitStyleManager_fn = int32_t (*)(OSType caller);

enum : int {
  SM_registerad = 0,
  SM_InitStyleManager,
  SM_AddStyle,
  SM_StyleManager,
  SM_MapStyle,
  SM_GetStyleById,
  SM_GetStyleByName,
  SM_GetAllStyles,
  SM_AddStylesPreference,
  SM_DeinitStyleManager,
  SM_slotcount
};

// A handle of ten function addresses.
extern Handle SM_funchndl;
// The first of the stub's two private callback codes (conflict, rename).
extern int32_t SM_stubcbcodeid;

// The slot's function, typed.
template <class Fn>
Fn SM_slot(int slot) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (**)()>(*SM_funchndl)[slot]);
}

// Shared with the rest of the Word filter.
extern int16_t langid;
extern uint8_t worddupflags;  // 0x10 ask, 0x20 rename, 0x40 imported, 0x80 document's
extern Boolean gIsAppleScripting;

#pragma pack(push, 2)
struct styleidentry {
  int16_t listindex;
  int16_t number;  // -1 until known
  int16_t id;      // the caller's
  int16_t verify;  // 0: left as the document has it
};
#pragma pack(pop)
static_assert(sizeof(styleidentry) == 8);

// The stub's state.
extern Handle CharStyles, ParaStyles;  // records back to back, in the order added
extern Handle charidtofolian, paraidtofolian;  // styleidentry, one per stored style
extern uint8_t SM_CurrentMode;  // 0 interactive, 2 otherwise
extern Boolean SM_addstyles;
extern Boolean SM_CanRemapStyles;
extern uint8_t* curadname;  // length-prefixed, at most 127 characters
extern uint8_t* renameerrorstr;  // 256 bytes registered with the host's error group
extern int16_t renameerror;

Boolean SM_STUB_registerad(OSType caller, Boolean interactive, uint8_t type, Boolean returnids);
int32_t SM_STUB_InitStyleManager(OSType caller);
int32_t SM_STUB_AddStyle(int16_t* id, Handle style, Boolean para);
int32_t SM_STUB_StyleManager();
int32_t SM_STUB_MapStyle(int16_t paraid, int16_t charid, int16_t* number, Boolean para);
int32_t SM_STUB_GetStyleById(int16_t id, void* record, Boolean para);
int32_t SM_STUB_GetStyleByName(const uint8_t* name, void* record, int16_t* id, Boolean para);
int32_t SM_STUB_GetAllStyles(Handle parastyles, Handle charstyles);
int32_t SM_STUB_AddStylesPreference(OSType caller, Boolean add);
int32_t SM_STUB_DeinitStyleManager(OSType caller);
// The language callback (6): the rename message registered anew.
int32_t stub_setlangauge(void* record);

// Fills a new table with the stub's functions in slot order; 0 or memFullErr.
OSErr SM_STUB_filltable(Handle* table);

// Conflict resolution.
Boolean comparestyles(const void* document, const void* imported, Boolean para, int16_t number);
Boolean txtdiff(const txtattrib* a, const txtattrib* b);
Boolean pardiff(const paraattrib* a, const paraattrib* b);
Boolean tabdiff(const tabspec* a, const tabspec* b);
int32_t wantdupstyle(const void* document, void* imported, Boolean para, int16_t number);
int32_t renamedupstyle(void* imported, Boolean para);
int32_t verifynewstylesids();
int32_t conflictwap(void* record);  // an fdwapparamrec
int32_t renamewap(void* record);

struct conflictrequest {
  const void* document;
  void* imported;
  ADWord list1, list2;  // description lists; 0 until made
  uint8_t kind;         // 1 paragraph
  uint8_t repeat;       // out
  int16_t number;       // the document style's, 1-based; 0 for a character style from the loop
  int16_t choice;       // out: 1 named, 2 rename, 3 imported, 4 document's
};

struct renamerequest {
  uint8_t name[64];  // length-prefixed, at most 63 characters
  ADWord list1;      // not shown
  ADWord list2;
  uint8_t kind;
};

// Descriptions of the two styles of a conflict, line for line.
void makestyledescription(const void* document, const void* imported, ADWord list1, ADWord list2, Boolean para,
                          int16_t number);
void stickinlists(uint8_t* text1, uint8_t* text2, ADWord list1, ADWord list2, Boolean differ);
extern const uint16_t facevalue[12];
