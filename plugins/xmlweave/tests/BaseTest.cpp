// The error classes and their manager, against vfhost's error group.
#include "XmlTestKit.h"
#include "xmlweave/KorlanErr.h"

namespace {

using vfhost::host;
using xmltest::Names;

class ErrorsTest : public xmltest::XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    std::vector<std::string> en, fr;
    for (int i = 1; i <= 45; ++i) {
      en.push_back("message " + std::to_string(i));
      fr.push_back("erreur " + std::to_string(i));
    }
    // Language 0 reads the list at 25000 and language 3 the one at 25003, so the wording of a
    // message tells which list it came from.
    AddStringList(25000, en);
    AddStringList(25003, fr);
    // The manager is a single instance shared by the tests; without this, one that ends in
    // language 3 would pass it on to the next.
    mgr().ChangeErrorLanguage(0);
  }
  static KorlanErrMgr& mgr() { return *KorlanErrMgr::GetInstance(); }
  size_t count(const std::string& name, size_t since) {
    size_t n = 0;
    for (const std::string& s : log().names(since)) n += s == name;
    return n;
  }
};

TEST_F(ErrorsTest, CodesOutsideTheListPassWithoutReadingIt) {
  const size_t mark = log().mark();
  // The upper bound is exclusive: with 42 slots the last index is 41, so 42 already passes through
  // unchanged, as do zero and negative codes.
  for (int16_t code : {int16_t(0), int16_t(-108), int16_t(42), int16_t(-1), int16_t(300)}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(mgr().GetErrorNum(code), code);
  }
  EXPECT_EQ(log().names(mark), Names{});
  EXPECT_TRUE(host().errorTexts().empty());
}

TEST_F(ErrorsTest, AMessageIsRegisteredOncePerLanguage) {
  size_t mark = log().mark();
  const int16_t first = mgr().GetErrorNum(10);
  EXPECT_EQ(log().names(mark), (Names{"adnumstr 1093", "aderror 641"}));
  EXPECT_EQ(host().errorTexts().at(first), "message 10");
  mark = log().mark();
  EXPECT_EQ(mgr().GetErrorNum(10), first);
  EXPECT_EQ(log().names(mark), Names{});  // the cache answers

  mark = log().mark();
  mgr().ChangeErrorLanguage(3);
  EXPECT_EQ(mgr().GetLanguageID(), 3);
  const int16_t second = mgr().GetErrorNum(10);
  EXPECT_NE(second, first);  // the old number is gone
  EXPECT_EQ(host().errorTexts().at(second), "erreur 10");
  // Counted over the language change and the lookup together: the change registers nothing by
  // itself, and message 10 is registered again when it is next asked for.
  EXPECT_EQ(count("aderror 641", mark), 1u);
  EXPECT_EQ(count("admemory 1028", mark), 1u);
  EXPECT_EQ(log().entries()[mark].args, (std::vector<int64_t>{84}));  // 42 slots of 2 bytes
}

// A manager of another list, to see its slots.
class ListMgr : public SimpleErrMgr {
 public:
  int16_t GetResourceID() override { return 25000; }
  int16_t GetNumErrors() override { return 42; }
  // Exposes the inherited cache so that a test can compare its address and contents.
  const int16_t* slots() const { return mErrorNums; }
};

TEST_F(ErrorsTest, TheCacheIsAllocatedOnce) {
  ListMgr m;
  EXPECT_EQ(m.slots(), nullptr);
  EXPECT_NE(m.GetErrorNum(5), m.GetErrorNum(5));  // no cache yet: registered each time
  m.ChangeErrorLanguage(0);
  const int16_t* slots = m.slots();
  ASSERT_NE(slots, nullptr);
  // The list ends with 3, so the lookup after the loop must find the French text.
  for (int16_t language : {3, 0, 3}) {
    m.ChangeErrorLanguage(language);
    EXPECT_EQ(m.slots(), slots);  // a new block would also leak the old one (ASan)
  }
  const int16_t n = m.GetErrorNum(5);
  EXPECT_EQ(host().errorTexts().at(n), "erreur 5");
  // The slot index is the message number itself, with no offset.
  EXPECT_EQ(slots[5], n);
}

TEST_F(ErrorsTest, ThrownErrorsReachTheHostAsTheirRegisteredNumber) {
  try {
    throw KorlanErr(22);
  } catch (SimpleErr& e) {
    e.GiveErr();
  }
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].text, "message 22");
  EXPECT_GE(host().errorReports()[0].number, 30000);

  try {
    throw KorlanErr(-108);  // a platform code passes unchanged
  } catch (SimpleErr& e) {
    e.GiveErr();
  }
  ASSERT_EQ(host().errorReports().size(), 2u);
  EXPECT_EQ(host().errorReports()[1], (vfhost::ErrorReport{-108, ""}));
}

TEST_F(ErrorsTest, AMessageThatCannotBeCopiedAnswersItsIndexAndCachesNothing) {
  // While allocation fails, the answer is the plain index 7. Once it works again the same call
  // must register the message, which it could not do had the 7 been cached.
  cl::test::FailAllocations(0, 1);
  size_t mark = log().mark();
  EXPECT_EQ(mgr().GetErrorNum(7), 7);
  EXPECT_EQ(log().names(mark), Names{});
  cl::test::FailAllocations(0, 0);
  const int16_t n = mgr().GetErrorNum(7);
  EXPECT_EQ(host().errorTexts().at(n), "message 7");
}

}  // namespace
