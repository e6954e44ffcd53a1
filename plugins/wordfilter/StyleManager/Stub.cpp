// The style-manager stub: its table, its lists and the id rules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "StubInternal.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Plugins.h"
#include "glue/TextHelpers.h"
#include "wordfilter/StyleManager.h"

// Keeps a document's styles in two growing handles, one of character records and one of paragraph
// records, each beside a handle of entries that tie a caller's id to a record and a number.
// Callers reach the functions through the slot table built by SM_STUB_filltable.
// SM_STUB_InitStyleManager has to run before styles are added, and SM_STUB_DeinitStyleManager
// releases the lists and the tab handles given to KeepTabs. Lookups try the list first and then
// fall back to getstylebyindex2 or getstylebyname2.
Handle SM_funchndl = nullptr;
int32_t SM_stubcbcodeid = 0;
int16_t langid = 0;
uint8_t worddupflags = 0x10;
Boolean gIsAppleScripting = false;

Handle CharStyles = nullptr, ParaStyles = nullptr;
Handle charidtofolian = nullptr, paraidtofolian = nullptr;
uint8_t SM_CurrentMode = 0;
Boolean SM_addstyles = false;
Boolean SM_CanRemapStyles = false;
uint8_t* curadname = nullptr;
uint8_t* renameerrorstr = nullptr;
int16_t renameerror = 0;

namespace wordfilter::sm {

// The ids -1 to -5 have bit 15 set too but are looked up like ordinary ids; -6 (0xFFFA) is the
// first direct one.
bool IsDirect(int16_t id) { return (uint16_t(id) & 0x8000) && id < -5; }
// Takes bit 15 off and then 5: id 0x8006 gives 1, the first style number.
int16_t DirectValue(int16_t id) { return int16_t((uint16_t(id) & 0x7FFF) - 5); }

size_t RecordSize(bool para) { return para ? kParaSize : kCharSize; }
Handle& Styles(bool para) { return para ? ParaStyles : CharStyles; }
Handle& Ids(bool para) { return para ? paraidtofolian : charidtofolian; }

int32_t EntryCount(bool para) {
  Handle h = Ids(para);
  return h ? int32_t(GetHandleSize(h) / Size(sizeof(styleidentry))) : 0;
}
// The pointer leads into the handle's block, which a resize may move, so it must not be held
// across SM_STUB_AddStyle.
styleidentry* Entry(bool para, int32_t i) { return reinterpret_cast<styleidentry*>(*Ids(para)) + i; }
uint8_t* StoredRecord(bool para, int32_t listindex) {
  return reinterpret_cast<uint8_t*>(*Styles(para)) + size_t(listindex) * RecordSize(para);
}

// The last entry with the caller's id.
styleidentry* FindId(bool para, int16_t id) {
  // SM_STUB_AddStyle appends without looking for the id, so the backward search lets a later entry
  // override an earlier one.
  for (int32_t i = EntryCount(para) - 1; i >= 0; --i)
    if (Entry(para, i)->id == id) return Entry(para, i);
  return nullptr;
}

// Leaves the number untouched on a miss; SM_STUB_MapStyle then supplies its own.
bool MapId(bool para, int16_t id, int16_t* number) {
  const styleidentry* e = FindId(para, id);
  if (!e) return false;
  *number = e->number;
  return true;
}

std::vector<Handle>& TakenTabs() {
  static std::vector<Handle> tabs;
  return tabs;
}

// Ownership passes to the list: the caller must not dispose the handle, nor hand it over twice.
void KeepTabs(Handle tabs) {
  if (tabs) TakenTabs().push_back(tabs);
}

void PName(const stylehead& h, uint8_t* out) {
  char c[65] = {};
  // At most 63 bytes go into a zeroed buffer of 65, so a name that fills its field still ends in a
  // zero.
  std::memcpy(c, h.name, 63);
  ad::adnumstr_1099(out, c);
}

}  // namespace wordfilter::sm

using namespace wordfilter::sm;

namespace {

void RegisterRenameMessage() {
  renameerrorstr = static_cast<uint8_t*>(static_cast<void*>(NewPtrClear(256)));
  renameerror = renameerrorstr ? ad::aderror_641(renameerrorstr) : 0;
}

}  // namespace

Boolean SM_STUB_registerad(OSType, Boolean interactive, uint8_t, Boolean) {
  SM_CurrentMode = interactive ? 0 : 2;
  // RegisterRenameMessage overwrites the pointer, so the old buffer has to go first.
  if (renameerrorstr) DisposePtr(reinterpret_cast<Ptr>(renameerrorstr));
  RegisterRenameMessage();
  return true;
}

int32_t stub_setlangauge(void*) {
  if (renameerrorstr) DisposePtr(reinterpret_cast<Ptr>(renameerrorstr));
  RegisterRenameMessage();
  return 0;
}

int32_t SM_STUB_InitStyleManager(OSType caller) {
  // One surviving list is enough to run the whole teardown; overwriting the handles would lose
  // their memory.
  if (CharStyles || ParaStyles || charidtofolian || paraidtofolian) SM_STUB_DeinitStyleManager(caller);
  CharStyles = NewHandle(0);
  ParaStyles = NewHandle(0);
  charidtofolian = NewHandle(0);
  paraidtofolian = NewHandle(0);
  // In interactive mode SM_STUB_MapStyle answers 8 until this flag is set.
  if (SM_CurrentMode == 0) SM_CanRemapStyles = false;
  curadname = reinterpret_cast<uint8_t*>(NewPtrClear(256));
  int32_t position = ad::adaddendix_2516(caller);
  adpluginentry* list = nullptr;
  ad::adaddendix_2537(&list);
  if (curadname && list && position > 0 && list[position].name) {
    uint8_t name[256];
    ad::adnumstr_1093(name, list[position].name);
    if (name[0] > 127) name[0] = 127;
    std::memcpy(curadname, name, size_t(name[0]) + 1);
  }
  return 0;
}

int32_t SM_STUB_AddStyle(int16_t* id, Handle style, Boolean para) {
  Handle& styles = Styles(para);
  Handle& ids = Ids(para);
  if (!styles || !ids || !style || !*style) return 12;
  const Size size = Size(RecordSize(para));
  const Size old = GetHandleSize(styles), oldIds = GetHandleSize(ids);
  SetHandleSize(styles, old + size);
  if (MemError()) return 12;
  SetHandleSize(ids, oldIds + Size(sizeof(styleidentry)));
  if (MemError()) {
    // Both lists must grow together. When the id entry finds no room the new record is taken back,
    // or a search by name would find a record without an id.
    SetHandleSize(styles, old);
    return 12;
  }
  std::memcpy(*styles + old, *style, size_t(std::min(size, GetHandleSize(style))));
  // The old size gives the zero-based index of the new record: with two records stored it is 2.
  styleidentry e{int16_t(old / size), -1, *id, 1};
  std::memcpy(*ids + oldIds, &e, sizeof e);
  return 0;
}

int32_t SM_STUB_MapStyle(int16_t paraid, int16_t charid, int16_t* number, Boolean para) {
  if (SM_CurrentMode == 0 && !SM_CanRemapStyles) return 8;
  const int16_t id = para ? paraid : charid;
  if (IsDirect(id)) {
    *number = DirectValue(id);
    return 0;
  }
  if (MapId(para, id, number)) return 0;
  *number = 1;
  // An unknown id reports 3, yet the number is set to 1, so the caller still has a style to use.
  return 3;
}

// Answers 0 for a style of the list, 11 for one found by its index and 3 for none. A null record
// makes it a plain test.
int32_t SM_STUB_GetStyleById(int16_t id, void* record, Boolean para) {
  if (IsDirect(id)) {
    // A direct id becomes a number counted from 1 and skips the list: 0x8006 gives 1 and so index
    // 0 below.
    id = DirectValue(id);
  } else if (const styleidentry* e = FindId(para, id)) {
    if (record) std::memcpy(record, StoredRecord(para, e->listindex), RecordSize(para));
    return 0;
  }
  return getstylebyindex2(int16_t(id - 1), record, para) ? 11 : 3;
}

// Here 0 means not found, unlike in SM_STUB_GetStyleById; 10 is a hit in the list and 11 one from
// getstylebyname2.
int32_t SM_STUB_GetStyleByName(const uint8_t* name, void* record, int16_t* id, Boolean para) {
  const Handle styles = Styles(para);
  const int32_t count = styles ? int32_t(GetHandleSize(styles) / Size(RecordSize(para))) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = StoredRecord(para, i);
    uint8_t stored[256];
    PName(*reinterpret_cast<const stylehead*>(r), stored);
    if (!ad::adnumstr_1091(stored, name)) continue;
    if (record) std::memcpy(record, r, RecordSize(para));
    *id = 1;
    // Runs to the end without a break, so the last entry for the record wins; with no entry the id
    // stays 1.
    for (int32_t k = 0; k < EntryCount(para); ++k)
      if (Entry(para, k)->listindex == i) *id = Entry(para, k)->id;
    return 10;
  }
  int16_t index = 0;
  if (getstylebyname2(name, record, &index, para)) {
    *id = int16_t(index + 1);
    return 11;
  }
  return 0;
}

int32_t SM_STUB_GetAllStyles(Handle parastyles, Handle charstyles) {
  const Handle from[2] = {ParaStyles, CharStyles};
  const Handle to[2] = {parastyles, charstyles};
  for (int k = 0; k < 2; ++k) {
    if (!to[k]) continue;
    const Size size = from[k] ? GetHandleSize(from[k]) : 0;
    SetHandleSize(to[k], size);
    if (MemError()) return 12;
    // The records are copied byte for byte, so a paragraph's tabs handle is the same one in both
    // lists.
    if (size) std::memcpy(*to[k], *from[k], size_t(size));
  }
  return 0;
}

int32_t SM_STUB_AddStylesPreference(OSType, Boolean add) {
  SM_addstyles = add;
  return 0;
}

int32_t SM_STUB_DeinitStyleManager(OSType) {
  for (Handle* h : {&CharStyles, &ParaStyles, &charidtofolian, &paraidtofolian}) {
    if (*h) DisposeHandle(*h);
    *h = nullptr;
  }
  // Clearing the vector after disposal keeps a second call from disposing the same handles again.
  for (Handle tabs : TakenTabs()) DisposeHandle(tabs);
  TakenTabs().clear();
  if (curadname) DisposePtr(reinterpret_cast<Ptr>(curadname));
  curadname = nullptr;
  return 0;
}

// The slots hold plain function pointers, so a caller must cast each back to its exact type before
// calling it.
OSErr SM_STUB_filltable(Handle* table) {
  *table = NewHandle(Size(SM_slotcount * sizeof(void (*)())));
  if (!*table) return memFullErr;
  auto* slots = reinterpret_cast<void (**)()>(**table);
  slots[SM_registerad] = reinterpret_cast<void (*)()>(&SM_STUB_registerad);
  slots[SM_InitStyleManager] = reinterpret_cast<void (*)()>(&SM_STUB_InitStyleManager);
  slots[SM_AddStyle] = reinterpret_cast<void (*)()>(&SM_STUB_AddStyle);
  slots[SM_StyleManager] = reinterpret_cast<void (*)()>(&SM_STUB_StyleManager);
  slots[SM_MapStyle] = reinterpret_cast<void (*)()>(&SM_STUB_MapStyle);
  slots[SM_GetStyleById] = reinterpret_cast<void (*)()>(&SM_STUB_GetStyleById);
  slots[SM_GetStyleByName] = reinterpret_cast<void (*)()>(&SM_STUB_GetStyleByName);
  slots[SM_GetAllStyles] = reinterpret_cast<void (*)()>(&SM_STUB_GetAllStyles);
  slots[SM_AddStylesPreference] = reinterpret_cast<void (*)()>(&SM_STUB_AddStylesPreference);
  slots[SM_DeinitStyleManager] = reinterpret_cast<void (*)()>(&SM_STUB_DeinitStyleManager);
  return noErr;
}
