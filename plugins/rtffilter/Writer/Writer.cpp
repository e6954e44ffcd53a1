// The RTF writer: the header and the font, colour, style-sheet and
// information groups at the start, paragraph and character formatting and
// the characters with their escapes per chunk, the closing brace at the end.
// Control words come from the keyword table the reader uses, named by record
// index. One export runs at a time; its state is module-level.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Font.h"
#include "rtffilter/Reader.h"
#include "rtffilter/Writer.h"
#include "glue/TextHelpers.h"

namespace {

// Record indexes of the control words written.
enum : int16_t {
  // A value is the place of a record in the keyword table, which SymC multiplies by the record
  // size. The numbers must therefore follow the list the table is generated from. The brace and
  // backslash entries are the escaped characters of text; braces that open and close groups are
  // written with SymChar.
  kLBrace = 1, kRBrace = 2, kHex = 4, kStar = 5, kOptHyphen = 6, kAuthor = 13, kB = 14, kBlue = 18,
  kBrdrb = 20, kBrdrdb = 22, kBrdrdot = 23, kBrdrhair = 24, kBrdrs = 27, kBrdrsh = 28, kBrdrt = 29,
  kBrdrth = 30, kBrsp = 31, kBullet = 32, kCaps = 35, kCf = 39, kChftn = 42, kChpgn = 45,
  kColortbl = 53, kColumn = 56, kComment = 57, kDn = 63, kDy = 66, kEmdash = 68, kEndash = 69,
  kExpnd = 73, kF = 74, kFi = 77, kFnil = 86, kFonttbl = 87, kFs = 96, kGreen = 107, kHr = 114,
  kI = 116, kInfo = 118, kKeep = 121, kKeepn = 122, kLdblquote = 125, kLi = 126, kLine = 127,
  kLquote = 136, kMacWord = 137, kMin = 145, kMo = 146, kOutl = 153, kPage = 154, kParW = 158,
  kPard = 159, kPlain = 188, kQc = 205, kQj = 206, kQl = 207, kQr = 208, kRdblquote = 209,
  kRed = 210, kRevtim = 215, kRi = 216, kRquote = 218, kRtf = 219, kS = 221, kSa = 222, kSb = 223,
  kSbasedon = 224, kScaps = 231, kShad = 234, kSl = 235, kSnext = 236, kStrike = 237,
  kStylesheet = 238, kTab = 240, kTitle = 246, kTldot = 248, kTlhyph = 249, kTlul = 251,
  kTqc = 252, kTqdec = 253, kTqr = 254, kTx = 262, kUl = 264, kUlw = 268, kUp = 269, kYr = 284,
  kBackslash = 285, kFormula = 288, kCs = 292, kKeycode = 294, kShift = 296, kCtrl = 297,
  kTleq = 300, kFcharset = 301, kSuper = 310, kSub = 311, kNoSuperSubW = 319, kU = 320,
};

// The character set (\fcharset) and the Windows code page of a font of a
// host script other than Roman: their bytes are written as \uN with a
// fallback in that code page. Roman text stays in the Mac bytes that the
// document (\mac) declares.
struct ScriptPage {
  int16_t script;
  int16_t charset;
  int16_t codepage;
};
constexpr ScriptPage kScriptPages[] = {{29, 238, 1250}, {7, 204, 1251}, {6, 161, 1253}, {5, 177, 1255},
                                       {1, 128, 932},   {25, 134, 936}, {2, 136, 950},  {3, 129, 949}};
// Answers null for Roman and for a script not in the list. Callers then write the bytes as Mac
// text and declare the font with the Mac character set.
const ScriptPage* PageOf(int16_t script) {
  for (const ScriptPage& p : kScriptPages)
    if (p.script == script) return &p;
  return nullptr;
}

// The record size dftbgen writes: 20 bytes of name and 2 bytes of number.
constexpr size_t kRecord = 22;
constexpr int16_t kNoColour = INT16_MIN;  // no colour has this number

adwriterec* gRec = nullptr;
int16_t rtffnum = 0;
// Chooses between the host's buffered write and FSWrite. Keep sets it afresh from the record at
// each entry point.
bool gUseIOBuffer = false;
// Result of the last write, shared by all routines here: they stop at the first nonzero value and
// return it up to the host.
int32_t fserr = 0;
// Non-null while an export is open; the write and end callbacks test it to see whether the start
// got as far as loading the table.
Handle gTable = nullptr;
// A host colour's place here is its RTF colour number, the one \cf takes. writecolordest fills it
// while it writes the colour table.
int16_t* colortable = nullptr;
int16_t numcolors = 0;
// The formatting last written to the file. Each chunk is compared with it, so words are written
// only on a change.
paraattrib oldpara{};
txtattrib oldtext{};
int16_t oldpstyleid = 1;
// Set when a chunk ends in a return. New paragraph formatting waits for the chunk after it,
// because the words apply to the whole paragraph they stand in.
bool lastblockwasparagraphend = false;
bool wroteinitialstyles = false;
// Not reset between exports, so the alert comes once for as long as the filter stays loaded.
bool gPictureAlertShown = false;
bool supersubopen = false;  // the last attributes written raise or lower
// The host's font numbers in the order of the font table: a font's RTF
// number is its place there, never negative (a font the host lacks has a
// negative number, which readers take for no font).
std::vector<int16_t> rtffonts;

int16_t RtfFontNumber(int16_t font) {
  auto at = std::find(rtffonts.begin(), rtffonts.end(), font);
  // A font missing from the table falls back to 0, its first entry. With the fonts 12, -3 and 7 in
  // the table, font 7 is number 2.
  return at == rtffonts.end() ? 0 : int16_t(at - rtffonts.begin());
}

// The script of a run's bytes: its own, else its font's.
int16_t RunScript(const txtattrib& t) { return t.script ? int16_t(t.script) : int16_t(FontToScript(t.font)); }

// The line buffer grows instead of overrunning.
std::vector<char> symstr;

void Keep(adwriterec* r) {
  gRec = r;
  gUseIOBuffer = (r->writeflags & 0x40000000) != 0;
}

// Fixed-point value times n, rounded to nearest with ties away from zero.
int32_t RoundTimes(Fixed v, int32_t n) {
  int64_t p = int64_t(v) * n;
  // A negative product is turned positive before the shift, since shifting a negative number
  // rounds down. -0.5 times 1 gives -1, as 0.5 gives 1.
  int64_t r = p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
  return int32_t(r);
}
// A point has 20 twips: 1.5 points is 0x18000, times 20 is 1966080, and that gives 30.
int32_t Twips(Fixed v) { return RoundTimes(v, 20); }

}  // namespace

// The count goes in as the bytes to write and is passed on by address, so callers hand over a
// local copy. With zero bytes no write call is made.
int32_t WriteData(int16_t ref, int32_t* count, const void* bytes) {
  if (*count == 0) return 0;
  if (gUseIOBuffer) return ad::adfilter_745(ref, bytes, count);
  return FSWrite(ref, count, bytes);
}

void SymReset() { symstr.clear(); }
void SymChar(char c) { symstr.push_back(c); }
void SymC(int16_t code) {
  // A code outside the table, or a missing table, adds nothing. Code 14 starts at byte 308 and
  // needs a table of at least 15 records.
  if (!gTable || code <= 0 || size_t(code) >= size_t(GetHandleSize(gTable)) / kRecord) return;
  const char* rec = *gTable + size_t(code) * kRecord;
  int16_t len = int16_t(uint16_t(uint8_t(rec[20])) << 8 | uint8_t(rec[21]));
  symstr.insert(symstr.end(), rec, rec + len);
}
void SymArg(int32_t n) {
  // The longest number, -2147483648, takes 11 characters and the closing zero.
  char b[16];
  int k = std::snprintf(b, sizeof b, "%d", int(n));
  symstr.insert(symstr.end(), b, b + k);
}
// Takes a Pascal string: byte 0 is the length and the text follows it. Nothing is escaped; SymName
// is the routine for text that needs it.
void SymCat(const unsigned char* s) { symstr.insert(symstr.end(), s + 1, s + 1 + s[0]); }
// Writes the buffer but leaves its contents, so a caller that goes on must empty it, as Flush
// does.
int32_t SymOut() {
  int32_t n = int32_t(symstr.size());
  fserr = WriteData(rtffnum, &n, symstr.data());
  return fserr;
}
std::string SymText() { return std::string(symstr.begin(), symstr.end()); }

namespace {

// Ends a routine's line: flushes, and empties the buffer when that worked.
int32_t Flush() {
  if (SymOut()) return fserr;
  SymReset();
  return 0;
}

// A control word with its delimiting space.
void SymWord(int16_t code) {
  // The space ends the word and is not part of the text. Words with a number use SymC, SymArg and
  // then a space instead.
  SymC(code);
  SymChar(' ');
}

// Name text inside a group: the three RTF specials are escaped so that a
// brace in a name cannot end the group early.
void SymName(const unsigned char* s, size_t from = 0) {
  for (size_t i = from; i < s[0]; ++i) {
    unsigned char c = s[1 + i];
    if (c == '\\') SymC(kBackslash);
    else if (c == '{') SymC(kLBrace);
    else if (c == '}') SymC(kRBrace);
    else SymChar(char(c));
  }
}

// Two indexes count as equal when their tab lists have the same content. If the lists cannot be
// read the answer is false, which costs no more than writing the formatting again.
bool SameTabs(int16_t a, int16_t b) {
  if (a == b) return true;
  if (a < 0 || b < 0) return false;
  Handle specs = nullptr;
  if (adget_tabspechndl(&specs) || !specs) return false;
  size_t n = size_t(GetHandleSize(specs)) / sizeof(tabspec);
  if (size_t(a) >= n || size_t(b) >= n) return false;
  const tabspec& x = reinterpret_cast<tabspec*>(*specs)[a];
  const tabspec& y = reinterpret_cast<tabspec*>(*specs)[b];
  if (x.count != y.count) return false;
  // Tested before the handles, since a list without tabs may have none.
  if (x.count == 0) return true;
  if (!x.tabs || !y.tabs) return false;
  return std::memcmp(*x.tabs, *y.tabs, x.count * sizeof(tabentry)) == 0;
}

bool SameRule(const pararule& a, const pararule& b) {
  return a.width == b.width && a.style == b.style && a.color == b.color && a.shade == b.shade &&
         a.left == b.left && a.right == b.right && a.offset == b.offset;
}

}  // namespace

// Decides whether the character attributes are written again. It also compares fields that
// inittextattrib does not write, such as scale, so a change in one of those repeats the same
// words.
bool txtdiff(const txtattrib* a, const txtattrib* b) {
  return a->font != b->font || a->region != b->region || a->face != b->face || a->size != b->size ||
         a->scale != b->scale || a->color != b->color || a->scalevertical() != b->scalevertical() ||
         a->flag6() != b->flag6() || a->code3() != b->code3() || a->shade != b->shade || a->kern != b->kern ||
         a->track != b->track || a->baseline != b->baseline;
}

bool pardiff(const paraattrib* a, const paraattrib* b) {
  if (a->align != b->align || a->dropcaplines != b->dropcaplines || a->dropcapchars != b->dropcapchars ||
      a->keepstart != b->keepstart || a->keepend != b->keepend || a->hjindex != b->hjindex ||
      a->hyphlanguage != b->hyphlanguage || a->leftindent != b->leftindent || a->firstindent != b->firstindent ||
      a->rightindent != b->rightindent || a->leading != b->leading || a->spacebefore != b->spacebefore ||
      a->spaceafter != b->spaceafter)
    return true;
  // What RTF readers keep from one paragraph to the next without a \pard:
  // keeps, incremental leading, rules and tabs.
  constexpr uint8_t kWritten = 0x10 | 0x08 | 0x80 | 0x20 | 0x04 | 0x02;
  // The flags must match before the rules are compared: below, testing the bit in one paragraph is
  // enough because both are known to have it.
  if ((a->paraflags & kWritten) != (b->paraflags & kWritten)) return true;
  if ((a->paraflags2 & 0x60) != (b->paraflags2 & 0x60)) return true;
  if ((a->paraflags & 0x04) && !SameRule(a->ruleabove, b->ruleabove)) return true;
  if ((a->paraflags & 0x02) && !SameRule(a->rulebelow, b->rulebelow)) return true;
  return !SameTabs(a->tabindex, b->tabindex);
}

namespace {

// The style number alone does not decide the border word. The host must also find the style, and
// its definition must have zero in byte 171.
bool LineStyleSays(int16_t style) {
  uint8_t def[512] = {};
  return ad::adlandf_448(style, def, 0) != 0 && def[171] == 0;
}

}  // namespace

// Writes one line: keeps, leading, borders, alignment, indents and spacing, then tabs. Values that
// are zero or off are left out, so it relies on a \pard, or a new style group, having reset the
// old ones.
int32_t initparaattrib(const paraattrib* p) {
  uint8_t f = p->paraflags;
  // The two keep flags count only while bit 0x10 is set.
  if (f & 0x10) {
    if (f & 0x08) SymWord(kKeep);
    if (f & 0x80) SymWord(kKeepn);
  }
  if (p->leading != 0 && !(f & 0x20)) {
    Fixed l = p->leading < 0 ? 0 : p->leading;
    SymC(kSl);
    // A negative \sl means exactly this line height rather than a minimum: 14 points become -280.
    // Incremental leading, flag 0x20, is left out.
    SymArg(-Twips(l));
    SymChar(' ');
  }
  bool above = f & 0x04, below = f & 0x02;
  if (above || below) {
    if (above) SymWord(kBrdrt);
    if (below) SymWord(kBrdrb);
    // One border word serves both rules, so their widths are added and rounded to points: below 2
    // is a hairline, 2 to 4 a single line, 5 and more a thick one. Two rules of 1 point thus give
    // a single line.
    int64_t widths = int64_t(p->ruleabove.width) + p->rulebelow.width;
    int32_t w = RoundTimes(Fixed(std::clamp<int64_t>(widths, INT32_MIN, INT32_MAX)), 1);
    SymWord(w < 2 ? kBrdrhair : w < 5 ? kBrdrs : kBrdrth);
    int64_t shades = int64_t(p->ruleabove.shade) + p->rulebelow.shade;
    int32_t s = RoundTimes(Fixed(std::clamp<int64_t>(shades, INT32_MIN, INT32_MAX)), 1);
    if (s < 1) SymWord(kBrdrsh);
    else if ((p->ruleabove.style == 5 || p->rulebelow.style == 5) && LineStyleSays(5)) SymWord(kBrdrdb);
    else if ((p->ruleabove.style == 1 || p->rulebelow.style == 1) && LineStyleSays(1)) SymWord(kBrdrdot);
    // The offset bits are 0x40 for the rule above and 0x20 for the one below. Spacing is written
    // for a rule whose bit is clear.
    bool absAbove = above && !(p->paraflags2 & 0x40), absBelow = below && !(p->paraflags2 & 0x20);
    if (absAbove || absBelow) {
      FontInfo fi{};
      GetFontInfo(&fi);
      Fixed scale = fixed1;
      // A scale that is missing, zero or negative becomes 1, since the font measures are divided
      // by it.
      if (adget_docscale(&scale) || scale <= 0) scale = fixed1;
      Fixed a = FixDiv(Long2Fix(fi.ascent), scale), d = FixDiv(Long2Fix(fi.descent), scale);
      int64_t sum = 0;
      int32_t n = 0;
      if (absBelow) sum += int64_t(p->rulebelow.offset) - d, ++n;
      if (absAbove) sum += int64_t(p->ruleabove.offset) - a, ++n;
      // n is 1 or 2 here, as at least one rule was counted. The average distance from the text
      // times 20 is twips, still in fixed point: an offset of 12 with an ascent of 9 leaves 3
      // points, or 60.
      int64_t t = sum * 20 / n;
      SymC(kBrsp);
      SymArg(RoundTimes(Fixed(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)), 1));
      SymChar(' ');
    }
  }
  static const int16_t kAlign[] = {kQl, kQc, kQr, kQj};
  // An alignment beyond the four known values is written as no word, which leaves the reader's
  // default.
  if (p->align < 4) SymWord(kAlign[p->align]);
  const std::pair<Fixed, int16_t> lengths[] = {{p->leftindent, kLi},
                                               {p->firstindent, kFi},
                                               {p->rightindent, kRi},
                                               {p->spacebefore, kSb},
                                               {p->spaceafter, kSa}};
  for (auto& [v, code] : lengths)
    if (v != 0) {
      SymC(code);
      SymArg(Twips(v));
      SymChar(' ');
    }
  if (p->tabindex >= 0) {
    Handle specs = nullptr;
    if (adget_tabspechndl(&specs) == 0 && specs &&
        size_t(p->tabindex) < size_t(GetHandleSize(specs)) / sizeof(tabspec)) {
      const tabspec& spec = reinterpret_cast<tabspec*>(*specs)[p->tabindex];
      // The loop stops at the tabs the handle really holds, even if the count in the record is
      // higher.
      size_t have = spec.tabs ? size_t(GetHandleSize(spec.tabs)) / sizeof(tabentry) : 0;
      for (size_t i = 0; i < spec.count && i < have; ++i) {
        const tabentry& t = reinterpret_cast<tabentry*>(*spec.tabs)[i];
        // The kind and the leader must come before \tx, which completes the tab with its position.
        // Any other kind gives a plain left tab.
        if (t.kind == 1) SymWord(kTqc);
        else if (t.kind == 2) SymWord(kTqr);
        else if (t.kind == 3) SymWord(kTqdec);
        // The host keeps two fill characters; the leader is the second.
        switch (t.fill & 0xFF) {
          // The codes are the characters . - _ and =. Another fill character gives a tab without a
          // leader.
          case 46: SymWord(kTldot); break;
          case 45: SymWord(kTlhyph); break;
          case 95: SymWord(kTlul); break;
          case 61: SymC(kStar); SymWord(kTleq); break;
          default: break;
        }
        SymC(kTx);
        SymArg(Twips(t.position));
        SymChar(' ');
      }
    }
  }
  SymChar('\r');
  return Flush();
}

// Starts from \plain, which resets the character formatting, so every attribute that is on has to
// be written again after it.
int32_t inittextattrib(const txtattrib* t) {
  // Ended explicitly, or readers (LibreOffice) take \plain for a break.
  if (supersubopen) SymWord(kNoSuperSubW);
  supersubopen = (t->face & 0x0060) != 0;
  SymWord(kPlain);
  SymC(kF);
  SymArg(RtfFontNumber(t->font));
  SymChar(' ');
  int32_t p = -RoundTimes(FixMul(t->baseline, t->size), 2);
  SymC(p < 0 ? kDn : kUp);
  SymArg(p < 0 ? -p : p);
  SymChar(' ');
  if (t->face) {
    static const std::pair<uint16_t, int16_t> kFaces[] = {{0x0400, kCaps}, {0x0800, kScaps}, {0x1000, kUlw},
                                                          {0x0200, kStrike}, {0x0001, kB}, {0x0002, kI},
                                                          {0x0004, kUl}, {0x0008, kOutl}, {0x0010, kShad},
                                                          {0x0020, kSuper}, {0x0040, kSub}};
    for (auto& [bit, code] : kFaces)
      if (t->face & bit) SymWord(code);
  }
  SymC(kFs);
  // Shifting by 15 instead of 16 turns the fixed-point size into half points: 12.5 points give 25.
  SymArg(t->size >> 15);
  SymChar(' ');
  // A colour that is not found keeps this number, one past the last entry of the table.
  int16_t index = numcolors;
  for (int16_t i = 0; i < numcolors; ++i)
    if (colortable[i] == t->color) {
      index = i;
      break;
    }
  SymC(kCf);
  SymArg(index);
  SymChar(' ');
  // Tracking that rounds to zero writes no word.
  if (int32_t tr = RoundTimes(t->track, 1)) {
    SymC(kExpnd);
    SymArg(tr);
    SymChar(' ');
  }
  SymChar('\r');
  return Flush();
}

namespace {
// One character of a non-Roman script at bytes[i]: \uN and its fallback
// byte in the script's Windows code page ("?" where the code page needs two
// bytes or has none); answers the bytes it took.
int32_t UnicodeChar(const ScriptPage& page, const uint8_t* bytes, int32_t length, int32_t i) {
  int32_t used = 1;
  uint16_t unit = '?';
  if (!scriptunits(page.script, bytes + i, length - i, &used, &unit)) unit = '?';
  uint8_t fb[2] = {'?', 0};
  int32_t n = 1;
  if (!unitbytes(page.codepage, unit, fb, &n) || n != 1) fb[0] = '?';
  if (unit == '?') {
    SymChar('?');
    return used;
  }
  SymC(kU);
  SymArg(unit > 32767 ? int32_t(unit) - 65536 : int32_t(unit));
  // The fallback always as a hex escape: unrtf takes a plain fallback
  // character and the character after it for the fallback.
  static const char kHexDigits[] = "0123456789ABCDEF";
  SymC(kHex);
  SymChar(kHexDigits[fb[0] >> 4]);
  SymChar(kHexDigits[fb[0] & 15]);
  return used;
}
}  // namespace

// Plain text goes straight from the host's bytes to the file in runs, while special characters go
// through the line buffer. The buffer must be empty on entry, and each run is written before the
// special character after it, or the order would break.
int32_t dochars(const uint8_t* bytes, int32_t length, int16_t script) {
  const ScriptPage* page = PageOf(script);
  int32_t start = 0;
  auto flushRun = [&](int32_t end) -> int32_t {
    int32_t n = end - start;
    if (n > 0) fserr = WriteData(rtffnum, &n, bytes + start);
    return fserr;
  };
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = bytes[i];
    // Tested before the switch, because the cases above 127 are Mac Roman characters and the same
    // bytes mean something else in these scripts.
    if (page && c >= 0x80) {
      if (flushRun(i)) return fserr;
      // The loop adds one more itself. A two-byte character at 10 moves i to 11, so the next run
      // starts at 12.
      i += UnicodeChar(*page, bytes, length, i) - 1;
      start = i + 1;
      if (Flush()) return fserr;
      continue;
    }
    int16_t word = 0, symbol = 0;
    switch (c) {
      // The cases up to 31 are control codes within the host's text; 165 and 208 to 213 are the
      // Mac Roman bullet, dashes and quotes.
      case 2: word = kChpgn; break;
      case 5: word = kChftn; break;
      case 6: word = kFormula; break;
      case 7: word = kLine; break;
      case 9: word = kTab; break;
      case 11: word = kColumn; break;
      case 12: word = kPage; break;
      case 13: word = kParW; break;
      case 31: symbol = kOptHyphen; break;
      case 92: symbol = kBackslash; break;
      case 123: symbol = kLBrace; break;
      case 125: symbol = kRBrace; break;
      case 165: word = kBullet; break;
      case 208: word = kEndash; break;
      case 209: word = kEmdash; break;
      case 210: word = kLdblquote; break;
      case 211: word = kRdblquote; break;
      case 212: word = kLquote; break;
      case 213: word = kRquote; break;
      default:
        // Printable ASCII stays in the current run. Byte 127 falls through and is written as a hex
        // escape.
        if (c >= 32 && c < 127) continue;
        break;
    }
    if (flushRun(i)) return fserr;
    // The run restarts after the special byte, which is also how a dropped control byte is left
    // out.
    start = i + 1;
    if (word) {
      SymWord(word);
    } else if (symbol) {
      SymC(symbol);
    } else if (c >= 127) {
      static const char kHexDigits[] = "0123456789ABCDEF";
      SymC(kHex);
      SymChar(kHexDigits[c >> 4]);
      SymChar(kHexDigits[c & 15]);
    } else {
      continue;  // other control bytes are dropped
    }
    if (Flush()) return fserr;
  }
  return flushRun(length);
}

namespace {

int32_t WriteFontDest() {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  ad::adfont_4721(doc);
  Handle list = nullptr;
  ad::adfont_771(&list);
  SymChar('{');
  SymC(kFonttbl);
  // The order of this list defines the numbers written from here on, so it is emptied before the
  // export's first font.
  rtffonts.clear();
  if (list && GetHandleSize(list) >= 2) {
    int16_t n = 0;
    // The list starts with a 16-bit count and its entries begin at byte 2. The cursor is passed by
    // address and carried from one entry to the next.
    std::memcpy(&n, *list, 2);
    int32_t cursor = 2;
    for (int16_t i = 0; i < n; ++i) {
      fontlistentry e{};
      if (ad::adfont_767(list, &e, &cursor, 1)) break;
      // A font listed twice keeps its first place, so that RtfFontNumber finds the number written
      // here.
      if (std::find(rtffonts.begin(), rtffonts.end(), e.number) != rtffonts.end()) continue;
      rtffonts.push_back(e.number);
      SymC(kF);
      SymArg(int32_t(rtffonts.size()) - 1);
      SymC(kFnil);
      SymC(kFcharset);
      const ScriptPage* page = PageOf(FontToScript(e.number));
      // 77 is the Macintosh character set.
      SymArg(page ? page->charset : 77);
      SymChar(' ');
      SymName(e.name);
      SymChar(';');
      if (Flush()) return fserr;
    }
  }
  SymChar('}');
  SymChar('\r');
  return Flush();
}

int32_t writecolordest() {
  SymChar('{');
  SymC(kColortbl);
  if (Handle list = ad::adcolor_343()) {
    int32_t i = 0;
    // The walk ends at -4. i counts the entries written and so is the RTF number of the colour.
    for (int16_t c = ad::adcolor_358(list, 0); c != -4; c = ad::adcolor_361(list, 0, c), ++i) {
      if (i % 8 == 0) SymChar('\r');
      rgbrec rgb{};
      if (ad::adcolor_378(list, c, fixed1, &rgb)) {
        SymC(kRed);
        // The host's components have 16 bits and RTF takes 0 to 255, so the high byte is written.
        SymArg(rgb.red >> 8);
        SymC(kGreen);
        SymArg(rgb.green >> 8);
        SymC(kBlue);
        SymArg(rgb.blue >> 8);
        if (i < numcolors) colortable[i] = c;
      }
      // Written even for a colour without RGB values: the empty entry keeps the numbers of the
      // following colours in step with colortable.
      SymChar(';');
      if (Flush()) return fserr;
    }
  }
  SymChar('}');
  SymChar('\r');
  return Flush();
}

// Writes the end of a style group, including the closing brace for the one the caller opened.
void StyleTail(const stylehead& h) {
  if (h.basedon) {
    SymC(kSbasedon);
    SymArg(h.basedon);
    SymChar(' ');
  }
  if (h.nextstyle) {
    SymC(kSnext);
    SymArg(h.nextstyle);
    SymChar(' ');
  }
  if (h.keycode) {
    SymChar('{');
    SymC(kStar);
    SymC(kKeycode);
    SymArg(h.keycode);
    SymChar(' ');
    if (h.keymods & 0x0200) SymWord(kShift);
    if (h.keymods & 0x1000) SymWord(kCtrl);
    SymChar('}');
  }
  // The style group keeps the name zero-terminated.
  unsigned char name[64];
  // At most 63 bytes, which with the length byte fill the buffer exactly.
  size_t n = strnlen(reinterpret_cast<const char*>(h.name), 63);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, h.name, n);
  if (n && ad::adtext_1989(name[1], 2)) SymChar(' ');
  SymName(name);
  SymChar(';');
  SymChar('}');
  SymChar('\r');
}

int32_t writestyledest() {
  SymChar('{');
  SymC(kStylesheet);
  // RTF numbers styles from 1 and the host from 0, so style n is read at n - 1. The walk runs from
  // the highest number down.
  for (int16_t n = int16_t(ad::adstyle_1850()); n >= 1; --n) {
    parastylerec ps{};
    bool got = ad::adstyle_1846(int16_t(n - 1), &ps) != 0;
    // Released before the result is looked at, so a failed lookup does not keep it either. The
    // tabs written come from the paragraph's tab index, not from this handle.
    if (ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
    if (!got) continue;
    SymChar('{');
    // Style 1 is the default and goes without a number, as in StyleWord.
    if (n != 1) {
      SymC(kS);
      SymArg(n);
      SymChar(' ');
    }
    if (initparaattrib(&ps.paragraph)) return fserr;
    txtstylerec cs{};
    // The character style is numbered from 1; with 0 the paragraph style has no character
    // attributes.
    if (ps.charstyle > 0 && ad::adstyle_1854(int16_t(ps.charstyle - 1), &cs))
      if (inittextattrib(&cs.attributes)) return fserr;
    StyleTail(ps.head);
    if (Flush()) return fserr;
  }
  for (int16_t m = int16_t(ad::adstyle_1858()); m >= 1; --m) {
    txtstylerec cs{};
    if (!ad::adstyle_1854(int16_t(m - 1), &cs)) continue;
    SymChar('{');
    // The \* lets a reader that does not know character styles skip the group.
    SymC(kStar);
    SymC(kCs);
    SymArg(m);
    SymChar(' ');
    if (inittextattrib(&cs.attributes)) return fserr;
    StyleTail(cs.head);
    if (Flush()) return fserr;
  }
  SymChar('}');
  SymChar('\r');
  return Flush();
}

int32_t writeinfodest() {
  // The first byte is the length that SymCat goes by, here 22 and 30, so a change of text needs a
  // new length.
  static const unsigned char kCreator[] = "\x16rtffilter, version 2.0";
  static const unsigned char kRevision[] = "\x1ERTF ver. $Revision: 1.3.10.5 $";
  SymChar('{');
  SymC(kInfo);
  SymChar('{');
  SymC(kComment);
  SymChar(' ');
  SymCat(kCreator);
  SymChar(' ');
  SymChar('(');
  SymCat(kRevision);
  SymChar(')');
  SymChar('}');
  SymChar('{');
  SymC(kTitle);
  SymChar(' ');
  // The opening is written before the title, so a failed write is noticed before the name is
  // added.
  if (Flush()) return fserr;
  SymName(curdocname());
  SymChar('}');
  if (Flush()) return fserr;
  Handle cust = GetResource(FourCC("CUST"), 0);
  if (cust && ResError() == noErr) {
    SymChar('{');
    SymC(kAuthor);
    SymChar(' ');
    // The text from byte 4, ended at its zero byte or the resource's end.
    Size size = GetHandleSize(cust);
    std::vector<char> text;
    if (size > 4) text.assign(*cust + 4, *cust + size);
    text.push_back(0);
    unsigned char author[256] = {};
    ad::adnumstr_1099(author, text.data());
    SymName(author);
    ReleaseResource(cust);
    if (Flush()) return fserr;
    SymChar('}');
  }
  uint32_t now = 0;
  GetDateTime(&now);
  DateTimeRec d{};
  SecondsToDate(now, &d);
  SymChar('{');
  SymC(kRevtim);
  const std::pair<int16_t, int16_t> parts[] = {{kYr, d.year}, {kMo, d.month}, {kDy, d.day}, {kHr, d.hour},
                                               {kMin, d.minute}};
  for (auto& [code, v] : parts) {
    // No spaces are needed between these words, since the next backslash ends the number.
    SymC(code);
    SymArg(v);
  }
  SymChar('}');
  SymChar('}');
  SymChar('\r');
  return Flush();
}

// Can be called repeatedly, as every pointer is cleared once released. numcolors goes back to 0
// together with the array, so no loop runs over a freed one.
void ReleaseTable() {
  if (gTable) {
    HUnlock(gTable);
    ReleaseResource(gTable);
    gTable = nullptr;
  }
  if (colortable) {
    DisposePtr(reinterpret_cast<Ptr>(colortable));
    colortable = nullptr;
  }
  numcolors = 0;
}

void StyleWord(int16_t id) {
  if (id == 1) return;
  SymC(kS);
  // Style 0 is written as 222. Other numbers are those of the style sheet.
  SymArg(id == 0 ? 222 : id);
  SymChar(' ');
}

}  // namespace

int32_t RTFInitTextWrite(adwriterec* r) {
  Keep(r);
  fserr = 0;
  lastblockwasparagraphend = false;
  oldpstyleid = 1;
  // Frees what an export that was not ended may have left, before new state is built.
  ReleaseTable();
  SymReset();
  Handle table = GetResource(FourCC("DFTB"), 1);
  OSErr e = ResError();
  if (!table || GetHandleSize(table) == 0 || e) {
    // A missing or empty resource may come without an error code, and the host must still get a
    // failure.
    fserr = e ? e : int32_t(resNotFound);
    if (table) ReleaseResource(table);
    return fserr;
  }
  gTable = table;
  // SymC reads the last two bytes of a record as the length of its word, where dftbgen puts a
  // code, so the table goes through prepsymtab before the first word is written.
  prepsymtab(gTable);
  HLock(gTable);
  rtffnum = r->fileref;
  int32_t count = ad::adcolor_322();
  numcolors = int16_t(std::clamp<int32_t>(count, 0, INT16_MAX));
  // At least one slot is requested, even for a document without colours.
  colortable = reinterpret_cast<int16_t*>(NewPtr(Size(std::max<int16_t>(numcolors, 1)) * 2));
  if (!colortable) {
    // Without the array the export goes on: the loops over it do not run and all text gets colour
    // 0.
    numcolors = 0;
  } else {
    for (int16_t i = 0; i < numcolors; ++i) colortable[i] = kNoColour;
  }
  SymChar('{');
  SymC(kRtf);
  SymChar('1');
  SymC(kMacWord);
  // Set before the style sheet, whose attributes already go through inittextattrib.
  supersubopen = false;
  if (Flush()) return fserr;
  // The style sheet needs the font and colour numbers, so those tables come first. The first
  // failure stops the chain. The outer brace stays open until RTFDeInitTextWrite.
  if (WriteFontDest() || writecolordest() || writestyledest() || writeinfodest()) return fserr;
  wroteinitialstyles = false;
  return fserr;
}

int32_t RTFWriteStuff(adwriterec* r) {
  Keep(r);
  // The start failed or was not run, so the last error is returned again and nothing is written.
  if (!gTable) return fserr;
  const paraattrib* para = r->chunkpara;
  const txtattrib* text = r->chunkattr;
  // The first chunk has nothing to be compared with, so its paragraph and character formatting is
  // written in full.
  if (!wroteinitialstyles) {
    SymWord(kPard);
    StyleWord(r->parastyleid);
    if (initparaattrib(para)) return fserr;
    oldpara = *para;
    if (inittextattrib(text)) return fserr;
    oldtext = *text;
    oldpstyleid = r->parastyleid;
    wroteinitialstyles = true;
  }
  if (lastblockwasparagraphend) {
    // \pard clears the old paragraph formatting, so the style number and all values follow it. An
    // unchanged paragraph needs none of this, as readers carry the formatting over.
    if (r->parastyleid != oldpstyleid || pardiff(para, &oldpara)) {
      SymWord(kPard);
      StyleWord(r->parastyleid);
      if (initparaattrib(para)) return fserr;
      if (inittextattrib(text)) return fserr;
      // Remembered here so that the comparison below does not write the same attributes twice.
      oldtext = *text;
    }
    oldpstyleid = r->parastyleid;
    oldpara = *para;
    SymChar('\r');
    if (Flush()) return fserr;
    lastblockwasparagraphend = false;
  }
  if (txtdiff(text, &oldtext)) {
    if (inittextattrib(text)) return fserr;
    oldtext = *text;
  }
  if (text->runkind == 0) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(r->chunk);
    if (r->chunklen > 0 && bytes) {
      if (dochars(bytes, r->chunklen, RunScript(*text))) return fserr;
      // Judged by the last byte of the chunk: with a return there, the next chunk begins a new
      // paragraph.
      if (bytes[r->chunklen - 1] == 13) lastblockwasparagraphend = true;
    }
  } else if (text->runkind == 1) {
    if (!gPictureAlertShown) {
      gPictureAlertShown = true;
      ad::aderror_637(errPicturesNotSupported);
    }
  }
  return fserr;
}

int32_t RTFDeInitTextWrite(adwriterec* r) {
  Keep(r);
  if (gTable) {
    // A failed write may have left words in the buffer; they are dropped so that the closing brace
    // stands alone.
    SymReset();
    SymChar('}');
    Flush();
  }
  // Runs whether or not the brace could be written, so the table and the colours are freed after a
  // failed export too.
  ReleaseTable();
  SymReset();
  return fserr;
}
