/*
 * Indexes where the current document's preferences and picture boxes use color profiles, then
 * edits or walks that index. One handle holds a header with counters, a doubly linked list of
 * anchors (a profile entry, a color class or the shared kind 3), and a doubly linked list of
 * locations under each anchor. A search fills it from the document preferences first and the boxes
 * second, both ending in the same find-or-add anchor and add-location steps. Substitution writes
 * the preferences first and then moves the location, so index and preferences stay in step. Items
 * refer to each other by 16-bit id, with 0 as the end of a list, because addresses do not last.
 */
#include "colormatch/Usage.h"

#include <cstring>

#include "carbonlite/MacMemory.h"
#include "colormatch/Display.h"
#include "colormatch/Prefs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Rendering.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

// The header is reached by this fixed id everywhere after its creation, so it has to be the first
// item added to a new index.
constexpr uint16_t kHeaderId = 1;
// Field offsets of the three item kinds.
enum : int32_t { H_ANCHORS = 0, H_CLASS = 4, H_NAMED = 8, H_MISSING = 12, H_CLASSLESS = 16, H_DOC = 20, H_FIRST = 22, H_LAST = 24 };
// The first four fields are 32-bit values and the last four are 16-bit item ids: the neighbors in
// the anchor list, then the two ends of the anchor's own location list.
enum : int32_t { A_KIND = 0, A_LOCS = 4, A_CLASS = 8, A_ENTRY = 12, A_NEXT = 16, A_PREV = 18, A_FIRST = 20, A_LAST = 22 };
// L_ANCHOR leads back to the owning anchor, which is how a location can be unlinked from its id
// alone.
enum : int32_t { L_KIND = 0, L_VALUE = 4, L_BOX = 8, L_ANCHOR = 12, L_NEXT = 14, L_PREV = 16 };

// The item's bytes, located afresh: the block moves when items are added.
uint8_t* At(Handle index, uint16_t id, int16_t type) {
  // Id 0 gives a null pointer, and through it the getters return 0 and the setters do nothing. The
  // list code leans on this when it reads past an end.
  if (!index || !id) return nullptr;
  const int32_t offset = ad::adsdb_1573(index, id, type);
  return offset > 0 ? reinterpret_cast<uint8_t*>(*index) + offset : nullptr;
}

// Fields are stored high byte first and assembled byte by byte, so neither the machine's byte
// order nor the item's alignment matters. The bytes 00 00 01 02 read as 258.
int32_t Get32(Handle index, uint16_t id, int16_t type, int32_t field) {
  const uint8_t* p = At(index, id, type);
  if (!p) return 0;
  p += field;
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
void Set32(Handle index, uint16_t id, int16_t type, int32_t field, int32_t v) {
  if (uint8_t* p = At(index, id, type)) {
    p += field;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
  }
}
uint16_t Get16(Handle index, uint16_t id, int16_t type, int32_t field) {
  const uint8_t* p = At(index, id, type);
  return p ? uint16_t(p[field] << 8 | p[field + 1]) : 0;
}
void Set16(Handle index, uint16_t id, int16_t type, int32_t field, uint16_t v) {
  if (uint8_t* p = At(index, id, type)) p[field] = uint8_t(v >> 8), p[field + 1] = uint8_t(v);
}
// Both halves locate the item again, so no pointer is held between the read and the write.
void Add32(Handle index, uint16_t id, int16_t type, int32_t field, int32_t by) {
  Set32(index, id, type, field, Get32(index, id, type, field) + by);
}

constexpr int16_t H = kUsageHeaderType, A = kUsageAnchorType, L = kUsageLocationType;

// The search's index and flags for the host's box walk.
Handle gSearchIndex = nullptr;
int32_t gSearchFlags = 0;

// Applies one anchor to the header's counters, with by 1 on insertion and -1 on removal. It reads
// the anchor's stored fields, so it has to run after they are set and before the item is deleted.
// Kind 3 counts only in the total; a named anchor whose entry has no profile raises the total, the
// named and the missing counters together.
void Counts(Handle index, uint16_t anchor, int32_t by) {
  const int32_t kind = Get32(index, anchor, A, A_KIND);
  Add32(index, kHeaderId, H, H_ANCHORS, by);
  if (kind == 3) return;
  if (const int32_t entry = Get32(index, anchor, A, A_ENTRY)) {
    Add32(index, kHeaderId, H, H_NAMED, by);
    cmsrtpcinforec info{};
    rtpc_getinfo(entry, &info);
    if (!info.profile) Add32(index, kHeaderId, H, H_MISSING, by);
  } else if (Get32(index, anchor, A, A_CLASS)) {
    Add32(index, kHeaderId, H, H_CLASS, by);
  }
}

uint16_t AnchorOf(Handle index, int32_t kind, OSType cls, int32_t entry) {
  if (uint16_t a = prusagei_findanchor(index, kind, cls, entry)) return a;
  return prusagei_addanchor(index, kind, cls, entry);
}

// Reads two big-endian codes from the start of the picture file data and from offset 0x20. The
// second ends at byte 0x23, hence the minimum size of 0x24. Both codes are copied out before the
// box record is given back, and they stay untouched when the result is false.
bool PictureOf(int32_t box, OSType* type, OSType* cls) {
  auto* info = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  if (!info) return false;
  const bool has = info->pictureFile && *info->pictureFile && GetHandleSize(info->pictureFile) >= 0x24;
  if (has) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*info->pictureFile);
    *type = OSType(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
    *cls = OSType(uint32_t(p[0x20]) << 24 | uint32_t(p[0x21]) << 16 | uint32_t(p[0x22]) << 8 | p[0x23]);
  }
  ad::adadbox_4641(info, 0);
  return has;
}

// Compares the signature stored in the box with one computed from the present document and box
// preferences; a mismatch marks the picture as needing a new import.
bool Differs(Handle doc, Handle box) {
  cmsboxprefsrec h{};
  boxprf_getheader(box, &h);
  return boxprf_calcsignature(doc, box) != h.signature;
}

}  // namespace

// Flag 2 leaves out the document preferences and flag 4 leaves out the boxes. The result is null
// only if the index could not be created; otherwise the caller owns it until prusage_disposeusage.
Handle prusage_searchcurdoc(int32_t flags) {
  Handle index = ad::adsdb_1561(kUsageTag);
  if (!index) return nullptr;
  const uint16_t header = ad::adsdb_1572(index, kUsageHeaderSize, H, 0);
  if (uint8_t* p = At(index, header, H)) std::memset(p, 0, kUsageHeaderSize);
  // Stays -1 unless the host fills it in, and a negative value later suppresses the box walk.
  int16_t doc = -1;
  ad::addoc_507(&doc);
  Set16(index, kHeaderId, H, H_DOC, uint16_t(doc));
  if (!(flags & 2)) {
    if (Handle prefs = docprf_getcurdocprefs(0)) {
      cmsdocprefsrec h{};
      docprf_getheader(prefs, &h);
      prusagei_addbyprofdesc(index, prefs, h.monitor, 1, 0);
      prusagei_addbyprofdesc(index, prefs, h.composite, 2, 0);
      prusagei_addbyprofdesc(index, prefs, h.separation, 3, 0);
      // The location kinds given here are 1 to 3 for the three document profiles and 4 and 5 for a
      // class's solid and picture defaults. For the last two the value carries the class, which
      // prusage_docdescriptor needs to find the descriptor again.
      for (int32_t i = docprf_getclassdefaultscount(prefs) - 1; i >= 0; --i) {
        cmscldefrec e{};
        if (docprf_getclassdefaultsbyindex(prefs, i, &e) || !allowsprofileassignment(e.colorClass)) continue;
        prusagei_addbyprofdesc(index, prefs, e.solid, 4, int32_t(e.colorClass));
        prusagei_addbyprofdesc(index, prefs, e.picture, 5, int32_t(e.colorClass));
      }
      docprf_freeprefs(prefs);
    }
  }
  if (!(flags & 4) && doc >= 0) {
    // The host's callback receives nothing but a box, so the index travels through this global. It
    // is cleared after the walk, which turns a stray later callback into a no-op.
    gSearchIndex = index;
    gSearchFlags = flags;
    ad::adtext_1994(1, 1, numsprds(), prusagei_specialcallback, 3);
    gSearchIndex = nullptr;
    gSearchFlags = 0;
  }
  return index;
}

void prusagei_specialcallback(int32_t box) {
  if (gSearchIndex) prusagei_addboxlocation(gSearchIndex, box);
}

void prusage_getstatistics(Handle index, cmsusagestatsrec* stats) {
  if (!index || !stats) return;
  stats->anchors = Get32(index, kHeaderId, H, H_ANCHORS);
  stats->classAnchors = Get32(index, kHeaderId, H, H_CLASS);
  stats->namedAnchors = Get32(index, kHeaderId, H, H_NAMED);
  stats->missingAnchors = Get32(index, kHeaderId, H, H_MISSING);
  stats->classlessBoxes = Get32(index, kHeaderId, H, H_CLASSLESS);
}

// These four walk the index: anchors from the header, locations from an anchor. Each returns 0 at
// the end of its list and also for a null index, so a loop needs no other test.
uint16_t prusage_getfirstanchor(Handle index) { return Get16(index, kHeaderId, H, H_FIRST); }
uint16_t prusage_getnextanchor(Handle index, uint16_t anchor) { return Get16(index, anchor, A, A_NEXT); }
uint16_t prusage_getfirstlocation(Handle index, uint16_t anchor) { return Get16(index, anchor, A, A_FIRST); }
uint16_t prusage_getnextlocation(Handle index, uint16_t location) { return Get16(index, location, L, L_NEXT); }

int32_t prusage_getanchorinfo(Handle index, uint16_t anchor, cmsanchorinforec* info) {
  if (!index || !info || !At(index, anchor, A)) return 0;
  info->kind = Get32(index, anchor, A, A_KIND);
  info->locations = Get32(index, anchor, A, A_LOCS);
  info->colorClass = OSType(Get32(index, anchor, A, A_CLASS));
  info->entry = Get32(index, anchor, A, A_ENTRY);
  return 0;
}

// A location that does not exist comes back with all fields 0. Real locations have kinds 1 to 7,
// so kind 0 tells the caller there was none.
void prusage_getlocinfo(Handle index, uint16_t location, cmslocinforec* info) {
  if (!index || !info) return;
  info->kind = Get32(index, location, L, L_KIND);
  info->value = Get32(index, location, L, L_VALUE);
  info->box = Get32(index, location, L, L_BOX);
}

uint16_t prusagei_findanchor(Handle index, int32_t kind, OSType cls, int32_t entry) {
  for (uint16_t a = prusage_getfirstanchor(index); a; a = prusage_getnextanchor(index, a)) {
    // Kind 0 in the request accepts anchors of every kind.
    if (kind && Get32(index, a, A, A_KIND) != kind) continue;
    if (cls ? OSType(Get32(index, a, A, A_CLASS)) == cls : Get32(index, a, A, A_ENTRY) == entry) return a;
  }
  return 0;
}

uint16_t prusagei_addanchor(Handle index, int32_t kind, OSType cls, int32_t entry) {
  // An anchor stands for a class or for an entry, not both; the class wins.
  if (cls) entry = 0;
  const uint16_t id = ad::adsdb_1572(index, kUsageAnchorSize, A, 0);
  if (!id || !At(index, id, A)) return 0;
  // The item is cleared first because the setters below leave the link and count fields alone.
  std::memset(At(index, id, A), 0, kUsageAnchorSize);
  Set32(index, id, A, A_KIND, kind);
  Set32(index, id, A, A_CLASS, int32_t(cls));
  Set32(index, id, A, A_ENTRY, entry);
  // Named profiles in the order of their names; everything else in front.
  uint16_t before = 0;
  if (entry) {
    uint8_t name[256] = {0}, other[256] = {0};
    rtpc_getname(entry, 128, name);
    uint16_t a = prusage_getfirstanchor(index);
    // Stops at the first named anchor that sorts after the new one. With A and C present, B passes
    // A, stops at C and goes in before it. Running off the end leaves a at 0, which means append;
    // equal names put the newcomer last.
    for (; a; a = prusage_getnextanchor(index, a)) {
      const int32_t e = Get32(index, a, A, A_ENTRY);
      if (!e) continue;
      other[0] = 0;
      rtpc_getname(e, 128, other);
      if (ad::adnumstr_1111(name, other) < 0) break;
    }
    before = a;
  } else {
    before = prusage_getfirstanchor(index);
  }
  // The predecessor must be read before the links change. In an empty list both before and after
  // are 0, so the new anchor becomes the header's first and last.
  const uint16_t after = before ? Get16(index, before, A, A_PREV) : Get16(index, kHeaderId, H, H_LAST);
  Set16(index, id, A, A_NEXT, before);
  Set16(index, id, A, A_PREV, after);
  if (after)
    Set16(index, after, A, A_NEXT, id);
  else
    Set16(index, kHeaderId, H, H_FIRST, id);
  if (before)
    Set16(index, before, A, A_PREV, id);
  else
    Set16(index, kHeaderId, H, H_LAST, id);
  // Only now, since the counters depend on the kind, class and entry stored above.
  Counts(index, id, 1);
  return id;
}

// Appends at the tail, so locations keep the order in which they were found, and raises the
// anchor's own count. Returns the new id, or 0 if the anchor is absent or no item could be made.
uint16_t prusagei_addlocation(Handle index, uint16_t anchor, const cmslocinforec* info) {
  if (!info || !At(index, anchor, A)) return 0;
  const uint16_t id = ad::adsdb_1572(index, kUsageLocationSize, L, 0);
  if (!id || !At(index, id, L)) return 0;
  std::memset(At(index, id, L), 0, kUsageLocationSize);
  Set32(index, id, L, L_KIND, info->kind);
  Set32(index, id, L, L_VALUE, info->value);
  Set32(index, id, L, L_BOX, info->box);
  Set16(index, id, L, L_ANCHOR, anchor);
  const uint16_t last = Get16(index, anchor, A, A_LAST);
  Set16(index, id, L, L_PREV, last);
  if (last)
    Set16(index, last, L, L_NEXT, id);
  else
    Set16(index, anchor, A, A_FIRST, id);
  Set16(index, anchor, A, A_LAST, id);
  Add32(index, anchor, A, A_LOCS, 1);
  return id;
}

uint16_t prusagei_getlocparent(Handle index, uint16_t location) { return Get16(index, location, L, L_ANCHOR); }

// Returns 1 if the location has no parent, 0 once it is unlinked and removed. An anchor left
// without locations stays in the list; removing it is up to the caller.
int32_t prusagei_deletelocation(Handle index, uint16_t location) {
  const uint16_t anchor = prusagei_getlocparent(index, location);
  if (!anchor) return 1;
  // Both neighbors are saved here because the links vanish with the item. A missing neighbor means
  // the anchor's first or last id has to take over instead.
  const uint16_t prev = Get16(index, location, L, L_PREV), next = Get16(index, location, L, L_NEXT);
  if (prev)
    Set16(index, prev, L, L_NEXT, next);
  else
    Set16(index, anchor, A, A_FIRST, next);
  if (next)
    Set16(index, next, L, L_PREV, prev);
  else
    Set16(index, anchor, A, A_LAST, prev);
  Add32(index, anchor, A, A_LOCS, -1);
  ad::adsdb_1569(index, location);
  return 0;
}

int32_t prusagei_deleteanchor(Handle index, uint16_t anchor) {
  // Each pass of the loop deletes the head location, which moves the anchor's first id onward
  // until it reads 0.
  if (!At(index, anchor, A)) return 1;
  while (uint16_t l = prusage_getfirstlocation(index, anchor)) prusagei_deletelocation(index, l);
  const uint16_t prev = Get16(index, anchor, A, A_PREV), next = Get16(index, anchor, A, A_NEXT);
  if (prev)
    Set16(index, prev, A, A_NEXT, next);
  else
    Set16(index, kHeaderId, H, H_FIRST, next);
  if (next)
    Set16(index, next, A, A_PREV, prev);
  else
    Set16(index, kHeaderId, H, H_LAST, prev);
  // The anchor's fields are still needed here, so its item is deleted afterward.
  Counts(index, anchor, -1);
  ad::adsdb_1569(index, anchor);
  return 0;
}

// Only a descriptor of kind 4, one that names a profile entry, produces a location. No descriptor,
// an unreadable one or another kind is a normal 0; 1 means the anchor could not be made.
int32_t prusagei_addbyprofdesc(Handle index, Handle docPrefs, uint16_t descriptor, int32_t kind, int32_t value) {
  int32_t dkind = 0, entry = 0;
  if (!descriptor || profdesc_get(docPrefs, descriptor, &dkind, &entry) || dkind != 4) return 0;
  const uint16_t anchor = AnchorOf(index, 1, 0, entry);
  if (!anchor) return 1;
  const cmslocinforec loc{kind, value, 0};
  prusagei_addlocation(index, anchor, &loc);
  return 0;
}

int32_t prusagei_addboxlocation(Handle index, int32_t box) {
  OSType type = 0, cls = 0;
  // Boxes the host check rejects, those without usable picture data and those of unsupported file
  // types are passed over with result 0.
  if (!ad::adinfo_961(box, 1) || !PictureOf(box, &type, &cls) || !allowfiletypeconversion(type, cls)) return 0;
  Handle block = boxprf_getprefs(box, 1);
  if (!block) return 0;
  cmsboxprefsrec h{};
  boxprf_getheader(block, &h);
  int32_t kind = 0, entry = 0;
  profdesc_get(block, h.descriptor, &kind, &entry);
  // Everything needed has been copied into h, kind and entry, so the block can go before the index
  // is touched.
  boxprf_freeprefs(block);
  const OSType boxClass = h.colorClass;
  int32_t result = 0;
  // Descriptor kind 4 leads to the anchor of its profile entry, kind 3 to an anchor by the box's
  // class. Both record location kind 6, the kind whose box preferences can be substituted.
  if (kind == 3 || kind == 4) {
    if (!boxClass) Add32(index, kHeaderId, H, H_CLASSLESS, 1);
    const uint16_t anchor = kind == 4 ? AnchorOf(index, 1, 0, entry) : AnchorOf(index, 2, boxClass, 0);
    const cmslocinforec loc{6, int32_t(boxClass), box};
    if (anchor)
      prusagei_addlocation(index, anchor, &loc);
    else
      result = 1;
  } else if (kind == 5) {
    // Boxes with descriptor kind 5 share one anchor of kind 3, and location kind 7 marks them as
    // not open to substitution.
    const uint16_t anchor = AnchorOf(index, 3, 0, 0);
    const cmslocinforec loc{7, int32_t(boxClass), box};
    if (anchor)
      prusagei_addlocation(index, anchor, &loc);
    else
      result = 1;
  }
  return result;
}

// Reverses the numbering used by the search: kinds 1 to 3 pick a header descriptor, 4 and 5 a
// class default. Box locations must not be passed in.
uint16_t prusage_docdescriptor(Handle doc, const cmslocinforec& loc) {
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  if (loc.kind <= 3) return loc.kind == 1 ? h.monitor : loc.kind == 2 ? h.composite : h.separation;
  cmscldefrec e{};
  if (docprf_getclassdefaults(doc, OSType(loc.value), &e)) return loc.kind == 4 ? e.solid : e.picture;
  return 0;
}

bool prusage_dosubstitution(Handle index, uint16_t location, int32_t kind, int32_t value) {
  cmslocinforec loc{};
  prusage_getlocinfo(index, location, &loc);
  // Document locations accept only a substitute of kind 4, while box locations take other kinds as
  // well.
  if (!loc.kind || (loc.kind != 6 && kind != 4)) return false;
  bool set = false;
  if (loc.kind == 6) {
    Handle block = boxprf_getprefs(loc.box, 1);
    if (!block) return false;
    cmsboxprefsrec h{};
    boxprf_getheader(block, &h);
    if (h.descriptor) profdesc_set(block, h.descriptor, kind, value);
    boxprf_setprefs(loc.box, block);
    boxprf_freeprefs(block);
    set = true;
  } else if (loc.kind == 7) {
    return false;
  } else {
    Handle doc = docprf_getcurdocprefs(0);
    if (!doc) return false;
    if (const uint16_t descriptor = prusage_docdescriptor(doc, loc)) profdesc_set(doc, descriptor, kind, value);
    docprf_setcurdocprefs(doc);
    docprf_freeprefs(doc);
    set = true;
  }
  // The index follows the preferences: the location moves to its new anchor.
  const uint16_t anchor = prusagei_getlocparent(index, location);
  prusagei_deletelocation(index, location);
  // Drops an anchor that just lost its last location. If its only box moves from entry 5 to entry
  // 12, anchor 5 disappears and anchor 12 is found or created below.
  if (anchor && !Get32(index, anchor, A, A_LOCS)) prusagei_deleteanchor(index, anchor);
  if (loc.kind == 6) {
    // The box is indexed again from its stored preferences, so they have to be written back before
    // this point.
    prusagei_addboxlocation(index, loc.box);
  } else if (kind == 4 && value) {
    if (const uint16_t to = AnchorOf(index, 1, 0, value)) prusagei_addlocation(index, to, &loc);
  } else {
    set = false;
  }
  return set;
}

// Imports again each picture whose signature is out of date. With a callback, a first pass counts
// them so progress has a true total: 10 locations with 3 out of date report 10 in phase 2 and 3 in
// phase 5. Phases 6 and 7 surround each import, and 8 and 9 close the run.
int32_t prusage_updateallpreviews(Handle index, Handle docPrefs, usagecallback callback) {
  usagecallbackrec r{};
  r.docPrefs = docPrefs;
  auto step = [&](int32_t phase) {
    r.phase = phase;
    if (callback) callback(&r);
  };
  // Returns null for document locations, which have no box. A non-null block belongs to the
  // caller, who must free it.
  auto boxOf = [&](uint16_t l, cmslocinforec* loc) -> Handle {
    prusage_getlocinfo(index, l, loc);
    return loc->kind == 6 || loc->kind == 7 ? boxprf_getprefs(loc->box, 1) : nullptr;
  };
  // Without a callback there is no counting pass, and this large limit lets the second pass visit
  // everything.
  int32_t total = 0x0FFFFFFF;
  if (callback) {
    step(1);
    total = 0;
    for (uint16_t a = prusage_getfirstanchor(index); a; a = prusage_getnextanchor(index, a))
      total += Get32(index, a, A, A_LOCS);
    r.total = total;
    step(2);
    int32_t differing = 0;
    for (uint16_t a = prusage_getfirstanchor(index); a; a = prusage_getnextanchor(index, a))
      for (uint16_t l = prusage_getfirstlocation(index, a); l; l = prusage_getnextlocation(index, l)) {
        ++r.current;
        cmslocinforec loc{};
        if (Handle box = boxOf(l, &loc)) {
          // The block is lent to the callback for this phase only and withdrawn before it is
          // freed.
          r.boxPrefs = box;
          step(3);
          r.boxPrefs = nullptr;
          if (Differs(docPrefs, box)) ++differing;
          boxprf_freeprefs(box);
        }
      }
    step(4);
    r.current = 0;
    r.total = total = differing;
    step(5);
  }
  r.current = 0;
  // Ends as soon as the counted number of imports is done, sparing the signature checks on the
  // remaining locations.
  for (uint16_t a = prusage_getfirstanchor(index); a && r.current < total; a = prusage_getnextanchor(index, a))
    for (uint16_t l = prusage_getfirstlocation(index, a); l && r.current < total; l = prusage_getnextlocation(index, l)) {
      cmslocinforec loc{};
      Handle box = boxOf(l, &loc);
      if (!box) continue;
      if (Differs(docPrefs, box)) {
        r.boxPrefs = box;
        r.box = loc.box;
        step(6);
        my_reimportpic(loc.box);
        ++r.current;
        r.boxPrefs = nullptr;
        step(7);
        r.box = 0;
      }
      boxprf_freeprefs(box);
    }
  if (callback) {
    step(8);
    step(9);
  }
  return 0;
}

int32_t prusage_disposeusage(Handle index) { return index ? ad::adsdb_1562(index) : 0; }

int32_t prusage_init() { return 0; }
int32_t prusage_deinit() { return 0; }
