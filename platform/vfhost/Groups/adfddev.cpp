// The dialog layer's controls: new items, custom controls with their data
// blocks and handlers, scroll bars, the keyboard focus, list procedures, and
// the rectangle, display and text services dialogs use.
#include <algorithm>
#include <cstring>

#include "Groups/DialogKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "vfhost/HostFn.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

// Drops closed dialogs only when no message is running and no pane is up, because the stack and
// the panes may still point at them. The line records go only once no dialog is left at all.
void Dialogs::forgetClosed() {
  if (!stack_.empty() || !panes_.empty()) return;
  std::erase_if(dialogs_, [](const std::unique_ptr<Dialog>& d) { return !d->open; });
  if (dialogs_.empty()) records = std::deque<LineRecord>();  // its index of blocks too
  redrawn = 0;
}

// The dialog owns its host window and its items' list handles. Both are made only when needed, so
// either may be null here.
Dialog::~Dialog() {
  if (window) cl::DisposeHostWindow(window);
  for (DialogItem& it : items)
    if (it.listHandle) DisposeHandle(it.listHandle);
}

// Makes the window on first request, so a dialog nobody draws in never gets one. Later calls
// return the same window until the destructor disposes of it.
WindowRef Dialogs::windowOf(Dialog& d) {
  if (!d.window) d.window = cl::NewHostWindow(d.rect, d.title);
  return d.window;
}

// Calls the item's custom handler and returns the result it left in the record. It returns -1 when
// the item is missing or has no definition. Definitions count from 1, so definition 1 is defs[0]
// and 0 means none.
int32_t Dialogs::controlMessage(Dialog& d, int32_t item, int32_t message, const void* event) {
  DialogItem* it = d.item(item);
  if (!it || it->definition < 1 || size_t(it->definition) > defs.size()) return -1;
  const CustomDef& def = defs[size_t(it->definition - 1)];
  // Zeroed first, so a handler that sets no result gives 0.
  fcparamsrec r{};
  r.block = int32_t(def.block);
  r.drawing = int32_t(ControlWord(d, item));
  r.id = r.drawing;
  r.message = message;
  r.event = event;
  // The dialog stays on the stack while the handler runs, which also keeps forgetClosed from
  // freeing it. def is not used after the call, since the handler may register more definitions.
  stack_.push_back(&d);
  reinterpret_cast<int32_t (*)(fcparamsrec*)>(def.handler)(&r);
  stack_.pop_back();
  return r.result;
}

namespace {
uint64_t Now() {
  UnsignedWide w;
  Microseconds(&w);
  // The high half is widened before the shift, or its bits would be lost. With hi 1 and lo 5 the
  // result is 4294967301 microseconds.
  return uint64_t(w.hi) << 32 | w.lo;
}
}  // namespace

void Dialogs::fireTimers() {
  const uint64_t now = Now();
  // Goes by index and rereads the size, because a handler reached through send may append to
  // timers.
  for (size_t i = 0; i < timers.size(); ++i) {
    // Copied: a message may add timers.
    Timer t = timers[i];
    if (!t.live || t.period == 0) continue;
    // Catches up one message per elapsed period. With period 1000, last 0 and now 3500 it sends
    // three messages and leaves last at 3000, so the remaining 500 count towards the next one. The
    // live flag is read from the list, not from the copy, so a handler that stops its own timer
    // ends the loop.
    while (now - timers[i].last >= t.period && timers[i].live) {
      // Moved on before the send, so a nested call does not deliver the same tick again.
      timers[i].last += t.period;
      Dialog* d = find(t.dialog);
      if (!d || !d->open) break;
      send(*d, 22, 0, intptr_t(t.refcon));
    }
  }
}

}  // namespace vfhost

using vfhost::dialogs;

namespace {

// Null when no dialog is current; callers test for it and return paramErr.
vfhost::Dialog* Current() { return dialogs().current(); }

// The custom control named by a drawing reference or control id.
vfhost::Dialog* DialogOfControl(int32_t control) { return dialogs().find(control >> 16); }

}  // namespace

// ---- adfdcore: dialog services.
VF_HOSTFN(adfdcore, 2089)(int32_t* dialog) {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  *dialog = d->id;
  return 0;
}

VF_HOSTFN(adfdcore, 2090)(int32_t dialog, int32_t* parent) {
  // 0: the pane the host made current.
  vfhost::Dialog* d = dialog ? dialogs().find(dialog) : Current();
  // A dialog that is not a pane has no parent, and that is an error rather than a parent of 0.
  if (!d || !parent || !d->parentDialog) return int32_t(paramErr);
  *parent = d->parentDialog;
  return 0;
}

// Dialog 0: the dialog the current pane belongs to (or the current one). A
// plug-in's tabbed dialog's panes get the message after it; the host's own
// dialogs (the Get Picture dialog) keep theirs.
VF_HOSTFN(adfdcore, 2092)(int32_t dialog, int32_t message, int32_t item, int32_t value, int32_t value2, void* scratch) {
  vfhost::Dialog* d = dialogs().find(dialog);
  // The assignment inside the condition matters: when the current dialog has no parent, the next
  // branch tests that same dialog for an opener. With neither, the message goes to the current
  // dialog itself.
  if (!dialog && (d = Current()) && d->parentDialog) d = dialogs().find(d->parentDialog);
  else if (!dialog && d && d->opener) d = dialogs().find(d->opener);
  if (!d || !d->open) return int32_t(paramErr);
  // A style click (a field's run with style flags) carries its record, a
  // display string its text.
  // Messages other than item hits carry the scratch as given (a style
  // click its record, a display string its text, a plug-in's own message
  // its data).
  const bool carries = message != vfhost::kDlgItem;
  dialogs().send(*d, message, item, value, carries ? scratch : nullptr, value2);
  // The panes get null for the scratch even when the dialog itself was given it.
  if (d->code)
    for (vfhost::Dialog* pane : dialogs().panesOf(*d)) dialogs().send(*pane, message, item, value, nullptr, value2);
  return 0;
}

VF_HOSTFN(adfddev, 2416)(int32_t) { return 0; }

// The timer number handed back is its position in the list, counting from 1. The refcon comes back
// with each message 22 that fireTimers sends.
VF_HOSTFN(adfdcore, 2119)(int32_t milliseconds, ADWord refcon, int16_t* timer) {
  vfhost::Dialog* d = Current();
  if (!d || milliseconds <= 0) return int32_t(paramErr);
  vfhost::Dialogs::Timer t;
  t.dialog = d->id;
  // Milliseconds become the microseconds that Now counts in: 250 gives 250000.
  t.period = uint64_t(milliseconds) * 1000;
  t.last = vfhost::Now();
  t.refcon = refcon;
  dialogs().timers.push_back(t);
  if (timer) *timer = int16_t(dialogs().timers.size());
  cl::test::OnAdvance([](void*) { dialogs().fireTimers(); }, nullptr);
  return 0;
}

VF_HOSTFN(adfdcore, 2120)(int16_t timer) {
  if (timer < 1 || size_t(timer) > dialogs().timers.size()) return int32_t(paramErr);
  // Marked dead rather than erased, because erasing would shift the later timers and change the
  // numbers their owners hold.
  dialogs().timers[size_t(timer - 1)].live = false;
  return 0;
}

// Ties an item to a definition from 2391 and leaves its rectangle alone; 2410 sets both.
VF_HOSTFN(adfddev, 2409)(int32_t definition, int32_t item) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || definition < 1 || size_t(definition) > dialogs().defs.size()) return int32_t(paramErr);
  it->definition = definition;
  return 0;
}

VF_HOSTFN(adfddev, 2412)(int32_t item, int32_t value) {
  // Appends without looking at the item, so repeated settings of one item are all kept, in order.
  dialogs().itemValues.emplace_back(item, value);
  return 0;
}

VF_HOSTFN(adscreen, 4284)(int32_t) { return 0; }

VF_HOSTFN(adfdcore, 2102)() {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  ++d->flushes;
  return 0;
}

VF_HOSTFN(adfdcore, 2105)(ADWord* context) {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  *context = ADWord(d->id);
  return 0;
}

// The focus moves: the item losing it gets 3, the one gaining it 4.
VF_HOSTFN(adfdcore, 2123)(ADWord control, int32_t, int32_t) {
  // A control word holds the dialog id in its high 16 bits and the item number in the low 16:
  // 0x00030005 is item 5 of dialog 3.
  vfhost::Dialog* d = dialogs().find(int32_t(control >> 16));
  const int32_t item = int32_t(control & 0xFFFF);
  if (!d || !d->item(item)) return int32_t(paramErr);
  // Focusing the item that already has the focus sends nothing.
  if (d->focus == item) return 0;
  if (d->focus) dialogs().send(*d, 3, d->focus, 0);
  // Set between the two messages: while 3 is handled the focus still names the old item, and while
  // 4 is handled it names the new one. A focus of 0 means no item, so there is nobody to send 3
  // to.
  d->focus = item;
  dialogs().send(*d, 4, item, 0);
  return 0;
}

VF_HOSTFN(adfdcore, 2124)(int32_t* dialog, int32_t* item) {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  *dialog = d->id;
  *item = d->focus;
  return 0;
}

VF_HOSTFN(adfdcore, 2134)(int32_t item, int32_t left, int32_t top, int32_t redraw) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  // Moves by the difference, so the size is kept. An item spanning 10 to 110 moved to left 30
  // shifts by 20 and spans 30 to 130.
  OffsetRect(&it->rect, int16_t(left - it->rect.left), int16_t(top - it->rect.top));
  it->redraws += redraw != 0;
  return 0;
}

VF_HOSTFN(adfdcore, 2139)(int32_t item, ADWord* control) {
  vfhost::Dialog* d = Current();
  if (!d || !d->item(item)) return int32_t(paramErr);
  *control = vfhost::ControlWord(*d, item);
  return 0;
}

VF_HOSTFN(adfdcore, 2141)(int32_t* item) {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  // The new item goes at the end and its number is the new count, so existing items keep their
  // numbers.
  d->items.emplace_back();
  *item = int32_t(d->items.size());
  return 0;
}

// ---- adfddev: custom controls.
VF_HOSTFN(adfddev, 2349)(ADWord handler, int32_t) {
  if (!handler) return int32_t(paramErr);
  // A handler has to be listed here before 2391 accepts it for a definition.
  dialogs().handlers.push_back(handler);
  return 0;
}

VF_HOSTFN(adfddev, 2355)(int32_t drawing) {
  vfhost::Dialog* d = DialogOfControl(drawing);
  if (!d) return int32_t(paramErr);
  GrafPtr old;
  GetPort(&old);
  // Saves the port before changing it. Calls may nest, as each 2356 restores the most recently
  // saved port, so every successful 2355 needs its 2356.
  dialogs().drawingPorts.push_back(old);
  SetPort(GetWindowPort(dialogs().windowOf(*d)));
  return 0;
}

VF_HOSTFN(adfddev, 2356)(int32_t) {
  auto& ports = dialogs().drawingPorts;
  // An end without a matching begin is refused and leaves the port as it is.
  if (ports.empty()) return int32_t(paramErr);
  SetPort(ports.back());
  ports.pop_back();
  return 0;
}

VF_HOSTFN(adfddev, 2362)(WindowRef* window) {
  vfhost::Dialog* d = Current();
  if (!d) return int32_t(paramErr);
  *window = dialogs().windowOf(*d);
  return 0;
}

VF_HOSTFN(adfddev, 2391)(ADWord handler, ADWord block, int32_t* definition) {
  auto& hs = dialogs().handlers;
  if (std::find(hs.begin(), hs.end(), handler) == hs.end()) return int32_t(paramErr);
  // Joins the handler to a data block. The number returned is the position counting from 1, which
  // controlMessage turns back into an index, so entries must not be removed or reordered.
  dialogs().defs.push_back({handler, block});
  *definition = int32_t(dialogs().defs.size());
  return 0;
}

VF_HOSTFN(adfddev, 2403)(int32_t, void*) {
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  return 0;
}

VF_HOSTFN(adfddev, 2405)(int32_t item, Rect* rect) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  *rect = it->rect;
  return 0;
}

VF_HOSTFN(adfddev, 2410)(int32_t definition, int32_t item, int32_t, const Rect* rect) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || definition < 1 || size_t(definition) > dialogs().defs.size()) return int32_t(paramErr);
  it->definition = definition;
  it->rect = *rect;
  return 0;
}

// Showing a custom control draws it for the first time (128).
VF_HOSTFN(adfddev, 2413)(int32_t item) {
  vfhost::Dialog* d = Current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it) return int32_t(paramErr);
  // Set before the draw message, so the handler already finds the item marked as shown. Items
  // without a definition are only marked.
  it->shown = true;
  if (it->definition) dialogs().controlMessage(*d, item, 128);
  return 0;
}

// ---- adsamm: data blocks.
VF_HOSTFN(adsamm, 1533)(ADWord context, int32_t size, ADWord* block, void** address) {
  // The context is the dialog id that 2105 gives out. Sizes from 0 to 1048576 bytes are accepted;
  // an empty block may have a null address.
  if (!dialogs().find(int32_t(context)) || size < 0 || size > (1 << 20)) return int32_t(paramErr);
  auto& bs = dialogs().blocks;
  // The caller keeps the address of these bytes, so a block must not be resized once it is made.
  // Its number is its position counting from 1.
  bs.emplace_back(size_t(size), uint8_t(0));
  *block = ADWord(bs.size());
  *address = bs.back().data();
  return 0;
}

VF_HOSTFN(adsamm, 1536)(ADWord block, int32_t, void** address) {
  auto& bs = dialogs().blocks;
  if (block < 1 || block > bs.size()) return int32_t(paramErr);
  *address = bs[block - 1].data();
  return 0;
}

// ---- adfdctlsbr: scroll bars.
VF_HOSTFN(adfdctlsbr, 2287)(int32_t item, int32_t visible, int32_t, int32_t, int32_t, const Rect* rect) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  // This mark is what lets 2288 and 2289 accept the item; before it they return paramErr.
  it->scrollBar = true;
  it->sbVisible = visible;
  it->rect = *rect;
  return 0;
}

VF_HOSTFN(adfdctlsbr, 2288)(int32_t item, int32_t* visible, int32_t* minimum, int32_t* maximum, int32_t* value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->scrollBar) return int32_t(paramErr);
  if (visible) *visible = it->sbVisible;
  if (minimum) *minimum = it->sbMinimum;
  if (maximum) *maximum = it->sbMaximum;
  if (value) *value = it->sbValue;
  return 0;
}

VF_HOSTFN(adfdctlsbr, 2289)(int32_t item, const int32_t* visible, const int32_t* minimum, const int32_t* maximum,
                           const int32_t* value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->scrollBar) return int32_t(paramErr);
  // A null pointer leaves that setting unchanged, so a caller can move the value without knowing
  // the range.
  if (visible) it->sbVisible = *visible;
  if (minimum) it->sbMinimum = *minimum;
  if (maximum) it->sbMaximum = *maximum;
  if (value) it->sbValue = *value;
  return 0;
}

// ---- adxmetalist: list procedures.
VF_HOSTFN(adxmetalist, 2459)(int32_t id, int32_t code) {
  dialogs().listProcs()[id] = code;
  return 0;
}

// ---- adxrect, adsysdisplay.
VF_HOSTFN(adxrect, 2483)(Rect* rect, int16_t dh, int16_t dv) {
  OffsetRect(rect, dh, dv);
  return 0;
}

// As usual in QuickDraw, points on the left and top edges are inside and those on the right and
// bottom edges are not.
VF_HOSTFN(adxrect, 2485)(Point pt, const Rect* rect, uint8_t* inside) {
  *inside = PtInRect(pt, rect);
  return 0;
}

VF_HOSTFN(adsysdisplay, 1869)(Rect* bounds) {
  *bounds = {0, 0, 768, 1024};
  return 0;
}

// ---- addialog: the host's truncation and its cancel keystroke.
VF_HOSTFN(addialog, 472)(uint8_t* text, int32_t width) {
  // Cuts from the end. Text that fits stays untouched. Otherwise at least one character goes
  // before the ellipsis is added, so the string never outgrows its old length.
  if (StringWidth(text) <= width) return 0;
  const uint8_t ellipsis[] = {1, 0xC9};  // Mac Roman "…"
  const int16_t e = StringWidth(ellipsis);
  while (text[0] > 0 && TextWidth(text + 1, 0, text[0]) + e > width) --text[0];
  text[++text[0]] = 0xC9;
  return 0;
}

VF_HOSTFN(addialog, 480)(const void* event) {
  const auto* e = static_cast<const EventRecord*>(event);
  // The result is a truth value, not an error code: 1 for Command-period, held down or not, and 0
  // for anything else or a null event. The character is in the low byte of the message.
  return uint8_t(e && (e->what == keyDown || e->what == autoKey) && (e->modifiers & cmdKey) &&
                 (e->message & 0xFF) == '.');
}

// ---- adnumstr: the last place of a character in a length-byte string.
VF_HOSTFN(addialog, 473)(uint8_t* text, int32_t width) {
  // Cuts from the front and keeps the tail, the opposite of 472.
  if (StringWidth(text) <= width) return 0;
  const uint8_t ellipsis[] = {1, 0xC9};  // Mac Roman "…"
  const int16_t e = StringWidth(ellipsis);
  int n = text[0];
  int start = 1;
  while (n > 0 && TextWidth(text + start, 0, int16_t(n)) + e > width) {
    ++start;
    --n;
  }
  // The regions may overlap, hence memmove. If "ABCDE" can keep only "DE", start is 4 and n is 2:
  // the two bytes move to places 2 and 3, the ellipsis takes place 1 and the length becomes 3.
  std::memmove(text + 2, text + start, size_t(n));
  text[1] = 0xC9;
  text[0] = uint8_t(n + 1);
  return 0;
}

// An item event the plug-in sends to its own dialog (message 2).
VF_HOSTFN(adfddev, 2354)(int32_t item, int32_t event) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !d->item(item)) return int32_t(paramErr);
  dialogs().send(*d, vfhost::kDlgItem, item, event);
  return 0;
}

// The arguments come as left, top, right, bottom, while a Rect lists top, left, bottom, right.
VF_HOSTFN(adxrect, 2486)(Rect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!rect) return int32_t(paramErr);
  *rect = Rect{top, left, bottom, right};
  return 0;
}

// A layout window closed as the user would close it: its project closes.
VF_HOSTFN(adwap, 2057)(int32_t window, int16_t) {
  vfhost::Layout* l = vfhost::model().layoutByRef(window);
  if (!l) return int32_t(paramErr);
  return vfhost::host().closeProject(l->project);
}
