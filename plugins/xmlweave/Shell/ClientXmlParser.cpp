#include "xmlweave/ClientXmlParser.h"

XERCES_CPP_NAMESPACE_USE

ClientXmlParser_Exception::ClientXmlParser_Exception(const SAXParseException&) {}
ClientXmlParser_Exception::~ClientXmlParser_Exception() {}
const char* ClientXmlParser_Exception::GetErrString() { return nullptr; }
int32_t ClientXmlParser_Exception::GetLine() { return 0; }
int32_t ClientXmlParser_Exception::GetColumn() { return 0; }

void MyDocumentHandler::startDocument() {}
void MyDocumentHandler::startElement(const XMLCh* const, AttributeList&) {}
void MyDocumentHandler::endElement(const XMLCh* const) {}
void MyDocumentHandler::characters(const XMLCh* const, const XMLSize_t) {}
void MyDocumentHandler::ignorableWhitespace(const XMLCh* const, const XMLSize_t) {}
void MyDocumentHandler::processingInstruction(const XMLCh* const, const XMLCh* const) {}

MyErrorHandler::MyErrorHandler(korlanAD::XmlParser_ErrorHandler* target) : mTarget(target) {}
void MyErrorHandler::warning(const SAXParseException&) {}
void MyErrorHandler::error(const SAXParseException&) {}
void MyErrorHandler::fatalError(const SAXParseException&) {}
void MyErrorHandler::resetErrors() {}

void ClientXmlParser::SetDocumentHandler(korlanAD::XmlParser_DocumentHandler* handler) { mDocumentHandler = handler; }
void ClientXmlParser::SetErrorHandler(korlanAD::XmlParser_ErrorHandler* handler) { mErrorHandler = handler; }
void ClientXmlParser::ParseDocument(char* buffer, int32_t length) const { Parse(buffer, length, false, 0); }
void ClientXmlParser::ParseDocument(char* buffer, int32_t length, unsigned int validation) const {
  Parse(buffer, length, true, validation);
}
void ClientXmlParser::Parse(const char*, int32_t, bool, unsigned int) const {}
