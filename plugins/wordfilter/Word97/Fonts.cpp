// Font tables both ways: the FFN a Word font index names, found among the
// host's fonts or entered as a missing font of the document, and the
// SttbfFfn of an export.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Font.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Styles.h"
#include "wordfilter/Word97.h"

// Translates between Word font indexes and host font ids. On import, wordfontofftc and
// defaultwordfont walk the cached table in ffn, turn an entry's name into host text and look it
// up; a name the host lacks gets a negative id in the document's font list. On export,
// BuildFontTable has to run first; FindWordFontId then hands out indexes and appends entries as
// new fonts turn up, and writeoutFontTable stores the finished block, so it belongs after the last
// lookup. Both directions use the offset[1] and size[1] slots, and clearw8fonts drops the tables
// of both.
Handle ffn = nullptr;
Handle hndlfonttable = nullptr;
int16_t numberoffonts = 0;
uint8_t gEncoding = 0;

namespace {

// Byte offset of the name in an entry. AddFfn shows the fixed part before it: 10 bytes of panose
// at 6 and 24 of signature at 16, and 16 + 24 = 40.
constexpr int32_t kFfnName = 40;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Loads the table on first use and keeps it until clearw8fonts. When the read raises a new fserr
// the handle is dropped again, or the next call would take the half-filled block for a loaded
// table.
bool ReadFfn() {
  if (ffn) return true;
  if (size[1] < 4 || !wtablestream) return false;
  ffn = NewHandle(size[1]);
  if (!ffn) return false;
  int16_t was = fserr;
  gettabledata8(offset[1], size[1], *ffn);
  if (fserr && !was) {
    DisposeHandle(ffn);
    ffn = nullptr;
    return false;
  }
  return true;
}

// The FFN of index ftc (the first one when ftc passes the table); null when the table holds none.
const uint8_t* FfnAt(int16_t ftc, int32_t* length) {
  if (!ReadFfn()) return nullptr;
  const auto* t = reinterpret_cast<const uint8_t*>(*ffn);
  int32_t n = int32_t(GetHandleSize(ffn));
  // An entry's first byte is its length less one: 51 means 52 bytes, 40 fixed and 12 of name. An
  // entry must reach at least the name offset and end inside the handle, so a damaged length ends
  // the walk instead of sending it past the block.
  auto whole = [&](int32_t at) { return at < n && t[at] + 1 >= kFfnName && at + t[at] + 1 <= n; };
  int32_t at = 4;
  if (!whole(at)) return nullptr;
  const uint8_t* first = t + at;
  for (int16_t k = 0; k < ftc; ++k) {
    at += t[at] + 1;
    if (!whole(at)) {
      *length = first[0] + 1;
      return first;
    }
  }
  *length = t[at] + 1;
  // The pointer reaches into the block of ffn, so it is good only while that handle is neither
  // resized nor disposed.
  return t + at;
}

// A host name of an FFN's UTF-16 name.
void FfnName(const uint8_t* f, int32_t length, uint8_t script, uint8_t* name) {
  std::vector<uint16_t> units;
  // Stops at the terminating zero or at the entry's end, whichever comes first, so a name without
  // its zero cannot run into the next entry. No units at all give a zero-length name, which
  // callers take as no font.
  for (int32_t at = kFfnName; at + 1 < length; at += 2) {
    uint16_t u = U16(f + at);
    if (!u) break;
    units.push_back(u);
  }
  name[0] = 0;
  if (units.empty()) return;
  // The converter swaps from file order in place: hand it little-endian bytes.
  std::vector<uint8_t> bytes(units.size() * 2);
  for (size_t k = 0; k < units.size(); ++k) {
    bytes[2 * k] = uint8_t(units[k]);
    bytes[2 * k + 1] = uint8_t(units[k] >> 8);
  }
  int32_t n = unicode2multibyte(bytes.data(), int32_t(bytes.size()), name + 1, 255, int8_t(script), true);
  name[0] = uint8_t(std::min<int32_t>(n, 255));
}

// Asks without a list first, then with the document's list, where an earlier lookup may already
// have entered the name. That second step keeps one missing name from getting a new id at each
// use.
int16_t FindHostFont(const uint8_t* name, bool addmissing) {
  Str255 n;
  std::memcpy(n, name, size_t(name[0]) + 1);
  int16_t font = 0;
  if (ad::adfont_775(&font, n, int16_t(3), Handle(nullptr))) return font;
  Handle list = nullptr;
  ad::adfont_771(&list);
  if (list && ad::adfont_775(&font, n, int16_t(3), list)) return font;
  if (!addmissing) return 0;
  txtattrib a{};
  addmissingfont8(&a, name, list, 0);
  return a.font;
}

}  // namespace

int16_t addmissingfont8(txtattrib* attributes, const uint8_t* name, Handle list, uint8_t) {
  if (!list) ad::adfont_771(&list);
  if (!list || GetHandleSize(list) < 2) return attributes->font = 0;
  // The first negative id from -2 down that the document's list does not hold.
  std::vector<int16_t> used;
  // The list begins with a 2-byte entry count and its entries start at byte 2, hence the cursor.
  int16_t count = 0;
  std::memcpy(&count, *list, 2);
  int32_t cursor = 2;
  fontlistentry e{};
  for (int16_t k = 0; k < count && ad::adfont_767(list, &e, &cursor, int32_t(1)) == 0; ++k) used.push_back(e.number);
  // With -2 and -3 taken, the new font becomes -4.
  int16_t id = -2;
  while (std::find(used.begin(), used.end(), id) != used.end()) --id;
  e = {};
  e.number = id;
  std::memcpy(e.name, name, size_t(name[0]) + 1);
  std::memcpy(e.altname, name, size_t(name[0]) + 1);
  fontlistdetail d{};
  d.number = id;
  std::memset(d.flags, 1, sizeof d.flags);
  Handle details = nullptr;
  ad::adfont_772(&details);
  int32_t newsize = 0;
  if (ad::adfont_768(list, details, &e, &d, &newsize, int32_t(2)) == 0) {
    // The count is raised only once the entry is in, and *list is read afresh because the
    // insertion may have moved the block.
    ++count;
    std::memcpy(*list, &count, 2);
  }
  missingfont = 1;
  return attributes->font = id;
}

int16_t wordfontofftc(int16_t ftc) {
  int32_t length = 0;
  const uint8_t* f = FfnAt(ftc, &length);
  if (!f) return 0;
  uint8_t chs = f[4];
  uint8_t script = CharsetToScript(chs == 88 ? 238 : chs);
  Str255 name;
  FfnName(f, length, script, name);
  if (!name[0]) return 0;
  static const uint8_t kSymbol[] = "\x06Symbol";
  // BreakRun and getrun test this flag to keep the font's own character codes, so it has to be set
  // before the run's text is converted.
  if (name[0] == 6 && !std::memcmp(name + 1, kSymbol + 1, 6)) readingSymbolChars = 1;
  return FindHostFont(name, true);
}

namespace {
// The host's font for Word's default one, looked up once per import or
// export: every run with default attributes asks for it, and a font the host
// lacks is entered as missing on the first lookup and found in the list after.
bool gDefaultKnown = false;
int16_t gDefaultFont = 0, gDefaultItem = 0;
}  // namespace

void forgetdefaultwordfont() { gDefaultKnown = false; }

int16_t defaultwordfont(bool fromdocument) {
  Str255 name;
  if (fromdocument) {
    int16_t ftc = 0;
    // The STSHI's last word names the sheet's default font.
    if (STSH && STSHsize >= 4) {
      const auto* s = reinterpret_cast<const uint8_t*>(STSH);
      int32_t cb = U16(s);
      // The leading word cb counts the bytes after itself, so the last word starts at offset cb.
      // With cb = 18 the data fills bytes 2 to 19 and the word sits at 18. A cb that passes
      // STSHsize leaves index 0 in force.
      if (cb >= 2 && 2 + cb <= STSHsize) ftc = int16_t(U16(s + cb));
    }
    int32_t length = 0;
    const uint8_t* f = FfnAt(ftc, &length);
    if (f) {
      FfnName(f, length, docinfo.flags, name);
      if (name[0]) return FindHostFont(name, true);
    }
  }
  // Cache key of language and string item: langid 0 gives 42001 with codes and 42002 without. The
  // cast wraps both to negative numbers, yet they stay distinct, which is all the comparison
  // needs.
  const int16_t item = int16_t((21000 + langid) * 2 + (docinfo.codes ? 1 : 2));
  if (gDefaultKnown && gDefaultItem == item) return gDefaultFont;
  GetIndString(name, int16_t(21000 + langid), docinfo.codes ? 1 : 2);
  gDefaultFont = FindHostFont(name, true);
  gDefaultItem = item;
  gDefaultKnown = true;
  return gDefaultFont;
}

// ---- Export ----------------------------------------------------------------

namespace {

std::vector<std::string> gFontNames;  // host names of the FFNs, in order

// Builds one entry in a byte vector and appends it to the handle. gFontNames, numberoffonts and
// the table grow together, so a name's position in the vector is its index in the table.
void AddFfn(const std::string& name, uint8_t flags, const uint8_t* panose, const uint8_t* signature) {
  std::vector<uint8_t> b(size_t(kFfnName), 0);
  b[0] = uint8_t(name.size() * 2 + 41);
  b[1] = flags;
  b[2] = 400 & 0xFF;
  b[3] = 400 >> 8;
  if (panose) std::memcpy(b.data() + 6, panose, 10);
  if (signature) std::memcpy(b.data() + 16, signature, 24);
  std::vector<uint16_t> u(name.size() + 1, 0);
  int32_t n = name.empty() ? 0
                           : unicodefrommultibyte(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()),
                                                  u.data(), int32_t(u.size()), gEncoding, nullptr, false, false);
  for (int32_t k = 0; k < n; ++k) {
    b.push_back(uint8_t(u[size_t(k)]));
    b.push_back(uint8_t(u[size_t(k)] >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  // Set again from the real size, since conversion need not give one unit per byte. "Arial" makes
  // 40 + 10 + 2 = 52 bytes and stores 51.
  b[0] = uint8_t(b.size() - 1);
  Size at = GetHandleSize(hndlfonttable);
  SetHandleSize(hndlfonttable, at + Size(b.size()));
  // Leaving here keeps the name list and the count in step with a table that did not grow.
  if (MemError()) {
    fserr = MemError();
    return;
  }
  std::memcpy(*hndlfonttable + at, b.data(), b.size());
  gFontNames.push_back(name);
  ++numberoffonts;
  auto* t = reinterpret_cast<uint8_t*>(*hndlfonttable);
  t[0] = uint8_t(numberoffonts);
  t[1] = uint8_t(numberoffonts >> 8);
}

}  // namespace

// Starts from the 4-byte header and enters three fixed fonts, whose order makes them indexes 0, 1
// and 2.
void BuildFontTable() {
  clearw8fonts();
  hndlfonttable = NewHandleClear(4);
  if (!hndlfonttable) {
    fserr = memFullErr;
    return;
  }
  static const uint8_t kPanose[3][10] = {{2, 2, 6, 3, 5, 4, 5, 2, 3, 4},
                                         {5, 5, 1, 2, 1, 7, 6, 2, 5, 7},
                                         {2, 0x0B, 6, 4, 2, 2, 2, 2, 2, 4}};
  static const uint8_t kText[24] = {0x87, 0x7A, 0, 0x20, 0, 0, 0, 0x80, 8, 0, 0, 0,
                                    0,    0,    0, 0,    0xFF, 1, 0, 0, 0, 0, 0, 0};
  uint8_t symbol[24] = {};
  symbol[7] = 0x10;
  symbol[19] = 0x80;
  AddFfn("Times New Roman", 0x16, kPanose[0], kText);
  AddFfn("Symbol", 0x16, kPanose[1], symbol);
  AddFfn("Arial", 0x26, kPanose[2], kText);
}

int16_t FindWordFontId(int16_t font) {
  if (!hndlfonttable) return 0;
  Str255 name{};
  int16_t f = font;
  if (!ad::adfont_775(&f, name, int16_t(4), Handle(nullptr))) {
    Handle list = nullptr;
    ad::adfont_771(&list);
    // The first lookup had the address of f, so the id is put back before the second. A font
    // without a name in either place gets index 0, the first entry of BuildFontTable.
    f = font;
    if (!list || !ad::adfont_775(&f, name, int16_t(4), list)) return 0;
  }
  std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
  for (size_t k = 0; k < gFontNames.size(); ++k)
    if (gFontNames[k] == n) return int16_t(k);
  AddFfn(n, 0x16, nullptr, nullptr);
  return int16_t(numberoffonts - 1);
}

int32_t writeoutFontTable() {
  if (!hndlfonttable) return 0;
  offset[1] = currtableloc;
  size[1] = int32_t(GetHandleSize(hndlfonttable));
  if (int16_t e = settabledata8(size[1], *hndlfonttable)) return fserr = e;
  // Advances only after a successful write, so the next table starts right behind this one.
  currtableloc += size[1];
  return 0;
}

void clearw8fonts() {
  if (ffn) DisposeHandle(ffn);
  ffn = nullptr;
  if (hndlfonttable) DisposeHandle(hndlfonttable);
  hndlfonttable = nullptr;
  numberoffonts = 0;
  gFontNames.clear();
}
