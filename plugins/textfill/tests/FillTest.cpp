// The fill command on a selection: exactly the selected number of generated
// characters in its place, a final return kept; without one, a box chain
// filled until it is full; refusals changing nothing, the hidden-text
// attribute and the application setting switched off while inserting, one
// compound undo step.
#include <gtest/gtest.h>

#include "TextfillTestKit.h"
#include "textfill/Generator.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"

namespace {

using vfhost::host;

class Fill : public textfill_test::TextfillTest {
 protected:
  void SetUp() override {
    TextfillTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    vfhost::menus().addItems();
    layout_ = &model().newLayout(model().newProject("P"), "L");
    for (int i = 0; i < 300; ++i) original_ += char('a' + i % 26);
    original_[250] = '\r';
    box_ = &model().addTextBox(*layout_, original_);
    model().makeCurrent(layout_, box_);
  }
  std::string Story() { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  void Select(int32_t s, int32_t e) {
    box_->story->selStart = s;
    box_->story->selEnd = e;
  }
  size_t Count(const std::string& name) {
    size_t n = 0;
    for (const auto& e : log().entries()) n += e.name == name;
    return n;
  }
  vfhost::Layout* layout_ = nullptr;
  vfhost::Box* box_ = nullptr;
  std::string original_;
};

TEST_F(Fill, ASelectionIsReplacedByAsManyCharacters) {
  struct Case {
    int32_t start, end;
    size_t generated;
  };
  // 151..251 ends with the return at 250: it stays, 99 characters go in.
  for (Case c : {Case{100, 200, 100}, Case{151, 251, 99}, Case{0, 1, 1}, Case{10, 290, 280}}) {
    ASSERT_EQ(box_->story->text ? 0 : 1, 0);
    SetHandleSize(box_->story->text, Size(original_.size()));
    std::memcpy(*box_->story->text, original_.data(), original_.size());
    Select(c.start, c.end);
    model().undo.clear();
    vfhost::menus().command(utilmitem);
    const std::string s = Story();
    ASSERT_EQ(s.size(), original_.size()) << c.start;
    EXPECT_EQ(s.substr(0, size_t(c.start)), original_.substr(0, size_t(c.start)));
    const size_t after = size_t(c.start) + c.generated;
    EXPECT_EQ(s.substr(after), original_.substr(after)) << c.start;
    EXPECT_NE(s.substr(size_t(c.start), c.generated), original_.substr(size_t(c.start), c.generated));
    EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 24 0", "end 0"}));
    EXPECT_EQ(box_->story->selStart, int32_t(after));
  }
}

// Built-in "Garden": its verbs and nouns appear in the text.
TEST_F(Fill, TheTextComesFromTheChosenSet) {
  Select(0, 250);
  vfhost::menus().command(utilmitem);
  const std::string s = Story().substr(0, 250);
  EXPECT_TRUE(s.find("grows") != std::string::npos || s.find("waters") != std::string::npos ||
              s.find("trims") != std::string::npos || s.find("wilts") != std::string::npos)
      << s;
  EXPECT_NE(s.find('.'), std::string::npos);
}

int32_t gRefuse4510(Handle) { return 0x101; }
int32_t gRefuseStory(Handle) { return 1; }

TEST_F(Fill, RefusalsChangeNothing) {
  for (int which = 0; which < 4; ++which) {
    if (which == 0 || which == 2) host().overrideSingle<4510>(gRefuse4510);
    if (which == 1 || which == 3) host().override<ad::G_adstory, 4745>(gRefuseStory);
    Select(100, which < 2 ? 200 : 100);  // 2, 3: the chain fill
    model().undo.clear();
    vfhost::menus().command(utilmitem);
    EXPECT_EQ(Story(), original_) << which;
    EXPECT_TRUE(model().undo.empty()) << which;
  }
}

TEST_F(Fill, TheApplicationSettingIsOffWhileInsertingAndRestored) {
  Select(100, 200);
  model().appSetting = 1;
  const size_t mark = log().mark();
  vfhost::menus().command(utilmitem);
  EXPECT_EQ(model().appSetting, 1);
  std::vector<std::string> order;
  const auto& e = log().entries();
  for (size_t i = mark; i < e.size(); ++i)
    if (e[i].name == "adprefs 1247" || e[i].name == "adtext 4743") order.push_back(e[i].name);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order.front(), "adprefs 1247");
  EXPECT_EQ(order.back(), "adprefs 1247");
  EXPECT_EQ(std::count(order.begin(), order.end(), "adprefs 1247"), 2);
}

// An empty chain of two boxes of three lines of 24 characters: the fill
// leaves generated text only, ending in no white space, that fits the chain.
TEST_F(Fill, AnEmptyChainIsFilledUntilItIsFull) {
  for (int16_t style : {1, 2}) {
    ASSERT_NE(prefshndl, nullptr);
    jabberprefs p = ReadJabberPrefs(prefshndl);
    p.style = style;
    WriteJabberPrefs(prefshndl, p);
    vfhost::Box& a = model().addTextBox(*layout_, "");
    vfhost::Box& b = model().addTextBox(*layout_, "");
    model().chain(a, b);
    a.layoutChars = 24;
    a.layoutLines = 3;
    model().makeCurrent(layout_, &a);
    model().cursorFlag = 1;
    model().undo.clear();
    vfhost::menus().command(utilmitem);
    const std::string s(*a.story->text, size_t(GetHandleSize(a.story->text)));
    ASSERT_GT(s.size(), 40u) << style;
    EXPECT_LE(s.size(), 6u * 24u) << style;
    EXPECT_FALSE(textfill_test::IsWhite(s.back())) << s;
    EXPECT_NE(s.find('.'), std::string::npos);
    int32_t box = a.ref, offset = int32_t(s.size());
    uint8_t area[16];
    Handle lines = nullptr;
    ASSERT_EQ(ad::adgetsettext_4326(&box, &offset, 1, area, &lines), 0);
    uint32_t kind = 0;
    std::memcpy(&kind, *lines + GetHandleSize(lines) - 64 + 24, 4);
    EXPECT_NE(kind, 0x7CCCCCCCu) << s;  // the story fits the chain
    // One more paragraph would not have fitted: the second box is in use.
    EXPECT_EQ(box, b.ref) << s;
    EXPECT_EQ(model().cursorFlag, 0);
    EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 24 0", "end 0"}));
    EXPECT_EQ(a.story->selStart, int32_t(s.size()));
  }
}

// Text after the insertion point is the user's: the fill pushes it on but
// never deletes it, though it no longer fits.
TEST_F(Fill, TextAfterTheInsertionPointStays) {
  vfhost::Box& a = model().addTextBox(*layout_, "Keep this.");
  a.layoutChars = 20;
  a.layoutLines = 4;
  model().makeCurrent(layout_, &a);
  vfhost::menus().command(utilmitem);
  const std::string s(*a.story->text, size_t(GetHandleSize(a.story->text)));
  ASSERT_GT(s.size(), 10u);
  EXPECT_EQ(s.substr(s.size() - 10), "Keep this.");
  EXPECT_FALSE(textfill_test::IsWhite(s[s.size() - 11])) << s;
}

// At the end of a pass the returns ending paragraph runs go, in boxes whose
// description asks for it (bytes 46 and 47: 3 and 1 to 4), but only those the
// fill inserted: the user's own returns ending the story's paragraph runs
// stay, in every box.
TEST_F(Fill, TheUsersReturnsStayAtTheEndOfAPass) {
  for (uint8_t kind : {0, 1, 4, 5}) {
    vfhost::Box& a = model().addTextBox(*layout_, "ab\rcd\r");
    paraattrib centred{};
    centred.align = 1;
    const int32_t plain = vfhost::Model::paraSet(*layout_, paraattrib{}, -1);
    a.story->paraRuns = {{plain, 3}, {vfhost::Model::paraSet(*layout_, centred, -1), 3}};
    a.layoutChars = 20;
    a.layoutLines = 4;
    a.description47 = kind;
    a.story->selStart = a.story->selEnd = 6;
    model().makeCurrent(layout_, &a);
    vfhost::menus().command(utilmitem);
    const std::string s(*a.story->text, size_t(GetHandleSize(a.story->text)));
    EXPECT_EQ(s.substr(0, 6), "ab\rcd\r") << int(kind) << " " << s;
    EXPECT_GT(s.size(), 20u);
  }
  // Filled between the two paragraphs: the second, pushed on, keeps its return.
  vfhost::Box& a = model().addTextBox(*layout_, "ab\rcd\r");
  paraattrib centred{};
  centred.align = 1;
  a.story->paraRuns = {{vfhost::Model::paraSet(*layout_, paraattrib{}, -1), 3},
                       {vfhost::Model::paraSet(*layout_, centred, -1), 3}};
  a.layoutChars = 20;
  a.layoutLines = 4;
  a.description47 = 2;
  a.story->selStart = a.story->selEnd = 3;
  model().makeCurrent(layout_, &a);
  vfhost::menus().command(utilmitem);
  const std::string s(*a.story->text, size_t(GetHandleSize(a.story->text)));
  EXPECT_EQ(s.substr(0, 3), "ab\r") << s;
  ASSERT_GT(s.size(), 6u);
  EXPECT_EQ(s.substr(s.size() - 3), "cd\r") << s;
}

// Hidden text at the insertion point: the inserted text is not hidden, and
// the insertion point is hidden again afterwards.
TEST_F(Fill, TheHiddenTextAttributeIsOffWhileInsertingAndRestored) {
  Select(100, 100);
  const int32_t hiddenSet = model().charSetWithRunKind(*layout_, 0, 128);
  box_->story->typingSet = hiddenSet;
  box_->layoutChars = 30;
  box_->layoutLines = 12;
  vfhost::menus().command(utilmitem);
  const vfhost::Story& st = *box_->story;
  EXPECT_EQ(layout_->charSets[size_t(vfhost::Model::charSetAt(st, 100))].runkind, 0);
  EXPECT_EQ(ad::adgetsettext_856(st.text, 11, 0, nullptr), 128);
}

}  // namespace
