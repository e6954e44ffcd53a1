// cpgen: writes the 'CPUN' tables (a character set's bytes to UTF-16) from
// the C library's iconv, for the Windows code pages that RTF documents
// declare and for the host's scripts.
//
// Layout (big-endian): 256 units for the single bytes, 0xFFFF marking a lead
// byte of a two-byte set and 0xFFFD a byte without a character; then, for
// every lead byte in ascending order, 256 units for its trail bytes.
//   cpgen OUTPUT CHARSET:ID...
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& m) {
  std::fprintf(stderr, "cpgen: %s\n", m.c_str());
  std::exit(1);
}

// The one UTF-16 unit iconv makes of `in`; -1 when it makes none or more
// than one, -2 when the bytes are an incomplete character.
int Decode(iconv_t cd, const std::string& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* ip = const_cast<char*>(in.data());
  char* op = out;
  size_t il = in.size(), ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return errno == EINVAL ? -2 : -1;
  if (il != 0) return -1;
  // A decoder that composes (1255's letters and points) holds its last
  // character until it is flushed.
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return -1;
  if (sizeof out - ol != 2) return -1;
  return uint8_t(out[0]) << 8 | uint8_t(out[1]);
}

void Table(std::string& r, const std::string& charset, long id) {
  iconv_t cd = iconv_open("UTF-16BE", charset.c_str());
  if (cd == iconv_t(-1)) Die("iconv has no " + charset);
  std::vector<uint16_t> units(256);
  std::vector<int> leads;
  for (int b = 0; b < 256; ++b) {
    int u = Decode(cd, std::string(1, char(b)));
    if (u == -2) {
      units[size_t(b)] = 0xFFFF;
      leads.push_back(b);
    } else {
      units[size_t(b)] = uint16_t(u < 0 ? 0xFFFD : u);
    }
  }
  for (int lead : leads)
    for (int t = 0; t < 256; ++t) {
      int u = Decode(cd, std::string{char(lead), char(t)});
      units.push_back(uint16_t(u < 0 ? 0xFFFD : u));
    }
  iconv_close(cd);
  static const char kHex[] = "0123456789ABCDEF";
  r += "resource 'CPUN' " + std::to_string(id) + " {  # " + charset + " to UTF-16\n";
  for (size_t at = 0; at < units.size(); at += 16) {
    r += "  hex \"";
    for (size_t k = at; k < at + 16; ++k)
      for (int s = 12; s >= 0; s -= 4) r += kHex[(units[k] >> s) & 15];
    r += "\"\n";
  }
  r += "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cpgen OUTPUT CHARSET:ID...\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::string r = "# Character sets to UTF-16, made by cpgen from the C library's iconv.\n";
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    size_t colon = a.rfind(':');
    if (colon == std::string::npos) Die("an argument is CHARSET:ID: " + a);
    char* end = nullptr;
    long id = std::strtol(a.c_str() + colon + 1, &end, 10);
    if (*end != 0 || id < 0 || id > 32767) Die("the id must be a 16-bit number: " + a);
    Table(r, a.substr(0, colon), id);
  }
  std::filesystem::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << r;
    if (!f.flush()) Die("cannot write " + tmp.string());
  }
  std::error_code ec;
  std::filesystem::rename(tmp, output, ec);
  if (ec) Die("cannot write " + output.string() + ": " + ec.message());
  return 0;
}
