// A text-edit field as a user item of a host dialog: the field sits inside
// the item's rectangle, and the engine asks its owner for the dialog's ids,
// its options and the placeholder text of empty edit items.
#pragma once

#include <string>

#include "xmlweave/VETextEdit.h"

class VEdit {
 public:
  // Options.
  enum : short { kHScroll = 1, kVScroll = 2, kSmallBars = 4, kSmallFont = 8, kFocusFrame = 0x10 };
  static constexpr long kEditFlags = 0xBD3110, kListFlags = 0x4D131C0;

  VEdit(long itemId, long engineFlags, short options);
  virtual ~VEdit();
  VEdit(const VEdit&) = delete;
  VEdit& operator=(const VEdit&) = delete;

  // A picture for an embedded image that has none.
  virtual PicHandle VEImageHandle() { return nullptr; }

  VEHandle GetVEHandle() const { return mField; }
  long GetDlgItemID() const { return mItemID; }
  long GetDlgID() const { return mDialogID; }
  short GetOptions() const { return mOptions; }
  short GetDefaultFont() const { return mDefaultFont; }
  long GetFlags() const;
  void SetFlags(long flags);
  void ClearFlags(long flags);

  void SetEditItemEmptyStr(ConstStr255Param s);
  // The placeholder as a length-byte string (empty when none).
  const unsigned char* GetEditItemEmptyStr() const;
  void SetEditItemEmpty(Boolean empty) { mEmptyItem = empty ? 1 : 0; }
  Boolean GetEditItemEmpty() const { return mEmptyItem; }

  Boolean IsListControl() const;
  // Switch a list field to an edit field or back; false when already so.
  Boolean MakeEditControl();
  Boolean MakeListControl();

  // Attaches a field made elsewhere (the item's field slot).
  void AttachField(VEHandle field);

  // Whether pasted text may enter the field under its XML name checks.
  static Boolean IsXMLChar(VEHandle field, const unsigned char* data, long count);

  static long InstanceCount() { return gVEInstance; }

 protected:
  VEHandle mField = nullptr;
  long mItemID;
  long mDialogRef = 0;
  long mDialogID = 0;
  GrafPtr mPort = nullptr;
  short mDefaultFont = 0;
  Rect mItemRect{}, mHBarRect{}, mVBarRect{};
  long mFlags;
  short mOptions;
  uint8_t mCreated = 0;
  uint8_t mEmptyItem = 1;
  std::basic_string<unsigned char> mEmptyStr;
  short mTimerID = 0;

  static long gVEInstance;

 private:
  Boolean SwitchKind(bool toList);
};
