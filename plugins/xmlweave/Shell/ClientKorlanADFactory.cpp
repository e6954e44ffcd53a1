/*
 * Makes and releases the objects through which other plug-ins reach workspaces, the XML parser,
 * references, UUIDs and menus. Many of the Create methods put a heap wrapper around an internal
 * object and return null when there is nothing to wrap; the Dispose overload for that type takes
 * the wrapper back. Workspaces are found through DocList::thisOne or, by UUID, through
 * GlobalXRefPool::thisOne, and both are tested for null before use. Creators with a try block turn
 * an exception into a null result, so a caller has to test what it gets. Workspace objects owned
 * by a callback parameter are left alone by Dispose.
 */
#include "xmlweave/ClientKorlanADFactory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientXmlItems.h"
#include "xmlweave/ClientXmlParser.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XRef.h"

namespace {

using UIBracket = ClientUIBracket;

// The 36 characters of a caller's text with the extra word "-00000000".
// The caller's length byte is not trusted beyond the 36 characters a UUID
// has, so the append stays inside the buffer.
VuuId UuidFromText(const unsigned char (&text)[37]) {
  // One length byte, 36 characters of UUID text and the nine characters of the extra word make
  // exactly 46 bytes, so a longer suffix needs a larger buffer.
  unsigned char data[46] = {0};
  std::memcpy(data, text, sizeof text);
  data[0] = std::min<unsigned char>(data[0], 36);
  // The hex escape ends at the hyphen, which is no hex digit, so the literal is a length byte of 9
  // followed by nine characters.
  ad::adnumstr_1095(data, reinterpret_cast<const uint8_t*>("\x09-00000000"));
  return VuuId(data);
}

}  // namespace

void ClientKorlanADFactory::RegisterAdCall(korlanAD::AdCall* call) { ADInterface::RegisterAdCall(call); }
void ClientKorlanADFactory::UnregisterAdCall(korlanAD::AdCall* call) { ADInterface::UnregisterAdCall(call); }
void ClientKorlanADFactory::UnregisterAllAdCall(int32_t receiver) { ADInterface::UnregisterAllAdCall(receiver); }
// A handler's priority is the one it carried when registered.
void ClientKorlanADFactory::SetAdCallPriority(korlanAD::AdCall*, int16_t) {}
int16_t ClientKorlanADFactory::GetLanguageId() { return MainAD::GetVFLMenuLangID(); }

// ---- workspaces ---------------------------------------------------------------

unsigned char ClientKorlanADFactory::CurrentXmlWorkspace() {
  return DocList::thisOne && DocList::thisOne->GetCurrentDoc() ? 1 : 0;
}

// Returns null both when there is no workspace list and when no workspace is in front. Otherwise
// each call makes a new wrapper, which the caller hands back through Dispose.
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateCurrentXmlWorkspace() {
  Doc* doc = DocList::thisOne ? DocList::thisOne->GetCurrentDoc() : nullptr;
  return doc ? new ClientXmlWorkspace(doc) : nullptr;
}

int32_t ClientKorlanADFactory::GetXmlWorkspaceCount() { return DocList::thisOne ? DocList::thisOne->GetCount() : 0; }

// With fromStack the index counts from the front workspace backwards; without it, the index
// follows the order of the open list. An index outside 0 to count - 1 gives null.
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateXmlWorkspaceAt(int32_t index, unsigned char fromStack) {
  if (!DocList::thisOne || index < 0 || index >= GetXmlWorkspaceCount()) return nullptr;
  try {
    Doc* doc = nullptr;
    if (fromStack) {
      // The stack keeps the front workspace last.
      ArrayOfPtrsTo<Doc>& stack = DocList::GetDocStack();
      // With three workspaces on the stack, index 0 reads slot 2, the front one, and index 2 reads
      // slot 0.
      doc = stack.GetAt(stack.CountArrayItems() - 1 - index);
    } else {
      const std::vector<Doc*> opened = DocList::thisOne->GetDocList();
      // The first range test used GetCount(), so the index is tested again against the list that
      // is actually read.
      if (size_t(index) < opened.size()) doc = opened[size_t(index)];
    }
    return doc ? new ClientXmlWorkspace(doc) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// Finds a workspace by its UUID text instead of its position. The text is completed by
// UuidFromText, since the pool is searched with the longer form.
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateXmlWorkspace(unsigned char (*uuid)[37]) const {
  if (!uuid || !GlobalXRefPool::thisOne) return nullptr;
  try {
    XRef* ref = GlobalXRefPool::thisOne->XRefFromVuuid(UuidFromText(*uuid));
    // A closed workspace's reference stays in the pool, no longer valid:
    // its data no longer names a live workspace.
    if (!ref || !ref->GetValid() || !ref->GetData()) return nullptr;
    return new ClientXmlWorkspace(reinterpret_cast<Doc*>(ref->GetData()));
  } catch (...) {
    return nullptr;
  }
}

// A callback parameter's own workspace object is the parameter's to delete.
void ClientKorlanADFactory::Dispose(korlanAD::XmlWorkspace* workspace) {
  // The null test has to come first because IsOwnedByParam() is called through the pointer.
  if (workspace && static_cast<ClientXmlWorkspace*>(workspace)->IsOwnedByParam()) return;
  delete workspace;
}

// Both overloads end in ADOpenXmlWorkspace: this one passes the file reference and a null path,
// the other a path and a null reference. Without a workspace list the result is 0 and nothing is
// opened.
int16_t ClientKorlanADFactory::OpenXmlWorkspace(FFileInfoRef* file, int32_t options) const {
  if (!DocList::thisOne) return 0;
  // The bracket lives until the function returns, so it covers the whole open call.
  UIBracket ui;
  return DocList::thisOne->ADOpenXmlWorkspace(file, nullptr, options);
}

int16_t ClientKorlanADFactory::OpenXmlWorkspace(unsigned char* path, int32_t options) const {
  if (!DocList::thisOne) return 0;
  UIBracket ui;
  return DocList::thisOne->ADOpenXmlWorkspace(nullptr, path, options);
}

// Returns 1 when the workspace is closed or its close has been queued, and then clears the
// caller's pointer. On a 0 result the wrapper and the pointer are left as they were, so the caller
// can go on using them. Bit 0 of options suppresses the question to the user.
unsigned char ClientKorlanADFactory::CloseXmlWorkspace(korlanAD::XmlWorkspace** workspace, int32_t options) const {
  if (!workspace || !*workspace) return 0;
  Doc* doc = static_cast<ClientXmlWorkspace*>(*workspace)->GetDoc();
  if (!doc) return 0;
  auto* ws = static_cast<ClientXmlWorkspace*>(*workspace);
  {
    // The inner block ends the bracket before the wrapper is deleted.
    UIBracket ui;
    if (ADInterface::Raising()) {
      // The code raising the callback goes on with the workspace once the
      // handler returns: the question is asked now, the window closes at
      // idle. A workspace already on its way out is not closed again.
      if (!DocList::thisOne || !DocList::thisOne->IsListed(doc)) return 0;
      // With bit 0 set, Close is skipped here and the workspace goes straight to DeferClose. With
      // it clear, a refused question returns 0 before anything is queued. Outside a callback the
      // same bit picks kCloseNoAsk or kCloseAskAndClose, and the close happens at once.
      if (!(options & 1) && !doc->Close(Doc::kCloseAsk)) return 0;
      DocList::thisOne->DeferClose(doc);
    } else if (!doc->Close((options & 1) ? Doc::kCloseNoAsk : Doc::kCloseAskAndClose)) {
      return 0;
    }
  }
  // A parameter's own object stays the parameter's to delete.
  if (!ws->IsOwnedByParam()) delete ws;
  *workspace = nullptr;
  return 1;
}

// ---- content links and the parser ------------------------------------------------

korlanAD::DynamicContent* ClientKorlanADFactory::CreateDynamicContent() {
  try {
    return new ClientDynamicContent;
  } catch (...) {
    return nullptr;
  }
}

void ClientKorlanADFactory::Dispose(korlanAD::DynamicContent* content) { delete content; }
uint32_t ClientKorlanADFactory::GetDynamicContentMarkerId() const { return HIDDENID_XML; }
int32_t ClientKorlanADFactory::GetDynamicContentMarkerSize() const { return 11; }

korlanAD::XmlParser* ClientKorlanADFactory::CreateXmlParser() const {
  try {
    return new ClientXmlParser;
  } catch (int16_t e) {
    // A thrown int16_t is taken as an error code and passed on for reporting; other exceptions
    // give null without a report.
    ad::aderror_637(e);
    return nullptr;
  } catch (...) {
    // Nothing may unwind into the calling plug-in.
    return nullptr;
  }
}

// The parser's base has no virtual destructor: it goes through its own type.
void ClientKorlanADFactory::Dispose(korlanAD::XmlParser* parser) { delete static_cast<ClientXmlParser*>(parser); }

// ---- text helpers ------------------------------------------------------------------

uint16_t* ClientKorlanADFactory::UcharToU16(const unsigned char* src) { return U16String::uToU16(src); }
uint16_t* ClientKorlanADFactory::UcharToU16(const unsigned char* src, uint16_t* dst) {
  return U16String::uToU16(src, dst);
}
int32_t ClientKorlanADFactory::U16STRLEN(const uint16_t* s) { return U16String::U16STRLEN(s); }
unsigned char* ClientKorlanADFactory::U16ToUchar(const uint16_t* s) { return U16String::U16ToUchar(s); }
int16_t ClientKorlanADFactory::ConvertToEncoding(const unsigned char* src, int32_t srcLen, int16_t srcEncoding,
                                                 unsigned char* dst, int32_t dstLen, int16_t dstEncoding) {
  return U16String::ConvertToEncoding(src, srcLen, srcEncoding, dst, dstLen, dstEncoding);
}

// Deleting null does nothing, so the result of a failed create call may be passed to these four
// overloads.
void ClientKorlanADFactory::Dispose(korlanAD::XmlTree* tree) { delete tree; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItem* item) { delete item; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItemAttributeList* list) { delete list; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItemAttribute* attribute) { delete attribute; }

// ---- references, UUIDs and menus -------------------------------------------------------

korlanAD::XternalRef* ClientKorlanADFactory::CreateExternalReference(int32_t projectId) const {
  // The constructor just records the project. Its reference pool is looked up later, so a project
  // that cannot be resolved shows up as a count of 0, not as a null object here.
  try {
    return new ClientXRef(projectId);
  } catch (...) {
    return nullptr;
  }
}

korlanAD::XternalRef* ClientKorlanADFactory::CreateExternalReference(korlanAD::XmlWorkspace* workspace) const {
  try {
    // The reference stores this workspace pointer and follows it on later calls, so the workspace
    // object must stay alive while the reference is in use.
    return new ClientXRef(workspace);
  } catch (...) {
    return nullptr;
  }
}

void ClientKorlanADFactory::Dispose(korlanAD::XternalRef* ref) { delete ref; }

korlanAD::VUUID* ClientKorlanADFactory::CreateVUUID() const {
  // Declared outside the try block so that the handler can free it. Once ClientVUUID has been
  // built, it owns the id and deletes it in its destructor.
  VuuId* id = nullptr;
  try {
    id = new VuuId;
    return new ClientVUUID(id);
  } catch (...) {
    delete id;
    return nullptr;
  }
}

korlanAD::VUUID* ClientKorlanADFactory::CreateVUUID(unsigned char (*uuid)[37]) const {
  if (!uuid) return nullptr;
  VuuId* id = nullptr;
  try {
    id = new VuuId(UuidFromText(*uuid));
    return new ClientVUUID(id);
  } catch (...) {
    // If making the VuuId itself failed, id is still null and this delete does nothing.
    delete id;
    return nullptr;
  }
}

void ClientKorlanADFactory::Dispose(korlanAD::VUUID* uuid) { delete uuid; }

int16_t ClientKorlanADFactory::AllocateContextMenuId() const { return DPopup::AllocatePopupMenuId(); }

// The popup passes to the ClientContextMenu, whose destructor deletes it. Until that object exists
// the popup belongs to this method, which is why the handler deletes it.
korlanAD::ContextMenu* ClientKorlanADFactory::CreateContextMenu(int16_t menuId) const {
  UIBracket ui;
  DPopup* popup = nullptr;
  try {
    popup = new DPopup(menuId, 0, 1, 1, uint16_t(menuId));
    return new ClientContextMenu(popup);
  } catch (...) {
    delete popup;
    return nullptr;
  }
}

// Deletes the popup along with the wrapper. A menu obtained from ClientContextMenuParam must not
// come here, because that object is not a separate heap allocation.
void ClientKorlanADFactory::Dispose(korlanAD::ContextMenu* menu) { delete menu; }
