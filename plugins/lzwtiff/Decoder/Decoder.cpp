// The strip decoder: TIFF 6.0 LZW (MSB first, early change of the code
// width) one row at a time, with strips stored as byte-swapped 16-bit words
// and the horizontal predictor on 8- and 16-bit samples.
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

constexpr int16_t kTableEnd = 16384;  // the offset code 4096 would have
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

// Each entry's string length, kept beside the table as its entries are
// made: a string that fits the row is written straight into it, last byte
// first, instead of through the stack.
uint16_t gLength[4096];

int16_t Threshold(int16_t width) { return int16_t(((1 << width) - 2) * 4); }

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

int16_t decomplzwline(adtifflinerec* r) {
  tiffrecptr = r;
  if (!lzwstr) return r->rowresult = kLzwBadData;
  const int64_t L = RowBytes();
  if (currow == rowsperstrip || prevtiffoffset != *r->fileoffset) {
    lzwsize = 0;
    currow = 0;
  }
  ++currow;
  uint8_t*& rp = *r->readpos;
  uint8_t* const bufstart = r->bufstart;
  uint8_t* const bufend = bufstart + r->buflen;  // as it stands at the row's start
  sofar = bufstart - rp;
  uint8_t* const row = r->out;
  uint8_t* out = row;
  int64_t n = L;
  int16_t err = 0;

  if (lzwsize == 0) err = StartStrip(r);
  int16_t threshold = Threshold(lzwsize);
  uint8_t* const top = lzwstr + kLzwStackBytes;

  if (!err && leftover) {
    const int64_t k = leftover < n ? leftover : n;
    std::memcpy(out, top - leftover, size_t(k));
    out += k;
    n -= k;
    leftover -= int32_t(k);
  }
  // The loop works on local copies of the decoder's state: every byte it
  // stores could otherwise be one of the globals, which would be read back
  // from memory after each.
  uint32_t bits = lzwbits;
  int cnt = lzwcnt, width = lzwsize;
  int16_t biggest = biggestlzw, old = oldcode;
  const int hiAt = swapit ? 1 : 0, loAt = 1 - hiAt;
  lzwentry* const table = lzwstrarray;
  uint8_t* in = rp;
  while (!err && n > 0) {
    if (cnt < width) {
      if (bufend - in < 2) {
        rp = in;
        if ((err = r->refill()) != 0) break;
        in = rp = bufstart;
        if (bufend - in < 2) {
          err = kLzwBadData;
          break;
        }
      }
      bits = bits << 16 | uint32_t(in[hiAt]) << 8 | in[loAt];
      in += 2;
      cnt += 16;
    }
    cnt -= width;
    const int16_t code = int16_t((bits >> cnt) << 2);
    bits &= (1u << cnt) - 1;

    if (code == kLzwClear) {
      width = 9;
      threshold = Threshold(9);
      biggest = 1028;
      old = code;
      continue;
    }
    if (old != kLzwClear) {
      const int16_t entry = int16_t(biggest + 4);
      if (entry >= kTableEnd || code > entry) {
        err = kLzwBadData;
        break;
      }
      lzwentry& e = table[entry >> 2];
      e.prefix = old;
      e.first = table[old >> 2].first;
      e.last = code < entry ? table[code >> 2].first : e.first;
      gLength[entry >> 2] = uint16_t(gLength[old >> 2] + 1);
      biggest = entry;
      if (entry >= threshold) {
        if (width < 12) ++width;
        threshold = Threshold(int16_t(width));
      }
    } else if (code > biggest) {  // right after Clear only defined codes are valid
      err = kLzwBadData;
      break;
    }

    if (code < 1028) {
      *out++ = table[code >> 2].last;
      --n;
    } else if (const int64_t whole = gLength[code >> 2]; whole <= n && whole <= kLzwStackBytes) {
      uint8_t* p = out + whole;
      int16_t at = code;
      do {
        *--p = table[at >> 2].last;
        at = table[at >> 2].prefix;
      } while (at >= 0 && p > out);
      if (at >= 0 || p != out) {  // a chain its length does not match: bad data
        err = kLzwBadData;
        break;
      }
      out += whole;
      n -= whole;
    } else {
      uint8_t* p = top;
      int16_t at = code;
      do {
        if (p == lzwstr) break;
        *--p = table[at >> 2].last;
        at = table[at >> 2].prefix;
      } while (at >= 0);
      if (at >= 0) {  // a chain longer than the stack: bad data
        err = kLzwBadData;
        break;
      }
      const int64_t len = top - p;
      n -= len;
      const int64_t fit = n < 0 ? len + n : len;
      std::memcpy(out, p, size_t(fit));
      out += fit;
      if (n < 0) {
        leftover = int32_t(-n);
        n = 0;
      }
    }
    old = code;
  }
  rp = in;
  lzwbits = bits;
  lzwcnt = int16_t(cnt);
  lzwsize = int16_t(width);
  biggestlzw = biggest;
  oldcode = old;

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
