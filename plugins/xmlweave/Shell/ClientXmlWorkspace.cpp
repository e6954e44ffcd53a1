#include "xmlweave/ClientXmlWorkspace.h"

#include "xmlweave/ClientXmlItems.h"

ClientXmlWorkspace::ClientXmlWorkspace(Doc* doc) : mDoc(doc) {
  if (mDoc) mTree = static_cast<ClientXmlTree*>(CreateXml());
}

ClientXmlWorkspace::~ClientXmlWorkspace() { delete mTree; }

korlanAD::XmlWorkspace* ClientXmlWorkspace::Duplicate() { return nullptr; }
korlanAD::XmlTree* ClientXmlWorkspace::CreateXml() { return nullptr; }
korlanAD::XmlTree* ClientXmlWorkspace::GetXml() { return mTree; }
void ClientXmlWorkspace::GetName(unsigned char*) const {}
void ClientXmlWorkspace::GetPath(unsigned char*) const {}
void ClientXmlWorkspace::GetFullPath(unsigned char*) const {}
int16_t ClientXmlWorkspace::GetStandardFileReply(FFileInfoRef*) const { return 0; }
void ClientXmlWorkspace::Goto(const korlanAD::XmlItem&) {}
korlanAD::XmlItem* ClientXmlWorkspace::CreateCurrentItem() { return nullptr; }
unsigned char ClientXmlWorkspace::CreateCurrentItem(korlanAD::XmlItem**, korlanAD::XmlItemAttribute**) const {
  return 0;
}
unsigned char ClientXmlWorkspace::ShowDynamicContent(korlanAD::XmlItem*) const { return 0; }
unsigned char ClientXmlWorkspace::GetDynamicContentInfo(korlanAD::XmlItem*, int16_t*, int32_t*, int32_t*, int32_t*) {
  return 0;
}
unsigned char ClientXmlWorkspace::TeGetSelection(int32_t*, int32_t*) const { return 0; }
unsigned char ClientXmlWorkspace::TeSetSelection(int32_t, int32_t, unsigned char) const { return 0; }
unsigned char ClientXmlWorkspace::TeShowSelection(int32_t, int32_t) const { return 0; }
int32_t ClientXmlWorkspace::GetClientDataSize(uint32_t) const { return 0; }
char* ClientXmlWorkspace::GetClientData(uint32_t) const { return nullptr; }
unsigned char ClientXmlWorkspace::SetClientData(uint32_t, char*, int32_t, korlanAD::addata_t, unsigned char) {
  return 0;
}
unsigned char ClientXmlWorkspace::RemoveClientData(uint32_t) { return 0; }
korlanAD::addata_t ClientXmlWorkspace::GetClientDataFlags(uint32_t) const { return 0; }
unsigned char ClientXmlWorkspace::SetClientDataFlags(uint32_t, korlanAD::addata_t) { return 0; }
unsigned char ClientXmlWorkspace::GetUniqueId(unsigned char (*)[37]) const { return 0; }
int32_t ClientXmlWorkspace::GetDialogId() { return 0; }
char** ClientXmlWorkspace::ExportXMLWorkSpace(int16_t, int16_t) { return nullptr; }
unsigned char ClientXmlWorkspace::AssistTagItemSequence(int32_t, korlanAD::XmlItem*, unsigned char, unsigned char,
                                                        unsigned char) {
  return 0;
}
int32_t ClientXmlWorkspace::Save() const { return 0; }
int32_t ClientXmlWorkspace::SaveAs(FFileInfoRef*, int32_t, int16_t*) const { return 0; }
int32_t ClientXmlWorkspace::SaveAs(unsigned char*, int32_t, int16_t*) const { return 0; }
void ClientXmlWorkspace::SetDirty(unsigned char) const {}
unsigned char ClientXmlWorkspace::IsDirty() const { return 0; }
unsigned char ClientXmlWorkspace::IsNew() const { return 0; }
unsigned char ClientXmlWorkspace::IsTemplate() const { return 0; }
void ClientXmlWorkspace::Show() const {}
void ClientXmlWorkspace::Hide() const {}
unsigned char ClientXmlWorkspace::IsHidden() const { return 0; }
unsigned char ClientXmlWorkspace::IsStandalone() const { return 0; }
int16_t ClientXmlWorkspace::GetDefEncoding() const { return 0; }
unsigned char ClientXmlWorkspace::IsDocValid(unsigned char) const { return 0; }
