// The plug-in's part of the host's undo history: the bracket of one host
// step (CUndo), the custom records the host keeps and hands back on undo,
// redo and discard (CCustomUndo and its subclasses), and what each record
// keeps of the workspace items it restores.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "xmlweave/XMLTree.h"

class Doc;
class InsertTagDialog;
struct adCustomUndoRec;

// Opens one host undo step on construction; EndUndo closes it.
class CUndo {
 public:
  enum StepType : short { kPlainStep = 0, kCustomStep = 1, kCompoundStep = 2 };
  CUndo(short kindIndex, short stepType, const void* data, long value);
  CUndo(const CUndo&) = delete;
  CUndo& operator=(const CUndo&) = delete;
  virtual ~CUndo();

  void BeginCustomUndo();
  void BeginCompoundUndo();
  void BeginUndo();
  void EndUndo();

  // The five kinds of list 25100, registered once at setup.
  static void RegisterUndoNames();
  static short sRegisteredTypes[5];
  static bool stateCompound;

 private:
  short KindNumber() const { return mKindIndex < 0 || mKindIndex > 4 ? short(0) : sRegisteredTypes[mKindIndex]; }

  short mKindIndex;
  short mStepType;
  long mValue;
  const void* mData;
  // What the host answered to the begin: the step 4480 and 4478 close, and
  // whether this object's compound begin was the one the host accepted.
  int32_t mHostStep = 0;
  bool mAccepted = false;
};

// The content and style runs of an item, as private copies.
class Content {
 public:
  Content() = default;
  explicit Content(XMLItem*& item);
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  ~Content();
  Handle GetContentHandle() const { return mContent; }
  Handle GetRunHandle() const { return mRuns; }
  void SetContentHandle(Handle h);
  void SetRunHandle(Handle h);

 private:
  Handle mContent = nullptr;
  Handle mRuns = nullptr;
};

// The tagging state of one item: its link, its flags and its content.
class TaggingInfo {
 public:
  TaggingInfo();
  explicit TaggingInfo(XMLItem*& item);
  TaggingInfo(const TaggingInfo&) = delete;
  TaggingInfo& operator=(const TaggingInfo&) = delete;
  ~TaggingInfo();
  void UpdateXmlItem(XMLItem*& item) const;
  void SetFlags(XMLItem::FLAGS f) { mFlags = f; }
  XMLItem::FLAGS GetFlags() const { return mFlags; }
  unsigned long GetPhID() const { return mPhID; }
  long GetReferenceIndex() const { return mReferenceIndex; }
  Content* GetContent() const { return mContent; }

 private:
  unsigned long mPhID;
  long mReferenceIndex;
  XMLItem::FLAGS mFlags;
  long mReferenceBoxUniqueID;
  Content* mContent;
};

class UndoRedoTaggingData {
 public:
  UndoRedoTaggingData(long itemId, long xrefIndex, TaggingInfo* before, TaggingInfo* after)
      : mXmlID(itemId), mXref(xrefIndex), mOld(before), mNew(after) {}
  UndoRedoTaggingData(const UndoRedoTaggingData&) = delete;
  UndoRedoTaggingData& operator=(const UndoRedoTaggingData&) = delete;
  ~UndoRedoTaggingData();
  long GetXmlID() const { return mXmlID; }
  long GetXref() const { return mXref; }
  TaggingInfo* GetOld() const { return mOld; }
  TaggingInfo* GetNew() const { return mNew; }

 private:
  long mXmlID;
  long mXref;
  TaggingInfo* mOld;
  TaggingInfo* mNew;
};

class LinkBreak {
 public:
  // The workspace the item is in (else the one of the index, while the
  // index still leads to it).
  LinkBreak(long itemId, XMLItem::FLAGS oldFlags, XMLItem::FLAGS newFlags, long xrefIndex,
            const Doc* workspace = nullptr);
  long mXmlID;
  long mXref;
  XMLItem::FLAGS mOldFlags;
  XMLItem::FLAGS mNewFlags;
  // The read of the workspace whose item mXmlID names (CCustomUndo::ReadOf).
  uint64_t mRead = 0;
};

class UndoRedoBreakLinkData {
 public:
  UndoRedoBreakLinkData() = default;
  explicit UndoRedoBreakLinkData(XMLItem*& item);
  UndoRedoBreakLinkData(const UndoRedoBreakLinkData&) = delete;
  UndoRedoBreakLinkData& operator=(const UndoRedoBreakLinkData&) = delete;
  ~UndoRedoBreakLinkData();
  std::vector<LinkBreak*>* GetVectLinks() const { return mLinks; }
  void SetVectLinks(std::vector<LinkBreak*>* links);
  unsigned long mPhID = 0xFFFFFFFFUL;
  long mProjXref = -1;

 private:
  std::vector<LinkBreak*>* mLinks = nullptr;
};

class UndoRedoContentLinkData : public UndoRedoBreakLinkData {
 public:
  using UndoRedoBreakLinkData::UndoRedoBreakLinkData;
  ~UndoRedoContentLinkData();
  Content* mOld = nullptr;
  Content* mNew = nullptr;
};

class UndoRedoContentData {
 public:
  UndoRedoContentData(unsigned long phId, Content* before, Content* after) : mPhID(phId), mOld(before), mNew(after) {}
  UndoRedoContentData(const UndoRedoContentData&) = delete;
  UndoRedoContentData& operator=(const UndoRedoContentData&) = delete;
  ~UndoRedoContentData();
  unsigned long mPhID;
  Content* mOld;
  Content* mNew;
};

struct LinkInfo {
  unsigned long mPhID = 0xFFFFFFFFUL;
  long mBoxUniqueID = 0;
};

class UndoRedoLinkInfoData {
 public:
  UndoRedoLinkInfoData(LinkInfo* before, LinkInfo* after) : mOld(before), mNew(after) {}
  UndoRedoLinkInfoData(const UndoRedoLinkInfoData&) = delete;
  UndoRedoLinkInfoData& operator=(const UndoRedoLinkInfoData&) = delete;
  ~UndoRedoLinkInfoData() {
    delete mOld;
    delete mNew;
  }
  LinkInfo* mOld;
  LinkInfo* mNew;
};

// A copy of one item with its place: the ids of its previous sibling and
// of its parent (-1 for none). The copy also keeps the item's attribute
// values: the item's own copy would come back with the DTD's defaults.
class XmlNode {
 public:
  XmlNode(XMLItem* copy, long previousId, long parentId);
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;
  ~XmlNode();
  static XmlNode* GetXmlNodeFromXmlItem(XMLItem*& item);
  void UpdateXmlItem(XMLItem*& item);
  XMLItem* GetItem() const { return mItem; }
  long GetPreviousID() const { return mPreviousID; }
  void SetPreviousID(long id) { mPreviousID = id; }
  long GetParentID() const { return mParentID; }
  // A new item made from the copy, with the kept attribute values.
  XMLItem* MakeItem() const;

 private:
  struct AttributeValue {
    Handle value;
    uint8_t generated;
    int32_t id;
  };
  void KeepAttributes(const XMLItem* from);

  XMLItem* mItem;
  long mPreviousID;
  long mParentID;
  std::vector<AttributeValue> mAttributes;
};

class XmlItemReuseData {
 public:
  XmlItemReuseData();
  XmlItemReuseData(const XmlItemReuseData&) = delete;
  XmlItemReuseData& operator=(const XmlItemReuseData&) = delete;
  ~XmlItemReuseData();
  void SetTaggingInfo(TaggingInfo* info);
  TaggingInfo* GetTaggingInfo() const { return mTaggingInfo; }
  void SetXmlID(long id) { mXmlID = id; }
  long GetXmlID() const { return mXmlID; }
  void SetOldFlags(XMLItem::FLAGS f) { mOldFlags = f; }
  XMLItem::FLAGS GetOldFlags() const { return mOldFlags; }
  void UpdateXmlItem(XMLItem*& item, unsigned char& undo);

 private:
  TaggingInfo* mTaggingInfo = nullptr;
  long mXmlID = -1;
  XMLItem::FLAGS mOldFlags;
};

// The value of an assisted-tagging run's map from item id to its record.
struct AssTagMapDataStruct {
  uint8_t reused = 0;
  void* record = nullptr;  // XmlItemReuseData* when reused, else XmlNode*
};

class WorkspaceActionUndoData {
 public:
  enum WorkspaceAction : uint8_t { kNone = 0, kAssistedTagging = 1, kDeleteTags = 2, kReplaceTags = 3 };
  WorkspaceActionUndoData() = default;
  WorkspaceActionUndoData(const WorkspaceActionUndoData&) = delete;
  WorkspaceActionUndoData& operator=(const WorkspaceActionUndoData&) = delete;
  ~WorkspaceActionUndoData();

  std::vector<XmlItemReuseData*>* GetReusedItems() const { return mReused; }
  std::vector<XmlNode*>* GetNewNodes() const { return mNewNodes; }
  std::vector<XmlNode*>* GetOldNodes() const { return mOldNodes; }
  void SetReusedItems(std::vector<XmlItemReuseData*>* v);
  void SetNewNodes(std::vector<XmlNode*>* v);
  void SetOldNodes(std::vector<XmlNode*>* v);
  long GetXmlXref() const { return mXref; }
  void SetXmlXref(long x) { mXref = x; }
  uint8_t GetWorkspaceAction() const { return mAction; }
  void SetWorkspaceAction(uint8_t a) { mAction = a; }

  // Appends a node for the item (its previous-sibling id replaced unless
  // previousId is -1) and one for each descendant in document order.
  static void CopyTree(XMLItem* item, std::vector<XmlNode*>* const& nodes, long previousId);

 private:
  static void CopySubTree(XMLItem* first, std::vector<XmlNode*>* nodes);

  std::vector<XmlItemReuseData*>* mReused = nullptr;
  std::vector<XmlNode*>* mNewNodes = nullptr;
  std::vector<XmlNode*>* mOldNodes = nullptr;
  long mXref = -1;
  uint8_t mAction = kNone;
};

// A record the host keeps in its undo list; it owns its data.
class CCustomUndo {
 public:
  CCustomUndo() = default;
  CCustomUndo(const CCustomUndo&) = delete;
  CCustomUndo& operator=(const CCustomUndo&) = delete;
  virtual ~CCustomUndo();
  virtual int ICustomUndo() = 0;
  virtual int ICustomRedo() = 0;

  // Which read of a workspace an item id belongs to: a workspace read
  // again (reverted, or closed and opened) has another tree, numbered
  // afresh, and a DTD of its own. 0 for none.
  static uint64_t ReadOf(const Doc* workspace);
  // The workspace of the index while it is still the given read, else null.
  static Doc* WorkspaceOfRead(long xrefIndex, uint64_t read);
  // A revert drops every record the host still keeps: they name items of
  // the read the revert replaces (or placeholders its items no longer
  // carry), so undo has nothing left to do.
  static void DropForRevert(Doc* workspace);
  static size_t LiveRecords() { return Live().size(); }

  // The tag content editor after a restore of the item (null: the
  // workspace's current item).
  void Refresh(Doc*& workspace, XMLItem* item);

  static int32_t CustomUndo(adCustomUndoRec* rec);
  static int32_t CustomRedo(adCustomUndoRec* rec);
  static int32_t ClearUndo(adCustomUndoRec* rec);

 protected:
  // Hands the record to the host as one custom step.
  void Register(short kindIndex);

 private:
  static std::vector<CCustomUndo*>& Live();
};

class CCreateUndo : public CCustomUndo {
 public:
  // The workspace of the item (else the one of the data's index).
  explicit CCreateUndo(UndoRedoTaggingData*& data, const Doc* workspace = nullptr);
  ~CCreateUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspaceNode(true); }
  int ICustomRedo() override { return RestoreXmlWorkspaceNode(false); }
  int RestoreXmlWorkspaceNode(bool undo);

 private:
  UndoRedoTaggingData* mData;
  uint64_t mRead = 0;
};

class CLinkUpdateUndo : public CCustomUndo {
 public:
  explicit CLinkUpdateUndo(std::vector<UndoRedoBreakLinkData*>*& data);
  ~CLinkUpdateUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspaceLink(true); }
  int ICustomRedo() override { return RestoreXmlWorkspaceLink(false); }
  int RestoreXmlWorkspaceLink(bool undo);

 private:
  std::vector<UndoRedoBreakLinkData*>* mData;
};

class CContentUpdateUndo : public CCustomUndo {
 public:
  explicit CContentUpdateUndo(std::vector<UndoRedoContentData*>*& data);
  ~CContentUpdateUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspaceContent(true); }
  int ICustomRedo() override { return RestoreXmlWorkspaceContent(false); }
  int RestoreXmlWorkspaceContent(bool undo);

 private:
  std::vector<UndoRedoContentData*>* mData;
};

class CContentLinkUpdateUndo : public CCustomUndo {
 public:
  explicit CContentLinkUpdateUndo(std::vector<UndoRedoContentLinkData*>*& data);
  ~CContentLinkUpdateUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspaceContentLink(true); }
  int ICustomRedo() override { return RestoreXmlWorkspaceContentLink(false); }
  int RestoreXmlWorkspaceContentLink(bool undo);

 private:
  std::vector<UndoRedoContentLinkData*>* mData;
};

class CPhPasteUndo : public CCustomUndo {
 public:
  CPhPasteUndo();
  ~CPhPasteUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspace(true); }
  int ICustomRedo() override { return RestoreXmlWorkspace(false); }
  int RestoreXmlWorkspace(bool undo);
  std::vector<UndoRedoLinkInfoData*>* GetData() const { return mData; }

 private:
  std::vector<UndoRedoLinkInfoData*>* mData;
};

class CWorkspaceActionUndo : public CCustomUndo {
 public:
  using WorkspaceAction = WorkspaceActionUndoData::WorkspaceAction;
  explicit CWorkspaceActionUndo(WorkspaceActionUndoData*& data);
  ~CWorkspaceActionUndo() override;
  int ICustomUndo() override { return RestoreXmlWorkspace(true); }
  int ICustomRedo() override { return RestoreXmlWorkspace(false); }
  int RestoreXmlWorkspace(bool undo);

  // Runs the dialog's change inside one compound step and records it.
  static void PerformWorkspaceAction(WorkspaceAction action, InsertTagDialog& dialog);

 private:
  void DeleteTree(Doc* workspace, std::vector<XmlNode*>* nodes);
  void InsertTree(Doc* workspace, std::vector<XmlNode*>* nodes);
  void UpdateTree(Doc* workspace, bool undo);

  WorkspaceActionUndoData* mData;
  // The read of the workspace the copies were made in (ReadOf): they are
  // bound to its DTD and name its items, and into a workspace read again
  // (closed and opened, or reverted) they do not go.
  uint64_t mRead = 0;
  bool mBound = false;
};
