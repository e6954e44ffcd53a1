// The message file and the small number helpers.
#include <cstring>

#include "dictengine/DhBase.h"

namespace dict {

const char* const dmess = "dmessage";
const char dherrm[5][35] = {
    "Can't open file:  ",
    "Unsufficient memory allocation.",
    "'tabspac' defined too small.",
    "'exdspac' defined too small.",
    "Checksum error in file:  ",
};
int32_t error = 0;
int32_t rc = 0;
char rbuf[kRbufSize];

namespace {

// These are the values error takes for codes 0 to 4, so a missing file gives 1 and a checksum
// error 3.
constexpr int32_t kClass[5] = {1, 2, 0, 0, 3};

}  // namespace

int DHERROR(const char* name, const char* text, int code, int mode) {
  // Mode 2 is silent: nothing is written and error keeps its value.
  if (mode == 2) return 0;
  FILE* f = std::fopen(dmess, "a");
  if (!f) return -1;
  if (!name) name = "";
  if (!text) text = "";
  int ok;
  if (code == -1) {
    ok = std::fprintf(f, "%s -Error:  %s !\n", name, text);
  } else {
    const bool known = code >= 0 && code < 5;
    error = known ? kClass[code] : 0;
    ok = std::fprintf(f, "%s -Error(%2d): %s  %s !\n", name, code, known ? dherrm[code] : "", text);
  }
  // Buffered text may reach the file only at the close, so its result counts too.
  const bool closed = std::fclose(f) == 0;
  return ok >= 0 && closed ? 0 : -1;
}

// Gives at least two digits, 7 as "07" and 123 as "123", and adds no NUL, so the caller's buffer
// must already hold one.
int DHHYNX(char* destination, int n) {
  if (n < 0 || n > 999) return -1;
  if (n >= 100) *destination++ = char('0' + n / 100);
  destination[0] = char('0' + n / 10 % 10);
  destination[1] = char('0' + n % 10);
  return 0;
}

// Reads hexadecimal digits: "1F" gives 31, and any other character, a blank included, gives -1.
int DHSSCAN(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return -1;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace dict
