// Imported style sheets whose name the document already has: the
// comparison, the question to the user, the descriptions and the renaming.
// kind 1 is a paragraph style (parastylerec), 0 a character style
// (txtstylerec).
#pragma once

#include <cstdint>

uint8_t samestyles(const void* a, const void* b, int16_t kind);
uint8_t wantdupstyle(const void* imported, const void* existing, int16_t kind);
void renamedupstyle(unsigned char* name, int16_t kind);  // length-prefixed, room for 255
void makestyledescription(const void* style, unsigned char* out, int16_t kind);
int16_t catstylestr1(char* buffer, int16_t at, int16_t item, uint8_t separator);
int16_t catstylestr2(char* buffer, int16_t at, int32_t value, int16_t unit, uint8_t separator);
