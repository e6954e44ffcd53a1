// Clocks and randomness. Time and random numbers in the plug-in half come
// from here only.
//
// The clocks are real by default; cl::test::UseManualClock freezes them
// (date, microseconds and ticks) until cl::test::Advance moves them.
// Random: the seed starts at 1; each call sets it to 16807 × seed mod
// 2,147,483,647 and answers its low 16 bits as a signed value, -32768 answered
// as 0.
#pragma once

#include <vector>

#include "carbonlite/MacTypes.h"

// Seconds since 1904-01-01 00:00 local time.
CL_API void GetDateTime(uint32_t* seconds);

struct MachineLocation {
  Fract latitude;
  Fract longitude;
  // Low 24 bits: seconds east of GMT (signed); high byte: daylight saving
  // (0x80 when in effect).
  int32_t gmtDelta;
};
CL_API void ReadLocation(MachineLocation* loc);
// The signed 24-bit GMT offset of a location.
inline int32_t GmtOffset(const MachineLocation& loc) {
  return int32_t(uint32_t(loc.gmtDelta) << 8) >> 8;
}

// A date (seconds since 1904, local) in the system's English forms:
// shortDate "12/19/2026", longDate "Saturday, December 19, 2026", abbrevDate
// "Sat, Dec 19, 2026"; the intl resource is not used.
enum DateForm : uint8_t { shortDate = 0, longDate = 1, abbrevDate = 2 };
CL_API void DateString(uint32_t seconds, DateForm form, Str255 out, Handle intl);
struct DateTimeRec {
  int16_t year, month, day, hour, minute, second;
  int16_t dayOfWeek;  // 1 Sunday .. 7 Saturday
};
// The calendar fields of a date (seconds since 1904, local).
CL_API void SecondsToDate(uint32_t seconds, DateTimeRec* d);
// A time as "1:05 PM", or "1:05:09 PM" with seconds.
CL_API void TimeString(uint32_t seconds, Boolean wantSeconds, Str255 out, Handle intl);

CL_API void Microseconds(UnsignedWide* micros);
// 60 a second, from the same counter as Microseconds.
CL_API uint32_t TickCount();
CL_API void Delay(uint32_t ticks, uint32_t* finalTicks);

CL_API int16_t Random();
CL_API int32_t GetQDGlobalsRandomSeed();
CL_API void SetQDGlobalsRandomSeed(int32_t seed);

namespace cl::test {
// Freezes the clocks at `date` (seconds since 1904, GMT offset 0) and
// `micros`. Under the manual clock Delay advances it.
CL_API void UseManualClock(uint32_t date, uint64_t micros);
CL_API void Advance(uint64_t micros);
CL_API void UseRealClock();
// Random answers these values in order, then its seeded sequence again
// (which the scripted values leave untouched).
CL_API void ScriptRandom(const std::vector<int16_t>& values);
// Calls hook(context) at every Microseconds call, before the reading (null:
// none). A test of code that waits for the clock to move advances the manual
// clock from here.
CL_API void OnMicrosecondsRead(void (*hook)(void* context), void* context);
// Calls hook(context) after every Advance of the manual clock (null: none).
CL_API void OnAdvance(void (*hook)(void* context), void* context);
}  // namespace cl::test
