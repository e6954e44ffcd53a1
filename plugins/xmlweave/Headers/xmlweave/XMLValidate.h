// Whether a workspace's tree is valid: the contents XML syntax restricts
// (processing instructions, CDATA sections, comments), item by item, then
// the whole tree exported with its DTD and parsed with validation. And the
// character classes of XML names and white space, by the XML library's
// rules (Xerces-C must be initialised).
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

class U16String;

class XMLAttribute;
class XMLItem;
class XMLTree;

class XMLValidate {
 public:
  enum : int16_t { kErrPI = 33, kErrCDATA = 34, kErrComment = 35 };

  // 1 valid; 0 an item's content is not allowed (GetErr, GetErrTag) or
  // memory ran out; -1 the parser found errors (shown in the error-edit
  // dialog) or the export failed. The name has no effect.
  int16_t Validate(XMLTree* tree, U16String* name);
  int16_t Validate(XMLTree* tree, const char* name);
  // The traversal visitor; false stops it at the first bad content.
  static bool ValidateXMLItem(XMLItem* item, XMLItem* parent);
  // The code (33, 34, 35 or 0) is written whenever code is given.
  static bool ValidateContentForXMLItem(XMLItem* item, Handle content, long size, int16_t* code);
  // The message of the error (length-byte text); false and empty without one.
  bool GetErrString(uint8_t* text);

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
