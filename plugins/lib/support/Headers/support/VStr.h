// Length-byte strings kept in handles, and helpers on length-byte and
// zero-terminated strings. Results of the VStr calls are the handle-memory
// codes of support/VMem.h; text beyond 255 characters is cut to 255.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "support/VMem.h"

// A handle variable whose block holds a length-byte string.
using VStr = Handle;

// *s = a new 32-byte block holding the empty string.
int16_t VStrInit(VStr* s);
int16_t VStrDispose(VStr* s);
// Sizes the block to n + 1 bytes and sets the length byte to n.
int16_t VStrAlloc(VStr* s, int32_t n);
// A null text counts as the empty one.
int16_t VStrSetFromCStr(VStr* s, const char* text);
// n bytes of text (which need not be terminated), in a block of n + 2 bytes.
int16_t VStrCopyNCharsC(VStr* s, const char* text, int32_t n);
// min(length, max) characters and a zero into buf, which holds max + 1 bytes.
void VStrCopyToCStr(VStr s, char* buf, int32_t max);
// *result = PStrCmp of the two strings; the flag word has no effect.
int16_t VStrCompare(VStr a, VStr b, uint32_t flags, int32_t* result);
int16_t VStrCmp(VStr a, VStr b);

// In place: the characters move one byte down and a zero follows; answers
// the length.
int32_t PStrToCStr(unsigned char* s);
// In place: the characters move one byte up and the count goes into byte 0
// (the terminator is overwritten); answers the count.
int32_t CStrToPStr(unsigned char* s);
// At the first differing byte, the difference of the two bytes as signed
// 8-bit values, cut to 8 bits; else the difference of the lengths. Only
// zero (equal) is meaningful.
int16_t PStrCmp(const unsigned char* a, const unsigned char* b);
int32_t cstrlen(const char* s);
// Copies length + 1 bytes.
void pstrcpy(unsigned char* dst, const unsigned char* src);
// Lowers both strings in place (A-Z and the Mac Roman capitals of the
// lower-case table), then CompareString: -1, 0 or 1.
int16_t liucompstring(unsigned char* a, unsigned char* b);
// liucompstring on copies: the arguments stay unchanged.
int16_t pstrcmpi(const unsigned char* a, const unsigned char* b);
