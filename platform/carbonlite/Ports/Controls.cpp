// Scroll bars drawn with QuickDraw into their port: a frame, the arrows'
// boxes and the thumb, in grey when inactive.
#include "carbonlite/Controls.h"

#include <algorithm>

#include "carbonlite/Events.h"

struct OpaqueControlRef {
  CGrafPtr port = nullptr;
  Rect bounds{};
  bool visible = true;
  int16_t value = 0, min = 0, max = 0, hilite = 0;
  long refCon = 0;
};

namespace {

// A square bar counts as vertical.
bool Vertical(const OpaqueControlRef& c) { return c.bounds.bottom - c.bounds.top >= c.bounds.right - c.bounds.left; }
int Thickness(const OpaqueControlRef& c) {
  return Vertical(c) ? c.bounds.right - c.bounds.left : c.bounds.bottom - c.bounds.top;
}
int Length(const OpaqueControlRef& c) {
  return Vertical(c) ? c.bounds.bottom - c.bounds.top : c.bounds.right - c.bounds.left;
}

// The thumb's offset from the start of the bar and the track's free length.
int ThumbStart(const OpaqueControlRef& c) {
  // Three thicknesses are taken off: one for each arrow box and one for the thumb itself. A bar 16
  // wide and 116 high leaves 116 - 48 = 68 pixels of travel; with value 50 in 0..100 the thumb
  // starts at 16 + 34 = 50.
  const int w = Thickness(c), free = std::max(0, Length(c) - 3 * w);
  const int range = c.max - c.min;
  return w + (range > 0 ? int((long(c.value - c.min) * free) / range) : 0);
}

Rect ThumbRect(const OpaqueControlRef& c) {
  Rect r = c.bounds;
  const int s = ThumbStart(c), w = Thickness(c);
  if (Vertical(c)) {
    r.top = int16_t(c.bounds.top + s);
    r.bottom = int16_t(r.top + w);
  } else {
    r.left = int16_t(c.bounds.left + s);
    r.right = int16_t(r.left + w);
  }
  return r;
}

// Takes a long so that an out-of-range result is limited before it is narrowed to 16 bits.
// std::clamp needs its bounds in order, hence the max on the upper one.
int16_t Clamp(const OpaqueControlRef& c, long v) { return int16_t(std::clamp<long>(v, c.min, std::max(c.min, c.max))); }

// Runs f with the control's port current.
template <class F>
void InPort(ControlRef c, F f) {
  // The QuickDraw calls act on the current port, so the caller's port is saved first and put back
  // after f.
  GrafPtr old;
  GetPort(&old);
  SetPort(c->port);
  f();
  SetPort(old);
}

}  // namespace

ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param, Boolean visible, int16_t value,
                      int16_t min, int16_t max, int16_t, long refCon) {
  // The caller owns the control until DisposeControl. Without a window it belongs to the port that
  // is current now.
  auto* c = new OpaqueControlRef;
  if (window) {
    c->port = GetWindowPort(window);
  } else {
    GrafPtr port;
    GetPort(&port);
    c->port = port;
  }
  if (bounds) c->bounds = *bounds;
  c->visible = visible != 0;
  // The range must be stored before the value is clamped against it. A maximum below the minimum
  // is raised to it, so min <= max holds from the start.
  c->min = min;
  c->max = std::max(min, max);
  c->value = Clamp(*c, value);
  c->refCon = refCon;
  return c;
}

void DisposeControl(ControlRef control) { delete control; }
void SetControlValue(ControlRef c, int16_t value) { c->value = Clamp(*c, value); }
int16_t GetControlValue(ControlRef c) { return c->value; }
// A minimum above the maximum pulls the maximum up with it: 0..10 at value 5, given minimum 20,
// becomes 20..20 at value 20.
void SetControlMinimum(ControlRef c, int16_t min) {
  c->min = min;
  c->max = std::max(c->min, c->max);
  c->value = Clamp(*c, c->value);
}
int16_t GetControlMinimum(ControlRef c) { return c->min; }
void SetControlMaximum(ControlRef c, int16_t max) {
  c->max = std::max(c->min, max);
  c->value = Clamp(*c, c->value);
}
int16_t GetControlMaximum(ControlRef c) { return c->max; }
long GetControlReference(ControlRef c) { return c->refCon; }
void SetControlReference(ControlRef c, long refCon) { c->refCon = refCon; }
// Only stores the state; the look changes at the next Draw1Control. 255 means inactive, which
// TestControl also refuses to hit.
void HiliteControl(ControlRef c, int16_t state) { c->hilite = state; }
int16_t GetControlHilite(ControlRef c) { return c->hilite; }
Rect* GetControlBounds(ControlRef c, Rect* bounds) {
  *bounds = c->bounds;
  return bounds;
}
void MoveControl(ControlRef c, int16_t h, int16_t v) {
  OffsetRect(&c->bounds, int16_t(h - c->bounds.left), int16_t(v - c->bounds.top));
}
void SizeControl(ControlRef c, int16_t width, int16_t height) {
  c->bounds.right = int16_t(c->bounds.left + width);
  c->bounds.bottom = int16_t(c->bounds.top + height);
}
Boolean IsControlVisible(ControlRef c) { return c->visible; }
void ShowControl(ControlRef c) {
  c->visible = true;
  Draw1Control(c);
}
// Stops later drawing and hits, but leaves the pixels already drawn.
void HideControl(ControlRef c) { c->visible = false; }

void Draw1Control(ControlRef c) {
  if (!c->visible) return;
  InPort(c, [&] {
    // The pen belongs to the port, so the caller's settings are kept and restored around
    // PenNormal.
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    FrameRect(&c->bounds);
    const int w = Thickness(*c);
    Rect a = c->bounds, b = c->bounds;
    if (Vertical(*c)) {
      a.bottom = int16_t(a.top + w);
      b.top = int16_t(b.bottom - w);
    } else {
      a.right = int16_t(a.left + w);
      b.left = int16_t(b.right - w);
    }
    FrameRect(&a);
    FrameRect(&b);
    if (c->hilite == 255) {
      Pattern grey;
      Rect inside = c->bounds;
      // Inset by one pixel so that the grey spares the outer frame; it covers the inner edges of
      // the arrow boxes, and no thumb is drawn.
      InsetRect(&inside, 1, 1);
      FillRect(&inside, GetQDGlobalsGray(&grey));
    } else if (c->max > c->min) {
      const Rect t = ThumbRect(*c);
      FrameRect(&t);
    }
    SetPenState(&pen);
  });
}

// The point is in the same local coordinates as the bounds. For a bar 16 by 116 at value 50 of
// 0..100, offsets 0-15 are the up arrow, 16-49 page up, 50-65 the thumb, 66-99 page down and
// 100-115 the down arrow.
int16_t TestControl(ControlRef c, Point pt) {
  if (!c->visible || c->hilite == 255 || !PtInRect(pt, &c->bounds)) return kControlNoPart;
  const int w = Thickness(*c), len = Length(*c);
  const int at = Vertical(*c) ? pt.v - c->bounds.top : pt.h - c->bounds.left;
  // The arrows are tested before the range, so they answer even when there is nothing to scroll.
  if (at < w) return kControlUpButtonPart;
  if (at >= len - w) return kControlDownButtonPart;
  if (c->max <= c->min) return kControlNoPart;
  const int s = ThumbStart(*c);
  if (at < s) return kControlPageUpPart;
  if (at >= s + w) return kControlPageDownPart;
  return kControlIndicatorPart;
}

int16_t TrackControl(ControlRef c, Point start, ControlActionUPP action) {
  const int16_t part = TestControl(c, start);
  if (part == kControlNoPart) return part;
  Point pt = start;
  if (part == kControlIndicatorPart) {
    InPort(c, [&] {
      while (StillDown()) GetMouse(&pt);
    });
    // At least 1, because it divides below. Dragging 34 pixels on 68 free ones over a range of 100
    // adds 50 to the value.
    const int w = Thickness(*c), free = std::max(1, Length(*c) - 3 * w);
    const int moved = Vertical(*c) ? pt.v - start.v : pt.h - start.h;
    // The value changes once, after the button is released, and the action is not called for a
    // thumb drag.
    const long v = c->value + long(moved) * (c->max - c->min) / free;
    c->value = Clamp(*c, v);
    return part;
  }
  c->hilite = part;
  // The action runs once even for the shortest click, then again at each poll while the pointer is
  // over the same part.
  if (action) action(c, part);
  bool inside = true;
  InPort(c, [&] {
    while (StillDown()) {
      GetMouse(&pt);
      // The test uses the present value, so if the action moves the thumb under the pointer,
      // paging pauses there.
      inside = TestControl(c, pt) == part;
      if (inside && action) action(c, part);
    }
  });
  c->hilite = 0;
  return inside ? part : int16_t(kControlNoPart);
}
