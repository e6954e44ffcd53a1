// Character and paragraph attribute records, as the host's text-format
// tables hold them, and the style, tab and H&J records. Records without
// handles use 2-byte packing with sizes and offsets asserted; the two that
// hold the `tabs` handle keep natural alignment.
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
  constexpr void setscalevertical(bool on) { styleflags = uint8_t(on ? styleflags | 0x80 : styleflags & ~0x80); }
  constexpr void setflag6(bool on) { styleflags = uint8_t(on ? styleflags | 0x40 : styleflags & ~0x40); }
  // Only the code's three bits change.
  constexpr void setcode3(int code) { styleflags = uint8_t((styleflags & ~0x38) | ((code & 7) << 3)); }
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

// A tab stop (8 bytes).
struct tabentry {
  uint8_t kind;       // 0 left, 1 centre, 2 right, 3 on a character, 4+ host kinds
  uint8_t alignchar;  // kind 3: the character (1 decimal point, 2 comma)
  uint16_t fill;      // two fill characters, high byte first; below 32 a blank
  Fixed position;     // points
};

// A hyphenation-and-justification set (112 bytes).
struct hjrec {
  uint8_t host0[4];
  uint8_t hjbyte1, hjbyte2, hjbyte3, hjbyte4;
  Fixed hjvalue1;
  uint16_t hjflags;  // bit 0 hjflag3
  uint8_t hjflag1;
  uint8_t hjflag2;
  Fixed hjpairs[6];  // three pairs
  Fixed hjvalue2;
  uint8_t host44[4];
  unsigned char name[64];  // length-prefixed

  constexpr bool hjflag3() const { return hjflags & 1; }
  constexpr void sethjflag3(bool on) { hjflags = uint16_t(on ? hjflags | 1 : hjflags & ~1); }
};

// The head both style sheet records begin with (84 bytes).
struct stylehead {
  unsigned char name[64];  // as the style group keeps it (at most 63 characters)
  int16_t keycode;         // 0 none
  int16_t keymods;         // 0x0200 shift, 0x1000 control
  uint8_t host68[3];
  uint8_t hostflags;  // 0x80, 0x40, 0x20, 0x04: host flags the imports set or clear
  int16_t basedon;    // 1-based, of the same kind; 0 none
  int16_t nextstyle;  // paragraph styles: 1-based; 0 itself; -1 named, unresolved
  uint8_t host76[8];
};

// A character style sheet (140 bytes).
struct txtstylerec {
  stylehead head;
  txtattrib attributes;
};

#pragma pack(pop)

// A tab specification: `count` entries in the handle `tabs`, which belongs to
// whoever fetched the record.
struct tabspec {
  int16_t host0;
  uint16_t count;
  Handle tabs;
};

// A paragraph style sheet. Host fields, in the host's order.
struct parastylerec {
  stylehead head;
  int16_t charstyle;  // 1-based character style; -2 its own attributes below
  uint8_t host86, host87;
  tabspec tabs;
  paraattrib paragraph;
  txtattrib attributes;
};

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
static_assert(sizeof(tabentry) == 8 && offsetof(tabentry, alignchar) == 1);
static_assert(offsetof(tabentry, fill) == 2 && offsetof(tabentry, position) == 4);
static_assert(sizeof(hjrec) == 112);
static_assert(offsetof(hjrec, hjbyte1) == 4 && offsetof(hjrec, hjbyte4) == 7);
static_assert(offsetof(hjrec, hjvalue1) == 8 && offsetof(hjrec, hjflags) == 12);
static_assert(offsetof(hjrec, hjflag1) == 14 && offsetof(hjrec, hjflag2) == 15);
static_assert(offsetof(hjrec, hjpairs) == 16 && offsetof(hjrec, hjvalue2) == 40);
static_assert(offsetof(hjrec, name) == 48);
static_assert(sizeof(stylehead) == 84 && offsetof(stylehead, keycode) == 64);
static_assert(offsetof(stylehead, keymods) == 66 && offsetof(stylehead, hostflags) == 71);
static_assert(offsetof(stylehead, basedon) == 72 && offsetof(stylehead, nextstyle) == 74);
static_assert(sizeof(txtstylerec) == 140 && offsetof(txtstylerec, attributes) == 84);
static_assert(offsetof(tabspec, count) == 2 && sizeof(tabspec) >= 8);
static_assert(offsetof(parastylerec, charstyle) == 84 && offsetof(parastylerec, tabs) == 88);
static_assert(sizeof(parastylerec) >= 244);
