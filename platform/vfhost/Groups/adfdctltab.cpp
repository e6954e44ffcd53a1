// Tab controls and their panes, popups with their lines' data, dialog
// rectangles, and the host facts the export dialogs read: a plug-in's
// status, the managed output space, and the layout's lists and colours.
#include <algorithm>
#include <cstring>

#include "Groups/DialogKit.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Host.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::dialogs;

namespace {

// A tab control: a control word, or an item of the current dialog.
vfhost::Dialog* TabOwner(ADWord tab, int32_t& item) {
  // A control word holds the dialog in its high 16 bits and the item in the low 16: 0x00030005 is
  // item 5 of dialog 3, while plain 5 is item 5 of the current dialog. `item` is set even when
  // null is returned.
  item = int32_t(tab & 0xFFFF);
  vfhost::Dialog* d = tab > 0xFFFF ? dialogs().find(int32_t(tab >> 16)) : dialogs().current();
  return d && d->item(item) ? d : nullptr;
}

// Finds the item by either form of the tab word, so a pane's code can reach a tab control in a
// dialog that is not the current one.
vfhost::DialogItem* Tab(ADWord tab, vfhost::Dialog** owner = nullptr) {
  int32_t item = 0;
  vfhost::Dialog* d = TabOwner(tab, item);
  if (owner) *owner = d;
  return d ? d->item(item) : nullptr;
}

vfhost::DialogItem* List(int32_t item) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  return it && it->list ? it : nullptr;
}

}  // namespace

VF_HOSTFN(adfdctltab, 2316)(ADWord tab, int32_t) {
  vfhost::DialogItem* it = Tab(tab);
  if (!it) return int32_t(paramErr);
  it->tabControl = true;
  return 0;
}

VF_HOSTFN(adfdctltab, 2317)(ADWord tab, int32_t index) {
  int32_t item = 0;
  vfhost::Dialog* d = TabOwner(tab, item);
  // showTab takes the dialog and the bare item number, hence the split of the word before the
  // call.
  return d ? dialogs().showTab(*d, item, index) : int32_t(paramErr);
}

VF_HOSTFN(adfdctltab, 2318)(ADWord tab, int32_t, int32_t* index) {
  vfhost::DialogItem* it = Tab(tab);
  // A negative paneShown means that no pane has been shown yet, which is an error here and not an
  // index.
  if (!it || !index || it->paneShown < 0) return int32_t(paramErr);
  *index = it->paneShown;
  return 0;
}

VF_HOSTFN(adfdctltab, 2319)(ADWord tab, int32_t* count) {
  vfhost::DialogItem* it = Tab(tab);
  if (!it || !count) return int32_t(paramErr);
  *count = int32_t(it->panes.size());
  return 0;
}

VF_HOSTFN(adfdctltab, 2325)(ADWord tab, int32_t index, int32_t* dialog) {
  vfhost::DialogItem* it = Tab(tab);
  if (!it || !dialog || index < 0 || size_t(index) >= it->panes.size()) return int32_t(paramErr);
  *dialog = it->panes[size_t(index)];
  return 0;
}

VF_HOSTFN(adfdcore, 2112)(Rect* rect) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !rect) return int32_t(paramErr);
  *rect = d->rect;
  return 0;
}

VF_HOSTFN(adfdcore, 2113)(const Rect* rect) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !rect) return int32_t(paramErr);
  // Goes through place(), whereas 2115 below only stores the rectangle.
  dialogs().place(*d, *rect);
  return 0;
}

VF_HOSTFN(adfdcore, 2114)(Rect* rect) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !rect) return int32_t(paramErr);
  *rect = d->rect;
  return 0;
}

VF_HOSTFN(adfdcore, 2115)(const Rect* rect) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !rect) return int32_t(paramErr);
  d->rect = *rect;
  return 0;
}

// Has the same effect as 2202: either call makes the item a list.
VF_HOSTFN(adfdctllst, 2203)(int32_t item, uint32_t attributes) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->list = true;
  it->listStyle = attributes;
  return 0;
}

VF_HOSTFN(adfdctllst, 2204)(int32_t item, int32_t label, uint32_t attributes, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  // A popup is a list as well, so the line, text and selection calls work on it unchanged.
  it->list = it->popup = true;
  it->label = label;
  it->listStyle = attributes;
  return 0;
}

VF_HOSTFN(adfdctllst, 2213)(int32_t list, int32_t line, int32_t count) {
  vfhost::DialogItem* it = List(list);
  if (!it || count < 0) return int32_t(paramErr);
  // A count of 0 succeeds without a look at the line, even one out of range. Otherwise InsertLines
  // judges the position, with -2 and -3 for start and end.
  if (count > 0 && vfhost::InsertLines(*it, line, count) < 0) return int32_t(paramErr);
  return 0;
}

// Keeps a copy of the bytes. Size 0 empties the line's data, and only then may `data` be null.
VF_HOSTFN(adfdctllst, 2225)(int32_t list, int32_t line, const void* data, int32_t size) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size() || size < 0 || (size && !data)) return int32_t(paramErr);
  it->lineData.resize(it->lines.size());
  const auto* b = static_cast<const uint8_t*>(data);
  it->lineData[size_t(line)].assign(b, b + size);
  return 0;
}

VF_HOSTFN(adfdctllst, 2226)(int32_t list, int32_t line, void* data, int32_t size) {
  vfhost::DialogItem* it = List(list);
  if (!it || line < 0 || size_t(line) >= it->lines.size() || size < 0 || !data) return int32_t(paramErr);
  it->lineData.resize(it->lines.size());
  const std::vector<uint8_t>& v = it->lineData[size_t(line)];
  // Asking for more than is stored fails and copies nothing, so a line without data answers only a
  // size of 0. A smaller size gets the leading bytes.
  if (v.size() < size_t(size)) return int32_t(paramErr);
  std::memcpy(data, v.data(), size_t(size));
  return 0;
}

// An unknown id gives 0 as well, so that answer does not tell whether the plug-in exists.
VF_HOSTFN(adaddendix, 4529)(uint32_t pluginId) {
  for (auto& p : vfhost::host().plugins())
    if (p->id == pluginId) return p->status;
  return 0;
}

VF_HOSTFN(adcolor, 344)(Handle* list) {
  vfhost::Layout* l = vfhost::model().layoutOfColors(nullptr);
  if (!l || !list) return int32_t(paramErr);
  *list = l->colorList;
  return 0;
}

VF_HOSTFN(adcolor, 4712)(OSType* space, uint8_t* managed) {
  if (!space || !managed) return int32_t(paramErr);
  *space = vfhost::model().managedOutputSpace;
  *managed = vfhost::model().outputManaged ? 1 : 0;
  return 0;
}

// The index counts from 0, and names are cut to the 255 characters a Pascal string can hold.
VF_HOSTFN(adlist, 1007)(int32_t index, uint8_t* name) {
  vfhost::Layout* l = vfhost::model().layoutOfColors(nullptr);
  if (!l || !name || index < 0 || size_t(index) >= l->listNames.size()) return int32_t(paramErr);
  cl::PSet(name, l->listNames[size_t(index)].substr(0, 255));
  return 0;
}

// Only logs the handle and the flags in the model; the settings are left unchanged.
VF_HOSTFN(adprint, 4657)(void* settings, int32_t flags) {
  vfhost::model().printResets.emplace_back(static_cast<Handle>(settings), flags);
  return 0;
}

// Popups filled from a menu of the caller's resources (either 'MENU'
// form carbonlite reads: one line per item) or else from a string list of
// that id (one line per string, its text shown).
VF_HOSTFN(adfdctllst, 2207)(int32_t list, int32_t, int32_t stringList) {
  vfhost::DialogItem* it = List(list);
  if (!it) return int32_t(paramErr);
  // The same id is tried as a menu first, so a menu hides a string list with that number.
  if (MenuRef m = GetMenu(int16_t(stringList))) {
    // Filling replaces the lines already there; it does not add to them.
    it->lines.clear();
    it->lineEnabled.clear();
    it->lineTexts.clear();
    for (int16_t k = 1, n = int16_t(CountMenuItems(m)); k <= n; ++k) {
      Str255 text{};
      GetMenuItemText(m, k, text);
      it->lines.push_back(0);
      it->lineEnabled.push_back(true);
      it->lineTexts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // Released only after every item's text has been copied into the list.
    ReleaseMenuResource(m);
    it->lineData.assign(it->lines.size(), {});
    if (it->selected >= int32_t(it->lines.size())) it->selected = -1;
    return 0;
  }
  Handle h = GetResource(FourCC("STR#"), int16_t(stringList));
  // The count takes two bytes, so a shorter resource is treated as missing, and the list keeps its
  // lines.
  if (!h || !*h || GetHandleSize(h) < 2) return int32_t(resNotFound);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  const size_t size = size_t(GetHandleSize(h));
  // The count is stored high byte first: bytes 1 and 2 give 258.
  const int count = (p[0] << 8) | p[1];
  it->lines.clear();
  it->lineEnabled.clear();
  it->lineTexts.clear();
  it->lineData.clear();
  size_t at = 2;
  // The count is not taken on trust: the loop also ends at the first string that would run past
  // the resource, keeping those read before it.
  for (int k = 0; k < count && at < size && at + 1 + p[at] <= size; ++k) {
    it->lines.push_back(0);
    it->lineEnabled.push_back(true);
    it->lineTexts.emplace_back(reinterpret_cast<const char*>(p + at + 1), p[at]);
    // Steps over the length byte and the characters: a string of 3 at offset 2 puts the next at 6.
    at += 1 + size_t(p[at]);
  }
  it->lineData.resize(it->lines.size());
  if (it->selected >= int32_t(it->lines.size())) it->selected = -1;
  return 0;
}

// A message to the panes of a tab control that were made (shown once), in
// tab order; the last one's answer.
VF_HOSTFN(adfdctltab, 2323)(ADWord tab, int32_t message, ADWord value, void* data) {
  vfhost::DialogItem* it = Tab(tab);
  if (!it) return int32_t(paramErr);
  int32_t answer = 0;
  // A copy, because a pane's answer to the message may change the tab control's own list during
  // the loop.
  const std::vector<int32_t> panes = it->panes;
  for (int32_t id : panes)
    if (vfhost::Dialog* p = dialogs().find(id); p && p->made && p->open)
      answer = dialogs().send(*p, message, 0, intptr_t(value), data);
  // Stays 0 when no pane took the message.
  return answer;
}

VF_HOSTFN(adfdcore, 2117)(int32_t left, int32_t top) {
  vfhost::Dialog* d = dialogs().current();
  if (!d) return int32_t(paramErr);
  Rect r = d->rect;
  // Moves by the difference, so the size stays: with the left edge at 10 and 50 asked for, both
  // sides shift by 40.
  OffsetRect(&r, int16_t(left - r.left), int16_t(top - r.top));
  dialogs().place(*d, r);
  return 0;
}
