#include "wordfilter/Encoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "support/Unicode.h"

uint8_t spacechartype = 0;

namespace {

constexpr int8_t kMacCharset = 52;  // the platform has no such encoding; its text is Roman

CFStringEncoding ConvertingEncoding(int32_t encoding) {
  if (encoding == kMacCharset) return 0;
  // Negative values (255 among them, as -1) are no encoding.
  return CFStringEncoding(encoding);
}

// The tables of a single-byte encoding, through the platform's conversion:
// bytes to UTF-16 (0xFFFF for a byte that decodes to nothing), made once,
// and the BMP to bytes (each unit gives one byte, the loss byte '?' for one
// the encoding lacks), each unit's byte asked of the platform the first time
// it is met: most of the BMP is never met, and asking for all of it costs a
// conversion step per unit. A multi-byte encoding has none: it converts
// through the platform's strings.
struct SingleByte {
  static constexpr uint16_t kUnknown = 0x100;
  bool made = false, single = false;
  CFStringEncoding encoding = 0;
  uint16_t toUnicode[256];
  std::vector<uint16_t> fromUnicode;  // 65536 entries, kUnknown until met

  uint8_t byteFor(uint16_t c) {
    uint16_t& b = fromUnicode[c];
    if (b == kUnknown) {
      UInt8 out = '?';
      const UniChar u = c;
      if (CFStringRef s = CFStringCreateWithCharacters(nullptr, &u, 1)) {
        CFIndex used = 0;
        CFStringGetBytes(s, CFRangeMake(0, 1), encoding, '?', false, &out, 1, &used);
        CFRelease(s);
        if (used != 1) out = '?';
      }
      b = out;
    }
    return uint8_t(b);
  }
};

SingleByte* TablesOf(CFStringEncoding e) {
  // The single-byte encodings of the platform's strings, each made on first use.
  static constexpr CFStringEncoding kSingle[] = {0, 5, 6, 7, 29, 35};
  static SingleByte tables[std::size(kSingle)];
  const auto* at = std::find(std::begin(kSingle), std::end(kSingle), e);
  if (at == std::end(kSingle)) return nullptr;
  SingleByte* t = &tables[at - std::begin(kSingle)];
  if (t->made) return t->single ? t : nullptr;
  t->made = true;
  t->single = true;
  for (int k = 0; k < 256 && t->single; ++k) {
    const UInt8 b = UInt8(k);
    t->toUnicode[k] = 0xFFFF;
    CFStringRef s = CFStringCreateWithBytes(nullptr, &b, 1, e, false);
    if (!s) {
      t->single = false;  // no such encoding
      break;
    }
    const CFIndex n = CFStringGetLength(s);
    if (n == 1) {
      UniChar u = 0;
      CFStringGetCharacters(s, CFRangeMake(0, 1), &u);
      t->toUnicode[k] = u;
    } else if (n > 1) {
      t->single = false;  // one byte, several units
    }
    CFRelease(s);
  }
  if (!t->single) return nullptr;
  t->encoding = e;
  t->fromUnicode.assign(65536, SingleByte::kUnknown);
  return t;
}

// UTF-16 units to single-byte text as the platform's strings convert them:
// a lone surrogate is U+FFFD, a pair one character; the loss byte for what
// the encoding lacks; at most `room` bytes.
int32_t FromUnicodeTable(SingleByte& t, const uint16_t* u, int32_t units, uint8_t* out, int32_t room) {
  int32_t n = 0;
  for (int32_t i = 0; i < units && n < room; ++i) {
    const uint16_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      out[n++] = '?';  // a character beyond the BMP, which no single-byte encoding has
      ++i;
    } else {
      out[n++] = t.byteFor(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
  }
  return n;
}

}  // namespace

int32_t unicode2multibyte(void* text, int32_t bytes, uint8_t* out, int32_t capacity, int8_t encoding,
                          Boolean fromfile) {
  if (!text || bytes <= 0) return 0;
  std::vector<uint8_t> temporary;
  const bool inPlace = out == nullptr;
  if (inPlace) {
    temporary.assign(size_t(bytes), 0);
    out = temporary.data();
    capacity = bytes;
  }
  const int32_t units = bytes / 2;
  auto* raw = static_cast<uint8_t*>(text);
  auto* u = static_cast<uint16_t*>(text);
  bool symbols = false;
  if (fromfile) {
    for (int32_t i = 0; i < units; ++i) {
      uint16_t c = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
      if (c == 0x2003) {
        c = ' ';
        spacechartype = 3;
      } else if (c == 0x2002) {
        c = ' ';
        spacechartype = 2;
      } else if ((c & 0xFF00) == 0xF000) {
        c &= 0x00FF;
        symbols = true;
      }
      u[i] = c;
    }
  }
  if (capacity > 0) out[0] = 0;
  int32_t result = 0;
  if (symbols) {
    UnicodeConversionRec rec{};
    rec.size = 28;
    rec.flags = 0;
    rec.src = u;
    rec.srcRemaining = units;
    rec.dst = out;
    rec.dstSpace = capacity;
    rec.encoding = 51;
    rec.replacement = '?';
    ConvertFromUnicode(&rec);
    result = capacity - rec.dstSpace;
  } else if (SingleByte* t = encoding == kMacCharset || encoding >= 0 ? TablesOf(ConvertingEncoding(encoding)) : nullptr) {
    // A loop over the whole run, as the platform's strings convert it.
    result = FromUnicodeTable(*t, u, units, out, std::min<int32_t>(capacity, units));
  } else if (CFStringRef s = CFStringCreateWithCharacters(nullptr, u, units)) {
    const CFIndex length = CFStringGetLength(s);
    const CFIndex room = std::min<CFIndex>(capacity, length);
    CFIndex used = 0;
    CFStringGetBytes(s, CFRangeMake(0, length), ConvertingEncoding(encoding), '?', false, out, room, &used);
    CFRelease(s);
    // The bytes written, not the room: a double-byte encoding writes fewer
    // characters than bytes.
    result = int32_t(used);
  }
  if (inPlace && result > 0) std::memcpy(text, temporary.data(), size_t(result));
  return result;
}

int32_t unicodefrommultibyte(const uint8_t* text, int32_t bytes, uint16_t* out, int32_t capacity,
                             uint8_t encoding, uint8_t* kinds, Boolean tofile, Boolean terminate) {
  int32_t count = 0;
  // The zero unit has to fit too.
  const int32_t room = terminate ? capacity - 1 : capacity;
  SingleByte* t = bytes > 0 && text && out && room > 0 ? TablesOf(ConvertingEncoding(int8_t(encoding))) : nullptr;
  if (t) {
    for (int32_t i = 0; i < bytes && count < room; ++i)
      if (const uint16_t c = t->toUnicode[text[i]]; c != 0xFFFF) out[count++] = c;  // an undecodable byte goes
  } else if (bytes > 0 && text && out && room > 0) {
    if (CFStringRef s = CFStringCreateWithBytes(nullptr, text, bytes, ConvertingEncoding(encoding), false)) {
      count = int32_t(std::min<CFIndex>(CFStringGetLength(s), room));
      CFStringGetCharacters(s, CFRangeMake(0, count), out);
      CFRelease(s);
    }
  }
  if (terminate && out && capacity > 0) out[count] = 0;
  if (kinds)
    for (int32_t i = 0; i < count; ++i) *kinds |= out[i] <= 0x127 ? 1 : 2;
  if (tofile && out) {
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t c = out[i];
      auto* b = reinterpret_cast<uint8_t*>(out + i);
      b[0] = uint8_t(c & 0xFF);
      b[1] = uint8_t(c >> 8);
    }
  }
  return count;
}

bool IsDoubleByteEncoding(uint8_t encoding) {
  return encoding == 1 || encoding == 2 || encoding == 3 || encoding == 25;
}

bool IsLeadByteOf(uint8_t encoding, uint8_t b) {
  if (encoding == 1) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  return IsDoubleByteEncoding(encoding) && b >= 0x81 && b <= 0xFE;
}

uint8_t CharsetToScript(int16_t charset) {
  switch (uint8_t(charset & 0xFF)) {
    case 0: case 2: case 255: return 0;
    case 1: case 77: return 52;
    case 128: return 1;
    case 129: case 130: return 3;
    case 134: return 25;
    case 136: return 2;
    case 161: return 6;
    case 163: return 30;
    case 177: return 5;
    case 178: return 4;
    case 204: return 7;
    case 222: return 21;
    case 238: return 29;
    default: return 255;
  }
}

uint8_t GetLanguageScript(int16_t language) {
  switch (language) {
    case 20: return 6;
    case 42: case 43: case 56: case 57: return 29;
    case 49: case 62: case 65: case 72: return 7;
    default: return 0;
  }
}

uint32_t GetCFStringEncodingFromTextEncoding(uint32_t encoding) {
  switch (encoding) {
    case 6: case 7: case 29: case 35: return encoding;
    default: return 0;
  }
}

uint8_t ScriptToCharset(uint8_t encoding) {
  switch (encoding) {
    case 1: return 128;
    case 2: return 136;
    case 3: return 129;
    case 5: return 177;
    case 25: return 134;
    case 6: return 161;
    case 7: return 204;
    case 29: return 238;
    default: return 0;
  }
}

const uint8_t* CodePageTable(uint8_t encoding, bool toWindows) {
  struct Table {
    bool made = false;
    uint8_t bytes[256];
  };
  static Table tables[4][2];  // [Central European, Cyrillic, Greek, Hebrew][to Windows]
  CFStringEncoding windows;
  int which;
  if (encoding == 29) windows = kCFStringEncodingWindowsLatin2, which = 0;
  else if (encoding == 7) windows = kCFStringEncodingWindowsCyrillic, which = 1;
  else if (encoding == 6) windows = kCFStringEncodingWindowsGreek, which = 2;
  else if (encoding == 5) windows = kCFStringEncodingWindowsHebrew, which = 3;
  else return nullptr;
  Table& t = tables[which][toWindows ? 1 : 0];
  if (!t.made) {
    const CFStringEncoding from = toWindows ? CFStringEncoding(encoding) : windows;
    const CFStringEncoding to = toWindows ? windows : CFStringEncoding(encoding);
    for (int k = 0; k < 256; ++k) {
      const UInt8 b = UInt8(k);
      t.bytes[k] = k < 128 ? b : '?';
      if (k < 128) continue;
      if (CFStringRef s = CFStringCreateWithBytes(nullptr, &b, 1, from, false)) {
        UInt8 out = '?';
        CFIndex used = 0;
        if (CFStringGetLength(s) == 1 && CFStringGetBytes(s, CFRangeMake(0, 1), to, '?', false, &out, 1, &used) == 1 &&
            used == 1)
          t.bytes[k] = out;
        CFRelease(s);
      }
    }
    t.made = true;
  }
  return t.bytes;
}
