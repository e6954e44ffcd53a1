// The placeholder-text generator: a word set (eight class records of
// length-prefixed words, each record rounded up to an even offset), random
// word drawing and the sentence grammar. Generated text is NUL-terminated in
// blocks of NewPtr that the caller disposes (null for no text).
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

extern Handle wordsresh;          // the set in use, locked; null when none
extern Size curwords[8];          // offsets of the class records in it
extern uint16_t lastword[8];      // 1-based index last drawn per class
extern int16_t nclauses;          // non-empty clauses of the paragraph so far

// The offset of class record n (1 to 8), walked from the block's start; the
// block's size where the data ends first.
Size findpartofspeech(const uint8_t* block, Size size, int16_t n);

// 1 when the set named by the preferences is a 'POSP' of the current
// resource file (then locked, with curwords filled and lastword cleared).
int16_t initjabbering();
void endjabbering();
// Uses an unlocked block the caller keeps (tests and the set editor).
void usewordset(Handle block, int16_t style);

char* getaword(int16_t wordClass, uint16_t chance);
char* paragraph();
char* sentence();
char* subsidiaryclause();
char* clause();
char* nounphrase();
char* nounword(bool singular, bool plural);
char* pluralnoun();
char* adjectivephrase();
char* verbphrase(bool* transitive);
char* adverbphrase();
char* strcatspace(char* a, char* b);  // takes both blocks
char* mystrcat(char* a, const char* sep, char* b);  // takes a and b
uint8_t convUpper(uint8_t c);
uint8_t convLower(uint8_t c);
bool consonant(uint8_t c);
bool isSpace(uint8_t c);
// The plural of a noun as pluralnoun forms it (a new block).
char* PluralOf(const char* noun);
