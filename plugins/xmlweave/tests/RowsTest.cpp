// Rows and cells drawn into the recording port (12-point text: letters 6
// pixels, space and full stop 3).
#include <memory>

#include "ControlKit.h"
#include "carbonlite/MacMemory.h"

namespace {

Rect R(int t, int l, int b, int r) { return {int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

class Rows : public xmltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    window_ = cl::NewHostWindow(R(50, 50, 250, 650), "rows");
    port_ = GetWindowPort(window_);
    GetPort(&old_);
    SetPort(port_);
  }
  void TearDown() override {
    SetPort(old_);
    cl::DisposeHostWindow(window_);
    ControlTest::TearDown();
  }
  long Text(ModelRow& m, long position, unsigned long attribute, long base, short offset = 0, uint8_t type = kCellString) {
    long index = 0;
    EXPECT_TRUE(m.InsertColumn(position, type, attribute, offset, base, index, 0, 12, 0, nullptr, 0, nullptr));
    return index;
  }
  std::unique_ptr<TCRow> MakeRow(ModelRow& m) { return std::unique_ptr<TCRow>(m.Multiply()); }
  std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    for (const auto& o : cl::test::Ops(port_))
      if (o.op == "DrawText") out.push_back(o.text);
    return out;
  }
  size_t OpCount(const std::string& name) {
    size_t n = 0;
    for (const auto& o : cl::test::Ops(port_)) n += o.op == name;
    return n;
  }
  WindowRef window_;
  CGrafPtr port_;
  GrafPtr old_;
};

TEST_F(Rows, TextIsShortenedAtWordsOnlyWhereTheRowAsksAndReportsItsFullWidth) {
  struct Row {
    const char* text;
    int room;  // from the cell's left edge to the row's right edge
    bool truncate;
    std::string drawn;
    bool hostTruncates;
  } rows[] = {
      {"aaa bbb ccc", 50, false, "aaa bbb ccc", false},
      {"aaa bbb ccc", 50, true, "aaa bbb...", false},
      {"aaa bbb ccc", 48, true, "aaa bbb...", false},
      {"aaa bbb ccc", 47, true, "aaa...", false},
      {"one   two", 30, true, "one...", false},  // the spaces before the cut go
      {"aaaaaaaaaa", 30, true, "aaaa\xC9", true},   // no space: the host's "…"
      {"aaa bbb", 20, true, "aa\xC9", true},        // not even the first word fits
      {"aaa", 100, true, "aaa", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.room) + (row.truncate ? " t" : ""));
    ModelRow m(nullptr);
    Text(m, -1, 0, kBaseRowStart);
    auto r = MakeRow(m);
    SetText(r.get(), 0, row.text);
    cl::test::ClearOps(port_);
    const size_t mark = log().mark();
    r->Draw(port_, 16, R(0, 10, 16, 10 + row.room), 0, row.truncate);
    EXPECT_EQ(Drawn(), std::vector<std::string>{row.drawn});
    EXPECT_EQ(Count("addialog 472", mark), row.hostTruncates ? 1u : 0u);
    short s = 0, e = 0;
    EXPECT_FALSE(r->GetDrawPos(port_, s, e));  // not on a line
    r->SetRowNumber(0);
    ASSERT_TRUE(r->GetDrawPos(port_, s, e));
    Str255 full;
    cl::PSet(full, row.text);
    EXPECT_EQ(e, StringWidth(full) + 2);
    EXPECT_EQ(r->GetColumn(0)->mWidth, StringWidth(full));  // the full width, kept
  }
}

// Short texts and long ones are kept apart (short ones inside the cell):
// each stays the cell's own through replacements either way and apart
// from another row's, and none outlives its cell.
TEST_F(Rows, TextsOfEveryLengthAreTheCellsOwnThroughReplacementsAndCopies) {
  const std::string texts[] = {"", "a", "sec", "seven 7", "eight 88", std::string(255, 'x')};
  ModelRow m(nullptr);
  Text(m, -1, 0, kBaseRowStart);
  auto cell = [](TCRow* r) { return static_cast<TCColumnString*>(r->GetColumn(0)); };
  auto text = [&](TCRow* r) {
    const unsigned char* t = cell(r)->mText;
    return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string("(none)");
  };
  for (const std::string& before : texts)
    for (const std::string& after : texts) {
      SCOPED_TRACE(std::to_string(before.size()) + " then " + std::to_string(after.size()));
      auto r = MakeRow(m);
      EXPECT_EQ(text(r.get()), "(none)");
      SetText(r.get(), 0, before);
      EXPECT_EQ(text(r.get()), before);
      std::unique_ptr<TCRow> copy(r->Multiply());
      SetText(r.get(), 0, after);
      EXPECT_EQ(text(r.get()), after);
      EXPECT_EQ(text(copy.get()), "(none)");  // a row made from another starts without texts
      SetText(copy.get(), 0, before);
      r.reset();
      EXPECT_EQ(text(copy.get()), before);
      SetText(copy.get(), 0, after);
      EXPECT_EQ(text(copy.get()), after);
      copy->SetColumnData(0, nullptr);
      EXPECT_EQ(text(copy.get()), "(none)");
      EXPECT_EQ(cell(copy.get())->mWidth, 0);
    }
}

TEST_F(Rows, CellsRightOfTheSplitBarAreShortenedAndTheLeftOnesClipped) {
  ModelRow m(nullptr);
  SplitBar bar(R(0, 0, 100, 200), 0, nullptr);
  bar.CalcRect();  // at 100
  m.SetSplitBar(&bar);
  Text(m, -1, 0, kBaseRowStart);
  Text(m, -1, 0, kBaseSplitBar, 4);
  auto r = MakeRow(m);
  SetText(r.get(), 0, "aaaaaaaaaaaaaaaaaaaaaaaa");  // 144 pixels: past the bar
  SetText(r.get(), 1, "bbb ccc ddd");
  RgnHandle before = NewRgn(), after = NewRgn();
  GetClip(before);
  r->Draw(port_, 16, R(0, 0, 16, 160), 0, 0);
  GetClip(after);
  EXPECT_TRUE(EqualRgn(before, after));
  DisposeRgn(before), DisposeRgn(after);
  // The left cell is whole but clipped before the bar; the right one starts
  // at the bar's right + 4 and is shortened to the 55 pixels left.
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"aaaaaaaaaaaaaaaaaaaaaaaa", "bbb ccc..."}));
  EXPECT_EQ(r->GetColumn(1)->GetPosX(), 105);
  EXPECT_EQ(cl::test::Pixel(port_, {10, 98}), 0u);
  EXPECT_EQ(cl::test::Pixel(port_, {10, 100}), 0xFFFFFFu);
  EXPECT_EQ(cl::test::Pixel(port_, {10, 104}), 0xFFFFFFu);
  EXPECT_EQ(cl::test::Pixel(port_, {10, 107}), 0u);
}

TEST_F(Rows, HighlightsPopupsAndTheFirstCellsPlace) {
  struct Row {
    const char* what;
    bool disabled, popupSelected;
    size_t fills;
    short next;  // where the cell after the popup starts
  } rows[] = {
      {"plain", false, false, 1, 10 - 5 + 40 + 12 + 2},
      {"disabled row", true, false, 0, 10 - 5 + 40 + 12 + 2},
      {"selected popup", false, true, 1, 10 - 5 + 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ModelRow m(nullptr);
    Text(m, -1, kCellSelectable, kBaseRowStart, 30);              // column 0: starts at the left edge anyway
    Text(m, -1, kCellSelectable, kBaseRowStart, 40, kCellPopup);  // column 1
    long index = 0;
    ASSERT_TRUE(m.InsertColumnItem(1, kCellString, 0, 0, kBaseRowStart, index, 0, 12, 0, nullptr, 0, nullptr));
    EXPECT_EQ(index, 2);
    auto r = MakeRow(m);
    SetText(r.get(), 0, "a");
    SetText(r.get(), 1, "pp");
    SetText(r.get(), 2, "x");
    r->GetColumn(0)->SetSelected(1);
    if (row.popupSelected) r->GetColumn(1)->SetSelected(1);
    r->SetEnable(!row.disabled);
    cl::test::ClearOps(port_);
    r->Draw(port_, 16, R(0, 10, 16, 300), 5, 0);
    EXPECT_EQ(r->GetColumn(0)->GetPosX(), 5);
    EXPECT_EQ(OpCount("FillRect"), row.fills);
    EXPECT_EQ(r->GetColumn(2)->GetPosX(), row.next);
    EXPECT_EQ(Drawn().size(), row.popupSelected ? 2u : 3u);
  }
}

TEST_F(Rows, TreeCellsDrawTheirLinesAndReportTheRootsIndent) {
  ModelRow m(nullptr);
  long index = 0;
  ASSERT_TRUE(m.InsertColumn(-1, kCellTree, 0, 0, kBaseRowStart, index, nullptr, nullptr, nullptr, nullptr));
  auto root = MakeRow(m), a = MakeRow(m), b = MakeRow(m);
  root->GetTreeColumn()->SetVirtualRoot();
  root->GetTreeColumn()->AddAttribute(kTreeHasButton | kTreeExpanded);
  a->GetTreeColumn()->SetParent(root->GetTreeColumn());
  struct Line {
    Point from, to;
  };
  auto lines = [&] {
    std::vector<Line> out;
    for (const auto& o : cl::test::Ops(port_))
      if (o.op == "Line") out.push_back({o.from, o.to});
    return out;
  };
  // Alone under the virtual root: only the 14-pixel connector at the middle.
  cl::test::ClearOps(port_);
  a->Draw(port_, 16, R(0, 10, 16, 300), 0, 1);
  std::vector<Line> l = lines();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].from.h, 17);  // mid: 10 + 3 + 4
  EXPECT_EQ(l[0].from.v, 7);
  EXPECT_EQ(l[0].to.h, 17 + 13);
  EXPECT_TRUE(cl::test::Ops(port_).front().grey);
  // The last of two: its vertical line stops at the middle.
  b->GetTreeColumn()->SetParent(root->GetTreeColumn());
  a->GetTreeColumn()->SetNextChild(b->GetTreeColumn());
  b->GetTreeColumn()->SetPrevChild(a->GetTreeColumn());
  cl::test::ClearOps(port_);
  b->Draw(port_, 16, R(0, 10, 16, 300), 0, 1);
  l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].from.v, 0);
  EXPECT_EQ(l[0].to.v, 6);  // 7 pixels: m
  EXPECT_EQ(l[1].from.v, 7);
  // Drawn 21 pixels wide; reported 18 more, counting the virtual root.
  EXPECT_EQ(b->GetColumn(0)->GetPosX(), 10);
  short s = 0, e = 0;
  b->GetColumn(0)->GetDrawPos(port_, s, e);
  EXPECT_EQ(s, 21);
  EXPECT_EQ(e, 39);

  // A picture cell reports (3, width); it draws 3 pixels more.
  Handle h = NewHandleClear(sizeof(Picture));
  auto** pic = reinterpret_cast<Picture**>(h);
  (**pic).picFrame = R(0, 0, 10, 20);
  TCColumnBitmap cell(nullptr, 0, 0, 0, 0, 0, -3, pic);
  cell.GetDrawPos(port_, s, e);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 20);
  short pos = 0;
  cell.Draw(port_, R(0, 0, 16, 100), 16, pos, 0);
  EXPECT_EQ(pos, 23);
  DisposeHandle(h);
}

TEST_F(Rows, InsertPositionsAndTheLineOfTheFirstChild) {
  ModelRow m(nullptr);
  long index = 9;
  signed char column = 9;
  m.ResolveInsertPos(-1, index, column);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(column, 0);
  Text(m, -1, 0, kBaseRowStart);  // 0, column 0
  Text(m, -1, 0, kBaseRowStart);  // 1, column 1
  ASSERT_TRUE(m.InsertColumnItem(1, kCellString, 0, 0, kBaseRowStart, index, 0, 12, 0, nullptr, 0, nullptr));
  struct Case {
    long position, index;
    int column;
  } cases[] = {{-2, 0, 0}, {-1, 3, 2}, {2, 1, 1}, {1, 1, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    m.ResolveInsertPos(c.position, index, column);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(column, c.column);
  }
  EXPECT_FALSE(m.InsertColumn(-1, kCellTree, 0, 0, kBaseRowStart, index, nullptr));  // not a type of that overload
  EXPECT_FALSE(m.InsertColumnItem(7, kCellString, 0, 0, kBaseRowStart, index, 0, 12, 0, nullptr, 0, nullptr));

  auto r = MakeRow(m);
  r->SetRowNumber(4);
  for (int k = 0; k < 3; ++k) r->AddProperty(MakeRow(m).release());
  EXPECT_EQ(r->GetChildRowNum(), 5);
  r->AddAttribute(kRowPropertyShowing);
  EXPECT_EQ(r->GetChildRowNum(), 8);
  r->GetProperty()->GetAt(0)->AddAttribute(kRowProperty);
  EXPECT_EQ(r->GetProperty()->GetAt(0)->GetChildRowNum(), -1);
}

}  // namespace
