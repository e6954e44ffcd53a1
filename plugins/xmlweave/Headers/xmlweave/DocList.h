// The one list of open XML workspaces: their window order, the limit of
// ten, reverts, quitting, language switches and drags of layout content;
// the handler of the idle, menu-command, own-document and switch-out
// callbacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"
#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/CBList.h"
#include "xmlweave/WAPCB.h"

class DisplayDynamicContent;
class Doc;
class DynamicContent;
class U16String;
struct adidlerec;
struct adhandlecommandrec;
struct adopenmydoctyperec;
struct advoidrec;

// The articles palette's click on a line of its list.
struct articleAD_listclickrec {
  ADCallbackHeader header;
  int32_t list;        // the palette's list item
  int32_t line;        // the line clicked
  int32_t articlePos;  // the article's position
  int16_t handled;     // 1: the click was taken
};

enum VFLContentType : int16_t { kVFLText = 1, kVFLTextBox = 2, kVFLPictBox = 3, kVFLGroup = 4, kVFLArticle = 5 };

class DocList final : public Idle, public OpenMyDoc, public HandleMenuItem, public SwitchOut {
 public:
  enum : int16_t { kMaxDocs = 10 };
  enum : uint16_t { kQuitCommand = 118 };

  DocList();
  DocList(const DocList&) = delete;
  DocList& operator=(const DocList&) = delete;
  ~DocList();

  int32_t ADIdle(adidlerec* record) override;
  int32_t ADHandleCommand(adhandlecommandrec* record) override;
  int32_t ADOpenMyDoc(adopenmydoctyperec* record) override;
  int32_t ADSwitchOut(advoidrec* record) override;

  // The new-workspace dialog; on confirmation a new workspace from the
  // chosen template.
  void NewDoc();
  // For another plug-in or the host: 94 when ten are open.
  short ADOpenXmlWorkspace(int32_t* fileRef, unsigned char* path, long openFlags);
  void RevertDoc(Doc* old, Doc* replacement);
  // Closes the workspace without asking at the next idle (once however
  // often asked); false when it is not an open workspace of the list.
  bool DeferClose(Doc* doc);
  bool IsListed(const Doc* doc) const {
    return std::find(workspaces.begin(), workspaces.end(), doc) != workspaces.end();
  }
  unsigned char RemoveDocFromList(Doc* doc);
  void SwitchLanguage();
  void ResyncContent();
  short DoDragAndDrop(VFLContentType contentType, short modifiers);
  void InitDragAndDrop();

  Doc* DocFromPoint(const Point& global);
  Doc* DocFromID(short id);
  Doc* DocFromOSDlgID(WindowRef const& window);
  bool IsDocOpen(const U16String& fullPath);

  // The close procedure of every workspace window.
  static void DocWAPClose(long list, long doc);

  static ArrayOfPtrsTo<Doc>& GetDocStack() { return docStack; }
  std::vector<Doc*> GetDocList() const { return workspaces; }
  Doc* GetCurrentDoc() const { return current; }
  Doc* SetCurrentDoc(Doc* doc) {
    Doc* previous = current;
    current = doc;
    return previous;
  }
  short GetCount() const { return count; }
  short NewDocID() { return count++; }
  void DecrementDocCount() { --count; }
  // Appends a workspace made outside (a new one or one a test builds).
  void AddDoc(Doc* doc) { workspaces.push_back(doc); }
  std::vector<Doc*>& PendingClose() { return pendingClose; }

  // Whether a screen point lies in an item of a dialog.
  static bool IsPointInDialogItem(Point* global, fdlgid* dialog, long item);
  // The articles palette's list was clicked: a Command-click drags the
  // article over the workspaces.
  static int32_t articleListClick_callback(articleAD_listclickrec* record);

  static DocList* thisOne;
  static ArrayOfPtrsTo<Doc> docStack;
  static uint16_t clickModifier;
  static Handle gNoDropCursor;
  static long articlePos;

 private:
  // Enables or disables the host's New item of the plug-in.
  static void EnableNewItem(bool enable);

  short count = 0;
  std::vector<Doc*> workspaces;
  Doc* current = nullptr;
  std::vector<Doc*> pendingClose;
  short offsetV = 0, offsetH = 0;
  // The content links and their display, the list's own.
  DynamicContent* links = nullptr;
  DisplayDynamicContent* display = nullptr;
};
