// The dialog layer: the dialog core, tabs, frames, check boxes, colour
// buttons with their meta lists, static texts and redraws.
#include <algorithm>
#include <cstring>

#include "carbonlite/ColorPicker.h"
#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostFn.h"
#include "Groups/DialogKit.h"

namespace vfhost {

Dialogs& dialogs() {
  static Dialogs d;
  return d;
}
Dialogs& Host::dialogs() { return vfhost::dialogs(); }

namespace {

// The calling plug-in's resource file first, then the chain.
Handle LoadFor(Plugin* p, ResType type, int16_t id) {
  // Get1Resource looks in the current resource file alone, so the plug-in's file is made current
  // for that one call and the former one put back before anything else runs. A plug-in without a
  // file of its own, or without this resource in it, falls through to GetResource.
  Handle h = nullptr;
  if (p && p->resFile > 0) {
    int16_t cur = CurResFile();
    UseResFile(p->resFile);
    h = Get1Resource(type, id);
    UseResFile(cur);
  }
  return h ? h : GetResource(type, id);
}

// Reads big-endian values from a byte range; the bytes 01 2C give 300. A read past the end returns
// zero or an empty string, leaves the position where it was and clears ok, which nothing sets
// again, so a caller can read a whole group of fields and test ok once afterwards.
struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool ok = true;
  int16_t i16() {
    if (at + 2 > n) return ok = false, 0;
    int16_t v = int16_t(p[at] << 8 | p[at + 1]);
    at += 2;
    return v;
  }
  Rect rect() {
    Rect r;
    r.top = i16();
    r.left = i16();
    r.bottom = i16();
    r.right = i16();
    return r;
  }
  // A Pascal string is a length byte and then that many characters: 03 'a' 'b' 'c' yields "abc"
  // and moves on by 4. An empty string still takes its length byte.
  std::string pstr() {
    if (at >= n || at + 1 + p[at] > n) return ok = false, std::string();
    std::string s(reinterpret_cast<const char*>(p + at + 1), p[at]);
    at += 1 + p[at];
    return s;
  }
};

// The reader keeps a plain pointer into the handle's block, so it must be used up before anything
// can move or resize that block.
Reader ReaderOf(Handle h) { return {reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h))}; }

}  // namespace

// Disposing a dialog clears its open flag and leaves it in the list, so a closed dialog is still
// found here. Callers that need a live one test open themselves.
Dialog* Dialogs::find(int32_t id) {
  for (auto& d : dialogs_)
    if (d->id == id) return d.get();
  return nullptr;
}

// Searches from the newest dialog back, so when the same resource was opened twice the later one
// is returned, open or not.
Dialog* Dialogs::byResource(int32_t resourceId) {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
    if ((*it)->resourceId == resourceId) return it->get();
  return nullptr;
}

// Delivers one message to the dialog's procedure. The message is logged before the call, the
// answer and the record's result word after it. When handling message X sends Y to the same
// dialog, messages reads X, Y while answers reads Y, X. The last entry of resultWords therefore
// belongs to the send that has just returned, which the callers rely on.
int32_t Dialogs::send(Dialog& d, int32_t message, int32_t item, intptr_t value, const void* data, int32_t value2) {
  fdwapparamrec r{};
  r.data = data;
  r.value2 = value2;
  r.message = message;
  r.item = item;
  r.value = value;
  r.userdata = reinterpret_cast<void*>(d.refcon);
  d.messages.push_back(message);
  const size_t depth = stack_.size();
  stack_.push_back(&d);
  // The procedure runs in the dialog's port.
  GrafPtr port;
  // The port is saved here and restored after the call, so a send nested in another dialog's
  // message hands the outer procedure its own port back.
  GetPort(&port);
  // (its window once the creation message has named its rectangle)
  if (!EmptyRect(&d.rect)) SetPort(GetWindowPort(windowOf(d)));
  int32_t answer = host().fire(d.code, &r, Fire::All, d.plugin);
  SetPort(port);
  stack_.resize(depth);  // also when the procedure left a bracket open
  d.answers.push_back(answer);
  d.resultWords.push_back(r.result);
  return answer;
}

// Creation: the procedure names its resources, the host reads them.
bool Dialogs::build(Dialog& d, bool pane) {
  // The record's address travels as the message value, and the procedure writes its resource id,
  // kind and title into it. Nothing can be loaded before this message has been answered.
  fdcreaterec c{};
  c.kind = d.mode;
  c.tabvalue = int32_t(d.refcon);  // the value a tab was added with
  send(d, kDlgCreate, 0, reinterpret_cast<intptr_t>(&c));
  // The procedure may have closed the dialog while answering, in which case no resources are read
  // for it.
  if (!d.open) return false;
  d.resourceId = c.resourceid;
  d.askedKind = c.kind;
  if (!pane) {
    if (Handle h = LoadFor(d.plugin, FourCC("DLOG"), int16_t(c.resourceid))) {
      Reader r = ReaderOf(h);
      d.rect = r.rect();
      d.title = r.pstr();
    }
    // A title given in the creation record replaces the one from the DLOG resource. Its first byte
    // is the length, and at most 127 characters are taken.
    if (c.title[0]) d.title.assign(reinterpret_cast<const char*>(c.title + 1), std::min<size_t>(c.title[0], 127));
  } else {
    // A pane reads no DLOG; it gets a fixed area 300 high and 420 wide.
    d.rect = {0, 0, 300, 420};
  }
  Handle h = LoadFor(d.plugin, FourCC("DITL"), int16_t(c.resourceid));
  if (!h) {
    // The dialog cannot be made: its procedure gets the disposal only.
    host().log().add({"dialog without DITL " + std::to_string(c.resourceid), "", {}, int32_t(resNotFound)});
    return false;
  }
  Reader r = ReaderOf(h);
  int16_t count = r.i16();
  // Reading stops at the first item that runs past the end of the resource. That half-read item is
  // dropped, the ones before it are kept, and the dialog still counts as made.
  for (int16_t k = 0; k < count && r.ok; ++k) {
    DialogItem it;
    it.kind = r.i16();
    it.rect = r.rect();
    it.text = r.pstr();
    it.checkBox = it.kind == kCheckItem;  // a check box of the item list needs no declaring
    if (r.ok) d.items.push_back(it);
  }
  d.made = true;
  return true;
}

// Plug-ins built on the interfaces before the current one (0x804E).
bool OlderInterface(const Plugin* p) {
  // Compares just the upper 16 bits of the first accepted version, so differences in the lower
  // half do not matter. A null plug-in or an empty list counts as not older.
  return p && !p->accepts.empty() && (p->accepts[0].version >> 16) != 0x804E;
}

// The plug-in serving a dialog: the one that opened it, else the one that
// registered its procedure.
static const Plugin* Server(const Dialog& d) {
  if (d.plugin) return d.plugin;
  for (const auto& p : host().plugins())
    for (const Registration& r : p->registrations)
      if (r.code == d.code) return p.get();
  return nullptr;
}

// A hit of item 2 asked for by the procedure (adfdcore 2093) ends a modal
// dialog the way the item would.
static void TakePendingEnd(Dialogs& ds, Dialog& d) {
  if (!d.pendingEnd || d.ended || !d.open) return;
  const int32_t item = d.pendingEnd;
  // Cleared before end() is called, because ending with item 2 sends kDlgMayClose and the
  // procedure may refuse. A refused request must not be tried again by itself, while a new one
  // made during that message has to survive.
  d.pendingEnd = 0;
  ds.end(d.id, item);
}

// Panes hear their disposal before their owner does. The dialog stays in the list with open
// cleared, so its answers, errors and result can still be read, and a second call does nothing.
void Dialogs::dispose(Dialog& d) {
  if (!d.open) return;
  for (Dialog* pane : panesOf(d)) dispose(*pane);
  send(d, kDlgDispose);
  d.open = false;
}

// Runs the script of a modal dialog or a pane until it ends the dialog. A
// tabbed dialog's panes run their scripts first, in tab order.
void Dialogs::run(Dialog& d) {
  if (d.mode == 1)
    for (Dialog* pane : panesOf(d)) {
      auto ps = scripts_.find(pane->resourceId);
      if (ps != scripts_.end()) runSteps(*pane, ps->second);
    }
  TakePendingEnd(*this, d);
  // A pane's script or a pending request may already have ended the dialog, and then its own
  // script must not start.
  if (d.ended) return;
  auto it = scripts_.find(d.resourceId);
  // A modal dialog has to finish before create() can return, so one without a script is reported
  // through onTrap and ended with result 1, the same result a cancel gives. Other dialogs simply
  // stay open.
  if (it == scripts_.end()) {
    if (d.mode == 1) {
      if (host().onTrap) host().onTrap("modal dialog " + std::to_string(d.resourceId) + " has no script");
      d.ended = true;
      d.result = 1;
    }
    return;
  }
  // The steps are copied because an action or a procedure run by them may change scripts_ while
  // the loop is under way.
  const std::vector<DialogStep> steps = it->second;
  runSteps(d, steps);
  if (d.mode == 1 && !d.ended) {
    if (host().onTrap) host().onTrap("the script of dialog " + std::to_string(d.resourceId) + " does not end it");
    d.ended = true;
    d.result = 1;
  }
}

void Dialogs::runSteps(Dialog& d, const std::vector<DialogStep>& steps) {
  for (const DialogStep& s : steps) {
    // A request to end left by the previous step takes effect before the next one starts, so the
    // steps after it are not played.
    TakePendingEnd(*this, d);
    if (d.ended) break;
    switch (s.kind) {
      case DialogStep::Click:
        // A hit of item 1 that the procedure did not take (answer 1; on the
        // older interfaces the record's answer word) asks to close the
        // dialog.
        if (send(d, kDlgItem, s.item, 1) != 1 && !(OlderInterface(Server(d)) && d.resultWords.back() == 1) &&
            s.item == 1 && d.mode == 1)
          closeAccepted(d);
        break;
      case DialogStep::Edit:
        if (DialogItem* item = d.item(s.item)) {
          item->text = s.text;
          item->modified = true;
          // A maxLength of 0 means no limit here. With a limit of 4, "abcdef" is stored as "abcd"
          // before the procedure hears of the edit.
          if (item->maxLength > 0 && item->text.size() > size_t(item->maxLength)) item->text.resize(size_t(item->maxLength));
          // Typed text is no longer a chosen entry, and -1 is what 2192 then reports.
          item->popupChosen = -1;
        }
        send(d, kDlgItem, s.item, 1);
        break;
      case DialogStep::Choose:
        // A list shown as a pop-up: the line is selected, then the item hit
        // as a change of selection.
        if (DialogItem* item = d.item(s.item); item && item->list) {
          // Lines count from 0 and -1 selects none. A value out of range leaves the selection
          // alone, but the procedure still gets the hit.
          if (s.value >= -1 && s.value < int32_t(item->lines.size())) item->selected = s.value;
          send(d, kDlgItem, s.item, 21);
          break;
        }
        if (DialogItem* item = d.item(s.item); item && s.value >= 0 && size_t(s.value) < item->popupEntries.size()) {
          item->popupChosen = s.value;
          item->text = item->popupEntries[size_t(s.value)];
        }
        send(d, kDlgItem, s.item, 1);
        break;
      case DialogStep::Pick:
        // Unlike Choose, this also empties the multiple selection, leaving the single selected
        // line.
        if (DialogItem* item = d.item(s.item); item && item->list && s.value >= -1 &&
                                               s.value < int32_t(item->lines.size())) {
          item->selected = s.value;
          item->selection.clear();
        }
        send(d, kDlgItem, s.item, 21);
        break;
      case DialogStep::Event:
        send(d, kDlgItem, s.item, s.value);
        break;
      case DialogStep::Message:
        // For this step the item field carries the message number, and the message goes out with
        // item 0.
        send(d, s.item, 0, s.value);
        break;
      case DialogStep::Tab:
        // A pane's script switches tabs in the dialog that owns the pane, since the tab control is
        // an item of the owner.
        showTab(d.mode == 4 && d.parentDialog ? *find(d.parentDialog) : d, s.item, s.value);
        break;
      case DialogStep::Do:
        if (s.action) s.action(d);
        break;
      case DialogStep::Check:
        if (DialogItem* item = d.item(s.item)) item->value = s.value;
        send(d, kDlgItem, s.item, 1);
        break;
      case DialogStep::PickColor:
        cl::test::ScriptColor(true, s.colour);
        break;
      case DialogStep::Ok:
        if (d.mode == 4) break;  // the tabbed dialog's OK goes to every pane
        // Panes are told first, so their values are in place when the dialog itself handles its
        // OK. Their answers are not looked at: the dialog's own answer of 0 ends it, with result
        // 2. kDlgMayClose is not sent on this path.
        for (Dialog* pane : panesOf(d)) send(*pane, kDlgOk);
        if (send(d, kDlgOk) == 0) {
          d.ended = true;
          d.result = 2;
        }
        break;
      case DialogStep::Resize: {
        // The procedure fills in the smallest height and width as top and left, and the largest as
        // bottom and right, where 0 sets no maximum. With limits {100, 200, 0, 0}, a request of
        // {10, 10, 60, 400} is 50 high and becomes {10, 10, 110, 400}.
        Rect limits{0, 0, 0, 0};
        send(d, 13, 0, reinterpret_cast<intptr_t>(&limits));
        Rect r = s.rect;
        if (r.bottom - r.top < limits.top) r.bottom = int16_t(r.top + limits.top);
        if (r.right - r.left < limits.left) r.right = int16_t(r.left + limits.left);
        if (limits.bottom > 0 && r.bottom - r.top > limits.bottom) r.bottom = int16_t(r.top + limits.bottom);
        if (limits.right > 0 && r.right - r.left > limits.right) r.right = int16_t(r.left + limits.right);
        // The address of the clamped rectangle is passed, so the procedure can still adjust it
        // before the dialog is placed there.
        send(d, 14, 0, reinterpret_cast<intptr_t>(&r));
        place(d, r);
        send(d, 11);
        break;
      }
      case DialogStep::Zoom:
        place(d, s.rect);
        // The new height goes in value and the new width in value2: {0, 0, 300, 500} sends 300 and
        // 500.
        send(d, 16, 0, s.rect.bottom - s.rect.top, nullptr, s.rect.right - s.rect.left);
        break;
      case DialogStep::Activate:
        send(d, 8);
        break;
      case DialogStep::CloseBox:
        send(d, 0x08000003);
        // The procedure may have closed the dialog while handling the message, so open is tested
        // again. A result word of 2 keeps the dialog open.
        if (d.open && d.resultWords.back() != 2) dispose(d);
        break;
      case DialogStep::Cancel:
        for (Dialog* pane : panesOf(d)) send(*pane, kDlgCancel);
        send(d, kDlgCancel);
        d.ended = true;
        d.result = 1;
        break;
    }
  }
  // A request made by the last step has no following step to pick it up, so it is taken here.
  TakePendingEnd(*this, d);
}

// Lists the panes that are both built and open, in item and tab order; a tab that was never shown
// is left out and gets no messages. The list is a copy, so a procedure that adds or closes panes
// does not disturb a caller's loop over it.
std::vector<Dialog*> Dialogs::panesOf(Dialog& d) {
  std::vector<Dialog*> out;
  for (DialogItem& it : d.items)
    for (int32_t id : it.panes)
      if (Dialog* p = find(id); p && p->made && p->open) out.push_back(p);
  return out;
}

// Only records the pane. Its procedure is first called when showTab builds it, so adding a tab
// succeeds even if its resources turn out to be missing.
int32_t Dialogs::addTab(Dialog& owner, int32_t tab, int32_t code, ADWord refcon) {
  DialogItem* it = owner.item(tab);
  if (!it) return int32_t(paramErr);
  auto made = std::make_unique<Dialog>();
  Dialog& d = *made;
  d.id = nextId_++;
  d.mode = 4;
  d.code = code;
  d.refcon = refcon;
  d.plugin = host().caller();
  d.parentDialog = owner.id;
  dialogs_.push_back(std::move(made));
  it->tabControl = true;
  it->panes.push_back(d.id);
  return 0;
}

int32_t Dialogs::showTab(Dialog& owner, int32_t tab, int32_t index) {
  DialogItem* it = owner.item(tab);
  if (!it || index < 0 || size_t(index) >= it->panes.size()) return int32_t(paramErr);
  Dialog* d = find(it->panes[size_t(index)]);
  if (!d || !d->open) return int32_t(paramErr);
  // The first showing builds the pane and sends the set-up messages; later showings send just
  // message 20. A pane that cannot be built is disposed, so asking for it again gives paramErr
  // instead of resNotFound.
  if (!d->made) {
    if (!build(*d, true)) {
      dispose(*d);
      return int32_t(resNotFound);
    }
    send(*d, kDlgInit, 0, intptr_t(d->refcon));
    send(*d, kDlgDeclare);
    send(*d, kDlgFill);
  }
  it->paneShown = index;
  send(*d, 20);
  return 0;
}

// Builds a dialog and sends its set-up messages, whose order depends on the mode: mode 3 hears
// Declare, Fill, Init and then WindowShown, the others Init, Declare, Fill. For a modal dialog out
// receives the result, for the others the id of the open dialog.
int32_t Dialogs::create(int mode, int32_t code, ADWord refcon, int32_t* out) {
  auto owned = std::make_unique<Dialog>();
  Dialog& d = *owned;
  d.id = nextId_++;
  d.mode = mode;
  d.code = code;
  d.refcon = refcon;
  d.plugin = host().caller();
  // The reference d stays valid after the move, as the list takes over the pointer and the object
  // itself stays in place.
  dialogs_.push_back(std::move(owned));
  if (!build(d, false)) {
    dispose(d);
    return int32_t(resNotFound);
  }
  // A dialog opened by its code (2080) whose procedure asks for kind 1 at
  // creation runs modally.
  if (openingPalette_ && d.askedKind == 1) {
    mode = d.mode = 1;
    if (Dialog* below = current()) d.opener = below->id;
  }
  if (mode == 3) {
    send(d, kDlgDeclare);
    send(d, kDlgFill);
    send(d, kDlgInit);
    send(d, kDlgWindowShown);
  } else if (openingPalette_ && mode == 2) {
    // A palette's procedure may place it: bit 1 of the first word, then
    // left, top, width and height.
    d.palette = true;
    send(d, kDlgInit);
    send(d, kDlgDeclare);
    // Five words are offered to the procedure. An answer of {2, 40, 60, 200, 100} has bit 1 set
    // and puts the palette at left 40, top 60, right 240, bottom 160; without that bit the
    // resource's rectangle stands.
    int32_t placement[5] = {0, 0, 0, 0, 0};
    send(d, kDlgFill, 0, reinterpret_cast<intptr_t>(placement));
    if (placement[0] & 2)
      d.rect = {int16_t(placement[2]), int16_t(placement[1]), int16_t(placement[2] + placement[4]),
                int16_t(placement[1] + placement[3])};
  } else {
    send(d, kDlgInit, 0, intptr_t(refcon));
    send(d, kDlgDeclare);
    send(d, kDlgFill);
  }
  if (mode == 1) {
    // The whole script runs inside this call, and the dialog is disposed before the result is
    // handed out.
    run(d);
    dispose(d);
    if (out) *out = d.result;
  } else if (out) {
    *out = d.id;
  }
  return 0;
}

void Dialogs::steps(int32_t id, const std::vector<DialogStep>& list) {
  if (Dialog* d = find(id); d && d->open) runSteps(*d, list);
}

// Returns the open dialog whose window is under the point and, if asked, the item there. Items
// count from 1, and 0 means none. Hidden items are passed over, and where items overlap the lowest
// number wins.
Dialog* Dialogs::windowAt(Point global, int32_t* item) {
  if (item) *item = 0;
  WindowRef w = nullptr;
  if (FindWindow(global, &w) == 0 || !w) return nullptr;
  for (auto& d : dialogs_) {
    if (!d->open || d->window != w) continue;
    if (item) {
      const Point o = cl::WindowOrigin(w);
      // Item rectangles are relative to the window: with its origin at v 50, h 100, the global
      // point v 70, h 130 becomes v 20, h 30.
      const Point local{int16_t(global.v - o.v), int16_t(global.h - o.h)};
      for (size_t k = 0; k < d->items.size(); ++k)
        if (!d->items[k].hidden && PtInRect(local, &d->items[k].rect)) {
          *item = int32_t(k + 1);
          break;
        }
    }
    return d.get();
  }
  return nullptr;
}

void Dialogs::place(Dialog& d, const Rect& r) {
  d.rect = r;
  if (d.window) {
    // (its port keeps its first size: nothing draws outside it here)
    MoveWindow(d.window, r.left, r.top, false);
  }
}

int32_t Dialogs::addPane(ADWord tabbed, int32_t code, ADWord refcon) {
  // Inside a dialog the tab control is its item (or a control word).
  if (!collecting_) {
    // A control word holds the dialog's id in its upper half and the item in the lower 16 bits:
    // 0x00050008 is item 8 of dialog 5. A plain 8 means item 8 of the current dialog.
    Dialog* owner = tabbed > 0xFFFF ? find(int32_t(tabbed >> 16)) : current();
    if (!owner) return int32_t(paramErr);
    return addTab(*owner, int32_t(tabbed & 0xFFFF), code, refcon);
  }
  auto owned = std::make_unique<Dialog>();
  Dialog& d = *owned;
  d.id = nextId_++;
  d.mode = 4;
  d.code = code;
  d.refcon = refcon;
  d.plugin = host().caller();
  dialogs_.push_back(std::move(owned));
  // While panes are being collected the tabbed argument is not used. The pane waits in panes_ for
  // the opener that started the collecting.
  panes_.push_back(&d);
  return 0;
}

// Fires the notification through which plug-ins add panes, then builds the panes gathered. With
// eps set, they register installers in a pane set, and each installer is fired in turn to add its
// pane. The panes hang on no item of the parent, so panesOf does not find them there; the returned
// list is what closeTabbed needs.
std::vector<Dialog*> Dialogs::openTabbed(int32_t code, void* record, ADWord* tabcontrol, bool eps) {
  auto owned = std::make_unique<Dialog>();
  Dialog& parent = *owned;
  parent.id = nextId_++;
  parent.mode = 1;
  parent.code = -1;  // no procedure answers it
  dialogs_.push_back(std::move(owned));
  panes_.clear();
  // The panes plug-ins add while the dialog is prepared are gathered.
  const bool wasCollecting = collecting_;
  collecting_ = true;
  if (eps) {
    const ADWord set = newPaneSet();
    *tabcontrol = set;
    host().fire(code, record);
    for (const auto& [installer, refcon] : paneSets_[set]) {
      adgenericaddtabrec add{};
      add.header.code = installer;
      add.dialog = intptr_t(parent.id);
      host().fire(installer, &add);
    }
  } else {
    *tabcontrol = ADWord(parent.id);
    host().fire(code, record);
  }
  collecting_ = wasCollecting;
  // panes_ is shared with appPrefs and runSave, so the list is copied out and emptied before the
  // procedures run again.
  std::vector<Dialog*> panes = panes_;
  panes_.clear();
  for (Dialog* d : panes) {
    d->parentDialog = parent.id;
    if (!build(*d, true)) continue;
    send(*d, kDlgDeclare);
    send(*d, kDlgFill);
  }
  if (!panes.empty()) send(*panes.front(), 20);
  return panes;
}

std::vector<Dialog*> Dialogs::openUsage(int32_t flags) {
  auto owned = std::make_unique<Dialog>();
  Dialog& parent = *owned;
  parent.id = nextId_++;
  parent.mode = 1;
  parent.code = -1;  // the host's own procedure: what it is sent is kept
  parent.title = "Usage";
  dialogs_.push_back(std::move(owned));
  // The items are made by hand instead of from a DITL. Item 8 is the tab control, and the control
  // word below is put together from the parent's id and this number.
  parent.items.resize(8);
  for (int32_t n : {1, 3}) parent.item(n)->button = true, parent.item(n)->kind = kButtonItem;
  parent.item(6)->checkBox = true, parent.item(6)->kind = kCheckItem;
  parent.item(7)->editField = true;
  parent.item(8)->tabControl = true;
  parent.made = true;
  adtabdlgusagerec r{};
  r.header.code = 230;
  r.tabcontrol = int32_t(uint32_t(parent.id) << 16 | 8);
  r.flags = flags;
  host().fire(230, &r);
  DialogItem* tab = parent.item(8);
  // If no plug-in has shown a tab by itself, the one added last is shown: with two panes that is
  // index 1.
  if (tab->paneShown < 0 && !tab->panes.empty()) showTab(parent, 8, int32_t(tab->panes.size()) - 1);
  std::vector<Dialog*> panes;
  for (int32_t id : tab->panes)
    if (Dialog* d = find(id)) panes.push_back(d);
  return panes;
}

// Confirms or cancels the panes and disposes them whatever they answer; panes closed earlier are
// skipped.
void Dialogs::closeTabbed(const std::vector<Dialog*>& panes, bool ok) {
  for (Dialog* d : panes) {
    if (!d->open) continue;
    // A pane's own tabs confirm before it, as in a modal dialog.
    for (Dialog* inner : panesOf(*d)) send(*inner, ok ? kDlgOk : kDlgCancel);
    send(*d, ok ? kDlgOk : kDlgCancel);
    dispose(*d);
  }
}

int32_t Dialogs::appPrefs() {
  panes_.clear();
  adgenericaddtabrec rec{};
  rec.dialog = -1;
  collecting_ = true;
  host().fire(386, &rec);
  collecting_ = false;
  std::vector<Dialog*> panes = panes_;
  panes_.clear();
  for (Dialog* d : panes) {
    if (!build(*d, true)) continue;
    send(*d, kDlgInit);
    send(*d, kDlgDeclare);
    send(*d, kDlgFill);
  }
  bool cancelled = false;
  for (Dialog* d : panes) {
    run(*d);
    auto it = scripts_.find(d->resourceId);
    // Whether the user cancelled is read from the scripts themselves: a Cancel step in one pane's
    // script cancels the whole dialog.
    if (it != scripts_.end())
      for (const DialogStep& s : it->second) cancelled |= s.kind == DialogStep::Cancel;
  }
  int32_t result = cancelled ? 1 : 2;
  // Every open pane is sent its OK, even after an earlier one has answered other than 0. One such
  // answer is enough to turn the result from 2 into 1.
  if (!cancelled)
    for (Dialog* d : panes)
      if (d->open && send(*d, kDlgOk) != 0) result = 1;
  for (Dialog* d : panes) dispose(*d);
  return result;
}

int32_t Dialogs::openGetPicture(adPrepTabGetPutGenericRec* preparation) {
  adPrepTabGetPutGenericRec p{};
  host().fire(77, &p);
  if (preparation) *preparation = p;
  auto owned = std::make_unique<Dialog>();
  Dialog& d = *owned;
  d.id = nextId_++;
  d.mode = 2;
  d.made = true;
  d.rect = {0, 0, 400, 560};
  DialogItem tabs;
  tabs.tabControl = true;
  tabs.rect = {10, 10, 390, 550};
  d.items.push_back(tabs);
  dialogs_.push_back(std::move(owned));
  adgenericaddtabrec rec{};
  // The host's dialog has one item, its tab control, and plug-ins are given the control word for
  // it. addPane turns that word back into this dialog and item 1, so the panes become its tabs and
  // are built when first shown.
  rec.dialog = intptr_t(ControlWord(d, 1));
  host().fire(236, &rec);
  return d.id;
}

void Dialogs::selectFile(int32_t dialog, const std::optional<std::string>& path) {
  Dialog* d = find(dialog);
  if (!d || !d->open) return;
  const int32_t reply = NewFileReply(path);
  for (Dialog* pane : panesOf(*d)) send(*pane, 0x28000001, 0, reply);
}

void Dialogs::selectPicture(int32_t dialog, OSType fileType, OSType colorClass) {
  Dialog* d = find(dialog);
  if (!d || !d->open) return;
  struct {
    ADCallbackHeader header;
    OSType fileType, colorClass;
  } info{{86, 0}, fileType, colorClass};
  // The notification goes out before the panes hear of the selection, so whatever a plug-in notes
  // from the two types is there when its pane is asked to react.
  host().fire(86, &info);
  for (Dialog* pane : panesOf(*d)) send(*pane, 0x28000002);
}

int32_t Dialogs::takeFile(int32_t dialog, bool confirm) {
  Dialog* d = find(dialog);
  if (!d || !d->open) return 0;
  // The &= does not stop at the first refusal, so all the built panes are asked. One answer of 2
  // leaves the dialog open and returns 0. A cancel also returns 0, but closes the dialog.
  bool taken = confirm;
  if (confirm)
    for (Dialog* pane : panesOf(*d)) taken &= send(*pane, kDlgMayClose) != 2;
  if (confirm && !taken) return 0;
  for (Dialog* pane : panesOf(*d)) send(*pane, confirm ? kDlgOk : kDlgCancel);
  dispose(*d);
  return taken ? 1 : 0;
}

ADWord Dialogs::newPaneSet() {
  const ADWord id = nextPaneSet_++;
  // The lookup creates the empty set. addToPaneSet refuses numbers that have no entry, so without
  // this line nothing could be added.
  paneSets_[id];
  return id;
}

bool Dialogs::addToPaneSet(ADWord panes, int32_t code, ADWord refcon) {
  auto it = paneSets_.find(panes);
  if (it == paneSets_.end()) return false;
  it->second.push_back({code, refcon});
  return true;
}

// Plays a save-file dialog from the queued steps and returns the chosen path, or nothing when it
// is cancelled or the steps run out. The host keeps a dialog of its own with ten items, the tenth
// being the name field with the whole name selected at first.
std::optional<std::string> Dialogs::runSave(ADWord paneSet, SaveRequest request) {
  // The pane set's codes add the panes, as a tabbed dialog's do.
  panes_.clear();
  // The dialog itself, for its name field.
  auto owner = std::make_unique<Dialog>();
  Dialog& save = *owner;
  save.id = nextId_++;
  save.mode = 1;
  save.items.resize(10);
  save.items[9].editField = true;
  save.items[9].text = request.name;
  save.items[9].selEnd = int32_t(request.name.size());
  dialogs_.push_back(std::move(owner));
  collecting_ = true;
  // An unknown pane set is no error; the dialog then runs without panes.
  if (auto it = paneSets_.find(paneSet); it != paneSets_.end())
    for (const auto& [code, refcon] : it->second) {
      adgenericaddtabrec rec{};
      rec.header.code = code;
      rec.dialog = intptr_t(paneSet);
      host().fire(code, &rec);
    }
  collecting_ = false;
  std::vector<Dialog*> panes = panes_;
  panes_.clear();
  std::vector<Dialog*> built;
  for (Dialog* d : panes) {
    d->parentDialog = save.id;
    if (!build(*d, true)) {
      dispose(*d);
      continue;
    }
    send(*d, kDlgInit);
    send(*d, kDlgDeclare);
    send(*d, kDlgFill);
    request.panes.push_back(d->resourceId);
    built.push_back(d);
  }
  // The request is stored once the panes are built, because it lists their resource ids. It is a
  // copy, so later results are written to the stored one.
  saveRequests_.push_back(request);
  for (Dialog* d : built) send(*d, kDlgNameShown);
  for (Dialog* d : built) run(*d);
  std::optional<std::string> chosen;
  for (;;) {
    if (saves_.empty()) {
      if (host().onTrap) host().onTrap("a save-file dialog has no step left");
      break;
    }
    // Steps are shared by successive save dialogs: those left after this one ends stay queued for
    // the next. A Validate step sends the panes their OK and keeps the dialog open.
    const SaveStep s = saves_.front();
    saves_.pop_front();
    if (s.kind == SaveStep::Cancel) break;
    if (s.kind == SaveStep::Validate) {
      for (Dialog* d : built) send(*d, kDlgOk);
      continue;
    }
    // An error a pane reports on one of its items keeps the dialog open too.
    bool stay = false;
    for (Dialog* d : built) {
      const size_t errors = d->fieldErrors.size();
      // Each pane is asked even if an earlier one refused. The error count is taken before the
      // message, so errors from earlier attempts do not hold the dialog open.
      stay |= send(*d, kDlgMayClose) == 2 || d->fieldErrors.size() > errors;
    }
    if (!stay) {
      chosen = s.path;
      break;
    }
  }
  for (Dialog* d : built) dispose(*d);
  // The name field is read back after the panes are gone, which picks up changes they made to it
  // up to their disposal.
  saveRequests_.back().nameField = save.items[9].text;
  saveRequests_.back().nameSelStart = save.items[9].selStart;
  saveRequests_.back().nameSelEnd = save.items[9].selEnd;
  save.open = false;
  return chosen;
}

// Hands out the next scripted answer. An entry may itself be empty, so an empty return does not
// tell the caller that the script ran out; the onTrap call does.
std::optional<std::string> Dialogs::nextFile() {
  if (files_.empty()) {
    if (host().onTrap) host().onTrap("an open-file dialog has no script");
    return std::nullopt;
  }
  std::optional<std::string> f = files_.front();
  files_.pop_front();
  return f;
}

void Dialogs::closePalettes() {
  // The flag is up during the disposals so that a palette's procedure asking function 143 learns
  // that the host is quitting and not just closing that palette.
  quitting = true;
  for (auto& d : dialogs_)
    if (d->palette && d->open) dispose(*d);
  quitting = false;
}

int32_t Dialogs::close(int32_t id) {
  Dialog* d = find(id);
  if (!d || !d->open) return int32_t(paramErr);
  dispose(*d);
  return 0;
}

// Asks the procedure whether the dialog may close. An answer of 2, or an item error newly reported
// through 2140 during this message, keeps it open. With one error from before, it closes if there
// is still one afterwards and stays if there are two.
void Dialogs::closeAccepted(Dialog& d) {
  const size_t errors = d.fieldErrors.size();
  if (send(d, kDlgMayClose) == 2 || d.fieldErrors.size() > errors) return;
  d.ended = true;
  d.result = 2;
}

// Plays a drag along the points for dialogs of mode 3. The phases are 2 on entering, 0 at a point
// inside, 3 on leaving and 1 for a drop. A first point outside, two inside one window and a drop
// there send 2, 0, 0, 1; entering sends both 2 and 0 for the same point.
void Host::drag(int32_t box, const std::vector<Point>& points, bool drop, bool fromLibrary) {
  Dialogs& ds = vfhost::dialogs();
  addragoverrec r{box, int16_t(fromLibrary ? 1 : 0), {0, 0}};
  int32_t over = 0;  // the window the drag is in
  // The window is remembered by id and looked up for each message, since its procedure may close
  // it in the middle of the drag.
  auto tell = [&](int32_t id, int32_t phase, int32_t item) {
    if (Dialog* d = ds.find(id); d && d->open) ds.send(*d, 25, item, phase, &r);
  };
  int32_t lastItem = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    r.where = points[k];
    cl::test::SetMouse(points[k], true);
    int32_t item = 0;
    Dialog* d = ds.windowAt(points[k], &item);
    const int32_t id = d && d->mode == 3 ? d->id : 0;
    if (id != over) {
      if (over) tell(over, 3, 0);
      over = id;
      if (over) tell(over, 2, item);
    }
    lastItem = item;
    if (over) tell(over, 0, item);
  }
  if (over) tell(over, drop ? 1 : 3, lastItem);
  if (!points.empty()) cl::test::SetMouse(points.back(), false);
}

// An id of 0 means the current dialog. Result 2 on a modal dialog still needs the procedure's
// consent, and the return is 0 even when it refuses, so success here does not mean that the dialog
// has ended.
int32_t Dialogs::end(int32_t id, int32_t result) {
  Dialog* d = id ? find(id) : current();
  if (!d || !d->open) return int32_t(paramErr);
  if (d->mode == 1 && result == 2) {
    closeAccepted(*d);
    return 0;
  }
  d->result = result;
  d->ended = true;
  // A modal run stops at its next step; other dialogs go now.
  if (d->mode != 1) dispose(*d);
  return 0;
}

}  // namespace vfhost

using vfhost::dialogs;

VF_HOSTFN(adfdcore, 2080)(int32_t code, ADWord refcon, int32_t* dialog) {
  int32_t id = 0;
  const int32_t r = dialogs().createPalette(code, refcon, &id);
  if (r == 0 && dialog) *dialog = id;
  return r;
}

// Reports 1 for hidden, 2 for disabled and 4 for enabled; hidden wins over the other two.
VF_HOSTFN(adfdcore, 2130)(int32_t item, int32_t* state) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !state) return int32_t(paramErr);
  *state = it->hidden ? 1 : it->enabled ? 4 : 2;
  return 0;
}

VF_HOSTFN(adfdcore, 2094)(uint16_t* modifiers) {
  if (!modifiers) return int32_t(paramErr);
  *modifiers = dialogs().modifiers;
  return 0;
}

VF_HOSTFN(adfdcore, 2116)(Handle placement) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !placement) return int32_t(paramErr);
  if (GetHandleSize(placement) < 16) SetHandleSize(placement, 16);
  if (MemError() != noErr) return int32_t(MemError());
  const int32_t v[4] = {d->rect.left, d->rect.top, d->rect.right - d->rect.left, d->rect.bottom - d->rect.top};
  // The handle is dereferenced after the resize, which may have moved its block. Left, top, width
  // and height follow as 32-bit big-endian numbers, so 300 is stored as 00 00 01 2C.
  auto* b = reinterpret_cast<uint8_t*>(*placement);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = uint8_t(uint32_t(v[i]) >> (24 - 8 * k));
  return 0;
}

VF_HOSTFN(adfdcore, 2140)(int32_t error, int32_t item, int32_t, int32_t) {
  vfhost::Dialog* d = dialogs().current();
  if (!d) return int32_t(paramErr);
  d->fieldErrors.push_back({error, item});
  return 0;
}

// 6: the rectangle of the dialog's resource (where it was made).
VF_HOSTFN(adfdcore, 2111)(int32_t which, Rect* rect) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !rect || which != 6) return int32_t(paramErr);
  // The resource is read afresh, so moving or resizing the dialog does not change the answer.
  Handle h = vfhost::LoadFor(d->plugin, FourCC("DLOG"), int16_t(d->resourceId));
  if (!h) return int32_t(resNotFound);
  vfhost::Reader r = vfhost::ReaderOf(h);
  *rect = r.rect();
  return 0;
}

VF_HOSTFN(adfdcore, 2125)(int32_t item) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  return it && it->modified ? 1 : 0;
}

VF_HOSTFN(adapplication, 143)() { return dialogs().quitting ? 1 : 0; }

VF_HOSTFN(adfdcore, 2081)(int32_t code, ADWord refcon, int32_t* dialog) { return dialogs().create(3, code, refcon, dialog); }
VF_HOSTFN(adfdcore, 2082)(int32_t code, ADWord refcon, int32_t* result) { return dialogs().create(1, code, refcon, result); }
VF_HOSTFN(adfdcore, 2083)(int32_t code, ADWord refcon, int32_t* dialog) { return dialogs().create(2, code, refcon, dialog); }
// Opens an update bracket and makes the dialog current until 2085 closes it, so the calls between
// the two act on this dialog.
VF_HOSTFN(adfdcore, 2084)(int32_t dialog) {
  vfhost::Dialog* d = dialog ? dialogs().find(dialog) : dialogs().current();
  if (!d) return int32_t(paramErr);
  ++d->updateDepth;
  dialogs().pushCurrent(d);
  return 0;
}

// Works on the current dialog, whatever argument is passed. Without an open bracket it fails and
// leaves the stack alone; updates counts the finished brackets.
VF_HOSTFN(adfdcore, 2085)(int32_t) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || d->updateDepth == 0) return int32_t(paramErr);
  --d->updateDepth;
  ++d->updates;
  dialogs().popCurrent();
  return 0;
}

VF_HOSTFN(adfdcore, 2098)(const uint8_t* title) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !title) return int32_t(paramErr);
  d->title = std::string(cl::PView(title));
  return 0;
}

VF_HOSTFN(adfdcore, 2099)(int32_t dialog, int32_t result, int32_t) { return dialogs().end(dialog, result); }

VF_HOSTFN(adfdcore, 2103)(ADWord* refcon) {
  vfhost::Dialog* d = dialogs().current();
  if (!d) return int32_t(paramErr);
  *refcon = d->refcon;
  return 0;
}

// The new value reaches the procedure as userdata from the next message on; the record of the
// message being handled keeps the old one.
VF_HOSTFN(adfdcore, 2104)(ADWord refcon) {
  vfhost::Dialog* d = dialogs().current();
  if (!d) return int32_t(paramErr);
  d->refcon = refcon;
  return 0;
}

VF_HOSTFN(adfdcore, 2107)(Rect* pane) {
  vfhost::Dialog* d = dialogs().current();
  if (!d) return int32_t(paramErr);
  *pane = d->rect;
  return 0;
}

VF_HOSTFN(adfdcore, 2131)(int32_t item, int32_t state) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || (state != 1 && state != 2 && state != 4)) return int32_t(paramErr);
  // Hiding also clears enabled, so an item is brought back with 2 or 4 according to how it should
  // appear.
  it->enabled = state == 4;
  it->hidden = state == 1;
  return 0;
}

VF_HOSTFN(adfdcore, 2133)(int32_t item, Rect* rect) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  *rect = it->rect;
  return 0;
}

VF_HOSTFN(adfdcore, 2135)(int32_t item, const Rect* rect, int32_t redraw) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->rect = *rect;
  it->redraws += redraw != 0;
  return 0;
}

// A list redraws its lines at once (the host has no update events).
VF_HOSTFN(adfddev, 2399)(int32_t item, int32_t) {
  vfhost::Dialog* d = dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it) return int32_t(paramErr);
  ++it->redraws;
  if (it->list && it->drawing) dialogs().drawList(*d, item);
  return 0;
}

VF_HOSTFN(adfdctltab, 2321)(ADWord tabbed, int32_t code, ADWord refcon, int32_t) {
  return dialogs().addPane(tabbed, code, refcon);
}

VF_HOSTFN(adfdctlfrm, 2196)(int32_t frame, int32_t title, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(frame);
  if (!it) return int32_t(paramErr);
  it->frame = true;
  it->frameTitle = title;
  return 0;
}

VF_HOSTFN(adfdctlfrm, 4881)(int32_t frame, int32_t first, int32_t last) {
  vfhost::DialogItem* it = vfhost::CurrentItem(frame);
  if (!it || !it->frame || first > last) return int32_t(paramErr);
  // Both ends belong to the range: 3 to 5 adds items 3, 4 and 5. Further calls add to the list,
  // and the item must have been declared a frame by 2196 first.
  for (int32_t i = first; i <= last; ++i) it->frameItems.push_back(i);
  return 0;
}

VF_HOSTFN(adfdctlbtn, 2160)(int32_t item, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->checkBox = true;
  return 0;
}

VF_HOSTFN(adfdctlbtn, 2162)(int32_t item, int32_t* value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->checkBox) return int32_t(paramErr);
  *value = it->value;
  return 0;
}

VF_HOSTFN(adfdctlbtn, 2163)(int32_t item, int32_t value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->checkBox) return int32_t(paramErr);
  it->value = value;
  return 0;
}

VF_HOSTFN(adfdctlpcb, 2259)(int32_t item, int32_t, int32_t kind, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->colourButton = true;
  // Kind 42 makes the colour button a picture button as well, which 2268 insists on before it
  // accepts a picture.
  it->pictureButton = kind == 42;
  return 0;
}

VF_HOSTFN(adfdctlpcb, 2268)(int32_t item, int32_t kind, ADWord record) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  // Record numbers count from 1, so with three records 3 is the last one taken, and 0 and 4 are
  // refused. The range is tested before the record is looked at.
  if (!it || !it->pictureButton || kind != 64 || !record || size_t(record) > dialogs().records.size() ||
      dialogs().records[size_t(record - 1)].released)
    return int32_t(paramErr);
  it->picture = record;
  ++it->redraws;
  return 0;
}

// Gives out the control word that the meta list functions take, which lets them reach the item
// without its dialog being current.
VF_HOSTFN(adfdctlpcb, 2269)(int32_t item, ADWord* control, int32_t) {
  vfhost::Dialog* d = dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it || !it->colourButton) return int32_t(paramErr);
  *control = vfhost::ControlWord(*d, item);
  return 0;
}

VF_HOSTFN(adxmetalist, 2457)(ADWord control) {
  vfhost::DialogItem* it = vfhost::ItemOfControl(control);
  if (!it) return int32_t(paramErr);
  it->meta.clear();
  return 0;
}

VF_HOSTFN(adxmetalist, 2472)(ADWord control, uint32_t, int32_t count, const void* entries) {
  vfhost::DialogItem* it = vfhost::ItemOfControl(control);
  if (!it || count < 0 || (count && !entries)) return int32_t(paramErr);
  // Entries are 32 bytes apart and are copied as they are, so a count of 3 reads 96 bytes. They go
  // after those already there; 2457 empties the list.
  for (int32_t k = 0; k < count; ++k) {
    std::array<uint8_t, 32> e;
    std::memcpy(e.data(), static_cast<const uint8_t*>(entries) + 32 * k, 32);
    it->meta.push_back(e);
  }
  return 0;
}

VF_HOSTFN(adxmetalist, 2479)(ADWord control, int32_t index, void* entry) {
  vfhost::DialogItem* it = vfhost::ItemOfControl(control);
  if (!it || index < 0 || size_t(index) >= it->meta.size()) return int32_t(paramErr);
  std::memcpy(entry, it->meta[size_t(index)].data(), 32);
  return 0;
}

VF_HOSTFN(adfdctltxt, 2334)(int32_t item, uint8_t* text, int32_t max) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || max < 0) return int32_t(paramErr);
  // The length byte limits the text to 255 characters. The buffer needs max + 1 bytes: ten
  // characters with a max of 4 store the length 4 and four characters, with no closing zero.
  size_t n = std::min({it->text.size(), size_t(max), size_t(255)});
  text[0] = uint8_t(n);
  std::memcpy(text + 1, it->text.data(), n);
  return 0;
}

VF_HOSTFN(adfdctltxt, 2335)(int32_t item, const uint8_t* text) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !text) return int32_t(paramErr);
  it->text = std::string(cl::PView(text));
  ++it->redraws;
  return 0;
}

VF_HOSTFN(adfdctledtpop, 2190)(int32_t item, int32_t maxLength, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || maxLength < 0) return int32_t(paramErr);
  it->popupField = it->editField = true;
  it->maxLength = maxLength;
  return 0;
}

VF_HOSTFN(adfdctledtpop, 2191)(int32_t item, const uint8_t* entry) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->popupField || !entry) return int32_t(paramErr);
  it->popupEntries.emplace_back(cl::PView(entry));
  return 0;
}

VF_HOSTFN(adfdctledtpop, 2192)(int32_t item, int32_t* entry) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->popupField || !entry) return int32_t(paramErr);
  *entry = it->popupChosen;
  return 0;
}

VF_HOSTFN(adfdctledtpop, 2193)(int32_t item, char* text, int32_t size) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->popupField || !text || size < 1) return int32_t(paramErr);
  // The size includes the closing zero: with a size of 8 and a maximum length of 20, at most 7
  // characters are copied.
  std::string t = it->text.substr(0, size_t(std::min(it->maxLength, size - 1)));
  std::memcpy(text, t.c_str(), t.size() + 1);
  return 0;
}

// Whether a hit of the item would be taken now. For a plug-in built on an
// older interface the hit is taken as well: item 2 of a modal dialog ends
// it as accepted once the current message is done.
VF_HOSTFN(adfdcore, 2093)(int32_t item, int32_t, int32_t* state) {
  vfhost::Dialog* d = dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it || !state) return int32_t(paramErr);
  *state = it->enabled && !it->hidden ? 1 : 0;
  const vfhost::Plugin* p = vfhost::host().caller() ? vfhost::host().caller() : d->plugin;
  // The procedure is still in the middle of a message, so the end is only noted here and
  // TakePendingEnd carries it out between steps. A hidden or disabled item leaves no request.
  if (*state && vfhost::OlderInterface(p) && item == 2 && d->mode == 1) d->pendingEnd = 2;
  return 0;
}

VF_HOSTFN(adfdctlbtn, 2156)(int32_t item) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  ++it->flashes;
  return 0;
}

// Closes the current dialog (a palette or modeless one), which its
// procedure hears as the disposal.
VF_HOSTFN(adfdcore, 2100)(int32_t) {
  vfhost::Dialog* d = dialogs().current();
  // A pane is refused, since it closes together with the dialog that holds it.
  if (!d || d->mode == 4) return int32_t(paramErr);
  return dialogs().close(d->id);
}

VF_HOSTFN(adfdctlpbr, 2257)(int32_t item, int32_t, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->progressBar = true;
  return 0;
}

VF_HOSTFN(adfdctlpbr, 2258)(int32_t item, int32_t maximum, int32_t value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->progressBar || maximum < 0 || value < 0 || value > maximum) return int32_t(paramErr);
  it->pbMaximum = maximum;
  it->pbValue = value;
  // Besides the current setting, each accepted one is kept in order, so the course of the progress
  // can be read afterwards.
  it->pbSettings.emplace_back(maximum, value);
  return 0;
}

VF_HOSTFN(adfdcore, 2137)(int32_t item, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  return it && it->list ? 0 : int32_t(paramErr);
}
