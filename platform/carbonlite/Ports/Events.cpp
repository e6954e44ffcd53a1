/*
 * Simulates the mouse, button and event queue from memory, so input comes from the cl::test
 * setters and PostEvent. A mouse track is a list of global points that StillDown and GetMouse use
 * up one at a time; once it is empty the button reads as up. Queued events stay in posting order,
 * and the calls pick from them by a mask with one bit per event type. Beeps and cursor hiding are
 * only counted.
 */
#include "carbonlite/Events.h"

#include <deque>

#include "carbonlite/DateTime.h"
#include "carbonlite/Quickdraw.h"

namespace {
Point gMouse{0, 0};  // global
bool gDown = false;
std::deque<Point> gTrack;
bool gTracking = false;
bool gTaken = false;  // StillDown moved the mouse since the last GetMouse
std::deque<EventRecord> gQueue;
uint32_t gDblTime = 30, gCaretTime = 30;

// Takes the track's next point; the button goes up when there is none.
bool Advance() {
  if (gTrack.empty()) {
    gTracking = gDown = false;
    return false;
  }
  gMouse = gTrack.front();
  gTrack.pop_front();
  return true;
}
}  // namespace

void GetMouse(Point* pt) {
  // Moves along the track only if StillDown has not just done so. With a track of A, B, a loop of
  // StillDown then GetMouse reads A, then B, and the next StillDown answers false with the mouse
  // still at B. A loop that calls GetMouse alone also gets through the track.
  if (gTracking && !gTaken) Advance();
  gTaken = false;
  *pt = gMouse;
  GlobalToLocal(pt);
}

Boolean Button() { return gDown; }

Boolean StillDown() {
  if (!gTracking) return gDown;
  gTaken = Advance();
  return gTaken;
}
Boolean WaitMouseUp() { return StillDown(); }

Boolean EventAvail(uint16_t mask, EventRecord* event) {
  // The shift binds before the &, so an event whose what is 3 matches a mask with bit 3 (0x0008)
  // set. The oldest match wins, and the event stays queued, unlike in GetNextEvent.
  for (const EventRecord& e : gQueue)
    if (mask >> e.what & 1) {
      *event = e;
      return true;
    }
  *event = EventRecord{nullEvent, 0, TickCount(), gMouse, 0};
  return false;
}

Boolean GetNextEvent(uint16_t mask, EventRecord* event) {
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it)
    if (mask >> it->what & 1) {
      *event = *it;
      gQueue.erase(it);
      return true;
    }
  *event = EventRecord{nullEvent, 0, TickCount(), gMouse, 0};
  return false;
}

OSErr PostEvent(uint16_t what, uint32_t message) {
  gQueue.push_back({what, message, TickCount(), gMouse, 0});
  return noErr;
}

void FlushEvents(uint16_t mask, uint16_t stopMask) {
  for (auto it = gQueue.begin(); it != gQueue.end();) {
    // The first event in stopMask ends the flush and stays queued, as does everything behind it.
    if (stopMask >> it->what & 1) break;
    it = mask >> it->what & 1 ? gQueue.erase(it) : it + 1;
  }
}

uint32_t GetDblTime() { return gDblTime; }
uint32_t GetCaretTime() { return gCaretTime; }

static size_t gBeeps = 0;
void SysBeep(int16_t) { ++gBeeps; }

namespace {
size_t gObscured = 0;
}  // namespace
void ObscureCursor() { ++gObscured; }

namespace cl::test {
size_t Beeps() { return gBeeps; }
size_t ObscuredCursors() { return gObscured; }
void SetMouse(Point global, bool down) {
  gMouse = global;
  gDown = down;
  gTrack.clear();
  gTracking = gTaken = false;
}
void SetMouseTrack(std::vector<Point> global) {
  gTrack.assign(global.begin(), global.end());
  // An empty track means the button is up. The mouse itself doesn't move until the first point is
  // taken.
  gTracking = gDown = !gTrack.empty();
  gTaken = false;
}
void PostKeyDown(uint8_t virtualKey, uint8_t character, uint16_t modifiers) {
  // Key code 0x24 with character 0x0D gives the message 0x240D.
  gQueue.push_back({keyDown, uint32_t(virtualKey) << 8 | character, TickCount(), gMouse, modifiers});
}
void PostEventRecord(const EventRecord& event) { gQueue.push_back(event); }
size_t QueuedEvents() { return gQueue.size(); }
void ClearEvents() { gQueue.clear(); }
void SetDblTime(uint32_t ticks) { gDblTime = ticks; }
void SetCaretTime(uint32_t ticks) { gCaretTime = ticks; }
}  // namespace cl::test

uint32_t KeyTranslate(const void* transData, uint16_t keyCode, uint32_t* state) {
  if (state) *state = 0;  // no dead keys
  const auto* b = static_cast<const uint8_t*>(transData);
  if (!b) return 0;
  // The high byte of keyCode indexes 256 table numbers from offset 2. A big-endian table count
  // follows at 258, then tables of 128 characters from 260. With table 1 and key 0x30 the answer
  // is at 260 + 128 + 48 = 436.
  const uint8_t table = b[2 + (keyCode >> 8)];
  const uint16_t count = uint16_t(b[258] << 8 | b[259]);
  if (table >= count) return 0;
  return b[260 + 128 * size_t(table) + (keyCode & 0x7F)];
}
