// The callback side of the interface for other plug-ins: the published
// group, handler lists in priority order, the parameters and the places the
// plug-in raises them, seen from the client plug-in where a client sees it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "InterfaceKit.h"
#include "UndoKit.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/Hints.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientKorlanADFactory.h"
#include "xmlweave/ClientParams.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/Globals.h"
#include "xmlweave/MenuAPI.h"

namespace xmltest {
namespace {

using xmltest::SetP;

const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, para)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>"
    "<!ATTLIST title id CDATA #IMPLIED>]>"
    "<book><title id='t&amp;1'>Text</title><para>More</para></book>";

// A handler of the test's own, in process: it records its calls in a list
// the test reads and its deletion in a counter.
struct Calls {
  std::vector<int> order;
  int deleted = 0;
};

class TestCall final : public korlanAD::AdCall {
 public:
  TestCall(Calls& calls, int name, int32_t receiver, korlanAD::cbcode_t code, int16_t priority, int32_t answer = 0)
      : AdCall(receiver, code, priority), mCalls(calls), mName(name), mAnswer(answer) {}
  ~TestCall() override { ++mCalls.deleted; }
  int32_t HandleCallback(korlanAD::_CbParam&) override {
    mCalls.order.push_back(mName);
    return mAnswer;
  }
  int Name() const { return mName; }

 private:
  Calls& mCalls;
  int mName;
  int32_t mAnswer;
};

class InterfaceCallbackTest : public InterfaceTest {
 protected:
  // The interface leaves records still listed at its end to their owner.
  void TearDown() override {
    if (ADInterface::thisOne && !ADInterface::mTakeDown)
      for (int32_t receiver : {0, 7, 8, 9}) ADInterface::UnregisterAllAdCall(receiver);
    InterfaceTest::TearDown();
  }
  // The names of a code's records in list order.
  static std::vector<int> Listed(int32_t code) {
    std::vector<int> names;
    CbHandler* list = ADInterface::GetCb(code);
    if (!list) return names;
    for (korlanAD::AdCall* c = list->GetFirst(); c; c = list->GetNext())
      names.push_back(static_cast<TestCall*>(c)->Name());
    return names;
  }
  static int32_t Raise(korlanAD::cbcode_t code) {
    korlanAD::_CbParam p(code);
    return ADInterface::CallAllAd(p);
  }
  // The client's handler lines: (code, the rest after the code).
  std::vector<std::pair<int, std::string>> Seen() {
    std::vector<std::pair<int, std::string>> out;
    std::istringstream in(ClientLog());
    for (std::string l; std::getline(in, l);) {
      const size_t cb = l.find(" cb ");
      if (l.empty() || l[0] != 'h' || cb == std::string::npos) continue;
      const size_t rest = l.find(' ', cb + 4);
      out.emplace_back(std::stoi(l.substr(cb + 4)), rest == std::string::npos ? "" : l.substr(rest + 1));
    }
    return out;
  }
  // The lines of one code, without the handler id and the code.
  std::vector<std::string> Lines(int code) {
    std::vector<std::string> out;
    for (auto& [c, rest] : Seen())
      if (c == code) out.push_back(rest);
    return out;
  }
  // The codes the client's handlers saw, in order.
  std::vector<int> SeenCodes() {
    std::vector<int> out;
    for (auto& [c, rest] : Seen()) out.push_back(c);
    return out;
  }
};

TEST_F(InterfaceCallbackTest, ClientFindsTheGroupAndItsVersions) {
  StartWithClient();
  ClientCommand c = Send(client::kVersion);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.values[0], 1);
  EXPECT_EQ(c.values[1], 0x01100000);
  EXPECT_EQ(c.values[2], 3);
  EXPECT_EQ(c.values[3], int64_t(reinterpret_cast<ADWord>(
                             static_cast<korlanAD::KorlanADFactory*>(ADInterface::thisOne->GetFactory()))));
  // The group the host holds is the one the interface filled.
  EXPECT_EQ(vfhost::host().published.at(korlanadbasefuncgrpid).second, std::make_pair(korlanfunchndl, 5));
  EXPECT_EQ(Send(99).result, client::kUnknownCommand);
}

// A plug-in started again in the same process begins with live handler
// lists and owes the notice again; the client forgets the group that went
// with the XML plug-in.
TEST_F(InterfaceCallbackTest, AStartAfterAnEarlierLifeBeginsAfreshAndTheClientDropsTheGoneGroup) {
  ADInterface::mTakeDown = true;
  callKorlanClient = 1;
  StartWithClient();
  EXPECT_FALSE(ADInterface::mTakeDown);
  EXPECT_EQ(callKorlanClient, 0);
  Register(1, 5, 100);
  Raise(5);
  EXPECT_EQ(Lines(5).size(), 1u);
  vfhost::host().quit();
  EXPECT_EQ(Send(client::kVersion).values[0], 0);
}

TEST_F(InterfaceCallbackTest, ResourcesOfThePlugInsFileGoToTheCallerAndTheCurrentFileStays) {
  StartWithClient();
  const int16_t before = CurResFile();
  // 'STR#' 20000 is the plug-in's own list: the caller gets a detached copy.
  ClientCommand got = Send(client::kGetResource, {int64_t(Code("STR#")), 20000});
  EXPECT_EQ(got.values[0], 1);
  EXPECT_GT(got.values[1], 2);
  Handle own = Get1Resource(Code("STR#"), 20000);
  ASSERT_TRUE(own);
  EXPECT_EQ(Text(got), std::string(*own, size_t(GetHandleSize(own))));
  EXPECT_EQ(Send(client::kGetResource, {int64_t(Code("STR#")), 29999}).values[0], 0);
  // The plug-in's file is open read-only here: the write's error is the
  // answer, not a throw.
  EXPECT_NE(Send(client::kSetResource, {int64_t(Code("TEST")), 128}, "abc").result, 0);
  EXPECT_EQ(CurResFile(), before);
  // With a writable file in its place, a write replaces what was there and
  // the next read gets the new bytes.
  AddTestResource(Code("TEST"), 128, "old");
  const int16_t ownFile = MainAD::adResFNum;
  MainAD::adResFNum = resFile_;
  UseResFile(before);
  EXPECT_EQ(Send(client::kSetResource, {int64_t(Code("TEST")), 128}, "new bytes").result, 0);
  EXPECT_EQ(Text(Send(client::kGetResource, {int64_t(Code("TEST")), 128})), "new bytes");
  EXPECT_EQ(CurResFile(), before);
  MainAD::adResFNum = ownFile;
}

// Without a place for the answer the resource stays the plug-in's, loaded.
TEST_F(InterfaceCallbackTest, AResourceAskedForWithoutAnAnswerPointerIsLeftAlone) {
  StartWithClient();
  Handle own = Get1Resource(Code("STR#"), 20000);
  ASSERT_TRUE(own);
  EXPECT_EQ(Send(client::kGetResource, {int64_t(Code("STR#")), 20000, 1}).result, 0);
  EXPECT_EQ(Get1Resource(Code("STR#"), 20000), own);
}

TEST_F(InterfaceCallbackTest, HandlersRunInFallingPriorityTheLatestFirstAndPriorityZeroNever) {
  ASSERT_TRUE(Start().setUp());
  Calls calls;
  ADInterface::RegisterAdCall(new TestCall(calls, 1, 0, 4, 100));
  ADInterface::RegisterAdCall(new TestCall(calls, 2, 0, 4, 200));
  ADInterface::RegisterAdCall(new TestCall(calls, 3, 0, 4, 100));
  ADInterface::RegisterAdCall(new TestCall(calls, 4, 0, 4, 0));
  EXPECT_EQ(Listed(4), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(Raise(4), 0);
  EXPECT_EQ(calls.order, (std::vector<int>{2, 3, 1}));
  ADInterface::UnregisterAllAdCall(0);  // before the records' log goes
}

TEST_F(InterfaceCallbackTest, ANonzeroAnswerStopsTheCallsAndIsReturned) {
  ASSERT_TRUE(Start().setUp());
  Calls calls;
  ADInterface::RegisterAdCall(new TestCall(calls, 1, 0, 5, 300));
  ADInterface::RegisterAdCall(new TestCall(calls, 2, 0, 5, 200, 5));
  ADInterface::RegisterAdCall(new TestCall(calls, 3, 0, 5, 100));
  EXPECT_EQ(Raise(5), 5);
  EXPECT_EQ(calls.order, (std::vector<int>{1, 2}));
  ADInterface::UnregisterAllAdCall(0);  // before the records' log goes
}

// A handler that throws answers 0: the next one is called, the resource
// file is put back and nothing reaches the raising code.
TEST_F(InterfaceCallbackTest, AThrowingHandlerCountsAsZero) {
  StartWithClient();
  Register(1, 5, 200, 9, client::kThrow);
  Register(1, 5, 100, 4);
  const int16_t before = CurResFile();
  EXPECT_EQ(Raise(5), 4);
  EXPECT_EQ(CurResFile(), before);
  EXPECT_EQ(Lines(5).size(), 2u);
  // At a raising point of the window's.
  Register(1, 17, 100, 0, client::kThrow);
  Doc* d = OpenXml("w.xml", kSource);
  d->ContentDirty();
  EXPECT_TRUE(d->IsContentDirty());
  EXPECT_EQ(Lines(17).size(), 1u);
}

TEST_F(InterfaceCallbackTest, CodesWithoutRegistrationsAnswerZeroAndMakeNoList) {
  ASSERT_TRUE(Start().setUp());
  for (korlanAD::cbcode_t code : {korlanAD::cbcode_t(6), korlanAD::cbcode_t(21), korlanAD::cbcode_t(22),
                                  korlanAD::cbcode_t(-1)}) {
    SCOPED_TRACE(int(code));
    EXPECT_EQ(Raise(code), 0);
    EXPECT_EQ(ADInterface::GetCb(code), nullptr);
  }
  // A code outside 0 to 21 is not registered (and the record stays the caller's).
  Calls calls;
  TestCall outside(calls, 1, 0, 22, 100);
  ADInterface::RegisterAdCall(&outside);
  EXPECT_EQ(ADInterface::GetCb(22), nullptr);
  EXPECT_EQ(Raise(22), 0);
  EXPECT_TRUE(calls.order.empty());
}

TEST_F(InterfaceCallbackTest, RemovingAReceiverDeletesEachOfItsRecordsOnceAndKeepsTheOthersInOrder) {
  ASSERT_TRUE(Start().setUp());
  Calls mine, others;
  ADInterface::RegisterAdCall(new TestCall(others, 1, 8, 4, 300));
  ADInterface::RegisterAdCall(new TestCall(mine, 2, 7, 4, 200));
  ADInterface::RegisterAdCall(new TestCall(others, 3, 8, 4, 100));
  ADInterface::RegisterAdCall(new TestCall(mine, 4, 7, 5, 100));
  ADInterface::RegisterAdCall(new TestCall(mine, 5, 7, 4, 50));
  ADInterface::UnregisterAllAdCall(7);
  EXPECT_EQ(mine.deleted, 3);
  EXPECT_EQ(others.deleted, 0);
  EXPECT_EQ(Listed(4), (std::vector<int>{1, 3}));
  EXPECT_TRUE(Listed(5).empty());
  // A single removal deletes the record; an unknown one does nothing.
  Calls single;
  auto* one = new TestCall(single, 6, 9, 4, 10);
  ADInterface::RegisterAdCall(one);
  ADInterface::UnregisterAdCall(one);
  EXPECT_EQ(single.deleted, 1);
  TestCall stranger(single, 7, 9, 4, 10);
  ADInterface::UnregisterAdCall(&stranger);
  EXPECT_EQ(single.deleted, 1);
  EXPECT_EQ(Listed(4), (std::vector<int>{1, 3}));
  ADInterface::UnregisterAllAdCall(8);
  EXPECT_EQ(others.deleted, 2);
}

TEST_F(InterfaceCallbackTest, AfterTakeDownRemovalsDeleteNothingAndTheListsLookEmpty) {
  ASSERT_TRUE(Start().setUp());
  Calls calls;
  TestCall kept(calls, 1, 7, 4, 100);
  ADInterface::RegisterAdCall(&kept);
  ADInterface::thisOne->TakeDown();
  ADInterface::UnregisterAdCall(&kept);
  ADInterface::UnregisterAllAdCall(7);
  EXPECT_EQ(calls.deleted, 0);
  EXPECT_EQ(ADInterface::GetCb(4)->GetFirst(), nullptr);
  EXPECT_EQ(ADInterface::GetCb(4)->Count(), 1);
  // Nor are the handlers called any more.
  EXPECT_EQ(Raise(4), 0);
  EXPECT_TRUE(calls.order.empty());
}

TEST_F(InterfaceCallbackTest, AClientsRecordsAreDeletedThroughTheInterfaceByRecordOrByReceiver) {
  StartWithClient();
  const int64_t a = Register(7, 4, 100), b = Register(7, 5, 100), c = Register(8, 4, 100), d = Register(8, 4, 90);
  Send(client::kUnregisterAll, {7});
  EXPECT_EQ(Send(client::kHandlerState, {a}).values[0], 1);
  EXPECT_EQ(Send(client::kHandlerState, {b}).values[0], 1);
  EXPECT_EQ(Send(client::kHandlerState, {c}).values[0], 0);
  Send(client::kUnregister, {d});
  EXPECT_EQ(Send(client::kHandlerState, {d}).values[0], 1);
  EXPECT_EQ(Send(client::kHandlerState, {c}).values[0], 0);
  EXPECT_EQ(Raise(4), 0);
  EXPECT_EQ(Send(client::kHandlerState, {c}).values[1], 1);
}

TEST_F(InterfaceCallbackTest, AHandlerRunsWithTheResourceFileOfItsRegistration) {
  StartWithClient();
  Register(1, 16, 100);
  const int16_t before = CurResFile();  // the XML plug-in's own file
  ASSERT_NE(before, vfhost::host().plugin("xmlclient")->resFile);
  Doc* d = OpenXml("w.xml", kSource);
  Send(client::kClearLog);
  d->StateDirty();
  EXPECT_EQ(CurResFile(), before);
  EXPECT_EQ(Lines(16), (std::vector<std::string>{"ws w.xml res 1"}));
}

TEST_F(InterfaceCallbackTest, TheNoticesGoOutOnceAtTheFirstLanguageCallAndAtTakeDown) {
  StartWithClient();
  const std::string available = "cb " + std::to_string(korlanadbasecbcode) + " XMLC";
  const std::string going = "cb " + std::to_string(korlanadbasecbcode + 1) + " XMLC";
  EXPECT_EQ(Count(available), 0u);
  SetLanguage(2);
  SetLanguage(0);
  EXPECT_EQ(Count(available), 1u);
  EXPECT_EQ(Count(going), 0u);
  EXPECT_EQ(ClientLog(), "notice available\n");
  EXPECT_EQ(Send(client::kLanguage).values[0], 0);
  vfhost::host().quit();
  EXPECT_EQ(Count(going), 1u);
  EXPECT_TRUE(ADInterface::mTakeDown);
}

TEST_F(InterfaceCallbackTest, OpeningChangingAndClosingAWorkspaceReachTheClient) {
  StartWithClient();
  for (int code : {0, 1, 2, 3, 16, 17}) Register(1, code, 100);
  Doc* d = OpenXml("w.xml", kSource);
  EXPECT_EQ(SeenCodes(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"reason 0 ws w.xml res 1"}));
  Send(client::kClearLog);
  d->ContentDirty();
  d->StateDirty();
  EXPECT_EQ(SeenCodes(), (std::vector<int>{17, 16}));
  Send(client::kClearLog);
  ASSERT_TRUE(d->Close(Doc::kCloseNoAsk));
  const std::vector<int> seen = SeenCodes();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 2);
  EXPECT_EQ(seen.back(), 3);
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"reason 0 ws w.xml res 1"}));
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"reason 0 ws w.xml res 1"}));
}

TEST_F(InterfaceCallbackTest, ALanguageSwitchRebuildsTheWindowWithReasonOneAndARevertClosesWithTwo) {
  StartWithClient();
  for (int code : {0, 1, 2, 3}) Register(1, code, 100);
  Doc* d = OpenXml("w.xml", kSource);
  SetLanguage(0);  // the first call only sets the language
  Send(client::kClearLog);
  SetLanguage(3);  // French
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"reason 1 ws w.xml res 1"}));
  EXPECT_EQ(Lines(1), (std::vector<std::string>{"reason 1 ws w.xml res 1"}));
  Send(client::kClearLog);
  vfhost::host().alertAnswers() = {1, 1};
  ASSERT_EQ(d->RevertToSaved(), 0);
  adidlerec idle{};
  fire(ADCB_IDLE, &idle);
  const std::vector<std::string> closing = Lines(2);
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back(), "reason 2 ws w.xml res 1");
}

TEST_F(InterfaceCallbackTest, TheExportRaisesItsCodesAndTextWrittenAfterTheDoctypeLandsThere) {
  StartWithClient();
  const std::string comment = "<!--written by the client-->";
  for (int code : {12, 13, 14, 10, 11}) Register(1, code, 100);
  Register(1, 15, 100, 0, client::kWriteInput, 0, 0, comment);
  Doc* d = OpenXml("w.xml", kSource);
  Send(client::kClearLog);
  const std::string out = Hfs("out.xml");
  uint8_t path[256];
  SetP(path, out);
  ADSaveXwsInfo info(path, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate | ADSaveXwsInfo::kPlainXML, 1);
  DocSave save;
  short encoding = 121;
  ASSERT_EQ(save.Save(d, 0, encoding, &info), 0);

  const std::vector<int> seen = SeenCodes();
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{12, 14, 15}));
  EXPECT_EQ(seen.back(), 13);
  // One start and one end per item, in document order.
  std::vector<std::string> names;
  std::function<void(XMLItem*)> walk = [&](XMLItem* i) {
    for (; i; i = i->GetNext()) {
      ClientXmlItem object(i);
      names.push_back("item " + [&] {
        const uint16_t* n = object.GetName();
        std::string s;
        if (!n) return std::string("(null)");
        for (uint16_t k = 1; k <= n[0]; ++k) s += char(n[k]);
        return s;
      }() + " res 1");
      walk(i->GetChildItem());
    }
  };
  walk(d->GetXML()->GetXMLRoot());
  EXPECT_EQ(Lines(10), names);
  EXPECT_EQ(Lines(11).size(), names.size());
  EXPECT_EQ(Lines(12), (std::vector<std::string>{"target 6 enc 121 ws w.xml res 1"}));
  EXPECT_EQ(Lines(15), (std::vector<std::string>{"target 6 enc 121 ws w.xml wrote 1 res 1"}));

  const std::string file = ReadFile(Posix("out.xml"));
  const size_t doctype = file.find("<!DOCTYPE");
  ASSERT_NE(doctype, std::string::npos);
  const size_t end = file.find("]>", doctype);
  ASSERT_NE(end, std::string::npos);
  // After the declaration's line end.
  EXPECT_EQ(file.substr(end + 2, comment.size() + 1), "\r" + comment) << file;
  const std::string check = "xmllint --noout '" + Posix("out.xml") + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << file;
}

TEST_F(InterfaceCallbackTest, ContentConversionIsTheHandlersWhenItSaysSo) {
  StartWithClient();
  Doc* d = OpenXml("w.xml", kSource);
  auto exported = [&] {
    Handle h = XMLExport(d->GetXML(), 121, 0, 0, 0).GetExportHandle();
    std::string s(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return s;
  };
  EXPECT_NE(exported().find("id=\"t&amp;1\""), std::string::npos);
  Register(1, 18, 100, 0, client::kSetHandled);
  Send(client::kClearLog);
  const std::string raw = exported();
  // The attribute value was left as it stands; the handler saw it with font 0.
  EXPECT_NE(raw.find("id=\"t&1\""), std::string::npos) << raw;
  EXPECT_EQ(Lines(18).front(), "font 0 text t&1 res 1");
}

TEST_F(InterfaceCallbackTest, ToolButtonsOfAClientAreAddedAnnouncedAndTheirHitsAreTheirs) {
  StartWithClient();
  Register(1, 19, 100, 0, client::kNewTool | client::kSetHandled);
  Doc* d = OpenXml("w.xml", kSource);
  const std::vector<std::string> ops = Lines(19);
  ASSERT_EQ(ops.size(), 3u);
  int first = 0, second = 0;
  ASSERT_EQ(std::sscanf(ops[0].c_str(), "op 0 item -1 new %d %d", &first, &second), 2) << ops[0];
  EXPECT_EQ(ops[0], "op 0 item -1 new " + std::to_string(first) + " " + std::to_string(second) + " tip 0 ws w.xml res 1");
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(ops[1], "op 1 item " + std::to_string(first) + " new -1 -1 tip 0 ws w.xml res 1");
  EXPECT_EQ(ops[2], "op 1 item " + std::to_string(second) + " new -1 -1 tip 0 ws w.xml res 1");
  // The buttons are items of the window; a hit on one is the client's, by
  // the item message value: 1 gives 2, 6 gives 3, others 4.
  EXPECT_EQ(int32_t(WindowOf(d).items.size()), second);
  struct Row {
    int32_t value, op;
  } rows[] = {{1, 2}, {6, 3}, {23, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    Send(client::kClearLog);
    vfhost::dialogs().send(WindowOf(d), 2, second, r.value);
    EXPECT_EQ(WindowOf(d).resultWords.back(), 1);  // the client said it handled the hit
    EXPECT_EQ(Lines(19), (std::vector<std::string>{"op " + std::to_string(r.op) + " item " + std::to_string(second) +
                                                   " new -1 -1 tip 0 ws w.xml res 1"}));
  }
  // New outside the build gives -1 and records nothing.
  ClientToolBarParam later(19, 1, d, 5);
  EXPECT_EQ(later.New(), -1);
  EXPECT_EQ(later.GetToolInfo().CountArrayItems(), 0);
}

TEST_F(InterfaceCallbackTest, TheChosenMenuIdIsZeroForTheWindowsMenuTheSubmenusOtherwiseAndMinusOneBefore) {
  ASSERT_TRUE(Start().setUp());
  langid = 2;
  DPopup menu(int16_t(20600 + langid), 0, 1, 1, uint16_t(20600 + langid));
  DPopup sub(30001, 0, 1, 1, 30001);
  const unsigned char x[] = "\x01" "x";
  for (DPopup* p : {&menu, &sub}) {
    p->InsertMenuItem(*x, -3);
    p->InsertMenuItem(*x, -3);
  }
  ASSERT_TRUE(menu.AttachHierMenu(sub, 0));
  ClientContextMenuParam chosen(20, 2, &menu, nullptr, nullptr);
  ClientContextMenuParam shown(20, 0, &menu, nullptr, nullptr);
  EXPECT_EQ(chosen.GetSelectMenuId(), -1);
  EXPECT_EQ(chosen.GetSelectRow(), -1);
  struct Row {
    int16_t menu, item, id, row;
  } rows[] = {{int16_t(20600 + 2), 2, 0, 1}, {30001, 1, 30001, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.menu);
    cl::test::ScriptPopUp(r.menu, r.item);
    menu.DisplayPopup(100, 50);
    EXPECT_EQ(chosen.GetSelectMenuId(), r.id);
    EXPECT_EQ(chosen.GetSelectRow(), r.row);
    EXPECT_EQ(shown.GetSelectMenuId(), -1);
  }
  EXPECT_EQ(chosen.GetXmlWorkspace(), nullptr);
  EXPECT_EQ(chosen.GetXmlItem(), nullptr);
  EXPECT_NE(chosen.GetMainContextMenu(), nullptr);
  EXPECT_EQ(chosen.GetMainContextMenu(), chosen.GetMainContextMenu());
  ClientContextMenuParam none(20, 2, nullptr, nullptr, nullptr);
  EXPECT_EQ(none.GetMainContextMenu(), nullptr);
  EXPECT_EQ(none.GetSelectMenuId(), -1);
}

TEST_F(InterfaceCallbackTest, TheWindowsContextMenuIsOfferedAndAChoiceOutsideItsOwnItemsIsTheClients) {
  StartWithClient();
  Register(1, 20, 100, 0, client::kAddMenuItem);
  Doc* d = OpenXml("w.xml", kSource);
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  // The client's row follows the window's eight.
  cl::test::ScriptPopUp(20600, 9);
  ClickRow(d, RowOf(title), 0x1000);
  // The menu went up with the client's item after the window's eight.
  ASSERT_FALSE(cl::test::PopUpCalls().empty());
  EXPECT_EQ(cl::test::PopUpCalls().back().enabled.size(), 9u);
  const std::vector<std::string> ops = Lines(20);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].substr(0, ops[0].find(" item ")), "op 0 menu -1 row -1");
  EXPECT_EQ(ops[1].substr(0, ops[1].find(" item ")), "op 2 menu 0 row 8");
  EXPECT_EQ(ops[2].substr(0, ops[2].find(" item ")), "op 1 menu -1 row -1");
  // A choice of the window's own: offered and finished, never op 2.
  Send(client::kClearLog);
  cl::test::ScriptPopUp(20600, 1);
  ClickRow(d, RowOf(title), 0x1000);
  EXPECT_EQ(Lines(20).size(), 2u);
}


// A client's item at the top moves the window's own rows down: each choice
// still goes where its row belongs.
TEST_F(InterfaceCallbackTest, AClientItemAtTheTopLeavesTheWindowsChoicesTheirs) {
  StartWithClient();
  Register(1, 20, 100, 0, client::kAddMenuItemTop);
  Doc* d = OpenXml("w.xml", kSource);
  XMLItem* title = d->GetXML()->GetXMLRoot()->GetChildItem();
  struct Case {
    int16_t item;  // the menu item chosen (from 1)
    bool clients, contentKept;
  } cases[] = {{1, true, true}, {8, false, true}, {9, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Send(client::kClearLog);
    cl::test::ScriptPopUp(20600, c.item);
    ClickRow(d, RowOf(title), 0x1000);
    const std::vector<std::string> ops = Lines(20);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.size(), c.clients ? 3u : 2u);
    if (c.clients) {
      EXPECT_EQ(ops[1].substr(0, ops[1].find(" item ")), "op 2 menu 0 row 0");
    }
    EXPECT_EQ(title->HasContent(), c.contentKept);
  }
}

// A handler that closes the workspace raising its callback: the raising
// code goes on with the workspace, so the window closes at the next idle.
// Both ways a handler may hold the workspace: a duplicate of its own, and
// the parameter's object itself (which stays the parameter's).
TEST_F(InterfaceCallbackTest, AHandlerClosingItsOwnWorkspaceClosesItAtIdleWhateverObjectItUses) {
  struct Point_ {
    const char* name;
    int code;
    std::function<void(Doc*)> raise;
  } points[] = {
      {"context menu choice", 20,
       [this](Doc* d) {
         cl::test::ScriptPopUp(20600, 9);
         ClickRow(d, RowOf(d->GetXML()->GetXMLRoot()->GetChildItem()), 0x1000);
       }},
      {"tool button hit", 19,
       [this](Doc* d) {
         // The client's second button is the window's last item.
         vfhost::dialogs().send(WindowOf(d), 2, int32_t(WindowOf(d).items.size()), 1);
       }},
      {"state", 16, [](Doc* d) { d->StateDirty(); }},
      {"content", 17, [](Doc* d) { d->ContentDirty(); }},
      {"save", 12,
       [this](Doc* d) {
         const std::string out = Hfs("out.xml");
         uint8_t path[256];
         SetP(path, out);
         ADSaveXwsInfo info(path, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate | ADSaveXwsInfo::kPlainXML,
                            1);
         DocSave save;
         short encoding = 121;
         EXPECT_EQ(save.Save(d, 0, encoding, &info), 0);
       }},
  };
  StartWithClient();
  for (int64_t how : {int64_t(client::kCloseOwn), int64_t(client::kCloseParam)}) {
    for (const Point_& p : points) {
      SCOPED_TRACE(std::string(p.name) + (how == client::kCloseOwn ? " duplicate" : " parameter's"));
      const int64_t extra = p.code == 20 ? int64_t(client::kAddMenuItem)
                            : p.code == 19 ? int64_t(client::kNewTool | client::kSetHandled)
                                           : 0;
      Register(1, p.code, 100, 0, how | extra);
      Doc* d = OpenXml("w.xml", kSource);
      Send(client::kClearLog);
      p.raise(d);
      const std::string seen = ClientLog();
      EXPECT_NE(seen.find(" closed 1 held 0"), std::string::npos) << seen;
      EXPECT_EQ(DocList::thisOne->GetCount(), 1);
      adidlerec idle{};
      fire(ADCB_IDLE, &idle);
      EXPECT_EQ(DocList::thisOne->GetCount(), 0);
      ADInterface::UnregisterAllAdCall(1);
    }
  }
}


// The client reaches the XML plug-in only through the interface: its module
// exports its entry alone, and its sources include nothing of the plug-in's
// own.
TEST(ClientModule, ExportsItsEntryAloneAndIncludesOnlyTheInterfaceTheGlueAndCarbonlite) {
  const std::string module = std::string(VF_ROOT_DIR) + "/Addendix/xmlclient.adx/Contents/MacOs/xmlclient.so";
  FILE* p = popen(("nm -D --defined-only '" + module + "'").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::vector<std::string> symbols;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) symbols.push_back(l.substr(l.rfind(' ') + 1));
  EXPECT_EQ(symbols, std::vector<std::string>{"ADActivateCallback"}) << out;

  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(XML_CLIENT_SOURCES)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("#include \"", 0) != 0) continue;
      const std::string name = l.substr(10, l.find('"', 10) - 10);
      SCOPED_TRACE(entry.path().filename().string() + ": " + name);
      const bool allowed = name.rfind("korlanAD/", 0) == 0 || name.rfind("glue/", 0) == 0 ||
                           name.rfind("carbonlite/", 0) == 0 ||
                           std::filesystem::exists(std::filesystem::path(XML_CLIENT_SOURCES) / name);
      EXPECT_TRUE(allowed);
    }
  }
  EXPECT_GE(files, 3u);
}

// Assisted tagging as other plug-ins see it: a text box whose two character
// sizes the rules give to the two items.
const char kTagSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, para*)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>]>"
    "<book><title/><para/></book>";

class InterfaceAssistTest : public ClientDriver<WorkspaceTest> {
 protected:
  void SetUp() override {
    ClientDriver<WorkspaceTest>::SetUp();
    LoadClient();
    doc_ = Open(kTagSource);
    book_ = doc_->GetXML()->GetXMLRoot();
    title_ = Child(book_, 0);
    SizeRules(doc_);
    vfhost::Box& b = model().addTextBox(*layout_, "Hello world");
    b.story->charRuns = {{0, 5}, {1, 6}};
    model().currentBox = b.ref;
  }
  void TearDown() override {
    if (ADInterface::thisOne && !ADInterface::mTakeDown) ADInterface::UnregisterAllAdCall(1);
    // The test calls the plug-in directly, and the host gives such calls'
    // undo records to the last plug-in loaded, the client: they are the XML
    // plug-in's, which discards them.
    for (vfhost::UndoStep& step : model().undoSteps)
      for (vfhost::UndoRecord& r : step.records) r.plugin = "xmlweave";
    ClientDriver<WorkspaceTest>::TearDown();
  }
  std::vector<std::string> Lines(int code) {
    std::vector<std::string> out;
    std::istringstream in(ClientLog());
    const std::string key = " cb " + std::to_string(code) + " ";
    for (std::string l; std::getline(in, l);)
      if (size_t at = l.find(key); at != std::string::npos) out.push_back(l.substr(at + key.size()));
    return out;
  }

  Doc* doc_ = nullptr;
  XMLItem *book_ = nullptr, *title_ = nullptr;
};

TEST_F(InterfaceAssistTest, AClientThatStopsTheDropTakesTheRunOver) {
  Register(1, 7, 100, 0, client::kStop);
  Register(1, 9, 100);
  doc_->AssTagDrop(kVFLTextBox, book_, 1);
  EXPECT_FALSE(title_->HasContent());
  EXPECT_TRUE(vfhost::host().alerts().empty());
  EXPECT_EQ(Lines(7), (std::vector<std::string>{"src 2 inserted 0 err 0 options 0 0 0 0 1 0 ws w.xml res 1"}));
  EXPECT_EQ(Lines(9), (std::vector<std::string>{"src 2 inserted 0 err 0 options 0 0 0 0 1 0 ws w.xml res 1"}));
}

TEST_F(InterfaceAssistTest, AfterTheRunTheClientSeesTheResultAndMayKeepTheAlertBack) {
  Register(1, 7, 100);
  Register(1, 9, 100, 0, client::kNoAlert);
  doc_->AssTagDrop(kVFLTextBox, book_, 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_TRUE(vfhost::host().alerts().empty());  // the completion alert was kept back
  EXPECT_EQ(Lines(9), (std::vector<std::string>{"src 2 inserted 1 err 0 options 0 0 0 0 1 0 ws w.xml res 1"}));
}

TEST_F(InterfaceAssistTest, ASessionOffersItsSixOptionsAndTakesBackWhatTheClientSets) {
  gPrefs->SetAssTagAskInsertPos(1);
  gPrefs->SetAssTagMultPath(0);
  gPrefs->SetAssTag1stRuleOnConflict(1);
  Register(1, 8, 100, 0, client::kSetOptions, 0b101010);
  AssistTagMgr session(doc_);
  EXPECT_EQ(Lines(8), (std::vector<std::string>{"src 0 inserted 0 err 0 options 1 0 0 0 1 0 ws w.xml res 1"}));
  EXPECT_EQ(std::vector<int>({session.GetAskInsertPos(), session.GetAskMultPath(), session.GetAskOnRuleConflict(),
                              session.GetNeverAsk(), session.GetAppendToLast(), session.GetCut()}),
            std::vector<int>({0, 1, 0, 1, 0, 1}));
}

TEST_F(InterfaceAssistTest, AHandlerClosingTheWorkspaceDuringTaggingClosesItAtIdle) {
  for (int code : {7, 8, 9}) {
    SCOPED_TRACE(code);
    if (code != 7) {
      doc_ = Open(kTagSource);
      book_ = doc_->GetXML()->GetXMLRoot();
    }
    Register(1, code, 100, 0, client::kCloseOwn);
    if (code == 8) {
      AssistTagMgr session(doc_);
    } else {
      vfhost::host().alertAnswers() = {1};  // the completion alert
      doc_->AssTagDrop(kVFLTextBox, book_, 1);
    }
    EXPECT_NE(ClientLog().find(" closed 1 held 0"), std::string::npos);
    EXPECT_EQ(DocList::thisOne->GetCount(), 1);
    adidlerec idle{};
    fire(ADCB_IDLE, &idle);
    EXPECT_EQ(DocList::thisOne->GetCount(), 0);
    ADInterface::UnregisterAllAdCall(1);
    Send(client::kClearLog);
  }
}

}  // namespace
}  // namespace xmltest
