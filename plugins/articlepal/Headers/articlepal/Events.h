// Reactions to the host's item events: deletions, links, replacements,
// reshapes, commands and idle time keep the articles consistent.
#pragma once

#include <cstdint>
#include <vector>

// One pending content-kind change.
class ChangeType {
 public:
  void SetOldBoxData(int32_t box, uint8_t kind) {
    oldBox_ = box;
    oldKind_ = kind;
  }
  void SetNewBoxData(int32_t box, uint8_t kind) {
    newBox_ = box;
    newKind_ = kind;
  }
  // In chgBoxType the mark means that a command's change is pending; in the entries of
  // chgBoxTypeList it means that the old box was in an article.
  void SetChangingType(bool c) { changing_ = c ? 1 : 0; }
  bool GetChangingType() const { return changing_ != 0; }
  int32_t GetOldBoxID() const { return oldBox_; }
  int32_t GetNewBoxID() const { return newBox_; }
  uint8_t GetOldBoxType() const { return oldKind_; }
  uint8_t GetNewBoxType() const { return newKind_; }

 private:
  uint8_t unused_ = 0;
  uint8_t changing_ = 0;
  int32_t oldBox_ = 0, newBox_ = 0;
  uint8_t oldKind_ = 0, newKind_ = 0;
};

// Filled in order before a replacement and read back in the same order after it, one entry for
// each old box noted.
class ChgBoxList {
 public:
  int16_t AddChgBox(const ChangeType& c);  // 0, or -108
  void InitGetBox() { cursor_ = 0; }
  // The pointer leads into the vector, so the caller can complete the entry in place, but a later
  // AddChgBox may invalidate it. Null after the last entry.
  ChangeType* GetNextChgBox() { return cursor_ < list_.size() ? &list_[cursor_++] : nullptr; }

 private:
  std::vector<ChangeType> list_;
  size_t cursor_ = 0;
};

// Tells delItemCallback whether a deletion belongs to a merge command and whether the user has
// been told already.
class MergeBoxes {
 public:
  void SetProcessing(bool p) { processing_ = p ? 1 : 0; }
  bool GetProcessing() const { return processing_ != 0; }
  void SetWarned(bool w) { warned_ = w ? 1 : 0; }
  bool GetWarned() const { return warned_ != 0; }

 private:
  // Starts as warned, so no alert can show until a merge command clears the mark.
  uint8_t processing_ = 0, warned_ = 1;
};

// first is the head of the to box's chain as read when the record was filled, which for a link is
// before the chains join.
struct LinkData {
  int32_t from = 0, to = 0, first = 0;
  int16_t status = 0;  // 1 checked, 2 linked, 3 unlinked
  void Reset() {
    from = to = 0;
    status = 0;
  }
};

extern ChangeType chgBoxType;
extern ChgBoxList* chgBoxTypeList;
extern MergeBoxes mergeBoxes;
extern LinkData gLinkData;
// Nonzero from preReplaceItemCallback to postReplaceItemCallback; deletions in between leave the
// articles alone.
extern uint8_t gProcessingReplaceItem;

bool DisplayDeleteWarning(int16_t listControl, int32_t box);
int32_t HostUndoState();  // adundo 4495: 1 undoing, 2 redoing

int32_t DeleteItemCheckCallback(void* record);
int32_t delItemCallback(void* record);
int32_t LinkItemCheckCallback(void* record);
int32_t LinkItemCallback(void* record);
int32_t UnLinkItemCallback(void* record);
int32_t ChangeItemCallback(void* record);
int32_t preReplaceItemCallback(void* record);
int32_t postReplaceItemCallback(void* record);
int32_t itemShapeChangedCallback(void* record);
int32_t IdleCallback(void* record);
// The item-event part of callback 618; true when it cancelled the command.
void HandleItemCommand(uint16_t command, uint8_t* cancel);
