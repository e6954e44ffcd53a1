/*
 * Stores text in one owned buffer, either as bytes after a length byte or as units after a length
 * unit, and keeps the real length in members because the leading length can saturate. Conversions
 * go through a temporary work buffer, and the result replaces the old buffer only once it is
 * complete. Concatenation and ordering first bring the second string to the first one's encoding,
 * while equality compares both as UTF-16. The export record is written and read here with the same
 * big-endian layout. The static helpers at the end work on raw strings without a U16String object.
 */
#include "support/U16String.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "support/Unicode.h"
#include "support/KorlanErr.h"

namespace {

// Units of an 8-bit buffer for n bytes: ((n + 1) / 2 + 1) units.
size_t ByteBufferUnits(int64_t n) { return size_t((n + 1) / 2 + 1); }

uint8_t* Bytes(uint16_t* b) { return reinterpret_cast<uint8_t*>(b); }

uint16_t* NewUnits(size_t n) { return new (std::nothrow) uint16_t[n](); }

uint16_t ReadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
int32_t ReadBE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
void WriteBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void WriteBE32(uint8_t* p, int32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(uint32_t(v) >> (24 - 8 * k));
}

// A work buffer of 4 bytes per character plus 2, as units so that UTF-16
// results are aligned.
struct Work {
  // For 3 characters this is 14 bytes, or 7 units. The byte count is always even, and the units
  // start out zero.
  explicit Work(int32_t chars) : bytes(4 * int64_t(chars) + 2), units(new uint16_t[size_t(bytes / 2)]()) {}
  int64_t bytes;
  std::unique_ptr<uint16_t[]> units;
  char* text() { return reinterpret_cast<char*>(units.get()); }
};

// Converts the string's text into a work buffer (throws as
// ConvertToEncoding does).
std::unique_ptr<Work> Convert(const U16String& s, int16_t encoding) {
  auto w = std::make_unique<Work>(s.Len());
  U16String::ConvertToEncoding(s.GetStrStart(), s.BytesLen(), s.GetEncoding(), w->units.get(), int32_t(w->bytes),
                               encoding);
  return w;
}

// A length-byte buffer holding all n bytes (byte 0 saturated).
uint16_t* LengthByteBuffer(const void* text, int64_t n) {
  // 5 bytes take 4 units, that is 8 bytes: the length byte, the text and 2 spare. The buffer
  // starts zeroed and has at least one spare byte, so a zero follows the text.
  uint16_t* b = NewUnits(ByteBufferUnits(n));
  if (!b) return nullptr;
  Bytes(b)[0] = uint8_t(std::min<int64_t>(n, 255));
  if (n) std::memcpy(Bytes(b) + 1, text, size_t(n));
  return b;
}

}  // namespace

// --- construction -----------------------------------------------------------

void U16String::MakeEmpty() {
  // One zero unit reads as an empty string in both forms.
  mBuffer = new uint16_t[1]();
  mByteLen = 0;
  mCharCount = 0;
  mEncoding = kDefault;
  mTwoByte = 0;
  mOneByte = 1;
}

void U16String::Adopt(uint16_t* buffer, int32_t bytes, int32_t chars, int16_t encoding) {
  // Takes ownership of buffer, which must not be the current one. mTwoByte is left alone, so
  // callers that need another value set it themselves.
  delete[] mBuffer;
  mBuffer = buffer;
  mByteLen = bytes;
  mCharCount = chars;
  mEncoding = encoding;
  mOneByte = encoding != kUTF16;
}

U16String::U16String(uint8_t, int16_t encoding) {
  MakeEmpty();
  mEncoding = encoding;
  mOneByte = encoding != kUTF16;
}

U16String::U16String(const void* bytes, int32_t count, uint8_t, int16_t encoding)
    : mBuffer(nullptr), mByteLen(0), mCharCount(0), mEncoding(encoding), mTwoByte(0), mOneByte(encoding != kUTF16) {
  // The buffer is made once, at its size (no empty one first: strings are
  // made by the million).
  if (count < 0) count = 0;
  if (mOneByte) {
    mBuffer = LengthByteBuffer(bytes, count);
    if (!mBuffer) throw std::bad_alloc();
    mByteLen = mCharCount = count;
  } else {
    // 7 bytes give 3 units and a byte length of 6.
    const uint32_t units = uint32_t(count) / 2;
    mBuffer = new uint16_t[units + 1]();
    mBuffer[0] = uint16_t(std::min<uint32_t>(units, 65535));
    std::memcpy(mBuffer + 1, bytes, size_t(units) * 2);
    // The byte length counts whole units: an odd last byte is no text, and
    // a length that counted it would make readers of BytesLen overrun.
    mCharCount = int32_t(units);
    mByteLen = int32_t(2 * units);
  }
}

U16String::U16String(const uint16_t* lpU16, int16_t encoding) {
  const uint16_t units = lpU16 ? lpU16[0] : 0;
  mBuffer = new uint16_t[size_t(units) + 1]();
  if (units) pStrCpy(mBuffer, lpU16);
  mCharCount = units;
  mByteLen = 2 * units;
  mEncoding = encoding;
  mTwoByte = 0;
  mOneByte = 0;  // the UTF-16 form whatever the encoding given (always 126)
}

U16String::U16String(const uint8_t* pstr, int16_t encoding) {
  const uint8_t n = pstr ? pstr[0] : 0;
  mBuffer = new uint16_t[ByteBufferUnits(n)]();
  if (pstr) ad::adnumstr_1093(Bytes(mBuffer), pstr);
  mByteLen = mCharCount = n;
  mEncoding = encoding == kUTF16 ? int16_t(kDefault) : encoding;  // 8-bit text: never UTF-16
  mTwoByte = 0;
  mOneByte = 1;
}

U16String::U16String(const U16String& other)
    : mBuffer(nullptr),
      mByteLen(other.mByteLen),
      mCharCount(other.mCharCount),
      mEncoding(other.mEncoding),
      mTwoByte(other.mTwoByte),
      mOneByte(other.mOneByte) {
  mBuffer = other.CloneBuffer();
  if (!mBuffer) throw std::bad_alloc();
}

U16String::U16String(Handle h) {
  // Done first, so that every early return below leaves a valid empty string.
  MakeEmpty();
  if (!h || !*h) return;
  const int64_t size = GetHandleSize(h);
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  if (size < 2) return;
  const int16_t version = int16_t(ReadBE16(p));
  int64_t header;
  int16_t encoding;
  uint8_t twoByte, oneByte;
  int32_t count;
  if (version == 1) {
    // Version 1 has the two flags at bytes 2 and 3, the count at 4 and the text at 8. It carries
    // no encoding, so the default one is taken.
    header = 8;
    if (size < header) return;
    encoding = kDefault;
    twoByte = p[2];
    oneByte = p[3];
    count = ReadBE32(p + 4);
  } else if (version == 2) {
    // Version 2 has the encoding at byte 2, the flags at 4 and 5, the count at 8 and the text at
    // 12; bytes 6 and 7 are not read.
    header = 12;
    if (size < header) return;
    encoding = int16_t(ReadBE16(p + 2));
    twoByte = p[4];
    oneByte = p[5];
    count = ReadBE32(p + 8);
  } else {
    return;
  }
  // Records come from slugs and files: the text must lie within the handle.
  if (count < 0 || header + (oneByte ? int64_t(count) : 2 * int64_t(count)) > size) return;
  const uint8_t* text = p + header;
  uint16_t* b;
  if (oneByte) {
    b = LengthByteBuffer(text, count);
    if (!b) return;
    Adopt(b, count, count, encoding);
  } else {
    b = NewUnits(size_t(count) + 1);
    if (!b) return;
    // The length unit saturates here, while mCharCount receives the full count through Adopt.
    b[0] = uint16_t(std::min(count, 65535));
    for (int32_t i = 0; i < count; ++i) b[i + 1] = ReadBE16(text + 2 * i);
    Adopt(b, 2 * count, count, encoding);
  }
  // Adopt derives the form from the encoding, but the record's own flag decided how the buffer was
  // filled, so that flag has to win.
  mEncoding = encoding;
  mOneByte = oneByte ? 1 : 0;
  mTwoByte = twoByte;
}

U16String::~U16String() { delete[] mBuffer; }

uint16_t* U16String::CloneBuffer() const {
  if (mOneByte) return LengthByteBuffer(GetStrStart(), mByteLen);  // the length byte recomputed
  uint16_t* b = NewUnits(size_t(mCharCount) + 1);
  if (b) std::memcpy(b, mBuffer, (size_t(mCharCount) + 1) * 2);
  return b;
}

void U16String::ClearAll() {
  delete[] mBuffer;
  MakeEmpty();
}

void U16String::Copy(const U16String& other) {
  // The old buffer goes before other is cloned, so other must be a different string.
  delete[] mBuffer;
  mBuffer = other.CloneBuffer();
  if (!mBuffer) {
    MakeEmpty();
    return;
  }
  mByteLen = other.mByteLen;
  mCharCount = other.mCharCount;
  mEncoding = other.mEncoding;
  mTwoByte = other.mTwoByte;
  mOneByte = other.mOneByte;
}

U16String& U16String::operator=(const U16String& other) {
  uint16_t* b = other.CloneBuffer();  // before the old buffer goes: self-assignment is safe
  if (!b) return *this;
  delete[] mBuffer;
  mBuffer = b;
  mByteLen = other.mByteLen;
  mCharCount = other.mCharCount;
  mEncoding = other.mEncoding;
  mTwoByte = other.mTwoByte;
  mOneByte = other.mOneByte;
  return *this;
}

// --- conversion ----------------------------------------------------------------

int16_t U16String::ConvertToEncoding(const void* src, int32_t srcCount, int16_t srcEncoding, void* dst,
                                     int32_t dstSize, int16_t dstEncoding) {
  auto* out = static_cast<uint8_t*>(dst);
  // No conversion is needed, only a copy with a terminator: one zero byte, or two for UTF-16. This
  // is why dst needs srcCount + 2 bytes.
  if (srcEncoding == dstEncoding) {
    std::memcpy(out, src, size_t(srcCount));
    out[srcCount] = 0;
    if (dstEncoding == kUTF16) out[srcCount + 1] = 0;
    return 0;
  }
  int32_t units;
  // First step: the text becomes zero-terminated UTF-16 in dst itself, which then serves as the
  // source of the second step.
  if (srcEncoding != kUTF16) {
    UnicodeConversionRec rec;
    ad::admemory_1028(&rec, int32_t(sizeof rec));
    rec.size = 28;
    rec.flags = kUnicodeTerminate;
    rec.src = src;
    rec.srcRemaining = srcCount;
    rec.dst = dst;
    rec.dstSpace = dstSize;
    rec.encoding = srcEncoding;
    if (ConvertToUnicode(&rec)) throw KorlanErr(29);
    // The second step finds the end by the terminator that kUnicodeTerminate asked for.
    units = -1;  // zero-terminated
  } else {
    units = srcCount / 2;
    std::memcpy(out, src, size_t(units) * 2);
    out[2 * units] = out[2 * units + 1] = 0;
  }
  if (dstEncoding == kUTF16) return 0;
  // The second step reads from dst, so its output needs a block of its own before it is copied
  // back.
  Handle tmp = NewHandle(dstSize);
  if (!tmp) throw KorlanErr(-108);
  HLock(tmp);
  UnicodeConversionRec rec;
  ad::admemory_1028(&rec, int32_t(sizeof rec));
  rec.size = 28;
  rec.flags = kUnicodeTerminate;
  rec.src = dst;
  rec.srcRemaining = units;
  rec.dst = *tmp;
  rec.dstSpace = dstSize;
  rec.encoding = dstEncoding;
  // kUnicodeFailUnmapped is not set, so a unit missing from the table becomes '?' instead of
  // failing the conversion.
  rec.replacement = '?';
  const OSErr err = ConvertFromUnicode(&rec);
  if (err == noErr) std::memcpy(out, *tmp, size_t(dstSize));
  // Released before the throw below, so that a failed conversion does not leak the block.
  DisposeHandle(tmp);
  if (err) throw KorlanErr(29);
  return 0;
}

void U16String::ToEncoding(int16_t encoding) {
  if (encoding == mEncoding) return;
  try {
    std::unique_ptr<Work> w = Convert(*this, encoding);
    if (encoding == kUTF16) {
      // Every unit is kept; the length unit saturates at 65535.
      const int32_t units = U16CSTRLEN(w->units.get());
      // The length came from the first zero unit, so text after an embedded zero is not carried
      // over. If this allocation throws, the handler below leaves the string unchanged.
      uint16_t* b = new uint16_t[size_t(units) + 1];
      std::memcpy(b + 1, w->units.get(), size_t(units) * 2);
      U16SETSTRLEN(b, units);
      Adopt(b, 2 * units, units, encoding);
    } else {
      const int32_t length = ad::adnumstr_1106(w->text());
      // A length of 5 gives 3 units, or 6 bytes: the length byte and the text, with no terminator.
      uint16_t* b = new uint16_t[size_t(length + 2) / 2];
      ad::adnumstr_1105(reinterpret_cast<char*>(b), w->text());
      // Works in place, moving the text one byte up to make room for the length byte. The last
      // argument keeps text beyond 255 bytes.
      C2LOCALSTR(reinterpret_cast<char*>(b), Bytes(b), 1);
      Adopt(b, length, length, encoding);
    }
  } catch (...) {
    // The string stays as it was.
  }
}

uint16_t* U16String::GetInEncoding(int16_t encoding, int32_t* outLength) const {
  if (encoding == mEncoding) {
    if (!mOneByte) {
      if (outLength) *outLength = mByteLen;
      return CloneBuffer();
    }
    if (outLength) {
      *outLength = mByteLen;
      return LengthByteBuffer(GetStrStart(), mByteLen);
    }
    // Without outLength the caller can only learn the length from byte 0, so a text of 300 bytes
    // is cut to its first 255.
    return LengthByteBuffer(GetStrStart(), Bytes(mBuffer)[0]);
  }
  try {
    std::unique_ptr<Work> w = Convert(*this, encoding);
    if (encoding == kUTF16) {
      uint16_t* b = new uint16_t[size_t(U16CSTRLEN(w->units.get())) + 1];
      // Unlike ToEncoding, this cuts the text itself at 65535 units, so the length unit and
      // *outLength, which is in bytes, agree.
      C2LOCALSTR(w->units.get(), b);
      if (outLength) *outLength = 2 * b[0];
      return b;
    }
    int32_t length = ad::adnumstr_1106(w->text());
    if (outLength) {
      *outLength = length;
    } else if (length > 255) {
      length = 255;
    }
    return LengthByteBuffer(w->text(), length);
  } catch (...) {
    // Both a failed conversion and a failed allocation arrive here and become null.
    return nullptr;
  }
}

// The text starts one byte into the 8-bit form but two bytes into the UTF-16 form, past its length
// unit.
const uint8_t* U16String::GetStrStart() const { return mOneByte ? Bytes(mBuffer) + 1 : Bytes(mBuffer + 1); }

int32_t U16String::MakeExportHandle(Handle& out) const {
  // 12 header bytes, two bytes per character and 2 spare: 5 characters make 24 bytes. The 8-bit
  // form gets the same size and leaves the rest zero, as the block is cleared.
  const int64_t size = 2 * int64_t(mCharCount) + 14;
  Handle h = NewHandleClear(Size(size));
  if (!h) throw int16_t(MemError());
  auto* p = reinterpret_cast<uint8_t*>(*h);
  WriteBE16(p, 2);
  WriteBE16(p + 2, uint16_t(mEncoding));
  p[4] = mTwoByte;
  p[5] = mOneByte;
  WriteBE32(p + 8, mCharCount);
  if (mOneByte) {
    // In the 8-bit form the character count equals the byte length, so it can serve as the size
    // here.
    std::memcpy(p + 12, GetStrStart(), size_t(mCharCount));
  } else {
    for (int32_t i = 0; i < mCharCount; ++i) WriteBE16(p + 12 + 2 * i, mBuffer[i + 1]);
  }
  // Set only on success; when the allocation throws, the caller's handle is untouched.
  out = h;
  return 0;
}

// --- concatenation and comparison ------------------------------------------------

void U16String::ConCat(U16String& other) {
  // This changes the caller's object for good, even if the append below is given up.
  other.ToEncoding(mEncoding);
  if (other.mEncoding != mEncoding) return;  // not convertible: its text would be misread
  const int64_t total = int64_t(mCharCount) + other.mCharCount;
  // The limit is 1073741823, so that the byte length 2 * total still fits in 32 bits.
  if (total > INT32_MAX / 2) return;
  uint16_t* b;
  if (mOneByte) {
    b = NewUnits(ByteBufferUnits(total));
    if (!b) return;
    // Both texts are copied before Adopt deletes the old buffer, so appending a string to itself
    // works.
    std::memcpy(Bytes(b) + 1, GetStrStart(), size_t(mByteLen));
    std::memcpy(Bytes(b) + 1 + mByteLen, other.GetStrStart(), size_t(other.mByteLen));
    // Joining 200 and 100 bytes stores 255 here, while mByteLen becomes 300.
    Bytes(b)[0] = uint8_t(std::min<int64_t>(total, 255));
    Adopt(b, int32_t(total), int32_t(total), mEncoding);
  } else {
    // All units are kept, as the 8-bit form keeps all bytes; the length
    // unit saturates at 65535.
    b = NewUnits(size_t(total) + 1);
    if (!b) return;
    std::memcpy(b + 1, mBuffer + 1, size_t(mCharCount) * 2);
    std::memcpy(b + 1 + mCharCount, other.mBuffer + 1, size_t(other.mCharCount) * 2);
    b[0] = uint16_t(std::min<int64_t>(total, 65535));
    Adopt(b, int32_t(2 * total), int32_t(total), mEncoding);
  }
  mTwoByte = mTwoByte | other.mTwoByte;
}

U16String& U16String::operator+=(const uint8_t* pstr) {
  if (!pstr) return *this;
  U16String s(pstr, int16_t(kDefault));
  ConCat(s);
  return *this;
}

U16String& U16String::operator+=(uint8_t c) {
  U16String s(&c, 1, 0, kDefault);
  ConCat(s);
  return *this;
}

U16String& U16String::operator+=(const U16String& other) {
  // ConCat converts its argument in place, so it gets a copy and other stays as it is.
  U16String s(other);
  ConCat(s);
  return *this;
}

// A UTF-16 string is compared in place; only the others are converted.
const uint16_t* U16String::UnitsForCompare(std::unique_ptr<uint16_t[]>& hold, int32_t& length) const {
  if (mEncoding == kUTF16 && !mOneByte) {
    length = mByteLen;
    return mBuffer;
  }
  // hold owns the converted buffer, so the returned pointer is valid only as long as hold keeps
  // it.
  hold.reset(GetInEncoding(kUTF16, &length));
  return hold.get();
}

bool U16String::operator==(const U16String& other) const {
  int32_t la = 0, lb = 0;
  std::unique_ptr<uint16_t[]> ha, hb;
  const uint16_t* a = UnitsForCompare(ha, la);
  // A string that cannot be converted equals nothing, not even itself.
  if (!a) return false;
  const uint16_t* b = other.UnitsForCompare(hb, lb);
  if (!b || la != lb) return false;
  // The lengths already match and are in bytes; the + 1 skips the length units, which may have
  // saturated.
  return std::memcmp(a + 1, b + 1, size_t(la)) == 0;
}

// For UTF-16 this is the stored length unit, which stops at 65535, whereas Len() gives the full
// count.
int32_t U16String::CalcChars() const { return mOneByte ? mByteLen : mBuffer[0]; }

bool U16String::Less(const U16String& a, const U16String& b) {
  // b in a's encoding; a copy only when it has another.
  std::optional<U16String> converted;
  if (b.mEncoding != a.mEncoding) {
    converted.emplace(b);
    // A failure is silent and leaves the copy in its own encoding, so the forms of both strings
    // are checked before units are compared.
    converted->ToEncoding(a.mEncoding);
  }
  const U16String& c = converted ? *converted : b;
  const int32_t la = a.mByteLen, lb = c.mByteLen;
  const int32_t n = std::min(la, lb);
  int answer;
  if (!a.mOneByte && !c.mOneByte) {
    // Code-unit order (the units are native in memory, not big-endian).
    const uint16_t* x = a.mBuffer + 1;
    const uint16_t* y = c.mBuffer + 1;
    // Compares whole units, n / 2 of them. On a little-endian machine a byte comparison would put
    // 0x0100 (bytes 00 01) before 0x00FF (bytes FF 00).
    auto d = std::mismatch(x, x + n / 2, y);
    answer = d.first == x + n / 2 ? 0 : (*d.first < *d.second ? -1 : 1);
  } else {
    answer = std::memcmp(a.GetStrStart(), c.GetStrStart(), size_t(n));
  }
  if (answer) return answer < 0;
  // When the common part is equal, the shorter string comes first. Equal strings answer false, as
  // a strict order requires.
  return uint32_t(la) < uint32_t(lb);
}

// --- raw strings -------------------------------------------------------------------

uint16_t* U16String::pStrCpy(uint16_t* dst, const uint16_t* src) {
  // Copies the length unit and the text; the two may overlap, and dst must have room for length +
  // 1 units.
  std::memmove(dst, src, (size_t(src[0]) + 1) * 2);
  return dst;
}
uint16_t* U16String::U16STRCPY(uint16_t* dst, const uint16_t* src) { return pStrCpy(dst, src); }

uint16_t* U16String::cStrCpy(uint16_t* dst, const uint16_t* src) {
  // The extra unit is the terminator.
  std::memmove(dst, src, (size_t(U16CSTRLEN(src)) + 1) * 2);
  return dst;
}
uint16_t* U16String::U16CSTRCPY(uint16_t* dst, const uint16_t* src) { return cStrCpy(dst, src); }

uint16_t* U16String::U16STRCONCAT(uint16_t* dst, const uint16_t* src) {
  // With 65530 units in dst and 10 in src, only 5 are appended. dst must have room for the result.
  const uint32_t n = std::min<uint32_t>(src[0], 65535u - dst[0]);
  std::memmove(dst + 1 + dst[0], src + 1, size_t(n) * 2);
  dst[0] = uint16_t(dst[0] + n);
  return dst;
}

uint16_t* U16String::C2LOCALSTR(const uint16_t* src, uint16_t* dst) {
  const int32_t n = std::min(U16CSTRLEN(src), int32_t(65535));
  // The text moves before the length is written, because in place dst[0] is also the first source
  // unit. No terminator is added.
  std::memmove(dst + 1, src, size_t(n) * 2);
  dst[0] = uint16_t(n);
  return dst;
}

uint8_t* U16String::C2LOCALSTR(const char* src, uint8_t* dst, uint8_t allowLong) {
  size_t n = std::strlen(src);
  if (!allowLong) n = std::min<size_t>(n, 255);
  std::memmove(dst + 1, src, n);
  // With allowLong, 300 bytes are all moved but the length byte says 255, so the caller must keep
  // the real length.
  dst[0] = uint8_t(std::min<size_t>(n, 255));
  return dst;
}

void U16String::U16SETSTRLEN(uint16_t* s, int32_t length) { s[0] = uint16_t(length > 65535 ? 65535 : length); }

int32_t U16String::U16CSTRLEN(const uint16_t* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool U16String::U16STREQUAL(const uint16_t* a, const uint16_t* b) {
  // The lengths are compared first, so the text comparison stays within both strings.
  return a[0] == b[0] && ad::admemory_1027(a + 1, b + 1, 2 * int32_t(a[0])) == 0;
}

uint16_t* U16String::uToU16(const uint8_t* pstr, uint16_t* dst) {
  const uint8_t n = pstr[0];
  // In place, unit i covers bytes 2i and 2i + 1, which lie beyond the source bytes still to be
  // read. dst[0] comes last because it covers byte 1, the first character.
  for (int i = n; i >= 1; --i) dst[i] = pstr[i];
  dst[0] = n;
  return dst;
}

uint16_t* U16String::uToU16(const uint8_t* pstr) { return uToU16(pstr, new uint16_t[size_t(pstr[0]) + 1]); }

uint8_t* U16String::U16ToUchar(uint16_t* units, int32_t count, int32_t& outLength) {
  uint8_t* out = Bytes(units);
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    // At most two bytes are written per unit read, so the output does not pass the current unit.
    // 0x0041 and 0x3042 become the three bytes 41 30 42.
    const uint16_t u = units[i];  // read before the bytes written reach it
    if (u <= 0xFF) {
      out[k++] = uint8_t(u);
    } else {
      out[k++] = uint8_t(u >> 8);
      out[k++] = uint8_t(u);
    }
  }
  outLength = k;
  return out;
}

uint8_t* U16String::U16ToUchar(const uint16_t* lpU16, int32_t* outLength) {
  const int32_t count = lpU16[0];
  // The narrowing overwrites its input, so it runs on a copy of the text without the length unit.
  std::unique_ptr<uint16_t[]> work(new uint16_t[size_t(count) + 1]);
  std::memcpy(work.get(), lpU16 + 1, size_t(count) * 2);
  int32_t length = 0;
  U16ToUchar(work.get(), count, length);
  if (outLength) *outLength = length;
  const int32_t kept = outLength ? length : std::min(length, int32_t(255));
  // Holds exactly the length byte and the kept text, with no terminator.
  auto* out = new uint8_t[size_t(kept) + 1];
  out[0] = uint8_t(std::min(kept, int32_t(255)));
  std::memcpy(out + 1, work.get(), size_t(kept));
  return out;
}
