// Export side of the file layer: the structures of a Word 97-2000 file as
// the writer lays them out. "WordDocument" is written at currfileloc, the
// table stream at currtableloc.
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word97.h"

// Builds each structure as little-endian bytes in a vector and appends it to one of two streams,
// whose write positions are the globals here. writeoutFKPs and addtoclxtable grow the linked
// lists, writeoutBIN and writeoutclx turn them into tables, and freebintables empties them. The
// table writers note their place in offset and size, which writeoutFIB copies into the header, so
// the header has to come after them. A failed write returns 0 and leaves the position unmoved.
int32_t currfileloc = 1024, currtableloc = 0, totaltextsize = 0;
binnode *charbintable = nullptr, *parabintable = nullptr;
clxnode* clxbintable = nullptr;

namespace {

constexpr int32_t kPage = 512;
constexpr int32_t kFibSize = 898;
constexpr int32_t kDopSize = 500;
constexpr uint32_t fCompressed = 0x40000000;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
void Add16(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}
void Add32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// Moves currtableloc past the data, so callers store it in offset before they call.
int32_t ToTable(const std::vector<uint8_t>& b) {
  if (seektablestream8(0, currtableloc) || settabledata8(int32_t(b.size()), b.data())) return 0;
  currtableloc += int32_t(b.size());
  return int32_t(b.size());
}

int32_t ToFile(const std::vector<uint8_t>& b) {
  if (seekfile8(0, currfileloc) || setdata8(int32_t(b.size()), b.data())) return 0;
  currfileloc += int32_t(b.size());
  return int32_t(b.size());
}

// Zeros up to the next page boundary (none when on one).
void ToPageBoundary() {
  // At 1300 the remainder is 276 and the gap 236, which leads to 1536. The outer remainder turns a
  // gap of 512 into 0.
  int32_t gap = (kPage - currfileloc % kPage) % kPage;
  if (gap) writeblanks8(gap);
}

binnode*& BinTable(int16_t para) { return para ? parabintable : charbintable; }

}  // namespace

int32_t writeblanks8(int32_t n) {
  if (n <= 0) return 0;
  return ToFile(std::vector<uint8_t>(size_t(n), 0));
}

int32_t writeoutSEPX() {
  // Letter width is 12240 twips; the writer has always given 11760.
  static const uint16_t kSprms[7][2] = {{0xB01F, 11760}, {0xB020, 15840}, {0xB021, 1800}, {0xB022, 1800},
                                        {0x9023, 1440},  {0x9024, 1440},  {0xB025, 0}};
  ToPageBoundary();
  std::vector<uint8_t> b;
  // The byte count of the seven entries that follow, 4 bytes each; it has to change with the
  // table.
  Add16(b, 28);
  for (const auto& s : kSprms) {
    Add16(b, s[0]);
    Add16(b, s[1]);
  }
  // The position is on a page boundary here, so the 30 bytes are padded to a full 512.
  b.resize(size_t(kPage - currfileloc % kPage), 0);
  return ToFile(b);
}

int32_t writeoutSED(int32_t firstcp, int32_t limitcp, int32_t sepx) {
  std::vector<uint8_t> b;
  Add32(b, uint32_t(firstcp));
  Add32(b, uint32_t(limitcp));
  Add16(b, 0);
  Add32(b, uint32_t(sepx));
  Add16(b, 0);
  Add32(b, 0xFFFFFFFF);
  // The offset goes into slot 15 but the length into slot 16; writeoutFIB reads the same two slots
  // for this pair.
  offset[15] = currtableloc;
  size[16] = int32_t(b.size());
  return ToTable(b);
}

int32_t writeoutclx(int32_t limitcp) {
  std::vector<uint8_t> cps, pcds;
  int32_t n = 0;
  // Gathered in two vectors because the table holds all n + 1 positions before the n descriptors
  // of 8 bytes.
  for (clxnode* p = clxbintable; p; p = p->next, ++n) {
    Add32(cps, uint32_t(p->cp));
    Add16(pcds, 0);
    Add32(pcds, p->fc);
    Add16(pcds, 0);
  }
  Add32(cps, uint32_t(limitcp));
  std::vector<uint8_t> b{2};
  // Two pieces give 28: three positions of 4 bytes and two descriptors of 8. The leading 2 and
  // this length are not counted.
  Add32(b, uint32_t(12 * n + 4));
  b.insert(b.end(), cps.begin(), cps.end());
  b.insert(b.end(), pcds.begin(), pcds.end());
  offset[7] = currtableloc;
  size[7] = int32_t(b.size());
  return ToTable(b);
}

int32_t writeoutlvc(int32_t fcFirst, int32_t fcLim, int32_t page) {
  std::vector<uint8_t> b;
  Add32(b, uint32_t(fcFirst));
  Add32(b, uint32_t(fcLim - 1));
  Add32(b, uint32_t(page));
  offset[6] = currtableloc;
  size[6] = int32_t(b.size());
  return ToTable(b);
}

int32_t writeoutBIN(int16_t para) {
  std::vector<uint8_t> fcs, pages;
  int32_t last = 0;
  for (binnode* p = BinTable(para); p; p = p->next) {
    Add32(fcs, uint32_t(p->fcFirst));
    Add32(pages, uint32_t(p->page));
    last = p->fcLim;
  }
  // With no pages listed nothing is written, and offset and size keep what they held.
  if (fcs.empty()) return 0;
  Add32(fcs, uint32_t(last - 1));
  fcs.insert(fcs.end(), pages.begin(), pages.end());
  int idx = para ? 5 : 4;
  offset[idx] = currtableloc;
  size[idx] = int32_t(fcs.size());
  return ToTable(fcs);
}

int16_t addtobintable(int32_t fcFirst, int32_t fcLim, int32_t page, int16_t para) {
  auto* node = reinterpret_cast<binnode*>(NewPtrClear(sizeof(binnode)));
  if (!node) return fserr = memFullErr;
  *node = {fcFirst, fcLim, page, nullptr};
  // Walks the links rather than the nodes, so an empty list needs no special case. writeoutBIN
  // keeps the list order, so pages must be added by rising file position.
  binnode** at = &BinTable(para);
  while (*at) at = &(*at)->next;
  *at = node;
  return 0;
}

// An 8-bit piece stores its byte position doubled with bit 30 set: 1024 becomes 0x40000800. Other
// pieces store the position as it is.
int16_t addtoclxtable(int32_t cp, int32_t position, Boolean eightbit) {
  auto* node = reinterpret_cast<clxnode*>(NewPtrClear(sizeof(clxnode)));
  if (!node) return fserr = memFullErr;
  *node = {cp, eightbit ? (uint32_t(position) * 2) | fCompressed : uint32_t(position), nullptr};
  clxnode** at = &clxbintable;
  while (*at) at = &(*at)->next;
  *at = node;
  return 0;
}

void freebintables() {
  // Each node is unlinked before it is disposed of, so the heads end null and the lists can be
  // filled again.
  for (binnode** list : {&charbintable, &parabintable})
    while (binnode* p = *list) {
      *list = p->next;
      DisposePtr(reinterpret_cast<Ptr>(p));
    }
  while (clxnode* p = clxbintable) {
    clxbintable = p->next;
    DisposePtr(reinterpret_cast<Ptr>(p));
  }
}

int32_t writeoutdop() {
  std::vector<uint8_t> b(kDopSize, 0);
  Put16(b, 10, 720);  // dxaTab: half an inch
  offset[3] = currtableloc;
  size[3] = kDopSize;
  return ToTable(b);
}

int32_t writeoutFIB(int32_t fcMac, int32_t cbMac) {
  // Larger than the 898-byte header, so that its zeros reach 1024, where currfileloc starts.
  std::vector<uint8_t> b(1024, 0);
  Put16(b, 0, 0xA5EC);  // wIdent
  Put16(b, 2, 193);     // nFib
  Put16(b, 4, 0x0047);  // nProduct
  Put16(b, 6, 0x0409);  // lid
  Put16(b, 10, 0x1200);  // fWhichTblStm, fExtChar
  Put16(b, 12, 191);    // nFibBack
  b[19] = 0x10;         // fWord97Saved
  Put32(b, 24, 1024);   // fcMin
  Put32(b, 28, uint32_t(fcMac));
  Put16(b, 32, 14);  // csw
  Put16(b, 62, 22);  // cslw
  Put32(b, 64, uint32_t(cbMac));
  Put32(b, 76, uint32_t(totaltextsize));  // ccpText
  for (size_t at : {108, 120, 132}) Put32(b, at, 0x000FFFFF);  // pnFbpChpFirst, pnFbpPapFirst, pnFbpLvcFirst
  Put16(b, 152, 93);  // cbRgFcLcb
  struct Pair {
    size_t at;
    int fc, lcb;
  };
  // Pair k lies at 154 + 8 * k, so 250 is pair 12.
  for (Pair p : {Pair{154, 0, 0}, Pair{162, 0, 0}, Pair{202, 15, 16}, Pair{250, 4, 4}, Pair{258, 5, 5},
                 Pair{274, 1, 1}, Pair{402, 3, 3}, Pair{418, 7, 7}, Pair{842, 6, 6}}) {
    Put32(b, p.at, uint32_t(offset[p.fc]));
    Put32(b, p.at + 4, uint32_t(size[p.lcb]));
  }
  static_assert(154 + 93 * 8 == kFibSize);
  // Bypasses ToFile, so currfileloc is neither used nor moved.
  if (seekfile8(0, 0) || setdata8(int32_t(b.size()), b.data())) return 0;
  return int32_t(b.size());
}

int16_t writeoutFKPs(const fkprun* runs, int32_t n, Boolean para) {
  // Bytes per run besides its 4-byte start. Only the first holds the word offset; the other 12 of
  // a paragraph entry stay zero.
  const int32_t entry = para ? 13 : 1;
  int32_t i = 0;
  while (i < n) {
    std::vector<uint8_t> page(kPage, 0);
    std::vector<int32_t> offsets;  // word offset of each run's bytes, 0 none
    std::vector<int32_t> members;
    // used begins with the 4 bytes of the closing position; byte 511 is kept for the run count.
    int32_t used = 4, top = 511;
    for (; i < n; ++i) {
      const fkprun& r = runs[i];
      int32_t add = 4 + entry, at = 0;
      bool fresh = false;
      if (r.propslen > 0) {
        // Runs on this page with identical property bytes share one copy.
        for (size_t k = 0; k < members.size() && !at; ++k) {
          const fkprun& e = runs[members[k]];
          if (offsets[k] && e.propslen == r.propslen && std::memcmp(e.props, r.props, size_t(r.propslen)) == 0)
            at = offsets[k] * 2;
        }
        if (!at) {
          // Property bytes fill the page from its end down, at even offsets.
          at = (top - r.propslen) & ~1;
          // Counts the padding too: with top at 511, 4 bytes go to 506 and cost 5.
          add += top - at;
          fresh = true;
        }
      }
      // Tested before any copying, because at can be negative for oversized properties. The run
      // that did not fit stays at i and opens the next page.
      if (used + add >= 511) break;
      if (fresh) {
        std::memcpy(page.data() + at, r.props, size_t(r.propslen));
        top = at;
      }
      used += add;
      members.push_back(i);
      offsets.push_back(at / 2);
    }
    if (members.empty()) return fserr = -1;  // a run too large for any page
    int32_t crun = int32_t(members.size());
    for (int32_t j = 0; j < crun; ++j) {
      Put32(page, size_t(4 * j), uint32_t(runs[members[j]].fcFirst));
      page[size_t(4 * (crun + 1) + entry * j)] = uint8_t(offsets[j]);
    }
    Put32(page, size_t(4 * crun), uint32_t(runs[members[crun - 1]].fcLim));
    page[511] = uint8_t(crun);
    ToPageBoundary();
    // Taken before ToFile moves the position: a page at 3072 is number 6.
    int32_t number = currfileloc / kPage;
    if (ToFile(page) != kPage) return fserr ? fserr : fserr = -1;
    if (addtobintable(runs[members[0]].fcFirst, runs[members[crun - 1]].fcLim, number, para)) return fserr;
  }
  return 0;
}
