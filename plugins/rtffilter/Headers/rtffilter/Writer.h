// The RTF writer's pieces (the export steps are declared in Reader.h, beside
// the shell's other callbacks). Tests reach the builder and the comparisons
// through this header.
#pragma once

#include <cstdint>
#include <string>

#include "glue/Records/Text.h"

// The file's write, or the host's export buffer when the step's writeflags
// have bit 30.
int32_t WriteData(int16_t ref, int32_t* count, const void* bytes);

// The line builder; SymC appends keyword record `code` as prepared (backslash
// and word, no delimiter), SymCat a length-prefixed string.
void SymReset();
void SymChar(char c);
void SymC(int16_t code);
void SymArg(int32_t n);
void SymCat(const unsigned char* s);
int32_t SymOut();
std::string SymText();

int32_t initparaattrib(const paraattrib* p);
int32_t inittextattrib(const txtattrib* t);
// Text of a font of `script`: other scripts than Roman as \uN escapes.
int32_t dochars(const uint8_t* bytes, int32_t length, int16_t script = 0);
bool txtdiff(const txtattrib* a, const txtattrib* b);
bool pardiff(const paraattrib* a, const paraattrib* b);
