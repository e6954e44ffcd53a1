// Push buttons, static texts, edit fields, list controls and the text-line
// lists they show, with what each dialog item was made and given, for the
// tests.
#include <algorithm>
#include <cstring>

#include "vfhost/Dialogs.h"
#include "vfhost/HostFn.h"

using vfhost::dialogs;

namespace {

vfhost::DialogItem* CurrentItem(int32_t item) {
  vfhost::Dialog* d = dialogs().current();
  return d ? d->item(item) : nullptr;
}

std::string Text(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

void SetP(uint8_t* out, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

std::vector<vfhost::MetaLine>* List(ADWord list) {
  auto it = dialogs().lists().find(list);
  return it == dialogs().lists().end() ? nullptr : &it->second;
}

}  // namespace

VF_HOSTFN(adfdctlbtn, 2154)(int32_t item, int32_t, int32_t state) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->button = true;
  if (state) it->state = state;
  return 0;
}

VF_HOSTFN(adfdctltxt, 2328)(int32_t item, int32_t) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->staticText = true;
  return 0;
}

VF_HOSTFN(adfdctltxt, 2333)(int32_t item, const uint8_t* text) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it || !text) return int32_t(paramErr);
  it->text = Text(text);
  return 0;
}

VF_HOSTFN(adfdctledt, 2170)(int32_t item, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->editField = true;
  return 0;
}

VF_HOSTFN(adfdctledt, 2172)(int32_t item, uint8_t* text, int32_t, int32_t) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it || !it->editField || !text) return int32_t(paramErr);
  SetP(text, it->text);
  return 0;
}

VF_HOSTFN(adfdctledt, 2173)(int32_t item, const uint8_t* text, int32_t) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it || !it->editField || !text) return int32_t(paramErr);
  it->text = Text(text);
  return 0;
}

VF_HOSTFN(adfdctlssi, 2313)(int32_t item, int32_t, int32_t, int32_t) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->listControl = true;
  return 0;
}

VF_HOSTFN(adfdctlssi, 2306)(int32_t item, ADWord list) {
  vfhost::DialogItem* it = CurrentItem(item);
  if (!it || !it->listControl || !List(list)) return int32_t(paramErr);
  it->list = list;
  return 0;
}

// Control words as the colour buttons' are made: dialog id, then item.
VF_HOSTFN(adfdcore, 2139)(int32_t item, ADWord* control) {
  vfhost::Dialog* d = dialogs().current();
  if (!d || !d->item(item) || !control) return int32_t(paramErr);
  *control = ADWord(d->id) << 16 | ADWord(item & 0xFFFF);
  return 0;
}

VF_HOSTFN(adfdcore, 2123)(ADWord control, int32_t, int32_t) {
  vfhost::Dialog* d = dialogs().find(int32_t(control >> 16));
  vfhost::DialogItem* it = d ? d->item(int32_t(control & 0xFFFF)) : nullptr;
  if (!it) return int32_t(paramErr);
  ++it->selections;
  return 0;
}

VF_HOSTFN(adxmetalist, 2444)(ADWord* list) {
  if (!list) return int32_t(paramErr);
  *list = dialogs().newList();
  return 0;
}

VF_HOSTFN(adxmetalist, 2445)(ADWord list, ADWord* copy) {
  std::vector<vfhost::MetaLine>* from = List(list);
  if (!from || !copy) return int32_t(paramErr);
  std::vector<vfhost::MetaLine> lines = *from;
  *copy = dialogs().newList();
  dialogs().lists()[*copy] = std::move(lines);
  return 0;
}

VF_HOSTFN(adxmetalist, 2446)(ADWord list) {
  auto it = dialogs().lists().find(list);
  if (it == dialogs().lists().end()) return int32_t(paramErr);
  dialogs().released()[list] = std::move(it->second);
  dialogs().lists().erase(it);
  return 0;
}

VF_HOSTFN(adxmetalist, 2470)(ADWord list, uint32_t, int32_t, int32_t flags, int32_t, const uint8_t* text) {
  std::vector<vfhost::MetaLine>* lines = List(list);
  if (!lines || !text) return int32_t(paramErr);
  lines->push_back({Text(text), flags});
  return 0;
}
