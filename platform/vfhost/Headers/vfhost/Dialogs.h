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

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"
#include "glue/Records/Dialog.h"

namespace vfhost {

struct Plugin;
struct Dialog;

struct DialogStep {
  enum Kind { Click, Check, PickColor, Ok, Cancel, Edit, Choose, Pick, Event, Message, Tab, Do,
              Resize, Zoom, Activate, CloseBox } kind;
  int32_t item = 0;
  int32_t value = 0;
  RGBColor colour{};
  std::string text = {};  // Edit: the field's new text (Mac Roman)
  std::function<void(Dialog&)> action = {};  // Do
  Rect rect{};  // Resize, Zoom: the window's new rectangle (global)
};
inline DialogStep click(int32_t item) { return {DialogStep::Click, item}; }
inline DialogStep check(int32_t item, int32_t value) { return {DialogStep::Check, item, value}; }
// The colour picker the next item use opens confirms with this colour.
inline DialogStep pickColor(RGBColor c) { return {DialogStep::PickColor, 0, 0, c}; }
inline DialogStep ok() { return {DialogStep::Ok}; }
inline DialogStep cancel() { return {DialogStep::Cancel}; }
// The edit field's text is set, then the field is hit.
inline DialogStep edit(int32_t item, std::string text) { return {DialogStep::Edit, item, 0, {}, std::move(text)}; }
// An editable pop-up field's entry (from 0) is chosen, then the field is
// hit; a list's line is selected, then the list is hit with event 21.
inline DialogStep choose(int32_t item, int32_t entry) { return {DialogStep::Choose, item, entry}; }
// A popup's or list's entry (from 0, -1 none) is selected, then the item
// gets event 21.
inline DialogStep pick(int32_t item, int32_t entry) { return {DialogStep::Pick, item, entry}; }
// The item gets message 2 with this event kind (1 click, 21 selection
// changed, 22 double click, 23 click in a list cell).
inline DialogStep event(int32_t item, int32_t kind) { return {DialogStep::Event, item, kind}; }
// The dialog's procedure gets a message (the value word as given).
inline DialogStep message(int32_t message, int32_t value = 0) { return {DialogStep::Message, message, value}; }
// The user brings pane `index` of tab control `item` to the front.
inline DialogStep tab(int32_t item, int32_t index) { return {DialogStep::Tab, item, index}; }
// The test's own look or change while the dialog is open.
inline DialogStep act(std::function<void(Dialog&)> f) { return {DialogStep::Do, 0, 0, {}, {}, std::move(f)}; }
// A window (Dialogs::steps): the user drags its size box to the rectangle:
// 13 asks the size limits (a Rect*: top and left the minimum height and
// width, bottom and right the maximum ones, 0 for none; a Point answered
// there is the minimum), 14 may change the rectangle (a Rect*), the window
// takes it, then 11.
inline DialogStep resize(Rect r) { return {DialogStep::Resize, 0, 0, {}, {}, {}, r}; }
// The zoom box: the window takes the rectangle, then 16 with its new height
// (the value) and width (the second value).
inline DialogStep zoom(Rect r) { return {DialogStep::Zoom, 0, 0, {}, {}, {}, r}; }
// The window comes to the front: 8.
inline DialogStep activate() { return {DialogStep::Activate}; }
// The close box: 0x08000003; unless the procedure's result word is 2 the
// window closes.
inline DialogStep closeBox() { return {DialogStep::CloseBox}; }

// What the user does in a save-file dialog: confirms a file (a POSIX path
// on a mounted volume), presses another button (its panes get 0x08000001)
// or cancels.
struct SaveStep {
  enum Kind { Save, Validate, Cancel } kind;
  std::string path = {};
};
// A save-file dialog as it was shown.
struct SaveRequest {
  std::string prompt, name, folder;  // the folder: a POSIX path, empty for the host's
  std::vector<int32_t> panes;        // the resource ids of its panes
  // The dialog's file-name field (item 10 of the save dialog, which its
  // panes reach through their parent dialog): its text and selection when
  // the dialog closed.
  std::string nameField = {};
  int32_t nameSelStart = 0, nameSelEnd = 0;
};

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
  int flashes = 0;  // adfdctlbtn 2156
  bool enabled = true;  // adfdcore 2131: state 4 (2 disabled)
  bool hidden = false;  // state 1
  // A scroll bar (adfdctlsbr 2287).
  bool scrollBar = false;
  int32_t sbVisible = 0, sbMinimum = 0, sbMaximum = 0, sbValue = 0;
  // A custom control (adfddev 2410): its definition, shown, and the control
  // it is embedded in (fd_setparentcontrol), 0 for none.
  int32_t definition = 0;
  bool shown = false;
  ADWord parent = 0;
  // A list (adfdctllst 2202): its lines' records, enabled lines, the
  // selected line (-1 none), the first visible line, drawing on or off, the
  // column width (2242), and its list record (adfddev 2389; a handle at
  // byte 44 whose 16-bit word at byte 20 is the first visible line).
  bool list = false;
  uint32_t listStyle = 0;
  std::vector<ADWord> lines;
  std::vector<bool> lineEnabled;
  // adfdctllst 2216: a text for every line once any line has one (none
  // before), as lineData below.
  std::vector<std::string> lineTexts;
  int32_t selected = -1;
  int32_t top = 0;
  bool drawing = true;
  int32_t columnWidth = 0;
  std::vector<int32_t> columnWidths;  // adfdctllst 2243, column n at n
  std::vector<uint32_t> columnFlags;  // and the column's flags
  int listDraws = 0;  // times the lines were drawn
  std::shared_ptr<std::array<uint8_t, 56>> listRecord;
  Handle listHandle = nullptr;
  int32_t textOption = 0;  // adfdctltxt 2328
  int32_t maxLength = 0;   // adfdctledt 2187: what an edit step can type (0 no limit)
  int32_t selStart = 0, selEnd = 0;  // 2177
  // Push buttons (2154), edit fields (adfdctledt 2170), and list controls
  // (adfdctlssi 2313) with the line record whose text lines they show
  // (2306).
  bool button = false, editField = false, listControl = false;
  std::vector<int32_t> frameItems;  // a frame's items (adfdctlfrm 4881)
  ADWord shownRecord = 0;
  // An editable pop-up field (adfdctledtpop 2190): its entries and the one
  // chosen (-1 when the text was typed).
  bool popupField = false;
  std::vector<std::string> popupEntries;
  int32_t popupChosen = -1;
  // A tab control (adfdctltab 2316): its panes' dialog ids in tab order and
  // the index of the one shown (-1 none).
  bool tabControl = false;
  std::vector<int32_t> panes;
  int32_t paneShown = -1;
  // A popup (adfdctllst 2204: a list with a label) and its lines' data
  // words (2225).
  bool popup = false;
  int32_t label = 0;
  std::vector<std::vector<uint8_t>> lineData;
  // A number field (adfdctledt 2170 of kind 100 integer, 101 decimal, 104
  // and 116 measures): its range and the error reported when a value lies
  // outside it.
  int32_t numberKind = 0, precision = 0, rangeError = 0;
  Fixed minimum = 0, maximum = 0;
  // A picture button (adfdctlpcb 2259 of kind 42); its icon is the item's.
  bool pictureButton = false;
  ADWord picture = 0;  // adfdctlpcb 2268: the line record whose icons it shows (0: its own)
  bool modified = false;  // adfdcore 2125: an edit step changed the text
  // A list of several columns (adfdctllst 2243 to 2249): the columns' header
  // items and options, the cells' texts and marks (4947) by line, the state
  // its row actions were given (2245), and the lines selected together
  // (2229; empty: just `selected`).
  std::vector<int32_t> columnHeaders, columnOptions;
  bool columnsDone = false;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::vector<int32_t>> marks;
  int32_t rowActions = 0;
  std::vector<int32_t> selection;
  // A progress bar (adfdctlpbr 2257): its maximum, value and every setting.
  bool progressBar = false;
  int32_t pbMaximum = 0, pbValue = 0;
  std::vector<std::pair<int32_t, int32_t>> pbSettings;
  // Item state as the plug-in set it: 4 enabled, 2 disabled, 1 hidden.
  int32_t state() const { return hidden ? 1 : enabled ? 4 : 2; }
};

// The bytes a line record keeps under one key: up to 12 in place (a row's
// address is what a list's line keeps, and a long list has a record for
// each of its lines), more in a block of their own. Sixteen bytes, of
// 4-byte alignment, so that a key and its bytes take 20.
class LineBytes {
 public:
  LineBytes() = default;
  LineBytes(const LineBytes& o) { assign(o.data(), o.data() + o.size()); }
  LineBytes(LineBytes&& o) noexcept : size_(o.size_) {
    std::memcpy(store_, o.store_, sizeof store_);
    o.size_ = 0;
  }
  LineBytes& operator=(const LineBytes& o) {
    if (this != &o) assign(o.data(), o.data() + o.size());
    return *this;
  }
  LineBytes& operator=(LineBytes&& o) noexcept {
    if (this != &o) {
      Free();
      size_ = o.size_;
      std::memcpy(store_, o.store_, sizeof store_);
      o.size_ = 0;
    }
    return *this;
  }
  ~LineBytes() { Free(); }

  void assign(const uint8_t* first, const uint8_t* last) {
    const size_t n = size_t(last - first);
    if (n <= kInPlace) {
      uint8_t copy[kInPlace];
      if (n) std::memcpy(copy, first, n);
      Free();
      if (n) std::memcpy(store_, copy, n);
    } else {
      auto* block = new uint8_t[n];
      std::memcpy(block, first, n);
      Free();
      std::memcpy(store_, &block, sizeof block);
    }
    size_ = uint32_t(n);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return size_ > kInPlace ? Block() : store_; }
  uint8_t* data() { return size_ > kInPlace ? Block() : store_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  static constexpr size_t kInPlace = 12;
  uint8_t* Block() const {
    uint8_t* block;
    std::memcpy(&block, store_, sizeof block);
    return block;
  }
  void Free() {
    if (size_ > kInPlace) delete[] Block();
    size_ = 0;
  }
  uint32_t size_ = 0;
  uint8_t store_[kInPlace] = {};  // the bytes, or the block's address
};
static_assert(sizeof(LineBytes) == 16);

// A line record's data by key, in key order as a map keeps them: the first
// entry in the record itself (most records have just the one), the others
// in an array beside it (room for a power of two of them, 4 at least).
class LineData {
 public:
  struct Entry {
    uint32_t first = 0;
    LineBytes second;
  };
  using iterator = Entry*;
  using const_iterator = const Entry*;

  LineData() = default;
  LineData(const LineData& o) { *this = o; }
  LineData& operator=(const LineData& o) {
    if (this != &o) {
      clear();
      for (const Entry& e : o) (*this)[e.first] = e.second;
    }
    return *this;
  }
  LineData(LineData&& o) noexcept { *this = std::move(o); }
  LineData& operator=(LineData&& o) noexcept {
    if (this != &o) {
      clear();
      if (o.many_) {
        many_ = o.many_, count_ = o.count_;
        o.many_ = nullptr, o.count_ = 0;
      } else if (o.count_) {
        one_ = std::move(o.one_);
        count_ = 1;
        o.count_ = 0;
      }
    }
    return *this;
  }
  ~LineData() { clear(); }

  iterator begin() { return many_ ? many_ : &one_; }
  iterator end() { return begin() + count_; }
  const_iterator begin() const { return many_ ? many_ : &one_; }
  const_iterator end() const { return begin() + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  iterator find(uint32_t key) {
    for (Entry& e : *this)
      if (e.first == key) return &e;
    return end();
  }
  const_iterator find(uint32_t key) const { return const_cast<LineData*>(this)->find(key); }
  size_t count(uint32_t key) const { return find(key) != end(); }
  LineBytes& operator[](uint32_t key) {
    Entry* at = begin();
    while (at != end() && at->first < key) ++at;
    if (at != end() && at->first == key) return at->second;
    const size_t index = size_t(at - begin());
    if (!count_ && !many_) {
      one_.first = key;
      count_ = 1;
      return one_.second;
    }
    if (!many_ || count_ == Room(count_)) {
      const uint32_t room = many_ ? Room(count_) * 2 : Room(count_ + 1);
      Entry* grown = new Entry[room];
      for (size_t i = 0; i < count_; ++i) grown[i] = std::move(begin()[i]);
      delete[] many_;
      one_ = Entry();
      many_ = grown;
    }
    for (size_t i = count_; i > index; --i) many_[i] = std::move(many_[i - 1]);
    many_[index] = Entry{key, {}};
    ++count_;
    return many_[index].second;
  }
  void clear() {
    delete[] many_;
    many_ = nullptr;
    one_ = Entry();
    count_ = 0;
  }

 private:
  // The array's room for n entries: the power of two it was grown to.
  static uint32_t Room(uint32_t n) {
    uint32_t room = 4;
    while (room < n) room *= 2;
    return room;
  }
  Entry one_;
  uint32_t count_ = 0;
  Entry* many_ = nullptr;
};

struct LineRecord {
  struct Text {
    std::string text;
    int32_t attributes = 0;
    int32_t column = 0;  // 2470's third argument
  };
  // The text lines, made when the first is added (most records have none):
  // a vector's operations that the host uses, in one word.
  class Texts {
   public:
    Texts() = default;
    Texts(const Texts& o) : lines_(o.lines_ ? std::make_unique<std::vector<Text>>(*o.lines_) : nullptr) {}
    Texts& operator=(const Texts& o) {
      if (this != &o) lines_ = o.lines_ ? std::make_unique<std::vector<Text>>(*o.lines_) : nullptr;
      return *this;
    }
    Texts(Texts&&) noexcept = default;
    Texts& operator=(Texts&&) noexcept = default;
    void push_back(Text t) {
      if (!lines_) lines_ = std::make_unique<std::vector<Text>>();
      lines_->push_back(std::move(t));
    }
    // Read as the vector they would be.
    const std::vector<Text>& lines() const {
      static const std::vector<Text> none;
      return lines_ ? *lines_ : none;
    }
    operator const std::vector<Text>&() const { return lines(); }
    bool empty() const { return lines().empty(); }
    size_t size() const { return lines().size(); }
    const Text& front() const { return lines().front(); }
    const Text& back() const { return lines().back(); }
    const Text& at(size_t i) const { return lines().at(i); }
    const Text& operator[](size_t i) const { return lines()[i]; }
    Text& operator[](size_t i) { return (*lines_)[i]; }
    auto begin() const { return lines().begin(); }
    auto end() const { return lines().end(); }

   private:
    std::unique_ptr<std::vector<Text>> lines_;
  };

  LineData data;
  int32_t code = 0;
  int32_t width = 0, height = 0;
  bool released = false;  // adxmetalist 2446
  Texts texts;
};

struct Dialog {
  int32_t id = 0;
  int mode = 0;  // 1 modal, 2 modeless, 3 window, 4 pane
  int32_t code = 0;
  ADWord refcon = 0;
  Plugin* plugin = nullptr;
  int32_t resourceId = 0;
  Rect rect{};
  std::string title;  // Mac Roman
  std::vector<DialogItem> items;  // item n at n - 1
  std::vector<int32_t> messages;  // what it was sent, in order
  std::vector<int32_t> answers;   // and what the procedure answered
  std::vector<int32_t> resultWords;  // and the result word it left in the record
  int updates = 0;      // update brackets ended
  int updateDepth = 0;  // open ones
  bool open = true;
  bool ended = false;
  int32_t result = 0;
  int flushes = 0;            // adfdcore 2102
  int32_t focus = 0;          // the item with the keyboard focus, 0 for none
  bool palette = false;       // opened by adfdcore 2080: kept open until closed
  std::vector<std::pair<int32_t, int32_t>> fieldErrors;  // adfdcore 2140: (error, item)
  WindowRef window = nullptr;  // made when first asked for, at the dialog's rectangle
  int32_t parentDialog = 0;    // the dialog a tab pane belongs to (adfdcore 2090), 0 for none
  bool made = false;           // its items read (a tab pane: when first shown)
  int32_t askedKind = 0;       // the creation kind the procedure answered (1 modal)
  // A modal dialog opened by its code (2080) from inside another: the one
  // current then, which its messages to dialog 0 (2092) reach.
  int32_t opener = 0;
  int32_t pendingEnd = 0;      // an item hit through adfdcore 2093 that ends it after the message
  ~Dialog();
  DialogItem* item(int32_t n) { return n >= 1 && size_t(n) <= items.size() ? &items[size_t(n - 1)] : nullptr; }
};

class Dialogs {
 public:
  void script(int32_t resourceId, std::vector<DialogStep> steps) { scripts_[resourceId] = std::move(steps); }
  // The application preferences dialog: fires 386 so that plug-ins add
  // their panes, runs each pane's script, then OK (0x08000001 to each pane;
  // 2 when every pane accepted) or the script's Cancel (1), then disposal.
  int32_t appPrefs();
  // The Get Picture dialog: 77 counts its tabs, 236 adds them to its tab
  // control (item 1, the first pane shown); its id. A file selection fills
  // a file reply (an adfile reference) and sends it to the panes with
  // 0x28000001 (a null path: none); taking the file sends 0x10000000 (2
  // refuses it), then 0x08000001 or Cancel's 0x08000004, then disposal.
  int32_t openGetPicture(adPrepTabGetPutGenericRec* preparation = nullptr);
  void selectFile(int32_t dialog, const std::optional<std::string>& path);
  // The picture a selection names as the host read it: 86 with its file
  // type and colour class, then 0x28000002 to the panes.
  void selectPicture(int32_t dialog, OSType fileType, OSType colorClass);
  int32_t takeFile(int32_t dialog, bool confirm = true);
  // A host dialog with tabs that plug-ins add (the print dialog's 587, the
  // print style dialog's 1043): a parent dialog (no procedure; what it is
  // sent is kept in its messages) whose id goes into *tabcontrol, then code
  // fired with the record. With eps, the Save Page as EPS dialog: 235 is
  // fired with a pane set in *tabcontrol, and each installer 2054 added to
  // it gets an adaddtabrec naming the parent. Each pane added is created,
  // declared and filled, and the first is shown (20); they stay open for
  // the test's messages until closeTabbed sends OK (or Cancel) and disposes
  // of them.
  std::vector<Dialog*> openTabbed(int32_t code, void* record, ADWord* tabcontrol, bool eps = false);
  void closeTabbed(const std::vector<Dialog*>& panes, bool ok);
  // The Usage dialog on the tabs plug-ins add with the usage-tabs code for
  // `flags` (0x80 its missing-profiles mode, the last tab shown): a parent
  // with buttons 1 and 3, check box 6 and edit field 7, whose panes are
  // made (0x80000000, 0x80000001, 0x80000002, 0) as the host keeps them;
  // close() ends it.
  std::vector<Dialog*> openUsage(int32_t flags);
  // Ends an open dialog: disposal message, then closed.
  int32_t close(int32_t id);
  // Closes the open palettes (the host quitting: quitting() answers 1 meanwhile).
  void closePalettes();
  bool quitting = false;
  uint16_t modifiers = 0;  // what adfdcore 2094 answers
  // Steps of the user in an open window or modeless dialog, run at once.
  void steps(int32_t id, const std::vector<DialogStep>& steps);
  // The window under a global point (the front one first) and its item
  // there (0 none).
  Dialog* windowAt(Point global, int32_t* item = nullptr);

  Dialog* find(int32_t id);
  // The last dialog or pane made from that resource id.
  Dialog* byResource(int32_t resourceId);
  const std::vector<std::unique_ptr<Dialog>>& all() const { return dialogs_; }
  // Forgets the closed dialogs (and, once none is open, the list records):
  // for a long-running driver, such as a fuzz target, that shows thousands
  // of them and reads none afterwards. Nothing while a dialog is current or
  // being set up; pointers to closed dialogs are void afterwards.
  void forgetClosed();
  Dialog* current() { return stack_.empty() ? nullptr : stack_.back(); }

  // The open-file dialogs' answers, in order: a file (a POSIX path on a
  // mounted volume) or a cancel. An open-file dialog without one fails the
  // test (onTrap) and is cancelled. prompts() keeps what each dialog showed.
  void chooseFile(const std::string& path) { files_.push_back(path); }
  void cancelFile() { files_.push_back(std::nullopt); }
  std::optional<std::string> nextFile();
  std::vector<std::string>& prompts() { return prompts_; }

  // Save-file dialogs (adfile 4013): the user's steps, in order; a dialog
  // whose steps run out fails the test (onTrap) and is cancelled. Each
  // dialog's panes get 0x80000000, 0x80000001, 0x80000002, 0, their
  // scripts (after 0x28000001, the name field shown), then per step
  // 0x08000001 (Validate) or 0x10000000 (Save; an
  // answer of 2, or an error reported on an item with 2140, keeps the
  // dialog open for the next step), and 0x48000000.
  void saveSteps(std::vector<SaveStep> steps) { saves_.insert(saves_.end(), steps.begin(), steps.end()); }
  std::vector<SaveRequest>& saveRequests() { return saveRequests_; }
  // Runs one: the path confirmed, or nothing when cancelled.
  std::optional<std::string> runSave(ADWord panes, SaveRequest request);
  // Pane sets (adwap 2066) and the add-tab codes 2054 gave them.
  ADWord newPaneSet();
  bool addToPaneSet(ADWord panes, int32_t code, ADWord refcon);
  // Warnings (aderror 3938): their texts, and the answers in order (0 when
  // none is left).
  std::vector<std::string> warnings;
  std::deque<int32_t> warningAnswers;

  // Custom controls: the message to the item's handler, with its dialog
  // current; answers the handler's result word (-1 without a handler).
  // `event`: a click's, key's or cursor's EventRecord, or 0x24's value word.
  int32_t controlMessage(Dialog& d, int32_t item, int32_t message, const void* event = nullptr);
  // Timers (adfdcore 2119): message 22 with the reference value each period
  // the manual clock is advanced past.
  struct Timer {
    int32_t dialog = 0;
    uint64_t period = 0, last = 0;  // microseconds
    ADWord refcon = 0;
    bool live = true;
  };
  std::vector<Timer> timers;  // timer n at n - 1
  void fireTimers();
  std::vector<std::pair<int32_t, int32_t>> itemValues;  // adfddev 2412: (item, value)
  // Draws a list's visible lines through the list procedures: message 1
  // (size), then 0 (draw) for each.
  void drawList(Dialog& d, int32_t item);
  // Record n at n - 1; a deque, so that a list of many lines grows without
  // copying them all (and with no room kept for as many more).
  std::deque<LineRecord> records;
  // Redraws asked for (adfddev 2400), counted: a tree view asks for
  // several per row it builds, too many to keep each rectangle.
  size_t redrawn = 0;
  // The window of a dialog (made on first use).
  WindowRef windowOf(Dialog& d);
  // List procedures registered with adxmetalist 2459: id -> callback code.
  std::map<int32_t, int32_t>& listProcs() { return listProcs_; }

  // Host functions' plumbing.
  // A tabbed dialog's pane, added to tab control `tab` of `owner`: made at
  // once (0x80000000, 0x80000001, 0x80000002, 0); its id.
  int32_t addTab(Dialog& owner, int32_t tab, int32_t code, ADWord refcon);
  // Shows pane `index` of a tab control (message 2, event 20).
  int32_t showTab(Dialog& owner, int32_t tab, int32_t index);
  // The panes of a dialog's tab controls, in order.
  std::vector<Dialog*> panesOf(Dialog& d);
  int32_t create(int mode, int32_t code, ADWord refcon, int32_t* out);
  int32_t createPalette(int32_t code, ADWord refcon, int32_t* out) {
    openingPalette_ = true;
    const int32_t r = create(2, code, refcon, out);
    openingPalette_ = false;
    return r;
  }
  int32_t addPane(ADWord tabbed, int32_t code, ADWord refcon);
  // `data`: a click's event data (message 2, action 23).
  int32_t send(Dialog& d, int32_t message, int32_t item = 0, intptr_t value = 0, const void* data = nullptr,
               int32_t value2 = 0);
  int32_t end(int32_t id, int32_t result);
  // adfdcore 2084/2085: the bracketed dialog is current until its end.
  void pushCurrent(Dialog* d) { stack_.push_back(d); }
  // Moves and sizes a dialog's window (its rectangle global).
  void place(Dialog& d, const Rect& r);
  void popCurrent() { stack_.pop_back(); }
  struct CustomDef {
    ADWord handler = 0, block = 0;
  };
  std::vector<ADWord> handlers;   // adfddev 2349
  std::vector<CustomDef> defs;    // adfddev 2391, definition n at n - 1
  std::vector<std::vector<uint8_t>> blocks;  // adsamm 1533, block n at n - 1
  std::vector<GrafPtr> drawingPorts;  // adfddev 2355's saved ports

 private:
  bool build(Dialog& d, bool pane);
  void runSteps(Dialog& d, const std::vector<DialogStep>& steps);
  bool collecting_ = false;  // 386 and save-dialog panes gathered into panes_
  void run(Dialog& d);
  void dispose(Dialog& d);

  // A modal dialog asked to close (item 1, 2099): 0x10000000 first; an
  // answer of 2 keeps it open.
  void closeAccepted(Dialog& d);

  std::map<int32_t, std::vector<DialogStep>> scripts_;
  std::map<int32_t, int32_t> listProcs_;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::vector<Dialog*> stack_;
  std::vector<Dialog*> panes_;  // of the tabbed dialog being set up
  std::deque<std::optional<std::string>> files_;
  std::vector<std::string> prompts_;
  std::deque<SaveStep> saves_;
  std::vector<SaveRequest> saveRequests_;
  std::map<ADWord, std::vector<std::pair<int32_t, ADWord>>> paneSets_;
  ADWord nextPaneSet_ = 0x5A0001;
  int32_t nextId_ = 1;
  bool openingPalette_ = false;
};

Dialogs& dialogs();

// Whether a plug-in was built on an interface before the current one:
// its dialog procedures answer in the record's answer word, and adfdcore
// 2093 takes the hit it asks about.
bool OlderInterface(const Plugin* p);

inline constexpr int32_t kDlgCreate = int32_t(0x80000000u), kDlgInit = int32_t(0x80000001u),
                         kDlgDeclare = int32_t(0x80000002u), kDlgFill = 0, kDlgItem = 2,
                         kDlgOk = 0x08000001, kDlgCancel = 0x08000004, kDlgDispose = 0x48000000,
                         kDlgWindowShown = 12, kDlgMayClose = 0x10000000,
                         kDlgNameShown = 0x28000001;

}  // namespace vfhost
