// The dictionary of the current language and the lookup of one word form.
//
// Every size the file gives is checked against the file and the buffers: a
// hostile dictionary fails the load or ends the lookup as not found.
#include <cstring>
#include <utility>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "orthocheck/DtEngine.h"
#include "DtFrame.h"

namespace dict {

namespace test {
int32_t dictionaryBlocks = 0;
}

void ForgetDefinitions();
void DTFORGETSCAN();

int mkn = 0, msatz = 0, rma = 0, rea = 0, rpa = 0, rsa = 0, rba = 0;
unsigned char drl[kWordSize];
unsigned char ket[512];
unsigned char hb[512];
int erri = -2;
int cel = -1;
int rfs = 0;

namespace {

int dictFile = -1;
int dictLanguage = -1;
int64_t dictSize = 0;
std::vector<unsigned char> index;  // file offsets 50 to rpa
size_t catStart = 0, catEnd = 0, endStart = 0, endEnd = 0;

struct Entry {
  size_t at;       // catalogue position
  int64_t offset;  // block's file offset
};
Entry starts[256];
int startLanguage = -1;

// Block and decoding state.
std::vector<unsigned char> block;
size_t bpos = 0;
size_t kLen = 0;       // bytes of ket in use, from 1
int endMarker = 0;     // marker that ended the last entry; 0: a fresh entry follows

int Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

const unsigned char* Key(size_t at) { return index.data() + at + 2; }
size_t Next(size_t at) {
  const unsigned char* k = Key(at);
  const size_t room = catEnd - at - 2;
  const void* nul = std::memchr(k, 0, room);
  return nul ? size_t(static_cast<const unsigned char*>(nul) - index.data()) + 1 : catEnd;
}
bool Valid(size_t at) { return at + 3 <= catEnd && std::memchr(Key(at), 0, catEnd - at - 2); }

// Key compared with the word: <0 key smaller, 0 key is a prefix of the word.
int CompareKey(const unsigned char* key, const unsigned char* word) {
  for (size_t i = 0; key[i]; ++i) {
    if (key[i] != word[i]) return key[i] < word[i] ? -1 : 1;
  }
  return 0;
}

// A form ending in a marker of its own: "#", "*", or "." right after "/".
bool Marked(const unsigned char* f, size_t n) {
  if (n == 0) return false;
  const unsigned char m = f[n - 1];
  return m == '#' || m == '*' || (m == '.' && n >= 2 && f[n - 2] == '/');
}

// Per first byte the first block whose key begins with it; a byte without
// blocks takes the values of the byte below it, whose last block holds its
// words when there are any.
bool BuildStarts() {
  bool have[256] = {};
  starts[0] = {catStart, rba + 3};
  int64_t offset = rba + 3;
  for (size_t at = catStart; Valid(at) && Key(at)[0] != ':'; at = Next(at)) {
    const int c = Key(at)[0];
    if (!have[c]) starts[c] = {at, offset};
    have[c] = true;
    offset += Be16(index.data() + at);
  }
  for (int b = 1; b < 256; ++b) {
    if (!have[b]) starts[b] = starts[b - 1];
  }
  startLanguage = hynr;
  return true;
}

bool ReadBlock(size_t at, int64_t offset) {
  ++test::dictionaryBlocks;
  const int len = Be16(index.data() + at);
  if (len > exdspac || offset + len > dictSize) return false;
  block.assign(size_t(len), 0);
  if (DHSETFP(dictFile, int32_t(offset), 0) < 0 || DHREAD(dictFile, block.data(), len) != len)
    return false;
  const unsigned char tail[4] = {0, 255, 255, 0};
  block.insert(block.end(), tail, tail + 4);
  bpos = 0;
  kLen = 0;
  endMarker = 0;
  return true;
}

}  // namespace

int DTBINH(unsigned char* buffer) {
  if (!buffer) {
    if (dictFile >= 0) DHSETFP(dictFile, 0, 0);
    return 0;
  }
  if (dictFile >= 0) DHCLOSE(dictFile);
  dictFile = -1;
  dictLanguage = -1;
  char name[9] = "dt??.bin";
  DHHYNX(name + 2, hynr % 100);
  dictFile = DHOPEN("DTBINH", name, 2, 1);
  if (dictFile < 0) return -1;
  unsigned char h[headl];
  const int64_t size = DHSTAT(exword);
  if (DHREAD(dictFile, h, headl) != headl) {
    DHCLOSE(dictFile);
    dictFile = -1;
    return -1;
  }
  mkn = Be16(h);
  msatz = Be16(h + 2);
  rma = Be16(h + 4);
  rea = Be16(h + 6);
  rpa = Be16(h + 8);
  rsa = Be16(h + 10);
  rba = Be16(h + 12);
  bool ok = msatz <= exdspac;
  if (!ok) DHERROR("DITECT", "", 3, 1);
  // The index part must lie in the file, its areas in order.
  ok = ok && rma >= headl + 3 && rma <= rea && rea + 3 <= rpa && rpa <= size && rba + 3 <= size &&
       mkn < nall;
  if (ok) {
    index.assign(size_t(rpa - headl), 0);
    ok = DHREAD(dictFile, index.data(), rpa - headl) == rpa - headl;
  }
  if (!ok) {
    DHCLOSE(dictFile);
    dictFile = -1;
    return -1;
  }
  dictSize = size;
  catStart = 3;
  catEnd = size_t(rma - headl);
  endStart = size_t(rea - headl) + 3;
  endEnd = size_t(rpa - headl);
  dictLanguage = hynr;
  startLanguage = -1;
  return 0;
}

int DTBREAD(int) {
  if (dictFile < 0 || dictLanguage != hynr) return -2;
  if (startLanguage != hynr) BuildStarts();
  const Entry first = starts[drl[0]];
  if (!Valid(first.at) || Key(first.at)[0] == ':') return -2;
  Entry take = first;
  int64_t offset = first.offset + Be16(index.data() + first.at);
  for (size_t at = Next(first.at); Valid(at) && Key(at)[0] != ':'; at = Next(at)) {
    if (CompareKey(Key(at), drl) > 0) break;
    take = {at, offset};
    offset += Be16(index.data() + at);
  }
  if (!ReadBlock(take.at, take.offset)) return -2;
  // Go to the first complete entry that begins with the word's start.
  const size_t wl = std::strlen(reinterpret_cast<const char*>(drl));
  for (size_t i = 0; i + 4 <= block.size(); ++i) {
    if (block[i] != 0) continue;
    const unsigned char* p = &block[i + 1];
    bool hit;
    if (wl == 1) hit = p[0] == drl[0] && p[1] < nall;
    else if (wl == 2) hit = p[0] == drl[0] && p[1] == drl[1] && p[2] < nall;
    else hit = std::memcmp(p, drl, 3) == 0;
    if (hit || (p[0] == 255 && p[1] == 255)) {
      bpos = i;
      return 0;
    }
  }
  erri = -1;
  return -2;
}

int DTBGWST() {
  if (block.empty()) return -1;
  // A taken-over entry keeps ket up to its first marker of the ending value;
  // a 0 starts a complete entry instead.
  if (bpos < block.size() && block[bpos] == 0) endMarker = 0;
  if (endMarker) {
    size_t cut = 0;
    for (size_t i = 1; i <= kLen; ++i) {
      if (ket[i] == endMarker) {
        cut = i;
        break;
      }
    }
    if (!cut) return -1;
    kLen = cut;
  } else {
    kLen = 0;
    if (bpos < block.size() && block[bpos] == 0) ++bpos;
  }
  int last = kLen ? ket[kLen] : 0;
  int ones = 0;
  for (size_t i = 1; i <= kLen; ++i) ones += ket[i] == 1;
  const size_t begin = bpos;
  endMarker = 0;
  while (bpos < block.size()) {
    const unsigned char b = block[bpos];
    if (b == 0) {
      if (bpos == begin) return -1;
      break;
    }
    ++bpos;
    if (kLen + 2 >= sizeof ket) return -1;
    if (b >= nall) {
      ket[++kLen] = b;
      continue;
    }
    int level = b;
    if (b > mkn) {
      // A reference: the endings list is inserted with its markers raised.
      level = b - mkn;
      if (bpos >= block.size()) return -1;
      int n = block[bpos++];
      size_t at = endStart;
      while (--n > 0 && at < endEnd) {
        const void* nul = std::memchr(&index[at], 0, endEnd - at);
        at = nul ? size_t(static_cast<const unsigned char*>(nul) - index.data()) + 1 : endEnd;
      }
      if (n < 0 || at >= endEnd) return -1;
      for (; at < endEnd && index[at]; ++at) {
        const unsigned char e = index[at];
        if (kLen + 2 >= sizeof ket) return -1;
        if (e < 79) {
          const int m = e - 48 + level;
          if (e < 48 || m <= 0 || m >= nall) return -1;
          ket[++kLen] = static_cast<unsigned char>(m);
          last = m;
        } else {
          ket[++kLen] = e;
        }
      }
      continue;
    }
    ket[++kLen] = static_cast<unsigned char>(level);
    if (level < last || (level == 1 && ++ones >= 2)) {
      endMarker = level;
      break;
    }
    last = level;
  }
  ket[kLen + 1] = 0;
  return kLen < 2 ? -1 : 0;
}

int DTBEWRD(int) {
  const size_t wl = std::strlen(reinterpret_cast<const char*>(drl));
  size_t pos[nall] = {};
  bool seen[nall] = {};
  size_t len = 0;
  int last = 0;
  int result = -1;
  size_t points[sizeof ket];
  size_t npoints = 0;
  for (size_t i = 1; i <= kLen; ++i) {
    const unsigned char b = ket[i];
    if (b >= nall && b != 255) {
      if (len + 1 >= sizeof hb) return -2;
      hb[len++] = b;
      continue;
    }
    if (b == 255) {
      return -2;  // the block's end: the word cannot come later
    }
    // A branch point: the characters so far form the form.
    const bool noWord = len > 0 && hb[len - 1] == nall;
    size_t fl = noWord ? len - 1 : len;
    if (npoints < sizeof points / sizeof points[0]) points[npoints++] = fl;
    if (b > last || !seen[b]) {
      pos[b] = fl;
      seen[b] = true;
    }
    last = b;
    if (fl == 0) return -1;
    if (!noWord) {
      // A form with a marker passes the marker handling: with an alternative
      // it is compared as its refused main form. DTPROPOSE does the rating.
      const unsigned char* form = hb;
      unsigned char marked[sizeof hb];
      if (Marked(hb, fl)) {
        std::memcpy(marked, hb, fl);
        marked[fl] = 0;
        int n = int(fl);
        const int mode = prbs;
        prbs = 0;
        REFPROP(reinterpret_cast<const char*>(drl), int(wl), reinterpret_cast<char*>(marked), &n);
        prbs = mode;
        form = marked;
        fl = std::strlen(reinterpret_cast<const char*>(marked));
      }
      size_t k = 0;
      bool refused = false;
      for (; k < fl; ++k) {
        const unsigned char f = form[k], w = drl[k];
        if (f == '*') refused = true;
        if (f == '#' && (k == wl || (k + 1 == fl && k + 1 >= wl))) {
          refused = true;
          break;
        }
        if (k >= wl) break;
        if (f != w) break;
      }
      if (k > size_t(erri < 0 ? 0 : erri) || erri < 0) erri = int(k);
      if (refused && k >= wl) {
        rfs = 1;
      } else if (k == fl) {
        if (k == wl) {
          result = 0;
        } else if (drl[k] == '-' || drl[k] == '/') {
          cel = int(k);
        } else if (k >= 1 && k == wl && form[k - 1] == '.') {
          result = 3;
        }
      } else if (k < fl && k < wl && drl[k] < form[k]) {
        if (result != 0) result = -2;
      } else if (k == wl && k < fl && form[k] == '.' && k + 1 == fl) {
        result = 3;
      } else if (k == wl && k < fl && form[k] != '#' && form[k] != '*') {
        result = -2;  // the word is a start of the form: it sorts before it
      }
      if (result == 0 || result == 3) return result;
      if (result == -2) break;
    }
    len = pos[b];
  }
  if (result == -2 && cel >= 0) {
    erri = cel;
    return 4;
  }
  // Closed compounds: the error goes back to a stem boundary that leaves a
  // part of at least minkl characters behind it.
  if (result < 0 && (mexsw & 3) == 2 && prbs == 0 && erri > 0) {
    size_t best = 0;
    for (size_t k = 0; k < npoints; ++k) {
      const size_t p = points[k];
      if (p > 0 && p <= size_t(erri) && wl >= p + size_t(minkl) && p > best) best = p;
    }
    if (best) erri = int(best);
  }
  return result;
}

int DTBINW() {
  if (!drz[0]) return 0;
  if (DTCREP(drz) == 1) DTCREP(drz);
  const int shared = DTVPRBS(drl);
  erri = -2;
  rfs = 0;
  cel = -1;
  int r = -1;
  if (DTBREAD(shared) == 0) {
    while (DTBGWST() == 0) {
      r = DTBEWRD(shared);
      if (r != -1) break;
    }
  }
  if (r == 0 || r == 3 || r == 4) {
    prbuf[0][0] = prbuf[0][1] = 0;  // a found word empties the first slot
    return r == 0 ? 1 : r;
  }
  if (cel >= 0) {
    erri = cel;
    return 4;
  }
  if (rfs) return 8;
  if (erri < 0) erri = 0;
  return 0;
}

void DTPROPOSE() {
  if (dictFile < 0 || dictLanguage != hynr || !drl[0]) return;
  if (startLanguage != hynr) BuildStarts();
  const int shared = DTVPRBS(drl);
  if (shared == 99) return;
  const size_t wl = std::strlen(reinterpret_cast<const char*>(drl));
  Entry e = shared == 0 ? starts[1] : starts[drl[0]];
  // A first byte without blocks of its own has its words in the last block
  // keyed below it: that block alone is read.
  bool shares = false;
  if (shared >= 1 && Valid(e.at) && Key(e.at)[0] != drl[0]) {
    if (Key(e.at)[0] > drl[0]) return;  // below every key: no such words
    shares = true;
    int64_t offset = e.offset + Be16(index.data() + e.at);
    for (size_t at = Next(e.at); Valid(at) && Key(at)[0] != ':' && Key(at)[0] < drl[0]; at = Next(at)) {
      e = {at, offset};
      offset += Be16(index.data() + at);
    }
  }
  const size_t first = e.at;
  for (size_t at = e.at; Valid(at) && Key(at)[0] != ':'; at = Next(at)) {
    const unsigned char* key = Key(at);
    const int64_t offset = e.offset;
    e.offset += Be16(index.data() + at);
    if (shared >= 1 && key[0] != drl[0] && !(shares && at == first)) break;
    if (shared >= 2 && key[0] == drl[0] && key[1] && key[1] > drl[1]) break;
    if (!ReadBlock(at, offset)) return;
    while (DTBGWST() == 0) {
      size_t pos[nall] = {};
      bool seen[nall] = {};
      size_t len = 0;
      int last = 0;
      for (size_t i = 1; i <= kLen; ++i) {
        const unsigned char b = ket[i];
        if (b == 255) break;
        if (b >= nall) {
          if (len + 1 >= sizeof hb) break;
          hb[len++] = b;
          continue;
        }
        const bool noWord = len > 0 && hb[len - 1] == nall;
        const size_t fl = noWord ? len - 1 : len;
        if (b > last || !seen[b]) {
          pos[b] = fl;
          seen[b] = true;
        }
        last = b;
        const bool refused = fl > 0 && (hb[fl - 1] == '#' || hb[fl - 1] == '*');
        const size_t diff = fl > wl ? fl - wl : wl - fl;
        // Only the words of the word's first byte (a shared block holds others).
        const bool near = shared == 0 || (fl > 0 && hb[0] == drl[0]);
        if (!noWord && near && fl > 0 && fl < 80 && (refused || diff <= 3)) {
          char form[81];
          std::memcpy(form, hb, fl);
          form[fl] = 0;
          DTCREP(form);  // back to text bytes
          // The marker handling rates the form, or its alternative when the
          // form is a refused one that fits the word.
          int n = int(fl);
          REFPROP(drz, int(strnlen(drz, sizeof drz)), form, &n);
        }
        len = pos[b];
      }
    }
  }
}

namespace frame {

struct LookupState {
  int dictFile = -1, dictLanguage = -1;
  int64_t dictSize = 0;
  std::vector<unsigned char> index;
  size_t catStart = 0, catEnd = 0, endStart = 0, endEnd = 0;
  int mkn = 0, msatz = 0, rma = 0, rea = 0, rpa = 0, rsa = 0, rba = 0;
};

LookupState* NewLookup() { return new LookupState; }
void FreeLookup(LookupState* s) { delete s; }

void Swap(LookupState* s) {
  std::swap(dictFile, s->dictFile);
  std::swap(dictLanguage, s->dictLanguage);
  std::swap(dictSize, s->dictSize);
  std::swap(index, s->index);
  std::swap(catStart, s->catStart);
  std::swap(catEnd, s->catEnd);
  std::swap(endStart, s->endStart);
  std::swap(endEnd, s->endEnd);
  std::swap(dict::mkn, s->mkn);
  std::swap(dict::msatz, s->msatz);
  std::swap(dict::rma, s->rma);
  std::swap(dict::rea, s->rea);
  std::swap(dict::rpa, s->rpa);
  std::swap(dict::rsa, s->rsa);
  std::swap(dict::rba, s->rba);
  // The start table and the block are rebuilt for whichever is current.
  startLanguage = -1;
  block.clear();
  kLen = 0;
  endMarker = 0;
}

void CloseLookup() {
  if (dictFile >= 0) DHCLOSE(dictFile);
  dictFile = -1;
  dictLanguage = -1;
  startLanguage = -1;
  index.clear();
  block.clear();
}

}  // namespace frame

void DTFORGET() {
  DTCLEANUP();
  binhsw = 0;
  smerr = 0;
  if (dictFile >= 0) DHCLOSE(dictFile);
  dictFile = -1;
  dictLanguage = -1;
  startLanguage = -1;
  index.clear();
  block.clear();
  kLen = 0;
  endMarker = 0;
  ForgetDefinitions();
  DTFORGETSCAN();
}

}  // namespace dict
