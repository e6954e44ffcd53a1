// The import state the driver shares with the interpreters of WordPerfect
// 6.x and 3.x codes (valid from the start step to the end step).
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

extern int16_t gfnum;
extern OSType gftype;  // '.WP6', 'WPD3' or 'x5PW'
extern txtattrib text, currtext;
extern paraattrib para, currpara;
extern int16_t currtstyleid, currpstyleid;  // 1-based, 0 none
extern uint8_t getstyles;
extern Handle newtstylehndl, newpstylehndl;  // txtstylerec and parastylerec templates
extern Handle tabs, oldtabs;                 // 8-byte tab entries
extern uint8_t indentflag;  // 0 none, 1 to a tab, 2 hanging, 3 double
extern int16_t applyindentNum;
extern uint8_t passwordprotected;
extern uint8_t* buff;  // kWpBlock bytes
extern Handle convreshndl;
extern Fixed ptperin;
extern int32_t docpos, size;  // size -1: no limit
extern uint8_t* prefix_indices;
extern uint8_t kernchar, impstate, fontcount, hiddentexton, doduplikewise, lasttimerenamed;

inline constexpr int32_t kWpBlock = 2048;
inline constexpr int32_t kWpIndexEntry = 14;

// One converted entry of prefix_indices (entry 0 is the index header).
struct WpIndexEntry {
  uint8_t flags, type;
  uint16_t count, count2;
  uint32_t datasize, dataoffset;
};
uint16_t WpIndexCount();  // entries, 0 without an index
WpIndexEntry WpIndex(uint16_t i);

int32_t initimport(int16_t version, int16_t fileref, OSType filetype);
void deinitimport(OSType filetype);
void initstyles(adreadrec* r);
bool init_index_6x(int16_t fileref);
void processindent();

// The interpreters: the next chunk at the start of tmpstr, its length (0 at
// the end); the prefix readers; the note positioning.
int32_t importwp6x(adreadrec* r, bool withstyles);
int32_t importwp3x(adreadrec* r, bool withstyles);
uint8_t parse_prefix_60(bool withstyles);
uint8_t parse_fonts_3x();
uint8_t parse_prefix_3x(bool withstyles);
bool WpNotePending6x();
bool WpNotePending3x();
void setnotepos();
void setnotepos_3x();
void WpReleaseInterpreters(OSType filetype);  // finfo, fontlist3x, styleids, notes

// The block reader shared by every stretch (the text, a note, a style's
// codes, the 3.x font scan): the next block of the stretch into buff.
int16_t read_file(int32_t* count, int16_t* index, uint8_t* eof, uint8_t* eob);
// A function at *index that the block's `count` bytes do not hold whole;
// `whole` is its full length when that can be read, else 0. One longer than
// any block is passed over unread; else the next block is read from it.
// False when the stretch ends there: a fresh block would not hold it either.
bool WpRefit(int32_t whole, int16_t* index, int32_t count, uint8_t* eof, uint8_t* eob);
// The length of the 6.x function at p with `available` bytes there; 0 when
// it is not a function or its length cannot be told.
int16_t fnctlen6x(const uint8_t* p, int32_t available);

// Exactly n bytes at a file offset; fserr keeps a file error.
bool WpReadAt(int32_t at, void* out, int32_t n);
// A font name's host number: the name, then up to three shorter forms (its
// last word dropped each time), else a font added as missing.
int16_t WpFontFor(const unsigned char* name);
// The current tab list replaced by a new one (a list the import made and no
// record holds is released).
void WpReplaceTabs(const std::vector<tabentry>& list);
// A new colour of the document with these components: its number, 1 when
// none can be added.
int16_t WpNewColour(uint16_t red, uint16_t green, uint16_t blue);

// 6.x prefix state.
struct WpFontInfo {
  int16_t font, flags;
};
WpFontInfo WpFont6x(uint16_t packet, bool* known);  // known: a font descriptor
int16_t WpStyleId6x(uint16_t packet);               // 0-based host number, 0 when none
extern uint16_t init_font_pid;  // 0xFFFF none
extern int16_t init_font_size;  // 1/3600 inch
// Queues a note packet met in the text; false when this import met it
// before (it is read once).
bool WpAddNote6x(uint16_t packet);
void WpRestartText6x();  // the text reader starts a new stretch (a note)

// The 6.x text reader.
uint8_t process_function_6x(int32_t* count, int32_t len);
Fixed get_em_size(const txtattrib& t);  // points; 0 without width information
// Tab lists the 6.x reader made: the record now holds `held`; one about to
// be released by the driver is forgotten; the rest go at the end.
void WpRecordTabs6x(Handle held);
void WpForgetTabs6x(Handle h);
void WpReleaseTabs6x();

// A style's stored codes (size bytes at docpos) into the records given.
void impstyle60(paraattrib* p, txtattrib* t);
void process_style_fun(int32_t position, int32_t len, paraattrib* p, txtattrib* t);

// 3.x: the function length, the font list, the codes of a style held in
// memory and the reader's state that style codes use too.
int16_t fnctlen3x(const uint8_t* p, int32_t available);
void addfontid_3x(const unsigned char* name, int16_t number);
uint8_t getfontid_3x(const unsigned char* name, int16_t* number);
void impstyle3x(paraattrib* p, txtattrib* t, const uint8_t* codes, int32_t length, const tabspec* tabspec);
void process_style_fun_3x(const uint8_t* codes, int32_t position, int32_t len, paraattrib* p, txtattrib* t,
                          const tabspec* tabspec);
void WpReset3x();  // the 3.x reader's attribute state as an import starts
void WpAddNote3x(int32_t position, int32_t size);
void WpRestartText3x();
void WpReleaseFonts3x();
