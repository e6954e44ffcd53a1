// The box group and the box-to-document function of the add-in box group.
#include <algorithm>
#include <cstring>

#include "glue/Records/Layout.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(adadbox, 4501)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->layout : 0;
}

// Finds the first box, in the layout's order, on spread a and page b; a b of 0 matches any page.
// With no match the answer is still 0 and *box keeps what the caller put there.
VF_HOSTFN(adbox, 201)(int32_t docRef, int16_t a, int16_t b, int32_t* box) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  for (int32_t ref : l->boxes) {
    vfhost::Box* x = model().box(ref);
    if (x->spread == a && (b == 0 || x->page == b)) {
      *box = ref;
      return 0;
    }
  }
  return 0;
}

VF_HOSTFN(adbox, 216)() { return model().currentBoxVariable(); }

VF_HOSTFN(adbox, 217)(int32_t* box) {
  *box = model().currentBox;
  return 0;
}

VF_HOSTFN(adbox, 226)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->uniqueId : 0;
}

// The loop does not stop at a match, so the last box with the id would win. An unknown id leaves
// *box untouched and returns 0, so preset it to tell the two apart.
VF_HOSTFN(adbox, 228)(int32_t docRef, int32_t uniqueId, int32_t* box) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  for (int32_t ref : l->boxes)
    if (model().box(ref)->uniqueId == uniqueId) *box = ref;
  return 0;
}

// Stores a copy of the handle's bytes, replacing an earlier slug of the same id; the handle stays
// the caller's.
VF_HOSTFN(adbox, 4836)(int32_t collection, uint32_t slugId, Handle data) {
  auto* c = model().slugs(collection);
  if (!c) return int32_t(paramErr);
  if (!data) {  // no handle: the slug goes, if there was one
    c->erase(slugId);
    return 0;
  }
  if (!*data) return int32_t(paramErr);  // purged
  (*c)[slugId] = std::string(*data, size_t(GetHandleSize(data)));
  return 0;
}

VF_HOSTFN(adbox, 4837)(int32_t collection, uint32_t slugId, Handle* data) {
  *data = nullptr;
  auto* c = model().slugs(collection);
  if (!c) return int32_t(paramErr);
  auto it = c->find(slugId);
  if (it == c->end()) return int32_t(resNotFound);
  // erase answers 1 just once for each foreign slug, so callback 121 fires at its first reading
  // through here and not again. The record points at the stored bytes themselves, so what a
  // handler swaps in place is what this call and later ones return.
  if (model().foreignSlugs.erase({collection, slugId})) {
    adslugbyteswaprec r{};
    r.header.code = 121;
    r.size = int32_t(it->second.size());
    r.slugId = slugId;
    r.data = it->second.data();
    vfhost::host().fire(121, &r);
  }
  return PtrToHand(it->second.data(), data, Size(it->second.size()));  // the caller's copy
}

// A length of 0 stores an empty slug and does not remove it: 4839 still reports it. Removal goes
// through 4836 with a null handle.
VF_HOSTFN(adbox, 4835)(int32_t collection, uint32_t slugId, const void* data, int32_t length) {
  auto* c = model().slugs(collection);
  if (!c || length < 0 || (length > 0 && !data)) return int32_t(paramErr);
  (*c)[slugId] = std::string(static_cast<const char*>(data), size_t(length));
  return 0;
}

VF_HOSTFN(adbox, 4838)(int32_t collection, uint32_t slugId, void* buffer, int32_t* length) {
  auto* c = model().slugs(collection);
  if (!c || !length || *length < 0) return int32_t(paramErr);
  auto it = c->find(slugId);
  if (it == c->end()) {
    *length = 0;
    return int32_t(resNotFound);
  }
  // *length is the buffer's size going in and the slug's full size coming out. For a slug of 10
  // bytes and a *length of 4, 4 bytes are copied and 10 is reported, which tells the caller that
  // the data was cut.
  const size_t n = std::min(size_t(*length), it->second.size());
  if (n) std::memcpy(buffer, it->second.data(), n);
  *length = int32_t(it->second.size());
  return 0;
}

VF_HOSTFN(adbox, 4839)(int32_t collection, uint32_t slugId, uint8_t* has) {
  auto* c = model().slugs(collection);
  *has = c && c->count(slugId) ? 1 : 0;
  return c ? 0 : int32_t(paramErr);
}

VF_HOSTFN(adbox, 4957)(int32_t project) {
  vfhost::Project* p = model().project(project);
  return p ? p->slugs : 0;
}

VF_HOSTFN(adbox, 4958)(int32_t docRef) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  return l ? l->slugs : 0;
}

VF_HOSTFN(adbox, 4960)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->slugs : 0;
}

VF_HOSTFN(adbox, 4961)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->slugs2 : 0;
}

VF_HOSTFN(adbox, 4962)(int32_t docRef, int16_t number) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return 0;
  // Indexing adds a 0 for a number not seen before, and 0 means no collection yet. The first call
  // makes one; later calls for the same number return it again.
  int32_t& c = l->numberedSlugs[number];
  if (!c) c = model().newCollection();
  return c;
}

VF_HOSTFN(adbox, 222)(int32_t box) { return model().box(box) ? 1 : 0; }

VF_HOSTFN(adbox, 234)(int32_t box, Fixed* rect, int32_t, int32_t) {
  vfhost::Box* b = model().box(box);
  if (!b) return int32_t(paramErr);
  // Copies the whole frame, so rect must have room for all of its coordinates.
  std::memcpy(rect, b->frame, sizeof b->frame);
  return 0;
}

VF_HOSTFN(adbox, 223)(int32_t box, const uint8_t* name) {
  vfhost::Box* b = model().box(box);
  if (!b || !name) return int32_t(paramErr);
  b->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  return 0;
}

VF_HOSTFN(adbox, 224)(int32_t box, uint8_t* name) {
  vfhost::Box* b = model().box(box);
  if (!name) return int32_t(paramErr);
  // Emptied before the box is checked, so a caller that ignores the error still reads a valid
  // empty Pascal string.
  name[0] = 0;
  if (!b) return int32_t(paramErr);
  // The length byte holds 255 at most; a longer name is cut.
  const size_t n = std::min<size_t>(b->name.size(), 255);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, b->name.data(), n);
  return 0;
}

// Selection and scrolling are recorded: the selected box becomes current.
VF_HOSTFN(adbox, 209)(int32_t box) {
  if (!model().box(box)) return int32_t(paramErr);
  model().currentBox = box;
  model().selections.push_back(box);
  return 0;
}

VF_HOSTFN(adbox, 210)(int32_t box) {
  if (!model().box(box)) return int32_t(paramErr);
  model().currentBox = box;
  model().scrolls.push_back(box);
  return 0;
}

VF_HOSTFN(adbox, 2919)(int32_t box, int16_t) {
  if (vfhost::Box* b = model().box(box)) return b->uniqueId;
  // Not a page box: look through the spread boxes of each layout until layoutAt returns null. A
  // box found in neither place gives 0.
  for (size_t i = 0; vfhost::Layout* l = model().layoutAt(i); ++i)
    for (const auto& [spread, ref] : l->spreadBoxes)
      if (ref == box) return model().spreadUniqueId(*l, spread);
  return 0;
}

VF_HOSTFN(adbox, 203)(int32_t box, int32_t) {
  vfhost::Box* b = model().box(box);
  vfhost::Layout* l = b ? model().layoutByRef(b->layout) : nullptr;
  if (!l) return 0;
  bool after = false;
  for (int32_t ref : l->boxes) {
    vfhost::Box* x = model().box(ref);
    // Tested before after is updated, so the box never returns itself. With boxes 5, 6, 7 and 6 on
    // another spread, asking from 5 gives 7, and from 7 gives 0.
    if (after && x && x->spread == b->spread) return ref;
    after = after || ref == box;
  }
  return 0;
}

VF_HOSTFN(adadbox, 2494)(int32_t box, uint8_t* kind, uint8_t* subKind) {
  vfhost::Box* b = model().box(box);
  if (!b) return int32_t(paramErr);
  // Either pointer may be null when the caller wants just the other value.
  if (kind) *kind = b->contentKind;
  if (subKind) *subKind = b->subKind;
  return 0;
}

VF_HOSTFN(adadbox, 2495)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->prev : 0;
}

VF_HOSTFN(adadbox, 2496)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->next : 0;
}

// Recomposition and redraw are only recorded (the call log holds the box).
VF_HOSTFN(adbox, 192)(int32_t box, int32_t, int32_t) { return model().box(box) ? 0 : int32_t(paramErr); }

VF_HOSTFN(adbox, 218)(int32_t box) {
  // Unlike 209 and 210, a box of 0 is accepted and clears the current box, and nothing is added to
  // the recorded lists.
  if (box && !model().box(box)) return int32_t(paramErr);
  model().currentBox = box;
  return 0;
}

VF_HOSTFN(adbox, 4643)(int32_t box, OSType* type) {
  vfhost::Box* b = model().box(box);
  if (!b || !type) return int32_t(paramErr);
  *type = b->kind == vfhost::BoxKind::Picture ? b->pictureFileType : 0;
  return 0;
}
