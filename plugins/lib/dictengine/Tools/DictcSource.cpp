// Reading dictc sources: UTF-8 lines converted to Mac Roman.
#include <fstream>
#include <sstream>

#include "carbonlite/TextUtils.h"
#include "Dictc.h"

namespace dictc {

// Throws in every case, so callers need no return after it. The text has the form path:line:
// message, for instance "s.src:2: unsorted entry".
void Source::Fail(int line, const std::string& message) const {
  throw Error(path + ":" + std::to_string(line) + ": " + message);
}

// Line numbers count the lines of the file, dropped ones included, so a message still points at
// the right line after comments, blank lines and omitted words.
Source ReadSource(const std::string& path, bool wordList, bool omitForeign) {
  Source src;
  src.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ":0: cannot read the file");
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string roman;
    if (!cl::Utf8ToRoman(raw, roman)) {
      // The whole line is left out, not just the foreign character; number still goes up in the
      // loop header.
      if (omitForeign) continue;
      src.Fail(number, "a character that Mac Roman lacks (or bad UTF-8)");
    }
    Line line{number, {}, {}};
    if (wordList) {
      // In a word list "#" counts in the first column alone, so "a #b" keeps its tail.
      if (!roman.empty() && roman[0] == '#') continue;
    } else {
      // A token that begins with "#" starts a comment.
      size_t at = 0;
      // A "#" inside a token is kept: "a#b" stays whole, while "ab + #x" is cut to "ab + ".
      while ((at = roman.find('#', at)) != std::string::npos) {
        if (at == 0 || roman[at - 1] == ' ' || roman[at - 1] == '\t') {
          roman.resize(at);
          break;
        }
        ++at;
      }
    }
    const size_t first = roman.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const size_t last = roman.find_last_not_of(" \t");
    line.text = roman.substr(first, last - first + 1);
    std::istringstream words(line.text);
    for (std::string w; words >> w;) line.tokens.push_back(w);
    src.lines.push_back(std::move(line));
  }
  return src;
}

void ReadReplacement(const std::string& path, uint8_t map[256]) {
  // Bytes without a pair in the file stand for themselves.
  for (int b = 0; b < 256; ++b) map[b] = uint8_t(b);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ":0: cannot read the file");
  std::string line;
  auto hex = [](const std::string& s, size_t at, size_t n, int& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      const char c = s[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    return true;
  };
  int count = 0, last = -1;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line that begins with a blank is a heading and is passed over.
    if (line.empty() || line[0] == ' ') continue;
    const size_t n = line.find_first_of(" \t");
    int s = 0, d = 0;
    // n is the length of the first field and t the start of the second. For "8A  84" they are 2
    // and 4, so map[0x8A] becomes 0x84.
    const size_t t = n == std::string::npos ? n : line.find_first_not_of(" \t", n);
    if ((n != 2 && n != 4) || t == std::string::npos || line.size() < t + 2 || !hex(line, n - 2, 2, s) ||
        !hex(line, t, 2, d))
      throw Error(path + ":" + std::to_string(number) + ": a pair of hexadecimal bytes");
    // Strictly rising keys rule out duplicates too: a second 8A is reported as unsorted.
    if (s <= last) throw Error(path + ":" + std::to_string(number) + ": unsorted entry");
    if (++count > 127) throw Error(path + ":" + std::to_string(number) + ": more than 127 pairs");
    last = s;
    map[s] = uint8_t(d);
  }
}

// A single character stands for itself, so "7" gives 55, while "0x41" gives 65. Other forms give
// -1, which no byte equals.
int ParseByte(const std::string& token) {
  if (token.size() == 1) return static_cast<unsigned char>(token[0]);
  if (token.size() == 4 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    int v = 0;
    for (size_t i = 2; i < 4; ++i) {
      const char c = token[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return -1;
      v = v * 16 + d;
    }
    return v;
  }
  return -1;
}

}  // namespace dictc
