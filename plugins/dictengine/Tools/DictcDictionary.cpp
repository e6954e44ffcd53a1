// The spelling dictionary "dt??.bin" from a word list.
//
// Words are sorted bytewise; each block holds the words of one first
// character (a first character's words may fill several blocks). A word
// that begins with the stem of the entry before it (a listed word of three
// or more bytes) continues that entry after a level-1 marker, so the stem's
// bytes are written once.
#include <algorithm>

#include "Dictc.h"

namespace dictc {

namespace {

constexpr int kHeader = 50;
constexpr int kMkn = 10;
constexpr int kNall = 31;

void Be16(std::string& out, size_t at, size_t v) {
  out[at] = char(v >> 8 & 0xFF);
  out[at + 1] = char(v & 0xFF);
}

}  // namespace

std::string CompileDictionary(const Source& src, const Limits& limits) {
  std::vector<std::string> words;
  for (const Line& l : src.lines) {
    if (l.text.empty()) continue;
    for (unsigned char c : l.text) {
      if (c <= kNall || c == 255) src.Fail(l.number, "a byte the dictionary keeps for markers");
    }
    if (l.text.size() > 120) src.Fail(l.number, "a word of more than 120 bytes");
    words.push_back(l.text);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());

  struct Block {
    std::string key, bytes;
  };
  std::vector<Block> blocks;
  const size_t room = size_t(limits.exdspac) - 4;  // the reader appends 4 bytes
  std::string stem;
  for (const std::string& w : words) {
    const bool cont = !blocks.empty() && !stem.empty() && w.size() > stem.size() &&
                      w.compare(0, stem.size(), stem) == 0;
    std::string piece = cont ? w.substr(stem.size()) + '\x01' : std::string(1, '\0') + w + '\x01';
    const bool sameFirst = !blocks.empty() && blocks.back().key[0] == w[0];
    if (!cont || !sameFirst || blocks.back().bytes.size() + piece.size() > room) {
      piece = std::string(1, '\0') + w + '\x01';
      if (!sameFirst || blocks.back().bytes.size() + piece.size() > room) {
        if (piece.size() > room) src.Fail(0, "a word longer than a block");
        blocks.push_back({w, ""});
      }
      stem = w.size() >= 3 ? w : std::string();
    }
    blocks.back().bytes += piece;
  }

  std::string cat(3, '\0');
  size_t msatz = 0;
  for (const Block& b : blocks) {
    const size_t at = cat.size();
    cat += "  " + b.key + '\0';
    Be16(cat, at, b.bytes.size());
    msatz = std::max(msatz, b.bytes.size());
  }
  cat += std::string("\0\0:\0", 4);
  const size_t rma = kHeader + cat.size();
  const size_t rea = rma + 3;
  const size_t rpa = rea + 3;
  if (rpa > 0xFFFF) src.Fail(0, "a catalogue too large for 16-bit offsets");
  std::string out(kHeader, '\0');
  Be16(out, 0, kMkn);
  Be16(out, 2, msatz);
  Be16(out, 4, rma);
  Be16(out, 6, rea);
  Be16(out, 8, rpa);
  Be16(out, 10, rpa);
  Be16(out, 12, rpa);
  out += cat;
  out += std::string(3, '\0');  // the second index area, empty
  out += std::string(3, '\0');  // the endings table, empty
  out += std::string(3, '\0');
  for (const Block& b : blocks) out += b.bytes;
  return out;
}

}  // namespace dictc
