// The records of the WordPerfect 6.x export, written straight into the
// output in the file's form (packed, little-endian). Each writer puts its
// record at out and answers the number of bytes it wrote.
#pragma once

#include <cstddef>
#include <cstdint>

// Nothing to build: the writers below carry their layouts.
int16_t initstructmap();

// Variable-length functions (codes 0xD0 to 0xEF).
size_t set_line_height_60(uint8_t* out, uint16_t height);
size_t set_lead_adjust_60(uint8_t* out, uint16_t adjust);
// A tab set is its start, n repeats and its end, 14 + 3n bytes.
size_t tab_set_strt_60(uint8_t* out, uint16_t leftedge, uint8_t n);
size_t tab_set_repeat_60(uint8_t* out, uint8_t kind, uint16_t pos);
size_t tab_set_end_60(uint8_t* out, uint8_t n);
size_t just_mode_60(uint8_t* out, uint8_t just);
size_t spc_aft_para_60(uint8_t* out, int32_t spacing);  // 16.16
size_t frst_ln_indt_60(uint8_t* out, uint16_t indent);
size_t left_mrg_adj_60(uint8_t* out, uint16_t indent);
size_t right_mrg_adj_60(uint8_t* out, uint16_t indent);
size_t widow_orphan_60(uint8_t* out, uint8_t keep);
size_t set_und_sp_mode_60(uint8_t* out, uint8_t mode);
size_t hor_adv_pg_pos_60(uint8_t* out, uint16_t advance);
size_t char_color_60(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue);
size_t char_shade_chg_60(uint8_t* out, uint8_t shade);
size_t new_font_60(uint8_t* out, uint16_t packet, uint16_t size50);
size_t font_size_chg_60(uint8_t* out, uint16_t packet, uint16_t size50);
size_t set_dot_lead_60(uint8_t* out, uint16_t leader, uint8_t spaced);
size_t char_wdth_60(uint8_t* out, int16_t width);
size_t char_begin_on_60(uint8_t* out, uint16_t packet);
size_t char_begin_off_60(uint8_t* out);
size_t char_end_on_60(uint8_t* out, uint16_t packet);
size_t char_end_off_60(uint8_t* out);
size_t para_begin_on_60(uint8_t* out, uint16_t packet);
size_t para_begin_off_60(uint8_t* out);
size_t para_2_begin_on_60(uint8_t* out, uint16_t packet);
size_t para_2_begin_off_60(uint8_t* out);
size_t para_end_on_60(uint8_t* out, uint16_t packet);
size_t para_end_off_60(uint8_t* out);
size_t tab_60(uint8_t* out);

// Fixed-length functions (codes 0xF0 to 0xFF).
size_t extend_char_60(uint8_t* out, uint8_t ch, uint8_t set);
size_t undo_60(uint8_t* out, uint8_t kind, uint16_t level);
size_t attribute_change_60(uint8_t* out, bool on, uint8_t attrib);

// The prefix: file header, index entries, font descriptors, style heads.
inline constexpr size_t kPrefix60 = 30, kIndex60 = 14, kFontDescript60 = 140, kStyleDescript60 = 120;
size_t prefix_60(uint8_t* out, uint32_t docoffset, uint16_t entries);
size_t Index_60(uint8_t* out, uint8_t flags, uint8_t type, uint16_t uses, uint32_t datasize, uint32_t dataoffset);
// name: the font's name (with its suffix), at most 58 characters used.
size_t font_descript_60(uint8_t* out, uint16_t value, bool italic, const char* name, size_t len);
// kind 1 paragraph style, 0 character style; name: at most 11 characters.
size_t style_descript_60(uint8_t* out, uint8_t kind, uint16_t nextstyle, uint32_t codeslen, uint16_t packet,
                         const char* name, size_t len);
