// Event Manager: the mouse and a scripted event queue. There is no pointer
// device: tests place the mouse and its button (cl::test::SetMouse) or give
// it a track (cl::test::SetMouseTrack); at first it is up at 0, 0.
#pragma once

#include <vector>

#include "carbonlite/MacTypes.h"

struct EventRecord {
  uint16_t what;
  uint32_t message;  // key-down: virtual key code in bits 8 to 15, character code in 0 to 7
  uint32_t when;
  Point where;
  uint16_t modifiers;
};

enum : uint16_t { nullEvent = 0, mouseDown = 1, mouseUp = 2, keyDown = 3, keyUp = 4, autoKey = 5, updateEvt = 6 };
enum : uint16_t { mDownMask = 1 << mouseDown, mUpMask = 1 << mouseUp, keyDownMask = 1 << keyDown,
                  keyUpMask = 1 << keyUp, autoKeyMask = 1 << autoKey, updateMask = 1 << updateEvt, everyEvent = 0xFFFF };
enum : uint16_t { cmdKey = 0x0100, shiftKey = 0x0200, alphaLock = 0x0400, optionKey = 0x0800, controlKey = 0x1000 };

// The mouse position in the current port's coordinates. With a track, a
// poll takes the track's next point: StillDown, or GetMouse when no
// StillDown took one since the last GetMouse.
CL_API void GetMouse(Point* pt);
CL_API Boolean Button();
// True while the button is down; with a track, false once it is used up.
CL_API Boolean StillDown();
CL_API Boolean WaitMouseUp();

// The queue: the first event of the mask's kinds (nullEvent and false when
// there is none); GetNextEvent removes it.
CL_API Boolean EventAvail(uint16_t mask, EventRecord* event);
CL_API Boolean GetNextEvent(uint16_t mask, EventRecord* event);
CL_API OSErr PostEvent(uint16_t what, uint32_t message);
CL_API void FlushEvents(uint16_t mask, uint16_t stopMask);

// Ticks: 30 each unless a test sets them.
CL_API uint32_t GetDblTime();
CL_API uint32_t GetCaretTime();

// Hides the pointer until the mouse moves; nothing is shown here, each call
// is counted (cl::test::ObscuredCursors).
CL_API void ObscureCursor();

// The character a key produces through a 'KCHR' keyboard layout (version
// 2: the table index by modifier byte, the tables of 128 characters):
// keyCode bits 0 to 6 the virtual key, 8 to 15 the modifiers' high byte.
// The character comes back in the low byte; 0 for a layout too short.
CL_API uint32_t KeyTranslate(const void* transData, uint16_t keyCode, uint32_t* state);

// The alert sound: nothing is heard; each call is counted (cl::test::Beeps).
CL_API void SysBeep(int16_t duration);

namespace cl::test {
// The mouse at a global position, its button down or up.
CL_API void SetMouse(Point global, bool down);
// The button down along global points; it goes up after the last.
CL_API void SetMouseTrack(std::vector<Point> global);
// Queues a key-down with its virtual key code, character and modifiers.
CL_API void PostKeyDown(uint8_t virtualKey, uint8_t character, uint16_t modifiers = 0);
CL_API void PostEventRecord(const EventRecord& event);
CL_API size_t QueuedEvents();
CL_API void ClearEvents();
CL_API void SetDblTime(uint32_t ticks);
CL_API void SetCaretTime(uint32_t ticks);
// SysBeep calls since the start.
CL_API size_t Beeps();
CL_API size_t ObscuredCursors();
}  // namespace cl::test
