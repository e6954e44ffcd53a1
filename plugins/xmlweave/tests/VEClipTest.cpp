// The text-edit engine's clipboard: copy and cut through the host's
// clipboard, paste from the clipboard document's text box (cleaned of
// layout characters) or else from the clipboard's 'TEXT'.
#include <algorithm>
#include <cstring>
#include <string>

#include "VEKit.h"
#include "vfhost/Model.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/VETextEdit.h"

namespace {

constexpr long kEdit = VEFLAG_EDITABLE | VEFLAG_MODIFIABLE | VEFLAG_STYLED | VEFLAG_VISIBLE | VEFLAG_ENABLED;
constexpr uint32_t kText = FourCC("TEXT");

class VEClipTest : public xmltest::FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    vfhost::Project& p = model().newProject("P");
    layout_ = &model().newLayout(p, "L");
    model().currentDocument = layout_->number;
  }
  VEHandle Make(const std::string& text, long flags = kEdit) { return Field(text, flags); }
  // The text store as it is, control characters included.
  static std::string Raw(VEHandle f) { return std::string(*(**f).text, size_t((**f).length)); }
  void ClipboardBox(const std::string& text) {
    model().addTextBox(*model().layoutByNumber(25), text, 2, 1);
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(VEClipTest, CopyPutsTheSelectionsCharactersAndCutDeletesThem) {
  VEHandle f = Make("ab\x02" "c\td");
  model().scrap[FourCC("PICT")] = "old";
  vesetselect(f, 1, 6, 1);
  EXPECT_EQ(vecopy(), noErr);
  EXPECT_EQ(model().scrap.count(FourCC("PICT")), 0u);  // cleared first
  EXPECT_EQ(model().scrap[kText], "bc\td");               // control character 2 left out
  EXPECT_EQ(Raw(f), "ab\x02" "c\td");
  vesetselect(f, 0, 2, 1);
  EXPECT_EQ(vecut(), noErr);
  EXPECT_EQ(model().scrap[kText], "ab");
  EXPECT_EQ(Raw(f), "\x02" "c\td");
  // A password field copies nothing; a caret copies nothing.
  VEHandle secret = Make("pass", kEdit | VEFLAG_PASSWORD);
  vesetselect(secret, 0, 4, 1);
  EXPECT_EQ(vecut(), noErr);
  EXPECT_EQ(model().scrap[kText], "ab");
  EXPECT_EQ(Text(secret), "pass");
}

TEST_F(VEClipTest, PasteTakesTheClipboardDocumentsBoxCleaned) {
  VEHandle f = Make("xy");
  model().scrap[kText] = "scrap";
  ClipboardBox(std::string("a\rb\t\xD2\xD3\xD4\xD5\n!"));
  vesetselect(f, 1, 1, 1);
  EXPECT_EQ(vepaste(), noErr);
  EXPECT_EQ(Text(f), "xa\nb \"\"''!y");
  EXPECT_EQ((**f).selStart, 10);
  EXPECT_EQ(model().currentDocument, layout_->number);  // restored
  const std::vector<std::string> names = log().names();
  EXPECT_NE(std::find(names.begin(), names.end(), "adgetsettext 859"), names.end());
}

TEST_F(VEClipTest, PasteFallsBackToTheClipboardsTextAndReplacesTheSelection) {
  VEHandle f = Make("one two");
  model().scrap[kText] = "2\r3";
  vesetselect(f, 4, 7, 1);
  EXPECT_EQ(vepaste(), noErr);
  EXPECT_EQ(Text(f), "one 2\r3");
  // Nothing on the clipboard: nothing happens.
  model().scrap.clear();
  EXPECT_EQ(vepaste(), noErr);
  EXPECT_EQ(Text(f), "one 2\r3");
  // A box whose text cleans away leaves the field as it was.
  model().scrap[kText] = "scrap";
  ClipboardBox("\n\n");
  vesetselect(f, 0, 0, 1);
  EXPECT_EQ(vepaste(), noErr);
  EXPECT_EQ(Text(f), "one 2\r3");
}

TEST_F(VEClipTest, PastedTextMustPassTheFieldsNameChecks) {
  VEHandle f = Make("");
  (**f).xmlValidation = VEXML_NAME;
  struct Case {
    const char* text;
    long at;
    uint32_t extra;
    bool pasted;
  } cases[] = {
      {"1abc", 0, 0, false},           // a digit cannot start a name
      {"abc", 0, 0, true},
      {"1", 3, 0, true},               // later it may
      {"a b", 0, 0, false},            // a space only under VEXML_SPACE
      {"a b", 0, VEXML_SPACE, true},
      {"a\tb", 0, VEXML_SPACE, false},  // other white space only under VEXML_WHITESPACE
      {"a\tb", 0, VEXML_WHITESPACE, true},
  };
  for (const Case& c : cases) {
    vesettext(f, reinterpret_cast<const unsigned char*>("abc"), 3, 0);
    (**f).xmlValidation = VEXML_NAME | c.extra;
    vesetselect(f, c.at, c.at, 1);
    model().scrap[kText] = c.text;
    EXPECT_EQ(vepaste(), noErr);
    EXPECT_EQ(Text(f).size(), 3 + (c.pasted ? std::strlen(c.text) : 0)) << c.text << " at " << c.at;
  }
  vesettext(f, reinterpret_cast<const unsigned char*>("abc"), 3, 0);
  (**f).xmlValidation = 0;
  vesetselect(f, 0, 0, 1);
  model().scrap[kText] = "1 2";
  EXPECT_EQ(vepaste(), noErr);
  EXPECT_EQ(Text(f), "1 2abc");
}

}  // namespace
