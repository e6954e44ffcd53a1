// The 3.x document text: chunks of up to 256 characters in the host's own
// character set that share one set of attributes, the function codes and
// their handlers (also applied to the codes of 3.x styles). Numbers are
// big-endian and measurements 16.16 points.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

namespace {
// The reading state outlives a call: importwp3x hands out one chunk per call and goes on from
// here. buff[bindex3] is the next unread byte and bytesrd the size of the block; eob3 starts at 1
// so that the loop reads a block before it looks at one. A function that has to wait for the next
// chunk is left at bindex3 and met again.
int16_t bindex3 = 0;
int32_t bytesrd = 0;
uint8_t eof3 = 0, eob3 = 1, undo3 = 0;
// Attributes that come into force with the next chunk. GroupPath fills them while the current
// chunk already holds characters, and importwp3x copies them to text and para when it is called
// again.
txtattrib new_t3{};
paraattrib new_p3{};
int16_t newstyleid = 1;
// first_fun3 is 1 until the pending attributes have been copied from the current ones in this
// call; new_attrib3 says that they wait to be used.
uint8_t new_attrib3 = 0, first_fun3 = 1, addreturn = 0, indentmark = 0;
// attsetby3 records who asked for face bits 0x01 and 0x02: its bits 0x04 and 0x08 stand for the
// attribute codes, 0x01 and 0x02 for the font. A face bit goes away when neither holds it.
uint8_t uline_all3 = 1, attsetby3 = 0, sizemode = 0;
// normalsize is the size that returns when a size attribute is switched off; leftmargin is taken
// off tab positions measured from the page edge.
Fixed normalsize = 0, leftmargin = 0;
// Sizes for attributes 13 to 17, in that order. The matching bit of sizemode tells whether an
// entry is a size in points or a factor.
Fixed sizetable[5];
struct {
  uint8_t supAbsolute, subAbsolute;
  Fixed sup, sub;
} substate{};
// The kerning sequence.
uint8_t pass3 = 0, kernSaved3 = 0;
// kernKept3 holds the kern value in force before the kerned character; kernT3 and kernP3 park
// pending attributes until that character has gone out.
Fixed kernKept3 = 0;
txtattrib kernT3{};
paraattrib kernP3{};

uint16_t BE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// A view of one function: its bytes and length; reads past it give 0.
struct Fn {
  const uint8_t* p;
  int32_t len;
  uint8_t at(int32_t i) const { return i >= 0 && i < len ? p[i] : 0; }
  uint16_t u16(int32_t i) const { return i >= 0 && i + 1 < len ? BE16(p + i) : 0; }
  // Joined as unsigned, since shifting a high byte of 0x80 or more into the sign bit of a signed
  // value could overflow.
  int32_t s32(int32_t i) const {
    return i >= 0 && i + 3 < len ? int32_t((uint32_t(BE16(p + i)) << 16) | BE16(p + i + 2)) : 0;
  }
};

// A measurement with this value counts as not given: paragraph spacing then stays as it was and
// leading becomes 0.
constexpr int32_t kNone = int32_t(0x80000000);

uint8_t tabjust_3x(uint8_t t) { return t <= 3 ? t : 0; }

uint16_t tablead_3x(uint8_t v) {
  static const uint16_t kFill[8] = {0, 0x2E20, 0x2E2E, 0x2D20, 0x5F5F, 0x2020, 0x2020, 0x2020};
  return kFill[v & 7];
}

// The paragraph alignment of a justification code; -1 leaves it.
int just_3x(uint8_t v) { return v <= 4 ? v : v == 5 ? 0 : -1; }

// No indent or tab lies farther than the largest page (48 inches) from the
// margin: a measurement past that is a damaged file, refused before a sum of
// such measurements overflows.
constexpr int64_t kFarthest = int64_t(48 * 72) << 16;

// Adds in 64 bits and checks both the step and the sum. On a refusal the old value is returned and
// fserr is set; the handler runs on to its end, and importwp3x gives up once it returns.
Fixed Moved(Fixed from, int64_t by) {
  const int64_t to = int64_t(from) + by;
  if (by < -kFarthest || by > kFarthest || to < -kFarthest || to > kFarthest) {
    fserr = kWpCantRead;
    return from;
  }
  return Fixed(to);
}

// The pointer leads into the handle's own block, so it must not be kept past a change of the list.
// A null or empty handle gives a count of 0 and a null pointer.
tabentry* TabEntries(Handle h, size_t* n) {
  *n = h && *h ? size_t(GetHandleSize(h)) / sizeof(tabentry) : 0;
  return *n ? reinterpret_cast<tabentry*>(*h) : nullptr;
}

// One tab step: the first tab's position, or half an inch.
void IndentStep(bool both, paraattrib* p, Handle list) {
  size_t n = 0;
  const tabentry* t = TabEntries(list, &n);
  // A first tab left of the margin cannot serve as a step, so it falls back to the half inch as
  // well.
  Fixed step = t && t[0].position >= 0 ? t[0].position : ptperin / 2;
  p->leftindent = Moved(p->leftindent, step);
  if (both) p->rightindent = Moved(p->rightindent, step);
}

// The distance is signed and is added to the indent in force, so repeated codes add up and a
// negative one moves back. A nonzero byte 1 moves the right indent too.
void indent_3x(const Fn& f, paraattrib* p, txtattrib*) {
  Fixed v = f.s32(2);
  p->leftindent = Moved(p->leftindent, v);
  if (f.at(1)) p->rightindent = Moved(p->rightindent, v);
}

// Rounds to the nearest whole point by adding a half and clearing the fraction: 12.5 (0xC8000)
// becomes 0xD0000, which is 13, and 12.25 becomes 12. The sum is made in 64 bits so that it cannot
// overflow.
Fixed WholePoints(Fixed v) { return Fixed(int32_t((int64_t(v) + 0x8000) & ~int64_t(0xFFFF))); }

void attrib_3x(const Fn& f, paraattrib*, txtattrib* t) {
  const uint8_t a = f.at(1);
  const bool on = f.at(2) & 1;
  auto flag = [&](uint16_t bit) { t->face = on ? uint16_t(t->face | bit) : uint16_t(t->face & ~bit); };
  switch (a) {
    case 0:
      // The face bit is shared with the font, so switching the attribute off clears it just when
      // the font does not hold it too.
      if (on) attsetby3 |= 0x04, t->face |= 0x01;
      else {
        attsetby3 &= uint8_t(~0x04);
        if (!(attsetby3 & 0x01)) t->face &= uint16_t(~0x01);
      }
      break;
    case 1:
      if (on) attsetby3 |= 0x08, t->face |= 0x02;
      else {
        attsetby3 &= uint8_t(~0x08);
        if (!(attsetby3 & 0x02)) t->face &= uint16_t(~0x02);
      }
      break;
    case 2: case 12:
      // The underline mode may have changed since the underline began, so switching off clears
      // both kinds.
      if (on) t->face |= uline_all3 ? 0x04 : 0x1000;
      else t->face &= uint16_t(~(0x04 | 0x1000));
      break;
    case 3: flag(0x08); break;
    case 4: flag(0x10); break;
    case 9: flag(0x200); break;
    case 10: case 11: {
      const bool sup = a == 11;
      flag(sup ? 0x20 : 0x40);
      // Switching off goes back to normalsize, not to the size before the code. Switching on
      // scales the size in force: 12 points at the default 0xC000 (0.75) become 9.
      if (!on) t->size = normalsize;
      else if (sup ? substate.supAbsolute : substate.subAbsolute) t->size = sup ? substate.sup : substate.sub;
      else t->size = FixMul(t->size, sup ? substate.sup : substate.sub);
      break;
    }
    case 13: case 14: case 15: case 16: case 17:
      if (!on) t->size = normalsize;
      else if (sizemode & (1 << (17 - a))) t->size = sizetable[a - 13];
      else t->size = WholePoints(FixMul(t->size, sizetable[a - 13]));
      break;
    case 18: flag(0x800); break;
    default: break;
  }
}

void tab_set_3x(const Fn& f) {
  // Two lists of five-byte entries, each a type byte and a four-byte distance, end with 0xFF; the
  // first is passed over. Going by whole entries keeps a 0xFF inside a distance from being taken
  // for the end.
  int32_t i = 5;
  while (i < f.len && f.at(i) != 0xFF) i += 5;
  // Without an end mark and a byte after it there is no second list, and the current tabs stay.
  if (i + 1 >= f.len) return;
  const bool asis = f.at(i + 1) & 1;
  i += 2;
  std::vector<tabentry> list;
  for (; i + 4 < f.len && f.at(i) != 0xFF; i += 5) {
    const uint8_t t = f.at(i);
    const Fixed v = f.s32(i + 1);
    if (!(t & 0x80)) {
      tabentry e{};
      // Moved(0, v) is there for the range check. Otherwise the left margin is taken off: 144
      // points with a margin of 72 give 72.
      e.position = asis ? Moved(0, v) : Moved(v, -int64_t(leftmargin));
      e.kind = tabjust_3x(t & 15);
      e.fill = tablead_3x(uint8_t((t >> 4) & 7));
      list.push_back(e);
    } else if (!list.empty()) {
      // A type with the high bit set repeats the last tab, and its negative value is the number of
      // copies: 0xFD gives 3. Each copy starts from the one before, so a tab at 72 with a distance
      // of 36 is followed by 108, 144 and 180.
      for (int k = 0; k < -int8_t(t); ++k) {
        tabentry e = list.back();
        e.position = Moved(list.back().position, v);
        list.push_back(e);
      }
    }
  }
  WpReplaceTabs(list);
}

void page_grp_3x(const Fn& f, paraattrib* p, txtattrib* t) {
  switch (f.at(1)) {
    case 0:
      linesize = f.s32(8);
      // lead_calc is not handed the line size or the leading, so these shared values must be set
      // before it is called.
      if (linesize) leading = 0;
      lead_calc(p, t);
      break;
    // Tabs already set are not moved; the new margin counts for tab sets that follow.
    case 1: leftmargin = f.s32(12); break;
    case 2: spacing = f.s32(8); lead_calc(p, t); break;
    case 4: tab_set_3x(f); break;
    case 6:
      if (int a = just_3x(f.at(5)); a >= 0) p->align = uint8_t(a);
      break;
    case 9:
      if (f.at(13) & 1) {
        if (f.s32(14) != kNone) p->spacebefore = f.s32(14);
        if (f.s32(18) != kNone) p->spaceafter = f.s32(18);
      }
      break;
    case 12: p->firstindent = f.s32(8); break;
    default: break;
  }
}

void font_grp_3x(const Fn& f, paraattrib* p, txtattrib* t) {
  switch (f.at(1)) {
    case 0: {
      // Matched by the high bytes; a new colour keeps all 16 bits.
      const uint16_t r = f.u16(10), g = f.u16(12), b = f.u16(14);
      int16_t c = 1;
      t->color = colorisdefd(r >> 8, g >> 8, b >> 8, &c) ? c : WpNewColour(r, g, b);
      break;
    }
    case 1: {
      // The stated length is cut to the bytes the function really has. It comes from one byte, so
      // 255 characters and the length byte just fit in name.
      const int32_t n = std::min<int32_t>(f.at(16), std::max<int32_t>(0, f.len - 17));
      if (n == 0) break;
      unsigned char name[256];
      name[0] = uint8_t(n);
      std::memcpy(name + 1, f.p + 17, size_t(n));
      int16_t font = 0;
      if (getfontid_3x(name, &font)) t->font = font;
      // The old font's hold on both face bits ends here, also when the new font is not found; what
      // the attribute codes switched on stays.
      attsetby3 &= uint8_t(~0x03);
      if (!(attsetby3 & 0x04)) t->face &= uint16_t(~0x01);
      if (!(attsetby3 & 0x08)) t->face &= uint16_t(~0x02);
      break;
    }
    case 2:
      // normalsize keeps the full size even where the text gets the reduced one, so that switching
      // the attribute off brings back the full size.
      normalsize = t->size = Fixed(int32_t(f.u16(6)) << 16);
      if (t->face == 0x20 || t->face == 0x40) t->size = FixMul(t->size, 0x9999);
      break;
    case 3:
      leading = f.s32(8) == kNone ? 0 : f.s32(8);
      lead_calc(p, t);
      break;
    case 4:
      sizemode = f.at(15);
      for (int k = 0; k < 5; ++k) {
        const int32_t v = f.u16(16 + 2 * k);
        // The values come in the reverse order of sizetable: value 0 belongs to attribute 17,
        // entry 4. A set mode bit means whole points, a clear one percent, so 150 becomes 0x18000,
        // or 1.5.
        sizetable[4 - k] = (sizemode & (1 << k)) ? Fixed(v << 16) : Fixed((int64_t(v) << 16) / 100);
      }
      break;
    default: break;
  }
}

void def_grp_3x(const Fn& f, paraattrib*, txtattrib*) {
  if (f.at(1) != 10) return;
  substate.supAbsolute = f.at(16) & 0x80;
  substate.subAbsolute = f.at(17) & 0x80;
  // These numbers are signed, hence the multiplication instead of a shift. In percent, 75 becomes
  // 0xC000; with the high bit of its flag byte set, the number is a size in points.
  const int32_t sup = int16_t(f.u16(20)), sub = int16_t(f.u16(24));
  substate.sup = substate.supAbsolute ? Fixed(sup * 65536) : Fixed(int64_t(sup) * 65536 / 100);
  substate.sub = substate.subAbsolute ? Fixed(sub * 65536) : Fixed(int64_t(sub) * 65536 / 100);
}

void set_grp_3x(const Fn& f, paraattrib*, txtattrib*) {
  if (f.at(1) == 0) {
    size_t n = 0;
    tabentry* e = TabEntries(tabs, &n);
    // Changes the current tab list in place, even while other attributes are still pending.
    for (size_t i = 0; i < n; ++i) e[i].alignchar = f.at(15);
  } else if (f.at(1) == 1) {
    uline_all3 = f.at(5);
  }
}

// The note's text lies inside the function; it is read after the text.
void foot_grp_3x(const Fn& f, paraattrib*, txtattrib*) {
  // Two counted tables, of 4 and 6 bytes an entry, stand before the note's text. With n and m both
  // 1, m lies at offset 35 and the text starts at 43; for L = 100 the note is then 57 bytes long.
  const int32_t L = f.u16(2), n = f.u16(29);
  const int32_t mAt = 31 + 4 * n;
  if (mAt + 1 >= f.len) return;
  const int32_t m = f.u16(mAt);
  const int32_t from = 33 + 4 * n + 6 * m;
  if (from > L) return;
  // docpos is the file position after the block, so docpos - bytesrd is where the block began.
  // bindex3 must still point at the function here.
  WpAddNote3x(docpos - bytesrd + bindex3 + from, L - from);
}

void style_grp_3x(const Fn& f, paraattrib* p, txtattrib* t) {
  const bool pending = p == &new_p3;
  // The style number must wait along with the attributes, so it goes to newstyleid when the
  // pending ones are being changed.
  int16_t& number = pending ? newstyleid : currpstyleid;
  const uint8_t sub = f.at(1);
  if ((sub == 1 || sub == 3) && getstyles) {
    const int32_t n = std::min<int32_t>({f.at(10), std::max<int32_t>(0, f.len - 11), 63});
    unsigned char name[256];
    name[0] = uint8_t(n);
    if (n) std::memcpy(name + 1, f.p + 11, size_t(n));
    if (name[0] >= 4 && std::memcmp(name + 1, "{WP}", 4) == 0) return;
    parastylerec s{};
    int16_t index = 0;
    if (getstylebyname2(name, &s, &index, true)) {
      // Style numbers count from 1 and indexes from 0, which is why going back to style 0 below
      // sets 1.
      number = int16_t(index + 1);
      *p = s.paragraph;
      *t = s.attributes;
      if (s.tabs.tabs) DisposeHandle(s.tabs.tabs);
    }
  } else if (sub == 2) {
    number = 1;
    parastylerec s{};
    if (ad::adstyle_1846(0, &s)) {
      *p = s.paragraph;
      // The fetched record brings its own tab list, which nothing here uses, so it is released.
      if (s.tabs.tabs) DisposeHandle(s.tabs.tabs);
    }
  }
}

using Handler = void (*)(const Fn&, paraattrib*, txtattrib*);

// A group function applies to the chunk's attributes, or to the pending
// ones once the chunk holds a character.
template <class Apply>
void GroupPath(int32_t count, Apply apply) {
  paraattrib* p = &para;
  txtattrib* t = &text;
  if (count > 0) {
    // Copied once per call, so that several codes in a row add up; a second copy would lose the
    // earlier ones.
    if (first_fun3) {
      new_t3 = text;
      new_p3 = para;
      newstyleid = currpstyleid;
      first_fun3 = 0;
    }
    new_attrib3 = 1;
    p = &new_p3;
    t = &new_t3;
  }
  apply(p, t);
}

// With a change pending, a further character would get the old attributes, so it has to wait for
// the next chunk.
bool Full(int32_t count) { return count >= 256 || new_attrib3; }

// Handlers answer 1 to go on with the chunk and 0 to end it.
uint8_t Skip(int32_t len) {
  bindex3 = int16_t(bindex3 + len);
  return 1;
}

uint8_t AddChar(int32_t* count, int32_t len, uint8_t c) {
  // Nothing is consumed here, so the next call finds the same function and adds its character
  // first.
  if (Full(*count)) return 0;
  tmpstr[(*count)++] = c;
  return Skip(len);
}

// A return ends the chunk, may come while a change is pending, and ends the
// paragraph's indent: the next paragraph starts without indents.
uint8_t AddReturn(int32_t* count, int32_t len) {
  if (*count >= 256) return 0;
  tmpstr[(*count)++] = 13;
  Skip(len);
  if (indentmark) {
    indentmark = 0;
    // The return itself keeps the old indents. If no change waits yet, the pending set is started
    // from the current one, and just its indents are cleared.
    if (!new_attrib3) {
      new_t3 = text;
      new_p3 = para;
      newstyleid = currpstyleid;
      new_attrib3 = 1;
    }
    new_p3.leftindent = new_p3.rightindent = 0;
  }
  return 0;
}

uint8_t Literal(int32_t* count, const Fn& f) {
  const int32_t n = std::min<int32_t>(f.at(8), std::max<int32_t>(0, f.len - 9));
  // The characters go in together or not at all. There are at most 255, so an empty chunk always
  // has room and the function cannot be refused for ever.
  if (*count + n > 256 || new_attrib3) return 0;
  std::memcpy(tmpstr + *count, f.p + 9, size_t(n));
  *count += n;
  return Skip(f.len);
}

// Kerning needs the character before the code in a chunk of its own, so the function stays
// unconsumed over up to three calls. Pass 0 takes that character off the chunk, pass 1 sends it
// out with the kern value, and pass 2 restores the attributes and moves on.
uint8_t Kerning(int32_t* count, const Fn& f) {
  switch (pass3) {
    case 0:
      if (*count == 0) return Skip(f.len);
      kernSaved3 = 0;
      // The character precedes the pending change, so that change is set aside and must not take
      // effect yet.
      if (new_attrib3) {
        kernT3 = new_t3;
        kernP3 = new_p3;
        kernSaved3 = 1;
        new_attrib3 = 0;
      }
      pass3 = 1;
      if (*count > 1) {
        kernchar = tmpstr[--*count];
        return 0;
      }
      // A chunk of one character is already alone, so it goes straight on to pass 1.
      kernchar = tmpstr[0];
      [[fallthrough]];
    case 1: {
      if (*count == 0) tmpstr[(*count)++] = kernchar;
      kernKept3 = text.kern;
      if (Fixed em = get_em_size(text)) {
        // The distance in 200ths of the em, rounded to tens and held within 500 either way: 1
        // point at an em of 10 gives k = 2 and a kern of 20.
        const int64_t k = (int64_t(20) * f.s32(3) * 65536 / em + 0x8000) >> 16;
        text.kern = Fixed(10 * std::clamp<int64_t>(k, -50, 50) << 16);
      }
      pass3 = 2;
      return 0;
    }
    default:
      if (kernSaved3) {
        text = kernT3;
        para = kernP3;
        kernSaved3 = 0;
      }
      text.kern = kernKept3;
      pass3 = 0;
      return Skip(f.len);
  }
}

uint8_t process_function_3x(int32_t* count, int32_t len) {
  const Fn f{buff + bindex3, len};
  const uint8_t b = f.p[0], sub = f.at(1);
  auto group = [&](Handler h) {
    GroupPath(*count, [&](paraattrib* p, txtattrib* t) {
      if (h) h(f, p, t);
    });
    // bindex3 moves on after the handler has run, because foot_grp_3x works out a file position
    // from it.
    return Skip(len);
  };
  // Looked at before the undo test, or the code that ends an undone stretch would be skipped with
  // it.
  if (b == 0xCD) {
    undo3 = sub == 0 ? 1 : 0;
    return Skip(len);
  }
  if (undo3) return Skip(len);
  switch (b) {
    case 0x80: case 0x81: return AddReturn(count, len);
    case 0x82: case 0x83: return AddChar(count, len, 9);
    case 0x84: case 0x85:
      GroupPath(*count, [&](paraattrib* p, txtattrib*) { IndentStep(b == 0x85, p, tabs); });
      indentmark = 1;
      return Skip(len);
    case 0x96: return AddChar(count, len, '-');
    case 0x97: case 0x98: return AddChar(count, len, 0x1F);
    case 0xA0: return AddChar(count, len, ' ');
    case 0xC0: return sub ? AddChar(count, len, sub) : Skip(len);
    case 0xC1: return sub == 4 ? Kerning(count, f) : AddChar(count, len, 9);
    case 0xC2:
      group(indent_3x);
      indentmark = 1;
      return 1;
    case 0xC3: return group(attrib_3x);
    case 0xD0: return group(page_grp_3x);
    case 0xD1: return group(font_grp_3x);
    case 0xD2: return group(def_grp_3x);
    case 0xD3: return group(set_grp_3x);
    case 0xD6: return group(foot_grp_3x);
    case 0xD8: return sub == 7 || sub == 8 ? Literal(count, f) : Skip(len);
    case 0xDB: return group(style_grp_3x);
    case 0xDC:
      switch (sub) {
        case 0: case 1: case 7: case 22: case 24: case 25: case 28: case 29: return AddChar(count, len, ' ');
        case 2: case 3: case 6: case 10: case 11: case 23: case 31: return AddReturn(count, len);
        case 8: case 9: case 20: case 21: return AddChar(count, len, 0x0B);
        case 12: case 13: return AddChar(count, len, '-');
        default: return Skip(len);
      }
    // A code without a handler still passes through GroupPath, so the chunk ends at it.
    default: return group(nullptr);
  }
}

void StartImport() {
  impstate = 1;
  WpRestartText3x();
  undo3 = new_attrib3 = addreturn = indentmark = 0;
  pass3 = kernSaved3 = 0;
  // Takes normalsize from text.size, so text must hold its starting size by now.
  WpReset3x();
  newstyleid = 1;
  linesize = 0;
  spacing = 0x10000;
  leading = 0;
}

// A function that does not fit what is left of the block. Answers false when
// the stretch ends here.
bool PassOver(int32_t count) {
  const int32_t rest = bytesrd - bindex3;
  const uint8_t b = buff[bindex3];
  // Codes from 0xD0 on carry a length word that leaves out four bytes of the function: 20 stands
  // for 24 bytes in all.
  const int32_t whole = b >= 0xD0 && rest >= 4 ? BE16(buff + bindex3 + 2) + 4 : 0;
  // A footnote longer than any block is passed over unread but for its
  // head, which says where its long text lies.
  if (whole > kWpBlock && b == 0xD6 && !undo3) {
    // The view covers just the bytes at hand; if the counts lie beyond them, foot_grp_3x queues
    // nothing. This must come before WpRefit, which may change bindex3.
    const Fn head{buff + bindex3, rest};
    GroupPath(count, [&](paraattrib* p, txtattrib* t) { foot_grp_3x(head, p, t); });
  }
  return WpRefit(whole, &bindex3, bytesrd, &eof3, &eob3);
}
}  // namespace

void WpReset3x() {
  attsetby3 = 0;
  uline_all3 = 1;
  leftmargin = ptperin;
  sizemode = 0;
  // The factors are 2, 1.5, 1.2, 0.8 and 0.6, with sizemode 0 marking all five as factors.
  static const Fixed kFactors[5] = {0x20000, 0x18000, 0x13333, 0xCCCC, 0x9999};
  std::copy(kFactors, kFactors + 5, sizetable);
  normalsize = text.size;
  substate = {0, 0, 0xC000, 0xC000};
}

// With eob3 set, the next importwp3x call starts by reading a block. Pending attributes and undo3
// are left alone.
void WpRestartText3x() {
  eof3 = 0;
  eob3 = 1;
  bindex3 = 0;
  bytesrd = 0;
}

// The attributes changed are the caller's, but the handlers also write the shared state, such as
// the size table, the underline mode and the current tabs. len must be at least 1, since the first
// byte is read without a check.
void process_style_fun_3x(const uint8_t* codes, int32_t position, int32_t len, paraattrib* p, txtattrib* t,
                          const tabspec* tabspec) {
  const Fn f{codes + position, len};
  switch (f.p[0]) {
    case 0x84: case 0x85: IndentStep(f.p[0] == 0x85, p, tabspec ? tabspec->tabs : nullptr); break;
    case 0xC2: indent_3x(f, p, t); break;
    case 0xC3: attrib_3x(f, p, t); break;
    case 0xD0: page_grp_3x(f, p, t); break;
    case 0xD1: font_grp_3x(f, p, t); break;
    case 0xD2: def_grp_3x(f, p, t); break;
    case 0xD3: set_grp_3x(f, p, t); break;
    default: break;  // a footnote has no text to point into here
  }
}

// Fills tmpstr and answers the number of characters, all with the attributes in text and para. 0
// means the end of the stretch or a failure, and fserr tells a failure.
int32_t importwp3x(adreadrec*, bool) {
  if (!impstate) StartImport();
  if (!buff) return 0;
  int32_t count = 0;
  first_fun3 = 1;
  if (new_attrib3) {
    text = new_t3;
    para = new_p3;
    currpstyleid = newstyleid;
    new_attrib3 = 0;
  }
  for (;;) {
    if (eob3) {
      if (int16_t e = read_file(&bytesrd, &bindex3, &eof3, &eob3)) {
        fserr = e;
        return 0;
      }
    }
    while (bindex3 < bytesrd && buff[bindex3] >= 0x20 && buff[bindex3] < 0x80) {
      if (new_attrib3 || count >= 256) return count;
      // Undone characters are stepped over but not kept.
      if (!undo3) tmpstr[count++] = buff[bindex3];
      ++bindex3;
    }
    if (bindex3 >= bytesrd) {
      eob3 = 1;
      if (eof3) break;
      continue;
    }
    const uint8_t b = buff[bindex3];
    // A control byte ends the text: the next call finds it again.
    if (b < 0x80) return count;
    if (b >= 0xE4) {
      ++bindex3;  // no length of its own: a single byte
      continue;
    }
    const int32_t avail = bytesrd - bindex3;
    const int16_t len = fnctlen3x(buff + bindex3, avail);
    if (len == 0 || len > avail) {
      if (!PassOver(count)) break;
      continue;
    }
    const uint8_t more = process_function_3x(&count, len);
    if (fserr) return 0;
    if (!more) return count;
  }
  if (count) return count;
  // Every stretch ends with one return.
  if (!addreturn) {
    // The flag makes the following call answer 0 and clear it again, so that the next stretch gets
    // its own return.
    tmpstr[0] = 13;
    addreturn = 1;
    return 1;
  }
  addreturn = 0;
  return 0;
}
