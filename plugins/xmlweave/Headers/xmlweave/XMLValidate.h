// Character classes of XML names and white space, by the XML library's
// rules (Xerces-C must be initialised).
#pragma once

#include <cstdint>

class XMLAttribute;
class XMLItem;
class XMLTree;

class XMLValidate {
 public:
  // The tree being validated and the item of the first error (the parser's
  // document handler keeps it at the element being parsed).
  XMLTree* GetTree() const { return mTree; }
  void SetTree(XMLTree* tree) { mTree = tree; }
  XMLItem* GetErrTag() const { return mErrTag; }
  void SetErrTag(XMLItem* item) { mErrTag = item; }
  XMLAttribute* GetErrAttribute() const { return mErrAttribute; }
  int16_t GetErr() const { return mErr; }
  void SetErr(int16_t code) { mErr = code; }
  static XMLValidate* thisOne;

  // The character alone is a valid XML name: it may start a name.
  static uint8_t isPlatNameStart(const char16_t& c);
  // A letter, "_", ":" or a name character.
  static uint8_t isPlatNameChar(const char16_t& c);
  // XML white space: space, tab, carriage return or line feed.
  static uint8_t isPlatS(const char16_t& c);
  // The space character alone.
  static uint8_t isSpace(const char16_t& c);

 private:
  XMLTree* mTree = nullptr;
  XMLItem* mErrTag = nullptr;
  XMLAttribute* mErrAttribute = nullptr;
  int16_t mErr = 0;
};
