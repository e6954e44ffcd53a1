/*
 * Reads the first directory of a TIFF file through a logfile reader and hands out its tags
 * converted to the width the caller wants. tiffrd_open checks the header and loads the entries
 * into one block, tiffrd_findtag turns a tag number into a 1-based index, and tiffrd_readtag takes
 * that index to fetch the values. The directory borrows the reader without owning it, so the
 * reader must stay open until the last tiffrd_readtag.
 */
#include "colormatch/TiffReader.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"

namespace {

uint16_t U16(const uint8_t* b, bool little) { return little ? uint16_t(b[0] | b[1] << 8) : uint16_t(b[0] << 8 | b[1]); }
uint32_t U32(const uint8_t* b, bool little) {
  // The top byte is widened before the shift, as a byte of 0x80 or more would otherwise run into
  // the sign bit of an int.
  return little ? uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24)
                : uint32_t(uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
}

bool ReadAll(s_logfilerec* r, int32_t count, void* buffer) {
  int32_t got = 0;
  return logfile_readdata(r, count, buffer, &got) == 0 && got == count;
}

// A value narrowed (or widened) to d bytes, written in host order.
void Store(uint32_t v, int32_t d, uint8_t* out) {
  if (d == 1) *out = uint8_t(v);
  if (d == 2) {
    uint16_t w = uint16_t(v);
    std::memcpy(out, &w, 2);
  }
  if (d == 4) std::memcpy(out, &v, 4);
}

}  // namespace

// Bytes per value for the TIFF field types; 0 marks a type not known here, for which
// tiffrd_readtag stores nothing.
int32_t getfieldtypesize(int32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

int32_t tiffrd_open(s_logfilerec* reader, s_tiffrdrec** out) {
  if (!out) return 1;
  *out = nullptr;
  if (!reader) return 1;
  uint8_t head[8];
  if (logfile_setposabsolute(reader, 0) || !ReadAll(reader, 8, head)) return 4;
  const bool little = head[0] == 'I';
  if (!(little && U16(head + 2, true) == 42) && !(head[0] == 'M' && U16(head + 2, false) == 42)) return 256;
  const uint32_t offset = U32(head + 4, little);
  uint8_t countBytes[2];
  // Reader positions are signed 32-bit, so an offset above 0x7FFFFFFF cannot be reached.
  if (offset > 0x7FFFFFFFu || logfile_setposabsolute(reader, int32_t(offset)) || !ReadAll(reader, 2, countBytes)) return 4;
  const uint16_t count = U16(countBytes, little);
  const int64_t size = int64_t(offsetof(s_tiffrdrec, entries)) + int64_t(sizeof(tiffentryrec)) * std::max<int>(count, 1);
  auto* dir = reinterpret_cast<s_tiffrdrec*>(NewPtrClear(Size(size)));
  if (!dir) return 3;
  dir->littleEndian = little;
  dir->reader = reader;
  std::memcpy(dir->header.order, head, 2);
  std::memcpy(&dir->header.magic, head + 2, 2);
  dir->header.offset = offset;
  dir->entryCount = count;
  for (uint16_t k = 0; k < count; ++k) {
    uint8_t e[12];
    if (!ReadAll(reader, 12, e)) {
      DisposePtr(reinterpret_cast<Ptr>(dir));
      return 4;
    }
    // The value field is swapped as one 32-bit number even if it holds smaller values;
    // tiffrd_readtag takes that apart again.
    dir->entries[k] = {U16(e, little), U16(e + 2, little), U32(e + 4, little), U32(e + 8, little)};
  }
  *out = dir;
  return 0;
}

int32_t tiffrd_findtag(s_tiffrdrec* dir, uint32_t tag, int32_t* index) {
  if (!index) return 0;
  *index = 0;
  if (!dir) return 0;
  for (int32_t k = 0; k < dir->entryCount; ++k) {
    if (dir->entries[k].tag == tag) {
      *index = k + 1;
      break;
    }
    // Relies on the ascending tag order TIFF prescribes: with 256, 257 and 273, a search for 258
    // ends at 273 and leaves the index 0.
    if (dir->entries[k].tag > tag) break;
  }
  return 0;
}

int32_t tiffrd_readtag(s_tiffrdrec* dir, int32_t index, int32_t maxbytes, int32_t type, int32_t* outtype,
                       int32_t* outsize, void* dst) {
  if (!dir || index < 1 || index > dir->entryCount) {
    if (outsize) *outsize = 0;
    if (outtype) *outtype = 0;
    return 0;
  }
  const tiffentryrec& en = dir->entries[index - 1];
  const bool little = dir->littleEndian != 0;
  const int32_t s = getfieldtypesize(en.type);
  const int32_t d = getfieldtypesize(type ? type : en.type);
  // The full size in bytes after conversion, in 64 bits because count can use all 32. With a null
  // dst this is the size reported, capped at 0x7FFFFFFF.
  const int64_t e = int64_t(d) * en.count;
  const int64_t m = std::clamp<int64_t>(std::min<int64_t>(maxbytes, e), 0, e);
  if (outtype) *outtype = en.type;
  if (outsize) *outsize = int32_t(std::min<int64_t>(dst ? m : e, 0x7FFFFFFF));
  if (!dst) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  // Values of up to four bytes sit in the entry itself. A big-endian short 5 is stored as 00 05 00
  // 00 and held as 0x00050000; rebuilding the bytes lets U16 read 5 again. Four bytes widened to 4
  // each just fill scratch.
  if (int64_t(s) * en.count <= 4) {
    // The value field as stored in the file, then its values in stored order.
    uint8_t field[4], scratch[16] = {};
    for (int k = 0; k < 4; ++k) field[k] = uint8_t(little ? en.value >> (8 * k) : en.value >> (24 - 8 * k));
    if (d != 1 && d != 2 && d != 4) return 0;
    for (uint32_t k = 0; k < en.count; ++k) {
      uint32_t v = 0;
      if (s == 1) v = field[k];
      else if (s == 2) v = U16(field + 2 * k, little);
      else if (s == 4) v = U32(field, little);
      else return 0;
      Store(v, d, scratch + d * k);
    }
    std::memcpy(out, scratch, size_t(m));
    return 0;
  }
  if (en.value > 0x7FFFFFFFu || logfile_setposabsolute(dir->reader, int32_t(en.value))) return 0;
  // Equal widths need no conversion, so the bytes go straight to dst in the file's own order.
  if (d == s) {
    int32_t got = 0;
    logfile_readdata(dir->reader, int32_t(m), out, &got);
    return 0;
  }
  const bool known = (s == 1 || s == 2 || s == 4) && (d == 1 || d == 2 || d == 4);
  // Only whole values are converted: ten shorts read as longs into 30 bytes give min(10, 30 / 4) =
  // 7 values, and outsize becomes 28.
  const int64_t h = std::min<int64_t>(en.count, m / std::max(d, 1));
  if (outsize) *outsize = int32_t(d * h);
  if (!known) return 0;
  uint8_t scratch[1024];
  // A width of 0 cannot get here, since its product with count is 0 and takes the branch above.
  const int32_t perRead = 1024 / s;
  for (int64_t done = 0; done < h;) {
    const int32_t n = int32_t(std::min<int64_t>(perRead, h - done));
    int32_t got = 0;
    if (logfile_readdata(dir->reader, n * s, scratch, &got) || got < n * s) return 0;
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t* b = scratch + k * s;
      const uint32_t v = s == 1 ? b[0] : s == 2 ? U16(b, little) : U32(b, little);
      Store(v, d, out + (done + k) * d);
    }
    done += n;
  }
  return 0;
}

int32_t tiffrd_close(s_tiffrdrec* dir) {
  if (dir) DisposePtr(reinterpret_cast<Ptr>(dir));
  return 0;
}
