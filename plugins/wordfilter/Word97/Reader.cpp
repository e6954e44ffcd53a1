// Import side of the file layer: the FIB, the piece map and the run maps.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word97.h"

uint16_t wdocflags = 0;
wdocinfo docinfo{};
int32_t offset[17], size[17];
int32_t count[3];
Handle pcdrunmap = nullptr, characterrunmap = nullptr, paragraphrunmap = nullptr;
int32_t Pcdruncount = 0, Characterruns = 0, Paragraphruns = 0;

namespace {

constexpr int32_t kFibBytes = 1024;
constexpr int32_t kFibUsed = 850;  // through lcbPlcfbteLvc
constexpr int32_t kPage = 512;
constexpr uint16_t fEncrypted = 0x0100, fComplex = 0x0004, fWhichTblStm = 0x0200;
constexpr uint32_t fCompressed = 0x40000000;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

int64_t StreamSize(IStream* s) {
  uint64_t end = 0;
  if (!s || s->Seek(0, STREAM_SEEK_END, &end) < 0) return -1;
  return int64_t(end);
}

bool Within(int32_t fc, int32_t lcb, int64_t limit) {
  return lcb == 0 || (fc >= 0 && lcb > 0 && int64_t(fc) + lcb <= limit);
}

// A table-stream structure read whole, or empty with fserr set.
std::vector<uint8_t> TableBytes(int32_t fc, int32_t lcb) {
  std::vector<uint8_t> b;
  if (fserr) return b;
  if (lcb <= 0 || !Within(fc, lcb, StreamSize(wtablestream))) {
    fserr = -1;
    return b;
  }
  b.resize(size_t(lcb));
  gettabledata8(fc, lcb, b.data());
  if (fserr) b.clear();
  return b;
}

template <class T>
bool Append(Handle& h, int32_t& n, const T& entry) {
  if (!h) h = NewHandle(0);
  if (!h) return false;
  // Run maps grow by one entry a run: the block doubles as it fills.
  cl::GrowHandle(h, Size(sizeof(T)) * (n + 1));
  if (MemError()) return false;
  std::memcpy(*h + sizeof(T) * size_t(n), &entry, sizeof(T));
  ++n;
  return true;
}

int16_t OutOfMemory() {
  OSErr e = MemError();
  return fserr = e ? e : memFullErr;
}

// A grpprl block: 16-bit little-endian length, then the bytes.
Ptr Grpprl(const uint8_t* bytes, int32_t n) {
  Ptr p = NewPtr(n + 2);
  if (!p) return nullptr;
  p[0] = char(n & 0xFF);
  p[1] = char(n >> 8);
  std::memcpy(p + 2, bytes, size_t(n));
  return p;
}

void FreeRuns(Handle& h, int32_t& n) {
  if (h) {
    auto* r = reinterpret_cast<Runs*>(*h);
    for (int32_t i = 0; i < n; ++i)
      if (r[i].grpprl) DisposePtr(r[i].grpprl);
    DisposeHandle(h);
  }
  h = nullptr;
  n = 0;
}

// The page numbers of a PlcfbteChpx or PlcfbtePapx: they follow the n + 1
// file positions.
std::vector<int32_t> Pages(int idx, int32_t n) {
  std::vector<int32_t> pages;
  if (n <= 0) return pages;
  if (int64_t(n) * 8 + 4 > size[idx]) {
    fserr = -1;
    return pages;
  }
  std::vector<uint8_t> b = TableBytes(offset[idx], size[idx]);
  if (fserr) return pages;
  for (int32_t k = 0; k < n; ++k) pages.push_back(I32(&b[size_t(4 * (n + 1) + 4 * k)]));
  return pages;
}

bool ReadPage(int32_t page, uint8_t* b) {
  if (page < 0 || int64_t(page) * kPage + kPage > StreamSize(wstream)) return false;
  getdata8(page * kPage, kPage, b);
  return fserr == 0;
}

// One paragraph FKP's runs.
bool ParagraphPage(const uint8_t* b) {
  int32_t crun = b[511];
  if (4 * (crun + 1) + 13 * crun > 511) return false;
  for (int32_t j = 0; j < crun; ++j) {
    Runs run{I32(b + 4 * j), I32(b + 4 * (j + 1)), 0, nullptr};
    int32_t off = b[4 * (crun + 1) + 13 * j];
    if (off) {
      int32_t at = 2 * off, istdAt, propsAt, props;
      if (at >= 511) return false;
      if (int32_t cb = b[at]) {
        istdAt = at + 1, propsAt = at + 3, props = 2 * cb - 3;
      } else {
        if (at + 1 >= 511) return false;
        int32_t cb2 = b[at + 1];
        istdAt = at + 2, propsAt = at + 4, props = 2 * cb2 - 2;
      }
      if (props < 0 || propsAt + props > 511) return false;
      run.istd = int16_t(U16(b + istdAt));
      if (props > 0 && !(run.grpprl = Grpprl(b + propsAt, props))) return OutOfMemory(), false;
    }
    if (!Append(paragraphrunmap, Paragraphruns, run)) {
      if (run.grpprl) DisposePtr(run.grpprl);
      return OutOfMemory(), false;
    }
  }
  return true;
}

bool CharacterPage(const uint8_t* b) {
  int32_t crun = b[511];
  if (4 * (crun + 1) + crun > 511) return false;
  for (int32_t j = 0; j < crun; ++j) {
    Runs run{I32(b + 4 * j), I32(b + 4 * (j + 1)), 0, nullptr};
    int32_t off = b[4 * (crun + 1) + j];
    if (off) {
      int32_t at = 2 * off;
      if (at >= 511) return false;
      int32_t cb = b[at];
      if (at + 1 + cb > 511) return false;
      if (cb > 0 && !(run.grpprl = Grpprl(b + at + 1, cb))) return OutOfMemory(), false;
    }
    if (!Append(characterrunmap, Characterruns, run)) {
      if (run.grpprl) DisposePtr(run.grpprl);
      return OutOfMemory(), false;
    }
  }
  return true;
}

}  // namespace

int16_t decipherFIB() {
  if (fserr) return fserr;
  int64_t mainSize = StreamSize(wstream);
  if (mainSize < kFibUsed) return fserr = -1;
  Ptr fib = NewPtrClear(kFibBytes);
  if (!fib) return -1;
  auto* b = reinterpret_cast<uint8_t*>(fib);
  getdata8(0, int32_t(std::min<int64_t>(kFibBytes, mainSize)), b);
  if (fserr) {
    DisposePtr(fib);
    return fserr;
  }
  wdocflags = U16(b + 10);
  if (wdocflags & fEncrypted) {
    DisposePtr(fib);
    return fserr = NoPasswderror;
  }
  if (wdocflags & fComplex) {
    DisposePtr(fib);
    return fserr = NoFSaveerror;
  }
  const char* table = (wdocflags & fWhichTblStm) ? "1Table" : "0Table";
  if (wstorage->OpenStream(table, nullptr, STGM_SHARE_EXCLUSIVE, 0, &wtablestream) < 0) {
    wtablestream = nullptr;
    DisposePtr(fib);
    return fserr = -1;
  }
  docinfo = {};
  std::memset(offset, 0, sizeof offset);
  std::memset(size, 0, sizeof size);
  offset[2] = I32(b + 24);
  const int ccp[] = {2, 8, 9, 10, 11, 12, 13, 14};
  for (int k = 0; k < 8; ++k) size[ccp[k]] = I32(b + 76 + 4 * k);
  struct Pair {
    int idx, at;
  };
  for (Pair p : {Pair{0, 162}, Pair{4, 250}, Pair{5, 258}, Pair{1, 274}, Pair{3, 402}, Pair{7, 418}}) {
    offset[p.idx] = I32(b + p.at);
    size[p.idx] = I32(b + p.at + 4);
  }
  offset[8] = I32(b + 178);
  offset[12] = I32(b + 530);
  const int32_t lcbPlcfbteLvc = I32(b + 846);
  DisposePtr(fib);
  // The text lengths: each and their sum must fit the stream, so that no sum
  // the reader forms overflows and no walk counts past the text.
  int64_t whole = 0;
  for (int k : ccp) {
    if (size[k] < 0 || size[k] > mainSize) return damagedfile();
    whole += size[k];
  }
  if (whole > mainSize) return damagedfile();
  auto entries = [](int32_t lcb) { return int32_t((int64_t(lcb) - 4) / 8); };
  count[0] = entries(size[4]);
  count[1] = entries(size[5]);
  count[2] = entries(lcbPlcfbteLvc);
  size[15] = size[9] + size[10] + size[11];

  // Whatever the import reads must lie in its stream.
  int64_t tableSize = StreamSize(wtablestream);
  for (int idx : {0, 1, 3, 4, 5, 7})
    if (!Within(offset[idx], size[idx], tableSize)) return fserr = -1;
  if (offset[2] < 0 || size[2] < 0 || offset[2] > mainSize) return fserr = -1;
  return fserr;
}

int16_t fillpcdrunmap() {
  if (fserr) return fserr;
  if (pcdrunmap) DisposeHandle(pcdrunmap);
  pcdrunmap = nullptr;
  Pcdruncount = 0;
  int64_t mainSize = StreamSize(wstream);
  int32_t fcMin = offset[2];
  auto add = [](const Pcdruns& p) { return Append(pcdrunmap, Pcdruncount, p) ? 0 : OutOfMemory(); };
  if (size[7] == 0) {
    if (int64_t(fcMin) + size[2] > mainSize) return fserr = -1;
    return add(Pcdruns{fcMin, fcMin + size[2], fcMin, fcMin + size[2], 1, 0, 0, 0});
  }
  std::vector<uint8_t> clx = TableBytes(offset[7], size[7]);
  if (fserr) return fserr;
  size_t at = 0;
  while (at < clx.size() && clx[at] == 1) {
    if (at + 3 > clx.size()) return fserr = -1;
    at += 3 + U16(&clx[at + 1]);
  }
  if (at + 5 > clx.size() || clx[at] != 2) return fserr = -1;
  int64_t L = U32(&clx[at + 1]);
  at += 5;
  if (L < 16 || int64_t(at) + L > int64_t(clx.size())) return fserr = -1;
  int32_t n = int32_t((L - 4) / 12);
  const uint8_t* cps = &clx[at];
  const uint8_t* pcds = cps + 4 * (n + 1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t cp = I32(cps + 4 * i), lim = I32(cps + 4 * (i + 1));
    if (cp < 0 || lim < cp || int64_t(fcMin) + lim > INT32_MAX) return fserr = -1;
    const uint8_t* d = pcds + 8 * i;
    uint32_t fc = U32(d + 2);
    Pcdruns p{fcMin + cp, fcMin + lim, 0, 0, uint8_t((fc & fCompressed) ? 1 : 0), U16(d), fc, U16(d + 6)};
    int64_t start = p.compressed ? (fc & ~fCompressed) / 2 : fc;
    int64_t end = start + (p.compressed ? 1 : 2) * int64_t(lim - cp);
    if (end > mainSize) return fserr = -1;
    p.fcStart = int32_t(start);
    p.fcEnd = int32_t(end);
    if (int16_t e = add(p)) return e;
  }
  return fserr;
}

int16_t fillrunmap() {
  if (fserr) return fserr;
  FreeRuns(characterrunmap, Characterruns);
  FreeRuns(paragraphrunmap, Paragraphruns);
  std::vector<int32_t> charPages = Pages(4, count[0]);
  std::vector<int32_t> paraPages = Pages(5, count[1]);
  if (fserr) return fserr;
  uint8_t b[kPage];
  for (int32_t page : paraPages)
    if (!ReadPage(page, b) || !ParagraphPage(b)) return fserr ? fserr : fserr = -1;
  for (int32_t page : charPages)
    if (!ReadPage(page, b) || !CharacterPage(b)) return fserr ? fserr : fserr = -1;
  auto* chars = characterrunmap ? reinterpret_cast<Runs*>(*characterrunmap) : nullptr;
  auto* paras = paragraphrunmap ? reinterpret_cast<Runs*>(*paragraphrunmap) : nullptr;
  if (charPages.size() == 1 && Characterruns == 1 && chars[0].fcFirst == 0) chars[0].fcFirst = 1024;
  if (Characterruns > 0 && Paragraphruns > 0 && paras[Paragraphruns - 1].fcLim != chars[Characterruns - 1].fcLim)
    paras[Paragraphruns - 1].fcLim = chars[Characterruns - 1].fcLim;
  return fserr;
}

void freew8maps() {
  if (pcdrunmap) DisposeHandle(pcdrunmap);
  pcdrunmap = nullptr;
  Pcdruncount = 0;
  FreeRuns(characterrunmap, Characterruns);
  FreeRuns(paragraphrunmap, Paragraphruns);
}
