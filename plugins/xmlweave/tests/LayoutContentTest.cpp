// Layout text as items hold it: characters an XML document may hold, style
// runs of the layout's fonts, and never a placeholder's boundary
// characters; a picture box's file path.
#include <cstring>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "glue/ADHelpers.h"
#include "vfhost/Model.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/VETextEdit.h"

namespace {

// Each test puts text and style runs straight into the host's model and reads them back through
// GetBoxContent, as bytes alone or with style runs.
class LayoutContent : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    style_.font = 3;
    style_.size = 12;
    style_.linkId = -1;
    // The text editor library is started with a default style of size 12. TearDown closes it and
    // frees the styles before the base class's part runs.
    ASSERT_EQ(veinit(&style_), noErr);
    vfhost::Project& p = model().newProject("P");
    layout_ = &model().newLayout(p, "L");
    model().makeCurrent(layout_);
    model().currentDocument = layout_->number;
  }
  void TearDown() override {
    vedeinit();
    vefreestyles();
    ShellTest::TearDown();
  }
  // A run of the layout's character set with another font.
  int32_t FontSet(int16_t font) {
    // Copies the layout's first character set, changes only the font and returns the number of the
    // resulting set. The tests use it as the first half of a {set, length} run.
    txtattrib a = layout_->charSets.at(0);
    a.font = font;
    return vfhost::Model::charSet(*layout_, a, -1);
  }
  struct Extract {
    std::string text;
    std::vector<VERUNREC> runs;
  };
  Extract Get(const vfhost::Box& b, long start, long end, bool withRuns, uint8_t terminator = 0) {
    // The text handle starts with three bytes on purpose: a call that failed to resize it would
    // leave them in the result. A null runs handle asks for the text alone.
    Handle text = NewHandle(3), runs = withRuns ? NewHandle(0) : nullptr;
    EXPECT_EQ(DynamicContent::GetBoxContent(b.ref, start, end, text, terminator, runs), 0);
    Extract x{std::string(*text, size_t(GetHandleSize(text))), {}};
    if (runs) {
      // The runs arrive as a packed array, so their number is the handle's size divided by that of
      // one record.
      x.runs.resize(size_t(GetHandleSize(runs)) / sizeof(VERUNREC));
      if (!x.runs.empty()) std::memcpy(x.runs.data(), *runs, x.runs.size() * sizeof(VERUNREC));
      DisposeHandle(runs);
    }
    DisposeHandle(text);
    return x;
  }
  VESTYLEREC style_{};
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(LayoutContent, LayoutCharactersBecomeXmlCharacters) {
  // Carriage returns become line feeds, while line feeds already present are dropped. Tabs become
  // spaces and curly quotes straight ones. Of the four control characters in the fifth row only
  // two leave a space.
  struct Case {
    std::string layout, xml;
  } cases[] = {
      {"a\rb", "a\nb"},
      {"a\tb", "a b"},
      {"a\nb", "ab"},
      {"\x07\x0B\x0C", "\n\n\n"},
      {"\x0F\x10\x01\x1F", "  "},
      {"\xD2x\xD3y\xD4z\xD5'", "\"x\"y'z''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    vfhost::Box& b = model().addTextBox(*layout_, c.layout);
    EXPECT_EQ(Get(b, 0, long(c.layout.size()), false).text, c.xml);
    Extract r = Get(b, 0, long(c.layout.size()), true);
    EXPECT_EQ(r.text, c.xml);
    ASSERT_EQ(r.runs.size(), 1u);
    // The run counts characters of the result, not of the layout: "a\nb" has three but gives a run
    // of 2.
    EXPECT_EQ(r.runs[0].length, int32_t(c.xml.size()));
  }
}

TEST_F(LayoutContent, RunsFollowTheLayoutFontsAndKeepTwoByteText) {
  // Shift-JIS whose trail bytes would be curly quotes as single bytes.
  const std::string sjis = "\x82\xD2\x82\xD3\x83\xD4\x83\xD5";
  vfhost::Box& b = model().addTextBox(*layout_, "ab\r" + sjis + "\x01");
  b.story->charRuns = {{0, 3}, {FontSet(16895), 9}};
  b.story->paraRuns = {{0, 3}, {0, 9}};
  EXPECT_EQ(Get(b, 3, 12, false).text, sjis);
  // The layout runs cover 3 + 9 characters. The \x01 at the end is dropped, leaving 3 + 8, and the
  // terminator asked for adds a zero byte that no run counts.
  Extract r = Get(b, 0, 12, true, 1);
  EXPECT_EQ(r.text, std::string("ab\n") + sjis + std::string(1, '\0'));
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[0].length, 3);
  EXPECT_EQ(r.runs[1].length, 8);
  VESTYLEREC s{};
  // Size 9 differs from the default style's 12, so it must come from the layout's character set.
  ASSERT_TRUE(vegetstyle(r.runs[1].style, &s));
  EXPECT_EQ(s.font, 16895);
  EXPECT_EQ(s.size, 9);
  EXPECT_EQ(s.linkId, -1);
}

TEST_F(LayoutContent, HiddenRunsAreLeftOutOfRuns) {
  vfhost::Box& b = model().addTextBox(*layout_, "ab\x04xyzcd");
  // The middle run hides four characters, \x04 and "xyz", which leaves "ab" and "cd" of the eight.
  b.story->charRuns = {{0, 2}, {model().charSetWithRunKind(*layout_, 0, int32_t(0x566B5460)), 4}, {0, 2}};
  EXPECT_EQ(Get(b, 0, 8, true).text, "abcd");
}

TEST_F(LayoutContent, PlaceholderBoundariesNeverReachTheText) {
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdefghXYZ");
  DCInfo info;
  info.xrefIndex = 1;
  info.xmlID = 7;
  // The content [10, 18) comes to lie at [11, 19) between its boundaries.
  const unsigned long id = PHInterface::CreatePlaceholder(b.ref, 10, 18, info, 4);
  ASSERT_NE(id, 0xFFFFFFFFUL);
  // The 21 characters grow to 23, with the boundaries at offsets 10 and 19.
  ASSERT_EQ(std::string(*b.story->text, 23), "0123456789[abcdefgh]XYZ");
  EXPECT_EQ(Get(b, 11, 19, false).text, "abcdefgh");
  EXPECT_EQ(Get(b, 11, 19, true).text, "abcdefgh");
  // Inside the longer run of their neighbours, boundaries are kept...
  EXPECT_EQ(Get(b, 10, 20, true).text, "[abcdefgh]");
  // ...and as one-character runs of their own, left out.
  b.story->charRuns = {{0, 10}, {FontSet(4), 1}, {0, 8}, {FontSet(4), 1}, {0, 3}};
  // The run lengths 10 + 1 + 8 + 1 + 3 cover all 23 characters. Both one-character runs vanish, so
  // only the run of 8 is left.
  Extract r = Get(b, 10, 20, true);
  EXPECT_EQ(r.text, "abcdefgh");
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_EQ(r.runs[0].length, 8);
}

TEST_F(LayoutContent, AnEmptyRangeOrAPictureBoxGivesNothing) {
  vfhost::Box& t = model().addTextBox(*layout_, "abc");
  Extract r = Get(t, 2, 2, true);
  EXPECT_TRUE(r.text.empty());
  EXPECT_TRUE(r.runs.empty());
  vfhost::Box& p = model().addPictureBox(*layout_);
  EXPECT_TRUE(Get(p, 0, 3, false).text.empty());
}

TEST_F(LayoutContent, PicturePathsAreReadFromPictureBoxesOnly) {
  vfhost::Box& text = model().addTextBox(*layout_, "abc");
  vfhost::Box& none = model().addPictureBox(*layout_);
  vfhost::Box& file = model().addPictureBox(*layout_);
  file.picture = 1;
  file.pictureData = 1;
  file.pictureFile = "Disk:Pictures:a.tif";
  // Starts as "xyz", so an empty path afterwards was written by the call, even where it answers
  // false.
  unsigned char path[256] = {3, 'x', 'y', 'z'};
  EXPECT_FALSE(DynamicContent::GetPictPath(text.ref, path, 2));
  EXPECT_EQ(path[0], 0);
  EXPECT_TRUE(DynamicContent::GetPictPath(none.ref, path, 2));
  EXPECT_EQ(path[0], 0);
  // Flag 8 alone succeeds with an empty path, but 9 and 10, which add 1 or 2 to it, give the full
  // path. Flag 4 gives the folder with its closing colon.
  struct Case {
    short flags;
    bool answer;
    std::string path;
  } cases[] = {{0, false, ""}, {8, true, ""}, {9, true, "Disk:Pictures:a.tif"}, {2, true, "Disk:Pictures:a.tif"},
               {10, true, "Disk:Pictures:a.tif"}, {4, true, "Disk:Pictures:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(DynamicContent::GetPictPath(file.ref, path, c.flags), c.answer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]), c.path);
  }
}

}  // namespace
