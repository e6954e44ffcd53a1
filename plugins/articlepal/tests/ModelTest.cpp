// The article model over vfhost's boxes: admission, chains, names, groups,
// default names and icons, and the previews.
#include <gtest/gtest.h>

#include "ArticlepalTestKit.h"
#include "glue/Records/Text.h"
#include "vfhost/Fakes.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using articlepal_test::ToP;
using vfhost::host;

class Model : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  // A chain of n text boxes.
  std::vector<vfhost::Box*> Chain(vfhost::Layout& l, int n) {
    std::vector<vfhost::Box*> boxes;
    for (int i = 0; i < n; ++i) {
      boxes.push_back(&model().addTextBox(l, i == 0 ? "text" : ""));
      if (i) model().chain(*boxes[size_t(i - 1)], *boxes.back());
    }
    return boxes;
  }
  Article* NewArticle() { return List()->AddArticle(); }
};

// Adding any box of a chain holds the chain's first box; a box other than
// the first is noted with item 7 and still added.
TEST_F(Model, ChainMembersAddTheFirstBox) {
  vfhost::Layout& l = Layout();
  auto c = Chain(l, 3);
  Article* a = NewArticle();
  host().alertAnswers().push_back(1);
  a->AddBox(c[1]->ref, 0);
  EXPECT_EQ(Boxes(a), std::vector<int32_t>{c[0]->ref});
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 512);
  EXPECT_EQ(host().alerts()[0].kind, 1);
  EXPECT_TRUE(host().alerts()[0].filtered);
  EXPECT_EQ(host().alerts()[0].texts[1], "The first box of the text chain was added in its place.");
  for (vfhost::Box* b : c) {
    bool found = false;
    EXPECT_EQ(a->FindBoxPos(b->ref, &found), 0);
    EXPECT_TRUE(found);
  }
}

TEST_F(Model, LockedBoxIsRefusedWithItem8) {
  vfhost::Layout& l = Layout();
  vfhost::Box& b = model().addTextBox(l, "x");
  b.tests[965] = 1;
  Article* a = NewArticle();
  host().alertAnswers().push_back(1);
  EXPECT_EQ(a->AddBox(b.ref, 0), -1);
  EXPECT_EQ(a->Count(), 0);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].texts[1], "This box cannot be added to an article.");
  EXPECT_FALSE(BoxCanBeAdded(b.ref));
}

// Removing the chain's first box moves the entry to the next box; a later
// box leaves it; either way in every article that holds the chain.
TEST_F(Model, RemovingChainBoxesInEveryArticle) {
  struct Case {
    int removed;
    int held;  // the box the entries are on afterwards
  };
  for (Case k : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    vfhost::Layout& l = Layout();
    auto c = Chain(l, 3);
    Article* a = NewArticle();
    Article* b = NewArticle();
    vfhost::Box& single = model().addPictureBox(l);
    a->AddBox(c[0]->ref, 0);
    b->AddBox(single.ref, 0);
    b->AddBox(c[0]->ref, 1);
    List()->RemoveBox(c[size_t(k.removed)]->ref, kArticleListControl, false);
    model().removeBox(c[size_t(k.removed)]->ref);
    EXPECT_EQ(Boxes(a), std::vector<int32_t>{c[size_t(k.held)]->ref}) << k.removed;
    EXPECT_EQ(Boxes(b), (std::vector<int32_t>{single.ref, c[size_t(k.held)]->ref})) << k.removed;
    docArticles->DeleteDocArticles(l.number, true);
  }
}

TEST_F(Model, SingleBoxHeldTwiceIsRemovedFromBoth) {
  vfhost::Layout& l = Layout();
  vfhost::Box& x = model().addPictureBox(l);
  Article* a = NewArticle();
  Article* b = NewArticle();
  a->AddBox(x.ref, 0);
  b->AddBox(x.ref, 0);
  List()->RemoveBox(x.ref, kArticleListControl, false);
  EXPECT_EQ(a->Count(), 0);
  EXPECT_EQ(b->Count(), 0);
}

TEST_F(Model, ClashingNamesGetNumberedSuffixes) {
  Layout();
  unsigned char n[256];
  ToP("N", n);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    Article* a = new Article(List());
    a->SetNameQuiet(n);
    names.push_back(P(List()->AddArticle(a)->GetName()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"N", "N 1", "N 2"}));
  // A 255-character name keeps its suffix within the string.
  ToP(std::string(255, 'x'), n);
  for (int i = 0; i < 2; ++i) {
    Article* a = new Article(List());
    a->SetNameQuiet(n);
    List()->AddArticle(a);
  }
  const std::string last = P(List()->At(4)->GetName());
  EXPECT_EQ(last, std::string(253, 'x') + " 1");
  EXPECT_TRUE(Articles::EmptyName(reinterpret_cast<const unsigned char*>("\x03   ")));
  EXPECT_TRUE(Articles::EmptyName(reinterpret_cast<const unsigned char*>("")));
  EXPECT_FALSE(Articles::EmptyName(reinterpret_cast<const unsigned char*>("\x02 a")));
}

// A group and the boxes inside it (at any depth) are never both held.
TEST_F(Model, GroupsAndTheirMembersExcludeEachOther) {
  vfhost::Layout& l = Layout();
  vfhost::Box& a = model().addPictureBox(l);
  vfhost::Box& b = model().addPictureBox(l);
  vfhost::Box& c = model().addPictureBox(l);
  vfhost::Box& inner = model().addGroup(l, {a.ref, b.ref});
  vfhost::Box& outer = model().addGroup(l, {inner.ref, c.ref});
  Article* art = NewArticle();
  EXPECT_TRUE(BoxCanBeAdded(outer.ref));
  art->AddBox(a.ref, 0);
  EXPECT_FALSE(BoxCanBeAdded(inner.ref));
  EXPECT_FALSE(BoxCanBeAdded(outer.ref));
  EXPECT_TRUE(BoxCanBeAdded(c.ref));
  art->DeleteBoxAtPos(0, true);
  art->AddBox(outer.ref, 0);
  EXPECT_FALSE(BoxCanBeAdded(a.ref));
  EXPECT_FALSE(BoxCanBeAdded(inner.ref));
  EXPECT_FALSE(BoxCanBeAdded(c.ref));
  art->DeleteBoxAtPos(7, true);  // a bad position does nothing
  EXPECT_EQ(art->Count(), 1);
}

TEST_F(Model, OtherRefusals) {
  vfhost::Layout& l = Layout();
  vfhost::Box& kind5 = model().addPictureBox(l);
  kind5.contentKind = 5;
  vfhost::Box& q959 = model().addPictureBox(l);
  q959.tests[959] = 1;
  EXPECT_FALSE(BoxCanBeAdded(kind5.ref));
  EXPECT_FALSE(BoxCanBeAdded(q959.ref));
  EXPECT_FALSE(BoxCanBeAdded(0x7FFF0000));  // no such box
}

// With the tables and web-tools plug-ins present.
class Outside : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    vfhost::fakes::WebTools();
    vfhost::fakes::Tables();
    ASSERT_TRUE(Start().setUp());
  }
};

TEST_F(Outside, DefaultNamesAndIconsByContentKind) {
  struct Case {
    uint8_t kind, sub;
    bool next, table;
    const char* name;
    int16_t icon;
  };
  const Case cases[] = {
      {0, 2, false, false, "Empty Box", 20016}, {0, 3, false, false, "Shape", 20014},
      {2, 0, false, true, "Table", 20020},      {2, 0, false, false, "Line", 20019},
      {3, 0, true, false, "Linked Text", 20013}, {3, 1, false, false, "Text Path", 20018},
      {3, 0, false, false, "Text Box", 20014},  {4, 0, false, false, "Picture Box", 20015},
      {7, 0, false, false, "Box", 20014},
  };
  vfhost::Layout& l = Layout();
  Article* a = List()->AddArticle();
  for (const Case& c : cases) {
    vfhost::Box& b = model().addTextBox(l, "t");
    b.contentKind = c.kind;
    b.subKind = c.sub;
    if (c.next) model().chain(b, model().addTextBox(l, ""));
    if (c.table) vfhost::fakes::TableBoxes().insert(b.ref);
    ArticleBox e(a, b.ref);
    EXPECT_EQ(b.name, c.name) << int(c.kind) << "/" << int(c.sub);
    EXPECT_EQ(e.GetDisplayIconID(), c.icon) << int(c.kind) << "/" << int(c.sub);
  }
  // A named box keeps its name; a box that is gone has no icon.
  vfhost::Box& named = model().addPictureBox(l);
  named.name = "Mine";
  ArticleBox kept(a, named.ref);
  EXPECT_EQ(named.name, "Mine");
  model().removeBox(named.ref);
  EXPECT_EQ(kept.GetDisplayIconID(), -1);
}

TEST_F(Outside, RolloverIsRefused) {
  vfhost::Layout& l = Layout();
  vfhost::Box& b = model().addPictureBox(l);
  EXPECT_TRUE(BoxCanBeAdded(b.ref));
  vfhost::fakes::RolloverBoxes().insert(b.ref);
  EXPECT_FALSE(BoxCanBeAdded(b.ref));
}

// Text previews: tabs as spaces, hidden runs (224) skipped, a marker (4)
// jumped over with its data, a return ends with "...".
TEST_F(Model, TextPreview) {
  vfhost::Layout& l = Layout();
  const std::string text = std::string("ab\tc") + "XYZ" + "\x04" + "QQ" + "d\re";
  vfhost::Box& b = model().addTextBox(l, text);
  const int32_t hidden = model().charSetWithRunKind(l, 0, 224);
  const int32_t marker = model().charSetWithRunKind(l, 0, 50);
  const int32_t data = model().charSetWithRunKind(l, 0, 128);
  b.story->charRuns = {{0, 4}, {hidden, 3}, {marker, 1}, {data, 2}, {0, 3}};
  Article* a = List()->AddArticle();
  a->AddBox(b.ref, 0);
  unsigned char out[256];
  a->BoxAt(0)->GetAbbrevContent(31, out);
  EXPECT_EQ(P(out), "ab cd...");
  // Cut at the limit while text remains; a text that fits ends plainly.
  vfhost::Box& longer = model().addTextBox(l, std::string(40, 'w'));
  vfhost::Box& fits = model().addTextBox(l, "short");
  a->AddBox(longer.ref, 1);
  a->AddBox(fits.ref, 2);
  a->BoxAt(1)->GetAbbrevContent(31, out);
  EXPECT_EQ(P(out), std::string(28, 'w') + "...");
  a->BoxAt(2)->GetAbbrevContent(31, out);
  EXPECT_EQ(P(out), "short");
}

TEST_F(Model, PicturePreviewIsTheFileName) {
  struct Case {
    std::string path, preview;
  };
  const Case cases[] = {
      {"HD:Pics:a:photo.tif", "photo.tif"},
      {"C\\pics\\b.png", "b.png"},
      {"HD:" + std::string(40, 'n'), std::string(28, 'n') + "..."},
      {"", ""},
  };
  vfhost::Layout& l = Layout();
  Article* a = List()->AddArticle();
  for (const Case& c : cases) {
    vfhost::Box& b = model().addPictureBox(l);
    b.pictureFile = c.path;
    a->AddBox(b.ref, 0);
    unsigned char out[256];
    a->BoxAt(0)->GetAbbrevContent(31, out);
    EXPECT_EQ(P(out), c.preview) << c.path;
  }
}

}  // namespace

namespace {

using articlepal_test::ArticlesTest;

struct DocCreateRecord {
  ADCallbackHeader header;
  uint32_t docType;
  uint8_t flag;
};

class Documents : public ArticlesTest {
 protected:
  vfhost::Layout& Current(bool library = false) {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    l.library = library;
    model().makeCurrent(&l);
    return l;
  }
};

// 632 makes a list for a layout with the record flag set, not for a library
// type; closing destroys a layout's list and keeps a library's.
TEST_F(Documents, CreatedAndClosedDocuments) {
  ASSERT_TRUE(Start().setUp());
  struct Case {
    uint32_t type;
    uint8_t flag;
    bool list;
  };
  for (Case c : {Case{FourCC("FLDC"), 1, true}, Case{FourCC("FLIB"), 1, false}, Case{FourCC("FLDC"), 0, false}}) {
    vfhost::Layout& l = Current();
    DocCreateRecord r{};
    r.docType = c.type;
    r.flag = c.flag;
    fire(ADCB_DOCUMENTCREATE, &r);
    EXPECT_EQ(docArticles->FindDocArticles(l.number) != nullptr, c.list) << c.type;
    EXPECT_EQ(r.header.result, 0);
    if (c.list) {
      EXPECT_EQ(docArticles->PaletteArticles(), docArticles->FindDocArticles(l.number));
      ADCallbackHeader close{};
      fire(ADCB_CLOSE, &close);
      EXPECT_EQ(docArticles->FindDocArticles(l.number), nullptr);
      EXPECT_EQ(docArticles->PaletteArticles(), nullptr);
    }
  }
  vfhost::Layout& lib = Current(true);
  docArticles->CreateNewArticles(lib.number);
  ADCallbackHeader close{};
  fire(ADCB_CLOSE, &close);
  EXPECT_NE(docArticles->FindDocArticles(lib.number), nullptr);
  // A document that is not valid has no current list.
  lib.valid = false;
  EXPECT_EQ(docArticles->GetCurArticles(), nullptr);
  EXPECT_FALSE(DocumentValid(-1));
  EXPECT_TRUE(DocumentValid(0));
  EXPECT_FALSE(DocumentValid(-2));
}

TEST_F(Documents, NewDocumentOnAnOlderHost) {
  host().override<ad::G_adsystem, 1882>([](uint32_t* v) -> Boolean {
    *v = 0x04FFFFFFu;
    return true;
  });
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Current();
  ADCallbackHeader r{};
  fire(ADCB_NEW, &r);
  EXPECT_NE(docArticles->FindDocArticles(l.number), nullptr);
  EXPECT_EQ(docArticles->CreateNewArticles(l.number), -108);  // one list per document
}

}  // namespace

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::ToP;

class Entries : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
};

// The entry's name is the box's: set in one compound undo step of kind 8;
// showing it selects and scrolls to the box.
TEST_F(Entries, NameAndShowInDocument) {
  vfhost::Layout& l = Layout();
  vfhost::Box& b = model().addPictureBox(l);
  Article* a = List()->AddArticle();
  a->AddBox(b.ref, 0);
  EXPECT_EQ(b.name, "Picture Box");
  unsigned char name[256];
  ToP("Cover", name);
  model().undo.clear();
  a->BoxAt(0)->SetName(name);
  EXPECT_EQ(b.name, "Cover");
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 8 0", "end 0"}));
  a->BoxAt(0)->ShowInDoc();
  EXPECT_EQ(model().selections, std::vector<int32_t>{b.ref});
  EXPECT_EQ(model().scrolls, std::vector<int32_t>{b.ref});
  model().removeBox(b.ref);
  a->BoxAt(0)->GetName(name);
  EXPECT_EQ(name[0], 0);
}

// A handle that cannot grow while saving: the save prep reports the memory
// error and leaves the stored slug as it was.
TEST_F(Entries, SaveThatRunsOutOfMemory) {
  vfhost::Layout& l = Layout();
  Article* a = List()->AddArticle();
  a->AddBox(model().addPictureBox(l).ref, 0);
  ADCallbackHeader r{};
  cl::test::FailAllocations(1, 1);  // the header's handle, then its growth
  fire(ADCB_LAYOUTSAVEPREP, &r);
  cl::test::FailAllocations(0, 0);
  EXPECT_EQ(r.result, memFullErr);
  EXPECT_EQ(model().slugs(l.slugs)->count(FourCC("VLOw")), 0u);
  fire(ADCB_LAYOUTSAVEPREP, &r);
  EXPECT_EQ(model().slugs(l.slugs)->count(FourCC("VLOw")), 1u);
}

}  // namespace
