// Data files assembled byte by byte from their layouts, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dicttest {

// A code file assembled from its layout: a comment, an optional "-" line,
// apostrophe strings, then `lines` table lines of 16 groups "PPCC ".
struct CodeImage {
  uint8_t cls[256];
  uint8_t upper[256];
  std::string dash = "-   7-bit rule";  // empty: no "-" line
  std::vector<std::string> strings;
  int lines = 16;
  CodeImage();
  std::string Text() const;
};

// A latin code table: a-z letters 1-26 with partners A-Z (which are letters
// too), digits class 31, blank 32, "'" 34, "*" 35, "-" 36, "." 40, CR 45,
// LF 0.
CodeImage LatinCode();

// Big-endian helpers for hand-assembled images.
std::string Be32(uint32_t v);
// The table-file trailer: checksum of the signed bytes, 0, 0.
std::string WithTrailer(const std::string& body);

// A catalogue: header of 6 bytes, entries {high mod 256, low, c1, c2}, end.
struct Block {
  uint32_t offset;
  std::string key;
};
std::string Catalogue(const std::vector<Block>& blocks);

}  // namespace dicttest
