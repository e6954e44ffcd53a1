// UTF-8 to UTF-16 against glibc's iconv(3) on valid and invalid sequences,
// at every offset behind an ASCII run (the converter takes ASCII in words)
// and into destinations of every size: the units written, where the
// conversion stops and why. Where the converter accepts what iconv refuses
// (overlong forms, encoded surrogates) the case names the units it gives.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "UnicodeTestKit.h"

namespace unicode_test {
namespace {

struct Oracle {
  OSErr err = noErr;
  std::vector<uint16_t> out;
  int32_t consumed = 0;
};

Oracle Iconv(const std::vector<uint8_t>& in) {
  Oracle o;
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, iconv_t(-1));
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  char* dst = buf.data();
  size_t left = in.size(), room = buf.size();
  if (iconv(cd, &src, &left, &dst, &room) == size_t(-1))
    o.err = errno == EILSEQ ? OSErr(kTextMalformedInputErr) : errno == EINVAL ? OSErr(kTECPartialCharErr) : OSErr(-1);
  iconv_close(cd);
  o.consumed = int32_t(in.size() - left);
  // glibc waits for more after a last byte F5-F7 (the lead of a form past
  // U+10FFFF); no byte can follow that makes it a character, so the
  // converter refuses it at once.
  if (o.err == kTECPartialCharErr && in[size_t(o.consumed)] >= 0xF5) o.err = kTextMalformedInputErr;
  for (const char* p = buf.data(); p < dst; p += 2)
    o.out.push_back(uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
  return o;
}

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  // Empty: as iconv. Otherwise the units the converter gives for the whole
  // sequence where iconv refuses it.
  std::vector<uint16_t> ours;
};

const Case kCases[] = {
    {"ASCII", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'}, {}},
    {"U+007F", {0x7F}, {}},
    {"U+0080", {0xC2, 0x80}, {}},
    {"U+07FF", {0xDF, 0xBF}, {}},
    {"U+0800", {0xE0, 0xA0, 0x80}, {}},
    {"U+20AC", {0xE2, 0x82, 0xAC}, {}},
    {"U+FFFD", {0xEF, 0xBF, 0xBD}, {}},
    {"U+FFFF", {0xEF, 0xBF, 0xBF}, {}},
    {"U+10000", {0xF0, 0x90, 0x80, 0x80}, {}},
    {"U+1F600", {0xF0, 0x9F, 0x98, 0x80}, {}},
    {"U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, {}},
    {"mixed", {'A', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x8E, 0x89, 'z', 0xCE, 0xA9}, {}},
    {"lone continuation", {0x80}, {}},
    {"continuation after ASCII", {'a', 0xBF, 'b'}, {}},
    {"lead F5", {0xF5, 0x80, 0x80, 0x80}, {}},
    {"lead F5 at the end", {0xF5}, {}},
    {"lead F7 at the end", {0xF7, 0xBF}, {}},
    {"lead F8", {0xF8, 0x88, 0x80, 0x80, 0x80}, {}},
    {"byte FE", {0xFE}, {}},
    {"byte FF", {0xFF}, {}},
    {"two-byte lead then ASCII", {0xC3, 'A'}, {}},
    {"three-byte lead then ASCII", {0xE2, 0x82, 'A'}, {}},
    {"four-byte lead then ASCII", {0xF0, 0x9F, 0x98, 'A'}, {}},
    {"beyond the last plane", {0xF4, 0x90, 0x80, 0x80}, {}},
    {"two-byte form cut short", {'x', 0xC3}, {}},
    {"three-byte form cut short", {'x', 0xE2, 0x82}, {}},
    {"four-byte form cut short", {'x', 0xF0, 0x9F, 0x98}, {}},
    {"four-byte lead alone at the end", {0xF0}, {}},
    {"overlong zero", {0xC0, 0x80}, {0x0000}},
    {"overlong two-byte", {0xC1, 0xBF}, {0x007F}},
    {"overlong three-byte", {0xE0, 0x80, 0xAF}, {0x002F}},
    {"overlong four-byte", {0xF0, 0x8F, 0xBF, 0xBF}, {}},
    {"encoded high surrogate", {0xED, 0xA0, 0x80}, {0xD800}},
    {"encoded low surrogate", {0xED, 0xBF, 0xBF}, {0xDFFF}},
};

class Utf8Iconv : public UnicodeTest, public testing::WithParamInterface<Case> {};

// Behind 0 to 17 ASCII bytes, with ASCII after it or not.
TEST_P(Utf8Iconv, AgreesAtEveryOffset) {
  const Case& c = GetParam();
  for (int lead = 0; lead < 18; ++lead)
    for (bool tail : {false, true}) {
      SCOPED_TRACE(testing::Message() << lead << " ASCII bytes before" << (tail ? ", ASCII after" : ""));
      std::vector<uint8_t> in;
      for (int k = 0; k < lead; ++k) in.push_back(uint8_t('0' + k % 10));
      in.insert(in.end(), c.bytes.begin(), c.bytes.end());
      if (tail) in.insert(in.end(), {'t', 'a', 'i', 'l', '.', '.', '.', '.', '.'});
      Oracle want = Iconv(in);
      if (!c.ours.empty()) {
        ASSERT_EQ(want.err, kTextMalformedInputErr) << "iconv refuses what the converter accepts";
        want.out.assign(in.begin(), in.begin() + lead);
        want.out.insert(want.out.end(), c.ours.begin(), c.ours.end());
        if (tail) want.out.insert(want.out.end(), {'t', 'a', 'i', 'l', '.', '.', '.', '.', '.'});
        want.err = noErr;
        want.consumed = int32_t(in.size());
      }
      const Converted got = To(kUnicodeEncodingUTF8, in, 0, int32_t(2 * in.size() + 16));
      EXPECT_EQ(got.err, want.err);
      EXPECT_EQ(got.consumed, want.consumed);
      EXPECT_EQ(got.out, want.out);
      // Every smaller destination stops at a whole character, with the
      // output buffer full or as above.
      for (int32_t space = 0; space < int32_t(2 * want.out.size()); space += 2) {
        const Converted part = To(kUnicodeEncodingUTF8, in, 0, space);
        ASSERT_LE(part.out.size(), want.out.size()) << space;
        EXPECT_TRUE(std::equal(part.out.begin(), part.out.end(), want.out.begin())) << space;
        EXPECT_TRUE(part.err == kTECOutputBufferFullStatus || part.err == want.err) << space << ": " << part.err;
        EXPECT_EQ(part.spaceLeft, space - int32_t(2 * part.out.size())) << space;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Iconv, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Random text of every form, valid or not, against iconv to its first
// refusal, where both stop.
TEST_F(UnicodeTest, Utf8AgreesWithIconvOnRandomText) {
  const std::vector<std::vector<uint8_t>> pieces = {
      {'a'}, {' '}, {'W', 'o', 'r', 'd', 's', ' ', 'a', 'n', 'd', ' '}, {0xC3, 0xA9}, {0xCE, 0xA9},
      {0xE2, 0x82, 0xAC}, {0xE4, 0xB8, 0xAD}, {0xF0, 0x9F, 0x98, 0x80}, {0x80}, {0xC3}, {0xE2, 0x82},
      {0xF5}, {0xFF}, {0xF4, 0x90, 0x80, 0x80}};
  std::mt19937 random(171);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    std::vector<uint8_t> in;
    const int n = 1 + int(random() % 40);
    for (int k = 0; k < n; ++k) {
      // Mostly valid, so that a refusal comes late.
      const size_t p = random() % 8 ? random() % 8 : random() % pieces.size();
      in.insert(in.end(), pieces[p].begin(), pieces[p].end());
    }
    const Oracle want = Iconv(in);
    const Converted got = To(kUnicodeEncodingUTF8, in, 0, int32_t(2 * in.size() + 16));
    std::string hex;
    for (uint8_t b : in) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15], hex += ' ';
    SCOPED_TRACE(hex);
    EXPECT_EQ(got.err, want.err) << i;
    EXPECT_EQ(got.consumed, want.consumed) << i;
    EXPECT_EQ(got.out, want.out) << i;
  }
}

}  // namespace
}  // namespace unicode_test
