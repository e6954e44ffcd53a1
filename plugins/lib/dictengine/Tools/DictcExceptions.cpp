// dictc exceptions: an exception catalogue and its text file.
//
// Source: one entry per line, as it stands (only a line starting "#" is a
// comment), sorted by byte value, written with the code file's characters
// (markers "*", "#", "/" and "." included). Blocks break only where the
// first two characters change, so the block that the catalogue names for a
// word holds every entry beginning like it.
//
// Text file: the entries, each ended by the code file's line-end character,
// and one more line end, so that the last entry is read like the others.
// Catalogue: 5 bytes 0, the header length 6, then per block its offset
// (high part modulo 256, low byte) and the first two characters of its first
// entry, then 0xFF 0xFF 0xFF 0xFF.
#include <algorithm>

#include "Dictc.h"

namespace dictc {

namespace {

bool Ends(const CodeTable& code, unsigned char c) { return code.cls[c] == 0 || code.cls[c] == 45; }

}  // namespace

void CompileExceptions(const CodeTable& code, const Source& src, const Limits& limits, std::string& catalogue,
                       std::string& text) {
  int end = -1;
  for (int c : {0x0D, 0x0A, 0x00}) {
    if (Ends(code, uint8_t(c))) {
      end = c;
      break;
    }
  }
  if (end < 0) src.Fail(0, "the code file gives 0x0D, 0x0A and 0x00 no line-end class (0 or 45)");

  struct Group {
    std::string key;
    std::string bytes;
  };
  std::vector<Group> groups;
  const std::string* previous = nullptr;
  for (const Line& line : src.lines) {
    const std::string& e = line.text;
    for (unsigned char c : e) {
      if (Ends(code, c)) src.Fail(line.number, "a character of the entry ends entries (class 0 or 45)");
    }
    if (previous) {
      const int cmp = e.compare(*previous);
      if (cmp == 0) src.Fail(line.number, "duplicate entry: " + e);
      // Compare as unsigned bytes.
      if (std::lexicographical_compare(e.begin(), e.end(), previous->begin(), previous->end(),
                                       [](char a, char b) { return uint8_t(a) < uint8_t(b); }))
        src.Fail(line.number, "unsorted entry: " + e);
    }
    previous = &line.text;
    std::string key = e.substr(0, 2);
    if (key.size() < 2) key += char(end);
    if (groups.empty() || groups.back().key != key) groups.push_back({key, {}});
    groups.back().bytes += e + char(end);
    // A block is read with one byte of the next and must fit the buffer.
    if (int64_t(groups.back().bytes.size()) + 1 > limits.exdspac)
      src.Fail(line.number, "the entries beginning \"" + key + "\" are larger than exdspac (" +
                                std::to_string(limits.exdspac) + ")");
  }

  catalogue.assign(5, '\0');
  catalogue += char(6);
  text.clear();
  std::string block, blockKey;
  auto flush = [&]() {
    if (block.empty()) return;
    const size_t off = text.size();
    catalogue += {char((off >> 8) & 0xFF), char(off & 0xFF), blockKey[0], blockKey[1]};
    text += block;
    block.clear();
  };
  for (const Group& g : groups) {
    if (!block.empty() && int64_t(block.size() + g.bytes.size()) + 1 > limits.exdspac) flush();
    if (block.empty()) blockKey = g.key;
    block += g.bytes;
  }
  flush();
  text += char(end);
  catalogue += std::string(4, '\xFF');
  if (int64_t(catalogue.size()) > limits.excspac)
    src.Fail(src.lines.empty() ? 0 : src.lines.back().number,
             "the catalogue is larger than excspac (" + std::to_string(limits.excspac) + ")");
}

}  // namespace dictc
