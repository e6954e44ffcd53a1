// cmapgen: writes the character maps of the outside-engine hyphenation
// plug-in as a resc source, from the C library's iconv:
//
//   cmapgen OUTPUT.rtxt MAC-TABLE-FOLDER
//
// 'IMAP' 256 holds, by engine language 0 to 33, the id of that language's
// 'CMAP'; a 'CMAP' is the first host code (0x20), the count (224) and, for
// each host code, the engine code: the host character in the language's Mac
// script encoding converted to the engine's single-byte charset, 0 where
// the charset lacks it. The Mac encodings iconv lacks come from the
// committed tables of the folder (make-mac-tables).
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Language {
  const char* mac;
  const char* engine;
};

// By engine language: the host text's encoding and the engine's charset
// (DashesEntries.h holds the engine's side).
constexpr Language kLanguages[34] = {
    {"MACINTOSH", "ISO-8859-1"},         {"MACINTOSH", "ISO-8859-1"},   {"MACINTOSH", "ISO-8859-1"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACINTOSH", "ISO-8859-1"},   {"MACINTOSH", "ISO-8859-1"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACINTOSH", "ISO-8859-1"},   {"MACINTOSH", "ISO-8859-1"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACINTOSH", "ISO-8859-1"},   {"MACICELAND", "ISO-8859-1"},
    {"MACGREEK", "ISO-8859-7"},          {"MACTURKISH", "ISO-8859-9"},  {"MACCYRILLIC", "ISO-8859-5"},
    {"MACCROATIAN", "ISO-8859-2"},       {"MACINTOSH", "ISO-8859-1"},   {"MACINTOSH", "ISO-8859-1"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACCENTRALEUROPE", "ISO-8859-2"}, {"MACCENTRALEUROPE", "ISO-8859-2"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACCENTRALEUROPE", "ISO-8859-2"}, {"MACUKRAINE", "ISO-8859-5"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACCENTRALEUROPE", "ISO-8859-2"}, {"MACCYRILLIC", "ISO-8859-5"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACCROATIAN", "ISO-8859-2"}, {"MACCYRILLIC", "ISO-8859-5"},
    {"MACINTOSH", "ISO-8859-1"},         {"MACROMANIA", "ISO-8859-2"},  {"MACINTOSH", "ISO-8859-1"},
    {"MACINTOSH", "ISO-8859-1"},
};
constexpr int kFirst = 0x20, kCount = 224, kFirstId = 300;

// glibc's names for the encodings it has.
const std::map<std::string, std::string> kIconvNames = {{"MACINTOSH", "MACINTOSH"},
                                                        {"MACICELAND", "MAC-IS"},
                                                        {"MACCYRILLIC", "MAC-CYRILLIC"},
                                                        {"MACUKRAINE", "MAC-UK"},
                                                        {"MACCENTRALEUROPE", "MAC-CENTRALEUROPE"}};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "cmapgen: %s\n", what.c_str());
  std::exit(1);
}

// Converts one character; 0 when `to` lacks it.
uint32_t Convert(iconv_t cd, const char* in, size_t inSize, char* out, size_t outSize, size_t* written) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  char* dst = out;
  size_t left = inSize, room = outSize;
  if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) || left) return 0;
  *written = outSize - room;
  return 1;
}

// The Unicode code point of each host byte 0x80-0xFF (0: none).
std::map<int, uint32_t> MacUpperHalf(const std::string& mac, const std::string& tables) {
  std::map<int, uint32_t> m;
  auto it = kIconvNames.find(mac);
  if (it != kIconvNames.end()) {
    iconv_t cd = iconv_open("UTF-32LE", it->second.c_str());
    if (cd == iconv_t(-1)) Die("iconv has no " + it->second);
    for (int b = 0x80; b < 0x100; ++b) {
      char in = char(b);
      uint8_t out[8];
      size_t n = 0;
      uint32_t u = 0;
      if (Convert(cd, &in, 1, reinterpret_cast<char*>(out), sizeof out, &n) && n == 4)
        u = out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
      m[b] = u;
    }
    iconv_close(cd);
    return m;
  }
  std::ifstream in(tables + "/" + mac + ".txt");
  if (!in) Die("no table " + tables + "/" + mac + ".txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    unsigned b = 0, u = 0;
    if (std::sscanf(line.c_str(), "%x %x", &b, &u) != 2 || b < 0x80 || b > 0xFF) Die("bad line in " + mac + ": " + line);
    m[int(b)] = u;
  }
  if (m.size() != 128) Die("table " + mac + " does not cover 0x80-0xFF");
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Die("usage: cmapgen OUTPUT.rtxt MAC-TABLE-FOLDER");
  std::ostringstream o;
  o << "# Written by cmapgen: the character maps of the outside-engine hyphenation plug-in.\n";
  o << "resource 'IMAP' 256 {";
  for (int l = 0; l < 34; ++l) o << (l % 12 ? " " : "\n  ") << "i16 " << kFirstId + l;
  o << "\n}\n";
  for (int l = 0; l < 34; ++l) {
    std::map<int, uint32_t> upper = MacUpperHalf(kLanguages[l].mac, argv[2]);
    iconv_t cd = iconv_open(kLanguages[l].engine, "UTF-32LE");
    if (cd == iconv_t(-1)) Die(std::string("iconv has no ") + kLanguages[l].engine);
    o << "resource 'CMAP' " << kFirstId + l << " purgeable {  # " << kLanguages[l].mac << " to "
      << kLanguages[l].engine << "\n  u8 " << kFirst << " u8 " << kCount << "\n  hex \"";
    for (int c = kFirst; c < kFirst + kCount; ++c) {
      uint32_t u = c < 0x80 ? uint32_t(c) : upper[c];
      char in[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24)};
      char out[4];
      size_t n = 0;
      unsigned code = u && Convert(cd, in, 4, out, sizeof out, &n) && n == 1 ? uint8_t(out[0]) : 0;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", code);
      o << hex << ((c - kFirst) % 32 == 31 && c + 1 < kFirst + kCount ? "\"\n  hex \"" : "");
    }
    o << "\"\n}\n";
    iconv_close(cd);
  }
  std::ofstream f(argv[1]);
  f << o.str();
  if (!f) Die(std::string("cannot write ") + argv[1]);
  return 0;
}
