// dictc: the compiler of the dictionary engines' data files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dictc {

// A build error: "file:line: message".
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Line {
  int number;
  std::string text;  // Mac Roman, comment and surrounding blanks removed
  std::vector<std::string> tokens;
};

struct Source {
  std::string path;
  std::vector<Line> lines;
  [[noreturn]] void Fail(int line, const std::string& message) const;
};

// Reads a UTF-8 source. With `wordList` a line is an entry as it stands and
// only lines starting "#" are comments; otherwise a token starting "#"
// begins a comment. With `omitForeign` a line that Mac Roman cannot write is
// left out instead of failing the build.
Source ReadSource(const std::string& path, bool wordList, bool omitForeign = false);

// One byte: a single character, or 0xNN.
int ParseByte(const std::string& token);

struct CodeTable {
  uint8_t cls[256];
  uint8_t partner[256];
  int rule = -1;  // -1 no "-" line, 1 the 7-bit rule, 0 without it
  std::vector<std::string> strings;
};

CodeTable ReadCode(const std::string& path);
std::string WriteCode(const CodeTable& code);

struct Limits {
  int64_t tabspac = 15000;
  int64_t excspac = 2000;
  int64_t exdspac = 5000;
};

std::string CompileTables(const CodeTable& code, const Source& src, const Limits& limits);
void CompileExceptions(const CodeTable& code, const Source& src, const Limits& limits, std::string& catalogue,
                       std::string& text);

// The spelling dictionary ("dt??.bin") from a word list in the dictionary's
// own bytes.
std::string CompileDictionary(const Source& words, const Limits& limits);

// A replacement table ("dtcrnn": lines of a source and a target byte in
// hexadecimal; empty lines and lines starting with a blank are comments)
// as the byte map from text to dictionary bytes.
void ReadReplacement(const std::string& path, uint8_t map[256]);

}  // namespace dictc
