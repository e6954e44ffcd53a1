// Character classes of XML names and white space, by the XML library's
// rules (Xerces-C must be initialised).
#pragma once

#include <cstdint>

class XMLValidate {
 public:
  // The character alone is a valid XML name: it may start a name.
  static uint8_t isPlatNameStart(const char16_t& c);
  // A letter, "_", ":" or a name character.
  static uint8_t isPlatNameChar(const char16_t& c);
  // XML white space: space, tab, carriage return or line feed.
  static uint8_t isPlatS(const char16_t& c);
  // The space character alone.
  static uint8_t isSpace(const char16_t& c);
};
