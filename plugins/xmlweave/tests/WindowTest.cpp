// The workspace window: the messages it is made with, where it opens, the
// snap of a resize, the close box, the drag of layout content over its rows,
// the context menu and the row a validation error selects.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DocValidate.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TagBox.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VETextEdit.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps the count (its interface header is not
// always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds in blocks it allocated.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

using vfhost::dialogs;
using vfhost::host;

// title holds text, sec only elements; title's kind is fixed.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, sec)><!ELEMENT title (#PCDATA)><!ELEMENT sec (para+)>"
    "<!ELEMENT para (#PCDATA)><!ATTLIST para ref ID #REQUIRED>"
    "<!ATTLIST title id ID #IMPLIED kind CDATA #FIXED \"main\">]>"
    "<book><title>Text</title><sec><para ref='p1'>P</para><para ref='p2'>Q<!--c--></para></sec></book>";

class Window : public xmltest::DocumentsTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start(options_).setUp());
    DocRead::sReportErrors = 0;
  }
  // Opens the foreign file as a workspace at the cascade offset.
  Doc* Open(Point cascade = {0, 0}, const std::string& name = "w.xml") { return OpenShown(name, kSource, &cascade); }
  vfhost::LoadOptions options_;
};

TEST_F(Window, IsMadeWithItsMessagesInOrderAndOpensAtTheDialogsPlacePlusTheCascade) {
  Doc* d = Open(Point{24, 24});
  vfhost::Dialog& w = WindowOf(d);
  ASSERT_GE(w.messages.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(w.messages.begin(), w.messages.begin() + 5),
            (std::vector<int32_t>{int32_t(0x80000000u), int32_t(0x80000002u), 0, int32_t(0x80000001u), 12}));
  // The file stores no rectangle: the resource's 40, 40 moved by 100 and the cascade.
  EXPECT_EQ(w.rect.top, 40 + 100 + 24);
  EXPECT_EQ(w.rect.left, 40 + 100 + 24);
  EXPECT_EQ(w.rect.bottom - w.rect.top, 440);
  EXPECT_EQ(d->GetTreeViewResult(), 0);
  // The tree: the document element with its two children, title's attributes under it.
  XMLItem* book = d->GetXML()->GetXMLRoot();
  ASSERT_TRUE(RowOf(book));
  EXPECT_EQ(d->GetTreeControl()->GetRootRow(), RowOf(book));
  TCRow* title = RowOf(Child(book, 0));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->GetParentRow(), RowOf(book));
  ASSERT_TRUE(title->HasProperty());
  EXPECT_EQ(title->GetProperty()->CountArrayItems(), 2);
  EXPECT_EQ(reinterpret_cast<XMLItem*>(title->GetAuxData()), Child(book, 0));
}

TEST_F(Window, ASizeSnapsToWholeStepsOf14FromTheTopLeft) {
  Doc* d = Open();
  vfhost::Dialog& w = WindowOf(d);
  struct Case {
    int16_t height, width, snappedHeight, snappedWidth;
  } cases[] = {{137, 300, 126, 294}, {14, 14, 14, 14}, {13, 27, 0, 14}, {700, 701, 700, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Rect r{50, 60, int16_t(50 + c.height), int16_t(60 + c.width)};
    dialogs().send(w, 14, 0, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.bottom, 50 + c.snappedHeight);
    EXPECT_EQ(r.right, 60 + c.snappedWidth);
  }
  // A resize by the user: at least the first window's size, snapped, and
  // the field keeps its distance to the bottom.
  const Rect field = w.item(16)->rect;
  dialogs().steps(w.id, {vfhost::resize(Rect{100, 100, 100 + 510, 100 + 700})});
  EXPECT_EQ(w.rect.bottom - w.rect.top, 504);
  EXPECT_EQ(w.rect.right - w.rect.left, 700);
  EXPECT_EQ(w.item(16)->rect.top, field.top + 64);
  EXPECT_EQ(w.item(16)->rect.right, field.right + 80);
}

TEST_F(Window, ASelectedRowIsEditableOnlyForTextElementsAndUnfixedAttributes) {
  Doc* d = Open();
  XMLItem* book = d->GetXML()->GetXMLRoot();
  XMLItem* title = Child(book, 0);
  vfhost::Dialog& w = WindowOf(d);
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->ShowPropertyRow(RowOf(title));
  ad::adfdcore_2085(0);
  struct Case {
    const char* what;
    TCRow* row;
    bool editable;
    long shown;  // bytes in the field
  } cases[] = {{"text element", RowOf(title), true, 4},
               {"fixed attribute", RowOf(title->GetAttList()->GetAt(1)), false, 4},
               {"element of elements", RowOf(Child(book, 1)), false, 0},
               {"implied attribute", RowOf(title->GetAttList()->GetAt(0)), true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.focus = 0;
    dialogs().steps(w.id, {vfhost::pick(2, int32_t(c.row->GetRowNumber()))});
    ASSERT_EQ(d->GetCurrentTCRow(), c.row);
    VEHandle field = d->GetTEControl()->GetVEHandle();
    ASSERT_TRUE(field);
    EXPECT_EQ(((**field).state & VESTAT_LOCKED) == 0, c.editable);
    EXPECT_EQ(w.focus == 10, c.editable);
    EXPECT_EQ(d->GetTEControl()->GetTextLen(), c.shown);
    EXPECT_TRUE(d->IsStateDirty());
  }
}

TEST_F(Window, ALanguageSwitchRebuildsTheWindowAroundTheSameWorkspace) {
  Doc* d = Open();
  const int32_t before = d->GetDlgID();
  langid = 3;
  DocList::thisOne->SwitchLanguage();
  langid = 0;
  ASSERT_NE(d->GetDlgID(), before);
  EXPECT_FALSE(dialogs().find(before)->open);
  vfhost::Dialog& w = WindowOf(d);
  EXPECT_EQ(w.resourceId, 22103);
  EXPECT_EQ(w.item(9)->state(), 4);  // still the current workspace
  EXPECT_EQ(DocList::thisOne->GetDocList().size(), 1u);
  EXPECT_EQ(DocList::docStack.CountArrayItems(), 1);
  XMLItem* book = d->GetXML()->GetXMLRoot();
  ASSERT_TRUE(d->GetTreeControl()->GetRootRow());
  EXPECT_EQ(reinterpret_cast<XMLItem*>(d->GetTreeControl()->GetRootRow()->GetAuxData()), book);
  EXPECT_EQ(RowOf(book), d->GetTreeControl()->GetRootRow());
}

TEST_F(Window, AHiddenWindowWaitsFarOffTheScreen) {
  Doc* d = Open();
  vfhost::Dialog& w = WindowOf(d);
  const Rect shown = w.rect;
  d->HideDoc();
  EXPECT_TRUE(d->IsHidden());
  EXPECT_EQ(w.rect.top, shown.top + 10000);
  EXPECT_EQ(w.rect.left, shown.left + 10000);
  d->HideDoc();  // once is enough
  EXPECT_EQ(w.rect.top, shown.top + 10000);
  d->ShowDoc();
  EXPECT_FALSE(d->IsHidden());
  EXPECT_EQ(w.rect.top, shown.top);
  EXPECT_EQ(w.rect.left, shown.left);
}

TEST_F(Window, TheUniqueIDButtonFillsTheSelectedIDAttribute) {
  Doc* d = Open();
  XMLItem* title = Child(d->GetXML()->GetXMLRoot(), 0);
  XMLAttribute* id = title->GetAttList()->GetAt(0);
  vfhost::Dialog& w = WindowOf(d);
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->ShowPropertyRow(RowOf(title));
  d->GetTreeControl()->SelectRow(RowOf(id), d->GetColumnID(Doc::kColName));
  d->SetContentButtonState();
  ad::adfdcore_2085(0);
  EXPECT_EQ(w.item(15)->state(), 4);
  d->CleanDoc();
  dialogs().steps(w.id, {vfhost::click(15)});
  ASSERT_EQ(id->GetValueSize(), 3);
  EXPECT_EQ(std::string(*id->GetValue(), 3), "kl0");
  EXPECT_TRUE(d->IsContentDirty());
  // An element row offers no ID.
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->SelectRow(RowOf(title), d->GetColumnID(Doc::kColName));
  d->SetContentButtonState();
  ad::adfdcore_2085(0);
  EXPECT_EQ(w.item(15)->state(), 2);
}

TEST_F(Window, TheCloseBoxOfADirtyWorkspaceAsksAndCancelKeepsTheWindow) {
  Doc* d = Open();
  const int32_t id = d->GetDlgID();
  d->ContentDirty();
  host().alertAnswers().push_back(2);  // Cancel
  dialogs().steps(id, {vfhost::closeBox()});
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25100);  // asked as a workspace read from a file
  EXPECT_TRUE(dialogs().find(id)->open);
  EXPECT_EQ(DocList::thisOne->GetDocList().size(), 1u);
  // Don't save: the window goes and the workspace with it.
  host().alertAnswers().push_back(3);
  dialogs().steps(id, {vfhost::closeBox()});
  EXPECT_FALSE(dialogs().find(id)->open);
  EXPECT_TRUE(DocList::thisOne->GetDocList().empty());
}

TEST_F(Window, APictureBoxShowsATargetOnTextElementsAndOnOthersOnlyWithCommand) {
  Doc* d = Open();
  vfhost::Layout& layout = model().newLayout(model().newProject("p"), "l");
  const int32_t picture = model().addPictureBox(layout).ref;
  XMLItem* book = d->GetXML()->GetXMLRoot();
  TCRow* title = RowOf(Child(book, 0));
  TCRow* sec = RowOf(Child(book, 1));
  struct Case {
    const char* what;
    TCRow* row;
    uint16_t modifiers;
    bool target;
  } cases[] = {{"text element", title, 0, true},
               {"element of elements", sec, 0, false},
               {"element of elements with Command", sec, 0x100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocList::clickModifier = c.modifiers;  // the mouse-down that started the drag
    const Point p = OnName(d, c.row);
    // The drag enters and moves over the row, then leaves: a target is a
    // grey frame drawn inverted, and drawn again to take it away.
    CGrafPtr port = GetWindowPort(d->GetOSDlgID());
    cl::test::ClearOps(port);
    addragoverrec r{picture, 0, p};
    dialogs().send(WindowOf(d), 25, 2, 2, &r);
    dialogs().send(WindowOf(d), 25, 2, 0, &r);
    EXPECT_EQ(d->GetDropRow(), c.target ? c.row : nullptr);
    dialogs().send(WindowOf(d), 25, 2, 3, &r);
    EXPECT_EQ(d->GetDropRow(), nullptr);
    int frames = 0;
    for (const cl::test::QDOp& op : cl::test::Ops(port)) frames += op.op == "FrameRect" && op.grey;
    EXPECT_EQ(frames, c.target ? 2 : 0);
  }
  DocList::clickModifier = 0;
}

TEST_F(Window, ATextSelectionFollowsTheCommandKeyAndAFormBoxOfTheWrongKindIsNoContent) {
  Doc* d = Open();
  vfhost::Layout& layout = model().newLayout(model().newProject("p"), "l");
  vfhost::Box& text = model().addTextBox(layout, "words");
  const int32_t form = model().addPictureBox(layout).ref;
  vfhost::fakes::FormKinds()[form] = 1;  // a kind the web tools keep for themselves
  model().makeCurrent(&layout, &text);
  TCRow* sec = RowOf(Child(d->GetXML()->GetXMLRoot(), 1));
  const Point p = OnName(d, sec);
  struct Case {
    const char* what;
    int32_t box;
    uint16_t keys;
    bool target;
  } cases[] = {{"selection", 0, 0, false}, {"selection with Command", 0, 0x100, true},
               {"form box with Command", form, 0x100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocList::clickModifier = c.keys;
    dialogs().modifiers = c.keys;
    addragoverrec r{c.box, 0, p};
    dialogs().send(WindowOf(d), 25, 2, 2, &r);
    dialogs().send(WindowOf(d), 25, 2, 0, &r);
    EXPECT_EQ(d->GetDropRow(), c.target ? sec : nullptr);
    dialogs().send(WindowOf(d), 25, 2, 3, &r);
  }
  vfhost::fakes::FormKinds().clear();
}

TEST_F(Window, OnlyTheTaggableFormKindsCanBeTagged) {
  vfhost::Layout& layout = model().newLayout(model().newProject("p"), "l");
  const int32_t box = model().addPictureBox(layout).ref;
  for (int16_t kind = 0; kind <= 14; ++kind) {
    SCOPED_TRACE(kind);
    vfhost::fakes::FormKinds()[box] = kind;
    const bool taggable = kind == 0 || kind == 2 || kind == 3 || kind == 4 || kind == 9 || kind == 13;
    EXPECT_EQ(TagBox(box).canTag(), taggable ? 1 : 0);
  }
  vfhost::fakes::FormKinds().clear();
}

TEST_F(Window, AFixedAttributeShowsNoTargetAndTheDropTagsNothing) {
  Doc* d = Open();
  vfhost::Layout& layout = model().newLayout(model().newProject("p"), "l");
  vfhost::Box& words = model().addTextBox(layout, "words");
  const int32_t text = words.ref;
  model().makeCurrent(&layout, &words);
  XMLItem* title = Child(d->GetXML()->GetXMLRoot(), 0);
  TCRow* row = RowOf(title);
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->ShowPropertyRow(row);
  ad::adfdcore_2085(0);
  XMLAttList* atts = title->GetAttList();
  XMLAttribute* id = atts->GetAt(0);
  XMLAttribute* kind = atts->GetAt(1);
  ASSERT_EQ(kind->GetDefValType(), kDefFixed);
  const long fixedSize = kind->GetValueSize();
  for (XMLAttribute* a : {id, kind}) {
    SCOPED_TRACE(a == kind ? "fixed" : "implied");
    const Point p = OnName(d, RowOf(a));
    addragoverrec r{text, 0, p};
    dialogs().send(WindowOf(d), 25, 2, 2, &r);
    dialogs().send(WindowOf(d), 25, 2, 0, &r);
    EXPECT_EQ(d->GetDropRow(), a == kind ? nullptr : RowOf(a));
    dialogs().send(WindowOf(d), 25, 2, 3, &r);
    // Dropped by the host: a target is selected and tagged with the box's
    // text; the fixed attribute is neither.
    host().drag(text, {p}, true);
    EXPECT_EQ(d->GetCurrentTCRow(), a == kind ? RowOf(id) : RowOf(a));
    EXPECT_EQ(kind->GetValueSize(), fixedSize);
    ASSERT_NE(id->GetValue(), nullptr);
    EXPECT_EQ(std::string(*id->GetValue(), size_t(id->GetValueSize())), "words");
  }
}

TEST_F(Window, AControlClickOpensTheMenuOnElementRowsOnly) {
  Doc* d = Open();
  XMLItem* title = Child(d->GetXML()->GetXMLRoot(), 0);
  ad::adfdcore_2084(d->GetDlgID());
  d->GetTreeControl()->ShowPropertyRow(RowOf(title));
  ad::adfdcore_2085(0);
  const size_t before = cl::test::PopUpCalls().size();
  ClickRow(d, RowOf(title->GetAttList()->GetAt(0)), 0x1000);
  EXPECT_EQ(cl::test::PopUpCalls().size(), before);
  // On the element row: the menu, whose last entry takes the content away.
  ASSERT_TRUE(title->HasContent());
  cl::test::ScriptPopUp(20600, 8);
  ClickRow(d, RowOf(title), 0x1000);
  ASSERT_EQ(cl::test::PopUpCalls().size(), before + 1);
  EXPECT_EQ(cl::test::PopUpCalls().back().menuId, 20600);
  EXPECT_FALSE(title->HasContent());
  EXPECT_TRUE(d->IsContentDirty());
}

TEST_F(Window, ActivationMovesTheCurrentMarkAndTheWindowOrder) {
  Doc* first = Open();
  Doc* second = Open(Point{12, 12}, "v.xml");
  auto mark = [&](Doc* d) { return WindowOf(d).item(9)->state(); };
  EXPECT_EQ(DocList::docStack.GetLast(), second);
  EXPECT_EQ(mark(second), 4);
  EXPECT_EQ(mark(first), 1);
  dialogs().steps(first->GetDlgID(), {vfhost::activate()});
  EXPECT_EQ(DocList::docStack.GetLast(), first);
  EXPECT_EQ(DocList::thisOne->GetCurrentDoc(), first);
  EXPECT_EQ(mark(first), 4);
  EXPECT_EQ(mark(second), 1);
  // The front window goes: the one behind it takes the mark.
  dialogs().close(first->GetDlgID());
  EXPECT_EQ(DocList::thisOne->GetCurrentDoc(), second);
  EXPECT_EQ(mark(second), 4);
}

TEST_F(Window, TheRuleSetPopupShowsTheSetsAndItsChoiceBecomesTheCurrentSet) {
  Doc* d = Open();
  vfhost::DialogItem& popup = *WindowOf(d).item(12);
  EXPECT_EQ(popup.lines.size(), 1u);  // only "no rules"
  EXPECT_EQ(popup.selected, 0);
  auto* rules = new DTDHint;
  auto* set = new HintSet;
  set->SetName(reinterpret_cast<const uint8_t*>("\x05Set A"));
  long id = -1;
  rules->AddSet(set, &id);
  rules->SetDefHintSetID(id);
  d->SetDTDHint(rules);
  dialogs().send(WindowOf(d), 0x20000000);
  ASSERT_EQ(popup.lines.size(), 2u);
  EXPECT_EQ(popup.selected, 1);
  EXPECT_TRUE(d->IsContentDirty());
  dialogs().steps(d->GetDlgID(), {vfhost::pick(12, 0)});
  EXPECT_EQ(d->GetDocHintSet(), nullptr);
  dialogs().steps(d->GetDlgID(), {vfhost::pick(12, 1)});
  EXPECT_EQ(d->GetDocHintSet(), set);
}

TEST_F(Window, AContentErrorOpensTheRowsDownToTheItemAndSelectsIt) {
  Doc* d = Open();
  XMLItem* sec = Child(d->GetXML()->GetXMLRoot(), 1);
  XMLItem* para = Child(sec, 1);
  XMLItem* comment = Child(para, 1);
  ASSERT_TRUE(comment && comment->IsCOMMENT());
  Handle text = nullptr;
  ASSERT_EQ(PtrToHand("a--b", &text, 4), noErr);
  comment->SetTag(text, 1, nullptr);
  host().alertAnswers().push_back(1);  // the content error's alert: don't save
  DocValidate v;
  EXPECT_FALSE(v.Validate(d));
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 26100);
  EXPECT_TRUE(RowOf(sec)->IsRowExpanding());
  EXPECT_TRUE(RowOf(para)->IsRowExpanding());
  EXPECT_EQ(d->GetCurrentTCRow(), RowOf(comment));
}

TEST_F(Window, AValidationErrorOpensTheRowsDownToTheItemAndSelectsIt) {
  Doc* d = Open();
  XMLItem* sec = Child(d->GetXML()->GetXMLRoot(), 1);
  XMLItem* para = Child(sec, 1);
  XMLAttribute* ref = para->GetAttList()->GetAt(0);
  ref->ClearValue();
  ASSERT_FALSE(RowOf(sec)->IsRowExpanding());
  host().alertAnswers().push_back(2);  // don't fill the required attribute
  DocValidate v;
  EXPECT_FALSE(v.Validate(d));
  EXPECT_TRUE(RowOf(sec)->IsRowExpanding());
  EXPECT_TRUE(RowOf(para)->IsPropertyShowing());
  EXPECT_EQ(d->GetCurrentTCRow(), RowOf(ref));
}

TEST_F(Window, ItsLinkedContentIsShownFromTheMenuAndAHighlightedLayoutIsRedrawnAsItOpens) {
  vfhost::Project* project = nullptr;
  vfhost::Layout& layout = xmltest::FrontLayout(project);
  (*model().slugs(project->slugs))[FourCC("STCM")] = "\1";
  Doc* d = Open();
  EXPECT_EQ(layout.viewInvalidations, 1);
  XMLItem* title = Child(d->GetXML()->GetXMLRoot(), 0);
  vfhost::Box& b = model().addTextBox(layout, "Text");
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, title, 0, b.ref, 0, 4, 0, &index, 0xFFFFFFFFUL, 1));
  model().currentBox = 0;
  cl::test::ScriptPopUp(20600, 7);
  ClickRow(d, RowOf(title), 0x1000);
  EXPECT_EQ(model().currentBox, b.ref);
  EXPECT_EQ(model().selections.back(), b.ref);
}

TEST_F(Window, SwitchingLinkedContentUpdatesOnResynchronisesTheOpenWorkspaces) {
  vfhost::Project* project = nullptr;
  vfhost::Layout& layout = xmltest::FrontLayout(project);
  Doc* d = Open();
  XMLItem* title = Child(d->GetXML()->GetXMLRoot(), 0);
  vfhost::Box& b = model().addTextBox(layout, "Text");
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, title, 0, b.ref, 0, 4, 0, &index, 0xFFFFFFFFUL, 1));
  auto content = [&] { return std::string(*title->GetTagContent(), size_t(title->GetTagContentSize())); };
  ASSERT_EQ(content(), "Text");
  struct Step {
    int32_t before, after;
    const char* insert;
    std::string content;
  } steps[] = {{1, 1, "?", "Text"}, {0, 0, "!", "Text"}, {0, 1, "", "Te!x?t"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.insert);
    if (*s.insert) model().insertText(*b.story, s.insert[0] == '?' ? 4 : 3, s.insert, 1);
    gPrefs->SetTPDCUpdate(int16_t(s.before));
    dialogs().script(23000, {vfhost::check(7, s.after), vfhost::ok()});
    EXPECT_EQ(dialogs().appPrefs(), 2);
    EXPECT_EQ(content(), s.content);
  }
}

// Rows: every row of the control in id order (depth, line, tree and row
// flags, icons by first appearance, texts), property rows under their owner.
std::string RowList(Doc* d) {
  CFDTreeCtrl* t = d->GetTreeControl();
  std::vector<const void*> icons;
  auto cell = [&](TCRow* r, long id) {
    TCColumn* c = r->GetColumn(id);
    if (!c) return std::string("-");
    if (c->GetType() == kCellString) {
      const unsigned char* text = static_cast<TCColumnString*>(c)->mText;
      return text ? "'" + std::string(reinterpret_cast<const char*>(text + 1), text[0]) + "'" : std::string("''");
    }
    if (c->GetType() == kCellIcon) {
      const void* icon = static_cast<TCColumnIcon*>(c)->mIcon;
      if (!icon) return std::string("0");
      auto at = std::find(icons.begin(), icons.end(), icon);
      if (at == icons.end()) at = icons.insert(at, icon);
      return "i" + std::to_string(at - icons.begin() + 1);
    }
    if (c->GetType() == kCellWhiteSpace) return std::to_string(static_cast<TCColumnWhiteSpace*>(c)->mBlankWidth);
    return std::string("?");
  };
  const long columns[] = {d->GetColumnID(Doc::kColIndent), d->GetColumnID(Doc::kColIcon),
                          d->GetColumnID(Doc::kColName), d->GetColumnID(Doc::kColExpander),
                          d->GetColumnID(Doc::kColMark), d->GetColumnID(Doc::kColContent)};
  auto line = [&](TCRow* r, int depth) {
    std::string out = std::string(size_t(2 * depth), ' ') + std::to_string(r->GetID()) + "@" +
                      std::to_string(r->GetRowNumber()) + " r" + std::to_string(r->GetAttribute() & 0xFFFFF);
    if (r->GetTreeColumn()) out += " t" + std::to_string(r->GetTreeColumn()->GetAttribute());
    for (long id : columns) out += " " + cell(r, id);
    return out + "\n";
  };
  std::string out;
  for (int32_t i = 0; i < t->CountArrayItems(); ++i) {
    TCRow* r = t->GetAt(i);
    int depth = 0;
    for (TCRow* p = r->GetParentRow(); p; p = p->GetParentRow()) ++depth;
    out += line(r, depth);
    if (ArrayOfPtrsTo<TCRow>* props = r->GetProperty())
      for (int32_t k = 0; k < props->CountArrayItems(); ++k) out += "  " + line(props->GetAt(k), depth + 1);
  }
  return out;
}

int32_t LineCount(CFDTreeCtrl* t) {
  int32_t n = 0;
  ad::adfdcore_2084(t->mDialog);
  ad::adfdctllst_2211(t->GetControlItemID(), &n);
  ad::adfdcore_2085(0);
  return n;
}

// Expands every collapsed row, deepest last, then collapses them again in the
// other order: the rows' state is as before, and every row has been shown.
void ExpandAllAndBack(Doc* d) {
  CFDTreeCtrl* t = d->GetTreeControl();
  ad::adfdcore_2084(d->GetDlgID());
  std::vector<TCRow*> opened;
  for (int32_t i = 0; i < t->CountArrayItems(); ++i) {
    TCRow* r = t->GetAt(i);
    if (r->GetTreeColumn() && (r->GetTreeColumn()->GetAttribute() & kTreeHasButton) && !r->IsRowExpanding() &&
        t->ExpandRow(r))
      opened.push_back(r);
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) t->CollapseRow(*it);
  // Attribute rows shown and hidden again.
  for (int32_t i = 0; i < t->CountArrayItems(); ++i)
    if (TCRow* r = t->GetAt(i); r->GetAttribute() & kRowPropertiesPending) {
      t->ShowPropertyRow(r);
      t->HidePropertyRow(r);
    }
  ad::adfdcore_2085(0);
}

// Chapters and sections below the book's children are out of sight at the
// open; attributes, a comment, a processing instruction and a CDATA section.
const char kNested[] =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, chapter+)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT chapter (title, sec*)><!ELEMENT sec (para|note)*><!ELEMENT para (#PCDATA|em)*>"
    "<!ELEMENT em (#PCDATA)><!ELEMENT note EMPTY>"
    "<!ATTLIST chapter id ID #IMPLIED lang CDATA 'en' kind CDATA #FIXED 'c'>"
    "<!ATTLIST para role CDATA #IMPLIED><!ATTLIST note ref IDREF #REQUIRED>]>"
    "<book><title>T</title><chapter id='c1'><title>One</title><sec><para role='r'>Some <em>stress</em> text</para>"
    "<!--c--><?pi data?><note ref='c1'/></sec><sec/></chapter>"
    "<chapter><title>Two</title><sec><para><![CDATA[<x>]]></para></sec></chapter></book>";

// The rows of kNested as a build of every row at the open made them.
const char* const kNestedRows = R"(
0@-1 r0 t304 0 i1 'book' 0 0 ''
  1@0 r0 t0 0 i2 'title' 0 0 'T'
  2@1 r0 t16 0 i1 'chapter' i3 0 ''
      -1@-1 r262144 t0 32 i4 'id' 0 0 'c1'
      -1@-1 r262144 t0 32 i4 'lang' 0 0 'en'
      -1@-1 r262144 t0 32 i4 'kind' 0 i5 'c'
    3@-1 r0 t0 0 i2 'title' 0 0 'One'
    4@-1 r0 t16 0 i1 'sec' 0 0 ''
      5@-1 r0 t16 0 i6 'para' i3 0 ''
          -1@-1 r262144 t0 32 i4 'role' 0 0 'r'
        6@-1 r0 t0 0 i2 '(PCDATA)' 0 0 'Some '
        7@-1 r0 t0 0 i2 'em' 0 0 'stress'
        8@-1 r0 t0 0 i2 '(PCDATA)' 0 0 ' text'
      9@-1 r0 t0 0 i7 '(COMMENT)' 0 0 'c'
      10@-1 r0 t0 0 i8 '(PI)' 0 0 'pi data'
      11@-1 r0 t0 0 i9 'note' i3 0 ''
          -1@-1 r262144 t0 32 i4 'ref' 0 0 'c1'
    12@-1 r0 t16 0 i1 'sec' 0 0 ''
  13@2 r0 t16 0 i1 'chapter' i3 0 ''
      -1@-1 r262144 t0 32 i4 'id' 0 0 ''
      -1@-1 r262144 t0 32 i4 'lang' 0 0 'en'
      -1@-1 r262144 t0 32 i4 'kind' 0 i5 'c'
    14@-1 r0 t0 0 i2 'title' 0 0 'Two'
    15@-1 r0 t16 0 i1 'sec' 0 0 ''
      16@-1 r0 t16 0 i6 'para' i3 0 ''
          -1@-1 r262144 t0 32 i4 'role' 0 0 ''
        17@-1 r0 t0 0 i10 '(CDATA)' 0 0 '<x>'
)" + 1;

TEST_F(Window, RowsOutOfSightAreMadeWhenShownAndMatchAWholeBuild) {
  Doc* d = OpenShown("n.xml", kNested);
  CFDTreeCtrl* t = d->GetTreeControl();
  if (std::getenv("XML_PRINT_ROWS")) std::printf("%s", RowList(d).c_str());
  // The book (the list's hidden root), its title and its two chapters.
  int shown = 0;
  for (int32_t i = 0; i < t->CountArrayItems(); ++i) shown += t->GetAt(i)->GetRowNumber() >= 0;
  EXPECT_EQ(t->CountArrayItems(), 4);
  EXPECT_EQ(shown, 3);
  ExpandAllAndBack(d);
  EXPECT_EQ(RowList(d), kNestedRows);
}

// What a second open takes, its close gives back: nothing of a closed
// workspace stays with the plug-in (the host forgets the closed window as a
// host does).
TEST_F(Window, AClosedWorkspaceGivesItsMemoryBack) {
  host().log().keep(false);
  std::string source =
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title, p*)>"
      "<!ELEMENT title (#PCDATA)><!ELEMENT p (#PCDATA|b)*><!ELEMENT b (#PCDATA)>"
      "<!ATTLIST sec id ID #REQUIRED kind (a|b) 'a'>]><doc>";
  for (int i = 0; i < 1500; ++i)
    source += "<sec id='s" + std::to_string(i) + "'><title>S</title><p>one <b>two</b></p><p>three</p></sec>";
  source += "</doc>";
  auto inUse = [] {
    dialogs().forgetClosed();
    return HeapInUse();
  };
  // A first open and close fill what stays for the plug-in's life.
  ASSERT_TRUE(OpenShown("m.xml", source)->Close(Doc::kCloseNoAsk));
  const size_t before = inUse();
  Doc* d = OpenShown("m.xml", source);
  const size_t open = inUse();
  ASSERT_GT(open, before + (1u << 20));
  ASSERT_TRUE(d->Close(Doc::kCloseNoAsk));
  const size_t after = inUse();
  EXPECT_LT(double(after) - double(before), 0.02 * double(open - before))
      << "before " << before << ", open " << open << ", after " << after;
}

TEST_F(Window, AnErrorOutOfSightMakesAndOpensTheRowsDownToIt) {
  Doc* d = OpenShown("n.xml", kNested);
  CFDTreeCtrl* t = d->GetTreeControl();
  XMLItem* chapter = Child(d->GetXML()->GetXMLRoot(), 1);
  XMLItem* para = Child(Child(chapter, 1), 0);
  ASSERT_EQ(para->GetItemType(), kXMLElement);
  ASSERT_EQ(para->GetAuxData(), 0);
  XMLAttribute* role = para->GetAttList()->GetAt(0);
  d->ShowError(para, role);
  ASSERT_NE(role->GetAuxData(), 0);
  EXPECT_EQ(t->GetCurrentRow(), reinterpret_cast<TCRow*>(role->GetAuxData()));
  TCRow* row = reinterpret_cast<TCRow*>(para->GetAuxData());
  EXPECT_TRUE(row->IsPropertyShowing());
  EXPECT_GE(row->GetRowNumber(), 0);
  EXPECT_TRUE(reinterpret_cast<TCRow*>(chapter->GetAuxData())->IsRowExpanding());
  // Only the rows down to it were made: the other chapter's are not.
  EXPECT_EQ(Child(d->GetXML()->GetXMLRoot(), 2)->GetChildItem()->GetAuxData(), 0);
}

TEST_F(Window, ALargeDocumentOpensWithRowsForWhatIsShownOnly) {
  std::string source =
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title, p*)>"
      "<!ELEMENT title (#PCDATA)><!ELEMENT p (#PCDATA)><!ATTLIST sec id ID #REQUIRED kind (a|b) 'a'>]><doc>";
  const int sections = 3000;
  for (int i = 0; i < sections; ++i)
    source += "<sec id='s" + std::to_string(i) + "'><title>S</title><p>one</p><p>two</p></sec>";
  source += "</doc>";
  Doc* d = OpenShown("large.xml", source);
  CFDTreeCtrl* t = d->GetTreeControl();
  // The document element and the sections in sight, with a line for each
  // section; their attribute rows wait for their expanders.
  ASSERT_GT(t->mVisibleLines, 3);
  EXPECT_EQ(t->CountArrayItems(), 1 + t->mVisibleLines);
  EXPECT_EQ(LineCount(t), sections);
  EXPECT_TRUE(t->GetAt(1)->GetAttribute() & kRowPropertiesPending);
  // Lines moving make the rows of all.
  ad::adfdcore_2084(d->GetDlgID());
  ASSERT_TRUE(t->ShowPropertyRow(t->GetAt(1)));
  ad::adfdcore_2085(0);
  EXPECT_EQ(t->CountArrayItems(), 1 + t->mVisibleLines);
  EXPECT_EQ(LineCount(t), sections + 2);
  EXPECT_EQ(t->GetAt(1)->GetProperty()->CountArrayItems(), 2);
  EXPECT_EQ(t->GetAt(2)->GetRowNumber(), 3);
  // A section opened shows its title and paragraphs, and only those.
  TCRow* second = t->GetAt(2);
  ad::adfdcore_2084(d->GetDlgID());
  ASSERT_TRUE(t->ExpandRow(second));
  ad::adfdcore_2085(0);
  EXPECT_EQ(t->CountArrayItems(), 1 + t->mVisibleLines + 3);
  XMLItem* sec = Child(d->GetXML()->GetXMLRoot(), 1);
  ASSERT_TRUE(RowOf(Child(sec, 2)));
  EXPECT_EQ(RowOf(Child(sec, 2))->GetRowNumber(), 6);
  EXPECT_EQ(RowOf(Child(sec, 2))->GetID(), 5);
  EXPECT_EQ(RowOf(Child(d->GetXML()->GetXMLRoot(), 2))->GetID(), 6);
  // The last section, below the lines moved, reached by its item.
  TCRow* last = RowOf(Child(d->GetXML()->GetXMLRoot(), sections - 1));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetRowNumber(), sections - 1 + 2 + 3);
  EXPECT_EQ(last->GetID(), sections + 3);
  EXPECT_EQ(t->CountArrayItems(), 1 + sections + 3);
}

// The rows an open makes come bare (their tree cell only): a row's cells are
// made from its item when it is drawn or a reader asks for them, and until
// then it measures as its cells will.
TEST_F(Window, ARowsCellsAreMadeWhenItIsDrawnOrAskedForAndItMeasuresAsThemBefore) {
  std::string source =
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title, p*)>"
      "<!ELEMENT title (#PCDATA)><!ELEMENT p (#PCDATA)><!ATTLIST sec id ID #REQUIRED>]><doc>";
  const int sections = 2000;
  for (int i = 0; i < sections; ++i)
    source += "<sec id='s" + std::to_string(i) + "'><title>Section " + std::to_string(i) +
              "</title><p>a paragraph</p></sec>";
  source += "</doc>";
  Doc* d = OpenShown("bare.xml", source);
  CFDTreeCtrl* t = d->GetTreeControl();
  auto made = [&](int32_t i) { return !t->GetAt(i)->CellsPending(); };
  // A section far below the lines shown, reached by its line: the rows up
  // to it are made, bare.
  const int32_t k = 1000;
  TCRow* far = t->GetRowData(k - 1);
  ASSERT_TRUE(far);
  ASSERT_EQ(t->CountArrayItems(), 1 + k);
  EXPECT_EQ(t->GetAt(k), far);
  // The document element's row is selected: its cells are made; none of the
  // others' yet.
  EXPECT_TRUE(made(0));
  for (int32_t i = 1; i <= k; ++i) ASSERT_FALSE(made(i)) << i;
  // It opened: its rows are one level deeper, and bare too (the list
  // redraws the lines shown only).
  ad::adfdcore_2084(d->GetDlgID());
  ASSERT_TRUE(t->ExpandRow(far));
  ad::adfdcore_2085(0);
  ASSERT_EQ(t->CountArrayItems(), 1 + k + 2);
  EXPECT_TRUE(made(1));
  EXPECT_FALSE(made(k + 1));
  // A bare row measures as it does once its cells are made, the second time
  // from what the first kept; so does the widest row.
  ad::adfdcore_2084(d->GetDlgID());
  t->CalcHDrawPos();
  const int32_t widest = t->mWidestRow;
  for (int32_t i = k - 2; i <= k + 2; ++i) {
    SCOPED_TRACE(i);
    TCRow* r = t->GetAt(i);
    short s1 = 0, e1 = 0, s2 = 0, e2 = 0, s3 = 0, e3 = 0;
    ASSERT_TRUE(r->CellsPending());
    EXPECT_TRUE(r->GetDrawPos(t->mDialogPort, s1, e1));
    EXPECT_TRUE(r->GetDrawPos(t->mDialogPort, s2, e2));
    EXPECT_EQ(r->CountArrayItems(), t->GetModelRow()->CountArrayItems());
    EXPECT_TRUE(r->GetDrawPos(t->mDialogPort, s3, e3));
    EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(s3, e3));
    EXPECT_EQ(std::make_pair(s2, e2), std::make_pair(s3, e3));
    EXPECT_GT(e3, 40);
  }
  const unsigned char* content =
      static_cast<TCColumnString*>(t->GetAt(k + 1)->GetColumn(d->GetColumnID(Doc::kColContent)))->mText;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content + 1), content[0]), "Section 999");
  for (int32_t i = 0; i < t->CountArrayItems(); ++i) t->GetAt(i)->CountArrayItems();
  t->CalcHDrawPos();
  EXPECT_EQ(t->mWidestRow, widest);
  // The rows not made measured as they do once made.
  t->MakeAllTailRows();
  ASSERT_EQ(t->CountArrayItems(), 1 + sections + 2);
  for (int32_t i = 0; i < t->CountArrayItems(); ++i) t->GetAt(i)->CountArrayItems();
  t->CalcHDrawPos();
  EXPECT_EQ(t->mWidestRow, widest);
  ad::adfdcore_2085(0);
}

TEST_F(Window, DrawingTheListMakesTheCellsOfTheLinesShownOnly) {
  std::string source =
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (#PCDATA)>]><doc>";
  const int sections = 1000;
  for (int i = 0; i < sections; ++i) source += "<sec>text " + std::to_string(i) + "</sec>";
  source += "</doc>";
  Doc* d = OpenShown("drawn.xml", source);
  CFDTreeCtrl* t = d->GetTreeControl();
  ASSERT_GT(t->mVisibleLines, 3);
  ad::adfdcore_2084(d->GetDlgID());
  t->Draw();
  ad::adfdcore_2085(0);
  int withCells = 0;
  for (int32_t i = 1; i < t->CountArrayItems(); ++i) {
    TCRow* r = t->GetAt(i);
    if (r->GetRowNumber() < t->mVisibleLines) {
      ASSERT_FALSE(r->CellsPending()) << i;
      // As the item gives them: its name and the start of its text.
      auto* name = static_cast<TCColumnString*>(r->GetColumn(d->GetColumnID(Doc::kColName)));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->mText + 1), name->mText[0]), "sec");
    }
    withCells += !r->CellsPending();
  }
  EXPECT_LE(withCells, t->mVisibleLines + 1);
}

// A document element with more sections than lines in sight: the rows of
// those below are left to their lines at the open.
std::string LongDocument(int sections) {
  std::string source =
      "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title, p*)>"
      "<!ELEMENT title (#PCDATA)><!ELEMENT p (#PCDATA)><!ATTLIST sec id ID #REQUIRED>]><doc>";
  for (int i = 0; i < sections; ++i)
    source += "<sec id='s" + std::to_string(i) + "'><title>Section " + std::to_string(i) + "</title><p>text " +
              std::to_string(i) + "</p></sec>";
  return source + "</doc>";
}

// What the list shows and the rows behind it: the line count, the top and
// the selected line, each line's row as RowList gives it (rows reached by
// line are made here), then every row in the control's order.
std::string Shown(Doc* d) {
  CFDTreeCtrl* t = d->GetTreeControl();
  ad::adfdcore_2084(d->GetDlgID());
  int32_t selected = -1;
  ad::adfdctllst_2228(t->GetControlItemID(), &selected);
  std::string out = std::to_string(LineCount(t)) + " lines, top " + std::to_string(t->GetTopRow()) + ", line " +
                    std::to_string(selected) + " selected, current " +
                    (t->GetCurrentRow() ? std::to_string(t->GetCurrentRow()->GetRowNumber()) : "none") + "\n";
  for (int32_t line = 0; line < LineCount(t); ++line) {
    TCRow* r = t->GetRowData(line);
    XMLItem* item = r && !r->IsPropertyRow() ? reinterpret_cast<XMLItem*>(r->GetAuxData()) : nullptr;
    out += std::to_string(line) + ": " + (r ? std::to_string(r->GetRowNumber()) : "no row") + " " +
           (item ? std::to_string(item->GetID()) : "-") + "\n";
  }
  ad::adfdcore_2085(0);
  return out + RowList(d);
}

// A workspace with all its rows made at once, as a build of every row made
// them: in document order, each on its line.
Doc* OpenWhole(Doc* d, int sections) {
  CFDTreeCtrl* t = d->GetTreeControl();
  ad::adfdcore_2084(d->GetDlgID());
  t->MakeAllTailRows();
  ad::adfdcore_2085(0);
  EXPECT_EQ(t->CountArrayItems(), 1 + sections);
  XMLItem* item = d->GetXML()->GetXMLRoot()->GetChildItem();
  for (int32_t i = 1; i < t->CountArrayItems(); ++i, item = item ? item->GetNext() : nullptr) {
    TCRow* r = t->GetAt(i);
    EXPECT_EQ(r->GetID(), i);
    EXPECT_EQ(r->GetRowNumber(), i - 1);
    EXPECT_EQ(reinterpret_cast<XMLItem*>(r->GetAuxData()), item);
  }
  return d;
}

// A host that adds some of the lines left to a row's children and then
// fails: the lines it added go again, the error passes on, and the row has
// no lines left to it.
using AddLines = ad::HostFn<ad::G_adfdctllst, 2213>::Type;
AddLines gAddLines = nullptr;
TEST_F(Window, LinesTheHostFailsToAddAllOfGoAgain) {
  Doc* d = OpenShown("failing.xml", LongDocument(100));
  CFDTreeCtrl* t = d->GetTreeControl();
  TCRow* row = t->GetRowData(0);  // the first section's: no lines left to its children
  ASSERT_TRUE(row);
  const int32_t lines = LineCount(t);
  gAddLines = reinterpret_cast<AddLines>(host().implementation(ad::G_adfdctllst, 2213));
  host().override<ad::G_adfdctllst, 2213>([](int32_t list, int32_t line, int32_t count) {
    if (const int32_t e = gAddLines(list, line, count / 2)) return e;
    return int32_t(memFullErr);
  });
  EXPECT_THROW(t->DeferChildLines(row, 6), int16_t);
  host().override<ad::G_adfdctllst, 2213>(gAddLines);
  EXPECT_EQ(LineCount(t), lines);
  EXPECT_FALSE(row->GetAttribute() & kRowTailPending);
  // Added in full, they stay.
  t->DeferChildLines(row, 6);
  EXPECT_EQ(LineCount(t), lines + 6);
  EXPECT_TRUE(row->GetAttribute() & kRowTailPending);
}

// Every way a row left to its line can be reached, each against the same
// steps in a workspace with all rows made: the list, the rows and their
// cells come out the same, and the rows not reached stay unmade.
TEST_F(Window, RowsLeftToTheirLinesAreMadeWhenReachedAsAWholeBuildMadeThem) {
  const int sections = 400;
  const std::string source = LongDocument(sections);
  struct Case {
    const char* name;
    std::function<void(Doc*)> steps;
    bool staysLazy;  // rows past those reached are still unmade after
  };
  auto dlg = [](Doc* d) { ad::adfdcore_2084(d->GetDlgID()); };
  auto end = [] { ad::adfdcore_2085(0); };
  auto section = [](Doc* d, int k) { return Child(d->GetXML()->GetXMLRoot(), k); };
  auto pick = [this](Doc* d, int32_t line) {
    // As the host does for a click or an arrow key: the line selected, then
    // the list told.
    vfhost::Dialog& w = WindowOf(d);
    const int32_t list = int32_t(d->GetTreeControl()->GetControlItemID());
    w.item(list)->selected = line;
    dialogs().send(w, vfhost::kDlgItem, list, 21);
  };
  const Case cases[] = {
      {"nothing", [](Doc*) {}, true},
      {"scrolled and drawn",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         ad::adfdctllst_2240(int32_t(t->GetControlItemID()), 250);
         t->Draw();
         end();
       },
       true},
      {"scrolled and redrawn",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         ad::adfdctllst_2240(int32_t(t->GetControlItemID()), 260);
         t->UpdateTree(0);
         end();
         // Every line the host drew had its record.
         const vfhost::DialogItem& list = *WindowOf(d).item(int32_t(t->GetControlItemID()));
         ASSERT_GT(list.top, 0);
         for (int32_t line = list.top; line < list.top + t->mVisibleLines; ++line)
           EXPECT_NE(list.lines[size_t(line)], 0u) << line;
       },
       true},
      {"hit after a scroll",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         ad::adfdctllst_2240(int32_t(t->GetControlItemID()), 200);
         unsigned long info = 0;
         const Point at{short(t->mListRect.top + 2 * t->mRowHeight + 3), short(t->mListRect.left + 40)};
         TCRow* hit = t->HitTest(at, info);
         EXPECT_TRUE(hit);
         EXPECT_EQ(hit ? hit->GetRowNumber() : -1, t->GetTopRow() + 2);
         end();
       },
       true},
      {"a drag over a line past the rows made",
       [&](Doc* d) {
         vfhost::Layout& layout = model().newLayout(model().newProject("p"), "l");
         const int32_t picture = model().addPictureBox(layout).ref;
         CFDTreeCtrl* t = d->GetTreeControl();
         dlg(d);
         ad::adfdctllst_2240(int32_t(t->GetControlItemID()), 230);
         end();
         // Three lines below the top one's name (the list drawn as it scrolled).
         const Point top = OnName(d, t->GetRowData(t->GetTopRow()));
         const Point p{int16_t(top.v + 3 * t->mRowHeight), top.h};
         DocList::clickModifier = 0x100;  // a target on an element of elements
         addragoverrec r{picture, 0, p};
         dialogs().send(WindowOf(d), 25, 2, 2, &r);
         dialogs().send(WindowOf(d), 25, 2, 0, &r);
         TCRow* target = d->GetDropRow();
         ASSERT_TRUE(target);
         EXPECT_EQ(reinterpret_cast<XMLItem*>(target->GetAuxData()), section(d, int(t->GetTopRow()) + 3));
         dialogs().send(WindowOf(d), 25, 2, 3, &r);
         DocList::clickModifier = 0;
       },
       true},
      {"by line number",
       [&](Doc* d) {
         TCRow* r = d->GetTreeControl()->GetRowData(300);
         EXPECT_EQ(reinterpret_cast<XMLItem*>(r ? r->GetAuxData() : 0), section(d, 300));
       },
       true},
      {"picked far below", [&](Doc* d) { pick(d, 333); }, true},
      {"the selection moved down line by line past the rows made",
       [&](Doc* d) {
         for (int32_t line = 0; line < d->GetTreeControl()->mVisibleLines + 5; ++line) pick(d, line);
       },
       true},
      {"found by its item",
       [&](Doc* d) {
         dlg(d);
         TCRow* r = d->EnsureItemRow(Child(section(d, 350), 0));
         EXPECT_TRUE(r);
         // Gone to, as the interface's Goto does: scrolled into view and
         // selected.
         TCRow* found = d->EnsureItemRow(section(d, 360));
         ASSERT_TRUE(found);
         EXPECT_TRUE(d->GetTreeControl()->MakeRowVisible(found));
         d->GetTreeControl()->SelectRow(found);
         end();
       },
       true},
      {"an error shown far below",
       [&](Doc* d) { d->ShowError(Child(section(d, 280), 1), nullptr); }, false},
      {"collapsed and expanded again",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         TCRow* r = t->GetRowData(310);
         ASSERT_TRUE(r);
         EXPECT_TRUE(t->ExpandRow(r));
         EXPECT_TRUE(t->CollapseRow(r));
         EXPECT_TRUE(t->ExpandRow(r));
         end();
       },
       false},
      {"a section inserted after one not made",
       [&](Doc* d) {
         dlg(d);
         XMLItem* root = d->GetXML()->GetXMLRoot();
         std::vector<InsertionData> list{{section(d, 0)->GetDTDItem(), 1, kXMLElement, 0, 1, 0}};
         d->InsertTags(&list, RowOf(root), root, section(d, 390),
                       reinterpret_cast<TCRow*>(section(d, 390)->GetAuxData()), 0);
         end();
       },
       false},
      {"a section found and deleted",
       [&](Doc* d) {
         dlg(d);
         d->GetTreeControl()->SelectRow(d->EnsureItemRow(section(d, 370)));
         end();
         DeleteTagDialog dialog(d);
         ASSERT_FALSE(dialog.GetSelectionList()->empty());
         CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kDeleteTags, dialog);
         Handle id = section(d, 370)->GetAttList()->GetAt(0)->GetValue();
         EXPECT_EQ(std::string(*id, size_t(GetHandleSize(id))), "s371");
       },
       true},
      {"attribute rows shown and hidden above",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         EXPECT_TRUE(t->ShowPropertyRow(t->GetRowData(2)));
         EXPECT_TRUE(t->ShowPropertyRow(t->GetRowData(5)));
         EXPECT_TRUE(t->HidePropertyRow(t->GetRowData(2)));
         t->GetRowData(200);
         end();
       },
       true},
      {"a section expanded above and collapsed",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         TCRow* r = t->GetRowData(1);
         EXPECT_TRUE(t->ExpandRow(r));
         t->GetRowData(150);
         EXPECT_TRUE(t->ExpandRow(t->GetRowData(150)));
         EXPECT_TRUE(t->CollapseRow(r));
         t->GetRowData(250);
         end();
       },
       true},
      {"text added in the last section made, expanded",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         TCRow* r = t->GetRowData(100);
         ASSERT_TRUE(r);
         EXPECT_TRUE(t->ExpandRow(r));
         EXPECT_TRUE(d->InsertPCDATATag(section(d, 100)));
         t->GetRowData(110);
         end();
       },
       true},
      {"text added to a section not made",
       [&](Doc* d) {
         dlg(d);
         EXPECT_TRUE(d->InsertPCDATATag(section(d, 300)));
         end();
       },
       true},
      {"the view built again",
       [&](Doc* d) {
         d->GetTreeControl()->GetRowData(120);
         fdwapparamrec rebuild{};
         rebuild.message = vfhost::kDlgWindowShown;  // the tree view built again
         dlg(d);
         d->DocWAP(&rebuild);
         end();
       },
       false},
      {"texts given after a scroll, shown in one walk",
       [&](Doc* d) {
         dlg(d);
         CFDTreeCtrl* t = d->GetTreeControl();
         // The rows in sight at the open, those the scroll drew (cells
         // made) and those past them left to their lines.
         ad::adfdctllst_2240(int32_t(t->GetControlItemID()), 250);
         t->Draw();
         for (int k = 0; k < sections; ++k) {
           const std::string text = "text of " + std::to_string(k);
           Handle h = nullptr;
           ASSERT_EQ(PtrToHand(text.data(), &h, Size(text.size())), noErr);
           section(d, k)->SetTag(h, 1, nullptr);
         }
         d->SetAllAbbreviateContent(d->GetXML()->GetXMLRoot());
         // Each row whose cells are made shows its text now (in both
         // workspaces alike, so not left to the comparison).
         int drawn = 0;
         for (int32_t i = 1; i < t->CountArrayItems(); ++i) {
           TCRow* r = t->GetAt(i);
           auto* item = reinterpret_cast<XMLItem*>(r->GetAuxData());
           if (r->CellsPending() || !item || item->GetParentItem() != d->GetXML()->GetXMLRoot()) continue;
           auto* cell = static_cast<TCColumnString*>(r->GetColumn(d->GetColumnID(Doc::kColContent)));
           ASSERT_TRUE(cell && cell->mText) << i;
           Handle h = item->GetTagContent();
           EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell->mText + 1), cell->mText[0]),
                     std::string(*h, size_t(GetHandleSize(h))))
               << i;
           drawn += r->GetRowNumber() >= 250;
         }
         EXPECT_GT(drawn, 0);
         end();
       },
       true},
      {"the widest row measured",
       [&](Doc* d) {
         dlg(d);
         d->GetTreeControl()->CalcHDrawPos();
         EXPECT_GT(d->GetTreeControl()->mWidestRow, 40);
         end();
       },
       true},
  };
  int opened = 0;
  auto widest = [](Doc* d) {
    ad::adfdcore_2084(d->GetDlgID());
    d->GetTreeControl()->CalcHDrawPos();
    ad::adfdcore_2085(0);
    return d->GetTreeControl()->mWidestRow;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(++opened);
    Doc* lazy = OpenShown("lazy" + n + ".xml", source);
    ASSERT_LT(lazy->GetTreeControl()->CountArrayItems(), 1 + sections / 4);
    c.steps(lazy);
    if (c.staysLazy) {
      EXPECT_LT(lazy->GetTreeControl()->CountArrayItems(), 1 + sections);
      XMLItem* last = lazy->GetXML()->GetXMLRoot()->GetChildItem();
      while (last->GetNext()) last = last->GetNext();
      EXPECT_EQ(last->GetAuxData(), 0);
    }
    const int32_t lazyWidest = widest(lazy);
    const std::string lazyShown = Shown(lazy);
    lazy->Close(Doc::kCloseNoAsk);
    Doc* whole = OpenWhole(OpenShown("whole" + n + ".xml", source), sections);
    c.steps(whole);
    EXPECT_EQ(lazyWidest, widest(whole));
    EXPECT_EQ(lazyShown, Shown(whole));
    whole->Close(Doc::kCloseNoAsk);
  }
}

}  // namespace
