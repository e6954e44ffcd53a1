// The published group through a peer plug-in that finds it as other
// plug-ins do (the host's base group and code of 'VLOw'), and the four
// notices the peer receives.
#include <gtest/gtest.h>

#include <cstring>

#include "ArticlepalTestKit.h"
#include "articlepal/Palette.h"
#include "glue/ADHelpers.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using articlepal_test::ToP;
using vfhost::host;

// Calls the published function table as a second plug-in would and checks the results against the
// article list and the palette. The fixture starts the plug-in first and then links the peer,
// whose setup looks up the table and the callback base, so that order matters. Tests call table
// entries through Slot, while the four callbacks append what they receive to gNotices. These
// variables are global because the callbacks are plain functions, so SetUp clears the notices and
// the click flag for each test.
ADWord** gTable = nullptr;
int32_t gBase = 0;
// One received notice; code is its offset from gBase. The meaning of a, b and c follows the code:
// list, row and position for 0, the article id alone for 1 and 2, and id, new position and old
// position for 3.
struct Notice {
  int32_t code;
  int32_t a, b, c;
  std::string name;
  // Filled for deletions only; the other callbacks store 0.
  int32_t articlesThen;
};
std::vector<Notice> gNotices;
bool gTakeClicks = false;

int32_t OnRowClicked(void* r) {
  // The cast from void* is unchecked, so the fields must match the sender's record in order and
  // width. The same holds for the records in the other callbacks.
  struct N {
    ADCallbackHeader h;
    int32_t list, row, position;
    uint8_t handled;
  };
  auto* n = static_cast<N*>(r);
  gNotices.push_back({0, n->list, n->row, n->position, {}, 0});
  // Written only when taking the click; otherwise the sender's own value stands.
  if (gTakeClicks) n->handled = 1;
  return 0;
}
int32_t OnRenamed(void* r) {
  struct N {
    ADCallbackHeader h;
    int16_t id;
    uint8_t name[256];
  };
  auto* n = static_cast<N*>(r);
  gNotices.push_back({1, n->id, 0, 0, P(n->name), 0});
  return 0;
}
int32_t OnDeleted(void* r) {
  struct N {
    ADCallbackHeader h;
    int16_t id;
  };
  Articles* list = docArticles->GetCurArticles();
  // Counted while the notice is being handled, which shows whether the article is still listed. -1
  // means no current list, as distinct from an empty one.
  gNotices.push_back({2, static_cast<N*>(r)->id, 0, 0, {}, list ? list->Count() : -1});
  return 0;
}
int32_t OnMoved(void* r) {
  struct N {
    ADCallbackHeader h;
    int16_t id;
    // Fills the two bytes after the 16-bit id, so newPos starts four bytes after id does.
    int16_t pad;
    int32_t newPos, oldPos;
  };
  auto* n = static_cast<N*>(r);
  gNotices.push_back({3, n->id, n->newPos, n->oldPos, {}, 0});
  return 0;
}

int32_t PeerSetup(adsetuprec* r) {
  int32_t group = 0;
  // A nonzero result from any call fails the setup. The order counts: the last call needs the
  // group that the first one fills in.
  if (r->getPluginBaseGroup(FourCC("VLOw"), &group) || r->getPluginBaseCode(FourCC("VLOw"), &gBase) ||
      r->getFunctionGroup(uint32_t(group), &gTable, nullptr, 0))
    return ADERR_FAIL;
  r->registerCallback(gBase + 0, OnRowClicked, 7, 200, nullptr);
  r->registerCallback(gBase + 1, OnRenamed, 7, 200, nullptr);
  r->registerCallback(gBase + 2, OnDeleted, 7, 200, nullptr);
  r->registerCallback(gBase + 3, OnMoved, 7, 200, nullptr);
  return 0;
}
int32_t PeerEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("PEER"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<PeerSetup>(), 7, 200, 0);
  return 0;
}

template <class F>
F* Slot(int k) {
  return reinterpret_cast<F*>((*gTable)[k]);
}

class Group : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    gNotices.clear();
    gTakeClicks = false;
    ASSERT_TRUE(Start().setUp());
    ASSERT_TRUE(link("peer", PeerEntry).setUp());
    ASSERT_EQ(gBase, gArticleBaseCbCode);
  }
  // A current layout with three articles A, B, C.
  void Three() {
    // Each call makes a new current layout, so List() then belongs to that layout. The names are
    // set quietly, and tests that count notices rely on this sending none.
    layout_ = &Layout();
    for (const char* n : {"A", "B", "C"}) {
      unsigned char name[256];
      ToP(n, name);
      Article* a = new Article(List());
      a->SetNameQuiet(name);
      List()->AddArticle(a);
    }
  }
  // pos goes both ways: the entry writes back the position it used. The result is 1 when added and
  // 0 when refused.
  int32_t AddArticle(int32_t* pos, const std::string& name) {
    unsigned char p[256];
    ToP(name, p);
    return Slot<int32_t(int32_t*, const unsigned char*, uint8_t)>(6)(pos, p, 0);
  }
  int32_t SetName(int32_t pos, const std::string& name, uint8_t redraw = 0) {
    unsigned char p[256];
    ToP(name, p);
    return Slot<int32_t(int32_t, const unsigned char*, uint8_t)>(12)(pos, p, redraw);
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(Group, AddArticleByThePositionRule) {
  struct Case {
    int32_t given, used;
  };
  // With three articles, -3 and the too large 10 both append at 3, -1 and -2 insert at the front,
  // and 1 is used as given.
  for (Case c : {Case{-3, 3}, Case{10, 3}, Case{-1, 0}, Case{-2, 0}, Case{1, 1}}) {
    Three();
    int32_t pos = c.given;
    EXPECT_EQ(AddArticle(&pos, "New"), 1) << c.given;
    EXPECT_EQ(pos, c.used) << c.given;
    EXPECT_EQ(P(List()->At(c.used)->GetName()), "New") << c.given;
    EXPECT_EQ(List()->Count(), 4);
    docArticles->DeleteDocArticles(layout_->number, true);
  }
}

TEST_F(Group, NamesTakenOrEmptyAreRefused) {
  Three();
  int32_t pos = -3;
  EXPECT_EQ(AddArticle(&pos, "B"), 0);
  EXPECT_EQ(AddArticle(&pos, ""), 0);
  EXPECT_EQ(List()->Count(), 3);
  EXPECT_EQ(SetName(0, "B"), -50);
  EXPECT_EQ(SetName(0, "   "), -50);
  EXPECT_EQ(SetName(5, "D"), -50);
  EXPECT_EQ(SetName(-1, "D"), -50);
  EXPECT_EQ(SetName(1, "B"), 0);  // its own name
  EXPECT_EQ(SetName(1, "Beta"), 0);
  EXPECT_EQ(P(List()->At(1)->GetName()), "Beta");
  // Stops the test here when nothing arrived, as back() on an empty vector is undefined.
  ASSERT_FALSE(gNotices.empty());
  EXPECT_EQ(gNotices.back().code, 1);
  EXPECT_EQ(gNotices.back().a, List()->At(1)->GetArticleId());
  EXPECT_EQ(gNotices.back().name, "Beta");
  EXPECT_FALSE(layout_->changes.empty());
}

TEST_F(Group, WithoutADocument) {
  model().makeCurrent(nullptr);
  unsigned char name[256] = {1, 'A'};
  EXPECT_EQ(Slot<int32_t(const unsigned char*)>(2)(name), -1);
  Slot<void(int32_t, unsigned char*)>(3)(0, name);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(Slot<int32_t()>(4)(), -1);
  EXPECT_EQ(Slot<int32_t(int32_t)>(1)(0), -1);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t)>(0)(0, 0), 0);
  int32_t pos = 0;
  EXPECT_EQ(AddArticle(&pos, "A"), 0);
  // 0 here, although a bad position with a document open gives -50; the result alone does not
  // prove a rename.
  EXPECT_EQ(SetName(0, "A"), 0);
  EXPECT_EQ(Slot<int32_t()>(5)(), 2);
}

TEST_F(Group, LookupsById) {
  Three();
  const int32_t id = List()->At(2)->GetArticleId();
  EXPECT_EQ(Slot<int32_t(int32_t)>(13)(id), 2);
  EXPECT_EQ(Slot<int32_t(int32_t)>(13)(-5), -1);
  EXPECT_EQ(Slot<int32_t(int32_t)>(14)(2), id);
  EXPECT_EQ(Slot<int32_t(int32_t)>(14)(3), -1);
  EXPECT_EQ(Slot<int32_t()>(4)(), 3);
}

// Boxes of a held chain: adding its second box is refused; removing the
// first moves the entry to the second; deleting any destroys it.
TEST_F(Group, ChainBoxes) {
  Three();
  vfhost::Box& one = model().addTextBox(*layout_, "x");
  vfhost::Box& two = model().addTextBox(*layout_, "");
  model().chain(one, two);
  auto add = Slot<int32_t(int32_t, int32_t*, int32_t, uint8_t)>(7);
  int32_t at = -3;
  EXPECT_EQ(add(0, &at, one.ref, 0), 1);
  EXPECT_EQ(at, 0);
  // The successful add wrote 0 into at, so it is set back to ask for the end again.
  at = -3;
  EXPECT_EQ(add(0, &at, two.ref, 0), 0);
  EXPECT_EQ(Slot<int32_t(int32_t)>(1)(0), 1);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t)>(0)(0, 0), one.ref);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t, uint8_t)>(10)(0, one.ref, 0), 1);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t)>(0)(0, 0), two.ref);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t, uint8_t)>(10)(0, 0, 0), 0);
  at = -3;
  EXPECT_EQ(add(1, &at, one.ref, 0), 1);  // another article holds it too
  // Entry 16 drops the whole chain entry even when given the second box, whereas entry 10 above
  // moved it along the chain. A repeat finds nothing and returns 0.
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t, uint8_t)>(16)(1, two.ref, 0), 1);
  EXPECT_EQ(Slot<int32_t(int32_t)>(1)(1), 0);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t, uint8_t)>(16)(1, two.ref, 0), 0);
}

TEST_F(Group, RemovedArticleIsNoticedBeforeItGoes) {
  Three();
  const int32_t id = List()->At(1)->GetArticleId();
  EXPECT_EQ(Slot<int32_t(int32_t, uint8_t)>(11)(1, 0), 1);
  // A bad position returns 0 and sends no notice, so exactly one is expected below.
  EXPECT_EQ(Slot<int32_t(int32_t, uint8_t)>(11)(7, 0), 0);
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].code, 2);
  EXPECT_EQ(gNotices[0].a, id);
  // Still 3 during the notice, and 2 once the call has returned.
  EXPECT_EQ(gNotices[0].articlesThen, 3);
  EXPECT_EQ(List()->Count(), 2);
}

class GroupPalette : public Group {
 protected:
  void Open() {
    vfhost::menus().addItems();
    Slot<void(uint8_t)>(9)(1);
    ASSERT_NE(gArticlePalXdid, 0);
  }
  // Dereferences the lookup result, so use it only while the palette is open.
  vfhost::Dialog& D() { return *vfhost::dialogs().find(gArticlePalXdid); }
  std::string RowName(int32_t row) {
    const vfhost::DialogItem& l = *D().item(kArticleListControl);
    // A line's reference is one more than its index in records, hence the - 1.
    const vfhost::LineRecord& rec = vfhost::dialogs().records.at(l.lines.at(size_t(row)) - 1);
    for (const auto& t : rec.texts)
      if (t.column == 1) return t.text;
    return {};
  }
};

TEST_F(GroupPalette, RenameRebuildsTheArticleRow) {
  Three();
  List()->At(0)->AddBox(model().addPictureBox(*layout_).ref, 0);
  List()->At(0)->AddBox(model().addPictureBox(*layout_).ref, 1);
  Open();
  // The first article is expanded over two boxes, so the rows are A, box, box, B, C and B is at
  // row 3.
  EXPECT_EQ(RowName(3), "B");
  EXPECT_EQ(SetName(1, "Bee", 1), 0);
  EXPECT_EQ(RowName(3), "Bee");
  // Selecting by article position counts article rows only.
  Slot<void(int32_t)>(8)(1);
  EXPECT_EQ(D().item(kArticleListControl)->selected, 3);
  Slot<void(int32_t)>(8)(-1);
  EXPECT_EQ(D().item(kArticleListControl)->selected, -1);
}

TEST_F(GroupPalette, DisableMenuClosesThePalette) {
  Three();
  Open();
  Slot<void(uint8_t)>(15)(1);
  EXPECT_EQ(gArticlePalXdid, 0);
  vfhost::menus().update();
  MenuRef m = vfhost::menus().menu(1);
  EXPECT_FALSE(IsMenuItemEnabled(m, MenuItemIndex(vfhost::menus().itemOf(m, gArticlePos))));
}

// A single click on an article row is offered to the other plug-ins first;
// one that takes it keeps the article as it is. A move is noticed after it.
TEST_F(GroupPalette, ClickAndMoveNotices) {
  Three();
  Open();
  struct {
    uint8_t host0[8];
    int32_t row, column;
    int16_t value;
  } click{};
  click.row = 1;
  click.column = 0;
  gTakeClicks = true;
  vfhost::dialogs().send(D(), 2, kArticleListControl, 23, &click);
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].code, 0);
  EXPECT_EQ(gNotices[0].a, kArticleListControl);
  EXPECT_EQ(gNotices[0].b, 1);
  EXPECT_EQ(gNotices[0].c, 1);
  // An untaken click in column 0 would have collapsed the article.
  EXPECT_TRUE(List()->At(1)->Expanded());
  Slot<void(int32_t)>(8)(1);
  vfhost::dialogs().send(D(), 2, 8, 1);  // down
  ASSERT_EQ(gNotices.size(), 2u);
  EXPECT_EQ(gNotices[1].code, 3);
  // Read after the move from 1 to 2, so the id is that of the article that moved.
  EXPECT_EQ(gNotices[1].a, List()->At(2)->GetArticleId());
  EXPECT_EQ(gNotices[1].b, 2);
  EXPECT_EQ(gNotices[1].c, 1);
}

// Removing without a redraw still takes the removed objects' rows away.
TEST_F(GroupPalette, RemovalsLeaveNoRowBehind) {
  Three();
  vfhost::Box& x = model().addPictureBox(*layout_);
  List()->At(0)->AddBox(x.ref, 0);
  Open();
  // Four rows: A, its box, B and C. Taking out the box and then C leaves A and B.
  ASSERT_EQ(D().item(kArticleListControl)->lines.size(), 4u);
  EXPECT_EQ(Slot<int32_t(int32_t, int32_t, uint8_t)>(16)(0, x.ref, 0), 1);
  EXPECT_EQ(D().item(kArticleListControl)->lines.size(), 3u);
  EXPECT_EQ(Slot<int32_t(int32_t, uint8_t)>(11)(2, 0), 1);
  EXPECT_EQ(D().item(kArticleListControl)->lines.size(), 2u);
  EXPECT_EQ(RowName(1), "B");
}

}  // namespace
