// The XML plug-in's object interface for other plug-ins. Another plug-in is
// built apart and calls every operation through the virtual tables, so the
// declaration order of each class's virtual operations is the contract;
// both sides compile this header with the same compiler (Itanium ABI: a
// virtual destructor fills two slots). Widths: 32-bit counts and offsets,
// 16-bit ids, pointer-sized item ids and handles. This header includes
// nothing of the plug-in's own.
#pragma once

#include <cstdint>

// A host file-information reference (as the plug-ins' support library has it).
using FFileInfoRef = int32_t;

namespace korlanAD {

using cbcode_t = int8_t;
using addata_t = uint8_t;

// An item id is the address of the plug-in's item; the class is never
// defined, only pointers to it travel.
class XmlItemId;

class XmlWorkspace;
class XmlTree;
class XmlItem;
class XmlItemAttributeList;
class XmlItemAttribute;
class DynamicContent;
class XternalRef;
class VUUID;
class ContextMenu;
class XmlParser;
class XmlParser_DocumentHandler;
class XmlParser_ErrorHandler;

// ---- callbacks --------------------------------------------------------

// Base of every parameter handed to a handler.
class _CbParam {
 public:
  explicit _CbParam(cbcode_t code) : mCbCode(code) {}
  virtual ~_CbParam() {}
  cbcode_t GetCbCode() const { return mCbCode; }
  int32_t GetCbErr() const { return mCbErr; }
  void SetCbErr(int32_t err) { mCbErr = err; }

 private:
  cbcode_t mCbCode;
  int32_t mCbErr = 0;
};

// The registration record another plug-in derives from and fills. The XML
// plug-in reads its fields inline, so they are part of the interface.
class AdCall {
 public:
  AdCall(int32_t receiver, cbcode_t code, int16_t priority)
      : mReceiver(receiver), mCbCode(code), mPriority(priority) {}
  virtual ~AdCall() {}
  // 0 lets the next handler run; any other value stops the calls.
  virtual int32_t HandleCallback(_CbParam& param) = 0;

  int32_t GetReceiver() const { return mReceiver; }
  cbcode_t GetCbCode() const { return mCbCode; }
  int16_t GetPriority() const { return mPriority; }
  int16_t GetReceiverResource() const { return mReceiverResource; }
  void SetReceiverResource(int16_t ref) { mReceiverResource = ref; }

 private:
  int32_t mReceiver;
  cbcode_t mCbCode;
  int16_t mPriority;
  int16_t mReceiverResource = 0;
};

class XwsFileParam : public _CbParam {
 public:
  using reason_t = uint8_t;
  using _CbParam::_CbParam;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
  virtual reason_t GetReason() = 0;
};

class XwsAssistTagParam : public _CbParam {
 public:
  using _CbParam::_CbParam;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
  virtual uint8_t GetSrcContType() = 0;
  virtual unsigned char GetTagsInserted() const = 0;
  virtual void SetDisplayCompleteAlert(unsigned char flag) = 0;

  // Read and written by handlers directly.
  unsigned char mStop = 0;            // code 7: set to keep the plug-in from tagging the drop
  unsigned char mAskInsertPos = 0;    // the session's options, code 8
  unsigned char mAskMultPath = 0;
  unsigned char mAskOnRuleConflict = 0;
  unsigned char mNeverAsk = 0;
  unsigned char mAppendToLast = 1;
  unsigned char mCut = 0;
};

class XmlExportTagParam : public _CbParam {
 public:
  using _CbParam::_CbParam;
  virtual XmlItem* GetXmlItem() = 0;
};

class XmlExportParam : public _CbParam {
 public:
  using _CbParam::_CbParam;
  virtual int32_t GetTarget() = 0;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
  virtual int16_t GetDestEncoding() = 0;
  virtual unsigned char WriteBuffer(void* data, int32_t length) = 0;
};

class ChangeXmlWorkspaceParam : public _CbParam {
 public:
  using _CbParam::_CbParam;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
};

class ConvertContentToXMLParam : public _CbParam {
 public:
  using _CbParam::_CbParam;
  virtual char** GetContentHandle() = 0;
  virtual int16_t GetFontID() = 0;
  virtual void SetConvertEncoding(unsigned char flag) = 0;
  virtual void SetHandled() = 0;
};

class ToolBarParam : public _CbParam {
 public:
  using toolbar_t = uint8_t;
  using _CbParam::_CbParam;
  virtual toolbar_t GetOpCode() = 0;
  virtual int32_t New() = 0;
  virtual int32_t GetItemId() = 0;
  virtual int32_t SetToolTip(int32_t itemId, unsigned char* text) = 0;
  virtual void SetHandled() = 0;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
};

class ContextMenuParam : public _CbParam {
 public:
  using opcode_t = uint8_t;
  using _CbParam::_CbParam;
  virtual opcode_t GetOpCode() = 0;
  virtual ContextMenu* GetMainContextMenu() = 0;
  virtual void SetHandled() = 0;
  virtual int16_t GetSelectMenuId() = 0;
  virtual int16_t GetSelectRow() = 0;
  virtual XmlWorkspace* GetXmlWorkspace() = 0;
  virtual XmlItem* GetXmlItem() = 0;
};

// ---- factory and workspaces ---------------------------------------------

class KorlanADFactory {
 public:
  virtual ~KorlanADFactory() {}
  virtual void RegisterAdCall(AdCall* call) = 0;
  virtual void UnregisterAdCall(AdCall* call) = 0;
  virtual void UnregisterAllAdCall(int32_t receiver) = 0;
  virtual void SetAdCallPriority(AdCall* call, int16_t priority) = 0;
  virtual int16_t GetLanguageId() = 0;
  virtual unsigned char CurrentXmlWorkspace() = 0;
  virtual XmlWorkspace* CreateCurrentXmlWorkspace() = 0;
  virtual int32_t GetXmlWorkspaceCount() = 0;
  virtual XmlWorkspace* CreateXmlWorkspaceAt(int32_t index, unsigned char fromStack) = 0;
  virtual XmlWorkspace* CreateXmlWorkspace(unsigned char (*uuid)[37]) const = 0;
  virtual void Dispose(XmlWorkspace* workspace) = 0;
  virtual int16_t OpenXmlWorkspace(FFileInfoRef* file, int32_t options) const = 0;
  virtual int16_t OpenXmlWorkspace(unsigned char* path, int32_t options) const = 0;
  virtual unsigned char CloseXmlWorkspace(XmlWorkspace** workspace, int32_t options) const = 0;
  virtual DynamicContent* CreateDynamicContent() = 0;
  virtual void Dispose(DynamicContent* content) = 0;
  virtual uint32_t GetDynamicContentMarkerId() const = 0;
  virtual int32_t GetDynamicContentMarkerSize() const = 0;
  virtual XmlParser* CreateXmlParser() const = 0;
  virtual void Dispose(XmlParser* parser) = 0;
  virtual uint16_t* UcharToU16(const unsigned char* src) = 0;
  virtual uint16_t* UcharToU16(const unsigned char* src, uint16_t* dst) = 0;
  virtual int32_t U16STRLEN(const uint16_t* s) = 0;
  virtual unsigned char* U16ToUchar(const uint16_t* s) = 0;
  virtual int16_t ConvertToEncoding(const unsigned char* src, int32_t srcLen, int16_t srcEncoding, unsigned char* dst,
                                    int32_t dstLen, int16_t dstEncoding) = 0;
  virtual void Dispose(XmlTree* tree) = 0;
  virtual void Dispose(XmlItem* item) = 0;
  virtual void Dispose(XmlItemAttributeList* list) = 0;
  virtual void Dispose(XmlItemAttribute* attribute) = 0;
  virtual XternalRef* CreateExternalReference(int32_t projectId) const = 0;
  virtual XternalRef* CreateExternalReference(XmlWorkspace* workspace) const = 0;
  virtual void Dispose(XternalRef* ref) = 0;
  virtual VUUID* CreateVUUID() const = 0;
  virtual VUUID* CreateVUUID(unsigned char (*uuid)[37]) const = 0;
  virtual void Dispose(VUUID* uuid) = 0;
  virtual int16_t AllocateContextMenuId() const = 0;
  virtual ContextMenu* CreateContextMenu(int16_t menuId) const = 0;
  virtual void Dispose(ContextMenu* menu) = 0;
};

class XmlWorkspace {
 public:
  virtual ~XmlWorkspace() {}
  virtual XmlWorkspace* Duplicate() = 0;
  virtual XmlTree* CreateXml() = 0;
  virtual XmlTree* GetXml() = 0;
  virtual void GetName(unsigned char* name) const = 0;
  virtual void GetPath(unsigned char* path) const = 0;
  virtual void GetFullPath(unsigned char* path) const = 0;
  virtual int16_t GetStandardFileReply(FFileInfoRef* file) const = 0;
  virtual void Goto(const XmlItem& item) = 0;
  virtual XmlItem* CreateCurrentItem() = 0;
  virtual unsigned char CreateCurrentItem(XmlItem** item, XmlItemAttribute** attribute) const = 0;
  virtual unsigned char ShowDynamicContent(XmlItem* item) const = 0;
  virtual unsigned char GetDynamicContentInfo(XmlItem* item, int16_t* docId, int32_t* boxId, int32_t* start,
                                              int32_t* end) = 0;
  virtual unsigned char TeGetSelection(int32_t* start, int32_t* end) const = 0;
  virtual unsigned char TeSetSelection(int32_t start, int32_t end, unsigned char redraw) const = 0;
  virtual unsigned char TeShowSelection(int32_t start, int32_t end) const = 0;
  virtual int32_t GetClientDataSize(uint32_t id) const = 0;
  virtual char* GetClientData(uint32_t id) const = 0;
  virtual unsigned char SetClientData(uint32_t id, char* data, int32_t size, addata_t flags, unsigned char replace) = 0;
  virtual unsigned char RemoveClientData(uint32_t id) = 0;
  virtual addata_t GetClientDataFlags(uint32_t id) const = 0;
  virtual unsigned char SetClientDataFlags(uint32_t id, addata_t flags) = 0;
  virtual unsigned char GetUniqueId(unsigned char (*uuid)[37]) const = 0;
  virtual int32_t GetDialogId() = 0;
  virtual char** ExportXMLWorkSpace(int16_t encoding, int16_t fileType) = 0;
  virtual unsigned char AssistTagItemSequence(int32_t article, XmlItem* item, unsigned char attribute,
                                              unsigned char placeholders, unsigned char pictureAttributes) = 0;
  virtual int32_t Save() const = 0;
  virtual int32_t SaveAs(FFileInfoRef* file, int32_t options, int16_t* encoding) const = 0;
  virtual int32_t SaveAs(unsigned char* path, int32_t options, int16_t* encoding) const = 0;
  virtual void SetDirty(unsigned char dirty) const = 0;
  virtual unsigned char IsDirty() const = 0;
  virtual unsigned char IsNew() const = 0;
  virtual unsigned char IsTemplate() const = 0;
  virtual void Show() const = 0;
  virtual void Hide() const = 0;
  virtual unsigned char IsHidden() const = 0;
  virtual unsigned char IsStandalone() const = 0;
  virtual int16_t GetDefEncoding() const = 0;
  virtual unsigned char IsDocValid(unsigned char report) const = 0;
};

// ---- tree, items, links, references and menus -------------------------

class XmlTree {
 public:
  virtual ~XmlTree() {}
  virtual XmlTree* Duplicate() = 0;
  virtual XmlItem* CreateRootItem() = 0;
  virtual XmlItem* CreateXmlItem(XmlItemId* id) const = 0;
  virtual XmlItemId* GetRootItemId() const = 0;
  virtual XmlItemId* GetChild(XmlItemId* id) const = 0;
  virtual XmlItemId* GetLastChild(XmlItemId* id) const = 0;
  virtual XmlItemId* GetParent(XmlItemId* id) const = 0;
  virtual XmlItemId* GetNextSibl(XmlItemId* id) const = 0;
  virtual XmlItemId* GetPrevSibl(XmlItemId* id) const = 0;
};

class XmlItem {
 public:
  virtual ~XmlItem() {}
  virtual XmlItem* Duplicate() = 0;
  virtual XmlItem* CreateChild() = 0;
  virtual XmlItem* CreateParent() = 0;
  virtual XmlItem* CreateNextSibl() = 0;
  // Length-prefixed UTF-16, owned by the item.
  virtual const uint16_t* GetName() const = 0;
  virtual int16_t GetItemType() const = 0;
  virtual unsigned char IsMixedContent() const = 0;
  virtual unsigned char IsANY() const = 0;
  virtual unsigned char IsEMPTY() const = 0;
  virtual unsigned char IsPCDATA() const = 0;
  virtual unsigned char IsCDATA() const = 0;
  virtual unsigned char IsPI() const = 0;
  virtual unsigned char IsCOMMENT() const = 0;
  virtual unsigned char CanHaveContent() const = 0;
  virtual unsigned char HasContent() const = 0;
  virtual int16_t GetContentType() const = 0;
  virtual char** GetContent() const = 0;
  virtual int32_t GetContentSize() const = 0;
  virtual void SetContent(char** text, int16_t contentType, char** runs) const = 0;
  virtual unsigned char SetContentFromCurText(unsigned char wholeBox) const = 0;
  virtual void RemoveContent() const = 0;
  virtual unsigned char HasAttributes() const = 0;
  virtual XmlItemAttributeList* CreateAttributeList() = 0;
  virtual unsigned char operator==(const XmlItem& other) const = 0;
  virtual unsigned char operator!=(const XmlItem& other) const = 0;
};

class XmlItemAttributeList {
 public:
  virtual ~XmlItemAttributeList() {}
  virtual int32_t GetXmlItemAttributeCount() const = 0;
  virtual XmlItemAttribute* CreateXmlItemAttributeAt(int32_t index) = 0;
};

class XmlItemAttribute {
 public:
  virtual ~XmlItemAttribute() {}
  virtual void GetName(unsigned char* name) const = 0;
  virtual int16_t GetType() const = 0;
  virtual int16_t GetDefValType() const = 0;
  virtual char** GetValue() const = 0;
};

class DynamicContent {
 public:
  virtual ~DynamicContent() {}
  virtual unsigned char GetDynamicContentInfoAt(int32_t index, XmlWorkspace** workspace, XmlItem** item, int32_t* start,
                                                int32_t* end) const = 0;
  virtual int32_t GetDynamicContentCount(int32_t start, int32_t end, int32_t box) = 0;
  virtual unsigned char GetDynamicContentInfoAtOffset(int32_t offset, int32_t box, XmlWorkspace** workspace,
                                                      XmlItem** item, int32_t* start, int32_t* end) = 0;
};

class XternalRef {
 public:
  virtual ~XternalRef() {}
  virtual int32_t GetXRefCount() = 0;
  virtual unsigned char GetSourceType() const = 0;
  virtual unsigned char GetSourcePath(unsigned char* path) = 0;
  virtual unsigned char GetSourceUniqueId(unsigned char (*uuid)[37]) = 0;
  virtual unsigned char GetXRefType(int32_t index) = 0;
  virtual unsigned char IsOpen(int32_t index) = 0;
  virtual unsigned char GetPath(int32_t index, unsigned char* path) = 0;
  virtual unsigned char GetUniqueId(int32_t index, unsigned char (*uuid)[37]) = 0;
};

class VUUID {
 public:
  virtual ~VUUID() {}
  virtual unsigned char GetString(unsigned char (*uuid)[37]) const = 0;
  virtual unsigned char operator==(const VUUID& other) const = 0;
  virtual unsigned char operator!=(const VUUID& other) const = 0;
};

class ContextMenu {
 public:
  virtual ~ContextMenu() {}
  virtual int16_t InsertMenuItem(unsigned char* text, int16_t position) const = 0;
  virtual int16_t InsertSeparator(int16_t position) const = 0;
  virtual unsigned char AttachHierMenu(ContextMenu* submenu, int16_t item) const = 0;
  virtual int16_t EnableMenuItem(int16_t item, unsigned char enable) const = 0;
  virtual unsigned char GetAuxData(int16_t item, int32_t* value) const = 0;
  virtual void SetAuxData(int16_t item, int32_t value) const = 0;
  virtual int16_t GetMenuId() const = 0;
  virtual int16_t GetRowCount() const = 0;
};

// ---- the parser service -------------------------------------------------

class XmlParser_Exception {
 public:
  virtual ~XmlParser_Exception() {}
  // The message alone, zero-terminated, at most 255 bytes; null without one.
  virtual const char* GetErrString() = 0;
  virtual int32_t GetLine() = 0;
  virtual int32_t GetColumn() = 0;
};

// Implemented by the other plug-in; entry 1 is never called.
class XmlParser_DocumentHandler {
 public:
  virtual ~XmlParser_DocumentHandler() {}
  // attributes: name 0, value 0, name 1, value 1, ..., then null; valid
  // during the call only.
  virtual void startElement(const uint16_t* name, const uint16_t** attributes) = 0;
  virtual void endElement(const uint16_t* name) = 0;
  virtual void characters(const uint16_t* chars, unsigned int length) = 0;
  virtual void ignorableWhitespace(const uint16_t* chars, unsigned int length) = 0;
  virtual void processingInstruction(const uint16_t* target, const uint16_t* data) = 0;
  virtual void startDocument() = 0;
};

// Implemented by the other plug-in; the XML plug-in clears both flags when
// a parse starts and sets one before each error or fatal-error report.
class XmlParser_ErrorHandler {
 public:
  virtual ~XmlParser_ErrorHandler() {}
  virtual void error(XmlParser_Exception& e) = 0;
  virtual void fatalError(XmlParser_Exception& e) = 0;
  virtual void warning(XmlParser_Exception& e) = 0;
  virtual void resetErrors() = 0;

  unsigned char mErrorFlag = 0;
  unsigned char mFatalErrorFlag = 0;
};

// No virtual destructor: the factory's Dispose frees it through its own type.
class XmlParser {
 public:
  virtual void SetDocumentHandler(XmlParser_DocumentHandler* handler) = 0;
  virtual void SetErrorHandler(XmlParser_ErrorHandler* handler) = 0;
  virtual void ParseDocument(char* buffer, int32_t length) const = 0;
  virtual void ParseDocument(char* buffer, int32_t length, unsigned int validation) const = 0;

 protected:
  ~XmlParser() = default;
};

}  // namespace korlanAD
