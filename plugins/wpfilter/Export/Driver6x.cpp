// The 6.x export driver: the start step writes the prefix, each run step
// its attribute and style functions and then its characters, the end step
// closes what is open and writes the header and index again.
#include <algorithm>
#include <cstring>

#include "carbonlite/FixMath.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"
#include "glue/TextHelpers.h"
#include "wpfilter/Export6x.h"
#include "wpfilter/Import.h"
#include "wpfilter/Records6x.h"
#include "wpfilter/Shell.h"

// WordPerfect character set and number for each byte 0x81 to 0xFF of the
// Windows code page (entry 0 for 0x81).
const uint8_t vfl2wp_special[127][2] = {
    {4, 3},  {4, 62}, {4, 14}, {4, 63}, {4, 56}, {4, 39}, {4, 40}, {1, 3},   {4, 75}, {1, 176}, {4, 35}, {1, 166},
    {4, 3},  {4, 3},  {4, 3},  {4, 3},  {4, 29}, {4, 28}, {4, 32}, {4, 31},  {4, 3},  {4, 33},  {4, 34}, {1, 2},
    {4, 41}, {1, 177}, {4, 36}, {1, 167}, {4, 3}, {4, 3}, {1, 74}, {4, 3},   {4, 7},  {4, 19},  {4, 11}, {4, 24},
    {4, 12}, {6, 9},  {4, 6},  {1, 7},  {4, 23}, {4, 15}, {4, 9},  {6, 20},  {6, 0},  {4, 22},  {6, 74}, {6, 36},
    {6, 1},  {4, 20}, {4, 26}, {6, 45}, {6, 37}, {4, 5},  {4, 3},  {1, 17},  {4, 78}, {4, 16},  {4, 10}, {4, 18},
    {4, 17}, {4, 25}, {4, 8},  {1, 32}, {1, 26}, {1, 28}, {1, 76}, {1, 30},  {1, 34}, {1, 36},  {1, 38}, {1, 46},
    {1, 40}, {1, 42}, {1, 44}, {1, 54}, {1, 48}, {1, 50}, {1, 52}, {1, 86},  {1, 56}, {1, 64},  {1, 58}, {1, 60},
    {4, 28}, {1, 62}, {6, 39}, {1, 80}, {1, 72}, {1, 66}, {1, 68}, {1, 82},  {1, 84}, {1, 88},  {1, 23}, {1, 33},
    {1, 27}, {1, 29}, {1, 77}, {1, 31}, {1, 35}, {1, 37}, {1, 39}, {1, 47},  {1, 41}, {1, 43},  {1, 45}, {1, 55},
    {1, 49}, {1, 51}, {1, 53}, {1, 87}, {1, 57}, {1, 65}, {1, 59}, {1, 61},  {1, 83}, {1, 63},  {6, 8},  {1, 81},
    {1, 73}, {1, 67}, {1, 69}, {1, 71}, {1, 85}, {1, 89}, {1, 75}};

namespace {
// A character of another script as up to two WordPerfect characters: set
// and number, set 0 a plain byte (0x20 the space, 0x81 the hard space),
// set 255 none.
struct WpChar {
  uint8_t set1, num1, set2, num2;
};
struct WpDoubleChar {
  uint16_t code;  // lead byte << 8 | trail byte
  WpChar chr;
};
#include "Charsets6x.inc"

// What a character without a place in the character sets is written as:
// the bullet, as for the host's own characters without one. Hiragana,
// Hangul and ideographs are among them: no set of the format holds them.
constexpr WpChar kReplacement{4, 3, 255, 0};

// The script of the run's bytes: its script byte, else its font's.
int RunScript(const txtattrib& t) { return t.script ? t.script : FontToScript(t.font); }

// The table for the bytes 0x80 to 0xFF of a single-byte script; null for
// Mac Roman and the scripts the character sets have no letters of.
const WpChar* SingleTable(int script) {
  switch (script) {
    case smCentralEuroRoman: return kWpCentralEuro;
    case smCyrillic: return kWpCyrillic;
    case smGreek: return kWpGreek;
    case smHebrew: return kWpHebrew;
    default: return nullptr;
  }
}

// A script of one- and two-byte characters, with its byte classes as the
// host tells them: Shift-JIS, Big5, and the EUC forms of GB 2312 and KS X
// 1001. Only Japanese has characters of one byte from 0x80 up (the
// half-width katakana, 0xA1 to 0xDF).
struct DoubleScript {
  int script;
  uint8_t lead[2][2];  // one or two ranges of lead bytes
  uint8_t trailLo, trailHi;
  bool trailLow;  // Shift-JIS and Big5 trail bytes also from 0x40 to 0x7E
  const WpDoubleChar* table;
  size_t count;

  bool Lead(uint8_t c) const {
    return (c >= lead[0][0] && c <= lead[0][1]) || (c >= lead[1][0] && c <= lead[1][1]);
  }
  bool Trail(uint8_t c) const { return (trailLow && c >= 0x40 && c <= 0x7E) || (c >= trailLo && c <= trailHi); }
  const WpChar& Char(uint16_t code) const {
    const WpDoubleChar* end = table + count;
    const WpDoubleChar* at =
        std::lower_bound(table, end, code, [](const WpDoubleChar& e, uint16_t c) { return e.code < c; });
    return at != end && at->code == code ? at->chr : kReplacement;
  }
};

const DoubleScript kDoubleScripts[] = {
    {smJapanese, {{0x81, 0x9F}, {0xE0, 0xFC}}, 0x80, 0xFC, true, kWpJapanese, std::size(kWpJapanese)},
    {smSimpChinese, {{0xA1, 0xFE}, {1, 0}}, 0xA1, 0xFE, false, kWpSimpChinese, std::size(kWpSimpChinese)},
    {smTradChinese, {{0x81, 0xFE}, {1, 0}}, 0xA1, 0xFE, true, kWpTradChinese, std::size(kWpTradChinese)},
    {smKorean, {{0xA1, 0xFE}, {1, 0}}, 0xA1, 0xFE, false, kWpKorean, std::size(kWpKorean)},
};

const DoubleScript* DoubleTable(int script) {
  for (const DoubleScript& d : kDoubleScripts)
    if (d.script == script) return &d;
  return nullptr;
}

uint8_t* PutChar(uint8_t* out, const WpChar& w) {
  for (int k = 0; k < 2; k++) {
    uint8_t set = k ? w.set2 : w.set1, num = k ? w.num2 : w.num1;
    if (set == 255) break;
    if (set) out += extend_char_60(out, num, set);
    else *out++ = num == 0x20 ? 0x80 : num;
  }
  return out;
}
}  // namespace

namespace wp6x {
int16_t first_time = 0;
parastylerec defaultparastyle{};
}  // namespace wp6x

using namespace wp6x;

namespace {
// The flush point: a character writes at most 22 bytes after it (a hard
// return, two extended characters and a kerning advance). The block
// is larger than the file's 2048 so that a run's style groups and changes,
// with up to three tab sets of 255 stops, always fit before the first flush.
constexpr OSType kWp6 = FourCC(".WP6");
constexpr ptrdiff_t kFlushAt = 1908;
constexpr size_t kExpBlock = 8192;
uint8_t* expbuff = nullptr;
// A lead byte that ended the last run or piece, and its script: the host
// cuts runs by length, so its trail byte starts the next.
uint8_t pendinglead = 0;
const DoubleScript* pendingscript = nullptr;

OSErr Flush(uint8_t*& out) {
  int32_t n = int32_t(out - expbuff);
  out = expbuff;
  return n > 0 ? FSWrite(gfnum, &n, expbuff) : noErr;
}

void TakeRecord(const adwriterec* r) {
  gfnum = r->fileref;
  currtstyleid = r->charstyleid;
  currpstyleid = r->parastyleid;
  if (r->chunkattr) text = *r->chunkattr;
  if (r->chunkpara) para = *r->chunkpara;
}

// The run's tab specification differs from the tabs in force.
bool TabsChanged(const paraattrib& p) {
  if (p.tabindex == -1) return false;
  tabspec spec{};
  if (gettabspec(p.tabindex, &spec) != 0) return false;
  bool differ = tabdiff(&spec, &currtabs);
  if (spec.tabs) DisposeHandle(spec.tabs);
  return differ;
}

void ReleaseAll() {
  releaseprefix();
  resetchanges();
  if (convreshndl) ReleaseResource(convreshndl);
  convreshndl = nullptr;
  if (defaultparastyle.tabs.tabs) DisposeHandle(defaultparastyle.tabs.tabs);
  defaultparastyle = {};
}
}  // namespace

uint8_t* doundo(uint8_t* out, uint8_t kind, uint16_t level) { return out + undo_60(out, kind, level); }

int16_t expglobalinit() {
  currpara = {};
  currtext = {};
  Fixed p = 0;
  ad::adprefs_1208(&p);
  ptperin = FixMul(72 << 16, (2 << 16) - p);
  leftedge = 0;
  int32_t box = 0;
  ad::adbox_217(&box);
  Fixed rect[4] = {0, 0, 0, 0};
  if (box && ad::adbox_234(box, rect, 0, 0) == 0) {
    sprdfrect2page(rect);
    if (ptperin) {
      int64_t num = int64_t(rect[1]) * 1200, q = num / ptperin;
      if ((num % ptperin != 0) && ((num < 0) != (ptperin < 0))) --q;  // rounded down
      leftedge = int16_t(q);
    }
  }
  wp6x::fontcount = 0;
  resetchanges();
  first_time = 1;
  pendinglead = 0;
  pendingscript = nullptr;
  if (convreshndl) ReleaseResource(convreshndl);
  convreshndl = GetResource(FourCC("CONV"), 2);
  // Without the table no character above 0x80 could be written.
  if (!convreshndl || GetHandleSize(convreshndl) < 256) {
    convreshndl = nullptr;
    return resNotFound;
  }
  return initstructmap();
}

int16_t initexport6x(int16_t fileref) {
  if (!expbuff && !(expbuff = reinterpret_cast<uint8_t*>(NewPtr(kExpBlock)))) return MemError() ? MemError() : memFullErr;
  if (int16_t e = expglobalinit()) return e;
  if (defaultparastyle.tabs.tabs) DisposeHandle(defaultparastyle.tabs.tabs);
  defaultparastyle = {};
  txtstylerec t{};
  getstylebyindex2(0, &defaultparastyle, true);
  if (getstylebyindex2(0, &t, false)) defaulttxtstyle = t.attributes;
  else defaulttxtstyle = {};
  if (OSErr e = writeprefix(fileref, &para, &text)) return e;
  currpara = defaultparastyle.paragraph;
  currtext = defaulttxtstyle;
  return 0;
}

int16_t exportwp6x(int32_t length) {
  if (OSErr e = SetFPos(gfnum, fsFromStart, exppos)) return e;
  uint8_t* out = expbuff;
  if (currpstyleid != oldpstyleid) out = doparastyle(out, false);
  if (currtstyleid != oldtstyleid) out = dotextstyleon(out);
  if (pardiff(&currpara, &para) || TabsChanged(para)) {
    // A paragraph's format codes belong after the hard return that ends the
    // one before, else they would set that paragraph's format instead.
    if (needret) {
      *out++ = 0xCC;
      needret = 0;
    }
    out = doparachanges(&para, &text, out);
  }
  if (txtdiff(&currtext, &text)) out = dotextchanges(&text, out);
  if (needret) {
    *out++ = 0xCC;
    needret = 0;
  }
  OSErr e = Flush(out);
  const uint8_t* conv = reinterpret_cast<const uint8_t*>(*convreshndl);
  // The host's characters from 0x80 up are Mac Roman only in a Roman run;
  // in another script they are that script's, double-byte in Japanese,
  // Chinese and Korean.
  const int script = RunScript(text);
  const WpChar* single = SingleTable(script);
  const DoubleScript* dbl = DoubleTable(script);
  if (pendinglead && !(dbl == pendingscript && length > 0 && dbl->Trail(tmpstr[0]))) {
    out = PutChar(out, kReplacement);
    pendinglead = 0;
  }
  for (int32_t i = 0; i < length && !e; i++) {
    uint8_t c = tmpstr[i];
    bool visible = true;
    if (pendinglead) {
      out = PutChar(out, dbl->Char(uint16_t(pendinglead << 8 | c)));
      pendinglead = 0;
      if (text.kern) out += changekern6x(&text, out);
      continue;
    }
    // A paragraph end inside the run: its hard return comes before the
    // next character (at a run's end it waits for the next run's changes).
    if (needret && (c >= 0x20 || c == 9)) {
      *out++ = 0xCC;
      needret = 0;
    }
    if (c >= 0x21 && c <= 0x7F) *out++ = c;
    else if (c == 0x20) *out++ = 0x80;
    else if (c >= 0x80 && single) out = PutChar(out, single[c - 0x80]);
    else if (c >= 0x80 && dbl) {
      if (script == smJapanese && c >= 0xA1 && c <= 0xDF) out = PutChar(out, kWpJapaneseKana[c - 0xA1]);
      else if (dbl->Lead(c) && i + 1 < length && dbl->Trail(tmpstr[i + 1]))
        out = PutChar(out, dbl->Char(uint16_t(c << 8 | tmpstr[++i])));
      else if (dbl->Lead(c) && i + 1 == length) {
        pendinglead = c;
        pendingscript = dbl;
        visible = false;
      } else out = PutChar(out, kReplacement);
    } else if (c >= 0x80 && kWpRomanOwn[c - 0x80].set1 != 255) {
      // A letter that the way through the Windows code page would write as
      // another (pi as the bullet, O tilde as a quote): a set has it, else
      // the replacement.
      out = PutChar(out, kWpRomanOwn[c - 0x80]);
    } else if (c >= 0x80) {
      // 0x80 is a letter of the host's character set too (A diaeresis).
      uint8_t w = conv[c];
      if (w >= 0x81) out += extend_char_60(out, vfl2wp_special[w - 0x81][1], vfl2wp_special[w - 0x81][0]);
      else if (w >= 0x21 && w <= 0x7F) *out++ = w;
      else visible = false;
    } else if (c == 9) out += tab_60(out);
    else {
      if (c == 7 || c == 11 || c == 13) needret = 1;
      visible = false;
    }
    if (visible && c != 9 && text.kern) out += changekern6x(&text, out);
    if (out - expbuff >= kFlushAt) e = Flush(out);
  }
  if (!e) e = Flush(out);
  if (e) return e;
  currtext = text;
  currpara = para;
  GetFPos(gfnum, &exppos);
  return 0;
}

int16_t cleanupexport6x() {
  uint8_t* out = expbuff;
  if (pendinglead) out = PutChar(out, kReplacement);
  pendinglead = 0;
  if (oldpstyleid > 0) {
    out = doparastyle(out, true);
    out = doundo(doundo(out, 0, 80), 1, 80);
  }
  if (oldtstyleid > 0) {
    out = dotextstyleoff(out);
    out = doundo(doundo(out, 0, 80), 1, 80);
  }
  if (needret) *out++ = 0xCC;
  if (OSErr e = SetFPos(gfnum, fsFromStart, exppos)) return e;
  if (OSErr e = Flush(out)) return e;
  if (OSErr e = SetFPos(gfnum, fsFromStart, 0)) return e;
  int32_t n = int32_t(kPrefix60);
  if (OSErr e = FSWrite(gfnum, &n, myprefix)) return e;
  n = int32_t(kIndex60) * (numpstyle + numtstyle + wp6x::fontcount);
  if (n > 0)
    if (OSErr e = FSWrite(gfnum, &n, indexbuf)) return e;
  ReleaseAll();
  return 0;
}

int32_t inittextwrite_callback(adwriterec* r) {
  TakeRecord(r);
  if (r->stampcode2 != kWp6) return 0;
  fserr = initexport6x(gfnum);
  return fserr;
}

int32_t writestuff_callback(adwriterec* r) {
  TakeRecord(r);
  if (first_time) {
    underlineison = 0;
    first_time = 0;
  }
  if (r->stampcode2 != kWp6 || !expbuff || !convreshndl) return 0;
  // Runs longer than tmpstr go in pieces.
  int32_t len = r->chunklen, done = 0;
  fserr = 0;
  while (done < len && !fserr) {
    int32_t n = std::min<int32_t>(len - done, int32_t(sizeof tmpstr));
    std::memcpy(tmpstr, r->chunk + done, size_t(n));
    fserr = exportwp6x(n);
    done += n;
  }
  return fserr;
}

int32_t deinittextwrite_callback(adwriterec* r) {
  gfnum = r->fileref;
  if (r->stampcode2 != kWp6) return 0;
  // The last text and the prefix go out here: a write that fails fails the
  // export.
  int16_t e = expbuff && myprefix ? cleanupexport6x() : 0;
  ReleaseAll();
  if (expbuff) DisposePtr(reinterpret_cast<Ptr>(expbuff));
  expbuff = nullptr;
  return e;
}
