// The guide group over the current layout's pages and spreads, and the
// view and window updates guide changes ask for. Page guides are kept as
// 3898 takes them and copied by 3894 1 pt higher (the host's convention:
// a copied page guide lowered by 1 pt and added again lands where it was).
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

std::vector<adguiderec>* Guides(int16_t number, int16_t direction, int16_t spread) {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l || (direction != 1 && direction != 2)) return nullptr;
  if (spread) {
    if (number < 1 || number > l->spreads) return nullptr;
    return &l->spreadGuides[number][size_t(direction - 1)];
  }
  if (number < 1 || size_t(number) > l->pages.size()) return nullptr;
  return &l->pages[size_t(number - 1)].guides[size_t(direction - 1)];
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace

VF_HOSTFN(adguide, 3894)(int16_t number, int16_t spread, Handle* list) {
  std::vector<adguiderec>* d1 = Guides(number, 1, spread);
  std::vector<adguiderec>* d2 = Guides(number, 2, spread);
  if (!d1 || !d2 || !list || !*list) return int32_t(paramErr);
  const size_t n = d1->size() + d2->size();
  SetHandleSize(*list, Size(kGuideListHead + 40 * n));
  if (MemError() != noErr) return int32_t(MemError());
  auto* b = reinterpret_cast<uint8_t*>(**list);
  std::memset(b, 0, kGuideListHead + 40 * n);
  Put16(b, uint16_t(d1->size()));
  Put16(b + 2, uint16_t(d2->size()));
  uint8_t* r = b + kGuideListHead;
  for (const std::vector<adguiderec>* d : {d1, d2})
    for (const adguiderec& g : *d) {
      Put32(r, uint32_t(g.position + (spread ? 0 : 0x10000)));
      Put32(r + 4, g.creator);
      Put32(r + 8, uint32_t(g.kind));
      r[12] = g.flags;
      r[13] = g.byte13;
      Put16(r + 14, uint16_t(g.short14));
      std::memcpy(r + 16, g.rest, sizeof g.rest);
      r += 40;
    }
  return 0;
}

VF_HOSTFN(adguide, 3895)(int16_t number, int16_t direction, int16_t spread) {
  std::vector<adguiderec>* d = Guides(number, direction, spread);
  return int16_t(d ? d->size() : 0);
}

VF_HOSTFN(adguide, 3896)(int16_t number, int16_t direction, int16_t index, adguiderec* guide, int16_t spread) {
  std::vector<adguiderec>* d = Guides(number, direction, spread);
  if (!d || !guide || index < 0 || size_t(index) >= d->size()) return int32_t(paramErr);
  *guide = (*d)[size_t(index)];
  return 0;
}

VF_HOSTFN(adguide, 3897)(int16_t number, int16_t direction, int16_t index, const adguiderec* guide, int16_t spread) {
  std::vector<adguiderec>* d = Guides(number, direction, spread);
  if (!d || !guide || index < 0 || size_t(index) >= d->size()) return int32_t(paramErr);
  (*d)[size_t(index)] = *guide;
  return 0;
}

VF_HOSTFN(adguide, 3898)(int16_t number, int16_t direction, const adguiderec* guide, int16_t spread) {
  std::vector<adguiderec>* d = Guides(number, direction, spread);
  if (!d || !guide) return int32_t(paramErr);
  d->push_back(*guide);
  return 0;
}

VF_HOSTFN(adguide, 3899)(int16_t number, int16_t direction, int16_t index, int16_t spread) {
  std::vector<adguiderec>* d = Guides(number, direction, spread);
  if (!d || index < 0 || size_t(index) >= d->size()) return int32_t(paramErr);
  d->erase(d->begin() + index);
  return 0;
}

VF_HOSTFN(addoc, 758)(int32_t docRef) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  ++l->viewInvalidations;
  return 0;
}

VF_HOSTFN(adwap, 2059)() {
  ++model().windowUpdates;
  return 0;
}
