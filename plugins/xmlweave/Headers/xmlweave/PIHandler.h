// The document handler of the second pass: the application processing
// instruction's fragment into the shadow tree, the rules, the pool and the
// document attributes of a DocRead.
#pragma once

#include <xercesc/sax/HandlerBase.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class DocRead;
class DTDHint;
class Hint;
class HintSet;
class XMLItem;

class PIHandler : public XERCES_CPP_NAMESPACE::HandlerBase {
 public:
  explicit PIHandler(DocRead* reader);
  ~PIHandler() override;

  void startElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& list) override;
  void endElement(const XMLCh* const name) override;
  // Recorded, never thrown: the exception would outlive the parser's memory.
  void error(const XERCES_CPP_NAMESPACE::SAXParseException&) override { mFailed = true; }
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException&) override { mFailed = true; }

  DTDHint* GetDTDHint() const { return mDTDHint; }
  DTDHint* TakeDTDHint();
  void SetReportErrors(uint8_t b) { mReportErrors = b; }
  // A parse error, or a shadow element that could not be placed.
  bool Failed() const { return mFailed; }

 private:
  void ReadDocumentAttributes(XERCES_CPP_NAMESPACE::AttributeList& list);
  void ReadXRef(XERCES_CPP_NAMESPACE::AttributeList& list, bool own);
  void ReadRule(uint32_t code, XERCES_CPP_NAMESPACE::AttributeList& list);
  void ReadShadowItem(const XMLCh* name, XERCES_CPP_NAMESPACE::AttributeList& list);

  DocRead* mReader;
  DTDHint* mDTDHint = nullptr;
  HintSet* mHintSet = nullptr;
  Hint* mHint = nullptr;
  std::unique_ptr<Hint> mDropped;  // a rule of an element the DTD lacks, and its rules
  std::vector<XMLItem*> mStack;
  uint8_t mReportErrors = 1;
  bool mInDocs = false, mInRules = false, mInTree = false, mFailed = false;
};
