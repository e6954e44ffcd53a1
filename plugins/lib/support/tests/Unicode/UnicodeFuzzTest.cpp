// Random text (fixed seed, bounded) through every converter: sources and
// destinations are heap blocks of their exact size, so ASan sees any access
// beyond them; a conversion into destinations of random small sizes,
// resumed after each -8785 with the same record, gives what one call with
// room gives; measuring asks for exactly the bytes written.
#include <memory>
#include <random>

#include "UnicodeTestKit.h"

namespace unicode_test {
namespace {

// Valid characters of the encoding's shape mixed with arbitrary bytes.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, int16_t enc, size_t n) {
  std::vector<uint8_t> b;
  while (b.size() < n) {
    // Of eight draws three give printable ASCII (0x20 to 0x7E), three a character in the
    // encoding's own shape and two an arbitrary byte, so valid runs alternate with damage.
    const uint32_t r = rng() % 8;
    if (r < 3) {
      b.push_back(uint8_t(0x20 + rng() % 0x5F));
    } else if (r < 6 && enc == 121) {
      // Half the code points lie in 0x80 to 0xFFFF, surrogates included, and half in 0x10000 to
      // 0x10FFFF. U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
      const uint32_t cp = rng() % 2 ? 0x80 + rng() % 0xFF80 : 0x10000 + rng() % 0x100000;
      if (cp < 0x800) {
        b.insert(b.end(), {uint8_t(0xC0 | cp >> 6), uint8_t(0x80 | (cp & 0x3F))});
      } else if (cp < 0x10000) {
        b.insert(b.end(), {uint8_t(0xE0 | cp >> 12), uint8_t(0x80 | (cp >> 6 & 0x3F)), uint8_t(0x80 | (cp & 0x3F))});
      } else {
        b.insert(b.end(), {uint8_t(0xF0 | cp >> 18), uint8_t(0x80 | (cp >> 12 & 0x3F)),
                           uint8_t(0x80 | (cp >> 6 & 0x3F)), uint8_t(0x80 | (cp & 0x3F))});
      }
    } else if (r < 6 && enc == 103) {
      // The pair appended below does not depend on the escape drawn: 30 21 is one character after
      // 1B 24 42 but two single bytes after 1B 28 42.
      static const uint8_t kEscapes[][3] = {{0x1B, 0x24, 0x42}, {0x1B, 0x28, 0x42}, {0x1B, 0x28, 0x4A}};
      const auto& e = kEscapes[rng() % 3];
      b.insert(b.end(), e, e + 3);
      b.insert(b.end(), {uint8_t(0x30 + rng() % 0x20), uint8_t(0x21 + rng() % 0x5E)});
    } else if (r < 6) {
      b.insert(b.end(), {uint8_t(0xA1 + rng() % 0x40), uint8_t(0xA1 + rng() % 0x5E)});
    } else {
      b.push_back(uint8_t(rng()));
    }
  }
  // The last append can run past n, so this cut may leave an incomplete character at the end and
  // so provoke the partial-character error.
  b.resize(n);
  return b;
}

std::vector<uint16_t> RandomUnits(std::mt19937& rng, size_t n) {
  std::vector<uint16_t> u(n);
  for (uint16_t& x : u) {
    // Surrogates are drawn one at a time, so a high one need not be followed by a low one.
    const uint32_t r = rng() % 8;
    x = r < 3 ? uint16_t(0x20 + rng() % 0x5F)
        : r < 5 ? uint16_t(0xA0 + rng() % 0x200)
        : r < 6 ? uint16_t(0x3000 + rng() % 0x6000)
        : r < 7 ? uint16_t(0xD800 + rng() % 0x800)
                : uint16_t(rng());
  }
  return u;
}

template <class In, class Out>
struct Outcome {
  OSErr err = 0;
  std::vector<Out> out;
};

// One call into a destination with room for everything (or measuring).
template <class In, class Out, class Convert>
Outcome<In, Out> Whole(Convert convert, int16_t enc, uint32_t flags, const std::vector<In>& in, bool measure,
                       int32_t* measured) {
  std::unique_ptr<In[]> src(new In[in.size() + 1]);
  std::copy(in.begin(), in.end(), src.get());
  // A source byte becomes at most one 16-bit unit and a unit at most 3 bytes of UTF-8, so this is
  // enough: three ASCII bytes get 16 bytes and need 6.
  const int32_t space = int32_t(in.size()) * 4 + 4;
  std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(space)]);
  UnicodeConversionRec r{};
  r.size = 28;
  r.flags = flags;
  r.src = src.get();
  r.srcRemaining = int32_t(in.size());
  // A null destination selects measuring. The space must then start at 0, because the UTF-8
  // converters add to the field instead of replacing it.
  r.dst = measure ? nullptr : dst.get();
  r.dstSpace = measure ? 0 : space;
  r.encoding = enc;
  if (sizeof(In) == 2) r.replacement = '?';
  Outcome<In, Out> o;
  o.err = convert(&r);
  // Measuring must leave the source position alone. It returns here because r.dst is null and the
  // pointer difference below would mean nothing.
  if (measure) {
    *measured = r.dstSpace;
    EXPECT_EQ(r.src, src.get());
    EXPECT_EQ(r.srcRemaining, int32_t(in.size()));
    return o;
  }
  const auto* written = reinterpret_cast<const Out*>(dst.get());
  // The amount written is read from how far r.dst moved: 6 bytes are 3 units of UTF-16 or 6 bytes
  // of an 8-bit encoding.
  o.out.assign(written, written + (static_cast<uint8_t*>(r.dst) - dst.get()) / sizeof(Out));
  return o;
}

// Destinations of 0 to 7 bytes, each a block of its own, resumed while the
// converter answers -8785.
template <class In, class Out, class Convert>
Outcome<In, Out> Chunked(std::mt19937& rng, Convert convert, int16_t enc, uint32_t flags,
                         const std::vector<In>& in) {
  std::unique_ptr<In[]> src(new In[in.size() + 1]);
  std::copy(in.begin(), in.end(), src.get());
  UnicodeConversionRec r{};
  r.size = 28;
  r.flags = flags;
  r.src = src.get();
  r.srcRemaining = int32_t(in.size());
  r.encoding = enc;
  if (sizeof(In) == 2) r.replacement = '?';
  Outcome<In, Out> o;
  // Starting with the full status makes the loop run at least once, for empty input too. The
  // record lives outside the loop, so source position and shift state carry over between calls.
  o.err = kTECOutputBufferFullStatus;
  while (o.err == kTECOutputBufferFullStatus) {
    const int32_t space = int32_t(rng() % 8);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(space) + 1]);
    r.dst = dst.get();
    r.dstSpace = space;
    const void* before = r.src;
    o.err = convert(&r);
    const ptrdiff_t bytes = static_cast<uint8_t*>(r.dst) - dst.get();
    EXPECT_GE(bytes, 0);
    EXPECT_LE(bytes, space);
    // After every call, successful or not, the space has shrunk by exactly the bytes written, and
    // below, the source elements taken and those remaining still add up to the input.
    EXPECT_EQ(r.dstSpace, space - bytes);
    const ptrdiff_t taken = static_cast<const In*>(r.src) - src.get();
    EXPECT_EQ(taken + r.srcRemaining, ptrdiff_t(in.size()));
    if (o.err == kTECOutputBufferFullStatus && space >= 4) {
      EXPECT_NE(r.src, before);  // any character fits in 4
    }
    const auto* written = reinterpret_cast<const Out*>(dst.get());
    // An odd space leaves a byte unused for UTF-16: 5 bytes hold two units.
    o.out.insert(o.out.end(), written, written + bytes / ptrdiff_t(sizeof(Out)));
  }
  return o;
}

TEST_F(UnicodeTest, RandomTextResumesExactlyAndStaysInBounds) {
  // One generator feeds both the texts and the chunk sizes, so adding a Way or a draw changes all
  // the cases that follow.
  std::mt19937 rng(6790);
  struct Way {
    int16_t enc;
    uint32_t flags;
  };
  const Way toWays[] = {{0, 0},  {52, 0}, {6, 0},  {7, 0},  {29, 0},  {35, 0},  {51, 0}, {53, 0},
                        {1, 0},  {2, 0},  {3, 0},  {3, kUnicodeAltKorean}, {25, 0}, {102, 0}, {103, 0}, {121, 0}};
  const Way fromWays[] = {{0, 0}, {6, 0},  {29, 0}, {35, 0}, {51, 0}, {1, 0}, {2, 0},
                          {3, 0}, {3, kUnicodeAltKorean}, {25, 0}, {121, 0}, {0, kUnicodeFailUnmapped}, {1, kUnicodeFailUnmapped}};
  for (int k = 0; k < 60; ++k) {
    // Forty short cases of 0 to 15 elements meet the ends of the text often; twenty more go up to
    // 199.
    const size_t n = k < 40 ? rng() % 16 : rng() % 200;
    for (const Way& w : toWays) {
      const std::vector<uint8_t> in = RandomBytes(rng, w.enc, n);
      SCOPED_TRACE("to UTF-16 from " + std::to_string(w.enc) + " flags " + std::to_string(w.flags) + ", " +
                   std::to_string(n) + " bytes, case " + std::to_string(k));
      int32_t measured = -1;
      const auto whole = Whole<uint8_t, uint16_t>(ConvertToUnicode, w.enc, w.flags, in, false, nullptr);
      const auto measure = Whole<uint8_t, uint16_t>(ConvertToUnicode, w.enc, w.flags, in, true, &measured);
      const auto chunked = Chunked<uint8_t, uint16_t>(rng, ConvertToUnicode, w.enc, w.flags, in);
      EXPECT_EQ(chunked.err, whole.err);
      // On failure only the error codes are compared, since measuring goes on past malformed input
      // and may report another total.
      if (whole.err != noErr) continue;
      EXPECT_EQ(measure.err, noErr);
      EXPECT_EQ(measured, int32_t(2 * whole.out.size()));
      EXPECT_EQ(chunked.out, whole.out);
    }
    for (const Way& w : fromWays) {
      const std::vector<uint16_t> in = RandomUnits(rng, n);
      SCOPED_TRACE("from UTF-16 to " + std::to_string(w.enc) + " flags " + std::to_string(w.flags) + ", " +
                   std::to_string(n) + " units, case " + std::to_string(k));
      int32_t measured = -1;
      const auto whole = Whole<uint16_t, uint8_t>(ConvertFromUnicode, w.enc, w.flags, in, false, nullptr);
      const auto measure = Whole<uint16_t, uint8_t>(ConvertFromUnicode, w.enc, w.flags, in, true, &measured);
      const auto chunked = Chunked<uint16_t, uint8_t>(rng, ConvertFromUnicode, w.enc, w.flags, in);
      EXPECT_EQ(chunked.err, whole.err);
      if (whole.err != noErr) continue;
      EXPECT_EQ(measure.err, noErr);
      EXPECT_EQ(measured, int32_t(whole.out.size()));
      EXPECT_EQ(chunked.out, whole.out);
    }
  }
}

// Tables cut short or claiming more pairs than they hold: every converter
// that reads them fails with -8745 or reads within them (ASan).
TEST_F(UnicodeTest, DamagedTablesAreReadOnlyWithinTheirBlocks) {
  std::mt19937 rng(67);
  // Each table is damaged on its own, so a converter that needs two may find one intact and the
  // other cut.
  std::vector<cl::rsrc::Item> items;
  // Cut shipped-shaped images at random lengths, and counts beyond them.
  auto damaged = [&](std::string image) {
    // The cut may leave anything from an empty table to one byte less than the whole.
    if (rng() % 2 && image.size() > 4) image.resize(rng() % image.size());
    // In a pair table these are the top and bottom bytes of the big-endian count: 296 pairs
    // (0x128) become 0x1FF or 0x7F0001FF, more than the block holds. In a unit table they only
    // change the first two units.
    if (image.size() >= 4 && rng() % 2) image[0] = char(rng() % 2 ? 0x7F : 0x00), image[3] = char(0xFF);
    return image;
  };
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  // Keys must ascend, as in the shipped tables: 0 to 255 first, then 0x2121 onwards.
  for (int b = 0; b < 256; ++b) pairs.push_back({uint16_t(b), uint16_t(b)});
  for (int k = 0; k < 40; ++k) pairs.push_back({uint16_t(0x2121 + k), uint16_t(0x3000 + k)});
  for (int16_t id : {30101, 30105, 30113, 30115, 30117, 30123, 30125})
    items.push_back(Umap(id, damaged(UnitTableImage(0x100))));
  for (int16_t id : {30100, 30102, 30103, 30104, 30106, 30107, 30108, 30109, 30110, 30111, 30114, 30118, 30119,
                     30120, 30121, 30124, 30126})
    items.push_back(Umap(id, damaged(PairTableImage(pairs))));
  Overlay(items);
  // Several shapes are mixed: 8E B1 and 8F A1 A1 for EUC-JP, an escape with 21 21 for ISO-2022-JP,
  // 82 A0 for Shift-JIS.
  const std::vector<uint8_t> bytes = {'a', 0xA1, 0xA1, 0x8E, 0xB1, 0x8F, 0xA1, 0xA1, 0x1B, 0x24, 0x42, 0x21, 0x21, 0x82, 0xA0};
  const std::vector<uint16_t> units = {'a', 0xE9, 0x3000, 0x3001, 0xFFFF};
  for (int16_t enc : {0, 6, 7, 29, 35, 51, 53, 1, 2, 3, 25, 102, 103}) {
    SCOPED_TRACE(enc);
    const Converted to = To(enc, bytes);
    EXPECT_TRUE(to.err == noErr || to.err == kTECMissingTableErr || to.err == kTextMalformedInputErr ||
                to.err == kTextUnsupportedEncodingErr)
        << to.err;
    const Converted from = From(enc, units);
    // Malformed input is no valid answer in this direction: without the strict flag a unit missing
    // from the table is replaced.
    EXPECT_TRUE(from.err == noErr || from.err == kTECMissingTableErr || from.err == kTextUnsupportedEncodingErr)
        << from.err;
  }
}

}  // namespace
}  // namespace unicode_test
