// dictc code: the code file of a language.
//
// Source lines (a token starting "#" begins a comment):
//   letter-rule on|off      the "-" line: whether the 7-bit letter rule holds
//   string TEXT             one of at most four strings (23 characters)
//   X CLASS [UPPER]         the class (0-96) of byte X and its upper-case partner
//   X..Y CLASS              the class of bytes X to Y
// A byte is one character or 0xNN; entries go up by byte value. Bytes not
// given have class 31 (byte 0x00 class 0).
//
// Output: a comment line, the "-" line, the strings (each after an
// apostrophe), then 16 table lines of 16 groups "PPCC " in hexadecimal.
#include <cstdio>

#include "Dictc.h"

namespace dictc {

CodeTable ReadCode(const std::string& path) {
  const Source src = ReadSource(path, false);
  CodeTable code;
  for (int c = 0; c < 256; ++c) {
    code.cls[c] = c == 0 ? 0 : 31;
    code.partner[c] = 0;
  }
  int last = -1, lastFrom = -1, pairs = 0;
  bool ruleSeen = false;
  for (const Line& line : src.lines) {
    const auto& t = line.tokens;
    if (t[0] == "letter-rule") {
      if (t.size() != 2 || (t[1] != "on" && t[1] != "off")) src.Fail(line.number, "letter-rule takes on or off");
      if (ruleSeen) src.Fail(line.number, "duplicate entry: letter-rule");
      ruleSeen = true;
      code.rule = t[1] == "on" ? 1 : 0;
      continue;
    }
    if (t[0] == "string") {
      const std::string text = line.text.size() > 6 ? line.text.substr(line.text.find_first_not_of(" \t", 6)) : "";
      if (text.empty() || text.size() > 23) src.Fail(line.number, "a string has 1 to 23 characters");
      if (code.strings.size() == 4) src.Fail(line.number, "more than four strings");
      code.strings.push_back(text);
      continue;
    }
    int from = -1, to = -1;
    const size_t dots = t[0].find("..");
    if (dots != std::string::npos && t[0].size() > 2) {
      from = ParseByte(t[0].substr(0, dots));
      to = ParseByte(t[0].substr(dots + 2));
    } else {
      from = to = ParseByte(t[0]);
    }
    if (from < 0 || to < 0) src.Fail(line.number, "unknown keyword: " + t[0]);
    if (to < from) src.Fail(line.number, "a range must go up");
    if (from < lastFrom) src.Fail(line.number, "unsorted entry");
    if (from <= last) src.Fail(line.number, "duplicate entry");
    if (t.size() < 2 || t.size() > 3) src.Fail(line.number, "a byte takes a class and an optional upper-case partner");
    int cls = -1;
    try {
      size_t used = 0;
      cls = std::stoi(t[1], &used);
      if (used != t[1].size()) cls = -1;
    } catch (...) {
    }
    if (cls < 0 || cls > 96) src.Fail(line.number, "a class is a number from 0 to 96");
    for (int c = from; c <= to; ++c) code.cls[c] = uint8_t(cls);
    if (t.size() == 3) {
      const int p = ParseByte(t[2]);
      if (from != to) src.Fail(line.number, "a range takes no partner");
      if (p <= 0 || from == 0) src.Fail(line.number, "a partner is a byte other than 0x00, of a byte other than 0x00");
      code.partner[from] = uint8_t(p);
      ++pairs;
    }
    last = to;
    lastFrom = from;
  }
  // The case table holds the "=", the pairs and a NUL in 250 bytes.
  if (2 * pairs + (code.rule == 1 ? 1 : 0) + 1 > 250) src.Fail(src.lines.back().number, "more case pairs than the case table holds");
  return code;
}

std::string WriteCode(const CodeTable& code) {
  std::string out = "* code file written by dictc\n";
  if (code.rule == 1) out += "-   7-bit letter rule\n";
  if (code.rule == 0) out += "----\n";
  for (const std::string& s : code.strings) out += "'" + s + "\n";
  char group[8];
  for (int row = 0; row < 16; ++row) {
    for (int k = 0; k < 16; ++k) {
      const int c = row * 16 + k;
      std::snprintf(group, sizeof group, "%02X%02X ", code.partner[c], code.cls[c]);
      out += group;
    }
    out += "\n";
  }
  return out;
}

}  // namespace dictc
