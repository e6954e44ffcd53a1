// The dialog procedure wrapper over vfhost's dialog layer.
#include <new>
#include <stdexcept>

#include "ShellKit.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/WAPCB.h"

namespace {

using vfhost::host;
using xmltest::BE16;
using xmltest::PStr;

constexpr int32_t kDialog = 400;

// Filled in by Owner::Close. It sits at file level because Close is a static function and has no
// Owner to write to. SetUp resets it, and so does each pass of the disposal test, so calls counts
// one dialog's closing.
struct Closed {
  long a = 0, b = 0;
  int calls = 0;
  std::vector<int32_t> seenBefore;  // the owner's messages when it ran
};
Closed gClosed;

// The object whose Proc serves as the dialog procedure. Each message is recorded before anything
// else happens, so a message whose handling throws still shows up in seen.
struct Owner : WAPCB {
  long Proc(fdwapparamrec* r) {
    seen.push_back(r->message);
    // The record's value points to a creation record here. Writing resourceid is how the procedure
    // names its resources, and the close procedure is attached in the same step, with 11 and 22 as
    // the values the disposal test looks for.
    if (r->message == kWAPCreate) {
      reinterpret_cast<fdcreaterec*>(r->value)->resourceid = kDialog;
      if (WAPItem* item = WAPItem::GetCurrentWAPItem()) item->SetCloseProc(Close, 11, 22);
    }
    // The two calls form a pair. The mode test expects one update counted and a depth of 0
    // afterwards.
    if (r->message == 0) {  // filling: changes inside an update bracket
      ad::adfdcore_2084(0);
      ad::adfdcore_2085(0);
    }
    // Checked after the steps above, so those still take effect for a message that throws. thrown
    // picks the kind of exception, and 3 falls through to the runtime_error at the end.
    if (r->message == throwOn) {
      if (thrown == 1) throw KorlanErr(12);
      if (thrown == 2) throw int16_t(-43);
      if (thrown == 4) throw std::bad_alloc();
      throw std::runtime_error("x");
    }
    return answer;
  }
  static void Close(long a, long b) {
    gClosed.a = a;
    gClosed.b = b;
    ++gClosed.calls;
  }
  std::vector<int32_t> seen;
  int32_t throwOn = 1;  // no message
  int thrown = 1;
  // Returned for each message that does not throw. The 5 can be told apart from the 0 that stands
  // for a failed or absent procedure.
  long answer = 5;
};

class Dialogs : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    gClosed = {};
    // Both resources carry the number that Proc hands over at creation, so they must exist before
    // a test makes a dialog. The item list starts with its count, 2, followed by five numbers and
    // a Pascal string for each item.
    AddTestResource(FourCC("DLOG"), kDialog, BE16(40) + BE16(40) + BE16(200) + BE16(300) + PStr("Test"));
    AddTestResource(FourCC("DITL"), kDialog,
                    BE16(2) + BE16(4) + BE16(10) + BE16(10) + BE16(30) + BE16(80) + PStr("OK") + BE16(8) + BE16(40) +
                        BE16(10) + BE16(60) + BE16(200) + PStr("Label"));
  }
  // The cast turns a member pointer of Owner into one of its base WAPCB. It may only be called on
  // an object that really is an Owner.
  static WAPProc Proc() { return static_cast<WAPProc>(&Owner::Proc); }
  // Needs at least one dialog to have been made, since back() on an empty list is undefined.
  vfhost::Dialog& Last() { return *vfhost::dialogs().all().back(); }
};

TEST_F(Dialogs, AnItemWithoutProcedureAnswersZero) {
  Owner o;
  fdlgid id = 0;
  o.CreateWAP(2, nullptr, nullptr, &id, nullptr);
  ASSERT_EQ(vfhost::dialogs().all().size(), 1u);
  // Without a procedure nothing names the resources: the host gives up.
  for (int32_t a : Last().answers) {
    EXPECT_EQ(a, 0);
  }
  EXPECT_FALSE(Last().open);
  EXPECT_TRUE(o.seen.empty());
}

TEST_F(Dialogs, ModesStoreWhatTheirPointersAskFor) {
  Owner o;
  // The answer is queued first because mode 1 runs the dialog to its end inside CreateWAP.
  vfhost::dialogs().script(kDialog, {vfhost::ok()});
  long result = -1;
  o.answer = 0;
  o.CreateWAP(1, Proc(), &result, nullptr, nullptr);
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(Last().open);
  // In mode 1 the init message comes before declare and fill. Mode 3, further down, gets it after
  // them, followed by the window-shown message.
  EXPECT_EQ(Last().messages, (std::vector<int32_t>{vfhost::kDlgCreate, vfhost::kDlgInit, vfhost::kDlgDeclare, vfhost::kDlgFill,
                                                   vfhost::kDlgOk, vfhost::kDlgDispose}));
  vfhost::dialogs().script(kDialog, {vfhost::cancel()});
  o.CreateWAP(1, Proc(), &result, nullptr, nullptr);
  EXPECT_EQ(result, 1);
  // Index 4 is where the first run had kDlgOk, so only the closing message differs.
  EXPECT_EQ(Last().messages[4], vfhost::kDlgCancel);
  o.CreateWAP(1, Proc(), nullptr, nullptr, nullptr);  // no result pointer: nothing stored
  fdlgid id = -1;
  o.CreateWAP(2, Proc(), &result, &id, nullptr);
  EXPECT_EQ(id, Last().id);
  EXPECT_EQ(Last().mode, 2);
  EXPECT_EQ(result, 1);  // modes 2 and 3 leave the result alone
  o.CreateWAP(3, Proc(), nullptr, &id, nullptr);
  EXPECT_EQ(id, Last().id);
  EXPECT_EQ(Last().messages, (std::vector<int32_t>{vfhost::kDlgCreate, vfhost::kDlgDeclare, vfhost::kDlgFill,
                                                   vfhost::kDlgInit, vfhost::kDlgWindowShown}));
  EXPECT_EQ(Last().updates, 1);
  EXPECT_EQ(Last().updateDepth, 0);
  const size_t made = vfhost::dialogs().all().size();
  // Values outside 1 to 3 make no dialog, so the count of dialogs stays as it was.
  for (int16_t mode : {0, 4, -1}) o.CreateWAP(mode, Proc(), &result, &id, nullptr);
  EXPECT_EQ(vfhost::dialogs().all().size(), made);
  // The dialogs of modes 2 and 3 are still open. They are closed while o exists, because disposal
  // calls its procedure once more.
  for (auto& d : vfhost::dialogs().all())
    if (d->open) vfhost::dialogs().close(d->id);
}

TEST_F(Dialogs, DisposalReachesTheProcedureThenTheCloseProcedureThenFreesTheItem) {
  for (int32_t throwOnDisposal : {0, 1}) {
    SCOPED_TRACE(throwOnDisposal);
    gClosed = {};
    Owner o;
    // thrown keeps its default of 1, so the second pass throws a KorlanErr from the dispose
    // message.
    if (throwOnDisposal) o.throwOn = kWAPDispose;
    fdlgid id = 0;
    o.CreateWAP(2, Proc(), nullptr, &id, nullptr);
    vfhost::Dialog& d = *vfhost::dialogs().find(id);
    EXPECT_NE(d.refcon, 0u);
    // Leaves only what the disposal reports, which is 0 entries in the first pass and 1 in the
    // second.
    host().errorReports().clear();
    ASSERT_EQ(vfhost::dialogs().close(id), 0);
    EXPECT_EQ(o.seen.back(), kWAPDispose);
    // The close procedure runs exactly once, even when the dialog procedure has just thrown.
    EXPECT_EQ(gClosed.calls, 1);
    EXPECT_EQ(gClosed.a, 11);
    EXPECT_EQ(gClosed.b, 22);
    EXPECT_EQ(d.refcon, 0u);  // the item is gone with the value
    EXPECT_EQ(host().errorReports().size(), size_t(throwOnDisposal));
  }
}

TEST_F(Dialogs, WhatAProcedureThrowsIsReportedAndAnswersZero) {
  struct Row {
    int thrown;
    std::string text;
    int16_t number;  // for a platform code, passed unchanged
  } rows[] = {{1, "An XML element or its text could not be added to the XML tree.", 0},
              {2, "An unexpected error occurred.", 0},
              {3, "An unexpected error occurred.", 0},
              {4, "", -108}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.thrown);
    host().errorReports().clear();
    Owner o;
    // The messages before the fill are answered normally with 5, so answers[2] is 5 while
    // answers[3], the one that threw, is 0.
    o.throwOn = vfhost::kDlgFill;
    o.thrown = row.thrown;
    fdlgid id = 0;
    o.CreateWAP(2, Proc(), nullptr, &id, nullptr);
    vfhost::Dialog& d = *vfhost::dialogs().find(id);
    ASSERT_EQ(host().errorReports().size(), 1u);
    EXPECT_EQ(host().errorReports()[0].text, row.text);
    // A 0 in the row means that the number is not compared. Only the bad_alloc row has one, -108,
    // the platform's memory-full code.
    if (row.number) {
      EXPECT_EQ(host().errorReports()[0].number, row.number);
    }
    ASSERT_GE(d.answers.size(), 4u);
    EXPECT_EQ(d.answers[3], 0);  // 0x80000000, 0x80000001, 0x80000002, then 0
    EXPECT_EQ(d.answers[2], 5);
    vfhost::dialogs().close(id);
  }
}

TEST_F(Dialogs, OutsideADialogThereIsNoCurrentItem) {
  EXPECT_EQ(WAPItem::GetCurrentWAPItem(), nullptr);
  EXPECT_FALSE(WAPItem::SetCurrentTreeControl(nullptr));
}

}  // namespace
