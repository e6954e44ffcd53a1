// The glue helpers the typographic extras define (spreads, slugs, redraw,
// recomposition, visible characters) and the shell's warning, through
// vfhost.
#include <gtest/gtest.h>

#include "TypeextrasTestKit.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

using typeextras_test::TypeextrasTest;
using vfhost::host;

// A fatal failure in SetUp makes gtest skip the test body, so no test here runs against a plug-in
// that did not start.
class Helpers : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
};

TEST_F(Helpers, SpreadsOfTheCurrentDocument) {
  // No document is open yet. The count answers -1 rather than 0, which tells "no document" from a
  // document without spreads, while the box lookup answers 0.
  EXPECT_EQ(numsprds(), -1);
  EXPECT_EQ(getsprdbox(1), 0);
  vfhost::Layout& l = Layout();
  l.spreads = 3;
  EXPECT_EQ(numsprds(), 3);
  const int32_t first = getsprdbox(1);
  EXPECT_NE(first, 0);
  EXPECT_EQ(getsprdbox(1), first);
  // Spreads count from 1 up to the number just set, so 3 still has a box of its own and 4 lies
  // past the end and gives 0.
  EXPECT_NE(getsprdbox(3), first);
  EXPECT_EQ(getsprdbox(4), 0);
}

TEST_F(Helpers, HasslugAsksTheCollectionOfTheKind) {
  vfhost::Layout& l = Layout();
  EXPECT_FALSE(hasslug(0, 4, kSetsSlugId));
  (*model().slugs(l.slugs))[kSetsSlugId] = "x";
  // The entry just written is found under its exact id; the neighbouring id in the same collection
  // stays absent.
  EXPECT_TRUE(hasslug(0, 4, kSetsSlugId));
  EXPECT_FALSE(hasslug(0, 4, kSetsSlugId + 1));
}

TEST_F(Helpers, RedrawAndRecomposition) {
  vfhost::Layout& l = Layout();
  vfhost::Box& text = model().addTextBox(l, "Hello");
  vfhost::Box& picture = model().addPictureBox(l);
  const int before = model().displayUpdates;
  EXPECT_EQ(fedrawall(), 0);
  EXPECT_EQ(model().displayUpdates, before + 1);
  const size_t mark = log().mark();
  // The text box passes its four values on unchanged and in order as a single host call.
  EXPECT_EQ(fesetcalc(text.ref, 1, 3, 4, 2), 0);
  const auto calls = Calls("adgetsettext 4809", mark);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<int64_t>{1, 3, 4, 2}));
  // A picture box also answers 0 but makes no host call: the count since the same mark stays at
  // one.
  EXPECT_EQ(fesetcalc(picture.ref, 1, 3, 4, 2), 0);
  EXPECT_EQ(Calls("adgetsettext 4809", mark).size(), 1u);
}

// "He", a hidden item (marker and two data characters), "llo".
TEST_F(Helpers, NextVisibleCharacterSkipsHiddenText) {
  vfhost::Layout& l = Layout();
  vfhost::Box& box = model().addTextBox(l, "Hello");
  Handle text = box.story->text;
  ASSERT_EQ(ad::adhidden_932(text, 2, FourCC("VLoA"), 2, "ab", nullptr), 0);
  // With the item at offset 2 the story is H0 e1, marker 2, data 3 and 4, l5 l6 o7. From 1 the
  // next visible offset is therefore 5, and starting on the marker or inside its data leads there
  // too. From 7 nothing follows, so the answer is -1.
  struct Case {
    int32_t from, next;
  } cases[] = {{0, 1}, {1, 5}, {2, 5}, {4, 5}, {5, 6}, {7, -1}};
  for (const Case& c : cases) EXPECT_EQ(GetNextVisCharOffset(text, c.from), c.next) << c.from;
}

TEST_F(Helpers, WarningShowsTheItemAndAnswersTheButton) {
  // The answer is queued before the warning is raised, because the call returns it at once.
  host().alertAnswers().push_back(2);
  EXPECT_EQ(givewarning(20000, 27, 20400), 2);
  ASSERT_EQ(host().alerts().size(), 1u);
  const vfhost::Alert& a = host().alerts()[0];
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.id, 20400);
  EXPECT_FALSE(a.filtered);
  EXPECT_EQ(a.texts[0], "");
  EXPECT_EQ(a.texts[1], "Convert Old Underlines");
  EXPECT_EQ(a.texts[2], "");
}

}  // namespace
