/*
 * Turns the story of a text box into a JSON dump, builds a box from such a dump again, and lists
 * the differences between two dumps. Fixed tables tie record offsets to JSON names, and Encode and
 * Decode walk the same tables, so both directions agree on a record's layout. While dumping, a
 * Context collects the colours, H&J sets and fonts that the encoded records use, so those lists
 * are made after the runs and style sheets. Loading goes the other way, lists first, because style
 * sheets and runs refer to them by name. It works on a copy of the layout, and a refused dump ends
 * in a thrown StoryError.
 */
#include "vfhost/StoryDump.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>
#include <nlohmann/json.hpp>

#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/MissingFonts.h"

namespace vfhost {

using nlohmann::json;

namespace {

// Written to each dump and compared whole by LoadStory, so changing it makes dumps written before
// the change unreadable.
constexpr const char* kFormat = "vfhost story 1";
// The character byte that stands in the text for a hidden item; the bytes that belong to the item
// follow it directly in the story.
constexpr uint8_t kMarker = 4;
// The runkind of a character set whose characters are the data of a hidden item, not text.
constexpr int32_t kHiddenContent = 128;

// `where` is the JSON path of the value at fault, as in "story: colors[0].name: not Mac Roman
// text"; when empty, its colon goes too. Being noreturn, it may end a function that has to return
// a value, as the digit lambda in Unhex does.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw StoryError("story: " + where + (where.empty() ? "" : ": ") + what);
}

// --- Fixed values as exact decimals ---

std::string FixedText(int32_t v) {
  // Widened to 64 bits before the sign is dropped, because the negative of INT32_MIN does not fit
  // in 32 bits.
  int64_t a = v;
  bool negative = a < 0;
  if (negative) a = -a;
  std::string s = (negative ? "-" : "") + std::to_string(a >> 16);
  uint64_t f = uint64_t(a & 0xFFFF);
  if (f) s += '.';
  // Each pass moves one decimal digit above bit 16 and keeps the rest. 98304 gives whole 1 and f
  // 0x8000; times 10 that is 0x50000, so the digit is 5, nothing is left, and the text is "1.5".
  // Every multiplication by 10 clears one more low bit, so the loop ends after at most 16 digits
  // and the text is exact.
  while (f) {
    f *= 10;
    s += char('0' + (f >> 16));
    f &= 0xFFFF;
  }
  return s;
}

// Reads back what FixedText writes, without rounding: a sign, one to six whole digits and, after a
// point, one to sixteen more. Anything left over in the string, such as an exponent or a blank, is
// refused by the test that i reached the end.
int32_t ParseFixed(const json& j, const std::string& where) {
  if (!j.is_string()) Fail(where, "not a Fixed value (a decimal string)");
  const std::string& s = j.get_ref<const std::string&>();
  size_t i = 0;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  uint64_t whole = 0, frac = 0, den = 1;
  size_t digits = 0;
  for (; i < s.size() && std::isdigit(uint8_t(s[i])) && digits < 6; ++i, ++digits) whole = whole * 10 + uint64_t(s[i] - '0');
  bool ok = digits > 0;
  if (ok && i < s.size() && s[i] == '.') {
    size_t k = 0;
    for (++i; i < s.size() && std::isdigit(uint8_t(s[i])) && k < 16; ++i, ++k) {
      frac = frac * 10 + uint64_t(s[i] - '0');
      den *= 10;
    }
    ok = k > 0;
  }
  ok = ok && i == s.size();
  // Sixteen digits times 65536 go past 64 bits, hence the wider type.
  unsigned __int128 scaled = (unsigned __int128)frac * 65536u;
  // A fraction that is no whole number of 65536ths is refused instead of rounded. "1.5" gives 5 *
  // 65536 / 10 = 32768 and passes; "0.1" gives 65536 / 10 with 6 left over and fails.
  if (!ok || scaled % den) Fail(where, "\"" + s + "\" is not a Fixed value");
  int64_t v = int64_t(whole << 16) + int64_t(scaled / den);
  if (negative) v = -v;
  // Tested after the sign is applied, so "-32768" is accepted while "32768" is not.
  if (v < INT32_MIN || v > INT32_MAX) Fail(where, "\"" + s + "\" is outside the Fixed range");
  return int32_t(v);
}

std::string Hex(const void* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<const uint8_t*>(p)[i];
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

std::string Unhex(const json& j, const std::string& where) {
  if (!j.is_string()) Fail(where, "not a hex string");
  const std::string& s = j.get_ref<const std::string&>();
  // Checked before the loop, which reads two digits at a time and would otherwise look past the
  // last one.
  if (s.size() % 2) Fail(where, "odd number of hex digits");
  std::string out;
  for (size_t i = 0; i < s.size(); i += 2) {
    auto digit = [&](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      Fail(where, "not a hex digit");
    };
    out += char(digit(s[i]) << 4 | digit(s[i + 1]));
  }
  return out;
}

// The four bytes from the high one down, so 0x54455354 becomes "TEST". ParseKind puts them
// together in the same order.
std::string Code(uint32_t c) { return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; }

bool PrintableCode(uint32_t c) {
  for (int s = 24; s >= 0; s -= 8)
    if (uint8_t(c >> s) < 0x20 || uint8_t(c >> s) > 0x7E) return false;
  return true;
}

// A kind reads as a four-character code only if all four bytes are printable ASCII; small numbers
// and everything else stay numbers. ParseKind takes both forms, so either loads back to the same
// 32 bits.
json KindValue(int32_t kind) {
  if (uint32_t(kind) > 255 && PrintableCode(uint32_t(kind))) return Code(uint32_t(kind));
  return kind;
}

int32_t ParseKind(const json& j, const std::string& where) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() != 4) Fail(where, "a code has four characters");
    return int32_t(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
                   uint8_t(s[3]));
  }
  if (!j.is_number_integer()) Fail(where, "not a kind");
  int64_t v = j.get<int64_t>();
  // The range covers signed and unsigned readings of 32 bits, so 4294967295 and -1 both end as the
  // same kind.
  if (v < INT32_MIN || v > UINT32_MAX) Fail(where, "kind out of range");
  return int32_t(uint32_t(uint64_t(v)));
}

// Reads an integer within lo and hi, both included. Callers narrow the result with a plain cast,
// so the bounds they pass have to fit the target type.
int64_t Integer(const json& j, const std::string& where, int64_t lo, int64_t hi) {
  if (!j.is_number_integer()) Fail(where, "not an integer");
  // An unsigned value above INT64_MAX would turn negative in the conversion and might slip into
  // the range; it is held at INT64_MAX, which is above the upper bounds passed here.
  int64_t v = j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : j.get<int64_t>();
  if (v < lo || v > hi) Fail(where, std::to_string(v) + " is out of range");
  return v;
}

// Returns a reference into `o`, so the document must outlive the result.
const json& Member(const json& o, const char* key, const std::string& where) {
  if (!o.is_object()) Fail(where, "not an object");
  auto it = o.find(key);
  if (it == o.end()) Fail(where, std::string("missing \"") + key + "\"");
  return *it;
}

// A field a dump may leave out, or what it then takes.
const json kNull = nullptr, kZero = 0, kNoObject = json::object(), kNoArray = json::array();

// May return `fallback` itself by reference. Pass one of the constants above, not a temporary, or
// the result dangles after the call.
const json& Or(const json& o, const char* key, const json& fallback, const std::string& where) {
  if (!o.is_object()) Fail(where, "not an object");
  auto it = o.find(key);
  return it == o.end() ? fallback : *it;
}

// A missing array counts as an empty one; a value of another type is still an error, null
// included.
const json& OptArray(const json& o, const char* key, const std::string& where) {
  const json& a = Or(o, key, kNoArray, where);
  if (!a.is_array()) Fail(where.empty() ? key : where + "." + key, "not an array");
  return a;
}

const json& ArrayOf(const json& o, const char* key, const std::string& where) {
  const json& a = Member(o, key, where);
  if (!a.is_array()) Fail(where + "." + key, "not an array");
  return a;
}

// --- The record fields ---

enum class T { U8, I16, U16, I32, Fixed, Font, Color, Kind, HJ, Tabs, Hex, Rule, Bit7, Bit6, Code3, Low3, Name };

// One row of a record table. The offset counts bytes from the start of the record and has to match
// the struct, since Encode and Decode work on raw memory and nothing here checks it.
struct Field {
  const char* name;
  size_t offset;
  T type;
  size_t size = 0;  // Hex: bytes
};

// These fields span 24 bytes, which is why in kParaFields the rule at 40 is followed by the one at
// 64, and that one by the tabs at 88.
const Field kRuleFields[] = {{"width", 0, T::Fixed},  {"style", 4, T::I16},  {"color", 6, T::Color},
                             {"shade", 8, T::Fixed},  {"left", 12, T::Fixed}, {"right", 16, T::Fixed},
                             {"offset", 20, T::Fixed}};

// Four rows share byte 14: masks 0x80, 0x40, 0x38 and 0x07. A byte of 0xD5 dumps as scalevertical
// true, flag6 true, code3 2 and lowbits 5.
const Field kCharFields[] = {
    {"font", 0, T::Font},        {"face", 2, T::U16},          {"size", 4, T::Fixed},     {"scale", 8, T::Fixed},
    {"color", 12, T::Color},     {"scalevertical", 14, T::Bit7}, {"flag6", 14, T::Bit6},  {"code3", 14, T::Code3},
    {"lowbits", 14, T::Low3},    {"host15", 15, T::U8},        {"shade", 16, T::Fixed},   {"kern", 20, T::Fixed},
    {"track", 24, T::Fixed},     {"baseline", 28, T::Fixed},   {"runkind", 32, T::Kind},  {"host36", 36, T::I32},
    {"host40", 40, T::U8},       {"region", 41, T::U8},        {"script", 42, T::U8},     {"host43", 43, T::U8},
    {"host44", 44, T::Hex, 4},   {"host48", 48, T::I32},       {"host52", 52, T::Hex, 4}};

const Field kParaFields[] = {
    {"paraflags", 0, T::U8},       {"paraflags2", 1, T::U8},      {"host2", 2, T::U8},
    {"align", 3, T::U8},           {"dropcaplines", 4, T::U8},    {"dropcapchars", 5, T::U8},
    {"keepstart", 6, T::U8},       {"keepend", 7, T::U8},         {"hjindex", 8, T::HJ},
    {"host10", 10, T::U8},         {"hyphlanguage", 11, T::U8},   {"leftindent", 12, T::Fixed},
    {"firstindent", 16, T::Fixed}, {"rightindent", 20, T::Fixed}, {"leading", 24, T::Fixed},
    {"spacebefore", 28, T::Fixed}, {"spaceafter", 32, T::Fixed},  {"host36", 36, T::I32},
    {"ruleabove", 40, T::Rule},    {"rulebelow", 64, T::Rule},    {"tabs", 88, T::Tabs},
    {"host90", 90, T::I16}};

const Field kTabFields[] = {{"kind", 0, T::U8}, {"alignchar", 1, T::U8}, {"fill", 2, T::U16}, {"position", 4, T::Fixed}};

const Field kHJFields[] = {
    {"host0", 0, T::Hex, 4},  {"hjbyte1", 4, T::U8},     {"hjbyte2", 5, T::U8},     {"hjbyte3", 6, T::U8},
    {"hjbyte4", 7, T::U8},    {"hjvalue1", 8, T::Fixed}, {"hjflags", 12, T::U16},   {"hjflag1", 14, T::U8},
    {"hjflag2", 15, T::U8},   {"hjpair1", 16, T::Fixed}, {"hjpair2", 20, T::Fixed}, {"hjpair3", 24, T::Fixed},
    {"hjpair4", 28, T::Fixed}, {"hjpair5", 32, T::Fixed}, {"hjpair6", 36, T::Fixed}, {"hjvalue2", 40, T::Fixed},
    {"host44", 44, T::Hex, 4}, {"name", 48, T::Name}};

// The head's fields but the style references, which need the style lists.
const Field kHeadFields[] = {{"keycode", 64, T::I16},  {"keymods", 66, T::I16}, {"host68", 68, T::Hex, 3},
                             {"hostflags", 71, T::U8}, {"host76", 76, T::Hex, 8}};

// Copies the bytes instead of casting the pointer, so a field may lie at any address, and the
// value is taken in the machine's own byte order.
template <class V>
V Get(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
void Put(uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// A style sheet's name ends at the first zero byte, or after 63 bytes if there is none. H&J names
// are different: they begin with a length byte.
std::string NameOf(const stylehead& h) {
  return std::string(reinterpret_cast<const char*>(h.name), strnlen(reinterpret_cast<const char*>(h.name), 63));
}

// What a dump names: the document's lists, and what the story uses of them.
struct Context {
  Layout& layout;
  std::set<int16_t> colors, hjSets, fonts;
  // Fonts the host lacks that the dump's font list names (Mac Roman), with
  // the numbers they are entered under in the layout's font list.
  std::map<std::string, int16_t> missing;

  // Finds a colour by its number, which is not its place in the list. The pointer is good until
  // the colour list changes.
  const Color* color(int16_t n) const {
    for (auto& c : layout.colors)
      if (c.number == n) return &c;
    return nullptr;
  }
};

json Encode(Context& cx, const uint8_t* rec, const Field* fields, size_t n);

// Turns one field into JSON and notes the colour, font or H&J set it refers to. A number that
// cannot be resolved is dumped as a number, which DecodeField also accepts.
json EncodeField(Context& cx, const uint8_t* rec, const Field& f) {
  const uint8_t* p = rec + f.offset;
  switch (f.type) {
    case T::U8: return *p;
    case T::I16: return Get<int16_t>(p);
    case T::U16: return Get<uint16_t>(p);
    case T::I32: return Get<int32_t>(p);
    case T::Fixed: return FixedText(Get<int32_t>(p));
    case T::Kind: return KindValue(Get<int32_t>(p));
    case T::Hex: return Hex(p, f.size);
    case T::Bit7: return bool(*p & 0x80);
    case T::Bit6: return bool(*p & 0x40);
    case T::Code3: return (*p >> 3) & 7;
    case T::Low3: return *p & 7;
    // The first byte is the length. It is held to 63 so that a bad one does not read past the
    // name.
    case T::Name: return cl::RomanToUtf8(std::string_view(reinterpret_cast<const char*>(p) + 1, std::min<size_t>(p[0], 63)));
    case T::Font: {
      int16_t font = Get<int16_t>(p);
      const std::string name = FontName(cx.layout, font);
      // Noted even when the font has no name, so the font list also shows numbers that nothing
      // resolves.
      cx.fonts.insert(font);
      if (!name.empty()) return cl::RomanToUtf8(name);
      return font;
    }
    case T::Color: {
      int16_t c = Get<int16_t>(p);
      if (const Color* k = cx.color(c); k && !k->name.empty()) {
        // Only a colour that was found and has a name is noted. DumpStory relies on this when it
        // looks the number up again and uses the pointer unchecked.
        cx.colors.insert(c);
        return cl::RomanToUtf8(k->name);
      }
      return c;
    }
    case T::HJ: {
      int16_t h = Get<int16_t>(p);
      // An H&J set is referred to by its index in the list, so the range test also keeps the read
      // inside the vector.
      if (h >= 0 && size_t(h) < cx.layout.hjSets.size()) {
        cx.hjSets.insert(h);
        const hjrec& r = cx.layout.hjSets[size_t(h)];
        return cl::RomanToUtf8(std::string_view(reinterpret_cast<const char*>(r.name) + 1, std::min<size_t>(r.name[0], 63)));
      }
      return h;
    }
    case T::Tabs: {
      int16_t t = Get<int16_t>(p);
      // -1 is a paragraph without tabs and becomes null. Other numbers are an index into tabSpecs:
      // a valid one is written out as its tab stops, one past the end stays a number.
      if (t == -1) return nullptr;
      if (t < 0 || size_t(t) >= cx.layout.tabSpecs.size()) return t;
      json list = json::array();
      for (const tabentry& e : cx.layout.tabSpecs[size_t(t)])
        list.push_back(Encode(cx, reinterpret_cast<const uint8_t*>(&e), kTabFields, std::size(kTabFields)));
      return list;
    }
    case T::Rule: return Encode(cx, p, kRuleFields, std::size(kRuleFields));
  }
  return nullptr;
}

json Encode(Context& cx, const uint8_t* rec, const Field* fields, size_t n) {
  json o = json::object();
  for (size_t i = 0; i < n; ++i) o[fields[i].name] = EncodeField(cx, rec, fields[i]);
  return o;
}

void Decode(Context& cx, const json& o, uint8_t* rec, const Field* fields, size_t n, const std::string& where);

// What a look-up by name answers for no such name (a missing font's number
// is negative).
constexpr int64_t kUnnamed = INT64_MIN;

// The reverse of EncodeField for one field, writing into `rec` in place. The bit types change only
// their own bits, so callers hand in a record that is already cleared or holds values worth
// keeping.
void DecodeField(Context& cx, const json& j, uint8_t* rec, const Field& f, const std::string& where) {
  uint8_t* p = rec + f.offset;
  // Turns a string value into a number through `find`, which gets the name in Mac Roman because
  // the lists hold it so. Call it only when j is a string; an unknown name fails here, with the
  // field's path.
  auto named = [&](auto&& find) -> int64_t {
    std::string roman;
    if (!cl::Utf8ToRoman(j.get_ref<const std::string&>(), roman)) Fail(where, "not Mac Roman text");
    int64_t n = find(roman);
    if (n == kUnnamed) Fail(where, "no " + std::string(f.name) + " named \"" + j.get<std::string>() + "\"");
    return n;
  };
  switch (f.type) {
    case T::U8: *p = uint8_t(Integer(j, where, 0, 255)); break;
    case T::I16: Put(p, int16_t(Integer(j, where, INT16_MIN, INT16_MAX))); break;
    case T::U16: Put(p, uint16_t(Integer(j, where, 0, UINT16_MAX))); break;
    case T::I32: Put(p, int32_t(Integer(j, where, INT32_MIN, INT32_MAX))); break;
    case T::Fixed: Put(p, ParseFixed(j, where)); break;
    case T::Kind: Put(p, ParseKind(j, where)); break;
    case T::Hex: {
      std::string b = Unhex(j, where);
      // memcpy takes exactly f.size bytes, so a shorter string would be read past its end and a
      // longer one cut.
      if (b.size() != f.size) Fail(where, std::to_string(f.size) + " bytes expected");
      std::memcpy(p, b.data(), f.size);
      break;
    }
    case T::Bit7:
    case T::Bit6: {
      if (!j.is_boolean()) Fail(where, "not true or false");
      uint8_t bit = f.type == T::Bit7 ? 0x80 : 0x40;
      *p = uint8_t(j.get<bool>() ? *p | bit : *p & ~bit);
      break;
    }
    // Clears the three bits and sets them anew: a byte of 0xC5 with the value 2 becomes 0xC5 |
    // 0x10 = 0xD5. Bits 7, 6 and 0 to 2 keep what the other rows wrote.
    case T::Code3: *p = uint8_t((*p & ~0x38) | Integer(j, where, 0, 7) << 3); break;
    case T::Low3: *p = uint8_t((*p & ~7) | Integer(j, where, 0, 7)); break;
    case T::Name: {
      if (!j.is_string()) Fail(where, "not a name");
      std::string roman;
      if (!cl::Utf8ToRoman(j.get_ref<const std::string&>(), roman) || roman.size() > 63) Fail(where, "not a name of at most 63 Mac Roman characters");
      // Length byte first, then the characters with no zero at the end. The limit of 63 keeps both
      // within 64 bytes.
      p[0] = uint8_t(roman.size());
      std::memcpy(p + 1, roman.data(), roman.size());
      break;
    }
    case T::Font:
      if (j.is_string()) {
        Put(p, int16_t(named([&](const std::string& r) {
              Str255 name;
              cl::PSet(name, r);
              int16_t font = -1;
              GetFNum(name, &font);
              Str255 back;
              GetFontName(font, back);
              // The number counts only if its name reads back as exactly the one asked for, so an
              // answer given for an unknown or differently spelled name is not taken.
              if (cl::PView(back) == r) return int64_t(font);
              // A font the host lacks: the document's entry for it.
              if (auto it = cx.missing.find(r); it != cx.missing.end()) return int64_t(it->second);
              // Last, a font already in the layout's font list. Zero means not listed here, so the
              // search then ends as unnamed.
              if (int16_t listed = FontListNumber(cx.layout, r)) return int64_t(listed);
              return kUnnamed;
            })));
      } else {
        Put(p, int16_t(Integer(j, where, INT16_MIN, INT16_MAX)));
      }
      break;
    case T::Color:
      if (j.is_string()) {
        Put(p, int16_t(named([&](const std::string& r) {
              for (auto& c : cx.layout.colors)
                if (c.name == r) return int64_t(c.number);
              return kUnnamed;
            })));
      } else {
        Put(p, int16_t(Integer(j, where, INT16_MIN, INT16_MAX)));
      }
      break;
    case T::HJ:
      if (j.is_string()) {
        Put(p, int16_t(named([&](const std::string& r) {
              for (size_t i = 0; i < cx.layout.hjSets.size(); ++i) {
                const hjrec& h = cx.layout.hjSets[i];
                if (std::string(reinterpret_cast<const char*>(h.name) + 1, std::min<size_t>(h.name[0], 63)) == r)
                  return int64_t(i);
              }
              return kUnnamed;
            })));
      } else {
        Put(p, int16_t(Integer(j, where, INT16_MIN, INT16_MAX)));
      }
      break;
    case T::Tabs:
      // Null is stored as -1. An array, even an empty one, is decoded stop by stop and handed to
      // Model::tabSpec, which gives the number to store. A plain number is stored as it stands.
      if (j.is_null()) {
        Put(p, int16_t(-1));
      } else if (j.is_array()) {
        std::vector<tabentry> tabs;
        for (size_t i = 0; i < j.size(); ++i) {
          tabentry e{};
          Decode(cx, j[i], reinterpret_cast<uint8_t*>(&e), kTabFields, std::size(kTabFields),
                 where + "[" + std::to_string(i) + "]");
          tabs.push_back(e);
        }
        Put(p, Model::tabSpec(cx.layout, tabs));
      } else {
        Put(p, int16_t(Integer(j, where, INT16_MIN, INT16_MAX)));
      }
      break;
    case T::Rule: Decode(cx, j, p, kRuleFields, std::size(kRuleFields), where); break;
  }
}

// Fills a record from a JSON object by the given table. Fields that are left out keep what `rec`
// holds, apart from tabs; cx.layout may gain a tab spec on the way.
void Decode(Context& cx, const json& o, uint8_t* rec, const Field* fields, size_t n, const std::string& where) {
  if (!o.is_object()) Fail(where, "not an object");
  // Unknown keys are refused first, so that a misspelt field is reported instead of quietly
  // keeping its default.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (std::none_of(fields, fields + n, [&](const Field& f) { return it.key() == f.name; }))
      Fail(where, "unknown field \"" + it.key() + "\"");
  for (size_t i = 0; i < n; ++i) {
    // The table sets the order of decoding, not the JSON. Tabs need a value of their own when left
    // out, because the 0 of a cleared record would mean the first tab spec.
    auto it = o.find(fields[i].name);
    if (it != o.end()) DecodeField(cx, *it, rec, fields[i], where + "." + fields[i].name);
    else if (fields[i].type == T::Tabs) Put(rec + fields[i].offset, int16_t(-1));  // left out: 0, tabs none
  }
}

json CharAttributes(Context& cx, const txtattrib& a) {
  return Encode(cx, reinterpret_cast<const uint8_t*>(&a), kCharFields, std::size(kCharFields));
}
json ParaAttributes(Context& cx, const paraattrib& a) {
  return Encode(cx, reinterpret_cast<const uint8_t*>(&a), kParaFields, std::size(kParaFields));
}

// --- Style references: 1-based numbers, 0 none, -1 and -2 special ---

template <class List>
json StyleRef(const List& list, int16_t oneBased, std::set<int16_t>& used) {
  // With five sheets, 3 notes index 2 and gives the name of the third sheet; 0, -1 or 6 is
  // returned as the number itself. `used` holds 0-based indexes, which DumpStory follows to find
  // further sheets.
  if (oneBased >= 1 && size_t(oneBased) <= list.size()) {
    used.insert(int16_t(oneBased - 1));
    if constexpr (std::is_same_v<typename List::value_type, ParaStyleSheet>)
      return cl::RomanToUtf8(NameOf(list[size_t(oneBased - 1)].record.head));
    else
      return cl::RomanToUtf8(NameOf(list[size_t(oneBased - 1)].head));
  }
  return oneBased;
}

// Returns the 0-based index of the first sheet with that name, or -1. Callers that store a
// reference add 1.
template <class List>
int16_t FindStyle(const List& list, const std::string& roman) {
  for (size_t i = 0; i < list.size(); ++i) {
    if constexpr (std::is_same_v<typename List::value_type, ParaStyleSheet>) {
      if (NameOf(list[i].record.head) == roman) return int16_t(i);
    } else {
      if (NameOf(list[i].head) == roman) return int16_t(i);
    }
  }
  return -1;
}

template <class List>
int16_t ParseStyleRef(const List& list, const json& j, const std::string& where) {
  if (j.is_string()) {
    std::string roman;
    if (!cl::Utf8ToRoman(j.get_ref<const std::string&>(), roman)) Fail(where, "not Mac Roman text");
    int16_t i = FindStyle(list, roman);
    if (i < 0) Fail(where, "no style sheet named \"" + j.get<std::string>() + "\"");
    return int16_t(i + 1);
  }
  // A bare number passes with no check against the list, so the special values and numbers without
  // a sheet survive a round trip.
  return int16_t(Integer(j, where, INT16_MIN, INT16_MAX));
}

// A run's style: the host's 0-based number (-1 none) as a name or null.
template <class List>
json RunStyle(const List& list, int16_t host, std::set<int16_t>& used) {
  if (host < 0) return nullptr;
  json r = StyleRef(list, int16_t(host + 1), used);
  // Beyond the list StyleRef answers with its 1-based number; the 0-based one is put back here.
  // For host 7 and five sheets that is 7, not 8, and ParseRunStyle reads plain numbers the same
  // way.
  return r.is_string() ? r : json(host);
}

template <class List>
int16_t ParseRunStyle(const List& list, const json& j, const std::string& where) {
  if (j.is_null()) return -1;
  if (j.is_string()) return int16_t(ParseStyleRef(list, j, where) - 1);
  return int16_t(Integer(j, where, -1, INT16_MAX));
}

// Adds the head's fields and its name to the object the caller has begun. Any key already there
// with the same name is overwritten.
json HeadFields(Context& cx, const stylehead& h, json o) {
  o.update(Encode(cx, reinterpret_cast<const uint8_t*>(&h), kHeadFields, std::size(kHeadFields)));
  o["name"] = cl::RomanToUtf8(NameOf(h));
  return o;
}

// --- Hex and text escapes of the dump text ---

// nlohmann writes \b \t \n \f \r and leaves DEL as it is: every control
// byte becomes \u00XX.
std::string Escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  char buf[8];
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash is taken together with the character after it. Without that, the text \\n, an
    // escaped backslash and then the letter n, would be misread as a line feed in its second half.
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[i + 1], raw = 0;
      switch (c) {
        case 'b': raw = 8; break;
        case 't': raw = 9; break;
        case 'n': raw = 10; break;
        case 'f': raw = 12; break;
        case 'r': raw = 13; break;
        default: break;
      }
      if (raw) {
        std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(raw));
        out += buf;
      } else {
        out += s[i];
        out += c;
      }
      ++i;
    } else if (s[i] == 0x7F) {
      out += "\\u007F";
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

namespace {

// The charset of a script's bytes, as the host's other conversions have it
// (Greek and Hebrew through ISO 8859-7 and 8859-8, the nearest iconv
// offers); null for Roman.
const char* ScriptCharset(int script) {
  switch (script) {
    case smJapanese: return "SHIFT_JIS";
    case smTradChinese: return "BIG5";
    case smKorean: return "EUC-KR";
    case smHebrew: return "ISO-8859-8";
    case smGreek: return "ISO-8859-7";
    case smCyrillic: return "MAC-CYRILLIC";
    case smSimpChinese: return "GB2312";
    case smCentralEuroRoman: return "MAC-CENTRALEUROPE";
    default: return nullptr;
  }
}

// Bytes of one script as UTF-8; false when they are not text of it.
bool DecodeScript(const char* charset, const std::string& bytes, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == iconv_t(-1)) return false;
  // Room for four UTF-8 bytes for each input byte, so one iconv call is enough for the whole
  // piece.
  std::string buf(bytes.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(bytes.data());
  char* op = buf.data();
  size_t il = bytes.size(), ol = buf.size();
  // All input must be used up. A two-byte character cut off at the end makes iconv fail, and then
  // nothing is added to `out`, so the caller can still add its own reading of the bytes.
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0;
  iconv_close(cd);
  if (ok) out.append(buf.data(), size_t(op - buf.data()));
  return ok;
}

// The characters as a reader sees them: each stretch of one script decoded
// by that script (a run's script byte, else its font's script); control
// bytes and what a script cannot decode stay as Mac Roman. `runs` are the
// character sets of `text` as (set, length).
std::string ReadableText(const std::string& text, const std::vector<std::pair<int32_t, int32_t>>& runs,
                         const Layout& l) {
  auto scriptOf = [&](int32_t s) {
    const size_t set = size_t(s);
    // Sets with a runkind, and numbers outside the list, count as script 0. A negative number
    // becomes a huge size_t and fails the same test.
    if (set >= l.charSets.size() || l.charSets[set].runkind != 0) return 0;
    const txtattrib& a = l.charSets[set];
    return int(a.script ? a.script : FontToScript(a.font));
  };
  // At most three bytes for each byte past ASCII (a two-byte character
  // needs three at most), so the text is never held at twice its length.
  size_t high = 0;
  for (char c : text) high += uint8_t(c) >= 0x80;
  std::string out;
  out.reserve(text.size() + 2 * high);
  size_t r = 0, at = 0;  // the run holding text[at], and where it starts
  for (size_t i = 0; i < text.size();) {
    while (r + 1 < runs.size() && at + size_t(runs[r].second) <= i) at += size_t(runs[r++].second);
    const int script = runs.empty() ? 0 : scriptOf(runs[r].first);
    // The stretch of this script, up to a control byte.
    size_t j = i + 1;
    // The stretch may run on through later runs as long as their script is the same, so a two-byte
    // character split between two such runs is still decoded whole. rr and ra look ahead without
    // moving r and at.
    if (uint8_t(text[i]) >= 32) {
      size_t rr = r, ra = at;
      while (j < text.size() && uint8_t(text[j]) >= 32) {
        while (rr + 1 < runs.size() && ra + size_t(runs[rr].second) <= j) ra += size_t(runs[rr++].second);
        if ((runs.empty() ? 0 : scriptOf(runs[rr].first)) != script) break;
        ++j;
      }
    }
    const std::string piece = text.substr(i, j - i);
    const char* charset = ScriptCharset(script);
    // DecodeScript comes last because it appends to `out` itself when it succeeds; only when it is
    // skipped or fails is the piece added as Mac Roman.
    if (!charset || uint8_t(text[i]) < 32 || !DecodeScript(charset, piece, out)) out += cl::RomanToUtf8(piece);
    i = j;
  }
  return out;
}

}  // namespace

// Appends to `out` and leaves it unchanged when the answer is false.
bool ScriptToUtf8(int script, const std::string& bytes, std::string& out) {
  if (script == smRoman) {
    out += cl::RomanToUtf8(bytes);
    return true;
  }
  const char* charset = ScriptCharset(script);
  return charset && DecodeScript(charset, bytes, out);
}

// Writes the dump to `out` as it goes. The main steps depend on their order: split off hidden
// data, encode each set once to learn what is used, make the lists, then write that skeleton with
// the runs and texts put in at its marks.
void DumpStory(const Box& box, std::ostream& out, DumpText form) {
  if (!box.story) Fail("", "the box has no story");
  const Story& s = *box.story;
  Layout* l = model().layoutOfStory(s);
  if (!l) Fail("", "the story has no document");
  Context cx{*l, {}, {}, {}, {}};
  const auto* t = reinterpret_cast<const uint8_t*>(*s.text);
  int32_t n = GetHandleSize(s.text);
  std::set<int16_t> usedPara, usedChar;

  // The characters the dump keeps with their sets, as runs (set, length);
  // hidden data goes to the items.
  std::string text;
  text.reserve(size_t(n));
  std::vector<std::pair<int32_t, int32_t>> cs, ps;
  auto add = [](std::vector<std::pair<int32_t, int32_t>>& runs, int32_t set) {
    if (runs.empty() || runs.back().first != set) runs.push_back({set, 0});
    ++runs.back().second;
  };
  json items = json::array();
  // A number outside the list has kind 0, that of ordinary text.
  auto kind = [&](int32_t set) { return size_t(set) < l->charSets.size() ? l->charSets[size_t(set)].runkind : 0; };
  size_t ci = 0, pi = 0;
  int32_t cEnd = 0, pEnd = 0;
  // Both look-ups move a cursor forward only, so they must be asked for positions that do not go
  // back. With runs (5, 3) and (6, 2), positions 0 to 2 give set 5 and position 3 gives 6. Past
  // the last run its set goes on; with no runs at all the answer is 0.
  auto charSet = [&](int32_t i) {
    while (ci < s.charRuns.size() && cEnd <= i) cEnd += s.charRuns[ci++].second;
    return ci ? s.charRuns[ci - 1].first : 0;
  };
  auto paraSet = [&](int32_t i) {
    while (pi < s.paraRuns.size() && pEnd <= i) pEnd += s.paraRuns[pi++].second;
    return pi ? s.paraRuns[pi - 1].first : 0;
  };
  for (int32_t i = 0; i < n;) {
    int32_t c = charSet(i), k = kind(c);
    text += char(t[i]);
    add(cs, c);
    add(ps, paraSet(i));
    ++i;
    // Only a marker byte whose own set has a kind of its own opens an item. Byte 4 in plain text,
    // and hidden content with no marker before it, are kept as text.
    if (t[i - 1] == kMarker && k != 0 && k != kHiddenContent) {
      int32_t from = i;
      while (i < n && kind(charSet(i)) == kHiddenContent) paraSet(i++);
      // The offset counts kept characters, not story bytes. For A, marker, three hidden bytes, B
      // the text has three characters, the item stands at offset 1 with six hex digits, and B is
      // at offset 2. The hidden bytes' own paragraph set is not recorded.
      items.push_back({{"offset", int32_t(text.size() - 1)}, {"kind", KindValue(k)}, {"data", Hex(t + from, size_t(i - from))}});
    }
  }
  // One run as JSON; it notes the style sheets, colours, fonts and H&J sets
  // it uses.
  auto run = [&](int32_t set, int32_t offset, int32_t length, bool para) {
    json r = {{"offset", offset}, {"length", length}};
    if (para) {
      r["style"] = RunStyle(l->paraStyleSheets, l->paraStyles[size_t(set)], usedPara);
      r["attributes"] = ParaAttributes(cx, l->paraSets[size_t(set)]);
    } else {
      r["style"] = RunStyle(l->charStyleSheets, l->charStyles[size_t(set)], usedChar);
      r["attributes"] = CharAttributes(cx, l->charSets[size_t(set)]);
    }
    return r;
  };
  // What the runs use is known before the lists of it are made; the runs
  // themselves are written one by one, so that a long story's dump is never
  // held whole.
  for (bool para : {false, true}) {
    std::set<int32_t> seen;
    for (auto& [set, length] : para ? ps : cs)
      if (seen.insert(set).second) run(set, 0, length, para);
  }
  json d;
  d["format"] = kFormat;
  std::string roman = cl::RomanToUtf8(text);
  const std::string readable = form == DumpText::Roman ? roman : ReadableText(text, cs, *l);
  // Swapping with an empty string gives the memory back at once, which clear() would not.
  std::string().swap(text);
  // The host's bytes, where "text" does not give them back; like the text,
  // written in pieces where its mark stands.
  const bool withMac = readable != roman;
  if (withMac) d["macText"] = "\x04";
  else std::string().swap(roman);
  d["text"] = "\x03";
  d["characterRuns"] = "\x01";
  d["paragraphRuns"] = "\x02";
  d["hiddenItems"] = items;

  // The style sheets used and those they name, until none is added.
  json paraStyles = json::array(), charStyles = json::array();
  std::set<int16_t> donePara, doneChar;
  for (bool more = true; more;) {
    more = false;
    // Goes over a copy, so sheets that StyleRef adds wait for the next round. If only sheet 4 is
    // used, is based on 2, and that on 1, three rounds write them and a fourth finds nothing new.
    // The done sets end the loop even where sheets refer to themselves or in a circle.
    for (int16_t i : std::set<int16_t>(usedPara)) {
      if (!donePara.insert(i).second || size_t(i) >= l->paraStyleSheets.size()) continue;
      more = true;
      const ParaStyleSheet& p = l->paraStyleSheets[size_t(i)];
      const parastylerec& r = p.record;
      json o;
      o["basedon"] = StyleRef(l->paraStyleSheets, r.head.basedon, usedPara);
      o["nextstyle"] = StyleRef(l->paraStyleSheets, r.head.nextstyle, usedPara);
      o["charstyle"] = StyleRef(l->charStyleSheets, r.charstyle, usedChar);
      o["host86"] = r.host86;
      o["host87"] = r.host87;
      o["tabshost0"] = r.tabs.host0;
      json tabs = json::array();
      for (const tabentry& e : p.tabs) tabs.push_back(Encode(cx, reinterpret_cast<const uint8_t*>(&e), kTabFields, std::size(kTabFields)));
      o["tabs"] = tabs;
      o["paragraph"] = ParaAttributes(cx, r.paragraph);
      o["attributes"] = CharAttributes(cx, r.attributes);
      paraStyles.push_back(HeadFields(cx, r.head, o));
    }
    for (int16_t i : std::set<int16_t>(usedChar)) {
      if (!doneChar.insert(i).second || size_t(i) >= l->charStyleSheets.size()) continue;
      more = true;
      const txtstylerec& r = l->charStyleSheets[size_t(i)];
      json o;
      o["basedon"] = StyleRef(l->charStyleSheets, r.head.basedon, usedChar);
      // Unlike in a paragraph sheet, this stays a plain number and is read back as one.
      o["nextstyle"] = r.head.nextstyle;
      o["attributes"] = CharAttributes(cx, r.attributes);
      charStyles.push_back(HeadFields(cx, r.head, o));
    }
  }
  // In host order, whatever order they were found in.
  std::map<int16_t, json> pOrdered, cOrdered;
  for (auto& o : paraStyles) {
    std::string roman;
    cl::Utf8ToRoman(o["name"].get<std::string>(), roman);
    // The map's key is the sheet's index in the layout, found again by its name, so walking the
    // map gives the layout's order.
    pOrdered[FindStyle(l->paraStyleSheets, roman)] = o;
  }
  for (auto& o : charStyles) {
    std::string roman;
    cl::Utf8ToRoman(o["name"].get<std::string>(), roman);
    cOrdered[FindStyle(l->charStyleSheets, roman)] = o;
  }
  json sheets;
  sheets["paragraph"] = json::array();
  sheets["character"] = json::array();
  for (auto& [i, o] : pOrdered) sheets["paragraph"].push_back(o);
  for (auto& [i, o] : cOrdered) sheets["character"].push_back(o);
  d["styleSheets"] = sheets;

  json colors = json::array();
  for (int16_t c : cx.colors) {
    const Color* k = cx.color(c);
    auto spec = [](const colorspec& s) -> json {
      // A colour spec with model 0 is written as null, which the loader takes as leave the spec
      // empty.
      if (!s.model) return nullptr;
      json comps = json::array();
      for (uint16_t v : s.block.component) comps.push_back(v);
      return {{"model", Code(s.model)}, {"length", s.block.length}, {"host1", s.block.host1}, {"components", comps}};
    };
    colors.push_back({{"name", cl::RomanToUtf8(k->name)},
                      {"own", spec(k->own)},
                      {"library", spec(k->library)},
                      {"properties", k->properties}});
  }
  d["colors"] = colors;
  json hj = json::array();
  for (int16_t h : cx.hjSets)
    hj.push_back(Encode(cx, reinterpret_cast<const uint8_t*>(&l->hjSets[size_t(h)]), kHJFields, std::size(kHJFields)));
  d["hjSets"] = hj;
  json fonts = json::array();
  // The number matters as much as the name: on loading, a negative one marks a font that the host
  // may lack and that has to be entered in the font list.
  for (int16_t f : cx.fonts) {
    fonts.push_back({{"number", f}, {"name", cl::RomanToUtf8(FontName(cx.layout, f))}});
  }
  d["fonts"] = fonts;

  // The skeleton still has its marks, and the runs and texts are not in it. Dropping d afterwards
  // leaves one copy of it in memory.
  const std::string whole = Escaped(d.dump(2));
  d = json();
  auto array = [&](const std::vector<std::pair<int32_t, int32_t>>& runs, bool para) {
    if (runs.empty()) {
      out << "[]";
      return;
    }
    out << "[\n";
    int32_t offset = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      // An element of an array in the top object: four more blanks a line.
      std::string e = Escaped(run(runs[k].first, offset, runs[k].second, para).dump(2));
      offset += runs[k].second;
      if (k) out << ",\n";
      for (size_t from = 0; from < e.size();) {
        // Up to and including the next line break. On the last line find gives npos, and the
        // minimum turns that into the end of the string, so the loop stops there.
        size_t to = std::min(e.find('\n', from), e.size() - 1) + 1;
        out << "    ";
        out.write(e.data() + from, std::streamsize(to - from));
        from = to;
      }
    }
    out << "\n  ]";
  };
  size_t at = 0;
  // A text in pieces, each cut between characters.
  auto textString = [&](const std::string& utf8) {
    out << '"';
    for (size_t from = 0; from < utf8.size();) {
      // Pieces of at most 64 KB. If a three-byte character starts at 65535, the cut falls on its
      // second byte and moves back to 65535. A piece ending inside a character would be invalid
      // UTF-8, on which dump() throws.
      size_t to = std::min(from + 65536, utf8.size());
      while (to < utf8.size() && (uint8_t(utf8[to]) & 0xC0) == 0x80) --to;  // never inside a character
      std::string piece = Escaped(json(std::string_view(utf8).substr(from, to - from)).dump());
      // Leaves out the quotes that dump() puts around each piece; the pair around the whole text
      // is written outside the loop.
      out.write(piece.data() + 1, std::streamsize(piece.size() - 2));
      from = to;
    }
    out << '"';
  };
  // The marks in the order the keys are written (by name).
  std::vector<std::tuple<const char*, const char*, int>> marks{{"\"characterRuns\": ", "\"\\u0001\"", 0}};
  if (withMac) marks.push_back({"\"macText\": ", "\"\\u0004\"", 3});
  marks.push_back({"\"paragraphRuns\": ", "\"\\u0002\"", 1});
  marks.push_back({"\"text\": ", "\"\\u0003\"", 2});
  for (auto [key, mark, part] : marks) {
    // Key and mark are sought together. A string value cannot imitate them, since a quote inside
    // one is written with a backslash. p ends up just after the key, where the replacement goes,
    // and the mark itself is skipped.
    size_t p = whole.find(std::string(key) + mark, at) + std::strlen(key);
    out.write(whole.data() + at, std::streamsize(p - at));
    if (part == 2) textString(readable);
    else if (part == 3) textString(roman);
    else array(part ? ps : cs, part == 1);
    at = p + std::strlen(mark);
  }
  out.write(whole.data() + at, std::streamsize(whole.size() - at));
  out << "\n";
}

// Holds the whole dump in memory; the stream form avoids that for long stories.
std::string DumpStory(const Box& box, DumpText form) {
  std::ostringstream s;
  DumpStory(box, s, form);
  return s.str();
}

// Adds a text box made from the dump to `layout` and returns it. Every StoryError raised here
// comes before the lists are moved back, so a refused dump leaves the layout's lists as they were.
Box& LoadStory(Layout& layout, const std::string& text) {
  json d = json::parse(text, nullptr, false);
  // Parsing runs with exceptions off, so broken JSON comes back as a discarded value and is
  // reported as a StoryError like the rest.
  if (d.is_discarded()) Fail("", "not JSON");
  if (!d.is_object() || !d.contains("format") || d["format"] != kFormat) Fail("format", std::string("not \"") + kFormat + "\"");
  for (auto it = d.begin(); it != d.end(); ++it)
    if (!std::set<std::string>{"format", "text", "macText", "characterRuns", "paragraphRuns", "hiddenItems", "styleSheets",
                               "colors", "hjSets", "fonts"}
             .count(it.key()))
      Fail("", "unknown field \"" + it.key() + "\"");

  // Built on a copy of the document's lists, put back when all is sound.
  Layout scratch = layout;
  Context cx{scratch, {}, {}, {}, {}};

  const json& colors = OptArray(d, "colors", "");
  for (size_t i = 0; i < colors.size(); ++i) {
    std::string where = "colors[" + std::to_string(i) + "]";
    const json& c = colors[i];
    const json& name = Member(c, "name", where);
    std::string roman;
    if (!name.is_string() || !cl::Utf8ToRoman(name.get<std::string>(), roman)) Fail(where + ".name", "not Mac Roman text");
    // A colour the document already has under this name stays as it is, and the dump's values for
    // it are ignored. References go by name, so they then mean the document's colour.
    if (std::any_of(scratch.colors.begin(), scratch.colors.end(), [&](const Color& k) { return k.name == roman; }))
      continue;
    Color k;
    k.name = roman;
    // Takes a number at least one above the highest in the list. Records store this number, so it
    // must not be one that another colour has.
    for (auto& o : scratch.colors) k.number = std::max<int16_t>(k.number, int16_t(o.number + 1));
    auto spec = [&](const json& s, colorspec& out, const std::string& w) {
      if (s.is_null()) return;
      out.model = uint32_t(ParseKind(Member(s, "model", w), w + ".model"));
      out.block.length = uint8_t(Integer(Member(s, "length", w), w + ".length", 0, 255));
      out.block.host1 = uint8_t(Integer(Member(s, "host1", w), w + ".host1", 0, 255));
      const json& comps = ArrayOf(s, "components", w);
      if (comps.size() != 6) Fail(w + ".components", "six components expected");
      for (size_t j = 0; j < 6; ++j) out.block.component[j] = uint16_t(Integer(comps[j], w + ".components", 0, 65535));
    };
    spec(Or(c, "own", kNull, where), k.own, where + ".own");
    spec(Or(c, "library", kNull, where), k.library, where + ".library");
    const json& props = OptArray(c, "properties", where);
    for (auto& p : props) k.properties.insert(int32_t(Integer(p, where + ".properties", INT32_MIN, INT32_MAX)));
    scratch.colors.push_back(k);
  }

  const json& hj = OptArray(d, "hjSets", "");
  for (size_t i = 0; i < hj.size(); ++i) {
    hjrec r{};
    Decode(cx, hj[i], reinterpret_cast<uint8_t*>(&r), kHJFields, std::size(kHJFields), "hjSets[" + std::to_string(i) + "]");
    // The length byte is compared along with the characters, so a name that merely begins like
    // another does not match. As with colours, the document's own set wins; new ones go to the
    // end, which leaves existing indexes valid.
    auto same = [&](const hjrec& h) { return !std::memcmp(h.name, r.name, size_t(r.name[0]) + 1); };
    if (std::none_of(scratch.hjSets.begin(), scratch.hjSets.end(), same)) scratch.hjSets.push_back(r);
  }

  // A font the host lacks (a negative number, as filters enter one) is
  // entered in the layout's font list as the host enters a missing font.
  const json& fonts = OptArray(d, "fonts", "");
  std::vector<int16_t> taken = FontListNumbers(layout);
  for (size_t i = 0; i < fonts.size(); ++i) {
    std::string where = "fonts[" + std::to_string(i) + "]";
    const json& name = Member(fonts[i], "name", where);
    const json* number = fonts[i].contains("number") ? &fonts[i]["number"] : nullptr;
    std::string roman;
    // The order of the tests matters: the number is read only when it exists, and only a negative
    // one with a usable name goes further.
    if (name.is_string() && cl::Utf8ToRoman(name.get<std::string>(), roman) && !roman.empty() && number &&
        Integer(*number, where + ".number", INT16_MIN, INT16_MAX) < 0) {
      Str255 pname;
      cl::PSet(pname, roman);
      int16_t known = -1;
      GetFNum(pname, &known);
      // A number is needed only if the host does not know the font, the font list does not have
      // it, and no earlier entry of this dump has brought it in.
      if (FontName(layout, known) != roman && !FontListNumber(layout, roman) && !cx.missing.count(roman)) {
        // Counts down from -2 to the first free number: with -2 and -3 taken it is -4. The dump's
        // own number is not kept, since this layout may use it for another font.
        int16_t id = -2;
        while (std::find(taken.begin(), taken.end(), id) != taken.end()) --id;
        taken.push_back(id);
        cx.missing[roman] = id;
      }
    }
    // Decoded into two spare bytes just to see that the font can be resolved, so an unknown one is
    // reported under its place in the font list.
    uint8_t probe[2] = {0, 0};
    DecodeField(cx, name, probe, {"font", 0, T::Font}, where + ".name");
  }

  // Style sheets: names first, so that references may point forward.
  const json& sheets = Or(d, "styleSheets", kNoObject, "");
  const json& paras = OptArray(sheets, "paragraph", "styleSheets");
  const json& chars = OptArray(sheets, "character", "styleSheets");
  // Finds the sheet of this name or adds an empty one, and returns its index. An index is used
  // because adding further sheets may move the list in memory and would break a pointer.
  auto place = [](auto& list, const json& o, const std::string& where) -> size_t {
    const json& name = Member(o, "name", where);
    std::string roman;
    if (!name.is_string() || !cl::Utf8ToRoman(name.get<std::string>(), roman) || roman.empty() || roman.size() > 63)
      Fail(where + ".name", "not a name of 1 to 63 Mac Roman characters");
    int16_t i = FindStyle(list, roman);
    if (i >= 0) return size_t(i);
    list.emplace_back();
    auto& head = [&]() -> stylehead& {
      if constexpr (std::is_same_v<std::decay_t<decltype(list.back())>, ParaStyleSheet>) return list.back().record.head;
      else return list.back().head;
    }();
    // Clearing the head first leaves zero bytes behind the name, where NameOf stops.
    head = {};
    std::memcpy(head.name, roman.data(), roman.size());
    return list.size() - 1;
  };
  std::vector<size_t> pAt, cAt;
  for (size_t i = 0; i < paras.size(); ++i) pAt.push_back(place(scratch.paraStyleSheets, paras[i], "styleSheets.paragraph[" + std::to_string(i) + "]"));
  for (size_t i = 0; i < chars.size(); ++i) cAt.push_back(place(scratch.charStyleSheets, chars[i], "styleSheets.character[" + std::to_string(i) + "]"));
  auto head = [&](const json& o, stylehead& h, const std::string& where, const std::vector<std::string>& extra) {
    std::vector<std::string> known = {"name", "keycode", "keymods", "host68", "hostflags", "host76", "basedon", "nextstyle", "attributes"};
    known.insert(known.end(), extra.begin(), extra.end());
    for (auto it = o.begin(); it != o.end(); ++it)
      if (std::find(known.begin(), known.end(), it.key()) == known.end()) Fail(where, "unknown field \"" + it.key() + "\"");
    // Only keys that are present are written, so for a sheet the document already had, a left-out
    // one keeps its value; in a new sheet it is zero.
    for (const Field& f : kHeadFields)
      if (o.contains(f.name)) DecodeField(cx, o[f.name], reinterpret_cast<uint8_t*>(&h), f, where + "." + f.name);
  };
  for (size_t i = 0; i < paras.size(); ++i) {
    std::string where = "styleSheets.paragraph[" + std::to_string(i) + "]";
    const json& o = paras[i];
    // Unlike colours and H&J sets, a sheet of the same name is overwritten by the dump. All sheets
    // were added above, so this reference stays good through the loop body.
    ParaStyleSheet& p = scratch.paraStyleSheets[pAt[i]];
    parastylerec& r = p.record;
    head(o, r.head, where, {"charstyle", "host86", "host87", "tabshost0", "tabs", "paragraph"});
    r.head.basedon = ParseStyleRef(scratch.paraStyleSheets, Or(o, "basedon", kZero, where), where + ".basedon");
    r.head.nextstyle = ParseStyleRef(scratch.paraStyleSheets, Or(o, "nextstyle", kZero, where), where + ".nextstyle");
    r.charstyle = ParseStyleRef(scratch.charStyleSheets, Or(o, "charstyle", kZero, where), where + ".charstyle");
    r.host86 = uint8_t(Integer(Or(o, "host86", kZero, where), where + ".host86", 0, 255));
    r.host87 = uint8_t(Integer(Or(o, "host87", kZero, where), where + ".host87", 0, 255));
    r.tabs.host0 = int16_t(Integer(Or(o, "tabshost0", kZero, where), where + ".tabshost0", INT16_MIN, INT16_MAX));
    const json& tabs = OptArray(o, "tabs", where);
    p.tabs.clear();
    for (size_t k = 0; k < tabs.size(); ++k) {
      tabentry e{};
      Decode(cx, tabs[k], reinterpret_cast<uint8_t*>(&e), kTabFields, std::size(kTabFields), where + ".tabs[" + std::to_string(k) + "]");
      p.tabs.push_back(e);
    }
    // The count is taken from the list just read, to keep record and list in step; the stops
    // themselves stay in p.tabs and the record's pointer is null.
    r.tabs.count = uint16_t(p.tabs.size());
    r.tabs.tabs = nullptr;
    // Cleared so that fields the dump leaves out are zero, not what an existing sheet had there.
    r.paragraph = {};
    Decode(cx, Or(o, "paragraph", kNoObject, where), reinterpret_cast<uint8_t*>(&r.paragraph), kParaFields, std::size(kParaFields), where + ".paragraph");
    r.attributes = {};
    Decode(cx, Or(o, "attributes", kNoObject, where), reinterpret_cast<uint8_t*>(&r.attributes), kCharFields, std::size(kCharFields), where + ".attributes");
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    std::string where = "styleSheets.character[" + std::to_string(i) + "]";
    const json& o = chars[i];
    txtstylerec& r = scratch.charStyleSheets[cAt[i]];
    head(o, r.head, where, {});
    r.head.basedon = ParseStyleRef(scratch.charStyleSheets, Or(o, "basedon", kZero, where), where + ".basedon");
    r.head.nextstyle = int16_t(Integer(Or(o, "nextstyle", kZero, where), where + ".nextstyle", INT16_MIN, INT16_MAX));
    r.attributes = {};
    Decode(cx, Or(o, "attributes", kNoObject, where), reinterpret_cast<uint8_t*>(&r.attributes), kCharFields, std::size(kCharFields), where + ".attributes");
  }

  // The text and its runs.
  // "macText", when there, holds the bytes; "text" is then what a reader sees.
  const json& tj = Member(d, "text", "");
  if (!tj.is_string()) Fail("text", "not a string");
  std::string roman;
  if (d.contains("macText")) {
    if (!d["macText"].is_string() || !cl::Utf8ToRoman(d["macText"].get<std::string>(), roman))
      Fail("macText", "not Mac Roman text");
  } else if (!cl::Utf8ToRoman(tj.get<std::string>(), roman)) {
    Fail("text", "not Mac Roman text (a story of other scripts loads from \"macText\")");
  }
  const size_t n = roman.size();
  // Returns one set number for each character, which makes it simple to put hidden data between
  // characters later.
  auto readRuns = [&](const char* key, bool para) {
    std::vector<int32_t> sets;
    const json& runs = OptArray(d, key, "");
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string where = std::string(key) + "[" + std::to_string(i) + "]";
      const json& r = runs[i];
      for (auto it = r.begin(); it != r.end(); ++it)
        if (!std::set<std::string>{"offset", "length", "style", "attributes"}.count(it.key())) Fail(where, "unknown field \"" + it.key() + "\"");
      int64_t offset = Integer(Member(r, "offset", where), where + ".offset", 0, int64_t(n));
      int64_t length = Integer(Member(r, "length", where), where + ".length", 1, int64_t(n));
      // Each run must start where the one before ended. For five characters (0, 3) and (3, 2)
      // pass, while (0, 3) and (4, 1) fail because 4 is not 3. An empty text accepts no runs, as a
      // length is at least 1.
      if (size_t(offset) != sets.size() || size_t(offset + length) > n) Fail(where, "runs must cover the text in order");
      int32_t set;
      if (para) {
        paraattrib a{};
        Decode(cx, Or(r, "attributes", kNoObject, where), reinterpret_cast<uint8_t*>(&a), kParaFields, std::size(kParaFields), where + ".attributes");
        // The set number indexes scratch, into whose lists the attributes and style go, so it
        // becomes valid in the layout once those lists are moved there.
        set = Model::paraSet(scratch, a, ParseRunStyle(scratch.paraStyleSheets, Or(r, "style", kNull, where), where + ".style"));
      } else {
        txtattrib a{};
        Decode(cx, Or(r, "attributes", kNoObject, where), reinterpret_cast<uint8_t*>(&a), kCharFields, std::size(kCharFields), where + ".attributes");
        set = Model::charSet(scratch, a, ParseRunStyle(scratch.charStyleSheets, Or(r, "style", kNull, where), where + ".style"));
      }
      sets.insert(sets.end(), size_t(length), set);
    }
    if (sets.size() != n) Fail(key, "runs must cover the text");
    return sets;
  };
  std::vector<int32_t> cs = readRuns("characterRuns", false), ps = readRuns("paragraphRuns", true);
  // A style given as a bare number has not been compared with the list so far. -1, for none,
  // passes.
  for (int32_t s : ps)
    if (scratch.paraStyles[size_t(s)] >= int16_t(scratch.paraStyleSheets.size()))
      Fail("paragraphRuns", "a style number beyond the style sheets");
  for (int32_t s : cs)
    if (scratch.charStyles[size_t(s)] >= int16_t(scratch.charStyleSheets.size()))
      Fail("characterRuns", "a style number beyond the style sheets");

  // Hidden items: each after its marker, the data in the marker's set with
  // runkind 128.
  std::map<size_t, std::string> data;
  const json& items = OptArray(d, "hiddenItems", "");
  for (size_t i = 0; i < items.size(); ++i) {
    std::string where = "hiddenItems[" + std::to_string(i) + "]";
    const json& it = items[i];
    // With an empty text the upper bound is -1, so any item is refused before roman[at] is read.
    size_t at = size_t(Integer(Member(it, "offset", where), where + ".offset", 0, int64_t(n) - 1));
    int32_t kind = ParseKind(Member(it, "kind", where), where + ".kind");
    // The character at the offset must be the marker byte and its set must have the item's kind;
    // otherwise the data would be attached to ordinary text.
    if (uint8_t(roman[at]) != kMarker || scratch.charSets[size_t(cs[at])].runkind != kind)
      Fail(where, "no marker of that kind at the offset");
    if (!data.emplace(at, Unhex(Member(it, "data", where), where + ".data")).second) Fail(where, "two items at one offset");
  }
  std::string full;
  std::vector<std::pair<int32_t, int32_t>> charRuns, paraRuns;
  // Joins neighbours with the same set and skips empty lengths, so an item without data leaves no
  // empty run behind.
  auto add = [](std::vector<std::pair<int32_t, int32_t>>& runs, int32_t set, int32_t len) {
    if (!len) return;
    if (!runs.empty() && runs.back().first == set) runs.back().second += len;
    else runs.push_back({set, len});
  };
  for (size_t i = 0; i < n; ++i) {
    full += roman[i];
    add(charRuns, cs[i], 1);
    add(paraRuns, ps[i], 1);
    if (auto it = data.find(i); it != data.end()) {
      // The hidden bytes take the marker's attributes with runkind 128, and the marker's paragraph
      // set. A marker with three data bytes between A and B gives six bytes in `full`, and both
      // run lists add up to six as well.
      int32_t content = model().charSetWithRunKind(scratch, cs[i], kHiddenContent);
      full += it->second;
      add(charRuns, content, int32_t(it->second.size()));
      add(paraRuns, ps[i], int32_t(it->second.size()));
    }
  }

  // From here on the caller's layout changes. The lists refer to one another by number, so they
  // have to be moved together.
  layout.charSets = std::move(scratch.charSets);
  layout.charStyles = std::move(scratch.charStyles);
  layout.paraSets = std::move(scratch.paraSets);
  layout.paraStyles = std::move(scratch.paraStyles);
  layout.tabSpecs = std::move(scratch.tabSpecs);
  layout.paraStyleSheets = std::move(scratch.paraStyleSheets);
  layout.charStyleSheets = std::move(scratch.charStyleSheets);
  layout.hjSets = std::move(scratch.hjSets);
  layout.colors = std::move(scratch.colors);
  // Entered under the numbers that the decoded records already hold. This goes to the layout
  // itself because its font list is not among the lists moved back.
  for (auto& [name, id] : cx.missing) AddMissingFont(layout, id, name);
  Box& b = model().addTextBox(layout, full);
  // An empty text has no runs to set, so the box keeps what addTextBox gave it.
  if (full.empty()) return b;
  b.story->charRuns = std::move(charRuns);
  b.story->paraRuns = std::move(paraRuns);
  return b;
}

namespace {

// Walks both values side by side and adds one line for each difference, led by its path, such as
// characterRuns[2].length: 4 against 5. Values of different types are compared whole and not
// entered.
void Diff(const json& a, const json& b, const std::string& path, const std::set<std::string>& ignored,
          std::vector<std::string>& out) {
  if (a.is_object() && b.is_object()) {
    std::set<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
    for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
    for (const std::string& k : keys) {
      // Names in `ignored` are matched by the bare key at any depth, not by path, so ignoring
      // "kern" drops it from runs and style sheets alike.
      if (ignored.count(k)) continue;
      std::string p = path.empty() ? k : path + "." + k;
      // A key that only one side has is reported by its path alone, without its value and without
      // saying which side lacks it.
      if (!a.contains(k) || !b.contains(k)) out.push_back(p);
      else Diff(a[k], b[k], p, ignored, out);
    }
  } else if (a.is_array() && b.is_array()) {
    // A different length is reported once, and the elements both arrays have are still compared.
    // They are paired by index, so one inserted run can make all later ones differ.
    if (a.size() != b.size()) out.push_back(path + " (" + std::to_string(a.size()) + " against " + std::to_string(b.size()) + ")");
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) Diff(a[i], b[i], path + "[" + std::to_string(i) + "]", ignored, out);
  } else if (a != b) {
    out.push_back(path + ": " + a.dump() + " against " + b.dump());
  }
}

}  // namespace

// An empty result means that nothing differs outside the ignored keys. Any two JSON texts are
// accepted; the "format" key is compared like any other and not checked.
std::vector<std::string> CompareDumps(const std::string& a, const std::string& b, const std::set<std::string>& ignored) {
  json ja = json::parse(a, nullptr, false), jb = json::parse(b, nullptr, false);
  if (ja.is_discarded() || jb.is_discarded()) Fail("", "not JSON");
  std::vector<std::string> out;
  Diff(ja, jb, "", ignored, out);
  return out;
}

}  // namespace vfhost
