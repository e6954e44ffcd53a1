// The reader: the file buffer and its byte-level scanning (names, numbers),
// the record loop, the style-sheet lines, fonts and languages, the UTF-16
// step, and the start and end of an import.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/ImportAllowance.h"
#include "Import/ImportState.h"
#include "tagfilter/FunctionGroups.h"
#include "glue/TextHelpers.h"

parastylerec defaultparastyle{};
txtstylerec defaulttextstyle{};

namespace {
// The text handed to the host, against the bytes read; past it the import
// stops as at corrupt tags.
ImportAllowance gAllowance;
bool gOverrun = false;
}  // namespace

namespace tagimport {

int16_t fref = 0;
int32_t tag_filesize = 0;
uint8_t* tag_buffer = nullptr;
int32_t tag_buffersize = 0;
int32_t tag_ptr = 0, tag_count = 0;
int16_t fserr = 0;
int32_t index = 0;
uint8_t lstchr = 13;
bool ignorethisline = false, textinline = false, newparagraph = false, firstline = true, stopread = false,
     hiddenflag = false, pseudochars = false, nobreakchar = false;
bool started = false;
tabspec currtabs{};
parastylerec theparastyle{};
txtstylerec thetextstyle{};
std::vector<fixnext> fixnexthndl;
std::vector<int32_t> indexposhndl;
int16_t stylsdef = 0;
uint32_t filevers = 0;
bool warningshown = false;
uint8_t doclanguage = 0;
unsigned char colorstrs[5][64];
Handle charsethndl = nullptr;
bool pluginmissing = false;
std::vector<parastylerec> pstylehndl;
std::vector<txtstylerec> cstylehndl;
int16_t h_csum = 0;
int32_t h_selstart = 0;

namespace {

constexpr int32_t kBlock = 2048;
bool gReadFlag = true;  // the reader's own flag for the UTF-16 step
bool gRunBreak = false;  // a block of another script arrived inside a record
txtattrib gBlockAttr{};

struct FontCacheEntry {
  unsigned char name[256];
  int16_t font;
};
std::vector<FontCacheEntry> gFontCache;

// The UTF-16 state of the file being read.
struct Utf16State {
  bool checked = false, isutf16 = false, bigendian = false;
  std::vector<std::pair<int32_t, uint8_t>> runs;  // length, script
  std::string text;
  size_t run = 0, inrun = 0, at = 0;
  bool pending() const { return run < runs.size(); }
};
Utf16State gUtf;

}  // namespace

void ResetUtf16() { gUtf = Utf16State{}; }

int32_t readTaggedfile(int16_t fileref, int32_t bytes) {
  int32_t n = std::min(bytes, tag_buffersize);
  int16_t e = flread(fileref, &n, tag_buffer);
  if (e == eofErr && n > 0) e = 0;
  gAllowance.grant(n);
  fserr = e;
  if (e && e != eofErr) return -1;
  return n;
}

int16_t flread(int16_t fileref, int32_t* count, void* buffer) {
  if (useiobuffer) return int16_t(ad::adfilter_744(fileref, count, buffer));
  return FSRead(fileref, count, buffer);
}

int32_t nextblock(txtattrib* attr) {
  for (int guard = 0; guard < 1 << 20; ++guard) {
    int32_t n = 0;
    if (gReadFlag) {
      n = readTaggedfile(fref, kBlock);
      if (n <= 0) {
        int32_t zero = 0;
        SetTextRunAttribs(&gReadFlag, &zero, attr, tag_buffer, tag_buffersize);
        return n < 0 ? -1 : 0;
      }
    }
    SetTextRunAttribs(&gReadFlag, &n, attr, tag_buffer, tag_buffersize);
    if (n > 0) return n;
  }
  return -1;
}

int16_t skipbytes(int32_t n, int32_t* left) {
  if (n < 0) return 0;
  for (;;) {
    while (n >= *left) {
      n -= *left;
      txtattrib a = gBlockAttr;
      int32_t got = nextblock(&a);
      if (got < 1) {
        *left = 0;
        tag_ptr = 0;
        if (!fserr) fserr = eofErr;
        return -1;
      }
      if (a.script != gBlockAttr.script) gRunBreak = true;
      gBlockAttr = a;
      *left = got;
      fserr = 0;
      tag_ptr = 0;
    }
    tag_ptr += n;
    *left -= n;
    uint8_t b = tag_buffer[tag_ptr];
    if (b != 10 && b != 26) return 0;
    n = 1;
  }
}

int peek(int32_t i) {
  int32_t p = tag_ptr, left = tag_count;
  while (left > 0) {
    uint8_t b = tag_buffer[p];
    if (b != 10 && b != 26) {
      if (i == 0) return b;
      --i;
    }
    ++p;
    --left;
  }
  return -1;
}

namespace {

// Collects a name up to a quote (consumed), a CR (consumed: failure) or the
// limit; `stops` are further bytes that end it unconsumed.
int16_t ReadName(unsigned char* out, int16_t limit, const char* stops, bool quoted) {
  out[0] = 0;
  if (tag_count <= 0) return 0;
  if (quoted && isquote(cur()) && !adv()) return 0;
  int16_t n = 0;
  while (n < limit - 1) {
    if (tag_count <= 0) return 0;
    uint8_t b = cur();
    if (b == '\\') {
      if (!adv()) return 0;
      out[++n] = cur();
      if (!adv()) break;
      continue;
    }
    if (quoted && isquote(b)) {
      adv();
      break;
    }
    if (b == 13) {
      if (quoted) adv();
      out[0] = uint8_t(n);
      return 0;
    }
    if (stops && std::strchr(stops, b)) break;
    out[++n] = b;
    if (!adv()) break;
  }
  out[0] = uint8_t(n);
  return int16_t(n + 1);
}

}  // namespace

int16_t getname(unsigned char* out, int16_t limit) { return ReadName(out, limit, nullptr, true); }
int16_t getstylename(unsigned char* out) { return ReadName(out, 255, ":=", false); }
int16_t getcharname(unsigned char* out) { return ReadName(out, 64, ">", false); }

int16_t buf2fixed(int16_t width, Fixed* value) {
  bool negative = false;
  if (tag_count > 0 && (cur() == '+' || cur() == '-')) {
    negative = cur() == '-';
    if (!adv()) return 0;
  }
  int32_t whole = 0, fraction = 0, scale = 1;
  int fdigits = 0, digits = 0;
  bool point = false, invalid = false;
  for (int16_t k = 0; k < width && tag_count > 0; ++k) {
    uint8_t b = cur();
    if (b >= '0' && b <= '9') {
      ++digits;
      if (!point) {
        if (whole >= 3276) invalid = true;
        else whole = whole * 10 + (b - '0');
      } else if (fdigits < 4) {
        fraction = fraction * 10 + (b - '0');
        scale *= 10;
        ++fdigits;
      }
    } else if (b == '.') {
      point = true;
    } else {
      break;
    }
    if (!adv()) break;
  }
  if (invalid || digits == 0) return 0;
  Fixed v = Fixed(whole * 65536 + int32_t((int64_t(fraction) << 16) / scale));
  *value = negative ? -v : v;
  return 1;
}

void getascii(uint8_t* byte) {
  int v = 0;
  for (int k = 0; k < 3 && tag_count > 0 && cur() >= '0' && cur() <= '9'; ++k) {
    v = v * 10 + (cur() - '0');
    if (!adv()) break;
  }
  *byte = uint8_t(v & 0xFF);
}

int16_t usestylevalue() {
  if (tag_count > 0 && cur() == '$') {
    adv();
    return 1;
  }
  return 0;
}

void setfontinlocal(const unsigned char* name, int16_t font) {
  FontCacheEntry e{};
  std::memcpy(e.name, name, size_t(name[0]) + 1);
  e.font = font;
  gFontCache.push_back(e);
}

bool getfontfromlocal(const unsigned char* name, int16_t* font) {
  for (const auto& e : gFontCache)
    if (EqualString(e.name, name, false, true)) {
      *font = e.font;
      return true;
    }
  return false;
}

namespace {

// The resource file that holds the host's font menu and language names.
int16_t HostResourceFile() {
  int16_t file = -1;
  ad::adspell_1689(&file);
  if (file == -1) ad::adresource_1523(&file);
  return file;
}

}  // namespace

int16_t getfontid() {
  unsigned char name[256];
  if (!getname(name, 64)) return 0;
  int16_t font = 0;
  if (getfontfromlocal(name, &font)) return font;
  if (ad::adfont_775(&font, name, 3, nullptr)) {
    setfontinlocal(name, font);
    return font;
  }
  font = defaulttextstyle.attributes.font;
  int16_t saved = CurResFile();
  UseResFile(HostResourceFile());
  if (MenuRef menu = GetMenu(32)) {
    const int count = CountMenuItems(menu);
    // The name against an item cut to the name's length.
    auto compare = [&](int k, Str255 item) {
      GetMenuItemText(menu, int16_t(k), item);
      Str255 cut;
      cut[0] = std::min(item[0], name[0]);
      std::memcpy(cut + 1, item + 1, cut[0]);
      return RelString(name, cut, false, true);
    };
    // The sorted items that begin with the name are a range: its first,
    // the shortest ("Helv" is Helvetica, not Helvetica CY), unless an item
    // is the name itself.
    int lo = 1, hi = count + 1;
    Str255 item;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (compare(mid, item) > 0) lo = mid + 1;
      else hi = mid;
    }
    int found = 0;
    for (int k = lo; k <= count && compare(k, item) == 0; ++k) {
      if (!found) found = k;
      if (item[0] == name[0]) {
        found = k;
        break;
      }
    }
    if (found) {
      GetMenuItemText(menu, int16_t(found), item);
      int16_t f = 0;
      font = ad::adfont_775(&f, item, 1, nullptr) ? f : 0;
    }
    DisposeMenu(menu);
  }
  UseResFile(saved);
  setfontinlocal(name, font);
  return font;
}

uint8_t gethyphlang() {
  unsigned char name[256];
  if (!getname(name, 255)) return doclanguage;
  int16_t saved = CurResFile();
  UseResFile(HostResourceFile());
  uint8_t found = 0;
  if (Handle list = GetResource(FourCC("STR#"), 499)) {
    int count = GetHandleSize(list) >= 2 ? (uint8_t((*list)[0]) << 8 | uint8_t((*list)[1])) : 0;
    for (int i = 1; i <= count; ++i) {
      Str255 item;
      GetIndString(item, 499, int16_t(i));
      if (EqualString(item, name, false, true)) {
        found = uint8_t(i - 1);
        break;
      }
    }
  }
  UseResFile(saved);
  return found;
}

// Style helpers.
void releasetabs(tabspec& t) {
  if (t.tabs) DisposeHandle(t.tabs);
  t.tabs = nullptr;
}

Handle copytabs(const tabspec& t) {
  if (!t.tabs || GetHandleSize(t.tabs) <= 0) return nullptr;
  Handle h = t.tabs;
  if (HandToHand(&h)) return nullptr;
  return h;
}

bool fetchpara(int16_t id, parastylerec* out) {
  if (id <= 0) return false;
  return getstylebyindex2(int16_t(id - 1), out, true);
}

bool fetchchar(int16_t id, txtstylerec* out) {
  if (id <= 0) return false;
  return getstylebyindex2(int16_t(id - 1), out, false);
}

void copynormalpara(parastylerec* out) {
  *out = defaultparastyle;
  out->tabs.tabs = copytabs(defaultparastyle.tabs);
}

}  // namespace tagimport

using namespace tagimport;

void ResetTextRunAttribs() { ResetUtf16(); }

void SetTextRunAttribs(bool* readflag, int32_t* count, txtattrib* attr, uint8_t* buffer, int32_t capacity) {
  attr->region = 0;
  attr->script = uint8_t(GetLanguageScript(attr->region));
  if (*count == 0 && !gUtf.pending()) {
    ResetTextRunAttribs();
    return;
  }
  bool first = false;
  if (!gUtf.checked && *count > 0) {
    gUtf.checked = true;
    first = true;
    if (*count >= 2 && ((buffer[0] == 0xFE && buffer[1] == 0xFF) || (buffer[0] == 0xFF && buffer[1] == 0xFE))) {
      gUtf.isutf16 = true;
      gUtf.bigendian = buffer[0] == 0xFE;
    }
  }
  if (!gUtf.isutf16) return;
  if (!gUtf.pending()) {
    const uint8_t* p = buffer + (first ? 2 : 0);
    int32_t units = first ? (*count - 2) / 2 : *count / 2;
    std::vector<uint16_t> text(size_t(std::max(units, 0)));
    for (int32_t i = 0; i < units; ++i)
      text[size_t(i)] = gUtf.bigendian ? uint16_t(p[2 * i] << 8 | p[2 * i + 1]) : uint16_t(p[2 * i + 1] << 8 | p[2 * i]);
    gUtf.runs.clear();
    gUtf.text.clear();
    gUtf.run = gUtf.inrun = gUtf.at = 0;
    Handle runs = nullptr;
    Ptr bytes = nullptr;
    if (units > 0 && ADWideCharToMultiLingualUChar &&
        ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, text.data(), units, &runs, &bytes) == 0 && runs) {
      int32_t total = 0;
      for (Size k = 0; k + 8 <= GetHandleSize(runs); k += 8) {
        int32_t len = 0;
        int16_t script = 0;
        std::memcpy(&len, *runs + k, 4);
        std::memcpy(&script, *runs + k + 4, 2);
        if (len > 0) gUtf.runs.push_back({len, uint8_t(script & 0xFF)});
        total += std::max(len, 0);
      }
      if (bytes) gUtf.text.assign(bytes, size_t(total));
    }
    if (runs) DisposeHandle(runs);
    if (bytes) DisposePtr(bytes);
    *readflag = false;
  }
  if (!gUtf.pending()) {
    *readflag = true;
    *count = 0;
    return;
  }
  auto& r = gUtf.runs[gUtf.run];
  int32_t n = std::min<int32_t>(r.first - int32_t(gUtf.inrun), capacity);
  n = std::min<int32_t>(n, int32_t(gUtf.text.size() - gUtf.at));
  attr->script = r.second;
  if (ADGetPreferredFontForScript) attr->font = ad::CallSingle<5127>(ADGetPreferredFontForScript, int16_t(r.second), attr);
  std::memcpy(buffer, gUtf.text.data() + gUtf.at, size_t(std::max(n, 0)));
  gUtf.at += size_t(std::max(n, 0));
  gUtf.inrun += size_t(std::max(n, 0));
  *count = std::max(n, 0);
  if (int32_t(gUtf.inrun) >= r.first || n <= 0) {
    ++gUtf.run;
    gUtf.inrun = 0;
  }
  if (!gUtf.pending()) {
    *readflag = true;
    gUtf.runs.clear();
    gUtf.text.clear();
    gUtf.run = gUtf.inrun = gUtf.at = 0;
    // The next block is tested for a mark no more.
  }
}

namespace {

// The Normal records of the filter's resource file: big-endian, in the
// host's 244- and 140-byte layouts.
struct BE {
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  int16_t i16() { int16_t v = int16_t(p[0] << 8 | p[1]); p += 2; return v; }
  int32_t i32() { int32_t v = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); p += 4; return v; }
};

void DecodeHead(BE& b, stylehead& h) {
  std::memcpy(h.name, b.p, 64);
  h.name[63] = 0;
  b.p += 64;
  h.keycode = b.i16();
  h.keymods = b.i16();
  for (uint8_t& x : h.host68) x = b.u8();
  h.hostflags = b.u8();
  h.basedon = b.i16();
  h.nextstyle = b.i16();
  for (uint8_t& x : h.host76) x = b.u8();
}

void DecodeText(BE& b, txtattrib& t) {
  t.font = b.i16();
  t.face = uint16_t(b.i16());
  t.size = b.i32();
  t.scale = b.i32();
  t.color = b.i16();
  t.styleflags = b.u8();
  t.host15 = b.u8();
  t.shade = b.i32();
  t.kern = b.i32();
  t.track = b.i32();
  t.baseline = b.i32();
  t.runkind = b.i32();
  t.host36 = b.i32();
  t.host40 = b.u8();
  t.region = b.u8();
  t.script = b.u8();
  t.host43 = b.u8();
  t.host44[0] = b.i16(), t.host44[1] = b.i16();
  t.host48 = b.i32();
  t.host52[0] = b.i16(), t.host52[1] = b.i16();
}

void DecodeRule(BE& b, pararule& r) {
  r.width = b.i32();
  r.style = b.i16();
  r.color = b.i16();
  r.shade = b.i32();
  r.left = b.i32();
  r.right = b.i32();
  r.offset = b.i32();
}

void DecodeParaStyle(const uint8_t* p, parastylerec& r) {
  BE b{p};
  DecodeHead(b, r.head);
  r.charstyle = b.i16();
  r.host86 = b.u8(), r.host87 = b.u8();
  r.tabs.host0 = b.i16();
  r.tabs.count = 0;
  b.i16();
  b.i32();  // no tab list
  r.tabs.tabs = nullptr;
  paraattrib& a = r.paragraph;
  a.paraflags = b.u8(), a.paraflags2 = b.u8(), a.host2 = b.u8(), a.align = b.u8();
  a.dropcaplines = b.u8(), a.dropcapchars = b.u8(), a.keepstart = b.u8(), a.keepend = b.u8();
  a.hjindex = b.i16();
  a.host10 = b.u8(), a.hyphlanguage = b.u8();
  a.leftindent = b.i32(), a.firstindent = b.i32(), a.rightindent = b.i32();
  a.leading = b.i32(), a.spacebefore = b.i32(), a.spaceafter = b.i32();
  a.host36 = b.i32();
  DecodeRule(b, a.ruleabove);
  DecodeRule(b, a.rulebelow);
  a.tabindex = b.i16();
  a.host90 = b.i16();
  DecodeText(b, r.attributes);
}

void DecodeTextStyle(const uint8_t* p, txtstylerec& r) {
  BE b{p};
  DecodeHead(b, r.head);
  DecodeText(b, r.attributes);
}

}  // namespace

namespace tagimport {
void decodeparastyle(const uint8_t* p, parastylerec& r) { DecodeParaStyle(p, r); }
void decodetextstyle(const uint8_t* p, txtstylerec& r) { DecodeTextStyle(p, r); }
}  // namespace tagimport

int32_t initimport(adreadrec* rec) {
  tag_filesize = 0;
  fserr = 0;
  useiobuffer = rec->readflags != -1 && (rec->readflags & 0x40000000);
  if (!appendinfo && !useiobuffer) {
    int32_t eof = 0;
    OSErr e = GetEOF(rec->fileref, &eof);
    if (e || eof < 1) {
      fserr = e ? e : 69;
      return -1;
    }
    tag_filesize = eof;
  }
  warningshown = false;
  if (!appendinfo && !useiobuffer) {
    int16_t vref = 0;
    int32_t dir = 0;
    Str255 name;
    CInfoPBRec info{};
    if (ad::adfile_4050(rec->fileref, &vref, &dir, name) == 0 &&
        ad::adfile_648(vref, dir, name, 0, 0, &info, 0) == 0 &&
        info.hFileInfo.ioFlFndrInfo.fdCreator == 0x464C4E61) {  // 'FLNa'
      if (!askquestion(4, warnstatus.ea.show, warnstatus.ea.answer)) {
        fserr = 0;
        rec->cancelled = 1;
        return -1;
      }
      warningshown = true;
    }
  }
  tag_buffersize = tag_filesize > kBlock ? 10240 : kBlock;
  tag_buffer = reinterpret_cast<uint8_t*>(NewPtr(tag_buffersize));
  if (!tag_buffer) {
    tag_buffersize = kBlock;
    tag_buffer = reinterpret_cast<uint8_t*>(NewPtr(tag_buffersize));
  }
  if (!tag_buffer) {
    fserr = memFullErr;
    return -1;
  }
  tag_ptr = tag_count = 0;
  gAllowance.start(0);
  gOverrun = false;
  gReadFlag = true;
  gRunBreak = false;
  gBlockAttr = txtattrib{};
  ResetTextRunAttribs();
  started = false;
  stopread = false;
  hiddenflag = false;
  if (!wantstyles) return tag_filesize;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  int16_t resfile = -1;
  ad::adresource_1523(&resfile);
  defaultparastyle = parastylerec{};
  defaulttextstyle = txtstylerec{};
  if (appendinfo && doc < 0) {
    int16_t saved = CurResFile();
    UseResFile(resfile);
    Handle h = Get1Resource(FourCC("STYP"), 1);
    if (h && GetHandleSize(h) >= 244) DecodeParaStyle(reinterpret_cast<const uint8_t*>(*h), defaultparastyle);
    h = Get1Resource(FourCC("STYT"), 1);
    if (h && GetHandleSize(h) >= 140) DecodeTextStyle(reinterpret_cast<const uint8_t*>(*h), defaulttextstyle);
    UseResFile(saved);
  } else {
    getstylebyindex2(0, &defaultparastyle, true);
    getstylebyindex2(0, &defaulttextstyle, false);
  }
  theparastyle = parastylerec{};
  thetextstyle = txtstylerec{};
  fixnexthndl.clear();
  indexposhndl.clear();
  pstylehndl.clear();
  cstylehndl.clear();
  currtabs = tabspec{};
  stylsdef = 0;
  Handle list = ad::adcolor_343();
  const int16_t numbers[5] = {5, 6, 7, 1, 0};
  for (int i = 0; i < 5; ++i) {
    colorstrs[i][0] = 0;
    if (list) ad::adcolor_369(list, numbers[i], 0, 64, colorstrs[i]);
  }
  charsethndl = nullptr;
  doclanguage = defaultparastyle.paragraph.hyphlanguage;
  pluginmissing = false;
  gFontCache.clear();
  return tag_filesize;
}

namespace {

// Takes the paragraph style sheet `id` as the current one (step 4 of a
// style-sheet line).
void TakeParagraphStyle(adreadrec* rec) {
  parastylerec p{};
  if (!fetchpara(curr_parastyleid, &p)) {
    curr_parastyleid = 0;
    return;
  }
  currpara = p.paragraph;
  *rec->paraattr = p.paragraph;
  curr_textstyleid = p.charstyle;
  if (p.charstyle == -2) {
    paratext = currtext = *rec->textattr = p.attributes;
  } else if (p.charstyle > 0) {  // 0: no character style sheet to fetch
    txtstylerec c{};
    if (fetchchar(p.charstyle, &c)) {
      paratext = *rec->textattr = c.attributes;
      currtext = p.attributes;
    } else {
      curr_parastyleid = 0;
    }
  }
  releasetabs(currtabs);
  currtabs = p.tabs;  // the fetched copy becomes the current list
  // The tabs the last paragraph set for itself end with its style: the
  // new style's list is handed over instead.
  if (rec->tabs) {
    if (rec->tabs == savedtabs) savedtabs = nullptr;
    DisposeHandle(rec->tabs);
    rec->tabs = nullptr;
  }
}

// A line beginning with '@'. Answers -1 when the read step must end; the
// current byte is left on the last byte of the construct, or (keep) on a
// byte the loop still has to read.
int16_t StyleLine(adreadrec* rec, bool* keep) {
  *keep = false;
  if (!adv()) return 0;
  unsigned char name[256];
  if (cur() == ':') {
    curr_parastyleid = 0;
  } else if (cur() == '$' && peek(1) == ':') {
    adv();
    curr_parastyleid = 1;
  } else {
    getstylename(name);
    if (tag_count <= 0) return 0;
    if (cur() == '=') {
      // The definition's kind: the letter after the first '[' before '<'.
      int kind = 'S';
      for (int i = 1;; ++i) {
        int b = peek(i);
        if (b < 0 || b == '<' || b == 13) break;
        if (b == '[') {
          kind = peek(i + 1);
          break;
        }
      }
      if (kind == 'S' || kind < 0) {
        adv();
        if (defstyle(name, 0, rec)) return -1;
      } else if (kind == 'C') {
        Handle list = ad::adcolor_343();
        if (list && ad::adcolor_363(list, name, 0) < 0) {
          adv();
          CreateColor(name);
        }
      } else if (kind == 'H') {
        adv();
        definehandj(name);
      }
      // The rest of the line; a ':' carries it over a CR.
      while (tag_count > 0 && cur() != 13) {
        if (cur() == ':' && !adv()) break;
        if (!adv()) break;
      }
      ignorethisline = true;
      *keep = true;
      return 0;
    }
    if (cur() != ':') {  // a CR: no paragraph style sheet
      curr_parastyleid = 0;
      *keep = true;
      return 0;
    }
    if (appendinfo) {
      if (styleundefined(name, true, nullptr)) defstyle(name, 1, rec);
      return 0;
    }
    int16_t i = 0;
    parastylerec p{};
    bool found = getstylebyname2(name, &p, &i, true);
    if (!found) {
      if (defstyle(name, 1, rec)) return -1;
      found = getstylebyname2(name, &p, &i, true);
    }
    if (found) {
      curr_parastyleid = int16_t(i + 1);
      *rec->paraattr = p.paragraph;
      curr_textstyleid = p.charstyle;
      paratext = p.attributes;
      if (p.charstyle == -2) {
        *rec->textattr = currtext = p.attributes;
      } else if (p.charstyle != 0) {
        txtstylerec c{};
        if (fetchchar(p.charstyle, &c)) *rec->textattr = currtext = c.attributes;
      }
      releasetabs(p.tabs);
    }
  }
  if (appendinfo) return 0;
  if (curr_parastyleid != rec->parastyleid) TakeParagraphStyle(rec);
  if (curr_textstyleid != rec->charstyleid) {
    if (curr_textstyleid == -2) {
      parastylerec p{};
      if (fetchpara(curr_parastyleid, &p)) {
        currtext = *rec->textattr = p.attributes;
        releasetabs(p.tabs);
      } else {
        curr_textstyleid = 0;
      }
    } else if (curr_textstyleid > 0) {
      txtstylerec c{};
      if (fetchchar(curr_textstyleid, &c)) currtext = *rec->textattr = c.attributes;
      else curr_textstyleid = 0;
    }
  }
  return 0;
}

bool IsTextByte(uint8_t b) { return b >= 32 || ((0xE01FBA8Eu >> b) & 1); }

}  // namespace

int16_t gettagged(adreadrec* rec) {
  using tagimport::index;
  index = 0;
  bool hastext = false;
  if (gOverrun) return 0;
  if (!started) {
    started = true;
    fref = rec->fileref;
    tag_ptr = tag_count = 0;
    newparagraph = false;
    firstline = true;
    lstchr = 13;
    ignorethisline = false;
    filevers = 0;
    hiddenflag = false;
    textinline = false;
    if (appendinfo) curr_parastyleid = curr_textstyleid = 1;
    parastylerec p{};
    if (curr_parastyleid > 0 && fetchpara(curr_parastyleid, &p)) {
      currpara = p.paragraph;
      releasetabs(currtabs);
      currtabs = p.tabs;
    }
    txtstylerec c{};
    if (curr_textstyleid > 0 && fetchchar(curr_textstyleid, &c)) currtext = c.attributes;
    else if (curr_textstyleid == -2) currtext = paratext;
  }
  pseudochars = false;
  if (hiddenflag) {
    bool flag = false;
    int16_t r = gethidden(rec, &flag);
    if (index > 0 || r) return int16_t(index);
    rec->textattr->runkind = 0;
  } else {
    currtext.runkind = 0;
  }
  if (stopread) {
    stopread = false;
    return 0;
  }
  currtext.face &= uint16_t(~0x0080);
  nobreakchar = false;
  bool linestart = false;
  if (newparagraph || firstline) {
    newparagraph = false;
    linestart = true;
  }
  if (gUtf.isutf16 && tag_count > 0) {
    // A record begins in the script of the block its first byte is in.
    rec->textattr->script = gBlockAttr.script;
    rec->textattr->region = gBlockAttr.region;
    rec->textattr->font = gBlockAttr.font;
  }
  if (tag_count <= 0) {
    txtattrib a = gBlockAttr;
    int32_t n = nextblock(&a);
    if (n <= 0) {
      fserr = 0;
      return 0;
    }
    if (gUtf.isutf16) {
      rec->textattr->script = a.script;
      rec->textattr->region = a.region;
      rec->textattr->font = a.font;
    }
    gBlockAttr = a;
    tag_ptr = 0;
    tag_count = n;
    if ((cur() == 10 || cur() == 26) && !adv(0)) return 0;
  }
  gRunBreak = false;
  while (index <= 245 && tag_count > 0) {
    uint8_t b = cur();
    bool keep = false;
    if (b == '<' && !hastext && wantstyles) {
      bool flag = false;
      if (decodetags(rec, &flag, false)) {
        index = 0;
        break;
      }
      if (flag) {
        hastext = true;
        textinline = true;
        ignorethisline = false;
      } else if (!textinline) {
        ignorethisline = true;
      }
      linestart = false;
    } else if (b == '<' && wantstyles) {
      break;
    } else if (b == '@' && linestart && wantstyles) {
      linestart = false;
      if (StyleLine(rec, &keep)) {
        index = 0;
        break;
      }
      if (keep) {
        linestart = true;
        if (ignorethisline && tag_count > 0 && cur() == 13) {
          // The line of a definition leaves no paragraph.
          ignorethisline = false;
          if (!adv()) break;
          continue;
        }
        continue;
      }
    } else if (IsTextByte(b)) {
      if (b == 13 && ignorethisline) {
        ignorethisline = false;
        linestart = true;
        if (!adv()) break;
        continue;
      }
      if (b == '>' && peek(1) == '>' && !adv()) break;
      if (b >= 128 && charsethndl) b = uint8_t((*charsethndl)[b]);
      rec->textbuf[index++] = char(b);
      hastext = true;
      lstchr = b;
      ignorethisline = false;
      textinline = !(b == 7 || b == 11 || b == 12 || b == 13);
      if (b == 11 || b == 12 || b == 13) {
        newparagraph = true;
        adv();
        break;
      }
      if (b == 7) {
        adv();
        break;
      }
      linestart = false;
    }
    if ((lstchr == 11 || lstchr == 12 || lstchr == 13) && index > 0) newparagraph = true;
    if (stopread || hiddenflag) break;
    if (!adv()) break;
    if (pseudochars || newparagraph || nobreakchar || lstchr == 7 || gRunBreak) break;
  }
  firstline = false;
  if (wantstyles && !appendinfo) {
    rec->parastyleid = curr_parastyleid;
    rec->charstyleid = curr_textstyleid;
    if (!rec->tabs) rec->tabs = copytabs(currtabs);
    rec->textattr->host40 = 0;
  }
  if (fserr == eofErr) fserr = 0;
  if (!gAllowance.take(index)) {
    gOverrun = true;
    corruptwarning();
    return int16_t(index = 0);
  }
  return int16_t(index);
}

void deinitimport() {
  using tagimport::index;
  if (!appendinfo) fegetallattribs();
  if (stylsdef) ad::admenu_1032(-1);
  if (tag_buffer) DisposePtr(reinterpret_cast<Ptr>(tag_buffer));
  tag_buffer = nullptr;
  tag_count = 0;
  releasetabs(defaultparastyle.tabs);
  releasetabs(theparastyle.tabs);
  releasetabs(currtabs);
  if (charsethndl) ReleaseResource(charsethndl);
  charsethndl = nullptr;
  gFontCache.clear();
  indexposhndl.clear();
  updateparastyles();
  fixnexthndl.clear();
  if (pluginmissing && warnstatus.missing.show) ad::aderror_637(missingplugincode);
  pluginmissing = false;
  started = false;
  ResetTextRunAttribs();
}

namespace {

// What the last append handed the host: the host copies what they hold, and
// they are released with the next append.
Handle gAppended[4] = {nullptr, nullptr, nullptr, nullptr};

void ReleaseAppended() {
  if (gAppended[0])
    for (Size i = 0, n = GetHandleSize(gAppended[0]) / Size(sizeof(parastylerec)); i < n; ++i) {
      Handle t = reinterpret_cast<parastylerec*>(*gAppended[0])[i].tabs.tabs;
      if (t) DisposeHandle(t);
    }
  for (Handle& h : gAppended) {
    if (h) DisposeHandle(h);
    h = nullptr;
  }
}

}  // namespace

void appendstyles(adappendrec* rec) {
  ReleaseAppended();
  adreadrec r{};
  txtattrib attr{};
  paraattrib para{};
  std::vector<char> buf(256);
  int32_t end = 0;
  r.fileref = rec->fileref;
  r.textattr = &attr;
  r.paraattr = &para;
  r.textbuf = buf.data();
  r.textend = &end;
  if (initimport(&r) != -1) {
    for (int guard = 0; guard < (1 << 24) && fserr == 0 && gettagged(&r) != 0; ++guard) {
    }
  }
  if (r.tabs) DisposeHandle(r.tabs);
  deinitimport();  // resolves the next styles inside the append lists
  // The lists go to the host; their tab lists with them.
  Handle p = NewHandleClear(Size(pstylehndl.size() * sizeof(parastylerec)));
  Handle c = NewHandleClear(Size(cstylehndl.size() * sizeof(txtstylerec)));
  if (p && !pstylehndl.empty()) std::memcpy(*p, pstylehndl.data(), pstylehndl.size() * sizeof(parastylerec));
  else
    for (parastylerec& x : pstylehndl) releasetabs(x.tabs);
  if (c && !cstylehndl.empty()) std::memcpy(*c, cstylehndl.data(), cstylehndl.size() * sizeof(txtstylerec));
  pstylehndl.clear();
  cstylehndl.clear();
  rec->parastyles = gAppended[0] = p;
  rec->charstyles = gAppended[1] = c;
  Handle f1 = nullptr, f2 = nullptr;
  ad::adfont_771(&f1);
  ad::adfont_772(&f2);
  if (f1 && HandToHand(&f1)) f1 = nullptr;
  if (f2 && HandToHand(&f2)) f2 = nullptr;
  rec->fontdata1 = gAppended[2] = f1;
  rec->fontdata2 = gAppended[3] = f2;
}
