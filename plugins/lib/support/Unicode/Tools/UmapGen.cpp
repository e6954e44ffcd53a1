// umapgen: writes the 'UMAP' text-encoding tables from the C library's iconv
// and the resource source that carries them.
//
//   umapgen OUTDIR     writes OUTDIR/umap.rtxt and OUTDIR/umap/<id>.bin
//
// Everything is big-endian. Single-byte to-UTF-16 tables are 256 units
// (U+FFFD where the charset has no character). Pair tables are a signed
// 32-bit count and {key, value} pairs sorted by key. In every double-byte
// table bytes 00-7F are ASCII, as the from-UTF-16 converter writes units
// below 0x80 without a table. A from-UTF-16 pair is kept only when the code
// decodes back to the same unit (so ¥ never becomes Shift-JIS 5C) and its
// form is one the reader decodes with its lead-byte ranges.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

[[noreturn]] void Die(const std::string& m) {
  std::fprintf(stderr, "umapgen: %s\n", m.c_str());
  std::exit(1);
}

class Codec {
 public:
  explicit Codec(const char* charset) : name_(charset) {
    dec_ = iconv_open("UTF-32LE", charset);
    enc_ = iconv_open(charset, "UTF-32LE");
    if (dec_ == iconv_t(-1) || enc_ == iconv_t(-1)) Die(std::string("iconv has no ") + charset);
  }
  ~Codec() {
    iconv_close(dec_);
    iconv_close(enc_);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  // The one BMP character the bytes make, or -1.
  int32_t Decode(const std::string& bytes) {
    std::string out = Run(dec_, bytes);
    if (out.size() != 4) return -1;
    uint32_t c = uint32_t(uint8_t(out[0])) | uint32_t(uint8_t(out[1])) << 8 |
                 uint32_t(uint8_t(out[2])) << 16 | uint32_t(uint8_t(out[3])) << 24;
    return c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF) ? int32_t(c) : -1;
  }
  // The bytes iconv writes for one character; empty when it has none.
  std::string Encode(uint16_t u) {
    std::string in(4, '\0');
    in[0] = char(u & 0xFF);
    in[1] = char(u >> 8);
    return Run(enc_, in);
  }

 private:
  static std::string Run(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return {};
    if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return {};
    out.resize(out.size() - ol);
    return out;
  }

  std::string name_;
  iconv_t dec_, enc_;
};

void Put16(std::string& d, uint16_t v) {
  d += char(v >> 8);
  d += char(v & 0xFF);
}

std::string PairTable(Pairs p) {
  std::sort(p.begin(), p.end());
  std::string d;
  uint32_t n = uint32_t(p.size());
  for (int k = 3; k >= 0; --k) d += char((n >> (8 * k)) & 0xFF);
  for (auto [k, v] : p) {
    Put16(d, k);
    Put16(d, v);
  }
  return d;
}

std::string UnitTable(const uint16_t (&t)[256]) {
  std::string d;
  for (uint16_t u : t) Put16(d, u);
  return d;
}

struct Output {
  std::filesystem::path dir;
  std::string rtxt;

  void Table(int id, const std::string& what, const std::string& bytes) {
    std::string name = std::to_string(id) + ".bin";
    std::ofstream f(dir / "umap" / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f.flush()) Die("cannot write " + name);
    rtxt += "resource 'UMAP' " + std::to_string(id) + " { file \"umap/" + name + "\" }  # " + what + "\n";
  }
};

// A single-byte charset: its 256 units and, when it has one, the table
// back.
void SingleByte(Output& o, const char* charset, int toId, int fromId) {
  Codec c(charset);
  uint16_t t[256];
  Pairs back;
  for (int b = 0; b < 256; ++b) {
    int32_t u = c.Decode(std::string(1, char(b)));
    t[b] = u < 0 ? 0xFFFD : uint16_t(u);
    if (u >= 0 && c.Encode(uint16_t(u)) == std::string(1, char(b))) back.push_back({uint16_t(u), uint16_t(b)});
  }
  o.Table(toId, std::string(charset) + " to UTF-16", UnitTable(t));
  if (fromId) o.Table(fromId, std::string("UTF-16 to ") + charset, PairTable(back));
}

// A double-byte charset: bytes 00-7F are ASCII, other single bytes and the
// two-byte codes whose lead byte `lead` accepts come from iconv.
void DoubleByte(Output& o, const char* charset, int toId, int fromId, std::function<bool(int)> lead,
                const char* what) {
  Codec c(charset);
  Pairs to;
  std::map<uint16_t, uint16_t> decode;
  auto add = [&](uint16_t code, int32_t u) {
    if (u < 0) return;
    to.push_back({code, uint16_t(u)});
    decode[code] = uint16_t(u);
  };
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) add(uint16_t(b), b);
    else if (!lead(b)) add(uint16_t(b), c.Decode(std::string(1, char(b))));
    else
      for (int t = 0; t < 256; ++t) add(uint16_t(b << 8 | t), c.Decode(std::string{char(b), char(t)}));
  }
  Pairs back;
  std::map<uint16_t, bool> seen;
  for (auto [code, u] : to) {
    if (seen[u]) continue;
    seen[u] = true;
    std::string e = c.Encode(u);
    uint16_t k;
    if (u < 0x80) k = u;
    else if (e.size() == 1 && !lead(uint8_t(e[0]))) k = uint8_t(e[0]);
    else if (e.size() == 2 && lead(uint8_t(e[0]))) k = uint16_t(uint8_t(e[0]) << 8 | uint8_t(e[1]));
    else continue;
    auto d = decode.find(k);
    if (d != decode.end() && d->second == u) back.push_back({u, k});
  }
  o.Table(toId, std::string(what) + " to UTF-16", PairTable(to));
  o.Table(fromId, std::string("UTF-16 to ") + what, PairTable(back));
}

// JIS X 0208 in 7-bit form after the 256 single-byte pairs, and the JIS X
// 0212 characters of EUC-JP keyed by their two trailing bytes.
void Jis(Output& o) {
  Codec c("EUC-JP");
  Pairs jis, sup;
  for (int b = 0; b < 256; ++b) {
    int32_t u = b < 0x80 ? b : b >= 0xA1 && b <= 0xDF ? c.Decode(std::string{'\x8E', char(b)}) : -1;
    jis.push_back({uint16_t(b), u < 0 ? uint16_t(0xFFFD) : uint16_t(u)});
  }
  for (int r = 0x21; r <= 0x7E; ++r)
    for (int k = 0x21; k <= 0x7E; ++k) {
      int32_t u = c.Decode(std::string{char(r | 0x80), char(k | 0x80)});
      if (u >= 0) jis.push_back({uint16_t(r << 8 | k), uint16_t(u)});
      u = c.Decode(std::string{'\x8F', char(r | 0x80), char(k | 0x80)});
      if (u >= 0) sup.push_back({uint16_t((r | 0x80) << 8 | (k | 0x80)), uint16_t(u)});
    }
  o.Table(30120, "JIS X 0208 (7-bit), single bytes first", PairTable(jis));
  o.Table(30121, "JIS X 0212 of EUC-JP (8F xx yy, keyed by xx yy)", PairTable(sup));
}

// Letters and digits as bit sets (bit 0x80 >> (u % 8) of byte u / 8), the
// case maps as pairs {unit, its upper or lower case}.
void Classes(Output& o) {
  std::string letters(8192, '\0'), digits(8192, '\0');
  Pairs upper, lower;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    wint_t w = wint_t(u);
    if (std::iswalpha(w)) letters[u / 8] = char(letters[u / 8] | (0x80 >> (u % 8)));
    if (std::iswdigit(w)) digits[u / 8] = char(digits[u / 8] | (0x80 >> (u % 8)));
    wint_t up = std::towupper(w), lo = std::towlower(w);
    if (up != w && up <= 0xFFFF) upper.push_back({uint16_t(u), uint16_t(up)});
    if (lo != w && lo <= 0xFFFF) lower.push_back({uint16_t(u), uint16_t(lo)});
  }
  o.Table(30200, "letters (bit set)", letters);
  o.Table(30201, "digits (bit set)", digits);
  o.Table(30202, "upper case of each unit", PairTable(upper));
  o.Table(30203, "lower case of each unit", PairTable(lower));
}

std::string Quoted(const std::string& roman) {
  std::string q = "\"";
  for (unsigned char ch : roman) {
    if (ch == '"' || ch == '\\' || ch < 0x20 || ch >= 0x7F) {
      char h[8];
      std::snprintf(h, sizeof h, "\\x%02X", ch);
      q += h;
    } else {
      q += char(ch);
    }
  }
  return q + "\"";
}

// The two-byte fonts of the font table with their script codes.
void FontRemapping(Output& o) {
  std::vector<std::pair<std::string, int16_t>> fonts;
  for (int32_t n = 0; n <= 32767; ++n) {
    Str255 name;
    GetFontName(int16_t(n), name);
    ScriptCode s = FontToScript(int16_t(n));
    if (name[0] && s != smRoman) fonts.push_back({std::string(cl::PView(name)), s});
  }
  std::string r = "resource 'UMAP' 30301 {  # font remapping list\n";
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i].first.size() > 29) Die("font name too long: " + fonts[i].first);
    r += "  u16 " + std::to_string(i == 0 ? fonts.size() : 0) + " i16 " + std::to_string(fonts[i].second) +
         " pstr<30> " + Quoted(fonts[i].first) + "\n";
  }
  o.rtxt += r + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: umapgen OUTDIR\n");
    return 2;
  }
  if (!std::setlocale(LC_ALL, "C.UTF-8")) Die("no C.UTF-8 locale");
  Output o;
  o.dir = argv[1];
  std::filesystem::create_directories(o.dir / "umap");
  o.rtxt =
      "# The text-encoding tables, made by umapgen from the C library's iconv.\n"
      "# Plug-ins that convert text include this file in their resources.\n";

  SingleByte(o, "MACINTOSH", 30101, 30100);
  SingleByte(o, "ISO-8859-7", 30115, 30114);
  SingleByte(o, "MAC-CYRILLIC", 30117, 0);
  SingleByte(o, "MAC-CENTRALEUROPE", 30123, 30124);
  SingleByte(o, "ISO-8859-9", 30125, 30126);
  SingleByte(o, "CP1252", 30105, 30104);
  uint16_t dingbats[256];
  for (int b = 0; b < 256; ++b) dingbats[b] = uint16_t(0xF000 + b);
  o.Table(30113, "dingbats font to the private-use area", UnitTable(dingbats));

  auto range = [](int lo, int hi) { return [lo, hi](int b) { return b >= lo && b <= hi; }; };
  DoubleByte(o, "SHIFT_JIS", 30103, 30102, [](int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); },
             "SHIFT_JIS");
  DoubleByte(o, "BIG5", 30111, 30110, range(0xA1, 0xFC), "BIG5");
  DoubleByte(o, "EUC-KR", 30109, 30108, range(0xA1, 0xFE), "EUC-KR");
  DoubleByte(o, "CP949", 30119, 30118, range(0xA1, 0xFE), "CP949 (lead bytes A1-FE)");
  DoubleByte(o, "GB2312", 30107, 30106, range(0xA1, 0xFC), "GB2312");
  Jis(o);
  Classes(o);

  o.rtxt += "resource 'UMAP' 30300 { u16 0 }  # external table list: none\n";
  FontRemapping(o);

  std::filesystem::path tmp = o.dir / "umap.rtxt.tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << o.rtxt;
    if (!f.flush()) Die("cannot write umap.rtxt");
  }
  std::filesystem::rename(tmp, o.dir / "umap.rtxt");
  return 0;
}
