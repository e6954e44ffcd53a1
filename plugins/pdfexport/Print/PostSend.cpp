/*
 * Turns values into PostScript text and hands it to the host piece by piece. Small senders write
 * one number, string or string-list item; the larger ones call them in sequence to form
 * destinations, image dictionaries and distiller parameters. The order of those calls is the
 * syntax of the output, so a piece can't be moved or left out on its own. Pieces sent through Text
 * and Line are Pascal strings and end at 255 bytes, while hex data and short fixed numbers are
 * sent by length.
 */
#include "pdfexport/PostSend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"

namespace {

constexpr int16_t kIntegerFormat = 107;
constexpr char kCR = 0x0D;

// Cuts anything past 255 bytes without notice; dst must have room for 256.
void SetP(unsigned char* dst, std::string_view s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  std::memcpy(dst + 1, s.data(), n);
  dst[0] = uint8_t(n);
}

// A literal piece, without a line end.
void Text(std::string_view s) {
  unsigned char p[256];
  SetP(p, s);
  ad::adutility_2029(p);
}

void Line(std::string_view s) {
  unsigned char p[256];
  SetP(p, s);
  ad::adutility_2030(p);
}

// PostScript reads only a decimal point, whatever the host writes for its
// users; the host's measure text has no grouping.
std::string NumberText(int16_t format, int32_t v) {
  unsigned char t[256] = {};
  ad::adnumstr_1116(format, v, t);
  std::string s(reinterpret_cast<char*>(t + 1), t[0]);
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

// The codes the options dialog can store: a quality code outside them
// means no compression, as the dialog's apply makes of it.
bool IsJpegQuality(int16_t q) { return q >= 16 && q <= 20; }

}  // namespace

void postsendfixed(int32_t v) { Text(NumberText(10100, v)); }

// Writes a 16.16 number followed by a space. The format code depends on p: 3 gives 10100, the one
// postsendfixed uses. A p above 8 would overflow the 16-bit code.
void PostSendFixedNumNoCR(int32_t v, int16_t p) {
  if (v == 0) {
    ad::adutility_2028("0 ", 2);
    return;
  }
  std::string s = NumberText(int16_t((p - 1) * 4000 + 2100), v);
  const size_t m = !s.empty() && s[0] == '-' ? 1 : 0;
  // Drops the zero before the decimal point, after any minus sign: "0.25" becomes ".25" and "-0.5"
  // becomes "-.5".
  if (s.size() > m + 2 && s[m] == '0') s.erase(m, 1);
  s += ' ';
  ad::adutility_2028(s.data(), int32_t(s.size()));
}

void postsendint(int32_t v) { Text(NumberText(kIntegerFormat, v)); }

void postsendrect(int32_t first, int32_t second, int32_t third, int32_t fourth) {
  Text("[ ");
  postsendfixed(first);
  Text(" ");
  postsendfixed(second);
  Text(" ");
  postsendfixed(third);
  Text(" ");
  postsendfixed(fourth);
  Text(" ]");
}

// Escapes src for a PostScript string. Parentheses and backslashes get a backslash; bytes outside
// printable ASCII become three octal digits, so 0xE9 is written as \351. The result is built apart
// from dst, so both may be the same buffer.
void makepsstr(const unsigned char* src, unsigned char* dst, unsigned char parens) {
  std::string out;
  const size_t room = parens ? 254 : 255;  // the closing parenthesis is kept
  if (parens) out += '(';
  for (int i = 1; i <= src[0]; ++i) {
    const unsigned char c = src[i];
    std::string piece;
    if (c == '(' || c == ')' || c == '\\') {
      piece = {'\\', char(c)};
    } else if (c < 0x20 || c > 0x7E) {
      piece = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
    } else {
      piece = char(c);
    }
    // Stops before a piece that would not fit whole, so a long string is cut between characters
    // and never inside an escape.
    if (out.size() + piece.size() > room) break;
    out += piece;
  }
  if (parens) out += ')';
  SetP(dst, out);
}

void postsendparen(const unsigned char* s) {
  unsigned char buffer[256];
  makepsstr(s, buffer, 1);
  ad::adutility_2030(buffer);
}

// Wraps the list item in the order separator, opener, text, closer, separator. Where two flags
// compete, a line end wins over a space and a parenthesis over a slash. It goes out as one Text
// call, so the whole must stay within 255 bytes.
void postsendindstr(int16_t list, int16_t item, int16_t flags) {
  unsigned char text[256] = {};
  {
    UsePluginResources plugin;
    GetIndString(text, list, item);
  }
  std::string s;
  if (flags & kPsCRBefore)
    s += kCR;
  else if (flags & kPsSpaceBefore)
    s += ' ';
  if (flags & kPsParenBefore)
    s += '(';
  else if (flags & kPsSlashBefore)
    s += '/';
  s.append(reinterpret_cast<char*>(text + 1), text[0]);
  if (flags & kPsParenAfter) s += ')';
  if (flags & kPsCRAfter)
    s += kCR;
  else if (flags & kPsSpaceAfter)
    s += ' ';
  Text(s);
}

void postsendpdfmark(int16_t item, int16_t flags) { postsendindstr(kPdfmarkList, item, flags); }

void postsenddparam(int16_t item, int16_t flags) { postsendindstr(kDistillerList, item, flags); }

namespace {

// The system text encoding's string as a CFString, or null.
CFStringRef PlatformString(const unsigned char* s) {
  if (!s || !s[0]) return nullptr;
  return CFStringCreateWithPascalString(kCFAllocatorDefault, s, kCFStringEncodingMacRoman);
}

}  // namespace

// Returns 0 for a null or empty string and also when the conversion fails.
uint32_t GetEquivalentUnicodeLengthForPlatformString(const unsigned char* s) {
  CFStringRef string = PlatformString(s);
  if (!string) return 0;
  const CFIndex n = CFStringGetLength(string);
  CFRelease(string);
  return uint32_t(n);
}

// Copies n units without a terminator, so out needs room for n. Returns 0 and leaves out alone if
// the string has fewer units.
int16_t GetEquivalentUnicodeForPlatformString(const unsigned char* s, uint32_t n, uint16_t* out) {
  CFStringRef string = PlatformString(s);
  if (!string || !out) {
    if (string) CFRelease(string);
    return 0;
  }
  const bool fits = CFIndex(n) <= CFStringGetLength(string);
  if (fits) CFStringGetCharacters(string, CFRangeMake(0, CFIndex(n)), out);
  CFRelease(string);
  return fits ? 1 : 0;
}

void ConvertToHexAndPostSend(const unsigned char* data, uint16_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  // In pieces from a fixed buffer: no scratch block to fail.
  char hex[256];
  size_t used = 0;
  for (uint16_t i = 0; i < count; ++i) {
    hex[used++] = kDigits[data[i] >> 4];
    hex[used++] = kDigits[data[i] & 15];
    // The buffer size is even and digits come in pairs, so it fills exactly: 300 bytes go out as
    // 256, 256 and 88 digits.
    if (used == sizeof hex) {
      ad::adutility_2028(hex, int32_t(used));
      used = 0;
    }
  }
  if (used) ad::adutility_2028(hex, int32_t(used));
}

// FE FF marks the text as big-endian UTF-16, so each unit is sent high byte first: "A" gives
// <FEFF0041>. An empty string or a failed conversion still gives the valid <FEFF>.
void PostSendStrAsUnicodeStr(const unsigned char* s) {
  Text("<");
  static const unsigned char kMark[2] = {0xFE, 0xFF};
  ConvertToHexAndPostSend(kMark, 2);
  const uint32_t n = GetEquivalentUnicodeLengthForPlatformString(s);
  if (n) {
    std::vector<uint16_t> units(n);
    if (GetEquivalentUnicodeForPlatformString(s, n, units.data())) {
      std::vector<unsigned char> bytes;
      bytes.reserve(size_t(n) * 2);
      for (uint16_t u : units) {
        bytes.push_back(uint8_t(u >> 8));
        bytes.push_back(uint8_t(u));
      }
      ConvertToHexAndPostSend(bytes.data(), uint16_t(bytes.size()));  // n <= 255
    }
  }
  Line(">");
}

void PostSendLinkDestViewInfo(int16_t page, fixedpoint where) {
  Rect r{};
  getpagerect(page, &r);
  Handle settings = nullptr;
  int mode = 0;
  if (getdocslug(&settings) == 0 && settings) {
    // Bits 4 and 5 of flags17 choose the view, so mode is 0 to 3 and the default case below is 3.
    // Without settings it stays 0.
    mode = (reinterpret_cast<PDFSettingsRec*>(*settings)->flags17 >> 4) & 3;
    DisposeHandle(settings);
  }
  postsendpdfmark(24, 70);
  // PDF measures up from the bottom of the page, so the offset from the top is subtracted from the
  // height. 0x40000 is 4 in 16.16: on a page 792 high, an offset of 100 gives 696.
  const int32_t y = (int32_t(r.bottom - r.top) << 16) - where.v + 0x40000;
  switch (mode) {
    case 0:
      postsendpdfmark(52, kPsSpaceAfter);
      PostSendFixedNumNoCR((int32_t(r.left) << 16) + where.h, 3);
      PostSendFixedNumNoCR(y, 3);
      postsendpdfmark(53, kPsCRAfter);
      break;
    case 1:
      postsendpdfmark(54, kPsCRAfter);
      break;
    case 2:
      postsendpdfmark(55, kPsCRAfter);
      PostSendFixedNumNoCR(y, 3);
      postsendpdfmark(33, kPsCRAfter);
      break;
    default:
      postsendpdfmark(56, kPsCRAfter);
      postsendint(r.left + where.h / 65536 + 4);
      postsendpdfmark(33, kPsCRAfter);
      break;
  }
}

void postsendjpegdict(int16_t item, int16_t quality) {
  // The factors are 16.16 numbers from about 1.3 down to 0.1 for codes 16 to 20; a higher code
  // means less loss.
  static const int32_t kFactors[5] = {85202, 58986, 32768, 16384, 6554};
  // A key is never written without its value: a code past the dialog's
  // range takes the nearest quality.
  quality = std::clamp<int16_t>(quality, 16, 20);
  postsenddparam(item, 66);
  postsenddparam(3, kPsCRAfter);
  postsenddparam(39, 66);
  postsendfixed(kFactors[quality - 16]);
  // Codes 16 to 18 sample the two middle components at half the rate of the others; 19 and 20 keep
  // full sampling.
  if (quality <= 18) {
    postsenddparam(40, 70);
    Text("1");
    postsenddparam(41, 70);
    Text("[2 1 1 2]");
    postsenddparam(42, 70);
    Text("[2 1 1 2]");
  } else {
    postsenddparam(41, 70);
    Text("[1 1 1 1]");
    postsenddparam(42, 70);
    Text("[1 1 1 1]");
  }
  postsenddparam(4, kPsCRBefore | kPsCRAfter);
}

// base shifts the item numbers, so one routine serves several groups of parameters.
void postsendresltn(const compimagerec* r, int16_t base) {
  postsenddparam(int16_t(base + 45), 66);
  if (r->flags & 0x80) {
    postsenddparam(37, kPsCRAfter);
    postsenddparam(int16_t(base + 49), 66);
    postsenddparam(r->downsampling == 0 ? 30 : 31, 72);
    postsenddparam(int16_t(base + 51), 66);
    // Masks off the fraction, so 150.5 is sent as 150.
    postsendfixed(r->resolution & int32_t(0xFFFF0000u));
  } else {
    postsenddparam(38, kPsCRAfter);
  }
}

// Flag 0x20 with a valid quality is tried first. If that quality is out of range, the 0x40 branch
// still gets its turn, and only when both fail is the last branch written.
void postsendencode(const compimagerec* r, int16_t base) {
  postsenddparam(int16_t(base + 46), 70);
  if ((r->flags & 0x20) && IsJpegQuality(r->quality)) {
    postsenddparam(37, kPsCRAfter);
    postsenddparam(int16_t(base + 52), 66);
    postsenddparam(37, kPsCRAfter);
    postsendjpegdict(int16_t(base + 53), r->quality);
  } else if ((r->flags & 0x40) && (IsJpegQuality(r->compression) || r->compression > 20)) {
    postsenddparam(37, kPsCRAfter);
    postsenddparam(int16_t(base + 52), 66);
    postsenddparam(38, kPsCRAfter);
    postsenddparam(int16_t(base + 50), 66);
    // Codes 16 to 20 are JPEG qualities and need a dictionary; above 20 a single number is sent,
    // "4" for code 32 and "8" for the rest.
    if (r->compression <= 20) {
      postsenddparam(32, 72);
      postsendjpegdict(int16_t(base + 48), r->compression);
    } else {
      postsenddparam(33, 72);
      postsenddparam(int16_t(base + 47), 66);
      Line(r->compression == 32 ? "4" : "8");
    }
  } else {
    postsenddparam(38, kPsCRAfter);
  }
}
