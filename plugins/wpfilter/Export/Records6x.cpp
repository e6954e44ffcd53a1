// The 6.x records, field by field. WordPerfect 6.x is little-endian on
// every host, so every multi-byte field is written low byte first here.
#include "wpfilter/Records6x.h"

#include <algorithm>
#include <cstring>

namespace {
// Every Put function returns the position after what it wrote, so calls nest, with the innermost
// field coming first in the file.
uint8_t* Put8(uint8_t* p, uint8_t v) {
  *p = v;
  return p + 1;
}
// 0x1234 is written as 34 12.
uint8_t* Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  return p + 2;
}
uint8_t* Put32(uint8_t* p, uint32_t v) {
  p = Put16(p, uint16_t(v));
  return Put16(p, uint16_t(v >> 16));
}

// The head of a variable-length function: code, subfunction, total size,
// flags, the packet number when there is one, and the data size.
uint8_t* VarHead(uint8_t* p, uint8_t code, uint8_t sub, uint16_t total, uint8_t flags, int32_t packet = -1) {
  p = Put8(p, code);
  p = Put8(p, sub);
  p = Put16(p, total);
  p = Put8(p, flags);
  if (packet >= 0) {
    // The extra byte and the packet word make the head three bytes longer, which is why 13 and not
    // 10 is taken off the total below.
    p = Put8(p, 1);
    p = Put16(p, uint16_t(packet));
  }
  // Code, subfunction, total, flags and data size take 7 bytes and the tail 3, so without a packet
  // the data is the total less 10: a total of 12 leaves 2.
  return Put16(p, uint16_t(total - (packet >= 0 ? 13 : 10)));
}
// Repeats the size and code in reverse order, so that the function can also be stepped over from
// its end. The total must equal the one given to VarHead.
uint8_t* VarTail(uint8_t* p, uint8_t code, uint16_t total) {
  p = Put16(p, total);
  return Put8(p, code);
}

// A variable-length function whose data is one word or one byte.
size_t VarWord(uint8_t* out, uint8_t code, uint8_t sub, uint16_t v) {
  uint8_t* p = VarHead(out, code, sub, 12, 0);
  VarTail(Put16(p, v), code, 12);
  return 12;
}
size_t VarByte(uint8_t* out, uint8_t code, uint8_t sub, uint8_t v) {
  uint8_t* p = VarHead(out, code, sub, 11, 0);
  VarTail(Put8(p, v), code, 11);
  return 11;
}
// The style groups: with a packet (its number again as data, and 0xFF for
// the begin-on codes) or without (flags 3, no data).
size_t StyleOn(uint8_t* out, uint8_t sub, uint8_t flags, uint16_t packet, bool ff) {
  // 13 bytes of frame, 2 for the repeated packet number and 1 for the 0xFF when present.
  uint16_t total = ff ? 16 : 15;
  uint8_t* p = VarHead(out, 0xDD, sub, total, flags, packet);
  p = Put16(p, packet);
  if (ff) p = Put8(p, 0xFF);
  VarTail(p, 0xDD, total);
  return total;
}
size_t StyleOff(uint8_t* out, uint8_t sub) {
  VarTail(VarHead(out, 0xDD, sub, 10, 0x03), 0xDD, 10);
  return 10;
}
}  // namespace

// No field map to build: each writer puts its record's fields byte by byte in the file's order, so nothing can fail here.
int16_t initstructmap() { return 0; }

size_t set_line_height_60(uint8_t* out, uint16_t height) { return VarWord(out, 0xD3, 0x00, height); }
size_t set_lead_adjust_60(uint8_t* out, uint16_t adjust) { return VarWord(out, 0xD3, 0x07, adjust); }

// Writes only the first 11 bytes of the function. The caller must follow with exactly n calls of
// tab_set_repeat_60 and one of tab_set_end_60, each at the position the last one reached. For n =
// 2 the total is 20: 11, then 2 times 3, then 3.
size_t tab_set_strt_60(uint8_t* out, uint16_t leftedge, uint8_t n) {
  uint8_t* p = VarHead(out, 0xD3, 0x04, uint16_t(14 + 3 * n), 0);
  p = Put8(p, 1);
  p = Put16(p, leftedge);
  Put8(p, n);
  return 11;
}
size_t tab_set_repeat_60(uint8_t* out, uint8_t kind, uint16_t pos) {
  Put16(Put8(out, kind), pos);
  return 3;
}
// Takes the same n as the start, or the two totals would disagree.
size_t tab_set_end_60(uint8_t* out, uint8_t n) {
  VarTail(out, 0xD3, uint16_t(14 + 3 * n));
  return 3;
}

size_t just_mode_60(uint8_t* out, uint8_t just) { return VarByte(out, 0xD3, 0x05, just); }

size_t spc_aft_para_60(uint8_t* out, int32_t spacing) {
  uint8_t* p = VarHead(out, 0xD3, 0x0A, 14, 0);
  VarTail(Put32(p, uint32_t(spacing)), 0xD3, 14);
  return 14;
}

size_t frst_ln_indt_60(uint8_t* out, uint16_t indent) { return VarWord(out, 0xD3, 0x0B, indent); }
size_t left_mrg_adj_60(uint8_t* out, uint16_t indent) { return VarWord(out, 0xD3, 0x0C, indent); }
size_t right_mrg_adj_60(uint8_t* out, uint16_t indent) { return VarWord(out, 0xD3, 0x0D, indent); }
size_t widow_orphan_60(uint8_t* out, uint8_t keep) { return VarByte(out, 0xD1, 0x06, keep); }
size_t set_und_sp_mode_60(uint8_t* out, uint8_t mode) { return VarByte(out, 0xD4, 0x02, mode); }

size_t hor_adv_pg_pos_60(uint8_t* out, uint16_t advance) {
  uint8_t* p = VarHead(out, 0xD4, 0x04, 13, 0);
  VarTail(Put16(Put8(p, 0), advance), 0xD4, 13);
  return 13;
}

size_t char_color_60(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue) {
  uint8_t* p = VarHead(out, 0xD4, 0x18, 13, 0);
  VarTail(Put8(Put8(Put8(p, red), green), blue), 0xD4, 13);
  return 13;
}

size_t char_shade_chg_60(uint8_t* out, uint8_t shade) { return VarByte(out, 0xD4, 0x19, shade); }

// VarHead writes the packet number because the argument is given, not because of flag 0x80, so the
// two must be passed together. The four data words bring the 13 bytes of frame to 21.
size_t new_font_60(uint8_t* out, uint16_t packet, uint16_t size50) {
  uint8_t* p = VarHead(out, 0xD4, 0x1A, 21, 0x80, packet);
  p = Put16(Put16(Put16(Put16(p, 0), 255), 255), size50);
  VarTail(p, 0xD4, 21);
  return 21;
}

// Unlike new_font_60, the size stands in both the first and the last data word.
size_t font_size_chg_60(uint8_t* out, uint16_t packet, uint16_t size50) {
  uint8_t* p = VarHead(out, 0xD4, 0x1B, 21, 0x80, packet);
  p = Put16(Put16(Put16(Put16(p, size50), 0), 0), size50);
  VarTail(p, 0xD4, 21);
  return 21;
}

size_t set_dot_lead_60(uint8_t* out, uint16_t leader, uint8_t spaced) {
  uint8_t* p = VarHead(out, 0xD4, 0x1E, 13, 0);
  VarTail(Put8(Put16(p, leader), spaced), 0xD4, 13);
  return 13;
}

// A negative width keeps its two's complement bits: -2 is written as FE FF.
size_t char_wdth_60(uint8_t* out, int16_t width) {
  uint8_t* p = VarHead(out, 0xD4, 0x23, 14, 0);
  VarTail(Put16(Put16(p, uint16_t(width)), 0), 0xD4, 14);
  return 14;
}

// In these ten functions each "on" has its "off" at the next subfunction number. The begin-on
// codes of characters and paragraphs, and the character end-on, take 16 bytes; the other two "on"
// codes take 15, and every "off" takes 10.
size_t char_begin_on_60(uint8_t* out, uint16_t packet) { return StyleOn(out, 0x00, 0x82, packet, true); }
size_t char_begin_off_60(uint8_t* out) { return StyleOff(out, 0x01); }
size_t char_end_on_60(uint8_t* out, uint16_t packet) { return StyleOn(out, 0x02, 0x82, packet, true); }
size_t char_end_off_60(uint8_t* out) { return StyleOff(out, 0x03); }
size_t para_begin_on_60(uint8_t* out, uint16_t packet) { return StyleOn(out, 0x04, 0x82, packet, true); }
size_t para_begin_off_60(uint8_t* out) { return StyleOff(out, 0x05); }
size_t para_2_begin_on_60(uint8_t* out, uint16_t packet) { return StyleOn(out, 0x06, 0x82, packet, false); }
size_t para_2_begin_off_60(uint8_t* out) { return StyleOff(out, 0x07); }
size_t para_end_on_60(uint8_t* out, uint16_t packet) { return StyleOn(out, 0x08, 0x83, packet, false); }
size_t para_end_off_60(uint8_t* out) { return StyleOff(out, 0x09); }

size_t tab_60(uint8_t* out) {
  VarTail(VarHead(out, 0xE0, 0x11, 10, 0), 0xE0, 10);
  return 10;
}

// The number comes before the set, both here and in the file, while the driver's tables hold the
// set first. Set 4, number 3 gives F0 03 04 F0. Such short functions carry no size, just their
// code at both ends.
size_t extend_char_60(uint8_t* out, uint8_t ch, uint8_t set) {
  Put8(Put8(Put8(Put8(out, 0xF0), ch), set), 0xF0);
  return 4;
}

// Kind 0 with level 80 gives F1 00 50 00 F1.
size_t undo_60(uint8_t* out, uint8_t kind, uint16_t level) {
  Put8(Put16(Put8(Put8(out, 0xF1), kind), level), 0xF1);
  return 5;
}

size_t attribute_change_60(uint8_t* out, bool on, uint8_t attrib) {
  uint8_t code = on ? 0xF2 : 0xF3;
  Put8(Put8(Put8(out, code), attrib), code);
  return 3;
}

// Called first with zeros to hold the place, then with the real values. The fields fill 20 bytes
// and the rest of the header stays zero from the memset.
size_t prefix_60(uint8_t* out, uint32_t docoffset, uint16_t entries) {
  std::memset(out, 0, kPrefix60);
  uint8_t* p = out;
  for (uint8_t c : {uint8_t(0xFF), uint8_t('W'), uint8_t('P'), uint8_t('C')}) p = Put8(p, c);
  p = Put32(p, docoffset);
  p = Put8(Put8(Put8(Put8(p, 1), 10), 2), 0);  // product, file type, version 2.0
  p = Put16(Put16(p, 0), 0);                     // not encrypted
  p = Put8(Put8(p, 2), 0);                       // index header flags
  Put16(p, entries);
  return kPrefix60;
}

// The use count sits at offset 2, where CountAt expects it, so the order of fields can't change
// alone. A call replaces the whole entry, count included.
size_t Index_60(uint8_t* out, uint8_t flags, uint8_t type, uint16_t uses, uint32_t datasize, uint32_t dataoffset) {
  Put32(Put32(Put16(Put16(Put8(Put8(out, flags), type), uses), 0), datasize), dataoffset);
  return kIndex60;
}

namespace {
// A name as one character per word, then zeros up to words.
uint8_t* PutName(uint8_t* p, const char* name, size_t len, size_t words) {
  // The cast to an unsigned byte keeps characters from 0x80 up from being sign-extended: 0xE9
  // becomes E9 00, not E9 FF.
  for (size_t i = 0; i < words; i++) p = Put16(p, i < len ? uint8_t(name[i]) : 0);
  return p;
}
}  // namespace

size_t font_descript_60(uint8_t* out, uint16_t value, bool italic, const char* name, size_t len) {
  // The name field is 58 words, so a name of full length has no zero after it inside the field.
  len = std::min<size_t>(len, 58);
  std::memset(out, 0, kFontDescript60);
  Put16(out + 10, value);
  out[16] = italic ? 0x04 : 0;
  // Counts bytes, with four words added to the name: 13 characters give 34.
  Put16(out + 22, uint16_t(2 * (len + 4)));
  PutName(out + 24, name, len, 58);
  return kFontDescript60;
}

// Fills only the head; the codes already standing at kStyleDescript60 must be left untouched, so
// the fields may not grow past that size.
size_t style_descript_60(uint8_t* out, uint8_t kind, uint16_t nextstyle, uint32_t codeslen, uint16_t packet,
                         const char* name, size_t len) {
  static const char kDescription[] = "Imported from Varlo Folian";
  uint8_t* p = Put16(out, 1);
  p = Put16(p, kind == 1 ? nextstyle : 0);
  p = Put16(Put16(p, 4), 0);
  // The codes' place, counted from the start of the packet, and their length.
  p = Put32(Put32(p, uint32_t(kStyleDescript60)), codeslen);
  p = Put32(Put32(Put32(p, 0), 0), 0);
  p = Put8(Put8(p, kind == 1 ? 3 : 2), 4);
  p = Put16(Put16(p, packet), 60);
  // At most 11 characters go into 12 words, so at least one zero word ends the name.
  p = PutName(p, name, std::min<size_t>(len, 11), 12);
  // The text is 26 characters, which leaves four zero words; PutName would cut anything beyond 30.
  p = PutName(p, kDescription, sizeof kDescription - 1, 30);
  Put16(p, 0);
  return kStyleDescript60;
}
