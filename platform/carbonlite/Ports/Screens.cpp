/*
 * Describes one main screen and an optional second one, and supplies cursors from resources or
 * from built-in patterns. Callers walk the devices from GetDeviceList with GetNextDevice until it
 * answers null.
 */
#include <cstring>

#include "carbonlite/Quickdraw.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"

namespace {

constexpr int16_t kMenuBar = 20;

// A handle is a pointer to a pointer, so each device and map has a pointer member to be its
// handle's target. These members point within the same object, which therefore must stay in place;
// S() hands it out by reference.
struct Screens {
  PixMap mainMap{{0, 0, 768, 1024}, 32};
  PixMap secondMap{{0, 0, 0, 0}, 32};
  PixMapPtr mainMapPtr = &mainMap;
  PixMapPtr secondMapPtr = &secondMap;
  GDevice main{0, {0, 0, 768, 1024}, nullptr, &mainMapPtr};
  GDevice second{1, {0, 0, 0, 0}, nullptr, &secondMapPtr};
  GDPtr mainPtr = &main;
  GDPtr secondPtr = &second;
  bool hasSecond = false;
};

Screens& S() {
  static Screens s;
  return s;
}

// The system's cursors, distinct patterns with their hot spots.
Cursor gSystem[4];
CursPtr gSystemPtr[4];

}  // namespace

GDHandle GetDeviceList() { return &S().mainPtr; }
GDHandle GetMainDevice() { return &S().mainPtr; }
GDHandle GetGDevice() { return &S().mainPtr; }

GDHandle GetNextDevice(GDHandle device) {
  Screens& s = S();
  if (device == &s.mainPtr && s.hasSecond) return &s.secondPtr;
  return nullptr;
}

int16_t GetMBarHeight() { return kMenuBar; }

CursHandle GetCursor(int16_t cursorID) {
  if (Handle h = GetResource(FourCC("CURS"), cursorID))
    return GetHandleSize(h) >= Size(sizeof(Cursor)) ? reinterpret_cast<CursHandle>(h) : nullptr;
  if (cursorID < iBeamCursor || cursorID > watchCursor) return nullptr;
  Cursor& c = gSystem[cursorID - 1];
  // Row i of cursor 2 is 0x2222 + i, so row 3 is 0x2225. The pattern is written again at each
  // call, undoing any change made through the handle.
  for (int i = 0; i < 16; ++i) c.data[i] = c.mask[i] = uint16_t(0x1111u * unsigned(cursorID) + unsigned(i));
  c.hotSpot = {8, 8};
  gSystemPtr[cursorID - 1] = &c;
  return &gSystemPtr[cursorID - 1];
}

namespace cl::test {
void SetSecondScreen(const Rect* bounds) {
  Screens& s = S();
  // Null hides the second screen from GetNextDevice but leaves its last bounds stored.
  s.hasSecond = bounds != nullptr;
  if (bounds) s.second.gdRect = s.secondMap.bounds = *bounds;
}

void SetPixelDepth(int16_t bits) { S().mainMap.pixelSize = bits; }
}  // namespace cl::test
