// Character classes of the fraction, price and line-check code. Script 1 is
// Japanese: its characters come as two-byte Shift-JIS codes.
#include "typeextras/Typeextras.h"

bool spacebreak(uint16_t c) {
  switch (c) {
    case 7: case 9: case 11: case 12: case 13: case 15: case 16: case 32: case 202: return true;
    default: return false;
  }
}

bool isFractDigit(uint16_t c, int16_t script) {
  return (c >= '0' && c <= '9') || (script == 1 && c >= 0x824F && c <= 0x8258);
}

bool isSlash(uint16_t c, int16_t script) {
  return c == keyequivs[4] || c == keyequivs[5] || (script == 1 && c == 0x815E);
}

bool isDot(uint16_t c) { return c == '.'; }
bool isComma(uint16_t c) { return c == ','; }
bool isRadix(uint16_t c) { return isComma(c) || isDot(c); }

bool IsLetter(uint16_t c, int16_t script) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return script == 1 && ((c >= 0x8260 && c <= 0x8279) || (c >= 0x8281 && c <= 0x829A));
}
