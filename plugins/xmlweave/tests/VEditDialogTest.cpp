// VEdit as an item of a host dialog: creation with its caret timer and
// scroll bar, the control messages, keys and the timer's blink.
#include <algorithm>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/WAPCB.h"

namespace {

constexpr int32_t kEditDialog = 9100;
constexpr int32_t kItem = 1;

struct EditOwner : WAPCB {
  long Proc(fdwapparamrec* r) {
    if (r->message == kWAPCreate) reinterpret_cast<fdcreaterec*>(r->value)->resourceid = kEditDialog;
    if (edit) edit->DoMessage(*r);
    return 0;
  }
  VEdit* edit = nullptr;
};

class VEditDialogTest : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    // A 100 x 200 user item at (20, 20).
    AddTestResource(FourCC("DLOG"), kEditDialog, xmltest::BE16(40) + xmltest::BE16(40) + xmltest::BE16(340) +
                                                   xmltest::BE16(540) + xmltest::PStr("Edit"));
    AddTestResource(FourCC("DITL"), kEditDialog,
                    xmltest::BE16(1) + xmltest::BE16(0) + xmltest::BE16(20) + xmltest::BE16(20) + xmltest::BE16(120) +
                        xmltest::BE16(220) + xmltest::PStr(""));
    cl::test::UseManualClock(0, 0);
  }
  void TearDown() override {
    for (auto& d : vfhost::dialogs().all())
      if (d->open) vfhost::dialogs().close(d->id);
    edit_.reset();
    VEdit::ShutDown();
    cl::test::UseRealClock();
    ShellTest::TearDown();
  }
  vfhost::Dialog& Open(long flags = VEdit::kEditFlags, short options = 14) {
    edit_ = std::make_unique<VEdit>(kItem, flags, options);
    owner_.edit = edit_.get();
    fdlgid id = 0;
    owner_.CreateWAP(2, static_cast<WAPProc>(&EditOwner::Proc), nullptr, &id, nullptr);
    vfhost::Dialog* d = vfhost::dialogs().find(id);
    EXPECT_NE(d, nullptr);
    return *d;
  }
  int32_t Message(vfhost::Dialog& d, int32_t message, const EventRecord* e = nullptr) {
    return vfhost::dialogs().controlMessage(d, kItem, message, e);
  }
  static EventRecord KeyEvent(uint8_t c, uint16_t modifiers = 0) { return {keyDown, c, 0, {0, 0}, modifiers}; }
  std::unique_ptr<VEdit> edit_;
  EditOwner owner_;
};

TEST_F(VEditDialogTest, CreationMakesTheFieldInsideTheItemWithACaretTimer) {
  cl::test::SetCaretTime(30);
  vfhost::Dialog& d = Open();
  VEHandle f = edit_->GetVEHandle();
  ASSERT_NE(f, nullptr);
  EXPECT_NE(d.item(kItem)->definition, 0);
  // Small bars on a host of version 5 or later: 11 + 1 pixels at the right;
  // the rest inset by 1 is the dest, by 2 the view.
  const Rect dest = (**f).dest, view = (**f).view;
  EXPECT_EQ(std::vector<int>({dest.top, dest.left, dest.bottom, dest.right}), std::vector<int>({21, 21, 119, 207}));
  EXPECT_EQ(std::vector<int>({view.top, view.left, view.bottom, view.right}), std::vector<int>({22, 22, 118, 206}));
  EXPECT_EQ((**f).wrapWidth, 206 - 22);
  Rect bar;
  GetControlBounds(static_cast<ControlRef>((**f).vBar), &bar);
  EXPECT_EQ(std::vector<int>({bar.top, bar.left, bar.bottom, bar.right}), std::vector<int>({20, 208, 120, 220}));
  EXPECT_NE((**f).vBar, nullptr);
  EXPECT_EQ((**f).hBar, nullptr);
  EXPECT_EQ((**f).defStyle.size, 9);
  EXPECT_EQ((**f).owner, edit_.get());
  ASSERT_EQ(vfhost::dialogs().timers.size(), 1u);
  EXPECT_EQ(vfhost::dialogs().timers[0].period, 30u * 50 / 3 * 1000);
  // Each period the dialog gets message 22.
  const auto blinks = [&] { return std::count(d.messages.begin(), d.messages.end(), 22); };
  cl::test::Advance(499000);
  EXPECT_EQ(blinks(), 0);
  cl::test::Advance(1000);
  EXPECT_EQ(blinks(), 1);
  cl::test::Advance(1000000);
  EXPECT_EQ(blinks(), 3);
  // Disposal removes the timer.
  vfhost::dialogs().close(d.id);
  EXPECT_FALSE(vfhost::dialogs().timers[0].live);
  EXPECT_EQ(edit_->GetVEHandle(), nullptr);
}

TEST_F(VEditDialogTest, AHandledKeyDownSuppressesItsCharacter) {
  vfhost::Dialog& d = Open();
  VEHandle f = edit_->GetVEHandle();
  EXPECT_EQ(Message(d, 0x23), 1);  // focus in
  EXPECT_EQ(vecurrentfield(), f);
  // A key-down the field handles (Return) is not typed again by 0x25.
  EventRecord ret = KeyEvent(13);
  EXPECT_EQ(Message(d, 0x2C, &ret), 1);
  EXPECT_EQ(Message(d, 0x25, &ret), 0);
  EXPECT_EQ((**f).length, 1);
  // A letter goes through the character message.
  EventRecord a = KeyEvent('a');
  EXPECT_EQ(Message(d, 0x2C, &a), 0);
  EXPECT_EQ(Message(d, 0x25, &a), 1);
  EXPECT_EQ((**f).length, 2);
  // Command-A selects all; command-C copies.
  EventRecord all = KeyEvent('a', cmdKey);
  EXPECT_EQ(Message(d, 0x2C, &all), 1);
  EXPECT_EQ((**f).selStart, 0);
  EXPECT_EQ((**f).selEnd, 2);
  EventRecord copy = KeyEvent('c', cmdKey);
  EXPECT_EQ(Message(d, 0x2C, &copy), 1);
  EXPECT_EQ(model().scrap[FourCC("TEXT")], "\ra");
  // Focus out: no current field.
  EXPECT_EQ(Message(d, 0x27), 1);
  EXPECT_EQ(vecurrentfield(), nullptr);
  EXPECT_EQ(Message(d, 0x25, &a), 0);
}

TEST_F(VEditDialogTest, DrawingAndClicksGoToTheField) {
  vfhost::Dialog& d = Open();
  VEHandle f = edit_->GetVEHandle();
  Handle t = nullptr;
  ASSERT_EQ(PtrToHand("hello", &t, 5), noErr);
  edit_->SetText(t, 0, false);
  DisposeHandle(t);
  EXPECT_EQ(Message(d, 0x80), 1);
  EXPECT_EQ(Message(d, 0x20), 1);
  // A click in the text (window coordinates to global).
  WindowRef w = vfhost::dialogs().windowOf(d);
  const Point origin = cl::WindowOrigin(w);
  cl::test::SetMouse({int16_t(origin.v + 30), int16_t(origin.h + 22 + 13)}, false);
  EventRecord click{mouseDown, 0, TickCount(), {int16_t(origin.v + 30), int16_t(origin.h + 22 + 13)}, 0};
  EXPECT_EQ(Message(d, 0xE0, &click), 1);
  EXPECT_EQ(vecurrentfield(), f);
  EXPECT_GT((**f).selStart, 0);
  // The cursor over the field is the I-beam; outside it is not in the field.
  EXPECT_EQ(Message(d, 0xC4, &click), 1);
  EventRecord away = click;
  away.where = {int16_t(origin.v + 200), int16_t(origin.h + 300)};
  EXPECT_EQ(Message(d, 0xC4, &away), 0);
}

}  // namespace

namespace {

TEST_F(VEditDialogTest, FramesFocusValueWordsAndTheDialogsAnswerForMessage0x160) {
  vfhost::Dialog& d = Open(VEdit::kEditFlags, 14 | VEdit::kFocusFrame);
  VEHandle f = edit_->GetVEHandle();
  const CGrafPtr port = GetWindowPort(vfhost::dialogs().windowOf(d));
  // Not current: 0x160 is not handled, nor is 0x22.
  EXPECT_EQ(Message(d, 0x160), 0);
  EXPECT_EQ(Message(d, 0x22), 0);
  cl::test::ClearOps(port);
  EXPECT_EQ(Message(d, 0x23), 1);
  // The focus frame: pen 2, three pixels outside the item.
  bool frame = false;
  for (const cl::test::QDOp& op : cl::test::Ops(port))
    frame = frame || (op.op == "FrameRect" && op.rect.left == 17 && op.rect.top == 17 && op.rect.right == 223);
  EXPECT_TRUE(frame);
  // A framed field's frame round the item when drawn.
  cl::test::ClearOps(port);
  Message(d, 0xA0);
  bool item = false;
  for (const cl::test::QDOp& op : cl::test::Ops(port))
    item = item || (op.op == "FrameRect" && op.rect.left == 20 && op.rect.right == 220);
  EXPECT_TRUE(item);
  // 0x24 hands its value word to the item.
  EXPECT_EQ(vfhost::dialogs().controlMessage(d, kItem, 0x24, reinterpret_cast<const void*>(intptr_t(7))), 1);
  ASSERT_FALSE(vfhost::dialogs().itemValues.empty());
  EXPECT_EQ(vfhost::dialogs().itemValues.back(), std::make_pair(kItem, 7));
  // 0x160 asks the dialog (message 2) and is handled only on its answer 2.
  const size_t before = std::count(d.messages.begin(), d.messages.end(), 2);
  EXPECT_EQ(Message(d, 0x160), 0);
  EXPECT_EQ(size_t(std::count(d.messages.begin(), d.messages.end(), 2)), before + 1);
  EXPECT_EQ(vecurrentfield(), f);
}

TEST_F(VEditDialogTest, ResizingMovesTheFieldAndItsBar) {
  Open();
  VEHandle f = edit_->GetVEHandle();
  Rect r{30, 40, 230, 340};
  edit_->ResizeControl(&r, false);
  Rect got;
  edit_->GetControlRect(&got);
  EXPECT_EQ(got.right, 340);
  EXPECT_EQ((**f).view.right, 340 - 12 - 2);
  EXPECT_EQ((**f).wrapWidth, (**f).view.right - (**f).view.left);
  Rect bar;
  GetControlBounds(static_cast<ControlRef>((**f).vBar), &bar);
  EXPECT_EQ(std::vector<int>({bar.top, bar.left, bar.bottom, bar.right}), std::vector<int>({30, 328, 230, 340}));
  EXPECT_EQ((**f).itemRect.bottom, 230);
}

}  // namespace
