// The message-suppression and custom-information groups over vfhost's
// model, called directly with the glue's tables filled by a linked entry.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "tagfilter/FunctionGroups.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

// Calls the two function groups directly, with a small linked entry whose setup does nothing but
// fill the glue's tables. The message test gives warnstatus known values before each call and
// compares its bytes afterwards. The custom-information tests work on the current box of a
// fixture: an item is a marker character 4 of run kind 353, followed by a run of kind 128 with the
// four owner bytes, a zero byte and the data. Positions in the expected values follow from that
// layout, six bytes plus the data for each item.
int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

// Registers no add-hooks step, so the groups are not published here; the tests call the functions
// by name.
int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("TAGF"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  return 0;
}

// Gives the structure as plain bytes, so that a case can list a show flag and an answer for each
// of the four warnings.
std::vector<uint8_t> Bytes(const warnstatusrec& w) {
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  return {p, p + sizeof w};
}

TEST(MessageSuppression, EachFunctionSetsItsPairs) {
  struct Case {
    const char* what;
    std::function<void()> calls;
    std::vector<uint8_t> status;  // ea, version, missing, corrupt: show, answer
  };
  const Case cases[] = {
      {"supressallmessages(0)", [] { supressallmessages(0); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"supressallmessages(1)", [] { supressallmessages(1); }, {0, 1, 0, 1, 0, 1, 0, 1}},
      {"restoreallmessages keeps the answers", [] { supressallmessages(1), restoreallmessages(); },
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {"supressVersionWarn(1) leaves EA shown", [] { supressVersionWarn(1); }, {1, 7, 0, 1, 1, 7, 1, 7}},
      {"supressEAnonEAWarn(1)", [] { supressEAnonEAWarn(1); }, {0, 1, 1, 7, 1, 7, 1, 7}},
      {"supressNoADWarning", [] { supressNoADWarning(); }, {1, 7, 1, 7, 0, 7, 1, 7}},
      {"supressCorruptWarn", [] { supressCorruptWarn(); }, {1, 7, 1, 7, 1, 7, 0, 7}},
  };
  // Has to come before the loop, which overwrites the state the program starts with.
  EXPECT_EQ(Bytes(warnstatus), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1, 0})) << "every warning shown";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer 7 is a value that no case passes. Where it is still there after the call, the
    // function left that answer alone, as supressNoADWarning does with all four.
    warnstatus = {{1, 7}, {1, 7}, {1, 7}, {1, 7}};
    c.calls();
    EXPECT_EQ(Bytes(warnstatus), c.status);
  }
}

constexpr uint32_t kOwner = FourCC("OWNR"), kOther = FourCC("OTHR");

class CustomInfo : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(link("linked", Entry).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "Hello world");
    model().makeCurrent(layout_, box_);
  }
  Story& story() { return *box_->story; }
  std::string text() { return std::string(*story().text, size_t(GetHandleSize(story().text))); }
  int32_t kindAt(int32_t i) { return layout_->charSets[size_t(Model::charSetAt(story(), i))].runkind; }
  int32_t insert(uint32_t owner, int32_t at, const std::string& data) {
    return insertcustominfo(owner, at, int32_t(data.size()), reinterpret_cast<const uint8_t*>(data.data()));
  }
  // The bytes insertcustominfo is expected to put in the text. The owner goes in high byte first;
  // "data" gives 1 + 4 + 1 + 4 = 10 bytes.
  std::string item(uint32_t owner, const std::string& data) {
    std::string s = "\x04";
    for (int i = 0; i < 4; ++i) s += char(owner >> (24 - 8 * i));
    return s + std::string(1, '\0') + data;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(CustomInfo, InsertAtTheEndOfTheStory) {
  int updates = model().displayUpdates;
  // 11 is the length of the text and still a valid place; 12 is refused in ResultCodes. The marker
  // lands at 11 and the hidden run fills 12 to 20.
  ASSERT_EQ(insert(kOwner, 11, "data"), 0);
  EXPECT_EQ(text(), "Hello world" + item(kOwner, "data"));
  EXPECT_EQ(kindAt(10), 0);
  EXPECT_EQ(kindAt(11), 353);
  for (int32_t i = 12; i < 21; ++i) EXPECT_EQ(kindAt(i), 128) << i;
  EXPECT_EQ(model().displayUpdates, updates + 1);
}

TEST_F(CustomInfo, FindForwardAndTowardsTheStart) {
  // Inserted from the back so that the earlier offsets hold. The items take 10, 12 and 11 bytes,
  // the text becomes 44 bytes long, and they end up at 34, 17 and 0.
  ASSERT_EQ(insert(kOwner, 11, "last"), 0);
  ASSERT_EQ(insert(kOther, 6, "theirs"), 0);
  ASSERT_EQ(insert(kOwner, 0, "first"), 0);
  int32_t first = 0, other = 6 + 11, last = GetHandleSize(story().text) - 10;
  ASSERT_EQ(text().substr(size_t(last), 7), item(kOwner, "l"));
  struct Case {
    bool forward;
    int32_t from, found, result;
  };
  const Case cases[] = {
      {true, 0, first, 0},   {true, 1, last, 0},  // past the other owner's
      {false, GetHandleSize(story().text), last, 0}, {false, last - 1, first, 0}, {false, other, first, 0},
      {true, last + 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.forward) + " from " + std::to_string(c.from));
    int32_t at = c.from;
    EXPECT_EQ(findcustominfo(kOwner, c.forward, &at, nullptr), c.result);
    EXPECT_EQ(at, c.found);
  }
  int32_t at = 1;
  uint8_t* data = nullptr;
  ASSERT_EQ(findcustominfo(kOther, true, &at, &data), 0);
  EXPECT_EQ(at, other);
  ASSERT_NE(data, nullptr);
  // The block holds the data alone, without marker, owner and zero byte, and the caller disposes
  // of it.
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(data)), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "theirs");
  DisposePtr(reinterpret_cast<Ptr>(data));
}

TEST_F(CustomInfo, RemoveKeepsTheSelection) {
  // The item takes 9 bytes, 5 to 13. Removing it moves the selection's end from 16 to 7 and leaves
  // its start at 2, which lies before the item.
  ASSERT_EQ(insert(kOwner, 5, "abc"), 0);  // "Hello" item " world"
  const std::string with = text();
  ASSERT_EQ(ad::adgetsettext_4734(story().text, 2, 16, 0), 0);

  // Not a marker: nothing changes.
  EXPECT_EQ(removecustominfo(kOwner, 3), -1);
  EXPECT_EQ(text(), with);
  EXPECT_EQ(story().selStart, 2);
  EXPECT_EQ(story().selEnd, 16);
  EXPECT_EQ(removecustominfo(kOther, 5), 5);
  EXPECT_EQ(text(), with);

  EXPECT_EQ(removecustominfo(kOwner, 5), 0);
  EXPECT_EQ(text(), "Hello world");
  EXPECT_EQ(story().selStart, 2);
  EXPECT_EQ(story().selEnd, 7);
}

TEST_F(CustomInfo, RemoveAll) {
  EXPECT_EQ(removeallcustominfo(kOwner), 0);
  EXPECT_EQ(text(), "Hello world");
  // With nothing to remove, the character runs must not be split either.
  EXPECT_EQ(story().charRuns.size(), 1u);
  ASSERT_EQ(insert(kOwner, 11, "z"), 0);
  ASSERT_EQ(insert(kOther, 6, "y"), 0);
  ASSERT_EQ(insert(kOwner, 0, "x"), 0);
  EXPECT_EQ(removeallcustominfo(kOwner), 0);
  EXPECT_EQ(text(), "Hello " + item(kOther, "y") + "world");
}

TEST_F(CustomInfo, ResultCodes) {
  // A hidden run too short for an item: an item only for the host, not
  // for the group.
  auto shortItem = [&](int32_t at, int32_t length) { return ad::adhidden_932(story().text, at, 353, length, "OWN", nullptr); };
  struct Case {
    const char* what;
    std::function<int32_t(CustomInfo&)> call;
    int32_t result;
  };
  const Case cases[] = {
      {"no current box", [](CustomInfo& t) { vfhost::model().makeCurrent(t.layout_); return t.insert(kOwner, 0, "d"); }, 1},
      {"a picture box",
       [](CustomInfo& t) {
         vfhost::model().makeCurrent(t.layout_, &vfhost::model().addPictureBox(*t.layout_));
         int32_t at = 0;
         return findcustominfo(kOwner, true, &at, nullptr);
       },
       1},
      {"insert outside", [](CustomInfo& t) { return t.insert(kOwner, 12, "d"); }, 2},
      {"insert before the start", [](CustomInfo& t) { return t.insert(kOwner, -1, "d"); }, 2},
      {"find outside",
       [](CustomInfo&) {
         int32_t at = 12;
         return findcustominfo(kOwner, true, &at, nullptr);
       },
       2},
      {"remove at the end", [](CustomInfo&) { return removecustominfo(kOwner, 11); }, 2},
      {"find near the end",
       [&](CustomInfo&) {
         shortItem(10, 3);  // not an item: the search goes on after it
         shortItem(15, 1);  // a marker at 15 of 17, later than 17 - 3
         int32_t at = 0;
         int32_t r = findcustominfo(kOwner, true, &at, nullptr);
         // An offset other than -1 is moved past 100, so that it cannot pass for one of the result
         // codes.
         return at == -1 ? r : 100 + at;
       },
       3},
      {"remove a short item", [&](CustomInfo&) { return shortItem(4, 3), removecustominfo(kOwner, 4); }, 3},
      {"out of memory",
       [](CustomInfo& t) {
         // Switched off again before returning, since the checks after the call allocate too.
         cl::test::FailAllocations(0, 1);
         int32_t r = t.insert(kOwner, 0, "d");
         cl::test::FailAllocations(0, 0);
         return r;
       },
       4},
      {"another owner", [](CustomInfo& t) { return t.insert(kOther, 0, "dd"), removecustominfo(kOwner, 0); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new box, because some cases change the text or the current box.
    Box& b = model().addTextBox(*layout_, "Hello world");
    box_ = &b;
    model().makeCurrent(layout_, box_);
    std::string before = text();
    EXPECT_EQ(c.call(*this), c.result);
    // These results mean refused, so the text must be untouched. The cases for 3 and 5 insert an
    // item themselves and are not compared.
    if (c.result == 1 || c.result == 2 || c.result == 4) {
      EXPECT_EQ(std::string(*b.story->text, size_t(GetHandleSize(b.story->text))), before);
    }
  }
}

}  // namespace
}  // namespace vfhost
