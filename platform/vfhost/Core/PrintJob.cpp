#include "vfhost/PrintJob.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Printing.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Blend.h"
#include "glue/Records/Bleed.h"
#include "glue/Records/FontDownload.h"
#include "glue/Records/Print.h"
#include "vfhost/HostFn.h"
#include "vfhost/MissingFonts.h"
#include "vfhost/Model.h"
#include "vfhost/ReplaceFile.h"
#include "vfhost/StoryDump.h"

namespace vfhost {

PrintJobState& printJob() {
  static PrintJobState state;
  return state;
}

namespace {

constexpr int16_t kCancelled = -128;
constexpr OSType kPDFType = 0x50444620;  // 'PDF '

// Before a page: the fonts (0) and colours (1) of its PDF pictures.
void AskPictures(const Layout& l, int16_t n) {
  for (int32_t ref : l.boxes) {
    const Box* b = model().box(ref);
    if (!b || b->page != n || b->kind != BoxKind::Picture || b->pictureFileType != kPDFType) continue;
    for (int16_t opcode : {int16_t(0), int16_t(1)}) {
      addopicprintoprec op{};
      op.opcode = opcode;
      op.box = ref;
      op.output = NewHandle(0);
      host().fire(ADCB_DOPICPRINTOP, &op);
      if (op.output) DisposeHandle(op.output);
    }
  }
}

// The plates of a separated job: the process plates, then the layout's
// spot colours.
std::vector<int16_t> Plates(const Layout& l) {
  std::vector<int16_t> plates = {5, 6, 7, 1};
  for (const Color& c : l.colors)
    if (c.spot) plates.push_back(c.number);
  return plates;
}

// The procedures the pages and the plug-ins' picture texts use; the names
// are the host's. A page is drawn in top-down points (stovp flips it, and
// scales a device space that was left at its pixels; H mirrors the font
// back). A picture's separation text leaves F or T, its colour arrays and
// the plate on a mark for epsetup, and "F stovp 0 H" and "0 0 h w F rc" keep
// the placement it set up. vfMk makes a font re-encoded by pairs of a code
// and a glyph name, or of a code and the names to try in the font's
// CharStrings (.notdef when it has none of them); vL draws a line's
// fonts and strings as one stretch, narrowed to the width when wider.
const char kPrologueProcs[] =
    "%%BeginProlog\n"
    "/F false def /T true def\n"
    "/epsdict 48 dict def\n"
    "epsdict begin\n"
    "/epS {/eps_state save def} bind def\n"
    "/epR {eps_state restore} bind def\n"
    "/epsetup {count 0 gt {dup type /integertype eq {cleartomark} if} if 0 setgray 1 setlinewidth} bind def\n"
    "/stovp {dup type /booleantype eq {pop} {/pgh exch def matrix defaultmatrix dup 0 get 1 eq exch 3 get 1 eq and\n"
    " {currentpagedevice /HWResolution get aload pop 72 div exch 72 div exch scale} if\n"
    " 0 pgh translate 1 -1 scale} ifelse} bind def\n"
    "/H {dup 0 eq {pop} {/eps_s exch def vfHelv /VFH findfont [eps_s 0 0 eps_s neg 0 0] makefont setfont} ifelse} bind def\n"
    "/rc {pop pop pop pop pop} bind def\n"
    "/u {} bind def\n"
    "/np {newpath} bind def\n"
    "/vT {moveto show} bind def\n"
    "/vfMk {/vfV exch def findfont dup /CharStrings known {dup /CharStrings get} {0 dict} ifelse /vfG exch def\n"
    " dup length 1 add dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
    " /Encoding Encoding 256 array copy def\n"
    " 0 2 vfV length 2 sub {dup vfV exch get exch 1 add vfV exch get\n"
    "  dup type /arraytype eq {/.notdef exch {dup vfG exch known {exch pop exit} {pop} ifelse} forall} if\n"
    "  Encoding 3 1 roll put} for\n"
    " currentdict end definefont pop} bind def\n"
    "/vfSF {findfont [eps_s 0 0 eps_s neg 0 0] makefont setfont} bind def\n"
    "/vL {/vfW exch def moveto /vfA exch def /vfT 0 def gsave\n"
    " 0 2 vfA length 2 sub {dup vfA exch get vfSF 1 add vfA exch get stringwidth pop vfT add /vfT exch def} for\n"
    " currentpoint translate vfW 0 gt vfT vfW gt and {vfW vfT div 1 scale} if 0 0 moveto\n"
    " 0 2 vfA length 2 sub {dup vfA exch get vfSF 1 add vfA exch get show} for grestore} bind def\n";

// The Mac Roman bytes' glyph names from 0x80 (the standard names).
const char* const kRomanHigh[128] = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave",
    "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis",
    "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis",
    "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section",
    "bullet", "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal",
    "AE", "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation",
    "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash", "questiondown",
    "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta", "guillemotleft", "guillemotright",
    "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft",
    "quotedblright", "quoteleft", "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "Euro",
    "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase",
    "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave",
    "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek",
    "caron"};

// ASCII's glyph names from 0x20.
const char* const kAsciiNames[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A",
    "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d",
    "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde"};

struct GlyphNames {
  uint32_t code;
  const char* names;  // space-separated
};
const GlyphNames kGlyphNames[] = {
#include "GlyphNames.inc"
};

// A Mac Roman byte's glyph name: null for the controls but the tab (a
// space) and for 0x7F.
const char* RomanName(uint8_t b) {
  if (b == '\t') return "space";
  if (b >= 0x20 && b < 0x7F) return kAsciiNames[b - 0x20];
  return b >= 0x80 ? kRomanHigh[b - 0x80] : nullptr;
}

// The characters of UTF-8 text (a malformed byte as U+FFFD).
std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = uint8_t(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (!n || i + n > utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t u = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) u = u << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    out.push_back(u);
    i += n;
  }
  return out;
}

// The Mac Roman byte of a character, 0 when Mac Roman lacks it.
uint8_t RomanByte(uint32_t u) {
  static const std::map<uint32_t, uint8_t> bytes = [] {
    std::map<uint32_t, uint8_t> m;
    m[uint32_t('\t')] = uint8_t('\t');
    for (int b = 0x20; b < 0x100; ++b)
      if (b != 0x7F)
        if (const std::vector<uint32_t> u = CodePoints(cl::RomanToUtf8(std::string(1, char(b)))); u.size() == 1)
          m.emplace(u[0], uint8_t(b));
    return m;
  }();
  const auto it = bytes.find(u);
  return it == bytes.end() ? 0 : it->second;
}

// The names to try for a character, as a PostScript array: its Mac Roman
// name, the glyph list's names, uniXXXX; none for U+FFFD.
std::string Candidates(uint32_t u) {
  std::vector<std::string> names;
  if (const uint8_t b = RomanByte(u)) names.push_back(RomanName(b));
  const auto* end = std::end(kGlyphNames);
  const auto* it = std::lower_bound(std::begin(kGlyphNames), end, u,
                                    [](const GlyphNames& g, uint32_t c) { return g.code < c; });
  if (it != end && it->code == u)
    for (const char* p = it->names; *p;) {
      const char* q = std::strchr(p, ' ');
      const std::string name(p, q ? size_t(q - p) : std::strlen(p));
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      p = q ? q + 1 : p + name.size();
    }
  if (u != 0xFFFD) {
    char uni[16];
    std::snprintf(uni, sizeof uni, u > 0xFFFF ? "u%05X" : "uni%04X", unsigned(u));
    names.push_back(uni);
  }
  std::string out = "[";
  for (const std::string& n : names) out += "/" + n;
  return out + "]";
}

// The Mac Roman re-encoding as code and name pairs: with the names to try
// (for vfMk), or the standard names alone (for a re-encoding procedure).
std::string RomanPairs(bool tried) {
  std::string out;
  for (int b = 0; b < 0x100; ++b) {
    const char* name = RomanName(uint8_t(b));
    if (!name && b != 0x7F) continue;
    std::string glyph = !name ? "/.notdef" : "/" + std::string(name);
    if (tried && b >= 0x80) {
      const std::vector<uint32_t> u = CodePoints(cl::RomanToUtf8(std::string(1, char(b))));
      if (u.size() == 1) glyph = Candidates(u[0]);
    }
    out += (out.empty() ? "" : " ") + std::to_string(b) + " " + glyph;
  }
  return out;
}

// The prologue, with vfHelv, which makes Helvetica re-encoded for Mac
// Roman as /VFH when it is first used (a job whose text is all in served
// fonts needs no Helvetica).
const std::string& Prologue() {
  static const std::string text = std::string(kPrologueProcs) + "/vfHelv {FontDirectory /VFH known not {/VFH /Helvetica [" +
                                  RomanPairs(true) + "] vfMk} if} def\nend\n%%EndProlog\n";
  return text;
}

std::string& Stream() { return model().printStream; }

// The host's own re-encoding procedure, when no plug-in wrote one: newname
// fontname [code /name ...] vfReEncode.
const char kReEncode[] =
    "/vfReEncode { /vfVec exch def findfont dup length dict begin\n"
    " { 1 index /FID ne { def } { pop pop } ifelse } forall /Encoding Encoding 256 array copy def\n"
    " 0 2 vfVec length 2 sub { dup vfVec exch get exch 1 add vfVec exch get Encoding 3 1 roll put } for\n"
    " currentdict end definefont pop } bind def\n";

// The families whose fonts this job defined (as /VFF<family>).
std::vector<int16_t>& JobFonts() {
  static std::vector<int16_t> fonts;
  return fonts;
}

// The full HFS path of a file ("VFDisk:Fonts:a.ttf"), walking its folders.
std::string HfsPath(const FSSpec& spec) {
  std::string path(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
  for (int32_t dir = spec.parID; dir != fsRtParID;) {
    Str255 name{};
    CInfoPBRec pb{};
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioDrDirID = dir;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioNamePtr = name;
    if (PBGetCatInfoSync(&pb) != noErr) return "";
    path = std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ":" + path;
    dir = pb.dirInfo.ioDrParID;
  }
  return path;
}

std::vector<uint8_t> PStr(const std::string& s) {
  std::vector<uint8_t> p(1, uint8_t(s.size() < 255 ? s.size() : 255));
  p.insert(p.end(), s.begin(), s.begin() + p[0]);
  return p;
}

// The font of a box's text: its first run's family and face.
const txtattrib* TextFont(const Layout& l, const Box& b) {
  if (!b.story || !b.story->text || GetHandleSize(b.story->text) == 0) return nullptr;
  const int32_t set = Model::charSetAt(*b.story, 0);
  return set >= 0 && size_t(set) < l.charSets.size() ? &l.charSets[size_t(set)] : nullptr;
}

// Downloads and re-encodes a family's font once per job (see PrintJob.h).
void ServeFont(int16_t family, int16_t face) {
  if (std::find(JobFonts().begin(), JobFonts().end(), family) != JobFonts().end()) return;
  FMFont font = kInvalidFont;
  OSType format = 0;
  if (FMGetFontFromFontFamilyInstance(family, 0, &font, nullptr) != noErr || FMGetFontFormat(font, &format) != noErr)
    return;
  char ps[256];
  ByteCount length = 0;
  if (ATSUFindFontName(font, kFontPostscriptName, kFontMacintoshPlatform, 0, 0, 255, ps, &length, nullptr) != noErr)
    return;
  const std::string psName(ps, length < 255 ? length : 255);
  JobFonts().push_back(family);
  Str255 familyName;
  FMGetFontFamilyName(family, familyName);
  FSSpec file{};
  ATSFontGetFileSpecification(FMGetATSFontRefFromFont(font), &file);
  const std::vector<uint8_t> path = PStr(HfsPath(file));
  const int8_t type = format == kFontFormatTrueType ? 2 : (format == kFontFormatType1 || format == kFontFormatPostScript) ? 1 : 3;
  adFontDownloadRec download{};
  download.fontName = familyName;
  download.fontPath = path.data();
  download.face = int16_t(face);
  download.fontType = type;
  host().fire(ADCB_FONTDOWNLOAD, &download);
  if (!download.downloaded) Stream() += "%%IncludeResource: font " + psName + "\n";
  Stream() += "/VFF" + std::to_string(family) + " /" + psName + " [";
  static const uint8_t kEncoding[] = "\x10MacRomanEncoding";
  uint8_t copy[256] = {0};
  adFontEncodingRec encoding{};
  encoding.fontName = familyName;
  encoding.encoding = kEncoding;
  encoding.encodingCopy = copy;
  encoding.fontType = type;
  host().fire(ADCB_FONTENCODING, &encoding);
  if (!encoding.written) Stream() += RomanPairs(false);
  Stream() += "] vfReEncode\n";
}

// Before the pages: the procedure, then each font in order of first use.
void ServeFonts(const Layout& l, const std::vector<int16_t>& pages) {
  JobFonts().clear();
  const size_t before = Stream().size();
  advoidrec procedure{};
  host().fire(ADCB_DUMPREENCODEFUNCTION, &procedure);
  if (Stream().size() == before) Stream() += kReEncode;
  Stream() += "epsdict begin /FS {/eps_s exch def findfont [eps_s 0 0 eps_s neg 0 0] makefont setfont} bind def end\n";
  for (int16_t p : pages)
    for (int32_t ref : l.boxes) {
      const Box* b = model().box(ref);
      if (b && b->page == p && b->kind != BoxKind::Picture)
        if (const txtattrib* a = TextFont(l, *b)) ServeFont(a->font, int16_t(a->face));
    }
}

std::string Literal(const std::string& s) {
  std::string out = "(";
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c > 0x7E) {
      char oct[5];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += char(c);
    }
  }
  return out + ")";
}

std::string Num(Fixed f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", double(f) / 65536);
  std::string s = b;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

bool Visible(const Box& b, int32_t offset) {
  const Layout* l = model().layoutByRef(b.layout);
  const int32_t set = Model::charSetAt(*b.story, offset);
  return !l || set < 0 || size_t(set) >= l->charSets.size() || l->charSets[size_t(set)].runkind == 0;
}

const char kBlendProcs[] =
    "/blnd {2 eq {p4 setcmykcolor} {pop setgray} ifelse 0 0 256 256 rectfill} bind def\n"
    "/blndrgb {2 eq {p3 setrgbcolor} {pop setgray} ifelse 0 0 256 256 rectfill} bind def\n"
    "/p3 {pop pop pop} bind def /p4 {pop pop pop pop} bind def\n"
    "/setcustomcolorrgb {exch aload pop pop 3 {1 exch sub 3 index mul 1 exch sub 3 1 roll} repeat setrgbcolor pop} bind def\n"
    "/inkmul {} def /dntocmykf {0 0 0 4 -1 roll} bind def\n";

OSType gBlendSpace = 0x56434D4B;  // 'VCMK', or what 576 changed it to

bool HasBlends(const Layout& l) {
  for (int32_t ref : l.boxes)
    if (const Box* b = model().box(ref); b && b->blendOwner) return true;
  return false;
}

void PrintBlend(const Box& b, Fixed x, Fixed y, Fixed w, Fixed h) {
  char ops[160];
  std::snprintf(ops, sizeof ops, "%g %g %g %g %g %g %g %g\n", b.blendStart[0], b.blendStart[1], b.blendStart[2],
                b.blendStart[3], b.blendEnd[0], b.blendEnd[1], b.blendEnd[2], b.blendEnd[3]);
  Stream() += "gsave " + Num(x) + " " + Num(y) + " translate " + Num(w / 256) + " " + Num(h / 256) +
              " scale 0 0 256 256 rectclip np\n" + ops;
  Handle record = NewHandleClear(6);
  std::memcpy(*record, &b.blendOwner, 4);
  std::memcpy(*record + 4, &b.blendId, 2);
  adbackgroundprintrec r{};
  r.blend = record;
  r.colour = 1;
  r.space = gBlendSpace;
  host().fire(ADCB_BACKGROUNDPRINT, &r);
  DisposeHandle(record);
  Stream() += "\ngrestore\n";
}

// An imported picture's raster (RGB of each 4-byte pixel) filling its box,
// rows from the top as the flipped page space has them.
std::string ImageOf(const Box& b, Fixed x, Fixed y, Fixed w, Fixed h) {
  const std::string W = std::to_string(b.rasterWidth), H = std::to_string(b.rasterHeight);
  std::string s = "gsave " + Num(x) + " " + Num(y) + " translate " + Num(w) + " " + Num(h) + " scale\n" + W + " " + H +
                  " 8 [" + W + " 0 0 " + H + " 0 0] currentfile /ASCIIHexDecode filter false 3 colorimage\n";
  static const char kHex[] = "0123456789abcdef";
  const size_t pixels = size_t(b.rasterWidth) * size_t(b.rasterHeight);
  s.reserve(s.size() + pixels * 6 + pixels / 13 + 16);
  for (size_t i = 0; i < pixels && 4 * i + 2 < b.raster.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = b.raster[4 * i + size_t(k)];
      s += kHex[v >> 4];
      s += kHex[v & 15];
    }
    if (i % 13 == 12) s += '\n';
  }
  return s + ">\ngrestore\n";
}

// The script of the character at offset (its run's script byte, else its
// font's), as the story dump decodes it.
int ScriptAt(const Layout& l, const Box& b, size_t offset) {
  const int32_t set = Model::charSetAt(*b.story, int32_t(offset));
  if (set < 0 || size_t(set) >= l.charSets.size()) return smRoman;
  const txtattrib& a = l.charSets[size_t(set)];
  return int(a.script ? a.script : FontToScript(a.font));
}

// The PostScript fonts whose codes are those of the Symbol and Zapf
// Dingbats text encodings (33 and 34).
const char* const kSymbolFonts[] = {"Symbol", "ZapfDingbats"};

// A character whose font sets its own symbols prints from the printer's
// font of those codes (1 Symbol, 2 Zapf Dingbats), unless the box's base
// font is that family's served font; 0 for text of a script.
int SymbolFontAt(const Layout& l, const Box& b, size_t offset, const std::string& base) {
  const int32_t set = Model::charSetAt(*b.story, int32_t(offset));
  if (set < 0 || size_t(set) >= l.charSets.size()) return 0;
  const int16_t family = l.charSets[size_t(set)].font;
  TextEncoding encoding = 0;
  if (FMGetFontFamilyTextEncoding(family, &encoding) != noErr || (encoding != 33 && encoding != 34)) return 0;
  // Asked of every character: the name is made only for a symbol font.
  if (base == "VFF" + std::to_string(family)) return 0;
  return encoding == 33 ? 1 : 2;
}

// Whether a byte of the script starts a two-byte character.
bool LeadByte(int script, uint8_t c) {
  switch (script) {
    case smJapanese: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case smTradChinese:
    case smKorean:
    case smSimpChinese: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

// A line of a box's text: [from, end), and where the next one starts.
struct TextLine {
  size_t from, end, next;
};

// The lines of a box's text from `start` (PrintJob.h has the rule), and
// the offset of the first character it does not hold (the text's length
// when it holds the rest).
struct BoxText {
  std::vector<TextLine> lines;
  size_t rest = 0;
};

bool Framed(const Box& b) { return b.frame[3] > b.frame[1] && b.frame[2] > b.frame[0]; }

BoxText LayOutText(const Layout& l, const Box& b, const std::string& text, size_t start) {
  BoxText out;
  const size_t n = text.size();
  const bool framed = Framed(b);
  const size_t cells = framed ? std::max<size_t>(1, size_t((b.frame[3] - b.frame[1]) / (6 << 16))) : SIZE_MAX;
  const size_t rows = framed ? size_t((b.frame[2] - b.frame[0]) / (12 << 16)) : SIZE_MAX;
  auto line = [&](size_t from) -> TextLine {
    size_t count = 0, lastBreak = std::string::npos;
    for (size_t i = from; i < n; ++i) {
      const char c = text[i];
      if (c == '\r') return {from, i, i + 1};
      if (!Visible(b, int32_t(i))) continue;
      size_t width = 1, unit = 1;
      if (c == '\t') width = 6 - count % 6;
      else if (i + 1 < n && LeadByte(ScriptAt(l, b, i), uint8_t(c))) width = unit = 2;
      if (count > 0 && count + width > cells) {
        if (c == ' ' || c == '\t') return {from, i, i + 1};
        if (lastBreak != std::string::npos) return {from, lastBreak, lastBreak};
        return {from, i, i};
      }
      count += width;
      if (c == ' ' || c == '\t') lastBreak = i + 1;
      i += unit - 1;
    }
    return {from, n, n + 1};
  };
  size_t from = start;
  while (from <= n && out.lines.size() < rows) {
    out.lines.push_back(line(from));
    from = out.lines.back().next;
  }
  out.rest = std::min(from, n);
  return out;
}

// Where a box's text starts: after what the boxes before it in its chain
// hold.
size_t StartOf(const Layout& l, const Box& b, const std::string& text) {
  std::vector<const Box*> before;
  for (const Box* p = b.prev ? model().box(b.prev) : nullptr; p && p->story == b.story && before.size() < 100000;
       p = p->prev ? model().box(p->prev) : nullptr) {
    if (p == &b || std::find(before.begin(), before.end(), p) != before.end()) return 0;  // a loop
    before.push_back(p);
  }
  size_t at = 0;
  for (auto it = before.rbegin(); it != before.rend() && at < text.size(); ++it)
    at = LayOutText(l, **it, text, at).rest;
  return at;
}

// The page's fonts for the characters of other scripts: each character
// takes a code (1 to 255) of an encoding (1, 2, ...) in order of first use
// on the page, and each such font /BASE-k gets the codes it lacks before a
// line uses it. The page's save and restore take them away again.
struct PageGlyphs {
  std::map<uint32_t, std::pair<int, uint8_t>> slots;
  std::vector<std::vector<uint32_t>> encodings;
  std::map<std::string, size_t> defined;  // a font's codes so far
};

PageGlyphs& Glyphs() {
  static PageGlyphs g;
  return g;
}

// A line's fonts and strings for vL ("[/VFH (Caf\216) /VFH-1 (\001)]"),
// with the font definitions it needs first added to `defs`.
std::string LineOperand(const Layout& l, const Box& b, const std::string& text, const TextLine& t,
                        const std::string& base, std::string& defs) {
  // k: the base font (0), its k-th glyph font, or -n the n-th symbol font.
  std::vector<std::pair<int, std::string>> segments;
  auto put = [&](int k, char code) {
    if (segments.empty() || segments.back().first != k) segments.push_back({k, ""});
    segments.back().second += code;
  };
  PageGlyphs& g = Glyphs();
  for (size_t i = t.from; i < t.end;) {
    if (!Visible(b, int32_t(i))) {
      ++i;
      continue;
    }
    const int script = ScriptAt(l, b, i);
    const int symbols = SymbolFontAt(l, b, i, base);
    std::string bytes;
    for (; i < t.end; ++i)
      if (Visible(b, int32_t(i))) {
        if (ScriptAt(l, b, i) != script || SymbolFontAt(l, b, i, base) != symbols) break;
        bytes += text[i];
      }
    if (symbols) {
      for (char c : bytes) put(-symbols, c);  // the font's own codes
      continue;
    }
    std::string utf8;
    if (script == smRoman || !ScriptToUtf8(script, bytes, utf8)) {
      // Roman bytes are their own codes; a script the host cannot read
      // keeps its ASCII and draws the rest as .notdef (0x7F).
      for (char c : bytes) put(0, script == smRoman || uint8_t(c) < 0x80 ? c : '\x7F');
      continue;
    }
    for (uint32_t u : CodePoints(utf8)) {
      if (const uint8_t r = RomanByte(u)) {
        put(0, char(r));
        continue;
      }
      if (u == 0xFFFD) {
        put(0, '\x7F');
        continue;
      }
      auto it = g.slots.find(u);
      if (it == g.slots.end()) {
        if (g.encodings.empty() || g.encodings.back().size() == 255) g.encodings.emplace_back();
        g.encodings.back().push_back(u);
        it = g.slots.emplace(u, std::make_pair(int(g.encodings.size()), uint8_t(g.encodings.back().size()))).first;
      }
      put(it->second.first, char(it->second.second));
    }
  }
  std::string out = "[";
  for (const auto& [k, codes] : segments) {
    if (k < 0) {
      out += "/" + std::string(kSymbolFonts[-1 - k]) + " " + Literal(codes) + " ";
      continue;
    }
    const std::string font = k ? base + "-" + std::to_string(k) : base;
    if (k) {
      size_t& have = g.defined[font];
      const std::vector<uint32_t>& e = g.encodings[size_t(k - 1)];
      if (have < e.size()) {
        defs += "/" + font + " /" + (have ? font : base) + " [";
        for (size_t c = have; c < e.size(); ++c) defs += (c > have ? " " : "") + std::to_string(c + 1) + " " + Candidates(e[c]);
        defs += "] vfMk\n";
        have = e.size();
      }
    }
    out += "/" + font + " " + Literal(codes) + " ";
  }
  out.back() = ']';
  return out;
}

// A box's text as the host draws it, line by line (the lines of
// LayOutText; characters are 6 points wide, lines 12 points deep plus the
// extra depth the owners of their hidden items ask for with 178 after 177).
// Each line is one stretch of its visible characters, 184 before it and
// 185 after it with the pen (page coordinates from the top); on PostScript
// output the characters are written as one vL in `font` and the fonts of
// other scripts made from it. Inside the line, each hidden item ends the
// stretch drawn so far (185 at the item's offset) and, when visible
// characters follow, starts the next one (184 with the pen there); these
// calls carry byte 32 set, so that plug-ins that follow whole lines pass
// them by. Answers the offset of the first character the box does not hold.
size_t DrawLines(const Layout& l, const Box& b, Fixed x, Fixed y, bool postscript, const std::string& font = "VFH") {
  const Handle h = b.story->text;
  const std::string text(*h, size_t(GetHandleSize(h)));
  auto markerCode = [&](size_t i) -> uint32_t {
    if (text[i] != 4) return 0;
    const int32_t set = Model::charSetAt(*b.story, int32_t(i));
    const int32_t kind = set >= 0 && size_t(set) < l.charSets.size() ? l.charSets[size_t(set)].runkind : 0;
    return kind != 0 && kind != 128 ? uint32_t(kind) : 0;
  };
  printJob().lineDepths.clear();
  const BoxText laid = LayOutText(l, b, text, StartOf(l, b, text));
  const Fixed width = Framed(b) ? b.frame[3] - b.frame[1] : 0;
  bool asked = false;
  Fixed baseline = y;
  for (size_t k = 0; k < laid.lines.size(); ++k) {
    const int line = int(k) + 1;
    const size_t from = laid.lines[k].from, end = laid.lines[k].end;
    size_t visible = 0;
    size_t last = from;  // after the line's last visible character
    Fixed extra = 0;
    for (size_t i = from; i < end; ++i) {
      if (Visible(b, int32_t(i))) {
        ++visible;
        last = i + 1;
      } else if (const uint32_t code = markerCode(i)) {
        if (!asked) {
          advoidrec avail{};
          host().fire(ADCB_HIDDENAVAIL, &avail);
          asked = true;
        }
        adhiddenleadingrec leading{};
        leading.box = b.ref;
        leading.offset = int32_t(i);
        leading.code = code;
        host().fire(ADCB_HIDDENLEADING, &leading);
        if (!leading.answer) extra = std::max(extra, leading.extra);
      }
    }
    baseline += 12 << 16;
    adhiddendrawrec at{};
    at.line = int16_t(line - 1);
    at.box = b.ref;
    at.offset = int32_t(from);
    at.h = x;
    at.v = baseline;
    host().fire(ADCB_HIDDENPREDRAW, &at);
    if (postscript && visible) {
      std::string defs;
      const std::string operand = LineOperand(l, b, text, laid.lines[k], font, defs);
      Stream() += defs + operand + " " + Num(x) + " " + Num(baseline) + " " + Num(width) + " vL\n";
    }
    Fixed pen = x;
    for (size_t i = from; i < end; ++i) {
      if (Visible(b, int32_t(i))) {
        pen += 6 << 16;
        continue;
      }
      if (!markerCode(i)) continue;
      adhiddendrawrec split = at;
      split.offset = int32_t(i);
      split.h = pen;
      split.ignore = 1;
      host().fire(ADCB_HIDDENPOSTDRAW, &split);
      bool more = false;
      for (size_t j = i + 1; j < end && !more; ++j) more = Visible(b, int32_t(j));
      if (more) host().fire(ADCB_HIDDENPREDRAW, &split);
    }
    adhiddendrawrec after = at;
    after.offset = int32_t(last);
    after.h = x + Fixed(visible) * (6 << 16);
    host().fire(ADCB_HIDDENPOSTDRAW, &after);
    printJob().lineDepths.push_back((12 << 16) + extra);
    baseline += extra;
  }
  return laid.rest;
}

// What a box's text past `rest` holds: visible characters (returns not
// counted) and words.
PrintJobState::Overflow Overflowing(const Box& b, size_t rest) {
  PrintJobState::Overflow o;
  const std::string text(*b.story->text, size_t(GetHandleSize(b.story->text)));
  bool inWord = false;
  for (size_t i = rest; i < text.size(); ++i) {
    if (!Visible(b, int32_t(i))) continue;
    const char c = text[i];
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || uint8_t(c) == 0xCA;
    if (c != '\r') ++o.characters;
    if (!space && !inWord) ++o.words;
    inWord = !space;
  }
  return o;
}

// The boxes of page n, in the layout's order.
void DrawPage(const Layout& l, int16_t n) {
  // What plug-ins drawing into the page ask: PostScript output (1462 answers
  // 3), colours written into the stream.
  struct Output {
    int16_t kind = model().printValue1462;
    Output() {
      model().printValue1462 = 3;
      printJob().drawingPostScript = true;
    }
    ~Output() {
      model().printValue1462 = kind;
      printJob().drawingPostScript = false;
    }
  } output;
  const Page& page = l.pages[size_t(n - 1)];
  const Fixed pageTop = page.rect[0], pageLeft = page.rect[1];
  Stream() += "epsdict begin epS epsetup " + Num(page.rect[2] - page.rect[0]) + " stovp\n";
  Glyphs() = {};
  int place = 0;
  for (int32_t ref : l.boxes) {
    const Box* b = model().box(ref);
    if (!b || b->page != n) continue;
    ++place;
    const Fixed x = b->frame[1] - pageLeft, y = b->frame[0] - pageTop;
    const Fixed w = b->frame[3] - b->frame[1], h = b->frame[2] - b->frame[0];
    // Top-down page coordinates, as the page's flipped space has them.
    const std::string rect = Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h);
    if (b->blendOwner) PrintBlend(*b, x, y, w, h);
    addrawboxrec drawn{};
    drawn.box = b->ref;
    drawn.stage = 2;
    if (b->kind == BoxKind::Picture) {
      if (b->pictureFileType == kPDFType) {
        // The picture's own PostScript where it is drawn.
        addopicprintoprec op{};
        op.opcode = 2;
        op.box = b->ref;
        host().fire(ADCB_DOPICPRINTOP, &op);
      } else if (!b->raster.empty() && !b->rasterRowBytes && b->rasterWidth > 0 && b->rasterHeight > 0) {
        Stream() += ImageOf(*b, x, y, w, h);
      } else {
        Stream() += ".5 setgray np " + rect + " rectfill 0 setgray\n";
      }
      host().fire(ADCB_DRAWBOX, &drawn);
      continue;
    }
    Stream() += "np " + rect + " rectstroke\n";
    host().fire(ADCB_DRAWBOX, &drawn);
    if (!b->story || !b->story->text) continue;
    const txtattrib* a = printJob().downloadFonts && l.boxes.size() ? TextFont(l, *b) : nullptr;
    std::string font = "VFH";
    if (a && std::find(JobFonts().begin(), JobFonts().end(), a->font) != JobFonts().end()) {
      font = "VFF" + std::to_string(a->font);
      Stream() += "/" + font + " 12 FS\n";
    } else {
      Stream() += "12 H\n";
    }
    const size_t rest = DrawLines(l, *b, x, y, true, font);
    const Box* next = b->next ? model().box(b->next) : nullptr;
    if (!next || next->story != b->story) {
      PrintJobState::Overflow o = Overflowing(*b, rest);
      auto& all = printJob().overflows;
      const bool known = std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.page == n && e.box == place; });
      if (o.characters && !known) {
        o.page = n;
        o.box = place;
        all.push_back(o);
      }
    }
  }
  Stream() += "epR end\n";
}

// The pages of the last print range, in its order; every page without one.
std::vector<int16_t> RangePages(const Layout& l) {
  std::vector<int16_t> pages;
  const int16_t count = int16_t(l.pages.size());
  if (model().printRanges.empty()) {
    for (int16_t p = 1; p <= count; ++p) pages.push_back(p);
    return pages;
  }
  const std::string& r = model().printRanges.back();
  int16_t n = 0;
  if (r.size() >= 2) std::memcpy(&n, r.data(), 2);
  for (int16_t i = 0; i < n && size_t(4 + 4 * i + 4) <= r.size(); ++i) {
    int16_t first = 0, last = 0;
    std::memcpy(&first, r.data() + 4 + 4 * i, 2);
    std::memcpy(&last, r.data() + 6 + 4 * i, 2);
    for (int16_t p = first; p <= last; ++p)
      if (p >= 1 && p <= count) pages.push_back(p);
  }
  return pages;
}

}  // namespace

int32_t Host::drawBox(int32_t ref) {
  Box* b = model().box(ref);
  Layout* l = b ? model().layoutByRef(b->layout) : nullptr;
  if (!b || !l || b->kind != BoxKind::Text || !b->story || !b->story->text) return int32_t(paramErr);
  Fixed top = b->frame[0], left = b->frame[1];
  if (b->page >= 1 && size_t(b->page) <= l->pages.size()) {
    top -= l->pages[size_t(b->page - 1)].rect[0];
    left -= l->pages[size_t(b->page - 1)].rect[1];
  }
  DrawLines(*l, *b, left, top, false);
  return 0;
}

PageBleed AskBleed(const Layout& l, int16_t n) {
  PageBleed b;
  adasymbleedrec ask{{ADCB_RETURNASYMBLEEDVALS, 0}, int16_t(l.facingPages && n % 2 == 0 ? 1 : 2), {}, {0, 0, 0, 0}};
  host().fire(ADCB_RETURNASYMBLEEDVALS, &ask);
  b.top = ask.bleed[0];
  b.bottom = ask.bleed[1];
  b.left = ask.bleed[2];
  b.right = ask.bleed[3];
  adsavedbleedrec saved{{ADCB_RETURNSAVEDBLEED, 0}, 0};
  host().fire(ADCB_RETURNSAVEDBLEED, &saved);
  b.saved = saved.bleed;
  adcliprec clip{};
  clip.header.code = ADCB_SETCLIPRECT;
  host().fire(ADCB_SETCLIPRECT, &clip);
  b.clip = clip.clip != 0;
  printJob().bleeds.push_back(b);
  return b;
}

// The trim's corner moves in by the left and bottom bleed. A clipped page
// shows nothing past its trim; an EPS page nothing past its bleed. Without
// bleed the page is as it always was.
std::string BleedSetup(const Page& page, const PageBleed& b, bool eps) {
  if (!b.top && !b.bottom && !b.left && !b.right) return "";
  const Fixed w = page.rect[3] - page.rect[1], h = page.rect[2] - page.rect[0];
  std::string s = Num(b.left) + " " + Num(b.bottom) + " translate\n";
  if (b.clip)
    s += "0 0 " + Num(w) + " " + Num(h) + " rectclip\n";
  else if (eps)
    s += Num(-b.left) + " " + Num(-b.bottom) + " " + Num(w + b.left + b.right) + " " + Num(h + b.top + b.bottom) +
         " rectclip\n";
  return s;
}

namespace {
// The PostScript made, as the file at path: the user's old file stays
// until the new one is whole.
int32_t WriteStream(const std::string& path, const std::string& out) {
  return WriteReplacing(path, {std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size())});
}
}  // namespace

int32_t SaveEPS(int16_t n, const std::string& path) {
  Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l || n < 1 || size_t(n) > l->pages.size()) return int32_t(paramErr);
  adlauncheepsrec launch{};
  host().fire(ADCB_LAUNCHEPS, &launch);
  const Page& page = l->pages[size_t(n - 1)];
  std::string& out = Stream();
  out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + Num(page.rect[3] - page.rect[1]) + " " +
        Num(page.rect[2] - page.rect[0]) + "\n";
  out += Prologue();
  AskPictures(*l, n);
  TellEpsFonts(*l, n);
  DrawPage(*l, n);
  out += "%%EOF\n";
  return WriteStream(path, out);
}

}  // namespace vfhost

namespace {
std::string Caption(const unsigned char* s) {
  return std::string(reinterpret_cast<const char*>(s + 1), std::min<size_t>(s[0], kPreviewCaptionSize - 1));
}
}  // namespace

vfhost::PreviewState vfhost::OpenPreview() {
  adpreviewsetuprec r{};
  r.header.code = ADCB_PREVIEWSETUP;
  host().fire(ADCB_PREVIEWSETUP, &r);
  PreviewState p;
  for (int i = 0; i < 5; ++i) p.captions[i] = Caption(r.captions[i]);
  std::memcpy(p.values, r.values, sizeof p.values);
  p.selected = r.selected;
  p.buttons[0] = r.buttons[0];
  p.buttons[1] = r.buttons[1];
  return p;
}

vfhost::PreviewState vfhost::PreviewButton(int16_t button, ADWord firstItem, ADWord secondItem) {
  adpreviewbuttonrec r{};
  r.header.code = ADCB_PREVIEWBUTTONCLICK;
  r.button = button;
  r.items[0] = firstItem;
  r.items[1] = secondItem;
  host().fire(ADCB_PREVIEWBUTTONCLICK, &r);
  PreviewState p;
  p.captions[0] = Caption(r.captions[0]);
  p.captions[1] = Caption(r.captions[1]);
  std::memcpy(p.values, r.values, sizeof p.values);
  return p;
}

int32_t vfhost::SavePageAsEps(int16_t n, const std::string& path) {
  Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l || n < 1 || size_t(n) > l->pages.size()) return int32_t(paramErr);
  const Page& page = l->pages[size_t(n - 1)];
  const PageBleed b = AskBleed(*l, n);
  const Fixed w = page.rect[3] - page.rect[1] + b.left + b.right, h = page.rect[2] - page.rect[0] + b.top + b.bottom;
  std::string& out = model().printStream;
  out = "%!PS-Adobe-3.0 EPSF-3.0\n";
  out += "%%BoundingBox: 0 0 " + std::to_string((w + 0xFFFF) >> 16) + " " + std::to_string((h + 0xFFFF) >> 16) + "\n";
  out += "%%HiResBoundingBox: 0 0 " + Num(w) + " " + Num(h) + "\n%%EndComments\n";
  out += Prologue();
  out += BleedSetup(page, b, true);
  TellEpsFonts(*l, n);
  DrawPage(*l, n);
  out += "%%EOF\n";
  return WriteStream(path, out);
}

using vfhost::host;
using vfhost::model;
using vfhost::printJob;

int32_t vfhost::PrintLayout() {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  cl::PMDestination d;
  if (!l || !printJob().printSettings ||
      !cl::PMDestinationOf(static_cast<PMPrintSettings>(printJob().printSettings), &d) ||
      d.type != kPMDestinationFile || d.path.empty())
    return int32_t(paramErr);
  ++printJob().jobs;
  printJob().jobError = 0;
  printJob().overflows.clear();
  std::string& out = model().printStream;
  out.clear();

  adprintjobrec job{};
  job.kind = printJob().kind;
  host().fire(ADCB_PRINTJOBSTART, &job);
  adinitprintrec init{};
  host().fire(ADCB_INITPRINT, &init);
  printJob().imageMode = init.imageMode;
  out += "%!PS-Adobe-3.0\n";
  adpscommentsrec comments{};
  comments.quiet = printJob().quietComments;
  host().fire(ADCB_PSCOMMENTS, &comments);
  out += "\n%%EndComments\n";
  out += vfhost::Prologue();
  out += "%%BeginSetup\n";
  adpsrec plain{};
  const bool blends = HasBlends(*l);
  if (blends) out += vfhost::kBlendProcs;
  host().fire(ADCB_PSINITIALIZATION, &plain);
  if (blends) {
    adsupportcolorspacerec space{};
    space.space = 0x56434D4B;  // 'VCMK'
    host().fire(ADCB_SUPPORTCOLORSPACE, &space);
    vfhost::gBlendSpace = space.space;
  }
  out += "\n%%EndSetup\n";
  host().fire(ADCB_PSDOC, &plain);

  const std::vector<int16_t> pages = vfhost::RangePages(*l);
  if (printJob().downloadFonts) vfhost::ServeFonts(*l, pages);
  int ordinal = 0;
  for (int16_t p : pages) {
    if (ordinal) {
      uint8_t abort = 0;
      adabortprintrec check{};
      check.abort = &abort;
      host().fire(ADCB_ABORTPRINT, &check);
      const bool stop = !printJob().statusWords.empty() && printJob().statusWords.back() == 128;
      if (abort || stop) {
        printJob().jobError = vfhost::kCancelled;
        break;
      }
    }
    ++ordinal;
    const vfhost::Page& page = l->pages[size_t(p - 1)];
    vfhost::PageBleed bleed = vfhost::AskBleed(*l, p);
    // A print-settings plug-in's own bleed of the page (813), which the
    // page size needs before the page starts.
    adbleedrec own{};
    own.header.code = ADCB_SETBLEEDVALUES;
    own.pageValue = p;
    host().fire(ADCB_SETBLEEDVALUES, &own);
    if (own.bleed[0] || own.bleed[1] || own.bleed[2] || own.bleed[3]) {
      bleed.top = own.bleed[0];
      bleed.bottom = own.bleed[1];
      bleed.left = own.bleed[2];
      bleed.right = own.bleed[3];
      printJob().bleeds.back() = bleed;
    }
    out += "%%Page: " + std::to_string(p) + " " + std::to_string(ordinal) + "\n";
    out += "<< /PageSize [" + vfhost::Num(page.rect[3] - page.rect[1] + bleed.left + bleed.right) + " " +
           vfhost::Num(page.rect[2] - page.rect[0] + bleed.top + bleed.bottom) + "] >> setpagedevice\n";
    vfhost::AskPictures(*l, p);
    const bool separations = (l->printVars[8] & 0x40) != 0;
    const std::vector<int16_t> plates = separations ? vfhost::Plates(*l) : std::vector<int16_t>{-4};
    for (size_t k = 0; k < plates.size(); ++k) {
      if (separations) {
        int16_t plate = plates[k];
        adsetplaterec set{};
        set.plate = &plate;
        host().fire(ADCB_SETPLATE, &set);
        if (k) out += "%%Page: " + std::to_string(p) + "." + std::to_string(plate) + " " + std::to_string(ordinal) + "\n";
      }
      adpspagerec start{};
      start.page = p;
      host().fire(ADCB_PSPAGE, &start);
      out += "\n";
      out += vfhost::BleedSetup(page, bleed, false);
      vfhost::DrawPage(*l, p);
      adpspagerec end{};
      end.page = p;
      host().fire(ADCB_PSPAGE2, &end);
      out += "\nshowpage\n";
    }
  }
  host().fire(ADCB_PSDOC2, &plain);
  out += "\n%%Trailer\n%%EOF\n";
  if (const int32_t e = vfhost::WriteStream(d.path, out); e && !printJob().jobError) printJob().jobError = e;
  adprintjobrec ending{};
  ending.kind = printJob().kind;
  host().fire(ADCB_PRINTJOBEND, &ending);
  return printJob().jobError;
}

VF_HOSTFN(addoc, 496)(int32_t, int32_t, int32_t, int32_t) { return vfhost::PrintLayout(); }

VF_HOSTFN(adprint, 1458)() { return printJob().jobError; }

VF_HOSTFN(adprint, 1459)(int32_t status) {
  printJob().statusWords.push_back(status);
  return 0;
}

VF_HOSTFN(adprint, 4689)(void* format, void* settings) { return format && settings ? 0 : int32_t(paramErr); }

VF_HOSTFN(adprint, 4690)(void* format, void* settings) {
  if (!format || !settings) return int32_t(paramErr);
  // Kept for the next print: the host holds its own references.
  PMRetain(format);
  PMRetain(settings);
  if (printJob().pageFormat) PMRelease(printJob().pageFormat);
  if (printJob().printSettings) PMRelease(printJob().printSettings);
  printJob().pageFormat = format;
  printJob().printSettings = settings;
  return 0;
}

VF_HOSTFN(adprint, 4829)(const char* name, void** bundle) {
  if (!name || !bundle) return int32_t(paramErr);
  *bundle = nullptr;
  if (std::string(name) != "ApplicationServices.framework") return int32_t(fnfErr);
  // The printing framework is our own library.
  // (Through the dynamic linker: the address the program sees may be its
  // own stub.)
  Dl_info info{};
  void* fn = dlsym(RTLD_DEFAULT, "PMSessionSetDestination");
  if (!fn || !dladdr(fn, &info) || !info.dli_fname) return int32_t(fnfErr);
  CFStringRef path = CFStringCreateWithCString(nullptr, info.dli_fname, kCFStringEncodingUTF8);
  CFURLRef url = path ? CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false) : nullptr;
  *bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
  if (url) CFRelease(url);
  if (path) CFRelease(path);
  return *bundle ? 0 : int32_t(fnfErr);
}

VF_HOSTFN(aderror, 639)() { return printJob().currentError; }

VF_HOSTFN(aderror, 640)(int32_t error) {
  printJob().currentError = error;
  return 0;
}

VF_HOSTFN(adprint, 1469)() { return printJob().bleedLimit; }

VF_HOSTFN(adprint, 5010)(const char** text) {
  if (text) *text = printJob().commentBlock.empty() ? nullptr : printJob().commentBlock.data();
  return int32_t(printJob().commentBlock.size());
}

VF_HOSTFN(adpage, 1124)(int32_t docRef, int16_t page, uint8_t* label) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!label) return int32_t(paramErr);
  label[0] = 0;
  if (!l || page < 1 || size_t(page) > l->pages.size()) return int32_t(paramErr);
  const std::string& s = l->pages[size_t(page - 1)].label;
  label[0] = uint8_t(s.size() < 255 ? s.size() : 255);
  std::memcpy(label + 1, s.data(), label[0]);
  return 0;
}

VF_HOSTFN(adprint, 1452)(adprinterinforec* info) {
  if (!info) return int32_t(paramErr);
  *info = {};
  info->flags = printJob().printerFlags;
  info->host1[0] = printJob().printerSpace;
  info->value6 = printJob().printerValue6;
  info->value16 = printJob().printerValue16;
  info->first = NewHandleClear(8);
  info->second = NewHandleClear(8);
  return 0;
}

VF_HOSTFN(adprint, 3084)(const uint8_t* name) {
  if (!name) return int32_t(paramErr);
  printJob().chosenDescriptions.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
  return 0;
}

VF_HOSTFN(adprint, 4464)(const uint8_t* name) {
  if (!name) return int32_t(paramErr);
  printJob().selectedDescriptions.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
  return 0;
}

VF_HOSTFN(adsysdef, 3096)() { return printJob().markDistance; }

VF_HOSTFN(adprint, 4733)(uint8_t* postscript) {
  if (!postscript) return int32_t(paramErr);
  *postscript = printJob().postScriptPrinter;
  return 0;
}

void vfhost::SetBoxBlend(Box& box, uint32_t owner, int16_t id, const double start[4], const double end[4]) {
  box.blendOwner = owner;
  box.blendId = id;
  auto* slugs = model().slugs(box.slugs);
  if (!owner) {
    if (slugs) slugs->erase(0x4656424B);  // 'FVBK'
    return;
  }
  std::copy(start, start + 4, box.blendStart);
  std::copy(end, end + 4, box.blendEnd);
  std::string bytes(6, '\0');
  std::memcpy(bytes.data(), &owner, 4);
  std::memcpy(bytes.data() + 4, &id, 2);
  if (slugs) (*slugs)[0x4656424B] = bytes;
}
