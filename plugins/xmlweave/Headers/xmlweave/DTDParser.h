// Loading a DTD through Xerces-C into the DTD model: the user's choice of a
// file, or a file given, or the grammar of a document just parsed; and the
// error handler that collects the parser's errors and shows them in the
// error-edit dialog beside the parsed text.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/util/NameIdPool.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xmlweave/Scope.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/WAPCB.h"

XERCES_CPP_NAMESPACE_BEGIN
class ContentSpecNode;
class DTDEntityDecl;
class DTDGrammar;
class XMLNotationDecl;
XERCES_CPP_NAMESPACE_END

// One reported problem; the message is in the host's 8-bit text.
struct ErrorHandlerStruct {
  char* message;
  int32_t line;
  int32_t column;
};

class ParserErrorHandler : public XERCES_CPP_NAMESPACE::ErrorHandler, public WAPCB {
 public:
  enum : int16_t { kDialogID = 23300 };
  enum : int32_t { kDismiss = 1, kTextList = 2, kErrorField = 3, kNextError = 4, kPreviousError = 5 };

  ParserErrorHandler();
  ParserErrorHandler(const ParserErrorHandler&) = delete;
  ParserErrorHandler& operator=(const ParserErrorHandler&) = delete;
  ~ParserErrorHandler() override;

  void warning(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& e) override;
  void resetErrors() override {}

  // Shows the error-edit dialog over the text buffer (set by the caller).
  void EditXML();
  long EditXMLWap(fdwapparamrec* rec);
  void ClearBuffer();

  void SetTextBuffer(const char* text) { mText = text; }
  uint8_t ErrorsSeen() const { return mErrorsSeen; }
  const std::vector<ErrorHandlerStruct>& GetErrors() const { return mErrors; }

  static void SetPathName(const uint8_t* name);
  static const uint8_t* GetPathName() { return mPathName; }

 private:
  void Record(const XERCES_CPP_NAMESPACE::SAXParseException& e);
  void ShowError(size_t index);

  std::vector<ErrorHandlerStruct> mErrors;
  const char* mText;
  uint8_t mErrorsSeen;
  size_t mCurrent = 0;  // the error the dialog shows

  static uint8_t mPathName[256];
};

struct ElementReferenceItem {
  const XMLCh* name;
  int32_t index;
};

class DTDParser {
 public:
  DTDParser();
  DTDParser(const DTDParser&) = delete;
  DTDParser& operator=(const DTDParser&) = delete;
  ~DTDParser();

  // Asks the user for a DTD file and loads it; errors are reported.
  void ParseDTD();
  // Loads the file; raises what goes wrong (KorlanErr or a platform code).
  void ParseDTD(FFileInfoRef file);
  // The grammar's root element: the library's grammar keeps none, so the
  // parser does; MakeDTD takes the first element enumerated when none is set.
  void SetRootElemId(XMLSize_t id) {
    mRootElemId = id;
    mRootSet = true;
  }
  // The grammar holds no parameter entities: the parser's list gives them.
  void MakeDTD(XERCES_CPP_NAMESPACE::DTDGrammar* grammar,
               const std::vector<const XERCES_CPP_NAMESPACE::DTDEntityDecl*>* parameterEntities = nullptr);
  uint8_t ParseSuccessful() const { return mParseSuccessful; }
  DTDTree* GetTree();  // the caller owns it
  void AssignNewID() { mDTDID = _nextDTDID++; }
  int32_t GetDTDID() const { return mDTDID; }
  int32_t GetDTDFileName(FFileInfoRef file);

  static int32_t _nextDTDID;

 private:
  using ElemEnum = XERCES_CPP_NAMESPACE::NameIdPoolEnumerator<XERCES_CPP_NAMESPACE::DTDElementDecl>;

  DTDElement* CreateDTDElement(const XERCES_CPP_NAMESPACE::DTDElementDecl* decl, uint8_t kind);
  void FillAttributeTable(const XERCES_CPP_NAMESPACE::DTDElementDecl* decl, DTDElement* element);
  void FillEntityNotations(XERCES_CPP_NAMESPACE::NameIdPoolEnumerator<XERCES_CPP_NAMESPACE::DTDEntityDecl>& entities,
                           XERCES_CPP_NAMESPACE::NameIdPoolEnumerator<XERCES_CPP_NAMESPACE::XMLNotationDecl>& notations);
  void PopulateDTDTree(DTDTree* tree, const XMLCh* rootName, XERCES_CPP_NAMESPACE::DTDGrammar* grammar);
  // index: the element's in the tree when known, else -1 (looked up by name).
  DTDItem* CreateDTDItem(const XERCES_CPP_NAMESPACE::DTDElementDecl* decl, uint8_t kind, int occurrenceType, bool top,
                         int32_t index = -1);
  static void DTDItemSettings(const XERCES_CPP_NAMESPACE::ContentSpecNode* node, DTDItem* item, int occurrenceType,
                              bool top);
  int32_t PopulateSubDTDTree(DTDTree* tree, DTDItem* parent, const XERCES_CPP_NAMESPACE::ContentSpecNode* node,
                             int parentType, bool top);
  // The element's index under that name, a new undefined element when the
  // table has none.
  int32_t ElementIndex(const XMLCh* name);

  // Looked up by the library's name as it stands (a leaf's), with no string
  // made for it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>()(s); }
  };
  std::unordered_map<std::u16string, ElementReferenceItem, NameHash, std::equal_to<>> mElementTable;
  std::unique_ptr<ElemEnum> mElemEnum;
  std::vector<int32_t> mDeclIndex;  // the element of each declaration, in MakeDTD's order
  DTDTree* mTree;
  int32_t mDTDID;
  uint8_t mParseSuccessful;
  XMLSize_t mRootElemId = 0;
  bool mRootSet = false;

  static int32_t childCount;
};
