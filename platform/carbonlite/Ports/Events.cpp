#include "carbonlite/Events.h"

#include "carbonlite/Quickdraw.h"

namespace {
Point gMouse{0, 0};  // global
bool gDown = false;
}  // namespace

void GetMouse(Point* pt) {
  *pt = gMouse;
  GlobalToLocal(pt);
}

Boolean Button() { return gDown; }

namespace cl::test {
void SetMouse(Point global, bool down) {
  gMouse = global;
  gDown = down;
}
}  // namespace cl::test
