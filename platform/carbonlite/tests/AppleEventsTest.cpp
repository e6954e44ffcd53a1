// The parameters of an event as a handler reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "carbonlite/AppleEvents.h"

namespace {

// Both tests start from the same two parameters, an 8-byte text under 'kfil' and a one-byte
// Boolean under 'qote'. SetUp asserts each put, so a test body does not run on a half-filled
// event.
class Event : public testing::Test {
 protected:
  void SetUp() override {
    AEInitializeDesc(&event_);
    // 8 counts the characters of "VFDisk:a" without the closing zero, and is the size the table
    // below expects back.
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
    // A failed get must still leave a descriptor of size 0 in d, which is then disposed like a
    // good one.
    EXPECT_EQ(AEGetDescDataSize(&d), c.size);
    AEDisposeDesc(&d);
    char buf[4] = {0};
    Size actual = -1;
    DescType type = 0;
    // The buffer holds 4 bytes but the text has 8: the call still succeeds, and actual reports the
    // full 8.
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
  // Type and size may be null, and replacing 'kfil' left 'qote' alone.
  EXPECT_EQ(AEGetParamPtr(&event_, FourCC("qote"), typeBoolean, nullptr, &b, 1, nullptr), 0);
  EXPECT_EQ(b, 1);
}

}  // namespace
