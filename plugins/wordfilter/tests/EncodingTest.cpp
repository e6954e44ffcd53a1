// The Word filter's text-encoding helpers over the shipped 'UMAP' tables,
// with the C library's iconv program as the independent reference for the
// Mac single-byte encodings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "support/Unicode.h"
#include "wordfilter/Encoding.h"

namespace {

// Tests that convert text run on this fixture because the conversions look characters up in the
// 'UMAP' resources. The table tests further down use plain TEST, so their lookups have to work
// without this set-up.
class EncodingTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no conversion is tried without
    // its tables.
    ASSERT_GE(cl::OpenResFilePath(UMAP_RSRC, fsRdPerm), 0) << UMAP_RSRC;
    UnicodeInitRec init{FourCC("UMAP"), 0};
    ASSERT_EQ(unicode_init(&init), noErr);
    // A global that unicode2multibyte sets as a side effect. It is cleared so that a test doesn't
    // see the value an earlier one left.
    spacechartype = 0;
  }
};

// Little-endian units as a Word file stores them.
std::vector<uint8_t> FileUnits(std::initializer_list<uint16_t> units) {
  // The bytes are split by shifting, not by copying memory, so the order is the same on any host:
  // 0x2003 becomes 03 20.
  std::vector<uint8_t> b;
  for (uint16_t u : units) b.insert(b.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
  return b;
}

TEST_F(EncodingTest, FromUnicode) {
  struct Case {
    const char* name;
    std::initializer_list<uint16_t> units;
    // True when the source units are little-endian as in a file, false when they are in the host's
    // own order.
    bool fromfile;
    // Signed, as unicode2multibyte takes it: the 255 of the last row arrives as -1, and that row
    // expects no output.
    int8_t encoding;
    std::string bytes;
    // What spacechartype must hold afterwards: 3 after an em space, 2 after an en space, 0 when
    // neither occurred. The space itself comes out as a plain ' '.
    uint8_t space;
  } cases[] = {
      {"em space", {'A', 0x2003, 'B'}, true, 0, "A B", 3},
      {"en space", {'A', 0x2002, 'B'}, true, 0, "A B", 2},
      {"symbol through code page 1252", {0xF0B7}, true, 0, "\xB7", 0},
      {"symbol code page 1252 lacks", {0xF081, 'x'}, true, 0, "?x", 0},
      {"Roman accents", {0xE9, 0x20AC}, true, 0, "\x8E\xDB", 0},
      {"a character Roman lacks", {0x0416, 'a'}, true, 0, "?a", 0},
      {"Cyrillic", {0x0416}, true, 7, "\x86", 0},
      {"Mac character set as Roman", {0xE9}, true, 52, "\x8E", 0},
      {"unknown encoding", {'A', 'B'}, true, int8_t(255), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each row, or the 3 left by the em space row would show up in rows that expect 0.
    spacechartype = 0;
    std::vector<uint8_t> src = FileUnits(c.units);
    // The 0xEE filling makes an untouched buffer differ from an empty result, so the check for a
    // leading zero byte proves that the byte was written.
    std::vector<uint8_t> out(16, 0xEE);
    int32_t n = unicode2multibyte(src.data(), int32_t(src.size()), out.data(), int32_t(out.size()), c.encoding,
                                  c.fromfile);
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes);
    EXPECT_EQ(spacechartype, c.space);
    if (n == 0) {
      EXPECT_EQ(out[0], 0);  // the output starts with a zero byte
    }
  }
}

TEST_F(EncodingTest, FromUnicodeInPlaceAndEdges) {
  std::vector<uint8_t> src = FileUnits({'H', 0xE9, '!'});
  // With a null output the result goes over the source. Three units take six bytes and shrink to
  // three, so the writing stays behind the reading.
  EXPECT_EQ(unicode2multibyte(src.data(), int32_t(src.size()), nullptr, 0, 0, true), 3);
  EXPECT_EQ(std::string(src.begin(), src.begin() + 3), "H\x8E!");
  // Native units, not from a file.
  std::vector<uint16_t> native = {'o', 'k'};
  uint8_t out[4];
  // The source length counts bytes, not units: 4 bytes are the two units 'o' and 'k'.
  EXPECT_EQ(unicode2multibyte(native.data(), 4, out, 4, 0, false), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ok");
  // A null source or a length of zero converts nothing and returns 0.
  EXPECT_EQ(unicode2multibyte(nullptr, 4, out, 4, 0, false), 0);
  EXPECT_EQ(unicode2multibyte(native.data(), 0, out, 4, 0, false), 0);
  // The capacity bounds the output.
  EXPECT_EQ(unicode2multibyte(native.data(), 4, out, 1, 0, false), 1);
}

TEST_F(EncodingTest, ToUnicode) {
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t encoding;
    bool tofile, terminate;
    std::vector<uint16_t> units;  // as written, with the terminator
    // A mask: 1 is set for characters up to a limit between U+0100 and U+0131, 2 for those above
    // it. 'a' with U+20AC sets both, giving 3.
    uint8_t kinds;
  } cases[] = {
      {"Roman e acute", "\xE9", 0, false, false, {0x00C8}, 1},
      {"above U+0127", "\x86", 7, false, false, {0x0416}, 2},
      {"U+0100 is within the first kind", "\x81", 29, false, false, {0x0100}, 1},
      {"U+0131 is above it", "\xF5", 0, false, false, {0x0131}, 2},
      {"both kinds", "a\xDB", 0, false, false, {'a', 0x20AC}, 3},
      {"terminated", "ab", 0, false, true, {'a', 'b', 0}, 1},
      {"to file", "\xDB", 0, true, false, {0x20AC}, 2},  // compared as little-endian bytes
      {"Mac character set", "\x8E", 52, false, false, {0x00E9}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> out(8, 0xEEEE);
    uint8_t kinds = 0;
    int32_t n = unicodefrommultibyte(reinterpret_cast<const uint8_t*>(c.bytes.data()), int32_t(c.bytes.size()),
                                     out.data(), int32_t(out.size()), c.encoding, &kinds, c.tofile, c.terminate);
    // The returned count leaves the terminator out: "ab" returns 2, and three units are compared.
    size_t written = size_t(n) + (c.terminate ? 1 : 0);
    std::vector<uint16_t> units(out.begin(), out.begin() + long(written));
    if (c.tofile) {
      for (uint16_t& u : units) {
        auto* b = reinterpret_cast<uint8_t*>(&u);
        // Puts the two stored bytes together low byte first, so AC 20 reads as 0x20AC whatever the
        // host's byte order.
        u = uint16_t(b[0] | (b[1] << 8));
      }
    }
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(kinds, c.kinds);
  }
  // The terminator stays within the capacity.
  uint16_t two[2] = {0xEEEE, 0xEEEE};
  // Room for two units, one of them kept for the terminator, so only 'a' is converted and 1
  // returned. The null shows that a caller may decline the kinds.
  EXPECT_EQ(unicodefrommultibyte(reinterpret_cast<const uint8_t*>("abc"), 3, two, 2, 0, nullptr, false, true), 1);
  EXPECT_EQ(two[1], 0);
}

TEST(EncodingTables, CharsetLanguageAndConversionEncodings) {
  // 255 is the answer for a character set without a script. Only the low byte counts: 0x181 is
  // looked up as 0x81, or 129, and gives 3.
  const std::pair<int16_t, uint8_t> charsets[] = {
      {0, 0},    {2, 0},    {255, 0},  {1, 52},   {77, 52},  {128, 1},  {129, 3},  {130, 3},   {134, 25},
      {136, 2},  {161, 6},  {163, 30}, {177, 5},  {178, 4},  {204, 7},  {222, 21}, {238, 29},  {3, 255},
      {186, 255}, {0x181, 3}, {0x1CC, 7}};
  for (auto [charset, encoding] : charsets) EXPECT_EQ(CharsetToScript(charset), encoding) << charset;
  // The sweep starts at -1 and runs past the listed languages, so that negative and unlisted
  // numbers are shown to fall back to 0.
  for (int16_t language = -1; language < 100; ++language) {
    uint8_t expected = language == 20 ? 6
                       : (language == 42 || language == 43 || language == 56 || language == 57) ? 29
                       : (language == 49 || language == 62 || language == 65 || language == 72) ? 7
                                                                                                : 0;
    EXPECT_EQ(GetLanguageScript(language), expected) << language;
  }
  for (uint32_t e = 0; e < 300; ++e) {
    // Only these four pass through unchanged. Everything else, numbers above 255 included, becomes
    // 0.
    bool kept = e == 6 || e == 7 || e == 29 || e == 35;
    EXPECT_EQ(GetCFStringEncodingFromTextEncoding(e), kept ? e : 0u) << e;
  }
}

// Each script's Windows code page and character set, both ways: a letter of
// the host's bytes and its code page's byte.
TEST(EncodingTables, EachScriptsCodePageAndCharacterSet) {
  struct Case {
    uint8_t encoding, charset;
    uint8_t host, windows;  // 0: no byte table (the double-byte codes stay)
  } cases[] = {
      {29, 238, 0x89, 0xC8},  // Č
      {7, 204, 0x8F, 0xCF},   // П
      {6, 161, 0xB6, 0xA2},   // Ά
      {5, 177, 0xF9, 0xF9},   // ש
      {1, 128, 0, 0},  {25, 134, 0, 0}, {2, 136, 0, 0}, {3, 129, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.encoding));
    EXPECT_EQ(ScriptToCharset(c.encoding), c.charset);
    EXPECT_EQ(CharsetToScript(c.charset), c.encoding);
    // The zero host byte doubles as the mark of a double-byte script, for which CodePageTable
    // gives null.
    EXPECT_EQ(IsDoubleByteEncoding(c.encoding), c.host == 0);
    // The second argument picks the direction: true maps host bytes to Windows bytes, false maps
    // them back. For encoding 29, to[0x89] is 0xC8 and from[0xC8] is 0x89.
    const uint8_t* to = CodePageTable(c.encoding, true);
    const uint8_t* from = CodePageTable(c.encoding, false);
    if (!c.host) {
      EXPECT_EQ(to, nullptr);
      continue;
    }
    ASSERT_TRUE(to && from);
    EXPECT_EQ(to[c.host], c.windows);
    EXPECT_EQ(from[c.windows], c.host);
  }
}

// Every byte's character against iconv, run as a program of its own.
TEST_F(EncodingTest, SingleByteEncodingsMatchIconv) {
  const std::pair<uint8_t, const char*> encodings[] = {{0, "MACINTOSH"}, {29, "MAC-CENTRALEUROPE"}, {7, "MAC-CYRILLIC"}};
  // Named for the process: test programs of other builds may run at once.
  std::string in = testing::TempDir() + "wordfilter-bytes-" + std::to_string(::getpid()) + ".bin";
  for (auto [encoding, charset] : encodings) {
    SCOPED_TRACE(charset);
    // Control bytes below 0x20, and 0x7F, are left out of the comparison.
    for (int b = 0x20; b < 256; ++b) {
      if (b == 0x7F) continue;
      FILE* f = std::fopen(in.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputc(b, f);
      // Closing flushes the byte to disk, which has to happen before iconv opens the file.
      std::fclose(f);
      // Naming UTF-16LE outright keeps iconv from writing a byte order mark, so one character
      // gives exactly its two bytes.
      std::string cmd = std::string("iconv -f ") + charset + " -t UTF-16LE " + in;
      FILE* p = ::popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::vector<uint8_t> expected;
      int c;
      while ((c = std::fgetc(p)) != EOF) expected.push_back(uint8_t(c));
      ::pclose(p);
      uint8_t byte = uint8_t(b);
      uint16_t unit = 0;
      int32_t n = unicodefrommultibyte(&byte, 1, &unit, 1, encoding, nullptr, true, false);
      std::vector<uint8_t> ours;
      // If nothing was converted, ours stays empty and matches only when iconv printed nothing
      // either.
      if (n == 1) ours = {uint8_t(unit & 0xFF), uint8_t(unit >> 8)};
      EXPECT_EQ(ours, expected) << "byte " << b;
      // And back: the character goes to its byte.
      if (expected.size() == 2) {
        uint8_t back = 0;
        std::vector<uint8_t> src = expected;
        EXPECT_EQ(unicode2multibyte(src.data(), 2, &back, 1, int8_t(encoding), true), 1);
        EXPECT_EQ(back, byte) << "byte " << b;
      }
    }
  }
  std::remove(in.c_str());
}


// The conversion loops over whole runs give what the platform's strings
// give, unit for unit and byte for byte: random runs of letters, characters
// the encoding lacks, lone surrogates, pairs and zero units, into room of
// every size; bytes of every value back.
TEST_F(EncodingTest, RunLoopsGiveWhatThePlatformsStringsGive) {
  // A fixed seed gives the same runs every time, so a failing run number can be reproduced.
  uint64_t seed = 11;
  auto next = [&] {
    // A linear congruential step, wrapping modulo 2^64. The low bits of such a generator repeat
    // quickly, so only the top 31 are used.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(seed >> 33);
  };
  for (uint8_t encoding : {0, 6, 7, 29, 35}) {
    SCOPED_TRACE(int(encoding));
    for (int run = 0; run < 60; ++run) {
      std::vector<uint16_t> u(1 + next() % 300);
      for (uint16_t& c : u) {
        // Of ten draws, four give letters, two U+0080 to U+04FF, one a surrogate, one any unit and
        // two a value below 32, zero among them.
        const uint32_t r = next() % 10;
        c = r < 4 ? uint16_t('a' + next() % 26) : r < 6 ? uint16_t(0x80 + next() % 0x480)
            : r < 7 ? uint16_t(0xD800 + next() % 0x800) : r < 8 ? uint16_t(next() % 0x10000) : uint16_t(next() % 32);
      }
      // From 0 to nine more than the units, so runs meet no room at all, a cut in the middle and
      // room to spare.
      const int32_t capacity = int32_t(next() % (u.size() + 10));
      // The reference: the platform's strings, as the conversion ran before.
      std::vector<uint8_t> want(size_t(capacity) + 1, 0xEE), got(size_t(capacity) + 1, 0xEE);
      int32_t wantN = 0;
      if (CFStringRef s = CFStringCreateWithCharacters(nullptr, u.data(), CFIndex(u.size()))) {
        CFIndex used = 0;
        // The '?' makes Core Foundation replace what the encoding lacks instead of stopping there;
        // false asks for no byte order mark.
        CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), CFStringEncoding(encoding), '?', false, want.data(),
                         std::min<CFIndex>(capacity, CFStringGetLength(s)), &used);
        CFRelease(s);
        wantN = int32_t(used);
      }
      // The conversion takes a pointer it may write through, so it gets a copy.
      std::vector<uint16_t> src = u;
      const int32_t gotN =
          unicode2multibyte(src.data(), int32_t(src.size() * 2), got.data(), capacity, int8_t(encoding), false);
      // Fatal, because the byte comparison below relies on both counts being equal.
      ASSERT_EQ(gotN, wantN) << run;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + gotN, want.begin())) << run;

      std::vector<uint8_t> bytes(1 + next() % 300);
      for (uint8_t& b : bytes) b = uint8_t(next());
      // At least 1, since the terminator needs a unit even when no character fits.
      const int32_t room = int32_t(next() % (bytes.size() + 10)) + 1;
      std::vector<uint16_t> wantU(size_t(room), 0xEEEE), gotU(size_t(room), 0xEEEE);
      int32_t wantC = 0;
      if (CFStringRef s = CFStringCreateWithBytes(nullptr, bytes.data(), CFIndex(bytes.size()), CFStringEncoding(encoding),
                                                  false)) {
        // One unit is held back for the terminator: with room for 1, no character is expected,
        // just the zero.
        wantC = int32_t(std::min<CFIndex>(CFStringGetLength(s), room - 1));
        CFStringGetCharacters(s, CFRangeMake(0, wantC), wantU.data());
        CFRelease(s);
      }
      // Stays in bounds because wantC is at most room - 1. If no string could be made, wantC is
      // still 0 and an empty, terminated result is expected.
      wantU[size_t(wantC)] = 0;
      const int32_t gotC = unicodefrommultibyte(bytes.data(), int32_t(bytes.size()), gotU.data(), room, encoding,
                                                nullptr, false, true);
      ASSERT_EQ(gotC, wantC) << run;
      // One unit past the count, so that the terminator is compared too.
      EXPECT_TRUE(std::equal(gotU.begin(), gotU.begin() + gotC + 1, wantU.begin())) << run;
    }
  }
}

}  // namespace
