// The compound-file format itself, apart from the storage objects: reading a
// whole file image into its root streams (checking everything), writing
// root streams into a file image, and the name rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "olestorage/OleStorage.h"

namespace ole {

inline constexpr size_t kSectorSize = 512;
inline constexpr size_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr size_t kMaxNameChars = 31;  // 64 bytes with the terminating zero
// Stream sizes are 32-bit in the file; we keep them within a signed 32 bits.
inline constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;

inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

enum EntryType : uint8_t { kUnused = 0, kStorageEntry = 1, kStreamEntry = 2, kRootEntry = 5 };
enum Color : uint8_t { kRed = 0, kBlack = 1 };

struct Stream {
  std::u16string name;
  std::vector<uint8_t> data;
};

// One directory entry as stored.
struct DirEntry {
  std::u16string name;
  uint8_t type = kUnused;
  uint8_t color = kBlack;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// The streams of the root storage, in directory order, or a negative result
// (STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT) for a file that is not sound.
HRESULT ReadCompoundFile(const std::vector<uint8_t>& file, std::vector<Stream>& streams);
// Every directory entry of a sound file, as stored (for checks of the tree).
HRESULT ReadDirectory(const std::vector<uint8_t>& file, std::vector<DirEntry>& entries);

// A compound file holding these streams in its root storage (names valid
// and distinct, sizes at most kMaxStreamSize).
std::vector<uint8_t> WriteCompoundFile(const std::vector<const Stream*>& streams);

// The UTF-16 name of a Mac Roman one; false for an empty or too long name or
// one holding '/', '\\', ':' or '!'.
bool NameFromRoman(const char* roman, std::u16string& name);
// The order of siblings: shorter names first, then by upper-cased UTF-16
// units. 0 means the names are the same name.
int CompareNames(const std::u16string& a, const std::u16string& b);
char16_t UpperUnit(char16_t c);

}  // namespace ole
