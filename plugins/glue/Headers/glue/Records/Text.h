// Character and paragraph attribute records, as the host's text-format
// tables hold them. No pointers: 2-byte packing, sizes and offsets asserted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

#pragma pack(push, 2)

// Character attributes (56 bytes).
struct txtattrib {
  int16_t font;
  uint16_t face;  // 0x0001 bold ... 0x1000 word underline
  Fixed size;
  Fixed scale;  // 1.0 = 100 %, vertical when scalevertical() is set
  int16_t color;
  uint8_t styleflags;  // scalevertical (bit 7), flag6 (bit 6), code3 (bits 5-3)
  uint8_t host15;
  Fixed shade;
  Fixed kern;
  Fixed track;
  Fixed baseline;    // a fraction of size
  int32_t runkind;   // 0 text, 128 hidden content, > 255 the owner's code
  int32_t host36;
  uint8_t host40;
  uint8_t region;
  uint8_t script;
  uint8_t host43;
  int16_t host44[2];
  int32_t host48;
  int16_t host52[2];

  constexpr bool scalevertical() const { return styleflags & 0x80; }
  constexpr bool flag6() const { return styleflags & 0x40; }
  constexpr int code3() const { return (styleflags >> 3) & 7; }
};

// A paragraph rule (24 bytes).
struct pararule {
  Fixed width;
  int16_t style;
  int16_t color;
  Fixed shade;
  Fixed left;
  Fixed right;
  Fixed offset;
};

// Paragraph attributes (92 bytes).
struct paraattrib {
  uint8_t paraflags;
  uint8_t paraflags2;
  uint8_t host2;
  uint8_t align;  // 0 left, 1 centred, 2 right, 3 justified, 4 forced
  uint8_t dropcaplines;
  uint8_t dropcapchars;
  uint8_t keepstart;
  uint8_t keepend;
  int16_t hjindex;
  uint8_t host10;
  uint8_t hyphlanguage;
  Fixed leftindent;
  Fixed firstindent;
  Fixed rightindent;
  Fixed leading;  // 0 automatic
  Fixed spacebefore;
  Fixed spaceafter;
  int32_t host36;
  pararule ruleabove;
  pararule rulebelow;
  int16_t tabindex;  // -1 none
  int16_t host90;
};

#pragma pack(pop)

static_assert(sizeof(txtattrib) == 56);
static_assert(offsetof(txtattrib, size) == 4 && offsetof(txtattrib, scale) == 8);
static_assert(offsetof(txtattrib, color) == 12 && offsetof(txtattrib, styleflags) == 14);
static_assert(offsetof(txtattrib, host15) == 15 && offsetof(txtattrib, shade) == 16);
static_assert(offsetof(txtattrib, kern) == 20 && offsetof(txtattrib, track) == 24);
static_assert(offsetof(txtattrib, baseline) == 28 && offsetof(txtattrib, runkind) == 32);
static_assert(offsetof(txtattrib, host36) == 36 && offsetof(txtattrib, host40) == 40);
static_assert(offsetof(txtattrib, region) == 41 && offsetof(txtattrib, script) == 42);
static_assert(offsetof(txtattrib, host43) == 43 && offsetof(txtattrib, host44) == 44);
static_assert(offsetof(txtattrib, host48) == 48 && offsetof(txtattrib, host52) == 52);
static_assert(sizeof(pararule) == 24 && offsetof(pararule, offset) == 20 && offsetof(pararule, shade) == 8);
static_assert(sizeof(paraattrib) == 92);
static_assert(offsetof(paraattrib, align) == 3 && offsetof(paraattrib, keepend) == 7);
static_assert(offsetof(paraattrib, hjindex) == 8 && offsetof(paraattrib, hyphlanguage) == 11);
static_assert(offsetof(paraattrib, leftindent) == 12 && offsetof(paraattrib, firstindent) == 16);
static_assert(offsetof(paraattrib, rightindent) == 20 && offsetof(paraattrib, leading) == 24);
static_assert(offsetof(paraattrib, spacebefore) == 28 && offsetof(paraattrib, spaceafter) == 32);
static_assert(offsetof(paraattrib, host36) == 36 && offsetof(paraattrib, ruleabove) == 40);
static_assert(offsetof(paraattrib, rulebelow) == 64 && offsetof(paraattrib, tabindex) == 88);
static_assert(offsetof(paraattrib, host90) == 90);
