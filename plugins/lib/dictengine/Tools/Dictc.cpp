// dictc: writes the dictionary engines' data files from readable sources.
//
//   dictc [LIMITS] code SOURCE OUT
//   dictc [LIMITS] table CODESOURCE SOURCE OUT
//   dictc [LIMITS] exceptions CODESOURCE WORDLIST OUTBASE   (OUTBASE.cat, OUTBASE.txt)
//   dictc [LIMITS] dictionary [--replace DTCR] [--omit-foreign] WORDLIST OUT
//     (--replace: the words' text bytes mapped through the replacement
//     table; --omit-foreign: words Mac Roman lacks are left out)
//
// LIMITS: --tabspac N, --excspac N, --exdspac N (the engine's defaults:
// 15000, 2000, 5000). An error stops with "file:line: message".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "Dictc.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out.flush()) throw dictc::Error(path + ":0: cannot write the file");
}

int Usage() {
  std::cerr << "usage: dictc [--tabspac N] [--excspac N] [--exdspac N] code SOURCE OUT\n"
               "       dictc [...] table CODESOURCE SOURCE OUT\n"
               "       dictc [...] exceptions CODESOURCE WORDLIST OUTBASE\n"
               "       dictc [...] dictionary [--replace DTCR] [--omit-foreign] WORDLIST OUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  dictc::Limits limits;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    char* end = nullptr;
    const long long v = std::strtoll(argv[i + 1], &end, 10);
    if (!end || *end || v <= 0 || v > (1 << 20)) return Usage();
    if (!std::strcmp(argv[i], "--tabspac")) limits.tabspac = v;
    else if (!std::strcmp(argv[i], "--excspac")) limits.excspac = v;
    else if (!std::strcmp(argv[i], "--exdspac")) limits.exdspac = v;
    else return Usage();
  }
  const int n = argc - i;
  if (n < 1) return Usage();
  const std::string cmd = argv[i];
  try {
    if (cmd == "code" && n == 3) {
      Write(argv[i + 2], dictc::WriteCode(dictc::ReadCode(argv[i + 1])));
    } else if (cmd == "table" && n == 4) {
      const dictc::CodeTable code = dictc::ReadCode(argv[i + 1]);
      Write(argv[i + 3], dictc::CompileTables(code, dictc::ReadSource(argv[i + 2], false), limits));
    } else if (cmd == "exceptions" && n == 4) {
      const dictc::CodeTable code = dictc::ReadCode(argv[i + 1]);
      std::string cat, text;
      dictc::CompileExceptions(code, dictc::ReadSource(argv[i + 2], true), limits, cat, text);
      Write(std::string(argv[i + 3]) + ".cat", cat);
      Write(std::string(argv[i + 3]) + ".txt", text);
    } else if (cmd == "dictionary" && n >= 3) {
      int a = i + 1;
      std::string replace;
      bool omit = false;
      for (; a < argc - 2; ++a) {
        if (!std::strcmp(argv[a], "--replace") && a + 1 < argc - 2) replace = argv[++a];
        else if (!std::strcmp(argv[a], "--omit-foreign")) omit = true;
        else return Usage();
      }
      if (a != argc - 2) return Usage();
      dictc::Source words = dictc::ReadSource(argv[a], true, omit);
      if (!replace.empty()) {
        uint8_t map[256];
        dictc::ReadReplacement(replace, map);
        for (dictc::Line& l : words.lines)
          for (char& c : l.text) c = char(map[static_cast<unsigned char>(c)]);
      }
      Write(argv[a + 1], dictc::CompileDictionary(words, limits));
    } else {
      return Usage();
    }
  } catch (const dictc::Error& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
