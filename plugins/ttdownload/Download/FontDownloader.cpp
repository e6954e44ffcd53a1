/*
 * Reads glyph names and PostScript font names out of a family's 'FOND' resource. Fond does the
 * bounded big-endian reads. GetGlyphNamesFromFondRes has to run before GetGlyphNameFromFondRes,
 * because it fills the map that the lookup searches. GetPSFontName keeps no state and asks the
 * system's font calls when the resource has no style-mapping table.
 */
#include "ttdownload/FontDownloader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"

namespace {

// A length-prefixed copy with a terminating zero (an empty one for null).
unsigned char* CopyPString(const unsigned char* s) {
  // The two extra bytes are the length in front and the zero behind: "abc" takes five bytes, 3 a b
  // c 0.
  const size_t n = s ? s[0] : 0;
  auto* c = static_cast<unsigned char*>(std::malloc(n + 2));
  if (!c) return nullptr;
  c[0] = uint8_t(n);
  if (n) std::memcpy(c + 1, s + 1, n);
  c[n + 1] = 0;
  return c;
}

// A 'FOND' resource read within its size: every offset, count and string
// outside it reads as absent.
class Fond {
 public:
  // Borrows the resource's bytes and never releases them. Without a resource size_ stays 0, so i16
  // and i32 fail at every offset.
  Fond(int16_t family, int16_t face) {
    Handle h = nullptr;
    ad::adfont_4792(family, face, &h);
    if (h && *h) {
      data_ = reinterpret_cast<const uint8_t*>(*h);
      size_ = size_t(GetHandleSize(h));
    }
  }
  bool present() const { return data_ != nullptr; }
  // Subtracting from size_ instead of adding at + n keeps a huge offset from wrapping round and
  // passing the test.
  bool has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
  // Big-endian values; false past the end.
  bool i32(size_t at, int32_t& v) const {
    if (!has(at, 4)) return false;
    v = int32_t(uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 | data_[at + 3]);
    return true;
  }
  bool i16(size_t at, int16_t& v) const {
    if (!has(at, 2)) return false;
    v = int16_t(data_[at] << 8 | data_[at + 1]);
    return true;
  }
  const uint8_t* at(size_t offset) const { return data_ + offset; }
  // The style-mapping table's offset, or 0 without one.
  size_t styleTable() const {
    int32_t off = 0;
    // The 60 bytes reach through the string count at 58, so callers may read the fixed fields
    // without another check.
    return i32(24, off) && off > 0 && has(size_t(off), 60) ? size_t(off) : 0;
  }
  // String k (from 1) of the style-name table, or null.
  const uint8_t* styleString(size_t table, int k) const {
    int16_t count = 0;
    if (!i16(table + 58, count) || k < 1 || k > count) return nullptr;
    size_t p = table + 60;
    // The strings have no index, so each is reached by stepping over the lengths of those before
    // it. With lengths 5 and 4, string 3 starts 11 bytes after the first.
    for (int i = 1;; ++i) {
      if (!has(p, 1) || !has(p + 1, data_[p])) return nullptr;
      if (i == k) return data_ + p;
      p += 1 + data_[p];
    }
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

FontDownloader::FontDownloader(int16_t type, int16_t family, int16_t face, const unsigned char* name,
                               const unsigned char* path)
    : family_(family), face_(face), type_(type), name_(CopyPString(name)), path_(CopyPString(path)) {}

// fondMap_ holds the same pointers as fondNames_, so the names are freed only through the array.
FontDownloader::~FontDownloader() {
  for (int16_t i = 0; fondNames_ && i < fondCount_; ++i) std::free(fondNames_[i]);
  std::free(fondNames_);
  std::free(name_);
  std::free(path_);
}

int16_t FontDownloader::GetGlyphNamesFromFondRes() {
  Fond f(family_, face_);
  if (!f.present()) return -1;
  const size_t table = f.styleTable();
  int32_t glyphTable = 0;
  if (!table || !f.i32(table + 2, glyphTable) || glyphTable == 0) return -1;
  const size_t at = table + size_t(uint32_t(glyphTable));
  int16_t count = 0;
  if (glyphTable < 0 || !f.i16(at, count) || count <= 0) return -1;
  // Zeroed, so entries that are never filled stay null and the destructor can free them all.
  fondNames_ = static_cast<char**>(std::calloc(size_t(count), sizeof(char*)));
  if (!fondNames_) return -1;
  fondCount_ = count;
  size_t p = at + 2;
  for (int16_t i = 0; i < count; ++i) {
    if (!f.has(p, 2) || !f.has(p + 2, *f.at(p + 1))) break;  // entries past the end stay missing
    const uint8_t code = *f.at(p);
    const size_t n = *f.at(p + 1);
    char* name = static_cast<char*>(std::malloc(n + 1));
    if (!name) break;
    std::memcpy(name, f.at(p + 2), n);
    name[n] = 0;
    fondNames_[i] = name;
    fondMap_.emplace(code, name);
    p += 2 + n;
  }
  return 0;
}

// Returns 0 and leaves the buffer alone for an unknown code. A name can have 255 characters, so
// the buffer needs 256 bytes.
int16_t FontDownloader::GetGlyphNameFromFondRes(uint8_t code, char* buffer) {
  auto it = fondMap_.find(code);
  if (it == fondMap_.end()) return 0;
  std::strcpy(buffer, it->second);
  return 1;
}

// Returns 0 on every path; a failure shows only as an empty name.
int16_t FontDownloader::GetPSFontName(int16_t family, int16_t face, unsigned char* name) {
  name[0] = 0;
  // Packs bold, italic, outline and shadow into four bits and drops underline: face 9, bold and
  // outline, gives 1 | 4 = 5. The largest slot is 15, well inside the checked 60 bytes.
  const int slot = (face & 3) | ((face & 0x18) >> 1);
  Fond f(family, face);
  if (const size_t table = f.present() ? f.styleTable() : 0) {
    const int b = int8_t(*f.at(table + 10 + size_t(slot)));
    const uint8_t* base = f.styleString(table, 1);
    if (!base) return 0;
    std::string n(reinterpret_cast<const char*>(base + 1), base[0]);
    // A value of 1 or less means the base name alone; a larger one is the number of the string
    // that lists the suffixes.
    if (b > 1) {
      const uint8_t* list = f.styleString(table, b);
      if (!list) return 0;
      // The string holds the number of suffixes, then their string numbers.
      const uint8_t count = list[0] ? list[1] : 0;
      // The count byte is part of the string's length, so a list of length 3 holds at most two
      // suffix numbers.
      if (count >= list[0]) return 0;
      for (int i = 0; i < count; ++i) {
        const uint8_t k = list[2 + i];
        if (k < 2) continue;
        const uint8_t* suffix = f.styleString(table, k);
        if (!suffix) return 0;
        n.append(reinterpret_cast<const char*>(suffix + 1), suffix[0]);
      }
    }
    name[0] = uint8_t(std::min<size_t>(n.size(), 255));
    std::memcpy(name + 1, n.data(), name[0]);
    return 0;
  }
  FMFont font = kInvalidFont;
  if (FMGetFontFromFontFamilyInstance(family, face, &font, nullptr) != noErr) return 0;
  char buffer[255];
  ByteCount actual = 0;
  if (ATSUFindFontName(font, kFontPostscriptName, kFontMacintoshPlatform, 0, 0, sizeof buffer, buffer, &actual,
                       nullptr) != noErr)
    return 0;
  // The reported length can be that of the whole name, longer than what was copied, so it is
  // capped at the buffer's size.
  name[0] = uint8_t(std::min<ByteCount>(actual, 255));
  std::memcpy(name + 1, buffer, name[0]);
  return 0;
}
