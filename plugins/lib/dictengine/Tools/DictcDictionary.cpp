// The spelling dictionary "dt??.bin" from a word list.
//
// Words are sorted bytewise. The words that share their first three bytes
// (or a word of one or two bytes alone) form a complete entry, started by a
// 0, because the lookup jumps to the first 0 followed by the word's first
// three bytes. Inside it the words are a tree of shared prefixes: a node's
// characters, a byte 31 when the prefix itself is no word, and a marker of
// its level; a leaf's marker is the level of the node the next characters
// continue. A node's subtree met often enough is written once into the
// endings table and referred to by its number. An entry that would grow
// past what the reader keeps of one entry, or past a block, is split.
#include <algorithm>
#include <map>

#include "Dictc.h"

namespace dictc {

namespace {

constexpr int kHeader = 50;
constexpr int kMkn = 10;
constexpr int kNall = 31;
constexpr size_t kEntryRoom = 400;     // the reader's entry buffer holds 510 bytes
constexpr size_t kEndingsRoom = 1500;  // the table sits in the language's area
constexpr int kLists = 255;            // list numbers are one byte

void Be16(std::string& out, size_t at, size_t v) {
  out[at] = char(v >> 8 & 0xFF);
  out[at + 1] = char(v & 0xFF);
}

// A subtree below its node's characters: characters and markers relative to
// the node's level (the node's own marker is relative 0), without the marker
// of its last leaf, which the parent writes.
struct Token {
  bool marker;
  unsigned char value;
};
using Sub = std::vector<Token>;

class Encoder {
 public:
  Encoder(const std::vector<std::string>& words, const std::map<std::string, int>* lists)
      : words_(words), lists_(lists) {}

  // Bytes of the entry of words [lo, hi) (one shared first three bytes).
  std::string Entry(size_t lo, size_t hi) {
    const size_t p = Prefix(lo, hi);
    out_.assign(1, '\0');
    out_.append(words_[lo], 0, p);
    Emit(Node(lo, hi, p, 1), 1);
    out_ += char(1);  // the last leaf's marker; the next 0 ends the entry
    return out_;
  }

  // Every word node's subtree that can be a list, as list text, counted.
  void Count(size_t lo, size_t hi, std::map<std::string, int>& seen) {
    counting_ = &seen;
    Node(lo, hi, Prefix(lo, hi), 1);
    counting_ = nullptr;
  }

  static bool ListText(const Sub& s, std::string& text) {
    text.clear();
    for (const Token& t : s) {
      if (t.marker) {
        if (t.value > 30) return false;  // a reference: lists hold none
        text += char(48 + t.value);
      } else {
        if (t.value <= 78) return false;  // list bytes below 79 are markers
        text += char(t.value);
      }
    }
    return !text.empty();
  }

 private:
  size_t Prefix(size_t lo, size_t hi) const {
    const std::string &a = words_[lo], &b = words_[hi - 1];
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
    return p;
  }

  // Words [lo, hi) share their first p bytes, the node at `level`; the
  // node's subtree (empty for a leaf), a list's reference where one fits.
  Sub Node(size_t lo, size_t hi, size_t p, int level) {
    Sub s;
    const bool word = words_[lo].size() == p;
    const size_t first = lo + (word ? 1 : 0);
    if (first == hi) return s;
    std::vector<std::pair<size_t, size_t>> kids;
    for (size_t i = first; i < hi;) {
      size_t j = i + 1;
      // No level above mkn: the words below a node there are its leaves.
      if (level < kMkn) {
        while (j < hi && words_[j][p] == words_[i][p]) ++j;
      }
      kids.push_back({i, j});
      i = j;
    }
    if (!word) s.push_back({false, static_cast<unsigned char>(kNall)});
    s.push_back({true, 0});
    for (size_t k = 0; k < kids.size(); ++k) {
      const auto [a, b] = kids[k];
      const size_t q = b - a == 1 ? words_[a].size() : Prefix(a, b);
      for (size_t i = p; i < q; ++i) s.push_back({false, static_cast<unsigned char>(words_[a][i])});
      if (b - a > 1) {
        for (const Token& t : Node(a, b, q, level + 1))
          s.push_back({t.marker, static_cast<unsigned char>(t.marker ? t.value + 1 : t.value)});
      }
      if (k + 1 < kids.size()) s.push_back({true, 0});  // the leaf's marker: back to this node
    }
    if (!word) return s;
    std::string text;
    if (!ListText(s, text)) return s;
    if (counting_) ++(*counting_)[text];
    if (!lists_) return s;
    const auto it = lists_->find(text);
    if (it == lists_->end()) return s;
    // A reference: kept as marker 100 + relative level, then the number.
    return Sub{{true, 100}, {false, static_cast<unsigned char>(it->second)}};
  }

  void Emit(const Sub& s, int level) {
    for (size_t i = 0; i < s.size(); ++i) {
      const Token& t = s[i];
      if (!t.marker) {
        out_ += char(t.value);
      } else if (t.value >= 100) {
        out_ += char(kMkn + level + (t.value - 100));
        out_ += char(s[++i].value);
      } else {
        out_ += char(level + t.value);
      }
    }
  }

  const std::vector<std::string>& words_;
  const std::map<std::string, int>* lists_;
  std::map<std::string, int>* counting_ = nullptr;
  std::string out_;
};

// The longest entry the reader builds from these bytes: each entry goes on
// from the bytes of the one before up to the first marker of the value that
// ended it, with the lists inserted.
size_t LongestEntry(const std::string& e, const std::vector<std::string>& lists) {
  std::vector<int> ket;  // markers as negative levels
  size_t longest = 0;
  int ended = 0, last = 0, ones = 0;
  for (size_t i = 1; i < e.size(); ++i) {
    if (ended) {
      const auto cut = std::find(ket.begin(), ket.end(), -ended);
      ket.erase(cut + 1, ket.end());
      last = ended;
      ones = int(std::count(ket.begin(), ket.end(), -1));
      ended = 0;
    }
    const unsigned char b = static_cast<unsigned char>(e[i]);
    if (b >= kNall) {
      ket.push_back(b);
    } else if (b > kMkn) {
      const int level = b - kMkn;
      for (unsigned char c : lists[static_cast<unsigned char>(e[++i]) - 1]) {
        if (c < 79) {
          ket.push_back(-(c - 48 + level));
          last = c - 48 + level;
        } else {
          ket.push_back(c);
        }
      }
    } else {
      ket.push_back(-b);
      if (b < last || (b == 1 && ++ones >= 2)) ended = b;
      last = b;
    }
    longest = std::max(longest, ket.size());
  }
  return longest;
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

  // Entries: the words sharing their first three bytes; shorter words alone.
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t i = 0; i < words.size();) {
    size_t j = i + 1;
    if (words[i].size() >= 3) {
      while (j < words.size() && words[j].size() >= 3 && words[j].compare(0, 3, words[i], 0, 3) == 0) ++j;
    }
    groups.push_back({i, j});
    i = j;
  }

  // The endings table: the subtrees that save the most bytes.
  std::map<std::string, int> seen;
  {
    Encoder counter(words, nullptr);
    for (const auto& [lo, hi] : groups) counter.Count(lo, hi, seen);
  }
  std::vector<std::pair<int64_t, std::string>> gains;
  for (const auto& [text, n] : seen) {
    const int64_t gain = int64_t(n) * (int64_t(text.size()) - 2) - int64_t(text.size()) - 1;
    if (n >= 2 && gain > 0) gains.push_back({-gain, text});
  }
  std::sort(gains.begin(), gains.end());
  std::map<std::string, int> numbers;
  std::vector<std::string> lists;
  size_t tableBytes = 0;
  for (const auto& [gain, text] : gains) {
    if (int(lists.size()) == kLists) break;
    if (tableBytes + text.size() + 1 > kEndingsRoom) continue;
    tableBytes += text.size() + 1;
    lists.push_back(text);
    numbers[text] = int(lists.size());
  }

  // The entries in word order, each with its first word.
  struct Piece {
    std::string first, bytes;
  };
  std::vector<Piece> pieces;
  const size_t room = size_t(limits.exdspac) - 4;  // the reader appends 4 bytes
  Encoder encoder(words, &numbers);
  std::vector<std::pair<size_t, size_t>> todo(groups.rbegin(), groups.rend());
  while (!todo.empty()) {
    const auto [lo, hi] = todo.back();
    todo.pop_back();
    const std::string e = encoder.Entry(lo, hi);
    if (e.size() > room || LongestEntry(e, lists) > kEntryRoom) {
      if (hi - lo == 1) src.Fail(0, "a word longer than a block");
      const size_t mid = lo + (hi - lo) / 2;
      todo.push_back({mid, hi});
      todo.push_back({lo, mid});
      continue;
    }
    pieces.push_back({words[lo], e});
  }

  // The lookup starts at the first block of the word's first byte, and a
  // byte without blocks at the last block below it: the words of a first
  // byte go behind another's in one block only when all of them fit there.
  struct Block {
    std::string key, bytes;
  };
  std::vector<Block> blocks;
  for (size_t i = 0; i < pieces.size();) {
    size_t j = i, letter = 0;
    while (j < pieces.size() && pieces[j].first[0] == pieces[i].first[0]) letter += pieces[j++].bytes.size();
    const bool joins = !blocks.empty() && blocks.back().bytes.size() + letter <= room;
    for (size_t k = i; k < j; ++k) {
      if (blocks.empty() || (k == i && !joins) || blocks.back().bytes.size() + pieces[k].bytes.size() > room)
        blocks.push_back({pieces[k].first, ""});
      blocks.back().bytes += pieces[k].bytes;
    }
    i = j;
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
  std::string endings(3, '\0');
  for (const std::string& l : lists) endings += l + '\0';
  const size_t rma = kHeader + cat.size();
  const size_t rea = rma + 3;
  const size_t rpa = rea + endings.size();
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
  out += endings;
  out += std::string(3, '\0');
  for (const Block& b : blocks) out += b.bytes;
  return out;
}

}  // namespace dictc
