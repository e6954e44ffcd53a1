// The parameters of an event as a handler reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/MacMemory.h"

namespace {

class Event : public testing::Test {
 protected:
  void SetUp() override {
    AEInitializeDesc(&event_);
    ASSERT_EQ(AEPutParamPtr(&event_, FourCC("kfil"), typeChar, "VFDisk:a", 8), 0);
    const Boolean yes = 1;
    ASSERT_EQ(AEPutParamPtr(&event_, FourCC("qote"), typeBoolean, &yes, 1), 0);
  }
  void TearDown() override { AEDisposeDesc(&event_); }
  AppleEvent event_;
};

TEST_F(Event, ParametersByKeywordAndType) {
  struct Case {
    AEKeyword keyword;
    DescType desired;
    OSErr result;
    Size size;
  } cases[] = {
      {FourCC("kfil"), typeChar, 0, 8},
      {FourCC("kfil"), typeWildCard, 0, 8},
      {FourCC("qote"), typeBoolean, 0, 1},
      {FourCC("kfil"), typeBoolean, errAECoercionFail, 0},
      {FourCC("stls"), typeBoolean, errAEDescNotFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.keyword);
    AEDesc d;
    EXPECT_EQ(AEGetParamDesc(&event_, c.keyword, c.desired, &d), c.result);
    EXPECT_EQ(AEGetDescDataSize(&d), c.size);
    AEDisposeDesc(&d);
    char buf[4] = {0};
    Size actual = -1;
    DescType type = 0;
    EXPECT_EQ(AEGetParamPtr(&event_, c.keyword, c.desired, &type, buf, sizeof buf, &actual), c.result);
    if (c.result == 0) {
      EXPECT_EQ(actual, c.size);
    }
  }
}

TEST_F(Event, AParameterPutAgainReplacesTheOldOne) {
  ASSERT_EQ(AEPutParamPtr(&event_, FourCC("kfil"), typeChar, "b", 1), 0);
  AEDesc d;
  ASSERT_EQ(AEGetParamDesc(&event_, FourCC("kfil"), typeChar, &d), 0);
  char c = 0;
  EXPECT_EQ(AEGetDescData(&d, &c, 1), 0);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(AEGetDescDataSize(&d), 1);
  AEDisposeDesc(&d);
  Boolean b = 0;
  EXPECT_EQ(AEGetParamPtr(&event_, FourCC("qote"), typeBoolean, nullptr, &b, 1, nullptr), 0);
  EXPECT_EQ(b, 1);
}

}  // namespace

// The fixed-size property types: made only at their size, and coerced to
// their own type, between type codes and enumerators, and from 'true' and
// 'fals' to truth values.
TEST(Descriptors, FixedSizeTypesAndTheirCoercions) {
  const struct {
    DescType type;
    Size size;
  } sizes[] = {{FourCC("FXVM"), 4}, {FourCC("FRMS"), 16}, {FourCC("type"), 4}, {FourCC("enum"), 4}, {FourCC("bool"), 1}};
  const char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.type);
    AEDesc d;
    EXPECT_EQ(AECreateDesc(s.type, bytes, s.size + 1, &d), -50);
    EXPECT_EQ(d.dataHandle, nullptr);
    ASSERT_EQ(AECreateDesc(s.type, bytes, s.size, &d), 0);
    AEDesc same;
    ASSERT_EQ(AECoerceDesc(&d, s.type, &same), 0);
    EXPECT_EQ(same.descriptorType, s.type);
    ASSERT_EQ(GetHandleSize(same.dataHandle), s.size);
    EXPECT_EQ(std::memcmp(*same.dataHandle, bytes, size_t(s.size)), 0);
    AEDisposeDesc(&same);
    AEDisposeDesc(&d);
  }
  const struct {
    DescType from;
    uint32_t code;
    DescType to;
    OSErr result;
    Size size;
    uint32_t value;  // the first 4 bytes (or 1 byte for 'bool'), as a word
  } coercions[] = {
      {FourCC("type"), FourCC("null"), FourCC("enum"), 0, 4, FourCC("null")},
      {FourCC("enum"), FourCC("kSYm"), FourCC("type"), 0, 4, FourCC("kSYm")},
      {FourCC("enum"), FourCC("true"), FourCC("bool"), 0, 1, 1},
      {FourCC("enum"), FourCC("fals"), FourCC("bool"), 0, 1, 0},
      {FourCC("enum"), FourCC("kASy"), FourCC("bool"), errAECoercionFail, 0, 0},
      {FourCC("FXVM"), 0x90000, FourCC("FRMS"), errAECoercionFail, 0, 0},
      {FourCC("type"), FourCC("null"), FourCC("FXVM"), errAECoercionFail, 0, 0},
  };
  for (const auto& c : coercions) {
    SCOPED_TRACE(c.code);
    AEDesc d, out;
    ASSERT_EQ(AECreateDesc(c.from, &c.code, 4, &d), 0);
    EXPECT_EQ(AECoerceDesc(&d, c.to, &out), c.result);
    if (c.result == 0) {
      EXPECT_EQ(out.descriptorType, c.to);
      ASSERT_EQ(GetHandleSize(out.dataHandle), c.size);
      uint32_t v = 0;
      if (c.size == 1)
        v = uint8_t((*out.dataHandle)[0]);
      else
        std::memcpy(&v, *out.dataHandle, 4);
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(out.dataHandle, nullptr);
    }
    AEDisposeDesc(&out);
    AEDisposeDesc(&d);
  }
}
