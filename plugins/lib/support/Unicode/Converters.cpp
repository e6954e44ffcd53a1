// Every converter is a step that reads one character and says what it
// makes; Run owns the rest: space checks, positions, measure mode and the
// errors measure mode remembers.
#include "Converters.h"

#include <bit>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MappingTables.h"

namespace vsupport::unicode {
namespace {

// Source elements, unaligned-safe: bytes, or native UTF-16 units.
template <class T>
struct Source {
  const uint8_t* p;
  T operator[](int32_t i) const {
    T v;
    std::memcpy(&v, p + sizeof(T) * size_t(i), sizeof(T));
    return v;
  }
};

// One character: its status, the source elements it spans (also when it
// is malformed: what measure mode skips) and its output.
template <class Out>
struct Char {
  OSErr status = noErr;
  int32_t take = 1;
  int32_t n = 0;
  Out out[4];
};

template <class Out>
Char<Out> One(Out v, int32_t take = 1) {
  Char<Out> c;
  c.take = take;
  c.n = 1;
  c.out[0] = v;
  return c;
}

template <class Out>
Char<Out> Failed(OSErr status, int32_t take = 1) {
  Char<Out> c;
  c.status = status;
  c.take = take;
  return c;
}

// Writes one character's output and moves past it: noErr, its failure, or
// -8785 when it does not fit (nothing moves then).
template <class Out>
OSErr Put(const Char<Out>& c, uint8_t*& dst, int32_t& space, int32_t& pos) {
  if (c.status) return c.status;
  const int32_t bytes = c.n * int32_t(sizeof(Out));
  if (bytes > space) return kTECOutputBufferFullStatus;
  std::memcpy(dst, c.out, size_t(bytes));
  dst += bytes;
  space -= bytes;
  pos += c.take;
  return noErr;
}

// The record past the pos source elements converted.
template <class In>
void Advance(UnicodeConversionRec& r, int32_t pos, uint8_t* dst, int32_t space) {
  r.src = static_cast<const uint8_t*>(r.src) + sizeof(In) * size_t(pos);
  r.srcRemaining -= pos;
  r.dst = dst;
  r.dstSpace = space;
}

// Runs step(source, position, elements left) over the record's source.
// With a destination it stops at the first failure, or at -8785 when a
// character does not fit, the record then pointing at that character.
// Without one it counts the bytes needed into dstSpace (adding to it when
// measureAdds), skipping malformed characters and remembering the first
// failure; an incomplete last character ends the count with -8753.
template <class In, class Out, class Step>
OSErr Run(UnicodeConversionRec& r, Step& step, bool measureAdds = false) {
  Source<In> src{static_cast<const uint8_t*>(r.src)};
  const int32_t left = r.srcRemaining;
  int32_t pos = 0;
  if (!r.dst) {
    int64_t need = 0;
    OSErr kept = noErr;
    while (pos < left) {
      Char<Out> c = step(src, pos, left - pos);
      if (c.status == kTECPartialCharErr) {
        if (!kept) kept = c.status;
        break;
      }
      if (c.status) {
        if (!kept) kept = c.status;
      } else {
        need += int64_t(c.n) * int64_t(sizeof(Out));
      }
      pos += c.take;
    }
    int64_t space = measureAdds ? r.dstSpace + need : need;
    r.dstSpace = int32_t(space > INT32_MAX ? INT32_MAX : space);
    return kept;
  }
  auto* dst = static_cast<uint8_t*>(r.dst);
  int32_t space = r.dstSpace;
  OSErr result = noErr;
  while (pos < left && (result = Put(step(src, pos, left - pos), dst, space, pos)) == noErr) {
  }
  Advance<In>(r, pos, dst, space);
  return result;
}

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsLeadByte(int16_t encoding, uint8_t b) {
  switch (encoding) {
    case 1: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 2:
    case 25: return b >= 0xA1 && b <= 0xFC;
    case 3: return b >= 0xA1 && b <= 0xFE;
    default: return false;
  }
}

OSErr _SBCSToUnicode(UnicodeConversionRec& r) {
  if (r.encoding == 1 || r.encoding == 2 || r.encoding == 3 || r.encoding == 25 ||
      r.encoding == kUnicodeEncodingUTF8 || r.encoding == kUnicodeEncodingEUCJP ||
      r.encoding == kUnicodeEncodingISO2022JP || r.encoding == kUnicodeEncodingUTF16)
    return paramErr;
  Handle h = nullptr;
  if (OSErr e = getmappingtable(r.encoding, true, r.flags & kUnicodeAltKorean, &h)) return e;
  UnitTable t;
  if (!t.Attach(h)) return kTECMissingTableErr;
  auto step = [t](const Source<uint8_t>& s, int32_t i, int32_t) { return One<uint16_t>(t[s[i]]); };
  return Run<uint8_t, uint16_t>(r, step);
}

OSErr _MBCSToUnicode(UnicodeConversionRec& r) {
  if (!istwobyteencoding(r.encoding) || r.encoding == kUnicodeEncodingEUCJP ||
      r.encoding == kUnicodeEncodingISO2022JP)
    return paramErr;
  Handle h = nullptr;
  if (OSErr e = getmappingtable(r.encoding, true, r.flags & kUnicodeAltKorean, &h)) return e;
  PairTable t;
  if (!t.Attach(h)) return kTECMissingTableErr;
  const int16_t enc = r.encoding;
  const uint32_t* dense = DenseOf(t, h);
  auto step = [dense, enc](const Source<uint8_t>& s, int32_t i, int32_t left) {
    uint8_t b = s[i];
    uint16_t code = b;
    int32_t take = 1;
    if (IsLeadByte(enc, b)) {
      if (left < 2) return Failed<uint16_t>(kTECPartialCharErr);
      code = uint16_t(b << 8 | s[i + 1]);
      take = 2;
    }
    const uint32_t u = dense[code];
    if (!u) return Failed<uint16_t>(kTextMalformedInputErr, take);
    return One<uint16_t>(uint16_t(u), take);
  };
  return Run<uint8_t, uint16_t>(r, step);
}

namespace {

// One UTF-8 character from s[i], left bytes on: the units it gives (n), the
// bytes it spans, or its failure.
Char<uint16_t> Utf8Char(const uint8_t* s, int32_t i, int32_t left) {
  const uint8_t b = s[i];
  if (b < 0x80) return One<uint16_t>(b);
  if (b < 0xC0 || b > 0xF4) return Failed<uint16_t>(kTextMalformedInputErr);
  const int32_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // What is there must be continuation bytes (and a plane 1-16) before a
  // short tail counts as incomplete.
  for (int32_t k = 1; k < len && k < left; ++k)
    if (!Continuation(s[i + k])) return Failed<uint16_t>(kTextMalformedInputErr);
  if (len == 4 && left >= 2) {
    const int plane = (b & 0x07) * 4 + (s[i + 1] & 0x30) / 16;
    if (plane < 1 || plane > 16) return Failed<uint16_t>(kTextMalformedInputErr);
  }
  if (left < len) return Failed<uint16_t>(kTECPartialCharErr);
  if (len == 2) return One<uint16_t>(uint16_t((b & 0x1F) << 6 | (s[i + 1] & 0x3F)), 2);
  if (len == 3) return One<uint16_t>(uint16_t((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F)), 3);
  const uint32_t u =
      uint32_t((b & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 | (s[i + 3] & 0x3F)) - 0x10000;
  Char<uint16_t> c;
  c.take = 4;
  c.n = 2;
  c.out[0] = uint16_t(0xD800 + (u >> 10));
  c.out[1] = uint16_t(0xDC00 + (u & 0x3FF));
  return c;
}

void PutUnit(uint8_t* dst, uint16_t u) { std::memcpy(dst, &u, 2); }

// Eight bytes as eight native UTF-16 units.
void WidenEight(const uint8_t* in, uint16_t* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  for (int k = 0; k < 8; ++k) out[k] = in[k];
#endif
}

}  // namespace

OSErr _UTF8ToUnicode(UnicodeConversionRec& r) {
  if (r.encoding != kUnicodeEncodingUTF8) return paramErr;
  const auto* s = static_cast<const uint8_t*>(r.src);
  if (!r.dst) {
    auto step = [s](const Source<uint8_t>&, int32_t i, int32_t left) { return Utf8Char(s, i, left); };
    return Run<uint8_t, uint16_t>(r, step, true);
  }
  // With a destination Run's loop is written out here: ASCII goes up to
  // eight bytes at a time, and the two- and three-byte forms decode in
  // place; the rest, and every failure, as Utf8Char says.
  const int32_t left = r.srcRemaining;
  auto* dst = static_cast<uint8_t*>(r.dst);
  int32_t space = r.dstSpace, pos = 0;
  OSErr result = noErr;
  while (pos < left) {
    const uint8_t b = s[pos];
    if (b < 0x80) {
      if (left - pos >= 8 && space >= 16) {
        // The ASCII bytes that begin the next eight, widened together.
        uint64_t w;
        std::memcpy(&w, s + pos, 8);
        const uint64_t high = w & 0x8080808080808080u;
        int k = 8;
        if constexpr (std::endian::native == std::endian::little) {
          if (high) k = __builtin_ctzll(high) / 8;
        } else {
          for (k = 1; k < 8 && s[pos + k] < 0x80;) ++k;
        }
        uint16_t units[8];
        WidenEight(s + pos, units);
        std::memcpy(dst, units, size_t(2 * k));
        pos += k;
        dst += 2 * k;
        space -= 2 * k;
        continue;
      }
      if (space < 2) {
        result = kTECOutputBufferFullStatus;
        break;
      }
      PutUnit(dst, b);
      dst += 2;
      space -= 2;
      ++pos;
      continue;
    }
    if (b >= 0xC2 && b < 0xE0 && left - pos >= 2 && Continuation(s[pos + 1]) && space >= 2) {
      PutUnit(dst, uint16_t((b & 0x1F) << 6 | (s[pos + 1] & 0x3F)));
      dst += 2;
      space -= 2;
      pos += 2;
      continue;
    }
    if (b >= 0xE0 && b < 0xF0 && left - pos >= 3 && Continuation(s[pos + 1]) && Continuation(s[pos + 2]) &&
        space >= 2) {
      PutUnit(dst, uint16_t((b & 0x0F) << 12 | (s[pos + 1] & 0x3F) << 6 | (s[pos + 2] & 0x3F)));
      dst += 2;
      space -= 2;
      pos += 3;
      continue;
    }
    if ((result = Put(Utf8Char(s, pos, left - pos), dst, space, pos)) != noErr) break;
  }
  Advance<uint8_t>(r, pos, dst, space);
  return result;
}

OSErr _ISO2022JPToUnicode(UnicodeConversionRec& r) {
  if (r.encoding != kUnicodeEncodingISO2022JP) return paramErr;
  if (r.state > kISO2022JPTwoByte) return paramErr;
  Handle h = nullptr;
  if (OSErr e = LoadCachedTable(kJisTable, &h)) return e;
  PairTable jis;
  if (!jis.Attach(h) || jis.size() < 256) return kTECMissingTableErr;
  uint16_t state = r.state;
  auto step = [jis, &state](const Source<uint8_t>& s, int32_t i, int32_t left) {
    uint8_t b = s[i];
    if (b == 0x1B && left >= 3) {
      uint8_t e1 = s[i + 1], e2 = s[i + 2];
      int next = e1 == 0x28 && e2 == 0x42   ? kISO2022JPAscii
                 : e1 == 0x28 && e2 == 0x4A ? kISO2022JPRoman
                 : e1 == 0x24 && (e2 == 0x40 || e2 == 0x42) ? kISO2022JPTwoByte
                                                            : -1;
      if (next >= 0) {
        state = uint16_t(next);
        Char<uint16_t> c;
        c.take = 3;
        return c;
      }
    }
    if (state == kISO2022JPAscii) return b > 0x7F ? Failed<uint16_t>(kTextMalformedInputErr) : One<uint16_t>(b);
    if (state == kISO2022JPRoman) return One<uint16_t>(jis.ValueAt(b));
    if (left < 2) return Failed<uint16_t>(kTECPartialCharErr);
    uint16_t u;
    if (b == 0 || !jis.Find(uint16_t(b << 8 | s[i + 1]), &u)) return Failed<uint16_t>(kTextMalformedInputErr, 2);
    return One<uint16_t>(u, 2);
  };
  // Measuring moves nothing, the state included.
  const bool measuring = !r.dst;
  OSErr e = Run<uint8_t, uint16_t>(r, step);
  if (!measuring) r.state = state;
  return e;
}

OSErr _EUCJPToUnicode(UnicodeConversionRec& r) {
  if (r.encoding != kUnicodeEncodingEUCJP) return paramErr;
  // The supplement is loaded second, so the first may have lost its slot
  // to it; asking again finds or reloads it without touching the second.
  Handle hj = nullptr, hs = nullptr;
  if (LoadCachedTable(kJisTable, &hj) || LoadCachedTable(kJisSupplementTable, &hs) ||
      LoadCachedTable(kJisTable, &hj))
    return kTECMissingTableErr;
  PairTable jis, sup;
  if (!jis.Attach(hj) || jis.size() < 256 || !sup.Attach(hs)) return kTECMissingTableErr;
  auto step = [jis, sup](const Source<uint8_t>& s, int32_t i, int32_t left) {
    uint8_t b = s[i];
    if (b < 0x7F) return One<uint16_t>(b);
    uint16_t u;
    if (b >= 0xA1 && b <= 0xFE) {
      if (left < 2) return Failed<uint16_t>(kTECPartialCharErr);
      if (!jis.Find(uint16_t((b << 8 | s[i + 1]) & 0x7F7F), &u)) return Failed<uint16_t>(kTextMalformedInputErr, 2);
      return One<uint16_t>(u, 2);
    }
    if (b == 0x8E) {
      if (left < 2) return Failed<uint16_t>(kTECPartialCharErr);
      return One<uint16_t>(jis.ValueAt(s[i + 1]), 2);
    }
    if (b == 0x8F) {
      if (left < 3) return Failed<uint16_t>(kTECPartialCharErr);
      if (!sup.Find(uint16_t(s[i + 1] << 8 | s[i + 2]), &u)) return Failed<uint16_t>(kTextMalformedInputErr, 3);
      return One<uint16_t>(u, 3);
    }
    return Failed<uint16_t>(kTextMalformedInputErr);
  };
  return Run<uint8_t, uint16_t>(r, step);
}

OSErr _UnicodeToMBCS(UnicodeConversionRec& r) {
  if (r.encoding == kUnicodeEncodingUTF8 || r.encoding == kUnicodeEncodingUTF16) return paramErr;
  Handle h = nullptr;
  if (OSErr e = getmappingtable(r.encoding, false, r.flags & kUnicodeAltKorean, &h)) return e;
  PairTable t;
  if (!t.Attach(h)) return kTECMissingTableErr;
  const bool strict = r.flags & kUnicodeFailUnmapped;
  const uint8_t replacement = r.replacement;
  auto step = [t, strict, replacement](const Source<uint16_t>& s, int32_t i, int32_t) {
    uint16_t u = s[i];
    if (u < 0x80) return One<uint8_t>(uint8_t(u));
    uint16_t code;
    if (!t.Find(u, &code)) return strict ? Failed<uint8_t>(kTextUndefinedElementErr) : One<uint8_t>(replacement);
    if (code < 256) return One<uint8_t>(uint8_t(code));
    Char<uint8_t> c;
    c.n = 2;
    c.out[0] = uint8_t(code >> 8);
    c.out[1] = uint8_t(code & 0xFF);
    return c;
  };
  return Run<uint16_t, uint8_t>(r, step);
}

OSErr _UnicodeToUTF8(UnicodeConversionRec& r) {
  if (r.encoding != kUnicodeEncodingUTF8) return paramErr;
  auto step = [](const Source<uint16_t>& s, int32_t i, int32_t left) {
    uint16_t u = s[i];
    Char<uint8_t> c;
    if (u < 0x80) return One<uint8_t>(uint8_t(u));
    if (u < 0x800) {
      c.n = 2;
      c.out[0] = uint8_t(0xC0 + (u >> 6));
      c.out[1] = uint8_t(0x80 + (u & 0x3F));
      return c;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (left < 2) return Failed<uint8_t>(kTECPartialCharErr);
      uint16_t lo = s[i + 1];
      if (lo < 0xDC00 || lo > 0xDFFF) return Failed<uint8_t>(kTextMalformedInputErr);
      uint32_t cp = 0x10000 + (uint32_t(u - 0xD800) << 10) + (lo - 0xDC00);
      c.take = 2;
      c.n = 4;
      c.out[0] = uint8_t(0xF0 + (cp >> 18));
      c.out[1] = uint8_t(0x80 + ((cp >> 12) & 0x3F));
      c.out[2] = uint8_t(0x80 + ((cp >> 6) & 0x3F));
      c.out[3] = uint8_t(0x80 + (cp & 0x3F));
      return c;
    }
    c.n = 3;
    c.out[0] = uint8_t(0xE0 + (u >> 12));
    c.out[1] = uint8_t(0x80 + ((u >> 6) & 0x3F));
    c.out[2] = uint8_t(0x80 + (u & 0x3F));
    return c;
  };
  return Run<uint16_t, uint8_t>(r, step, true);
}

}  // namespace vsupport::unicode
