// The parameters the plug-in hands other plug-ins' handlers: made on the
// stack where a callback is raised, with the objects they make owned by
// them (except the context-menu object's popup, which is the window's).
#pragma once

#include <cstdint>
#include <new>

#include "korlanAD/korlanAD.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/ClientXmlItems.h"

// Carries one callback's facts to the handlers and their answers back. The code raising the
// callback builds a parameter, handlers read it through the interface getters and set flags or add
// buttons, and the raiser then reads the results through getters that are not part of the
// interface. Document, item and exporter pointers are borrowed and have to outlive the parameter,
// while the workspace and item views made for handlers end with it. The parameters therefore
// cannot be copied where they hold such a view.
class ClientXmlWorkspace;
class Doc;
class DPopup;
class XMLExport;
class XMLItem;
// An enum can be declared ahead of its definition only with a fixed underlying type, and the
// definition has to name the same one.
enum VFLContentType : int16_t;

class ClientXwsFileParam final : public korlanAD::XwsFileParam {
 public:
  ClientXwsFileParam(korlanAD::cbcode_t code, Doc* doc, reason_t reason);
  ~ClientXwsFileParam() override;
  // A copy would hold the same mWorkspace, and both destructors would then release one view.
  ClientXwsFileParam(const ClientXwsFileParam&) = delete;
  ClientXwsFileParam& operator=(const ClientXwsFileParam&) = delete;

  korlanAD::XmlWorkspace* GetXmlWorkspace() override;
  reason_t GetReason() override { return mReason; }

 private:
  Doc* mDoc;
  // Null means no view has been made. The view belongs to the parameter, so a handler's pointer to
  // it is good only while the parameter exists.
  ClientXmlWorkspace* mWorkspace = nullptr;
  reason_t mReason;
};

class ClientXwsAssistTagParam final : public korlanAD::XwsAssistTagParam {
 public:
  ClientXwsAssistTagParam(korlanAD::cbcode_t code, Doc* doc, VFLContentType source, unsigned char tagsInserted);
  ~ClientXwsAssistTagParam() override;
  ClientXwsAssistTagParam(const ClientXwsAssistTagParam&) = delete;
  ClientXwsAssistTagParam& operator=(const ClientXwsAssistTagParam&) = delete;

  korlanAD::XmlWorkspace* GetXmlWorkspace() override;
  // The source is kept in 8 bits although VFLContentType has 16, so only values from 0 to 255 come
  // back unchanged; 256 would read as 0.
  uint8_t GetSrcContType() override { return mSource; }
  unsigned char GetTagsInserted() const override { return mTagsInserted; }
  // The last call wins when several handlers set the flag, since each one simply overwrites
  // mDisplayAlert.
  void SetDisplayCompleteAlert(unsigned char flag) override { mDisplayAlert = flag; }
  unsigned char GetDisplayCompletedAlert() const { return mDisplayAlert; }

 private:
  Doc* mDoc;
  ClientXmlWorkspace* mWorkspace = nullptr;
  uint8_t mSource;
  unsigned char mTagsInserted;
  // Starts at 1, so the alert stays on unless a handler turns it off.
  unsigned char mDisplayAlert = 1;
};

class ClientXmlExportTagParam final : public korlanAD::XmlExportTagParam {
 public:
  ClientXmlExportTagParam(korlanAD::cbcode_t code, XMLItem* item);
  ~ClientXmlExportTagParam() override;
  ClientXmlExportTagParam(const ClientXmlExportTagParam&) = delete;
  ClientXmlExportTagParam& operator=(const ClientXmlExportTagParam&) = delete;

  // Returns the stored view and never makes one, so mItemObject has to be set before a handler can
  // ask; until then the answer is null.
  korlanAD::XmlItem* GetXmlItem() override { return mItemObject; }

 private:
  XMLItem* mItem;
  ClientXmlItem* mItemObject = nullptr;
};

class ClientXmlExportParam final : public korlanAD::XmlExportParam {
 public:
  ClientXmlExportParam(korlanAD::cbcode_t code, Doc* doc, XMLExport* exporter, int32_t target, int16_t encoding);
  ~ClientXmlExportParam() override;
  ClientXmlExportParam(const ClientXmlExportParam&) = delete;
  ClientXmlExportParam& operator=(const ClientXmlExportParam&) = delete;

  int32_t GetTarget() override { return mTarget; }
  korlanAD::XmlWorkspace* GetXmlWorkspace() override;
  int16_t GetDestEncoding() override { return mEncoding; }
  // Reaches the running export through mExport, so the exporter has to stay alive until the
  // handlers have returned.
  unsigned char WriteBuffer(void* data, int32_t length) override;

 private:
  Doc* mDoc;
  ClientXmlWorkspace* mWorkspace = nullptr;
  XMLExport* mExport;
  int32_t mTarget;
  int16_t mEncoding;
};

class ClientChangeXmlWorkspaceParam final : public korlanAD::ChangeXmlWorkspaceParam {
 public:
  ClientChangeXmlWorkspaceParam(korlanAD::cbcode_t code, Doc* doc);
  ~ClientChangeXmlWorkspaceParam() override;
  ClientChangeXmlWorkspaceParam(const ClientChangeXmlWorkspaceParam&) = delete;
  ClientChangeXmlWorkspaceParam& operator=(const ClientChangeXmlWorkspaceParam&) = delete;

  korlanAD::XmlWorkspace* GetXmlWorkspace() override;

 private:
  Doc* mDoc;
  ClientXmlWorkspace* mWorkspace = nullptr;
};

class ClientConvertContentToXMLParam final : public korlanAD::ConvertContentToXMLParam {
 public:
  ClientConvertContentToXMLParam(korlanAD::cbcode_t code, char** content, int16_t font)
      : ConvertContentToXMLParam(code), mContent(content), mFont(font) {}

  // Handler and raiser share the same handle, so text changed through it is seen by the raiser
  // without being handed back.
  char** GetContentHandle() override { return mContent; }
  int16_t GetFontID() override { return mFont; }
  void SetConvertEncoding(unsigned char flag) override { mConvertEncoding = flag; }
  // Works one way: no method clears the flag, so once one handler has claimed the content it stays
  // claimed for this parameter's lifetime.
  void SetHandled() override { mHandled = 1; }
  unsigned char GetConvertEncoding() const { return mConvertEncoding; }
  unsigned char GetHandled() const { return mHandled; }

 private:
  char** mContent;
  int16_t mFont;
  // Conversion is on by default; a handler whose result needs none has to pass 0 to
  // SetConvertEncoding.
  unsigned char mConvertEncoding = 1;
  unsigned char mHandled = 0;
};

// One button a handler added to the window's toolbar.
class ToolBarInfo {
 public:
  explicit ToolBarInfo(int32_t id) : mDlgItemId(id) {}
  int32_t GetDlgItemId() const { return mDlgItemId; }

 private:
  int32_t mDlgItemId;
};

class ClientToolBarParam final : public korlanAD::ToolBarParam {
 public:
  // An operation that concerns no particular button can leave itemId out, and GetItemId then
  // returns -1.
  ClientToolBarParam(korlanAD::cbcode_t code, toolbar_t op, Doc* doc, int32_t itemId = -1);
  ~ClientToolBarParam() override;
  ClientToolBarParam(const ClientToolBarParam&) = delete;
  ClientToolBarParam& operator=(const ClientToolBarParam&) = delete;

  toolbar_t GetOpCode() override { return mOp; }
  int32_t New() override;
  int32_t GetItemId() override { return mItemId; }
  int32_t SetToolTip(int32_t, unsigned char*) override { return 0; }
  void SetHandled() override { mHandled = 1; }
  korlanAD::XmlWorkspace* GetXmlWorkspace() override;

  // Changes the id alone. After a handler has called SetHandled, SetItemId(5) makes GetItemId
  // return 5 while GetHandled still returns 1.
  void SetItemId(int32_t id) { mItemId = id; }
  unsigned char GetHandled() const { return mHandled; }
  // Gives the parameter's own list by reference, so the buttons have to be read before the
  // parameter goes away.
  ArrayOfPtrsTo<ToolBarInfo>& GetToolInfo() { return mTools; }

 private:
  toolbar_t mOp;
  ArrayOfPtrsTo<ToolBarInfo> mTools{1};
  Doc* mDoc;
  ClientXmlWorkspace* mWorkspace = nullptr;
  int32_t mItemId;
  unsigned char mHandled = 0;
};

class ClientContextMenuParam final : public korlanAD::ContextMenuParam {
 public:
  ClientContextMenuParam(korlanAD::cbcode_t code, opcode_t op, DPopup* popup, Doc* doc, XMLItem* item);
  ~ClientContextMenuParam() override;
  // Besides sharing the views, a copied mMenu would still point into the storage of the parameter
  // it was copied from.
  ClientContextMenuParam(const ClientContextMenuParam&) = delete;
  ClientContextMenuParam& operator=(const ClientContextMenuParam&) = delete;

  opcode_t GetOpCode() override { return mOp; }
  korlanAD::ContextMenu* GetMainContextMenu() override;
  void SetHandled() override { mHandled = 1; }
  int16_t GetSelectMenuId() override;
  int16_t GetSelectRow() override;
  korlanAD::XmlWorkspace* GetXmlWorkspace() override;
  korlanAD::XmlItem* GetXmlItem() override;

  unsigned char GetHandled() const { return mHandled; }

 private:
  opcode_t mOp;
  DPopup* mPopup;
  Doc* mDoc;
  XMLItem* mItem;
  ClientXmlWorkspace* mWorkspace = nullptr;
  ClientXmlItem* mItemObject = nullptr;
  // The menu object lives in the parameter and is never destroyed: its
  // destructor would delete the window's popup.
  ClientContextMenu* mMenu = nullptr;
  // Raw bytes with the size and alignment of the menu object, which is why the full
  // ClientContextMenu definition has to be included. The object is not a heap allocation, so it
  // must never be passed to delete.
  alignas(ClientContextMenu) unsigned char mMenuStorage[sizeof(ClientContextMenu)];
  unsigned char mHandled = 0;
};
