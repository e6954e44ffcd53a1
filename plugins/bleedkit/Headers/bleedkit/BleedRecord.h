// The bleed settings record: the working copy (native) and its stored
// forms, the 52-byte document slug (most significant byte first, older
// versions 2 and 3 read) and the 24-byte print-style data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr uint32_t PLUGINID_ASYMBLEED = FourCC("FABL");
inline constexpr uint8_t kBleedMarkerOurs = 0xFF;
inline constexpr uint8_t kBleedMarkerOther = 0x77;  // 'w': written in the other byte order
inline constexpr int32_t kBleedVersion = 4;
inline constexpr size_t kBleedSlugSize = 52, kBleedSlugSize3 = 44, kBleedSlugSize2 = 48;
inline constexpr size_t kPrintStyleDataSize = 24;

// The flag word's fields, allocated from the most significant bit.
inline constexpr uint16_t kPrintSetBit = 0x8000, kEpsSetBit = 0x4000, kClipBit = 0x2000;

struct AsymBleedStruct {
  uint8_t marker = 0;
  int32_t version = 0;
  uint16_t flags = 0;   // printset, epsset, clip, 13 reserved
  uint8_t printtype = 0;  // 0 none, 1 per side, 2 the same on all sides
  uint8_t epstype = 0;    // 0 per side, 1 the same on all sides
  Fixed print[4] = {};    // top, bottom, left (inside), right (outside)
  Fixed eps[4] = {};
  Fixed printuniform = 0, epsuniform = 0;

  bool printset() const { return flags & kPrintSetBit; }
  bool epsset() const { return flags & kEpsSetBit; }
  bool clip() const { return flags & kClipBit; }
  void setFlag(uint16_t bit, bool on) { flags = uint16_t(on ? flags | bit : flags & ~bit); }
};

enum BleedSide { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

// The version-4 image in our order; a decode reads version-4 bytes whatever
// the version word says (callers convert older versions first).
void EncodeBleed(const AsymBleedStruct& r, uint8_t out[kBleedSlugSize]);
AsymBleedStruct DecodeBleed(const uint8_t in[kBleedSlugSize]);

// The print half as a print style keeps it.
struct PrintStyleBleed {
  int16_t type = 0;
  Fixed uniform = 0;
  Fixed sides[4] = {};
  uint8_t clip = 0;
};
void EncodePrintStyleBleed(const PrintStyleBleed& d, uint8_t out[kPrintStyleDataSize]);
PrintStyleBleed DecodePrintStyleBleed(const uint8_t in[kPrintStyleDataSize]);

// Big-endian fields of the stored forms.
inline int32_t GetBE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
inline void PutBE32(uint8_t* p, int32_t v) {
  p[0] = uint8_t(uint32_t(v) >> 24);
  p[1] = uint8_t(uint32_t(v) >> 16);
  p[2] = uint8_t(uint32_t(v) >> 8);
  p[3] = uint8_t(v);
}
inline uint16_t GetBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
