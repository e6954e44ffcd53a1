// Host callbacks reach the plug-in's objects through event classes: one
// class per callback, a list of registered objects and a static dispatcher
// that is what the host calls. A feature class derives from the event
// classes it handles; each base part registers itself (under its own
// address) on construction and leaves on destruction.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

// One handler entry: the address of the event-class part of an object.
class CBItem {
 public:
  explicit CBItem(intptr_t object) : mObject(object) { Init(); }
  CBItem(const CBItem& other) = default;
  void Init() { mDisabled = 0; }

  intptr_t mObject;
  uint8_t mDisabled;
};

class CBList {
 public:
  // Appends a heap copy to a pointer-heap array of count slots, grown by one
  // slot. True when an allocation failed (then nothing changed).
  static bool AddCBItem(const CBItem& item, CBItem**& items, int32_t& count);
  // Removes the first entry of the object; the array shrinks by one slot and
  // is freed with the last entry. Always false.
  static bool RemoveCBItem(const intptr_t& object, CBItem**& items, int32_t& count);

 protected:
  // Calls the enabled entries in order until one answers nonzero. Count and
  // array are read again before every step: handlers add and remove entries
  // of the list they are called from. What a handler throws ends the walk
  // and is reported to the host; the host then gets 0.
  template <class E, class Rec>
  static int32_t Dispatch(Rec* record, CBItem** const& items, const int32_t& count, int32_t (E::*op)(Rec*)) {
    int32_t result = 0;
    try {
      for (int32_t i = 0; i < count; ++i) {
        const CBItem* item = items[i];
        if (item->mDisabled) continue;
        result = (reinterpret_cast<E*>(item->mObject)->*op)(record);
        if (result) break;
      }
    } catch (...) {
      ReportHandlerFailure();
      result = 0;
    }
    return result;
  }

 private:
  // Called inside a catch block: reports the exception in flight.
  static void ReportHandlerFailure();
};

// The one form every event class takes: Class's operation Op on a record of
// type Rec; the dispatcher is CB<Class>.
#define XW_EVENT_CLASS(Class, Op, Rec)                                     \
  XW_EVENT_CLASS_BASE(Class, Op, Rec,                                       \
    static int32_t CB##Class(Rec* record) { return Dispatch<Class, Rec>(record, mCBItems, mCBCount, &Class::Op); })

#define XW_EVENT_CLASS_BASE(Class, Op, Rec, ...)                            \
  class Class : public CBList {                                             \
   public:                                                                  \
    Class() { AddCBItem(CBItem(reinterpret_cast<intptr_t>(this)), mCBItems, mCBCount); } \
    Class(const Class&) = delete;                                           \
    Class& operator=(const Class&) = delete;                                \
    ~Class() {                                                              \
      const intptr_t self = reinterpret_cast<intptr_t>(this);               \
      RemoveCBItem(self, mCBItems, mCBCount);                               \
    }                                                                       \
    virtual int32_t Op(Rec* record) = 0;                                    \
    __VA_ARGS__                                                             \
    static inline CBItem** mCBItems = nullptr;                              \
    static inline int32_t mCBCount = 0;                                     \
  };

// Host records the dispatchers hand on unread.
struct adaddmenuitemsrec;
struct adupdatemenuitemsrec;
struct adhandlecommandrec;
struct adidlerec;
struct adopenmydoctyperec;
struct adgenericaddtabrec;
struct adopenrec;
struct adfileoprec;
struct ADProjectCreateRec;
struct adProjectOpenRec;
struct adProjectCloseRec;
struct adProjectSavePrepRec;
struct adProjectSaveCompleteRec;
struct ADDeleteTextRec;
struct ADInsertTextRec;
struct textscreencolorrec;
struct ad_deleterec;
struct ad_copypasterec;
struct adboxcopyrec;
struct adboxdeleterec;
struct addragndroprec;
struct adProcessChangeItemRec;
struct adcxcontextrec;
struct adPrePicContentDeleteRec;
struct adpredelpagesrec;
struct adPostDelPagesRec;
struct ADPreChangeLayoutPropertiesRec;
struct ADPostChangeLayoutPropertiesRec;
// Records of the placeholder and tables plug-ins: their layouts are theirs.
struct PHDuplicateImagePHRec;
struct PHInsertTextPHRec;
struct tblPreDeleteRowsColsRec;
struct tblTableToTextRec;

// Every event class with a dispatcher: X(class, operation, record). Setup
// registers the dispatchers for their host codes.
#define XW_EVENT_CLASSES(X)                                                   \
  X(AddMenuItem, ADAddMenuItem, adaddmenuitemsrec)                            \
  X(UpdateMenuItem, ADUpdateMenuItem, adupdatemenuitemsrec)                   \
  X(HandleMenuItem, ADHandleCommand, adhandlecommandrec)                      \
  X(OpenPalette, ADOpenPalette, advoidrec)                                    \
  X(Idle, ADIdle, adidlerec)                                                  \
  X(SwitchOut, ADSwitchOut, advoidrec)                                        \
  X(OpenMyDoc, ADOpenMyDoc, adopenmydoctyperec)                               \
  X(TabbedAppPrefs, ADAddAppPrefsTab, adgenericaddtabrec)                     \
  X(EnableWarnings, ADEnableWarnings, advoidrec)                              \
  X(OpenFile, ADOpenFile, adopenrec)                                          \
  X(FileOp, ADRevertOperation, adfileoprec)                                   \
  X(CreateProject, KorlanADCreateProject, ADProjectCreateRec)                 \
  X(OpenProject, KorlanADOpenProject, adProjectOpenRec)                       \
  X(CloseProject, KorlanADCloseProject, adProjectCloseRec)                    \
  X(ProjectSavePrep, ADProjectSavePrep, adProjectSavePrepRec)                 \
  X(ProjectSaveComplete, ADProjectSaveComplete, adProjectSaveCompleteRec)     \
  X(PreTextDelete, ADPreTextDelete, ADDeleteTextRec)                          \
  X(PostTextDelete, ADPostTextDelete, ADDeleteTextRec)                        \
  X(PostTextInsert, ADPostTextInsert, ADInsertTextRec)                        \
  X(TextScreenColor, ADTextScreenColor, textscreencolorrec)                   \
  X(HiddenDeletion, ADHiddenDeletion, ad_deleterec)                           \
  X(HiddenCopyPaste, ADHiddenCopyPaste, ad_copypasterec)                      \
  X(BoxCopy, ADBoxCopy, adboxcopyrec)                                         \
  X(DelItem, ADDelItem, adboxdeleterec)                                       \
  X(DragNDrop, ADDragNDrop, addragndroprec)                                   \
  X(ProcessChangeItem, ADProcessChangeItem, adProcessChangeItemRec)           \
  X(CXContext, ADCXContext, adcxcontextrec)                                   \
  X(GetPictUsageDlg, ADGetPictUsageDlg, long)                                 \
  X(PrePicContentDelete, ADPrePicContentDelete, adPrePicContentDeleteRec)     \
  X(PrePageDeleted, ADPrePageDeleted, adpredelpagesrec)                       \
  X(PostPageDeleted, ADPostPageDeleted, adPostDelPagesRec)                    \
  X(PreChangeLayoutProp, ADPreChangeLayoutProp, ADPreChangeLayoutPropertiesRec) \
  X(PostChangeLayoutProp, ADPostChangeLayoutProp, ADPostChangeLayoutPropertiesRec) \
  X(PHPicPaste, ADPHPicPaste, PHDuplicateImagePHRec)                          \
  X(PHPaste, ADPHPaste, PHInsertTextPHRec)                                    \
  X(TblPreDeleteCells, ADTblPreDeleteCells, tblPreDeleteRowsColsRec)          \
  X(PreTableToText, ADPreTableToText, tblTableToTextRec)                      \
  X(PostTableToText, ADPostTableToText, tblTableToTextRec)

XW_EVENT_CLASSES(XW_EVENT_CLASS)

// Its list is kept but never walked: deactivation does not read it.
XW_EVENT_CLASS_BASE(Deactivate, ADDeactivate, advoidrec, )
