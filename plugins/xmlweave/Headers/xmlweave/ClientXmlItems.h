// The views other plug-ins get of a workspace's tree, items and attributes,
// the answers about content links, cross-references, UUIDs and context
// menus. Views hold plain pointers into the plug-in's structures.
#pragma once

#include <cstdint>

#include "korlanAD/korlanAD.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/PHInterface.h"

// Wraps the plug-in's structures in small objects that answer through the korlanAD interfaces. A
// caller walks from the tree to items, from an item to its attribute list and from there to single
// attributes, getting a new view at each create call. Tree, item and attribute views own nothing,
// so deleting one leaves the structure alone, and one kept after its structure is gone points at
// freed memory. The UUID and context-menu objects differ: they take over what they are given and
// cannot be copied.
class DPopup;
class DynamicContentInfo;
class XMLAttList;
class XMLAttribute;
class XMLItem;
class XMLTree;
class XRefPool;
struct VuuId;

class ClientXmlTree final : public korlanAD::XmlTree {
 public:
  explicit ClientXmlTree(XMLTree* tree) : mTree(tree) {}

  korlanAD::XmlTree* Duplicate() override;
  korlanAD::XmlItem* CreateRootItem() override;
  korlanAD::XmlItem* CreateXmlItem(korlanAD::XmlItemId* id) const override;
  korlanAD::XmlItemId* GetRootItemId() const override;
  // Steps through the tree by id, without a view for each node. The factory has no Dispose for
  // ids, so they are not given back; CreateXmlItem turns one into an item view, which is.
  korlanAD::XmlItemId* GetChild(korlanAD::XmlItemId* id) const override;
  korlanAD::XmlItemId* GetLastChild(korlanAD::XmlItemId* id) const override;
  korlanAD::XmlItemId* GetParent(korlanAD::XmlItemId* id) const override;
  korlanAD::XmlItemId* GetNextSibl(korlanAD::XmlItemId* id) const override;
  korlanAD::XmlItemId* GetPrevSibl(korlanAD::XmlItemId* id) const override;

 private:
  XMLTree* mTree;
};

class ClientXmlItem final : public korlanAD::XmlItem {
 public:
  explicit ClientXmlItem(XMLItem* item) : mItem(item) {}
  // Lets the plug-in's own code get from a view back to the structure; it is not part of the
  // interface.
  XMLItem* GetXMLItem() const { return mItem; }

  korlanAD::XmlItem* Duplicate() override;
  korlanAD::XmlItem* CreateChild() override;
  korlanAD::XmlItem* CreateParent() override;
  korlanAD::XmlItem* CreateNextSibl() override;
  const uint16_t* GetName() const override;
  int16_t GetItemType() const override;
  unsigned char IsMixedContent() const override;
  unsigned char IsANY() const override;
  unsigned char IsEMPTY() const override;
  unsigned char IsPCDATA() const override;
  unsigned char IsCDATA() const override;
  unsigned char IsPI() const override;
  unsigned char IsCOMMENT() const override;
  unsigned char CanHaveContent() const override;
  unsigned char HasContent() const override;
  int16_t GetContentType() const override;
  char** GetContent() const override;
  int32_t GetContentSize() const override;
  // Can be const although it changes the item, because const covers the mItem pointer and not what
  // it points to. The same holds for RemoveContent.
  void SetContent(char** text, int16_t contentType, char** runs) const override;
  unsigned char SetContentFromCurText(unsigned char wholeBox) const override;
  void RemoveContent() const override;
  unsigned char HasAttributes() const override;
  korlanAD::XmlItemAttributeList* CreateAttributeList() override;
  // Two views of one item are separate objects at different addresses, so callers have to compare
  // the objects and not their pointers.
  unsigned char operator==(const korlanAD::XmlItem& other) const override;
  unsigned char operator!=(const korlanAD::XmlItem& other) const override;

 private:
  XMLItem* mItem;
};

class ClientXmlItemAttributeList final : public korlanAD::XmlItemAttributeList {
 public:
  // Counts the attributes once, now.
  explicit ClientXmlItemAttributeList(XMLAttList* list);

  int32_t GetXmlItemAttributeCount() const override;
  korlanAD::XmlItemAttribute* CreateXmlItemAttributeAt(int32_t index) override;

 private:
  XMLAttList* mList;
  // A snapshot: if the element had 3 attributes at construction and gains a fourth, this stays 3
  // until a new list object is made.
  int32_t mCount = 0;
};

class ClientXmlItemAttribute final : public korlanAD::XmlItemAttribute {
 public:
  explicit ClientXmlItemAttribute(XMLAttribute* attribute) : mAttribute(attribute) {}

  // No buffer size is passed, so the caller has to provide room for the longest name.
  void GetName(unsigned char* name) const override;
  int16_t GetType() const override;
  int16_t GetDefValType() const override;
  char** GetValue() const override;

 private:
  XMLAttribute* mAttribute;
};

class ClientDynamicContent final : public korlanAD::DynamicContent {
 public:
  ClientDynamicContent();
  ~ClientDynamicContent() override;
  ClientDynamicContent(const ClientDynamicContent&) = delete;
  ClientDynamicContent& operator=(const ClientDynamicContent&) = delete;

  // Takes no range or box, so it can only answer from what an earlier call has gathered; call
  // GetDynamicContentCount first and then ask by index.
  unsigned char GetDynamicContentInfoAt(int32_t index, korlanAD::XmlWorkspace** workspace, korlanAD::XmlItem** item,
                                        int32_t* start, int32_t* end) const override;
  int32_t GetDynamicContentCount(int32_t start, int32_t end, int32_t box) override;
  // Gets the offset and box itself, so it needs no count call before it.
  unsigned char GetDynamicContentInfoAtOffset(int32_t offset, int32_t box, korlanAD::XmlWorkspace** workspace,
                                              korlanAD::XmlItem** item, int32_t* start, int32_t* end) override;

  // Appends an answer for each link the placeholder records (or only the
  // first, with single); the number of links looked at.
  int32_t AddDynamicContentInfo(const PHInterface::PHPosInfoRec& position, int32_t collection, unsigned char single);

 private:
  // Has no default value, so the constructor has to set it before anything reads or appends.
  ArrayOfPtrsTo<DynamicContentInfo>* mList;
};

class ClientXRef final : public korlanAD::XternalRef {
 public:
  // Leaves mWorkspace null, just as the workspace form below leaves mProjectId at -1 unless its
  // body sets it.
  explicit ClientXRef(int32_t projectId);
  explicit ClientXRef(korlanAD::XmlWorkspace* workspace);

  int32_t GetXRefCount() override;
  unsigned char GetSourceType() const override;
  unsigned char GetSourcePath(unsigned char* path) override;
  unsigned char GetSourceUniqueId(unsigned char (*uuid)[37]) override;
  // The pool can change between calls, so an index that was within an earlier GetXRefCount may no
  // longer name a reference. Callers have to check the results and not rely on the count.
  unsigned char GetXRefType(int32_t index) override;
  unsigned char IsOpen(int32_t index) override;
  unsigned char GetPath(int32_t index, unsigned char* path) override;
  unsigned char GetUniqueId(int32_t index, unsigned char (*uuid)[37]) override;

  // Looks the source's pool up again; whether one was found.
  bool GetXRefPool();
  // Refreshes a known pool; whether the index names one of its external
  // references.
  bool VerifyIndex(int32_t index);

 private:
  // Null until a lookup finds a pool. The class declares no destructor, so neither the pool nor
  // mWorkspace is released with this object.
  XRefPool* mPool = nullptr;
  int32_t mProjectId = -1;
  korlanAD::XmlWorkspace* mWorkspace = nullptr;
  uint8_t mSourceType = 0;
};

class ClientVUUID final : public korlanAD::VUUID {
 public:
  // Takes the identifier over; null holds none.
  explicit ClientVUUID(VuuId* id) : mId(id) {}
  // VuuId is only declared in this header, so the body has to be where its definition is visible;
  // deleting an incomplete type would skip its destructor.
  ~ClientVUUID() override;
  // A copy would own the same identifier, and it would be released twice.
  ClientVUUID(const ClientVUUID&) = delete;
  ClientVUUID& operator=(const ClientVUUID&) = delete;

  unsigned char GetString(unsigned char (*uuid)[37]) const override;
  unsigned char operator==(const korlanAD::VUUID& other) const override;
  unsigned char operator!=(const korlanAD::VUUID& other) const override;

 private:
  VuuId* mId;
};

class ClientContextMenu final : public korlanAD::ContextMenu {
 public:
  // Takes the popup over.
  explicit ClientContextMenu(DPopup* popup) : mPopup(popup) {}
  // Deletes the popup, so a menu object wrapped around a popup that belongs to someone else must
  // not be destroyed.
  ~ClientContextMenu() override;
  ClientContextMenu(const ClientContextMenu&) = delete;
  ClientContextMenu& operator=(const ClientContextMenu&) = delete;

  DPopup* GetPopup() const { return mPopup; }

  int16_t InsertMenuItem(unsigned char* text, int16_t position) const override;
  int16_t InsertSeparator(int16_t position) const override;
  unsigned char AttachHierMenu(korlanAD::ContextMenu* submenu, int16_t item) const override;
  int16_t EnableMenuItem(int16_t item, unsigned char enable) const override;
  // The result is separate from the value, so a stored 0 can be told apart from a failed read.
  unsigned char GetAuxData(int16_t item, int32_t* value) const override;
  void SetAuxData(int16_t item, int32_t value) const override;
  int16_t GetMenuId() const override;
  int16_t GetRowCount() const override;

 private:
  DPopup* mPopup;
};
