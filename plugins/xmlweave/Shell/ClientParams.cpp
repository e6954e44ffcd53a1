/*
 * Carries the data of one callback to the handlers of other plug-ins: the workspace, item, menu or
 * tool bar the event concerns. Workspace wrappers are made by WorkspaceOf, which marks them as
 * owned by the parameter, so the factory's Dispose and CloseXmlWorkspace do not delete them and
 * the parameter's destructor does. Some parameters build their wrapper in the constructor, others
 * on the first request. In either case a handler must not keep the pointer after the parameter is
 * gone.
 */
#include "xmlweave/ClientParams.h"

#include "glue/HostFunctions.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Globals.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/XMLExport.h"

namespace {

// GetSelectMenuId compares against this base plus langid: with langid 3, a chosen menu with id
// 20603 is reported as 0.
constexpr int16_t kWindowContextMenu = 20600;

// A null document gives a null wrapper, so a handler may receive no workspace at all.
ClientXmlWorkspace* WorkspaceOf(Doc* doc) {
  if (!doc) return nullptr;
  auto* ws = new ClientXmlWorkspace(doc);
  ws->SetOwnedByParam();
  return ws;
}

}  // namespace

ClientXwsFileParam::ClientXwsFileParam(korlanAD::cbcode_t code, Doc* doc, reason_t reason)
    : XwsFileParam(code), mDoc(doc), mReason(reason) {}

// The wrapper is still null if no handler asked for it, and the delete then does nothing.
ClientXwsFileParam::~ClientXwsFileParam() { delete mWorkspace; }

korlanAD::XmlWorkspace* ClientXwsFileParam::GetXmlWorkspace() {
  // Made once and kept, so repeated calls return the same object.
  if (!mWorkspace) mWorkspace = WorkspaceOf(mDoc);
  return mWorkspace;
}

ClientXwsAssistTagParam::ClientXwsAssistTagParam(korlanAD::cbcode_t code, Doc* doc, VFLContentType source,
                                                 unsigned char tagsInserted)
    : XwsAssistTagParam(code),
      mDoc(doc),
      mWorkspace(WorkspaceOf(doc)),
      mSource(uint8_t(source)),
      mTagsInserted(tagsInserted) {}

ClientXwsAssistTagParam::~ClientXwsAssistTagParam() { delete mWorkspace; }

korlanAD::XmlWorkspace* ClientXwsAssistTagParam::GetXmlWorkspace() { return mWorkspace; }

ClientXmlExportTagParam::ClientXmlExportTagParam(korlanAD::cbcode_t code, XMLItem* item)
    : XmlExportTagParam(code), mItem(item), mItemObject(item ? new ClientXmlItem(item) : nullptr) {}

ClientXmlExportTagParam::~ClientXmlExportTagParam() { delete mItemObject; }

ClientXmlExportParam::ClientXmlExportParam(korlanAD::cbcode_t code, Doc* doc, XMLExport* exporter, int32_t target,
                                           int16_t encoding)
    : XmlExportParam(code),
      mDoc(doc),
      mWorkspace(WorkspaceOf(doc)),
      mExport(exporter),
      mTarget(target),
      mEncoding(encoding) {}

ClientXmlExportParam::~ClientXmlExportParam() { delete mWorkspace; }

korlanAD::XmlWorkspace* ClientXmlExportParam::GetXmlWorkspace() { return mWorkspace; }

// Data reaches the exporter only if there is an exporter, a buffer and a positive length. The
// result is 1 in either case, so it does not tell whether bytes were written.
unsigned char ClientXmlExportParam::WriteBuffer(void* data, int32_t length) {
  if (mExport && data && length > 0) mExport->WriteBuffer(data, length, 1, 0, 0, 52);
  return 1;
}

ClientChangeXmlWorkspaceParam::ClientChangeXmlWorkspaceParam(korlanAD::cbcode_t code, Doc* doc)
    : ChangeXmlWorkspaceParam(code), mDoc(doc), mWorkspace(WorkspaceOf(doc)) {}

ClientChangeXmlWorkspaceParam::~ClientChangeXmlWorkspaceParam() { delete mWorkspace; }

korlanAD::XmlWorkspace* ClientChangeXmlWorkspaceParam::GetXmlWorkspace() { return mWorkspace; }

ClientToolBarParam::ClientToolBarParam(korlanAD::cbcode_t code, toolbar_t op, Doc* doc, int32_t itemId)
    : ToolBarParam(code), mOp(op), mDoc(doc), mItemId(itemId) {}

ClientToolBarParam::~ClientToolBarParam() { delete mWorkspace; }

// Adds a tool to the workspace's dialog and returns its id, or -1 if the operation is not 0, there
// is no document or the item cannot be made.
int32_t ClientToolBarParam::New() {
  if (mOp != 0 || !mDoc) return -1;
  int32_t id = -1;
  ad::adfdcore_2084(int32_t(mDoc->GetDlgID()));
  const int32_t r = ad::adfdcore_2141(&id);
  // Called before the result is tested, so that the dialog selected two lines above is reset on
  // failure too.
  ad::adfdcore_2085(0);
  if (r) return -1;
  mTools.AddArrayItem(new ToolBarInfo(id));
  return id;
}

korlanAD::XmlWorkspace* ClientToolBarParam::GetXmlWorkspace() {
  if (!mWorkspace) mWorkspace = WorkspaceOf(mDoc);
  return mWorkspace;
}

ClientContextMenuParam::ClientContextMenuParam(korlanAD::cbcode_t code, opcode_t op, DPopup* popup, Doc* doc,
                                               XMLItem* item)
    : ContextMenuParam(code), mOp(op), mPopup(popup), mDoc(doc), mItem(item) {}

// The menu object is deliberately absent here: it sits in mMenuStorage, so delete would be wrong
// for it.
ClientContextMenuParam::~ClientContextMenuParam() {
  delete mWorkspace;
  delete mItemObject;
}

korlanAD::ContextMenu* ClientContextMenuParam::GetMainContextMenu() {
  // Built in place inside the parameter. Its destructor is not run, and must not be, because
  // ~ClientContextMenu deletes the popup, which was passed in from outside.
  if (!mMenu && mPopup) mMenu = new (mMenuStorage) ClientContextMenu(mPopup);
  return mMenu;
}

// Answers -1 unless the operation is 2 and a popup was chosen. The chosen popup may be a submenu,
// so its own id is returned, not that of the main menu.
int16_t ClientContextMenuParam::GetSelectMenuId() {
  DPopup* chosen = mOp == 2 && mPopup ? mPopup->GetSelectPopup() : nullptr;
  if (!chosen) return -1;
  const int16_t id = chosen->GetMenuId();
  return id == int16_t(kWindowContextMenu + langid) ? int16_t(0) : id;
}

// The row belongs to the popup whose id GetSelectMenuId reports, so a handler needs both answers
// to identify a command.
int16_t ClientContextMenuParam::GetSelectRow() {
  DPopup* chosen = mOp == 2 && mPopup ? mPopup->GetSelectPopup() : nullptr;
  return chosen ? chosen->GetSelection() : int16_t(-1);
}

korlanAD::XmlWorkspace* ClientContextMenuParam::GetXmlWorkspace() {
  if (!mWorkspace) mWorkspace = WorkspaceOf(mDoc);
  return mWorkspace;
}

korlanAD::XmlItem* ClientContextMenuParam::GetXmlItem() {
  if (!mItemObject && mItem) mItemObject = new ClientXmlItem(mItem);
  return mItemObject;
}
