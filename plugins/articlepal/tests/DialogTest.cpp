// The article and box name dialogs, run from the palette's Edit button by
// scripts of the dialog layer.
#include <gtest/gtest.h>

#include "ArticlepalTestKit.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using articlepal_test::ToP;
using vfhost::host;

class NameDialogs : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
    a_ = List()->AddArticle();
    b_ = List()->AddArticle();
    box_ = &model().addPictureBox(*layout_);
    a_->AddBox(box_->ref, 0);
    vfhost::menus().addItems();
    vfhost::menus().command(gArticlePos);
    ASSERT_NE(gArticlePalXdid, 0);
  }
  vfhost::Dialog& Palette() { return *vfhost::dialogs().find(gArticlePalXdid); }
  // Selects a row and hits Edit.
  void Edit(int32_t row) {
    ad::adfdcore_2084(gArticlePalXdid);
    ad::adfdctllst_2224(kArticleListControl, row);
    ad::adfdcore_2085(0);
    vfhost::dialogs().send(Palette(), 2, 5, 1);
  }
  vfhost::Layout* layout_ = nullptr;
  Article *a_ = nullptr, *b_ = nullptr;
  vfhost::Box* box_ = nullptr;
};

// Three spaces are refused in both dialogs with their own message; the
// dialog stays open with the whole field selected.
TEST_F(NameDialogs, SpacesAreRefused) {
  struct Case {
    int32_t row, dialog;
    const char* message;
  };
  for (Case c : {Case{0, 25100, "The article name cannot be empty."}, Case{1, 25200, "The box name cannot be empty."}}) {
    host().alerts().clear();
    host().alertAnswers().push_back(1);
    vfhost::dialogs().script(c.dialog, {vfhost::edit(4, "   "), vfhost::click(1), vfhost::cancel()});
    Edit(c.row);
    ASSERT_EQ(host().alerts().size(), 1u) << c.dialog;
    EXPECT_EQ(host().alerts()[0].id, 25700);
    EXPECT_EQ(host().alerts()[0].texts[0], c.message);
    vfhost::Dialog* d = vfhost::dialogs().byResource(c.dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->result, 1);  // closed by the cancel, not the OK
    EXPECT_EQ(d->item(4)->selStart, 0);
    EXPECT_EQ(d->item(4)->selEnd, 3);
  }
  EXPECT_EQ(P(a_->GetName()), "Article");
  EXPECT_EQ(box_->name, "Picture Box");
  EXPECT_EQ(model().undo.back(), "modal edit 0");
}

// Another article's name is reported on field 4 and keeps the dialog open;
// the article's own name closes it.
TEST_F(NameDialogs, DuplicateNamesAreReportedOnTheField) {
  vfhost::dialogs().script(25100, {vfhost::edit(4, "Article 1"), vfhost::click(1), vfhost::cancel()});
  Edit(0);
  vfhost::Dialog* d = vfhost::dialogs().byResource(25100);
  ASSERT_EQ(d->fieldErrors.size(), 1u);
  EXPECT_EQ(d->fieldErrors[0], std::make_pair(int32_t(gArticleDupNameErr), int32_t(4)));
  EXPECT_EQ(d->result, 1);
  vfhost::dialogs().script(25100, {vfhost::edit(4, "Article"), vfhost::click(1)});
  Edit(0);
  d = vfhost::dialogs().byResource(25100);
  EXPECT_TRUE(d->fieldErrors.empty());
  EXPECT_EQ(d->result, 2);
}

TEST_F(NameDialogs, AcceptedArticleNameIsSetAndNoticed) {
  static std::vector<std::string> names;
  names.clear();
  vfhost::Fake& f = host().addFake(FourCC("XMLw"));
  f.on(gArticleBaseCbCode + 1, [](void* r) {
    struct N {
      ADCallbackHeader h;
      int16_t id;
      uint8_t name[256];
    };
    names.push_back(P(static_cast<N*>(r)->name));
    return int32_t(0);
  });
  vfhost::dialogs().script(25100, {vfhost::edit(4, "Lead"), vfhost::ok()});
  Edit(0);
  EXPECT_EQ(P(a_->GetName()), "Lead");
  EXPECT_EQ(names, std::vector<std::string>{"Lead"});
  EXPECT_FALSE(layout_->changes.empty());
  EXPECT_EQ(vfhost::dialogs().byResource(25100)->item(4)->text, "Lead");
}

// The box name field takes 31 characters at most.
TEST_F(NameDialogs, BoxNameIsCutToTheFieldsLimit) {
  vfhost::dialogs().script(25200, {vfhost::edit(4, std::string(40, 'b')), vfhost::ok()});
  Edit(1);
  EXPECT_EQ(box_->name, std::string(31, 'b'));
}

}  // namespace
