#include "xmlweave/XMLValidate.h"

#include <xercesc/util/XMLChar.hpp>

// Xerces-C 3 keeps the name and white-space checks of its XMLString in
// XMLChar1_0 (the XML 1.0 tables).
using xercesc::XMLChar1_0;

uint8_t XMLValidate::isPlatNameStart(const char16_t& c) {
  const XMLCh s[2] = {XMLCh(c), 0};
  return XMLChar1_0::isValidName(s, 1) ? 1 : 0;
}

uint8_t XMLValidate::isPlatNameChar(const char16_t& c) {
  return (c == u'_' || c == u':' || XMLChar1_0::isNameChar(XMLCh(c))) ? 1 : 0;
}

uint8_t XMLValidate::isPlatS(const char16_t& c) {
  const XMLCh s[2] = {XMLCh(c), 0};
  return XMLChar1_0::isAllSpaces(s, 1) ? 1 : 0;
}

uint8_t XMLValidate::isSpace(const char16_t& c) { return c == 0x20 ? 1 : 0; }
XMLValidate* XMLValidate::thisOne = nullptr;
