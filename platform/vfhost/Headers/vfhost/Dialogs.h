// vfhost's dialog layer: dialogs and tab panes served by a plug-in's
// callback code with a reference value, their items from the 'DLOG' and
// 'DITL' resources the procedure names at creation. Our resource layouts:
//   'DLOG': rect, pstr title
//   'DITL': u16 count, then per item i16 kind, rect, pstr text
// There is no screen: what a user does in a modal dialog (or in the panes
// of the application preferences) is a script by resource id; an unscripted
// modal dialog fails the test (onTrap) and is cancelled.
//
// Messages a dialog gets: 0x80000000 (value: an fdcreaterec), 0x80000001,
// 0x80000002 (declare the controls), 0 (fill them), the script's (2 for an
// item used, value 1), 0x08000001 (OK; accepted when answered 0) or
// 0x08000004 (Cancel), 0x48000000 (disposal). A window gets 0x80000000,
// 0x80000002, 0, 0x80000001, 12. A modal run ends with 2 accepted, 1
// cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"

namespace vfhost {

struct Plugin;

struct DialogStep {
  enum Kind { Click, Check, PickColor, Ok, Cancel, Edit } kind;
  int32_t item = 0;
  int32_t value = 0;
  RGBColor colour{};
  std::string text = {};  // Edit: the field's new text (Mac Roman)
};
inline DialogStep click(int32_t item) { return {DialogStep::Click, item}; }
inline DialogStep check(int32_t item, int32_t value) { return {DialogStep::Check, item, value}; }
// The colour picker the next item use opens confirms with this colour.
inline DialogStep pickColor(RGBColor c) { return {DialogStep::PickColor, 0, 0, c}; }
inline DialogStep ok() { return {DialogStep::Ok}; }
inline DialogStep cancel() { return {DialogStep::Cancel}; }
// The edit field's text is set, then the field is hit.
inline DialogStep edit(int32_t item, std::string text) { return {DialogStep::Edit, item, 0, {}, std::move(text)}; }

enum : int16_t { kUserItem = 0, kButtonItem = 4, kCheckItem = 5, kStaticText = 8 };

struct DialogItem {
  int16_t kind = 0;
  Rect rect{};
  std::string text;  // Mac Roman
  int32_t value = 0;
  bool checkBox = false, colourButton = false, frame = false;
  int32_t frameTitle = 0;
  std::vector<std::array<uint8_t, 32>> meta;  // a colour button's meta list
  int redraws = 0;
  bool button = false, editField = false, listControl = false, staticText = false;
  int32_t state = 4;       // 4 enabled, 2 disabled (adfdcore 2131)
  ADWord list = 0;         // a list control's text-line list (adfdctlssi 2306)
  int selections = 0;      // text selections made by the plug-in (2123)
};

// A host list of text lines (adxmetalist 2444), as list controls show them.
struct MetaLine {
  std::string text;  // Mac Roman
  int32_t flags = 0;
};

struct Dialog {
  int32_t id = 0;
  int mode = 0;  // 1 modal, 2 modeless, 3 window, 4 pane
  int32_t code = 0;
  ADWord refcon = 0;
  Plugin* plugin = nullptr;
  int32_t resourceId = 0;
  Rect rect{};
  std::string title;
  std::vector<DialogItem> items;  // item n at n - 1
  std::vector<int32_t> messages;  // what it was sent, in order
  std::vector<int32_t> answers;   // and what the procedure answered
  int updates = 0;      // update brackets ended
  int updateDepth = 0;  // open ones
  bool open = true;
  bool ended = false;
  int32_t result = 0;
  DialogItem* item(int32_t n) { return n >= 1 && size_t(n) <= items.size() ? &items[size_t(n - 1)] : nullptr; }
};

class Dialogs {
 public:
  void script(int32_t resourceId, std::vector<DialogStep> steps) { scripts_[resourceId] = std::move(steps); }
  // The application preferences dialog: fires 386 so that plug-ins add
  // their panes, runs each pane's script, then OK (0x08000001 to each pane;
  // 2 when every pane accepted) or the script's Cancel (1), then disposal.
  int32_t appPrefs();
  // Ends an open dialog: disposal message, then closed.
  int32_t close(int32_t id);

  Dialog* find(int32_t id);
  // The last dialog or pane made from that resource id.
  Dialog* byResource(int32_t resourceId);
  const std::vector<std::unique_ptr<Dialog>>& all() const { return dialogs_; }
  Dialog* current() { return stack_.empty() ? nullptr : stack_.back(); }
  // The text-line lists plug-ins made and have not released, by handle
  // word; released ones are kept in `released`.
  std::map<ADWord, std::vector<MetaLine>>& lists() { return lists_; }
  std::map<ADWord, std::vector<MetaLine>>& released() { return released_; }
  ADWord newList() {
    lists_[nextList_];
    return nextList_++;
  }

  // Host functions' plumbing.
  int32_t create(int mode, int32_t code, ADWord refcon, int32_t* out);
  int32_t addPane(ADWord tabbed, int32_t code, ADWord refcon);
  int32_t send(Dialog& d, int32_t message, int32_t item = 0, intptr_t value = 0);
  int32_t end(int32_t id, int32_t result);

 private:
  bool build(Dialog& d, bool pane);
  void run(Dialog& d);
  void dispose(Dialog& d);

  // A modal dialog asked to close (item 1, 2099): 0x10000000 first; an
  // answer of 2 keeps it open.
  void closeAccepted(Dialog& d);

  std::map<int32_t, std::vector<DialogStep>> scripts_;
  std::map<ADWord, std::vector<MetaLine>> lists_, released_;
  ADWord nextList_ = 1;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::vector<Dialog*> stack_;
  std::vector<Dialog*> panes_;  // of the tabbed dialog being set up
  int32_t nextId_ = 1;
};

Dialogs& dialogs();

inline constexpr int32_t kDlgCreate = int32_t(0x80000000u), kDlgInit = int32_t(0x80000001u),
                         kDlgDeclare = int32_t(0x80000002u), kDlgFill = 0, kDlgItem = 2,
                         kDlgOk = 0x08000001, kDlgCancel = 0x08000004, kDlgDispose = 0x48000000,
                         kDlgWindowShown = 12, kDlgMayClose = 0x10000000;

}  // namespace vfhost
