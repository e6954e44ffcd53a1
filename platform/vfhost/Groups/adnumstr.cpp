// The number and string group: length-byte and zero-terminated strings, and
// measurements as text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

namespace {

std::string_view View(const uint8_t* p) { return {reinterpret_cast<const char*>(p + 1), p[0]}; }

void SetP(uint8_t* dst, std::string_view s) {
  size_t n = std::min<size_t>(s.size(), 255);
  std::memmove(dst + 1, s.data(), n);
  dst[0] = uint8_t(n);
}

int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

constexpr int16_t kPercent = 101, kPoints = 4, kInteger = 107;

// The measurement units of lengths shown and typed in points.
bool IsLength(int16_t unit) { return unit == 104 || unit == 106 || unit == 108; }

}  // namespace

VF_HOSTFN(adnumstr, 1091)(const uint8_t* a, const uint8_t* b) {
  return uint8_t(a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0);
}

VF_HOSTFN(adnumstr, 1093)(uint8_t* dst, const uint8_t* src) {
  std::memmove(dst, src, size_t(src[0]) + 1);
  return 0;
}

VF_HOSTFN(adnumstr, 1094)(char* dst, const void* src, int32_t count) {
  if (count < 0) return int32_t(paramErr);
  std::memmove(dst, src, size_t(count));
  dst[count] = 0;
  return 0;
}

VF_HOSTFN(adnumstr, 1095)(uint8_t* dst, const uint8_t* src) {
  std::string s(View(dst));
  s += View(src);
  SetP(dst, s);
  return 0;
}

VF_HOSTFN(adnumstr, 1099)(uint8_t* dst, const char* src) {
  SetP(dst, src);
  return 0;
}

VF_HOSTFN(adnumstr, 1103)(const uint8_t* name, const uint8_t* word) {
  return uint8_t(View(name).find(View(word)) != std::string_view::npos);
}

VF_HOSTFN(adnumstr, 1104)(const char* a, const char* b) { return uint8_t(std::strcmp(a, b) == 0); }

VF_HOSTFN(adnumstr, 1105)(char* dst, const char* src) {
  std::memmove(dst, src, std::strlen(src) + 1);
  return 0;
}

VF_HOSTFN(adnumstr, 1106)(const char* s) { return int32_t(std::strlen(s)); }

VF_HOSTFN(adnumstr, 1107)(const char* a, const char* b) { return int16_t(Sign(std::strcmp(a, b))); }

VF_HOSTFN(adnumstr, 1111)(const uint8_t* a, const uint8_t* b) {
  int c = std::memcmp(a + 1, b + 1, std::min(a[0], b[0]));
  if (c == 0) c = int(a[0]) - int(b[0]);
  return int16_t(Sign(c));
}

VF_HOSTFN(adnumstr, 1112)(const uint8_t* a, const uint8_t* b) { return uint8_t(EqualString(a, b, false, true)); }

// At most three decimals (p for the precision codes), trailing zeros
// dropped; percent values are the Fixed times 100; 107 is a plain integer.
// Page measures (103) are points, with the unit when 0x8000 is added.
static int32_t FormatMeasure(int16_t format, Fixed value, uint8_t* text) {
  if (format == kInteger) {
    SetP(text, std::to_string(value));
    return 0;
  }
  // (p - 1) x 4000 + 2100: p decimals; any other format three.
  int digits = 3;
  if (format >= 2100 && (format - 2100) % 4000 == 0) digits = (format - 2100) / 4000 + 1;
  int64_t unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  int64_t scaled = int64_t(value) * (format == kPercent ? 100 : 1);
  // Rounded half away from zero.
  int64_t mag = scaled < 0 ? -scaled : scaled;
  int64_t milli = (mag * unit + 32768) / 65536;
  std::string s = scaled < 0 && milli ? "-" : "";
  s += std::to_string(milli / unit);
  if (int64_t frac = milli % unit) {
    std::string d = std::to_string(frac + unit).substr(1);
    d.erase(d.find_last_not_of('0') + 1);
    s += vfhost::model().decimalComma ? ',' : '.';
    s += d;
  }
  if (format == kPercent) s += '%';
  if (format == 6106) s += " pt";  // a rule's measure in points
  // Indents and spacing, tab positions, font sizes and baseline shifts are
  // points; track is a plain number.
  if (format == kPoints || format == 115 || format == 102 || format == 109 || format == 117 ||
      format == int16_t(0x8067))
    s += "pt";
  SetP(text, s);
  return 0;
}

VF_HOSTFN(adnumstr, 1116)(int16_t format, Fixed value, uint8_t* text) { return FormatMeasure(format, value, text); }

VF_HOSTFN(adnumstr, 1114)(int16_t unit, int32_t, Fixed* value, const uint8_t* text) {
  std::string_view s = View(text);
  auto trim = [&] {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  };
  trim();
  if (unit == kPercent && !s.empty() && s.back() == '%') s.remove_suffix(1);
  if ((unit == kPoints || IsLength(unit)) && s.size() >= 2 && s.substr(s.size() - 2) == "pt") s.remove_suffix(2);
  trim();
  bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  // The value in millionths; digits beyond them are dropped.
  int64_t whole = 0, micro = 0, scale = 100000;
  bool digits = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        whole = whole * 10 + (c - '0');
        if (whole > 1000000) return uint8_t(0);
      } else if (scale) {
        micro += (c - '0') * scale;
        scale /= 10;
      }
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
    } else {
      return uint8_t(0);
    }
  }
  if (!digits) return uint8_t(0);
  int64_t total = whole * 1000000 + micro;
  int64_t fixed = (total * 65536 / (unit == kPercent ? 100 : 1) + 500000) / 1000000;
  if (negative) fixed = -fixed;
  if (fixed > INT32_MAX || fixed < INT32_MIN) return uint8_t(0);
  *value = Fixed(fixed);
  return uint8_t(1);
}

// Percent (101) as 1116 writes it; the lengths with "pt"; others plain.
VF_HOSTFN(adnumstr, 4669)(int16_t unit, Fixed value, uint8_t* text, int32_t) {
  if (!text) return int32_t(paramErr);
  return FormatMeasure(int16_t(unit == kPercent ? kPercent : IsLength(unit) ? kPoints : 2100 + 2 * 4000), value, text);
}

// "^0" to "^9" stand for numbered parameters; the result is cut to fit.
VF_HOSTFN(adnumstr, 3783)(uint8_t* text, int32_t size, int16_t parameter, const uint8_t* replacement) {
  if (size < 1 || parameter < 0 || parameter > 9) return int32_t(paramErr);
  std::string mark = {'^', char('0' + parameter)};
  std::string s(View(text));
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, mark) == 0) {
      out += View(replacement);
      i += 2;
    } else {
      out += s[i++];
    }
  }
  out.resize(std::min<size_t>(out.size(), size_t(std::min<int32_t>(size - 1, 255))));
  SetP(text, out);
  return 0;
}

VF_HOSTFN(adnumstr, 4515)(void* dst, const void* src, int32_t count) {
  if (count < 0) return int32_t(paramErr);
  std::memmove(dst, src, size_t(count));
  return 0;
}

VF_HOSTFN(adnumstr, 4635)(const void* a, const void* b, int32_t count) {
  if (count <= 0) return 0;
  return int32_t(Sign(std::memcmp(a, b, size_t(count))));
}

VF_HOSTFN(adnumstr, 1097)(char* dst, const uint8_t* src) {
  std::memmove(dst, src + 1, src[0]);
  dst[src[0]] = 0;
  return 0;
}

VF_HOSTFN(adnumstr, 1102)(const uint8_t* s, int16_t c) {
  if (!s) return static_cast<const uint8_t*>(nullptr);
  const void* at = std::memchr(s + 1, uint8_t(c), s[0]);
  return static_cast<const uint8_t*>(at);
}

VF_HOSTFN(adnumstr, 4003)(const uint8_t* s, int16_t c) {
  if (!s) return static_cast<const uint8_t*>(nullptr);
  for (int i = s[0]; i >= 1; --i)
    if (s[i] == uint8_t(c)) return s + i;
  return static_cast<const uint8_t*>(nullptr);
}

VF_HOSTFN(adnumstr, 1113)(const uint8_t* a, const uint8_t* b) { return uint8_t(EqualString(a, b, false, true)); }

VF_HOSTFN(adnumstr, 1089)(Fixed value) { return FixRound(value); }

VF_HOSTFN(adnumstr, 1090)(Handle text, const uint8_t* format, const uint8_t* value) {
  if (!text || !*text || !format || !value) return int32_t(paramErr);
  const size_t size = size_t(GetHandleSize(text));
  if (size < 1) return int32_t(paramErr);
  std::string line(View(format));
  if (size_t at = line.find("^0"); at != std::string::npos) line.replace(at, 2, std::string(View(value)));
  std::string all(*text, strnlen(*text, size));
  if (!all.empty()) all += '\r';
  all += line;
  all.resize(std::min(all.size(), size - 1));
  std::memcpy(*text, all.data(), all.size());
  (*text)[all.size()] = 0;
  return 0;
}
