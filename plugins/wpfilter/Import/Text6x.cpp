// The 6.x document text: chunks of up to 256 characters that share one set
// of attributes, the function codes and their handlers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/FixMath.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"
#include "wpfilter/Tables6x.h"

namespace {
// The place in buff is kept between calls of importwp6x, as each call gives back one chunk. A
// function that cannot be taken yet stays at bindex6, and the next call starts with it.
int16_t bindex6 = 0;
int32_t blockcount = 0;
uint8_t eof6 = 0, eob6 = 1;
// A depth, not a flag: undone stretches may nest, and text counts again once it is back to 0.
uint8_t undo = 0;
// Attributes waiting for the next chunk; importwp6x puts them in force when it is called again.
txtattrib new_t6{};
paraattrib new_p6{};
// footNoteOn asks for a closing return once a note has been queued; resetcharstyleid puts off the
// change of the style number to the next call.
uint8_t new_attrib6 = 0, first_fun6 = 1, footNoteOn = 0, resetcharstyleid = 0, continueIndent = 0;
// Bits 0x01 and 0x02 mean that the font brought the face bit of the same value, 0x04 and 0x08 that
// an attribute code did.
uint8_t attsetby = 0;
// The full size from before text was reduced by attribute 5 or 6, put back when that attribute
// ends.
Fixed oldsize6 = 0;
uint8_t uline_all = 1;
// Fetched once by StartImport; the style codes go back to these.
parastylerec defaultparastyle{};
txtstylerec defaulttxtstyle{};
// The kerning sequence.
uint8_t pass = 0, kernSaved = 0;
Fixed kernKept = 0;
txtattrib kernT{};
paraattrib kernP{};
// Tab lists the import made; one the record may still hold is released when
// the host has the next one.
std::vector<Handle> madeTabs;
// A list the host's record may still point to, so WpReplaceTabs must not release it.
Handle recordTabs = nullptr;

int16_t S16(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t S32(const uint8_t* p) { return int32_t(uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24)); }

// Distances in 1/1200 inch and sizes in 1/3600 inch, to points.
Fixed Dist(int32_t v) { return Fixed(std::clamp<int64_t>(int64_t(v) * ptperin / 1200, INT32_MIN, INT32_MAX)); }
// A value of 600 is a sixth of an inch, or 12 points. The product is made in 64 bits and then
// clamped.
Fixed SizeUnits(int32_t v) { return Fixed(std::clamp<int64_t>(int64_t(v) * ptperin / 3600, INT32_MIN, INT32_MAX)); }
// Adding a half and clearing the fraction rounds to the nearest point: 11.5 becomes 12.
Fixed WholePoints(Fixed v) { return Fixed(int32_t((int64_t(v) + 0x8000) & ~int64_t(0xFFFF))); }

uint8_t Conv(uint8_t c) {
  // Without a whole table of 256 bytes the character passes unchanged; the size check keeps any c
  // inside the table.
  if (convreshndl && *convreshndl && GetHandleSize(convreshndl) >= 256) return uint8_t((*convreshndl)[c]);
  return c;
}

// A view of one function: its bytes and length.
struct Fn {
  const uint8_t* p;
  int32_t len;
  // Offsets must not be negative, as just the upper end is checked. Reads past the end give 0.
  uint8_t at(int32_t i) const { return i < len ? p[i] : 0; }
  int16_t s16(int32_t i) const { return i + 1 < len ? S16(p + i) : 0; }
  int32_t s32(int32_t i) const { return i + 3 < len ? S32(p + i) : 0; }
};

tabentry* TabEntries(size_t* n) {
  *n = tabs && *tabs ? size_t(GetHandleSize(tabs)) / sizeof(tabentry) : 0;
  return *n ? reinterpret_cast<tabentry*>(*tabs) : nullptr;
}

// Lists the host supplied are not in madeTabs, and so are not disposed of here.
bool Made(Handle h) { return std::find(madeTabs.begin(), madeTabs.end(), h) != madeTabs.end(); }


void tab_set_60(const Fn& f) {
  // Signed, so a count byte of 128 or more gives an empty list.
  int8_t n = int8_t(f.at(10));
  int16_t edge = f.s16(8);
  std::vector<tabentry> list;
  int32_t last = 0;
  for (int32_t k = 0; k < n && 11 + 3 * k + 2 < f.len; ++k) {
    uint8_t t = f.at(11 + 3 * k);
    int32_t v = f.s16(12 + 3 * k);
    if (!(t & 0x80)) {
      tabentry e{};
      e.fill = (t & 0x10) ? 0x202E : 0;
      // Positions at or past the edge are measured from it; those before it stay as they are. With
      // an edge of 1200, 1800 becomes 600, which is 36 points.
      if (v >= edge) v -= edge;
      e.position = Dist(v);
      uint8_t kind = t & 7;
      e.kind = kind <= 3 ? kind : 0;
      list.push_back(e);
      last = v;
    } else {
      // An entry with the high bit set repeats the last tab, with the count in its low seven bits.
      // After a tab at 600, a count of 3 and a distance of 600 add tabs at 1200, 1800 and 2400
      // units.
      int count = t & 0x7F;
      Fixed step = Dist(v);
      if (!list.empty()) {
        Fixed at = Dist(last);
        for (int i = 0; i < count; ++i) {
          tabentry e = list.back();
          at += step;
          e.position = at;
          list.push_back(e);
        }
      }
      last = v;
    }
  }
  WpReplaceTabs(list);
}

void page_grp_60(const Fn& f, paraattrib* p, txtattrib*) {
  if (f.at(1) != 6) return;
  if (f.at(7) & 1) {
    // Flag 0x10 takes the place of 0x08. Switching off clears just 0x10 and leaves keepstart and
    // keepend as they were.
    p->paraflags = uint8_t((p->paraflags | 0x10) & ~0x08);
    p->keepstart = p->keepend = 2;
  } else {
    p->paraflags = uint8_t(p->paraflags & ~0x10);
  }
}

void par_grp_60(const Fn& f, paraattrib* p, txtattrib* t) {
  // The same bytes are read both as a 16-bit distance and as a 32-bit value; the subcode decides
  // which one counts.
  Fixed d16 = Dist(f.s16(7));
  Fixed d32 = f.s32(7);
  switch (f.at(1)) {
    // lead_calc is not passed the new value, so the shared variable has to be set first.
    case 0: linesize = d16; lead_calc(p, t); break;
    case 1: spacing = d32; lead_calc(p, t); break;
    case 4: tab_set_60(f); break;
    case 5: {
      static const int8_t kAlign[5] = {0, 3, 1, 2, 4};
      // Codes above 4 leave the alignment alone.
      if (f.at(7) < 5) p->align = uint8_t(kAlign[f.at(7)]);
      break;
    }
    case 7: leading = d16; lead_calc(p, t); break;
    // The value is a factor of which the line itself takes 1.0, so 1.5 at a size of 12 leaves 6
    // points after the paragraph.
    case 10: p->spaceafter = FixMul(t->size, d32 - 0x10000); break;
    case 11: p->firstindent = d16; break;
    case 12: p->leftindent = d16; break;
    case 13: p->rightindent = d16; break;
    default: break;
  }
}

void set_align_char_60(const Fn& f, paraattrib*, txtattrib*) {
  size_t n = 0;
  tabentry* e = TabEntries(&n);
  for (size_t i = 0; i < n; ++i) e[i].alignchar = f.at(7);
}

// An underline in force follows the new mode.
void set_uline_60(const Fn& f, paraattrib*, txtattrib* t) {
  uline_all = f.at(7);
  // Both kinds are cleared before one is set, so the face does not carry the two together.
  if (t->face & (0x04 | 0x1000)) t->face = uint16_t((t->face & ~(0x04 | 0x1000)) | (uline_all ? 0x04 : 0x1000));
}

void color_60(const Fn& f, paraattrib*, txtattrib* t) {
  uint8_t r = f.at(7), g = f.at(8), b = f.at(9);
  int16_t c = 1;
  if (colorisdefd(r, g, b, &c)) {
    t->color = c;
    return;
  }
  // The file gives 8 bits a component, widened into the high byte: 0xFF becomes 0xFF00.
  t->color = WpNewColour(uint16_t(r * 256), uint16_t(g * 256), uint16_t(b * 256));
}

// Percent to a fraction: 50 becomes 0x8000.
void shading_60(const Fn& f, paraattrib*, txtattrib* t) { t->shade = Fixed((int32_t(f.at(7)) << 16) / 100); }

void font_change_60(const Fn& f, paraattrib*, txtattrib* t) {
  bool known = false;
  WpFontInfo fi = WpFont6x(U16(f.p + 6), &known);
  if (f.len < 8 || !known) return;
  t->font = fi.font;
  // The old font's face bits are dropped before the new font's are added. A bit that an attribute
  // code switched on stays whichever font follows.
  attsetby &= uint8_t(~0x01);
  if (!(attsetby & 0x04)) t->face &= uint16_t(~0x01);
  attsetby &= uint8_t(~0x02);
  if (!(attsetby & 0x08)) t->face &= uint16_t(~0x02);
  if (fi.flags & 1) t->face |= 0x01, attsetby |= 0x01;
  if (fi.flags & 2) t->face |= 0x02, attsetby |= 0x02;
}

void font_size_change_60(const Fn& f, paraattrib*, txtattrib* t) {
  t->size = WholePoints(SizeUnits(f.s16(10)));
  if (t->face == 0x20 || t->face == 0x40) {
    // The full size is kept for the end of the attribute; the text gets about 0.6 of it, so 12
    // points become 7.2.
    oldsize6 = t->size;
    t->size = FixMul(t->size, 0x9999);
  }
}

void set_dot_leader_60(const Fn& f, paraattrib*, txtattrib*) {
  uint8_t l = f.at(7);
  // With a positive byte 9 the leader is followed by 0x20, so 0x2E gives 0x2E20; otherwise it
  // stands alone as 0x002E. Tabs without a fill stay without one.
  uint16_t fill = int8_t(f.at(9)) > 0 ? uint16_t(l * 256 + 0x20) : l;
  size_t n = 0;
  tabentry* e = TabEntries(&n);
  for (size_t i = 0; i < n; ++i)
    if (e[i].fill) e[i].fill = fill;
}

void char_width_60(const Fn& f, paraattrib*, txtattrib* t) {
  Fixed em = get_em_size(*t);
  if (!em) {
    t->track = 0;
    return;
  }
  // GetFontInfo describes the font of the current port, not the one in t.
  FontInfo info{};
  GetFontInfo(&info);
  // (p / 100 - 1) x w / em x 200, rounded.
  int64_t num = (int64_t(f.s16(7)) - 100) * info.widMax * 2 * 65536;
  // For 110 percent, a widMax of 12 and an em of 12 points this is 10 x 12 x 2 / 12, a track of
  // 20. The two shifts drop the fraction after rounding.
  t->track = Fixed(std::clamp<int64_t>((num * 65536 / em + 0x8000) >> 16 << 16, INT32_MIN, INT32_MAX));
}

void attrib(const Fn& f, txtattrib* t, bool on) {
  uint8_t b = f.at(1);
  // Codes with the high bit set and numbers above 15 change nothing; bit 6 is masked off.
  if (b & 0x80) return;
  uint8_t a = b & 0x3F;
  if (a > 15) return;
  auto flag = [&](uint16_t bit) { t->face = on ? uint16_t(t->face | bit) : uint16_t(t->face & ~bit); };
  switch (a) {
    case 0: case 1: case 2: case 3: case 4: setunsetsize(on, int8_t(a), &t->size); break;
    case 5: case 6: {
      uint16_t bit = a == 5 ? 0x20 : 0x40;
      if (on) {
        // A second switch-on is ignored, since it would reduce the size again and overwrite
        // oldsize6 with the reduced one.
        if (!(t->face & bit)) {
          oldsize6 = t->size;
          t->size = FixMul(t->size, 0x9999);
          t->face |= bit;
        }
      } else {
        t->size = oldsize6;
        t->face &= uint16_t(~bit);
      }
      break;
    }
    case 7: flag(0x08); break;
    case 8:
      if (on) attsetby |= 0x08, t->face |= 0x02;
      else {
        attsetby &= uint8_t(~0x08);
        // The bit stays while the font still holds it; attribute 12 below keeps the same rule for
        // face bit 0x01.
        if (!(attsetby & 0x02)) t->face &= uint16_t(~0x02);
      }
      break;
    case 9: flag(0x10); break;
    case 11: case 14:
      // Underline while spaces are not underlined is word underline.
      if (on) t->face |= uline_all ? 0x04 : 0x1000;
      else t->face &= uint16_t(~(0x04 | 0x1000));
      break;
    case 12:
      if (on) attsetby |= 0x04, t->face |= 0x01;
      else {
        attsetby &= uint8_t(~0x04);
        if (!(attsetby & 0x01)) t->face &= uint16_t(~0x01);
      }
      break;
    case 13: flag(0x200); break;
    case 15: flag(0x800); break;
    default: break;
  }
}

void attrib_on_60(const Fn& f, paraattrib*, txtattrib* t) { attrib(f, t, true); }
void attrib_off_60(const Fn& f, paraattrib*, txtattrib* t) { attrib(f, t, false); }

void style_grp_60(const Fn& f, paraattrib* p, txtattrib* t) {
  uint16_t packet = f.len >= 8 ? U16(f.p + 6) : 0;
  switch (f.at(1)) {
    case 0:
      // Must be cleared, or the next call would set the style number back to 1 while this style is
      // in force.
      resetcharstyleid = 0;
      if (getstyles) {
        int16_t id = WpStyleId6x(packet);
        currtstyleid = int16_t(id + 1);
        txtstylerec s{};
        if (ad::adstyle_1854(id, &s)) *t = s.attributes;
      }
      break;
    case 3:
      // The chunk being gathered still belongs to the ending style, so its number is changed at
      // the start of the next call instead.
      resetcharstyleid = 1;
      if (getstyles) {
        txtstylerec s{};
        if (ad::adstyle_1854(0, &s)) *t = s.attributes;
      }
      break;
    case 4:
      if (getstyles) {
        int16_t id = WpStyleId6x(packet);
        currpstyleid = int16_t(id + 1);
        currtstyleid = -2;
        parastylerec s{};
        if (ad::adstyle_1846(id, &s)) {
          *p = s.paragraph;
          *t = id ? s.attributes : defaulttxtstyle.attributes;
          if (s.tabs.tabs) DisposeHandle(s.tabs.tabs);  // the fetched copy is ours
        }
      } else {
        *p = defaultparastyle.paragraph;
        *t = defaulttxtstyle.attributes;
      }
      break;
    case 9:
      currpstyleid = 1;
      *t = defaulttxtstyle.attributes;
      *p = defaultparastyle.paragraph;
      break;
    default: break;
  }
}

// True when a note was queued (a note met before comes no second time, nor
// the return before the notes).
bool note_grp_60(const Fn& f) {
  // The tests stand before the call, so that other subcodes and functions too short for an id
  // queue nothing.
  return (f.at(1) == 0 || f.at(1) == 2) && f.len >= 8 && WpAddNote6x(U16(f.p + 6));
}

using Handler = void (*)(const Fn&, paraattrib*, txtattrib*);

// Shared by the document text and the styles. Callers have to allow for null, the answer for a
// subcode without a handler.
Handler CharGroup(uint8_t sub) {
  switch (sub) {
    case 0: return set_align_char_60;
    case 2: case 3: return set_uline_60;
    case 24: return color_60;
    case 25: return shading_60;
    case 26: return font_change_60;
    case 27: return font_size_change_60;
    case 30: return set_dot_leader_60;
    case 35: return char_width_60;
    default: return nullptr;
  }
}

bool Full(int32_t count) { return count >= 256 || new_attrib6; }

// The byte at offset k from bindex6, read on into the file past the block.
int Peek(int32_t k) {
  int32_t i = bindex6 + k;
  if (i < blockcount) return buff[i];
  uint8_t b = 0;
  int32_t n = 1;
  // docpos lies just past the block, so with 4096 bytes read and docpos at 9000, index 4098 is
  // read at 9002. The file position is moved by this. A failure gives -1, which equals no byte.
  if (SetFPos(gfnum, fsFromStart, docpos + (i - blockcount)) || FSRead(gfnum, &n, &b) || n != 1) return -1;
  return b;
}

// Applies a group function to the chunk's attributes, or to the pending ones
// once the chunk holds a character.
void GroupPath(int32_t count, const Fn& f, Handler h, bool note = false) {
  paraattrib* p = &para;
  txtattrib* t = &text;
  if (count > 0) {
    // One copy per call lets the codes that follow each other build on one another.
    if (first_fun6) {
      new_t6 = text;
      new_p6 = para;
      first_fun6 = 0;
    }
    new_attrib6 = 1;
    p = &new_p6;
    t = &new_t6;
  }
  // Without a handler the change is still marked as pending, so the chunk ends at the code.
  if (h) h(f, p, t);
  if (note) {
    if (note_grp_60(f)) footNoteOn = 1;
  }
}

// Works on the same function over several calls, because the kerned character must go out in a
// chunk of its own. pass tells how far it has come, and bindex6 moves past the function at the
// last pass, or at once when there is nothing to kern.
uint8_t Kerning(int32_t* count, const Fn& f) {
  if (f.at(7)) {
    bindex6 = int16_t(bindex6 + f.len);
    return 1;
  }
  switch (pass) {
    case 0:
      if (*count == 0) {
        bindex6 = int16_t(bindex6 + f.len);
        return 1;
      }
      kernSaved = 0;
      // The change came after the character, so it is parked; left pending, it would be applied to
      // that character.
      if (new_attrib6) {
        kernT = new_t6;
        kernP = new_p6;
        kernSaved = 1;
        new_attrib6 = 0;
      }
      pass = 1;
      if (*count > 1) {
        // The rest of the chunk goes out without its last character, which pass 1 puts into the
        // next chunk.
        kernchar = tmpstr[--*count];
        return 0;
      }
      kernchar = tmpstr[0];
      [[fallthrough]];
    case 1: {
      // When pass 0 falls through, the character is still in tmpstr and must not be added twice.
      if (*count == 0) tmpstr[(*count)++] = kernchar;
      kernKept = text.kern;
      Fixed em = get_em_size(text);
      if (!em) {
        text.kern = 0;
      } else {
        Fixed v = Dist(f.s16(8));
        // Counted in 200ths of the em, rounded to tens and limited to 500 either way. A distance
        // of 20 units is 1.2 points; at an em of 12, k is 2 and the kern 20.
        int64_t k = (int64_t(20) * v * 65536 / em + 0x8000) >> 16;
        text.kern = Fixed(10 * std::clamp<int64_t>(k, -50, 50) << 16);
      }
      pass = 2;
      return 0;
    }
    default:
      if (kernSaved) {
        text = kernT;
        para = kernP;
        kernSaved = 0;
      }
      // Comes after the parked attributes are put back, so the old kern value wins in either case.
      text.kern = kernKept;
      bindex6 = int16_t(bindex6 + f.len);
      pass = 0;
      return 1;
  }
}

uint8_t AddChar(int32_t* count, int32_t len, uint8_t c, bool isReturn = false) {
  // A refusal consumes nothing. A return obeys this as well and waits for the next chunk while a
  // change is pending; once stored, it ends its chunk.
  if (Full(*count)) return 0;
  tmpstr[(*count)++] = c;
  bindex6 = int16_t(bindex6 + len);
  return isReturn ? 0 : 1;
}

// A character of the sets that the Windows code page's tables do not read
// (Mac Roman letters the code page lacks, other scripts' letters): the
// script that has it and its one or two bytes.
struct WpScriptChar {
  uint16_t setnum;  // set << 8 | number
  // b2 is 0 for a character of one byte.
  uint8_t script, b1, b2;
};
#include "ScriptChars6x.inc"

// A script set on the run comes before the one its font belongs to.
int TextScript(const txtattrib& t) { return t.script ? t.script : FontToScript(t.font); }

// The script and bytes of a (set, number): the text's own script's where
// it has the character too, else the first script's.
const WpScriptChar* ScriptChar(uint8_t set, uint8_t n, int own) {
  const uint16_t key = uint16_t(set << 8 | n);
  const WpScriptChar* inEnd = kWpInScript + std::size(kWpInScript);
  // kWpInScript must be sorted by setnum and then by script, and kWpToScript by setnum, for these
  // searches to work. Set 4, number 3 is looked up as 0x0403.
  const WpScriptChar* in = std::lower_bound(kWpInScript, inEnd, std::pair<uint16_t, int>{key, own},
                                            [](const WpScriptChar& e, const std::pair<uint16_t, int>& k) {
                                              return e.setnum < k.first || (e.setnum == k.first && e.script < k.second);
                                            });
  // lower_bound answers the first entry that is not smaller, which may be another character's, so
  // the match has to be checked.
  if (in != inEnd && in->setnum == key && in->script == own) return in;
  const WpScriptChar* end = kWpToScript + std::size(kWpToScript);
  const WpScriptChar* at =
      std::lower_bound(kWpToScript, end, key, [](const WpScriptChar& e, uint16_t k) { return e.setnum < k; });
  return at != end && at->setnum == key ? at : nullptr;
}


// Characters of another script than the text's go in a run of that
// script: a change ends the stretch before them (answers false, nothing
// consumed) unless the stretch is still empty.
bool InScript(int32_t count, int script) {
  if (TextScript(text) == script) return true;
  if (count > 0) {
    if (!new_attrib6) new_t6 = text;
    // The next call takes over this script, so the same function then passes the test at the top
    // and its character is added.
    new_t6.script = uint8_t(script);
    new_attrib6 = 1;
    return false;
  }
  // No character uses the old script yet, so the change can take effect at once.
  text.script = uint8_t(script);
  if (new_attrib6) new_t6.script = uint8_t(script);
  return true;
}

uint8_t Extended(int32_t* count, const Fn& f) {
  // Room for two bytes is needed, so a chunk of 255 is already too full.
  if (Full(*count) || *count >= 255) return 0;
  uint8_t n = f.at(1), set = f.at(2), v = 0;
  if (set == 1 && n < 180) v = mnational1_lookup[n];
  else if (set == 4 && n < 79) v = typo_lookup[n];
  else if (set == 6 && n < 100) v = mathsci_lookup[n];
  else if (set == 8 && n < 26) v = greek_lookup[n];
  // Another script's letter before the Windows code page's, whose letters
  // Mac Roman lacks would become other ones.
  if (const WpScriptChar* c = ScriptChar(set, n, TextScript(text))) {
    if (!InScript(*count, c->script)) return 0;
    // These bytes are already in the target script and do not go through Conv, unlike the ones
    // from the lookup tables.
    tmpstr[(*count)++] = c->b1;
    if (c->b2) tmpstr[(*count)++] = c->b2;
  } else if (v) {
    if (!InScript(*count, smRoman)) return 0;
    tmpstr[(*count)++] = Conv(v);
  }
  // A character that no table knows is dropped, but its function is still consumed.
  bindex6 = int16_t(bindex6 + f.len);
  return 1;
}

uint8_t TabGroup(int32_t* count, const Fn& f) {
  if (Full(*count)) return 0;
  switch (f.at(1)) {
    case 0x30:
      // Counts indent codes that follow each other directly. Of two in a row the first sees 0 and
      // finds the second by Peek, so the second raises the count to 2. A later one, after other
      // text, is ignored while the count is not 0.
      if (applyindentNum == 0 || continueIndent) {
        indentflag = 1;
        ++applyindentNum;
        continueIndent = Peek(f.len) == 0xE0 && Peek(f.len + 1) == 0x30;
      }
      break;
    case 0x00:
      if (indentflag == 1) indentflag = 2;
      break;
    case 0x38: indentflag = 3; break;
    default: tmpstr[(*count)++] = 9; break;
  }
  bindex6 = int16_t(bindex6 + f.len);
  return 1;
}
}  // namespace

void WpReplaceTabs(const std::vector<tabentry>& list) {
  Handle h = NewHandle(Size(list.size() * sizeof(tabentry)));
  // Without memory the old list stays in force.
  if (!h) return;
  if (!list.empty()) std::memcpy(*h, list.data(), list.size() * sizeof(tabentry));
  Handle old = tabs;
  tabs = h;
  madeTabs.push_back(h);
  // The old list is released if the import made it and the record does not hold it. It leaves
  // madeTabs first, so that WpReleaseTabs6x cannot release it a second time.
  if (old && old != recordTabs && Made(old)) {
    madeTabs.erase(std::find(madeTabs.begin(), madeTabs.end(), old));
    DisposeHandle(old);
  }
}

int16_t WpNewColour(uint16_t red, uint16_t green, uint16_t blue) {
  unsigned char name[256];
  WpString(name, 3);
  char digits[8];
  myitoa(digits, nextavailcolor());
  for (const char* d = digits; *d && name[0] < 255; ++d) name[++name[0]] = uint8_t(*d);
  Handle list = ad::adcolor_343();
  int32_t n = list ? ad::adcolor_359(list) : 0;
  // -4 also stands for a missing list; the text then falls back to colour 1, and no colour is
  // added.
  int16_t number = list ? ad::adcolor_364(list, n + 1) : -4;
  if (number == -4) return 1;
  ad::adcolor_371(list, number, 0, name);
  const uint16_t comp[3] = {red, green, blue};
  colorblock block{};
  ad::adcc_274(FourCC("VRGB"), comp, &block);
  ad::adcolor_373(list, number, 1, FourCC("VRGB"), &block);
  ad::admenu_1031(-1);
  return number;
}

// Estimates the em as twice the width of the digit 0 in the font family's width table. Any table
// that is missing, cut short or without that digit gives 0, which callers must test before
// dividing.
Fixed get_em_size(const txtattrib& t) {
  Handle fond = GetResource(FourCC("FOND"), t.font);
  if (!fond || !*fond) return 0;
  const auto* r = reinterpret_cast<const uint8_t*>(*fond);
  size_t n = size_t(GetHandleSize(fond));
  auto be16 = [&](size_t at) { return at + 2 <= n ? uint16_t((r[at] << 8) | r[at + 1]) : uint16_t(0); };
  auto be32 = [&](size_t at) { return at + 4 <= n ? (uint32_t(be16(at)) << 16) | be16(at + 2) : 0u; };
  int first = be16(4), last = be16(6);
  size_t table = be32(16);
  if (!table || table + 2 > n || last < first || '0' < first || '0' > last) return 0;
  size_t entries = size_t(be16(table)) + 1;
  // A style word, then a width for each character from first to last and two more: 0 to 255 makes
  // 518 bytes.
  size_t entrySize = 2 + 2 * size_t(last - first + 3);
  // The first table serves when none has exactly the text's face.
  size_t chosen = table + 2;
  for (size_t i = 0; i < entries; ++i) {
    size_t at = table + 2 + i * entrySize;
    if (at + entrySize > n) break;
    if (be16(at) == t.face) {
      chosen = at;
      break;
    }
  }
  if (chosen + entrySize > n) return 0;
  uint16_t w = be16(chosen + 2 + 2 * size_t('0' - first));  // 4.12 fraction of the em
  // A width of 0x0800 is half an em, so at 12 points the result is 12.
  return Fixed(int64_t(2) * w * t.size / 4096);
}

// Makes the next call read a block. Pending attributes, undo and the current tabs are not touched.
void WpRestartText6x() {
  eof6 = 0;
  eob6 = 1;
  bindex6 = 0;
  blockcount = 0;
}

// The tab lists the import made and still holds.
void WpReleaseTabs6x() {
  // Lists still in use as tabs or oldtabs are spared. They leave madeTabs too, so the import no
  // longer counts them as its own to release.
  for (Handle h : madeTabs)
    if (h != tabs && h != oldtabs) DisposeHandle(h);
  madeTabs.clear();
  recordTabs = nullptr;
}

// For a handle that passes to another owner or is about to be disposed of; it does not release
// anything itself.
void WpForgetTabs6x(Handle h) {
  auto it = std::find(madeTabs.begin(), madeTabs.end(), h);
  if (it != madeTabs.end()) madeTabs.erase(it);
  if (h == recordTabs) recordTabs = nullptr;
}

// The record now holds the current list: one it held before is released.
void WpRecordTabs6x(Handle held) {
  // Released just when the record has moved on to another list, the old one is not current and the
  // import made it.
  if (recordTabs && recordTabs != held && recordTabs != tabs && Made(recordTabs)) {
    Handle gone = recordTabs;  // forgetting it clears recordTabs
    WpForgetTabs6x(gone);
    DisposeHandle(gone);
  }
  recordTabs = held;
}

uint8_t process_function_6x(int32_t* count, int32_t len) {
  Fn f{buff + bindex6, len};
  uint8_t b = f.p[0], sub = f.at(1);
  auto skip = [&] {
    bindex6 = int16_t(bindex6 + len);
    return uint8_t(1);
  };
  // Comes before the undo test, since the closing code must be seen inside an undone stretch. A
  // close without an opening is ignored.
  if (b == 0xF1) {
    if (sub == 0) ++undo;
    else if (sub == 1 && undo) --undo;
    return skip();
  }
  if (undo) return skip();
  if (b == 0x80 || b == 0x81 || b == 0xB4 || b == 0xC7 || (b >= 0xBD && b <= 0xC6) || (b >= 0xCD && b <= 0xCF))
    return AddChar(count, len, 0x20);
  if (b == 0x82 || b == 0x83 || b == 0x85) return AddChar(count, len, 0x1F);
  if (b == 0x84) return AddChar(count, len, '-');
  if (b == 0x86 || b == 0x87) return AddChar(count, len, 0x1D);
  if (b == 0x89 || (b >= 0xB5 && b <= 0xB9) || (b >= 0xC8 && b <= 0xCC)) return AddChar(count, len, 13, true);
  if (b == 0x88 || (b >= 0x8A && b <= 0x97) || (b >= 0xBA && b <= 0xBC)) return skip();
  // Nothing is applied for these, but the chunk still ends at them.
  if (b >= 0x98 && b <= 0xB3) {
    GroupPath(*count, f, nullptr);
    return skip();
  }
  switch (b) {
    case 0xD0:
      if (sub == 0 || sub >= 29) return skip();
      // Subcodes 4 to 8 and 23 to 27 end the line with a return; the rest from 1 to 28 become a
      // space. Subcode 5 gives a return, 12 a space.
      if ((sub >= 4 && sub <= 8) || (sub >= 23 && sub <= 27)) return AddChar(count, len, 13, true);
      return AddChar(count, len, 0x20);
    case 0xE0: return TabGroup(count, f);
    case 0xF0: return Extended(count, f);
    case 0xD1: GroupPath(*count, f, page_grp_60); return skip();
    case 0xD3: GroupPath(*count, f, par_grp_60); return skip();
    case 0xD4:
      // Kerning moves bindex6 itself, so skip must not be used here.
      if (sub == 4) return Kerning(count, f);
      if (sub == 66 || sub == 67) {
        GroupPath(*count, f, nullptr);
        // Takes effect at once: characters already in the chunk stay, those that follow are left
        // out while it is on.
        hiddentexton = sub == 66;
        return skip();
      }
      GroupPath(*count, f, CharGroup(sub));
      return skip();
    case 0xD7: GroupPath(*count, f, nullptr, true); return skip();
    case 0xDD: GroupPath(*count, f, style_grp_60); return skip();
    case 0xF2: GroupPath(*count, f, attrib_on_60); return skip();
    case 0xF3: GroupPath(*count, f, attrib_off_60); return skip();
    default: GroupPath(*count, f, nullptr); return skip();
  }
}

// The function is read from buff at position and needs at least one byte. Besides the caller's
// attributes, the handlers change shared state such as the tabs, attsetby and the underline mode.
// Style and note codes are passed over.
void process_style_fun(int32_t position, int32_t len, paraattrib* p, txtattrib* t) {
  Fn f{buff + position, len};
  switch (f.p[0]) {
    case 0xD1: page_grp_60(f, p, t); break;
    case 0xD3: par_grp_60(f, p, t); break;
    case 0xD4:
      if (Handler h = CharGroup(f.at(1))) h(f, p, t);
      break;
    case 0xF2: attrib_on_60(f, p, t); break;
    case 0xF3: attrib_off_60(f, p, t); break;
    default: break;
  }
}

namespace {
void StartImport() {
  impstate = 1;
  WpRestartText6x();
  undo = new_attrib6 = attsetby = 0;
  pass = kernSaved = 0;
  footNoteOn = resetcharstyleid = continueIndent = 0;
  uline_all = 1;
  linesize = 0;
  spacing = 0x10000;
  leading = 0;
  // The list in force at the start is taken as held by the record.
  recordTabs = tabs;
  defaultparastyle = {};
  defaulttxtstyle = {};
  if (getstylebyindex2(0, &defaultparastyle, true)) {
    para = defaultparastyle.paragraph;
    if (defaultparastyle.tabs.tabs) DisposeHandle(defaultparastyle.tabs.tabs);
    // The default style stays in use for the whole import, so it must not keep a pointer to the
    // released list.
    defaultparastyle.tabs.tabs = nullptr;
  }
  if (getstylebyindex2(0, &defaulttxtstyle, false)) text = defaulttxtstyle.attributes;
  // Comes after the default style so that the starting font and size override it; 0xFFFF leaves
  // the style's own. The size is set even when the font is unknown.
  if (init_font_pid != 0xFFFF) {
    bool known = false;
    WpFontInfo fi = WpFont6x(init_font_pid, &known);
    if (known) text.font = fi.font;
    text.size = SizeUnits(init_font_size);
  }
  currtstyleid = currpstyleid = 1;
}

// A function that does not fit what is left of the block. Answers false when
// the stretch ends here.
bool PassOver() {
  const int32_t rest = blockcount - bindex6;
  int32_t whole = 0;
  const uint8_t b = buff[bindex6];
  // Here the length word counts the whole function, unlike in the 3.x text. With fewer than four
  // bytes at hand the length is not known yet and stays 0.
  if (b >= 0xD0 && b < 0xF0 && rest >= 4) whole = U16(buff + bindex6 + 2);
  else if (b >= 0xF0) whole = fnctlen6x(buff + bindex6, rest);
  return WpRefit(whole, &bindex6, blockcount, &eof6, &eob6);
}
}  // namespace

int32_t importwp6x(adreadrec*, bool) {
  if (!impstate) StartImport();
  if (!buff) return 0;
  // Holds the style number at 1 on each call after a character style has ended, until another one
  // begins.
  if (resetcharstyleid) currtstyleid = 1;
  int32_t count = 0;
  first_fun6 = 1;
  if (new_attrib6) {
    text = new_t6;
    para = new_p6;
    new_attrib6 = 0;
  }
  for (;;) {
    if (eob6) {
      if (int16_t e = read_file(&blockcount, &bindex6, &eof6, &eob6)) {
        fserr = e;
        return 0;
      }
    }
    while (bindex6 < blockcount && buff[bindex6] > 0x20 && buff[bindex6] < 0x80) {
      if (new_attrib6 || count >= 256) return count;
      // Hidden and undone characters are stepped over without being stored.
      if (!undo && !hiddentexton) tmpstr[count++] = buff[bindex6];
      ++bindex6;
    }
    if (bindex6 >= blockcount) {
      eob6 = 1;
      if (eof6) break;
      continue;
    }
    uint8_t b = buff[bindex6];
    // A starting character style changes currtstyleid directly instead of leaving it pending, so
    // the characters gathered so far must go out first.
    if (b == 0xDD && bindex6 + 1 < blockcount && buff[bindex6 + 1] == 0 && count > 0 && !undo) return count;
    if (b > 0x20) {
      int32_t avail = blockcount - bindex6;
      int32_t len = fnctlen6x(buff + bindex6, avail);
      // A long function takes at least four bytes, and a smaller length would put the next read
      // inside its own head.
      if (b == 0xFF || (b >= 0xD0 && b < 0xF0 && avail >= 4 && len < 4)) {
        ++bindex6;  // no usable length of its own: a single byte
        continue;
      }
      if (len == 0 || len > avail) {
        if (!PassOver()) break;
        continue;
      }
      if (!process_function_6x(&count, len)) return count;
      continue;
    }
    if (Full(count)) return count;
    if (!hiddentexton && !undo) {
      // An entry of 0 means that the byte gives no character.
      uint8_t v = spec_char_wp2vfl[b];
      if (v) tmpstr[count++] = Conv(v);
    }
    ++bindex6;
  }
  // Left-over text goes out first, and the return follows in a chunk of its own. Clearing the flag
  // lets the call after that answer 0.
  if (count == 0 && footNoteOn) {
    tmpstr[count++] = 13;
    footNoteOn = 0;
  }
  return count;
}
