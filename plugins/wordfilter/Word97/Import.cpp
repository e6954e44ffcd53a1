// The import steps: the text of a Word 97-2000 document handed to the host
// one piece at a time, cut at every run, piece and break boundary, with the
// notes, field results, table marks and scripts turned into host text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/ImportAllowance.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Import.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word97.h"

// Feeds a document's text to the host through three callbacks: inittextread_callback opens the
// file and builds the run maps and styles, readstuff_callback returns one piece per call, and
// deinittextread_callback releases everything. Each read goes through getrun, which intersects the
// current character run, paragraph run and piece, reads those bytes, applies the styles and
// filters control codes. The cursors declared here carry the position from call to call and must
// move together. fserr is sticky: once set, later reads return no text. Text of mixed scripts is
// parked in fieldbufhndl8 and drained over the following calls before getrun runs again.
int32_t runcounter = 0, runposition = 0;
// currentpcdrunpos is a byte offset into the piece while textlen counts characters, so ten
// characters of 16-bit text move the first by 20 and the second by 10.
int32_t currentpcdrun = 0, currentpcdrunpos = 0;
int32_t currentparagraphrun = 0;
int32_t textlen = 0;
Boolean footenoteflag = 0;
Boolean hasreturn = 0;
int32_t specialcharpos = -1;
uint8_t remaintext[kTextBufferBytes];
int32_t remainbytes = 0;
Boolean nonbreaking = 0;
Handle savedtabs = nullptr;
// Field state outlives a call because a field may begin in one piece and end in another. fieldflag
// is set while a field's code is being skipped, and nested counts the fields opened inside that
// code.
int16_t fieldflag = 0, nested = 0;
Boolean otherfield8 = 0;
// Each record holds start and end offsets into fieldbufhndl8. fieldstatorder8 is the next one to
// deliver, and otherfield8 stays set while the batch is in use.
std::vector<scriptrun8> fieldstathndl8;
std::vector<uint8_t> fieldbufhndl8;
size_t fieldstatorder8 = 0;
uint8_t dropcapchars = 0, dropcaplines = 0;
// Index of the paragraph run that takes over the drop cap's counts, or -1 for none.
int32_t dropcappararun = -1;

namespace {

constexpr int16_t kTypeStrings = 20000;
// Upper bound in bytes of one read and of one delivery into textbuf.
constexpr int32_t kPieceBytes = 256;
constexpr uint8_t kPageBreak = 12, kColumnBreak = 14;

// Word's reference marks of notes as the reader counts them.
bool gCellMark = false;
// The text handed to the host, against what the file holds.
ImportAllowance gAllowance;

const Pcdruns* Pieces() { return pcdrunmap ? reinterpret_cast<const Pcdruns*>(*pcdrunmap) : nullptr; }
const Runs* CharRuns() { return characterrunmap ? reinterpret_cast<const Runs*>(*characterrunmap) : nullptr; }
const Runs* ParaRuns() { return paragraphrunmap ? reinterpret_cast<const Runs*>(*paragraphrunmap) : nullptr; }

// Length of all stories in characters, the unit of textlen, which getrun compares with it to find
// the end.
int32_t TotalText() { return size[2] + size[8] + size[15] + size[12]; }

// Walks a property list that starts with a 2-byte length not counting itself, hence the end at n +
// 2. The first match decides, and it counts only when its first operand byte is present and not
// zero.
bool HasSprm(const Ptr grpprl, uint16_t want) {
  if (!grpprl) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(grpprl);
  int32_t n = p[0] | p[1] << 8;
  for (int32_t at = 2; at + 2 <= n + 2;) {
    uint16_t s = uint16_t(p[at] | p[at + 1] << 8);
    if (s == want) return at + 2 < n + 2 && p[at + 2] != 0;
    int32_t len;
    // The top three bits of the code give the operand size, needed to step over properties that
    // are not wanted. 0x2416 >> 13 is 1, so one operand byte follows and the next code lies 3
    // bytes on.
    switch (s >> 13) {
      case 0:
      case 1: len = 1; break;
      case 2:
      case 4:
      case 5: len = 2; break;
      case 3: len = 4; break;
      case 7: len = 3; break;
      default:
        if (at + 2 >= n + 2) return false;
        len = (s == 0xD608 || s == 0xD606) ? 2 + (p[at + 2] | (at + 3 < n + 2 ? p[at + 3] << 8 : 0)) : 1 + p[at + 2];
        break;
    }
    at += 2 + len;
  }
  return false;
}

// Returns a new handle that the caller owns: empty when the style has no tabs, null only when it
// cannot be allocated. The copy is held to the smaller of the stated count and the real size of
// the source.
Handle CopyTabs(const tabspec& t) {
  Handle h = NewHandle(0);
  if (!h) return nullptr;
  if (t.tabs && t.count) {
    Size n = std::min<Size>(Size(t.count) * Size(sizeof(tabentry)), GetHandleSize(t.tabs));
    SetHandleSize(h, n);
    if (!MemError()) std::memcpy(*h, *t.tabs, size_t(n));
  }
  return h;
}

void HandTabs(adreadrec* r, Handle tabs) {
  // The host never frees the list; the one handed last goes when the next one comes.
  if (savedtabs && savedtabs != tabs) DisposeHandle(savedtabs);
  savedtabs = tabs;
  r->tabs = tabs;
}

// The style part of a piece: the paragraph style of its paragraph run and
// the character attributes it gives.
void ApplyParagraphStyle(adreadrec* r, const Runs& para) {
  parastylerec ps{};
  // Answers 0 and 11 both mean found; 11 marks a host record, whose tab list must be disposed
  // here. Without a style manager the 3 sends the code to Word's default attributes.
  int32_t e = SM_funchndl ? SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(para.istd, &ps, true) : 3;
  bool found = e == 0 || e == 11;
  if (!found) {
    ps = parastylerec{};
    worddefaultparainfo(&ps.paragraph);
    worddefaulttextinfo(&ps.attributes, true);
    ps.charstyle = -2;
  }
  HandTabs(r, CopyTabs(ps.tabs));
  // A host record's tab list is the caller's; the manager's stays its own.
  if (e == 11 && ps.tabs.tabs) DisposeHandle(ps.tabs.tabs);
  r->charstyleid = -2;
  // A linked character style replaces the text attributes as a whole; -2 and other values below 1
  // mean there is none.
  if (ps.charstyle > 0 && SM_funchndl) {
    txtstylerec cs{};
    int32_t ce = SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(ps.charstyle, &cs, false);
    if (ce == 0 || ce == 11) ps.attributes = cs.attributes;
  }
  int16_t number = 1;
  if (SM_funchndl) SM_slot<SM_MapStyle_fn>(SM_MapStyle)(para.istd, 0, &number, true);
  r->parastyleid = number;
  *r->textattr = ps.attributes;
  *r->paraattr = ps.paragraph;
  r->textattr->runkind = 0;
}

// Where the raw text must be cut: before a page or column break or a
// non-breaking space, or after one that comes first; 0 keeps it whole.
// `column` tells that a column break was cut off the text it began (it is
// delivered as 11, while one read alone becomes 12).
int32_t BreakCut(const uint8_t* raw, int32_t bytes, bool wide, bool* nbsp, bool* column) {
  *nbsp = *column = false;
  int32_t n = wide ? bytes / 2 : bytes;
  auto at = [&](int32_t k) -> uint16_t { return wide ? uint16_t(raw[2 * k] | raw[2 * k + 1] << 8) : raw[k]; };
  // A lone break passes uncut, and filterstring then sees n == 1 and turns 14 into 12. Only a lone
  // non-breaking space has to be reported.
  if (n <= 1) {
    if (n == 1 && docinfo.codes == 0 && at(0) == 0xA0) *nbsp = true;
    return 0;
  }
  bool endsreturn = at(n - 1) == 13;
  for (int32_t k = 0; k < n; ++k) {
    uint16_t c = at(k);
    bool brk = c == kPageBreak || c == kColumnBreak;
    bool space = c == 0xA0 && docinfo.codes == 0;
    if (!brk && !space) continue;
    if (c == kPageBreak && endsreturn && k == n - 1) continue;
    if (k == 0) {
      *nbsp = space;
      *column = c == kColumnBreak;
      return wide ? 2 : 1;
    }
    // The return value is in bytes. For 16-bit "ab", page break, "cd" it is 4, so "ab" goes out
    // first; the next read starts at the break and is cut after 2 bytes.
    return wide ? 2 * k : k;
  }
  return 0;
}

}  // namespace

int32_t getminimumvalue(int32_t a, int32_t b, int32_t c) { return std::min(a, std::min(b, c)); }

// Takes the piece as the half-open range from fcStart to fcEnd and pulls the boundary in to its
// end. For a piece of 1000 to 1200, position 1100 and boundary 1500 give boundary 1200 and count
// 100. Without a match both outputs stay as they were.
Boolean inpcdrun(int32_t position, int32_t* boundary, int32_t* count) {
  const Pcdruns* p = Pieces();
  for (int32_t k = 0; p && k < Pcdruncount; ++k) {
    if (position < p[k].fcStart || position >= p[k].fcEnd) continue;
    if (*boundary > p[k].fcEnd) *boundary = p[k].fcEnd;
    *count = std::max(0, *boundary - position);
    return true;
  }
  return false;
}

// Maps 8-bit text through a 256-byte table, one entry for each byte value. A missing or shorter
// table leaves the text unchanged.
void applyconv(uint8_t* text, int32_t n) {
  Handle table = GetResource(FourCC("CONV"), 20000);
  if (!table || GetHandleSize(table) < 256) return;
  const auto* t = reinterpret_cast<const uint8_t*>(*table);
  for (int32_t k = 0; k < n; ++k) text[k] = t[text[k]];
}

// Compacts in place, which works because the write index never passes the read index. The bytes
// 19, "PAGE", 20, "7", 21 leave just "7". Callers must pass text in document order, since the
// field state carries over from one call to the next.
int32_t filterstring(uint8_t* text, int32_t n) {
  int32_t out = 0;
  for (int32_t k = 0; k < n; ++k) {
    uint8_t c = text[k];
    if (c == 19) {
      if (fieldflag) ++nested;
      else fieldflag = 1;
      continue;
    }
    if (c == 20) {
      // A separator met while nested is above zero belongs to an inner field, so the outer code
      // stays hidden.
      if (fieldflag && !nested) fieldflag = 0;
      continue;
    }
    if (c == 21) {
      if (nested) --nested;
      else fieldflag = 0;
      continue;
    }
    // The field's code is not shown; its result is.
    if (fieldflag) continue;
    switch (c) {
      case 6: c = 92; break;
      case 7: c = 32; break;
      case 11: c = 7; break;
      // n is the length passed in, not what is kept so far: a column break on its own becomes 12,
      // one among other text 11.
      case 14: c = n == 1 ? 12 : 11; break;
      case 0: case 1: case 3: case 4: case 5: case 8: case 10: case 15: case 16:
      case 17: case 18: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
        continue;
      default: break;
    }
    text[out++] = c;
  }
  return out;
}

// Finds the sister family of a font for another script by name: it strips the script part from the
// family name, adds the part for the wanted script and asks for that family. Returns -1 when there
// is none or the script is not one of the four handled.
int16_t GetFontForScript(int16_t script, int16_t font) {
  if (FontToScript(font) == script) return font;
  Str255 name;
  if (FMGetFontFamilyName(font, name) != noErr || !name[0]) return -1;
  std::string family(reinterpret_cast<char*>(name + 1), name[0]);
  Str255 part;
  auto item = [&](int16_t k) {
    GetIndString(part, kTypeStrings, k);
    return std::string(reinterpret_cast<char*>(part + 1), part[0]);
  };
  std::string ce = item(6), cy = item(7), gr = item(8);
  std::string base = family;
  // The Roman family: without the script's part.
  if (!gr.empty() && base.compare(0, gr.size(), gr) == 0) {
    base = base.substr(gr.size());
  } else if (size_t sp = base.rfind(' '); sp != std::string::npos) {
    std::string last = base.substr(sp + 1);
    if (last == ce || last == cy || last == gr) base = base.substr(0, sp);
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string want;
  switch (script) {
    case 0: want = base; break;
    case 6: want = gr + base; break;
    case 7: want = base + " " + cy; break;
    case 29: want = base + " " + ce; break;
    default: return -1;
  }
  Str255 pw;
  pw[0] = uint8_t(std::min<size_t>(want.size(), 255));
  std::memcpy(pw + 1, want.data(), pw[0]);
  // 0 is both a family and the answer for none: the name tells.
  FMFontFamily f = FMGetFontFamilyFromName(pw);
  Str255 check;
  // The name is read back and compared without regard to case but with regard to accents.
  if (FMGetFontFamilyName(f, check) != noErr || !EqualString(check, pw, false, true)) return -1;
  return f;
}

namespace {

// Records the script even when no font fits. The sister family is tried first, then the host's
// preferred font; if both fail the old font stays.
void FontOfScript(txtattrib* a, int16_t script) {
  a->script = uint8_t(script);
  if (FontToScript(a->font) == script) return;
  int16_t f = GetFontForScript(script, a->font);
  if (f < 0 && ADGetPreferredFontForScript) f = ad::CallSingle<5127>(ADGetPreferredFontForScript, script, a);
  if (f >= 0) a->font = f;
}

}  // namespace

// Converts the 16-bit text in textbuf to host bytes. Text of one script goes back into textbuf
// with its length in out; text of several scripts goes to the script buffers with out left at 0.
int16_t BreakRun(adreadrec* r, int32_t bytes, int32_t* out) {
  int32_t n = bytes / 2;
  std::vector<uint16_t> units(static_cast<size_t>(n));
  auto* raw = reinterpret_cast<uint8_t*>(r->textbuf);
  for (int32_t k = 0; k < n; ++k) {
    uint16_t u = uint16_t(raw[2 * k] | raw[2 * k + 1] << 8);
    // Wide spaces become plain ones, and spacechartype keeps which kind was read.
    if (u == 0x2003) u = ' ', spacechartype = 3;
    else if (u == 0x2002) u = ' ', spacechartype = 2;
    units[size_t(k)] = u;
  }
  Handle runs = nullptr;
  Ptr text = nullptr;
  *out = 0;
  // Symbol text keeps the font's own codes (Word writes them as U+F0xx):
  // no script of the host has them.
  if (readingSymbolChars) {
    // 0xF061 becomes 0x61. Writing into raw is harmless here because the units were copied out
    // first.
    for (int32_t k = 0; k < n; ++k) raw[k] = uint8_t(units[size_t(k)] & 0xFF);
    *out = n;
    return 0;
  }
  if (!ADWideCharToMultiLingualUChar) return 0;
  int32_t e = ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, static_cast<const uint16_t*>(units.data()), n,
                                   &runs, &text);
  // Both blocks are disposed on every way out from here, and a missing block without an error code
  // is reported as memFullErr.
  if (e || !runs || !text) {
    if (runs) DisposeHandle(runs);
    if (text) DisposePtr(text);
    return e ? int16_t(e) : int16_t(memFullErr);
  }
  int32_t nruns = int32_t(GetHandleSize(runs) / 8);
  int32_t total = 0;
  struct R {
    int32_t length;
    int16_t script;
  };
  std::vector<R> list;
  for (int32_t k = 0; k < nruns; ++k) {
    R x{};
    std::memcpy(&x.length, *runs + 8 * k, 4);
    std::memcpy(&x.script, *runs + 8 * k + 4, 2);
    // Each length is clamped to what is left of the converted text, so the sum cannot exceed the
    // block whatever the run table says.
    x.length = std::max(0, std::min(x.length, int32_t(GetPtrSize(text)) - total));
    total += x.length;
    list.push_back(x);
  }
  total = std::min(total, kPieceBytes);
  if (list.size() <= 1) {
    if (!list.empty()) FontOfScript(r->textattr, list[0].script);
    std::memcpy(r->textbuf, text, size_t(total));
    *out = total;
  } else {
    // One piece per script, handed out one per request.
    fieldbufhndl8.assign(reinterpret_cast<uint8_t*>(text), reinterpret_cast<uint8_t*>(text) + total);
    fieldstathndl8.clear();
    int32_t at = 0;
    for (const R& x : list) {
      int32_t len = std::min(x.length, total - at);
      // Runs that are empty or lie wholly beyond the 256-byte limit get no record.
      if (len <= 0) continue;
      scriptrun8 s{};
      s.start = at;
      s.end = at + len;
      s.attributes = *r->textattr;
      FontOfScript(&s.attributes, x.script);
      s.attributes.runkind = 0;
      fieldstathndl8.push_back(s);
      at += len;
    }
    fieldstatorder8 = 0;
    otherfield8 = 1;
    *out = 0;
  }
  DisposeHandle(runs);
  DisposePtr(text);
  return 0;
}

// Produces the next piece in r and moves all cursors past it. It loops over pieces that yield
// nothing, and signals text to be skipped through hiddentext, which readstuff_callback answers by
// calling again.
int16_t getrun(int16_t, int32_t* runindex, adreadrec* r, Boolean* runfinished) {
  *runfinished = 0;
  r->count = 0;
  const Pcdruns* pieces = Pieces();
  const Runs* chars = CharRuns();
  const Runs* paras = ParaRuns();
  if (!pieces || !chars || !paras) return fserr;
  for (;;) {
    if (fserr) return fserr;
    if (*runindex >= Characterruns || textlen >= TotalText() || currentpcdrun >= Pcdruncount) {
      r->count = 0;
      return fserr;
    }
    // The notes begin: a paragraph mark between them and the main text.
    if (!footenoteflag && textlen >= size[2] && (size[8] || size[12])) {
      footenoteflag = 1;
      autonumber_foot = autonumber_end = 1;
      int32_t n = hasreturn ? 1 : 2;
      std::memset(r->textbuf, 13, size_t(n));
      r->count = n;
      return fserr;
    }
    const Pcdruns& pc = pieces[currentpcdrun];
    const bool wide = !pc.compressed;
    int32_t pos = pc.fcStart + currentpcdrunpos;
    // The runs that hold the position (the maps cover the text in order).
    while (*runindex < Characterruns && chars[*runindex].fcLim <= pos) ++*runindex, runposition = 0;
    while (currentparagraphrun + 1 < Paragraphruns && paras[currentparagraphrun].fcLim <= pos) ++currentparagraphrun;
    if (*runindex >= Characterruns) {
      r->count = 0;
      return fserr;
    }
    const Runs& cr = chars[*runindex];
    const Runs& pr = paras[currentparagraphrun];
    // The nearest of the three ends, so that one set of attributes holds for all the bytes read.
    int32_t boundary = getminimumvalue(cr.fcLim, pr.fcLim, pc.fcEnd);
    int32_t count = std::max(0, boundary - pos);
    if (!inpcdrun(pos, &boundary, &count) || count == 0) {
      // Outside the piece's text: the next piece.
      ++currentpcdrun;
      currentpcdrunpos = 0;
      continue;
    }
    if (count > kPieceBytes) {
      count = kPieceBytes;
      boundary = pos + count;
    }
    // An odd count would split a 16-bit unit; if nothing remains after rounding, the piece is
    // given up.
    if (wide) count &= ~1;
    if (count == 0) {
      ++currentpcdrun;
      currentpcdrunpos = 0;
      continue;
    }
    auto* buf = reinterpret_cast<uint8_t*>(r->textbuf);
    getdata8(pos, count, buf);
    if (fserr) return fserr;
    bool nbsp = false, columnalone = false;
    if (int32_t cut = BreakCut(buf, count, wide, &nbsp, &columnalone)) count = cut;
    // Worked out again after the cut, because the three finished flags depend on it. A run ending
    // at 1100, read from 1000 and cut after 40 bytes, gives 1040 and is not finished.
    boundary = pos + count;
    const bool charfinished = boundary >= cr.fcLim;
    const bool parafinished = boundary >= pr.fcLim;
    const bool piecefinished = boundary >= pc.fcEnd;
    // The cursors advance by what was taken from the file, before conversion and filtering change
    // the length.
    runposition += count;
    currentpcdrunpos += count;
    int32_t chars_in = wide ? count / 2 : count;
    int32_t cpbefore = textlen;
    textlen += chars_in;

    enSpaceMapped = readingSymbolChars = 0;
    charsetdef = charsetchg = 0;
    // The stories follow one another as size[2], size[8], size[15], size[12]. With lengths 1000,
    // 50, 20 and 30, notestory is 1 for positions 1000 to 1049 and 2 for 1070 to 1099; those
    // between are hidden further down.
    const int32_t notesat = size[2] + size[8] + size[15];
    notestory = cpbefore >= size[2] && cpbefore < size[2] + size[8] ? 1
                : cpbefore >= notesat && cpbefore < notesat + size[12] ? 2 : 0;
    ApplyParagraphStyle(r, pr);
    // Taken from the raw bytes, since filterstring turns a 7 into a space and the mark could not
    // be recognised later.
    gCellMark = (wide ? buf[count - 2] == 7 && buf[count - 1] == 0 : buf[count - 1] == 7);
    int32_t n = count;
    // BreakCut has isolated the character, so the piece is one plain space, and readstuff_callback
    // turns nonbreaking into a face bit.
    if (nbsp) {
      n = 1;
      buf[0] = 32;
      nonbreaking = 1;
    }
    // 8-bit text is passed along so that it can be changed with the attributes. Wide text is still
    // in 16-bit units at this point, so only its attributes are handled.
    if (cr.grpprl && !nbsp && !wide)
      maketextstyle(reinterpret_cast<const uint8_t*>(cr.grpprl), r->textattr, buf, &n, nullptr);
    else if (cr.grpprl)
      maketextstyle(reinterpret_cast<const uint8_t*>(cr.grpprl), r->textattr, nullptr, nullptr, nullptr);
    // Comes after the character properties because BreakRun starts from the font in textattr and
    // depends on readingSymbolChars.
    if (wide && !nbsp) {
      if (int16_t e = BreakRun(r, count, &n)) return fserr = e;
      // A note mark in converted text is numbered like 8-bit text.
      if (newcharstyle && !otherfield8 && n > 0 && buf[0] == 2) numbernotemark(charstyleistd, buf, &n);
    }
    if (newcharstyle) {
      txtstylerec cs{};
      if (SM_funchndl) {
        int32_t e = SM_slot<SM_GetStyleById_fn>(SM_GetStyleById)(charstyleistd, &cs, false);
        if (e == 0 || e == 11) {
          // The style's attributes replace the current ones, so the run's own properties are
          // applied once more on top. The font is carried across because BreakRun may have fitted
          // it to the text's script.
          int16_t font = r->textattr->font;
          *r->textattr = cs.attributes;
          r->textattr->font = font;
          maketextstyle(reinterpret_cast<const uint8_t*>(cr.grpprl), r->textattr, nullptr, nullptr, nullptr);
        }
        int16_t number = 1;
        SM_slot<SM_MapStyle_fn>(SM_MapStyle)(0, charstyleistd, &number, false);
        r->charstyleid = number;
      }
      // Cleared last, since the second maketextstyle call reads the same property list as the
      // first.
      newcharstyle = 0;
    }
    if (!otherfield8) {
      bool openbefore = fieldflag != 0;
      // Filtering comes before applyconv so that control codes are judged by their file values.
      n = filterstring(buf, n);
      if (columnalone && n == 1 && buf[0] == 12) buf[0] = 11;
      if (!wide && !enSpaceMapped && !readingSymbolChars && (!charsetdef || charsetchg) && !nbsp) applyconv(buf, n);
      // A piece that opens a field after visible text still goes out: "ab", 19, "PA" delivers
      // "ab", and the following "GE" is hidden.
      if (fieldflag && (openbefore || n == 0)) hiddentext = 1;
    } else {
      // Each script piece is rewritten on its own.
      for (scriptrun8& s : fieldstathndl8) {
        int32_t len = s.end - s.start;
        int32_t kept = filterstring(fieldbufhndl8.data() + s.start, len);
        // The kept bytes stay at the front of their own range. A piece at 10 to 20 that loses 3
        // bytes ends at 17 while the next still starts at 20, so the gap does no harm.
        s.end = s.start + kept;
      }
    }
    // Header, macro and annotation text is not imported.
    if (size[15] && cpbefore >= size[2] + size[8] && cpbefore < size[2] + size[8] + size[15]) hiddentext = 1;
    hasdropcap = 0;
    if (pr.grpprl) {
      uint16_t tc = 0;
      Handle tabs = r->tabs;
      if (tabs) tc = uint16_t(GetHandleSize(tabs) / Size(sizeof(tabentry)));
      makeparastyle(reinterpret_cast<const uint8_t*>(pr.grpprl), r->paraattr, &tc, &tabs, false, nullptr);
      if (tabs != r->tabs) HandTabs(r, tabs);
      if (gCellMark && n > 0 && !otherfield8) {
        bool intable = HasSprm(pr.grpprl, 0x2416), rowend = HasSprm(pr.grpprl, 0x2417);
        // A cell mark inside a row becomes a tab; one that ends the row, or lies outside a table,
        // becomes a return.
        buf[n - 1] = intable && !rowend ? 9 : 13;
      }
    }
    // A drop cap's paragraph runs into the next, which carries its counts.
    if (hasdropcap && !otherfield8) {
      int32_t kept = 0;
      for (int32_t k = 0; k < n; ++k)
        if (buf[k] != 13) buf[kept++] = buf[k];
      n = kept;
      // Nothing but the paragraph mark was there, so the piece is skipped like other hidden text.
      if (n == 0) {
        hiddentext = 1;
      } else {
        txtattrib& a = *r->textattr;
        a.baseline = 0;
        a.face &= uint16_t(~0x0060);
        // The size of the next paragraph's first run, when its list gives one.
        for (int32_t k = *runindex; k < Characterruns; ++k) {
          if (chars[k].fcFirst < pr.fcLim) continue;
          Fixed sz = 0;
          // These two globals are saved and restored around the look ahead, so that a style named
          // by the later run is not applied to this one.
          int16_t keepistd = charstyleistd;
          Boolean keepnew = newcharstyle;
          changesizesprms(&sz, reinterpret_cast<const uint8_t*>(chars[k].grpprl));
          charstyleistd = keepistd;
          newcharstyle = keepnew;
          if (sz > 0) a.size = sz;
          break;
        }
        dropcapchars = uint8_t(std::min<int32_t>(dropcapchars + n, 255));
        dropcaplines = r->paraattr->dropcaplines;
        // Set before currentparagraphrun advances below. A drop cap in run 4 stores 5, and every
        // piece read from run 5 then gets the counts.
        dropcappararun = currentparagraphrun + 1;
        r->paraattr->dropcapchars = dropcapchars;
      }
    } else if (dropcappararun >= 0 && currentparagraphrun == dropcappararun) {
      r->paraattr->dropcapchars = dropcapchars;
      r->paraattr->dropcaplines = dropcaplines;
    }
    r->count = n;
    if (charfinished) {
      ++*runindex;
      runposition = 0;
      *runfinished = 1;
    }
    // Stops at the last paragraph run, so the index stays valid for the next lookup.
    if (parafinished && currentparagraphrun + 1 < Paragraphruns) ++currentparagraphrun;
    if (piecefinished) {
      ++currentpcdrun;
      currentpcdrunpos = 0;
    }
    // A piece filtered down to nothing is passed over here, because a count of 0 is also what
    // getrun returns at the end of the text.
    if (n == 0 && !otherfield8 && !hiddentext) continue;
    return fserr;
  }
}

namespace {

// Copies the next parked script piece with its own attributes. Callers check that one is left, and
// hasreturn is kept up here because this path skips the update at the end of readstuff_callback.
void DeliverScriptRun(adreadrec* r) {
  const scriptrun8& s = fieldstathndl8[fieldstatorder8++];
  int32_t n = std::min(s.end - s.start, kPieceBytes);
  std::memcpy(r->textbuf, fieldbufhndl8.data() + s.start, size_t(std::max(n, 0)));
  *r->textattr = s.attributes;
  r->textattr->runkind = 0;
  r->count = std::max(n, 0);
  hasreturn = n > 0 && uint8_t(r->textbuf[n - 1]) == 13;
}

// A read step past what the file can hold refuses the document.
int32_t Allowed(adreadrec* r) {
  // Each delivery is charged to the allowance started from the file length. A refusal also empties
  // the piece, so no text goes out with the error.
  if (gAllowance.take(r->count)) return 0;
  r->count = 0;
  return damagedfile();
}

void EndScriptRuns() {
  fieldstathndl8.clear();
  fieldbufhndl8.clear();
  fieldstatorder8 = 0;
  otherfield8 = 0;
}

}  // namespace

// Resets the reading position and releases the tab list handed out last, so a record's tabs must
// not be used afterwards. It runs both before an import and after it; styles and fonts have their
// own clearing calls.
void clearw8text() {
  freew8maps();
  runcounter = runposition = 0;
  currentpcdrun = currentpcdrunpos = currentparagraphrun = 0;
  textlen = 0;
  footenoteflag = hasreturn = nonbreaking = 0;
  specialcharpos = -1;
  remainbytes = 0;
  fieldflag = nested = 0;
  hiddentext = 0;
  dropcapchars = dropcaplines = 0;
  dropcappararun = -1;
  EndScriptRuns();
  if (savedtabs) DisposeHandle(savedtabs);
  savedtabs = nullptr;
}

// Each step runs only while fserr is 0, and the order matters: the header is deciphered before the
// piece and run maps are filled, and both come before the styles. A failure is reported by a count
// of -1 as well as by the result.
int32_t inittextread_callback(adreadrec* r) {
  forgetdefaultwordfont();
  fserr = 0;
  clearw8text();
  int32_t length = 0;
  if (!fserr) initmsoftwrd(r->fileref, 0, &length);
  // The length is still 0 if opening failed.
  gAllowance.start(length);
  if (!fserr && !SM_funchndl && SM_STUB_filltable(&SM_funchndl)) fserr = memFullErr;
  if (!fserr && SM_slot<SM_InitStyleManager_fn>(SM_InitStyleManager)(PLUGINID_WORD)) fserr = -1;
  if (!fserr) decipherFIB();
  if (!fserr) fillpcdrunmap();
  if (!fserr) fillrunmap();
  if (!fserr) {
    SM_slot<SM_AddStylesPreference_fn>(SM_AddStylesPreference)(PLUGINID_WORD, Boolean(r->readflags & 1));
    // The high four bits choose the handling of duplicates, with 0x10 when none is set: readflags
    // 0x21 gives 0x20, readflags 0x01 gives 0x10.
    worddupflags = uint8_t(r->readflags & 0xF0);
    if (!worddupflags) worddupflags = 0x10;
    getwrdstyles();
  }
  if (!fserr && (r->readflags & 1)) SM_slot<SM_StyleManager_fn>(SM_StyleManager)();
  runcounter = runposition = 0;
  autonumber_foot = autonumber_end = 1;
  remainbytes = 0;
  missingfont = 0;
  if (fserr) r->count = -1;
  return fserr;
}

int32_t readstuff_callback(adreadrec* r) {
  if (fserr) {
    r->count = 0;
    return fserr;
  }
  r->textattr->face &= uint16_t(~0x0080);
  specialcharpos = -1;
  nonbreaking = 0;
  // Parked script pieces go out before anything new is read. Once they are used up otherfield8
  // must be cleared, or getrun would skip the normal filtering of the next piece.
  if (otherfield8) {
    if (fieldstatorder8 < fieldstathndl8.size()) {
      DeliverScriptRun(r);
      return Allowed(r);
    }
    EndScriptRuns();
  }
  Boolean finished = 0;
  int guard = 0;
  do {
    hiddentext = 0;
    getrun(r->fileref, &runcounter, r, &finished);
  } while (hiddentext && !fserr && ++guard < (1 << 24));
  if (fserr) {
    r->count = 0;
    return fserr;
  }
  if (otherfield8 && fieldstatorder8 < fieldstathndl8.size()) {
    DeliverScriptRun(r);
    return Allowed(r);
  }
  charsetdef = 0;
  if (nonbreaking) r->textattr->face |= 0x0080;
  if (r->count > 0) hasreturn = uint8_t(r->textbuf[r->count - 1]) == 13;
  return Allowed(r);
}

int32_t deinittextread_callback(adreadrec*) {
  // Saved first, so that the result is the reading error whatever the calls below do to fserr.
  int32_t answer = fserr;
  if (SM_funchndl) {
    SM_slot<SM_AddStylesPreference_fn>(SM_AddStylesPreference)(PLUGINID_WORD, true);
    // The manager's lists go even after a failure, which stays the result.
    int32_t e = SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)(PLUGINID_WORD);
    if (!answer) answer = e;
  }
  if (missingfont) {
    int16_t document = -1;
    ad::addoc_507(&document);
    missingfont = 0;
  }
  clearw8text();
  clearw8styles();
  clearw8fonts();
  closeolefile();
  return answer;
}
