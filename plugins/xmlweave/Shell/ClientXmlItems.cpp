#include "xmlweave/ClientXmlItems.h"

#include "support/VuuId.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/MenuAPI.h"

DynamicContentInfo::~DynamicContentInfo() {
  delete mWorkspace;
  delete mItem;
}

korlanAD::XmlTree* ClientXmlTree::Duplicate() { return nullptr; }
korlanAD::XmlItem* ClientXmlTree::CreateRootItem() { return nullptr; }
korlanAD::XmlItem* ClientXmlTree::CreateXmlItem(korlanAD::XmlItemId*) const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetRootItemId() const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetChild(korlanAD::XmlItemId*) const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetLastChild(korlanAD::XmlItemId*) const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetParent(korlanAD::XmlItemId*) const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetNextSibl(korlanAD::XmlItemId*) const { return nullptr; }
korlanAD::XmlItemId* ClientXmlTree::GetPrevSibl(korlanAD::XmlItemId*) const { return nullptr; }

korlanAD::XmlItem* ClientXmlItem::Duplicate() { return nullptr; }
korlanAD::XmlItem* ClientXmlItem::CreateChild() { return nullptr; }
korlanAD::XmlItem* ClientXmlItem::CreateParent() { return nullptr; }
korlanAD::XmlItem* ClientXmlItem::CreateNextSibl() { return nullptr; }
const uint16_t* ClientXmlItem::GetName() const { return nullptr; }
int16_t ClientXmlItem::GetItemType() const { return 0; }
unsigned char ClientXmlItem::IsMixedContent() const { return 0; }
unsigned char ClientXmlItem::IsANY() const { return 0; }
unsigned char ClientXmlItem::IsEMPTY() const { return 0; }
unsigned char ClientXmlItem::IsPCDATA() const { return 0; }
unsigned char ClientXmlItem::IsCDATA() const { return 0; }
unsigned char ClientXmlItem::IsPI() const { return 0; }
unsigned char ClientXmlItem::IsCOMMENT() const { return 0; }
unsigned char ClientXmlItem::CanHaveContent() const { return 0; }
unsigned char ClientXmlItem::HasContent() const { return 0; }
int16_t ClientXmlItem::GetContentType() const { return 0; }
char** ClientXmlItem::GetContent() const { return nullptr; }
int32_t ClientXmlItem::GetContentSize() const { return 0; }
void ClientXmlItem::SetContent(char**, int16_t, char**) const {}
unsigned char ClientXmlItem::SetContentFromCurText(unsigned char) const { return 0; }
void ClientXmlItem::RemoveContent() const {}
unsigned char ClientXmlItem::HasAttributes() const { return 0; }
korlanAD::XmlItemAttributeList* ClientXmlItem::CreateAttributeList() { return nullptr; }
unsigned char ClientXmlItem::operator==(const korlanAD::XmlItem&) const { return 0; }
unsigned char ClientXmlItem::operator!=(const korlanAD::XmlItem&) const { return 0; }

ClientXmlItemAttributeList::ClientXmlItemAttributeList(XMLAttList* list) : mList(list) {}
int32_t ClientXmlItemAttributeList::GetXmlItemAttributeCount() const { return mCount; }
korlanAD::XmlItemAttribute* ClientXmlItemAttributeList::CreateXmlItemAttributeAt(int32_t) { return nullptr; }

void ClientXmlItemAttribute::GetName(unsigned char*) const {}
int16_t ClientXmlItemAttribute::GetType() const { return 0; }
int16_t ClientXmlItemAttribute::GetDefValType() const { return 0; }
char** ClientXmlItemAttribute::GetValue() const { return nullptr; }

ClientDynamicContent::ClientDynamicContent() : mList(new ArrayOfPtrsTo<DynamicContentInfo>(1)) {}
ClientDynamicContent::~ClientDynamicContent() { delete mList; }
unsigned char ClientDynamicContent::GetDynamicContentInfoAt(int32_t, korlanAD::XmlWorkspace**, korlanAD::XmlItem**,
                                                            int32_t*, int32_t*) const {
  return 0;
}
int32_t ClientDynamicContent::GetDynamicContentCount(int32_t, int32_t, int32_t) { return 0; }
unsigned char ClientDynamicContent::GetDynamicContentInfoAtOffset(int32_t, int32_t, korlanAD::XmlWorkspace**,
                                                                  korlanAD::XmlItem**, int32_t*, int32_t*) {
  return 0;
}
int32_t ClientDynamicContent::AddDynamicContentInfo(const PHInterface::PHPosInfoRec&, int32_t, unsigned char) {
  return 0;
}

ClientXRef::ClientXRef(int32_t projectId) : mProjectId(int16_t(projectId)), mSourceType(0) {}
ClientXRef::ClientXRef(korlanAD::XmlWorkspace* workspace) : mWorkspace(workspace), mSourceType(1) {}
int32_t ClientXRef::GetXRefCount() { return 0; }
unsigned char ClientXRef::GetSourceType() const { return mSourceType; }
unsigned char ClientXRef::GetSourcePath(unsigned char*) { return 0; }
unsigned char ClientXRef::GetSourceUniqueId(unsigned char (*)[37]) { return 0; }
unsigned char ClientXRef::GetXRefType(int32_t) { return 2; }
unsigned char ClientXRef::IsOpen(int32_t) { return 0; }
unsigned char ClientXRef::GetPath(int32_t, unsigned char*) { return 0; }
unsigned char ClientXRef::GetUniqueId(int32_t, unsigned char (*)[37]) { return 0; }
bool ClientXRef::GetXRefPool() { return false; }
bool ClientXRef::VerifyIndex(int32_t) { return false; }

ClientVUUID::~ClientVUUID() { delete mId; }
unsigned char ClientVUUID::GetString(unsigned char (*)[37]) const { return 0; }
unsigned char ClientVUUID::operator==(const korlanAD::VUUID&) const { return 0; }
unsigned char ClientVUUID::operator!=(const korlanAD::VUUID&) const { return 0; }

ClientContextMenu::~ClientContextMenu() { delete mPopup; }
int16_t ClientContextMenu::InsertMenuItem(unsigned char*, int16_t) const { return 0; }
int16_t ClientContextMenu::InsertSeparator(int16_t) const { return 0; }
unsigned char ClientContextMenu::AttachHierMenu(korlanAD::ContextMenu*, int16_t) const { return 0; }
int16_t ClientContextMenu::EnableMenuItem(int16_t, unsigned char) const { return 0; }
unsigned char ClientContextMenu::GetAuxData(int16_t, int32_t*) const { return 0; }
void ClientContextMenu::SetAuxData(int16_t, int32_t) const {}
int16_t ClientContextMenu::GetMenuId() const { return 0; }
int16_t ClientContextMenu::GetRowCount() const { return 0; }
