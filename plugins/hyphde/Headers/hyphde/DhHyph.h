// The German hyphenation engine: word preparation, table lookup, exception
// matching, the analyses of both language families and the break grading.
// Plain functions over process-wide variables, on top of the dictionary
// engines' base layer; one word at a time, no allocation per word.
#pragma once

#include <cstdint>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"

namespace dict {

// Special classes of the code table that the hyphenation reads.
inline constexpr unsigned char xfbhy = 0x25;  // no break before it
inline constexpr unsigned char xplus = 0x26;  // exception: doubled-letter break
inline constexpr unsigned char xnumm = 0x27;  // exception: second special kind
inline constexpr unsigned char xkomm = 0x29;  // exception: any consonant
inline constexpr unsigned char xklzu = 0x2B;  // closing bracket
inline constexpr unsigned char xdisc = 0x2C;  // discretionary hyphen
inline constexpr unsigned char xone = 0x31, xfive = 0x35;

// Segment (letters 1..eow; the top three bits of a letter are its break flags).
inline constexpr int kSegment = 180;
inline constexpr int kMaxLetters = 177;
extern unsigned char hb[kSegment];
extern int wbl, hbp, adz, ltc, stsw;
extern int afc, eol;                 // alc, wrdx and drz are the base layer's
extern int32_t radr[radl];           // (text index, grade word) pairs from index 1
extern int cap, cap0;
extern int had, hpw, hqu, ic;
extern int hvow, lete, letc, letq, lets, letsz;
extern int qq, qh, qc, qe, cv, cc;
extern int garb;

// Analysis state (b1, eow, ltr, vovs, tpa are the base layer's).
extern int e1, vorru, tabl, stk, tpl, tp1, tp2, inst, ch;
extern int llist[25];
extern int sb1, voss, nozw, tpv, vemx, lpuc, fpuc, vsk, zw1, zw2;
extern int sws1, sws2, zwb1, zwb2, w2, w4, w5, w6;
extern int hend, hendx;

namespace hy {
extern const unsigned char* tbptr;  // the table being searched
extern int tp;                      // where the search starts in it
}  // namespace hy

// Grade words: character bits 0-7, grade 8-11, kind 12-14, exception bit 15.
inline constexpr int32_t kExceptionBit = 0x8000;

// 0 done, a negative load result, -3 for a language without a driver.
int DHYPH(const unsigned char* word, int language);
int DHCONTR(const unsigned char* word);
int DHINT(const unsigned char* word, bool first);
void DHSPARM();
void DHQSTH(int p, int g);
void DHHYPST(int p);
void DHHYPLO(int p);
void DHQCHH(int p);
void DHQUAL(int mode, int p);

int DHTLUP(int table);
int DHTABI(int table);
void DHGTE(int table, int row);
void DHNXLT(int table);
int DHBSTA(int group);
int DHBUST();
void DHGETL(int p);
int DHTVOW(int p);
int DHRLC();
int DHTBIT(int p, int n);
int DHCVOW();
int DHCCON();

int SETHYP(int p, int flags, int grade);

int DHGELOG();
int DHGEVOS();
int DHGEVOP();
int DHGEVOL();
int DHGECOL();
void DHVEMI();
void DHFUG();
int DHFUGH(int from);
void DHENDR();

int DHLOG();
int DHVOS();
int DHSPC();
int DHVOL();
int DHCOL();
int HYPPST();

// Helpers of the rules: letter code without flags, vowel test, grade word.
inline int Code(int p) { return p >= 0 && p < kSegment ? hb[p] & 0x1F : 0; }
inline bool Vowel(int p) { return Code(p) <= hvow; }
inline bool Consonant(int p) { return !Vowel(p); }
inline int Raw(int p) { return p >= 0 && p < kSegment ? static_cast<signed char>(hb[p]) : 0; }
int32_t& Grade(int p);  // letters 1..eow; a scratch word elsewhere

namespace hytest {
// Puts the engine's own variables back to their values at load.
void Reset();
}  // namespace hytest

}  // namespace dict
