// A picture's transform, the matrices made of a box's placement and the
// path of a box's shape.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Picture.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"
#include "vfhost/PrintJob.h"

using vfhost::model;

namespace {
Fixed Mul(Fixed a, Fixed b) { return Fixed(std::lround(double(a) * double(b) / 65536.0)); }
}  // namespace

VF_HOSTFN(adgeometry, 805)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b && b->hasTransform ? static_cast<const void*>(&b->transform) : nullptr;
}

// Points are (vertical, horizontal); x' = a x + c y + tx, y' = b x + d y + ty.
VF_HOSTFN(adgeometry, 812)(const void* point, const void* transform, void* out) {
  if (!point || !transform || !out) return int32_t(paramErr);
  Fixed p[2];
  std::memcpy(p, point, sizeof p);
  xform m;
  std::memcpy(&m, transform, sizeof m);
  const Fixed r[2] = {Fixed(Mul(m.b, p[1]) + Mul(m.d, p[0]) + m.ty), Fixed(Mul(m.a, p[1]) + Mul(m.c, p[0]) + m.tx)};
  std::memcpy(out, r, sizeof r);
  return 0;
}

VF_HOSTFN(adgeometry, 802)(int32_t box, void* transform) {
  if (!model().box(box) || !transform) return int32_t(paramErr);
  std::memcpy(transform, &vfhost::printJob().screenTransform, sizeof(xform));
  return 0;
}

VF_HOSTFN(adgeometry, 796)(Fixed top, Fixed left, Fixed bottom, Fixed right, const void* transform) {
  if (!transform) return Handle(nullptr);
  xform m;
  std::memcpy(&m, transform, sizeof m);
  // (v, h) of the corners top-left, top-right, bottom-right, bottom-left.
  const Fixed corners[4][2] = {{top, left}, {top, right}, {bottom, right}, {bottom, left}};
  Fixed points[4][2];
  for (int i = 0; i < 4; ++i) {
    const Fixed h = corners[i][1], v = corners[i][0];
    points[i][0] = Fixed(Mul(m.b, h) + Mul(m.d, v) + m.ty);
    points[i][1] = Fixed(Mul(m.a, h) + Mul(m.c, v) + m.tx);
  }
  Fixed box[4] = {points[0][0], points[0][1], points[0][0], points[0][1]};
  for (auto& p : points) {
    box[0] = std::min(box[0], p[0]);
    box[1] = std::min(box[1], p[1]);
    box[2] = std::max(box[2], p[0]);
    box[3] = std::max(box[3], p[1]);
  }
  const int16_t size = int16_t(2 + sizeof box + sizeof points);
  Handle h = NewHandle(size);
  if (!h) return Handle(nullptr);
  std::memcpy(*h, &size, 2);
  std::memcpy(*h + 2, box, sizeof box);
  std::memcpy(*h + 2 + sizeof box, points, sizeof points);
  return h;
}

// The two values place the picture: a translation by (first, second).
VF_HOSTFN(admatrix, 1021)(int32_t first, int32_t second, void* out) {
  if (!out) return int32_t(paramErr);
  const xform m{1, 0x10000, 0, 0, 0x10000, first, second};
  std::memcpy(out, &m, sizeof m);
  return 0;
}

VF_HOSTFN(admatrix, 1024)(const void* first, const void* second, void* out) {
  if (!first || !second || !out) return int32_t(paramErr);
  xform f, s;
  std::memcpy(&f, first, sizeof f);
  std::memcpy(&s, second, sizeof s);
  const xform m{f.kind,
                Fixed(Mul(f.a, s.a) + Mul(f.b, s.c)),
                Fixed(Mul(f.a, s.b) + Mul(f.b, s.d)),
                Fixed(Mul(f.c, s.a) + Mul(f.d, s.c)),
                Fixed(Mul(f.c, s.b) + Mul(f.d, s.d)),
                Fixed(Mul(f.tx, s.a) + Mul(f.ty, s.c) + s.tx),
                Fixed(Mul(f.tx, s.b) + Mul(f.ty, s.d) + s.ty)};
  std::memcpy(out, &m, sizeof m);
  return 0;
}

// The box's shape in its page's top-down coordinates, unturned: the path a
// test gave it, else for a line (shapes 1 to 4) its two ends (shape 4 rises
// from the bottom left), else its frame as one closed polygon (the closing
// point repeats the first).
VF_HOSTFN(adshape, 1671)(int32_t box, int32_t, int32_t, int32_t, int32_t) {
  vfhost::Box* b = model().box(box);
  vfhost::Layout* l = b ? model().layoutByRef(b->layout) : nullptr;
  if (!b || !l) return Handle(nullptr);
  std::vector<Fixed> points = b->shapePath;
  if (points.empty()) {
    Fixed top = b->frame[0], left = b->frame[1];
    if (b->page >= 1 && size_t(b->page) <= l->pages.size()) {
      top -= l->pages[size_t(b->page - 1)].rect[0];
      left -= l->pages[size_t(b->page - 1)].rect[1];
    }
    const Fixed bottom = top + (b->frame[2] - b->frame[0]), right = left + (b->frame[3] - b->frame[1]);
    if (b->shapeKind == 4) points = {bottom, left, top, right};
    else if (b->shapeKind >= 1 && b->shapeKind <= 3) points = {top, left, bottom, right};
    else points = {top, left, top, right, bottom, right, bottom, left, top, left};
  }
  constexpr int32_t kSub = 24;
  const Size bytes = Size(points.size() * sizeof(Fixed));
  Handle h = NewHandleClear(Size(kSub + 20) + bytes);
  if (!h) return Handle(nullptr);
  const int16_t one = 1, count = int16_t(points.size() / 2);
  const int16_t flags = b->shapeBezier && !b->shapePath.empty() ? int16_t(kShapeBezier) : int16_t(0);
  std::memcpy(*h + 2, &one, 2);
  std::memcpy(*h + 20, &kSub, 4);
  std::memcpy(*h + kSub, &flags, 2);
  std::memcpy(*h + kSub + 2, &count, 2);
  std::memcpy(*h + kSub + 20, points.data(), size_t(bytes));
  return h;
}

VF_HOSTFN(adshape, 1645)(Handle* shape) {
  if (!shape) return int32_t(paramErr);
  if (*shape) DisposeHandle(*shape);
  *shape = nullptr;
  return 0;
}

// The bounds of a box's shape: those a test gave it, else its frame.
VF_HOSTFN(adshape, 1613)(int32_t box, Fixed* bounds) {
  vfhost::Box* b = model().box(box);
  if (!b || !bounds) return int32_t(paramErr);
  const bool given = b->shapeBounds[0] || b->shapeBounds[1] || b->shapeBounds[2] || b->shapeBounds[3];
  std::memcpy(bounds, given ? b->shapeBounds : b->frame, sizeof b->frame);
  return 0;
}
