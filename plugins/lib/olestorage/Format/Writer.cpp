// Writing a compound file. Layout: the FAT sectors, the DIFAT sectors (past
// 109 FAT sectors), the directory, the mini FAT, the mini stream, then the
// streams of 4096 bytes or more, each chain contiguous.
#include <algorithm>
#include <cstring>
#include <functional>

#include "olestorage/CompoundFile.h"

namespace ole {
namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderDifat = 109;
constexpr size_t kPerSector = kSectorSize / 4;
constexpr size_t kEntrySize = 128;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

size_t Ceil(size_t n, size_t unit) { return (n + unit - 1) / unit; }

// The siblings of the root as a balanced search tree (by CompareNames) over
// the directory ids 1..n of the sorted streams: every level but the last is
// full, so colouring the last level red (when below the root) keeps the
// same count of black nodes on every path and no red node under a red one.
void BuildTree(std::vector<DirEntry>& dir, size_t n) {
  if (n == 0) return;
  size_t depthMax = 0;
  std::function<uint32_t(size_t, size_t, size_t)> build = [&](size_t lo, size_t hi, size_t depth) -> uint32_t {
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    depthMax = std::max(depthMax, depth);
    DirEntry& e = dir[mid];
    e.left = build(lo, mid, depth + 1);
    e.right = build(mid + 1, hi, depth + 1);
    e.size = depth;  // the depth, until colours are set
    return uint32_t(mid);
  };
  dir[0].child = build(1, n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    dir[i].color = depthMax > 0 && dir[i].size == depthMax ? kRed : kBlack;
    dir[i].size = 0;
  }
}

}  // namespace

std::vector<uint8_t> WriteCompoundFile(const std::vector<const Stream*>& given) {
  std::vector<const Stream*> streams(given);
  std::sort(streams.begin(), streams.end(),
            [](const Stream* a, const Stream* b) { return CompareNames(a->name, b->name) < 0; });
  size_t n = streams.size();

  std::vector<DirEntry> dir(n + 1);
  dir[0].name = u"Root Entry";
  dir[0].type = kRootEntry;
  for (size_t i = 0; i < n; ++i) {
    dir[i + 1].name = streams[i]->name;
    dir[i + 1].type = kStreamEntry;
  }
  BuildTree(dir, n);

  // Sizes of every part, in sectors.
  size_t miniSectors = 0, bigSectors = 0;
  for (const Stream* s : streams) {
    size_t z = s->data.size();
    if (z == 0) continue;
    if (z < kMiniStreamCutoff) miniSectors += Ceil(z, kMiniSectorSize);
    else bigSectors += Ceil(z, kSectorSize);
  }
  size_t miniStreamBytes = miniSectors * kMiniSectorSize;
  size_t miniStreamSectors = Ceil(miniStreamBytes, kSectorSize);
  size_t miniFatSectors = Ceil(miniSectors, kPerSector);
  size_t dirSectors = Ceil(dir.size(), kSectorSize / kEntrySize);
  size_t other = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
  size_t fatSectors = 0, difatSectors = 0;
  for (;;) {
    size_t f = Ceil(other + fatSectors + difatSectors, kPerSector);
    size_t d = f > kHeaderDifat ? Ceil(f - kHeaderDifat, kPerSector - 1) : 0;
    if (f == fatSectors && d == difatSectors) break;
    fatSectors = f;
    difatSectors = d;
  }
  size_t total = fatSectors + difatSectors + other;

  std::vector<uint8_t> out((total + 1) * kSectorSize, 0);
  auto sector = [&](size_t s) { return out.data() + (s + 1) * kSectorSize; };
  std::vector<uint32_t> fat(fatSectors * kPerSector, kFreeSect);
  size_t next = 0;
  auto chain = [&](size_t count) -> uint32_t {
    if (count == 0) return kEndOfChain;
    size_t first = next;
    for (size_t k = 0; k < count; ++k) fat[next + k] = k + 1 < count ? uint32_t(next + k + 1) : kEndOfChain;
    next += count;
    return uint32_t(first);
  };

  size_t fatFirst = next;
  for (size_t k = 0; k < fatSectors; ++k) fat[next++] = kFatSect;
  size_t difatFirst = next;
  for (size_t k = 0; k < difatSectors; ++k) fat[next++] = kDifSect;
  uint32_t dirStart = chain(dirSectors);
  uint32_t miniFatStart = chain(miniFatSectors);
  dir[0].start = chain(miniStreamSectors);
  dir[0].size = miniStreamBytes;

  // The streams' data, and the mini FAT.
  std::vector<uint32_t> minifat(miniFatSectors * kPerSector, kFreeSect);
  size_t nextMini = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::vector<uint8_t>& d = streams[i]->data;
    DirEntry& e = dir[i + 1];
    e.size = d.size();
    if (d.empty()) continue;
    if (d.size() < kMiniStreamCutoff) {
      size_t count = Ceil(d.size(), kMiniSectorSize);
      e.start = uint32_t(nextMini);
      for (size_t k = 0; k < count; ++k)
        minifat[nextMini + k] = k + 1 < count ? uint32_t(nextMini + k + 1) : kEndOfChain;
      // The mini stream's sectors are contiguous, so is its image here.
      std::memcpy(sector(dir[0].start) + nextMini * kMiniSectorSize, d.data(), d.size());
      nextMini += count;
    } else {
      e.start = chain(Ceil(d.size(), kSectorSize));
      std::memcpy(sector(e.start), d.data(), d.size());
    }
  }

  // Header.
  uint8_t* h = out.data();
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, 0x003E);
  Put16(h + 26, 0x0003);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, 9);
  Put16(h + 32, 6);
  Put32(h + 44, uint32_t(fatSectors));
  Put32(h + 48, dirStart);
  Put32(h + 56, kMiniStreamCutoff);
  Put32(h + 60, miniFatStart);
  Put32(h + 64, uint32_t(miniFatSectors));
  Put32(h + 68, difatSectors ? uint32_t(difatFirst) : kEndOfChain);
  Put32(h + 72, uint32_t(difatSectors));
  for (size_t i = 0; i < kHeaderDifat; ++i)
    Put32(h + 76 + 4 * i, i < fatSectors ? uint32_t(fatFirst + i) : kFreeSect);

  // DIFAT sectors: 127 FAT sector numbers each, then the next one's number.
  for (size_t k = 0; k < difatSectors; ++k) {
    uint8_t* p = sector(difatFirst + k);
    for (size_t i = 0; i < kPerSector - 1; ++i) {
      size_t f = kHeaderDifat + k * (kPerSector - 1) + i;
      Put32(p + 4 * i, f < fatSectors ? uint32_t(fatFirst + f) : kFreeSect);
    }
    Put32(p + 4 * (kPerSector - 1), k + 1 < difatSectors ? uint32_t(difatFirst + k + 1) : kEndOfChain);
  }
  for (size_t i = 0; i < fat.size(); ++i) Put32(sector(fatFirst + i / kPerSector) + 4 * (i % kPerSector), fat[i]);
  for (size_t i = 0; i < minifat.size(); ++i)
    Put32(sector(miniFatStart + i / kPerSector) + 4 * (i % kPerSector), minifat[i]);

  // Directory; unused entries keep empty names and no links.
  size_t slots = dirSectors * (kSectorSize / kEntrySize);
  for (size_t i = 0; i < slots; ++i) {
    uint8_t* p = sector(dirStart + i / 4) + (i % 4) * kEntrySize;
    DirEntry e = i < dir.size() ? dir[i] : DirEntry{};
    if (i >= dir.size()) e.start = 0;
    for (size_t k = 0; k < e.name.size(); ++k) Put16(p + 2 * k, e.name[k]);
    Put16(p + 64, e.type == kUnused ? 0 : uint16_t(2 * (e.name.size() + 1)));
    p[66] = e.type;
    p[67] = e.type == kUnused ? uint8_t(kRed) : e.color;
    Put32(p + 68, e.left);
    Put32(p + 72, e.right);
    Put32(p + 76, e.child);
    Put32(p + 116, e.start);
    Put32(p + 120, uint32_t(e.size));
  }
  return out;
}

}  // namespace ole
