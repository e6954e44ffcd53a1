#include "xmlweave/ClientKorlanADFactory.h"

#include "xmlweave/ADInterface.h"
#include "xmlweave/DocList.h"
#include "xmlweave/MainAD.h"

void ClientKorlanADFactory::RegisterAdCall(korlanAD::AdCall* call) { ADInterface::RegisterAdCall(call); }
void ClientKorlanADFactory::UnregisterAdCall(korlanAD::AdCall* call) { ADInterface::UnregisterAdCall(call); }
void ClientKorlanADFactory::UnregisterAllAdCall(int32_t receiver) { ADInterface::UnregisterAllAdCall(receiver); }
// A handler's priority is the one it carried when registered.
void ClientKorlanADFactory::SetAdCallPriority(korlanAD::AdCall*, int16_t) {}
int16_t ClientKorlanADFactory::GetLanguageId() { return MainAD::GetVFLMenuLangID(); }

unsigned char ClientKorlanADFactory::CurrentXmlWorkspace() {
  return DocList::thisOne && DocList::thisOne->GetCurrentDoc() ? 1 : 0;
}
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateCurrentXmlWorkspace() { return nullptr; }
int32_t ClientKorlanADFactory::GetXmlWorkspaceCount() { return DocList::thisOne ? DocList::thisOne->GetCount() : 0; }
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateXmlWorkspaceAt(int32_t, unsigned char) { return nullptr; }
korlanAD::XmlWorkspace* ClientKorlanADFactory::CreateXmlWorkspace(unsigned char (*)[37]) const { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlWorkspace* workspace) { delete workspace; }
int16_t ClientKorlanADFactory::OpenXmlWorkspace(FFileInfoRef*, int32_t) const { return 0; }
int16_t ClientKorlanADFactory::OpenXmlWorkspace(unsigned char*, int32_t) const { return 0; }
unsigned char ClientKorlanADFactory::CloseXmlWorkspace(korlanAD::XmlWorkspace**, int32_t) const { return 0; }
korlanAD::DynamicContent* ClientKorlanADFactory::CreateDynamicContent() { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::DynamicContent* content) { delete content; }
uint32_t ClientKorlanADFactory::GetDynamicContentMarkerId() const { return HIDDENID_XML; }
int32_t ClientKorlanADFactory::GetDynamicContentMarkerSize() const { return 11; }
korlanAD::XmlParser* ClientKorlanADFactory::CreateXmlParser() const { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlParser*) {}
uint16_t* ClientKorlanADFactory::UcharToU16(const unsigned char*) { return nullptr; }
uint16_t* ClientKorlanADFactory::UcharToU16(const unsigned char*, uint16_t* dst) { return dst; }
int32_t ClientKorlanADFactory::U16STRLEN(const uint16_t* s) { return s ? s[0] : 0; }
unsigned char* ClientKorlanADFactory::U16ToUchar(const uint16_t*) { return nullptr; }
int16_t ClientKorlanADFactory::ConvertToEncoding(const unsigned char*, int32_t, int16_t, unsigned char*, int32_t,
                                                 int16_t) {
  return 0;
}
void ClientKorlanADFactory::Dispose(korlanAD::XmlTree* tree) { delete tree; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItem* item) { delete item; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItemAttributeList* list) { delete list; }
void ClientKorlanADFactory::Dispose(korlanAD::XmlItemAttribute* attribute) { delete attribute; }
korlanAD::XternalRef* ClientKorlanADFactory::CreateExternalReference(int32_t) const { return nullptr; }
korlanAD::XternalRef* ClientKorlanADFactory::CreateExternalReference(korlanAD::XmlWorkspace*) const { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::XternalRef* ref) { delete ref; }
korlanAD::VUUID* ClientKorlanADFactory::CreateVUUID() const { return nullptr; }
korlanAD::VUUID* ClientKorlanADFactory::CreateVUUID(unsigned char (*)[37]) const { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::VUUID* uuid) { delete uuid; }
int16_t ClientKorlanADFactory::AllocateContextMenuId() const { return 0; }
korlanAD::ContextMenu* ClientKorlanADFactory::CreateContextMenu(int16_t) const { return nullptr; }
void ClientKorlanADFactory::Dispose(korlanAD::ContextMenu* menu) { delete menu; }
