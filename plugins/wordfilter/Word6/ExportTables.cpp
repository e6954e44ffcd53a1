// The Word 6/95 export's style sheet (Word's fixed slots and the host
// styles the text uses, bases and next styles first), its font table (a
// prepared table that grows by every host font met), section table and
// document properties.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Word6.h"
#include "wordfilter/Word6Export.h"

// Builds the style sheet and the font table as byte vectors that grow in memory until they are
// written at currfileloc6; the section table and document properties are made and written in one
// go. The font table must be built first, because the style sheet's header asks FindWordFontId6
// for an entry and gets 0 while no table is loaded. initializeSTSH6 lays down fifteen fixed slots,
// and updateSTSH6 then appends the host styles it is handed, each after its base. numstds6 is the
// number the next slot gets, so it has to stay in step with the slots appended to STSH6.
std::vector<uint8_t> STSH6;
// Indexed by the one-based host style number less one. A value of 0 or more is the style's slot,
// -1 means it has none yet, and -2 marks a paragraph style whose base and next style are still
// being added.
std::vector<int16_t> xchartowstyle6, xparatowstyle6;
int16_t normalparaid6 = 0, normalcharid6 = 0;
std::vector<uint8_t> fonttable6;
Boolean hasfonttable6 = 0;

namespace {

constexpr int16_t kMessageStrings = 21000;
constexpr int16_t kFontTables = 20000;
constexpr uint16_t kUserSti = 0x4FFE, kNormalSti = 0x4000, kDefaultFontSti = 0x4041;
constexpr uint16_t kNoIstd = 0xFFF;

// A host style's name (zero-terminated, at most 63) as a length-prefixed one.
void StyleName(const stylehead& h, uint8_t* out) {
  // With the length byte in front, 63 characters just fill the 64-byte buffers the callers pass.
  const size_t n = ::strnlen(reinterpret_cast<const char*>(h.name), 63);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, h.name, n);
}

paraattrib WordDefaultPara() {
  paraattrib p{};
  worddefaultparainfo6(&p);
  return p;
}

void Add16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A style slot: cbStd, the fixed fields, the name and the property records,
// each padded to an even offset.
std::vector<uint8_t> Slot(uint16_t sti, int sgc, uint16_t base, int records, uint16_t next, const uint8_t* name,
                          const std::vector<std::vector<uint8_t>>& upx) {
  std::vector<uint8_t> b;
  Add16(b, 0);
  Add16(b, sti);
  // The low four bits hold the kind and the upper twelve the base's slot: a paragraph style (1)
  // without a base (0xFFF) gives 0xFFF1. The next word packs the record count and the next style
  // the same way.
  Add16(b, uint32_t(sgc + 16 * base));
  Add16(b, uint32_t(records + 16 * next));
  Add16(b, 0);
  b.push_back(name[0]);
  b.insert(b.end(), name + 1, name + 1 + name[0]);
  b.push_back(0);
  if (b.size() & 1) b.push_back(0);
  for (const auto& u : upx) {
    // The length is that of the record alone; the padding byte is not counted in it.
    Add16(b, uint32_t(u.size()));
    b.insert(b.end(), u.begin(), u.end());
    if (b.size() & 1) b.push_back(0);
  }
  // Both size words can be filled in only now, and they leave out the first word itself. A
  // four-letter name takes the slot to 16 bytes, a 3-byte record to 21, padded to 22, so both
  // words become 20.
  Set16(b, 0, uint32_t(b.size() - 2));
  Set16(b, 8, uint32_t(b.size() - 2));
  return b;
}

std::vector<uint8_t> CharRecord(const txtattrib& r, const txtattrib& b) {
  uint8_t buf[kExceptionBuffer6];
  const int32_t n = makecharexceptions6(r, b, 0, 0, buf);
  // n counts from the start of the buffer, so dropping its first byte leaves n - 1 bytes; Slot
  // writes its own length word in front of them.
  return std::vector<uint8_t>(buf + 1, buf + n);
}

// The character attributes a paragraph style gives (Word's defaults for
// none).
txtattrib StyleChars(const parastylerec& p) {
  // A positive charstyle is a one-based style number, while -2 means the attributes sit in the
  // paragraph style itself. A number that cannot be looked up falls through to the defaults.
  if (p.charstyle > 0) {
    txtstylerec c{};
    if (getstylebyindex2(int16_t(p.charstyle - 1), &c, 0)) return c.attributes;
  } else if (p.charstyle == -2) {
    return p.attributes;
  }
  return exportdefaultchars6();
}

void AddCharStyle(int16_t s);
void AddParaStyle(int16_t p);

void AddCharStyle(int16_t s) {
  // The map has one entry more than the host has styles, so size() - 1 is the highest real style
  // number. A style that already has a slot stops here, which lets updateSTSH6 be called again for
  // the same style.
  if (s <= 0 || s == normalcharid6 || size_t(s) > xchartowstyle6.size() - 1 || xchartowstyle6[size_t(s - 1)] != -1)
    return;
  txtstylerec st{};
  if (!getstylebyindex2(int16_t(s - 1), &st, 0)) return;
  const int16_t b = st.head.basedon;
  if (b > 1) AddCharStyle(b);
  // The number is taken after the base has been added, since that call uses up numbers and appends
  // slots of its own. Taken earlier, it would no longer match the slot's place in STSH6.
  const int16_t index = numstds6++;
  xchartowstyle6[size_t(s - 1)] = index;
  txtattrib base = exportdefaultchars6();
  uint16_t istdBase = kNoIstd;
  if (b > 0) {
    txtstylerec bs{};
    if (getstylebyindex2(int16_t(b - 1), &bs, 0)) base = bs.attributes;
    if (size_t(b) <= xchartowstyle6.size() && xchartowstyle6[size_t(b - 1)] >= 0)
      istdBase = uint16_t(xchartowstyle6[size_t(b - 1)]);
  }
  uint8_t name[64];
  StyleName(st.head, name);
  const auto slot = Slot(kUserSti, 2, istdBase, 1, uint16_t(index), name, {CharRecord(st.attributes, base)});
  addstdtoSTSH6(slot.data(), int32_t(slot.size()));
  // Called for its side effect: a font not yet in the table gets its entry here.
  FindWordFontId6(st.attributes.font);
}

void AddParaStyle(int16_t p) {
  if (p < 1 || p == normalparaid6 || size_t(p) > xparatowstyle6.size() - 1 || xparatowstyle6[size_t(p - 1)] != -1)
    return;
  parastylerec st{};
  if (!getstylebyindex2(int16_t(p - 1), &st, 1)) return;
  xparatowstyle6[size_t(p - 1)] = -2;  // a cycle of bases or next styles ends here
  const int16_t b = st.head.basedon, next = st.head.nextstyle;
  if (b > 0) AddParaStyle(b);
  // Two styles that name each other as next show how the mark works: adding A first adds B, which
  // finds A at -2 and stops. B then takes slot 15 with 0xFFF as its next style, and A takes 16
  // with 15 as its next.
  if (next > 0) AddParaStyle(next);
  const int16_t index = numstds6++;
  xparatowstyle6[size_t(p - 1)] = index;
  auto indexOf = [](int16_t q) -> uint16_t {
    if (q <= 0 || size_t(q) > xparatowstyle6.size() || xparatowstyle6[size_t(q - 1)] < 0) return kNoIstd;
    return uint16_t(xparatowstyle6[size_t(q - 1)]);
  };
  // The style in the making (-2) is found by number when it names itself.
  const uint16_t istdBase = indexOf(b), istdNext = next == 0 || next == p ? uint16_t(index) : indexOf(next);

  paraattrib basepara = WordDefaultPara();
  txtattrib basechars = exportdefaultchars6();
  std::vector<tabentry> basetabs;
  parastylerec bs{};
  if (b > 0 && getstylebyindex2(int16_t(b - 1), &bs, 1)) {
    basepara = bs.paragraph;
    basechars = StyleChars(bs);
    if (bs.tabs.tabs && *bs.tabs.tabs)
      basetabs.assign(reinterpret_cast<const tabentry*>(*bs.tabs.tabs),
                      reinterpret_cast<const tabentry*>(*bs.tabs.tabs) + bs.tabs.count);
    // The record's tab handle belongs to this function, so the tabs are copied out before it is
    // disposed of.
    if (bs.tabs.tabs) DisposeHandle(bs.tabs.tabs);
  }
  std::vector<tabentry> tabs;
  if (st.tabs.tabs && *st.tabs.tabs)
    tabs.assign(reinterpret_cast<const tabentry*>(*st.tabs.tabs),
                reinterpret_cast<const tabentry*>(*st.tabs.tabs) + st.tabs.count);
  // Giving the base the same value keeps this field from counting as a difference between the two.
  if (st.paragraph.dropcapchars) basepara.dropcapchars = st.paragraph.dropcapchars;
  uint8_t buf[kExceptionBuffer6];
  // A style without tabs is compared with an empty list instead of its base's tabs, so the two tab
  // lists are equal.
  const int32_t n = makeparaexceptions6(st.paragraph, basepara, tabs, tabs.empty() ? tabs : basetabs,
                                        int16_t(index), buf);
  std::vector<uint8_t> pararec(buf + 1, buf + n);
  const txtattrib chars = StyleChars(st);
  uint8_t name[64];
  StyleName(st.head, name);
  const auto slot = Slot(kUserSti, 1, istdBase, 2, istdNext, name, {pararec, CharRecord(chars, basechars)});
  addstdtoSTSH6(slot.data(), int32_t(slot.size()));
  FindWordFontId6(chars.font);
  if (st.tabs.tabs) DisposeHandle(st.tabs.tabs);
}

}  // namespace

void exportstring6(int16_t item, unsigned char* out) {
  const int16_t was = CurResFile();
  // GetIndString searches from the current resource file, so the filter's own is made current for
  // the call and the previous one put back.
  UseResFile(myadresfnum);
  GetIndString(out, int16_t(kMessageStrings + langid), item);
  UseResFile(was);
}

void addstdtoSTSH6(const uint8_t* slot, int32_t length) {
  STSH6.insert(STSH6.end(), slot, slot + length);
  // The word at offset 2 of the header counts the slots, empty ones included.
  Set16(STSH6, 2, uint32_t(STSH6[2] | STSH6[3] << 8) + 1);
}

void initializeSTSH6() {
  // The extra entry stands for the fixed style when the host has none of that name. With 12
  // paragraph styles the map has 13 entries, and normalparaid6 becomes 13.
  xchartowstyle6.assign(size_t(countstyles(0)) + 1, -1);
  xparatowstyle6.assign(size_t(countstyles(1)) + 1, -1);
  numstds6 = 0;
  STSH6.clear();
  // Eight words make 16 header bytes, and the leading 14 is their length without that first word.
  // The slot count at offset 2 starts at 0, and the last word is replaced by the default font's
  // entry.
  for (uint32_t w : {14u, 0u, 8u, 1u, 75u, 15u, 0u, 0u}) Add16(STSH6, w);
  Set16(STSH6, 14, uint32_t(FindWordFontId6(exportdefaultchars6().font)));

  // Slot 0, Normal.
  Str255 name;
  exportstring6(6, name);
  parastylerec normal{};
  int16_t found = 0;
  const bool has = name[0] && getstylebyname2(name, &normal, &found, 1);
  normalparaid6 = has ? int16_t(found + 1) : int16_t(xparatowstyle6.size());
  xparatowstyle6[size_t(normalparaid6 - 1)] = 0;
  const paraattrib defpara = WordDefaultPara();
  const txtattrib defchars = exportdefaultchars6();
  std::vector<tabentry> tabs;
  if (has && normal.tabs.tabs && *normal.tabs.tabs)
    tabs.assign(reinterpret_cast<const tabentry*>(*normal.tabs.tabs),
                reinterpret_cast<const tabentry*>(*normal.tabs.tabs) + normal.tabs.count);
  if (normal.tabs.tabs) DisposeHandle(normal.tabs.tabs);
  uint8_t buf[kExceptionBuffer6];
  const int32_t n = makeparaexceptions6(has ? normal.paragraph : defpara, defpara, tabs, {}, 0, buf);
  // A style's paragraph record starts with the style's own slot number, 0 for Normal, ahead of the
  // properties.
  std::vector<uint8_t> pararec{0, 0};
  pararec.insert(pararec.end(), buf + 1, buf + n);
  std::vector<uint8_t> charrec = CharRecord(has ? StyleChars(normal) : defchars, defchars);
  // Property 97 is the language, here 0x0409 (US English) with the low byte first.
  charrec.push_back(97);
  charrec.push_back(0x09);
  charrec.push_back(0x04);
  auto slot = Slot(kNormalSti, 1, kNoIstd, 2, 0, name, {pararec, charrec});
  addstdtoSTSH6(slot.data(), int32_t(slot.size()));
  // An empty slot is just a zero size word. Nine of them bring the default paragraph font to slot
  // 10, and four more after it complete slots 0 to 14.
  for (int k = 1; k <= 9; ++k) addstdtoSTSH6(std::vector<uint8_t>{0, 0}.data(), 2);

  // Slot 10, the default paragraph font.
  exportstring6(7, name);
  found = 0;
  normalcharid6 = name[0] && getstylebyname2(name, nullptr, &found, 0) ? int16_t(found + 1)
                                                                         : int16_t(xchartowstyle6.size());
  xchartowstyle6[size_t(normalcharid6 - 1)] = 10;
  slot = Slot(kDefaultFontSti, 2, kNoIstd, 1, 10, name, {{}});
  addstdtoSTSH6(slot.data(), int32_t(slot.size()));
  for (int k = 11; k <= 14; ++k) addstdtoSTSH6(std::vector<uint8_t>{0, 0}.data(), 2);
  numstds6 = 15;
}

void updateSTSH6(int16_t charstyle, int16_t parastyle) {
  // Without a sheet there is no header to count slots in, so nothing is added before
  // initializeSTSH6 has run.
  if (STSH6.empty()) return;
  AddCharStyle(charstyle);
  AddParaStyle(parastyle);
}

int16_t getindexofstyle6(int16_t kind, int16_t number) {
  const std::vector<int16_t>& map = kind == 0 ? xchartowstyle6 : xparatowstyle6;
  // Besides a bad kind or number, -1 also comes back for a style that has no slot yet; 0 is a
  // valid answer, the Normal style.
  if ((kind != 0 && kind != 1) || number < 1 || size_t(number) > map.size()) return -1;
  return map[size_t(number - 1)];
}

int32_t writeoutSTSH6() {
  size6[0] = int32_t(STSH6.size());
  if (seekfile6(0, currfileloc6) == 0) setdata6(size6[0], STSH6.data());
  return size6[0];
}

void BuildFontTable6() {
  fonttable6.clear();
  hasfonttable6 = 0;
  size6[1] = 0;
  const int16_t was = CurResFile();
  UseResFile(myadresfnum);
  Handle h = GetResource(FourCC("DFFN"), int16_t(kFontTables + langid));
  UseResFile(was);
  // Two bytes are the least that can hold the length word overwritten below.
  if (!h || !*h || GetHandleSize(h) < 2) {
    seterror6(-1);
    return;
  }
  const uint16_t n = uint16_t(GetHandleSize(h));
  fonttable6.assign(*h, *h + n);
  // The table's length includes this word: 300 bytes are stored as 0x2C, 0x01.
  fonttable6[0] = uint8_t(n);
  fonttable6[1] = uint8_t(n >> 8);
  size6[1] = n;
  hasfonttable6 = 1;
}

int16_t FindWordFontId6(int16_t font, int16_t script) {
  if (!hasfonttable6) return 0;
  uint8_t name[256] = {0};
  int16_t f = font;
  if (!ad::adfont_775(&f, name, int16_t(4), Handle(nullptr))) {
    Handle list = nullptr;
    ad::adfont_771(&list);
    f = font;
    if (!list || !ad::adfont_775(&f, name, int16_t(4), list)) return 0;
  }
  // The entry's length byte holds the name's length plus 6, and 249 + 6 = 255 is the most it can
  // take.
  if (name[0] > 249) name[0] = 249;
  char cname[256];
  std::memcpy(cname, name + 1, name[0]);
  cname[name[0]] = 0;
  // The character set (chs) tells readers the code page of the font's text:
  // a run of another script than its font's takes an entry of the same name
  // with that script's set.
  txtattrib probe{};
  probe.font = font;
  if (script > 0) probe.script = uint8_t(script);
  const uint8_t chs = exportsymbolfont6(font) ? 2 : ScriptToCharset(exportencoding6(probe));
  const int32_t len = int32_t(fonttable6.size());
  int16_t k = 0;
  for (int32_t at = 2; at < len; ++k) {
    // The length byte does not count itself. "Arial" has 11 there and takes 12 bytes: six fixed
    // ones, five letters and the closing zero.
    const int32_t entry = fonttable6[size_t(at)] + 1;
    if (at + 6 < len && (script < 0 || fonttable6[size_t(at + 4)] == chs)) {
      const char* e = reinterpret_cast<const char*>(fonttable6.data() + at + 6);
      // The name is compared only if its zero lies inside both the entry and the table, so a
      // damaged length cannot lead the comparison past the end.
      const size_t room = size_t(std::min(at + entry, len) - (at + 6));
      if (::strnlen(e, room) < room && ad::adnumstr_1107(e, cname) == 0) return k;
    }
    at += entry;
  }
  // An entry's length lives in a byte (the name was cut to fit it) and the
  // table's in a word.
  const uint8_t n = name[0];
  if (size6[1] + n + 7 > 0xFFFF) return 0;
  std::vector<uint8_t> entry{uint8_t(n + 6), 0, 0, 0, chs, 0};
  entry.insert(entry.end(), name + 1, name + 1 + name[0]);
  entry.push_back(0);
  fonttable6.insert(fonttable6.end(), entry.begin(), entry.end());
  size6[1] = int32_t(fonttable6.size());
  fonttable6[0] = uint8_t(size6[1]);
  fonttable6[1] = uint8_t(size6[1] >> 8);
  // The loop ran through the whole table, so k equals the number of earlier entries, which is the
  // new entry's index.
  return k;
}

int32_t writeoutFontTable6() {
  if (!hasfonttable6) {
    seterror6(-1);
    return size6[1];
  }
  if (seekfile6(0, currfileloc6) == 0) setdata6(size6[1], fonttable6.data());
  return size6[1];
}

void clearw6fonts() {
  fonttable6.clear();
  hasfonttable6 = 0;
}

int32_t writeoutSED6(int32_t ccpText) {
  // One section covers the whole text: its start (0) and end as 32-bit positions, then a 12-byte
  // descriptor. A length of 70000 is written as the words 0x1170 and 1. These ten words make 20
  // bytes, which kSedBytes6 has to match.
  std::vector<uint8_t> b;
  Add16(b, 0);
  Add16(b, 0);
  Add16(b, uint32_t(ccpText));
  Add16(b, uint32_t(ccpText) >> 16);
  Add16(b, 0);
  Add16(b, 0xFFFF);
  Add16(b, 0xFFFF);
  Add16(b, 0);
  Add16(b, 0xFFFF);
  Add16(b, 0xFFFF);
  if (seekfile6(0, currfileloc6) == 0) setdata6(kSedBytes6, b.data());
  return kSedBytes6;
}

int32_t writeoutdop6() {
  std::vector<uint8_t> b(kDopBytes6, 0);
  Set16(b, 10, 720);  // the default tab width in twips
  if (seekfile6(0, currfileloc6) == 0) setdata6(kDopBytes6, b.data());
  size6[6] = kDopBytes6;
  return kDopBytes6;
}
