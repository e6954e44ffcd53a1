// The FIB, the bin tables, the FKPs, the style sheet, the font table and the
// sprm lengths of a Word 6/95 file.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "wordfilter/Shell.h"
#include "wordfilter/Word6.h"

// Turns the raw bytes of the header, page tables, style sheet and font table into values that the
// import walks. decipherFIB6 has to run first, because it fills the places, sizes and counts that
// later reads start from. binpages6 then lists the formatted pages of one table, and the two FKP
// readers split such a page into runs with their property groups. The style and font lookups work
// on buffers the caller has loaded.
int32_t offset6[12], size6[12];
int16_t count6[2];
int64_t textlimit6 = 0;
w6docinfo docinfo6{};
Boolean extchars6 = 0;

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int32_t I32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

constexpr uint16_t kWord6Ident = 0xA5DC;
constexpr uint16_t kFarEastIdents[] = {0xA697, 0xA698, 0x8098, 0xA699, 0x8099};

// The FCs and the per-run entries must lie before byte 511 (crun).
bool RunsFit(int32_t crun, int32_t entry) { return 4 * (crun + 1) + entry * crun <= kFkp6Bytes - 1; }

// Puts a two-byte length, low byte first, before the bytes. A group of no bytes is thus two zeros,
// not an empty vector.
std::vector<uint8_t> Group(const uint8_t* p, int32_t n) {
  std::vector<uint8_t> g(size_t(n) + 2);
  g[0] = uint8_t(n);
  g[1] = uint8_t(n >> 8);
  if (n) std::memcpy(g.data() + 2, p, size_t(n));
  return g;
}

// A table of n pages holds n + 1 four-byte FCs and n two-byte page numbers, 6n + 4 bytes, so 64
// bytes give 10. The length decides, not the stored count.
int16_t FkpCount(int32_t lcb, uint16_t stored) {
  int32_t n = (lcb - 4) / 6;
  if (n < 0) n = 0;
  if (n > INT16_MAX) n = INT16_MAX;
  return n != stored ? int16_t(n) : int16_t(stored);
}

}  // namespace

int16_t decipherFIB6() {
  uint8_t fib[kFib6Bytes];
  getdata6(0, kFib6Bytes, fib);
  if (fserr) return fserr = -1;
  if (fib[10] & 0x04) return fserr = NoFSaveerror;
  if (fib[11] & 0x01) return fserr = NoPasswderror;
  uint16_t ident = U16(fib);
  for (uint16_t far : kFarEastIdents)
    if (ident == far) return fserr = FarEasterror;
  (void)kWord6Ident;  // 0xA5DC and every other value are read alike

  docinfo6.envr = fib[18];
  docinfo6.fareast = 0;
  docinfo6.chse = int16_t(U16(fib + 20));
  extchars6 = (fib[11] & 0x10) ? 1 : 0;
  std::memset(offset6, 0, sizeof offset6);
  std::memset(size6, 0, sizeof size6);
  // Slots of both arrays: 0 is the style sheet, 1 the font table, 2 the main text, 7 the character
  // and 8 the paragraph bin table. Slots 3 to 5 get a size only: notes, the parts skipped as
  // hidden, endnotes.
  offset6[0] = I32(fib + 96);
  offset6[1] = I32(fib + 208);
  offset6[2] = I32(fib + 24);
  offset6[7] = I32(fib + 184);
  offset6[8] = I32(fib + 192);
  size6[0] = I32(fib + 100);
  size6[1] = I32(fib + 212);
  // The text lengths (main text, notes, header, macro and annotation parts,
  // endnotes): each and their sum must fit the stream, so that no sum the
  // reader forms overflows and no walk counts past the text.
  const int64_t streamBytes = streamsize6();
  int64_t whole = 0;
  for (int at : {52, 56, 60, 64, 68, 72}) {
    const int32_t ccp = I32(fib + at);
    if (ccp < 0 || ccp > streamBytes) return damagedfile();
    whole += ccp;
  }
  if (whole > streamBytes) return damagedfile();
  // The text lies before fcMac; a header that puts it elsewhere leaves the
  // stream's end as the limit.
  const int32_t fcMin = I32(fib + 24), fcMac = I32(fib + 28);
  textlimit6 = fcMin >= 0 && fcMac >= fcMin && fcMac <= streamBytes ? fcMac : streamBytes;
  size6[2] = I32(fib + 52);
  size6[3] = I32(fib + 56);
  size6[4] = I32(fib + 60) + I32(fib + 64) + I32(fib + 68);
  size6[5] = I32(fib + 72);
  size6[7] = I32(fib + 188);
  size6[8] = I32(fib + 196);
  count6[0] = FkpCount(size6[7], U16(fib + 398));
  count6[1] = FkpCount(size6[8], U16(fib + 400));
  return 0;
}

std::vector<uint16_t> binpages6(int32_t fc, int32_t lcb, int32_t n) {
  std::vector<uint16_t> pages;
  if (n <= 0 || lcb <= 0 || fserr) return pages;
  // Only the FCs and page numbers are read, however long the table says it is.
  int32_t want = int32_t(std::min<int64_t>(lcb, 6 * int64_t(n) + 4));
  std::vector<uint8_t> b(static_cast<size_t>(want));
  int32_t got = readdata6(fc, want, b.data());
  if (fserr) return pages;
  for (int32_t k = 0; k < n; ++k) {
    // The page numbers follow all n + 1 FCs: with n = 3 they stand at 16, 18 and 20. A short read
    // keeps the numbers that arrived whole.
    int64_t at = 4 * (int64_t(n) + 1) + 2 * int64_t(k);
    if (at + 2 > got) break;
    pages.push_back(U16(&b[size_t(at)]));
  }
  return pages;
}

std::vector<fkprun6> chpfkpruns6(const uint8_t* page) {
  std::vector<fkprun6> runs;
  int32_t crun = page[kFkp6Bytes - 1];
  // With one byte per run, 101 runs end at 509 and fit; 102 would need 514, so such a page gives
  // no runs.
  if (!RunsFit(crun, 1)) return runs;
  for (int32_t j = 0; j < crun; ++j) {
    fkprun6 r{I32(page + 4 * j), I32(page + 4 * (j + 1)), 0, {}};
    // The byte counts two-byte words from the page's start; zero means the run has no properties,
    // and it is still kept.
    if (int32_t at = 2 * page[4 * (crun + 1) + j]) {
      int32_t cb = page[at];
      if (at + 1 + cb > kFkp6Bytes - 1) break;
      if (cb) r.grp = Group(page + at + 1, cb);
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

std::vector<fkprun6> papfkpruns6(const uint8_t* page) {
  std::vector<fkprun6> runs;
  int32_t crun = page[kFkp6Bytes - 1];
  if (!RunsFit(crun, 7)) return runs;
  for (int32_t j = 0; j < crun; ++j) {
    fkprun6 r{I32(page + 4 * j), I32(page + 4 * (j + 1)), 0, {}};
    if (int32_t at = 2 * page[4 * (crun + 1) + 7 * j]) {
      int32_t cw = page[at];
      if (at + 3 > kFkp6Bytes - 1) break;
      r.istd = page[at + 1];  // only the low byte counts
      // cw counts words, one of which is not part of the group: 5 gives 8 bytes, starting three
      // bytes after at.
      int32_t n = cw > 1 ? (cw - 1) * 2 : 0;
      if (at + 3 + n > kFkp6Bytes - 1) break;
      if (n) r.grp = Group(page + at + 3, n);
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

int32_t stsh6view::cbStshi() const { return len >= 2 ? U16(b) : 0; }
int16_t stsh6view::cstd() const { return len >= 4 ? int16_t(U16(b + 2)) : 0; }
int16_t stsh6view::deffont() const {
  int32_t at = cbStshi();
  return at >= 2 && at + 2 <= len ? int16_t(U16(b + at)) : 0;
}
int32_t stsh6view::slots() const { return 2 + cbStshi(); }
// Slots vary in length, so slot i is found by stepping over those before it; an empty one still
// takes its two size bytes. The result is the offset of the size bytes, or -1.
int32_t stsh6view::slot(int32_t i) const {
  int16_t n = cstd();
  if (i < 0 || i >= n) return -1;
  int64_t at = slots();
  for (int32_t k = 0; k < i; ++k) {
    if (at + 2 > len) return -1;
    at += 2 + U16(b + at);
  }
  return at + 2 <= len ? int32_t(at) : -1;
}

// Steps over the size, eight fixed bytes, the name's length, its n characters and one more byte,
// then rounds up to an even offset: q = 20 gives 38 for n = 6 and 40 for n = 7.
int32_t firstupx6(int32_t q, int32_t n) {
  int32_t at = q + n + 12;
  return at + (at & 1);
}
int32_t nextupx6(const stsh6view& s, int32_t upx) {
  if (upx < 0 || upx + 2 > s.len) return -1;
  int32_t at = upx + 2 + U16(s.b + upx);
  return at + (at & 1);
}

bool readstd6(const stsh6view& s, int32_t i, std6& out) {
  int32_t q = s.slot(i);
  if (q < 0) return false;
  int32_t cb = U16(s.b + q);
  int32_t end = q + 2 + cb;
  if (cb == 0 || end > s.len || cb < 9) return false;
  const uint8_t* d = s.b + q + 2;
  out.sti = int16_t(U16(d) & 0x0FFF);
  out.sgc = uint8_t(U16(d + 2) & 0x000F);
  // The low four bits hold the kind, the upper twelve the base: 0xFFF1 is a paragraph style with
  // base 0xFFF, which buildwordstyle6 takes as none.
  out.istdBase = int16_t(U16(d + 2) >> 4);
  out.istdNext = int16_t(U16(d + 4) >> 4);
  if (out.sgc != 1 && out.sgc != 2) return false;
  int32_t n = d[8];
  if (q + 2 + 9 + n > end) return false;
  out.name[0] = uint8_t(n);
  std::memcpy(out.name + 1, d + 9, size_t(n));
  out.papgrp.clear();
  out.chpgrp.clear();
  // A UPX that would leave the slot ends the walk: the style keeps what came before.
  auto upx = [&](int32_t at, int32_t skip, std::vector<uint8_t>& g) {
    if (at < 0 || at + 2 > end) return -1;
    int32_t l = U16(s.b + at);
    if (at + 2 + l > end) return -1;
    if (l >= skip) g = Group(s.b + at + 2 + skip, l - skip);
    return nextupx6(s, at);
  };
  int32_t at = firstupx6(q, n);
  // A paragraph style has its paragraph UPX first, stored without its two leading bytes, then the
  // character one. If the first fails, at becomes -1 and the second call stops at once.
  if (out.sgc == 1) at = upx(at, 2, out.papgrp);
  upx(at, 0, out.chpgrp);
  return true;
}

// Takes the slots without the sheet's header. -1 marks an empty slot, kNoSti6 one that cannot be
// read; a negative index counts as 0.
int16_t istd2sti6(int32_t i, const uint8_t* slots, int32_t slotbytes, int16_t cstd) {
  if (!slots || cstd < 0 || i >= cstd) return kNoSti6;
  if (i < 0) i = 0;
  int64_t at = 0;
  for (int32_t k = 0; k < i; ++k) {
    if (at + 2 > slotbytes) return kNoSti6;
    at += 2 + U16(slots + at);
  }
  if (at + 2 > slotbytes) return kNoSti6;
  int32_t cb = U16(slots + at);
  if (cb == 0) return -1;
  if (cb < 2 || at + 4 > slotbytes) return kNoSti6;
  return int16_t(U16(slots + at + 2) & 0x0FFF);
}

// Entries start at byte 2, each a length byte and that many bytes, with the name six bytes into
// the entry. If entry k is missing, too short for a name or cut off, entry 0 answers instead.
bool fontname6(const uint8_t* ftt, int32_t len, int32_t k, uint8_t name[256]) {
  auto entry = [&](int32_t idx) -> int32_t {
    int64_t at = 2;
    for (int32_t j = 0; j < idx; ++j) {
      if (at >= len) return -1;
      at += int64_t(ftt[at]) + 1;
    }
    return at < len ? int32_t(at) : -1;
  };
  int32_t at = k >= 0 ? entry(k) : -1;
  if (at < 0 || at + 6 >= at + 1 + ftt[at] || at + 1 + ftt[at] > len) at = entry(0);
  if (at < 0) return false;
  int32_t end = std::min<int32_t>(at + 1 + ftt[at], len);
  int32_t n = 0;
  for (int32_t p = at + 6; p < end && ftt[p] && n < 255; ++p) name[1 + n++] = ftt[p];
  name[0] = uint8_t(n);
  return true;
}

int32_t chpsprmlen6(uint8_t code) {
  switch (code) {
    case 65: case 66: case 67: case 71: case 75: case 82: case 83: case 94: case 98: case 104: case 117: case 118:
      return 2;
    case 69: case 72: case 76: case 80: case 93: case 96: case 97: case 99: case 101: case 107: case 111: case 112:
    case 113:
      return 3;
    case 73:
      return 4;
    case 70: case 74:
      return 5;
    case 68:
      return 6;
    default:
      return code >= 85 && code <= 92 ? 2 : 1;
  }
}

// The length includes the code byte; 0 means the bytes that tell a variable length are not there.
// The result is not compared with avail and can exceed it.
int32_t papsprmlen6(const uint8_t* p, int32_t avail) {
  if (avail < 1) return 0;
  uint8_t code = p[0];
  auto byteAt = [&](int32_t k) { return k < avail ? int32_t(p[k]) : -1; };
  switch (code) {
    case 3:
    case 15: {
      int32_t cb = byteAt(1);
      return cb < 0 ? 0 : 2 + cb;
    }
    case 12:
      return 54;
    case 20:
      return 5;
    case 188: {
      if (avail < 3) return 0;
      return 2 + U16(p + 1);
    }
    case 190:
    case 191: {
      int32_t n = byteAt(3);
      if (n < 0) return 0;
      // With n = 2, code 191 takes 7 + 6 = 13 bytes and code 190 another 20, 33 in all.
      return 7 + 2 * (n + 1) + (code == 190 ? 10 * n : 0);
    }
    default:
      break;
  }
  if ((code >= 16 && code <= 19) || code == 21 || code == 22) return 3;
  if (code == 26 || code == 27 || code == 28 || (code >= 30 && code <= 36) || (code >= 38 && code <= 43) ||
      (code >= 45 && code <= 49) || (code >= 51 && code <= 59) || code == 104 || code == 182 || code == 183 ||
      code == 184 || code == 189)
    return 3;
  return 2;
}
