// Small helpers every job of the bridge uses to talk to the interpreter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "pdfbridge/pdfbridge.h"

namespace pdfbridge {

inline int Send(const char* text) {
  return postscript_dll_input(text, static_cast<int>(std::strlen(text)));
}
inline int Send(const std::string& text) {
  return postscript_dll_input(text.data(), static_cast<int>(text.size()));
}

// "%.8g" of the Fixed value, whatever the process's locale.
std::string FixedText(int32_t value);

// The inside of a PostScript string literal: "(", ")" and backslash get a
// backslash; control characters go as octal escapes, since a raw CR in a
// string literal would be read as a line feed.
std::string PostScriptString(const char* text);

// The folder a file lies in, as the kit's grants name it.
std::string FolderOf(const char* path);

// A number at the start of `text` in the C locale's form, whatever the
// process's locale; null when there is none, else the end of the number.
const char* ParseNumber(const char* text, double* value);

// Sends an OutputDefinition (kind 0 PageSize, 1 HWResolution).
int SendDefinition(int kind, int32_t a, int32_t b);

}  // namespace pdfbridge
