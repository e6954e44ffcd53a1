// dictc table: the table file of a language.
//
// Source lines (a token starting "#" begins a comment):
//   table NAME     a table by role (pref, suffe, ...), a letter table by its
//                  first letter, or a table number 0-89
//   LETTERS SIGN   one entry: the letters (of the code file), "-" for a break
//                  after a letter, "V" any vowel (code 0), "C" any consonant
//                  (code 31); SIGN the entry's class + 0 or -
//   matrix dhmax1|dhmax2   a pair matrix, followed by lines
//   UNIT UNIT      a pair between which a break may fall: a letter, or G- G0
//                  G+ for a letter group of that class
// Entries of a table go up by their head letter's code.
//
// Output: per table, in number order, the marker 0x0E 0x0E t 0x0E and its
// entries (head byte 0x40-0xFE with the class in bits 7-6, body bytes below
// 0x40, a letter code in the low five bits and 0x20 for a break) ended by
// 0xFF, or the matrix's 33 rows of 5 bytes; then the trailer: the signed
// sum of every byte before it (32-bit big-endian), 0, 0.
#include <map>

#include "Dictc.h"

namespace dictc {

namespace {

const std::map<std::string, int> kRoles = {
    {"suffe", 31}, {"pref", 34}, {"vowtb", 35}, {"contb", 36}, {"contbx", 37}, {"sufnh", 38},
    {"dhdrb1", 39}, {"dhmax1", 40}, {"dhdrb2", 41}, {"dhmax2", 42}, {"uktb", 43}, {"vemi", 44},
    {"tbv1", 45}, {"trvo", 46}, {"trvo1", 47}, {"vovo", 48}, {"doko", 49}, {"misk", 50},
    {"misk0", 51}, {"misk1", 52}, {"misk2", 53}, {"inf", 54}, {"infm", 55}};

int LetterCode(const CodeTable& code, unsigned char c) {
  if (c == 'V') return 0;
  if (c == 'C') return 31;
  const int k = code.cls[c];
  return k >= 1 && k <= 30 ? k : -1;
}

struct Table {
  int line = 0;
  bool matrix = false;
  std::vector<std::string> entries;  // encoded
  std::string bits = std::string(165, '\0');
};

std::string Encode(const CodeTable& code, const Source& src, const Line& line) {
  if (line.tokens.size() != 2) src.Fail(line.number, "an entry is its letters and a class sign");
  const std::string& sign = line.tokens[1];
  int bits;
  if (sign == "+") bits = 3;
  else if (sign == "0") bits = 2;
  else if (sign == "-") bits = 1;
  else src.Fail(line.number, "a class sign is +, 0 or -");
  std::string out;
  for (unsigned char c : line.tokens[0]) {
    if (c == '-') {
      if (out.empty() || (out.back() & 0x20)) src.Fail(line.number, "\"-\" stands after a letter");
      out.back() = char(out.back() | 0x20);
      continue;
    }
    const int l = LetterCode(code, c);
    if (l < 0) src.Fail(line.number, std::string("not a letter of the code file: ") + char(c));
    out += char(l);
  }
  if (out.empty()) src.Fail(line.number, "an entry has a letter");
  const int head = (bits << 6) | static_cast<unsigned char>(out[0]);
  if (head == 0xFF) src.Fail(line.number, "\"C-\" cannot begin an entry of class +");
  out[0] = char(head);
  return out;
}

int Unit(const CodeTable& code, const std::string& t) {
  if (t == "G-") return 30;
  if (t == "G0") return 31;
  if (t == "G+") return 32;
  if (t.size() == 1) {
    const int k = code.cls[static_cast<unsigned char>(t[0])];
    if (k >= 1 && k <= 30) return k - 1;
  }
  return -1;
}

}  // namespace

std::string CompileTables(const CodeTable& code, const Source& src, const Limits& limits) {
  std::map<int, Table> tables;
  Table* current = nullptr;
  for (const Line& line : src.lines) {
    const auto& t = line.tokens;
    if (t[0] == "table" || t[0] == "matrix") {
      if (t.size() != 2) src.Fail(line.number, t[0] + " takes one name");
      int number = -1;
      const bool matrix = t[0] == "matrix";
      if (matrix) {
        if (t[1] == "dhmax1") number = 40;
        else if (t[1] == "dhmax2") number = 42;
        else src.Fail(line.number, "a matrix is dhmax1 or dhmax2");
      } else if (auto r = kRoles.find(t[1]); r != kRoles.end()) {
        number = r->second;
        if (number == 40 || number == 42) src.Fail(line.number, t[1] + " is a matrix");
      } else if (t[1].size() == 1 && LetterCode(code, static_cast<unsigned char>(t[1][0])) > 0 &&
                 t[1] != "V" && t[1] != "C") {
        number = LetterCode(code, static_cast<unsigned char>(t[1][0])) - 1;
      } else if (t[1].find_first_not_of("0123456789") == std::string::npos && t[1].size() <= 3) {
        number = std::stoi(t[1]);
        if (number > 89) src.Fail(line.number, "a table number is at most 89");
      } else {
        src.Fail(line.number, "unknown table: " + t[1]);
      }
      if (tables.count(number)) src.Fail(line.number, "duplicate entry: table " + std::to_string(number));
      current = &tables[number];
      current->line = line.number;
      current->matrix = matrix;
      continue;
    }
    if (!current) src.Fail(line.number, "unknown keyword: " + t[0]);
    if (current->matrix) {
      if (t.size() != 2) src.Fail(line.number, "a pair is two units");
      const int s1 = Unit(code, t[0]), s2 = Unit(code, t[1]);
      if (s1 < 0 || s2 < 0) src.Fail(line.number, "a unit is a letter or G-, G0, G+");
      char& byte = current->bits[size_t(s1 / 8 + 5 * s2)];
      const char bit = char(1 << (7 - s1 % 8));
      if (byte & bit) src.Fail(line.number, "duplicate entry");
      byte = char(byte | bit);
      continue;
    }
    const std::string e = Encode(code, src, line);
    for (const std::string& o : current->entries) {
      if (o == e) src.Fail(line.number, "duplicate entry");
    }
    if (!current->entries.empty() && (current->entries.back()[0] & 0x1F) > (e[0] & 0x1F))
      src.Fail(line.number, "unsorted entry: entries go up by their head letter's code");
    current->entries.push_back(e);
  }

  std::string out;
  std::vector<size_t> markers;
  int lastLine = src.lines.empty() ? 0 : src.lines.back().number;
  for (const auto& [number, table] : tables) {
    markers.push_back(out.size());
    out += {'\x0E', '\x0E', char(number), '\x0E'};
    if (table.matrix) {
      out += table.bits;
    } else {
      for (const std::string& e : table.entries) out += e;
      out += '\xFF';
    }
    if (int64_t(out.size()) + 6 > limits.tabspac)
      src.Fail(table.line, "the table file is larger than tabspac (" + std::to_string(limits.tabspac) + ")");
  }
  // Table bytes must never read as a marker.
  for (size_t i = 0; i + 3 < out.size(); ++i) {
    if (out[i] == 0x0E && out[i + 1] == 0x0E && out[i + 3] == 0x0E) {
      bool atMarker = false;
      for (size_t m : markers) atMarker = atMarker || m == i;
      if (!atMarker) src.Fail(lastLine, "the table bytes hold a marker pattern 0x0E 0x0E t 0x0E");
      i += 3;
    }
  }
  uint32_t sum = 0;
  for (char c : out) sum += uint32_t(int32_t(static_cast<signed char>(c)));
  out += {char(sum >> 24), char(sum >> 16), char(sum >> 8), char(sum), '\0', '\0'};
  return out;
}

}  // namespace dictc
