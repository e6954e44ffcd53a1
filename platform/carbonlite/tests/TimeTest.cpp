/*
 * Checks the carbonlite clock, calendar and random numbers. The manual clock starts from a date
 * and a microsecond count, and Advance, Delay or a read hook moves it; dates, ticks and
 * microseconds must then agree. Clock, hook and random seed outlive a single call, so the tests
 * set or clear them where they matter.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "carbonlite/DateTime.h"

namespace {

TEST(DateTime, TheManualClockMovesOnlyWhenAdvanced) {
  cl::test::UseManualClock(3880526400u, 1000000);  // 2026-12-19 12:00:00
  uint32_t date = 0;
  GetDateTime(&date);
  EXPECT_EQ(date, 3880526400u);
  UnsignedWide us;
  Microseconds(&us);
  EXPECT_EQ(us.hi, 0u);
  EXPECT_EQ(us.lo, 1000000u);
  // A tick is a sixtieth of a second.
  EXPECT_EQ(TickCount(), 60u);
  MachineLocation loc;
  ReadLocation(&loc);
  EXPECT_EQ(GmtOffset(loc), 0);

  // The count reaches 2.5 seconds, 150 ticks, while the date gains only the whole second.
  cl::test::Advance(1500000);
  GetDateTime(&date);
  EXPECT_EQ(date, 3880526401u);
  EXPECT_EQ(TickCount(), 150u);
  uint32_t final = 0;
  // Delay moves the manual clock itself: 30 ticks are 500000 microseconds.
  Delay(30, &final);
  EXPECT_EQ(final, 180u);
  Microseconds(&us);
  EXPECT_EQ(us.lo, 3000000u);

  // Adds exactly one to the high word.
  cl::test::Advance(uint64_t(1) << 32);
  Microseconds(&us);
  EXPECT_EQ(us.hi, 1u);
  EXPECT_EQ(us.lo, 3000000u);
}

TEST(DateTime, TheRealClockCountsFrom1904InLocalTime) {
  MachineLocation loc;
  ReadLocation(&loc);
  // 2082844800 is the number of seconds from 1904 to 1970.
  int64_t want = int64_t(std::time(nullptr)) + 2082844800 + GmtOffset(loc);
  uint32_t date = 0;
  GetDateTime(&date);
  EXPECT_NEAR(double(date), double(want), 2.0);
  uint32_t t0 = TickCount(), final = 0;
  Delay(2, &final);
  EXPECT_GE(final - t0, 2u);
}

TEST(DateTime, GmtOffsetIsSigned24Bits) {
  // The top byte holds flags; the low 24 bits, 0xFFF1F0, are 0x1000000 - 3600.
  MachineLocation loc{0, 0, int32_t(0x80FFF1F0u)};  // -3600 with daylight saving
  EXPECT_EQ(GmtOffset(loc), -3600);
}

TEST(Random, TheMinimalStandardSequence) {
  EXPECT_EQ(GetQDGlobalsRandomSeed(), 1);
  // Each value is the seed's low 16 bits, signed: the second seed, 282475249, leaves 15089.
  const int16_t first[] = {16807, 15089, -21287, 3114, -18558};
  for (int16_t want : first) EXPECT_EQ(Random(), want);
  SetQDGlobalsRandomSeed(1);
  for (int i = 0; i < 10000; ++i) Random();
  EXPECT_EQ(GetQDGlobalsRandomSeed(), 1043618065);
}

TEST(Random, LowBitsOfMinus32768AnswerZero) {
  SetQDGlobalsRandomSeed(958682087);  // 16807 × this ≡ 32768 (mod 2^31 − 1)
  // Only the answer is replaced; the seed stays 32768.
  EXPECT_EQ(Random(), 0);
  EXPECT_EQ(GetQDGlobalsRandomSeed(), 32768);
}

}  // namespace

namespace {

// A reader waiting for the frozen clock to move advances it from the hook.
TEST(DateTime, TheReadHookRunsBeforeEachMicrosecondsReading) {
  cl::test::UseManualClock(3880526400u, 1000000);
  int reads = 0;
  cl::test::OnMicrosecondsRead([](void* c) {
    if (++*static_cast<int*>(c) == 3) cl::test::Advance(1);
  }, &reads);
  UnsignedWide us{};
  int spins = 0;
  do {
    Microseconds(&us);
    ++spins;
  } while (us.lo == 1000000u);
  EXPECT_EQ(spins, 3);
  EXPECT_EQ(us.lo, 1000001u);
  // The hook points at a local, so it must go before the test returns.
  cl::test::OnMicrosecondsRead(nullptr, nullptr);
  Microseconds(&us);
  EXPECT_EQ(reads, 3);
}

}  // namespace

TEST(DateTime, SecondsToDateGivesTheCalendarFields) {
  struct Case {
    uint32_t seconds;
    // Day of week counts from Sunday as 1.
    DateTimeRec want;
  };
  const Case cases[] = {
      {0, {1904, 1, 1, 0, 0, 0, 6}},
      {86400u * 59, {1904, 2, 29, 0, 0, 0, 2}},
      // 2026-12-28 14:45:07, a Monday.
      {3881313907u, {2026, 12, 28, 14, 45, 7, 2}},
      {0xFFFFFFFFu, {2040, 2, 6, 6, 28, 15, 2}},
  };
  for (const Case& c : cases) {
    DateTimeRec d{};
    SecondsToDate(c.seconds, &d);
    EXPECT_EQ(d.year, c.want.year) << c.seconds;
    EXPECT_EQ(d.month, c.want.month) << c.seconds;
    EXPECT_EQ(d.day, c.want.day) << c.seconds;
    EXPECT_EQ(d.hour, c.want.hour) << c.seconds;
    EXPECT_EQ(d.minute, c.want.minute) << c.seconds;
    EXPECT_EQ(d.second, c.want.second) << c.seconds;
    EXPECT_EQ(d.dayOfWeek, c.want.dayOfWeek) << c.seconds;
  }
}
