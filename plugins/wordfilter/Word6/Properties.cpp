// Word 6/95 property groups to host attributes: character groups with their
// fonts, colours and note references, paragraph groups with their tabs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word6.h"

// Turns groups of Word properties into changes on a host attribute record: forsprms6 walks a group
// and calls back for each property, and a switch on its code updates the record the caller passed
// in. Later properties act on what earlier ones left, so their order counts. Fonts go through a
// table loaded on first use, which also yields the character set kept for each host font. What the
// record cannot hold, such as hidden text or a drop cap, is reported in shared flags. The note
// counters are shared too and advance with each mark numbered, so runs have to be handled in text
// order and once each.
int16_t charstyleistd6 = 0;
std::vector<uint8_t> w6fonttable;
Boolean w6fonttableread = 0;

namespace {

constexpr int16_t kHostColourNames = 7000;
constexpr int16_t kMessageStrings = 21000;
constexpr int16_t kNoColour = -4;

// Low byte first and signed: the bytes 0xFF, 0xFF give -1.
int16_t S16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

// A point has 20 twips, and Fixed keeps 16 fraction bits: 720 twips become 36 points, 0x00240000.
// The product is formed in 64 bits because it can exceed 32.
Fixed Twips(int32_t v) { return Fixed(int64_t(v) * 65536 / 20); }

void LoadFontTable() {
  if (w6fonttableread) return;
  // Set before the read, so a missing or unreadable table is not tried again for every font; it
  // simply stays empty.
  w6fonttableread = 1;
  if (size6[1] <= 0 || size6[1] > (1 << 20)) return;
  w6fonttable.assign(size_t(size6[1]), 0);
  int32_t got = readdata6(offset6[1], size6[1], w6fonttable.data());
  // A short read trims the table, so the look-ups that go by its size stay within the bytes
  // actually read.
  w6fonttable.resize(size_t(got));
}

int16_t WordColour(int ico) {
  struct Named {
    int16_t list, item;
    uint16_t r, g, b;
  };
  // The first row is for ico 2, so ico 6 reads row 4. The all-zero rows belong to colours the
  // switch below answers by itself, and keep the others in place.
  static const Named named[] = {
      {kHostColourNames, 5, 0, 0, 0xFFFF},   {0, 0, 0, 0, 0},  // 2 blue, 3 cyan
      {kHostColourNames, 4, 0, 0xFFFF, 0},   {0, 0, 0, 0, 0},  // 4 green, 5 magenta
      {kHostColourNames, 3, 0xFFFF, 0, 0},   {0, 0, 0, 0, 0},  // 6 red, 7 yellow
      {0, 0, 0, 0, 0},                                         // 8 white
      {kMessageStrings, 10, 0, 0, 0x7FFF},   {kMessageStrings, 11, 0, 0x8CCC, 0xAE13},
      {kMessageStrings, 12, 0, 0x7FFF, 0},   {kMessageStrings, 13, 0x7FFF, 0, 0x7FFF},
      {kMessageStrings, 14, 0x7332, 0, 0},   {kMessageStrings, 15, 0x7332, 0x7332, 0},
      {kMessageStrings, 16, 0x7FFF, 0x7FFF, 0x7FFF}, {kMessageStrings, 17, 0xB332, 0xB332, 0xB332},
  };
  switch (ico) {
    case 3: return 5;
    case 5: return 6;
    case 7: return 7;
    case 8: return 0;
    default: break;
  }
  // 0, 1 and numbers above 16 have no row and give colour 1.
  if (ico < 2 || ico > 16) return 1;
  const Named& n = named[ico - 2];
  Str255 name{};
  if (n.list == kHostColourNames) {
    int16_t was = usefolianresfnum6();
    GetIndString(name, kHostColourNames, n.item);
    UseResFile(was);
  } else {
    // The names are the filter's own, whichever file the host made current.
    int16_t was = CurResFile();
    UseResFile(myadresfnum);
    GetIndString(name, int16_t(kMessageStrings + langid), n.item);
    UseResFile(was);
  }
  return NamedColour(name, n.r, n.g, n.b);
}

int16_t ResolveFontName(int32_t k) {
  LoadFontTable();
  uint8_t name[256];
  if (!fontname6(w6fonttable.data(), int32_t(w6fonttable.size()), k, name)) return 0;
  // The name is copied to the shared tmpstr, which the look-ups below and addmissingfont6 then
  // read.
  std::memcpy(tmpstr, name, size_t(name[0]) + 1);
  static const uint8_t kSymbol[] = "\x06Symbol";
  // The comparison is exact in case and accents. The flag is only set here, never cleared, so
  // whoever uses it has to reset it.
  if (EqualString(tmpstr, kSymbol, true, true)) readingSymbolChars = 1;
  int16_t font = 0;
  if (ad::adfont_775(&font, tmpstr, int16_t(3), Handle(nullptr))) return font;
  Handle list = nullptr;
  ad::adfont_771(&list);
  if (list && ad::adfont_775(&font, tmpstr, int16_t(3), list)) return font;
  // Neither look-up knew the name, so the font is registered as missing and its number is used
  // like any other.
  txtattrib a{};
  addmissingfont6(&a.font, tmpstr, list);
  return a.font;
}

// The character set (chs) of each host font a font-table entry gave.
std::map<int16_t, uint8_t> gCharsets;

// The chs byte of entry k (the first entry's when k is not there, as the
// name's look-up does).
uint8_t EntryCharset(int32_t k) {
  const auto& t = w6fonttable;
  auto entry = [&](int32_t idx) -> int64_t {
    int64_t at = 2;
    // Each step skips an entry's length byte and the bytes it counts: a first entry with 11 at
    // offset 2 puts the next one at 14, with its character set at 18.
    for (int32_t j = 0; j < idx && at < int64_t(t.size()); ++j) at += int64_t(t[size_t(at)]) + 1;
    return at + 6 < int64_t(t.size()) ? at : -1;
  };
  int64_t at = k >= 0 ? entry(k) : -1;
  if (at < 0) at = entry(0);
  return at < 0 ? 0 : t[size_t(at + 4)];
}

int16_t ResolveFont(int32_t k) {
  const int16_t font = ResolveFontName(k);
  // Several entries can resolve to the same host font; the one resolved last then decides what
  // fontcharset6 answers.
  if (!w6fonttable.empty()) gCharsets[font] = EntryCharset(k);
  return font;
}

// Writes a note number over the reference mark at text[0]; the bytes after
// the mark move on, inside the chunk buffer.
void PutNumber(uint8_t* text, int32_t* count, const uint8_t* number) {
  int32_t n = number[0];
  if (n <= 0 || !count) return;
  int32_t have = *count;
  int32_t room = kChunkBuffer6 - 1;
  // The mark's own byte is reused, so n characters add n - 1 to the count. A number that would
  // overrun the buffer loses its last characters.
  if (have + n - 1 > room) n = room - have + 1;
  if (n <= 0) return;
  // The tail moves before the number is copied in, or the number would overwrite it. With 5 bytes
  // and the number "12", four bytes move up by one and the count becomes 6.
  if (have > 1) std::memmove(text + n, text + 1, size_t(have - 1));
  std::memcpy(text, number + 1, size_t(n));
  *count = have + n - 1;
}

void Decimal(int32_t v, uint8_t* out) {
  char b[16];
  int n = std::snprintf(b, sizeof b, "%d", int(v));
  out[0] = uint8_t(n);
  std::memcpy(out + 1, b, size_t(n));
}

// 0 clears the flag, 1 sets it and 129 flips what the face holds at this point. Other values, 128
// among them, leave it as it is.
void Toggle(uint16_t& face, uint16_t flag, uint8_t op) {
  if (op == 0) face = uint16_t(face & ~flag);
  else if (op == 1) face = uint16_t(face | flag);
  else if (op == 129) face ^= flag;
}

}  // namespace

uint8_t fontcharset6(int16_t font) {
  auto it = gCharsets.find(font);
  // 255 means that no font-table entry has given this host font.
  return it == gCharsets.end() ? 255 : it->second;
}

void clearfontcharsets6() { gCharsets.clear(); }

void makeendnotestring6(int32_t number, uint8_t* out) {
  static const char* const h[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
  static const char* const t[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
  static const char* const u[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
  std::string s;
  if (number < 0) number = 0;
  // Thousands have no sign of their own beyond a repeated m, limited to 200 of them. 1994 becomes
  // m, cm, xc, iv; zero and negative numbers give an empty string.
  for (int32_t m = number / 1000; m > 0 && s.size() < 200; --m) s += 'm';
  s += h[number / 100 % 10];
  s += t[number / 10 % 10];
  s += u[number % 10];
  out[0] = uint8_t(std::min<size_t>(s.size(), 255));
  std::memcpy(out + 1, s.data(), out[0]);
}

int16_t usefolianresfnum6() {
  int16_t was = CurResFile();
  int16_t ref = -1;
  ad::adresource_1523(&ref);
  UseResFile(ref);
  // The host's file stays current, and the caller has to hand the returned number to UseResFile
  // when done.
  return was;
}

// The same entry as the newer format's missing fonts get.
void addmissingfont6(int16_t* font, const uint8_t* name, Handle list) {
  txtattrib a{};
  *font = addmissingfont8(&a, name, list, 0);
}

int16_t maketextstyle6(const std::vector<uint8_t>& group, txtattrib* attr, uint8_t* text, int32_t* count,
                       uint8_t* language) {
  // fontset records that this group chose a font itself, so that a character style coming after it
  // does not replace that font. autofoot puts off numbering a mark until the whole group has been
  // read.
  bool fontset = false, autofoot = false;
  auto font = [&](int32_t k, bool store) {
    int16_t f = ResolveFont(k);
    // With store off (property 111) the font is still resolved, for the character set, the Symbol
    // flag and a possible missing-font entry, but the record keeps its font.
    if (store) attr->font = f;
    fontset = store;
  };
  forsprms6(group, false, [&](uint8_t code, const uint8_t* op, int32_t len) {
    // len includes the code byte, so a 16-bit operand needs at least 3.
    int32_t v16 = len >= 3 ? S16(op) : 0;
    switch (code) {
      case 73:
        charsetdef = 1;
        if (S16(op + 1) == 0) charsetchg = 1;
        break;
      case 74:
        // The run's bytes are all replaced by the symbol's character code; its font is the word
        // before that code.
        if (text && count)
          for (int32_t k = 0; k < *count; ++k) text[k] = op[3];
        font(S16(op + 1), true);
        break;
      case 76:
        if (v16 == 1) hiddentext6 = 1;
        break;
      case 80: {
        newcharstyle6 = 1;
        charstyleistd6 = int16_t(v16);
        stsh6view s{stsh6.data(), int32_t(stsh6.size())};
        int16_t sti = s.len ? istd2sti6(v16, s.b + s.slots(), s.len - s.slots(), s.cstd()) : kNoSti6;
        if (text && count && *count > 0 && text[0] == 2) {
          // Prevents double numbering: the mark is dealt with here, so the step after the walk
          // must not number it again. The footnote and endnote reference styles take the next
          // number of their counter, and another style turns the mark into a space.
          autofoot = false;
          uint8_t number[32];
          if (sti == 38) Decimal(autonumber_foot6++, number);
          else if (sti == 42) makeendnotestring6(autonumber_end6++, number);
          else number[0] = 1, number[1] = ' ';
          PutNumber(text, count, number);
        }
        txtstylerec cs{};
        if (SM_funchndl && SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(int16_t(v16), &cs, false) != 3) {
          // The style replaces the whole record, including what earlier properties of the group
          // set, and only a font chosen by the group is carried over.
          int16_t keep = attr->font;
          *attr = cs.attributes;
          if (fontset) attr->font = keep;
          fontset = false;
        }
        break;
      }
      case 82:
        attr->face = 0;
        break;
      case 85: Toggle(attr->face, 0x0001, op[0]); break;
      case 86: Toggle(attr->face, 0x0002, op[0]); break;
      case 87: Toggle(attr->face, 0x0200, op[0]); break;
      case 88: Toggle(attr->face, 0x0008, op[0]); break;
      case 89: Toggle(attr->face, 0x0010, op[0]); break;
      case 90: Toggle(attr->face, 0x0800, op[0]); break;
      case 91: Toggle(attr->face, 0x0400, op[0]); break;
      case 92:
        if (op[0] == 0 || op[0] == 1 || op[0] == 128 || op[0] == 129) hiddentext6 = 1;
        break;
      case 93:
        font(v16, true);
        break;
      case 94:
        // The two bits exclude each other: 1 sets 0x0004, 2 sets 0x1000, 0 and 3 to 5 clear both,
        // and higher values change nothing.
        if (op[0] == 1) attr->face = uint16_t((attr->face | 0x0004) & ~0x1000);
        else if (op[0] == 2) attr->face = uint16_t((attr->face | 0x1000) & ~0x0004);
        else if (op[0] <= 5) attr->face = uint16_t(attr->face & ~0x1004);
        break;
      case 96:  // spacing, in twips
        attr->track = Fixed(int64_t(int16_t(v16)) * 65536 / 20);
        break;
      case 97:
        if (language) *language = uint8_t(convertLangFromMS(int16_t(v16)));
        break;
      case 98:
        attr->color = WordColour(op[0] & 0x1F);
        break;
      case 99:
        // Sizes come in half points, so 24 gives 12 points.
        attr->size = Fixed(int64_t(int16_t(v16)) * 65536 / 2);
        break;
      case 101:
        // The shift is stored as a fraction of the size, with the sign reversed: a raise of 6 half
        // points at 12 points gives -0.25. It uses the size known at this point, and a size of 0
        // is skipped to avoid dividing by it.
        if (attr->size) attr->baseline = Fixed(-(int64_t(int16_t(v16)) * 65536 / 2) * 65536 / attr->size);
        break;
      case 104:
        if (op[0] == 1) attr->face |= 0x0020;
        else if (op[0] == 2) attr->face |= 0x0040;
        break;
      case 111:
      case 112:
      case 113:
        font(v16, code != 111);
        break;
      case 117:
        if (text && count && *count > 0) {
          if (text[0] == 150) text[0] = 0xCA, alreadymapped6 = enSpaceMapped = 1;
          else if (text[0] == 151) text[0] = 0x20, alreadymapped6 = 1;
          else if (text[0] == 2 && op[0] == 1) autofoot = true;
        }
        break;
      default:
        break;
    }
  });
  // Reached with autofoot still set only if no character style in the group dealt with the mark
  // after the flag was set.
  if (autofoot && text && count && *count > 0) {
    uint8_t number[32];
    Decimal(autonumber_foot6++, number);
    PutNumber(text, count, number);
  }
  return 1;
}

int16_t makeparastyle6(const std::vector<uint8_t>& group, paraattrib* para, tabspec* spec, Handle* tabs,
                       Boolean isstylerecord) {
  std::vector<uint8_t> g = group;
  // A style's record has the style's number between the length word and the properties. Removing
  // those two bytes and lowering the length by 2, say from 10 to 8, gives the form an ordinary
  // paragraph group has.
  if (isstylerecord && g.size() >= 4) {
    int32_t n = int32_t(g[0] | g[1] << 8) - 2;
    g.erase(g.begin() + 2, g.begin() + 4);
    g[0] = uint8_t(n);
    g[1] = uint8_t(n >> 8);
  }
  forsprms6(g, true, [&](uint8_t code, const uint8_t* op, int32_t len) {
    int32_t v16 = len >= 3 ? S16(op) : 0;
    switch (code) {
      case 5: para->align = op[0]; break;
      case 7: para->paraflags = uint8_t((para->paraflags & ~0x18) | ((op[0] & 1) ? 0x18 : 0)); break;
      case 8: para->paraflags = uint8_t((para->paraflags & ~0x80) | ((op[0] & 1) ? 0x80 : 0)); break;
      case 16: para->rightindent = v16 < 0 ? 0 : Twips(v16); break;
      case 17: para->leftindent = v16 < 0 ? 0 : Twips(v16); break;
      case 18: {
        // Relative to the left indent reached so far, so it depends on any earlier indent in the
        // group; the sum is kept from going below 0.
        int64_t l = int64_t(para->leftindent) + Twips(v16);
        para->leftindent = l < 0 ? 0 : Fixed(l);
        break;
      }
      case 19: para->firstindent = Twips(v16); break;
      // The sign is dropped: 240 and -240 both give 12 points.
      case 20: para->leading = Twips(std::abs(v16)); break;
      case 21: para->spacebefore = Twips(v16); break;
      case 22: para->spaceafter = Twips(v16); break;
      case 46: {
        hasdropcap6 = 1;
        // The low three bits are the type and the upper five the number of lines: 0x19 is type 1
        // over 3 lines.
        int type = op[0] & 7;
        if (type == 1 || type == 2) {
          para->dropcaplines = uint8_t(op[0] >> 3);
          para->dropcapchars = 1;
        } else if (type >= 3) {
          hasdropcap6 = 0;
        }
        break;
      }
      case 15: {
        Handle h = tabs ? *tabs : nullptr;
        if (spec) {
          spec->host0 = 0;
          // A spec that counts no tabs gets a new handle, and its old tabs field is not read. If
          // the caller passes tabs as well, both end up with the same handle, which must be
          // disposed of once only.
          if (spec->count == 0) {
            spec->tabs = NewHandle(0);
            h = spec->tabs;
          } else {
            h = spec->tabs;
          }
        } else if (!h) {
          h = NewHandle(0);
        }
        if (tabs) *tabs = h;
        if (!h) break;
        std::vector<tabentry> list(size_t(GetHandleSize(h)) / sizeof(tabentry));
        if (!list.empty()) std::memcpy(list.data(), *h, list.size() * sizeof(tabentry));
        int32_t cb = op[0], at = 1;
        // Checks that n more bytes lie within both the length the operand states in its first byte
        // and the bytes the property really has.
        auto has = [&](int32_t n) { return at + n <= cb + 1 && at + n <= len - 1; };
        if (has(1)) {
          int32_t d = op[at++];
          for (int32_t k = 0; k < d && has(2); ++k, at += 2) {
            Fixed pos = Twips(S16(op + at));
            // Removals come before additions. Positions are converted from twips in the same way
            // on both sides, so an exact comparison finds the tab.
            auto it = std::find_if(list.begin(), list.end(), [&](const tabentry& e) { return e.position == pos; });
            if (it != list.end()) list.erase(it);
          }
        }
        if (has(1)) {
          int32_t a = op[at++];
          // All positions come first and then one type byte for each. With no removals and a = 2,
          // the positions start at 3 and the types at 7.
          int32_t types = at + 2 * a;
          for (int32_t k = 0; k < a && has(2) && types + k < len - 1 && types + k <= cb; ++k, at += 2) {
            uint8_t t = op[types + k];
            tabentry e{};
            e.kind = uint8_t(t & 7);
            if (e.kind == 4) e.kind = 0;
            e.alignchar = e.kind == 3 ? 1 : 0;
            static const uint16_t fills[] = {' ', '.', '-', '_', ' ', ' ', ' ', ' '};
            // Bits 3 to 5 choose the fill, and the table covers all eight values. A type byte of
            // 0x0A gives kind 2 with dots.
            e.fill = fills[(t >> 3) & 7];
            e.position = Twips(S16(op + at));
            // Inserting before the first larger position keeps an ordered list ordered; a tab at
            // an equal position goes after the one already there.
            auto it = std::find_if(list.begin(), list.end(), [&](const tabentry& x) { return x.position > e.position; });
            list.insert(it, e);
          }
        }
        SetHandleSize(h, Size(list.size() * sizeof(tabentry)));
        // The handle is dereferenced again after resizing, because its block may have moved, and
        // it is filled only if the resize succeeded.
        if (!MemError() && !list.empty()) std::memcpy(*h, list.data(), list.size() * sizeof(tabentry));
        if (spec) spec->count = uint16_t(list.size());
        break;
      }
      default:
        break;
    }
  });
  return 1;
}
