/*
 * Checks the Unicode converters, their table cache and the font and character-class helpers
 * against results worked out by hand. Tables of cases drive most conversions through To and From,
 * which return the error, the output, the source consumed and the space left; tests of measuring
 * and resuming fill a UnicodeConversionRec themselves. Other tests use Overlay to put their own
 * UMAP resources before the shipped ones, and so exercise precedence, damaged tables and cache
 * replacement. Loaded tables and the table type set by unicode_init outlast a single call, so the
 * order of the calls within those tests matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UnicodeTestKit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "carbonlite/MacMemory.h"

namespace unicode_test {
namespace {

constexpr uint32_t kStrict = kUnicodeFailUnmapped, kTerm = kUnicodeTerminate, kKorean = kUnicodeAltKorean;

struct Case {
  const char* name;
  bool toUnicode;
  int16_t encoding;
  uint32_t flags;
  std::vector<uint16_t> in;  // bytes (to UTF-16) or units
  // A count of -1 stands for a source ended by a zero element; anything below that is refused with
  // paramErr.
  int32_t count;             // kAll, or the record's count
  int32_t space;             // destination bytes
  OSErr err;
  std::vector<uint16_t> out;  // units or bytes written, the terminator included
  // Counted in elements of in, so a surrogate pair counts as 2. After an error it is the start of
  // the character that failed: 1 for 'x' followed by an incomplete E2 82.
  int32_t consumed;           // where the source position ends
};

// The terminator's bytes come back to the space; everything else written
// is gone from it.
int32_t Written(const Case& c) {
  // For "abc" with a terminator, out lists 4 units, 3 of them count, and 6 bytes are gone from the
  // space. The two refusals list no output, and taking 1 from an empty list would wrap around.
  size_t n = c.out.size() - ((c.flags & kTerm) && c.err != paramErr && c.err != kTECBufferBelowMinimumSizeErr ? 1 : 0);
  return int32_t(n) * (c.toUnicode ? 2 : 1);
}

// Characters are converted whole or not at all. In "a pair needs 4 bytes" the letter takes 2 of
// the 4 bytes, the surrogate pair does not fit in the other 2, and the source stops at 1 with only
// 'a' written. A malformed or incomplete character likewise leaves what came before it in the
// output and the source position in front of it. An ISO-2022-JP escape is consumed even when the
// character after it fails, hence the 3 in "first byte 00".
const Case kCases[] = {
    {"UTF-16 as the 8-bit side", true, 126, 0, {'a'}, kAll, 64, paramErr, {}, 0},
    {"UTF-16 as the 8-bit side, from", false, 126, 0, {'a'}, kAll, 64, paramErr, {}, 0},
    {"count below -1", true, 0, 0, {'a'}, -2, 64, paramErr, {}, 0},
    {"no room for the terminator", true, 0, kTerm, {'a'}, kAll, 1, kTECBufferBelowMinimumSizeErr, {}, 0},
    {"no room for the terminator, from", false, 0, kTerm, {'a'}, kAll, 0, kTECBufferBelowMinimumSizeErr, {}, 0},
    {"zero-terminated, terminated output", true, 0, kTerm, {'a', 'b', 'c', 0}, -1, 64, noErr, {'a', 'b', 'c', 0}, 3},
    {"zero-terminated units, terminated output", false, 0, kTerm, {'a', 0xE9, 'c', 0}, -1, 64, noErr, {'a', 0x8E, 'c', 0}, 3},
    {"unknown encoding", true, 99, 0, {'a'}, kAll, 64, kTextUnsupportedEncodingErr, {}, 0},
    {"no table from UTF-16 for 7", false, 7, 0, {'a'}, kAll, 64, kTextUnsupportedEncodingErr, {}, 0},
    {"no table from UTF-16 for EUC-JP", false, 102, 0, {'a'}, kAll, 64, kTextUnsupportedEncodingErr, {}, 0},
    // UTF-8
    {"4-byte UTF-8", true, 121, 0, {0xF0, 0x9F, 0x98, 0x80}, kAll, 64, noErr, {0xD83D, 0xDE00}, 4},
    {"last code point", true, 121, 0, {0xF4, 0x8F, 0xBF, 0xBF}, kAll, 64, noErr, {0xDBFF, 0xDFFF}, 4},
    {"beyond the last plane", true, 121, 0, {0xF4, 0x90, 0x80, 0x80}, kAll, 64, kTextMalformedInputErr, {}, 0},
    {"plane 0 in four bytes", true, 121, 0, {0xF0, 0x8F, 0xBF, 0xBF}, kAll, 64, kTextMalformedInputErr, {}, 0},
    {"overlong zero", true, 121, 0, {0xC0, 0x80}, kAll, 64, noErr, {0x0000}, 2},
    {"surrogate in three bytes", true, 121, 0, {0xED, 0xA0, 0x80}, kAll, 64, noErr, {0xD800}, 3},
    {"ends inside a character", true, 121, 0, {'x', 0xE2, 0x82}, kAll, 64, kTECPartialCharErr, {'x'}, 1},
    {"bad continuation", true, 121, 0, {'x', 0xE2, 0x41, 0x82}, kAll, 64, kTextMalformedInputErr, {'x'}, 1},
    {"continuation as a lead", true, 121, 0, {'x', 0x80}, kAll, 64, kTextMalformedInputErr, {'x'}, 1},
    {"F5 lead", true, 121, 0, {0xF5, 0x80, 0x80, 0x80}, kAll, 64, kTextMalformedInputErr, {}, 0},
    {"full after 3 units", true, 121, 0, {'a', 'b', 'c', 'd', 'e'}, kAll, 6, kTECOutputBufferFullStatus, {'a', 'b', 'c'}, 3},
    {"a pair needs 4 bytes", true, 121, 0, {'a', 0xF0, 0x9F, 0x98, 0x80}, kAll, 4, kTECOutputBufferFullStatus, {'a'}, 1},
    {"pair to UTF-8", false, 121, 0, {0xD83D, 0xDE00}, kAll, 64, noErr, {0xF0, 0x9F, 0x98, 0x80}, 2},
    {"lone low surrogate", false, 121, 0, {0xDC00}, kAll, 64, noErr, {0xED, 0xB0, 0x80}, 1},
    {"high surrogate at the end", false, 121, 0, {'a', 0xD800}, kAll, 64, kTECPartialCharErr, {'a'}, 1},
    {"high surrogate before a letter", false, 121, 0, {'a', 0xD800, 'b'}, kAll, 64, kTextMalformedInputErr, {'a'}, 1},
    {"two and three bytes", false, 121, 0, {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, kAll, 64, noErr,
     {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}, 5},
    {"UTF-8 full inside a character", false, 121, 0, {'a', 0x20AC}, kAll, 3, kTECOutputBufferFullStatus, {'a'}, 1},
    // Tables from UTF-16
    {"missing unit replaced", false, 0, 0, {'A', 0x4E00, 'B'}, kAll, 64, noErr, {'A', '?', 'B'}, 3},
    {"missing unit fails", false, 0, kStrict, {'A', 0x4E00, 'B'}, kAll, 64, kTextUndefinedElementErr, {'A'}, 1},
    {"Mac Roman from UTF-16", false, 52, 0, {0xE9, 0x2122, 0xFB02}, kAll, 64, noErr, {0x8E, 0xAA, 0xDF}, 3},
    {"Shift-JIS two bytes", false, 1, 0, {'a', 0x3042, 0xFF71}, kAll, 64, noErr, {'a', 0x82, 0xA0, 0xB1}, 3},
    {"two bytes do not fit", false, 1, 0, {'a', 0x3042}, kAll, 2, kTECOutputBufferFullStatus, {'a'}, 1},
    {"surrogates are replaced one by one", false, 0, 0, {0xD83D, 0xDE00}, kAll, 64, noErr, {'?', '?'}, 2},
    // Tables to UTF-16
    {"Mac Roman to UTF-16", true, 0, 0, {0x8E, 0xAA, 0xDF}, kAll, 64, noErr, {0xE9, 0x2122, 0xFB02}, 3},
    {"dingbats", true, 53, 0, {0x00, 0x41, 0xFF}, kAll, 64, noErr, {0xF000, 0xF041, 0xF0FF}, 3},
    {"Shift-JIS to UTF-16", true, 1, 0, {'a', 0x82, 0xA0, 0xB1}, kAll, 64, noErr, {'a', 0x3042, 0xFF71}, 4},
    {"Shift-JIS lead at the end", true, 1, 0, {'a', 0x82}, kAll, 64, kTECPartialCharErr, {'a'}, 1},
    {"Shift-JIS code not in the table", true, 1, 0, {'a', 0x85, 0x40}, kAll, 64, kTextMalformedInputErr, {'a'}, 1},
    {"EUC-KR without flag 4", true, 3, 0, {0xA1, 0x41}, kAll, 64, kTextMalformedInputErr, {}, 0},
    {"CP949 with flag 4", true, 3, kKorean, {0xA1, 0x41}, kAll, 64, noErr, {0xC8A5}, 2},
    // ISO-2022-JP
    {"ISO-2022-JP two-byte and back", true, 103, 0, {0x1B, 0x24, 0x42, 0x30, 0x21, 0x1B, 0x28, 0x42, 'A'}, kAll, 64,
     noErr, {0x4E9C, 'A'}, 9},
    {"ISO-2022-JP ESC $ @", true, 103, 0, {0x1B, 0x24, 0x40, 0x30, 0x21}, kAll, 64, noErr, {0x4E9C}, 5},
    {"ISO-2022-JP JIS-Roman", true, 103, 0, {0x1B, 0x28, 0x4A, 'A', 0xB1}, kAll, 64, noErr, {'A', 0xFF71}, 5},
    {"ISO-2022-JP eight-bit in ASCII", true, 103, 0, {'a', 0xB1}, kAll, 64, kTextMalformedInputErr, {'a'}, 1},
    {"ISO-2022-JP unknown escape is a byte", true, 103, 0, {0x1B, 0x24, 0x41, 'x'}, kAll, 64, noErr,
     {0x1B, 0x24, 0x41, 'x'}, 4},
    {"ISO-2022-JP short escape is a byte", true, 103, 0, {0x1B, 0x28}, kAll, 64, noErr, {0x1B, 0x28}, 2},
    {"ISO-2022-JP odd two-byte text", true, 103, 0, {0x1B, 0x24, 0x42, 0x30, 0x21, 0x30}, kAll, 64, kTECPartialCharErr,
     {0x4E9C}, 5},
    {"ISO-2022-JP first byte 00", true, 103, 0, {0x1B, 0x24, 0x42, 0x00, 0x21}, kAll, 64, kTextMalformedInputErr, {}, 3},
    // EUC-JP
    {"EUC-JP half-width", true, 102, 0, {0x8E, 0xB1}, kAll, 64, noErr, {0xFF71}, 2},
    {"EUC-JP 8F with one byte left", true, 102, 0, {'a', 0x8F, 0xB0}, kAll, 64, kTECPartialCharErr, {'a'}, 1},
    {"EUC-JP two and three bytes", true, 102, 0, {0xA4, 0xA2, 0x8F, 0xB0, 0xA1, 'z'}, kAll, 64, noErr,
     {0x3042, 0x4E02, 'z'}, 6},
    {"EUC-JP A1-FE at the end", true, 102, 0, {'a', 0xA4}, kAll, 64, kTECPartialCharErr, {'a'}, 1},
    {"EUC-JP byte 90", true, 102, 0, {'a', 0x90, 'b'}, kAll, 64, kTextMalformedInputErr, {'a'}, 1},
    {"EUC-JP DEL", true, 102, 0, {0x7F}, kAll, 64, kTextMalformedInputErr, {}, 0},
    {"EUC-JP 3-byte not in the table", true, 102, 0, {0x8F, 0xA1, 0xA1}, kAll, 64, kTextMalformedInputErr, {}, 0},
};

TEST_F(UnicodeTest, EdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t count = c.count;
    Converted r;
    if (c.toUnicode) {
      // The table stores both directions in 16-bit elements, so encoded text is narrowed to bytes
      // here.
      std::vector<uint8_t> bytes(c.in.begin(), c.in.end());
      r = To(c.encoding, bytes, c.flags, c.space, count);
    } else {
      r = From(c.encoding, c.in, c.flags, c.space, count);
    }
    EXPECT_EQ(r.err, c.err);
    // These errors are found before any text is converted, so neither the source nor the space may
    // have changed. The output is not compared for them.
    if (c.err == paramErr || c.err == kTECBufferBelowMinimumSizeErr || c.err == kTextUnsupportedEncodingErr) {
      EXPECT_EQ(r.consumed, 0);
      EXPECT_EQ(r.spaceLeft, c.space);
      continue;
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.consumed, c.consumed);
    // The source position and the space are checked after conversion errors as well, because a
    // caller relies on both to go on.
    EXPECT_EQ(r.spaceLeft, c.space - Written(c));
  }
}

// Measure mode: nothing moves and the space field gets the bytes needed;
// the UTF-8 converters add to what the field held.
struct Measure {
  const char* name;
  bool toUnicode;
  int16_t encoding;
  uint32_t flags;
  std::vector<uint16_t> in;
  // What dstSpace holds before the call. The table converters overwrite it, while the UTF-8
  // converters add to it: 100 becomes 6 for three single-byte characters, but 108 for UTF-8 text
  // that needs 8 bytes.
  int32_t before;
  OSErr err;
  int32_t after;
};

// Measuring goes on after bad input and keeps the first error. In "earlier failure kept" the byte
// FF sets the malformed error, 'a' adds 2 bytes, and the incomplete E2 at the end does not change
// the result. In "to UTF-8 adds" the characters need 1, 2, 3 and 4 bytes, which makes 10 on top of
// the 7 already there. A terminator adds one output element: 2 bytes towards UTF-16, 1 the other
// way.
const Measure kMeasures[] = {
    {"single-byte sets", true, 0, 0, {'a', 0x8E, 'c'}, 100, noErr, 6},
    {"with the terminator", true, 0, kTerm, {'a', 0x8E, 'c'}, 100, noErr, 8},
    {"UTF-8 adds", true, 121, 0, {'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}, 100, noErr, 108},
    {"UTF-8 adds, terminated", true, 121, kTerm, {'a'}, 10, noErr, 14},
    {"malformed skipped", true, 121, 0, {'a', 0xFF, 'b'}, 0, kTextMalformedInputErr, 4},
    {"incomplete last", true, 121, 0, {'a', 0xE2, 0x82}, 0, kTECPartialCharErr, 2},
    {"earlier failure kept", true, 121, 0, {0xFF, 'a', 0xE2}, 0, kTextMalformedInputErr, 2},
    {"double-byte", true, 1, 0, {'a', 0x82, 0xA0, 0x85, 0x40, 'b'}, 50, kTextMalformedInputErr, 6},
    {"to UTF-8 adds", false, 121, 0, {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}, 7, noErr, 7 + 10},
    {"to UTF-8, high surrogate last", false, 121, 0, {'a', 0xD800}, 0, kTECPartialCharErr, 1},
    {"table sets", false, 1, 0, {'a', 0x3042, 0x4E00}, 50, noErr, 5},
    {"table, missing unit fails", false, 0, kStrict, {'a', 0x4E00, 'b'}, 50, kTextUndefinedElementErr, 2},
    {"table, terminated", false, 0, kTerm, {'a', 'b'}, 50, noErr, 3},
    {"EUC-JP", true, 102, 0, {0xA4, 0xA2, 0x8E, 0xB1, 0x8F, 0xB0, 0xA1}, 9, noErr, 6},
    {"ISO-2022-JP", true, 103, 0, {0x1B, 0x24, 0x42, 0x30, 0x21, 0x1B, 0x28, 0x42, 'a'}, 9, noErr, 4},
};

TEST_F(UnicodeTest, MeasureMode) {
  for (const Measure& m : kMeasures) {
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> bytes(m.in.begin(), m.in.end());
    // Zeroing the record leaves dst null, and that is what selects measuring; dstSpace may then
    // hold any starting value.
    UnicodeConversionRec r{};
    r.size = 28;
    r.flags = m.flags;
    // The record only points into bytes or the case itself, so both must stay alive and unchanged
    // until the checks below.
    r.src = m.toUnicode ? static_cast<const void*>(bytes.data()) : m.in.data();
    r.srcRemaining = int32_t(m.in.size());
    r.dstSpace = m.before;
    r.encoding = m.encoding;
    if (!m.toUnicode) r.replacement = '?';
    EXPECT_EQ(m.toUnicode ? ConvertToUnicode(&r) : ConvertFromUnicode(&r), m.err);
    EXPECT_EQ(r.dstSpace, m.after);
    // An unmoved source lets a caller measure, allocate and then convert with the same record.
    EXPECT_EQ(r.src, m.toUnicode ? static_cast<const void*>(bytes.data()) : m.in.data());
    EXPECT_EQ(r.srcRemaining, int32_t(m.in.size()));
    EXPECT_EQ(r.dst, nullptr);
    if (m.encoding == 103) {
      EXPECT_EQ(r.state, kISO2022JPAscii);
    }
  }
}

// After -8785 the record describes what was converted: going on with new
// destinations of a few bytes each gives the text one call makes.
TEST_F(UnicodeTest, ResumesAfterFullDestination) {
  // The three texts mix characters of different lengths. The ISO-2022-JP one also switches to
  // two-byte text and back, so its shift state has to survive a stop in the middle.
  const std::vector<uint8_t> utf8 = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z', 0xEF, 0xBF, 0xBF};
  const std::vector<uint8_t> sjis = {'a', 0x82, 0xA0, 0xB1, 0x88, 0x9F, 'b', 0x82, 0xA2};
  const std::vector<uint8_t> jis = {'a', 0x1B, 0x24, 0x42, 0x30, 0x21, 0x30, 0x22, 0x1B, 0x28, 0x42, 'b', 'c'};
  struct Run {
    int16_t encoding;
    const std::vector<uint8_t>* in;
  } runs[] = {{121, &utf8}, {1, &sjis}, {103, &jis}};
  for (const Run& run : runs) {
    // With 5 bytes two units fit and one byte stays unused. The largest size, 6, is still within
    // the 8 bytes of buf.
    for (int32_t chunk : {4, 5, 6}) {  // a pair needs 4
      SCOPED_TRACE(std::to_string(run.encoding) + " in chunks of " + std::to_string(chunk));
      Converted whole = To(run.encoding, *run.in);
      ASSERT_EQ(whole.err, noErr);
      UnicodeConversionRec r{};
      r.size = 28;
      // Source, remaining count and state are set once. Between calls only dst and dstSpace are
      // renewed, as a real caller would do it.
      r.src = run.in->data();
      r.srcRemaining = int32_t(run.in->size());
      r.encoding = run.encoding;
      std::vector<uint16_t> got;
      OSErr e = kTECOutputBufferFullStatus;
      // The limit of 100 calls ends the loop if a converter stops making progress; e then still
      // holds the full status and the check after the loop fails.
      for (int calls = 0; e == kTECOutputBufferFullStatus && calls < 100; ++calls) {
        uint16_t buf[4];
        r.dst = buf;
        r.dstSpace = chunk;
        e = ConvertToUnicode(&r);
        // The converter leaves r.dst just behind the last unit written, so it serves as the end of
        // the range.
        got.insert(got.end(), buf, static_cast<uint16_t*>(r.dst));
        if (e == kTECOutputBufferFullStatus) {
          // No character needs more than 4 bytes of UTF-16, so stopping with 4 or more left would
          // be too early. In chunks of 5 the UTF-8 text first stops after 'a' and U+00E9, with 1
          // byte left.
          EXPECT_LT(r.dstSpace, 4);
        }
      }
      EXPECT_EQ(e, noErr);
      EXPECT_EQ(r.srcRemaining, 0);
      EXPECT_EQ(got, whole.out);
    }
  }
  // The same from UTF-16 to UTF-8 and to Shift-JIS.
  const std::vector<uint16_t> units = {'a', 0xE9, 0x3042, 0xD83D, 0xDE00, 0xFF71, 'z'};
  // In chunks of 4 the UTF-8 output first stops after 'a' and the two bytes of U+00E9: the next
  // character needs 3 bytes and 1 is left.
  for (int16_t enc : {int16_t(121), int16_t(1)}) {
    for (int32_t chunk : {4, 5}) {
      SCOPED_TRACE(std::to_string(enc) + " from UTF-16 in chunks of " + std::to_string(chunk));
      Converted whole = From(enc, units);
      ASSERT_EQ(whole.err, noErr);
      UnicodeConversionRec r{};
      r.src = units.data();
      r.srcRemaining = int32_t(units.size());
      r.encoding = enc;
      r.replacement = '?';
      // Bytes are collected in 16-bit elements to match whole.out.
      std::vector<uint16_t> got;
      OSErr e = kTECOutputBufferFullStatus;
      for (int calls = 0; e == kTECOutputBufferFullStatus && calls < 100; ++calls) {
        uint8_t buf[8];
        r.dst = buf;
        r.dstSpace = chunk;
        e = ConvertFromUnicode(&r);
        got.insert(got.end(), buf, static_cast<uint8_t*>(r.dst));
      }
      EXPECT_EQ(e, noErr);
      EXPECT_EQ(got, whole.out);
    }
  }
}

// The same record goes through every call, so the shift state left by one is where the next
// begins. The bytes 30 22 show it: after the first call they are one character, 0x5516, and once
// the escape back to ASCII has been read they are '0' and '"'.
TEST_F(UnicodeTest, ISO2022JPStateSurvivesIntoTheNextCall) {
  UnicodeConversionRec r{};
  const std::vector<uint8_t> first = {0x1B, 0x24, 0x42, 0x30, 0x21};
  Converted a = To(103, first, 0, 64, kAll, &r);
  EXPECT_EQ(a.err, noErr);
  EXPECT_EQ(a.out, (std::vector<uint16_t>{0x4E9C}));
  EXPECT_EQ(r.state, kISO2022JPTwoByte);
  Converted b = To(103, {0x30, 0x22, 0x1B, 0x28, 0x42}, 0, 64, kAll, &r);
  EXPECT_EQ(b.err, noErr);
  EXPECT_EQ(b.out, (std::vector<uint16_t>{0x5516}));
  EXPECT_EQ(r.state, kISO2022JPAscii);
  Converted c = To(103, {0x30, 0x22}, 0, 64, kAll, &r);
  EXPECT_EQ(c.out, (std::vector<uint16_t>{'0', '"'}));
  // A state no escape sets is refused.
  r.state = 7;
  EXPECT_EQ(To(103, {'a'}, 0, 64, kAll, &r).err, paramErr);
}

TEST_F(UnicodeTest, ZeroTerminatedSourcesAndHelpers) {
  // The length is in units without the final zero, so the surrogate pair counts as 2 and the
  // result is 4.
  const uint16_t text[] = {'a', 0x3042, 0xD83D, 0xDE00, 0};
  EXPECT_EQ(ustrlen(text), 4);
  EXPECT_EQ(ustrlen(text + 4), 0);
  for (int16_t e : {1, 2, 3, 25, 102, 103}) EXPECT_TRUE(istwobyteencoding(e)) << e;
  // UTF-8 (121) is not a two-byte encoding in this sense, although its characters can take several
  // bytes.
  for (int16_t e : {0, 52, 6, 7, 29, 35, 51, 53, 121, 126}) EXPECT_FALSE(istwobyteencoding(e)) << e;
  UnicodeConversionRec r{};
  r.encoding = 0;
  EXPECT_EQ(ConvertToUnicode(nullptr), paramErr);
  EXPECT_EQ(ConvertToUnicode(&r), paramErr);  // no source
  EXPECT_EQ(ConvertFromUnicode(&r), paramErr);
}

// The 21st distinct table loaded takes slot 0; slot 1 keeps its table. A
// table's handle is patched in memory to tell the cached copy from a fresh
// load.
TEST_F(UnicodeTest, TwentyFirstTableReplacesSlotZero) {
  std::vector<cl::rsrc::Item> items;
  std::vector<std::array<int16_t, 3>> entries;
  // The remainder keeps the units within 16 bits and the first tables apart. Table 15 starts again
  // at 0x0100, which does no harm because only tables 0, 1 and 20 have their values checked.
  for (int i = 0; i < 21; ++i) {
    items.push_back(Umap(int16_t(31000 + i), UnitTableImage(uint16_t(0x1000 * (i % 15) + 0x100))));
    // An entry is the encoding, its table to UTF-16 and its table from UTF-16; the 0 means there
    // is none for that direction.
    entries.push_back({int16_t(200 + i), int16_t(31000 + i), 0});
  }
  items.push_back(Umap(30300, ExternalListImage(entries)));
  Overlay(items);

  auto convertA = [&](int i) {
    Converted c = To(int16_t(200 + i), {'A'});
    EXPECT_EQ(c.err, noErr) << i;
    return c.out.empty() ? 0 : c.out[0];
  };
  auto patch = [&](int i) {
    // GetResource hands back the handle already in memory, so the change reaches the copy the
    // cache holds but not the file. Patch a table only after a conversion has loaded it.
    Handle h = GetResource(kUMAP, int16_t(31000 + i));
    ASSERT_NE(h, nullptr);
    (*h)[2 * 'A'] = char(0xBE);
    (*h)[2 * 'A' + 1] = char(0xEF);
  };
  // Table i maps 'A' to its first unit plus 0x41, here 0x0141. From now on 0xBEEF means the cached
  // copy and 0x0141 a fresh read.
  EXPECT_EQ(convertA(0), 0x0100 + 'A');
  patch(0);
  EXPECT_EQ(convertA(1), 0x1100 + 'A');
  patch(1);
  EXPECT_EQ(convertA(0), 0xBEEF);  // cached
  // Together with tables 0 and 1 these eighteen make twenty, which fills the cache without
  // replacing anything.
  for (int i = 2; i < 20; ++i) convertA(i);
  EXPECT_EQ(convertA(0), 0xBEEF);  // 20 tables: all still cached
  // 20 % 15 is 5, so the first unit is 0x5100. This load is the one that pushes out table 0.
  EXPECT_EQ(convertA(20), 0x5100 + 'A');
  // Table 1 has to be checked before table 0, because reading table 0 again needs a slot itself.
  EXPECT_EQ(convertA(1), 0xBEEF);      // slot 1 kept
  EXPECT_EQ(convertA(0), 0x0100 + 'A');  // slot 0 was released: read again
}

TEST_F(UnicodeTest, ExternalTableListTakesPrecedence) {
  Overlay({Umap(30300, ExternalListImage({{0, 31100, 31101}, {7, 0, 31101}, {121, 31100, 31101}, {126, 31100, 31101}})),
           Umap(31100, UnitTableImage(0x4000)), Umap(31101, PairTableImage({{0x4E00, 0xC1}, {0x4E01, 0xC2C3}}))});
  EXPECT_EQ(To(0, {'A'}).out, (std::vector<uint16_t>{0x4041}));
  // 0x4E01 maps to 0xC2C3, which is above 0xFF and so is written as two bytes. 0xE9 has no pair in
  // the external table and becomes '?', although the built-in table would have had a character for
  // it.
  EXPECT_EQ(From(0, {'A', 0x4E00, 0x4E01, 0xE9}).out, (std::vector<uint16_t>{'A', 0xC1, 0xC2, 0xC3, '?'}));
  EXPECT_EQ(From(7, {0x4E00}).out, (std::vector<uint16_t>{0xC1}));  // 7 gains a table from UTF-16
  EXPECT_EQ(To(7, {'A'}).err, kTECMissingTableErr);                    // its entry names table 0
  EXPECT_EQ(To(121, {'A'}).out, (std::vector<uint16_t>{'A'}));         // UTF-8 never asks the list
  EXPECT_EQ(To(126, {'A'}).err, paramErr);
  EXPECT_EQ(To(52, {0x8E}).out, (std::vector<uint16_t>{0xE9}));        // no entry: built in
}

TEST_F(UnicodeTest, BrokenTablesFailWithMissingTable) {
  std::string shortCount = PairTableImage({{0x3042, 0x82A0}});
  // Index 3 is the low byte of the big-endian pair count.
  shortCount[3] = 9;  // nine pairs claimed, one there
  // The list gives encoding 50 the tables 31200, whose 100 bytes are too few for 256 units, and
  // 31201 with its false count, so each direction meets a broken table of its own.
  Overlay({Umap(30300, BE(40, 2) + BE(50, 2) + BE(31200, 2) + BE(31201, 2)),  // count 40, one entry
           Umap(31200, std::string(100, '\0')), Umap(31201, shortCount), Umap(30120, PairTableImage({{0, 0}}))});
  Converted single = To(50, {'A'});
  EXPECT_EQ(single.err, kTECMissingTableErr);
  EXPECT_EQ(single.spaceLeft, 4096);
  EXPECT_EQ(From(50, {0x3042}).err, kTECMissingTableErr);
  // The search has to end after the one entry the list really holds, in spite of its count of 40,
  // and then fall back to the built-in table.
  EXPECT_EQ(To(51, {'A'}).out, (std::vector<uint16_t>{'A'}));  // not in the list
  EXPECT_EQ(To(103, {'A'}).err, kTECMissingTableErr);            // 30120 without its 256 single bytes
  EXPECT_EQ(To(102, {'A'}).err, kTECMissingTableErr);
  // Nothing written, the terminator included.
  Converted t = To(103, {'A'}, kTerm, 8);
  // The table is checked before any output. A terminator would show as 0 in the place where 0xAAAA
  // is expected.
  EXPECT_EQ(t.err, kTECMissingTableErr);
  EXPECT_EQ(t.out, (std::vector<uint16_t>{0xAAAA}));
  EXPECT_EQ(t.spaceLeft, 8);
}

// A failed load of the external list must not be taken for an absent list: the call returns the
// memory error instead of quietly using the built-in table. The failure is not remembered either,
// so the second call works.
TEST_F(UnicodeTest, ExternalListLoadErrorIsTheResult) {
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(To(0, {'A'}).err, memFullErr);
  EXPECT_EQ(To(0, {'A'}).out, (std::vector<uint16_t>{'A'}));  // the list is asked for again
}

// unicode_init reports resNotFound for a type without resources but still keeps that type, so
// later conversions find no tables. Calling it again with the right type restores them.
TEST_F(UnicodeTest, InitKeepsTheTableType) {
  UnicodeInitRec other{FourCC("NONE"), 0};
  EXPECT_EQ(unicode_init(&other), resNotFound);
  EXPECT_EQ(To(0, {'A'}).err, kTECMissingTableErr);
  UnicodeInitRec umap{kUMAP, 0};
  EXPECT_EQ(unicode_init(&umap), noErr);
  EXPECT_EQ(To(0, {'A'}).out, (std::vector<uint16_t>{'A'}));
  EXPECT_EQ(unicode_init(nullptr), paramErr);
}

TEST_F(UnicodeTest, FontRemapping) {
  struct {
    const char* name;
    int16_t id;
  } rows[] = {{"Osaka", 1}, {"osaka", 1}, {"APPLE LISUNG LIGHT", 2}, {"AppleGothic", 3}, {"song", 25},
              {"Geneva", 0}, {"", 0}, {"Osaka ", 0}};
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    Str255 name;
    cl::PSet(name, row.name);
    // The start value of -1 shows that an unknown name really has 0 written to it and is not just
    // left alone.
    int16_t id = -1;
    EXPECT_EQ(GetFontRemappingID(name, &id), noErr);
    EXPECT_EQ(id, row.id);
    // Names match regardless of case, and this makes sure that the comparison does not change the
    // caller's string. A trailing space does count, so "Osaka " is unknown.
    EXPECT_EQ(std::string(cl::PView(name)), row.name);
  }
}

// A list that cannot be loaded is different from a name that is not in it: the error is returned
// and the id stays 77, where an unknown name would give noErr and 0.
TEST_F(UnicodeTest, FontRemappingLoadErrorLeavesTheId) {
  UnicodeInitRec other{FourCC("NONE"), 0};
  unicode_init(&other);
  Str255 name;
  cl::PSet(name, "Osaka");
  int16_t id = 77;
  EXPECT_EQ(GetFontRemappingID(name, &id), resNotFound);
  EXPECT_EQ(id, 77);
}

TEST_F(UnicodeTest, FontRemappingReadsOnlyItsEntries) {
  // Count 5 but two entries, the second with a length byte past its field.
  std::string list = BE(5, 2) + BE(7, 2) + std::string(1, 4) + "Mono" + std::string(25, '\0');
  // The length byte claims 200 characters where 29 are stored. The search for 29 letters X
  // succeeds below, so the length has to be limited to the field.
  list += BE(0, 2) + BE(8, 2) + std::string(1, char(200)) + std::string(29, 'x');
  Overlay({Umap(30301, list)});
  Str255 name;
  int16_t id = -1;
  cl::PSet(name, "MONO");
  EXPECT_EQ(GetFontRemappingID(name, &id), noErr);
  EXPECT_EQ(id, 7);
  cl::PSet(name, std::string(29, 'X'));
  EXPECT_EQ(GetFontRemappingID(name, &id), noErr);
  EXPECT_EQ(id, 8);
}

TEST_F(UnicodeTest, InitLoadsTheClassesAndDeinitMarksThemPurgeable) {
  Handle letters = GetResource(kUMAP, 30200), digits = GetResource(kUMAP, 30201);
  Handle upper = GetResource(kUMAP, 30202), lower = GetResource(kUMAP, 30203);
  ASSERT_TRUE(letters && digits && upper && lower);
  // A class holds one bit for each of the 65536 units, highest bit first, which makes 8192 bytes.
  // 'A' is 65, so it is found in byte 8 at shift 6.
  auto bit = [](Handle h, uint16_t u) { return (uint8_t((*h)[u / 8]) >> (7 - u % 8)) & 1; };
  EXPECT_EQ(GetHandleSize(letters), 8192);
  EXPECT_TRUE(bit(letters, 'A') && bit(letters, 0x3042) && !bit(letters, '1') && !bit(letters, ' '));
  EXPECT_TRUE(bit(digits, '7') && !bit(digits, 'a'));
  auto pairs = [](Handle h) {
    std::vector<std::pair<uint16_t, uint16_t>> v;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // The cast comes before the shift because a top byte of 0x80 or more would overflow a signed
    // int.
    int32_t n = int32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    for (int32_t i = 0; i < n; ++i)
      v.push_back({uint16_t(p[4 + 4 * i] << 8 | p[5 + 4 * i]), uint16_t(p[6 + 4 * i] << 8 | p[7 + 4 * i])});
    return v;
  };
  auto up = pairs(upper), lo = pairs(lower);
  // Pairs compare by their first unit first, so this also proves the order of the keys.
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_NE(std::find(up.begin(), up.end(), std::pair<uint16_t, uint16_t>('a', 'A')), up.end());
  EXPECT_NE(std::find(lo.begin(), lo.end(), std::pair<uint16_t, uint16_t>(0x391, 0x3B1)), lo.end());
  // The constant is a bit number, not a mask, hence the shift. The classes must stay in memory
  // while in use, so the bit is clear until unicode_deinit sets it.
  for (Handle h : {letters, digits, upper, lower}) EXPECT_FALSE(HGetState(h) & (1 << kHandlePurgeableBit));
  unicode_deinit();
  for (Handle h : {letters, digits, upper, lower}) EXPECT_TRUE(HGetState(h) & (1 << kHandlePurgeableBit));
}

}  // namespace
}  // namespace unicode_test

namespace unicode_test {
namespace {

// A file that is closed disposes of its resource handles: the tables,
// lists and classes kept from it must not be used (nor released, nor
// purged) afterwards, and the next conversion reads from the files still
// open. ASan reports any use of the disposed handles.
TEST_F(UnicodeTest, TablesOfAClosedResourceFileAreNotUsedAgain) {
  std::string fonts = BE(1, 2) + BE(7, 2) + std::string(1, 4) + "Mono" + std::string(25, '\0');
  // The overlay replaces one resource of every kind that is kept between calls: a built-in table,
  // the external list with a table of its own, the font list and the four classes. Their contents
  // differ from the shipped ones, so each result below tells which file it came from.
  Overlay({Umap(30101, UnitTableImage(0x4000)), Umap(30300, ExternalListImage({{200, 31100, 0}})),
           Umap(31100, UnitTableImage(0x5000)), Umap(30301, fonts), Umap(30200, std::string(8192, '\0')),
           Umap(30201, std::string(8192, '\0')), Umap(30202, PairTableImage({})),
           Umap(30203, PairTableImage({}))});
  // Overlay leaves its file as the current one, and this number is needed to close it.
  const int16_t overlay = CurResFile();
  UnicodeInitRec init{kUMAP, 0};
  // Initialising again makes the library take the classes from the overlay instead of the shipped
  // files.
  ASSERT_EQ(unicode_init(&init), noErr);
  Str255 mono, osaka;
  cl::PSet(mono, "Mono");
  cl::PSet(osaka, "Osaka");
  int16_t id = -1;
  // These calls have to come before the file is closed: they load the tables and lists whose
  // handles closing then disposes of.
  EXPECT_EQ(To(0, {'A'}).out, (std::vector<uint16_t>{0x4041}));
  EXPECT_EQ(To(200, {'A'}).out, (std::vector<uint16_t>{0x5041}));
  EXPECT_EQ(GetFontRemappingID(mono, &id), noErr);
  EXPECT_EQ(id, 7);

  CloseResFile(overlay);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(To(0, {'A'}).out, (std::vector<uint16_t>{'A'}));  // the shipped table
  EXPECT_EQ(To(200, {'A'}).err, kTextUnsupportedEncodingErr);  // the shipped list is empty
  EXPECT_EQ(GetFontRemappingID(mono, &id), noErr);
  EXPECT_EQ(id, 0);
  // "Mono" giving 0 could also mean that no list was read at all; "Osaka" giving 1 proves that the
  // shipped list is in use.
  EXPECT_EQ(GetFontRemappingID(osaka, &id), noErr);
  EXPECT_EQ(id, 1);
  // The classes are found again in the files still open and marked there.
  unicode_deinit();
  for (int16_t c : {30200, 30201, 30202, 30203}) {
    // With the overlay gone, GetResource finds the classes in the remaining files, so the bit
    // tested belongs to those handles and not to the disposed ones.
    Handle h = GetResource(kUMAP, c);
    ASSERT_NE(h, nullptr) << c;
    EXPECT_TRUE(HGetState(h) & (1 << kHandlePurgeableBit)) << c;
  }
}

}  // namespace
}  // namespace unicode_test
