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
#include "Import/ImportState.h"
#include "tagfilter/FunctionGroups.h"
#include "glue/TextHelpers.h"

namespace tagimport {

namespace {
constexpr int32_t kBlock = 2048;
}  // namespace

void ResetUtf16(ImportState& st) { st.utf = Utf16State{}; }

int32_t readTaggedfile(ImportState& st, int16_t fileref, int32_t bytes) {
  int32_t n = std::min(bytes, st.tag_buffersize);
  int16_t e = flread(st, fileref, &n, st.tag_buffer);
  // A short last block arrives together with eofErr; its bytes still count, so the error is
  // dropped. With no bytes the result is 0 and fserr keeps eofErr, while other errors answer -1.
  if (e == eofErr && n > 0) e = 0;
  st.allowance.grant(n);
  st.fserr = e;
  if (e && e != eofErr) return -1;
  return n;
}

int16_t flread(ImportState& st, int16_t fileref, int32_t* count, void* buffer) {
  if (st.useiobuffer) return int16_t(ad::adfilter_744(fileref, count, buffer));
  return FSRead(fileref, count, buffer);
}

int32_t nextblock(ImportState& st, txtattrib* attr) {
  // One pass may yield nothing, as when a converted block has no text, so it tries again with the
  // next block. While readflag is false, converted text is still pending and is served without
  // touching the file.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    int32_t n = 0;
    if (st.readflag) {
      n = readTaggedfile(st, st.fref, kBlock);
      if (n <= 0) {
        // A zero count with nothing pending makes the UTF-16 step reset itself at the end of the
        // file.
        int32_t zero = 0;
        SetTextRunAttribs(st, &st.readflag, &zero, attr, st.tag_buffer, st.tag_buffersize);
        return n < 0 ? -1 : 0;
      }
    }
    SetTextRunAttribs(st, &st.readflag, &n, attr, st.tag_buffer, st.tag_buffersize);
    if (n > 0) return n;
  }
  return -1;
}

int16_t skipbytes(ImportState& st, int32_t n, int32_t* left) {
  if (n < 0) return 0;
  for (;;) {
    // The test is >= so that at least one byte is left and the read of the buffer below stays
    // within the block. With 3 bytes left and n = 5, the block is used up and the next one is
    // entered at offset 2.
    while (n >= *left) {
      n -= *left;
      txtattrib a = st.blockattr;
      int32_t got = nextblock(st, &a);
      if (got < 1) {
        *left = 0;
        st.tag_ptr = 0;
        if (!st.fserr) st.fserr = eofErr;
        return -1;
      }
      // Lets gettagged end its record here, since one record carries a single script and font.
      if (a.script != st.blockattr.script) st.runbreak = true;
      st.blockattr = a;
      *left = got;
      st.fserr = 0;
      st.tag_ptr = 0;
    }
    st.tag_ptr += n;
    *left -= n;
    uint8_t b = st.tag_buffer[st.tag_ptr];
    // Line feeds and byte 26 are stepped over wherever they stand, so a CR LF pair reaches the
    // callers as one CR. Code that moves tag_ptr without this step would lose that rule.
    if (b != 10 && b != 26) return 0;
    n = 1;
  }
}

// Passes over bytes 10 and 26 as skipbytes does, so that looking ahead and advancing agree on what
// the next byte is. It loads nothing: near the end of a block it answers -1 even if the file goes
// on.
int peek(ImportState& st, int32_t i) {
  int32_t p = st.tag_ptr, left = st.tag_count;
  while (left > 0) {
    uint8_t b = st.tag_buffer[p];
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
int16_t ReadName(ImportState& st, unsigned char* out, int16_t limit, const char* stops, bool quoted) {
  // The length byte stays 0 until the name is complete, so a return at the end of the data leaves
  // an empty name. The result is the length plus one: an empty quoted name gives 1 and a failure
  // gives 0.
  out[0] = 0;
  if (st.tag_count <= 0) return 0;
  if (quoted && isquote(cur(st)) && !adv(st)) return 0;
  int16_t n = 0;
  while (n < limit - 1) {
    if (st.tag_count <= 0) return 0;
    uint8_t b = cur(st);
    // The byte after a backslash is taken as it is, before the tests for quotes, CR and stops, so
    // an escaped quote or colon can be part of a name.
    if (b == '\\') {
      if (!adv(st)) return 0;
      out[++n] = cur(st);
      if (!adv(st)) break;
      continue;
    }
    if (quoted && isquote(b)) {
      adv(st);
      break;
    }
    if (b == 13) {
      if (quoted) adv(st);
      out[0] = uint8_t(n);
      return 0;
    }
    // strchr also finds the string's closing zero, so with stops given a zero byte ends the name
    // too.
    if (stops && std::strchr(stops, b)) break;
    out[++n] = b;
    if (!adv(st)) break;
  }
  out[0] = uint8_t(n);
  return int16_t(n + 1);
}

}  // namespace

int16_t getname(ImportState& st, unsigned char* out, int16_t limit) { return ReadName(st, out, limit, nullptr, true); }
int16_t getstylename(ImportState& st, unsigned char* out) { return ReadName(st, out, 255, ":=", false); }
int16_t getcharname(ImportState& st, unsigned char* out) { return ReadName(st, out, 64, ">", false); }

// Reads a decimal number as 16.16 fixed point. The width counts digits and the point but not the
// sign. "12.5" gives 12 * 65536 + (5 << 16) / 10 = 819200. On failure 0 is returned and *value is
// untouched, though the bytes read stay consumed.
int16_t buf2fixed(ImportState& st, int16_t width, Fixed* value) {
  bool negative = false;
  if (st.tag_count > 0 && (cur(st) == '+' || cur(st) == '-')) {
    negative = cur(st) == '-';
    if (!adv(st)) return 0;
  }
  int32_t whole = 0, fraction = 0, scale = 1;
  int fdigits = 0, digits = 0;
  bool point = false, invalid = false;
  for (int16_t k = 0; k < width && st.tag_count > 0; ++k) {
    uint8_t b = cur(st);
    if (b >= '0' && b <= '9') {
      ++digits;
      if (!point) {
        // Keeps the product with 65536 inside 32 bits: another digit after 3276 or more makes the
        // number invalid, so 32759 is the largest whole part.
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
    if (!adv(st)) break;
  }
  if (invalid || digits == 0) return 0;
  Fixed v = Fixed(whole * 65536 + int32_t((int64_t(fraction) << 16) / scale));
  *value = negative ? -v : v;
  return 1;
}

// Stops after three digits, so a digit of the text can follow directly: in "0657" the byte is 65
// and the 7 remains. Without a digit the byte becomes 0, and a value above 255 keeps its low eight
// bits, so 300 gives 44.
void getascii(ImportState& st, uint8_t* byte) {
  int v = 0;
  for (int k = 0; k < 3 && st.tag_count > 0 && cur(st) >= '0' && cur(st) <= '9'; ++k) {
    v = v * 10 + (cur(st) - '0');
    if (!adv(st)) break;
  }
  *byte = uint8_t(v & 0xFF);
}

int16_t usestylevalue(ImportState& st) {
  if (st.tag_count > 0 && cur(st) == '$') {
    adv(st);
    return 1;
  }
  return 0;
}

void setfontinlocal(ImportState& st, const unsigned char* name, int16_t font) {
  FontCacheEntry e{};
  // A Pascal string is its length byte plus that many characters, hence the + 1. Callers keep
  // names to 63 characters or fewer, well inside the entry.
  std::memcpy(e.name, name, size_t(name[0]) + 1);
  e.font = font;
  st.fontcache.push_back(e);
}

bool getfontfromlocal(ImportState& st, const unsigned char* name, int16_t* font) {
  for (const auto& e : st.fontcache)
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
  // The second call is the fallback for when the first leaves the file number at -1.
  if (file == -1) ad::adresource_1523(&file);
  return file;
}

}  // namespace

int16_t getfontid(ImportState& st) {
  unsigned char name[256];
  if (!getname(st, name, 64)) return 0;
  int16_t font = 0;
  // Each name is resolved once per import: results from the host, from the menu and from the
  // default are all cached below, so a font that is not installed costs one menu search.
  if (getfontfromlocal(st, name, &font)) return font;
  if (ad::adfont_775(&font, name, 3, nullptr)) {
    setfontinlocal(st, name, font);
    return font;
  }
  // This remains the answer when the menu cannot be loaded or no item begins with the name.
  font = st.defaulttextstyle.attributes.font;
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
      // Finds the first item whose cut form is not below the name; this relies on the menu being
      // sorted in RelString's order. If every item is below it, lo ends at count + 1 and the scan
      // after it does not run.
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
  // The resource file was switched for the menu lookup; later resource calls depend on the
  // caller's file being current again.
  UseResFile(saved);
  setfontinlocal(st, name, font);
  return font;
}

uint8_t gethyphlang(ImportState& st) {
  unsigned char name[256];
  if (!getname(st, name, 255)) return st.doclanguage;
  int16_t saved = CurResFile();
  UseResFile(HostResourceFile());
  uint8_t found = 0;
  if (Handle list = GetResource(FourCC("STR#"), 499)) {
    // A STR# resource begins with a big-endian count of two bytes; the size test covers a resource
    // too short to hold it.
    int count = GetHandleSize(list) >= 2 ? (uint8_t((*list)[0]) << 8 | uint8_t((*list)[1])) : 0;
    for (int i = 1; i <= count; ++i) {
      Str255 item;
      GetIndString(item, 499, int16_t(i));
      if (EqualString(item, name, false, true)) {
        // Languages count from 0 while the list counts from 1, so the third string is language 2.
        // A name that is not in the list gives 0, the same as the first string.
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
  // HandToHand replaces h with a duplicate, so the original stays with its owner and the caller
  // must release the result. No tabs, an empty list and a failed copy all give null.
  if (HandToHand(&h)) return nullptr;
  return h;
}

bool fetchpara(int16_t id, parastylerec* out) {
  // Ids count from 1 and the host's indexes from 0. This also turns away 0 for no style sheet and
  // the special value -2.
  if (id <= 0) return false;
  return getstylebyindex2(int16_t(id - 1), out, true);
}

bool fetchchar(int16_t id, txtstylerec* out) {
  if (id <= 0) return false;
  return getstylebyindex2(int16_t(id - 1), out, false);
}

void copynormalpara(ImportState& st, parastylerec* out) {
  *out = st.defaultparastyle;
  // The assignment above copied the handle itself. Without a copy of its own, releasing out's tabs
  // would leave defaultparastyle with a dead handle, which deinitimport disposes of again.
  out->tabs.tabs = copytabs(st.defaultparastyle.tabs);
}

}  // namespace tagimport

using namespace tagimport;

void ResetTextRunAttribs(tagimport::ImportState& st) { ResetUtf16(st); }

// Works in up to three steps: it tests the first block for a byte order mark, converts a UTF-16
// block into runs of one script each, then hands out one piece of a run per call through the same
// buffer. *readflag tells nextblock whether the next call needs fresh bytes. A file without a mark
// passes through unchanged.
void SetTextRunAttribs(tagimport::ImportState& st, bool* readflag, int32_t* count, txtattrib* attr, uint8_t* buffer,
                       int32_t capacity) {
  attr->region = 0;
  attr->script = uint8_t(GetLanguageScript(attr->region));
  if (*count == 0 && !st.utf.pending()) {
    ResetTextRunAttribs(st);
    return;
  }
  bool first = false;
  if (!st.utf.checked && *count > 0) {
    st.utf.checked = true;
    first = true;
    if (*count >= 2 && ((buffer[0] == 0xFE && buffer[1] == 0xFF) || (buffer[0] == 0xFF && buffer[1] == 0xFE))) {
      st.utf.isutf16 = true;
      st.utf.bigendian = buffer[0] == 0xFE;
    }
  }
  if (!st.utf.isutf16) return;
  if (!st.utf.pending()) {
    // The mark is not text: in a first block of 2048 bytes the text starts at offset 2 and has
    // 1023 units, in a later full block 1024.
    const uint8_t* p = buffer + (first ? 2 : 0);
    int32_t units = first ? (*count - 2) / 2 : *count / 2;
    std::vector<uint16_t> text(size_t(std::max(units, 0)));
    for (int32_t i = 0; i < units; ++i)
      text[size_t(i)] =
          st.utf.bigendian ? uint16_t(p[2 * i] << 8 | p[2 * i + 1]) : uint16_t(p[2 * i + 1] << 8 | p[2 * i]);
    st.utf.runs.clear();
    st.utf.text.clear();
    st.utf.run = st.utf.inrun = st.utf.at = 0;
    Handle runs = nullptr;
    Ptr bytes = nullptr;
    if (units > 0 && ADWideCharToMultiLingualUChar &&
        ad::CallSingle<5130>(ADWideCharToMultiLingualUChar, text.data(), units, &runs, &bytes) == 0 && runs) {
      int32_t total = 0;
      // Each run takes eight bytes in the handle: a 32-bit length, a 16-bit script and two bytes
      // not read here. Empty runs are left out of the list.
      for (Size k = 0; k + 8 <= GetHandleSize(runs); k += 8) {
        int32_t len = 0;
        int16_t script = 0;
        std::memcpy(&len, *runs + k, 4);
        std::memcpy(&script, *runs + k + 4, 2);
        if (len > 0) st.utf.runs.push_back({len, uint8_t(script & 0xFF)});
        total += std::max(len, 0);
      }
      if (bytes) st.utf.text.assign(bytes, size_t(total));
    }
    if (runs) DisposeHandle(runs);
    if (bytes) DisposePtr(bytes);
    *readflag = false;
  }
  // Nothing came out of the conversion; the count of 0 with readflag set makes nextblock read on.
  if (!st.utf.pending()) {
    *readflag = true;
    *count = 0;
    return;
  }
  auto& r = st.utf.runs[st.utf.run];
  // A piece ends at the end of its run, at the buffer's capacity or at the end of the converted
  // text, whichever comes first. A run of 3000 bytes with a capacity of 2048 goes out as 2048 and
  // then 952.
  int32_t n = std::min<int32_t>(r.first - int32_t(st.utf.inrun), capacity);
  n = std::min<int32_t>(n, int32_t(st.utf.text.size() - st.utf.at));
  attr->script = r.second;
  if (ADGetPreferredFontForScript) attr->font = ad::CallSingle<5127>(ADGetPreferredFontForScript, int16_t(r.second), attr);
  // The raw block in the buffer can be overwritten, because its converted text is held in st.utf.
  std::memcpy(buffer, st.utf.text.data() + st.utf.at, size_t(std::max(n, 0)));
  st.utf.at += size_t(std::max(n, 0));
  st.utf.inrun += size_t(std::max(n, 0));
  *count = std::max(n, 0);
  // An empty piece also moves on to the next run; otherwise the same run would come up again on
  // each call.
  if (int32_t(st.utf.inrun) >= r.first || n <= 0) {
    ++st.utf.run;
    st.utf.inrun = 0;
  }
  if (!st.utf.pending()) {
    *readflag = true;
    st.utf.runs.clear();
    st.utf.text.clear();
    st.utf.run = st.utf.inrun = st.utf.at = 0;
    // The next block is tested for a mark no more.
  }
}

namespace {

// The Normal records of the filter's resource file: big-endian, in the
// host's 244- and 140-byte layouts.
struct BE {
  // The read position moves with each call and nothing here checks the end, so the size of the
  // resource must be tested before decoding, as initimport does.
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  int16_t i16() { int16_t v = int16_t(p[0] << 8 | p[1]); p += 2; return v; }
  int32_t i32() { int32_t v = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); p += 4; return v; }
};

// The order of the reads in the decode steps is the stored layout. Dropping or swapping one would
// shift every field after it, which is why bytes of unknown use are read as well.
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
  // The stored count and handle are passed over but not used: a handle value means nothing outside
  // the memory it came from.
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

// Answers -1 when the import cannot start, otherwise the file size, which is 0 for an append or an
// import through the host's buffer. fserr tells an error from a refusal by the user.
int32_t initimport(tagimport::ImportState& st, adreadrec* rec) {
  st.tag_filesize = 0;
  st.fserr = 0;
  // -1 has every bit set and would otherwise pass the bit test.
  st.useiobuffer = rec->readflags != -1 && (rec->readflags & 0x40000000);
  if (!st.appendinfo && !st.useiobuffer) {
    int32_t eof = 0;
    OSErr e = GetEOF(rec->fileref, &eof);
    if (e || eof < 1) {
      st.fserr = e ? e : 69;
      return -1;
    }
    st.tag_filesize = eof;
  }
  st.warningshown = false;
  if (!st.appendinfo && !st.useiobuffer) {
    int16_t vref = 0;
    int32_t dir = 0;
    Str255 name;
    CInfoPBRec info{};
    if (ad::adfile_4050(rec->fileref, &vref, &dir, name) == 0 &&
        ad::adfile_648(vref, dir, name, 0, 0, &info, 0) == 0 &&
        info.hFileInfo.ioFlFndrInfo.fdCreator == 0x464C4E61) {  // 'FLNa'
      // A refusal is a cancel and not an error: fserr stays 0 and the host learns of it through
      // rec->cancelled.
      if (!askquestion(4, warnstatus.ea.show, warnstatus.ea.answer)) {
        st.fserr = 0;
        rec->cancelled = 1;
        return -1;
      }
      st.warningshown = true;
    }
  }
  // Blocks are read 2048 bytes at a time in either case; the larger buffer leaves room for longer
  // pieces of converted text. If it cannot be had, the small one will do.
  st.tag_buffersize = st.tag_filesize > kBlock ? 10240 : kBlock;
  st.tag_buffer = reinterpret_cast<uint8_t*>(NewPtr(st.tag_buffersize));
  if (!st.tag_buffer) {
    st.tag_buffersize = kBlock;
    st.tag_buffer = reinterpret_cast<uint8_t*>(NewPtr(st.tag_buffersize));
  }
  if (!st.tag_buffer) {
    st.fserr = memFullErr;
    return -1;
  }
  st.tag_ptr = st.tag_count = 0;
  st.allowance.start(0);
  st.overrun = false;
  st.readflag = true;
  st.runbreak = false;
  st.blockattr = txtattrib{};
  ResetTextRunAttribs(st);
  st.started = false;
  st.stopread = false;
  st.hiddenflag = false;
  if (!st.wantstyles) return st.tag_filesize;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  int16_t resfile = -1;
  ad::adresource_1523(&resfile);
  st.defaultparastyle = parastylerec{};
  st.defaulttextstyle = txtstylerec{};
  // An append without an open document has no host styles to ask for, so Normal comes from the
  // filter's own resources. Each is decoded only if it is large enough for its record.
  if (st.appendinfo && doc < 0) {
    int16_t saved = CurResFile();
    UseResFile(resfile);
    Handle h = Get1Resource(FourCC("STYP"), 1);
    if (h && GetHandleSize(h) >= 244) DecodeParaStyle(reinterpret_cast<const uint8_t*>(*h), st.defaultparastyle);
    h = Get1Resource(FourCC("STYT"), 1);
    if (h && GetHandleSize(h) >= 140) DecodeTextStyle(reinterpret_cast<const uint8_t*>(*h), st.defaulttextstyle);
    UseResFile(saved);
  } else {
    getstylebyindex2(0, &st.defaultparastyle, true);
    getstylebyindex2(0, &st.defaulttextstyle, false);
  }
  st.theparastyle = parastylerec{};
  st.thetextstyle = txtstylerec{};
  st.fixnexthndl.clear();
  st.indexposhndl.clear();
  st.pstylehndl.clear();
  st.cstylehndl.clear();
  st.currtabs = tabspec{};
  st.stylsdef = 0;
  Handle list = ad::adcolor_343();
  const int16_t numbers[5] = {5, 6, 7, 1, 0};
  for (int i = 0; i < 5; ++i) {
    st.colorstrs[i][0] = 0;
    // Without a color list the five names stay empty strings.
    if (list) ad::adcolor_369(list, numbers[i], 0, 64, st.colorstrs[i]);
  }
  st.charsethndl = nullptr;
  st.doclanguage = st.defaultparastyle.paragraph.hyphlanguage;
  st.pluginmissing = false;
  st.fontcache.clear();
  return st.tag_filesize;
}

namespace {

// Takes the paragraph style sheet `id` as the current one (step 4 of a
// style-sheet line).
void TakeParagraphStyle(tagimport::ImportState& st, adreadrec* rec) {
  parastylerec p{};
  // When the style cannot be fetched the id falls back to 0, no style sheet, and the current
  // values and tabs stay as they were.
  if (!fetchpara(st.curr_parastyleid, &p)) {
    st.curr_parastyleid = 0;
    return;
  }
  st.currpara = p.paragraph;
  *rec->paraattr = p.paragraph;
  st.curr_textstyleid = p.charstyle;
  // -2 means that the paragraph style carries its character attributes itself; a positive number
  // names a character style sheet to fetch.
  if (p.charstyle == -2) {
    st.paratext = st.currtext = *rec->textattr = p.attributes;
  } else if (p.charstyle > 0) {  // 0: no character style sheet to fetch
    txtstylerec c{};
    if (fetchchar(p.charstyle, &c)) {
      st.paratext = *rec->textattr = c.attributes;
      st.currtext = p.attributes;
    } else {
      st.curr_parastyleid = 0;
    }
  }
  // The old list goes first, because the next line overwrites the handle that owns it.
  releasetabs(st.currtabs);
  st.currtabs = p.tabs;  // the fetched copy becomes the current list
  // The tabs the last paragraph set for itself end with its style: the
  // new style's list is handed over instead.
  if (rec->tabs) {
    // Both fields may hold the same handle; clearing the saved one keeps it from pointing at a
    // disposed list.
    if (rec->tabs == st.savedtabs) st.savedtabs = nullptr;
    DisposeHandle(rec->tabs);
    rec->tabs = nullptr;
  }
}

// A line beginning with '@'. Answers -1 when the read step must end; the
// current byte is left on the last byte of the construct, or (keep) on a
// byte the loop still has to read.
int16_t StyleLine(tagimport::ImportState& st, adreadrec* rec, bool* keep) {
  *keep = false;
  if (!adv(st)) return 0;
  unsigned char name[256];
  // "@:" means no style sheet, id 0. "@$:" below means the host's first style, index 0, which is
  // id 1.
  if (cur(st) == ':') {
    st.curr_parastyleid = 0;
  } else if (cur(st) == '$' && peek(st, 1) == ':') {
    adv(st);
    st.curr_parastyleid = 1;
  } else {
    getstylename(st, name);
    if (st.tag_count <= 0) return 0;
    if (cur(st) == '=') {
      // The definition's kind: the letter after the first '[' before '<'.
      int kind = 'S';
      // Looks ahead without consuming, so the definition step still gets the text from the byte
      // after '='. Reaching '<', a CR or the end of the loaded block first leaves the kind at 'S'.
      for (int i = 1;; ++i) {
        int b = peek(st, i);
        if (b < 0 || b == '<' || b == 13) break;
        if (b == '[') {
          kind = peek(st, i + 1);
          break;
        }
      }
      if (kind == 'S' || kind < 0) {
        adv(st);
        if (defstyle(st, name, 0, rec)) return -1;
      } else if (kind == 'C') {
        Handle list = ad::adcolor_343();
        // A negative answer means the name is not in the list yet. A color that exists is left
        // alone and its line is skipped.
        if (list && ad::adcolor_363(list, name, 0) < 0) {
          adv(st);
          CreateColor(st, name);
        }
      } else if (kind == 'H') {
        adv(st);
        definehandj(st, name);
      }
      // The rest of the line; a ':' carries it over a CR.
      while (st.tag_count > 0 && cur(st) != 13) {
        // At a colon both steps run: the first passes the colon, the second the byte after it. A
        // CR directly after a colon is therefore skipped and the definition goes on in the next
        // line.
        if (cur(st) == ':' && !adv(st)) break;
        if (!adv(st)) break;
      }
      st.ignorethisline = true;
      *keep = true;
      return 0;
    }
    if (cur(st) != ':') {  // a CR: no paragraph style sheet
      st.curr_parastyleid = 0;
      *keep = true;
      return 0;
    }
    if (st.appendinfo) {
      // An append collects styles and sets no text, so a style that is used but not defined is
      // noted and the rest of the step is left out.
      if (styleundefined(st, name, true, nullptr)) defstyle(st, name, 1, rec);
      return 0;
    }
    int16_t i = 0;
    parastylerec p{};
    bool found = getstylebyname2(name, &p, &i, true);
    if (!found) {
      // An unknown name is given to defstyle with kind 1 and looked up once more. If it is still
      // missing, the current style stays.
      if (defstyle(st, name, 1, rec)) return -1;
      found = getstylebyname2(name, &p, &i, true);
    }
    if (found) {
      st.curr_parastyleid = int16_t(i + 1);
      *rec->paraattr = p.paragraph;
      st.curr_textstyleid = p.charstyle;
      st.paratext = p.attributes;
      if (p.charstyle == -2) {
        *rec->textattr = st.currtext = p.attributes;
      } else if (p.charstyle != 0) {
        txtstylerec c{};
        if (fetchchar(p.charstyle, &c)) *rec->textattr = st.currtext = c.attributes;
      }
      // This copy served for the attributes alone; TakeParagraphStyle fetches its own when the
      // tabs are needed.
      releasetabs(p.tabs);
    }
  }
  if (st.appendinfo) return 0;
  // The record still holds the ids last reported to the host, so the style is taken again only
  // when it differs from those.
  if (st.curr_parastyleid != rec->parastyleid) TakeParagraphStyle(st, rec);
  if (st.curr_textstyleid != rec->charstyleid) {
    if (st.curr_textstyleid == -2) {
      parastylerec p{};
      if (fetchpara(st.curr_parastyleid, &p)) {
        st.currtext = *rec->textattr = p.attributes;
        releasetabs(p.tabs);
      } else {
        st.curr_textstyleid = 0;
      }
    } else if (st.curr_textstyleid > 0) {
      txtstylerec c{};
      if (fetchchar(st.curr_textstyleid, &c)) st.currtext = *rec->textattr = c.attributes;
      else st.curr_textstyleid = 0;
    }
  }
  return 0;
}

// The mask has one bit for each control byte below 32. Bits 7, 9 and 11 to 13 are set, so 7, tabs
// and line ends pass. Bit 4 is clear, so a byte 4 in the file cannot pose as the mark that
// starthidden writes.
bool IsTextByte(uint8_t b) { return b >= 32 || ((0xE01FBA8Eu >> b) & 1); }

}  // namespace

// Builds one record: up to 246 bytes in textbuf that share one set of attributes. The result is
// their count, and 0 ends the reading. The record is closed wherever attributes may change: at a
// tag after text, at the end of a paragraph, at a change of script or at the start of hidden data.
int16_t gettagged(tagimport::ImportState& st, adreadrec* rec) {
  st.index = 0;
  bool hastext = false;
  if (st.overrun) return 0;
  if (!st.started) {
    st.started = true;
    st.fref = rec->fileref;
    st.tag_ptr = st.tag_count = 0;
    st.newparagraph = false;
    st.firstline = true;
    st.lstchr = 13;
    st.ignorethisline = false;
    st.filevers = 0;
    st.hiddenflag = false;
    st.textinline = false;
    if (st.appendinfo) st.curr_parastyleid = st.curr_textstyleid = 1;
    parastylerec p{};
    if (st.curr_parastyleid > 0 && fetchpara(st.curr_parastyleid, &p)) {
      st.currpara = p.paragraph;
      releasetabs(st.currtabs);
      st.currtabs = p.tabs;
    }
    txtstylerec c{};
    if (st.curr_textstyleid > 0 && fetchchar(st.curr_textstyleid, &c)) st.currtext = c.attributes;
    else if (st.curr_textstyleid == -2) st.currtext = st.paratext;
  }
  st.pseudochars = false;
  if (st.hiddenflag) {
    bool flag = false;
    int16_t r = gethidden(st, rec, &flag);
    // An empty hidden run has nothing to hand over, so the call goes on and reads ordinary text
    // with the run kind cleared.
    if (st.index > 0 || r) return int16_t(st.index);
    rec->textattr->runkind = 0;
  } else {
    st.currtext.runkind = 0;
  }
  if (st.stopread) {
    // The flag serves one call: it answers 0 here and is cleared.
    st.stopread = false;
    return 0;
  }
  st.currtext.face &= uint16_t(~0x0080);
  st.nobreakchar = false;
  bool linestart = false;
  if (st.newparagraph || st.firstline) {
    st.newparagraph = false;
    linestart = true;
  }
  if (st.utf.isutf16 && st.tag_count > 0) {
    // A record begins in the script of the block its first byte is in.
    rec->textattr->script = st.blockattr.script;
    rec->textattr->region = st.blockattr.region;
    rec->textattr->font = st.blockattr.font;
  }
  if (st.tag_count <= 0) {
    txtattrib a = st.blockattr;
    int32_t n = nextblock(st, &a);
    if (n <= 0) {
      st.fserr = 0;
      return 0;
    }
    if (st.utf.isutf16) {
      rec->textattr->script = a.script;
      rec->textattr->region = a.region;
      rec->textattr->font = a.font;
    }
    st.blockattr = a;
    st.tag_ptr = 0;
    st.tag_count = n;
    // A fresh block may start with a byte that skipbytes would pass over. Advancing by 0 keeps the
    // position but runs its test, which steps past such bytes.
    if ((cur(st) == 10 || cur(st) == 26) && !adv(st, 0)) return 0;
  }
  st.runbreak = false;
  while (st.index <= 245 && st.tag_count > 0) {
    uint8_t b = cur(st);
    bool keep = false;
    // Tags ahead of the text set the attributes of this record. Once it has text, the branch below
    // ends it with the '<' unconsumed, and the next call decodes the tag.
    if (b == '<' && !hastext && st.wantstyles) {
      bool flag = false;
      if (decodetags(st, rec, &flag, false)) {
        st.index = 0;
        break;
      }
      if (flag) {
        hastext = true;
        st.textinline = true;
        st.ignorethisline = false;
      } else if (!st.textinline) {
        // A line made of tags alone should leave no empty paragraph, so its CR will be dropped.
        st.ignorethisline = true;
      }
      linestart = false;
    } else if (b == '<' && st.wantstyles) {
      break;
    } else if (b == '@' && linestart && st.wantstyles) {
      linestart = false;
      if (StyleLine(st, rec, &keep)) {
        st.index = 0;
        break;
      }
      if (keep) {
        // StyleLine left a byte that has not been read yet, so the loop starts over without
        // advancing and still counts as being at the start of a line.
        linestart = true;
        if (st.ignorethisline && st.tag_count > 0 && cur(st) == 13) {
          // The line of a definition leaves no paragraph.
          st.ignorethisline = false;
          if (!adv(st)) break;
          continue;
        }
        continue;
      }
    } else if (IsTextByte(b)) {
      if (b == 13 && st.ignorethisline) {
        st.ignorethisline = false;
        linestart = true;
        if (!adv(st)) break;
        continue;
      }
      // A doubled '>' stands for one: the first is passed here and the second is consumed at the
      // end of the loop.
      if (b == '>' && peek(st, 1) == '>' && !adv(st)) break;
      if (b >= 128 && st.charsethndl) b = uint8_t((*st.charsethndl)[b]);
      rec->textbuf[st.index++] = char(b);
      hastext = true;
      st.lstchr = b;
      st.ignorethisline = false;
      st.textinline = !(b == 7 || b == 11 || b == 12 || b == 13);
      if (b == 11 || b == 12 || b == 13) {
        // Bytes 11, 12 and 13 close the paragraph and the record. The byte is consumed here
        // because the break skips the step at the end of the loop, and the next call may again see
        // a '@' line.
        st.newparagraph = true;
        adv(st);
        break;
      }
      if (b == 7) {
        adv(st);
        break;
      }
      linestart = false;
    }
    if ((st.lstchr == 11 || st.lstchr == 12 || st.lstchr == 13) && st.index > 0) st.newparagraph = true;
    // These leave before the advance, so the current byte is still there for the next call; the
    // first byte of hidden data depends on it.
    if (st.stopread || st.hiddenflag) break;
    if (!adv(st)) break;
    if (st.pseudochars || st.newparagraph || st.nobreakchar || st.lstchr == 7 || st.runbreak) break;
  }
  st.firstline = false;
  if (st.wantstyles && !st.appendinfo) {
    rec->parastyleid = st.curr_parastyleid;
    rec->charstyleid = st.curr_textstyleid;
    // The host gets a copy, since currtabs is released at the next change of style and at the end
    // of the import.
    if (!rec->tabs) rec->tabs = copytabs(st.currtabs);
    rec->textattr->host40 = 0;
  }
  if (st.fserr == eofErr) st.fserr = 0;
  // Counts this record against the bytes read so far. When that is used up the record is dropped,
  // the user is warned, and every later call answers 0 at once.
  if (!st.allowance.take(st.index)) {
    st.overrun = true;
    corruptwarning();
    return int16_t(st.index = 0);
  }
  return int16_t(st.index);
}

void deinitimport(tagimport::ImportState& st) {
  if (!st.appendinfo) fegetallattribs();
  if (st.stylsdef) ad::admenu_1032(-1);
  if (st.tag_buffer) DisposePtr(reinterpret_cast<Ptr>(st.tag_buffer));
  st.tag_buffer = nullptr;
  st.tag_count = 0;
  releasetabs(st.defaultparastyle.tabs);
  releasetabs(st.theparastyle.tabs);
  releasetabs(st.currtabs);
  if (st.charsethndl) ReleaseResource(st.charsethndl);
  st.charsethndl = nullptr;
  st.fontcache.clear();
  st.indexposhndl.clear();
  // Runs while fixnexthndl is still filled; the list is cleared right after it. The append lists
  // are not touched by the clean-up here, because appendstyles takes them over afterwards.
  updateparastyles(st);
  st.fixnexthndl.clear();
  if (st.pluginmissing && warnstatus.missing.show) ad::aderror_637(missingplugincode);
  st.pluginmissing = false;
  st.started = false;
  ResetTextRunAttribs(st);
}

namespace {

// What the last append handed the host: the host copies what they hold, and
// they are released with the next append.
Handle gAppended[4] = {nullptr, nullptr, nullptr, nullptr};

void ReleaseAppended() {
  if (gAppended[0])
    for (Size i = 0, n = GetHandleSize(gAppended[0]) / Size(sizeof(parastylerec)); i < n; ++i) {
      // The tab lists hang on the records inside the first handle, so they must be released before
      // that handle is.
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
  // An append reads the file's definitions with a record of its own.
  ImportState st;
  st.appendinfo = st.wantstyles = true;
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
  if (initimport(st, &r) != -1) {
    // The loop reads for the sake of the definitions: the text in buf is overwritten by each
    // record and never used. An error, a 0 result or the guard ends it.
    for (int guard = 0; guard < (1 << 24) && st.fserr == 0 && gettagged(st, &r) != 0; ++guard) {
    }
  }
  if (r.tabs) DisposeHandle(r.tabs);
  deinitimport(st);  // resolves the next styles inside the append lists
  // The lists go to the host; their tab lists with them.
  Handle p = NewHandleClear(Size(st.pstylehndl.size() * sizeof(parastylerec)));
  Handle c = NewHandleClear(Size(st.cstylehndl.size() * sizeof(txtstylerec)));
  // Once the bytes are copied, the tab handles belong to the new block and ReleaseAppended frees
  // them later. If there is no block, they are released here; otherwise clearing the vector would
  // lose them.
  if (p && !st.pstylehndl.empty()) std::memcpy(*p, st.pstylehndl.data(), st.pstylehndl.size() * sizeof(parastylerec));
  else
    for (parastylerec& x : st.pstylehndl) releasetabs(x.tabs);
  if (c && !st.cstylehndl.empty()) std::memcpy(*c, st.cstylehndl.data(), st.cstylehndl.size() * sizeof(txtstylerec));
  st.pstylehndl.clear();
  st.cstylehndl.clear();
  rec->parastyles = gAppended[0] = p;
  rec->charstyles = gAppended[1] = c;
  Handle f1 = nullptr, f2 = nullptr;
  ad::adfont_771(&f1);
  ad::adfont_772(&f2);
  // HandToHand puts a duplicate in place of the handle received, so the next append disposes of
  // its own copies and not of the originals. A failed copy is handed on as null.
  if (f1 && HandToHand(&f1)) f1 = nullptr;
  if (f2 && HandToHand(&f2)) f2 = nullptr;
  rec->fontdata1 = gAppended[2] = f1;
  rec->fontdata2 = gAppended[3] = f2;
}
