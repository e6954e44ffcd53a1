// The tree-table control over a host list: rows, lines, selection, clicks
// and the host-call brackets.
#include "ControlKit.h"
#include "carbonlite/DateTime.h"

namespace {

using RowList = std::vector<TCRow*>;

class Tree : public xmltest::ControlTest {
 protected:
  TCRow* Insert(TCRow* parent, TCRow* after = kRowLast, unsigned long attribute = 0) {
    return tree_.InsertRow(attribute, parent, after, 0);
  }
  // A click at a point of the list item (its own coordinates) on a line.
  uint8_t Click(vfhost::Dialog& d, int v, int h, int32_t line) {
    tvclickrec c{};
    c.where = {int16_t(v), int16_t(h)};
    c.line = line;
    fdwapparamrec r{};
    r.message = 2;
    r.item = 1;
    r.value = 23;
    r.data = &c;
    ad::adfdcore_2084(d.id);
    const uint8_t answer = tree_.UserAction(&r);
    ad::adfdcore_2085(0);
    return answer;
  }
  // Past the double-click time.
  static void Wait() {
    uint32_t t;
    Delay(GetDblTime() + 1, &t);
  }
  std::vector<long> Ids() {
    std::vector<long> out;
    for (int32_t i = 0; i < tree_.CountArrayItems(); ++i) out.push_back(tree_.GetAt(i)->GetID());
    return out;
  }
};

TEST_F(Tree, AVirtualRootNeverEntersTheListAndItsChildrenStartAtLineZero) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  EXPECT_TRUE(ListOf(d).list);
  EXPECT_EQ(ListOf(d).listStyle, 0x50000306u);
  TCRow* root = Insert(nullptr);
  EXPECT_EQ(tree_.GetRootRow(), root);
  EXPECT_EQ(root->GetRowNumber(), -1);
  EXPECT_TRUE(Lines(tree_).empty());
  EXPECT_TRUE(root->GetTreeColumn()->IsVirtualRoot());
  TCRow* a = Insert(root);
  TCRow* b = Insert(kRowRoot);  // the special value means the root
  EXPECT_EQ(Lines(tree_), (RowList{a, b}));
  EXPECT_EQ(a->GetRowNumber(), 0);
  EXPECT_EQ(b->GetRowNumber(), 1);
  EXPECT_EQ(Ids(), (std::vector<long>{0, 1, 2}));
  // The lines draw through the list procedure: each row's text lands in the
  // dialog's port.
  SetText(a, 1, "alpha");
  const CGrafPtr port = PortOf(d);
  cl::test::ClearOps(port);
  tree_.UpdateTree(0);
  size_t texts = 0;
  for (const auto& o : cl::test::Ops(port)) texts += o.op == "DrawText" && o.text == "alpha";
  EXPECT_EQ(texts, 1u);
}

TEST_F(Tree, TheFirstChildGivesItsParentAnOpenButtonAndLaterOnesFollowInOrder) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  ASSERT_EQ(a->GetRowNumber(), 0);
  TCRow* b = Insert(root, kRowLast);
  EXPECT_EQ(a->GetTreeColumn()->GetAttribute() & (kTreeHasButton | kTreeExpanded), 0u);
  size_t mark = log().mark();
  const size_t rects = vfhost::dialogs().redrawn;
  TCRow* a1 = Insert(a);
  EXPECT_EQ(a->GetTreeColumn()->GetAttribute() & (kTreeHasButton | kTreeExpanded), kTreeHasButton | kTreeExpanded);
  EXPECT_GT(vfhost::dialogs().redrawn, rects);  // the parent redrawn
  EXPECT_EQ(Lines(tree_), (RowList{a, a1, b}));
  TCRow* first = Insert(root, kRowFirst);
  TCRow* mid = Insert(root, a);  // after a's subtree
  EXPECT_EQ(Lines(tree_), (RowList{first, a, a1, mid, b}));
  for (size_t i = 0; i < Lines(tree_).size(); ++i) EXPECT_EQ(Lines(tree_)[i]->GetRowNumber(), long(i));
  EXPECT_EQ(Ids(), (std::vector<long>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tree_.GetAt(4), mid);
  // Every sequence of host calls is bracketed.
  mark = log().mark();
  Insert(b);
  const std::vector<std::string> n = log().names(mark);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.front(), "adfdcore 2084");
  EXPECT_EQ(n.back(), "adfdcore 2085");
  EXPECT_EQ(Count("adfdcore 2084", mark), Count("adfdcore 2085", mark));
  EXPECT_EQ(d.updateDepth, 0);
}

TEST_F(Tree, RowsUnderACollapsedParentWaitInTheArrayUntilItExpands) {
  Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  TCRow* a1 = Insert(a);
  TCRow* b = Insert(root);
  ASSERT_TRUE(tree_.CollapseRow(a));
  EXPECT_EQ(Lines(tree_), (RowList{a, b}));
  EXPECT_EQ(a1->GetRowNumber(), -1);
  TCRow* a2 = Insert(a);
  EXPECT_EQ(a2->GetRowNumber(), -1);
  EXPECT_EQ(tree_.GetAt(3), a2);
  EXPECT_EQ(b->GetID(), 4);
  EXPECT_EQ(Ids(), (std::vector<long>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(tree_.CollapseRow(a));  // nothing to do
  ASSERT_TRUE(tree_.ExpandRow(a));
  EXPECT_FALSE(tree_.ExpandRow(a));
  EXPECT_EQ(Lines(tree_), (RowList{a, a1, a2, b}));
  EXPECT_EQ(a2->GetRowNumber(), 2);
  EXPECT_EQ(b->GetRowNumber(), 3);
}

TEST_F(Tree, ARowInsertedRightAfterShowingPropertyRowsComesAfterTheirLines) {
  Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* p = Insert(root);
  TCRow* q = Insert(root);
  TCRow* p1 = tree_.NewPropertyRow(p, 0);
  TCRow* p2 = tree_.NewPropertyRow(p, 0);
  p->AddProperty(p1);
  p->AddProperty(p2);
  ASSERT_TRUE(tree_.ShowPropertyRow(p));
  EXPECT_EQ(Lines(tree_), (RowList{p, p1, p2, q}));
  EXPECT_EQ(p->GetChildRowNum(), 3);
  TCRow* c = Insert(p, kRowFirst);
  EXPECT_EQ(Lines(tree_), (RowList{p, p1, p2, c, q}));
  EXPECT_EQ(c->GetRowNumber(), 3);
  ASSERT_TRUE(tree_.HidePropertyRow(p));
  EXPECT_EQ(Lines(tree_), (RowList{p, c, q}));
  EXPECT_EQ(q->GetRowNumber(), 2);
}

TEST_F(Tree, CollapsingAndDeletingMoveTheSelectionToTheRowThatStays) {
  Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  TCRow* a1 = Insert(a);
  TCRow* a11 = Insert(a1);
  ASSERT_TRUE(tree_.SelectRow(a11, 1L));
  EXPECT_TRUE(a11->GetColumn(1)->Selected());
  ASSERT_TRUE(tree_.CollapseRow(a));
  EXPECT_EQ(tree_.GetCurrentRow(), a);
  EXPECT_EQ(tree_.GetCurrentColumn(), a->GetColumn(1));  // the default cell
  EXPECT_FALSE(a11->GetColumn(1)->Selected());
  ASSERT_TRUE(tree_.ExpandRow(a));
  EXPECT_EQ(Lines(tree_), (RowList{a, a1, a11}));

  // Deleting the current row selects its parent.
  tree_.SelectRow(a11, 1L);
  tree_.DeleteRow(a11, 0);
  EXPECT_EQ(tree_.GetCurrentRow(), a1);
  EXPECT_EQ(Lines(tree_), (RowList{a, a1}));
  EXPECT_EQ(tree_.CountArrayItems(), 3);
  // Deleting only the children keeps the row with its attribute.
  a->AddAttribute(0x1000);
  tree_.SelectRow(a1, 1L);
  tree_.DeleteRow(a, 1);
  EXPECT_EQ(Lines(tree_), (RowList{a}));
  EXPECT_EQ(a->GetAttribute(), 0x1000u);
  EXPECT_EQ(tree_.GetCurrentRow(), a);
  EXPECT_EQ(Ids(), (std::vector<long>{0, 1}));
  // A disabled row takes no selection (its current cell would answer at once).
  tree_.EnableRow(a, 0);
  EXPECT_FALSE(ListOf(*vfhost::dialogs().all().back()).lineEnabled[0]);
  EXPECT_FALSE(tree_.SelectRow(a, long(kNoCell)));
  EXPECT_EQ(tree_.GetCurrentRow(), nullptr);
  // Nor does selecting the row as a user would (the dialog hears of it).
  tree_.EnableRow(a, 1);
  ASSERT_TRUE(tree_.SelectRow(a, long(kNoCell)));
  tree_.EnableRow(a, 0);
  EXPECT_FALSE(tree_.SelectRow(a));
  EXPECT_EQ(tree_.GetCurrentRow(), nullptr);
  // The current cell of a row disabled since it was selected.
  tree_.EnableRow(a, 1);
  ASSERT_TRUE(tree_.SelectRow(a, long(kNoCell)));
  TCColumn* current = tree_.GetCurrentColumn();
  ASSERT_NE(current, nullptr);
  tree_.EnableRow(a, 0);
  EXPECT_FALSE(tree_.SelectRow(a, current));
  EXPECT_EQ(tree_.GetCurrentRow(), nullptr);
  EXPECT_FALSE(current->Selected());
}

TEST_F(Tree, ClicksSelectExpandAndAnswerZeroForADoubleClick) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  Insert(a);
  TCRow* b = Insert(root);
  ad::adfdcore_2084(d.id);
  tree_.SelectRow(b, 1L);
  ad::adfdcore_2085(0);
  tree_.UpdateTree(0);  // draws the rows: the buttons get their places
  ASSERT_EQ(a->GetTreeColumn()->GetButtonPosX(), 21 + 3);
  // On a's button (line 0, y 1 to 16 in the item): a collapses, the
  // selection stays.
  Wait();
  EXPECT_EQ(Click(d, 5, 21 + 3 + 4 - 20, 0), 1);
  EXPECT_FALSE(a->IsRowExpanding());
  EXPECT_EQ(tree_.GetCurrentRow(), b);
  EXPECT_EQ(Lines(tree_).size(), 2u);
  // A click on a's text selects it; a second one at once, 2 pixels away,
  // is a double click.
  Wait();
  EXPECT_EQ(Click(d, 5, 100, 0), 1);
  EXPECT_EQ(tree_.GetCurrentRow(), a);
  EXPECT_EQ(Click(d, 7, 102, 0), 0);
  Wait();
  EXPECT_EQ(Click(d, 5, 100, 0), 1);
  EXPECT_EQ(Click(d, 5, 103, 0), 1);  // 3 pixels: two clicks
  EXPECT_EQ(Click(d, 5, 100, -1), 0);
  (void)root;
}

TEST_F(Tree, HitsReportTheBandAroundARowsLowerEdge) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  Insert(root);
  Insert(root);
  struct Case {
    int y;  // from the list's top
    unsigned long info;
  } cases[] = {{0, 0x4}, {13, 0x4}, {14, 0x24}, {15, 0x24}, {16, 0x4}, {29, 0x4}, {30, 0x24}};
  ad::adfdcore_2084(d.id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    unsigned long info = 0;
    EXPECT_NE(tree_.HitTest(Point{int16_t(21 + c.y), 200}, info), nullptr);
    EXPECT_EQ(info, c.info);
  }
  unsigned long info = 0;
  EXPECT_EQ(tree_.HitTest(Point{int16_t(21 + 40), 200}, info), nullptr);  // no line there
  EXPECT_EQ(tree_.HitTest(Point{18, 200}, info), nullptr);
  EXPECT_EQ(info, 0x1u);  // just above the list
  EXPECT_EQ(tree_.HitTest(Point{100, 425}, info), nullptr);
  EXPECT_EQ(info, 0x80u);
  ad::adfdcore_2085(0);
}

TEST_F(Tree, SelectingTheCurrentCellAgainCallsNothing) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  EXPECT_EQ(tree_.GetCurrentRow(), root);  // the first row comes selected
  EXPECT_TRUE(root->GetColumn(1)->Selected());
  const size_t mark = log().mark();
  EXPECT_TRUE(tree_.SelectRow(root, root->GetColumn(1)));
  EXPECT_EQ(log().mark(), mark);
  // Selecting a row tells the dialog as a user's selection would (21).
  TCRow* a = Insert(root);
  const size_t seen = owner_.seen.size();
  EXPECT_TRUE(tree_.SelectRow(a));
  EXPECT_EQ(ListOf(d).selected, 0);
  ASSERT_GT(owner_.seen.size(), seen);
  EXPECT_EQ(owner_.seen.back(), 2);
  EXPECT_EQ(tree_.GetCurrentRow(), a);
}

TEST_F(Tree, AFailedLineEndsTheBracketAndItsErrorPassesOn) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  // The host's list loses its line behind the control's back.
  ad::adfdcore_2084(d.id);
  ad::adfdctllst_2215(1, 0);
  ad::adfdcore_2085(0);
  const size_t mark = log().mark();
  try {
    Insert(a);
    ADD_FAILURE() << "no error";
  } catch (int16_t e) {
    EXPECT_EQ(e, paramErr);
  }
  EXPECT_EQ(log().names(mark).back(), "adfdcore 2085");
  EXPECT_EQ(d.updateDepth, 0);
  EXPECT_EQ(a->GetChildRow(), nullptr);  // the row never joined
  EXPECT_EQ(tree_.CountArrayItems(), 2);
}

TEST_F(Tree, FocusMessagesFrameTheListAndItsScrollBar) {
  vfhost::Dialog& d = Open(CFDTreeCtrl::kHScrollBar);
  const CGrafPtr port = PortOf(d);
  cl::test::ClearOps(port);
  vfhost::dialogs().send(d, 4, 1);
  EXPECT_TRUE(tree_.HasFocus());
  ASSERT_FALSE(cl::test::Ops(port).empty());
  EXPECT_EQ(cl::test::Ops(port).back().op, "FocusRect");
  EXPECT_EQ(cl::test::Ops(port).back().rect.bottom, tree_.GetHScrollBar()->GetControlRect().bottom - 1);
  adidleevent update{6, vfhost::dialogs().windowOf(d)};
  adidlerec idle{};
  idle.event = &update;
  ad::adfdcore_2084(d.id);
  tree_.ADIdle(&idle);
  EXPECT_EQ(cl::test::Ops(port).size(), 2u);
  vfhost::dialogs().send(d, 3, 1);
  EXPECT_FALSE(tree_.HasFocus());
  EXPECT_EQ(cl::test::Ops(port).back().op, "FocusRectOff");
  tree_.ADIdle(&idle);  // without the focus: nothing
  EXPECT_EQ(cl::test::Ops(port).size(), 3u);
  ad::adfdcore_2085(0);
}

}  // namespace

namespace {

// Rows appended behind the parent's last child land where appending as the
// last child puts them, also behind a child with rows of its own.
TEST_F(Tree, ARowBehindTheLastChildIsAppendedAsTheLastChild) {
  Open(CFDTreeCtrl::kVirtualRoot);
  TCRow* root = Insert(nullptr);
  TCRow* a = Insert(root);
  TCRow* a1 = Insert(a);
  TCRow* b = Insert(root, a);
  TCRow* c = Insert(root, b);
  TCRow* d = Insert(root);
  EXPECT_EQ(Lines(tree_), (RowList{a, a1, b, c, d}));
  EXPECT_EQ(a->GetNextSiblingRow(), b);
  EXPECT_EQ(c->GetNextSiblingRow(), d);
  EXPECT_EQ(Ids(), (std::vector<long>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
