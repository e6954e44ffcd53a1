// Small helpers the link's parts share: window places against the screens,
// the spinning cursor, length-prefixed strings (every result capped at 255
// characters) and placeholders in message texts.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "fontlink/Preferences.h"

namespace fontlink {
// No spinning while above 0.
extern int16_t gNoSpin;
}  // namespace fontlink

Boolean ValidateWindowLoc(fontlink::WindowLoc* loc);
Boolean IsRectTotallyOnScreen(const Rect* rect, Boolean local);

void InitCursors();
void FastCursor();

void PStringCpy(unsigned char* dst, const unsigned char* src);
void PStringCat(unsigned char* dst, const unsigned char* src);
void PStringInsert(unsigned char* dst, const unsigned char* src);
// Every caret followed by `c` in `str` becomes `text`.
void StuffText(const unsigned char* text, unsigned char* str, char c);
void StuffLong(int32_t number, unsigned char* str, char c);

void FillSpace(void* address, int32_t length, uint8_t value);
void ClearSpace(void* address, int32_t length);
void MyClearSpace(void* address, int32_t length);
int32_t MyMAX(int32_t a, int32_t b);
OSErr FSpGetDirID(FSSpec* spec);
