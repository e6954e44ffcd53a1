// Placeholders of the placeholder plug-in as this plug-in asks for them:
// shapes found by content or whole range, link records shared by items,
// ranges that follow the text, and other owners' placeholders unseen.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LinkKit.h"
#include "glue/ADHelpers.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Slugs.h"

namespace {

using vfhost::fakes::PlaceholderList;

class Placeholders : public xmltest::LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    box_ = &model().addTextBox(*layout_, "0123456789abcdefghXYZ");
  }
  static DCInfo Info(int32_t index, int32_t id) {
    DCInfo d;
    d.xrefIndex = index;
    d.xmlID = id;
    return d;
  }
  // [10, 20) with content [11, 19).
  unsigned long Make() { return PHInterface::CreatePlaceholder(box_->ref, 10, 18, Info(1, 7), 4); }
  std::string Text() const { return LinkTest::Text(*box_); }
  vfhost::Box* box_ = nullptr;
};

TEST_F(Placeholders, ATextPlaceholderIsFoundByItsContentOrItsWholeRange) {
  const unsigned long id = Make();
  ASSERT_NE(id, 0xFFFFFFFFUL);
  struct Case {
    long start, end;
    bool found;
  } cases[] = {{11, 19, true}, {10, 20, true}, {11, 20, false}, {10, 19, false}, {12, 18, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    unsigned long at = 0;
    EXPECT_EQ(PHInterface::PlaceholderExists(box_->ref, c.start, c.end, 4, &at), c.found);
    EXPECT_EQ(at, c.found ? id : 0xFFFFFFFFUL);
  }
}

TEST_F(Placeholders, TwoWorkspacesOnOneTextShareOnePlaceholderWithTwoRecords) {
  const unsigned long id = Make();
  unsigned long again = 0;
  ASSERT_TRUE(PHInterface::PlaceholderExists(box_->ref, 11, 19, 4, &again));
  EXPECT_EQ(PHInterface::ModifyPlaceholder(again, Info(2, 40)), 0);
  ASSERT_EQ(PlaceholderList().size(), 1u);
  Handle aux = nullptr;
  ASSERT_EQ(PHInterface::AuxDataOfPlaceholder(id, project_->ref, &aux), 0);
  ASSERT_EQ(GetHandleSize(aux), 20);
  EXPECT_EQ(std::string(*aux, 20), std::string("\0\0\0\1\0\0\0\7\0\0\0\0\0\2\0\0\0\x28\0\0", 20));
  long index = 0, item = 0;
  EXPECT_EQ(PHInterface::GetXrefIndexAndxmlID(aux, 1, &index, &item), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(item, 40);
  EXPECT_NE(PHInterface::GetXrefIndexAndxmlID(aux, 2, &index, &item), 0);
  DisposeHandle(aux);
}

TEST_F(Placeholders, RangesFollowInsertionsAndDeletions) {
  const unsigned long id = Make();
  auto range = [&] {
    long s = 0, e = 0;
    EXPECT_EQ(PHInterface::RangeOfPlaceholder(id, project_->ref, &s, &e), 0);
    return std::make_pair(s, e);
  };
  model().insertText(*box_->story, 2, "++", 2);
  EXPECT_EQ(range(), std::make_pair(12L, 22L));
  model().insertText(*box_->story, 15, "--", 2);
  EXPECT_EQ(range(), std::make_pair(12L, 24L));
  model().insertText(*box_->story, 24, "!", 1);  // after the closing boundary
  EXPECT_EQ(range(), std::make_pair(12L, 24L));
  EXPECT_EQ(fedelchars(box_->ref, 0, 4), 0);
  EXPECT_EQ(range(), std::make_pair(8L, 20L));
  EXPECT_EQ(Text().substr(8, 12), "[ab--cdefgh]");
  EXPECT_EQ(fedelchars(box_->ref, 5, 22), 0);
  EXPECT_TRUE(PlaceholderList().empty());
}

// Many ranges in one story, made back to front, front to back and around
// others, with edits before, inside, at the boundaries of and after them,
// several at a time between reads: every range stays where the rules put
// it, read through the plug-in and through the list.
TEST_F(Placeholders, ManyRangesFollowEditsMadeInAnyOrder) {
  vfhost::Story& story = *box_->story;
  struct Ref {
    unsigned long id;
    long start, end;
  };
  std::vector<Ref> refs;
  auto inserted = [&](long at, long n) {
    for (Ref& r : refs) {
      if (at <= r.start) r.start += n;
      if (at < r.end) r.end += n;
    }
  };
  auto deleted = [&](long at, long n) {
    auto map = [&](long x) { return x <= at ? x : std::max(at, x - n); };
    for (Ref& r : refs) r.start = map(r.start), r.end = map(r.end);
    std::erase_if(refs, [](const Ref& r) { return r.end <= r.start; });
  };
  auto make = [&](long start, long end) {
    const unsigned long id = PHInterface::CreatePlaceholder(box_->ref, start, end, Info(1, int32_t(refs.size() + 1)), 4);
    ASSERT_NE(id, 0xFFFFFFFFUL);
    inserted(end, 1);
    inserted(start, 1);
    refs.push_back({id, start, end + 2});
  };
  auto insert = [&](long at, const char* text) {
    model().insertText(story, int32_t(at), text, int32_t(std::strlen(text)));
    inserted(at, long(std::strlen(text)));
  };
  auto cut = [&](long from, long to) {
    EXPECT_EQ(fedelchars(box_->ref, int32_t(from), int32_t(to)), 0);
    deleted(from, to - from);
  };
  auto check = [&](const char* when, bool throughList) {
    SCOPED_TRACE(when);
    if (throughList) {  // the list first: nothing read the ranges before
      ASSERT_EQ(PlaceholderList().size(), refs.size());
      for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(PlaceholderList()[i].id, refs[i].id);
        EXPECT_EQ(PlaceholderList()[i].start, refs[i].start);
        EXPECT_EQ(PlaceholderList()[i].end, refs[i].end);
      }
    }
    for (const Ref& r : refs) {
      long start = 0, end = 0;
      EXPECT_EQ(PHInterface::RangeOfPlaceholder(r.id, project_->ref, &start, &end), 0);
      EXPECT_EQ(std::make_pair(start, end), std::make_pair(r.start, r.end)) << r.id;
    }
    EXPECT_EQ(PlaceholderList().size(), refs.size());
  };
  insert(21, "jklmnopqrstuvwxyzJKLMNOPQRSTUVW");  // 52 characters
  for (long at = 44; at >= 24; at -= 5) make(at, at + 3);  // back to front
  check("back to front", true);
  make(2, 4);
  make(6, 9);  // front to back
  make(1, 12);  // around the two
  make(20, long(Text().size()));  // around the back-to-front ones
  check("front to back and around", false);
  insert(0, "<");
  insert(2, "a");    // at a range's start
  insert(5, "b");    // inside
  insert(13, "c");   // at an end
  insert(14, "dd");  // just after an end
  insert(long(Text().size()), "!");
  insert(30, "e");
  insert(28, "f");  // the next edit before the last
  check("edits between reads", true);
  cut(3, 4);    // inside
  cut(27, 35);  // across boundaries
  insert(27, "g");
  cut(0, 2);  // at the start
  check("deletions", false);
  cut(4, 9);  // takes a whole range
  insert(4, "h");
  check("a range taken", true);
}

TEST_F(Placeholders, OtherOwnersPlaceholdersAreSeenOnlyByAskingForAll) {
  vfhost::fakes::PlaceholderRec other;
  other.id = 1;
  other.owner = xmltest::Code("XXXX");
  other.type = 4;
  other.collection = project_->ref;
  other.story = box_->story->text;
  other.start = 2;
  other.end = 6;
  PlaceholderList().push_back(other);
  unsigned long id = 0;
  EXPECT_FALSE(PHInterface::PlaceholderExists(box_->ref, 3, 5, 4, &id));
  PHInterface::PosVector* v = nullptr;
  EXPECT_EQ(PHInterface::FindPHInRunAndGetPHPosInfo(box_->story->text, 0, 10, &v), 0);
  EXPECT_EQ(v, nullptr);
  uint8_t found = 0;
  int32_t count = 0;
  Ptr ids = nullptr;
  EXPECT_EQ(PHInterface::FindPHContained(MYADID, box_->ref, &found, &count, &ids, kScopeBox), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(PHInterface::FindPHContained(0xFFFFFFFF, box_->ref, &found, &count, nullptr, kScopeBox), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(found, 1);
}

TEST_F(Placeholders, ABoxPlaceholderIsFoundInItsBoxAndAFailedCreationIsReported) {
  vfhost::Box& pict = model().addPictureBox(*layout_);
  const unsigned long id = PHInterface::CreatePlaceholder(pict.ref, 0, 0, Info(1, 9), 1);
  ASSERT_NE(id, 0xFFFFFFFFUL);
  unsigned long at = 0;
  EXPECT_TRUE(PHInterface::PlaceholderExists(pict.ref, 0, 0, 1, &at));
  EXPECT_EQ(at, id);
  int16_t type = 0;
  EXPECT_EQ(PHInterface::TypeOfPlaceholder(id, project_->ref, &type), 0);
  EXPECT_EQ(type, 1);
  int32_t box = 0;
  EXPECT_EQ(PHInterface::BoxOfPlaceholder(id, project_->ref, &box), 0);
  EXPECT_EQ(box, pict.ref);
  EXPECT_EQ(PHInterface::DeletePlaceholder(id, 1, project_->ref), 0);
  EXPECT_FALSE(PHInterface::PlaceholderExists(pict.ref, 0, 0, 1, &at));
  const size_t mark = log().mark();
  // A picture box has no story to hold a text placeholder.
  EXPECT_EQ(PHInterface::CreatePlaceholder(pict.ref, 0, 2, Info(1, 9), 4), 0xFFFFFFFFUL);
  EXPECT_EQ(Count("aderror 641", mark), 1u);
  EXPECT_EQ(Count("aderror 637", mark), 1u);
  EXPECT_EQ(PHInterface::CreatePlaceholder(pict.ref, 0, 2, Info(1, 9), 2), 0xFFFFFFFFUL);
}

}  // namespace
