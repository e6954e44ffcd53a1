// Scroll bars and scrolling: the bars' 32-bit positions in 16-bit controls,
// tracking, scroll keys and showing the selection.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "VEInternal.h"
#include "carbonlite/Controls.h"
#include "glue/HostFunctions.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/VEdit.h"

using namespace ve;

namespace {

ControlRef Bar(void* p) { return static_cast<ControlRef>(p); }

// Scrolls by the bar's step and updates the window (the control's action).
void ScrollStep(VEHandle f, ControlRef bar, short part) {
  const bool vertical = bar == Bar((**f).vBar);
  const long unit = std::max<long>(1, vertical ? (**f).vUnit : (**f).hUnit);
  const Rect view = (**f).view;
  long step = 0;
  switch (part) {
    case kControlUpButtonPart: step = -1; break;
    case kControlDownButtonPart: step = 1; break;
    case kControlPageUpPart:
    case kControlPageDownPart: {
      const long page = std::max<long>(1, (vertical ? view.bottom - view.top : view.right - view.left) / unit - 1);
      step = part == kControlPageUpPart ? -page : page;
      break;
    }
    default: return;
  }
  const long old = getcontrolvalue32(bar);
  const long value = std::clamp<long>(old + step, 0, getcontrolmaximum32(bar));
  if (value == old) return;
  setcontrolvalue32(bar, value);
  if (vertical)
    vescrollby(f, 0, (value - old) * unit);
  else
    vescrollby(f, (value - old) * unit, 0);
  UpdateWindow(f);
}

}  // namespace

void ve::UpdateWindow(VEHandle f) {
  if (!(**f).port) return;
  ad::adwap_2072(GetWindowFromPort((**f).port));
}

void setcontrolvalue32(ControlRef bar, long value) {
  if (bar) SetControlValue(bar, int16_t(std::clamp<long>(value, 0, 0xFFFF) - 0x8000));
}

void setcontrolmaximum32(ControlRef bar, long maximum) {
  if (!bar) return;
  SetControlMinimum(bar, -0x8000);
  SetControlMaximum(bar, int16_t(std::clamp<long>(maximum, 0, 0xFFFF) - 0x8000));
}

long getcontrolvalue32(ControlRef bar) { return bar ? long(GetControlValue(bar)) + 0x8000 : 0; }
long getcontrolmaximum32(ControlRef bar) { return bar ? long(GetControlMaximum(bar)) + 0x8000 : 0; }

void SetControlRect(ControlRef bar, Rect* r) {
  Rect old;
  GetControlBounds(bar, &old);
  InvalRect(&old);
  MoveControl(bar, r->left, r->top);
  SizeControl(bar, int16_t(r->right - r->left), int16_t(r->bottom - r->top));
  InvalRect(r);
}

void vescrollaction(ControlRef bar, short part) {
  VEHandle f = reinterpret_cast<VEHandle>(GetControlReference(bar));
  if (f) ScrollStep(f, bar, part);
}

void vehandlescroll(VEHandle field, ControlRef bar, short part, Point pt) {
  VEHandle f = Field(field);
  if (!f || !bar) return;
  if (part == kControlIndicatorPart) {
    const long old = getcontrolvalue32(bar);
    TrackControl(bar, pt, nullptr);
    const long value = getcontrolvalue32(bar);
    if (value == old) return;
    if (bar == Bar((**f).vBar))
      vescrollby(f, 0, (value - old) * (**f).vUnit);
    else
      vescrollby(f, (value - old) * (**f).hUnit, 0);
    return;
  }
  TrackControl(bar, pt, vescrollaction);
}

Boolean vescrollkeys(VEHandle field, short key) {
  VEHandle f = Field(field);
  if (!f || !(**f).vBar) return false;
  ControlRef bar = Bar((**f).vBar);
  switch (key) {
    case 1: vesetscroll(f, (**f).hScroll, 0); break;
    case 4: vesetscroll(f, (**f).hScroll, (**f).maxVScroll); break;
    case 11: ScrollStep(f, bar, kControlPageUpPart); return true;
    case 12: ScrollStep(f, bar, kControlPageDownPart); return true;
    default: return false;
  }
  UpdateWindow(f);
  return true;
}

void veshowsel(VEHandle field, short mode) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f) return;
  if ((**f).lineCount == 0) verecalc(f);
  const LINEREC* lines = velines(f);
  const VEREC& r = **f;
  const bool list = (r.flags & VEFLAG_LIST) != 0, full = (r.flags & VEFLAG_FULLWIDTHSEL) != 0;
  long top, bottom, left, right;
  if (r.selStart == r.selEnd || (mode == 0 && !list)) {
    const long active = r.anchorAtEnd ? r.selStart : r.selEnd;
    Point pt{};
    short t = 0, b = 0;
    vegetpossub(f, active, r.affinity, &pt, &t, &b);
    left = pt.h - r.view.left + r.hScroll;
    right = left + 1;
    top = t - r.view.top + r.vScroll;
    bottom = b - r.view.top + r.vScroll;
  } else {
    long first = 0, last = 0, inLast = 0;
    vefindline(f, r.selStart, 0, &first, nullptr);
    vefindline(f, r.selEnd, 1, &last, &inLast);
    if (last > first && lines[last].start == r.selEnd) --last;
    top = lines[first].baseline - lines[first].ascent;
    bottom = lines[last].baseline + lines[last].descent;
    left = LONG_MAX;
    right = LONG_MIN;
    for (long i = first; i <= last; ++i) {
      left = std::min<long>(left, full ? 0 : lines[i].left);
      right = std::max<long>(right, full ? r.wrapWidth : lines[i].right);
    }
  }
  if (right - left < 1) right = left + 1;
  const long w = r.view.right - r.view.left, h = r.view.bottom - r.view.top;
  long hs = r.hScroll, vs = r.vScroll;
  const bool partly = g.tracking;
  const bool visible = partly ? (right > hs && left < hs + w && bottom > vs && top < vs + h)
                              : (left >= hs && right <= hs + w && top >= vs && bottom <= vs + h);
  if (!(mode & 2) && visible) return;
  const long hu = std::max<long>(1, r.hUnit), vu = std::max<long>(1, r.vUnit);
  auto floorTo = [](long v, long u) { return v >= 0 ? v / u * u : -((-v + u - 1) / u) * u; };
  if (mode & 1) {
    auto centre = [&](long a, long b, long size, long u) {
      const long start = b - a <= size ? (a + b) / 2 - size / 2 : a;
      return floorTo(start, u);
    };
    hs = centre(left, right, w, hu);
    vs = centre(top, bottom, h, vu);
  } else {
    if (right > hs + w) hs = ((right - w) / hu + 1) * hu;
    if (left < hs) hs = floorTo(left, hu);
    if (bottom > vs + h) vs = ((bottom - h) / vu + 1) * vu;
    if (top < vs) vs = floorTo(top, vu);
  }
  vesetscroll(f, hs, vs);
}

void vescrollbars(VEHandle field, Rect* hRect, short hUnit, Rect* vRect, short vUnit) {
  VEHandle f = Field(field);
  if (!f) return;
  if (VEdit* owner = Owner(f)) ad::adfddev_2416(owner->GetOptions());
  if (hUnit >= 0) (**f).hUnit = int8_t(hUnit);
  if (vUnit >= 0) (**f).vUnit = int8_t(vUnit);
  const int16_t thick = MainAD::thisOne && MainAD::thisOne->GetHostVersion() >= 0x05000000u ? 17 : 16;
  const Rect dest = (**f).dest;
  auto place = [&](Rect* given, void** slot, bool vertical) {
    if (!given) return;
    Rect r;
    if (given == VEDEFAULTBAR) {
      r = vertical ? Rect{int16_t(dest.top - 1), dest.right, int16_t(dest.bottom + 1), int16_t(dest.right + thick)}
                   : Rect{dest.bottom, int16_t(dest.left - 1), int16_t(dest.bottom + thick), int16_t(dest.right + 1)};
    } else {
      r = *given;
    }
    if (*slot) {
      SetControlRect(Bar(*slot), &r);
      return;
    }
    GrafPtr old;
    GetPort(&old);
    if ((**f).port) SetPort((**f).port);
    const long unit = std::max<long>(1, vertical ? (**f).vUnit : (**f).hUnit);
    ControlRef bar = NewControl(nullptr, &r, reinterpret_cast<const unsigned char*>("\0"),
                                ((**f).flags & VEFLAG_VISIBLE) != 0, -0x8000, -0x8000, -0x8000, scrollBarProc,
                                reinterpret_cast<long>(f));
    SetPort(old);
    *slot = bar;
    setcontrolmaximum32(bar, (vertical ? (**f).maxVScroll : (**f).maxHScroll) / unit);
  };
  place(hRect, &(**f).hBar, false);
  place(vRect, &(**f).vBar, true);
}

void vedrawcontrol(VEHandle field, ControlRef bar, Rect* /*update*/) {
  VEHandle f = Field(field);
  if (!f || !bar) return;
  Rect r;
  GetControlBounds(bar, &r);
  if ((**f).flags & VEFLAG_VISIBLE) {
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    RGBColor fore, black{0, 0, 0};
    GetForeColor(&fore);
    RGBForeColor(&black);
    FrameRect(&r);
    RGBForeColor(&fore);
    SetPenState(&pen);
    Draw1Control(bar);
  } else if (!((**f).flags & VEFLAG_NOBACK)) {
    InsetRect(&r, 1, 1);
    fillback(f, &r);
  }
}

void veactivatescroll(ControlRef bar, Boolean active) {
  if (!bar) return;
  HiliteControl(bar, active ? 0 : 255);
  Rect r;
  GetControlBounds(bar, &r);
  InsetRect(&r, 1, 1);
  InvalRect(&r);
}
