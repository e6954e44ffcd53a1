// The entry object of the interface other plug-ins use: every other object
// is made and given back through it.
#pragma once

#include "korlanAD/korlanAD.h"

// Hands out objects as interface pointers and takes them back through Dispose, where the static
// type of the pointer picks the overload; a bare nullptr fits several overloads and does not
// compile. Trees, items, attribute lists and attributes have a Dispose but no create method here,
// because the workspace, tree, item and list views make them. The class declares no data members,
// so whatever registration has to remember is kept outside it.
class ClientKorlanADFactory final : public korlanAD::KorlanADFactory {
 public:
  void RegisterAdCall(korlanAD::AdCall* call) override;
  void UnregisterAdCall(korlanAD::AdCall* call) override;
  void UnregisterAllAdCall(int32_t receiver) override;
  void SetAdCallPriority(korlanAD::AdCall* call, int16_t priority) override;
  int16_t GetLanguageId() override;
  unsigned char CurrentXmlWorkspace() override;
  korlanAD::XmlWorkspace* CreateCurrentXmlWorkspace() override;
  int32_t GetXmlWorkspaceCount() override;
  korlanAD::XmlWorkspace* CreateXmlWorkspaceAt(int32_t index, unsigned char fromStack) override;
  korlanAD::XmlWorkspace* CreateXmlWorkspace(unsigned char (*uuid)[37]) const override;
  void Dispose(korlanAD::XmlWorkspace* workspace) override;
  int16_t OpenXmlWorkspace(FFileInfoRef* file, int32_t options) const override;
  int16_t OpenXmlWorkspace(unsigned char* path, int32_t options) const override;
  unsigned char CloseXmlWorkspace(korlanAD::XmlWorkspace** workspace, int32_t options) const override;
  korlanAD::DynamicContent* CreateDynamicContent() override;
  void Dispose(korlanAD::DynamicContent* content) override;
  uint32_t GetDynamicContentMarkerId() const override;
  int32_t GetDynamicContentMarkerSize() const override;
  korlanAD::XmlParser* CreateXmlParser() const override;
  // The interface has no virtual destructor, so the object has to be deleted as ClientXmlParser;
  // deleting it through this parameter's own type would be undefined.
  void Dispose(korlanAD::XmlParser* parser) override;
  uint16_t* UcharToU16(const unsigned char* src) override;
  uint16_t* UcharToU16(const unsigned char* src, uint16_t* dst) override;
  int32_t U16STRLEN(const uint16_t* s) override;
  unsigned char* U16ToUchar(const uint16_t* s) override;
  int16_t ConvertToEncoding(const unsigned char* src, int32_t srcLen, int16_t srcEncoding, unsigned char* dst,
                            int32_t dstLen, int16_t dstEncoding) override;
  void Dispose(korlanAD::XmlTree* tree) override;
  void Dispose(korlanAD::XmlItem* item) override;
  void Dispose(korlanAD::XmlItemAttributeList* list) override;
  void Dispose(korlanAD::XmlItemAttribute* attribute) override;
  // The argument type decides what the source is: a literal 0 is an int32_t and picks the project
  // form, while nullptr picks the workspace form below.
  korlanAD::XternalRef* CreateExternalReference(int32_t projectId) const override;
  korlanAD::XternalRef* CreateExternalReference(korlanAD::XmlWorkspace* workspace) const override;
  void Dispose(korlanAD::XternalRef* ref) override;
  korlanAD::VUUID* CreateVUUID() const override;
  korlanAD::VUUID* CreateVUUID(unsigned char (*uuid)[37]) const override;
  void Dispose(korlanAD::VUUID* uuid) override;
  int16_t AllocateContextMenuId() const override;
  korlanAD::ContextMenu* CreateContextMenu(int16_t menuId) const override;
  void Dispose(korlanAD::ContextMenu* menu) override;
};
