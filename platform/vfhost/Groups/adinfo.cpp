// The box tests of the information group that the articles rules read:
// groups, pictures and the answers a test sets per box.
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {
int32_t Test(int32_t box, int id) {
  vfhost::Box* b = model().box(box);
  if (!b) return 0;
  auto it = b->tests.find(id);
  return it == b->tests.end() ? 0 : it->second;
}
}  // namespace

VF_HOSTFN(adinfo, 958)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b && b->group ? 1 : 0;
}

VF_HOSTFN(adinfo, 959)(int32_t box) { return Test(box, 959); }

VF_HOSTFN(adinfo, 961)(int32_t box, int32_t) {
  vfhost::Box* b = model().box(box);
  if (b && b->tests.count(961)) return b->tests[961];  // a test's answer for the box
  return b && !b->group && b->kind == vfhost::BoxKind::Picture ? 1 : 0;
}

VF_HOSTFN(adinfo, 962)(int32_t box) { return Test(box, 962); }
VF_HOSTFN(adinfo, 965)(int32_t box) { return Test(box, 965); }

VF_HOSTFN(adinfo, 967)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b && b->parent ? 1 : 0;
}

// A rotated box: set per box by the tests that need one.
VF_HOSTFN(adinfo, 4644)(int32_t box) { return Test(box, 4644); }
