// Reading a compound file. The file is untrusted: every sector number must
// lie in the file, every sector may belong to one structure or chain only
// (which also catches cycles and cross-links), every chain must be exactly
// as long as its size asks, and every directory link must name an entry
// reached once. Anything else is STG_E_DOCFILECORRUPT.
#include <cstring>
#include <new>

#include "olestorage/CompoundFile.h"

namespace ole {
namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderDifat = 109;
constexpr size_t kPerSector = kSectorSize / 4;
constexpr size_t kEntrySize = 128;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Open must succeed before Walk, and Walk may run only once: it claims the sectors of the streams
// it reads, so a second pass would find them used.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& f) : f_(f) {}

  HRESULT Open() {
    if (f_.size() < kSectorSize || std::memcmp(f_.data(), kSignature, 8) != 0) return STG_E_INVALIDHEADER;
    const uint8_t* h = f_.data();
    if (U16(h + 26) != 3 || U16(h + 28) != 0xFFFE || U16(h + 30) != 9 || U16(h + 32) != 6 ||
        U32(h + 56) != kMiniStreamCutoff)
      return STG_E_INVALIDHEADER;
    // Rounds up so that a last sector cut short still counts: a file of 1300 bytes has 788 after
    // the header, which makes 2 sectors, the second holding 276 bytes.
    uint64_t whole = (f_.size() - kSectorSize + kSectorSize - 1) / kSectorSize;
    if (whole > uint64_t(kMaxRegSect) + 1) return STG_E_INVALIDHEADER;
    nsect_ = uint32_t(whole);
    used_.assign(nsect_, 0);
    // The order is fixed: chains are followed through the FAT, and the mini stream's start and
    // size come from the root entry that ReadDir loads.
    if (HRESULT r = ReadFat(h)) return r;
    if (HRESULT r = ReadDir(U32(h + 48))) return r;
    if (HRESULT r = ReadMiniFat(U32(h + 60), U32(h + 64))) return r;
    return ReadMiniStream();
  }

  // Walks the whole tree; fills the root's streams when asked.
  HRESULT Walk(std::vector<Stream>* rootStreams) {
    std::vector<uint8_t> seen(entries_.size(), 0);
    // Marking the root as seen makes any link back to it an error.
    seen[0] = 1;
    std::vector<uint32_t> storages{0};
    while (!storages.empty()) {
      uint32_t parent = storages.back();
      storages.pop_back();
      std::vector<uint32_t> pending{entries_[parent].child};
      while (!pending.empty()) {
        uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream) continue;
        if (id >= entries_.size() || seen[id]) return STG_E_DOCFILECORRUPT;
        seen[id] = 1;
        const DirEntry& e = entries_[id];
        if (e.type == kStorageEntry) {
          storages.push_back(id);
        } else if (e.type == kStreamEntry) {
          Stream s;
          // Streams in nested storages are read as well, though only the root's are returned, so
          // that their chains are checked and claimed like the others.
          if (HRESULT r = StreamData(e, s.data)) return r;
          if (parent == 0 && rootStreams) {
            s.name = e.name;
            rootStreams->push_back(std::move(s));
          }
        } else {
          return STG_E_DOCFILECORRUPT;
        }
        // The stack takes the left link last, so an entry comes first, then its left subtree, then
        // its right. An explicit stack keeps a long run of sibling links from using up the call
        // stack.
        pending.push_back(e.right);
        pending.push_back(e.left);
      }
    }
    return S_OK;
  }

  const std::vector<DirEntry>& entries() const { return entries_; }

 private:
  size_t Available(uint32_t s) const {
    size_t at = (size_t(s) + 1) * kSectorSize;
    return at >= f_.size() ? 0 : std::min(kSectorSize, f_.size() - at);
  }
  // Sector 0 starts after the header, which takes up one sector's length; hence the + 1. Call this
  // only for a sector that Claim has accepted.
  const uint8_t* Sector(uint32_t s) const { return f_.data() + (size_t(s) + 1) * kSectorSize; }

  // Claims a sector for one structure or chain; the bytes it holds must lie
  // in the file (a chain's last sector may be cut short).
  bool Claim(uint32_t s, size_t bytes) {
    if (s >= nsect_ || used_[s] || Available(s) < bytes) return false;
    used_[s] = 1;
    return true;
  }

  HRESULT ReadFat(const uint8_t* h) {
    uint32_t nfat = U32(h + 44), ndifat = U32(h + 72);
    // Bounding both counts by the sectors present keeps the reserve below in proportion to the
    // file. The header lists 109 FAT sectors and each DIFAT sector 127 more, so 200 FAT sectors
    // need one DIFAT sector (109 + 127 = 236).
    if (nfat > nsect_ || ndifat > nsect_ || nfat > kHeaderDifat + uint64_t(ndifat) * (kPerSector - 1))
      return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> fatSectors;
    for (size_t i = 0; i < kHeaderDifat && fatSectors.size() < nfat; ++i) fatSectors.push_back(U32(h + 76 + 4 * i));
    uint32_t d = U32(h + 68);
    for (uint32_t k = 0; k < ndifat; ++k) {
      if (!Claim(d, kSectorSize)) return STG_E_DOCFILECORRUPT;
      const uint8_t* p = Sector(d);
      for (size_t i = 0; i < kPerSector - 1 && fatSectors.size() < nfat; ++i) fatSectors.push_back(U32(p + 4 * i));
      // The last slot of a DIFAT sector holds the number of the next one.
      d = U32(p + 4 * (kPerSector - 1));
    }
    if (fatSectors.size() != nfat) return STG_E_DOCFILECORRUPT;
    fat_.reserve(size_t(nfat) * kPerSector);
    for (uint32_t s : fatSectors) {
      if (!Claim(s, kSectorSize)) return STG_E_DOCFILECORRUPT;
      const uint8_t* p = Sector(s);
      for (size_t i = 0; i < kPerSector; ++i) fat_.push_back(U32(p + 4 * i));
    }
    return S_OK;
  }

  // Follows a chain of the FAT. need: the sectors its size asks for, or
  // -1 for a chain whose end alone tells its length; bytes: the bytes the
  // chain's data takes (for the last, possibly short, sector).
  HRESULT Chain(uint32_t s, int64_t need, uint64_t bytes, std::vector<uint32_t>& out) {
    while (s != kEndOfChain) {
      // Comparing before the subtraction below keeps out.size() * kSectorSize under bytes. Chains
      // without a known length end too, because Claim refuses a sector met twice.
      if (need >= 0 && int64_t(out.size()) >= need) return STG_E_DOCFILECORRUPT;
      // For 1000 bytes in 2 sectors the first must hold 512 and the second only 488.
      size_t take = need < 0 ? kSectorSize : size_t(std::min<uint64_t>(kSectorSize, bytes - out.size() * kSectorSize));
      if (s >= fat_.size() || !Claim(s, take)) return STG_E_DOCFILECORRUPT;
      out.push_back(s);
      s = fat_[s];
    }
    if (need >= 0 && int64_t(out.size()) != need) return STG_E_DOCFILECORRUPT;
    return S_OK;
  }

  // The bytes of a chain of whole sectors (directory and mini FAT).
  HRESULT Whole(uint32_t start, int64_t need, std::vector<uint8_t>& out) {
    std::vector<uint32_t> chain;
    if (HRESULT r = Chain(start, need, need < 0 ? 0 : uint64_t(need) * kSectorSize, chain)) return r;
    out.reserve(chain.size() * kSectorSize);
    // Copying full sectors stays inside the file because Chain claimed each one here with all its
    // bytes.
    for (uint32_t s : chain) out.insert(out.end(), Sector(s), Sector(s) + kSectorSize);
    return S_OK;
  }

  HRESULT ReadDir(uint32_t start) {
    std::vector<uint8_t> dir;
    if (HRESULT r = Whole(start, -1, dir)) return r;
    size_t n = dir.size() / kEntrySize;
    if (n == 0) return STG_E_DOCFILECORRUPT;
    entries_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = dir.data() + i * kEntrySize;
      DirEntry& e = entries_[i];
      e.type = p[66];
      e.color = p[67];
      e.left = U32(p + 68);
      e.right = U32(p + 72);
      e.child = U32(p + 76);
      e.start = U32(p + 116);
      // Version 3 keeps sizes in the low 32 bits; the high ones may hold
      // anything and are ignored.
      e.size = U32(p + 120);
      // Unused entries keep their slot, since an entry's index is its id. Walk reports corruption
      // if a link leads to one.
      if (e.type == kUnused) continue;
      uint16_t len = U16(p + 64);
      if (len < 2 || len > 64 || len % 2 || U16(p + len - 2) != 0) return STG_E_DOCFILECORRUPT;
      // len counts bytes and includes the closing zero unit: 22 gives 11 units, of which 10 go
      // into the name.
      for (size_t k = 0; k + 1 < len / 2u; ++k) e.name.push_back(char16_t(U16(p + 2 * k)));
    }
    if (entries_[0].type != kRootEntry) return STG_E_DOCFILECORRUPT;
    return S_OK;
  }

  HRESULT ReadMiniFat(uint32_t start, uint32_t count) {
    if (count == 0) return S_OK;  // writers differ in the start they leave then
    // A chain cannot have more sectors than the file, and this also bounds the size that Whole
    // works with.
    if (count > nsect_) return STG_E_DOCFILECORRUPT;
    std::vector<uint8_t> bytes;
    if (HRESULT r = Whole(start, count, bytes)) return r;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) minifat_.push_back(U32(bytes.data() + i));
    return S_OK;
  }

  HRESULT ReadMiniStream() {
    const DirEntry& root = entries_[0];
    if (root.size > kMaxStreamSize) return STG_E_DOCFILECORRUPT;
    return BigData(root.start, root.size, ministream_);
  }

  HRESULT BigData(uint32_t start, uint64_t size, std::vector<uint8_t>& out) {
    if (size == 0) return S_OK;
    std::vector<uint32_t> chain;
    // The chain is checked before any memory is reserved for the data, so a false size in the
    // entry fails here first.
    if (HRESULT r = Chain(start, int64_t((size + kSectorSize - 1) / kSectorSize), size, chain)) return r;
    out.reserve(size_t(size));
    for (uint32_t s : chain) {
      size_t take = std::min<uint64_t>(kSectorSize, size - out.size());
      out.insert(out.end(), Sector(s), Sector(s) + take);
    }
    return S_OK;
  }

  HRESULT MiniData(uint32_t m, uint64_t size, std::vector<uint8_t>& out) {
    // Mini sectors have their own use marks, apart from used_, and these last across calls so that
    // two streams cannot share one.
    if (miniUsed_.empty()) miniUsed_.assign(minifat_.size(), 0);
    size_t need = size_t((size + kMiniSectorSize - 1) / kMiniSectorSize);
    out.reserve(size_t(size));
    for (size_t k = 0; k < need; ++k) {
      if (m >= minifat_.size() || miniUsed_[m]) return STG_E_DOCFILECORRUPT;
      // A stream of 100 bytes takes 64 from its first mini sector and 36 from its second; the mini
      // stream need hold no more than those 36.
      size_t take = std::min<uint64_t>(kMiniSectorSize, size - out.size());
      size_t at = size_t(m) * kMiniSectorSize;
      if (at + take > ministream_.size()) return STG_E_DOCFILECORRUPT;
      miniUsed_[m] = 1;
      out.insert(out.end(), ministream_.begin() + at, ministream_.begin() + at + take);
      m = minifat_[m];
    }
    // After the last mini sector the chain has to end; a longer one does not match the stream's
    // size.
    return m == kEndOfChain || need == 0 ? S_OK : STG_E_DOCFILECORRUPT;
  }

  HRESULT StreamData(const DirEntry& e, std::vector<uint8_t>& out) {
    // The start of an empty stream is not looked at.
    if (e.size == 0) return S_OK;
    if (e.size > kMaxStreamSize) return STG_E_DOCFILECORRUPT;
    // A stream of exactly kMiniStreamCutoff bytes lies in regular sectors.
    return e.size < kMiniStreamCutoff ? MiniData(e.start, e.size, out) : BigData(e.start, e.size, out);
  }

  const std::vector<uint8_t>& f_;
  uint32_t nsect_ = 0;
  std::vector<uint8_t> used_;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> minifat_;
  std::vector<uint8_t> miniUsed_;
  std::vector<uint8_t> ministream_;
  std::vector<DirEntry> entries_;
};

}  // namespace

HRESULT ReadCompoundFile(const std::vector<uint8_t>& file, std::vector<Stream>& streams) {
  streams.clear();
  try {
    Reader r(file);
    if (HRESULT e = r.Open()) return e;
    HRESULT e = r.Walk(&streams);
    // A failed walk may have gathered some streams already; the caller gets all of them or none.
    if (e) streams.clear();
    return e;
  } catch (const std::bad_alloc&) {
    streams.clear();
    return STG_E_INSUFFICIENTMEMORY;
  }
}

HRESULT ReadDirectory(const std::vector<uint8_t>& file, std::vector<DirEntry>& entries) {
  try {
    Reader r(file);
    if (HRESULT e = r.Open()) return e;
    // Walk is run for its checks alone; entries is assigned only once the whole tree has passed.
    if (HRESULT e = r.Walk(nullptr)) return e;
    entries = r.entries();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

}  // namespace ole
