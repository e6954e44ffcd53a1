// Text-encoding helpers of the Word filter: UTF-16 from Word files to the
// host's single-byte script text and back, and the encoding that fits a
// Windows character set or a host language.
//
// Encodings are the Mac text encoding numbers (0 Roman, 1 Japanese, ...,
// 29 Central European); 52 stands for the default and Macintosh character
// sets and converts as Roman; 255 marks an unknown character set and
// converts nothing.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

// 3 after an em space (U+2003) from a file became a space, 2 after an en
// space (U+2002).
extern uint8_t spacechartype;

// Converts `bytes` bytes of UTF-16 at `text` (little-endian units when
// `fromfile`, which are then turned to native order in place) into
// single-byte text at `out` (capacity bytes); without `out` the result
// replaces the source. Answers the bytes produced; 0 for no text or no
// bytes. Symbol-font characters (U+F0xx) from a file go through the
// support library's tables (code page 1252).
int32_t unicode2multibyte(void* text, int32_t bytes, uint8_t* out, int32_t capacity, int8_t encoding,
                          Boolean fromfile);
// Converts `bytes` bytes of `encoding` text into at most `capacity` UTF-16
// units at `out`; answers the units written. `kinds`, when given, gets 1
// ORed in for a character up to U+0127 and 2 for one above; `tofile` writes
// little-endian units; `terminate` adds a zero unit, within the capacity.
int32_t unicodefrommultibyte(const uint8_t* text, int32_t bytes, uint16_t* out, int32_t capacity,
                             uint8_t encoding, uint8_t* kinds, Boolean tofile, Boolean terminate);

// Whether a host encoding is one of the double-byte ones (Japanese,
// traditional and simplified Chinese, Korean), and whether `b` leads a
// two-byte character of it.
bool IsDoubleByteEncoding(uint8_t encoding);
bool IsLeadByteOf(uint8_t encoding, uint8_t b);

// The encoding of a Windows font character set (its low byte).
uint8_t CharsetToScript(int16_t charset);
// The encoding of a host language code.
uint8_t GetLanguageScript(int16_t language);
// The encoding to convert with, for a host text encoding.
uint32_t GetCFStringEncodingFromTextEncoding(uint32_t encoding);

// The Windows character set of a host encoding's text in a Word 6/95 file:
// 0 for Roman, 238, 161, 204, 177, 128, 134, 136 and 129 for Central
// European, Greek, Cyrillic, Hebrew, Japanese, simplified and traditional
// Chinese and Korean; 0 for the others, which go out as Roman.
uint8_t ScriptToCharset(uint8_t encoding);
// The byte table from a single-byte host encoding's text to its Windows
// code page (toWindows) or back: Central European (29) with code page
// 1250, Greek (6) with 1253, Cyrillic (7) with 1251, Hebrew (5) with 1255,
// each through the
// platform's strings (so the host's bytes are read as the host reads them).
// A byte the other side lacks becomes '?'.
// Null for any other encoding.
const uint8_t* CodePageTable(uint8_t encoding, bool toWindows);
