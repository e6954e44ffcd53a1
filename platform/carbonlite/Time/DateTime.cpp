/*
 * Supplies the time of day, a microsecond and tick counter, date and time text, and random
 * numbers. NowMicros chooses between the system's monotonic clock and a manual clock that moves
 * only through Advance, and the counters and Delay are built on it. Dates are unsigned seconds
 * since 1904 in local time. The clock, hooks, seed and random script are plain globals without
 * locking.
 */
#include "carbonlite/DateTime.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kUnixTo1904 = 2082844800u;

// date and micros0 stay as set; elapsed is added to both, so the date and the counter move in
// step.
struct ManualClock {
  bool on = false;
  uint32_t date = 0;
  uint64_t micros0 = 0;  // microseconds when frozen
  uint64_t elapsed = 0;  // advanced since
} gManual;

// Must not be 0: Random multiplies the seed, so 0 would stay 0.
int32_t gSeed = 1;

void (*gAdvanceHook)(void*) = nullptr;
void* gAdvanceContext = nullptr;
void (*gReadHook)(void*) = nullptr;
void* gReadContext = nullptr;

uint64_t RealMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t NowMicros() { return gManual.on ? gManual.micros0 + gManual.elapsed : RealMicros(); }

long LocalOffset(bool* dst) {
  time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  if (dst) *dst = t.tm_isdst > 0;
  return t.tm_gmtoff;
}

}  // namespace

// The sums are modulo 2^32, so an offset west of UTC, negative before the cast, subtracts as it
// should.
void GetDateTime(uint32_t* seconds) {
  if (gManual.on)
    *seconds = gManual.date + uint32_t(gManual.elapsed / 1000000u);
  else
    *seconds = uint32_t(time(nullptr)) + kUnixTo1904 + uint32_t(LocalOffset(nullptr));
}

void ReadLocation(MachineLocation* loc) {
  loc->latitude = 0;
  loc->longitude = 0;
  bool dst = false;
  long off = gManual.on ? 0 : LocalOffset(&dst);
  // The low 24 bits hold the offset in seconds, the top bit daylight saving time. One hour west,
  // -3600, is stored as 0xFFF1F0, so a reader must extend the sign from bit 23.
  loc->gmtDelta = int32_t((uint32_t(off) & 0xFFFFFFu) | (dst ? 0x80000000u : 0u));
}

void Microseconds(UnsignedWide* micros) {
  // The hook runs before the clock is read, so time it adds with Advance shows in this result.
  if (gReadHook) gReadHook(gReadContext);
  uint64_t m = NowMicros();
  micros->hi = uint32_t(m >> 32);
  micros->lo = uint32_t(m);
}

// Multiplying before dividing keeps the fraction: 16666 microseconds are still tick 0, 16667 are
// tick 1.
uint32_t TickCount() { return uint32_t(NowMicros() * 60u / 1000000u); }

// Waits until TickCount has moved on by `ticks`; the manual clock is moved to
// the start of that tick.
void Delay(uint32_t ticks, uint32_t* finalTicks) {
  // The target may wrap past 2^32; the real wait tests the signed difference, which stays right
  // for delays below 2^31 ticks.
  uint32_t target = TickCount() + ticks;
  if (gManual.on) {
    uint64_t now = NowMicros();
    uint64_t start = (uint64_t(now * 60u / 1000000u) + ticks) * 1000000u;
    // Rounds up to the first microsecond inside the tick. One tick from 0 gives 1000059 / 60 =
    // 16667; rounding down to 16666 would still read as tick 0.
    start = (start + 59u) / 60u;
    if (start > now) cl::test::Advance(start - now);
  } else {
    while (int32_t(TickCount() - target) < 0) usleep(2000);
  }
  if (finalTicks) *finalTicks = TickCount();
}

namespace {
std::vector<int16_t>& Scripted() {
  // Never deleted, so the list stays usable while other statics are destroyed at exit.
  static std::vector<int16_t>* v = new std::vector<int16_t>;
  return *v;
}
size_t gScriptedNext = 0;
}  // namespace

int16_t Random() {
  // Scripted values come first and leave the seed untouched; afterwards the seeded sequence goes
  // on from where it stood.
  if (gScriptedNext < Scripted().size()) return Scripted()[gScriptedNext++];
  // The product needs 64 bits. From seed 1 the seeds are 16807 and 282475249, whose low 16 bits
  // give the results 16807 and 15089.
  gSeed = int32_t((int64_t(gSeed) * 16807) % 2147483647);
  int16_t r = int16_t(uint16_t(uint32_t(gSeed) & 0xFFFFu));
  return r == -32768 ? 0 : r;
}

int32_t GetQDGlobalsRandomSeed() { return gSeed; }
void SetQDGlobalsRandomSeed(int32_t seed) { gSeed = seed; }

namespace cl::test {
void UseManualClock(uint32_t date, uint64_t micros) { gManual = {true, date, micros, 0}; }
void Advance(uint64_t micros) {
  // Time moves before the hook runs, so the hook sees the new time. A hook that itself calls
  // Advance is entered again.
  gManual.elapsed += micros;
  if (gAdvanceHook) gAdvanceHook(gAdvanceContext);
}
void OnAdvance(void (*hook)(void* context), void* context) {
  gAdvanceHook = hook;
  gAdvanceContext = context;
}
// The hooks and the random script stay in place.
void UseRealClock() { gManual = {}; }
void ScriptRandom(const std::vector<int16_t>& values) {
  Scripted() = values;
  gScriptedNext = 0;
}
void OnMicrosecondsRead(void (*hook)(void* context), void* context) {
  gReadHook = hook;
  gReadContext = context;
}
}  // namespace cl::test

namespace {
void Put(Str255 out, const std::string& s) {
  size_t n = s.size() < 255 ? s.size() : 255;
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}
}  // namespace

void DateString(uint32_t seconds, DateForm form, Str255 out, Handle) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // Days since 1904-01-01 (a Friday), then the civil date.
  int64_t days = seconds / 86400;
  // Day 0 gives index 5, Friday.
  int weekday = int((days + 5) % 7);
  // Counting years from March puts the leap day last in the year. For seconds 0, z = 695361, era =
  // 4, doe = 110973, yoe = 303, doy = 306 and mp = 10, which makes January 1; the year is 303 +
  // 1600 + 1 = 1904.
  int64_t z = days - 24107 + 719468;  // days since 0000-03-01
  int64_t era = z / 146097, doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added 1.
  int64_t y = yoe + era * 400 + (m <= 2);
  char b[96];
  if (form == shortDate)
    std::snprintf(b, sizeof b, "%d/%d/%lld", m, d, (long long)y);
  else if (form == longDate)
    std::snprintf(b, sizeof b, "%s, %s %d, %lld", kDays[weekday], kMonths[m - 1], d, (long long)y);
  else
    std::snprintf(b, sizeof b, "%.3s, %.3s %d, %lld", kDays[weekday], kMonths[m - 1], d, (long long)y);
  Put(out, b);
}

void SecondsToDate(uint32_t seconds, DateTimeRec* out) {
  int64_t days = seconds / 86400;
  int64_t z = days - 24107 + 719468;
  int64_t era = z / 146097, doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
  uint32_t s = seconds % 86400;
  out->year = int16_t(yoe + era * 400 + (m <= 2));
  out->month = int16_t(m);
  out->day = int16_t(d);
  out->hour = int16_t(s / 3600);
  out->minute = int16_t(s / 60 % 60);
  out->second = int16_t(s % 60);
  // Days run from 1 for Sunday to 7 for Saturday.
  out->dayOfWeek = int16_t((days + 5) % 7 + 1);
}

void TimeString(uint32_t seconds, Boolean wantSeconds, Str255 out, Handle) {
  uint32_t s = seconds % 86400;
  int h = int(s / 3600), mi = int(s / 60 % 60), se = int(s % 60);
  // Hours 0 and 12 both show as 12; 13 shows as 1.
  int h12 = h % 12 == 0 ? 12 : h % 12;
  char b[32];
  if (wantSeconds)
    std::snprintf(b, sizeof b, "%d:%02d:%02d %s", h12, mi, se, h < 12 ? "AM" : "PM");
  else
    std::snprintf(b, sizeof b, "%d:%02d %s", h12, mi, h < 12 ? "AM" : "PM");
  Put(out, b);
}
