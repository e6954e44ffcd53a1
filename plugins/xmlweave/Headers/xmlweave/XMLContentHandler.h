// The first pass of the file reader: the SAX events of the file into an XML
// tree (elements, text, CDATA sections, comments, processing instructions),
// the application instruction's data kept for the second pass and the data
// blocks of other plug-ins; and the DTD the parser read.
#pragma once

#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "carbonlite/MacTypes.h"

class DTDAttribute;
class DTDTree;
class XMLAttribute;
class U16String;
class XMLItem;
class XMLValidate;

class XMLContentHandler : public XERCES_CPP_NAMESPACE::HandlerBase {
 public:
  XMLContentHandler();
  ~XMLContentHandler() override;

  void startElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& list) override;
  // The same with, for each attribute, where the parser keeps its name
  // (null: the list's own name), by which its definition is looked up.
  // With keys the element's name is a replayed record's, whose text stays
  // put at its address through the parse.
  void StartElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& list, const void* const* keys);
  void endElement(const XMLCh* const name) override;
  // Text arrives through DoCharacters.
  void characters(const XMLCh* const, const XMLSize_t) override {}
  void processingInstruction(const XMLCh* const target, const XMLCh* const data) override;
  void comment(const XMLCh* text, XMLSize_t length);
  void DoCharacters(const XMLCh* text, XMLSize_t length);
  // The same for text whose every unit is its byte (DocRead::SameAsByte).
  void DoBytes(const char* bytes, size_t length);
  void setIsCDATA(unsigned char b) { mInCDATA = b; }
  // The document's declaration: the encoding (KorlanErr 40 for one the
  // writer does not make) and standalone.
  void Declaration(const XMLCh* const encoding, const XMLCh* const standalone);
  // The open element's declaration holds text alone: its text item is
  // likely to be taken into it by the binding.
  void SetTextOnly(bool v) {
    if (!mStack.empty()) mStack.back().textOnly = v;
  }
  // For a reader that binds the tree: the first text of a text-only element
  // stays in the element (DocRead::sLoneTexts) instead of an item of its
  // own, since the binding would take it there; anything else the element
  // gets first puts it back into an item. An element's attributes wait as
  // names and values (DocRead::sReadLists) for the list the binding makes.
  void HoldForBinding(bool v) { mHoldForBinding = v; }
  // The children of the root that ended since the last call bound, for a
  // reader that binds while the parse goes on: after a batch of events
  // rather than at each child's end, so that the binding's code and data
  // stay in the caches for many children in turn.
  void BindWholeChildren();
  // A system id that is a file is read from it, a relative one beside the
  // file that refers to it; a missing file, or an id with another scheme
  // (never fetched), asks SearchInputSource for a replacement. Null: the
  // parse reports the id as unreadable.
  XERCES_CPP_NAMESPACE::InputSource* resolveEntity(XERCES_CPP_NAMESPACE::XMLResourceIdentifier* id);
  // Alert 25200 offers to choose the file (answer 1); none with prompts off.
  XERCES_CPP_NAMESPACE::InputSource* SearchInputSource(char* name);

  static short GetEncoding() { return mEncoding; }
  static void SetEncoding(short e) { mEncoding = e; }
  static unsigned char GetStandalone() { return mStandalone; }
  static void SetStandalone(unsigned char s) { mStandalone = s; }

 private:
  XMLItem* Parent() const;
  // Makes the item (the last child of the parent); errors as the handlers
  // report them.
  XMLItem* NewItem(XMLItem* parent, uint8_t type);
  // The text's handle to the open element (its item, or its held text).
  void TakeText(Handle h);
  void Fail(int16_t code);
  // The open element's held text goes back into a text item.
  void PutBackLoneText();

  // The open elements, with whether each holds text alone (SetTextOnly).
  struct Open {
    XMLItem* item;
    bool textOnly;
  };
  std::vector<Open> mStack;
  std::vector<XMLAttribute*> mKept;  // a start tag's attributes, reused
  // The pooled name by the parser's name pointer: an element declaration's
  // name stays put through the parse (its text is checked all the same).
  std::unordered_map<const XMLCh*, U16String*> mNames;
  // The last of mNames's entries seen in each of a few slots: a look-up
  // there costs no hash division.
  struct NameSlot {
    const XMLCh* name;
    U16String* pooled;
    uint32_t word;  // XMLItem::PooledNameWord(pooled)
  };
  std::array<NameSlot, 32> mNameSlots{};
  // Likewise a read attribute's pooled definition, by where the parser
  // keeps its name, at (the parser reuses its attribute slots, so the text
  // is checked too); a few entries, replaced as they collide.
  const DTDAttribute* PooledAttribute(const XMLCh* name, const void* at);
  struct AttributeName {
    const void* name;
    const DTDAttribute* pooled;
  };
  std::array<AttributeName, 16> mAttributeNames{};
  unsigned char mInCDATA = 0;
  uint8_t mReportErrors = 1;
  bool mHoldForBinding = false;
  XMLItem* mLoneHolder = nullptr;  // the open element holding its text, which grows
  XMLItem* mWholeChild = nullptr;  // the last child of the root that ended, not yet bound
  std::u16string mBanner1, mBanner2;
  bool mBanner1Seen = false, mBanner2Seen = false;

  static short mEncoding;
  static unsigned char mStandalone;
};

class MakeXMLList {
 public:
  MakeXMLList() = default;
  MakeXMLList(const MakeXMLList&) = delete;
  MakeXMLList& operator=(const MakeXMLList&) = delete;
  ~MakeXMLList();

  // Parses the file (a length-byte POSIX path) into the reader's tree.
  // Throws 1001 on parse errors, KorlanErr 40 for an unknown encoding; a DTD
  // without elements reports error 7 and leaves no DTD.
  void DoIt(unsigned char* path, long validationScheme);
  DTDTree* GetTree();  // the caller owns it
  // XMLContentHandler::HoldForBinding for the pass.
  void HoldForBinding(bool v) { mHoldForBinding = v; }

  static short GetEncoding() { return mEncoding; }
  static void SetEncoding(short e) { mEncoding = e; }
  static unsigned char GetStandalone() { return mStandalone; }
  static void SetStandalone(unsigned char s) { mStandalone = s; }

 private:
  DTDTree* mTree = nullptr;
  bool mHoldForBinding = false;
  static short mEncoding;
  static unsigned char mStandalone;
};

// Follows the parser's position over a tree that already exists, for the
// validator: the item of the element being parsed becomes its error item.
class XMLParserHandler : public XERCES_CPP_NAMESPACE::HandlerBase {
 public:
  explicit XMLParserHandler(XMLValidate* validate) : mValidate(validate) {}
  void startElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& list) override;
  void endElement(const XMLCh* const name) override;
  // The same for an element met without a parse, in the order of its tags.
  void Enter();
  void Leave();

 private:
  XMLValidate* mValidate;
  std::vector<XMLItem*> mStack;
  XMLItem* mNext = nullptr;  // taken when the parser enters the next element
};
