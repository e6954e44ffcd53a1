// The spelling engine: its definitions, the dictionary of a language with
// its replacement table and prefix list, and the lookup of one word form.
// Plain functions over process-wide variables, beside the base layer's.
#pragma once

#include <cstdint>

namespace dict {

// Definitions (defaults until "dtdflt.cfg" sets them). prbs, minwl, mexsw,
// excspac, exdspac, dhpath, exfile and minkl are the base layer's.
extern int usuk;
extern int usef;
extern int csch;
extern int ftmp;
extern int32_t charm;
extern int32_t multspac;
extern int swisw;
inline constexpr int kDefArea = 1200;

// Dictionary header and the index part of the current language.
inline constexpr int headl = 50;
inline constexpr int nall = 31;
extern int mkn, msatz, rma, rea, rpa, rsa, rba;

// The word being looked up (text code in drz, dictionary code in drl), the
// decoded entry, the form compared and the side results of a lookup.
inline constexpr int kWordSize = 180;
extern unsigned char drl[kWordSize];
extern unsigned char ket[512];
extern unsigned char hb[512];
extern int erri;  // furthest position reached in the word
extern int cel;   // position of a hyphen or slash where a form ended
extern int rfs;   // 1: the word equals a refused form

// Reads the definitions file once and applies the lines of section ("DT00"
// or "DTnn"); 0, or -1 when the file is missing.
int DTDFLT(const char* section, int n);
// Opens "dt??.bin" of hynr and reads the header and the index part; a null
// buffer rewinds the file. 0 or -1.
int DTBINH(unsigned char* buffer);
// Null word: nothing. Table not loaded: loads it (1). drz: maps into drl
// text-to-dictionary. Any other buffer: maps in place dictionary-to-text.
int DTCREP(char* word);
// Leading characters proposals share with the word (99: no proposal search).
int DTVPRBS(const unsigned char* word);
int DTBREAD(int shared);
int DTBGWST();
int DTBEWRD(int shared);
// 1 found, 3 found with a full stop, 4 found up to a hyphen or slash, 8 a
// refused form, 0 not found.
int DTBINW();
// Closes the dictionary and forgets every table (tests and clean-up).
void DTFORGET();

// Load frame switches: binhsw 9 makes the next check load its language's
// files afresh; smerr once the no-free-number message was written; etmp 1
// deletes the short-term word files at clean-up.
extern int binhsw;
extern int smerr;
extern int etmp;
// 1 when the word is in the current language's short-term word file.
int DTFILSS(const char* word, int type, int mode);
// Closes every loaded language's files (deleting the short-term word files
// when etmp is set) and forgets the entries; the next check starts afresh.
void DTCLEANUP();
// Closes every loaded language's files and forgets the entries (the
// definitions stay); the next check loads its language afresh.
void DTCLOSEFILES();

}  // namespace dict

namespace dict {

// The text scan and word check.
extern int32_t afc;           // first position of the window to check
extern int32_t errm;          // errors of the last text, every kind counted
extern int32_t errt;          // running total
extern unsigned char* charr;  // record table: count, then 4-byte records
extern int32_t cap;           // offset of the next record
extern const unsigned char errtp[8];
extern char drza[90];         // the previous word; a blank while there is none

// Big-endian numbers of the record table: direction 1 reads, 0 writes.
int DTSTIC(int direction, int32_t* value, unsigned char* bytes);
int DTSTIC4(int direction, int32_t* value, unsigned char* bytes);
void DTDEFLT(int n);
int DTRESET();
// Makes the next DTECT set up its language afresh.
void DTNEWLANG();
// The caller's text holds the bytes [0, alx): a window ending before a
// letter or full stop widens by one byte only within them (-1: unknown, the
// window stays).
extern int32_t alx;
// Checks the window text[afc .. alc) in engine language `language`; 0, or
// negative when the language could not be loaded.
int DTECT(int language, const unsigned char* text);
int DTINT(const unsigned char* text);
int DTCHECK(const unsigned char* text);
int WCHECK(int firstLetter);
// The next region the skip list excludes from wrdx on; -1 (and -1, -1)
// when there is none.
int DTWEB(const unsigned char* text, int32_t* start, int32_t* end);
// Makes the next scan read the skip list afresh.
void DTWEBRESET();
// Cuts a known ending off drz, keeping it behind the NUL: 1, else 0.
int DTCUT();
// The word together with the one before it: above 0 when the pair is known.
int TWOWRDS(const unsigned char* text);

}  // namespace dict

namespace dict {

// Proposals: 20 slots of a rank byte (score / 10; 101 an alternative form,
// 102 a matching prefix entry) and up to 48 characters with their NUL.
inline constexpr int kSlots = 20, kSlotSize = 50;
extern unsigned char prbuf[kSlots][kSlotSize];
extern int32_t prind[kSlots];  // full scores, 0 when empty
extern int prlen[kSlots];      // text lengths, 99 when empty

int DTMATCH(const char* word, const char* candidate);
int MATCH(const char* word, const char* candidate);
int DTPROP(int32_t score, const char* text);
int PROPOS(int refusal, int noProposal);
int PROPRNT();
void DTCLEARPROPS();
// Rates the dictionary forms near drl as proposals (proposal mode).
void DTPROPOSE();

namespace test {
// Dictionary blocks read since the last reset (the tests set it to 0).
extern int32_t dictionaryBlocks;
}  // namespace test

}  // namespace dict
