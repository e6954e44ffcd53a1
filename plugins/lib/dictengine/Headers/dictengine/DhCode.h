// The dictionary engines' base layer, second half: the code table of a
// language (character classes and letter-case pairs), the character step of
// the text scanner, letter case, and the search of the exception files.
#pragma once

#include <cstdint>

namespace dict {

// Class constants: class values, compared with entries of acod, never with
// text characters.
inline constexpr unsigned char xblnk = 32;  // blank
inline constexpr unsigned char xapos = 34;  // apostrophe
inline constexpr unsigned char xstrn = 35;  // wildcard
inline constexpr unsigned char xhyph = 36;  // hyphen
inline constexpr unsigned char xpnkt = 40;  // full stop
inline constexpr unsigned char ydad = 46;
inline constexpr unsigned char ywcm = 47;
inline constexpr unsigned char ydop = 58;
inline constexpr unsigned char ytab = 59;
inline constexpr unsigned char yexm = 60;
inline constexpr unsigned char yqum = 61;
inline constexpr unsigned char kLineBreakClass = 45;  // ends an exception entry

inline constexpr int dhucb = 250;  // case table, NUL included
inline constexpr int dhfcb = 105;  // four strings of 24 characters at 25-byte spacing
inline constexpr int NFIL = 11;    // exception file slots

// Tables of the current language. acod has 257 entries (256 holds 255 as an
// end mark); DMFRAM points these into the language's code frame.
extern unsigned char* acod;
extern unsigned char* ctab;   // "=" for the 7-bit rule, then (lower, upper) pairs
extern unsigned char* ftab;
extern char dhco[7];          // "dhco??"; the spelling frame makes the second letter "t"
extern int hynr;              // current engine language

// Text scanner state used by DHACOD.
extern int alc;
extern int wrdx;
extern int w1;   // the byte just read; also 1 on the first DHEXF call of a search
extern int ac;

// Exception search.
extern int filstt[NFIL + 1];        // open text file per exception file; -9 ends, -1 skipped
extern unsigned char* catadr[NFIL]; // catalogue entries of each file
extern unsigned char* catend[NFIL]; // end of the catalogue bytes that were read
extern unsigned char* filadr;       // block buffer
extern int32_t filadl;              // its size
extern char exfile[180];            // mode character, then the listed file names
extern char standexf[16];
extern char mexsw;
extern int32_t exdspac;
extern char drz[180];               // the word searched for; a cut ending may follow its NUL
extern int tpa;                     // its length (spelling engine)
extern int eow;
extern int b1;
extern int ltr;
extern int minkl;
extern int prbs;                    // proposal mode of the spelling engine
extern int vovs;                    // length of the entry in exword
extern int32_t offx;                // file offset of the current entry
extern int32_t rexad;               // file offset of the entry that matched
extern int w3;                      // position in the block
extern char tiz[90];                // the alternative form REFPROP found, ended by "/"
extern int exfx;                    // the exception file being searched
extern int refdrp;                  // 1: REFPROP dropped the alternative (length differs)

int DHRCOF();
int DHACOD(const unsigned char* text, int step);
int CTSC();

// kind 0 classify, 1 lower case, 2 upper case, 3 swap. Bits: 1 lower seen,
// 2 upper seen, 4 a character that is no letter.
int DTCAPS(char* word, int kind);
int DTCAPIT(char* word);
int DHCUPP(char* word);

// 0 not found, 2 found, 3 found and the word ends in ".", 7/9 a refused
// prefix matched (7 when its alternative followed a full-stop marker).
int DHEXS();
// Searches the exception file DHEXS is at. The spelling form lives here; the
// hyphenation engine brings its own, which the linker takes in its place.
int DHEXSEEK();
int DHEXF();
int GNWER(const unsigned char* block);
// Marker handling of an exception entry: 0 plain entry (or the alternative
// was dropped), 1 marker, 2 alternative found, 3 alternative after ".".
// In proposal mode REFPROP rates the entry and its alternative through
// DTMATCH, which the spelling engine provides (-1 elsewhere: nothing rated).
int REFPROP(const char* word, int wordLength, char* entry, int* entryLength);
// True while the spelling engine checks a word at a sentence start: the
// alternative after "." is then rated with its first letter upper case
// (false elsewhere).
bool WordAtSentenceStart();
int DTMATCH(const char* word, const char* candidate);

}  // namespace dict
