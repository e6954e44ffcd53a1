/*
 * Builds the engine's input files in memory: code files as text, table files and catalogues as
 * bytes. The tests write the strings out and let the readers load them.
 */
#include "Images.h"

#include <cstdio>
#include <cstring>

namespace dicttest {

CodeImage::CodeImage() {
  std::memset(cls, 31, sizeof cls);
  std::memset(upper, 0, sizeof upper);
  cls[0] = 0;
}

std::string CodeImage::Text() const {
  std::string out = "* a code file\n";
  if (!dash.empty()) out += dash + "\n";
  for (const std::string& s : strings) out += "'" + s + "\n";
  char g[8];
  for (int row = 0; row < lines; ++row) {
    for (int k = 0; k < 16; ++k) {
      // The mask makes rows beyond the sixteenth start over at character 0, so a larger line count
      // stays inside the two arrays.
      const int c = (row * 16 + k) & 0xFF;
      std::snprintf(g, sizeof g, "%02X%02X ", upper[c], cls[c]);
      out += g;
    }
    out += "\n";
  }
  return out;
}

CodeImage LatinCode() {
  CodeImage c;
  for (int i = 0; i < 26; ++i) {
    c.cls[uint8_t('a' + i)] = uint8_t(1 + i);
    c.cls[uint8_t('A' + i)] = uint8_t(1 + i);
    c.upper[uint8_t('a' + i)] = uint8_t('A' + i);
  }
  c.cls[uint8_t(' ')] = 32;
  c.cls[uint8_t('\'')] = 34;
  c.cls[uint8_t('*')] = 35;
  c.cls[uint8_t('-')] = 36;
  c.cls[uint8_t('.')] = 40;
  c.cls[uint8_t('\r')] = 45;
  c.cls[uint8_t('\n')] = 0;
  c.dash = "----";  // pairs only, no 7-bit rule
  return c;
}

std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string WithTrailer(const std::string& body) {
  int32_t sum = 0;
  // Adding as unsigned lets the sum wrap, where signed overflow would be undefined. The cast to
  // signed char makes FF count as -1 on every platform.
  for (char c : body) sum = int32_t(uint32_t(sum) + uint32_t(int32_t(static_cast<signed char>(c))));
  return body + Be32(uint32_t(sum)) + std::string(2, '\0');
}

std::string Catalogue(const std::vector<Block>& blocks) {
  std::string out(5, '\0');
  out += char(6);
  for (const Block& b : blocks) {
    out += char((b.offset >> 8) & 0xFF);
    out += char(b.offset & 0xFF);
    // A key shorter than two characters is not padded, so its entry comes out shorter than four
    // bytes.
    out += b.key.substr(0, 2);
  }
  out += std::string(4, '\xFF');
  return out;
}

}  // namespace dicttest
