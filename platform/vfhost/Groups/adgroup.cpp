// The group group, and the enclosing-group field and kind byte of the box-field group.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(adgroup, 887)(int32_t group, int32_t index) {
  vfhost::Box* g = model().box(group);
  if (!g || index < 0 || size_t(index) >= g->members.size()) return 0;
  return g->members[size_t(index)];
}

// A new handle the caller disposes of; none for a box that is no group.
VF_HOSTFN(adgroup, 889)(int32_t group, Handle* members) {
  if (!members) return int32_t(paramErr);
  *members = nullptr;
  vfhost::Box* g = model().box(group);
  if (!g || !g->group) return int32_t(paramErr);
  return PtrToHand(g->members.data(), members, Size(g->members.size() * sizeof(int32_t)));
}

VF_HOSTFN(adboxfields, 3506)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b ? b->parent : 0;
}

VF_HOSTFN(adboxfields, 3494)(int32_t box, uint8_t* kind) {
  vfhost::Box* b = model().box(box);
  if (!b || !kind) return int32_t(paramErr);
  *kind = b->fieldKind;
  return 0;
}
