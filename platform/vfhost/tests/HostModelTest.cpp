// The glue's helpers over vfhost's model, with a plug-in linked into the test.
#include <cstring>
#include <functional>

#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("LINK"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  return 0;
}

class HostModel : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(link("linked", Entry).setUp());
    project_ = &model().newProject("Book");
    layout_ = &model().newLayout(*project_, "Layout 1");
    text_ = &model().addTextBox(*layout_, "Hello", 0, 1);
    picture_ = &model().addPictureBox(*layout_, 1, 2);
    model().makeCurrent(layout_, text_);
  }
  Project* project_ = nullptr;
  Layout* layout_ = nullptr;
  Box* text_ = nullptr;
  Box* picture_ = nullptr;
};

TEST_F(HostModel, DocumentsSpreadsAndBoxes) {
  EXPECT_EQ(cl::PView(curdocname()), "Layout 1");
  EXPECT_EQ(adnumsprds(), 2);
  EXPECT_EQ(firstbox(1, 0), picture_->ref);
  EXPECT_EQ(firstbox(0, 1), text_->ref);
  EXPECT_EQ(firstbox(5, 0), 0);
  EXPECT_EQ(adfinduniqueid(picture_->uniqueId), picture_->ref);
  EXPECT_EQ(adfinduniqueid(999), 0);
  EXPECT_EQ(GetDocIDFromBox(picture_->ref), layout_->number);
  EXPECT_EQ(isalib(layout_->number), 0);
  layout_->library = true;
  EXPECT_EQ(isalib(layout_->number), 1);
  EXPECT_EQ(CBDocRef(), model().layoutByNumber(25)->ref);
  EXPECT_NE(layout_->number, 25);
  uint8_t flag = 9;
  EXPECT_EQ(adget_discarding(&flag), 0);
  layout_->discarding = true;
  EXPECT_EQ(adget_discarding(&flag), ADERR_NOTDONE);
  EXPECT_TRUE(gotomaster(2));
  EXPECT_EQ(layout_->master, 2);
  EXPECT_EQ(adset_showmaster(1), 0);
  EXPECT_EQ(adget_showmaster(&flag), 0);
  EXPECT_EQ(flag, 1);
  size_t mark = log().mark();
  adnumsprds();
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"addoc 507", "addoc 4677", "adspread 1700"}));
}

TEST_F(HostModel, SlugsHoldCopies) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  EXPECT_EQ(ADSetProjectSlug(project_->ref, h, FourCC("VkT\0")), 0);
  (*h)[0] = 'X';
  Handle out = nullptr;
  ASSERT_EQ(ADGetProjectSlug(project_->ref, FourCC("VkT\0"), &out), 0);
  ASSERT_NE(out, h);
  EXPECT_EQ(std::string(*out, size_t(GetHandleSize(out))), "abc");
  DisposeHandle(out);
  DisposeHandle(h);
  EXPECT_EQ(ADGetDocumentSlug(layout_->ref, FourCC("VkT\0"), &out), resNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(GetSlugCollection(0, 0), text_->slugs);  // the current box
  EXPECT_EQ(GetSlugCollection(picture_->ref, 1), picture_->slugs2);
  EXPECT_EQ(GetSlugCollection(0, 4), layout_->slugs);
  EXPECT_EQ(GetSlugCollection(project_->ref, 6), project_->slugs);
  int32_t numbered = GetSlugCollection(3, 2);
  EXPECT_NE(numbered, 0);
  EXPECT_EQ(GetSlugCollection(3, 2), numbered);
}

// A null handle removes a slug; an empty (purged) one is refused.
TEST_F(HostModel, ANullHandleRemovesASlug) {
  const uint32_t id = FourCC("VkT\0");
  Handle h = NewHandle(2);
  std::memcpy(*h, "ok", 2);
  ASSERT_EQ(ad::adbox_4836(text_->slugs, id, h), 0);
  Handle out = nullptr;
  ASSERT_EQ(ad::adbox_4837(text_->slugs, id, &out), 0);
  DisposeHandle(out);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, nullptr), 0);  // none there: still done
  EmptyHandle(h);
  EXPECT_EQ(ad::adbox_4836(text_->slugs, id, h), paramErr);
  EXPECT_EQ(ad::adbox_4837(text_->slugs, id, &out), resNotFound);
  DisposeHandle(h);
}

TEST_F(HostModel, TextOfTheCurrentBox) {
  EXPECT_EQ(fesetsel(1, 3, 0), 0);
  EXPECT_EQ(text_->story->selStart, 1);
  EXPECT_EQ(text_->story->selEnd, 3);
  EXPECT_EQ(fesetsel(4, 9, 0), paramErr);  // past the end
  EXPECT_EQ(fedelchars(text_->ref, 0, 2), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "llo");
  int32_t count = 0;
  Handle runs = nullptr;
  ASSERT_EQ(getfetstuff(text_->ref, &count, &runs), 0);
  ASSERT_EQ(count, 1);
  auto* w = reinterpret_cast<int32_t*>(*runs);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 3);
  EXPECT_EQ(fedelchars(picture_->ref, 0, 1), 4);
  EXPECT_EQ(adgetfepstuff(picture_->ref, &count, &runs), paramErr);
  txtattrib a;
  std::memset(&a, 0xFF, sizeof a);
  int16_t style = -1;
  EXPECT_EQ(gettattribs(0, &a, &style), 0);
  EXPECT_EQ(a.font, 0);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(gettattribs(5, &a, &style), paramErr);
  EXPECT_EQ(feactivate(), 0);
  EXPECT_EQ(model().editingBox, text_->ref);
  EXPECT_EQ(beginCompoundUndo(3, 4), 1);  // began a step
  EXPECT_EQ(beginCompoundUndo(5, 6), 0);  // joined the open one
  EXPECT_EQ(ad::adundo_4482(0), 0);
  EXPECT_EQ(ad::adundo_4482(0), 0);
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 3 4", "end 0"}));
  int32_t* cell = ad::adbox_216();
  EXPECT_EQ(cell, &model().currentBox);
  *cell = picture_->ref;
  EXPECT_EQ(fesetsel(0, 1, 0), 0);  // a picture box: no selection, the test's false
}

// 508 takes the number 507 answers, as a caller switching documents has it.
TEST_F(HostModel, TheDocumentOfANumberBecomesCurrent) {
  Layout& second = model().newLayout(*project_, "Layout 2");
  int16_t number = -1;
  ASSERT_EQ(ad::addoc_507(&number), 0);
  EXPECT_EQ(number, layout_->number);
  EXPECT_EQ(ad::addoc_508(second.number), 0);
  EXPECT_EQ(model().currentDocument, second.number);
  ASSERT_EQ(ad::addoc_507(&number), 0);
  EXPECT_EQ(number, second.number);
  ASSERT_EQ(model().layoutByNumber(99), nullptr);
  EXPECT_EQ(ad::addoc_508(99), paramErr);
  EXPECT_EQ(model().currentDocument, second.number);
}

// 849 as the filters call it: box 0 is the current box, every output is a
// pointer and a null one is not written.
TEST_F(HostModel, TheStoryOfABoxWithItsSelectionAndLength) {
  text_->story->selStart = 1;
  text_->story->selEnd = 4;
  Handle text = nullptr;
  int32_t start = -1, end = -1, length = -1;
  ASSERT_EQ(ad::adgetsettext_849(0, &text, &start, &end, &length), 0);
  EXPECT_EQ(text, text_->story->text);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(length, 5);  // "Hello"
  start = end = -1;
  ASSERT_EQ(ad::adgetsettext_849(text_->ref, nullptr, nullptr, &end, nullptr), 0);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(start, -1);
  text = nullptr;
  EXPECT_EQ(ad::adgetsettext_849(picture_->ref, &text, &start, &end, &length), paramErr);
  EXPECT_EQ(text, nullptr);
  model().currentBox = picture_->ref;
  EXPECT_EQ(ad::adgetsettext_849(0, &text, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(HostModel, BoxesOfAChainShareTheirStory) {
  Box& next = model().addTextBox(*layout_, "", 1, 3);
  model().chain(*text_, next);
  EXPECT_EQ(fedelchars(next.ref, 0, 1), 0);
  Handle t = text_->story->text;
  EXPECT_EQ(std::string(*t, size_t(GetHandleSize(t))), "ello");
}

TEST_F(HostModel, SetdocFollowsTheWindow) {
  WindowRef w = cl::NewHostWindow({0, 0, 100, 100}, "Layout 1");
  layout_->window = w;
  model().makeCurrent(nullptr);
  EXPECT_EQ(setdoc(w, 1), nullptr);
  EXPECT_EQ(model().currentDocument, layout_->number);
  model().currentBox = text_->ref;
  EXPECT_EQ(setdoc(w, 0), text_->story->text);
  WindowRef other = cl::NewHostWindow({0, 0, 10, 10}, "none");
  EXPECT_EQ(setdoc(other, 1), nullptr);
  EXPECT_EQ(model().currentDocument, -1);
  cl::DisposeHostWindow(w);
  cl::DisposeHostWindow(other);
}

// The helpers as the host sees them: the calls each makes, in order, and what
// it answers, given the model's state.
TEST_F(HostModel, HelpersCallTheHostInTheirOrder) {
  using Names = std::vector<std::string>;
  WindowRef w = cl::NewHostWindow({0, 0, 100, 100}, "Layout 1");
  layout_->window = w;
  const Names current{"addoc 507", "addoc 4677"};
  auto with = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const int64_t text = int64_t(reinterpret_cast<intptr_t>(text_->story->text));
  adpictboxrec framed{};
  framed.pictureData = 1;  // word 28 set, word 16 zero
  struct Row {
    const char* helper;
    std::function<void()> state;
    std::function<int64_t()> call;
    Names calls;
    int64_t result;
  } rows[] = {
      {"cbid", [] {}, [] { return cbid(); }, {}, 25},
      {"GetSlugCollection(0, 0)", [] {}, [] { return GetSlugCollection(0, 0); }, {"adbox 217", "adbox 4960"}, text_->slugs},
      {"GetSlugCollection(0, 0, id): the id is ignored", [] {}, [] { return GetSlugCollection(0, 0, FourCC("VkT\0")); },
       {"adbox 217", "adbox 4960"}, text_->slugs},
      {"GetSlugCollection(box, 5)", [] {}, [&] { return GetSlugCollection(text_->ref, 5); }, {}, 0},
      {"GetSlugCollection(box, 7)", [] {}, [&] { return GetSlugCollection(text_->ref, 7); }, {}, 0},
      {"adget_discarding, kept", [&] { layout_->discarding = false; },
       [] { uint8_t d = 9; return adget_discarding(&d); }, with(current, {"addoc 531"}), 0},
      {"adget_discarding, discarding", [&] { layout_->discarding = true; },
       [] { uint8_t d = 0; return adget_discarding(&d); }, with(current, {"addoc 531"}), ADERR_NOTDONE},
      {"EMPTYPICTBOX(null)", [] {}, [] { return EMPTYPICTBOX(nullptr); }, {}, 1},
      {"EMPTYPICTBOX, word 28 set", [] {}, [&] { return EMPTYPICTBOX(&framed); }, {}, 0},
      {"fedelchars on a picture box", [] {}, [&] { return fedelchars(picture_->ref, 0, 1); }, {"adinfo 957"}, 4},
      {"adgetfetstuff on a picture box", [] {}, [&] {
         int32_t n = 0;
         Handle h = nullptr;
         return adgetfetstuff(picture_->ref, &n, &h);
       }, {"adinfo 957"}, paramErr},
      // Overrides last: they hold for the rest of the test.
      {"adnumsprds, the count left unset", [&] {
         host().override<ad::G_adspread, 1700>([](int32_t, int32_t, int16_t*) { return int32_t(0); });
       }, [] { return adnumsprds(); }, with(current, {"adspread 1700"}), -1},
      {"setdoc(window, 0), document 0x4003", [&] {
         host().override<ad::G_addoc, 4965>([](int32_t) { return int32_t(0x4003); });
         model().makeCurrent(layout_, text_);
       }, [&] { return int64_t(reinterpret_cast<intptr_t>(setdoc(w, 0))); },
       with({"adproject 4832", "addoc 4965", "adgetsetdoc 815", "adbox 217"},
            with(current, {"adspread 1694", "adinfo 957", "adgetsettext 849"})), text},
      {"setdoc(window, 1), document 0x4003", [] {}, [&] { return int64_t(reinterpret_cast<intptr_t>(setdoc(w, 1))); },
       with({"adproject 4832", "addoc 4965", "adgetsetdoc 815", "adbox 217"},
            with(current, {"adspread 1694", "adinfo 957", "adgetsettext 849"})), text},
  };
  std::vector<int64_t> documents;  // what setdoc passed to 815
  for (const Row& r : rows) {
    SCOPED_TRACE(r.helper);
    r.state();
    size_t mark = log().mark();
    EXPECT_EQ(r.call(), r.result);
    EXPECT_EQ(log().names(mark), r.calls);
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adgetsetdoc 815") documents.push_back(log().entries()[i].args.at(0));
  }
  EXPECT_EQ(documents, (std::vector<int64_t>{3, 0x4003}));
  cl::DisposeHostWindow(w);
}

TEST_F(HostModel, CurdocnameHasOneBufferThatTheNextCallOverwrites) {
  unsigned char* first = curdocname();
  EXPECT_EQ(cl::PView(first), "Layout 1");
  Layout& other = model().newLayout(*project_, "Other");
  model().makeCurrent(&other);
  unsigned char* second = curdocname();
  EXPECT_EQ(second, first);
  EXPECT_EQ(cl::PView(first), "Other");
}

}  // namespace
}  // namespace vfhost
