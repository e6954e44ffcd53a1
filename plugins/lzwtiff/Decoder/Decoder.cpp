// The strip decoder: TIFF 6.0 LZW (MSB first, early change of the code
// width) one row at a time, with strips stored as byte-swapped 16-bit words
// and the horizontal predictor on 8- and 16-bit samples.
#include <algorithm>
#include <bit>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "lzwtiff/Lzwtiff.h"

uint8_t* lzwstr = nullptr;
lzwentry* lzwstrarray = nullptr;
uint32_t lzwbits = 0;
int16_t lzwcnt = 0, lzwsize = 0;
int16_t biggestlzw = 0, oldcode = 0;
int32_t leftover = 0;
uint8_t swapit = 0;
uint32_t rowsperstrip = 0, planarconfig = 0, photointerp = 0, samplesperpixel = 0, imagewidth = 0,
         bitspersample = 0, extrasamples = 0;
uint8_t usepredictor = 0;
uint8_t bigendian = 1;
uint32_t currow = 0;
int32_t prevtiffoffset = 0;
intptr_t sofar = 0;
adtifflinerec* tiffrecptr = nullptr;

namespace {

constexpr int64_t kMaxRowBytes = 0x7FFFFFFF;

// The row length in bytes, or 0 when it would be 0 or beyond 2^31 - 1: the
// host expects whole rows, so a length is never cut to 16 bits.
int64_t RowBytes() {
  uint64_t bits = 0;
  // A plane of separate planes holds one sample a pixel, extra or not.
  const bool overflow = planarconfig == 2 ? __builtin_mul_overflow(uint64_t(bitspersample), imagewidth, &bits)
                        : photointerp == 3
                            ? __builtin_mul_overflow(uint64_t(bitspersample) * imagewidth, uint64_t(extrasamples) + 1, &bits)
                            : __builtin_mul_overflow((uint64_t(samplesperpixel) + extrasamples) * imagewidth,
                                                     uint64_t(bitspersample), &bits);
  if (overflow || bits > uint64_t(kMaxRowBytes) * 8) return 0;
  return int64_t((bits + 7) / 8);
}

int64_t PredictorStride() {
  if (planarconfig == 2) return 1;
  if (photointerp == 3) return int64_t(extrasamples) + 1;
  return int64_t(samplesperpixel) + extrasamples;
}

// Beside the table, for each code: its string's length; its first eight
// bytes, zeros past the end of a shorter string, so that one 8-byte store
// writes a short string where the row has room (the zeros fall on bytes
// the next codes write, or that a failing row leaves as the host cleared
// them); and where its string last began in the output, counted from row
// to row (gRowStart, modulo 2^32), so that a longer string whose prefix
// still stands in the current row is copied from there.
uint16_t gLength[4096];
uint64_t gHead[4096];
uint32_t gAt[4096];
uint32_t gRowStart = 0;

constexpr int kClear = 256;
constexpr int kCodes = 4096;

bool Tag(int16_t tag, uint32_t* value) {
  uint8_t isHandle = 0;
  ADWord v = 0;
  if (!ad::adtiff_1923(tag, &isHandle, &v)) return false;
  *value = isHandle ? 0 : uint32_t(v);
  return true;
}

// Steps through the strip-start reading: two bytes, a third when they end on
// an odd address, then the Clear test in both byte orders.
int16_t StartStrip(adtifflinerec* r) {
  swapit = 0;
  uint8_t b[3] = {0, 0, 0};
  for (int i = 0; i < 2; ++i)
    if (int16_t e = getbyte(&b[i])) return e;
  lzwbits = uint32_t(b[0]) << 8 | b[1];
  lzwcnt = 16;
  const bool odd = reinterpret_cast<uintptr_t>(*r->readpos) & 1;
  if (odd) {
    if (int16_t e = getbyte(&b[2])) return e;
    lzwbits = lzwbits << 8 | b[2];
    lzwcnt = 24;
  }
  lzwsize = 9;
  leftover = 0;
  if ((lzwbits >> (lzwcnt - 9)) == 256) return 0;
  // Swapped words can only be read two at a time from an even start.
  if (odd) return kLzwBadData;
  lzwbits = (lzwbits & 0xFF) << 8 | (lzwbits >> 8 & 0xFF);
  swapit = 1;
  return (lzwbits >> 7) == 256 ? 0 : kLzwBadData;
}

}  // namespace

int32_t initLZWreader() {
  const int16_t required[] = {278, 284, 262, 277, 256, 258};
  uint32_t* fields[] = {&rowsperstrip, &planarconfig, &photointerp, &samplesperpixel, &imagewidth, &bitspersample};
  for (size_t i = 0; i < 6; ++i)
    if (!Tag(required[i], fields[i])) return kLzwBadData;
  extrasamples = 0;
  uint8_t isHandle = 0;
  ADWord extra = 0;
  if (ad::adtiff_1923(338, &isHandle, &extra))
    extrasamples = isHandle ? uint32_t(GetHandleSize(reinterpret_cast<Handle>(extra)) / 4) : 1;
  currow = 0;
  prevtiffoffset = 0;
  uint32_t predictor = 0;
  usepredictor = Tag(317, &predictor) && predictor == 2;
  // The predictor's sums are taken on 8- and 16-bit samples, the latter
  // in the file's byte order.
  if (RowBytes() == 0 || (usepredictor && bitspersample != 8 && bitspersample != 16)) return kLzwBadData;
  bigendian = ad::adtiff_1925() != 0x4949;

  if (lzwstr) DisposePtr(reinterpret_cast<Ptr>(lzwstr));
  lzwstr = reinterpret_cast<uint8_t*>(NewPtrClear(kLzwBlockBytes));
  if (!lzwstr) {
    lzwstrarray = nullptr;
    const OSErr e = MemError();
    return e ? e : -108;
  }
  lzwstrarray = reinterpret_cast<lzwentry*>(lzwstr + kLzwStackBytes);
  for (int c = 0; c <= 256; ++c) lzwstrarray[c] = {-1, uint8_t(c), uint8_t(c)};
  for (uint16_t& l : gLength) l = 1;
  for (int c = 0; c < 4096; ++c) gHead[c] = c < 256 ? uint64_t(c) : 0;
  // End of information (257) is no root: its cleared entry chains to 0.
  gLength[257] = 2;
  lzwsize = 0;
  lzwcnt = 0;
  lzwbits = 0;
  return 0;
}

int32_t deinitLZWreader() {
  if (lzwstr) DisposePtr(reinterpret_cast<Ptr>(lzwstr));
  lzwstr = nullptr;
  lzwstrarray = nullptr;
  return 0;
}

int16_t getbyte(uint8_t* byte) {
  adtifflinerec* r = tiffrecptr;
  if (*r->readpos >= r->bufstart + r->buflen) {
    if (int16_t e = r->refill()) return e;
    *r->readpos = r->bufstart;
    if (r->buflen <= 0) return kLzwBadData;
  }
  *byte = *(*r->readpos)++;
  return 0;
}

namespace {

// The code width once the table's next free code is `next`: TIFF widens
// the codes one entry early, after entries 510, 1022 and 2046.
int WidthFor(int next) { return std::min(12, int(std::bit_width(unsigned(next) + 1))); }

// Eight input bytes as the first of them the highest; with Swap, the
// strip's 16-bit words byte-swapped.
template <bool Swap>
uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  if constexpr (Swap) v = (v >> 8 & 0x00FF00FF00FF00FFull) | (v & 0x00FF00FF00FF00FFull) << 8;
  return v;
}

// The eight bytes of a head, its first byte first.
void Store8(uint8_t* p, uint64_t head) {
  if constexpr (std::endian::native == std::endian::big) head = __builtin_bswap64(head);
  std::memcpy(p, &head, 8);
}

// A string of more than eight bytes, or one that reaches the row's last
// eight, written exactly into out[0, length); false for a chain shorter
// than its length. A longer string is copied from where its prefix's
// string stands in this row, if it does; otherwise its bytes past the head
// come from the chain. Either way the code's string now stands here, for
// its next use in the row.
bool WriteLong(uint8_t* row, uint8_t* out, int code, uint64_t head, uint32_t length, uint32_t rowStart) {
  const lzwentry* const table = lzwstrarray;
  if (length <= 8) {
    for (uint32_t i = 0; i < length; ++i) out[i] = uint8_t(head >> (8 * i));
    return true;
  }
  const uint32_t from = gAt[code] - rowStart, here = uint32_t(out - row);
  gAt[code] = rowStart + here;
  if (from < here && here - from >= length - 1) {
    std::memcpy(out, row + from, length - 1);
    out[length - 1] = table[code].last;
    return true;
  }
  uint8_t* p = out + length;
  int16_t at = int16_t(code << 2);
  do {
    if (at < 0) return false;
    *--p = table[at >> 2].last;
    at = table[at >> 2].prefix;
  } while (p > out + 8);
  if (at < 0) return false;
  Store8(out, head);
  return true;
}

// The codes of one row, until its bytes are complete or an error. The
// table is read and written by code; the globals keep offsets (code * 4).
// Input comes six bytes at a time while the buffer holds eight more; the
// whole words held beyond the ones a 16-bit fetch would have taken are
// given back at the end, so that the read position, the refills and the
// state left for the next row are those of a fetch of 16 bits at a time.
template <bool Swap>
int16_t DecodeCodes(adtifflinerec* r, uint8_t* row, uint8_t*& out, int64_t& n) {
  uint8_t*& rp = *r->readpos;
  uint8_t* const bufstart = r->bufstart;
  uint8_t* const bufend = bufstart + r->buflen;  // as it stands at the row's start
  lzwentry* const table = lzwstrarray;
  uint8_t* in = rp;
  uint64_t bits = lzwbits;
  int cnt = lzwcnt, width = lzwsize;
  uint32_t mask = (1u << width) - 1;
  int next = biggestlzw / 4 + 1, old = oldcode / 4;
  // The highest code valid now: -1 right after Clear (the next code is
  // checked on its own) and when the table is full.
  int limit = old == kClear || next >= kCodes ? -1 : next;
  uint64_t oldHead = gHead[old];
  uint32_t oldLength = gLength[old];
  const uint32_t rowStart = gRowStart;
  uint32_t oldAt = rowStart - 1;  // not in this row
  int16_t err = 0;

  while (n > 0) {
    if (cnt < width) {
      if (bufend - in >= 8) [[likely]] {
        bits = bits << 48 | Load8<Swap>(in) >> 16;
        in += 6;
        cnt += 48;
      } else {
        if (bufend - in < 2) {
          rp = in;
          if ((err = r->refill()) != 0) break;
          in = rp = bufstart;
          if (bufend - in < 2) {
            err = kLzwBadData;
            break;
          }
        }
        bits = bits << 16 | uint32_t(in[Swap ? 1 : 0]) << 8 | in[Swap ? 0 : 1];
        in += 2;
        cnt += 16;
      }
    }
    cnt -= width;
    const int code = int(bits >> cnt) & int(mask);

    uint64_t head;
    uint32_t length;
    if (code == kClear || code > limit) [[unlikely]] {
      if (code == kClear) {
        width = 9;
        mask = 511;
        next = 258;
        limit = -1;
        old = kClear;
        continue;
      }
      // Right after Clear only the roots and 257 are defined; otherwise a
      // code beyond the next free one, or any code but Clear once the
      // table is full.
      if (old != kClear || code > 257) {
        err = kLzwBadData;
        break;
      }
      head = gHead[code];
      length = gLength[code];
      limit = next;
    } else {
      // The new entry: the previous string and this code's first byte,
      // which for the code being defined is the previous string's first.
      const int e = next;
      const bool defining = code == e;
      const uint64_t codeHead = gHead[code];
      const uint8_t first = uint8_t(defining ? oldHead : codeHead);
      const uint64_t entryHead = oldLength < 8 ? oldHead | uint64_t(first) << (8 * oldLength) : oldHead;
      table[e] = {int16_t(old << 2), uint8_t(oldHead), first};
      gHead[e] = entryHead;
      gLength[e] = uint16_t(oldLength + 1);
      gAt[e] = oldAt;
      head = defining ? entryHead : codeHead;
      length = defining ? oldLength + 1 : gLength[code];
      next = e + 1;
      limit = next < kCodes ? next : -1;
      width = WidthFor(next);
      mask = (1u << width) - 1;
    }

    oldAt = rowStart + uint32_t(out - row);
    if (length <= 8 && n >= 8) [[likely]] {
      Store8(out, head);  // the bytes past the string are zeros
      out += length;
      n -= length;
    } else if (length <= n) {
      if (!WriteLong(row, out, code, head, length, rowStart)) {
        err = kLzwBadData;
        break;
      }
      out += length;
      n -= length;
    } else {
      // The string runs past the row: built on the stack, its tail kept.
      uint8_t* const top = lzwstr + kLzwStackBytes;
      uint8_t* p = top;
      int16_t at = int16_t(code << 2);
      do {
        if (p == lzwstr) break;
        *--p = table[at >> 2].last;
        at = table[at >> 2].prefix;
      } while (at >= 0);
      if (at >= 0) {  // a chain longer than the stack: bad data
        err = kLzwBadData;
        break;
      }
      std::memcpy(out, p, size_t(n));
      out += n;
      leftover = int32_t(length - n);
      n = 0;
    }
    old = code;
    oldHead = head;
    oldLength = length;
  }
  // Whole words beyond a 16-bit fetch's go back to the buffer; they were
  // all read since its last refill.
  while (cnt >= 16) {
    cnt -= 16;
    bits >>= 16;
    in -= 2;
  }
  rp = in;
  lzwbits = uint32_t(bits & ((uint64_t(1) << cnt) - 1));
  lzwcnt = int16_t(cnt);
  lzwsize = int16_t(width);
  biggestlzw = int16_t((next - 1) << 2);
  oldcode = int16_t(old << 2);
  return err;
}

}  // namespace

int16_t decomplzwline(adtifflinerec* r) {
  tiffrecptr = r;
  if (!lzwstr) return r->rowresult = kLzwBadData;
  const int64_t L = RowBytes();
  if (currow == rowsperstrip || prevtiffoffset != *r->fileoffset) {
    lzwsize = 0;
    currow = 0;
  }
  ++currow;
  uint8_t* const bufstart = r->bufstart;
  sofar = bufstart - *r->readpos;
  uint8_t* const row = r->out;
  uint8_t* out = row;
  int64_t n = L;
  int16_t err = 0;

  if (lzwsize == 0) err = StartStrip(r);
  if (!err && leftover) {
    const int64_t k = leftover < n ? leftover : n;
    std::memcpy(out, lzwstr + kLzwStackBytes - leftover, size_t(k));
    out += k;
    n -= k;
    leftover -= int32_t(k);
  }
  if (!err && n > 0) err = swapit ? DecodeCodes<true>(r, row, out, n) : DecodeCodes<false>(r, row, out, n);
  gRowStart += uint32_t(L);
  uint8_t* const rp = *r->readpos;

  if (usepredictor && bitspersample == 16) {
    const int64_t stride = PredictorStride() * 2;
    const int hi = bigendian ? 0 : 1, lo = 1 - hi;
    for (int64_t i = stride; i + 1 < L; i += 2) {
      const unsigned sum = (unsigned(row[i + hi]) << 8 | row[i + lo]) +
                           (unsigned(row[i - stride + hi]) << 8 | row[i - stride + lo]);
      row[i + hi] = uint8_t(sum >> 8);
      row[i + lo] = uint8_t(sum);
    }
  } else if (usepredictor) {
    const int64_t stride = PredictorStride();
    for (int64_t i = stride; i < L; ++i) row[i] = uint8_t(row[i] + row[i - stride]);
  }
  r->out = out;
  *r->fileoffset = int32_t(int64_t(*r->fileoffset) + sofar + (rp - bufstart));
  prevtiffoffset = *r->fileoffset;
  return r->rowresult = err;
}
