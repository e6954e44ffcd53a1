// U16String: text held either as UTF-16 or as 8-bit text in one of the
// host's encodings, with its encoding code; conversion between encodings,
// order, concatenation, and the stored export record. Also the helpers on
// raw strings that the plug-in uses everywhere.
//
// Raw forms: the length-byte string (byte 0 the length), the length-
// prefixed UTF-16 string (unit 0 the length in units, at most 65535) and
// the zero-terminated UTF-16 string; units are native 16-bit numbers in
// memory and big-endian where they are stored.
//
// Buffers are arrays of 16-bit units in both forms (the 8-bit form is a
// length-byte string whose length byte saturates at 255 while the byte
// length holds; all bytes are kept).
#pragma once

#include <cstdint>
#include <memory>

#include "carbonlite/MacTypes.h"

class U16String {
 public:
  enum : int16_t { kUTF16 = 126, kDefault = 52 };

  U16String(uint8_t unused, int16_t encoding);
  U16String(const void* bytes, int32_t count, uint8_t unused, int16_t encoding);
  U16String(const uint16_t* lpU16, int16_t encoding);  // length-prefixed UTF-16
  U16String(const uint8_t* pstr, int16_t encoding);    // length-byte string, an 8-bit encoding
  U16String(const U16String& other);
  // The string of an export record (version 2 or 1); any other, or a record
  // shorter than its header and text, gives the empty string in 52.
  explicit U16String(Handle exportRecord);
  ~U16String();

  void ClearAll();
  // Left empty when the new buffer cannot be allocated.
  void Copy(const U16String& other);
  // Left unchanged when the new buffer cannot be allocated.
  U16String& operator=(const U16String& other);

  // In place; any failure leaves the string as it was, unreported.
  void ToEncoding(int16_t encoding);
  // A new buffer (an array of 16-bit units, the caller deletes it) with the
  // string in that encoding: length-prefixed UTF-16, or a length-byte string
  // holding every byte with outLength and at most 255 without. Null on any
  // failure.
  uint16_t* GetInEncoding(int16_t encoding, int32_t* outLength = nullptr) const;
  const uint8_t* GetStrStart() const;
  // A version-2 export record in a new handle the caller owns; throws the
  // memory manager's error (int16_t) when it cannot be allocated.
  int32_t MakeExportHandle(Handle& out) const;

  U16String& operator+=(const uint8_t* pstr);  // in encoding 52; null appends nothing
  U16String& operator+=(uint8_t c);            // in encoding 52
  U16String& operator+=(const U16String& other);
  // Appends other after converting it, in place, to this string's encoding.
  void ConCat(U16String& other);
  bool operator==(const U16String& other) const;
  // The UTF-16 units (length unit first) and their byte length, converted
  // into hold when the string has another encoding; null when that fails.
  const uint16_t* UnitsForCompare(std::unique_ptr<uint16_t[]>& hold, int32_t& length) const;

  int32_t CalcChars() const;
  uint16_t* GetString() const { return mBuffer; }
  int16_t GetEncoding() const { return mEncoding; }
  int32_t Len() const { return mCharCount; }
  int32_t BytesLen() const { return mByteLen; }
  uint8_t OneByteData() const { return mOneByte; }
  uint8_t TwoByte() const { return mTwoByte; }

  // Strict order for sorted arrays: UTF-16 strings by code unit, 8-bit
  // strings by byte (b is first converted to a's encoding).
  static bool Less(const U16String& a, const U16String& b);

  static uint16_t* U16STRCPY(uint16_t* dst, const uint16_t* src);
  static uint16_t* U16CSTRCPY(uint16_t* dst, const uint16_t* src);
  static uint16_t* pStrCpy(uint16_t* dst, const uint16_t* src);
  static uint16_t* cStrCpy(uint16_t* dst, const uint16_t* src);
  // At most 65535 units in all; surplus source units are dropped.
  static uint16_t* U16STRCONCAT(uint16_t* dst, const uint16_t* src);
  // Zero-terminated to length-prefixed (at most 65535 units); may work in place.
  static uint16_t* C2LOCALSTR(const uint16_t* src, uint16_t* dst);
  // Zero-terminated bytes to a length-byte string; without allowLong cut to
  // 255 bytes. May work in place.
  static uint8_t* C2LOCALSTR(const char* src, uint8_t* dst, uint8_t allowLong);
  static void U16SETSTRLEN(uint16_t* s, int32_t length);
  static int32_t U16STRLEN(const uint16_t* s) { return s[0]; }
  static int32_t U16CSTRLEN(const uint16_t* s);
  static uint16_t* U16STRSTART(uint16_t* s) { return s + 1; }
  static bool U16STREQUAL(const uint16_t* a, const uint16_t* b);
  // Widens from the last byte down, so dst may be src's memory (room for
  // length + 1 units).
  static uint16_t* uToU16(const uint8_t* pstr, uint16_t* dst);
  static uint16_t* uToU16(const uint8_t* pstr);  // new[] of length + 1 units
  // Narrows in place: a unit up to 0xFF becomes one byte, others two (high
  // byte first).
  static uint8_t* U16ToUchar(uint16_t* units, int32_t count, int32_t& outLength);
  // A new[] length-byte buffer; cut to 255 bytes without outLength.
  static uint8_t* U16ToUchar(const uint16_t* lpU16, int32_t* outLength = nullptr);
  static bool HasTwoByte(const uint8_t*) { return false; }
  static bool HasTwoByte(const uint16_t*) { return false; }
  // Through Unicode; dst holds at least srcCount + 2 bytes and must not
  // overlap src. Throws KorlanErr 29 when a step fails, -108 when the
  // temporary block cannot be allocated.
  static int16_t ConvertToEncoding(const void* src, int32_t srcCount, int16_t srcEncoding, void* dst,
                                   int32_t dstSize, int16_t dstEncoding);

 private:
  void Adopt(uint16_t* buffer, int32_t bytes, int32_t chars, int16_t encoding);
  void MakeEmpty();
  uint16_t* CloneBuffer() const;

  uint16_t* mBuffer;
  int32_t mByteLen;
  int32_t mCharCount;
  int16_t mEncoding;
  uint8_t mTwoByte;
  uint8_t mOneByte;
};
