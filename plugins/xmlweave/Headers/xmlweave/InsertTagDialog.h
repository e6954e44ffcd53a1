// The tag dialogs' lists of offered tags, and the part of a tag dialog
// that the tree's undoable actions drive.
#pragma once

#include <cstdint>
#include <vector>

class Doc;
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

class InsertTagDialog {
 public:
  InsertTagDialog() = default;
  InsertTagDialog(const InsertTagDialog&) = delete;
  InsertTagDialog& operator=(const InsertTagDialog&) = delete;
  virtual ~InsertTagDialog() = default;
  // Performs the dialog's change; as a workspace action it records what it
  // removes and creates into the current workspace undo data.
  virtual uint8_t InsertTags(uint8_t asWorkspaceAction) = 0;
  // The entry becomes what InsertTags inserts.
  virtual void CreateSelectedTagList(InsertionData* entry);
  // The parent of the insertion point and the item it follows (null: first).
  virtual XMLItem* GetXMLParent() const { return nullptr; }
  virtual XMLItem* GetXMLPrevious() const { return nullptr; }
  // What the dialog offers, worked out at construction.
  std::vector<InsertionData>* GetSelectionList() { return &mSelectionList; }

 protected:
  std::vector<InsertionData> mSelectionList;
};

// Insert as a child of, or after, the given item (assisted tagging's
// positions).
class InsertChildTagDialog : public InsertTagDialog {
 public:
  InsertChildTagDialog(Doc* doc, TCRow* row, XMLItem* item);
  ~InsertChildTagDialog() override;
  uint8_t InsertTags(uint8_t asWorkspaceAction) override;
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override;
};

class InsertTagAfterDialog : public InsertTagDialog {
 public:
  InsertTagAfterDialog(Doc* doc, TCRow* row, XMLItem* item);
  ~InsertTagAfterDialog() override;
  uint8_t InsertTags(uint8_t asWorkspaceAction) override;
  XMLItem* GetXMLParent() const override;
  XMLItem* GetXMLPrevious() const override;
};
