// Item events from vfhost's host edits, and the undo records they leave in
// the host's journal.
#include <gtest/gtest.h>

#include "ArticlepalTestKit.h"
#include "articlepal/Undo.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Undo.h"
#include "vfhost/Edits.h"
#include "vfhost/Menus.h"

namespace {

using articlepal_test::ArticlesTest;
using vfhost::host;

class Events : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start(version_).setUp());
    layout_ = &Layout();
  }
  vfhost::Box& Text(const std::string& t = "t") { return model().addTextBox(*layout_, t); }
  vfhost::Box& Picture() { return model().addPictureBox(*layout_); }
  Article* With(std::initializer_list<int32_t> boxes) {
    Article* a = List()->AddArticle();
    for (int32_t b : boxes) a->AddBox(b, a->Count());
    return a;
  }
  uint32_t version_ = 0x06500000u;
  vfhost::Layout* layout_ = nullptr;
};

// Deleted, then undone: back at positions 0 and 3 of the two articles.
TEST_F(Events, DeletedBoxComesBackAtItsPositionsOnUndo) {
  vfhost::Box& x = Picture();
  const int32_t xr = x.ref;
  vfhost::Box &a1 = Picture(), &b1 = Picture(), &b2 = Picture(), &b3 = Picture();
  Article* a = With({xr, a1.ref});
  Article* b = With({b1.ref, b2.ref, b3.ref, xr});
  ASSERT_TRUE(vfhost::DeleteBox(xr));
  EXPECT_EQ(Boxes(a), std::vector<int32_t>{a1.ref});
  EXPECT_EQ(Boxes(b), (std::vector<int32_t>{b1.ref, b2.ref, b3.ref}));
  ASSERT_EQ(model().undoSteps.size(), 1u);
  ASSERT_EQ(model().undoSteps[0].records.size(), 1u);
  EXPECT_EQ(model().undoSteps[0].records[0].kind, 9);
  EXPECT_EQ(model().undoSteps[0].records[0].owner, FourCC("VLOw"));
  auto* u = static_cast<BoxUndo*>(model().undoSteps[0].records[0].object);
  EXPECT_EQ(u->Positions(), (std::map<int32_t, int32_t>{{a->GetArticleId(), 0}, {b->GetArticleId(), 3}}));
  ASSERT_EQ(host().undo(), 1);
  EXPECT_EQ(Boxes(a), (std::vector<int32_t>{xr, a1.ref}));
  EXPECT_EQ(Boxes(b), (std::vector<int32_t>{b1.ref, b2.ref, b3.ref, xr}));
  ASSERT_EQ(host().redo(), 1);
  EXPECT_EQ(a->Count(), 1);
}

// The article that held the box is gone by the time of the undo: nothing
// changes for it, the others get the box back.
TEST_F(Events, UndoAfterItsArticleWasDeleted) {
  vfhost::Box& x = Picture();
  const int32_t xr = x.ref;
  With({xr});
  Article* b = With({xr});
  ASSERT_TRUE(vfhost::DeleteBox(xr));
  List()->DeleteArticleAtPos(0, true);
  ASSERT_EQ(host().undo(), 1);
  ASSERT_EQ(List()->Count(), 1);
  EXPECT_EQ(Boxes(b), std::vector<int32_t>{xr});
}

TEST_F(Events, DeletingTheFirstBoxOfAHeldChainRePoints) {
  vfhost::Box& first = Text("abc");
  vfhost::Box& second = Text();
  model().chain(first, second);
  Article* a = With({first.ref});
  ASSERT_TRUE(vfhost::DeleteBox(first.ref));
  EXPECT_EQ(Boxes(a), std::vector<int32_t>{second.ref});
}

// A held single box A linked before the held chain B of the same article:
// one entry, at B's place, now on A.
TEST_F(Events, LinkingTwoHeldEntriesLeavesOne) {
  vfhost::Box& other = Picture();
  vfhost::Box& b1 = Text("b");
  vfhost::Box& b2 = Text();
  model().chain(b1, b2);
  vfhost::Box& a = Text("a");
  Article* art = With({other.ref, b1.ref, a.ref});
  ASSERT_TRUE(vfhost::LinkBoxes(a.ref, b1.ref));
  EXPECT_EQ(Boxes(art), (std::vector<int32_t>{other.ref, a.ref}));
  // Unlinking changes no article.
  ASSERT_TRUE(vfhost::UnlinkBox(a.ref));
  EXPECT_EQ(Boxes(art), (std::vector<int32_t>{other.ref, a.ref}));
}

TEST_F(Events, LinkingRePointsToTheJoinedChainsFirstBox) {
  vfhost::Box& a = Text("a");
  vfhost::Box& b = Text("b");
  Article* held = With({b.ref});
  ASSERT_TRUE(vfhost::LinkBoxes(a.ref, b.ref));
  EXPECT_EQ(Boxes(held), std::vector<int32_t>{a.ref});
}

bool Hidden(const Article* a, int pos) { return a->BoxAt(pos)->IsHidden(); }

// Kinds 0 and 5 hide the entry on the box that keeps the unique id; back to
// a text kind shows it again.
TEST_F(Events, ContentKindChangesHideAndShow) {
  for (uint8_t hiding : {uint8_t(0), uint8_t(5)}) {
    vfhost::Box& x = Text();
    const int32_t uid = x.uniqueId;
    Article* a = With({x.ref});
    const int32_t y = vfhost::ChangeContentKind(x.ref, hiding);
    ASSERT_NE(y, 0);
    ASSERT_EQ(a->Count(), 1);
    EXPECT_EQ(a->BoxAt(0)->GetUniqueID(), uid);
    EXPECT_EQ(a->BoxAt(0)->GetBoxID(), y);
    EXPECT_TRUE(Hidden(a, 0)) << int(hiding);
    const int32_t z = vfhost::ChangeContentKind(y, 3);
    EXPECT_EQ(a->BoxAt(0)->GetBoxID(), z);
    EXPECT_FALSE(Hidden(a, 0)) << int(hiding);
  }
}

// Undone and redone: the entry stays on the box with the unique id, hidden
// by the final kind; the redo waits for the host's replacement (847).
TEST_F(Events, ContentChangeUndoneAndRedone) {
  vfhost::Box& x = Text();
  const int32_t uid = x.uniqueId;
  Article* a = With({x.ref});
  vfhost::ChangeContentKind(x.ref, 5);
  ASSERT_TRUE(Hidden(a, 0));
  ASSERT_EQ(host().undo(), 1);
  EXPECT_FALSE(Hidden(a, 0));
  EXPECT_EQ(a->BoxAt(0)->GetBoxID(), adfinduniqueid(uid));
  ASSERT_EQ(host().redo(), 1);
  EXPECT_TRUE(Hidden(a, 0));
  EXPECT_EQ(a->BoxAt(0)->GetBoxID(), adfinduniqueid(uid));
  EXPECT_EQ(Undo::GetLazyRedoObject(), nullptr);
}

TEST_F(Events, DiscardingThePendingLazyRedoClearsIt) {
  vfhost::Box& x = Text();
  With({x.ref});
  vfhost::ChangeContentKind(x.ref, 5);
  ASSERT_EQ(model().undoSteps.size(), 1u);
  adCustomUndoRec r{};
  r.object = model().undoSteps[0].records.at(0).object;
  fire(ADCB_CUSTOMREDO, &r);  // a redo whose replacement has not come yet
  EXPECT_EQ(Undo::GetLazyRedoObject(), r.object);
  host().clearUndo();
  EXPECT_EQ(Undo::GetLazyRedoObject(), nullptr);
}

TEST_F(Events, MergeWarnsOnceForThreeHeldBoxes) {
  vfhost::Box &x = Picture(), &y = Picture(), &z = Picture();
  With({x.ref, y.ref, z.ref});
  vfhost::menus().command(1701);
  host().alertAnswers().push_back(1);
  for (int32_t b : {x.ref, y.ref, z.ref}) vfhost::DeleteBox(b);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25600);
  EXPECT_EQ(host().alerts()[0].kind, 1);
  EXPECT_FALSE(host().alerts()[0].filtered);
  EXPECT_EQ(host().alerts()[0].texts[0], "The box belongs to an article.");
}

TEST_F(Events, DeletingAGroupRecordsAStepPerHeldMember) {
  vfhost::Box &a = Picture(), &b = Picture(), &c = Picture();
  vfhost::Box& g = model().addGroup(*layout_, {a.ref, b.ref, c.ref});
  With({a.ref});
  With({c.ref});
  ASSERT_TRUE(vfhost::DeleteBox(g.ref));
  ASSERT_EQ(model().undoSteps.size(), 1u);
  EXPECT_EQ(model().undoSteps[0].records.size(), 2u);
  EXPECT_EQ(List()->At(0)->Count(), 0);
  EXPECT_EQ(List()->At(1)->Count(), 0);
}

// Commands 1407 to 1409 on a held picture box ask first; item 2 cancels.
TEST_F(Events, DeleteCommandsAskForAHeldPictureBox) {
  vfhost::Box& p = Picture();
  With({p.ref});
  model().currentBox = p.ref;
  for (uint16_t command : {uint16_t(1407), uint16_t(1408), uint16_t(1409)})
    for (int32_t answer : {1, 2}) {
      host().alertAnswers().push_back(answer);
      vfhost::menus().command(command);
      EXPECT_EQ(vfhost::menus().lastCancel, answer == 2 ? 1 : 0) << command << " " << answer;
      EXPECT_EQ(host().alerts().back().id, 25500);
      EXPECT_EQ(host().alerts().back().texts[1], "Delete it anyway?");
    }
  // A box no article holds is not asked about.
  model().currentBox = Picture().ref;
  const size_t shown = host().alerts().size();
  vfhost::menus().command(1407);
  EXPECT_EQ(host().alerts().size(), shown);
  EXPECT_EQ(vfhost::menus().lastCancel, 0);
}

class OlderHostEvents : public Events {
 protected:
  void SetUp() override {
    host().override<ad::G_adsystem, 1882>([](uint32_t* v) -> Boolean {
      *v = 0x04FFFFFFu;
      return true;
    });
    Events::SetUp();
  }
};

// Before 0x05000000 the change is seen at the next idle time after the
// command: a kind that cannot be held removes the entry.
TEST_F(OlderHostEvents, ContentKindChangeRemovesOrRePoints) {
  struct Case {
    uint8_t kind;
    bool kept;
  };
  for (Case c : {Case{0, false}, Case{4, true}}) {
    vfhost::Box& x = Text();
    Article* a = With({x.ref});
    model().currentBox = x.ref;
    vfhost::menus().command(1901);
    const int32_t y = vfhost::ChangeContentKind(x.ref, c.kind);
    vfhost::Idle();
    if (c.kept)
      EXPECT_EQ(Boxes(a), std::vector<int32_t>{y});
    else
      EXPECT_EQ(a->Count(), 0);
  }
}

}  // namespace
