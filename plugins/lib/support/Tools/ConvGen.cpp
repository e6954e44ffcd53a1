// convgen: writes a 256-byte byte-table resource, the filters' 'CONV'
// tables, as a resource source, from the C library's iconv.
//
//   convgen OUTPUT FROM TO TYPE ID [XX=YY]...
//
// Entry b of the table is the one byte iconv turns byte b of charset FROM
// into in charset TO; a byte iconv cannot map to exactly one byte maps to
// itself. Each XX=YY (hex bytes) then sets entry XX to YY.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>

namespace {

[[noreturn]] void Die(const std::string& m) {
  std::fprintf(stderr, "convgen: %s\n", m.c_str());
  std::exit(1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte written as two hex digits, or -1.
int HexByte(const std::string& s) {
  if (s.size() != 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return -1;
  return HexDigit(s[0]) * 16 + HexDigit(s[1]);
}

// The one byte iconv makes of `b`, or -1. The state is reset first, so a
// stateful charset starts each byte afresh.
int Convert(iconv_t cd, unsigned char b) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in = char(b), out[16];
  char* ip = &in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return -1;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return -1;
  return sizeof out - ol == 1 ? int(uint8_t(out[0])) : -1;
}

// Four printable ASCII characters that a quoted resource type can hold.
bool SoundType(const std::string& t) {
  if (t.size() != 4) return false;
  for (char c : t)
    if (c < 0x20 || c > 0x7E || c == '\'' || c == '\\') return false;
  return true;
}

bool ParseId(const std::string& s, long& id) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  id = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && id >= -32768 && id <= 32767;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: convgen OUTPUT FROM TO TYPE ID [XX=YY]...\n");
    return 2;
  }
  const std::filesystem::path output = argv[1];
  const std::string from = argv[2], to = argv[3], type = argv[4];
  long id = 0;
  if (!SoundType(type)) Die("the type must be four printable characters: " + type);
  if (!ParseId(argv[5], id)) Die(std::string("the id must be a 16-bit number: ") + argv[5]);

  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) Die("iconv cannot convert " + from + " to " + to);
  unsigned char table[256];
  for (int b = 0; b < 256; ++b) {
    int c = Convert(cd, uint8_t(b));
    table[b] = uint8_t(c < 0 ? b : c);
  }
  iconv_close(cd);

  std::string overrides;
  for (int i = 6; i < argc; ++i) {
    std::string o = argv[i];
    overrides += " " + o;
    size_t eq = o.find('=');
    int at = eq == std::string::npos ? -1 : HexByte(o.substr(0, eq));
    int value = eq == std::string::npos ? -1 : HexByte(o.substr(eq + 1));
    if (at < 0 || value < 0) Die("an override is two hex bytes XX=YY: " + o);
    table[at] = uint8_t(value);
  }

  std::string r = "# '" + type + "' " + std::to_string(id) + ": " + from + " to " + to +
                  ", made by convgen from the C library's iconv;\n"
                  "# bytes it cannot map map to themselves.\n" +
                  (overrides.empty() ? std::string() : "# Set over it:" + overrides + "\n") +
                  "resource '" + type + "' " + std::to_string(id) + " {\n";
  static const char kHex[] = "0123456789ABCDEF";
  for (int row = 0; row < 16; ++row) {
    r += "  hex \"";
    for (int k = 0; k < 16; ++k) {
      uint8_t v = table[row * 16 + k];
      r += kHex[v >> 4];
      r += kHex[v & 15];
    }
    r += "\"  # ";
    r += kHex[row];
    r += "0-";
    r += kHex[row];
    r += "F\n";
  }
  r += "}\n";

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
