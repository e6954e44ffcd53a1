#include <memory>
#include <set>

#include "carbonlite/Quickdraw.h"

struct OpaqueGrafPtr {
  Rect bounds{0, 0, 0, 0};
  OpaqueWindowPtr* window = nullptr;
};

struct OpaqueWindowPtr {
  OpaqueGrafPtr port;
  Point origin{0, 0};  // global
  std::string title;
};

namespace {

OpaqueGrafPtr& Screen() {
  static OpaqueGrafPtr screen{{0, 0, 768, 1024}, nullptr};
  return screen;
}

std::set<GrafPtr>& Ports() {
  static std::set<GrafPtr> ports;
  return ports;
}

GrafPtr gCurrent = nullptr;

GrafPtr Current() { return gCurrent ? gCurrent : &Screen(); }

}  // namespace

void GetPort(GrafPtr* port) { *port = Current(); }
void SetPort(GrafPtr port) { gCurrent = port ? port : &Screen(); }
CGrafPtr GetQDGlobalsThePort() { return Current(); }

Boolean QDSwapPort(CGrafPtr port, CGrafPtr* old) {
  GrafPtr was = Current();
  if (old) *old = was;
  SetPort(port);
  return was != Current();
}

CGrafPtr CreateNewPort() {
  auto* p = new OpaqueGrafPtr;
  Ports().insert(p);
  return p;
}

void DisposePort(CGrafPtr port) {
  if (!Ports().erase(port) || port->window) return;  // window ports go with their window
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

void SetPortBounds(CGrafPtr port, const Rect* bounds) { port->bounds = *bounds; }

CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }

namespace cl {

WindowRef NewHostWindow(const Rect& bounds, const std::string& title) {
  auto* w = new OpaqueWindowPtr;
  w->port.bounds = {0, 0, int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left)};
  w->port.window = w;
  w->origin = {bounds.top, bounds.left};
  w->title = title;
  return w;
}

void DisposeHostWindow(WindowRef window) {
  if (!window) return;
  if (gCurrent == &window->port) gCurrent = nullptr;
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
  const Point o = cl::WindowOrigin(Current()->window);
  pt->v = int16_t(pt->v - o.v);
  pt->h = int16_t(pt->h - o.h);
}
