/*
 * Runs a Xerces SAX parse over a memory buffer on behalf of another plug-in and passes the events
 * to that plug-in's handlers. ClientXmlParser stores the handlers, which have to be set before
 * ParseDocument is called; each parse builds new adapter objects that turn library calls into
 * interface calls. Errors are wrapped in a short-lived ClientXmlParser_Exception, and flags in the
 * client's error handler record that they occurred. Exceptions stop at Parse, which returns
 * nothing, so a client learns of failure from its handler.
 */
#include "xmlweave/ClientXmlParser.h"

#include "xmlweave/ClientXmlWorkspace.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/Quickdraw.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/SafeParser.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// Both types are 16 bits wide, so the text is passed on without copying and is valid only as long
// as the library's own buffer.
const uint16_t* U16(const XMLCh* s) { return reinterpret_cast<const uint16_t*>(s); }

using PlugInResources = ClientUIBracket;

// The message in the local character set, cut to what fits in limit bytes
// without splitting a character: the cut is made on the UTF-16 text, so it
// holds for any local encoding.
std::string LocalText(const XMLCh* message, size_t limit) {
  if (!message) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(message));
  if (text.size() > limit) text.resize(limit);
  // Converts, measures and drops one character at a time until the result fits. With a limit of
  // 255, a text of 200 two-byte characters is shortened to 127, which take 254 bytes. The loop
  // ends at the latest with an empty text.
  while (true) {
    std::string bytes;
    if (char* t = XMLString::transcode(reinterpret_cast<const XMLCh*>(text.c_str()))) {
      bytes = t;
      // The library allocated this buffer, so it has to be returned through the library's release.
      XMLString::release(&t);
    }
    if (bytes.size() <= limit) return bytes;
    text.pop_back();
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();  // a lone high surrogate
  }
}

}  // namespace

ClientXmlParser_Exception::ClientXmlParser_Exception(const SAXParseException& e) {
  try {
    // A copy is kept because the library owns the original. If copying fails, the object stays
    // usable: the text is null and the line and column are 0.
    mException = new SAXParseException(e);
  } catch (...) {
    mException = nullptr;
  }
}

ClientXmlParser_Exception::~ClientXmlParser_Exception() {
  delete mException;
  delete[] mMessage;
}

// The returned text lives in a buffer owned by this object and dies with it. A handler that wants
// the message later must copy it before it returns.
const char* ClientXmlParser_Exception::GetErrString() {
  if (!mException) return nullptr;
  PlugInResources resources;
  constexpr size_t kBuffer = 256;
  // No exception may reach the calling plug-in: without memory, no text.
  try {
    if (!mMessage) mMessage = new char[kBuffer];
    // At most 255 bytes of text leave room for the terminator, which the size() + 1 below copies
    // as well.
    const std::string text = LocalText(mException->getMessage(), kBuffer - 1);
    std::memcpy(mMessage, text.c_str(), text.size() + 1);
  } catch (...) {
    return nullptr;
  }
  return mMessage;
}

int32_t ClientXmlParser_Exception::GetLine() { return mException ? int32_t(mException->getLineNumber()) : 0; }

int32_t ClientXmlParser_Exception::GetColumn() { return mException ? int32_t(mException->getColumnNumber()) : 0; }

void MyDocumentHandler::startDocument() {
  if (mTarget) mTarget->startDocument();
}

void MyDocumentHandler::startElement(const XMLCh* const name, AttributeList& attributes) {
  if (!mTarget) return;
  const uint16_t n = uint16_t(attributes.getLength());
  // Names and values alternate and a null ends the array: two attributes take five slots. The
  // extra slot also gives an element without attributes a valid array that holds just the null.
  std::vector<const uint16_t*> pairs(size_t(n) * 2 + 1, nullptr);
  for (uint16_t i = 0; i < n; ++i) {
    pairs[size_t(i) * 2] = U16(attributes.getName(i));
    pairs[size_t(i) * 2 + 1] = U16(attributes.getValue(i));
  }
  mTarget->startElement(U16(name), pairs.data());
}

void MyDocumentHandler::endElement(const XMLCh* const name) {
  if (mTarget) mTarget->endElement(U16(name));
}

void MyDocumentHandler::characters(const XMLCh* const chars, const XMLSize_t length) {
  if (mTarget) mTarget->characters(U16(chars), static_cast<unsigned int>(length));
}

void MyDocumentHandler::ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) {
  if (mTarget) mTarget->ignorableWhitespace(U16(chars), static_cast<unsigned int>(length));
}

void MyDocumentHandler::processingInstruction(const XMLCh* const target, const XMLCh* const data) {
  if (mTarget) mTarget->processingInstruction(U16(target), U16(data));
}

MyErrorHandler::MyErrorHandler(korlanAD::XmlParser_ErrorHandler* target) : mTarget(target) {
  if (mTarget) {
    // Parse makes a new adapter each time, so both flags start cleared for each document.
    mTarget->mErrorFlag = 0;
    mTarget->mFatalErrorFlag = 0;
  }
}

void MyErrorHandler::warning(const SAXParseException& e) {
  if (!mTarget) return;
  // The report is a local object; the client's handler must not keep a reference to it.
  ClientXmlParser_Exception report(e);
  mTarget->warning(report);
}

void MyErrorHandler::error(const SAXParseException& e) {
  if (!mTarget) return;
  ClientXmlParser_Exception report(e);
  // Set before the client's method runs, so the flag is visible inside it and remains set even if
  // that method throws.
  mTarget->mErrorFlag = 1;
  mTarget->error(report);
}

void MyErrorHandler::fatalError(const SAXParseException& e) {
  if (!mTarget) return;
  ClientXmlParser_Exception report(e);
  mTarget->mFatalErrorFlag = 1;
  mTarget->fatalError(report);
}

void MyErrorHandler::resetErrors() {
  if (mTarget) mTarget->resetErrors();
}

// Stores the pointer for later parses, so the handler must still exist when ParseDocument runs.
// With null, the adapter drops the events.
void ClientXmlParser::SetDocumentHandler(korlanAD::XmlParser_DocumentHandler* handler) { mDocumentHandler = handler; }

void ClientXmlParser::SetErrorHandler(korlanAD::XmlParser_ErrorHandler* handler) { mErrorHandler = handler; }

// This overload leaves the library's default validation scheme in place; the other one asks for a
// particular scheme.
void ClientXmlParser::ParseDocument(char* buffer, int32_t length) const { Parse(buffer, length, false, 0); }

void ClientXmlParser::ParseDocument(char* buffer, int32_t length, unsigned int validation) const {
  Parse(buffer, length, true, validation);
}

void ClientXmlParser::Parse(const char* buffer, int32_t length, bool setScheme, unsigned int validation) const {
  PlugInResources resources;
  // A negative length or a missing buffer is an empty document: the parse
  // then reports that it found no root element.
  static const XMLByte kNothing[1] = {0};
  // Both values below depend on this one test, so a null buffer is never paired with a positive
  // size.
  const bool some = buffer && length > 0;
  const XMLByte* bytes = some ? reinterpret_cast<const XMLByte*>(buffer) : kNothing;
  const XMLSize_t size = some ? XMLSize_t(length) : 0;
  // The handlers are other plug-ins' code: whatever leaves the parse, theirs
  // or the library's, ends it here.
  try {
    MyDocumentHandler documents(mDocumentHandler);
    MyErrorHandler errors(mErrorHandler);
    auto safe = MakeSafeParser<SAXParser>(&errors);  // destroyed before the adapters it points to
    SAXParser& parser = **safe;
    parser.setDocumentHandler(&documents);
    if (setScheme) {
      // Only the low byte selects the scheme: 0x101 is treated like 1.
      switch (validation & 0xFF) {
        case SAXParser::Val_Never: parser.setValidationScheme(SAXParser::Val_Never); break;
        case SAXParser::Val_Always: parser.setValidationScheme(SAXParser::Val_Always); break;
        case SAXParser::Val_Auto: parser.setValidationScheme(SAXParser::Val_Auto); break;
        default: break;  // no scheme of the library's: its default stands
      }
    }
    // The name serves as the document's identifier in error reports. The false argument leaves the
    // bytes with the caller, so the library does not free them.
    MemBufInputSource in(bytes, size, "Xmlfile", false);
    try {
      parser.parse(in);
    } catch (const OutOfMemoryException&) {
      // The same exception type covers a reached expansion limit and a real lack of memory. The
      // latter is thrown on to the outer handler, which ends the parse quietly.
      if (!safe->ExpansionLimitReached()) throw;
      // The library stops without a report: the caller must not take the
      // document for a good one.
      const std::u16string text = safe->ExpansionLimitText(u"document");
      // Sent through the adapter, not straight to the client, so that the fatal error flag is set
      // as for an ordinary fatal error. No position is known, so line and column are 0.
      errors.fatalError(SAXParseException(reinterpret_cast<const XMLCh*>(text.c_str()), nullptr,
                                          reinterpret_cast<const XMLCh*>(u"Xmlfile"), 0, 0));
    }
  } catch (...) {
  }
}
