// The custom undo records content links hand to the host, and the bracket
// of one host undo step.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "xmlweave/XMLTree.h"

// Keeps what is needed to undo or redo changes to the content and links of workspace items, and
// brackets the host step they belong to. Values from before and after a change are paired in small
// data objects, which free both halves when destroyed. Vectors of these pairs are held by the
// record classes derived from CCustomUndo, through which the host calls back for undo and redo.
// Destroying a CUndo does not close its step, so EndUndo has to be called explicitly.
class CUndo {
 public:
  // kind: index of a registered kind (-1 none); type 0 plain, 1 custom
  // record, 2 compound.
  CUndo(short kind, short type, const void* data, long value);
  virtual ~CUndo() = default;
  CUndo(const CUndo&) = delete;
  CUndo& operator=(const CUndo&) = delete;
  void EndUndo();

  // One flag shared by all CUndo objects, not a state of a single bracket.
  static inline bool stateCompound = false;

 private:
  short mKind, mType;
  long mValue;
  const void* mData;
};

// A private copy of an item's content and runs.
class Content {
 public:
  explicit Content(XMLItem*& item);
  ~Content();
  // Copying is barred because two objects would otherwise hold the same pair of handles.
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  Handle GetContentHandle() const { return mContent; }
  Handle GetRunHandle() const { return mRuns; }

 private:
  Handle mContent = nullptr, mRuns = nullptr;
};

class LinkBreak {
 public:
  // Stores ids and flags by value and no item pointer, so the entry does not depend on the item
  // object staying alive.
  LinkBreak(long itemId, XMLItem::FLAGS oldFlags, XMLItem::FLAGS newFlags, long xrefIndex)
      : mItemId(itemId), mXrefIndex(xrefIndex), mOldFlags(oldFlags), mNewFlags(newFlags) {}
  long mItemId, mXrefIndex;
  XMLItem::FLAGS mOldFlags, mNewFlags;
};

class UndoRedoBreakLinkData {
 public:
  // Reads both values from the item at once and without a null check; later changes to the item do
  // not show here.
  explicit UndoRedoBreakLinkData(XMLItem*& item) : mPhID(item->GetPhID()), mReferenceIndex(item->GetReferenceIndex()) {}
  // Virtual, so deleting a UndoRedoContentLinkData through a base pointer also frees its two
  // Content copies.
  virtual ~UndoRedoBreakLinkData() { SetVectLinks(nullptr); }
  UndoRedoBreakLinkData(const UndoRedoBreakLinkData&) = delete;
  UndoRedoBreakLinkData& operator=(const UndoRedoBreakLinkData&) = delete;
  std::vector<LinkBreak*>* GetVectLinks() const { return mLinks; }
  void SetVectLinks(std::vector<LinkBreak*>* links);
  unsigned long GetPhID() const { return mPhID; }
  long GetReferenceIndex() const { return mReferenceIndex; }

 private:
  unsigned long mPhID;
  long mReferenceIndex;
  std::vector<LinkBreak*>* mLinks = nullptr;
};

class UndoRedoContentLinkData : public UndoRedoBreakLinkData {
 public:
  // Takes ownership of both copies. They must be separate heap objects, since the destructor
  // deletes each; null is accepted for either.
  UndoRedoContentLinkData(XMLItem*& item, Content* oldContent, Content* newContent)
      : UndoRedoBreakLinkData(item), mOld(oldContent), mNew(newContent) {}
  ~UndoRedoContentLinkData() override {
    delete mOld;
    delete mNew;
  }
  Content* mOld;
  Content* mNew;
};

class UndoRedoContentData {
 public:
  // Ownership works as in UndoRedoContentLinkData, but the item is known only by mPhID and no link
  // breaks are kept.
  UndoRedoContentData(unsigned long phId, Content* oldContent, Content* newContent)
      : mPhID(phId), mOld(oldContent), mNew(newContent) {}
  ~UndoRedoContentData() {
    delete mOld;
    delete mNew;
  }
  UndoRedoContentData(const UndoRedoContentData&) = delete;
  UndoRedoContentData& operator=(const UndoRedoContentData&) = delete;
  unsigned long mPhID;
  Content* mOld;
  Content* mNew;
};

struct LinkInfo {
  LinkInfo(unsigned long phId, long boxUID) : mPhID(phId), mBoxUID(boxUID) {}
  unsigned long mPhID;
  long mBoxUID;
};

class UndoRedoLinkInfoData {
 public:
  // Owns both halves from here on; a null half is harmless on deletion.
  UndoRedoLinkInfoData(LinkInfo* oldInfo, LinkInfo* newInfo) : mOld(oldInfo), mNew(newInfo) {}
  ~UndoRedoLinkInfoData() {
    delete mOld;
    delete mNew;
  }
  UndoRedoLinkInfoData(const UndoRedoLinkInfoData&) = delete;
  UndoRedoLinkInfoData& operator=(const UndoRedoLinkInfoData&) = delete;
  LinkInfo* mOld;
  LinkInfo* mNew;
};

// Each record enters the host's undo list when it is made; the host owns
// it from then on.
class CCustomUndo {
 public:
  // Virtual because records are handled through this base, and deletion must reach the derived
  // destructor.
  virtual ~CCustomUndo() = default;
  virtual int ICustomUndo() = 0;
  virtual int ICustomRedo() = 0;

 protected:
  CCustomUndo() = default;
  void Register();
};

class CLinkUpdateUndo : public CCustomUndo {
 public:
  // The pointer comes by reference, so the constructor is able to change the caller's own
  // variable.
  explicit CLinkUpdateUndo(std::vector<UndoRedoBreakLinkData*>*& data);
  ~CLinkUpdateUndo() override;
  int ICustomUndo() override { return 0; }
  int ICustomRedo() override { return 0; }
  std::vector<UndoRedoBreakLinkData*>* mData;
};

class CContentUpdateUndo : public CCustomUndo {
 public:
  explicit CContentUpdateUndo(std::vector<UndoRedoContentData*>*& data);
  ~CContentUpdateUndo() override;
  int ICustomUndo() override { return 0; }
  int ICustomRedo() override { return 0; }
  std::vector<UndoRedoContentData*>* mData;
};

class CContentLinkUpdateUndo : public CCustomUndo {
 public:
  explicit CContentLinkUpdateUndo(std::vector<UndoRedoContentLinkData*>*& data);
  ~CContentLinkUpdateUndo() override;
  int ICustomUndo() override { return 0; }
  int ICustomRedo() override { return 0; }
  std::vector<UndoRedoContentLinkData*>* mData;
};

class CPhPasteUndo : public CCustomUndo {
 public:
  CPhPasteUndo();
  ~CPhPasteUndo() override;
  int ICustomUndo() override { return 0; }
  int ICustomRedo() override { return 0; }
  // Gives out the record's own vector, not a copy, so pairs can be added after construction, which
  // takes no data.
  std::vector<UndoRedoLinkInfoData*>* GetPhPasteVector() { return mData; }
  std::vector<UndoRedoLinkInfoData*>* mData;
};
