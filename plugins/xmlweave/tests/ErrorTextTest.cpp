// The texts of the plug-in's error list as the host reports them: every
// index through the error manager, and every item of the list
// (the validator's codes are read in ValidateTest), in both languages.
#include "ErrorTextKit.h"
#include "ShellKit.h"
#include "xmlweave/KorlanErr.h"

namespace {

using vfhost::host;

class ErrorTexts : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  static std::string Item(int16_t list, int item) {
    Str255 s;
    GetIndString(s, list, int16_t(item));
    return xmltest::RomanToUtf8(s + 1, s[0]);
  }
};

TEST_F(ErrorTexts, EveryIndexReportsItsSituationInBothLanguages) {
  for (int16_t language : {int16_t(0), int16_t(3)}) {
    ASSERT_EQ(SetLanguage(language), 0);
    for (int index = 1; index <= 41; ++index) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", index " << index);
      host().errorReports().clear();
      KorlanErr(int16_t(index)).GiveErr();
      ASSERT_EQ(host().errorReports().size(), 1u);
      const xmltest::ErrorText& t = xmltest::ExpectedError(index);
      EXPECT_EQ(xmltest::RomanToUtf8(host().errorReports()[0].text), language ? t.fr : t.en);
    }
  }
}

TEST_F(ErrorTexts, TheListsHoldAnItemForEveryIndexAndValidatorCode) {
  for (int16_t language : {int16_t(0), int16_t(3)}) {
    for (int item = 1; item <= xmltest::kErrorItems + 1; ++item) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", item " << item);
      const std::string text = Item(int16_t(25000 + language), item);
      if (item > xmltest::kErrorItems) {
        EXPECT_EQ(text, "");  // past the last code
      } else {
        const xmltest::ErrorText& t = xmltest::ExpectedError(item);
        EXPECT_EQ(text, language ? t.fr : t.en);
      }
    }
  }
}

}  // namespace
