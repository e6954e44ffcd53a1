#include "carbonlite/DateTime.h"

#include <ctime>
#include <time.h>
#include <unistd.h>

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kUnixTo1904 = 2082844800u;

struct ManualClock {
  bool on = false;
  uint32_t date = 0;
  uint64_t micros0 = 0;  // microseconds when frozen
  uint64_t elapsed = 0;  // advanced since
} gManual;

int32_t gSeed = 1;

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
  loc->gmtDelta = int32_t((uint32_t(off) & 0xFFFFFFu) | (dst ? 0x80000000u : 0u));
}

void Microseconds(UnsignedWide* micros) {
  if (gReadHook) gReadHook(gReadContext);
  uint64_t m = NowMicros();
  micros->hi = uint32_t(m >> 32);
  micros->lo = uint32_t(m);
}

uint32_t TickCount() { return uint32_t(NowMicros() * 60u / 1000000u); }

// Waits until TickCount has moved on by `ticks`; the manual clock is moved to
// the start of that tick.
void Delay(uint32_t ticks, uint32_t* finalTicks) {
  uint32_t target = TickCount() + ticks;
  if (gManual.on) {
    uint64_t now = NowMicros();
    uint64_t start = (uint64_t(now * 60u / 1000000u) + ticks) * 1000000u;
    start = (start + 59u) / 60u;
    if (start > now) cl::test::Advance(start - now);
  } else {
    while (int32_t(TickCount() - target) < 0) usleep(2000);
  }
  if (finalTicks) *finalTicks = TickCount();
}

int16_t Random() {
  gSeed = int32_t((int64_t(gSeed) * 16807) % 2147483647);
  int16_t r = int16_t(uint16_t(uint32_t(gSeed) & 0xFFFFu));
  return r == -32768 ? 0 : r;
}

int32_t GetQDGlobalsRandomSeed() { return gSeed; }
void SetQDGlobalsRandomSeed(int32_t seed) { gSeed = seed; }

namespace cl::test {
void UseManualClock(uint32_t date, uint64_t micros) { gManual = {true, date, micros, 0}; }
void Advance(uint64_t micros) { gManual.elapsed += micros; }
void UseRealClock() { gManual = {}; }
void OnMicrosecondsRead(void (*hook)(void* context), void* context) {
  gReadHook = hook;
  gReadContext = context;
}
}  // namespace cl::test
