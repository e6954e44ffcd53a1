// The parser service other plug-ins reach through the factory: their XML
// text is parsed by the plug-in's one safe parser set-up and the events are
// forwarded, as the library's UTF-16 strings, to handler objects of theirs.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <cstdint>

#include "korlanAD/korlanAD.h"

// A parse error handed to the other plug-in's error handler; lives only for
// the duration of that call.
class ClientXmlParser_Exception : public korlanAD::XmlParser_Exception {
 public:
  explicit ClientXmlParser_Exception(const XERCES_CPP_NAMESPACE::SAXParseException& e);
  ClientXmlParser_Exception(const ClientXmlParser_Exception&) = delete;
  ClientXmlParser_Exception& operator=(const ClientXmlParser_Exception&) = delete;
  ~ClientXmlParser_Exception() override;
  const char* GetErrString() override;
  int32_t GetLine() override;
  int32_t GetColumn() override;

 private:
  XERCES_CPP_NAMESPACE::SAXParseException* mException = nullptr;  // null when copying failed
  char* mMessage = nullptr;                                        // 256 bytes, made on first use
};

class MyDocumentHandler : public XERCES_CPP_NAMESPACE::HandlerBase {
 public:
  explicit MyDocumentHandler(korlanAD::XmlParser_DocumentHandler* target) : mTarget(target) {}
  void startDocument() override;
  void startElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& attributes) override;
  void endElement(const XMLCh* const name) override;
  void characters(const XMLCh* const chars, const XMLSize_t length) override;
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override;
  void processingInstruction(const XMLCh* const target, const XMLCh* const data) override;

 private:
  korlanAD::XmlParser_DocumentHandler* mTarget;
};

class MyErrorHandler : public XERCES_CPP_NAMESPACE::ErrorHandler {
 public:
  explicit MyErrorHandler(korlanAD::XmlParser_ErrorHandler* target);
  void warning(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void resetErrors() override;

 private:
  korlanAD::XmlParser_ErrorHandler* mTarget;
};

// Final: the base has no virtual destructor, so the factory deletes it as
// this type.
class ClientXmlParser final : public korlanAD::XmlParser {
 public:
  ClientXmlParser() = default;
  void SetDocumentHandler(korlanAD::XmlParser_DocumentHandler* handler) override;
  void SetErrorHandler(korlanAD::XmlParser_ErrorHandler* handler) override;
  void ParseDocument(char* buffer, int32_t length) const override;
  void ParseDocument(char* buffer, int32_t length, unsigned int validation) const override;

 private:
  void Parse(const char* buffer, int32_t length, bool setScheme, unsigned int validation) const;

  korlanAD::XmlParser_DocumentHandler* mDocumentHandler = nullptr;  // not owned
  korlanAD::XmlParser_ErrorHandler* mErrorHandler = nullptr;        // not owned
};
