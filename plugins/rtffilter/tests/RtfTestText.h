// A story's text as a reader sees it: each character run's bytes decoded in
// its font's script, the way the host draws them, and the word lists the
// tests compare with other programs' text.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "vfhost/Model.h"

namespace rtftest {

// The character set of a host script's bytes (those the host's
// wide-character conversion writes).
inline const char* ScriptCharset(int16_t script) {
  switch (script) {
    case 29: return "MAC-CENTRALEUROPE";
    case 6: return "ISO-8859-7";
    case 7: return "MAC-CYRILLIC";
    case 1: return "SHIFT_JIS";
    case 25: return "GB2312";
    case 2: return "BIG5";
    case 3: return "EUC-KR";
    default: return "MACINTOSH";
  }
}

inline std::string Decode(const std::string& bytes, const char* charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == iconv_t(-1)) return bytes;
  std::string out;
  char buf[4096];
  char* ip = const_cast<char*>(bytes.data());
  size_t il = bytes.size();
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, size_t(op - buf));
    if (r == size_t(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // a byte the script has no character for
      ++ip;
      --il;
    }
  }
  iconv_close(cd);
  return out;
}

// UTF-8 text in a character set (the host's bytes of a script).
inline std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == iconv_t(-1)) return {};
  std::string out(utf8.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t il = utf8.size(), ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Control characters become blanks (tabs, line and paragraph ends).
inline std::string StoryUtf8(const vfhost::Layout& layout, const vfhost::Box& box) {
  const std::string text(*box.story->text, size_t(GetHandleSize(box.story->text)));
  std::string out;
  size_t at = 0;
  for (const auto& run : box.story->charRuns) {
    const txtattrib& a = layout.charSets[size_t(run.first)];
    std::string piece = text.substr(at, size_t(run.second));
    at += size_t(run.second);
    for (char& c : piece)
      if (uint8_t(c) < 32 || c == 127) c = ' ';
    out += Decode(piece, ScriptCharset(FontToScript(a.font)));
  }
  return out;
}

// Words separated by white space (Unicode's spaces too: readers write
// some blanks as fixed-width spaces), a byte-order mark dropped.
inline std::vector<std::string> Words(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = [&](size_t k) { return i + k < text.size() ? uint8_t(text[i + k]) : 0; };
    size_t n = 0;
    if (b(0) == 0xC2 && b(1) == 0xA0) n = 2;                                 // U+00A0
    else if (b(0) == 0xE2 && b(1) == 0x80 && b(2) >= 0x80 && b(2) <= 0x8B) n = 3;  // U+2000-U+200B
    else if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) n = 3;           // U+3000
    if (n) text.replace(i, n, " ");
  }
  std::vector<std::string> w;
  std::istringstream s(text);
  for (std::string x; s >> x;) w.push_back(x);
  return w;
}

// The longest run of words the two lists have in common in order.
inline size_t CommonInOrder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace rtftest
