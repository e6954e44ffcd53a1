/*
 * Turns numbers and paths into PostScript text and passes page definitions on to the interpreter.
 * SendDefinition formats into a local buffer through OutputDefinition, which in turn uses
 * FixedText, and sends only a definition that fitted. The other functions keep no state and send
 * nothing.
 */
#include "Bridge/Send.h"

#include <charconv>

namespace pdfbridge {

std::string FixedText(int32_t value) {
  char buf[32];
  // The value has 16 fraction bits: 40108032 / 65536 gives "612".
  auto r = std::to_chars(buf, buf + sizeof buf, value / 65536.0, std::chars_format::general, 8);
  return std::string(buf, r.ptr);
}

std::string PostScriptString(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += '\\';
      // Three octal digits, so a following digit cannot join the escape: CR (13) becomes "\015".
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

const char* ParseNumber(const char* text, double* value) {
  const char* end = text + std::strlen(text);
  // from_chars accepts no leading "+", so it is skipped here.
  const char* from = text + (*text == '+' ? 1 : 0);
  auto r = std::from_chars(from, end, *value, std::chars_format::general);
  return r.ec == std::errc() ? r.ptr : nullptr;
}

int SendDefinition(int kind, int32_t a, int32_t b) {
  char def[128];
  int r = OutputDefinition(kind, a, b, def, sizeof def);
  return r ? r : Send(def);
}

}  // namespace pdfbridge
