// The palette through vfhost's dialog layer: its rows, buttons, actions,
// clicks, documents and its life across a quit.
#include <gtest/gtest.h>

#include <cstring>

#include "ArticlepalTestKit.h"
#include "articlepal/Palette.h"
#include "articlepal/Undo.h"
#include "carbonlite/Resources.h"
#include "glue/Records/Filter.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Edits.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using vfhost::host;

// A row as the list shows it: kind, the object, icons and texts by column.
struct Row {
  int32_t kind = -1;
  void* object = nullptr;
  int16_t icon0 = 0, icon1 = 0;
  std::string text1, text2;
};

class Palette : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
  }
  void Open() {
    vfhost::menus().addItems();
    vfhost::menus().command(gArticlePos);
    ASSERT_NE(gArticlePalXdid, 0);
  }
  vfhost::Dialog& D() { return *vfhost::dialogs().find(gArticlePalXdid); }
  vfhost::DialogItem& L() { return *D().item(kArticleListControl); }
  std::vector<Row> Rows() {
    std::vector<Row> out;
    for (ADWord ref : L().lines) {
      Row r;
      const vfhost::LineRecord& rec = vfhost::dialogs().records.at(ref - 1);
      auto d = rec.data.find(0x40000000u);
      if (d != rec.data.end() && d->second.size() >= sizeof(articlerowrec)) {
        articlerowrec x{};
        std::memcpy(&x, d->second.data(), sizeof x);
        r.kind = x.kind;
        r.object = x.object;
      }
      for (int c = 0; c < 2; ++c) {
        auto i = rec.data.find(0x49434E30u + uint32_t(c));
        int16_t v = 0;
        if (i != rec.data.end() && i->second.size() == 2) std::memcpy(&v, i->second.data(), 2);
        (c ? r.icon1 : r.icon0) = v;
      }
      for (const auto& t : rec.texts) {
        EXPECT_EQ(t.attributes, 0x80);
        (t.column == 1 ? r.text1 : r.text2) = t.text;
      }
      out.push_back(r);
    }
    return out;
  }
  std::vector<int32_t> Kinds() {
    std::vector<int32_t> k;
    for (const Row& r : Rows()) k.push_back(r.kind);
    return k;
  }
  void Hit(int32_t control, intptr_t parameter = 1, const void* data = nullptr) {
    vfhost::dialogs().send(D(), 2, control, parameter, data);
  }
  int32_t Click(int32_t row, int32_t column, intptr_t kind = 23) {
    struct {
      uint8_t host0[8];
      int32_t row, column;
      int16_t value;
    } c{};
    c.row = row;
    c.column = column;
    vfhost::dialogs().send(D(), 2, kArticleListControl, kind, &c);
    return 0;
  }
  bool Enabled(int32_t control) { return D().item(control)->enabled; }
  // The icons of a line record (0 for none), as cells and buttons show them.
  static std::vector<int16_t> Icons(ADWord record) {
    std::vector<int16_t> out;
    if (!record) return out;
    const vfhost::LineRecord& rec = vfhost::dialogs().records.at(record - 1);
    for (uint32_t c = 0;; ++c) {
      auto i = rec.data.find(0x49434E30u + c);
      if (i == rec.data.end() || i->second.size() != 2) return out;
      int16_t v = 0;
      std::memcpy(&v, i->second.data(), 2);
      out.push_back(v);
    }
  }
  // Two articles: the first expanded with two boxes, the second collapsed.
  void TwoArticles() {
    a_ = List()->AddArticle();
    a_->AddBox(model().addPictureBox(*layout_).ref, 0);
    a_->AddBox(model().addTextBox(*layout_, "Story").ref, 1);
    b_ = List()->AddArticle();
    b_->SetExpanded(false);
    b_->AddBox(model().addPictureBox(*layout_).ref, 0);
  }
  vfhost::Layout* layout_ = nullptr;
  Article *a_ = nullptr, *b_ = nullptr;
};

TEST_F(Palette, RowsShowTheArticlesAndTheExpandedEntries) {
  TwoArticles();
  Open();
  EXPECT_EQ(D().resourceId, 25000);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(rows[0].object, a_);
  EXPECT_EQ(rows[0].icon0, 20004);
  EXPECT_EQ(rows[0].text1, "Article");
  EXPECT_EQ(rows[1].icon1, 20015);
  EXPECT_EQ(rows[1].text1, "Picture Box");
  EXPECT_EQ(rows[2].text1, "Text Box");
  EXPECT_EQ(rows[2].text2, "Story");
  EXPECT_EQ(rows[3].object, b_);
  EXPECT_EQ(rows[3].icon0, 20005);
  EXPECT_EQ(rows[3].text1, "Article 1");
  EXPECT_EQ(ReadAWLC(gArticleWlocHndl).shown, 1);
}

// What a row shows reads back from the list: name and preview cut to the
// limit asked for, nothing for a cell the row does not have.
TEST_F(Palette, ABoxRowsCellsReadBack) {
  TwoArticles();
  Open();
  ad::adfdcore_2084(gArticlePalXdid);
  auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
  Str255 out{};
  ASSERT_TRUE(ArticleBox::GetAbbrevBoxNameFromRow(2, 32, out));
  EXPECT_EQ(text(out), "Text Box");
  ASSERT_TRUE(ArticleBox::GetAbbrevBoxNameFromRow(2, 4, out));
  EXPECT_EQ(text(out), "Text");
  ASSERT_TRUE(ArticleBox::GetAbbrevContentFromRow(2, 32, out));
  EXPECT_EQ(text(out), "Story");
  int16_t icon = 0;
  ASSERT_TRUE(ArticleBox::GetIconIDFromRow(1, &icon));
  EXPECT_EQ(icon, 20015);
  EXPECT_FALSE(ArticleBox::GetIconIDFromRow(0, &icon));  // an article row
  EXPECT_FALSE(ArticleBox::GetAbbrevContentFromRow(0, 32, out));
  EXPECT_FALSE(ArticleBox::GetAbbrevBoxNameFromRow(9, 32, out));
  EXPECT_FALSE(ArticleBox::GetIconIDFromRow(9, &icon));
  ad::adfdcore_2085(0);
}

// A hidden entry has no row.
TEST_F(Palette, HiddenEntriesHaveNoRow) {
  TwoArticles();
  a_->BoxAt(0)->SetHiddenAttr(true);
  Open();
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{0, 1, 0}));
}

// A hidden entry before the place of a new box takes no row, so the new
// box's row comes one sooner than its place in the article.
TEST_F(Palette, AddingABoxAfterAHiddenEntrySelectsTheNewRow) {
  TwoArticles();
  a_->BoxAt(0)->SetHiddenAttr(true);
  model().currentBox = model().addPictureBox(*layout_).ref;
  Open();
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 1);  // the story, the first shown entry
  ad::adfdcore_2085(0);
  Hit(4);
  ASSERT_EQ(a_->Count(), 3);
  EXPECT_EQ(a_->BoxAt(2)->GetBoxID(), model().currentBox);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(L().selected, 2);
  EXPECT_EQ(Rows()[2].object, a_->BoxAt(2));
  // Rows of entries: none for a hidden one or a collapsed article's.
  EXPECT_EQ(List()->GetArticleBoxRowIndex(a_->BoxAt(0)), -1);
  EXPECT_EQ(List()->GetArticleBoxRowIndex(a_->BoxAt(1)), 1);
  EXPECT_EQ(List()->GetArticleBoxRowIndex(b_->BoxAt(0)), -1);
}

// An entry moves one place and no further than either end.
TEST_F(Palette, MovingAnEntryStopsAtTheEnds) {
  TwoArticles();
  ArticleBox* first = a_->BoxAt(0);
  ArticleBox* second = a_->BoxAt(1);
  EXPECT_FALSE(a_->MoveArticleBox(first, true));
  EXPECT_FALSE(a_->MoveArticleBox(second, false));
  EXPECT_EQ(a_->BoxAt(0), first);
  EXPECT_TRUE(a_->MoveArticleBox(first, false));
  EXPECT_EQ(a_->BoxAt(0), second);
  EXPECT_EQ(a_->BoxAt(1), first);
  EXPECT_EQ(a_->Count(), 2);
  EXPECT_FALSE(b_->MoveArticleBox(first, true));  // not its entry
  EXPECT_EQ(b_->Count(), 1);
}

TEST_F(Palette, MovingTheSecondArticleUpSelectsItAtRowZero) {
  TwoArticles();
  Open();
  // Select the second article's row and move it up.
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 3);
  ad::adfdcore_2085(0);
  Hit(7);
  EXPECT_EQ(List()->At(0), b_);
  EXPECT_EQ(L().selected, 0);
  EXPECT_EQ(Rows()[0].object, b_);
}

TEST_F(Palette, DeletingRows) {
  TwoArticles();
  Open();
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 2);  // the text box of the first article
  ad::adfdcore_2085(0);
  Hit(9);
  EXPECT_EQ(a_->Count(), 1);
  EXPECT_EQ(L().selected, 0);  // its article's row
  // Deleting every article leaves nothing selected.
  for (int i = 0; i < 2; ++i) {
    ad::adfdcore_2084(gArticlePalXdid);
    ad::adfdctllst_2224(kArticleListControl, 0);
    ad::adfdcore_2085(0);
    Hit(9);
  }
  EXPECT_EQ(List()->Count(), 0);
  EXPECT_TRUE(L().lines.empty());
  EXPECT_EQ(L().selected, -1);
}

// Toggling touches only the article's own rows: the next article's row
// keeps its record.
TEST_F(Palette, ClickAndDoubleClickToggleAnArticle) {
  TwoArticles();
  Open();
  const ADWord second = L().lines.at(3);
  Click(0, 0);
  EXPECT_FALSE(a_->Expanded());
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Rows()[0].icon0, 20005);
  EXPECT_EQ(L().lines.at(1), second);
  Click(0, 1, 22);
  EXPECT_TRUE(a_->Expanded());
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(Rows()[0].icon0, 20004);
  EXPECT_EQ(Rows()[1].object, a_->BoxAt(0));
  EXPECT_EQ(Rows()[2].object, a_->BoxAt(1));
  EXPECT_EQ(L().lines.at(3), second);
  Click(0, 2);  // another column leaves it
  EXPECT_TRUE(a_->Expanded());
}

// Another plug-in that takes the click over: the article stays as it is.
TEST_F(Palette, ARowClickTakenByAnotherPlugIn) {
  TwoArticles();
  vfhost::Fake& f = host().addFake(FourCC("XMLw"));
  f.on(gArticleBaseCbCode + 0, [](void* r) {
    struct N {
      ADCallbackHeader h;
      int32_t list, row, position;
      uint8_t handled;
    };
    static_cast<N*>(r)->handled = 1;
    return int32_t(0);
  });
  Open();
  Click(0, 0);
  EXPECT_TRUE(a_->Expanded());
}

// Refreshing the previews builds again only the rows whose picture changed
// and keeps the selection; a row click taken by another plug-in refreshes
// them too.
TEST_F(Palette, RefreshRebuildsOnlyStaleRows) {
  vfhost::Box& one = model().addPictureBox(*layout_);
  vfhost::Box& two = model().addPictureBox(*layout_);
  for (vfhost::Box* b : {&one, &two}) {
    b->picture = 1;
    b->pictureFile = "VFDisk:Pictures:first.tif";
  }
  Article* a = List()->AddArticle();
  a->AddBox(one.ref, 0);
  a->AddBox(two.ref, 1);
  Open();
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 1);
  ad::adfdcore_2085(0);
  const std::vector<ADWord> before = L().lines;
  ASSERT_EQ(before.size(), 3u);
  two.pictureFile = "VFDisk:Pictures:second.tif";
  Hit(10);
  EXPECT_EQ(L().lines[0], before[0]);
  EXPECT_EQ(L().lines[1], before[1]);
  EXPECT_NE(L().lines[2], before[2]);
  EXPECT_EQ(Rows()[1].text2, "first.tif");
  EXPECT_EQ(Rows()[2].text2, "second.tif");
  EXPECT_EQ(L().selected, 1);
  // Nothing stale: nothing built again.
  const std::vector<ADWord> now = L().lines;
  Hit(10);
  EXPECT_EQ(L().lines, now);
  vfhost::Fake& f = host().addFake(FourCC("XMLw"));
  f.on(gArticleBaseCbCode + 0, [](void* r) {
    reinterpret_cast<uint8_t*>(r)[20] = 1;  // the handled byte after list, row and position
    return int32_t(0);
  });
  one.pictureFile = "VFDisk:Pictures:third.tif";
  Click(0, 1);
  EXPECT_EQ(L().lines[0], now[0]);
  EXPECT_NE(L().lines[1], now[1]);
  EXPECT_EQ(L().lines[2], now[2]);
}

TEST_F(Palette, DocumentsRefillAndCloseEmpties) {
  TwoArticles();
  Open();
  vfhost::Layout& other = Layout();
  List()->AddArticle();
  vfhost::dialogs().send(D(), 0x8000007);
  EXPECT_EQ(Kinds(), std::vector<int32_t>{0});
  ADCallbackHeader close{};
  fire(ADCB_CLOSE, &close);
  EXPECT_TRUE(L().lines.empty());
  (void)other;
}

TEST_F(Palette, ButtonStates) {
  TwoArticles();
  vfhost::Box& loose = model().addPictureBox(*layout_);
  model().currentBox = loose.ref;
  Open();
  auto select = [&](int32_t row) {
    ad::adfdcore_2084(gArticlePalXdid);
    ad::adfdctllst_2224(kArticleListControl, row);
    ad::adfdcore_2085(0);
    vfhost::dialogs().send(D(), 2, kArticleListControl, 21);
  };
  select(0);
  EXPECT_TRUE(Enabled(3));
  EXPECT_TRUE(Enabled(4));
  EXPECT_FALSE(Enabled(6));  // an article row
  EXPECT_FALSE(Enabled(7));  // the first article
  EXPECT_TRUE(Enabled(8));
  EXPECT_TRUE(Enabled(10));
  // A box the selected article holds already.
  model().currentBox = a_->BoxAt(0)->GetBoxID();
  select(1);
  EXPECT_FALSE(Enabled(4));
  EXPECT_TRUE(Enabled(6));
  EXPECT_FALSE(Enabled(7));
  // Master pages shown.
  model().currentBox = loose.ref;
  layout_->mastersShown = true;
  select(2);
  EXPECT_FALSE(Enabled(4));
  EXPECT_FALSE(Enabled(6));
  layout_->mastersShown = false;
  // No valid document.
  layout_->valid = false;
  select(0);
  EXPECT_FALSE(Enabled(3));
  EXPECT_FALSE(Enabled(4));
  layout_->valid = true;
  // No entries at all.
  a_->DeleteBoxAtPos(0, true);
  a_->DeleteBoxAtPos(0, true);
  b_->DeleteBoxAtPos(0, true);
  RedrawArticlePalette();
  EXPECT_FALSE(Enabled(10));
}

TEST_F(Palette, SizeLimits) {
  Open();
  int16_t limits[4] = {};
  vfhost::dialogs().send(D(), 13, 0, reinterpret_cast<intptr_t>(limits));
  EXPECT_EQ(std::vector<int16_t>(limits, limits + 4), (std::vector<int16_t>{120, 300, 900, 600}));
}

// The four columns with their widths and flags; the find button's two
// pictures and the triangles live while the palette is open.
TEST_F(Palette, ColumnsAndPictureLists) {
  Open();
  EXPECT_EQ(L().listStyle, 0xC0000006u);
  EXPECT_TRUE(L().columnsDone);
  EXPECT_EQ(L().columnWidths, (std::vector<int32_t>{15, 150, 100, 24}));
  EXPECT_EQ(L().columnFlags, (std::vector<uint32_t>{0x40000000u, 0xC0000000u, 0xC0000001u, 0x40000000u}));
  for (int32_t c = 3; c <= 10; ++c) EXPECT_TRUE(D().item(c)->pictureButton) << c;
  const PaletteData* data = getPaletteData();
  ASSERT_NE(data, nullptr);
  const std::vector<ADWord> lists = {data->normalFind, data->linkedFind, data->triangles};
  EXPECT_EQ(Icons(lists[0]), std::vector<int16_t>{20007});
  EXPECT_EQ(Icons(lists[1]), std::vector<int16_t>{20009});
  EXPECT_EQ(Icons(lists[2]), (std::vector<int16_t>{20004, 20005}));
  vfhost::menus().command(gArticlePos);
  ASSERT_EQ(gArticlePalXdid, 0);
  for (ADWord l : lists) EXPECT_TRUE(vfhost::dialogs().records.at(l - 1).released) << l;
}

// The user's size box: the host keeps the palette within its limits, the
// height whole rows (16) from the present one, and the list follows the
// window; the zoom box passes the new size with 16.
TEST_F(Palette, ResizingKeepsWholeRowsWithinTheLimits) {
  Open();
  struct Case {
    int16_t height, width;
    int16_t gotHeight, gotWidth;
  };
  const Case cases[] = {
      {200, 400, 192, 400},  // 40 more: two rows
      {100, 200, 128, 300},  // raised to the minimum (120): whole rows from the present 160 at or above it
      {990, 700, 896, 600},  // above the maximum: cut to whole rows below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    D().rect = {480, 500, 640, 752};
    vfhost::dialogs().steps(D().id, {vfhost::resize(Rect{480, 500, int16_t(480 + c.height), int16_t(500 + c.width)})});
    EXPECT_EQ(D().rect.bottom - D().rect.top, c.gotHeight);
    EXPECT_EQ(D().rect.right - D().rect.left, c.gotWidth);
    EXPECT_EQ(L().rect.bottom, c.gotHeight - 11);
    EXPECT_EQ(L().rect.right, c.gotWidth);
  }
  vfhost::dialogs().steps(D().id, {vfhost::zoom(Rect{40, 50, 40 + 336, 50 + 500})});
  EXPECT_EQ(L().rect.bottom, 336 - 11);
  EXPECT_EQ(L().rect.right, 500);
}

TEST_F(Palette, CommandClosesAndClearsTheShownByte) {
  Open();
  vfhost::menus().command(gArticlePos);
  EXPECT_EQ(gArticlePalXdid, 0);
  const AWLCRecord r = ReadAWLC(gArticleWlocHndl);
  EXPECT_EQ(r.shown, 0);
  EXPECT_EQ(r.h, 500);
  EXPECT_EQ(r.v, 480);
  EXPECT_EQ(r.width, 252);
  EXPECT_EQ(r.height, 160);
}

// Closed by the host's quit, the palette stays marked shown for the next
// start; callback 27 then opens it.
TEST_F(Palette, QuitKeepsTheShownByte) {
  Open();
  host().quit();
  const int16_t previous = CurResFile();
  UseResFile(host().settingsFile());
  const AWLCRecord r = ReadAWLC(Get1Resource(FourCC("AWLC"), 20000));
  UseResFile(previous);
  EXPECT_EQ(r.shown, 1);
}

TEST_F(Palette, OpenPalettesReopensAShownPalette) {
  AWLCRecord r = ReadAWLC(gArticleWlocHndl);
  r.shown = 1;
  WriteAWLC(gArticleWlocHndl, r);
  ADCallbackHeader rec{};
  fire(ADCB_OPENPALETTES, &rec);
  EXPECT_NE(gArticlePalXdid, 0);
}

// Adding an article records its compound step; undoing removes the article
// and tells the other plug-ins (base + 2).
TEST_F(Palette, AddedArticleUndone) {
  static std::vector<int16_t> deleted;
  deleted.clear();
  vfhost::Fake& f = host().addFake(FourCC("XMLw"));
  f.on(gArticleBaseCbCode + 2, [](void* r) {
    struct N {
      ADCallbackHeader h;
      int16_t id;
    };
    deleted.push_back(static_cast<N*>(r)->id);
    return int32_t(0);
  });
  Open();
  model().undo.clear();
  Hit(3);
  ASSERT_EQ(List()->Count(), 1);
  const int32_t id = List()->At(0)->GetArticleId();
  EXPECT_EQ(L().selected, 0);
  EXPECT_EQ(model().undo.front(), "begin " + std::to_string(Undo::sUndoTypes[2]) + " 0");
  ASSERT_FALSE(model().undoSteps.empty());
  EXPECT_EQ(model().undoSteps.back().records.at(0).kind, Undo::sUndoTypes[2]);
  ASSERT_EQ(host().undo(), 1);
  EXPECT_EQ(List()->Count(), 0);
  EXPECT_TRUE(L().lines.empty());
  EXPECT_EQ(deleted, std::vector<int16_t>{int16_t(id)});
  ASSERT_EQ(host().redo(), 1);
  ASSERT_EQ(List()->Count(), 1);
  EXPECT_EQ(List()->At(0)->GetArticleId(), id);
}

// Placed by the 'AWLC' record: at 500, 480 with 252 x 160 by default.
TEST_F(Palette, PlacedByTheSettingsRecord) {
  Open();
  EXPECT_EQ(D().rect.left, 500);
  EXPECT_EQ(D().rect.top, 480);
  EXPECT_EQ(D().rect.right - D().rect.left, 252);
  EXPECT_EQ(D().rect.bottom - D().rect.top, 160);
  EXPECT_EQ(L().rect.bottom, 149);
}

// A stored height 40 more than the window's grows the list by whole rows
// (32), the width by its difference.
TEST_F(Palette, StoredSizeGrowsTheListByWholeRows) {
  WriteAWLC(gArticleWlocHndl, {10, 20, 300, 200, 0});
  Open();
  EXPECT_EQ(D().rect.left, 10);
  EXPECT_EQ(D().rect.top, 20);
  EXPECT_EQ(L().rect.bottom, 149 + 32);
  EXPECT_EQ(L().rect.right, 252 + 48);
  // The window's own size later: the list follows it.
  D().rect = {20, 10, 320, 410};
  vfhost::dialogs().send(D(), 11);
  EXPECT_EQ(L().rect.bottom, 300 - 11);
  EXPECT_EQ(L().rect.right, 400);
}

// With the option key down, Find shows the box after the layout's current
// box in the selected entry's chain.
TEST_F(Palette, OptionFindGoesAlongTheChain) {
  vfhost::Box& one = model().addTextBox(*layout_, "abc");
  vfhost::Box& two = model().addTextBox(*layout_, "");
  vfhost::Box& three = model().addTextBox(*layout_, "");
  model().chain(one, two);
  model().chain(two, three);
  Article* a = List()->AddArticle();
  a->AddBox(one.ref, 0);
  Open();
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 1);
  ad::adfdcore_2085(0);
  EXPECT_EQ(Rows()[1].icon1, 20013);  // a linked text box
  EXPECT_EQ(D().item(6)->picture, 0u) << "its own picture until the option key";
  model().currentBox = two.ref;
  vfhost::dialogs().modifiers = 0x800;
  vfhost::dialogs().send(D(), 22);
  EXPECT_EQ(Icons(D().item(6)->picture), std::vector<int16_t>{20009});
  Hit(6);
  EXPECT_EQ(model().selections, std::vector<int32_t>{three.ref});
  vfhost::dialogs().modifiers = 0;
  vfhost::dialogs().send(D(), 0x10000001);
  EXPECT_EQ(Icons(D().item(6)->picture), std::vector<int16_t>{20007});
  Hit(6);
  EXPECT_EQ(model().selections.back(), one.ref);
  // A box that is no linked text box keeps the normal picture.
  a->AddBox(model().addPictureBox(*layout_).ref, 1);
  RedrawArticlePalette();
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, 2);
  ad::adfdcore_2085(0);
  vfhost::dialogs().modifiers = 0x800;
  vfhost::dialogs().send(D(), 22);
  EXPECT_EQ(Icons(D().item(6)->picture), std::vector<int16_t>{20007});
}

// Deleting a chain's first box while the palette shows it: the entry moves
// to the next box, which takes the old box's name.
TEST_F(Palette, DeletedFirstBoxHandsItsNameOn) {
  vfhost::Box& one = model().addTextBox(*layout_, "abc");
  vfhost::Box& two = model().addTextBox(*layout_, "");
  model().chain(one, two);
  Article* a = List()->AddArticle();
  a->AddBox(one.ref, 0);
  one.name = "Lead story";
  Open();
  ASSERT_TRUE(vfhost::DeleteBox(one.ref));
  EXPECT_EQ(Boxes(a), std::vector<int32_t>{two.ref});
  EXPECT_EQ(two.name, "Lead story");
  EXPECT_EQ(Rows().at(1).text1, "Lead story");
}

// Deleting in the palette: a box comes back at its place on undo; an article
// comes back at the end, under the default name, with its boxes.
TEST_F(Palette, DeletionsInThePaletteUndone) {
  TwoArticles();
  const std::vector<int32_t> boxes = Boxes(a_);
  const int32_t id = a_->GetArticleId();
  unsigned char name[256] = {4, 'L', 'e', 'a', 'd'};
  a_->SetNameQuiet(name);
  Open();
  auto select = [&](int32_t row) {
    ad::adfdcore_2084(gArticlePalXdid);
    ad::adfdctllst_2224(kArticleListControl, row);
    ad::adfdcore_2085(0);
  };
  select(1);
  Hit(9);
  EXPECT_EQ(Boxes(a_), std::vector<int32_t>{boxes[1]});
  ASSERT_EQ(host().undo(), 1);
  EXPECT_EQ(Boxes(a_), boxes);
  select(0);
  Hit(9);
  ASSERT_EQ(List()->Count(), 1);
  ASSERT_EQ(host().undo(), 1);
  ASSERT_EQ(List()->Count(), 2);
  Article* back = List()->At(1);
  EXPECT_EQ(back->GetArticleId(), id);
  EXPECT_EQ(P(back->GetName()), "Article");
  EXPECT_EQ(Boxes(back), boxes);
  EXPECT_EQ(Rows().back().object, back->BoxAt(1));
  ASSERT_EQ(host().redo(), 1);
  EXPECT_EQ(List()->Count(), 1);
  EXPECT_EQ(Kinds(), std::vector<int32_t>{0});
}

}  // namespace
