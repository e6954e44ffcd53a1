/*
 * Manages the current port, the ports made by CreateNewPort and the host windows, each of which
 * contains its own port. The screen is itself a port, and it stands in whenever no other is
 * current. Ports get their pixels from a Raster, which may be shared, as with the screen, or made
 * at first use. Coordinate conversion depends on the current port, so SetPort has to come before
 * it.
 */
#include <memory>
#include <set>

#include <algorithm>

#include "Ports/PortState.h"

namespace cl::qd {

OpaqueGrafPtr& Screen() {
  // Its raster makes its pixels (3 MB) when something first draws: most
  // runs never draw on the screen itself.
  static OpaqueGrafPtr screen = [] {
    OpaqueGrafPtr s;
    s.bounds = {0, 0, 768, 1024};
    s.raster = std::make_shared<Raster>(s.bounds);
    return s;
  }();
  return screen;
}

// Never destroyed: windows may be disposed by other statics' destructors.
std::vector<OpaqueWindowPtr*>& Windows() {
  static auto* w = new std::vector<OpaqueWindowPtr*>;
  return *w;
}

}  // namespace cl::qd

namespace {

using cl::qd::Screen;

// Ports made by CreateNewPort. Window ports are not entered, because they are members of their
// window and must not be deleted alone.
std::set<GrafPtr>& Ports() {
  static std::set<GrafPtr> ports;
  return ports;
}

GrafPtr gCurrent = nullptr;

}  // namespace

namespace cl::qd {
// Never null, so callers can use the result without a test.
OpaqueGrafPtr* Current() { return gCurrent ? gCurrent : &Screen(); }
Raster& RasterOf(OpaqueGrafPtr& port) {
  // Sized from the bounds at the time of first use.
  if (!port.raster) port.raster = std::make_shared<Raster>(port.bounds);
  return *port.raster;
}
}  // namespace cl::qd

using cl::qd::Current;

void GetPort(GrafPtr* port) { *port = Current(); }
void SetPort(GrafPtr port) { gCurrent = port ? port : &Screen(); }
CGrafPtr GetQDGlobalsThePort() { return Current(); }

BitMap* GetQDGlobalsScreenBits(BitMap* screenBits) {
  screenBits->baseAddr = nullptr;
  screenBits->rowBytes = 0;
  screenBits->bounds = Screen().bounds;
  return screenBits;
}

Boolean QDSwapPort(CGrafPtr port, CGrafPtr* old) {
  GrafPtr was = Current();
  // Written before SetPort, so the caller can pass the value back later to restore the port.
  if (old) *old = was;
  SetPort(port);
  return was != Current();
}

CGrafPtr CreateNewPort() {
  // A new port draws on the screen, as the platform's do.
  auto* p = new OpaqueGrafPtr;
  p->bounds = Screen().bounds;
  // Shares the raster rather than copying it: what this port draws shows on the screen, and the
  // pixels outlive the port.
  p->raster = Screen().raster;
  Ports().insert(p);
  return p;
}

void DisposePort(CGrafPtr port) {
  if (!Ports().erase(port) || port->window) return;  // window ports go with their window
  // Falls back to the screen, as gCurrent would otherwise point to the deleted port.
  if (gCurrent == port) gCurrent = nullptr;
  delete port;
}

Boolean IsValidPort(CGrafPtr port) {
  return port == &Screen() || Ports().count(port) || (port && port->window);
}

Rect* GetPortBounds(CGrafPtr port, Rect* bounds) {
  *bounds = port->bounds;
  return bounds;
}

void SetPortBounds(CGrafPtr port, const Rect* bounds) {
  port->bounds = *bounds;
  // The next RasterOf makes a new raster with the new bounds, so whatever was drawn before is gone
  // and the window starts white.
  if (port->window) port->raster.reset();  // a window's pixels follow its size
}

CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }

namespace cl {

WindowRef NewHostWindow(const Rect& bounds, const std::string& title) {
  auto* w = new OpaqueWindowPtr;
  // The port starts at 0,0 and the global corner goes into origin. Bounds with top 40, left 60,
  // bottom 240 and right 360 give a port 200 high and 300 wide with its origin at v 40, h 60.
  w->port.bounds = {0, 0, int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left)};
  w->port.window = w;
  w->origin = {bounds.top, bounds.left};
  w->title = title;
  cl::qd::Windows().push_back(w);
  return w;
}

void DisposeHostWindow(WindowRef window) {
  if (!window) return;
  if (gCurrent == &window->port) gCurrent = nullptr;
  auto& ws = cl::qd::Windows();
  ws.erase(std::remove(ws.begin(), ws.end(), window), ws.end());
  delete window;
}

std::string WindowTitle(WindowRef window) { return window ? window->title : std::string(); }
Point WindowOrigin(WindowRef window) { return window ? window->origin : Point{0, 0}; }

}  // namespace cl

void LocalToGlobal(Point* pt) {
  const Point o = cl::WindowOrigin(Current()->window);
  pt->v = int16_t(pt->v + o.v);
  pt->h = int16_t(pt->h + o.h);
}

void GlobalToLocal(Point* pt) {
  // A port without a window has the origin 0,0, so its points pass unchanged. In a window at v 40,
  // h 60, the global point v 50, h 70 becomes v 10, h 10.
  const Point o = cl::WindowOrigin(Current()->window);
  pt->v = int16_t(pt->v - o.v);
  pt->h = int16_t(pt->h - o.h);
}
