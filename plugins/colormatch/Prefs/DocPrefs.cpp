// Application and document preference blocks: masters, copies and use
// counts, the preferences file, class defaults, the application extra and
// profile descriptors.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/Rendering.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

// Hands out preference blocks held as handles: one master for the application and one per document
// in pg.docs, loaded on first request. Callers get either the master itself with its use count
// raised, or a private copy, and hand both back through docprf_freeprefs. Changes go back through
// the set functions, which overwrite the master's contents in place and restore its own count.
// Items within a block are found by id through the header item, so each access looks the item up
// again instead of keeping a pointer. cmsprf_init must run before the preferences file can be
// used, and cmsprf_deinit releases the masters before closing it.
pgRec pg;
int16_t gPrefsFileID = -1;
// 0 means no file, 1 a file that can only be read, 2 a file that may be written. Each resource
// write here first tests for 2.
uint8_t gPrefsPermission = 0;

namespace {

constexpr OSType kPrefsResource = FourCC("SZCZ");
constexpr uint16_t kHeaderId = 1;

// The result points into the relocatable block, so it holds only until the block is resized or
// otherwise moves. Id 0 stands for "no item" and gives null, which lets callers pass an unset
// header field directly.
uint8_t* ItemAt(Handle block, uint16_t id, int16_t kind) {
  if (!block || !*block || !id) return nullptr;
  const int32_t at = ad::adsdb_1573(block, id, kind);
  return at > 0 ? reinterpret_cast<uint8_t*>(*block) + at : nullptr;
}

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBE32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (24 - 8 * k));
}

bool Header(Handle block, cmsdocprefsrec* h) {
  const uint8_t* p = ItemAt(block, kHeaderId, kItemDocHeader);
  if (!p) return false;
  cms_unpackheader(p, h);
  return true;
}
void PutHeader(Handle block, const cmsdocprefsrec& h) {
  if (uint8_t* p = ItemAt(block, kHeaderId, kItemDocHeader)) cms_packheader(h, p);
}

// A copy of a block: use count 1, flag 8.
Handle CopyOf(Handle master) {
  if (!master) return nullptr;
  ad::adsdb_1564(master);
  Handle copy = master;
  // HandToHand replaces the handle in copy with a new one, so master still names the original
  // block.
  if (HandToHand(&copy) || !copy) return nullptr;
  cmsdocprefsrec h{};
  if (Header(copy, &h)) {
    h.useCount = 1;
    // This flag is what makes docprf_freeprefs release the block instead of lowering a count.
    h.flags |= kPrivateCopy;
    PutHeader(copy, h);
  }
  return copy;
}

Handle Use(Handle master) {
  cmsdocprefsrec h{};
  if (Header(master, &h)) {
    h.useCount = uint16_t(h.useCount + 1);
    h.flags &= ~kPrivateCopy;
    PutHeader(master, h);
  }
  return master;
}

// -1 means that there is no current document, and docprf_getdocprefs answers it with the
// application's preferences.
int32_t CurrentDocRef() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return number < 0 ? -1 : ad::addoc_4677(number);
}

}  // namespace

Handle docprf_makedefaultprefs() {
  Handle b = ad::adsdb_1561(kDocBlockTag);
  if (!b) return nullptr;
  // The header must be the first item made, because Header and PutHeader look for it under the
  // fixed id 1. Any other id makes the block useless, so it is given up.
  if (ad::adsdb_1572(b, 40, kItemDocHeader, 0) != kHeaderId) {
    ad::adsdb_1562(b);
    return nullptr;
  }
  cmsdocprefsrec h{};
  h.version = 400;
  h.displayCorrection = 20;
  h.useCount = 1;
  h.monitor = profdesc_new(b, 1, 0);
  h.composite = profdesc_new(b, 1, 0);
  h.separation = profdesc_new(b, 1, 0);
  h.classDefaults = ad::adsdb_1572(b, 4, kItemClassDefaults, 0);
  PutHeader(b, h);
  return b;
}

// Kind 2 gives a private copy; any other kind gives the shared master with its count raised. The
// master is loaded once and then kept in pg.appMaster.
Handle docprf_getapplicationprefs(int32_t kind) {
  if (!pg.appMaster) {
    const int16_t saved = CurResFile();
    Handle block = nullptr;
    if (gPrefsFileID != -1) {
      // Get1Resource searches only the current resource file, so the preferences file is made
      // current here and the caller's file is put back below.
      UseResFile(gPrefsFileID);
      block = Get1Resource(kPrefsResource, 0);
    }
    if (!block) {
      block = docprf_makedefaultprefs();
      if (block && gPrefsPermission == 2) {
        UseResFile(gPrefsFileID);
        // Once added, the default block belongs to the resource file, which is why cmsprf_deinit
        // asks HomeResFile before releasing it. Without write permission it stays an ordinary
        // handle in memory.
        AddResource(block, kPrefsResource, 0, reinterpret_cast<const uint8_t*>("\0"));
        WriteResource(block);
        // A write that went well is not reported.
        if (const OSErr e = ResError()) ad::aderror_637(e);
      }
    }
    UseResFile(saved);
    pg.appMaster = block;
    if (!block) return nullptr;
  }
  return kind == 2 ? CopyOf(pg.appMaster) : Use(pg.appMaster);
}

// Kind 3 drops the cached master and reads the document's block again, then goes on as kind 1. A
// handle to the old master must not be used after that.
Handle docprf_getdocprefs(int32_t docRef, int32_t kind) {
  if (docRef == -1) return docprf_getapplicationprefs(kind);
  if (kind == 3) {
    auto it = pg.docs.find(docRef);
    if (it != pg.docs.end()) {
      ad::adsdb_1562(it->second);
      pg.docs.erase(it);
    }
    kind = 1;
  }
  auto it = pg.docs.find(docRef);
  if (it == pg.docs.end()) {
    Handle block = getslug(0, 4, kDocSlug);
    // A block that fails this check is treated like a missing one, so the document falls through
    // to a copy of the application's preferences.
    if (block && !ad::adsdb_1563(block, kDocBlockTag, cmsprfi_swapprefs, 0)) {
      DisposeHandle(block);
      block = nullptr;
    }
    // A document never saved with colour settings starts from the application's.
    if (!block && !(block = docprf_getapplicationprefs(2))) return nullptr;
    cmsdocprefsrec h{};
    if (Header(block, &h)) {
      // The count that came with the block, from the saved document or from CopyOf, says nothing
      // about present users. It restarts at 0, and Use below makes it 1 for the first caller.
      h.useCount = 0;
      h.flags &= ~kPrivateCopy;
      PutHeader(block, h);
    }
    it = pg.docs.emplace(docRef, block).first;
  }
  return kind == 2 ? CopyOf(it->second) : Use(it->second);
}

Handle docprf_getcurdocprefs(int32_t kind) { return docprf_getdocprefs(CurrentDocRef(), kind); }

int32_t docprf_setapplicationprefs(Handle block) {
  if (!block) return 0;
  // Asking for the master raises its count, so each exit from here on pairs it with
  // docprf_freeprefs, which also accepts null.
  Handle master = docprf_getapplicationprefs(1);
  ad::adsdb_1564(block);
  if (block == master || !master) {
    docprf_freeprefs(master);
    return 0;
  }
  cmsdocprefsrec h{};
  // The count is read after this call's own use was added. With 3 users it is 4 here, 4 is written
  // back after the copy, and docprf_freeprefs brings it to 3 again.
  const uint16_t uses = Header(master, &h) ? h.useCount : 0;
  const int32_t e = ad::admemory_1026(block, master);
  // The master stays the master, with its own uses, whatever the copy said.
  if (Header(master, &h)) {
    h.flags &= ~kPrivateCopy;
    h.useCount = uses;
    PutHeader(master, h);
  }
  if (gPrefsPermission == 2) {
    ChangedResource(master);
    WriteResource(master);
  }
  docprf_freeprefs(master);
  return e;
}

int32_t docprf_setcurdocprefs(Handle block) {
  if (!block) return 0;
  // With no document to write to, the block becomes the application's preferences instead.
  if (ad::addoc_504() < 2 || CurrentDocRef() == -1) return docprf_setapplicationprefs(block);
  Handle master = docprf_getcurdocprefs(1);
  if (!master) return 0;
  ad::adsdb_1564(block);
  if (block != master) {
    cmsdocprefsrec h{};
    const uint16_t uses = Header(master, &h) ? h.useCount : 0;
    SetHandleSize(master, GetHandleSize(block));
    // The copy runs only if the master really reached the new size; otherwise it would write past
    // the end of its block.
    if (!MemError()) std::memcpy(*master, *block, size_t(GetHandleSize(block)));
    if (Header(master, &h)) {
      h.flags &= ~kPrivateCopy;
      h.useCount = uses;
      PutHeader(master, h);
    }
  }
  setslug(0, 4, kDocSlug, master);
  docprf_freeprefs(master);
  return 0;
}

// The result is null on every path, so a caller can clear its variable in the same statement. A
// master whose count reaches 0 stays cached; only private copies are released here.
Handle docprf_freeprefs(Handle block) {
  cmsdocprefsrec h{};
  if (!Header(block, &h)) return nullptr;
  if (h.flags & kPrivateCopy) {
    ad::adsdb_1562(block);
  } else if (h.useCount > 0) {
    h.useCount = uint16_t(h.useCount - 1);
    PutHeader(block, h);
  }
  return nullptr;
}

void docprf_getheader(Handle block, cmsdocprefsrec* header) {
  if (block && header && !Header(block, header)) std::memset(header, 0, sizeof *header);
}

void docprf_setheader(Handle block, const cmsdocprefsrec* header) {
  if (block && header) PutHeader(block, *header);
}

namespace {
// The class-defaults list: its bytes (count, entries), within its item.
uint8_t* List(Handle block, uint16_t* id = nullptr) {
  cmsdocprefsrec h{};
  if (!Header(block, &h)) return nullptr;
  if (id) *id = h.classDefaults;
  return ItemAt(block, h.classDefaults, kItemClassDefaults);
}
}  // namespace

// A null entry turns this into a plain test for presence. Otherwise the entry is cleared first, so
// a class that is not found leaves zeros.
bool docprf_getclassdefaults(Handle block, OSType colorClass, cmscldefrec* entry) {
  if (entry) std::memset(entry, 0, sizeof *entry);
  const uint8_t* list = List(block);
  if (!list) return false;
  const uint32_t n = BE32(list);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* e = list + 4 + 24 * size_t(k);
    if (BE32(e) != colorClass) continue;
    if (entry) cms_unpackcldef(e, entry);
    return true;
  }
  return false;
}

int32_t docprf_setclassdefaults(Handle block, OSType colorClass, const cmscldefrec* entry) {
  uint16_t id = 0;
  uint8_t* list = List(block, &id);
  if (!list || !entry) return 1;
  cmscldefrec r = *entry;
  // The class passed as the key wins over the one in the caller's record, so a later search by
  // that key finds the entry.
  r.colorClass = colorClass;
  const uint32_t n = BE32(list);
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t* e = list + 4 + 24 * size_t(k);
    if (BE32(e) == colorClass) {
      cms_packcldef(r, e);
      return 1;
    }
  }
  // With 2 entries the item grows to 4 + 24 * 3 = 76 bytes and the new entry goes in at offset 52.
  // The count is raised only after the entry is written.
  if (!ad::adsdb_1568(block, id, int32_t(4 + 24 * (n + 1)))) return 1;
  list = List(block);  // the block may have moved
  if (!list) return 1;
  cms_packcldef(r, list + 4 + 24 * size_t(n));
  PutBE32(list, n + 1);
  return 1;
}

int32_t docprf_getclassdefaultscount(Handle block) {
  const uint8_t* list = List(block);
  return list ? int32_t(BE32(list)) : 0;
}

// The index starts at 0. Success is 0 and failure is 1, the reverse of the sense used by
// docprf_getclassdefaults.
int32_t docprf_getclassdefaultsbyindex(Handle block, int32_t index, cmscldefrec* entry) {
  const uint8_t* list = List(block);
  if (!list || !entry || index < 0 || uint32_t(index) >= BE32(list)) return 1;
  cms_unpackcldef(list + 4 + 24 * size_t(index), entry);
  return 0;
}

int32_t docprf_getappextra(Handle block, cmsappextrarec* extra) {
  if (!block || !extra) return 0;
  cmsdocprefsrec h{};
  // A block that never had an extra holds id 0 in its header, so ItemAt gives null and the caller
  // gets a record of zeros.
  const uint8_t* p = Header(block, &h) ? ItemAt(block, h.appExtra, kItemAppExtra) : nullptr;
  if (p)
    cms_unpackappextra(p, extra);
  else
    std::memset(extra, 0, sizeof *extra);
  return 0;
}

int32_t docprf_setappextra(Handle block, const cmsappextrarec* extra) {
  if (!block || !extra) return 0;
  cmsdocprefsrec h{};
  if (!Header(block, &h)) return 0;
  if (!h.appExtra) {
    // The item is made on the first store and its id saved in the header. Later stores reuse it.
    if (!(h.appExtra = ad::adsdb_1572(block, 80, kItemAppExtra, 0))) return 0;
    PutHeader(block, h);
  }
  if (uint8_t* p = ItemAt(block, h.appExtra, kItemAppExtra)) cms_packappextra(*extra, p);
  return 0;
}

uint16_t profdesc_new(Handle block, int32_t kind, int32_t rtpc) {
  if (!block) return 0;
  // Nine bytes are the smallest descriptor: a four-byte kind, four zero bytes and the length byte
  // of an empty name.
  const uint16_t id = ad::adsdb_1572(block, 9, kItemDescriptor, 0);
  if (id) profdesc_set(block, id, kind, rtpc);
  return id;
}

int32_t profdesc_get(Handle block, uint16_t id, int32_t* kind, int32_t* rtpc) {
  if (kind) *kind = 0;
  if (rtpc) *rtpc = 0;
  const uint8_t* p = (kind || rtpc) ? ItemAt(block, id, kItemDescriptor) : nullptr;
  if (!p) return 1;
  const int32_t k = int32_t(BE32(p));
  if (kind) *kind = k;
  // A descriptor of no entry (kind 4 with entry 0 stores no name) names no
  // entry: a look-up of the empty name would make one.
  if (rtpc && k == 4 && p[8]) {
    uint8_t name[256];
    // The name is a Pascal string, so the length byte is copied along with the text: a length of 5
    // copies 6 bytes.
    std::memcpy(name, p + 8, size_t(p[8]) + 1);
    *rtpc = rtpc_lookup(name);
  }
  return 0;
}

// An entry is stored by name and not by its number, so profdesc_get has to look it up again. A
// kind other than 4 stores an empty name and brings the item back to 9 bytes.
int32_t profdesc_set(Handle block, uint16_t id, int32_t kind, int32_t rtpc) {
  uint8_t name[256] = {0};
  if (kind == 4) {
    rtpc_getname(rtpc, 0, name);
    if (name[0] > 127) name[0] = 127;
  }
  // A name of 10 characters needs 9 + 10 = 19 bytes. Resizing can move the block, so the item is
  // looked up again afterwards.
  if (!ItemAt(block, id, kItemDescriptor) || !ad::adsdb_1568(block, id, 9 + name[0])) return 1;
  uint8_t* p = ItemAt(block, id, kItemDescriptor);
  if (!p) return 1;
  PutBE32(p, uint32_t(kind));
  PutBE32(p + 4, 0);
  std::memcpy(p + 8, name, size_t(name[0]) + 1);
  return 0;
}

int32_t cmsprf_init() {
  adsetupptr->registerCallback(ADCB_CLOSE, ad::Callback<docclose_callback>(), AD_MODE_ACTIVE, 300, nullptr);
  adsetupptr->registerCallback(ADCB_COMPAREPICTUREINFO, ad::Callback<compare_picture_callback>(), AD_MODE_ACTIVE, 300,
                               nullptr);
  const int16_t saved = CurResFile();
  int16_t own = -1;
  ad::adaddendix_2530(&own);
  // The string list with the file's name is looked for with the plug-in's own resource file
  // current, and the previous one is restored straight after.
  if (own > 0) UseResFile(own);
  Str255 name;
  GetIndString(name, 2000, 1);
  UseResFile(saved);
  int32_t ref = -1;
  // Opening for writing is tried first, then for reading only, with a message to the user. If both
  // fail the file id stays -1 and the preferences live in memory alone.
  if (name[0] && ad::adfile_4151(name, 2, 3, &ref) == 0) {
    gPrefsFileID = int16_t(ref);
    gPrefsPermission = 2;
  } else if (name[0] && ad::adfile_4151(name, 2, 1, &ref) == 0) {
    gPrefsFileID = int16_t(ref);
    gPrefsPermission = 1;
    Str255 text;
    GetIndString(text, int16_t(23200 + thelanguage), 2);
    ad::aderror_637(int16_t(ad::aderror_641(text)));
  }
  return 0;
}

int32_t cmsprf_deinit() {
  if (pg.appMaster) {
    cmsdocprefsrec h{};
    if (Header(pg.appMaster, &h)) {
      h.useCount = 0;
      PutHeader(pg.appMaster, h);
    }
    docprf_setapplicationprefs(pg.appMaster);
    // A master read from the file belongs to the Resource Manager.
    if (HomeResFile(pg.appMaster) == -1) ad::adsdb_1562(pg.appMaster);
    pg.appMaster = nullptr;
  }
  for (auto& [ref, block] : pg.docs) ad::adsdb_1562(block);
  pg.docs.clear();
  if (gPrefsFileID != -1) ad::adfile_4152(gPrefsFileID, 2);
  gPrefsFileID = -1;
  gPrefsPermission = 0;
  return 0;
}

// Forgets the closing document's master, so that its reference cannot later find an old block in
// pg.docs.
int32_t docclose_callback(void*) {
  int16_t number = -1;
  ad::addoc_507(&number);
  if (number < 0) return 0;
  auto it = pg.docs.find(ad::addoc_4677(number));
  if (it != pg.docs.end()) {
    ad::adsdb_1562(it->second);
    pg.docs.erase(it);
  }
  return 0;
}

int32_t PreDuplicateLayout_Callback(void* record) {
  const auto* r = static_cast<const uint8_t*>(record);
  int32_t source = 0, target = 0;
  // The two document references are copied out bytewise from offsets 8 and 12 because the record
  // arrives untyped.
  std::memcpy(&source, r + 8, 4);
  std::memcpy(&target, r + 12, 4);
  uint8_t a = 0, b = 0;
  ad::addoc_4139(source, &a);
  ad::addoc_4139(target, &b);
  if (!a || !b) return 0;
  Handle from = docprf_getdocprefs(source, 1), to = docprf_getdocprefs(target, 1);
  // Nothing is copied when both references lead to the same master. The two uses taken above are
  // still given back below.
  if (from && to && from != to) {
    ad::adsdb_1564(from);
    SetHandleSize(to, GetHandleSize(from));
    if (!MemError()) std::memcpy(*to, *from, size_t(GetHandleSize(from)));
  }
  docprf_freeprefs(from);
  docprf_freeprefs(to);
  return 0;
}
