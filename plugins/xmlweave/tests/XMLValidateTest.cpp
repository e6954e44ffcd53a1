// The XML character classes, by the XML library's rules.
#include <xercesc/util/PlatformUtils.hpp>

#include <gtest/gtest.h>

#include "xmlweave/XMLValidate.h"

namespace {

// Xerces must be initialized before its other calls are used, so each test runs between one
// Initialize and its matching Terminate.
class XMLValidateTest : public testing::Test {
 protected:
  void SetUp() override { xercesc::XMLPlatformUtils::Initialize(); }
  void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};

TEST_F(XMLValidateTest, CharacterClasses) {
  // The last two flags differ on purpose. s holds for space, tab, carriage return and line feed,
  // while space holds for U+0020 alone, so u'\t' expects true for s and false for space.
  struct Row {
    char16_t c;
    bool nameStart, nameChar, s, space;
  } rows[] = {
      {u'a', true, true, false, false},    {u'Z', true, true, false, false},
      {u'_', true, true, false, false},    {u':', true, true, false, false},
      {u'1', false, true, false, false},   {u'-', false, true, false, false},
      {u'.', false, true, false, false},   {u' ', false, false, true, true},
      {u'\t', false, false, true, false},  {u'\r', false, false, true, false},
      {u'\n', false, false, true, false},  {u'?', false, false, false, false},
      {u'>', false, false, false, false},  {u'\u00E9', true, true, false, false},
      {u'\u00B7', false, true, false, false},  // middle dot: a name character only
      {u'\u0300', false, true, false, false},  // a combining mark
      {u'\u4E2D', true, true, false, false},   {0, false, false, false, false},
      {u'\u00A0', false, false, false, false},  // no-break space is not XML white space
  };
  for (const Row& r : rows) {
    // A failing check then shows the row's character code, such as 97 for u'a'.
    SCOPED_TRACE(int(r.c));
    // Comparing with 0 accepts whatever nonzero value a predicate returns as true.
    EXPECT_EQ(XMLValidate::isPlatNameStart(r.c) != 0, r.nameStart);
    EXPECT_EQ(XMLValidate::isPlatNameChar(r.c) != 0, r.nameChar);
    EXPECT_EQ(XMLValidate::isPlatS(r.c) != 0, r.s);
    EXPECT_EQ(XMLValidate::isSpace(r.c) != 0, r.space);
  }
}

}  // namespace
