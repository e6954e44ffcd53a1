// The placeholder-text plug-in's process-wide state and the entry points its
// parts share: the preferences record 'PREF' 24000 of its preferences file,
// the menu items, the registered messages and the fill command.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Menus.h"
#include "glue/ADRecords.h"

// The 260-byte preferences record, big-endian: chosen row (1-based, 0
// none), style (1 running paragraphs, 2 one clause per line), set name.
constexpr Size kJabberPrefsSize = 260;
struct jabberprefs {
  int16_t row = 0;
  int16_t style = 1;
  Str255 name = {0};
};
jabberprefs ReadJabberPrefs(Handle h);  // defaults for what the block lacks
void WriteJabberPrefs(Handle h, const jabberprefs& p);

extern Handle prefshndl;  // null when no preferences file could be opened
extern int16_t gPrefsFileID;  // -1 when none is open
extern int16_t gPrefsPermission;  // 2 writable, 1 read-only
// myadresfnum is the glue's (glue/ADSetup.h).
extern int32_t jabberadbasecbcode;
extern ADWord editdefchain;
extern int16_t gLanguage;
extern MenuRef gEditMenu, mUtilMenu;
extern uint16_t editmitem, utilmitem;
extern int16_t dupnameerrid, earlierverserrid, laterverserrid, badfmterrid, gSetNameErrID;

// An item of one of the plug-in's string lists, read from its own
// resource file.
void GetTextfillString(int16_t list, int16_t index, unsigned char* out);

// The fill command.
void jabber();

// Dialog procedures on base + 0 (the preferences tab), + 1 (the word-set
// list) and + 2 (the word-set editor).
int32_t jabberprefswap(void* record);
int32_t jabbereditwap1(void* record);
int32_t jabbereditwap2(void* record);
