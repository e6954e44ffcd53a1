// The check of a workspace before it is saved: every required attribute
// gets a value (the user is asked once to fill them; IDs and references
// are generated), then the tree is validated against its DTD.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

class Doc;
class U16String;
class XMLAttribute;
class XMLItem;
class XMLTree;

class DocValidate {
 public:
  DocValidate() = default;
  DocValidate(const DocValidate&) = delete;
  DocValidate& operator=(const DocValidate&) = delete;
  ~DocValidate();

  // True when the workspace is valid or the user accepted it unchanged.
  bool Validate(Doc* doc);
  // Fills required attributes without asking; true when the tree is then
  // valid.
  bool MakeValidXML(XMLTree* tree, U16String* path);
  bool ValidateItemAttribute(XMLItem* item);
  bool ValidateAttribute(XMLItem* item);
  bool ValidateIDREF(XMLAttribute* attribute);
  bool CreateUniqueAttrID(XMLAttribute* attribute);
  int16_t GetErrCode() const { return mErrCode; }
  // The first error: its item and attribute (null when not in one).
  XMLItem* GetErrItem() const { return mErrItem; }
  XMLAttribute* GetErrAttribute() const { return mErrAttribute; }

  // The generation both the workspace and the check use: "kl" and a
  // counter for IDs, the tree's first ID or the kept value for references.
  static bool CreateUniqueAttrID(XMLTree* tree, XMLAttribute* attribute, long& counter, Handle& lastRef);

 private:
  Doc* mDoc = nullptr;
  XMLTree* mTree = nullptr;
  int16_t mErrCode = 0;
  XMLItem* mErrItem = nullptr;
  XMLAttribute* mErrAttribute = nullptr;
  long mIDCounter = 0;
  int16_t mFillAnswer = 0;
  int16_t mIDAnswer = 0;
  Handle mLastRef = nullptr;
};
