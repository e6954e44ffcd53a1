// Letter case by the code file's case table: the 7-bit rule when the table
// starts with "=", then (lower, upper) pairs.
#include "dictengine/DhCode.h"

namespace dict {

namespace {

enum Case { kNone = 0, kLower = 1, kUpper = 2 };

Case CaseOf(unsigned char c, unsigned char* partner) {
  const unsigned char* t = ctab;
  if (t[0] == '=') {
    if (c >= 65 && c <= 93) {
      *partner = static_cast<unsigned char>(c + 32);
      return kUpper;
    }
    if (c >= 97 && c <= 125) {
      *partner = static_cast<unsigned char>(c - 32);
      return kLower;
    }
    ++t;
  }
  for (; t[0] != 0 && t[1] != 0; t += 2) {
    if (c == t[0]) {
      *partner = t[1];
      return kLower;
    }
    if (c == t[1]) {
      *partner = t[0];
      return kUpper;
    }
  }
  return kNone;
}

// Classifies c and converts it by kind; the bits it adds.
int Step(char& ch, int kind) {
  unsigned char partner = 0;
  const Case k = CaseOf(static_cast<unsigned char>(ch), &partner);
  if (k == kNone) return 4;
  if ((kind == 1 && k == kUpper) || (kind == 2 && k == kLower) || kind == 3) ch = char(partner);
  return k;
}

}  // namespace

int DTCAPS(char* word, int kind) {
  int bits = 0;
  for (char* p = word; *p; ++p) bits |= Step(*p, kind);
  return bits;
}

int DTCAPIT(char* word) { return word[0] ? Step(word[0], 2) : 0; }

int DHCUPP(char* word) {
  int other = 0;
  for (char* p = word; *p; ++p) {
    if (*p == '~') continue;
    if (Step(*p, 2) == 4) other = 1;
  }
  return other;
}

}  // namespace dict
