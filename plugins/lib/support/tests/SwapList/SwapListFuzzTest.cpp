// Random records (fixed seed, bounded) through the registered descriptions
// and random descriptions through the walker: nothing is read or written
// outside the record (each is a heap block of its exact size, under ASan),
// the end stays within it, and a record converted to the Mac form and back
// is the record it was.
#include <random>

#include "SwapTesting.h"

namespace vsltest {
namespace {

// Mostly zeros and small values, so that counts read from the data are
// small and the nested descriptions get exercised, not only their first
// count.
Bytes RandomRecord(std::mt19937& rng, size_t size) {
  Bytes b(size);
  for (uint8_t& x : b) {
    const uint32_t r = rng() % 10;
    x = r < 6 ? 0 : r < 8 ? uint8_t(1 + rng() % 3) : uint8_t(rng());
  }
  return b;
}

class SwapListFuzzTest : public SwapListTest {
 protected:
  void SetUp() override {
    SwapListTest::SetUp();
    RegisterAll();
  }
};

TEST_F(SwapListFuzzTest, RandomRecordsStayInBoundsAndConvertBack) {
  std::mt19937 rng(67);
  int converted = 0;
  for (const Registered& d : kRegistered) {
    for (int k = 0; k < 400; ++k) {
      const size_t size = k < 300 ? rng() % 64 : rng() % 900;
      const Bytes in = RandomRecord(rng, size);
      for (vsl_ConvertID there : {vslConvert_WinToMac, vslConvert_MacToWin}) {
        SCOPED_TRACE(std::string(d.name) + " direction " + std::to_string(there) + " on " +
                     std::to_string(size) + " bytes, case " + std::to_string(k));
        const Outcome o = ByName(d.name, in, there);
        ASSERT_TRUE(o.result == vslErr_None || o.result == vslErr_Overrun) << o.result;
        ASSERT_GE(o.end, 0);
        ASSERT_LE(o.end, ptrdiff_t(size));
        // Back from the Windows form only: a length-byte string may hold a
        // zero, which no zero-terminated string can.
        if (o.result != vslErr_None || there != vslConvert_WinToMac) continue;
        ++converted;
        const Outcome b = ByName(d.name, o.bytes, vslConvert_MacToWin);
        ASSERT_EQ(b.result, vslErr_None);
        EXPECT_EQ(b.end, o.end);
        EXPECT_EQ(b.bytes, in);
      }
    }
  }
  EXPECT_GT(converted, 0);
}

// Descriptions made of the language's characters (single-digit counts, so
// that nothing repeats for long) and the registered names, in every
// direction the bits allow: any result, but the record's bounds hold.
TEST_F(SwapListFuzzTest, RandomDescriptionsStayInBounds) {
  std::mt19937 rng(6767);
  const std::string alphabet = "BWLFOPCRH0123456789#+-%^:$[]() 'BWL";
  for (int k = 0; k < 20000; ++k) {
    std::string text;
    const size_t length = rng() % 24;
    while (text.size() < length) {
      if (rng() % 12 == 0) {
        text += std::string("'") + kRegistered[rng() % std::size(kRegistered)].name + "'";
      } else {
        char c = alphabet[rng() % alphabet.size()];
        text += c;
        if (c >= '0' && c <= '9' && rng() % 2) text += alphabet[rng() % 9];  // a letter after a count
      }
    }
    if (text.size() > 255) text.resize(255);
    const size_t size = rng() % 48;
    const Bytes in = RandomRecord(rng, size);
    const vsl_ConvertID direction = rng() % 16;
    SCOPED_TRACE("«" + text + "» direction " + std::to_string(direction) + " on " + std::to_string(size) + " bytes");
    const Outcome o = Immediate(text.c_str(), in, direction);
    ASSERT_GE(o.result, 0);
    ASSERT_LE(o.result, 15);
    ASSERT_GE(o.end, 0);
    ASSERT_LE(o.end, ptrdiff_t(size));
    errorinforec info{};
    if (o.result) {
      EXPECT_TRUE(VSLGetErrorInfo(&info));
      EXPECT_LE(info.dataOffset, int32_t(size));
      EXPECT_LT(std::char_traits<char>::length(info.text), sizeof info.text);
    }
  }
}

}  // namespace
}  // namespace vsltest
