// The style sheet group over the current document's (or a named
// document's) style sheets.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

// Null when no layout has the current document's number, which the callers below check for.
vfhost::Layout* Current() { return model().layoutByNumber(model().currentDocument); }

// Reads at most 63 bytes, so a name field without a terminator still ends.
std::string NameOf(const stylehead& h) {
  return std::string(reinterpret_cast<const char*>(h.name), strnlen(reinterpret_cast<const char*>(h.name), 63));
}

// The name cut to 63 characters and zero-terminated, the rest of its bytes
// cleared.
void SetName(stylehead& h, const std::string& name) {
  std::memset(h.name, 0, sizeof h.name);
  std::memcpy(h.name, name.data(), std::min<size_t>(name.size(), 63));
}

// The record to store: its name made sound, its tab list copied out.
vfhost::ParaStyleSheet Stored(const parastylerec& r) {
  // The sheet must not depend on memory of the caller, so the tabs are copied into a list of its
  // own and the handle in the stored record is cleared. Fetch is the way back.
  vfhost::ParaStyleSheet s;
  s.record = r;
  // Reading the name out and setting it again clears whatever bytes followed its terminator.
  SetName(s.record.head, NameOf(r.head));
  if (r.tabs.tabs && *r.tabs.tabs && r.tabs.count) {
    // Takes the smaller of the count claimed and the entries the handle has room for: a count of
    // 10 over a handle of 4 entries gives 4.
    size_t n = std::min<size_t>(r.tabs.count, size_t(GetHandleSize(r.tabs.tabs)) / sizeof(tabentry));
    auto* e = reinterpret_cast<const tabentry*>(*r.tabs.tabs);
    s.tabs.assign(e, e + n);
  }
  s.record.tabs.count = uint16_t(s.tabs.size());
  s.record.tabs.tabs = nullptr;
  return s;
}

// The character form has no tab list, so only the name needs work.
txtstylerec Stored(const txtstylerec& r) {
  txtstylerec s = r;
  SetName(s.head, NameOf(r.head));
  return s;
}

// A fetched record with a tabs handle of its own (a new one every time).
int32_t Fetch(const vfhost::ParaStyleSheet& s, parastylerec* out) {
  // The handle is made before *out is touched, so a failure leaves the caller's record as it was.
  Handle tabs = nullptr;
  if (OSErr e = PtrToHand(s.tabs.data(), &tabs, Size(s.tabs.size() * sizeof(tabentry)))) return int32_t(e);
  *out = s.record;
  // Has to follow the copy of the record, whose own handle is null. The new handle belongs to the
  // caller, and disposing of it does not affect the sheet.
  out->tabs.tabs = tabs;
  return 0;
}

// Gives the index of the first exact match, with upper and lower case distinct, or -1. The head
// sits one level deeper in a paragraph sheet than in a character record, so the compiler picks the
// branch by element type.
template <class List>
int FindName(const List& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if constexpr (std::is_same_v<typename List::value_type, vfhost::ParaStyleSheet>) {
      if (NameOf(list[i].record.head) == name) return int(i);
    } else {
      if (NameOf(list[i].head) == name) return int(i);
    }
  }
  return -1;
}

// Adds the record a handle holds; 0 when the name exists.
int32_t Add(int16_t* position, Handle record, bool paragraph) {
  vfhost::Layout* l = Current();
  if (!l || !record || !*record) return 0;
  Size need = paragraph ? Size(sizeof(parastylerec)) : Size(sizeof(txtstylerec));
  // The handle must hold at least a whole record of the chosen kind, since that much is copied out
  // of it below.
  if (GetHandleSize(record) < need) return 0;
  if (paragraph) {
    parastylerec r;
    // addStyle gets a local copy, so it does not matter to it whether the handle's block moves.
    std::memcpy(&r, *record, sizeof r);
    if (!vfhost::Model::addStyle(*l, r)) return 0;
    *position = int16_t(l->paraStyleSheets.size() - 1);
  } else {
    txtstylerec r;
    std::memcpy(&r, *record, sizeof r);
    if (!vfhost::Model::addStyle(*l, r)) return 0;
    *position = int16_t(l->charStyleSheets.size() - 1);
  }
  return 1;
}

}  // namespace

// Only the value 1 means a paragraph style; 0 and all others are taken as character styles.
VF_HOSTFN(adstyle, 1840)(int16_t* position, Handle record, int16_t paragraph) {
  return Add(position, record, paragraph == 1);
}

// Only the name in record is used, to look the sheet up. The result is 1 when found and 0 when
// not, and a failed Fetch also gives 0 with index unwritten.
VF_HOSTFN(adstyle, 1845)(const parastylerec* record, parastylerec* out, int16_t* index) {
  vfhost::Layout* l = Current();
  if (!l || !record) return 0;
  int i = FindName(l->paraStyleSheets, NameOf(record->head));
  if (i < 0) return 0;
  if (out && Fetch(l->paraStyleSheets[size_t(i)], out)) return 0;
  if (index) *index = int16_t(i);
  return 1;
}

VF_HOSTFN(adstyle, 1846)(int16_t number, parastylerec* out) {
  vfhost::Layout* l = Current();
  if (!l || number < 0 || size_t(number) >= l->paraStyleSheets.size()) return 0;
  // Fetch returns 0 for success, the opposite of this call's result, hence the reversal.
  return Fetch(l->paraStyleSheets[size_t(number)], out) ? 0 : 1;
}

VF_HOSTFN(adstyle, 1847)(int16_t position, const parastylerec* record, int16_t) {
  vfhost::Layout* l = Current();
  if (!l || !record || position < 0 || size_t(position) >= l->paraStyleSheets.size()) return int32_t(paramErr);
  // Overwrites the sheet in its slot, so the positions of the other sheets stay the same.
  l->paraStyleSheets[size_t(position)] = Stored(*record);
  return 0;
}

// The same as 1840 with the kind fixed to paragraph.
VF_HOSTFN(adstyle, 1849)(int16_t* index, Handle record) { return Add(index, record, true); }

VF_HOSTFN(adstyle, 1850)() {
  vfhost::Layout* l = Current();
  return l ? int32_t(l->paraStyleSheets.size()) : 0;
}

// Numbers count from 0. A plain copy is enough here, as a character record carries no tabs handle.
VF_HOSTFN(adstyle, 1854)(int16_t number, txtstylerec* out) {
  vfhost::Layout* l = Current();
  if (!l || number < 0 || size_t(number) >= l->charStyleSheets.size()) return 0;
  *out = l->charStyleSheets[size_t(number)];
  return 1;
}

VF_HOSTFN(adstyle, 1858)() {
  vfhost::Layout* l = Current();
  return l ? int32_t(l->charStyleSheets.size()) : 0;
}

// out must point to a parastylerec or a txtstylerec according to paragraph; nothing here can tell
// which one was passed. It may be null when only the index is wanted.
VF_HOSTFN(adstyle, 1863)(const uint8_t* name, void* out, int16_t* index, uint8_t paragraph) {
  vfhost::Layout* l = Current();
  if (!l || !name) return 0;
  std::string n(reinterpret_cast<const char*>(name + 1), name[0]);
  // Names in the list are read as at most 63 bytes, so a name of 70 has to be cut the same way to
  // match.
  if (n.size() > 63) n.resize(63);
  int i = paragraph ? FindName(l->paraStyleSheets, n) : FindName(l->charStyleSheets, n);
  if (i < 0) return 0;
  if (out) {
    if (paragraph) {
      if (Fetch(l->paraStyleSheets[size_t(i)], static_cast<parastylerec*>(out))) return 0;
    } else {
      *static_cast<txtstylerec*>(out) = l->charStyleSheets[size_t(i)];
    }
  }
  if (index) *index = int16_t(i);
  return 1;
}

VF_HOSTFN(adstyle, 1864)(int16_t position, const void* record, uint8_t paragraph, int32_t) {
  vfhost::Layout* l = Current();
  // Without a current document the size is 0, so any position fails the test below and l is not
  // used.
  size_t n = !l ? 0 : paragraph ? l->paraStyleSheets.size() : l->charStyleSheets.size();
  if (!record || position < 0 || size_t(position) >= n) return int32_t(paramErr);
  if (paragraph) l->paraStyleSheets[size_t(position)] = Stored(*static_cast<const parastylerec*>(record));
  else l->charStyleSheets[size_t(position)] = Stored(*static_cast<const txtstylerec*>(record));
  return 0;
}

VF_HOSTFN(adstyle, 5023)(int32_t docRef, int16_t* count) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *count = int16_t(l->paraStyleSheets.size());
  return 0;
}

VF_HOSTFN(adstyle, 5024)(int32_t docRef, int16_t* count) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *count = int16_t(l->charStyleSheets.size());
  return 0;
}

// Two answers: the result reports errors, and found tells whether the sheet exists. An index out
// of range gives 0 with *found 0, while an unknown document gives paramErr.
VF_HOSTFN(adstyle, 5025)(int32_t docRef, int16_t index, parastylerec* out, uint8_t* found) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  *found = 0;
  if (!l) return int32_t(paramErr);
  if (index < 0 || size_t(index) >= l->paraStyleSheets.size()) return 0;
  // With out null the call only asks whether the index exists. When Fetch fails, its error is
  // returned and *found stays 0.
  if (out)
    if (int32_t e = Fetch(l->paraStyleSheets[size_t(index)], out)) return e;
  *found = 1;
  return 0;
}

// Answers as 5025 does, but the copy needs no new handle and so cannot fail.
VF_HOSTFN(adstyle, 5026)(int32_t docRef, int16_t index, txtstylerec* out, uint8_t* found) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  *found = 0;
  if (!l) return int32_t(paramErr);
  if (index < 0 || size_t(index) >= l->charStyleSheets.size()) return 0;
  if (out) *out = l->charStyleSheets[size_t(index)];
  *found = 1;
  return 0;
}
