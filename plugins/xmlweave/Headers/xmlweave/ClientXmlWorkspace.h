// The workspace object other plug-ins hold: a plain view of an open
// workspace that does not keep it alive.
#pragma once

#include <cstdint>

#include "korlanAD/korlanAD.h"

class Doc;
class ClientXmlTree;
struct OpaqueGrafPtr;

// Interface operations that touch the user interface or the plug-in's
// resources run with the plug-in's resource file current and give back the
// port and the caller's file on every way out; they nest.
class ClientUIBracket {
 public:
  ClientUIBracket();
  ~ClientUIBracket();
  ClientUIBracket(const ClientUIBracket&) = delete;
  ClientUIBracket& operator=(const ClientUIBracket&) = delete;

 private:
  OpaqueGrafPtr* mPort = nullptr;
  int16_t mResFile;
};

class ClientXmlWorkspace final : public korlanAD::XmlWorkspace {
 public:
  // With a workspace, the tree object is made through CreateXml.
  explicit ClientXmlWorkspace(Doc* doc);
  ~ClientXmlWorkspace() override;
  ClientXmlWorkspace(const ClientXmlWorkspace&) = delete;
  ClientXmlWorkspace& operator=(const ClientXmlWorkspace&) = delete;

  Doc* GetDoc() const { return mDoc; }
  // A callback parameter's own object: the parameter deletes it, so a
  // close through the factory leaves it alone.
  void SetOwnedByParam() { mOwnedByParam = true; }
  bool IsOwnedByParam() const { return mOwnedByParam; }

  korlanAD::XmlWorkspace* Duplicate() override;
  korlanAD::XmlTree* CreateXml() override;
  korlanAD::XmlTree* GetXml() override;
  void GetName(unsigned char* name) const override;
  void GetPath(unsigned char* path) const override;
  void GetFullPath(unsigned char* path) const override;
  int16_t GetStandardFileReply(FFileInfoRef* file) const override;
  void Goto(const korlanAD::XmlItem& item) override;
  korlanAD::XmlItem* CreateCurrentItem() override;
  unsigned char CreateCurrentItem(korlanAD::XmlItem** item, korlanAD::XmlItemAttribute** attribute) const override;
  unsigned char ShowDynamicContent(korlanAD::XmlItem* item) const override;
  unsigned char GetDynamicContentInfo(korlanAD::XmlItem* item, int16_t* docId, int32_t* boxId, int32_t* start,
                                      int32_t* end) override;
  unsigned char TeGetSelection(int32_t* start, int32_t* end) const override;
  unsigned char TeSetSelection(int32_t start, int32_t end, unsigned char redraw) const override;
  unsigned char TeShowSelection(int32_t start, int32_t end) const override;
  int32_t GetClientDataSize(uint32_t id) const override;
  char* GetClientData(uint32_t id) const override;
  unsigned char SetClientData(uint32_t id, char* data, int32_t size, korlanAD::addata_t flags,
                              unsigned char replace) override;
  unsigned char RemoveClientData(uint32_t id) override;
  korlanAD::addata_t GetClientDataFlags(uint32_t id) const override;
  unsigned char SetClientDataFlags(uint32_t id, korlanAD::addata_t flags) override;
  unsigned char GetUniqueId(unsigned char (*uuid)[37]) const override;
  int32_t GetDialogId() override;
  char** ExportXMLWorkSpace(int16_t encoding, int16_t fileType) override;
  unsigned char AssistTagItemSequence(int32_t article, korlanAD::XmlItem* item, unsigned char attribute,
                                      unsigned char placeholders, unsigned char pictureAttributes) override;
  int32_t Save() const override;
  int32_t SaveAs(FFileInfoRef* file, int32_t options, int16_t* encoding) const override;
  int32_t SaveAs(unsigned char* path, int32_t options, int16_t* encoding) const override;
  void SetDirty(unsigned char dirty) const override;
  unsigned char IsDirty() const override;
  unsigned char IsNew() const override;
  unsigned char IsTemplate() const override;
  void Show() const override;
  void Hide() const override;
  unsigned char IsHidden() const override;
  unsigned char IsStandalone() const override;
  int16_t GetDefEncoding() const override;
  unsigned char IsDocValid(unsigned char report) const override;

 private:
  Doc* mDoc;
  ClientXmlTree* mTree = nullptr;
  bool mOwnedByParam = false;
};
