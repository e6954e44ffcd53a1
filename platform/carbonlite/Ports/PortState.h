// What a port holds, shared by the port calls and the drawing calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "carbonlite/Quickdraw.h"

struct OpaqueRgnHandle {
  std::vector<Rect> rects;  // disjoint, banded: by top, then by left
};

namespace cl::qd {

// Pixels of a device: the screen or a window.
// White until drawn on: the pixels are made when first reached (a screen
// or window that nothing draws on costs no memory).
struct Raster {
  Rect bounds{};
  std::vector<uint32_t> pixels;
  explicit Raster(Rect b) : bounds(b) {}
  uint32_t* at(int h, int v) {
    if (v < bounds.top || v >= bounds.bottom || h < bounds.left || h >= bounds.right) return nullptr;
    if (pixels.empty()) Make();
    return &pixels[size_t(v - bounds.top) * size_t(bounds.right - bounds.left) + size_t(h - bounds.left)];
  }
  std::vector<uint32_t>& all() {
    if (pixels.empty()) Make();
    return pixels;
  }

 private:
  void Make() {
    pixels.assign(size_t(std::max(0, bounds.bottom - bounds.top)) * size_t(std::max(0, bounds.right - bounds.left)),
                  0xFFFFFF);
  }
};

inline constexpr Rect kWideOpen{-32768, -32768, 32767, 32767};

}  // namespace cl::qd

struct OpaqueGrafPtr {
  Rect bounds{0, 0, 0, 0};
  OpaqueWindowPtr* window = nullptr;
  std::shared_ptr<cl::qd::Raster> raster;  // made on the first drawing when null
  PenState pen{{0, 0}, {1, 1}, patCopy, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  RGBColor fore{0, 0, 0}, back{0xFFFF, 0xFFFF, 0xFFFF};
  int16_t txFont = 0, txSize = 0;
  Style txFace = 0;
  int16_t txMode = 1;  // srcOr
  RGBColor opColor{0, 0, 0};
  OpaqueRgnHandle clip{{cl::qd::kWideOpen}};
  OpaqueRgnHandle vis;
  bool visSet = false;  // otherwise the visible region is the bounds
  std::vector<cl::test::QDOp> ops;
};

struct OpaqueWindowPtr {
  OpaqueGrafPtr port;
  Point origin{0, 0};  // global
  std::string title;
};

namespace cl::qd {
OpaqueGrafPtr* Current();
OpaqueGrafPtr& Screen();
Raster& RasterOf(OpaqueGrafPtr& port);
std::vector<OpaqueWindowPtr*>& Windows();  // back to front
}  // namespace cl::qd
