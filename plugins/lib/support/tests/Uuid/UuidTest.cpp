#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/Network.h"
#include "support/VuuId.h"
#include "vfhost/HostTest.h"

namespace {

// The fixture's clock: 2026-12-19 12:00:00 UTC in 100-ns intervals since
// 1582-10-15, written from the calendar independently of the generator.
constexpr uint64_t kUnixSeconds = 1797681600;  // date -u -d 2026-12-19T12:00:00 +%s
constexpr uint64_t kNow = kUnixSeconds * 10000000 + 0x01B21DD213814000ull;

uint64_t Timestamp(const VuuId& id) {
  return uint64_t(id.time_hi_and_version & 0x0FFF) << 48 | uint64_t(id.time_mid) << 32 | id.time_low;
}

uint16_t ClockSeq(const VuuId& id) {
  return uint16_t((id.clock_seq_hi_and_reserved & 0x3F) << 8 | id.clock_seq_low);
}

std::string Text(const VuuId& id) {
  unsigned char t[37];
  id.GetString(t);
  return std::string(reinterpret_cast<char*>(t + 1), t[0]);
}

std::string DataText(const VuuId& id) {
  unsigned char t[46];
  id.GetDataString(t);
  return std::string(reinterpret_cast<char*>(t + 1), t[0]);
}

VuuId Parse(const std::string& text) {
  unsigned char t[46];
  std::memset(t, '7', sizeof t);  // digits past the length must not be read
  t[0] = uint8_t(text.size());
  std::memcpy(t + 1, text.data(), std::min<size_t>(text.size(), 45));
  return VuuId(t);
}

// The 16 bytes in RFC 4122 order, from the fields.
std::string UuidBytesHex(const VuuId& id) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%04x%04x%02x%02x", unsigned(id.time_low), unsigned(id.time_mid),
                unsigned(id.time_hi_and_version), id.clock_seq_hi_and_reserved, id.clock_seq_low);
  std::string s = buf;
  for (uint8_t b : id.node) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

using Bytes = std::vector<uint8_t>;

Bytes StateFile(const std::array<uint8_t, 6>& addr, uint64_t timeLast, uint16_t adjust, uint16_t seq) {
  Bytes b(addr.begin(), addr.end());
  for (int k = 7; k >= 0; --k) b.push_back(uint8_t(timeLast >> (8 * k)));
  b.push_back(uint8_t(adjust >> 8));
  b.push_back(uint8_t(adjust));
  b.push_back(uint8_t(seq >> 8));
  b.push_back(uint8_t(seq));
  return b;
}

// The generator's first value when seeded from kNow, worked by hand:
// kNow = 0x01F1FBA3B760A000; the seed folds its 16-bit quarters,
// 0xA000 ^ 0xB760 ^ 0xFBA3 ^ 0x01F1 = 0xED32 (60722); the first step moves
// m to 978, ia to 13020 and ib to 178261, so irand = (4181 + 60722) * 978 +
// 13020 + 178261 = 63666415 = 0x03CB78EF, and the value is
// 0x03CB ^ 0x38EF = 0x3B24.
constexpr uint16_t kFirstRandom = 0x3B24;

class UuidTest : public vfhost::HostTest {
 protected:
  std::string StatePath() const { return disk() + "/System Folder/Preferences/VuuId Prefs"; }
  void WriteState(const Bytes& b) const {
    std::ofstream(StatePath(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  Bytes ReadState() const {
    std::ifstream in(StatePath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  VuuId Make() {
    VuuId id;
    CreateVuuId(id);
    return id;
  }
};

TEST_F(UuidTest, TheNilIdentifierPrintsAsZeroDigits) {
  const VuuId nil;
  EXPECT_EQ(Text(nil), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(DataText(nil), "00000000-0000-0000-0000-000000000000-00000000");
  unsigned char t[37];
  nil.GetString(t);
  EXPECT_EQ(t[0], 36);
  unsigned char d[46];
  nil.GetDataString(d);
  EXPECT_EQ(d[0], 45);
}

TEST_F(UuidTest, TextFormsRoundTripAllTwentyBytesInEitherCase) {
  std::mt19937 rng(108);
  for (int k = 0; k < 50; ++k) {
    const uint32_t words[5] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()),
                               uint32_t(rng())};
    const VuuId id(words);
    SCOPED_TRACE(DataText(id));
    for (const std::string& text : {DataText(id), [&] {
           std::string s = DataText(id);
           for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
           return s;
         }()}) {
      const VuuId back = Parse(text);
      EXPECT_EQ(std::memcmp(&back, &id, sizeof id), 0);
    }
    uint32_t again[5];
    id.GetUuIdData(again);
    EXPECT_EQ(std::memcmp(again, words, sizeof words), 0);
  }
}

TEST_F(UuidTest, TheFiveWordFormIsTheBigEndianImage) {
  const uint32_t words[5] = {0x01234567, 0x89ABCDEF, 0x0011A2B3, 0xC4D5E6F7, 42};
  const VuuId id(words);
  EXPECT_EQ(Text(id), "01234567-89AB-CDEF-0011-A2B3C4D5E6F7");
  EXPECT_EQ(DataText(id), "01234567-89AB-CDEF-0011-A2B3C4D5E6F7-0000002A");
  EXPECT_EQ(id.time_mid, 0x89AB);
  EXPECT_EQ(id.time_hi_and_version, 0xCDEF);
  EXPECT_EQ(id.clock_seq_hi_and_reserved, 0x00);
  EXPECT_EQ(id.clock_seq_low, 0x11);
  EXPECT_EQ(id.node[0], 0xA2);
  EXPECT_EQ(id.node[5], 0xF7);
}

TEST_F(UuidTest, ShortAndOddTextsAreReadWithinTheirLength) {
  struct Case {
    std::string text;
    std::string want;  // the 46-byte form of the result
  } cases[] = {
      {"", "00000000-0000-0000-0000-000000000000-00000000"},
      {"0123", "00000123-0000-0000-0000-000000000000-00000000"},
      {"01234567-89AB-CDEF-0011-A2B3C4D5E6F7", "01234567-89AB-CDEF-0011-A2B3C4D5E6F7-00000000"},
      {"{01234567 89ab cdef 0011 a2b3c4d5e6f7 2a}", "01234567-89AB-CDEF-0011-A2B3C4D5E6F7-0000002A"},
      // A separator inside a group ends that group early and is consumed.
      {"12-34", "00000012-0034-0000-0000-000000000000-00000000"},
      {"xyz-", "00000000-0000-0000-0000-000000000000-00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DataText(Parse(c.text)), c.want);
  }
  // More than 45 characters: the rest is not read.
  unsigned char t[46];
  std::memset(t, 'F', sizeof t);
  t[0] = 200;
  EXPECT_EQ(DataText(VuuId(t)), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF-FFFFFFFF");
}

TEST_F(UuidTest, LongFromHexConsumesTheCharacterThatEndsIt) {
  const unsigned char text[] = "1aG9";
  const unsigned char* p = text;
  EXPECT_EQ(VuuId::LongFromHex(&p, 8), 0x1Au);
  EXPECT_EQ(p, text + 3);
  p = text;
  EXPECT_EQ(VuuId::LongFromHex(&p, 1), 0x1u);
  EXPECT_EQ(p, text + 1);
  p = text;
  EXPECT_EQ(VuuId::LongFromHex(&p, 8, text + 1), 0x1u);
  EXPECT_EQ(p, text + 1);
  for (int c = 0; c < 256; ++c) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(VuuId::IsHex(uint8_t(c)), hex) << c;
  }
}

TEST_F(UuidTest, IdentifiersDifferingOnlyInTheExtraWordCompareEqual) {
  const uint32_t a[5] = {1, 2, 3, 4, 5};
  const uint32_t b[5] = {1, 2, 3, 4, 6};
  const uint32_t c[5] = {1, 2, 3, 5, 5};
  EXPECT_TRUE(VuuId(a) == VuuId(b));
  EXPECT_FALSE(VuuId(a) != VuuId(b));
  EXPECT_TRUE(VuuId(a) != VuuId(c));
}

TEST_F(UuidTest, IdentifiersOfOneClockReadingDifferByTheCounter) {
  const VuuId a = Make();
  const VuuId b = Make();
  // The start time is the clock's reading, so the first identifier is the
  // first of that reading, counted 1.
  EXPECT_EQ(Timestamp(a), kNow + 1);
  EXPECT_EQ(b.time_low - a.time_low, 1u);
  for (const VuuId& id : {a, b}) {
    EXPECT_EQ(id.time_hi_and_version & 0xF000, 0x1000);
    EXPECT_EQ(id.clock_seq_hi_and_reserved & 0xC0, 0x80);
    EXPECT_EQ(id.extra, 0u);
    EXPECT_EQ(std::vector<uint8_t>(id.node, id.node + 6), (std::vector<uint8_t>{2, 0, 0, 0, 0, 1}));
  }
  // Without a state file the clock sequence is the generator's first value.
  EXPECT_EQ(ClockSeq(a), kFirstRandom & 0x3FFF);
  EXPECT_EQ(ClockSeq(b), ClockSeq(a));
  cl::test::Advance(1);
  const VuuId c = Make();
  EXPECT_EQ(Timestamp(c), kNow + 10);  // a new reading counts from 0
}

// A microsecond is 10 intervals: once more than 10 identifiers share one
// reading, the next reading lies within the stamps already given out, and
// its identifiers continue after the last one instead of repeating them.
TEST_F(UuidTest, AReadingWithinTheStampsGivenOutContinuesAfterThem) {
  std::vector<uint64_t> stamps;
  for (int k = 0; k < 12; ++k) stamps.push_back(Timestamp(Make()));  // kNow + 1 to kNow + 12
  cl::test::Advance(1);  // kNow + 10
  for (int k = 0; k < 3; ++k) stamps.push_back(Timestamp(Make()));
  cl::test::Advance(1);  // kNow + 20, past them
  stamps.push_back(Timestamp(Make()));
  std::vector<uint64_t> want;
  for (uint64_t k = 1; k <= 15; ++k) want.push_back(kNow + k);
  want.push_back(kNow + 20);
  EXPECT_EQ(stamps, want);
}

TEST_F(UuidTest, AStateFileShorterThan18BytesStartsFromTheCurrentTime) {
  const Bytes full = StateFile({1, 2, 3, 4, 5, 6}, kNow - 10000000, 7, 0x1234);
  WriteState(Bytes(full.begin(), full.begin() + 17));
  const VuuId id = Make();
  EXPECT_EQ(Timestamp(id), kNow + 1);
  EXPECT_EQ(ClockSeq(id), kFirstRandom & 0x3FFF);
}

TEST_F(UuidTest, PythonReadsTheFixtureTimestampAndNode) {
  WriteState(StateFile({0, 0, 0, 0, 0, 0}, kNow - 10000000, 0, 0x1234));
  const VuuId id = Make();
  EXPECT_EQ(Timestamp(id), kNow);  // a later reading than the saved one: counter 0
  EXPECT_EQ(ClockSeq(id), 0x1234);
  const std::string out = RunCommand(
      "/usr/bin/python3 -c \"import sys, uuid; u = uuid.UUID(sys.argv[1]); "
      "print(u.version, u.variant == uuid.RFC_4122, u.time, u.node, u.clock_seq)\" " +
      Text(id));
  EXPECT_EQ(out, "1 True " + std::to_string(kNow) + " " + std::to_string(0x020000000001ull) + " " +
                     std::to_string(0x1234) + "\n");
}

TEST_F(UuidTest, TextsOfUuidgenParseIntoPythonsBytes) {
  std::string texts;
  for (int k = 0; k < 5; ++k) texts += RunCommand("uuidgen -t");
  std::istringstream in(texts);
  std::vector<std::string> list;
  std::string t;
  std::string args;
  while (in >> t) {
    list.push_back(t);
    args += " " + t;
  }
  ASSERT_EQ(list.size(), 5u);
  std::istringstream want(RunCommand(
      "/usr/bin/python3 -c \"import sys, uuid\nfor t in sys.argv[1:]: print(uuid.UUID(t).bytes.hex())\"" + args));
  for (const std::string& text : list) {
    SCOPED_TRACE(text);
    std::string hex;
    ASSERT_TRUE(want >> hex);
    const VuuId id = Parse(text);
    EXPECT_EQ(UuidBytesHex(id), hex);
    EXPECT_EQ(id.extra, 0u);
    EXPECT_EQ(id.time_hi_and_version >> 12, 1);
  }
}

TEST_F(UuidTest, AClockSetBackTakesTheNextClockSequence) {
  const VuuId a = Make();
  cl::test::UseManualClock(3880526400u, 500000);  // half a second back
  const VuuId b = Make();
  EXPECT_EQ(ClockSeq(b), (ClockSeq(a) + 1) & 0x3FFF);
  EXPECT_EQ(Timestamp(b), kNow - 5000000);
}

TEST_F(UuidTest, TheClockSequenceWrapsFrom3FFFTo1) {
  struct Case {
    uint16_t saved, want;
  } cases[] = {{0x3FFE, 0x3FFF}, {0x3FFF, 1}, {0xFFFF, 1}, {0x0000, 1}, {0x4005, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    // A saved time ahead of the clock: the clock has gone back.
    WriteState(StateFile({}, kNow + 10000000, 0, c.saved));
    VuuId_Init();
    EXPECT_EQ(ClockSeq(Make()), c.want);
  }
}

TEST_F(UuidTest, DeinitWritesTheStateThatInitReadsBack) {
  const Bytes saved = StateFile({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, kNow - 123, 0xBEEF, 0x0777);
  WriteState(saved);
  VuuId_Init();
  const VuuId id = Make();
  EXPECT_EQ(Timestamp(id), kNow);
  VuuId_Deinit();
  // The kept fields unchanged, time_last the raw reading, the sequence as read.
  EXPECT_EQ(ReadState(), StateFile({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, kNow, 0xBEEF, 0x0777));

  // A later start reads the same time and sequence: set the clock back and
  // the next identifier carries that sequence + 1.
  VuuId_Init();
  cl::test::UseManualClock(3880526400u, 999999);
  EXPECT_EQ(ClockSeq(Make()), 0x0778);
  VuuId_Deinit();
  const Bytes after = ReadState();
  ASSERT_EQ(after.size(), 18u);
  EXPECT_EQ(after[16] << 8 | after[17], 0x0778);
}

// The state is written over a longer file and the file cut to it: nothing
// of the old tail stays behind.
TEST_F(UuidTest, DeinitOverALongerFileLeavesTheStateAlone) {
  Bytes longer = StateFile({1, 2, 3, 4, 5, 6}, kNow - 123, 0x0102, 0x0304);
  longer.insert(longer.end(), 12, 0xEE);
  WriteState(longer);
  VuuId_Init();
  VuuId_Deinit();
  EXPECT_EQ(ReadState(), StateFile({1, 2, 3, 4, 5, 6}, kNow - 123, 0x0102, 0x0304));
}

TEST_F(UuidTest, DeinitWithoutAFileCreatesIt) {
  const VuuId id = Make();
  VuuId_Deinit();
  EXPECT_EQ(ReadState(), StateFile({}, kNow, 0, kFirstRandom));

  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(StatePath(), &spec), noErr);
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdType, FourCC("pref"));
  EXPECT_EQ(info.fdCreator, FourCC("VUID"));
  EXPECT_EQ(ClockSeq(id), kFirstRandom & 0x3FFF);
}

TEST_F(UuidTest, ThePerTickCounterWaitsAt7FFFForTheClockToMove) {
  VuuId last;
  for (int k = 1; k <= 0x7FFF; ++k) last = Make();
  EXPECT_EQ(Timestamp(last), kNow + 0x7FFF);
  // The next one reads the frozen clock until the hook moves it, on the
  // fifth reading.
  struct Hook {
    int reads = 0;
  } hook;
  cl::test::OnMicrosecondsRead([](void* c) {
    if (++static_cast<Hook*>(c)->reads == 5) cl::test::Advance(1);
  }, &hook);
  const VuuId waited = Make();
  cl::test::OnMicrosecondsRead(nullptr, nullptr);
  EXPECT_EQ(hook.reads, 5);
  // The new reading, kNow + 10, lies within the stamps given out: the
  // identifier follows the last of them.
  EXPECT_EQ(Timestamp(waited), kNow + 0x8000);
  EXPECT_EQ(ClockSeq(waited), ClockSeq(last));
}

TEST_F(UuidTest, WithoutAnAddressTheNodeIsRandomWithTheMulticastBit) {
  cl::test::SetEthernetAddress(nullptr);
  const VuuId a = Make();
  const VuuId b = Make();
  EXPECT_EQ(a.node[0] & 0x01, 0x01);
  EXPECT_EQ(std::memcmp(a.node, b.node, 6), 0);
  const uint8_t fixed[6] = {0x02, 0, 0, 0, 0, 0x01};
  EXPECT_NE(std::memcmp(a.node, fixed, 6), 0);
}

}  // namespace
