// Text-encoding conversion between UTF-16 and the host's 8-bit encodings
// (single- and double-byte, UTF-8, EUC-JP, ISO-2022-JP), table-driven from
// 'UMAP' resources, and the font remapping list.
//
// Nothing throws; every call answers a 16-bit result code. UTF-16 in
// memory is native uint16_t (read and written unaligned-safe); the table
// resources are big-endian and decoded as they are read.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

// Encoding codes (signed 16-bit) with a name of their own; the others are
// the script codes of the conversion table.
enum : int16_t {
  kUnicodeEncodingDefault = 52,
  kUnicodeEncodingEUCJP = 102,
  kUnicodeEncodingISO2022JP = 103,
  kUnicodeEncodingUTF8 = 121,
  kUnicodeEncodingUTF16 = 126,
};

// Result codes besides noErr, paramErr (-50) and resNotFound (-192).
enum : OSErr {
  kTextUnsupportedEncodingErr = -8738,
  kTextMalformedInputErr = -8739,
  kTextUndefinedElementErr = -8740,
  kTECMissingTableErr = -8745,
  kTECBufferBelowMinimumSizeErr = -8750,
  kTECPartialCharErr = -8753,
  kTECOutputBufferFullStatus = -8785,
};

// Conversion flags.
enum : uint32_t {
  kUnicodeFailUnmapped = 1,  // from UTF-16: a unit missing from the table fails (-8740)
  kUnicodeTerminate = 2,     // end the output with a zero unit (to) or byte (from)
  kUnicodeAltKorean = 4,     // encoding 3 uses the alternative tables
};

// ISO-2022-JP character-set states kept in the record between calls.
enum : uint16_t {
  kISO2022JPAscii = 0,
  kISO2022JPRoman = 1,
  kISO2022JPTwoByte = 2,
};

// The conversion record (28 bytes with 32-bit pointers), as a native
// struct. The caller clears it first. Positions advance as text is consumed
// and written; after -8785 they describe exactly what was converted, so
// the call can go on with a new destination.
struct UnicodeConversionRec {
  uint32_t size;         // 28, not checked
  uint32_t flags;
  const void* src;       // bytes (to UTF-16) or UTF-16 units (from UTF-16)
  int32_t srcRemaining;  // bytes or units; -1: zero-terminated
  void* dst;             // null: measure only (dstSpace becomes the bytes needed)
  int32_t dstSpace;      // bytes
  int16_t encoding;      // the 8-bit side
  union {
    uint8_t replacement;  // from UTF-16: written for units missing from the table
    uint16_t state;       // to UTF-16 from ISO-2022-JP: kISO2022JP...
  };
};

// First word: the resource type of every table ('UMAP'); second word 0.
struct UnicodeInitRec {
  ResType tableType;
  uint32_t reserved;
};

// Keeps the table type and loads the character classes (30200 letters,
// 30202 upper case, 30203 lower case, 30201 digits, in this order); answers
// the first load error.
OSErr unicode_init(const UnicodeInitRec* params);
// Marks the four tables of unicode_init purgeable.
void unicode_deinit();

OSErr ConvertToUnicode(UnicodeConversionRec* rec);
OSErr ConvertFromUnicode(UnicodeConversionRec* rec);

// *id = the remapping id (encoding) of the font named `name` in the list
// 30301, compared without regard to case, or 0 for an unknown name.
// Answers 0, or the list's load error (then *id is not set).
OSErr GetFontRemappingID(ConstStr255Param name, int16_t* id);

// *h = the resource from the current resource chain; answers the resource
// error, or resNotFound when there is neither an error nor a resource.
OSErr VGetResource(ResType type, int16_t id, Handle* h);

bool istwobyteencoding(int16_t encoding);
// Units before the zero unit.
int32_t ustrlen(const uint16_t* s);
