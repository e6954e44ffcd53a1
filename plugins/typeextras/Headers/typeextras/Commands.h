// The menus and the commands behind them: fractions and prices, the line
// check, the word-space kerning keys and manual kerning removal.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "carbonlite/Menus.h"
#include "typeextras/Underline.h"

// Command ids the host gives the items.
extern uint16_t gUnderLineStyleMenuItem, gCustomULineMenuItem, gFirstULineMenuItem, gMakeFractMenuItem,
    gMakePriceMenuItem, gRmvULineMenuItem, gRemoveKernsMenuItem, gLineCheckMenuItem, gOptionsLineCheckMenuItem,
    gFirstLineCheckMenuItem, gNextLineCheckMenuItem, gULineStyleMenuItem, gConvertULinesMenuItem;
extern MenuRef gULinesetMenuHndl, gLineCheckMenuHndl;
extern int16_t svddoc;  // the document the style submenu was built for; -1 none

// What the attribute dialog edits: the mode (0 a new custom underline, 1 the
// selection's runs, 2 editing a set, 3 a new or duplicated set), the set and
// the sets. (60 bytes on the 32-bit host; the handle makes it 64 here.)
struct ulinedialogstate {
  uint8_t mode;
  uint8_t pad[3];
  ulstylerec set;
  Handle sets;
};

// What the conflict dialog shows and answers: 1 skip the incoming style, 2
// add it under its new name, 3 keep the existing set, 4 replace its values
// and name by the incoming ones.
struct ulineconflictrec {
  ulstylerec incoming;
  ulstylerec existing;
  Handle sets;
  int16_t flag;  // shows the keep-existing button
  int16_t answer;
};

// The dialog procedures: the styles (sets handle), the attributes (a
// ulinedialogstate) and the conflict (a ulineconflictrec).
int32_t UnderlineStyleWap(void* record);
int32_t ulineattribswap(void* record);
int32_t ulineappendwap(void* record);
// The rule's description as a zero-terminated text; null without memory.
Handle GetUnderlineDescriptionData(const ulinedialogstate* state);
void SetColorData(int16_t colour, Handle h);
void SetUnderlineInfoData(Fixed value, Handle h, int16_t labelItem, int16_t unit);

// Style files ('VLoZ', creator 'FLN3'): 0 or 2 success (also when a file
// dialog is cancelled), 3 without sets, a file or memory error, or one of
// the registered message codes.
int16_t ulstyle_exportsets(Handle sets);
int16_t ulstyle_importsets(Handle sets);
// Older stripe styles (114-byte records) merged into the sets; the map gets
// the id standing for each old index (-1 none). The last lookup's status.
int16_t convertoldstripestyles(Handle sets, Handle records, int32_t oldCount, Handle map);
// Older markers of every story rewritten as current ones, old indexes
// through the map; 0, or memFullErr when a change did not take.
int16_t convertoldhtext(Handle map);
// Whether a story of the current document holds an older start marker.
Boolean HasOldULine();
void HandleConvertOldULineMenuItem();
// Moves each bound after the offset by the delta (a bound inside deleted
// characters to the offset).
void MoveSelection(int32_t* start, int32_t* end, int32_t offset, int32_t delta);

int32_t addmenuitems_callback(void* record);
int32_t updatemenuitems_callback(void* record);
int32_t handlecommand_callback(void* record);
void CheckUlineMenu(Boolean single, int32_t id);
void updateulinemenus(Handle sets);
void AddUserULineStyleMenuItems(Handle sets);
Boolean isulinemenuitem(uint16_t command, int32_t* index);

// Fractions and prices. The record 'FPED' (48 bytes, big-endian).
struct fractprefsrec {
  uint8_t deleteRadix;   // prices: delete the radix character
  uint8_t centsBit4;     // prices: also add style bit 4
  uint8_t replaceSlash;  // fractions: the typed slash becomes the fraction slash
  uint8_t unused;
  Fixed numWidth, numSize, denWidth, denSize, numOffset, denOffset;
  Fixed numKern, slashKern, slashOffset, slashSize, slashWidth;
};
static_assert(sizeof(fractprefsrec) == 48);
void ReadFractPrefs(const uint8_t* p, fractprefsrec* r);
void WriteFractPrefs(const fractprefsrec& r, uint8_t* p);
void DefaultFractPrefs(fractprefsrec* r);
fractprefsrec CurrentFractPrefs();  // the defaults when the record is missing

int32_t SearchSlashRadix(Boolean* slashFound, Boolean* radixFound, int32_t* slashPos, int32_t* radixPos);
void ValidFractCent(Boolean* slashFound, Boolean* radixFound, int32_t* slashPos, int32_t* radixPos);
Boolean GetNumDen(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd);
Boolean GetNumDenNoSelection(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd);
void GetNumDenInSelection(int32_t slash, int32_t* numStart, int32_t* numEnd, int32_t* denStart, int32_t* denEnd);
Boolean GetPriceCent(int32_t radix, int32_t* centStart, int32_t* centEnd, int32_t* selStart, int32_t* selEnd);
Boolean GetPriceCentNoSelection(int32_t radix, int16_t u, int32_t* centStart, int32_t* centEnd);
Boolean GetPriceCentInSelection(int32_t radix, int16_t u, int32_t* centStart, int32_t* centEnd);
int16_t SlashRadixInULine(Handle text, int32_t offset, int32_t textLength);
int32_t GetCurScript(int32_t box, int32_t offset, int16_t* script);
void makefraction();
void makeprice();
int32_t editfracwap(void* record);

// The line check.
void checkbadlines(int16_t first, int32_t* counts);
int32_t mylocatenext(int32_t box);
int32_t scanpage(int32_t box, int32_t after);
int32_t badlinewap(void* record);
extern int16_t lbad[6];

// The kerning keys and manual kerning removal.
int32_t idle_callback(void* record);
uint8_t mykeyequiv(const void* event);
Boolean dotrackkey(Boolean widen, Boolean option);
void HandleRemManualKernMenuItem();
