// Property lists both ways: sprms to host attributes on import, attribute
// differences to CHPX and PAPX bytes on export, with colours and languages.
#include "wordfilter/Properties.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word97.h"

Boolean hiddentext = 0;
Boolean newcharstyle = 0;
int16_t charstyleistd = 0;
Boolean charsetdef = 0, charsetchg = 0;
Boolean enSpaceMapped = 0, readingSymbolChars = 0;
Boolean missingfont = 0;
int32_t autonumber_foot = 1, autonumber_end = 1;
Boolean hasdropcap = 0;
uint8_t notestory = 0;
Ptr STSH = nullptr;
int32_t STSHsize = 0;
int16_t numstds = 0;
uint16_t cbSTDBaseInFile = 0;


namespace {

constexpr int16_t kMessageStrings = 21000;
constexpr int16_t kHostColourNames = 7000;
constexpr uint16_t kStyleBits = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0200 |
                                0x0400 | 0x0800 | 0x1000;
constexpr int16_t kNoColour = -4;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Operand bytes of a sprm at p (its opcode read), -1 when it cannot be
// told within `left` bytes after the opcode.
int32_t OperandLength(uint16_t sprm, const uint8_t* op, int32_t left) {
  switch (sprm >> 13) {
    case 0:
    case 1:
      return 1;
    case 2:
    case 4:
    case 5:
      return 2;
    case 3:
      return 4;
    case 7:
      return 3;
    default:
      if (sprm == 0xD608 || sprm == 0xD606) return left >= 2 ? 2 + U16(op) : -1;
      if (left < 1) return -1;
      if (sprm == 0xC615 && op[0] == 255) {
        // sprmPChgTabs with its long form: deletions with their tolerances, then additions.
        if (left < 2) return -1;
        int32_t del = op[1];
        int32_t at = 2 + del * 4;
        if (left < at + 1) return -1;
        return at + 1 + op[at] * 3;
      }
      return 1 + op[0];
  }
}

// Walks a grpprl: f(sprm, operand, operand length); stops where a sprm
// would run past the list.
template <class F>
void EachSprm(const uint8_t* p, int32_t n, F f) {
  int32_t at = 0;
  while (n - at >= 2) {
    uint16_t sprm = U16(p + at);
    int32_t len = OperandLength(sprm, p + at + 2, n - at - 2);
    if (len < 0 || len > n - at - 2) return;
    f(sprm, p + at + 2, len);
    at += 2 + len;
  }
}

void ApplyToggle(uint16_t& face, uint16_t bit, uint8_t v) {
  if (v == 0) face &= uint16_t(~bit);
  else if (v == 1) face |= bit;
  else if (v == 0x81) face ^= bit;
}

void PascalAppend(uint8_t* s, const uint8_t* add) {
  int n = std::min<int>(add[0], 255 - s[0]);
  std::memcpy(s + 1 + s[0], add + 1, size_t(n));
  s[0] = uint8_t(s[0] + n);
}

void MessageString(uint8_t* out, int16_t item) {
  GetIndString(out, int16_t(kMessageStrings + langid), item);
}

void HostColourName(uint8_t* out, int16_t item) {
  int16_t was = usefolianresfnum(0, item);
  GetIndString(out, kHostColourNames, item);
  UseResFile(was);
}

struct DarkColour {
  uint16_t r, g, b;
};
constexpr DarkColour kDark[8] = {{0, 0, 0x7FFF},      {0, 0x8CCC, 0xAE13},      {0, 0x7FFF, 0},
                                 {0x7FFF, 0, 0x7FFF}, {0x7332, 0, 0},           {0x7332, 0x7332, 0},
                                 {0x7FFF, 0x7FFF, 0x7FFF}, {0xB332, 0xB332, 0xB332}};

int16_t ColourOfIco(uint8_t ico) {
  switch (ico) {
    case 3:
      return 5;
    case 5:
      return 6;
    case 7:
      return 7;
    case 8:
      return 0;
    case 2:
    case 4:
    case 6: {
      Str255 name;
      HostColourName(name, ico == 2 ? 5 : ico == 4 ? 4 : 3);
      return NamedColour(name, ico == 6 ? 0xFFFF : 0, ico == 4 ? 0xFFFF : 0, ico == 2 ? 0xFFFF : 0);
    }
    default:
      break;
  }
  if (ico >= 9 && ico <= 16) {
    Str255 name;
    MessageString(name, int16_t(18 + ico - 9));
    const DarkColour& d = kDark[ico - 9];
    return NamedColour(name, d.r, d.g, d.b);
  }
  return 1;
}

int16_t ColourOfCv(uint8_t r, uint8_t g, uint8_t b) {
  Str255 name;
  if (!IsWordNamedColor(r, g, b, name)) {
    MessageString(name, 29);
    for (int k = 0; k < 3; ++k) {
      if (k) {
        Str255 sep;
        MessageString(sep, 30);
        PascalAppend(name, sep);
      }
      Str255 num;
      ad::adnumstr_1116(int16_t(107), Fixed(k == 0 ? r : k == 1 ? g : b), num);
      PascalAppend(name, num);
    }
    Str255 close;
    MessageString(close, 31);
    PascalAppend(name, close);
  }
  return NamedColour(name, uint16_t(r << 8), uint16_t(g << 8), uint16_t(b << 8), true);
}

void Decimal(int32_t n, uint8_t* s) {
  char buf[16];
  int len = 0;
  do {
    buf[len++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 15);
  s[0] = uint8_t(len);
  for (int k = 0; k < len; ++k) s[1 + k] = uint8_t(buf[len - 1 - k]);
}

// Puts `number` in place of the note mark at text[0].
void ReplaceMark(uint8_t* text, int32_t* count, const uint8_t* number) {
  int32_t rest = *count - 1;
  std::memmove(text + number[0], text + 1, size_t(rest));
  std::memcpy(text, number + 1, number[0]);
  *count = rest + number[0];
}

}  // namespace

// The document colour of a name, made with the RGB when missing (a 24-bit
// colour's with the host's second flag set and as a process colour); 1 when
// none can be made.
int16_t NamedColour(const uint8_t* name, uint16_t r, uint16_t g, uint16_t b, bool fromCv) {
  if (!name[0]) return 1;
  Handle list = ad::adcolor_343();
  int16_t k = ad::adcolor_363(list, name, int32_t(0));
  if (k != kNoColour) return k;
  k = ad::adcolor_364(list, int32_t(0));
  if (k == kNoColour) return 1;
  ad::adcolor_371(list, k, int32_t(0), name);
  uint16_t components[6] = {r, g, b, 0, 0, 0};
  colorblock block{};
  ad::adcc_274(FourCC("VRGB"), static_cast<const uint16_t*>(components), &block);
  ad::adcolor_373(list, k, int32_t(1), FourCC("VRGB"), static_cast<const colorblock*>(&block));
  if (fromCv) {
    ad::adcolor_385(list, k, int16_t(2), uint8_t(1));
    ad::adcolor_385(list, k, int16_t(1), uint8_t(0));
  }
  ad::admenu_1031(int32_t(-1));
  return k;
}

int16_t usefolianresfnum(int32_t, int32_t colour) {
  int16_t was = CurResFile();
  int16_t ref = -1;
  if (ad::adspell_1689(&ref) == -1 || ref == -1) ad::adresource_1523(&ref);
  (void)colour;
  UseResFile(ref);
  return was;
}

Boolean IsWordNamedColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t* name) {
  struct Named {
    uint8_t r, g, b;
    int16_t list, item;
  };
  static constexpr Named kNamed[] = {
      {255, 255, 255, kHostColourNames, 1}, {0, 0, 0, kHostColourNames, 2},       {255, 0, 0, kHostColourNames, 3},
      {0, 255, 0, kHostColourNames, 4},     {0, 0, 255, kHostColourNames, 5},     {0, 255, 255, kHostColourNames, 6},
      {255, 0, 255, kHostColourNames, 7},   {255, 255, 0, kHostColourNames, 8},   {0, 0, 128, kMessageStrings, 18},
      {0, 128, 128, kMessageStrings, 19},   {0, 128, 0, kMessageStrings, 20},     {128, 0, 128, kMessageStrings, 21},
      {128, 0, 0, kMessageStrings, 22},     {128, 128, 0, kMessageStrings, 23},   {128, 128, 128, kMessageStrings, 24}};
  for (const Named& n : kNamed) {
    if (n.r != red || n.g != green || n.b != blue) continue;
    if (n.list == kHostColourNames) HostColourName(name, n.item);
    else MessageString(name, n.item);
    return true;
  }
  return false;
}

void makeendnotestring(int32_t number, uint8_t* string) {
  static const char* const kHundreds[] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
  static const char* const kTens[] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
  static const char* const kUnits[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
  std::string s;
  if (number < 0) number = 0;
  // A note count beyond what a length byte holds keeps its last thousands.
  for (int32_t m = number / 1000; m > 0 && s.size() < 200; --m) s += 'm';
  s += kHundreds[number / 100 % 10];
  s += kTens[number / 10 % 10];
  s += kUnits[number % 10];
  string[0] = uint8_t(s.size());
  std::memcpy(string + 1, s.data(), s.size());
}

int16_t convertLangFromMS(int16_t lid) {
  if (uint16_t(lid) == 0x0409) return 0;
  if (uint16_t(lid) == 0x0807) return 19;
  static constexpr int16_t kByLow[][2] = {{0x02, 72}, {0x05, 56}, {0x06, 9},  {0x07, 3},  {0x08, 20},
                                          {0x09, 2},  {0x0A, 8},  {0x0B, 17}, {0x0C, 1},  {0x0E, 43},
                                          {0x10, 4},  {0x13, 5},  {0x14, 12}, {0x15, 42}, {0x16, 10},
                                          {0x18, 73}, {0x19, 49}, {0x1A, 65}, {0x1D, 7},  {0x1F, 24}};
  for (auto& r : kByLow)
    if (r[0] == (lid & 0xFF)) return r[1];
  return 0;
}

int16_t convertLangToMS(const int16_t* language) {
  static constexpr int16_t kTo[][2] = {{0, 0x0409},  {1, 0x040C},  {2, 0x0809},  {3, 0x0407},  {70, 0x0407},
                                       {4, 0x0410},  {5, 0x0413},  {7, 0x041D},  {8, 0x040A},  {9, 0x0406},
                                       {10, 0x0416}, {12, 0x0414}, {17, 0x040B}, {19, 0x0807}, {20, 0x0408},
                                       {24, 0x041F}, {42, 0x0415}, {43, 0x040E}, {49, 0x0419}, {56, 0x0405},
                                       {72, 0x0402}, {73, 0x0418}};
  for (auto& r : kTo)
    if (r[0] == *language) return r[1];
  return 0x0409;
}

int16_t istd2sti(int16_t istd, const uint8_t* first, int32_t bytes, int16_t stdcount) {
  if (!first || stdcount < 0 || istd < 0 || istd >= stdcount) return -69;
  int32_t at = 0;
  for (int16_t k = 0; k < istd; ++k) {
    if (bytes - at < 2) return -69;
    at += 2 + U16(first + at);
  }
  if (bytes - at < 2) return -69;
  int32_t cb = U16(first + at);
  if (cb == 0) return -1;
  if (cb < 2 || bytes - at - 2 < 2) return -69;
  return int16_t(U16(first + at + 2) & 0x0FFF);
}

void numbernotemark(int16_t istd, uint8_t* text, int32_t* count) {
  int32_t stdbytes = 0;
  const uint8_t* first = firstSTD(&stdbytes);
  int16_t sti = istd2sti(istd, first, stdbytes, numstds);
  // A mark in the notes' own text may carry a style of its own: the story
  // it lies in tells its kind.
  if (sti != 38 && sti != 42 && notestory) sti = notestory == 1 ? 38 : 42;
  uint8_t number[20];
  if (sti == 38) Decimal(autonumber_foot++, number);
  else if (sti == 42) makeendnotestring(autonumber_end++, number);
  else number[0] = 1, number[1] = ' ';
  number[0] = std::min<uint8_t>(number[0], 16);
  ReplaceMark(text, count, number);
}

int16_t maketextstyle(const uint8_t* grpprl, txtattrib* a, uint8_t* text, int32_t* count, int16_t* language) {
  if (!grpprl) return fserr;
  int32_t n = U16(grpprl);
  if (n > size[0]) return fserr = 69;
  const uint8_t* p = grpprl + 2;
  bool cvnamed = false;
  bool fontset = false;
  EachSprm(p, n, [&](uint16_t sprm, const uint8_t* op, int32_t len) {
    uint8_t v = op[0];
    switch (sprm) {
      case 0x0835: ApplyToggle(a->face, 0x0001, v); break;
      case 0x0836: ApplyToggle(a->face, 0x0002, v); break;
      case 0x0837: ApplyToggle(a->face, 0x0200, v); break;
      case 0x0838: ApplyToggle(a->face, 0x0008, v); break;
      case 0x0839:
      case 0x0858: ApplyToggle(a->face, 0x0010, v); break;
      case 0x083A: ApplyToggle(a->face, 0x0800, v); break;
      case 0x083B: ApplyToggle(a->face, 0x0400, v); break;
      case 0x083C:
        // Only a list that turns hidden text on hides it.
        if (v == 1 || v == 0x81) hiddentext = 1;
        break;
      case 0x0855:
        if (text && count && *count > 0 && text[0] == ' ' && spacechartype == 2) {
          text[0] = 202;
          spacechartype = 0;
          enSpaceMapped = 1;
        }
        break;
      case 0x2A32: a->face &= uint16_t(~kStyleBits); break;
      case 0x2A3E:
        a->face &= uint16_t(~(0x0004 | 0x1000));
        if (v == 2) a->face |= 0x1000;
        else if (v != 0) a->face |= 0x0004;
        break;
      case 0x2A42:
        if (!cvnamed) a->color = ColourOfIco(v);
        break;
      case 0x2A48:
        if (v == 1) a->face |= 0x0020;
        else if (v == 2) a->face |= 0x0040;
        break;
      case 0x2A53:
        if (v) a->face |= 0x0200;
        break;
      case 0x4845:
        if (a->size > 0) a->baseline = Fixed(-(int64_t(int16_t(U16(op))) << 31) / a->size);
        break;
      case 0x486D:
      case 0x4873: {
        int16_t lang = convertLangFromMS(int16_t(U16(op)));
        a->region = uint8_t(lang);
        a->script = GetLanguageScript(lang);
        if (language) *language = lang;
        break;
      }
      case 0x4A30: {
        int16_t istd = int16_t(U16(op));
        charstyleistd = istd;
        newcharstyle = 1;
        if (text && count && *count > 0 && text[0] == 2) numbernotemark(istd, text, count);
        txtstylerec rec{};
        if (SM_funchndl) {
          int32_t got = SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(istd, &rec, false);
          if (got == 0 || got == 11) {
            int16_t font = a->font;
            *a = rec.attributes;
            if (fontset) a->font = font;
          }
        }
        break;
      }
      case 0x4A43: a->size = Fixed(int32_t(U16(op)) << 15); break;
      case 0x4A4F:
      case 0x4A50:
      case 0x4A51:
        a->font = wordfontofftc(int16_t(U16(op)));
        a->script = 0;
        fontset = true;
        break;
      case 0x6870:
        a->color = ColourOfCv(op[0], op[1], op[2]);
        cvnamed = true;
        break;
      case 0x6A09:
        if (text && count) {
          a->font = wordfontofftc(int16_t(U16(op)));
          a->script = 0;
          fontset = true;
          uint8_t ch = op[2];
          std::memset(text, ch, size_t(std::max<int32_t>(*count, 0)));
        }
        break;
      case 0xEA08:
        charsetdef = 1;
        if (len >= 3 && U16(op + 1) == 0) charsetchg = 1;
        break;
      default:
        break;
    }
  });
  return fserr;
}

void changesizesprms(Fixed* sizeout, const uint8_t* grpprl) {
  *sizeout = 0;
  if (!grpprl) return;
  EachSprm(grpprl + 2, U16(grpprl), [&](uint16_t sprm, const uint8_t* op, int32_t) {
    if (sprm == 0x4A43) {
      *sizeout = Fixed(int32_t(U16(op)) << 15);
    } else if (sprm == 0x4A30) {
      charstyleistd = int16_t(U16(op));
      newcharstyle = 1;
      txtstylerec rec{};
      if (SM_funchndl) {
        int32_t got = SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(charstyleistd, &rec, false);
        if (got == 0 || got == 11) *sizeout = rec.attributes.size;
      }
    }
  });
}

namespace {

Fixed TwipsToFixed(int32_t twips) { return Fixed(int64_t(twips) * 65536 / 20); }

int32_t FixedToTwips(Fixed f) {
  int64_t v = int64_t(f) * 20;
  return int32_t(v >= 0 ? (v + 32768) >> 16 : -((-v + 32768) >> 16));
}

void SetRule(pararule& r, Fixed width, int16_t style) {
  r.width = width;
  r.style = style;
  r.color = 1;
  r.shade = 1 << 16;
}

// Edits the tab list by a sprmPChgTabsPapx operand.
void ChangeTabs(const uint8_t* op, int32_t len, uint16_t* tabcount, Handle* tabs) {
  if (!tabs || len < 2) return;
  if (!*tabs) *tabs = NewHandle(0);
  if (!*tabs) {
    fserr = memFullErr;
    return;
  }
  std::vector<tabentry> list(GetHandleSize(*tabs) / sizeof(tabentry));
  if (!list.empty()) std::memcpy(list.data(), **tabs, list.size() * sizeof(tabentry));
  const uint8_t* q = op + 1;
  int32_t left = std::min<int32_t>(op[0], len - 1);
  if (left < 1) return;
  int32_t del = q[0];
  if (1 + del * 2 > left) return;
  for (int32_t k = 0; k < del; ++k) {
    Fixed at = TwipsToFixed(int16_t(U16(q + 1 + 2 * k)));
    list.erase(std::remove_if(list.begin(), list.end(), [&](const tabentry& t) { return t.position == at; }),
               list.end());
  }
  int32_t base = 1 + del * 2;
  if (base + 1 > left) return;
  int32_t add = q[base];
  if (base + 1 + add * 3 > left) return;
  for (int32_t k = 0; k < add; ++k) {
    int16_t pos = int16_t(U16(q + base + 1 + 2 * k));
    uint8_t tbd = q[base + 1 + add * 2 + k];
    uint8_t jc = tbd & 7, leader = (tbd >> 3) & 7;
    tabentry t{};
    t.kind = jc == 4 ? 0 : jc > 3 ? 0 : jc;
    t.alignchar = jc == 3 ? 1 : 0;
    t.fill = leader == 1 ? '.' : leader == 2 ? '-' : leader == 3 ? '_' : ' ';
    t.position = TwipsToFixed(pos);
    auto at = std::find_if(list.begin(), list.end(), [&](const tabentry& e) { return e.position > t.position; });
    list.insert(at, t);
  }
  SetHandleSize(*tabs, Size(list.size() * sizeof(tabentry)));
  if (MemError()) {
    fserr = MemError();
    return;
  }
  if (!list.empty()) std::memcpy(**tabs, list.data(), list.size() * sizeof(tabentry));
  if (tabcount) *tabcount = uint16_t(list.size());
}

}  // namespace

int16_t makeparastyle(const uint8_t* grpprl, paraattrib* pa, uint16_t* tabcount, Handle* tabs, Boolean hasistd,
                      uint8_t* tableflags) {
  if (!grpprl) return fserr;
  int32_t n = U16(grpprl);
  const uint8_t* p = grpprl + 2;
  if (hasistd) {
    if (n < 2) return fserr;
    p += 2;
    n -= 2;
  }
  Fixed rulewidth = 1 << 16;
  int16_t rulestyle = 0;
  EachSprm(p, n, [&](uint16_t sprm, const uint8_t* op, int32_t len) {
    uint8_t v = op[0];
    switch (sprm) {
      case 0x2403: pa->align = v; break;
      case 0x2405:
        if (v & 1) pa->paraflags |= 0x18;
        else pa->paraflags &= uint8_t(~0x18);
        break;
      case 0x2406:
        if (v) pa->paraflags |= 0x80;
        else pa->paraflags &= uint8_t(~0x80);
        break;
      case 0x2409:
        pa->paraflags &= uint8_t(~0x06);
        pa->paraflags2 &= uint8_t(~0x60);
        if (v == 1) {
          pa->paraflags |= 0x04;
          pa->paraflags2 |= 0x40;
          SetRule(pa->ruleabove, rulewidth, rulestyle);
        } else if (v == 2) {
          pa->paraflags |= 0x02;
          pa->paraflags2 |= 0x20;
          SetRule(pa->rulebelow, rulewidth, rulestyle);
        }
        break;
      case 0x2408:
        if (v > 3) break;
        rulewidth = Fixed((v == 1 ? 2 : v == 2 ? 4 : 1) << 16);
        rulestyle = v == 2 ? 128 : 0;
        if (pa->paraflags & 0x04) SetRule(pa->ruleabove, rulewidth, rulestyle);
        if (pa->paraflags & 0x02) SetRule(pa->rulebelow, rulewidth, rulestyle);
        break;
      case 0x2416:
        if (tableflags && v) *tableflags |= kInTable;
        break;
      case 0x2417:
        if (tableflags && v) *tableflags |= kTableRowEnd;
        break;
      case 0x442C: {
        hasdropcap = 1;
        uint8_t fdct = op[0] & 7, lines = uint8_t(op[0] >> 3);
        if (fdct == 1 || fdct == 2) {
          pa->dropcaplines = lines;
          pa->dropcapchars = 1;
        } else if (fdct > 2) {
          hasdropcap = 0;
        }
        break;
      }
      case 0x6412: {
        int16_t dya = int16_t(U16(op));
        pa->leading = TwipsToFixed(dya < 0 ? -dya : dya);
        break;
      }
      // Later writers (LibreOffice among them) give the indents by the
      // newer sprms 0x845D, 0x845E and 0x8460 alone, with the same operands.
      case 0x840E:
      case 0x840F:
      case 0x845D:
      case 0x845E: {
        int16_t t = int16_t(U16(op));
        Fixed f = t < 0 ? 0 : TwipsToFixed(t);
        (sprm == 0x840E || sprm == 0x845D ? pa->rightindent : pa->leftindent) = f;
        break;
      }
      case 0x8411:
      case 0x8460:
        pa->firstindent = std::max(TwipsToFixed(int16_t(U16(op))), Fixed(-pa->leftindent));
        break;
      case 0xA413: pa->spacebefore = TwipsToFixed(U16(op)); break;
      case 0xA414: pa->spaceafter = TwipsToFixed(U16(op)); break;
      case 0xC60D: ChangeTabs(op, len, tabcount, tabs); break;
      default: break;
    }
  });
  return fserr;
}

// ---- Export ----------------------------------------------------------------

namespace {

struct Out {
  uint8_t* b;
  int32_t n = 0;
  void u8(uint32_t v) { b[n++] = uint8_t(v); }
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void sprm(uint16_t s, uint32_t v) {
    u16(s);
    switch (s >> 13) {
      case 0:
      case 1: u8(v); break;
      case 3: u16(v & 0xFFFF); u16(v >> 16); break;
      case 7: u8(v); u16(v >> 8); break;
      default: u16(v); break;
    }
  }
};

constexpr uint8_t kIcoOfHost[8] = {8, 1, 6, 4, 2, 3, 5, 7};

// The ico and, when Word has no colour for it, the 24-bit value of a host colour.
uint8_t IcoOfColour(int16_t colour, bool* needcv, uint8_t rgb[3]) {
  *needcv = false;
  if (colour >= 0 && colour <= 7) return kIcoOfHost[colour];
  Handle list = ad::adcolor_343();
  Str255 name{};
  if (ad::adcolor_369(list, colour, int32_t(0), int32_t(sizeof name), name)) {
    for (int16_t item = 18; item <= 25; ++item) {
      Str255 dark;
      MessageString(dark, item);
      if (dark[0] && dark[0] == name[0] && !std::memcmp(dark + 1, name + 1, name[0])) return uint8_t(9 + item - 18);
    }
  }
  rgbrec v{};
  if (!ad::adcolor_378(list, colour, Fixed(1 << 16), &v)) return 1;
  *needcv = true;
  rgb[0] = uint8_t(v.red >> 8);
  rgb[1] = uint8_t(v.green >> 8);
  rgb[2] = uint8_t(v.blue >> 8);
  return WordIcoForRGB(v.red, v.green, v.blue);
}

}  // namespace

uint8_t WordIcoForRGB(uint16_t red, uint16_t green, uint16_t blue) {
  if ((uint32_t(red) + green + blue) / 3 <= 4) return 15;
  static constexpr uint8_t kE[6][8] = {{25, 7, 1, 6, 24, 23, 1, 22}, {25, 5, 1, 6, 24, 21, 1, 22},
                                       {25, 7, 1, 4, 24, 23, 1, 20}, {25, 3, 1, 4, 24, 19, 1, 20},
                                       {25, 5, 1, 2, 24, 21, 1, 18}, {25, 3, 1, 2, 24, 19, 1, 18}};
  const uint16_t c[3] = {red, green, blue};
  int hi = 0;
  for (int k = 1; k < 3; ++k)
    if (c[k] > c[hi]) hi = k;
  int a = hi == 0 ? 1 : 0, b = hi == 2 ? 1 : 2;  // the other two, in order
  int mid = c[b] > c[a] ? b : a;
  int lo = mid == a ? b : a;
  int row = hi * 2 + (mid == b ? 1 : 0);
  int e = kE[row][4 * (c[hi] < 0xA000) + 2 * (c[mid] < 0xA000) + (c[lo] < 0xA000)];
  return uint8_t(e < 10 ? e : e - 9);
}

int32_t makecharexceptions(const txtattrib* run, const txtattrib* base, int16_t wordistd, int16_t language,
                           uint8_t droplines, Boolean textrun, uint8_t* buffer) {
  Out o{buffer + 1};
  if (wordistd >= 0) o.sprm(0x4A30, uint16_t(wordistd));
  struct Bit {
    uint16_t bit, sprm;
  };
  static constexpr Bit kBits[] = {{0x0001, 0x0835}, {0x0002, 0x0836}, {0x0200, 0x0837}, {0x0008, 0x0838},
                                  {0x0010, 0x0839}, {0x0800, 0x083A}, {0x0400, 0x083B}};
  for (const Bit& b : kBits)
    if ((run->face ^ base->face) & b.bit) o.sprm(b.sprm, (run->face & b.bit) ? 1 : 0);
  if (run->font != base->font) {
    int16_t id = FindWordFontId(run->font);
    o.sprm(0x4A4F, uint16_t(id));
    o.sprm(0x4A51, uint16_t(id));
  }
  if ((run->face ^ base->face) & (0x0004 | 0x1000))
    o.sprm(0x2A3E, (run->face & 0x0004) ? 1 : (run->face & 0x1000) ? 2 : 0);
  if (run->track != base->track) o.sprm(0x8840, 0);
  if (run->color != base->color) {
    bool needcv = false;
    uint8_t rgb[3] = {};
    o.sprm(0x2A42, IcoOfColour(run->color, &needcv, rgb));
    if (needcv) o.sprm(0x6870, uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16);
  }
  if (run->size != base->size || droplines) {
    int32_t hp = int32_t((int64_t(run->size) * 2 + 32768) >> 16);
    if (droplines) hp *= std::min<int>(droplines, 10);
    o.sprm(0x4A43, uint16_t(hp));
  }
  if ((run->face ^ base->face) & (0x0020 | 0x0040))
    o.sprm(0x2A48, (run->face & 0x0020) ? 1 : (run->face & 0x0040) ? 2 : 0);
  if (run->baseline != base->baseline) {
    // Half-points: -2 x shift x size, rounded.
    int64_t v = (int64_t(run->baseline) * run->size >> 16) * 2;
    o.sprm(0x4845, uint16_t(int32_t((0x8000 - v) >> 16)));
  }
  if (run->runkind == 1) o.sprm(0x0855, 1);
  if (textrun) {
    int16_t lid = convertLangToMS(&language);
    o.sprm(0x486D, uint16_t(lid));
    o.sprm(0x4873, uint16_t(lid));
  }
  if (o.n < 2) return 0;
  buffer[0] = uint8_t(o.n);
  return o.n + 1;
}

int32_t maketabexceptions(const tabentry* runtabs, int32_t runcount, const tabentry* styletabs, int32_t stylecount,
                          uint8_t* buffer) {
  std::vector<int16_t> del, add;
  std::vector<uint8_t> tbd;
  for (int32_t k = 0; k < stylecount; ++k) {
    bool kept = false;
    for (int32_t j = 0; j < runcount && !kept; ++j) kept = runtabs[j].position == styletabs[k].position;
    if (!kept) del.push_back(int16_t(FixedToTwips(styletabs[k].position)));
  }
  for (int32_t j = 0; j < runcount; ++j) {
    bool same = false;
    for (int32_t k = 0; k < stylecount && !same; ++k) same = !std::memcmp(&runtabs[j], &styletabs[k], sizeof(tabentry));
    if (same) continue;
    add.push_back(int16_t(FixedToTwips(runtabs[j].position)));
    auto leaderof = [](uint8_t c) -> uint8_t { return c == '.' ? 1 : c == '-' ? 2 : c == '_' ? 3 : 0; };
    uint8_t leader = leaderof(uint8_t(runtabs[j].fill >> 8));
    if (!leader) leader = leaderof(uint8_t(runtabs[j].fill & 0xFF));
    uint8_t jc = runtabs[j].kind <= 3 ? runtabs[j].kind : 0;
    tbd.push_back(uint8_t((leader * 8 + jc) | 0x40));
  }
  // Word lists at most 64 changes of each kind.
  if (del.size() > 64) del.resize(64);
  if (add.size() > 64) add.resize(64), tbd.resize(64);
  if (del.empty() && add.empty()) return 0;
  Out o{buffer};
  o.u16(0xC60D);
  o.u8(uint8_t(2 + del.size() * 2 + add.size() * 3));
  o.u8(uint8_t(del.size()));
  for (int16_t d : del) o.u16(uint16_t(d));
  o.u8(uint8_t(add.size()));
  for (int16_t a : add) o.u16(uint16_t(a));
  for (uint8_t t : tbd) o.u8(t);
  return o.n;
}

int32_t makeparaexceptions(const paraattrib* run, const paraattrib* style, const tabentry* runtabs, int32_t runcount,
                           const tabentry* styletabs, int32_t stylecount, int16_t wordistd, uint8_t* buffer) {
  Out o{buffer};
  if (wordistd >= 0) o.u16(uint16_t(wordistd));
  if (run->align != style->align) o.sprm(0x2403, run->align == 4 ? 3 : run->align);
  if ((run->paraflags ^ style->paraflags) & 0x10) o.sprm(0x2405, 1);
  if ((run->paraflags ^ style->paraflags) & 0x80) o.sprm(0x2406, 1);
  o.n += maketabexceptions(runtabs, runcount, styletabs, stylecount, buffer + o.n);
  if ((run->paraflags ^ style->paraflags) & 0x04) {
    o.sprm(0x2409, 1);
    o.sprm(0x2408, 0);
  }
  if ((run->paraflags ^ style->paraflags) & 0x02) {
    o.sprm(0x2409, 2);
    o.sprm(0x2408, 0);
  }
  if (run->rightindent != style->rightindent) o.sprm(0x840E, uint16_t(FixedToTwips(run->rightindent)));
  if (run->leftindent != style->leftindent) o.sprm(0x840F, uint16_t(FixedToTwips(run->leftindent)));
  if (run->firstindent != style->firstindent) o.sprm(0x8411, uint16_t(FixedToTwips(run->firstindent)));
  if (run->leading != style->leading) {
    int32_t v = (run->paraflags & 0x20) ? 0 : -FixedToTwips(run->leading);
    o.sprm(0x6412, uint16_t(v));  // dyaLine; fMultLinespace 0
  }
  if (run->spacebefore != style->spacebefore) o.sprm(0xA413, uint16_t(FixedToTwips(run->spacebefore)));
  if (run->spaceafter != style->spaceafter) o.sprm(0xA414, uint16_t(FixedToTwips(run->spaceafter)));
  if (run->dropcapchars != style->dropcapchars) {
    o.sprm(0x2423, 2);
    o.sprm(0x442C, uint16_t(1 | std::min<int>(run->dropcaplines, 10) << 3));
  }
  return o.n;
}
