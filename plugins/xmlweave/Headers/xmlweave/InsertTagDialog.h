// The tag dialogs: inserting a child tag, a tag before or after the selected
// item, replacing it or deleting it, as the DTD allows. Each dialog works out
// at construction which tags it offers; a choice gives the sequence of
// elements that keeps the parent's content valid, shown in a preview tree.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "xmlweave/WAPCB.h"

class CFDTreeCtrl;
class DPopup;
class Doc;
class DTDElement;
class DTDItem;
class TCRow;
class XMLItem;

// One tag of a dialog's list: a new tag to insert or an existing item.
class InsertionData {
 public:
  InsertionData(DTDItem* element, uint8_t checked, uint8_t tagType, uint8_t selectable, uint8_t enabled,
                uint8_t deleted)
      : mElement(element), mChecked(checked), mSelectable(selectable), mEnabled(enabled), mDeleted(deleted),
        mTagType(tagType) {}
  DTDItem* GetElement() const { return mElement; }
  XMLItem* GetXMLTag() const { return mXMLTag; }
  void SetXMLTag(XMLItem* t) { mXMLTag = t; }
  bool IsChecked() const { return mChecked; }
  void SetChecked(uint8_t c) { mChecked = c; }
  bool IsSelectable() const { return mSelectable; }
  bool IsEnabled() const { return mEnabled; }
  bool IsDeleted() const { return mDeleted; }
  uint8_t GetTagType() const { return mTagType; }

 private:
  DTDItem* mElement;
  XMLItem* mXMLTag = nullptr;
  uint8_t mChecked, mSelectable, mEnabled, mDeleted, mTagType;
};

class InsertTagDialog : public WAPCB {
 public:
  enum Kind : uint8_t { kChild = 0, kBefore = 1, kAfter = 2, kReplace = 3, kDelete = 4 };

  InsertTagDialog(const InsertTagDialog&) = delete;
  InsertTagDialog& operator=(const InsertTagDialog&) = delete;
  virtual ~InsertTagDialog();
  // Performs the change; the flag marks new elements expanded in the tree.
  virtual uint8_t InsertTags(uint8_t expand) = 0;
  // The preview list for a chosen entry of the selection list.
  virtual void CreateSelectedTagList(InsertionData* entry);
  virtual XMLItem* GetXMLParent() const = 0;
  virtual XMLItem* GetXMLPrevious() const = 0;
  // Position numbers of the elements to insert for the chosen position.
  virtual std::vector<int> DetermineInsertionSequence(DTDItem* chosen);
  virtual void ShowSelectedTags();

  std::vector<InsertionData>* GetSelectionList() { return &mSelection; }
  std::vector<InsertionData>* GetPreviewList() { return &mPreview; }
  uint8_t GetKind() const { return mKind; }
  XMLItem* GetSelectedItem() const { return mItem; }
  // The preview while the dialog is shown, and its text cell.
  CFDTreeCtrl* GetPreviewTree() const { return mTreeCtrl; }
  long GetTextCellID() const { return mTextCellID; }

  // Runs the dialog modally; its end result (2: OK).
  short ShowDialog();
  void DisplaySelectedTag(InsertionData* entry);
  void ShowSelectionList(int32_t listItem, int32_t line);
  long InsertTagWAP(fdwapparamrec* rec);

  static XMLItem* GetPreviousElementTag(const XMLItem* item);
  static XMLItem* GetNextElementTag(const XMLItem* item);
  // The offered element positions, ascending; kind and reference item as
  // the dialogs use them.
  std::vector<int> GetSelectableElements(uint8_t kind, XMLItem* reference);
  // Comment, PI and, for mixed or ANY models, PCDATA and CDATA.
  static std::vector<uint8_t> GetSelectableNonElements(const DTDItem* model);
  static InsertionData* MakeInsertionDataItem(DTDItem* particle, const InsertionData* parentEntry);

  // All a child or after position's selection list depends on: equal keys
  // give equal lists, so a search over many siblings of one model can make
  // each list once. Its DTD pointers hold as long as the workspace's DTD.
  struct SelectionKey {
    DTDElement* owner = nullptr;  // the element whose model governs the position
    DTDItem* reference = nullptr;  // after: the element item the new tag follows
    int next = -1;                 // position of the first element behind; -1: none
    uint8_t kind = kChild;
    uint8_t open = 0;  // child: the item is an element; after: it has a parent
    bool operator==(const SelectionKey&) const = default;
  };
  static SelectionKey SelectionKeyOf(uint8_t kind, XMLItem* item);
  // The list InsertChildTagDialog or InsertTagAfterDialog offers at a key.
  static std::vector<InsertionData> SelectionFor(Doc* doc, const SelectionKey& key);

  static int16_t itemPrevSel;

 protected:
  InsertTagDialog(Doc* doc, TCRow* row, XMLItem* item, uint8_t kind);

  // The governing model of the insertion point: the item's own (child) or
  // its parent's.
  void SetModelOf(XMLItem* owner);
  void AddNonElements(const DTDItem* model);
  void AddElements(const std::vector<int>& positions);
  void AddAllElements();
  static InsertionData Context(XMLItem* item);
  static InsertionData Deleted(XMLItem* item);
  static InsertionData Kept(XMLItem* item);
  DTDItem* Leaf(int position) const;
  bool IsAny() const;
  bool IsEmpty() const;
  std::vector<int> BaseSequence(DTDItem* chosen, long reference);
  // The child and after cases of GetSelectableElements from the model and
  // the reference's DTD item and the next element's position (-1: none).
  static std::vector<int> SelectableAt(DTDItem* model, std::vector<DTDItem*>* positions, uint8_t kind,
                                       DTDItem* reference, int next);
  static void AppendNonElements(std::vector<InsertionData>& list, const DTDItem* model);
  static void AppendAllElements(std::vector<InsertionData>& list, Doc* doc);

  void AddExistingSubtree(TCRow* row, XMLItem* item, const InsertionData* top);
  void AddRequiredSubtree(TCRow* row, InsertionData* entry);
  void AddRequiredGroupElements(TCRow* row, DTDItem* first, uint8_t connection, InsertionData* entry);
  void AddContentParticle(TCRow* row, DTDItem* particle, InsertionData* entry);
  TCRow* AppendPreviewRow(TCRow* parent, const InsertionData* entry, uint8_t enabled);
  void SetStrikeoutAll(TCRow* row);
  void SetCheckedAll(TCRow* row, uint8_t checked);
  void FreeSubRowEntries();
  // Removes the items of the checked entries of a list, walking from the
  // item's row; records them for undo.
  void RemoveItems(const std::vector<InsertionData>& list, XMLItem* start);

  CFDTreeCtrl* mTreeCtrl = nullptr;
  Doc* mDoc;
  TCRow* mRow;
  XMLItem* mItem;
  long mTreeColID = -1;
  long mTextCellID = -1;
  uint8_t mTitle[256] = {0};
  DTDItem* mModel = nullptr;
  std::vector<DTDItem*>* mPositions = nullptr;
  long mRefPosition = 0;
  std::vector<InsertionData> mPreceding;
  std::vector<InsertionData> mFollowing;
  // The child and after dialogs make their rows around the insertion point
  // when a preview list is first asked for: a candidate search makes one
  // dialog per sibling and previews at most one of them.
  void EnsureContext();
  uint8_t mContextMade = 0;
  std::vector<InsertionData> mPreview;
  std::vector<InsertionData> mSelection;
  uint8_t mKind;
  std::vector<InsertionData*> mSubRowEntries;
};

class InsertChildTagDialog : public InsertTagDialog {
 public:
  explicit InsertChildTagDialog(Doc* doc);
  InsertChildTagDialog(Doc* doc, TCRow* row, XMLItem* item);
  ~InsertChildTagDialog() override = default;
  uint8_t InsertTags(uint8_t expand) override;
  XMLItem* GetXMLParent() const override { return mItem; }
  XMLItem* GetXMLPrevious() const override { return nullptr; }

 private:
  void Build();
};

class InsertTagBeforeDialog : public InsertTagDialog {
 public:
  explicit InsertTagBeforeDialog(Doc* doc);
  ~InsertTagBeforeDialog() override = default;
  uint8_t InsertTags(uint8_t expand) override;
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override;
  std::vector<int> DetermineInsertionSequence(DTDItem* chosen) override;
};

class InsertTagAfterDialog : public InsertTagDialog {
 public:
  explicit InsertTagAfterDialog(Doc* doc);
  InsertTagAfterDialog(Doc* doc, TCRow* row, XMLItem* item);
  ~InsertTagAfterDialog() override = default;
  uint8_t InsertTags(uint8_t expand) override;
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override { return mItem; }

 private:
  void Build();
};

class ReplaceTagDialog : public InsertTagDialog {
 public:
  explicit ReplaceTagDialog(Doc* doc);
  ~ReplaceTagDialog() override = default;
  uint8_t InsertTags(uint8_t expand) override;
  void CreateSelectedTagList(InsertionData* entry) override;
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override;
  std::vector<InsertionData>* GetReplacedList() { return &mReplaced; }

 private:
  std::vector<InsertionData> mReplaced;
};

class DeleteTagDialog : public InsertTagDialog {
 public:
  explicit DeleteTagDialog(Doc* doc);
  ~DeleteTagDialog() override = default;
  uint8_t InsertTags(uint8_t expand) override;
  void CreateSelectedTagList(InsertionData*) override {}
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override;
  // S and the siblings a deletion of S removes or keeps; empty when S may
  // not be deleted.
  std::vector<InsertionData> GetDeletionItems(XMLItem* item);

  static XMLItem* _postContextTag;
};

// The tag submenus of the tree's context menu.
short insertHierItems(DPopup* popup, std::vector<InsertionData>* list);
void handleSelectedItem(CFDTreeCtrl* tree, InsertTagDialog* dialog, short firstElementRow,
                        std::vector<InsertionData>* list, short menuRow, uint8_t asWorkspaceAction);
