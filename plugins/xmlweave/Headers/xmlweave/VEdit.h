// A text-edit field as a user item of a host dialog: the field sits inside
// the item's rectangle, and the engine asks its owner for the dialog's ids,
// its options and the placeholder text of empty edit items.
#pragma once

#include <string>

#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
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

  // Called by the owning dialog procedure for every message: 0x80000002
  // VECreate, 0 CreateVEControl, 22 the caret blink, 0x48000000 VEDispose.
  long DoMessage(fdwapparamrec& rec);
  // True when a step failed, else whether showing the item answered nonzero.
  Boolean VECreate(fdwapparamrec* rec);
  Boolean CreateVEControl();
  void VEDispose();
  // The control's handler (control class 1147).
  static int32_t MessageHandler(fcparamsrec* rec);
  short GetTimerID() const { return mTimerID; }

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

  // Text. GetText and GetListItemText throw Memory Manager errors as
  // 16-bit values.
  OSErr SetText(Handle text, short kind, Boolean redraw);
  OSErr SetTextStyle(Handle text, Handle runs, short kind);
  Handle GetText();
  OSErr GetTextStyle(Handle* text, Handle* runs);
  long GetTextLen() const { return mField ? (**mField).length : 0; }
  void ClearText() { veclearall(mField); }
  OSErr PutChars(const unsigned char* data, long count, long at, short kind, Boolean useDefaultStyle, long* inserted);
  void SetSelect(long from, long to, Boolean show);
  void GetSelect(long& from, long& to) const;

  // Styles.
  OSErr SetStyleAtPos(long from, long to, VESTYLEREC& style, long mask);
  OSErr SetStyle(advestylerec* style, long mask);
  void GetDefaultStyle(VESTYLEREC* style) const;
  OSErr AddStyle(VESTYLEREC* style, long* index) { return veaddstyle(style, index); }
  void GetStyleAtPos(long offset, VESTYLEREC& style, long& start, long& end);

  // Images: the record keeps a number for the picture, which the field
  // object's table maps to the handle.
  OSErr InsertImage(Handle picture, signed char kind, short width, short height, short hspace, short vspace);
  Boolean GetImageAtPos(long offset, Handle* picture, signed char* kind, short* width, short* height, short* hspace,
                        short* vspace);
  Boolean SetImageAtPos(long offset, Handle* picture, signed char* kind, short* width, short* height, short* hspace,
                        short* vspace);
  // The picture an image record's number stands for (null for none).
  static Handle ImagePicture(uint32_t number);

  // State.
  void EnableControl(Boolean enable, Boolean redraw);
  void LockControl(Boolean lock, Boolean redraw);
  void Redraw(Boolean erase);
  void ResizeControl(Rect* rect, Boolean redraw);
  void GetControlRect(Rect* rect) const { *rect = mItemRect; }

  // Lists: items numbered from 0.
  long GetListItemCount() { return velistgetitemcount(mField); }
  void SetListSelection(long item) { velistsetselection(mField, item < 0 ? 0 : item + 1); }
  void GetListItemOffset(long item, long& start, long& end);
  Handle GetListItemText(long item);
  void DrawListItem(long line) { veredraw(mField, line, line); }

  // XML name checks.
  void EnableXMLName(Boolean on) { SetValidation(VEXML_NAME, on); }
  void EnableXMLNameChar(Boolean on) { SetValidation(VEXML_NAMECHAR, on); }
  void EnableXMLSpace(Boolean on);
  void DisableXMLNameValidation();

  void SetContentModify(Boolean on);
  Boolean GetContentModify() const { return mField && ((**mField).state & VESTAT_CONTENTMOD); }
  void SetStyleModify(Boolean on);
  Boolean IsActive() const { return mField && ((**mField).flags & VEFLAG_ACTIVE); }
  void DrawFocusFrame();
  void EraseFocusFrame() {}
  static long CharCount2ByteLen(const unsigned char*, long count) { return count; }
  // Disposes of the shared style list.
  static void ShutDown();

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
  WindowRef mDialogWindow = nullptr;

  static long gVEInstance;

 private:
  Boolean SwitchKind(bool toList);
  int32_t KeyDown(const EventRecord& e);
  uint8_t mKeyHandled = 0;  // the last key-down was handled: skip its character
  void SetValidation(uint32_t bit, Boolean on);
  // The bar rectangles from the item's, and the rest inset by 1 (the dest).
  void LayOut(Rect* dest);
};
