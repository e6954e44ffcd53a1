// Callback dispatch: the lists of the event classes and their dispatchers.
#include <functional>
#include <new>
#include <stdexcept>

#include "ShellKit.h"
#include "glue/Records/Edits.h"
#include "xmlweave/CBList.h"
#include "xmlweave/KorlanErr.h"

XW_EVENT_CLASS(TestEvent, ADTest, advoidrec)

namespace {

using vfhost::host;

// Constructing one puts it on TestEvent's list and destroying it takes it off, so a handler's
// lifetime decides which dispatches it takes part in.
struct Handler : TestEvent {
  explicit Handler(std::function<int32_t()> f) : answer(std::move(f)) {}
  int32_t ADTest(advoidrec*) override {
    // Counted before the function runs, so a handler that throws still counts as called.
    ++calls;
    return answer();
  }
  std::function<int32_t()> answer;
  int calls = 0;
};

class Dispatch : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  // Calls the class's dispatcher directly, without going through a host callback code.
  int32_t Run() {
    advoidrec r{};
    return TestEvent::CBTestEvent(&r);
  }
  std::vector<int16_t> Reports() {
    std::vector<int16_t> n;
    for (const vfhost::ErrorReport& e : host().errorReports()) n.push_back(e.number);
    return n;
  }
};

TEST_F(Dispatch, HandlersAreCalledInOrderUntilOneAnswers) {
  struct Row {
    const char* what;
    std::vector<std::function<int32_t()>> handlers;
    bool disableFirst;
    int32_t result;
    // Calls expected of each handler, in the order of registration.
    std::vector<int> calls;
    std::vector<std::string> reportTexts;
    std::vector<int16_t> reportNumbers;  // for codes passed unchanged
  };
  // In the row "0 then 5" the first handler's 0 lets the walk go on, the second's 5 ends it and
  // becomes the result, and the third is never reached, giving 1, 1, 0. An exception ends the walk
  // too, with 0 as the result and one report.
  const Row rows[] = {
      {"empty", {}, false, 0, {}, {}, {}},
      {"0 then 5", {[] { return 0; }, [] { return 5; }, [] { return 7; }}, false, 5, {1, 1, 0}, {}, {}},
      {"disabled passed over", {[] { return 3; }, [] { return 4; }}, true, 4, {0, 1}, {}, {}},
      {"a plug-in error", {[]() -> int32_t { throw KorlanErr(10); }, [] { return 1; }}, false, 0, {1, 0},
       {"The workspace file could not be opened or read."}, {}},
      {"a platform code", {[]() -> int32_t { throw int16_t(-43); }}, false, 0, {1}, {}, {-43}},
      {"memory full", {[]() -> int32_t { throw int16_t(-108); }}, false, 0, {1}, {}, {-108}},
      {"allocation failed", {[]() -> int32_t { throw std::bad_alloc(); }}, false, 0, {1}, {}, {-108}},
      {"anything else", {[]() -> int32_t { throw std::runtime_error("x"); }}, false, 0, {1},
       {"An unexpected error occurred."}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host().errorReports().clear();
    // The handlers register in the order they are made and are destroyed at the end of the pass,
    // so each row starts with an empty list.
    std::vector<std::unique_ptr<Handler>> hs;
    for (auto& f : row.handlers) hs.push_back(std::make_unique<Handler>(f));
    // The flag belongs to the list entry, not to the handler. Index 0 is the first handler because
    // the list was empty before this row.
    if (row.disableFirst) TestEvent::mCBItems[0]->mDisabled = 1;
    EXPECT_EQ(Run(), row.result);
    std::vector<int> calls;
    for (auto& h : hs) calls.push_back(h->calls);
    EXPECT_EQ(calls, row.calls);
    if (!row.reportNumbers.empty()) {
      EXPECT_EQ(Reports(), row.reportNumbers);
    }
    std::vector<std::string> texts;
    for (const vfhost::ErrorReport& e : host().errorReports()) texts.push_back(e.text);
    if (!row.reportTexts.empty()) {
      EXPECT_EQ(texts, row.reportTexts);
    }
    // An empty expectation above only skips its comparison. When both are empty, the row demands
    // that nothing was reported.
    if (row.reportTexts.empty() && row.reportNumbers.empty()) {
      EXPECT_TRUE(texts.empty());
    }
  }
  // The shortage released the reserve once.
  EXPECT_FALSE(MainAD::ReleaseReservedMemory());
}

TEST_F(Dispatch, TheArrayGrowsAndShrinksOneSlotAtATime) {
  {
    Handler a([] { return 0; });
    ASSERT_EQ(TestEvent::mCBCount, 1);
    // The array is a pointer block with exactly one slot for each entry, so its size shows the
    // count without spare room.
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(TestEvent::mCBItems)), Size(sizeof(CBItem*)));
    {
      Handler b([] { return 0; });
      EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(TestEvent::mCBItems)), Size(2 * sizeof(CBItem*)));
    }
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(TestEvent::mCBItems)), Size(sizeof(CBItem*)));
    // The remaining entry is still the one for a. It holds the address of the TestEvent part as an
    // integer.
    EXPECT_EQ(TestEvent::mCBItems[0]->mObject, reinterpret_cast<intptr_t>(static_cast<TestEvent*>(&a)));
  }
  EXPECT_EQ(TestEvent::mCBCount, 0);
  // Removing the last entry frees the array and clears the pointer, and the next registration has
  // to start again from null.
  EXPECT_EQ(TestEvent::mCBItems, nullptr);
  Handler c([] { return 0; });
  EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(TestEvent::mCBItems)), Size(sizeof(CBItem*)));
  // A registration whose allocation fails leaves the list as it was.
  cl::test::FailAllocations(0, 1);
  // The constructor still completes, so d is a usable object that is simply not on the list. Its
  // destructor must cope with finding no entry.
  Handler d([] { return 0; });
  // Switched off at once so that no later allocation fails.
  cl::test::FailAllocations(0, 0);
  EXPECT_EQ(TestEvent::mCBCount, 1);
}

TEST_F(Dispatch, AHandlerRegisteredDuringADispatchIsCalledInIt) {
  std::unique_ptr<Handler> late;
  // Registering inside the handler grows the array from one slot to two while the dispatcher is
  // walking it. The walk must look at the count and the array again after each call, or it would
  // miss the new entry or read a block that has moved.
  Handler first([&] {
    late = std::make_unique<Handler>([] { return 9; });
    return 0;
  });
  EXPECT_EQ(Run(), 9);
  EXPECT_EQ(late->calls, 1);
}

// An object of four event classes.
struct Four : Idle, SwitchOut, OpenMyDoc, FileOp {
  // The comma expression counts the call and answers 0, which lets other handlers have their turn.
  int32_t ADIdle(adidlerec*) override { return ++idle, 0; }
  int32_t ADSwitchOut(advoidrec*) override { return 0; }
  int32_t ADOpenMyDoc(adopenmydoctyperec*) override { return 0; }
  int32_t ADRevertOperation(adfileoprec* r) override {
    records.push_back(r);
    return 0;
  }
  int idle = 0;
  std::vector<void*> records;
};

TEST_F(Dispatch, AnObjectIsListedOncePerEventClassUnderThatPartsAddress) {
  // Other entries may already be on these lists. Each old count is also the index at which the
  // entry of f will appear.
  const int32_t idle = Idle::mCBCount, so = SwitchOut::mCBCount, omd = OpenMyDoc::mCBCount, fo = FileOp::mCBCount;
  {
    Four f;
    EXPECT_EQ(Idle::mCBItems[idle]->mObject, reinterpret_cast<intptr_t>(static_cast<Idle*>(&f)));
    EXPECT_EQ(SwitchOut::mCBItems[so]->mObject, reinterpret_cast<intptr_t>(static_cast<SwitchOut*>(&f)));
    EXPECT_EQ(OpenMyDoc::mCBItems[omd]->mObject, reinterpret_cast<intptr_t>(static_cast<OpenMyDoc*>(&f)));
    EXPECT_EQ(FileOp::mCBItems[fo]->mObject, reinterpret_cast<intptr_t>(static_cast<FileOp*>(&f)));
    // With several bases, the FileOp part does not start where the object does. A dispatcher that
    // turned the whole object's address into a FileOp pointer would call through the wrong part.
    EXPECT_NE(static_cast<void*>(static_cast<FileOp*>(&f)), static_cast<void*>(&f));

    // 43, 45 and 64 all reach FileOp, with the host's record.
    struct {
      ADCallbackHeader h;
      int32_t payload;
    } rec{{0, 0}, 1234};
    for (int32_t code : {43, 45, 64}) {
      EXPECT_EQ(fire(code, &rec), 0);
    }
    // Comparing addresses shows that the handler gets the host's own record and not a copy.
    EXPECT_EQ(f.records, (std::vector<void*>{&rec, &rec, &rec}));
    EXPECT_EQ(rec.payload, 1234);
    adidlerec* none = nullptr;
    Idle::CBIdle(none);
    EXPECT_EQ(f.idle, 1);
  }
  // Destroying f must take its entry off all four lists.
  EXPECT_EQ(std::vector<int32_t>({Idle::mCBCount, SwitchOut::mCBCount, OpenMyDoc::mCBCount, FileOp::mCBCount}),
            std::vector<int32_t>({idle, so, omd, fo}));
}

struct Pairs : HiddenCopyPaste, GetPictUsageDlg, Deactivate {
  int32_t ADHiddenCopyPaste(ad_copypasterec*) override { return ++copies, 0; }
  int32_t ADGetPictUsageDlg(long*) override { return ++usages, 0; }
  int32_t ADDeactivate(advoidrec*) override { return ++deactivations, 0; }
  int copies = 0, usages = 0, deactivations = 0;
};

// 186 and 187 share one class, and 230 and 236 share another, so two firings of each pair give two
// calls.
TEST_F(Dispatch, CodesSharingAClassReachItAndDeactivateIsNeverWalked) {
  Pairs p;
  ad_copypasterec copy{};
  for (int32_t code : {186, 187}) fire(code, &copy);
  advoidrec rec{};
  for (int32_t code : {230, 236}) fire(code, &rec);
  EXPECT_EQ(p.copies, 2);
  EXPECT_EQ(p.usages, 2);
  EXPECT_GT(Deactivate::mCBCount, 1);  // the menus' entry and ours
  // Quitting comes before the check, so even shutting down must not call the deactivate handler,
  // although it is registered.
  host().quit();
  EXPECT_EQ(p.deactivations, 0);
}

}  // namespace
