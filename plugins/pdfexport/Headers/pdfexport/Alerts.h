// Messages: a text of a string list of the plug-in's resource file with up
// to four parameters put in place of its caret marks, shown in an alert of
// the same file through aderror 624.
#pragma once

#include <cstdint>

// The text of `item` in `list`, param (when given) in place of its last "^",
// as the first alert parameter; the alert's answer.
int32_t PDFAlert(int16_t list, int16_t item, int16_t kind, int16_t alert, const unsigned char* param);
// Each given pn in place of "^n".
int32_t PDFParamAlert(int16_t list, int16_t item, int16_t kind, int16_t alert, const unsigned char* p0,
                      const unsigned char* p1, const unsigned char* p2, const unsigned char* p3);
// In place, on length-prefixed texts; a result over 255 characters changes
// nothing.
void SubstituteStrParam(unsigned char* text, const unsigned char* param);
void SubstituteStrParamID(unsigned char* text, const unsigned char* param, int16_t n);
