// Style sheets both ways: the file's STSH handed to the style manager as host
// style records, the Word defaults, the append step, and the STSH an export
// builds from the host styles its text uses.
#include "wordfilter/Styles.h"

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "wordfilter/Encoding.h"
#include "wordfilter/Properties.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"
#include "wordfilter/Word97.h"

// One handle per istd, null where the slot holds no style. gSlotPara at the same index tells
// whether it is a parastylerec or a txtstylerec. The handles and the tab lists inside paragraph
// records belong to this list, and clearw8styles disposes of both.
std::vector<Handle> stylesheetlist;
// Host style number to istd for an export. The index is the host number less one, so host style 3
// sits at [2]. The value -1 means not written yet and -2 means being written now, which is what
// stops updateSTSH on a loop of styles.
std::vector<int16_t> xparatowstyle, xchartowstyle;
// One-based host numbers of the styles written as istd 0 and istd 10. They stay 0 when the host
// has no style of that name, which is why updateSTSH also tests basedon > 0 before comparing.
int16_t normalparaid = 0, normalcharid = 0;
Handle hndlSTSH = nullptr;

namespace {

constexpr int16_t kMessageStrings = 21000;
// All twelve bits of an istd field set, meaning no style. The base and next fields share their
// words with a 4-bit value, so no istd can be larger than this.
constexpr uint16_t kNoIstd = 4095;
// These three are negative as int16_t, so they cannot be mistaken for an istd or a host style
// number. The basedon > 0 and next > 0 tests of the export pass over them.
constexpr int16_t kNormalRef = int16_t(0x8003), kSelfRef = int16_t(0x8004), kNoneRef = int16_t(0x8005);

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// kBuilding marks a style whose base is still being built further down the recursion. Meeting it
// again there means the base chain loops.
enum Slot : uint8_t { kUnbuilt, kBuilding, kBuilt, kNoStyle };
std::vector<uint8_t> gSlotState;
std::vector<uint8_t> gSlotPara;  // 1 paragraph style

// The STD of istd: its bytes (after its length word) and length; false when empty or missing.
bool StdAt(int16_t istd, const uint8_t** std, int32_t* length) {
  if (!STSH || istd < 0 || istd >= numstds) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(STSH);
  int32_t cbStshi = U16(s);
  // The STDs have no index, so reaching istd n means stepping over the n before it. With cbStshi
  // 18 the first length word is at 20. An empty slot still takes its two-byte length word, so it
  // counts in the walk.
  int32_t at = 2 + cbStshi;
  for (int16_t k = 0; k < istd; ++k) {
    if (STSHsize - at < 2) return false;
    at += 2 + U16(s + at);
  }
  if (STSHsize - at < 2) return false;
  int32_t cb = U16(s + at);
  if (cb == 0 || cb > STSHsize - at - 2) return false;
  *std = s + at + 2;
  *length = cb;
  return true;
}

void MessageString(uint8_t* out, int16_t item) { GetIndString(out, int16_t(kMessageStrings + langid), item); }

// A style name from UTF-16 (count, characters) into the record's C string.
void StdName(const uint8_t* std, int32_t length, stylehead& head) {
  std::memset(head.name, 0, sizeof head.name);
  int32_t at = cbSTDBaseInFile;
  if (length - at < 2) return;
  int32_t n = U16(std + at);
  // The stored count is cut to the characters that fit in the STD. With length 30 and the count at
  // 10, 18 bytes remain, so at most 9 characters are taken.
  n = std::min<int32_t>(n, (length - at - 2) / 2);
  if (n <= 0) return;
  std::vector<uint8_t> bytes(std + at + 2, std + at + 2 + n * 2);
  uint8_t out[256];
  int32_t got = unicode2multibyte(bytes.data(), int32_t(bytes.size()), out, 255, 0, true);
  got = std::min<int32_t>(got, 63);
  std::memcpy(head.name, out, size_t(got));
}

// A UPX of the STD at `at` as a grpprl (16-bit length first), within the STD.
const uint8_t* Upx(const uint8_t* std, int32_t length, int32_t* at) {
  // UPXs start at even offsets from the start of the STD. An offset of 21 moves to 22; with a cb
  // of 5 the offset is left at 29, and the next call moves it on to 30. Callers must therefore
  // read the UPXs in file order through the same offset.
  if (*at & 1) ++*at;
  if (length - *at < 2) return nullptr;
  int32_t cb = U16(std + *at);
  if (cb > length - *at - 2) return nullptr;
  const uint8_t* p = std + *at;
  *at += 2 + cb;
  return p;
}

Handle DuplicateTabs(Handle tabs) {
  if (!tabs) return nullptr;
  // HandToHand replaces the handle it is given with the new one, so it works on a local and the
  // caller's list stays as it was. Null comes back both for no list and for a failed copy.
  Handle copy = tabs;
  if (HandToHand(&copy)) return nullptr;
  return copy;
}

}  // namespace

// Works out where the first UPX starts. With a 10-byte base and the name "Normal" this is 10 + 2 +
// 7 * 2 = 26, the seventh character being the closing zero. The count is not included in itself,
// nor is that zero.
int32_t EVENEXCEPTIONOFFSET(const uint8_t* std) {
  // The name (count, characters, zero) after the base, then an even offset.
  int32_t at = cbSTDBaseInFile;
  int32_t n = U16(std + at);
  at += 2 + (n + 1) * 2;
  return (at + 1) & ~1;
}

// The starting point for a style without a usable base. Import lays the file's exceptions over
// these values and export writes only the differences from them, so a change here alters both
// directions. Size, scale and shade carry 16 fraction bits: size 10 is stored as 655360.
void worddefaulttextinfo(txtattrib* a, Boolean fromdocument) {
  std::memset(a, 0, sizeof *a);
  a->font = defaultwordfont(fromdocument);
  a->size = 10 << 16;
  a->scale = 1 << 16;
  a->color = 1;
  a->shade = 1 << 16;
  a->script = 0;
}

void worddefaultparainfo(paraattrib* p) {
  std::memset(p, 0, sizeof *p);
  p->paraflags2 = 0x60;
  p->paraflags = 0x08;
  p->host2 = p->keepstart = p->keepend = 2;
  p->align = 0;
  p->tabindex = -1;
  for (pararule* r : {&p->ruleabove, &p->rulebelow}) {
    r->width = 1 << 15;
    r->style = 0;
    r->color = 1;
    r->shade = 1 << 16;
  }
}

int16_t buildwordstyle(int16_t istd) {
  if (fserr) return fserr;
  if (istd < 0 || size_t(istd) >= gSlotState.size()) return 0;
  // Makes repeated calls harmless. A base built early for a derived style is skipped when the loop
  // in getwrdstyles reaches it, and a style that is its own ancestor returns here instead of
  // recursing without end.
  if (gSlotState[size_t(istd)] != kUnbuilt) return 0;
  const uint8_t* std = nullptr;
  int32_t length = 0;
  if (!StdAt(istd, &std, &length) || length < int32_t(cbSTDBaseInFile) || cbSTDBaseInFile < 8) {
    gSlotState[size_t(istd)] = kNoStyle;
    return 0;
  }
  // Each word packs a 4-bit value below a 12-bit one. 0x0021 is a paragraph style (1) based on
  // istd 2, and 0xFFF1 is a paragraph style with no base.
  uint16_t sgc = U16(std + 2) & 0x0F, istdBase = U16(std + 2) >> 4;
  uint16_t istdNext = U16(std + 4) >> 4;
  if (sgc != 1 && sgc != 2) {
    gSlotState[size_t(istd)] = kNoStyle;
    return 0;
  }
  const bool para = sgc == 1;
  gSlotState[size_t(istd)] = kBuilding;
  // The base comes first because its finished record is copied below, and so that the style
  // manager receives it before the styles built on it. If A and B are based on each other,
  // building A builds B from the defaults, and A is then based on B.
  if (istdBase != kNoIstd) buildwordstyle(int16_t(istdBase));

  Handle h = NewHandleClear(Size(para ? sizeof(parastylerec) : sizeof(txtstylerec)));
  if (!h) return fserr = memFullErr;
  // A base that is missing, of the other kind or still being built (a
  // cycle) gives the defaults.
  bool based = istdBase != kNoIstd && istdBase < gSlotState.size() && gSlotState[istdBase] == kBuilt &&
               stylesheetlist[istdBase] && gSlotPara[istdBase] == para;
  if (para) {
    auto* r = reinterpret_cast<parastylerec*>(*h);
    if (based) {
      *r = *reinterpret_cast<parastylerec*>(*stylesheetlist[istdBase]);
      // The record copy above leaves both styles holding the same tab handle. Without a list of
      // its own, this style's tab changes would reach the base, and clearw8styles would dispose of
      // one handle twice.
      r->tabs.tabs = DuplicateTabs(r->tabs.tabs);
    } else {
      worddefaultparainfo(&r->paragraph);
      r->charstyle = -2;
      worddefaulttextinfo(&r->attributes, true);
      r->head.hostflags &= uint8_t(~0xE0);
    }
    r->head.basedon = istd == 0 ? kNormalRef : istdBase == kNoIstd ? kNoneRef : int16_t(istdBase);
    // The test for 0 comes before the test for itself, so istd 0 followed by itself gets
    // kNormalRef and not kSelfRef.
    r->head.nextstyle = istdNext == 0 ? kNormalRef : istdNext == uint16_t(istd) ? kSelfRef : int16_t(istdNext);
    int32_t at = EVENEXCEPTIONOFFSET(std);
    // A paragraph style holds its paragraph exceptions first and its character exceptions second.
    // The second can only be found once the first has moved the offset, so if the first does not
    // fit, both are left out and the style keeps what it inherited.
    if (const uint8_t* papx = Upx(std, length, &at)) {
      uint16_t count = r->tabs.count;
      makeparastyle(papx, &r->paragraph, &count, &r->tabs.tabs, true, nullptr);
      r->tabs.count = count;
      if (const uint8_t* chpx = Upx(std, length, &at)) {
        // The language is found among the character exceptions but is kept in the paragraph
        // record, so it goes through a local of the type maketextstyle takes and is narrowed on
        // the way back.
        int16_t lang = r->paragraph.hyphlanguage;
        maketextstyle(chpx, &r->attributes, nullptr, nullptr, &lang);
        r->paragraph.hyphlanguage = uint8_t(lang);
      }
    }
    r->charstyle = -2;
    if (r->tabs.count == 0 && r->tabs.tabs) {
      DisposeHandle(r->tabs.tabs);
      r->tabs.tabs = nullptr;
    }
    StdName(std, length, r->head);
  } else {
    auto* r = reinterpret_cast<txtstylerec*>(*h);
    if (based) *r = *reinterpret_cast<txtstylerec*>(*stylesheetlist[istdBase]);
    else worddefaulttextinfo(&r->attributes, true);
    r->head.hostflags = uint8_t((r->head.hostflags & ~0xE0) | 0x04);
    r->head.basedon = istd == 0 ? kNormalRef : istdBase == kNoIstd ? kNoneRef : int16_t(istdBase);
    r->head.nextstyle = 0;
    int32_t at = EVENEXCEPTIONOFFSET(std);
    const uint8_t* chpx = Upx(std, length, &at);
    if (chpx && U16(chpx) > 0) {
      maketextstyle(chpx, &r->attributes, nullptr, nullptr, nullptr);
    } else if (!based) {
      txtstylerec first{};
      if (getstylebyindex2(0, &first, false)) r->attributes = first.attributes;
    }
    StdName(std, length, r->head);
  }
  stylesheetlist[size_t(istd)] = h;
  gSlotPara[size_t(istd)] = para;
  gSlotState[size_t(istd)] = kBuilt;
  if (SM_funchndl) {
    // The manager copies the record; the tab list stays ours until clearw8styles.
    int16_t id = istd;
    if (SM_slot<SM_AddStyle_fn>(SM_AddStyle)(&id, h, para) == 12) return fserr = memFullErr;
  }
  return fserr;
}

int16_t getwrdstyles() {
  if (fserr) return fserr;
  clearw8styles();
  // A sheet too small to hold anything is not an error: the document simply has no styles, and the
  // lists stay empty after the clearing above.
  if (size[0] < 4) return fserr;
  STSH = NewPtr(size[0]);
  if (!STSH) return fserr = memFullErr;
  STSHsize = size[0];
  gettabledata8(offset[0], size[0], STSH);
  if (fserr) return fserr;
  const auto* s = reinterpret_cast<const uint8_t*>(STSH);
  int32_t cbStshi = U16(s);
  // The header must reach at least through the two words read next, the style count at 2 and the
  // STD base size at 4.
  if (cbStshi < 4 || cbStshi + 2 > STSHsize) return fserr = -1;
  // 4096 is as many styles as a 12-bit istd can number, and it keeps the count within int16_t.
  numstds = int16_t(std::min<int32_t>(U16(s + 2), 4096));
  cbSTDBaseInFile = U16(s + 4);
  stylesheetlist.assign(size_t(numstds), nullptr);
  gSlotState.assign(size_t(numstds), kUnbuilt);
  gSlotPara.assign(size_t(numstds), 0);
  for (int16_t k = 0; k < numstds && !fserr; ++k) buildwordstyle(k);
  hasdropcap = 0;
  return fserr;
}

// Takes down the state of both directions, the sheet read and the sheet being built, since they
// share numstds. The kinds in gSlotPara are needed to find the tab lists, so they are cleared only
// after the loop.
void clearw8styles() {
  for (size_t k = 0; k < stylesheetlist.size(); ++k) {
    Handle h = stylesheetlist[k];
    if (!h) continue;
    if (gSlotPara[k]) {
      auto* r = reinterpret_cast<parastylerec*>(*h);
      if (r->tabs.tabs) DisposeHandle(r->tabs.tabs);
    }
    DisposeHandle(h);
  }
  stylesheetlist.clear();
  gSlotState.clear();
  gSlotPara.clear();
  if (STSH) DisposePtr(STSH);
  STSH = nullptr;
  STSHsize = 0;
  numstds = 0;
  if (hndlSTSH) DisposeHandle(hndlSTSH);
  hndlSTSH = nullptr;
  xparatowstyle.clear();
  xchartowstyle.clear();
  normalparaid = normalcharid = 0;
  hasdropcap = 0;
  newcharstyle = 0;
  charstyleistd = 0;
}

const uint8_t* firstSTD(int32_t* bytes) {
  if (!STSH || STSHsize < 2) return nullptr;
  const auto* s = reinterpret_cast<const uint8_t*>(STSH);
  int32_t at = 2 + U16(s);
  if (at > STSHsize) return nullptr;
  *bytes = STSHsize - at;
  return s + at;
}

namespace {

// The style lists the last append handed over: the host copies what they
// hold, so they (and their tab lists) stay ours until the next append or
// the take-down.
Handle gHandedParas = nullptr, gHandedChars = nullptr;

}  // namespace

void releaseappendedstyles() {
  if (gHandedParas) {
    auto* recs = reinterpret_cast<parastylerec*>(*gHandedParas);
    for (Size k = 0; k < GetHandleSize(gHandedParas) / Size(sizeof(parastylerec)); ++k)
      if (recs[k].tabs.tabs) DisposeHandle(recs[k].tabs.tabs);
    DisposeHandle(gHandedParas);
  }
  if (gHandedChars) DisposeHandle(gHandedChars);
  gHandedParas = gHandedChars = nullptr;
}

// Gives the host lists that outlive the style manager, which append_callback shuts down straight
// afterwards. The record handles are kept in the two globals as well, so that
// releaseappendedstyles can find them later.
int16_t handappendedstyles(adappendrec* r) {
  releaseappendedstyles();
  Handle p = NewHandle(0), c = NewHandle(0);
  if (!p || !c || SM_slot<SM_GetAllStyles_fn>(SM_GetAllStyles)(p, c) == 12) {
    if (p) DisposeHandle(p);
    if (c) DisposeHandle(c);
    return memFullErr;
  }
  // The host takes the lists with tab lists of their own.
  auto* recs = reinterpret_cast<parastylerec*>(*p);
  for (Size k = 0; k < GetHandleSize(p) / Size(sizeof(parastylerec)); ++k)
    recs[k].tabs.tabs = DuplicateTabs(recs[k].tabs.tabs);
  r->parastyles = gHandedParas = p;
  r->charstyles = gHandedChars = c;
  return 0;
}

int32_t append_callback(adappendrec* r) {
  fserr = 0;
  releaseappendedstyles();
  if (!SM_funchndl && SM_STUB_filltable(&SM_funchndl)) return fserr = memFullErr;
  if (SM_slot<SM_InitStyleManager_fn>(SM_InitStyleManager)(PLUGINID_WORD)) return fserr = -1;
  SM_slot<SM_AddStylesPreference_fn>(SM_AddStylesPreference)(PLUGINID_WORD, false);
  int32_t length = 0;
  // The order matters: the streams must be open before the FIB is read, and getwrdstyles needs the
  // offset and size of the sheet. A failure at one step skips the rest.
  if (!initmsoftwrd(r->fileref, 0, &length) && !decipherFIB()) getwrdstyles();
  if (!fserr && handappendedstyles(r)) fserr = memFullErr;
  SM_slot<SM_AddStylesPreference_fn>(SM_AddStylesPreference)(PLUGINID_WORD, true);
  // The manager's lists go even after a failure, which the result still reports.
  int32_t answer = SM_slot<SM_DeinitStyleManager_fn>(SM_DeinitStyleManager)(PLUGINID_WORD);
  if (fserr) answer = fserr;
  clearw8styles();
  clearw8fonts();
  closeolefile();
  return answer;
}

// ---- Export ----------------------------------------------------------------

namespace {

constexpr uint16_t fHasUpe = 0x4000, fInvalHeight = 0x2000;
constexpr int32_t kStshiBytes = 18;

// A host style look-up's outcome, kept unless a failure is recorded.
void StoreLookup(bool found) {
  // An fserr of 1 only means that the last look-up found nothing, and a later successful one
  // clears it. Other nonzero values are real failures and are never overwritten here.
  if (fserr == 0 || fserr == 1) fserr = found ? 0 : 1;
}

void Add16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void EvenPad(std::vector<uint8_t>& b) {
  if (b.size() & 1) b.push_back(0);
}

// An STD: its base, its name in UTF-16 and its UPXs at even offsets.
std::vector<uint8_t> MakeStd(uint16_t sti, uint16_t flags, uint16_t sgc, uint16_t istdBase, uint16_t cupx,
                             uint16_t istdNext, const uint8_t* name,
                             const std::vector<std::vector<uint8_t>>& upxs) {
  std::vector<uint8_t> b;
  Add16(b, sti | flags);
  Add16(b, sgc | istdBase << 4);
  Add16(b, cupx | istdNext << 4);
  // Holds the place of the STD's total length, which is known only at the end and is patched into
  // bytes 6 and 7. With the word after it the base comes to 10 bytes, the size initializeSTSH puts
  // in the header.
  Add16(b, 0);  // bchUpe, below
  Add16(b, 0);
  uint16_t u[256];
  int32_t n = name[0] ? unicodefrommultibyte(name + 1, name[0], u, 255, gEncoding, nullptr, false, false) : 0;
  Add16(b, uint32_t(n));
  for (int32_t k = 0; k < n; ++k) Add16(b, u[k]);
  Add16(b, 0);
  for (const auto& upx : upxs) {
    EvenPad(b);
    Add16(b, uint32_t(upx.size()));
    b.insert(b.end(), upx.begin(), upx.end());
  }
  EvenPad(b);
  b[6] = uint8_t(b.size());
  b[7] = uint8_t(b.size() >> 8);
  return b;
}

std::vector<uint8_t> Chpx(const txtattrib& run, const txtattrib& base) {
  uint8_t buf[256];
  int32_t n = makecharexceptions(&run, &base, -1, 0, 0, false, buf);
  if (n < 2) return {};
  // The first byte of the buffer is dropped because MakeStd writes its own 16-bit length before
  // each UPX. Fewer than two bytes means no differences and gives an empty UPX.
  return std::vector<uint8_t>(buf + 1, buf + n);
}

std::vector<uint8_t> Papx(int16_t istd, const parastylerec& style, const paraattrib& base, const tabspec* basetabs) {
  uint8_t buf[1024];
  const tabentry* rt = style.tabs.tabs ? reinterpret_cast<const tabentry*>(*style.tabs.tabs) : nullptr;
  const tabentry* bt = basetabs && basetabs->tabs ? reinterpret_cast<const tabentry*>(*basetabs->tabs) : nullptr;
  int32_t n = makeparaexceptions(&style.paragraph, &base, rt, rt ? style.tabs.count : 0, bt,
                                 bt ? basetabs->count : 0, istd, buf);
  return std::vector<uint8_t>(buf, buf + n);
}

void NameOf(const stylehead& h, uint8_t* out) {
  size_t n = strnlen(reinterpret_cast<const char*>(h.name), 63);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, h.name, n);
}

void ReleaseTabs(parastylerec& r) {
  if (r.tabs.tabs) DisposeHandle(r.tabs.tabs);
  r.tabs.tabs = nullptr;
}

int16_t MapOf(std::vector<int16_t>& map, int16_t host) {
  if (host <= 0 || size_t(host) > map.size()) return -1;
  return map[size_t(host - 1)];
}

}  // namespace

// Appends one length word and STD, and so gives it the next istd, the value of numstds before the
// call. Zero bytes make an empty slot that still uses up a number. The count in the header is
// rewritten each time, so the sheet is consistent after every call.
int16_t addstdtoSTSH(const uint8_t* std, int32_t bytes) {
  if (!hndlSTSH) return fserr = memFullErr;
  Size at = GetHandleSize(hndlSTSH);
  SetHandleSize(hndlSTSH, at + 2 + bytes);
  if (MemError()) return fserr = MemError();
  // Taken only after the resize, which may move the block.
  auto* p = reinterpret_cast<uint8_t*>(*hndlSTSH);
  p[at] = uint8_t(bytes);
  p[at + 1] = uint8_t(bytes >> 8);
  if (bytes) std::memcpy(p + at + 2, std, size_t(bytes));
  ++numstds;
  p[2] = uint8_t(numstds);
  p[3] = uint8_t(numstds >> 8);
  return 0;
}

void initializeSTSH() {
  if (hndlSTSH) DisposeHandle(hndlSTSH);
  hndlSTSH = NewHandleClear(2 + kStshiBytes);
  if (!hndlSTSH) {
    fserr = memFullErr;
    return;
  }
  numstds = 0;
  xparatowstyle.assign(size_t(countstyles(1) + 1), -1);
  xchartowstyle.assign(size_t(countstyles(0) + 1), -1);
  normalparaid = normalcharid = 0;
  txtattrib deftext{};
  worddefaulttextinfo(&deftext, false);
  paraattrib defpara{};
  worddefaultparainfo(&defpara);
  int16_t ftc = FindWordFontId(deftext.font);
  // The first word is the style count, which addstdtoSTSH keeps up to date. The second is the base
  // size that MakeStd writes.
  const uint16_t stshi[9] = {0, 10, 1, 91, 15, 2, uint16_t(ftc), uint16_t(ftc), uint16_t(ftc)};
  auto* p = reinterpret_cast<uint8_t*>(*hndlSTSH);
  p[0] = kStshiBytes;
  for (int k = 0; k < 9; ++k) {
    p[2 + 2 * k] = uint8_t(stshi[k]);
    p[3 + 2 * k] = uint8_t(stshi[k] >> 8);
  }

  // istd 0, Normal: the host's paragraph style of that name, else the defaults.
  Str255 name;
  MessageString(name, 6);
  parastylerec normal{};
  int16_t index = 0;
  bool has = getstylebyname2(name, &normal, &index, true);
  if (has) {
    normalparaid = int16_t(index + 1);
    if (size_t(index) < xparatowstyle.size()) xparatowstyle[size_t(index)] = 0;
  } else {
    normal.paragraph = defpara;
    normal.attributes = deftext;
  }
  std::vector<uint8_t> std0 =
      MakeStd(0, fHasUpe, 1, kNoIstd, 2, 0, name, {Papx(0, normal, defpara, nullptr), Chpx(normal.attributes, deftext)});
  if (has) ReleaseTabs(normal);
  addstdtoSTSH(std0.data(), int32_t(std0.size()));
  // Empty slots for istd 1 to 9, so that Default Paragraph Font lands on 10. With the five after
  // it the fixed part takes 16 slots, and the first style added by updateSTSH gets istd 16.
  for (int k = 1; k <= 9; ++k) addstdtoSTSH(nullptr, 0);

  // istd 10, Default Paragraph Font.
  MessageString(name, 7);
  if (getstylebyname2(name, nullptr, &index, false)) {
    normalcharid = int16_t(index + 1);
    if (size_t(index) < xchartowstyle.size()) xchartowstyle[size_t(index)] = 10;
  }
  std::vector<uint8_t> std10 = MakeStd(65, fHasUpe, 2, kNoIstd, 1, 10, name, {{}});
  addstdtoSTSH(std10.data(), int32_t(std10.size()));
  for (int k = 11; k <= 15; ++k) addstdtoSTSH(nullptr, 0);
}

// Adds a host style to the sheet the first time it is used, with the styles it refers to ahead of
// it. Zero for either argument skips that kind, which is how the recursion asks for one kind only.
void updateSTSH(int16_t charstyle, int16_t parastyle) {
  txtattrib deftext{};
  paraattrib defpara{};
  if (parastyle > 0 && parastyle != normalparaid && MapOf(xparatowstyle, parastyle) == -1) {
    xparatowstyle[size_t(parastyle - 1)] = -2;
    parastylerec r{};
    bool found = getstylebyindex2(int16_t(parastyle - 1), &r, true);
    StoreLookup(found);
    if (found) {
      int16_t basedon = r.head.basedon, next = r.head.nextstyle;
      if (basedon > 0) updateSTSH(0, basedon);
      if (next > 0) updateSTSH(0, next);
      // Read after the recursion, because the base and next styles have appended themselves and
      // moved numstds. The map is set before wnext is worked out, so a style that names itself as
      // next finds its own istd.
      int16_t istd = numstds;
      xparatowstyle[size_t(parastyle - 1)] = istd;
      int16_t wbase = basedon == normalparaid && basedon > 0 ? 0 : MapOf(xparatowstyle, basedon);
      int16_t wnext = next == 0 ? istd : next == normalparaid ? 0 : MapOf(xparatowstyle, next);
      parastylerec base{};
      bool hasbase = wbase >= 0 && basedon > 0 && getstylebyindex2(int16_t(basedon - 1), &base, true);
      if (basedon > 0) StoreLookup(hasbase);
      // The differences must be taken against the same base the STD names. Without one, the STD
      // says kNoIstd and the differences are taken from the Word defaults, the point a reader
      // starts from.
      if (!hasbase) {
        worddefaultparainfo(&defpara);
        worddefaulttextinfo(&deftext, false);
        base.paragraph = defpara;
        base.attributes = deftext;
      }
      Str255 name;
      NameOf(r.head, name);
      std::vector<uint8_t> std =
          MakeStd(4094, fHasUpe, 1, wbase >= 0 ? uint16_t(wbase) : kNoIstd, 2, wnext >= 0 ? uint16_t(wnext) : kNoIstd,
                  name, {Papx(istd, r, base.paragraph, hasbase ? &base.tabs : nullptr), Chpx(r.attributes, base.attributes)});
      addstdtoSTSH(std.data(), int32_t(std.size()));
      FindWordFontId(r.attributes.font);
      if (hasbase) ReleaseTabs(base);
      ReleaseTabs(r);
    } else {
      // Back to not written, so getindexofstyle does not report the style and a later use looks it
      // up again.
      xparatowstyle[size_t(parastyle - 1)] = -1;
    }
  }
  if (charstyle > 0 && charstyle != normalcharid && MapOf(xchartowstyle, charstyle) == -1) {
    xchartowstyle[size_t(charstyle - 1)] = -2;
    txtstylerec r{};
    bool found = getstylebyindex2(int16_t(charstyle - 1), &r, false);
    StoreLookup(found);
    if (!found) {
      xchartowstyle[size_t(charstyle - 1)] = -1;
      return;
    }
    int16_t basedon = r.head.basedon;
    if (basedon > 0) updateSTSH(basedon, 0);
    int16_t istd = numstds;
    xchartowstyle[size_t(charstyle - 1)] = istd;
    // The host's default character style is always istd 10, just as the normal paragraph style is
    // 0 above.
    int16_t wbase = basedon == normalcharid && basedon > 0 ? 10 : MapOf(xchartowstyle, basedon);
    txtstylerec base{};
    bool hasbase = wbase >= 0 && basedon > 0 && getstylebyindex2(int16_t(basedon - 1), &base, false);
    if (basedon > 0) StoreLookup(hasbase);
    if (!hasbase) worddefaulttextinfo(&base.attributes, false);
    Str255 name;
    NameOf(r.head, name);
    std::vector<uint8_t> std = MakeStd(4094, fHasUpe | fInvalHeight, 2, wbase >= 0 ? uint16_t(wbase) : kNoIstd, 1,
                                       uint16_t(istd), name, {Chpx(r.attributes, base.attributes)});
    addstdtoSTSH(std.data(), int32_t(std.size()));
    FindWordFontId(r.attributes.font);
  }
}

// Kind 0 is a character style and 1 a paragraph style. A negative answer means the style has no
// istd, which also covers host numbers of 0 or less and those beyond the map.
int16_t getindexofstyle(int16_t kind, int16_t host) {
  if (kind == 0) return MapOf(xchartowstyle, host);
  if (kind == 1) return MapOf(xparatowstyle, host);
  return -1;
}

int32_t writeoutSTSH() {
  if (!hndlSTSH) return 0;
  // The sheet goes at the current end of the table stream, and its place is noted in entry 0, the
  // one getwrdstyles reads from. currtableloc moves on only once the write has succeeded.
  offset[0] = currtableloc;
  size[0] = int32_t(GetHandleSize(hndlSTSH));
  if (int16_t e = settabledata8(size[0], *hndlSTSH)) return fserr = e;
  currtableloc += size[0];
  return 0;
}
