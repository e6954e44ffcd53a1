// VarloTT, the font-conversion library the font downloader loads: a
// TrueType file as a Type 42 font program in PostScript text.
//
// The font keeps the tables a Type 42 interpreter reads (head, hhea, hmtx,
// loca, maxp, cvt, fpgm, prep, glyf), laid out anew and 4-byte aligned; the
// /sfnts strings hold at most 65,534 bytes each and end only at table
// boundaries or, inside 'glyf', at even glyph boundaries from 'loca'.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Files.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Turns a TrueType file into one PostScript string, with VarloTTMain driving the steps. Sfnt
// copies the file's tables into a map by tag; GlyphOf and PostNames then read 'cmap' and 'post' to
// pair character codes with glyph numbers and names. Rebuild lays the kept tables out as a new
// sfnt and records the offsets where it may be split, and VarloTTMain writes it in hex between
// such offsets. The text comes from malloc: it goes back through FreeDllFuncPtr, or, under
// VARLOTT_NO_FREE, stays in a static list.
constexpr size_t kMaxString = 65534;

// Big-endian, as sfnt data is stored. A read past the end gives 0 instead of failing, and the
// parsers below lean on that: an absent table, passed as empty bytes, reads as zero counts and
// zero versions.
uint16_t U16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? uint16_t(b[at] << 8 | b[at + 1]) : 0; }
uint32_t U32(const Bytes& b, size_t at) { return uint32_t(U16(b, at)) << 16 | U16(b, at + 2); }

struct Table {
  uint32_t tag, checksum;
  Bytes data;
};

// Packs four characters in file order, so Tag("true") compares directly with a U32 read from the
// file. Tags shorter than four letters need their blank, as in "cvt ".
uint32_t Tag(const char* t) { return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]); }

// A POSIX path as it stands; an HFS path ("VFDisk:Fonts:a.ttf") through the
// file system's volumes.
std::string PosixOf(const char* path) {
  if (path[0] == '/' || !std::strchr(path, ':')) return path;
  const size_t n = std::strlen(path);
  // A Str255 keeps its length in one byte, so a longer path cannot be expressed. The empty answer
  // makes the open in Sfnt::read fail, which reports the font as unreadable.
  if (n > 255) return "";
  Str255 p;
  p[0] = uint8_t(n);
  std::memcpy(p + 1, path, n);
  FSSpec spec{};
  return FSMakeFSSpec(0, 0, p, &spec) == noErr ? cl::PosixPath(spec) : "";
}

class Sfnt {
 public:
  // False for a file that is not a TrueType font with its directory.
  bool read(const char* path) {
    std::ifstream in(PosixOf(path), std::ios::binary);
    if (!in) return false;
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const uint32_t version = U32(file_, 0);
    if (file_.size() < 12 || (version != 0x00010000u && version != Tag("true"))) return false;
    const size_t n = U16(file_, 4);
    // The directory is a 12-byte header and 16 bytes a table: with 10 tables the file must hold at
    // least 172 bytes.
    if (file_.size() < 12 + 16 * n) return false;
    for (size_t i = 0; i < n; ++i) {
      const size_t r = 12 + 16 * i;
      const uint32_t at = U32(file_, r + 8), length = U32(file_, r + 12);
      // The offset is tested first so that the subtraction cannot wrap below zero; comparing at +
      // length in 32 bits could overflow and let a bad entry through.
      if (at > file_.size() || length > file_.size() - at) return false;
      // Each table gets its own copy of its bytes. When a tag occurs twice in the directory, the
      // later entry replaces the earlier one.
      tables_[U32(file_, r)] = Table{U32(file_, r), U32(file_, r + 4), Bytes(file_.begin() + at, file_.begin() + at + length)};
    }
    // 'cvt ', 'fpgm' and 'prep' may be absent, since Rebuild skips what is missing; 'post' and
    // 'cmap' may be too, as their readers take empty bytes.
    return has("head") && has("glyf") && has("loca") && has("maxp") && has("hhea") && has("hmtx");
  }
  bool has(const char* t) const { return tables_.count(Tag(t)) != 0; }
  const Bytes& get(const char* t) const {
    static const Bytes kNone;
    auto it = tables_.find(Tag(t));
    return it == tables_.end() ? kNone : it->second.data;
  }
  const std::map<uint32_t, Table>& tables() const { return tables_; }

 private:
  Bytes file_;
  std::map<uint32_t, Table> tables_;
};

// The glyph of a character code (a Mac subtable) or Unicode value (others)
// through the (platform, encoding) subtable of formats 0, 4 and 6.
uint16_t GlyphOf(const Bytes& cmap, int platform, int encoding, uint32_t key) {
  const size_t records = U16(cmap, 2);
  for (size_t i = 0; i < records; ++i) {
    const size_t r = 4 + 8 * i;
    if (U16(cmap, r) != platform || U16(cmap, r + 2) != encoding) continue;
    const size_t s = U32(cmap, r + 4);
    switch (U16(cmap, s)) {
      case 0: return key < 256 ? (s + 6 + key < cmap.size() ? cmap[s + 6 + key] : 0) : 0;
      case 6: {
        const uint16_t first = U16(cmap, s + 6), count = U16(cmap, s + 8);
        // The format 6 array covers one run of keys. With first 32 and count 224, key 65 has index
        // 33 and is read at s + 76.
        return key >= first && key < uint32_t(first) + count ? U16(cmap, s + 10 + 2 * (key - first)) : 0;
      }
      case 4: {
        // This field holds twice the segment count, which is the byte length of each parallel
        // array. That is why k advances by 2 and the start codes lie seg2 bytes further on, past a
        // 2-byte pad.
        const size_t seg2 = U16(cmap, s + 6);
        for (size_t k = 0; k < seg2; k += 2) {
          const uint16_t end = U16(cmap, s + 14 + k), start = U16(cmap, s + 16 + seg2 + k);
          if (key < start || key > end) continue;
          const uint16_t delta = U16(cmap, s + 16 + 2 * seg2 + k), range = U16(cmap, s + 16 + 3 * seg2 + k);
          // The sum is meant to wrap at 16 bits, which is how a negative delta works: key 32 with
          // delta 65507 gives 65539, cut to glyph 3.
          if (!range) return uint16_t(key + delta);
          // The range offset counts from the position of its own word, not from the subtable's
          // start. A range of 8 and a key three past start read 14 bytes after that word.
          const uint16_t g = U16(cmap, s + 16 + 3 * seg2 + k + range + 2 * (key - start));
          // A 0 in the glyph array means no glyph and must stay 0, so the delta is added to other
          // values only.
          return g ? uint16_t(g + delta) : 0;
        }
        return 0;
      }
      default: return 0;
    }
  }
  return 0;
}

// The glyph names of 'post' version 2.0 (empty otherwise); standard names
// by the Macintosh order.
extern const char* const kMacNames[258];
// The result is either empty or exactly glyphs long, with "" for a glyph that has no usable name.
// VarloTTMain checks the size before indexing and makes up a name from the Unicode value instead.
std::vector<std::string> PostNames(const Bytes& post, uint16_t glyphs) {
  std::vector<std::string> names;
  if (U32(post, 0) != 0x00020000u) return names;
  const uint16_t n = U16(post, 32);
  std::vector<std::string> own;
  size_t at = 34 + 2 * size_t(n);
  // The strings follow the index array, each behind a length byte. One that would run past the
  // table ends the collection, so the names before it still count.
  while (at < post.size() && at + 1 + post[at] <= post.size()) {
    own.emplace_back(reinterpret_cast<const char*>(&post[at + 1]), post[at]);
    at += 1 + post[at];
  }
  names.resize(glyphs);
  for (uint16_t g = 0; g < n && g < glyphs; ++g) {
    // Indexes 0 to 257 are standard names and the rest count into the font's own strings: 36 is
    // "A", 258 is own[0].
    const uint16_t i = U16(post, 34 + 2 * size_t(g));
    if (i < 258) names[g] = kMacNames[i];
    else if (size_t(i - 258) < own.size()) names[g] = own[i - 258];
  }
  return names;
}

// Names PostScript takes as they stand.
bool Plain(const std::string& n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= 32 || c >= 127 || std::strchr("()<>[]{}/%", c)) return false;
  return true;
}

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

void Hex(std::string& out, const Bytes& data, size_t from, size_t to) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "<";
  for (size_t i = from; i < to; ++i) {
    // Breaks the line after every 36 bytes, that is 72 digits; PostScript ignores white space
    // within a hex string.
    if ((i - from) % 36 == 0) out += "\n";
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  out += "\n>\n";
}

// The sfnt of the tables Type 42 needs, and where strings may end.
Bytes Rebuild(const Sfnt& font, std::vector<size_t>& cuts) {
  // Alphabetical because an sfnt directory lists its tables in ascending tag order; a tag added
  // here has to keep that order.
  static const char* const kKeep[] = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
  std::vector<const Table*> kept;
  for (const char* t : kKeep)
    if (font.has(t)) kept.push_back(&font.tables().at(Tag(t)));
  const size_t n = kept.size();
  // The directory gets its full size first, so table data can be appended behind it while put16
  // and put32 fill in the entries in place.
  Bytes out(12 + 16 * n, 0);
  auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v >> 8); out[at + 1] = uint8_t(v); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v >> 16); put16(at + 2, v & 0xFFFF); };
  put32(0, 0x00010000u);
  put16(4, uint32_t(n));
  uint32_t power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  // The header's binary search fields, from the largest power of two not above n. Nine tables give
  // power 8 and log 3, hence 128, 3 and 144 - 128 = 16.
  put16(6, power * 16);
  put16(8, log);
  put16(10, uint32_t(n * 16 - power * 16));
  const Bytes& head = font.get("head");
  const Bytes& loca = font.get("loca");
  const bool longLoca = U16(head, 50) != 0;
  cuts.push_back(out.size());
  for (size_t i = 0; i < n; ++i) {
    const Table& t = *kept[i];
    put32(12 + 16 * i, t.tag);
    // The checksum carries over because the table's bytes are copied unchanged. The length below
    // likewise leaves out the padding added after the data.
    put32(12 + 16 * i + 4, t.checksum);
    put32(12 + 16 * i + 8, uint32_t(out.size()));
    put32(12 + 16 * i + 12, uint32_t(t.data.size()));
    const size_t start = out.size();
    out.insert(out.end(), t.data.begin(), t.data.end());
    if (t.tag == Tag("glyf")) {
      const size_t entries = loca.size() / (longLoca ? 4 : 2);
      // Leaves out the first 'loca' entry, as the table's start is a cut already, and the last,
      // which marks the end of the glyph data.
      for (size_t g = 1; g + 1 < entries; ++g) {
        // The short form of 'loca' stores half the offset: a stored 300 means byte 600.
        const size_t off = longLoca ? U32(loca, 4 * g) : size_t(U16(loca, 2 * g)) * 2;
        if (off % 2 == 0 && off < t.data.size()) cuts.push_back(start + off);
      }
    }
    while (out.size() % 4) out.push_back(0);
    cuts.push_back(out.size());
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VarloTTMain(const char* path, uint32_t, const char* psName,
                                                                     int16_t encodingID, int16_t platformID,
                                                                     char** codeTable, char** outText) {
  // Cleared before the parameters are checked, so a caller that passes outText finds null there
  // after each failure.
  if (outText) *outText = nullptr;
  if (!path || !codeTable || !outText) return -50;
#ifdef VARLOTT_NULL_TEXT
  return 0;  // a build that answers success without a text
#endif
  Sfnt font;
  if (!font.read(path)) return -1;
  const Bytes& head = font.get("head");
  const uint16_t glyphs = U16(font.get("maxp"), 4);
  // Units per em. The fallback of 1000 keeps the bounding box division from dividing by zero.
  const double em = U16(head, 18) ? U16(head, 18) : 1000;
  const std::vector<std::string> postNames = PostNames(font.get("post"), glyphs);
  const Bytes& cmap = font.get("cmap");
  const bool macTable = platformID == 1;

  std::string name = psName && *psName ? psName : "VarloTTFont";
  std::map<std::string, uint16_t> charStrings{{".notdef", 0}};
  std::string encoding;
  // The code table may have fewer than 256 entries; the first null pointer ends it.
  for (int c = 0; c < 256 && codeTable[c]; ++c) {
    const uint32_t u = uint32_t(std::strtoul(codeTable[c], nullptr, 10));
    // A Macintosh subtable is looked up by the character code itself, the others by the Unicode
    // value, which codeTable holds as decimal text.
    const uint16_t g = GlyphOf(cmap, platformID, encodingID, macTable ? uint32_t(c) : u);
    std::string n;
    if (g && g < postNames.size() && Plain(postNames[g])) {
      n = postNames[g];
    } else if (u) {
      char b[12];
      // At least four hex digits: 8364 becomes uni20AC. Twelve bytes hold the prefix, eight digits
      // and the terminator.
      std::snprintf(b, sizeof b, "uni%04X", unsigned(u));
      n = b;
    }
    if (n.empty() || (!g && n != ".notdef")) continue;
    // Several codes may share a name. The map keeps the first glyph given for it, while each code
    // still gets its own line in the encoding.
    charStrings.emplace(n, g);
    encoding += "dup " + std::to_string(c) + " /" + n + " put\n";
  }

  std::string t = "%!PS-TrueTypeFont-1.0-1.0\n%%Creator: VarloTT\n";
  t += "11 dict begin\n/FontName /" + name + " def\n/FontType 42 def\n/FontMatrix [1 0 0 1 0 0] def\n";
  t += "/PaintType 0 def\n";
  // The bounding box is signed and in font units. It is divided by the em because the FontMatrix
  // is the identity: -512 in an em of 2048 becomes -0.25.
  const auto s16 = [&](size_t at) { return double(int16_t(U16(head, at))) / em; };
  t += "/FontBBox [" + Number(s16(36)) + " " + Number(s16(38)) + " " + Number(s16(40)) + " " + Number(s16(42)) +
       "] def\n";
  // Fills all 256 places with .notdef first, so codes skipped above still have a valid entry.
  t += "/Encoding 256 array\n0 1 255 { 1 index exch /.notdef put } for\n" + encoding + "readonly def\n";
  t += "/CharStrings " + std::to_string(charStrings.size()) + " dict dup begin\n";
  for (const auto& [n, g] : charStrings) t += "/" + n + " " + std::to_string(g) + " def\n";
  t += "end readonly def\n/sfnts [\n";
  std::vector<size_t> cuts;
  const Bytes sfnt = Rebuild(font, cuts);
  size_t from = 0, last = 0;
  for (size_t cut : cuts) {
    // Splits at the last cut that still fitted. With cuts at 60000 and 70000, reaching 70000
    // writes 0 to 60000 and starts the next string there.
    if (cut - from > kMaxString && last > from) {
      Hex(t, sfnt, from, last);
      from = last;
    }
    last = cut;
  }
  if (last > from) Hex(t, sfnt, from, last);
  t += "] def\nFontName currentdict end definefont pop\n";

  *outText = static_cast<char*>(std::malloc(t.size() + 1));
  if (!*outText) return -108;
  std::memcpy(*outText, t.c_str(), t.size() + 1);
#ifdef VARLOTT_NO_FREE
  // Nobody hands the text back: the library keeps it until it is unloaded.
  static struct Kept {
    std::vector<char*> texts;
    ~Kept() {
      for (char* k : texts) std::free(k);
    }
  } kept;
  kept.texts.push_back(*outText);
#endif
  return 0;
}

#ifndef VARLOTT_NO_FREE
// Releases the text inside the library that allocated it, so the caller need not share its C
// runtime; null is allowed.
extern "C" __attribute__((visibility("default"))) void FreeDllFuncPtr(char* text) { std::free(text); }
#endif

namespace {
// The position is the index used in 'post', so the order and the count of 258 must not change.
const char* const kMacNames[258] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon",
    "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h",
    "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft",
    "bar", "braceright", "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis",
    "Udieresis", "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger",
    "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls", "registered", "copyright",
    "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity", "plusminus", "lessequal",
    "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi", "integral", "ordfeminine",
    "ordmasculine", "Omega", "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin",
    "approxequal", "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
    "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft",
    "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave",
    "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth",
    "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior", "twosuperior", "threesuperior",
    "onehalf", "onequarter", "threequarters", "franc", "Gbreve", "gbreve", "Idotaccent", "Scedilla",
    "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat",
};
}  // namespace
