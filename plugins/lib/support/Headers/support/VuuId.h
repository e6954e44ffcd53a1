// Time-based identifiers (RFC 4122 version 1, variant 10) with an extra
// 32-bit word that travels with them, and their generator, whose clock state
// lives from run to run in the file "VuuId Prefs" of the preferences folder.
//
// The record is native; its text and five-word forms are the big-endian
// byte image (the first 16 bytes are the UUID in RFC 4122 byte order).
// Nothing throws; all calls come from the main thread.
#pragma once

#include <cstdint>

struct VuuId {
  uint32_t time_low;             // bits 0-31 of the timestamp
  uint16_t time_mid;             // bits 32-47
  uint16_t time_hi_and_version;  // bits 48-59, version 1 in the top four bits
  uint8_t clock_seq_hi_and_reserved;  // bits 8-13 of the clock sequence, top bits 10
  uint8_t clock_seq_low;
  uint8_t node[6];
  uint32_t extra;  // 0 in a new identifier

  VuuId();  // nil: all 20 bytes zero
  VuuId(const VuuId&) = default;
  VuuId& operator=(const VuuId&) = default;
  explicit VuuId(const uint32_t (&words)[5]);
  explicit VuuId(const unsigned char (&text)[46]);

  // Length byte 36, then the UUID in upper-case hexadecimal groups of 8, 4,
  // 4, 4 and 12 digits; nothing after the characters.
  void GetString(unsigned char (&text)[37]) const;
  // The 36 characters, then "-" and the extra word's 8 digits (length 45).
  void GetDataString(unsigned char (&text)[46]) const;
  // Sets all fields from a text form of at most 45 characters: each group's
  // digits after any characters that are not digits; upper or lower case.
  // Nothing past the length byte's count is read; groups without digits left
  // are 0.
  void CreateUuIdFromVuuIdDataStr(const unsigned char (&text)[46]);
  // Words 0-3: the 16 bytes as stored, big-endian; word 4: the extra word.
  void GetUuIdData(uint32_t (&words)[5]) const;
  void CreateUuIdFromVuuIdData(const uint32_t (&words)[5]);

  // The first 16 bytes only: the extra word is not compared.
  bool operator==(const VuuId& other) const;
  bool operator!=(const VuuId& other) const { return !(*this == other); }

  static bool IsHex(unsigned char c);
  // Up to `count` hexadecimal digits at *cursor, most significant first; a
  // character that is not a digit ends the reading and is consumed. With
  // `end`, nothing at or past it is read. *cursor is left after the last
  // character read.
  static uint32_t LongFromHex(const unsigned char** cursor, int count,
                              const unsigned char* end = nullptr);
};
static_assert(sizeof(VuuId) == 20, "the identifier is a 20-byte record");

// A new identifier (the extra word 0); starts the generator when needed.
void CreateVuuId(VuuId& id);
// Starts the generator: seeds it and reads the state file.
void VuuId_Init();
// Writes the state file.
void VuuId_Deinit();
