// The Word 6/95 export's runs: each chunk's characters into the stream,
// character and paragraph runs with their exceptions (the sprms that turn a
// run's style properties into its own), drop caps, and at the end the FKPs
// and bin tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/TextHelpers.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word6.h"
#include "wordfilter/Word6Export.h"

// Writes the host's text chunks to the stream and records where character and paragraph formatting
// changes. processtextrun6 keeps the open run in current6, whose lengths grow with the bytes that
// putcharsindoc6 writes; a closed run is stored with exception bytes, its differences from its
// styles. Runs with equal bytes share one copy. Once the text is complete, NullTextExport6,
// widentext6, writeoutFKPs6 and writeoutBIN6 must run in that order, because widening moves the
// positions that the pages and tables record.
current6rec current6{};
Boolean dodropcap = 1;
int32_t numchars6 = 0;
std::vector<runrec6> characterruns6, paragraphruns6;
std::vector<binentry6> charbintable6, parabintable6;

namespace {

// The file positions of the lead bytes of double-byte characters, in the
// order written; and a lead byte that ended the last chunk (the host cuts
// chunks by bytes), whose trail byte begins the next chunk of the run.
std::vector<int32_t> gDoubleBytes6;
int32_t gOpenLead6 = -1;


constexpr int32_t kPage = 512;
constexpr uint8_t kCR = 13;

// Low byte first, and a negative value goes out in two's complement: -240 becomes 0x10, 0xFF.
void Add16(uint8_t* out, int32_t& at, int32_t v) {
  out[at++] = uint8_t(v);
  out[at++] = uint8_t(uint32_t(v) >> 8);
}

// Word's colours 1 to 16 by the largest channel, the order of the others and
// which of them are light (table rows red, green, blue).
const uint8_t kColorTable[3][16] = {
    {17, 7, 1, 6, 16, 15, 1, 14, 17, 5, 1, 6, 16, 13, 1, 14},
    {17, 7, 1, 4, 16, 15, 1, 12, 17, 3, 1, 4, 16, 11, 1, 12},
    {17, 5, 1, 2, 16, 13, 1, 10, 17, 3, 1, 2, 16, 11, 1, 10},
};

// The character attributes a paragraph style carries: its character
// style's, its own (-2), or Word's defaults.
txtattrib ParaStyleChars(const parastylerec& p) {
  if (p.charstyle > 0) {
    txtstylerec c{};
    if (getstylebyindex2(int16_t(p.charstyle - 1), &c, 0)) return c.attributes;
    return exportdefaultchars6();
  }
  if (p.charstyle != 0) return p.attributes;
  return exportdefaultchars6();
}

// Takes over the handle: it is disposed and nulled even when it yields no tabs, so the caller must
// not dispose it again.
std::vector<tabentry> TakeTabs(tabspec& t) {
  std::vector<tabentry> out;
  if (t.tabs && *t.tabs) {
    auto* e = reinterpret_cast<const tabentry*>(*t.tabs);
    // The count is capped by what the handle really holds, so a count too large cannot read past
    // the block.
    size_t n = std::min<size_t>(t.count, size_t(GetHandleSize(t.tabs)) / sizeof(tabentry));
    out.assign(e, e + n);
  }
  if (t.tabs) DisposeHandle(t.tabs);
  t.tabs = nullptr;
  return out;
}

// Packs the leader above the alignment: a fill of '.' with kind 2 gives 0x40 + 8 + 2 = 0x4A. Other
// fills mean no leader, and kinds outside 1 to 3 count as 0.
uint8_t TabType(const tabentry& t) {
  const uint8_t low = uint8_t(t.fill);
  const uint8_t leader = low == '.' ? 1 : low == '-' ? 2 : low == '_' ? 3 : 0;
  const uint8_t align = t.kind >= 1 && t.kind <= 3 ? t.kind : 0;
  return uint8_t(0x40 + leader * 8 + align);
}

// The open character run closes with the run state's attributes.
void CloseCharacterRun(int16_t lines) {
  // The base has to come from the styles of the run being closed, so this runs before current6
  // takes the new chunk's styles. The next run starts where this one ends, which leaves no gap in
  // the text.
  txtattrib base;
  getbasetxtattr6(current6.charstyle, current6.parastyle, current6.chars, &base);
  newcharacterrun6(current6.chars, base, current6.charstart, current6.charlen, current6.charstyle, lines);
  current6.charstart += current6.charlen;
  current6.charlen = 0;
}

void StartRuns() {
  std::memset(offset6, 0, sizeof offset6);
  std::memset(size6, 0, sizeof size6);
  count6[0] = count6[1] = 0;
  // The start of the text must be noted before the run positions below copy it; widentext6 and
  // finishtextruns6 measure from it too.
  offset6[2] = currfileloc6;
  characterruns6.clear();
  paragraphruns6.clear();
  clearexceptions6();
  gDoubleBytes6.clear();
  gOpenLead6 = -1;
  BuildFontTable6();
  initializeSTSH6();
  current6.charlen = current6.paralen = 0;
  current6.charstart = current6.parastart = offset6[2];
  dodropcap = 1;
  numchars6 = 0;
  firsttime6 = 0;
}

// The run's characters in the Windows code page of its font's character
// set (the file declares the Windows character set): Roman text through the
// filter's Mac-to-Windows table, Central European, Greek and Cyrillic text
// through their code pages; Japanese, Chinese and Korean text keeps its
// double-byte codes, and Symbol text stays as it is.
void WriteConverted(const uint8_t* chars, int32_t n, const txtattrib& attributes) {
  if (n <= 0) return;
  std::vector<uint8_t> b(chars, chars + n);
  ProcessSpecialCharacters6(b.data(), n);
  const uint8_t encoding = exportencoding6(attributes);
  const uint8_t* table = nullptr;
  if (encoding == 0 && !exportsymbolfont6(attributes.font)) {
    Handle conv = GetResource(FourCC("CONV"), 20002);
    // A table shorter than 256 bytes is ignored and the characters go out unconverted, since the
    // lookup uses the whole byte as its index.
    if (conv && GetHandleSize(conv) >= 256) table = reinterpret_cast<const uint8_t*>(*conv);
  } else {
    table = CodePageTable(encoding, true);
  }
  if (table)
    for (uint8_t& c : b)
      if (c >= 128) c = table[c];
  const bool doublebyte = IsDoubleByteEncoding(encoding) && !exportsymbolfont6(attributes.font);
  int32_t k = 0;
  // The lead byte counts only if it lies directly before this chunk; a return written in between
  // breaks the pair. Starting at 1 then keeps its trail byte from being taken for a new lead.
  if (gOpenLead6 >= 0 && gOpenLead6 == currfileloc6 - 1 && doublebyte) {
    gDoubleBytes6.push_back(gOpenLead6);
    k = 1;
  }
  gOpenLead6 = -1;
  // Positions are noted before putcharsindoc6 moves currfileloc6. With a chunk of four bytes at
  // 1000, a lead in the last byte is kept as 1003 until the next chunk brings its trail.
  for (; doublebyte && k < n; ++k)
    if (IsLeadByteOf(encoding, b[size_t(k)])) {
      if (k + 1 < n) gDoubleBytes6.push_back(currfileloc6 + k++);
      else gOpenLead6 = currfileloc6 + k;
    }
  putcharsindoc6(n, b.data());
}

}  // namespace

bool exportsymbolfont6(int16_t font) {
  Str255 name;
  GetFontName(font, name);
  return name[0] == 6 && !std::memcmp(name + 1, "Symbol", 6);
}

// A script set in the attributes wins over the font's own encoding; when the font's cannot be
// found, 0 stands for Roman.
uint8_t exportencoding6(const txtattrib& attributes) {
  if (attributes.script) return attributes.script;
  TextEncoding e = 0;
  if (FMGetFontFamilyTextEncoding(attributes.font, &e) != noErr) e = 0;
  return uint8_t(e);
}

std::vector<tabentry> tablist6(int16_t tabindex) {
  tabspec t{};
  if (tabindex < 0 || gettabspec(tabindex, &t) != 0) return {};
  return TakeTabs(t);
}

// The file position, both run lengths and the character count move together here. Text written
// past this function would shift the runs that follow against their characters.
void putcharsindoc6(int32_t count, const uint8_t* characters) {
  if (count <= 0) return;
  setdata6(count, characters);
  currfileloc6 += count;
  current6.charlen += count;
  current6.paralen += count;
  numchars6 += count;
}

// The else chain matters: a 7 becomes 11 and must not go on to become 13 as an original 11 does.
void ProcessSpecialCharacters6(uint8_t* c, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    if (c[k] == 7) c[k] = 11;
    else if (c[k] == 11 || c[k] == 12) c[k] = 13;
    else if (c[k] == 15 || c[k] == 16) c[k] = 32;
  }
}

int32_t calcdropcaps6(int32_t count, const uint8_t* characters, int32_t available, Boolean* extra) {
  // A drop cap longer than the chunk covers the chunk's characters.
  count = std::clamp<int32_t>(count, 0, available);
  // Asks for a return after the drop cap unless the text already has one there. The bounds test
  // comes first, so the character after the chunk is not read.
  if (*extra || count >= available || characters[count] != kCR) *extra = 1;
  return count;
}

// Finds the attributes a run is compared with, from its character style g and paragraph style h,
// both counted from 1. Where the two styles disagree, the base is bent so that makecharexceptions6
// writes the run's value out.
void getbasetxtattr6(int16_t g, int16_t h, const txtattrib& run, txtattrib* base) {
  parastylerec ps{};
  const bool hasps = h > 0 && getstylebyindex2(int16_t(h - 1), &ps, 1);
  // The lookup hands over a tabs handle that is not needed here, so it is disposed at once.
  if (ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
  txtstylerec cs{};
  const bool hascs = g > 0 && getstylebyindex2(int16_t(g - 1), &cs, 0);
  if (g <= 0) {
    txtstylerec first{};
    if (hasps && ps.charstyle == -2) *base = ps.attributes;
    else if (getstylebyindex2(0, &first, 0)) *base = first.attributes;
    else *base = exportdefaultchars6();
  } else {
    *base = hascs ? cs.attributes : exportdefaultchars6();
  }
  // P: the character attributes of paragraph style max(h, 1).
  parastylerec pp{};
  txtattrib p = exportdefaultchars6();
  if (getstylebyindex2(int16_t(std::max<int16_t>(h, 1) - 1), &pp, 1)) {
    if (pp.tabs.tabs) DisposeHandle(pp.tabs.tabs);
    p = ParaStyleChars(pp);
  }
  // A run that agrees with its character style is compared with the paragraph style instead. With
  // run and base colour 2 and paragraph colour 5 the base becomes 5, and the 2 is written
  // explicitly.
  if (run.color == base->color) base->color = p.color;
  if (g > 0) {
    // A face bit set in the paragraph style, but in neither the character style nor the run, is
    // added to the base, so the comparison writes an explicit off for it.
    for (uint16_t bit : {0x0001, 0x0002, 0x0200, 0x0008, 0x0010, 0x0800, 0x0400, 0x0004, 0x1000})
      if ((p.face & bit) && !(cs.attributes.face & bit) && !(run.face & bit)) base->face |= bit;
    if (run.track == base->track) base->track = p.track;
    if (g == 1 && run.font == base->font) base->font = p.font;
    if (run.size == base->size) base->size = p.size;
  }
}

// Tries three ways in turn: a fixed table for the indices 0 to 7, the colour's name against
// strings 10 to 17, and last the nearest match by its channels. A colour without channel values
// becomes 1.
uint8_t wordcolor6(int16_t color, Fixed shade) {
  static const uint8_t kFirst[8] = {8, 1, 6, 4, 2, 3, 5, 7};
  if (color >= 0 && color < 8) return kFirst[color];
  uint8_t name[256] = {0};
  if (ad::adcolor_369(Handle(nullptr), color, 0, 256, name)) {
    for (int16_t k = 10; k <= 17; ++k) {
      Str255 item;
      exportstring6(k, item);
      if (item[0] && ad::adnumstr_1091(name, item)) return uint8_t(k - 1);
    }
  }
  rgbrec rgb{};
  if (!ad::adcolor_378(Handle(nullptr), color, shade, &rgb)) return 1;
  const uint32_t c[3] = {rgb.red, rgb.green, rgb.blue};
  if ((c[0] + c[1] + c[2]) / 3 < 5) return 15;
  // The strict comparisons keep the earlier channel on a tie: red before green, green before blue.
  int u = 0;
  if (c[1] > c[u]) u = 1;
  if (c[2] > c[u]) u = 2;
  static const int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  uint32_t mid = c[kOthers[u][0]], low = c[kOthers[u][1]];
  int t = 0;
  if (mid < low) {
    std::swap(mid, low);
    t = 8;
  }
  // Row by largest channel, column by the order of the others and by which lie under 0xA000. Red
  // 0xFFFF, green 0x8000, blue 0 gives 0 + 0 + 0 + 2 + 1 = 3, and the table's 6.
  const int index = u * 16 + t + 4 * (c[u] < 0xA000) + 2 * (mid < 0xA000) + (low < 0xA000);
  const uint8_t v = kColorTable[index / 16][index % 16];
  // The table's numbers skip 10, so those above 9 come down by one and 17 becomes 16.
  return v > 9 ? uint8_t(v - 1) : v;
}

// Writes the differences between run r and base b as sprms, after a first byte that counts what
// follows. Returns the total with that byte, so 1 means no difference and newcharacterrun6 then
// stores nothing.
int32_t makecharexceptions6(const txtattrib& r, const txtattrib& b, int16_t s, int16_t lines, uint8_t* out) {
  int32_t at = 1;
  // The style's number goes in only for a real style other than the normal one that already has a
  // Word number; s counts from 1, the table from 0.
  if (s != 0 && s != -2 && s != normalcharid6 && s > 0 && size_t(s) <= xchartowstyle6.size()) {
    out[at++] = 80;
    Add16(out, at, xchartowstyle6[size_t(s - 1)]);
  }
  static const struct {
    uint8_t sprm;
    uint16_t bit;
  } kFaces[] = {{85, 0x0001}, {86, 0x0002}, {87, 0x0200}, {88, 0x0008}, {89, 0x0010}, {90, 0x0800}, {91, 0x0400}};
  // Only changed bits are written, each with its final state, 1 or 0, and not as a toggle.
  for (auto f : kFaces)
    if ((r.face ^ b.face) & f.bit) {
      out[at++] = f.sprm;
      out[at++] = (r.face & f.bit) ? 1 : 0;
    }
  // One font in two encodings has separate entries in the font table, so a change of encoding
  // alone also needs this sprm.
  if (r.font != b.font || exportencoding6(r) != exportencoding6(b)) {
    out[at++] = 93;
    Add16(out, at, FindWordFontId6(r.font, exportencoding6(r)));
  }
  if ((r.face ^ b.face) & (0x0004 | 0x1000)) {
    out[at++] = 94;
    out[at++] = (r.face & 0x0004) ? 1 : (r.face & 0x1000) ? 2 : 0;
  }
  if (r.track != b.track) {
    out[at++] = 96;
    Add16(out, at, twips6(r.track));
  }
  if (r.color != b.color) {
    out[at++] = 98;
    out[at++] = wordcolor6(r.color, r.shade);
  }
  if (r.size != b.size || lines > 0) {
    // Sizes are 16.16 fixed point and Word wants half points: 12 points gives 24, and as a
    // three-line drop cap 72. The 64-bit product keeps the doubling from overflowing.
    int32_t half = int32_t((int64_t(r.size) * 2) >> 16);
    if (lines > 0) half *= lines;
    out[at++] = 99;
    Add16(out, at, half);
  }
  if ((r.face ^ b.face) & (0x0020 | 0x0040)) {
    out[at++] = 104;
    out[at++] = (r.face & 0x0020) ? 1 : (r.face & 0x0040) ? 2 : 0;
  }
  if (r.baseline != b.baseline) {
    out[at++] = 101;
    // The baseline shift is a fraction of the size, with its sign turned for Word: 0.25 at 12
    // points is 6 half points, written as -6.
    const double half = 2.0 * (double(r.baseline) / 65536.0) * (double(r.size) / 65536.0);
    Add16(out, at, int32_t(-std::lround(half)));
  }
  if (r.runkind == 1) {
    out[at++] = 117;
    out[at++] = 1;
  }
  out[0] = uint8_t(at - 1);
  return at;
}

// Writes the change from the old stops o to the new stops n as one tab sprm. Equal lists write
// nothing and return 0, so the caller can add the result to its offset.
int32_t maketabexceptions6(const std::vector<tabentry>& n, const std::vector<tabentry>& o, uint8_t* out) {
  std::vector<int32_t> dels, adds;
  std::vector<uint8_t> types;
  for (const tabentry& t : o)
    if (std::none_of(n.begin(), n.end(), [&](const tabentry& x) { return x.position == t.position; }))
      dels.push_back(twips6(t.position));
  // Deletions go by position alone, additions by the whole entry: a stop that changes only its
  // kind is added again without being deleted.
  for (const tabentry& t : n)
    if (std::none_of(o.begin(), o.end(), [&](const tabentry& x) { return !std::memcmp(&x, &t, sizeof t); })) {
      adds.push_back(twips6(t.position));
      types.push_back(TabType(t));
    }
  if (dels.empty() && adds.empty()) return 0;
  // More than the host's 20 stops would outgrow the length byte and a page.
  dels.resize(std::min(dels.size(), kMaxTabChanges6));
  adds.resize(std::min(adds.size(), kMaxTabChanges6));
  // Must follow the cap on additions, so that each added position keeps exactly one type byte.
  types.resize(adds.size());
  int32_t at = 0;
  out[at++] = 15;
  // Counts what follows this byte: the deletion count and two bytes for each, the addition count
  // and three for each. Two deletions and one addition give 1 + 4 + 1 + 3 = 9.
  out[at++] = uint8_t(1 + 2 * dels.size() + 1 + 3 * adds.size());
  out[at++] = uint8_t(dels.size());
  for (int32_t d : dels) Add16(out, at, d);
  out[at++] = uint8_t(adds.size());
  for (int32_t a : adds) Add16(out, at, a);
  for (uint8_t t : types) out[at++] = t;
  return at;
}

int32_t makeparaexceptions6(const paraattrib& p, const paraattrib& b, const std::vector<tabentry>& tabs,
                            const std::vector<tabentry>& basetabs, int16_t styleindex, uint8_t* out) {
  int32_t at = 1;
  // A negative index leaves the style out; newparagraphrun6 passes -1 because it places the style
  // number itself.
  if (styleindex >= 0) Add16(out, at, styleindex);
  if (p.align != b.align) {
    out[at++] = 5;
    out[at++] = p.align == 4 ? 3 : p.align;
  }
  if ((p.paraflags ^ b.paraflags) & 0x10) {
    out[at++] = 7;
    out[at++] = (p.paraflags & 0x10) ? 1 : 0;
  }
  if ((p.paraflags ^ b.paraflags) & 0x80) {
    out[at++] = 8;
    out[at++] = (p.paraflags & 0x80) ? 1 : 0;
  }
  at += maketabexceptions6(tabs, basetabs, out + at);
  for (auto [bit, position] : {std::pair<uint8_t, uint8_t>{0x04, 1}, {0x02, 2}})
    if ((p.paraflags ^ b.paraflags) & bit) {
      out[at++] = 11;
      out[at++] = (p.paraflags & bit) ? position : 0;
      out[at++] = 10;
      out[at++] = 0;
    }
  const struct {
    uint8_t sprm;
    Fixed a, b;
  } kLengths[] = {{16, p.rightindent, b.rightindent}, {17, p.leftindent, b.leftindent},
                  {19, p.firstindent, b.firstindent}};
  for (auto l : kLengths)
    if (l.a != l.b) {
      out[at++] = l.sprm;
      Add16(out, at, twips6(l.a));
    }
  if (p.leading != b.leading) {
    out[at++] = 20;
    // In Word a negative line height is exact and 0 is automatic: 12 points becomes -240 twips.
    Add16(out, at, (p.paraflags & 0x20) ? 0 : -twips6(p.leading));
    Add16(out, at, 0);
  }
  if (p.spacebefore != b.spacebefore) {
    out[at++] = 21;
    Add16(out, at, twips6(p.spacebefore));
  }
  if (p.spaceafter != b.spaceafter) {
    out[at++] = 22;
    Add16(out, at, twips6(p.spaceafter));
  }
  if (p.dropcapchars != b.dropcapchars) {
    out[at++] = 37;
    out[at++] = 2;
    out[at++] = 46;
    // The line count sits above the three low bits, which hold 1: three lines give 3 * 8 + 1 = 25.
    out[at++] = uint8_t(std::min<int>(p.dropcaplines, 10) * 8 + 1);
    out[at++] = 0;
  }
  out[0] = uint8_t(at - 1);
  return at;
}

namespace {
// The first run of each list with given exception bytes.
std::map<const std::vector<runrec6>*, std::unordered_map<std::string, int32_t>> gFirstWithBytes;
}  // namespace

// The stored values are indices into the run lists, so this has to be called whenever those lists
// are emptied.
void clearexceptions6() { gFirstWithBytes.clear(); }

void AddRunToHandle6(std::vector<runrec6>& list, runrec6 run) {
  run.shared = -1;
  if (!run.bytes.empty()) {
    // try_emplace keeps the first index for given bytes. Later runs drop their own copy and point
    // to that run, so runs must not be removed or reordered once added.
    auto [at, added] = gFirstWithBytes[&list].try_emplace(std::string(run.bytes.begin(), run.bytes.end()),
                                                           int32_t(list.size()));
    run.shared = at->second;  // its own index when it is the first
    if (!added) run.bytes.clear();
  }
  run.copy = run.shared;
  list.push_back(std::move(run));
}

void newcharacterrun6(const txtattrib& run, const txtattrib& base, int32_t fcFirst, int32_t length, int16_t s,
                      int16_t lines) {
  uint8_t buf[kExceptionBuffer6];
  runrec6 r{};
  r.style = int16_t(s - 1);
  const int32_t n = makecharexceptions6(run, base, s, lines, buf);
  // A lone length byte means the run looks just like its style; it then has no bytes, and
  // AddRunToHandle6 leaves its shared index at -1.
  if (n >= 2) r.bytes.assign(buf, buf + n);
  r.length = n >= 2 ? n : 0;
  r.fcFirst = fcFirst;
  r.fcLim = fcFirst + length;
  AddRunToHandle6(characterruns6, std::move(r));
}

void newparagraphrun6(const paraattrib& run, const paraattrib& base, const std::vector<tabentry>& basetabs,
                      int32_t fcFirst, int32_t length, int16_t style) {
  uint8_t buf[kExceptionBuffer6];
  runrec6 r{};
  r.style = style >= 1 && size_t(style) <= xparatowstyle6.size() ? xparatowstyle6[size_t(style - 1)] : 0;
  if (r.style < 0) r.style = 0;
  // Written two bytes in, so that the length byte it sets lands in buf[2], where the style's high
  // byte then replaces it.
  const int32_t n = makeparaexceptions6(run, base, tablist6(run.tabindex), basetabs, -1, buf + 2);
  // The length counts 16-bit words after this byte, rounded up: with no differences n is 1 and the
  // count is 1, the style number alone.
  buf[0] = uint8_t((n + 2) / 2);
  buf[1] = uint8_t(r.style);
  buf[2] = uint8_t(uint16_t(r.style) >> 8);
  r.bytes.assign(buf, buf + n + 2);
  r.length = n + 2;
  r.fcFirst = fcFirst;
  r.fcLim = fcFirst + length;
  AddRunToHandle6(paragraphruns6, std::move(r));
}

int32_t processtextrun6(adwriterec* r) {
  // setdata6 writes wherever the stream stands, so each chunk first goes to the end of the text.
  seekfile6(0, currfileloc6);
  const txtattrib ca = r->chunkattr ? *r->chunkattr : txtattrib{};
  const paraattrib cp = r->chunkpara ? *r->chunkpara : paraattrib{};
  if (firsttime6) {
    StartRuns();
    current6.parastyle = r->parastyleid;
    current6.charstyle = r->charstyleid;
    current6.para = cp;
    current6.chars = ca;
  }
  const uint8_t* chars = reinterpret_cast<const uint8_t*>(r->chunk);
  const int32_t n = chars ? std::max<int32_t>(r->chunklen, 0) : 0;
  const uint8_t final = n > 0 ? chars[n - 1] : 0;
  const bool last = r->rangeend == r->rangestart + r->chunklen;
  // The text has to end in a return, so one is added after the last chunk if it lacks its own.
  bool needcr = last && final != kCR;
  bool write = true;
  // A chunk that is not plain text writes no characters. It is passed over unless it is the last,
  // which still has to close the open runs.
  if (ca.runkind != 0) {
    if (!last) return fserr;
    write = false;
  }
  updateSTSH6(r->charstyleid, r->parastyleid);
  // The number of paragraphs still to close. 11 and 12 count as ends because
  // ProcessSpecialCharacters6 writes both as returns.
  int pending = last || final == kCR || final == 11 || final == 12 ? 1 : 0;
  const bool dropcap = cp.dropcapchars != 0;
  bool newrun = (dropcap && dodropcap) ||
                ((r->charstyleid != current6.charstyle || std::memcmp(&ca, &current6.chars, sizeof ca) != 0) &&
                 current6.chars.runkind == 0);
  int32_t done = 0;  // characters of the chunk written
  int16_t lines = 0;
  Boolean extra = 0;
  // Each pass closes the old run if needed, writes one piece and closes a paragraph. For a last
  // chunk "Hello" that continues the open run, the first pass writes five characters and the
  // return and closes the paragraph; the second closes the character run and leaves at the break.
  do {
    if (newrun) {
      // Here lines still belongs to the run being closed, which enlarges a drop cap's size, so it
      // is reset only afterwards.
      if (current6.charlen) CloseCharacterRun(lines);
      // The run state takes the chunk's attributes also when nothing was
      // open, so that the characters below are the chunk's.
      current6.charstyle = r->charstyleid;
      current6.parastyle = r->parastyleid;
      current6.chars = ca;
      lines = 0;
      newrun = false;
      if (last && pending == 0) break;
    }
    if (dropcap && dodropcap) {
      lines = cp.dropcaplines;
      if (lines > 10) {
        lines = 10;
        extra = 1;
      }
      const int32_t len = calcdropcaps6(cp.dropcapchars, chars, n, &extra);
      // The drop cap becomes a paragraph of its own, so one more has to be closed. For "The" with
      // one drop character, "T" and a return go out first and "he" follows in the next pass.
      ++pending;
      newrun = true;
      if (write) {
        WriteConverted(chars, len, ca);
        done = len;
      }
      if (extra) {
        extra = 0;
        putcharsindoc6(1, &kCR);
      }
    } else {
      const int32_t len = n - done;
      if (len <= 0) newrun = false;
      if (write && len > 0) WriteConverted(chars + done, len, ca);
      done = n;
      if (needcr) {
        putcharsindoc6(1, &kCR);
        needcr = false;
        newrun = true;
      }
    }
    if (pending > 0) {
      parastylerec ps{};
      if (r->parastyleid < 1 || !getstylebyindex2(int16_t(r->parastyleid - 1), &ps, 1)) {
        ps = {};
        if (!getstylebyindex2(0, &ps, 1)) worddefaultparainfo6(&ps.paragraph);
      }
      const std::vector<tabentry> styletabs = TakeTabs(ps.tabs);
      // The rest of the paragraph must not be framed again: with equal counts makeparaexceptions6
      // sees no difference and writes no drop cap.
      if (dropcap && !dodropcap) ps.paragraph.dropcapchars = cp.dropcapchars;
      newparagraphrun6(cp, ps.paragraph, styletabs, current6.parastart, current6.paralen,
                       r->parastyleid >= 1 ? r->parastyleid : int16_t(1));
      if (dropcap && dodropcap) dodropcap = 0;
      current6.parastart += current6.paralen;
      current6.paralen = 0;
      --pending;
      if (last) newrun = true;
    }
  } while (newrun);
  // Only a return of the host's own arms the next drop cap; the one added after a drop cap does
  // not.
  if (final == kCR) dodropcap = 1;
  return fserr;
}

bool widentext6() {
  if (gDoubleBytes6.empty()) return false;
  const int32_t start = offset6[2], end = currfileloc6;
  // Each byte doubles, but a pair fills a single unit: ten bytes with three pairs make 20 - 6 =
  // 14.
  const int64_t wide = 2 * (int64_t(end) - start) - 2 * int64_t(gDoubleBytes6.size());
  if (wide > INT32_MAX - start - (int64_t(1) << 20)) {
    seterror6(-1);  // the wide text would pass the file's 32-bit positions
    return false;
  }
  std::vector<uint8_t> narrow(size_t(end - start));
  uint32_t got = 0;
  if (seekfile6(0, start) || wstream6->Read(narrow.data(), uint32_t(narrow.size()), &got) < 0 ||
      got != narrow.size()) {
    seterror6(-1);
    return false;
  }
  std::vector<uint8_t> out;
  out.reserve(size_t(wide));
  size_t next = 0;
  for (int32_t k = 0; k < int32_t(narrow.size()); ++k) {
    const uint8_t b = narrow[size_t(k)];
    // The positions are in rising order, so one index that moves forward is enough to find each
    // pair.
    if (next < gDoubleBytes6.size() && gDoubleBytes6[next] == start + k && k + 1 < int32_t(narrow.size())) {
      ++next;
      out.push_back(narrow[size_t(++k)]);  // the unit lead * 256 + trail, little-endian
      out.push_back(b);
    } else {
      out.push_back(b);
      out.push_back(0);
    }
  }
  // A position past n pairs moves by its distance from the start less the
  // pairs' second bytes, then doubles.
  auto moved = [&](int32_t fc) {
    // Counts the pairs that begin before the position. With the text at 1000 and a pair at 1002,
    // position 1004 moves to 1000 + 2 * (4 - 1) = 1006.
    const int64_t pairs = std::lower_bound(gDoubleBytes6.begin(), gDoubleBytes6.end(), fc) - gDoubleBytes6.begin();
    return int32_t(start + 2 * (int64_t(fc) - start - pairs));
  };
  for (std::vector<runrec6>* runs : {&characterruns6, &paragraphruns6})
    for (runrec6& r : *runs) {
      r.fcFirst = moved(r.fcFirst);
      r.fcLim = moved(r.fcLim);
    }
  // The wide text is never shorter than the narrow one, so it covers it completely.
  if (seekfile6(0, start) || setdata6(int32_t(out.size()), out.data())) return false;
  currfileloc6 = start + int32_t(out.size());
  return true;
}

void NullTextExport6() {
  // Acts only when no text was written: the document then gets a single return with one character
  // run and one paragraph run.
  if (currfileloc6 != kTextStart6) return;
  seekfile6(0, kTextStart6);
  StartRuns();
  txtstylerec first{};
  txtattrib chars = getstylebyindex2(0, &first, 0) ? first.attributes : exportdefaultchars6();
  parastylerec ps{};
  if (!getstylebyindex2(0, &ps, 1)) worddefaultparainfo6(&ps.paragraph);
  const std::vector<tabentry> tabs = TakeTabs(ps.tabs);
  newcharacterrun6(chars, chars, kTextStart6, 1, 0, 0);
  ps.paragraph.tabindex = -1;
  newparagraphrun6(ps.paragraph, ps.paragraph, tabs, kTextStart6, 1, 1);
  current6.paralen = 1;
  putcharsindoc6(1, &kCR);
  current6.charlen = current6.paralen = 0;
}

void writeoutFKPs6(std::vector<runrec6>& runs, Boolean para) {
  // A run costs its 4-byte position plus its entry, one byte for characters and seven for
  // paragraphs.
  const int32_t cost = para ? 11 : 5, limit = para ? 499 : 505, entry = para ? 7 : 1;
  std::vector<binentry6>& table = para ? parabintable6 : charbintable6;
  size_t g = 0;
  while (g < runs.size()) {
    ++count6[para ? 1 : 0];
    // currfileloc6 stays at the start of the page just written, so this moves on to the next: 1000
    // gives 1024, and 1024 gives 1536.
    const int32_t start = currfileloc6 - currfileloc6 % kPage + kPage;
    currfileloc6 = start;
    std::vector<uint8_t> page(kPage, 0);
    std::vector<int32_t> at;  // page offset of each fitted run's exception, 0 none
    // The exceptions placed on this page: source run -> (the run holding
    // the copy, its offset).
    std::unordered_map<int32_t, std::pair<int32_t, int32_t>> placed;
    // Positions and entries fill the page from the front, exceptions from the back, below the run
    // count in byte 511. The first 4 bytes counted are for the closing position.
    int32_t used = 4, top = 511;
    size_t i = g;
    for (; i < runs.size(); ++i) {
      runrec6& r = runs[i];
      const std::vector<uint8_t>* bytes = nullptr;
      int32_t offset = 0;
      if (r.shared >= 0) {
        // An exception already on this page is pointed to again. The map starts afresh with each
        // page, because an offset means nothing on another one.
        if (auto p = placed.find(r.shared); p != placed.end()) {
          r.copy = p->second.first;
          offset = p->second.second;
        } else {
          bytes = &runs[size_t(r.shared)].bytes;
        }
      }
      int32_t room = 0;
      if (bytes) {
        // Offsets are stored halved in one byte, so they must be even: six bytes below 511 start
        // at 504 and are stored as 252.
        offset = (top - int32_t(bytes->size())) & ~1;
        room = top - offset;
      }
      // The first run of a page is taken whatever its size; otherwise the outer loop would not
      // advance.
      if (used + room + cost > limit && i > g) break;
      used += room + cost;
      if (bytes) {
        std::memcpy(page.data() + offset, bytes->data(), bytes->size());
        top = offset;
        placed[r.shared] = {int32_t(i), offset};
        r.copy = int32_t(i);
      }
      at.push_back(offset);
    }
    const size_t fitted = i - g;
    // The entries begin after all the positions, so they can be placed only now that the number of
    // fitted runs is known.
    for (size_t k = 0; k < fitted; ++k) {
      const uint32_t fc = uint32_t(runs[g + k].fcFirst);
      for (int b = 0; b < 4; ++b) page[4 * k + size_t(b)] = uint8_t(fc >> (8 * b));
      page[4 * (fitted + 1) + size_t(entry) * k] = uint8_t(at[k] / 2);
    }
    const uint32_t lim = uint32_t(runs[i - 1].fcLim);
    for (int b = 0; b < 4; ++b) page[4 * fitted + size_t(b)] = uint8_t(lim >> (8 * b));
    page[511] = uint8_t(fitted);
    if (!seekfile6(0, start)) setdata6(kPage, page.data());
    addtobintable6(table, runs[g].fcFirst, runs[i - 1].fcLim, start / kPage);
    g = i;
  }
  // The paragraph pages come right after the character pages.
  if (para && !table.empty()) currfileloc6 = table.back().page * kPage + kPage;
}

void addtobintable6(std::vector<binentry6>& table, int32_t fcFirst, int32_t fcLim, int32_t page) {
  table.push_back({fcFirst, fcLim, page});
}

// Writes the first position of each page, the end of the last one, and then the page numbers in
// two bytes each: three pages take 16 + 6 = 22 bytes. An empty table writes nothing and returns 0.
int32_t writeoutBIN6(const std::vector<binentry6>& table) {
  if (table.empty()) return 0;
  std::vector<uint8_t> b;
  auto add = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(uint8_t(v >> (8 * k)));
  };
  for (const binentry6& e : table) add(uint32_t(e.fcFirst), 4);
  add(uint32_t(table.back().fcLim), 4);
  for (const binentry6& e : table) add(uint32_t(e.page), 2);
  if (seekfile6(0, currfileloc6) || setdata6(int32_t(b.size()), b.data())) return int32_t(b.size());
  return int32_t(b.size());
}

void freebintable6() {
  charbintable6.clear();
  parabintable6.clear();
}
