// Validation of a workspace tree: the item stage and the parser stage.
#include "xmlweave/XMLValidate.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/SafeParser.h"
#include "xmlweave/XMLContentHandler.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"

XERCES_CPP_NAMESPACE_USE

int16_t XMLValidate::Validate(XMLTree* tree, U16String* name) {
  std::string n;
  if (name) {
    U16String c(*name);
    c.ToEncoding(U16String::kDefault);
    n.assign(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
  }
  return Validate(tree, n.c_str());
}

namespace {

struct BusyCursor {
  BusyCursor() { ad::adcursor_427(-1); }
  ~BusyCursor() { ad::adcursor_427(0); }
};

// The export (big-endian UTF-16 after its byte-order mark) as the text the
// parser reads, in encoding 121; null after a reported failure.
Handle Converted(Handle exported, int16_t& result) {
  const long size = long(GetHandleSize(exported)) - 1;  // without the closing zero
  Handle text = NewHandle(Size(size) * 4 + 4);
  if (!text) {
    DisposeHandle(exported);
    KorlanErr(int16_t(memFullErr)).GiveErr();
    result = 0;
    return nullptr;
  }
  // Native units for the converter.
  const auto* bytes = reinterpret_cast<const uint8_t*>(*exported);
  long at = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF ? 2 : 0;
  std::vector<uint16_t> units;
  units.reserve(size_t(size / 2));
  for (; at + 1 < size; at += 2) units.push_back(uint16_t(bytes[at] << 8 | bytes[at + 1]));
  DisposeHandle(exported);
  try {
    U16String::ConvertToEncoding(units.data(), int32_t(units.size() * 2), U16String::kUTF16, *text,
                                 int32_t(GetHandleSize(text)) - 2, 121);
  } catch (const KorlanErr& e) {
    DisposeHandle(text);
    KorlanErr(e).GiveErr();
    result = 0;
    return nullptr;
  } catch (int16_t e) {
    DisposeHandle(text);
    KorlanErr(e).GiveErr();
    result = 0;
    return nullptr;
  }
  SetHandleSize(text, Size(std::strlen(*text)));
  return text;
}

// Whether another plug-in takes part in an export (its text, tags or
// content conversion), which the read's verdict cannot cover.
bool ExportHooked() {
  for (int32_t code : {10, 11, 14, 15, 18})
    if (ADInterface::GetCb(code)) return true;
  return false;
}

// The element tags of an export of the items, in order, through the
// follower that a parse of it would drive.
void Follow(XMLItem* item, XMLParserHandler& follower) {
  for (; item; item = item->GetNext()) {
    const bool element = item->GetItemType() == kXMLElement;
    if (element) follower.Enter();
    Follow(item->GetChildItem(), follower);
    if (element) follower.Leave();
  }
}

std::string Bytes(const U16String* s) {
  if (!s) return {};
  U16String c(*s);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}

// An error found beside the parser's, reported as its errors are, at a
// place in the exported text.
void ReportAt(ParserErrorHandler& errors, const std::u16string& message, const char* text, const char* at) {
  XMLFileLoc line = 1, column = 1;
  for (const char* p = text; at && p < at && *p; ++p) {
    if (*p == '\n' || *p == '\r') {
      if (*p == '\r' && p[1] == '\n') ++p;
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  errors.error(SAXParseException(reinterpret_cast<const XMLCh*>(message.c_str()), nullptr, nullptr, line, column));
}

// Xerces-C takes a fragment identifier in an entity's system identifier,
// which XML makes an error and other parsers (xmllint) refuse: the file a
// save writes would not be read there. Reported as the parser's errors
// are, at the identifier in the exported text.
void ReportFragments(const DTDTree* dtd, ParserErrorHandler& errors, const char* text) {
  if (!dtd) return;
  auto check = [&](const EDecl* e) {
    if (!e || e->GetText()) return;  // an internal entity
    const std::string system = Bytes(e->GetSystemId());
    if (system.find('#') == std::string::npos) return;
    const std::string message = "Fragment identifier in the system identifier of entity '" + Bytes(e->GetName()) + "'";
    ReportAt(errors, std::u16string(message.begin(), message.end()), text, std::strstr(text, system.c_str()));
  };
  for (const GDecl* g : const_cast<DTDTree*>(dtd)->GetGEDecls()) check(g);
  for (const PDecl* p : const_cast<DTDTree*>(dtd)->GetPEDecls()) check(p);
}

// A tab, line feed or return that a character reference puts into the
// value of a list type (IDREFS, ENTITIES, NMTOKENS) stays one after the
// value's normalization, and only a space parts the tokens: the value is
// invalid, which Xerces-C does not report (it splits at any white space)
// and xmllint does. Reported at the end of the element's start tag.
class ListValueCheck : public XMLDocumentHandler {
 public:
  ListValueCheck(const SAXParser& parser, ParserErrorHandler& errors, const char* text, size_t length)
      : mParser(parser), mErrors(errors), mText(text), mLength(length) {}
  void startElement(const XMLElementDecl&, unsigned int, const XMLCh*, const RefVectorOf<XMLAttr>& attributes,
                    XMLSize_t count, bool, bool) override {
    for (XMLSize_t i = 0; i < count; ++i) {
      const XMLAttr* a = attributes.elementAt(i);
      const XMLAttDef::AttTypes type = a->getType();
      if (type != XMLAttDef::IDRefs && type != XMLAttDef::Entities && type != XMLAttDef::NmTokens) continue;
      const XMLCh* v = a->getValue();
      bool apart = false;
      for (; v && *v && !apart; ++v) apart = *v == 0x09 || *v == 0x0A || *v == 0x0D;
      if (!apart) continue;
      std::u16string message = u"The value of attribute '";
      message += reinterpret_cast<const char16_t*>(a->getQName());
      message += u"' parts its tokens with a tab, line feed or return, where its type allows only spaces";
      ReportAt(mErrors, message, mText, mText + std::min<size_t>(size_t(mParser.getSrcOffset()), mLength));
    }
  }
  void docCharacters(const XMLCh*, XMLSize_t, bool) override {}
  void docComment(const XMLCh*) override {}
  void docPI(const XMLCh*, const XMLCh*) override {}
  void endDocument() override {}
  void endElement(const XMLElementDecl&, unsigned int, bool, const XMLCh*) override {}
  void endEntityReference(const XMLEntityDecl&) override {}
  void ignorableWhitespace(const XMLCh*, XMLSize_t, bool) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startEntityReference(const XMLEntityDecl&) override {}
  void XMLDecl(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*) override {}

 private:
  const SAXParser& mParser;
  ParserErrorHandler& mErrors;
  const char* mText;
  size_t mLength;
};

}  // namespace

int16_t XMLValidate::Validate(XMLTree* tree, const char*) {
  BusyCursor busy;
  mTree = tree;
  mErr = 0;
  mErrTag = nullptr;
  thisOne = this;
  if (!tree) return -1;
  tree->TraverseTree(tree->GetTopItem(), 1, ValidateXMLItem);
  if (mErr) return 0;

  // An earlier validation's parse found the export of this very tree
  // valid: the same tree exports the same text, so its verdict (and the
  // item the parse leaves as the error item) is known without writing and
  // parsing it. The read's parse of the source gives no such answer: the
  // export need not say what the source said.
  if (tree->IsUnchangedSinceValid() && !ExportHooked()) {
    XMLParserHandler follower(this);
    Follow(tree->GetXMLRoot(), follower);
    return 1;
  }

  Handle exported = nullptr;
  {
    XMLExport e(tree, U16String::kUTF16, XMLExport::kOptStandalone, 0, 0);
    exported = e.GetExportHandle();
  }
  if (!exported) return -1;
  int16_t result = 1;
  Handle text = Converted(exported, result);
  if (!text) return result;

  const size_t length = size_t(GetHandleSize(text));
  std::unique_ptr<char[]> copy(new char[length + 1]);
  std::memcpy(copy.get(), *text, length);
  copy[length] = 0;
  DisposeHandle(text);
  try {
    ParserErrorHandler errors;
    XMLParserHandler follower(this);
    auto safe = MakeSafeParser<SAXParser>(&errors);
    SAXParser& parser = **safe;
    // An automatic scheme turns validation on only at the document
    // element, after the declarations have gone by unchecked (duplicate
    // types of a mixed model, an ID with a default, an undeclared entity
    // in the subset): a file xmllint refuses would be called valid. The
    // export carries its whole DTD whenever the tree has one.
    parser.setValidationScheme(tree->GetDTD() ? SAXParser::Val_Always : SAXParser::Val_Auto);
    parser.setErrorHandler(&errors);
    parser.setDocumentHandler(&follower);
    ListValueCheck lists(parser, errors, copy.get(), length);
    parser.installAdvDocHandler(&lists);
    errors.SetTextBuffer(copy.get());
    MemBufInputSource in(reinterpret_cast<const XMLByte*>(copy.get()), length, "Xmlfile");
    parser.parse(in);
    if (!errors.ErrorsSeen() && !parser.getErrorCount()) ReportFragments(tree->GetDTD(), errors, copy.get());
    if (errors.ErrorsSeen() || parser.getErrorCount()) {
      errors.EditXML();
      result = -1;
    } else if (!ExportHooked()) {
      tree->NoteValid();
    }
    errors.SetTextBuffer(nullptr);
  } catch (int16_t e) {
    ad::aderror_637(e);
    result = -1;
  } catch (const KorlanErr& e) {
    ad::aderror_637(e.mCode);
    result = -1;
  } catch (...) {
    result = -1;
  }
  return result;
}

bool XMLValidate::ValidateXMLItem(XMLItem* item, XMLItem*) {
  if (!item || !item->HasContent()) return true;
  if (!item->IsPI() && !item->IsCDATA() && !item->IsCOMMENT()) {
    // No other kind's content is refused: its check would only clear the
    // code, which a walk stopping at the first refusal finds clear already
    // (so the content's size is not asked for each text).
    if (thisOne && thisOne->mErr && item->GetTagContentSize() > 0) thisOne->mErr = 0;
    return true;
  }
  if (item->GetTagContentSize() <= 0) return true;
  int16_t* code = thisOne ? &thisOne->mErr : nullptr;
  const bool ok = ValidateContentForXMLItem(item, item->GetTagContent(), item->GetTagContentSize(), code);
  if (!ok && thisOne) thisOne->mErrTag = item;
  return ok;
}

bool XMLValidate::ValidateContentForXMLItem(XMLItem* item, Handle content, long size, int16_t* code) {
  int16_t c = 0;
  bool ok = true;
  if (!item || !content || size <= 0) {
    ok = false;
  } else if (item->IsPI() && !ValidatePIContent(content)) {
    ok = false;
    c = kErrPI;
  } else if (item->IsCDATA() && !ValidateCDATAContent(content)) {
    ok = false;
    c = kErrCDATA;
  } else if (item->IsCOMMENT() && !ValidateCommentContent(content)) {
    ok = false;
    c = kErrComment;
  }
  if (code) *code = c;
  return ok;
}

bool XMLValidate::GetErrString(uint8_t* text) {
  text[0] = 0;
  if (!mErr) return false;
  const int16_t saved = CurResFile();
  if (MainAD::adResFNum > 0) UseResFile(MainAD::adResFNum);
  KorlanErrMgr* m = KorlanErrMgr::GetInstance();
  GetIndString(text, int16_t(m->GetResourceID() + MainAD::GetVFLMenuLangID()), int16_t(mErr + m->GetNumErrors()));
  UseResFile(saved);
  return true;
}

// --- attribute values ------------------------------------------------------------------

bool XMLTree::ValidateAttributeContent(XMLAttribute* attribute, const char* bytes, long length) {
  if (!attribute) return true;
  const uint16_t type = attribute->GetType();
  if (type == kAttENTITY || type == kAttENTITIES) return true;
  const bool list = type == kAttIDREFS || type == kAttNMTOKENS;
  const bool names = type == kAttID || type == kAttIDREF || type == kAttIDREFS;
  if (names && length <= 0) return false;
  bool tokenStart = true;
  for (long i = 0; i < length; ++i) {
    const char16_t c = char16_t(uint8_t(bytes[i]));
    if (list && i > 0 && XMLValidate::isPlatS(c)) {
      tokenStart = true;
      continue;
    }
    if (names && tokenStart) {
      if (!XMLValidate::isPlatNameStart(c)) return false;
    } else if (!XMLValidate::isPlatNameChar(c)) {
      return false;
    }
    tokenStart = false;
  }
  return true;
}
