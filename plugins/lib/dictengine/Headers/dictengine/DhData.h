// The hyphenation engine's data: settings, the configuration file, the table
// file with its directory, and the language frames that keep each loaded
// language's code, table and exception data in memory.
#pragma once

#include <cstdint>

namespace dict {

// Settings (defaults until the configuration sets them).
extern int vs;
extern int ns;
extern int minwl;
extern int32_t codspac;
extern int32_t tabspac;
extern int32_t excspac;
// mexsw, exdspac, exfile, standexf and dhpath are declared with their users.

inline constexpr int radl = 720;
inline constexpr int kCfgArea = 1500;
extern char dhdflt[11];   // "dhdflt.cfg"
extern char dhta[7];      // "dhta??"
extern const char cattxt[7];  // "cattxt": catalogue and text file endings

// Table numbers: 0-30 are the letter tables (table L - 1 for letter code L).
inline constexpr int kTables = 90;
inline constexpr int suffe = 31, pref = 34, vowtb = 35, contb = 36, contbx = 37, sufnh = 38,
                     dhdrb1 = 39, dhmax1 = 40, dhdrb2 = 41, dhmax2 = 42, uktb = 43, vemi = 44,
                     tbv1 = 45, trvo = 46, trvo1 = 47, vovo = 48, doko = 49, misk = 50, misk0 = 51,
                     misk1 = 52, misk2 = 53, inf = 54, infm = 55;

// Table directory of the current language.
inline constexpr int tixz = 33, tixs = 32;
extern unsigned char* tad[kTables];
// tiz (the index row of each table) is the 90-byte tiz of DhCode.h.
extern unsigned char tix[tixz][tixs];
extern unsigned char* tballa;  // the table file's bytes
extern int32_t tbalen;         // how many

// Language frames.
inline constexpr int kEntries = 50;
extern int32_t prgno[kEntries * 5];  // program, language, exception files, arrad start, dmfix start
extern char* arrad[kEntries * 5];
extern int32_t arlen[kEntries * 5];  // size of each piece in arrad
extern int32_t dmfix[kEntries * 5];
extern int ftsw;                     // 0 until DMFRAM's first call
extern int fer2sw;                   // 1 once the overlay message was written
extern char* dhdfad;                 // configuration text area
extern int32_t dhdfln;               // bytes kept in it
extern int dhdfsw;                   // 1 once the configuration file was read

int DHDFLT(const char* section);
int DHRTAF();
void RESETIT();
int DMFRAM(int program, int language);
// Program 2, the spelling engine's frame, which that engine provides (-1
// without it).
int DMFRAMSPELL(int language);
int RCOFRTAF();

}  // namespace dict
