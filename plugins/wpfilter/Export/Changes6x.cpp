// Attribute and style changes between runs of the 6.x export, and the codes
// of the style packets.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Export6x.h"
#include "wpfilter/Import.h"
#include "wpfilter/Records6x.h"

namespace wp6x {
// The tab list last written or taken from a style. The handle is a private copy, replaced by
// SetCurrTabs and freed by resetchanges.
tabspec currtabs{};
// Leader character of the tab list, set as a side effect of changetabsets6x; 0 means that no
// leader code is needed.
int16_t dotchar = 0;
// The run's text and paragraph attributes as they were when a style was last switched. The end
// packet of that style is written from them.
txtattrib laststyletext{};
paraattrib laststylepara{};
Fixed oldleadadj = 0;
// Which leading code is in force: 0 none yet, 1 a line height, 2 a leading adjustment.
int16_t lastleadadj = 0;
// Whether underline is on in the output. Plain underline (0x0004) and words-only underline
// (0x1000) share this one attribute and differ in the mode code.
uint8_t underlineison = 0;
// Styles whose end packet is still owed; 0 means none.
int16_t oldpstyleid = 0, oldtstyleid = 0;
// Set while a 0xCC byte is owed; whichever style function comes to it first writes the byte and
// clears this.
uint8_t needret = 0;
// Added to each tab position, in the 1/1200 inch units of the output.
int16_t leftedge = 0;
txtattrib defaulttxtstyle{};
}  // namespace wp6x

using wp6x::currtabs;
using wp6x::dotchar;

// Attribute codes by face bit, with 0 for bits that have none. Bit 2, underline, has its code here
// but changeface6x handles it apart from the others.
const uint8_t vfl2wp_attrib[12] = {12, 8, 14, 7, 9, 5, 6, 0, 0, 13, 0, 15};

namespace {
// Points as Fixed 1/1200 inch.
int64_t WPU(Fixed x) { return ptperin ? int64_t(x) * 1200 * 65536 / ptperin : 0; }
// Fixed to a whole number, half up.
int16_t Round(int64_t fixed) { return int16_t((fixed + 0x8000) >> 16); }
}  // namespace

// Forgets the state of an earlier export. The remembered style attributes, leftedge and
// defaulttxtstyle are left as they are.
void resetchanges() {
  if (currtabs.tabs) DisposeHandle(currtabs.tabs);
  currtabs = {};
  dotchar = 0;
  wp6x::oldleadadj = 0;
  wp6x::lastleadadj = 0;
  wp6x::underlineison = 0;
  wp6x::oldpstyleid = wp6x::oldtstyleid = 0;
  wp6x::needret = 0;
}

// The low three bits of styleflags are ignored, so runs differing only there count as equal.
Boolean txtdiff(const txtattrib* a, const txtattrib* b) {
  return a->font != b->font || a->face != b->face || a->size != b->size || a->scale != b->scale ||
         a->color != b->color || (a->styleflags & 0xF8) != (b->styleflags & 0xF8) || a->shade != b->shade ||
         a->kern != b->kern || a->track != b->track || a->baseline != b->baseline;
}

// Compares raw memory, so the result depends on the order of the fields: one added between align
// and tabindex joins the comparison, one added elsewhere does not.
Boolean pardiff(const paraattrib* a, const paraattrib* b) {
  // Everything from align to the rules, less the flag bytes and tabindex.
  return std::memcmp(&a->align, &b->align, offsetof(paraattrib, tabindex) - offsetof(paraattrib, align)) != 0;
}

Boolean tabdiff(const tabspec* a, const tabspec* b) {
  if (a->count != b->count) return true;
  if (!a->count) return false;
  // With equal counts but a missing list, the two are the same only if both lists are missing.
  if (!a->tabs || !b->tabs) return a->tabs != b->tabs;
  return ad::admemory_1027(*a->tabs, *b->tabs, int32_t(a->count) * 8) != 0;
}

// Works from currtabs and ignores the paragraph, so a caller with new tabs must call SetCurrTabs
// first. With no tabs it writes nothing and returns 0.
int32_t changetabsets6x(const paraattrib*, uint8_t* out) {
  size_t have = currtabs.tabs ? size_t(GetHandleSize(currtabs.tabs)) / sizeof(tabentry) : 0;
  // Limited by the entries the handle really holds, and by 255 because the count is written as one
  // byte.
  size_t n = std::min<size_t>({size_t(currtabs.count), have, 255});
  if (!n) return 0;
  dotchar = 0;
  const tabentry* e = reinterpret_cast<const tabentry*>(*currtabs.tabs);
  size_t k = tab_set_strt_60(out, uint16_t(wp6x::leftedge), uint8_t(n));
  for (size_t i = 0; i < n; i++) {
    uint8_t kind = e[i].kind <= 2 ? e[i].kind : 3;
    // A fill of two spaces (0x2020) looks like no leader and is treated as such.
    if (e[i].fill != 0 && e[i].fill != 0x2020) {
      kind |= 0x10;
      // There is one leader for the whole list, so the last tab with a fill decides it.
      dotchar = int16_t(e[i].fill);
    }
    // With 72 points to the inch, a tab at 36 points becomes 600, plus leftedge.
    k += tab_set_repeat_60(out + k, kind, uint16_t(Round(WPU(e[i].position)) + wp6x::leftedge));
  }
  return int32_t(k + tab_set_end_60(out + k, uint8_t(n)));
}

int32_t changedotleader6x(uint8_t* out) {
  uint16_t d = uint16_t(dotchar);
  if (d < 0x100) return int32_t(set_dot_lead_60(out, d, 0));
  uint8_t h = uint8_t(d >> 8), l = uint8_t(d);
  // For a pair of characters the one that is not a space is used, with a flag of 1 if the other is
  // a space: 0x2E20 and 0x202E both give '.' and 1, while 0x2E2E gives '.' and 0.
  return int32_t(set_dot_lead_60(out, h == ' ' ? l : h, h == ' ' || l == ' '));
}

int32_t changejust6x(const paraattrib* p, uint8_t* out) {
  static const uint8_t just[5] = {0, 2, 3, 1, 4};
  // Alignments above 4 are written as 1, the same code as alignment 3.
  return int32_t(just_mode_60(out, p->align <= 4 ? just[p->align] : 1));
}

int32_t changeleading6x(const paraattrib* p, uint8_t* out) {
  size_t k = 0;
  bool incremental = p->paraflags & 0x20;
  // Line height and leading adjustment are separate codes, so the earlier one is set back to 0
  // before the other kind starts. An adjustment following an adjustment is written without that
  // zero.
  if (wp6x::lastleadadj == 1) {
    k += set_line_height_60(out, 0);
    wp6x::oldleadadj = 0;
  } else if (wp6x::lastleadadj == 2) {
    if (!incremental) k += set_lead_adjust_60(out, 0);
    wp6x::oldleadadj = 0;
  }
  int64_t w = WPU(p->leading);
  if (incremental) {
    k += set_lead_adjust_60(out + k, uint16_t(Round(w - wp6x::oldleadadj)));
    wp6x::oldleadadj = Fixed(w);
    wp6x::lastleadadj = 2;
  } else {
    k += set_line_height_60(out + k, uint16_t(Round(w)));
    wp6x::lastleadadj = 1;
  }
  return int32_t(k);
}

int32_t changeorphan6x(const paraattrib* p, uint8_t* out) {
  return int32_t(widow_orphan_60(out, (p->paraflags & 0x10) ? 1 : 0));
}

int32_t changeparaspc6x(const paraattrib* p, const txtattrib* t, uint8_t* out) {
  // Spacing is a multiple of the line, starting at 1.0: 6 points after 12-point text gives 1.5. A
  // text size of 0 keeps 1.0 and avoids the division.
  Fixed v = 0x10000;
  if (p->spaceafter && t->size) v += FixDiv(p->spaceafter, t->size);
  return int32_t(spc_aft_para_60(out, v));
}

int32_t changefirstindent6x(const paraattrib* p, uint8_t* out) {
  return int32_t(frst_ln_indt_60(out, uint16_t(Round(WPU(p->firstindent)))));
}
int32_t changeleftindent6x(const paraattrib* p, uint8_t* out) {
  return int32_t(left_mrg_adj_60(out, uint16_t(Round(WPU(p->leftindent)))));
}
int32_t changerightindent6x(const paraattrib* p, uint8_t* out) {
  return int32_t(right_mrg_adj_60(out, uint16_t(Round(WPU(p->rightindent)))));
}

int32_t changecolor6x(const txtattrib* t, uint8_t* out) {
  rgbrec rgb{};
  if (!ad::adcolor_378(nullptr, t->color, 0x10000, &rgb)) return 0;
  // Colour components have 16 bits and the high byte is kept, so 0xFFFF becomes 0xFF. A colour
  // that cannot be resolved writes no code.
  return int32_t(char_color_60(out, uint8_t(rgb.red >> 8), uint8_t(rgb.green >> 8), uint8_t(rgb.blue >> 8)));
}

int32_t changeshade6x(const txtattrib* t, uint8_t* out) {
  return int32_t(char_shade_chg_60(out, uint8_t(Round(int64_t(t->shade) * 100))));
}

int32_t changekern6x(const txtattrib* t, uint8_t* out) {
  // Kerning is in 1/200 of the em size: 20 at an em of 12 points is 1.2 points, or 20 output units
  // at 72 points to the inch.
  Fixed points = Fixed(int64_t(FixMul(t->kern, get_em_size(*t))) / 200);
  return int32_t(hor_adv_pg_pos_60(out, uint16_t(Round(WPU(points)))));
}

int32_t changetrack6x(const txtattrib* t, uint8_t* out) {
  // Track 0 is the normal width of 100; a track of 200 would give 300 and is held at 250.
  int32_t w = Round(t->track) + 100;
  return int32_t(char_wdth_60(out, int16_t(w > 250 ? 250 : w)));
}

int32_t changefont6x(const txtattrib* t, uint8_t* out) {
  int32_t pid = get_pid6x(t->font);
  if (pid < 0) return 0;
  // Sizes are written in 1/50 point, so 12 points is 600. A font without an ID, checked above,
  // writes nothing.
  return int32_t(new_font_60(out, uint16_t(pid), uint16_t(Round(int64_t(t->size) * 50))));
}

int32_t changesize6x(const txtattrib* t, uint8_t* out) {
  int32_t pid = get_pid6x(t->font);
  if (pid < 0) return 0;
  return int32_t(font_size_chg_60(out, uint16_t(pid), uint16_t(Round(int64_t(t->size) * 50))));
}

int32_t changeundmode6x(uint8_t mode, uint8_t* out) { return int32_t(set_und_sp_mode_60(out, mode)); }

// Mode 0 writes the differences from currtext, mode 1 turns on each attribute the face has, and
// mode 2 turns them off. The record is not const because t->size can change here.
int32_t changeface6x(txtattrib* t, uint8_t* out, int16_t mode) {
  size_t k = 0;
  uint16_t face = t->face, was = currtext.face;
  for (int bit = 0; bit < 12; bit++) {
    uint16_t m = uint16_t(1 << bit);
    if (m == 0x0004 || !vfl2wp_attrib[bit]) continue;
    if (mode == 0 ? !((face ^ was) & m) : !(face & m)) continue;
    bool on = mode != 2 && (face & m);
    k += attribute_change_60(out + k, on, vfl2wp_attrib[bit]);
    // Turning on 0x0020 or 0x0040 enlarges the record's size by 5/3, 12 points becoming 20. No
    // size code is written here, so callers write the size before the face.
    if (on && (m == 0x0020 || m == 0x0040)) t->size = FixMul(t->size, 0x1AAAA);
  }
  if (mode != 0 || ((face ^ was) & 0x1004)) {
    // 0 underlines words only; a change back to plain underline needs 1.
    // The mode goes first: a reader takes it when the underline turns on.
    k += changeundmode6x((face & 0x1000) ? 0 : 1, out + k);
    uint8_t want = mode != 2 && (face & 0x1004);
    // Going from plain to words-only underline changes the mode alone; the attribute is already on
    // and is not written again.
    if (want != wp6x::underlineison) {
      wp6x::underlineison = want;
      k += attribute_change_60(out + k, want, 14);
    }
  }
  return int32_t(k);
}

// Writes the whole set of text attributes without comparing, as style packets need. The result is
// the position after the last byte, and mode goes to changeface6x.
uint8_t* dofirsttext(txtattrib* t, uint8_t* out, int16_t mode) {
  out += changecolor6x(t, out);
  out += changeshade6x(t, out);
  out += changetrack6x(t, out);
  out += changefont6x(t, out);
  out += changesize6x(t, out);
  return out + changeface6x(t, out, mode);
}

uint8_t* dofirstpara(const paraattrib* p, const txtattrib* t, uint8_t* out) {
  out += changetabsets6x(p, out);
  // Has to follow the tab set, which is what sets dotchar.
  if (dotchar) out += changedotleader6x(out);
  out += changejust6x(p, out);
  out += changeleading6x(p, out);
  out += changeorphan6x(p, out);
  out += changeparaspc6x(p, t, out);
  out += changefirstindent6x(p, out);
  out += changeleftindent6x(p, out);
  return out + changerightindent6x(p, out);
}

namespace {
// Makes spec the tab list in force, with our own copy of its entries.
void SetCurrTabs(const tabspec& spec) {
  if (currtabs.tabs) DisposeHandle(currtabs.tabs);
  currtabs = spec;
  currtabs.tabs = nullptr;
  // HandToHand replaces the handle with a duplicate, so spec's own handle still belongs to the
  // caller. If that fails the field is cleared below; otherwise the caller's handle would be
  // disposed here later as well.
  if (spec.tabs) HandToHand(&(currtabs.tabs = spec.tabs));
  if (!currtabs.tabs || MemError()) {
    currtabs.tabs = nullptr;
    currtabs.count = 0;
  }
}
}  // namespace

// Writes codes for what differs from currpara but does not update currpara, which is left to the
// caller. A tabindex of -1 keeps the tabs in force.
uint8_t* doparachanges(const paraattrib* p, const txtattrib* t, uint8_t* out) {
  if (p->tabindex != -1) {
    tabspec spec{};
    if (gettabspec(p->tabindex, &spec) == 0) {
      if (tabdiff(&spec, &currtabs)) {
        SetCurrTabs(spec);
        out += changetabsets6x(p, out);
        if (dotchar) out += changedotleader6x(out);
      }
      if (spec.tabs) DisposeHandle(spec.tabs);
    }
  }
  if (p->spaceafter != currpara.spaceafter) out += changeparaspc6x(p, t, out);
  if (p->leftindent != currpara.leftindent) out += changeleftindent6x(p, out);
  if (p->firstindent != currpara.firstindent) out += changefirstindent6x(p, out);
  if (p->rightindent != currpara.rightindent) out += changerightindent6x(p, out);
  if (p->align != currpara.align) out += changejust6x(p, out);
  // The flag 0x20 decides whether leading is a height or an adjustment, so a change of the flag
  // alone needs a new code.
  if (p->leading != currpara.leading || ((p->paraflags ^ currpara.paraflags) & 0x20)) out += changeleading6x(p, out);
  if ((p->paraflags ^ currpara.paraflags) & 0x10) out += changeorphan6x(p, out);
  return out;
}

uint8_t* dotextchanges(txtattrib* t, uint8_t* out) {
  if (t->color != currtext.color) out += changecolor6x(t, out);
  if (t->shade != currtext.shade) out += changeshade6x(t, out);
  if (t->track != currtext.track) out += changetrack6x(t, out);
  if (t->font != currtext.font) out += changefont6x(t, out);
  if (t->size != currtext.size) out += changesize6x(t, out);
  // The face goes last because it can enlarge t->size, which would disturb the size comparison
  // above.
  return out + changeface6x(t, out, 0);
}

uint8_t* doparastyle(uint8_t* out, Boolean closeonly) {
  using namespace wp6x;
  if (oldpstyleid > 0) {
    uint16_t n = uint16_t(oldpstyleid);
    out += para_end_on_60(out, n);
    *out++ = 0x8C;
    // The owed return belongs inside the end packet, between the two 0x8C bytes.
    if (needret) {
      *out++ = 0xCC;
      needret = 0;
    }
    *out++ = 0x8C;
    // A copy, because dofirsttext takes a record it may change. Mode 2 then turns the old style's
    // attributes off.
    txtattrib t = laststyletext;
    out = dofirstpara(&laststylepara, &t, out);
    out = dofirsttext(&t, out, 2);
    out += para_end_off_60(out);
    countstyleuse(n - 1, 1);
  }
  if (closeonly) return out;
  if (currpstyleid > 0) {
    uint16_t n = uint16_t(currpstyleid);
    // Attributes still on are turned off before the style opens, so that the style's own can be
    // turned on from a clean start.
    out += changeface6x(&currtext, out, 2);
    out += para_begin_on_60(out, n);
    parastylerec s{};
    bool got = getstylebyindex2(int16_t(n - 1), &s, true);
    if (got) {
      if (n == 1) s.attributes = defaulttxtstyle;
      // From here the style's attributes are the current ones, and later runs write codes only
      // where they depart from the style.
      currpara = s.paragraph;
      currtext = s.attributes;
      out = dofirstpara(&currpara, &currtext, out);
      out = dofirsttext(&currtext, out, 1);
    }
    out += para_begin_off_60(out);
    out += para_2_begin_on_60(out, n);
    tabspec spec{};
    if (got && s.paragraph.tabindex != -1 && gettabspec(s.paragraph.tabindex, &spec) == 0) {
      SetCurrTabs(spec);
      if (spec.tabs) DisposeHandle(spec.tabs);
    } else {
      // Without tabs from the style the list is emptied, so the next paragraph that has tabs is
      // seen as different and writes them.
      SetCurrTabs(tabspec{});
    }
    if (got && s.tabs.tabs) DisposeHandle(s.tabs.tabs);
    out += para_2_begin_off_60(out);
    countstyleuse(n - 1, 2);
  }
  // Remembered even when no style was opened: 0 tells the next call that there is nothing to
  // close.
  oldpstyleid = currpstyleid;
  laststyletext = text;
  laststylepara = para;
  return out;
}

uint8_t* dotextstyleoff(uint8_t* out) {
  using namespace wp6x;
  if (oldtstyleid > 0) {
    // Text styles are numbered after the paragraph styles: with numpstyle 3, text style 2 is
    // number 5 and is counted at index 4.
    uint16_t n = uint16_t(numpstyle + oldtstyleid);
    out += char_end_on_60(out, n);
    txtattrib t = laststyletext;
    out = dofirsttext(&t, out, 2);
    out += char_end_off_60(out);
    countstyleuse(n - 1, 1);
  }
  return out;
}

uint8_t* dotextstyleon(uint8_t* out) {
  using namespace wp6x;
  // The old style must be closed first, while laststyletext and oldtstyleid still describe it;
  // both are replaced at the end.
  out = dotextstyleoff(out);
  if (needret) {
    *out++ = 0xCC;
    needret = 0;
  }
  if (currtstyleid > 0) {
    uint16_t n = uint16_t(numpstyle + currtstyleid);
    out += changeface6x(&currtext, out, 2);
    out += char_begin_on_60(out, n);
    txtstylerec s{};
    // Text style 1 stands for the default text and is not looked up in the style list.
    if (currtstyleid == 1) currtext = defaulttxtstyle;
    else if (getstylebyindex2(int16_t(currtstyleid - 1), &s, false)) currtext = s.attributes;
    out = dofirsttext(&currtext, out, 1);
    out += char_begin_off_60(out);
    countstyleuse(n - 1, 2);
  }
  laststyletext = text;
  oldtstyleid = currtstyleid;
  return out;
}
