// UTF-16 strings: forms, conversion, order, concatenation and the export
// record, against Python's codecs and struct packing as oracles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SupportHostTest.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "support/U16String.h"
#include "support/Unicode.h"
#include "support/KorlanErr.h"

namespace {

// Conversions need the mapping resources, so each test opens the resource file before calling
// unicode_init. A failed ASSERT in SetUp keeps the test body from running.
class U16StringTest : public vsupport_test::SupportHostTest {
 protected:
  void SetUp() override {
    SupportHostTest::SetUp();
    ASSERT_GE(cl::OpenResFilePath(UMAP_RSRC, fsRdPerm), 0) << UMAP_RSRC;
    UnicodeInitRec init{FourCC("UMAP"), 0};
    ASSERT_EQ(unicode_init(&init), noErr);
  }
};

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable keeps bytes from 0x80 up from giving a negative index; 0xE9 becomes
  // "e9".
  for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
  return out;
}

// What /usr/bin/python3 prints for a program given hex arguments.
std::string Python(const std::string& program, const std::vector<std::string>& args) {
  // The program sits in single shell quotes and so must not contain one. Arguments travel as hex
  // and need no quoting, but an empty one adds only a space and is missing from sys.argv.
  std::string cmd = "/usr/bin/python3 -c '" + program + "'";
  for (const std::string& a : args) cmd += " " + Hex(a);
  FILE* f = popen(cmd.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (f) {
    // A script that fails must not pass for an answer.
    EXPECT_EQ(pclose(f), 0) << cmd;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Measured with BytesLen, because the length stored in front of the text stops at 255 for 8-bit
// strings. Units below uses Len, which counts UTF-16 units instead of bytes.
std::string Text(const U16String& s) {  // the text bytes (UTF-16 as native units)
  return std::string(reinterpret_cast<const char*>(s.GetStrStart()), size_t(s.BytesLen()));
}

std::u16string Units(const U16String& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetStrStart()), size_t(s.Len()));
}

// The constructor takes a byte count, hence two per unit.
U16String Utf16(const std::u16string& u) {
  return U16String(u.data(), int32_t(u.size() * 2), 0, U16String::kUTF16);
}

// Encoding 52 is Mac Roman, as the codec table further down pairs them.
U16String Bytes8(const std::string& b, int16_t encoding = 52) { return U16String(b.data(), int32_t(b.size()), 0, encoding); }

// Disposes the handle, which must not be null.
std::string TakeHandle(Handle h) {
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

TEST_F(U16StringTest, LongEightBitStringsKeepEveryByte) {
  const std::string text(300, 'q');
  U16String s = Bytes8(text);
  EXPECT_EQ(s.BytesLen(), 300);
  EXPECT_EQ(s.Len(), 300);
  // The length byte saturates at 255 while BytesLen keeps the true 300.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(s.GetString())[0], 255);
  EXPECT_EQ(Text(s), text);
  EXPECT_EQ(U16String(s).BytesLen(), 300);  // copies too

  // Without a length argument the caller can rely only on the length byte, so 255 characters are
  // all it can see. The second form reports 300 through length and delivers them all. Both results
  // belong to the caller and need delete[].
  uint16_t* view = s.GetInEncoding(52);
  ASSERT_NE(view, nullptr);
  auto* v = reinterpret_cast<uint8_t*>(view);
  EXPECT_EQ(v[0], 255);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 1), 255), text.substr(0, 255));
  delete[] view;
  int32_t length = 0;
  uint16_t* all = s.GetInEncoding(52, &length);
  EXPECT_EQ(length, 300);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all) + 1, 300), text);
  delete[] all;
}

TEST_F(U16StringTest, ConversionChangesFormAndCounts) {
  U16String s = Bytes8("abc");
  s.ToEncoding(126);
  EXPECT_FALSE(s.OneByteData());
  EXPECT_EQ(s.GetEncoding(), 126);
  EXPECT_EQ(s.Len(), 3);
  EXPECT_EQ(s.BytesLen(), 6);
  EXPECT_EQ(Units(s), u"abc");
  // In UTF-16 form the leading length is a whole unit counting units: 3, not 6.
  EXPECT_EQ(s.GetString()[0], 3);
  s.ToEncoding(52);
  EXPECT_TRUE(s.OneByteData());
  EXPECT_EQ(s.Len(), 3);
  EXPECT_EQ(s.BytesLen(), 3);
  EXPECT_EQ(Text(s), "abc");

  U16String bad = Bytes8("\xFF\xFE", 121);  // not UTF-8: the string stays
  // A failed conversion is silent here, so a caller has to check GetEncoding afterwards;
  // GetInEncoding answers null instead.
  bad.ToEncoding(126);
  EXPECT_EQ(bad.GetEncoding(), 121);
  EXPECT_EQ(Text(bad), "\xFF\xFE");
  EXPECT_EQ(bad.GetInEncoding(126), nullptr);
}

TEST_F(U16StringTest, UTF16FromBytesCountsWholeUnits) {
  const char16_t units[] = u"ab";
  // Three bytes hold 3 / 2 = 1 whole unit, so BytesLen is 2 and the odd byte is dropped.
  U16String odd(units, 3, 0, 126);  // the last byte is half a unit
  EXPECT_EQ(odd.Len(), 1);
  EXPECT_EQ(odd.BytesLen(), 2);
  EXPECT_TRUE(odd == Utf16(u"a"));  // reads no byte beyond the text (ASan)
  // Length-byte text is 8-bit data, so the requested 126 cannot apply and the string falls back to
  // 52.
  U16String pascal(reinterpret_cast<const uint8_t*>("\x02hi"), int16_t(126));
  EXPECT_TRUE(pascal.OneByteData());
  EXPECT_EQ(pascal.GetEncoding(), 52);
}

TEST_F(U16StringTest, EqualityAndOrder) {
  EXPECT_TRUE(Bytes8("caf\x8E") == Utf16(u"caf\u00E9"));  // Mac Roman e-acute
  EXPECT_FALSE(Bytes8("cafe") == Utf16(u"caf\u00E9"));
  EXPECT_FALSE(Bytes8("ab") == Bytes8("abc"));
  // UTF-16 sides are compared in place, the others converted: every pairing.
  EXPECT_TRUE(Utf16(u"caf\u00E9") == Bytes8("caf\x8E"));
  EXPECT_TRUE(Utf16(u"caf\u00E9") == Utf16(u"caf\u00E9"));
  EXPECT_FALSE(Utf16(u"caf\u00E9") == Utf16(u"caf\u00E9s"));
  // These two units consist of the same two bytes in opposite order.
  EXPECT_FALSE(Utf16(u"\u0100") == Utf16(u"\u0001"));
  EXPECT_TRUE(Utf16(u"") == Bytes8(""));
  // In little-endian storage U+00FF is FF 00 and U+0100 is 00 01, so a bytewise comparison would
  // order them the wrong way round.
  struct Row {
    U16String a, b;
    bool less;
  } rows[] = {
      {Bytes8("ab"), Bytes8("abc"), true},
      {Bytes8("abc"), Bytes8("ab"), false},
      {Bytes8("abc"), Bytes8("abc"), false},
      {Bytes8("abd"), Bytes8("abc"), false},
      {Bytes8("\x80"), Bytes8("a"), false},  // bytes unsigned
      {Utf16(u"\u00FF"), Utf16(u"\u0100"), true},  // by code unit, not by stored byte
      {Utf16(u"\u0100"), Utf16(u"\u00FF"), false},
      {Utf16(u"ab"), Utf16(u"ab"), false},
      {Utf16(u"ab"), Bytes8("abc"), true},  // b converted to a's encoding
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Hex(Text(r.a)) + " < " + Hex(Text(r.b)));
    EXPECT_EQ(U16String::Less(r.a, r.b), r.less);
  }
}

TEST_F(U16StringTest, ExportRecords) {
  Handle h = nullptr;
  Bytes8("hello").MakeExportHandle(h);
  const std::string five = TakeHandle(h);
  EXPECT_EQ(five.size(), 24u);
  // The header takes 12 bytes: version, encoding, a zero byte, the one-byte flag, a zero word and
  // a 32-bit count, all big-endian. The record is 14 + 2 * count bytes long, so 5 characters give
  // 24: 12 + 5 + 7 zeros.
  EXPECT_EQ(five, std::string("\0\x02\0\x34\0\x01\0\0\0\0\0\x05hello", 17) + std::string(7, '\0'));

  U16String wide = Utf16(u"\u00E9\u4E2D");
  wide.MakeExportHandle(h);
  const std::string two = TakeHandle(h);
  // Text units are swapped to big-endian as well, and the size is 14 + 2 * 2 = 18.
  EXPECT_EQ(two, std::string("\0\x02\0\x7E\0\0\0\0\0\0\0\x02\x00\xE9\x4E\x2D\0\0", 18));

  // Version 1 has an 8-byte header without an encoding: version, flag, 32-bit count. Its strings
  // therefore report 52, even the UTF-16 one. Damaged records yield an empty string in 52 and no
  // partial text; the UTF-16 row claims 2 units, or 4 bytes, where only 3 follow.
  struct Row {
    const char* why;
    // Records contain zero bytes, so each literal is given its length explicitly and a changed
    // literal needs a new count.
    std::string record;
    int16_t encoding;
    std::string text;  // native bytes
  } rows[] = {
      {"version 1, 8-bit", std::string("\0\x01\0\x01\0\0\0\x03xyz\0\0\0", 14), 52, "xyz"},
      {"version 1, UTF-16", std::string("\0\x01\0\0\0\0\0\x01\x01\x02", 10), 52, "\x02\x01"},
      {"version 2 round trip", two, 126, std::string("\xE9\x00\x2D\x4E", 4)},
      {"unknown version", std::string("\0\x03\0\x7E\0\0\0\0\0\0\0\0\0\0", 14), 52, ""},
      {"shorter than its header", std::string("\0\x02\0\x01\0\x01", 6), 52, ""},
      {"count past the end", std::string("\0\x02\0\x01\0\x01\0\0\0\0\0\x09" "abc", 15), 52, ""},
      {"negative count", std::string("\0\x02\0\x01\0\x01\0\0\xFF\xFF\xFF\xFF", 12), 52, ""},
      {"UTF-16 count past the end", std::string("\0\x02\0\x7E\0\0\0\0\0\0\0\x02\0\x41\0", 15), 52, ""},
      {"one byte", std::string("\0", 1), 52, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Handle in = nullptr;
    ASSERT_EQ(PtrToHand(r.record.data(), &in, Size(r.record.size())), noErr);
    U16String s(in);
    // Disposed before s is read: the string must own a copy and leave the handle to the caller.
    DisposeHandle(in);
    EXPECT_EQ(s.GetEncoding(), r.encoding);
    EXPECT_EQ(Text(s), r.text);
  }
}

// Random strings' records equal Python's big-endian struct packing.
TEST_F(U16StringTest, ExportRecordsMatchStructPacking) {
  // The fixed seed produces the same strings on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const size_t n = rng() % 40;
    // A placeholder that both branches replace.
    U16String s(uint8_t(0), int16_t(52));
    std::string args;
    if (round % 2) {
      std::u16string u;
      // Units run from 1 to 0xD000, which leaves out zero and stays below the surrogates at
      // 0xD800.
      for (size_t i = 0; i < n; ++i) u += char16_t(rng() % 0xD000 + 1);
      s = Utf16(u);
      // Python gets the high byte first, the order the record uses, and can append the bytes as
      // they are.
      for (char16_t c : u) args += {char(c >> 8), char(c)};
    } else {
      std::string b;
      for (size_t i = 0; i < n; ++i) b += char(rng() % 255 + 1);
      // Encodings 0 to 49 stay clear of 126, so these strings remain 8-bit. The bytes need not be
      // valid in the chosen encoding, as a record only carries them.
      s = Bytes8(b, int16_t(rng() % 50));
      args = b;
    }
    Handle h = nullptr;
    s.MakeExportHandle(h);
    const std::string record = TakeHandle(h);
    // Encoding, flag and count are passed as raw bytes, which Python() turns into hex for int(...,
    // 16). For an empty string the last argument disappears, hence the len(sys.argv) test in the
    // program.
    const std::string expect = Python(
        "import struct,sys\n"
        "enc,one,n=int(sys.argv[1],16),int(sys.argv[2],16),int(sys.argv[3],16)\n"
        "t=bytes.fromhex(sys.argv[4]) if len(sys.argv)>4 else b\"\"\n"
        "r=struct.pack(\">hhBBhi\",2,enc,0,one,0,n)+t\n"
        "r+=bytes(14+2*n-len(r))\n"
        "print(r.hex())",
        {std::string{char(uint16_t(s.GetEncoding()) >> 8), char(s.GetEncoding())}, std::string(1, char(s.OneByteData())),
         std::string{char(n >> 8), char(n)}, args});
    EXPECT_EQ(Hex(record), expect);
    Handle back = nullptr;
    ASSERT_EQ(PtrToHand(record.data(), &back, Size(record.size())), noErr);
    U16String r(back);
    DisposeHandle(back);
    EXPECT_EQ(Text(r), Text(s));  // random bytes need not convert, so no ==
    EXPECT_EQ(r.GetEncoding(), s.GetEncoding());
    EXPECT_EQ(r.OneByteData(), s.OneByteData());
  }
}

// Between 52, 1 and 121 the bytes are those of Python's mac_roman,
// shift_jis and utf-8 codecs.
TEST_F(U16StringTest, ConversionsMatchPythonCodecs) {
  const std::vector<std::string> samples = {"Hello, world", "caf\u00E9 na\u00EFve \u00FCber \u00C5 \u00DF \u00A9",
                                            "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 ABC",
                                            "\u304B\u306A\u6F22\u5B57 123"};
  const struct {
    int16_t encoding;
    const char* codec;
  } targets[] = {{52, "mac_roman"}, {1, "shift_jis"}, {121, "utf-8"}};
  for (const std::string& utf8 : samples) {
    for (const auto& t : targets) {
      SCOPED_TRACE(utf8 + " -> " + t.codec);
      // The codec name arrives as hex like every argument, so the script decodes it first. It
      // prints "none" when the codec cannot represent the sample.
      const std::string expect = Python(
          "import sys\n"
          "s=bytes.fromhex(sys.argv[1]).decode(\"utf-8\")\n"
          "try: print(s.encode(sys.argv[2] and bytes.fromhex(sys.argv[2]).decode()).hex())\n"
          "except UnicodeError: print(\"none\")",
          {utf8, t.codec});
      // Shift_JIS likewise lacks the accented letters of the second sample.
      if (expect == "none") continue;  // Mac Roman lacks the Japanese samples
      U16String s = Bytes8(utf8, 121);
      s.ToEncoding(t.encoding);
      EXPECT_EQ(s.GetEncoding(), t.encoding);
      EXPECT_EQ(Hex(Text(s)), expect);
      // The way back has to restore the original bytes, so the conversion lost nothing.
      s.ToEncoding(121);
      EXPECT_EQ(Text(s), utf8);
    }
  }
}

TEST_F(U16StringTest, Concatenation) {
  U16String s = Bytes8("ab");
  // Appending a null pointer is allowed and changes nothing.
  s += static_cast<const uint8_t*>(nullptr);
  EXPECT_EQ(Text(s), "ab");
  s += reinterpret_cast<const uint8_t*>("\x02" "cd");
  // The cast selects the overload that appends a single character.
  s += uint8_t('e');
  EXPECT_EQ(Text(s), "abcde");

  U16String wide = Utf16(u"f\u00E9");
  // ConCat brings its argument to the encoding of s, so U+00E9 becomes the Mac Roman byte 8E.
  // Callers that still need the argument in its old form should use operator+=.
  s.ConCat(wide);
  EXPECT_EQ(Text(s), "abcdef\x8E");
  EXPECT_EQ(wide.GetEncoding(), 52);  // the argument was converted in place
  EXPECT_EQ(Text(wide), "f\x8E");

  U16String u = Utf16(u"x");
  const U16String tail = Bytes8("yz");
  u += tail;
  EXPECT_EQ(Units(u), u"xyz");
  EXPECT_EQ(u.GetString()[0], 3);
  EXPECT_EQ(tail.GetEncoding(), 52);  // operator+= converts a copy

  U16String big = Bytes8(std::string(250, 'a'));
  big += Bytes8(std::string(10, 'b'));
  EXPECT_EQ(big.BytesLen(), 260);
  // The length byte stays at 255 after growth too, instead of wrapping to 260 - 256 = 4.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(big.GetString())[0], 255);
}

TEST_F(U16StringTest, RawHelpers) {
  // Index 65535 is the last unit a 16-bit length can count; the extra room lets the test see
  // whether anything is written beyond it.
  std::vector<uint16_t> a(65536 + 20), b(11);
  U16String::U16SETSTRLEN(a.data(), 65530);
  b[0] = 10;
  for (int i = 1; i <= 10; ++i) b[size_t(i)] = uint16_t('0' + i);
  U16String::U16STRCONCAT(a.data(), b.data());
  EXPECT_EQ(U16String::U16STRLEN(a.data()), 65535);
  // From 65530 there is room for five of the ten units, so '1' to '5' land at 65531 to 65535.
  EXPECT_EQ(a[65535], '5');
  EXPECT_EQ(a[65536], 0);  // surplus units dropped
  U16String::U16SETSTRLEN(a.data(), 70000);
  // The length is capped; plain truncation to 16 bits would give 70000 - 65536 = 4464.
  EXPECT_EQ(a[0], 65535);

  // In place: widening and narrowing.
  uint16_t buf[8] = {};
  std::memcpy(buf, "\x03" "abc", 4);
  // Source and target overlap, and unit 0 already covers the bytes 03 and 'a'. The widening must
  // therefore not overwrite bytes it has yet to read. The length is widened too, giving four
  // units.
  U16String::uToU16(reinterpret_cast<uint8_t*>(buf), buf);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf), 4), std::u16string(u"\x03" u"abc"));
  uint16_t units[3] = {'a', 0x4E2D, 'b'};
  int32_t length = 0;
  uint8_t* narrowed = U16String::U16ToUchar(units, 3, length);
  // A unit above 0xFF becomes two bytes, high byte first, and others one: 1 + 2 + 1 = 4. The
  // output lies in units itself, so unlike u below it is not deleted.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(narrowed), size_t(length)), "a\x4E\x2D" "b");

  uint16_t same1[] = {2, 'h', 'i'}, same2[] = {2, 'h', 'i'}, other[] = {2, 'h', 'o'};
  EXPECT_TRUE(U16String::U16STREQUAL(same1, same2));
  EXPECT_FALSE(U16String::U16STREQUAL(same1, other));
  // The text moves up one unit to make room for the length, which is why the array has a spare
  // unit after its terminator.
  uint16_t z[] = {'o', 'k', 0, 0};
  U16String::C2LOCALSTR(z, z);
  EXPECT_EQ(z[0], 2);
  EXPECT_EQ(z[2], 'k');
  char c[300];
  std::memset(c, 'x', 299);
  c[299] = 0;
  uint8_t p[301];
  U16String::C2LOCALSTR(c, p, 0);
  EXPECT_EQ(p[0], 255);
  uint16_t lp[] = {2, 'a', 0x100};
  int32_t full = 0;
  uint8_t* u = U16String::U16ToUchar(lp, &full);
  // The count leaves out the length byte: 'a' is one byte and 0x100 two, so the whole result is 03
  // 61 01 00.
  EXPECT_EQ(full, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(u), 4), std::string("\x03" "a\x01\x00", 4));
  delete[] u;
}

TEST_F(U16StringTest, ConvertToEncodingThrowsThePluginsErrors) {
  char out[64];
  try {
    U16String::ConvertToEncoding("\xFF", 1, 121, out, sizeof out, 52);
    ADD_FAILURE() << "no throw";
  } catch (KorlanErr& e) {
    EXPECT_EQ(e.mCode, 29);
  }
  const char16_t units[] = u"ab";
  // This first call also sets up what later conversions reuse, so the single failure armed below
  // hits the temporary block and not a table.
  EXPECT_EQ(U16String::ConvertToEncoding(units, 4, 126, out, sizeof out, 52), 0);  // warm the tables
  EXPECT_STREQ(out, "ab");
  cl::test::FailAllocations(0, 1);  // the temporary block
  try {
    U16String::ConvertToEncoding(units, 4, 126, out, sizeof out, 52);
    ADD_FAILURE() << "no throw";
  } catch (KorlanErr& e) {
    // -108 is the Mac OS code memFullErr.
    EXPECT_EQ(e.mCode, -108);
  }
  cl::test::FailAllocations(0, 0);
}

}  // namespace
