// The tag content editor: a workspace read from XML with its DTD, its edit
// field and tree control in a dialog of the test's own, rows made for its
// items and attributes; the field's lines and images as the editor shows
// them, clicks on the images, writing back, and the rows' abbreviations.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/Quickdraw.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"

namespace {

using vfhost::host;
using xmltest::BE16;
using xmltest::PStr;

constexpr int16_t kDialog = 39200;

const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE doc ["
    "<!ELEMENT doc (title, e*)><!ELEMENT title (#PCDATA)><!ELEMENT e EMPTY>"
    "<!ATTLIST e id ID #IMPLIED r1 IDREF #IMPLIED r2 IDREF \"b\" rs IDREFS #IMPLIED rf IDREF #FIXED \"a\""
    " nt NMTOKENS #IMPLIED en (x|y|z) #IMPLIED ent ENTITY #IMPLIED c CDATA #IMPLIED>"
    "<!ATTLIST doc er ENTITY #REQUIRED>"
    "<!NOTATION gif SYSTEM \"gif\">"
    "<!ENTITY p1 SYSTEM \"p1.gif\" NDATA gif><!ENTITY p2 SYSTEM \"p2.gif\" NDATA gif>"
    "]>"
    "<doc er=\"p1\"><title>Hello</title><e id=\"a\"/><e id=\"b\"/><e/></doc>";

// The window stand-in: its messages go to the workspace's edit field, and a
// style click to the editor, as the workspace window passes them.
struct Window : WAPCB {
  long Proc(fdwapparamrec* r) {
    if (r->message == kWAPCreate) reinterpret_cast<fdcreaterec*>(r->value)->resourceid = kDialog;
    if (doc && doc->GetTEControl()) doc->GetTEControl()->DoMessage(*r);
    if (r->message == 0x20000004 && doc && r->data)
      doc->VEStyleClick(static_cast<StyleClickRec*>(const_cast<void*>(r->data)));
    return 0;
  }
  Doc* doc = nullptr;
};

// A line of the list field: its text and which image is in front of it
// ('x' check box on, 'o' off, '*' radio on, '.' off, ' ' none).
struct Line {
  std::string text;
  char image;
  bool operator==(const Line& o) const { return text == o.text && image == o.image; }
};
std::ostream& operator<<(std::ostream& s, const Line& l) { return s << "{" << l.text << " " << l.image << "}"; }
using Lines = std::vector<Line>;

std::string Bytes(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string("<none>"); }

Handle NewBytes(const std::string& s) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(s.data(), &h, Size(s.size())), noErr);
  return h;
}

class TagContent : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
    std::string items = BE16(10);
    for (int i = 1; i <= 10; ++i) {
      // Item 2 the tree's list, item 10 the edit field; the rest labels.
      const int top = i == 2 ? 20 : i == 10 ? 230 : 340 + 2 * i, bottom = i == 2 ? 220 : i == 10 ? 330 : top + 1;
      items += BE16(i == 2 || i == 10 ? 0 : 8) + BE16(top) + BE16(20) + BE16(bottom) + BE16(420) + PStr("");
    }
    AddTestResource(FourCC("DLOG"), kDialog, BE16(40) + BE16(40) + BE16(400) + BE16(500) + PStr("Workspace"));
    AddTestResource(FourCC("DITL"), kDialog, items);
    for (int i = 0; i < 4; ++i) icons_[i] = GetCIcon(int16_t(20215 + i));
  }
  void TearDown() override {
    for (auto& d : vfhost::dialogs().all())
      if (d->open) vfhost::dialogs().close(d->id);
    doc_.reset();
    for (CIconHandle i : icons_)
      if (i) DisposeCIcon(i);
    VEdit::ShutDown();
    ShellTest::TearDown();
  }

  void Load() {
    const std::string path = disk() + "/Documents/src.xml";
    std::ofstream(path, std::ios::binary) << kSource;
    host().alertAnswers().push_back(1);  // open the foreign file
    DocRead r;
    ASSERT_TRUE(r.Open(U16String(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()),
                                 U16String::kDefault),
                       DocRead::kOPENF_SURPRESSPROMPT));
    host().alerts().clear();
    doc_ = std::make_unique<Doc>();
    DocList::thisOne->DecrementDocCount();  // made outside the list: takes no id
    doc_->AdoptTree(r.MoveXMLOwnership(), true);
    auto* field = new VEdit(10, 12398864, 14);
    auto* tree = new CFDTreeCtrl;
    tree->TVCreate(0, 2, 16, 0, -1);
    long column = 0;
    tree->AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, column, nullptr, 0, 0, 0);
    tree->AppendNewColumn(kCellString, kCellSelectable, 0, kBaseRowStart, column, nullptr, 0, 0, 0);
    doc_->AttachWindowControls(0, nullptr, field, tree, column);
    window_.doc = doc_.get();
    fdlgid id = 0;
    window_.CreateWAP(2, static_cast<WAPProc>(&Window::Proc), nullptr, &id, tree);
    vfhost::Dialog* d = vfhost::dialogs().find(id);
    ASSERT_NE(d, nullptr);
    doc_->AttachWindowControls(id, vfhost::dialogs().windowOf(*d), field, tree, column);
    AddRows(doc_->GetXML()->GetXMLRoot(), nullptr);
    field->EnableControl(true, false);
  }
  // A row for every item, and property rows for the attributes.
  void AddRows(XMLItem* item, TCRow* parent) {
    for (; item; item = item->GetNext()) {
      TCRow* row = Tree().InsertRow(0, parent, kRowLast, 0);
      row->SetAuxData(reinterpret_cast<intptr_t>(item));
      item->SetAuxData(reinterpret_cast<intptr_t>(row));
      if (XMLAttList* list = item->GetAttList())
        for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
          TCRow* p = Tree().NewPropertyRow(row, 0);
          row->AddProperty(p);
          p->SetAuxData(reinterpret_cast<intptr_t>(list->GetAt(i)));
          list->GetAt(i)->SetAuxData(reinterpret_cast<intptr_t>(p));
        }
      AddRows(item->GetChildItem(), row);
    }
  }
  CFDTreeCtrl& Tree() { return *doc_->GetTreeControl(); }
  VEdit& Field() { return *doc_->GetTEControl(); }
  XMLItem* Element(int n) {  // the nth child of the root
    XMLItem* i = doc_->GetXML()->GetXMLRoot()->GetChildItem();
    while (n-- > 0) i = i->GetNext();
    return i;
  }
  // An attribute of the nth child of the root (-1: of the root).
  XMLAttribute* Attribute(const std::string& name, int element = 3) {
    XMLAttList* list = (element < 0 ? doc_->GetXML()->GetXMLRoot() : Element(element))->GetAttList();
    for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
      U16String n(*list->GetAt(i)->GetName());
      n.ToEncoding(U16String::kDefault);
      if (std::string(reinterpret_cast<const char*>(n.GetStrStart()), size_t(n.BytesLen())) == name)
        return list->GetAt(i);
    }
    ADD_FAILURE() << name;
    return nullptr;
  }
  static TCRow* RowOf(XMLAttribute* a) { return reinterpret_cast<TCRow*>(a->GetAuxData()); }
  static TCRow* RowOf(XMLItem* i) { return reinterpret_cast<TCRow*>(i->GetAuxData()); }
  static void Set(XMLAttribute* a, const char* value) { a->SetValue(value ? NewBytes(value) : nullptr, 0); }

  Lines Shown() {
    Lines out;
    VEdit& f = Field();
    for (long i = 0; i < f.GetListItemCount(); ++i) {
      long start = 0, end = 0;
      f.GetListItemOffset(i, start, end);
      Handle picture = nullptr;
      char image = ' ';
      if (f.GetImageAtPos(start, &picture, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        image = '?';
        for (int k = 0; k < 4; ++k)
          if (picture && icons_[k] && GetHandleSize(picture) == GetHandleSize(Handle(icons_[k])) &&
              std::memcmp(*picture, *Handle(icons_[k]), size_t(GetHandleSize(picture))) == 0)
            image = "xo*."[k];
      }
      Handle t = f.GetListItemText(i);
      out.push_back({t ? std::string(*t, size_t(GetHandleSize(t))) : std::string(), image});
      if (t) DisposeHandle(t);
    }
    return out;
  }
  std::string FieldText() {
    Handle h = Field().GetText();
    std::string s = h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
    if (h) DisposeHandle(h);
    return s;
  }
  // A click on the image in front of a list line, as the field reports it.
  void ClickImage(long line) {
    StyleClickRec c{};
    c.style.flags = VESF_OBJECT;
    c.value = int32_t(line);
    doc_->VEStyleClick(&c);
  }
  void ClickFreeEntry(long line) {
    StyleClickRec c{};
    c.style.flags = VESF_EDITITEM;
    c.value = int32_t(line);
    doc_->VEStyleClick(&c);
  }
  std::string Column(TCRow* row) {
    auto* cell = static_cast<TCColumnString*>(row->GetColumn(doc_->GetTagContentStrID()));
    const unsigned char* t = cell->mText;
    return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
  }

  std::unique_ptr<Doc> doc_;
  Window window_;
  CIconHandle icons_[4] = {};
};

TEST_F(TagContent, AttributesShowTheirChoicesWithTheImagesOfTheirValue) {
  Load();
  const std::string other = "Other: ", none = "No value", blank = "__________";
  struct Case {
    const char* attribute;
    const char* value;  // null: no own value
    Lines lines;
    bool editItemEmpty;
    long selected;  // the last line that is on
  } cases[] = {
      // An IDREF naming no ID: the free entry holds it.
      {"r1", "zz", {{none, '.'}, {"a", '.'}, {"b", '.'}, {other + "zz", '*'}}, false, 3},
      {"r1", "b", {{none, '.'}, {"a", '.'}, {"b", '*'}, {other + blank, '.'}}, true, 2},
      {"r1", nullptr, {{none, '*'}, {"a", '.'}, {"b", '.'}, {other + blank, '.'}}, true, 0},
      // A default and no own value: the default line; the same value as
      // the default: its own line.
      {"r2", nullptr, {{"Default: b", '*'}, {"b", '.'}, {"a", '.'}, {"b", '.'}, {other + blank, '.'}}, true, 0},
      {"r2", "b", {{"Default: b", '.'}, {"b", '*'}, {"a", '.'}, {"b", '.'}, {other + blank, '.'}}, true, 1},
      // A token twice turns its line off; the free entry has the whole value.
      {"rs", "b a b", {{none, 'o'}, {"a", 'x'}, {"b", 'o'}, {other + "b a b", 'x'}}, false, 3},
      {"en", "y", {{none, '.'}, {"x", '.'}, {"y", '*'}, {"z", '.'}}, true, 2},
      {"ent", "p2", {{none, '.'}, {"p1", '.'}, {"p2", '*'}}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " " + (c.value ? c.value : "(none)"));
    XMLAttribute* a = Attribute(c.attribute);
    Set(a, c.value);
    Field().SetEditItemEmpty(true);
    doc_->ShowTagContent(RowOf(a));
    EXPECT_TRUE(Field().IsListControl());
    EXPECT_EQ(Shown(), c.lines);
    EXPECT_EQ(velistgetselection(Field().GetVEHandle()) - 1, c.selected);
    if (std::string(c.attribute).rfind('r', 0) == 0) {
      EXPECT_EQ(Field().GetEditItemEmpty(), c.editItemEmpty);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(Field().GetEditItemEmptyStr() + 1)), blank);
    }
    EXPECT_FALSE(Field().GetContentModify());
  }
}

TEST_F(TagContent, PlainAttributesAndItemsShowTheirTextInAnEditField) {
  Load();
  XMLAttribute* fixed = Attribute("rf");
  doc_->ShowTagContent(RowOf(fixed));
  EXPECT_FALSE(Field().IsListControl());
  EXPECT_EQ(FieldText(), "a");
  // A fixed value ignores clicks on the field.
  ClickImage(0);
  EXPECT_EQ(FieldText(), "a");
  EXPECT_FALSE(Field().GetContentModify());
  // Name tokens: names, with spaces for a list of them.
  XMLAttribute* tokens = Attribute("nt");
  Set(tokens, "x y");
  doc_->ShowTagContent(RowOf(tokens));
  EXPECT_EQ(FieldText(), "x y");
  EXPECT_EQ((**Field().GetVEHandle()).xmlValidation, uint32_t(VEXML_NAME | VEXML_NAMECHAR | VEXML_SPACE));
  doc_->ShowTagContent(RowOf(Attribute("id", 1)));
  EXPECT_EQ(FieldText(), "a");
  EXPECT_EQ((**Field().GetVEHandle()).xmlValidation, uint32_t(VEXML_NAME));
  // An item's content; no row empties the field.
  doc_->ShowTagContent(RowOf(Element(0)));
  EXPECT_EQ(FieldText(), "Hello");
  EXPECT_EQ((**Field().GetVEHandle()).xmlValidation, 0u);
  doc_->ShowTagContent(nullptr);
  EXPECT_EQ(Field().GetTextLen(), 0);
}

TEST_F(TagContent, ClickingAnIdTurnsTheDefaultLineOffAndWritingBackStoresIt) {
  Load();
  XMLAttribute* a = Attribute("r2");
  a->ClearValue();
  doc_->ShowTagContent(RowOf(a));
  ClickImage(2);
  EXPECT_EQ(Shown()[0].image, '.');
  EXPECT_EQ(Shown()[2].image, '*');
  EXPECT_TRUE(Field().GetContentModify());
  // The click leaves the field as it was: not modifiable in list mode.
  EXPECT_EQ(Field().GetFlags() & 0x40000, 0);
  const size_t mark = log().mark();
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(Bytes(a->GetValue()), "a");
  EXPECT_EQ(Column(RowOf(a)), "a");
  EXPECT_TRUE(doc_->IsContentDirty());
  EXPECT_FALSE(Field().GetContentModify());
  EXPECT_EQ(Count("aderror 627", mark), 1u);
  EXPECT_EQ(doc_->GetLastError(), 0);
  // The default line clears the value again.
  ClickImage(0);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(a->GetValue(), nullptr);
}

TEST_F(TagContent, AMouseClickOnAListImageReachesTheEditorThroughTheDialog) {
  Load();
  XMLAttribute* a = Attribute("en");
  Set(a, "x");
  doc_->ShowTagContent(RowOf(a));
  ASSERT_EQ(Shown()[1].image, '*');
  // The image in front of "z": inside it, halfway down its line.
  VEHandle f = Field().GetVEHandle();
  long start = 0, end = 0;
  Field().GetListItemOffset(3, start, end);
  Point pt{};
  short top = 0, bottom = 0;
  vegetpossub(f, start, 0, &pt, &top, &bottom);
  vfhost::Dialog* d = vfhost::dialogs().find(doc_->GetDlgID());
  ASSERT_NE(d, nullptr);
  const Point origin = cl::WindowOrigin(vfhost::dialogs().windowOf(*d));
  const Point where{int16_t(origin.v + (top + bottom) / 2), int16_t(origin.h + pt.h + 5)};
  cl::test::SetMouse(where, false);
  EventRecord click{mouseDown, 0, TickCount(), where, 0};
  EXPECT_EQ(vfhost::dialogs().controlMessage(*d, 10, 0xE0, &click), 1);
  EXPECT_EQ(Shown(), (Lines{{"No value", '.'}, {"x", '.'}, {"y", '.'}, {"z", '*'}}));
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(Bytes(a->GetValue()), "z");
  // A click into a reference's free entry makes it the chosen line.
  XMLAttribute* r = Attribute("r1");
  Set(r, "a");
  doc_->ShowTagContent(RowOf(r));
  Field().GetListItemOffset(3, start, end);
  vegetpossub(f, end - 2, 0, &pt, &top, &bottom);
  const Point into{int16_t(origin.v + (top + bottom) / 2), int16_t(origin.h + pt.h)};
  cl::test::SetMouse(into, false);
  uint32_t ticks = 0;
  Delay(GetDblTime() + 1, &ticks);
  EventRecord free{mouseDown, 0, TickCount(), into, 0};
  EXPECT_EQ(vfhost::dialogs().controlMessage(*d, 10, 0xE0, &free), 1);
  EXPECT_EQ(Shown(), (Lines{{"No value", '.'}, {"a", '.'}, {"b", '.'}, {"Other: __________", '*'}}));
  EXPECT_TRUE(veisedititem());
  // Showing another attribute leaves that edit: the field losing the focus
  // later changes nothing in the new lines.
  doc_->ShowTagContent(RowOf(a));
  EXPECT_EQ(vfhost::dialogs().controlMessage(*d, 10, 0x27), 1);
  EXPECT_EQ(Shown(), (Lines{{"No value", '.'}, {"x", '.'}, {"y", '.'}, {"z", '*'}}));
  // Showing another value leaves the edit first; a click into the new free
  // entry edits it, and all of it is written back.
  std::string longValue;
  for (int i = 0; i < 40; ++i) longValue += "word" + std::to_string(i) + " ";
  longValue += "end";
  Set(r, longValue.c_str());
  doc_->ShowTagContent(RowOf(r));
  Field().GetListItemOffset(3, start, end);
  vegetpossub(f, start + 40, 0, &pt, &top, &bottom);  // past the image and the label
  const Point again{int16_t(origin.v + (top + bottom) / 2), int16_t(origin.h + pt.h)};
  cl::test::SetMouse(again, false);
  Delay(GetDblTime() + 1, &ticks);
  EventRecord edit{mouseDown, 0, TickCount(), again, 0};
  EXPECT_EQ(vfhost::dialogs().controlMessage(*d, 10, 0xE0, &edit), 1);
  EXPECT_FALSE(Field().IsListControl());
  EXPECT_EQ(Shown().back(), (Line{"Other: " + longValue, '*'}));
  Field().SetContentModify(true);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(r)));
  EXPECT_EQ(Bytes(r->GetValue()), longValue);
}

TEST_F(TagContent, TheFreeEntryOfAnIdrefTakesOverFromTheIdLines) {
  Load();
  XMLAttribute* a = Attribute("r1");
  Set(a, "a");
  doc_->ShowTagContent(RowOf(a));
  ASSERT_EQ(Shown()[1].image, '*');
  ClickFreeEntry(3);
  EXPECT_EQ(Shown()[1].image, '.');
  EXPECT_EQ(Shown()[3].image, '*');
  EXPECT_EQ((**Field().GetVEHandle()).xmlValidation & VEXML_NAME, uint32_t(VEXML_NAME));
  // The placeholder stores nothing; typed text after the label is the value.
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(a->GetValue(), nullptr);
  Set(a, "zz");
  doc_->ShowTagContent(RowOf(a));
  // The value after the label is the edit item the field lets the user type in.
  long start = 0, end = 0;
  Field().GetListItemOffset(3, start, end);
  std::string editItem;
  for (long o = start; o < end; ++o) {
    VESTYLEREC style;
    long from = 0, to = 0;
    Field().GetStyleAtPos(o, style, from, to);
    if (style.flags & VESF_EDITITEM) editItem += char(vecharat(Field().GetVEHandle(), o));
  }
  EXPECT_EQ(editItem, "zz");
  Field().SetContentModify(true);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(Bytes(a->GetValue()), "zz");
}

TEST_F(TagContent, IdrefsJoinTheirCheckedLinesOnceAndTheNoValueLineClearsThem) {
  Load();
  XMLAttribute* a = Attribute("rs");
  Set(a, "a");
  doc_->ShowTagContent(RowOf(a));
  ASSERT_EQ(Shown(), (Lines{{"No value", 'o'}, {"a", 'x'}, {"b", 'o'}, {"Other: a", 'x'}}));
  ClickImage(2);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  // The free entry's "a" is the checked line's: it is not repeated.
  EXPECT_EQ(Bytes(a->GetValue()), "a b");
  doc_->ShowTagContent(RowOf(a));
  ClickImage(0);
  EXPECT_EQ(Shown(), (Lines{{"No value", 'x'}, {"a", 'o'}, {"b", 'o'}, {"Other: a b", 'o'}}));
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(a->GetValue(), nullptr);
  EXPECT_EQ(Column(RowOf(a)), "");
}

TEST_F(TagContent, ARequiredEntityChosenWithoutAValueLosesItsValueNotTakesTheLabel) {
  Load();
  XMLAttribute* a = Attribute("er", -1);
  doc_->ShowTagContent(RowOf(a));
  ASSERT_EQ(Shown(), (Lines{{"No value", '.'}, {"p1", '*'}, {"p2", '.'}}));
  ClickImage(0);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(a->GetValue(), nullptr);
}

TEST_F(TagContent, NameTokensAreNormalisedAndTheFieldReloaded) {
  Load();
  XMLAttribute* a = Attribute("nt");
  doc_->ShowTagContent(RowOf(a));
  Handle typed = NewBytes("  a   b  ");
  Field().SetText(typed, 0, false);
  DisposeHandle(typed);
  Field().SetContentModify(true);
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(a)));
  EXPECT_EQ(Bytes(a->GetValue()), "a b");
  EXPECT_EQ(FieldText(), "a b");
}

TEST_F(TagContent, TextGoesBackIntoItemsThatHoldTextOnly) {
  Load();
  XMLItem* root = doc_->GetXML()->GetXMLRoot();
  root->SetTag(NewBytes("old"), 1, nullptr);
  XMLItem* title = Element(0);
  struct Case {
    XMLItem* item;
    std::string shown, stored;
  } cases[] = {{root, "old", "old"}, {title, "Hello", "new"}};
  for (const Case& c : cases) {
    doc_->ShowTagContent(RowOf(c.item));
    EXPECT_EQ(FieldText(), c.shown);
    Handle typed = NewBytes("new");
    Field().SetText(typed, 0, false);
    DisposeHandle(typed);
    // Unmodified: nothing is written.
    Field().SetContentModify(false);
    EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(c.item)));
    EXPECT_NE(Bytes(c.item->GetTagContent()), "new");
    Field().SetContentModify(true);
    EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(c.item)));
    EXPECT_EQ(Bytes(c.item->GetTagContent()), c.stored);
  }
  EXPECT_TRUE(title->IsTagged());
  EXPECT_EQ(Column(RowOf(title)), "new");
}

TEST_F(TagContent, TextThatCannotBeTakenLeavesTheContentAndIsReported) {
  Load();
  XMLItem* title = Element(0);
  doc_->ShowTagContent(RowOf(title));
  Handle typed = NewBytes("new");
  Field().SetText(typed, 0, false);
  DisposeHandle(typed);
  Field().SetContentModify(true);
  const size_t reports = host().errorReports().size();
  cl::test::FailAllocations(0, 1000);
  const bool taken = doc_->SetTagContentFromEditBox(RowOf(title));
  cl::test::FailAllocations(0, 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(Bytes(title->GetTagContent()), "Hello");
  EXPECT_EQ(doc_->GetLastError(), memFullErr);
  ASSERT_EQ(host().errorReports().size(), reports + 1);
  EXPECT_EQ(host().errorReports().back().number, memFullErr);
  EXPECT_FALSE(doc_->IsContentDirty());
  // The edit is still pending: the next try takes it.
  EXPECT_TRUE(doc_->SetTagContentFromEditBox(RowOf(title)));
  EXPECT_EQ(Bytes(title->GetTagContent()), "new");
  EXPECT_EQ(doc_->GetLastError(), 0);
}

TEST_F(TagContent, RowsShowTheFirstBytesOfTheirContentUpToAStopByte) {
  Load();
  struct Case {
    std::string content, shown;
  } cases[] = {
      {std::string(250, 'x'), std::string(200, 'x') + "..."},
      {std::string(200, 'y'), std::string(200, 'y') + "..."},
      {std::string(199, 'z'), std::string(199, 'z')},
      {"abc\rmore", "abc..."},
      {"abc\r", "abc"},
      {"ab\x07" "c", "ab..."},
      {"a\tb", "a\tb"},
  };
  XMLItem* title = Element(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 10));
    title->SetTag(NewBytes(c.content), 1, nullptr);
    doc_->SetAbbreviateContent(title);
    EXPECT_EQ(Column(RowOf(title)), c.shown);
  }
  title->RemoveTag();
  doc_->SetAbbreviateContent(title);
  EXPECT_EQ(Column(RowOf(title)), "");
  // The whole subtree, attributes aside.
  XMLItem* e = Element(1);
  e->SetTag(NewBytes("text"), 1, nullptr);
  title->SetTag(NewBytes("more"), 1, nullptr);
  doc_->SetAllAbbreviateContent(doc_->GetXML()->GetXMLRoot());
  EXPECT_EQ(Column(RowOf(e)), "text");
  EXPECT_EQ(Column(RowOf(title)), "more");
  EXPECT_EQ(Column(RowOf(Attribute("id", 1))), "");
  doc_->SetAbbreviateContent(Attribute("id", 1));
  EXPECT_EQ(Column(RowOf(Attribute("id", 1))), "a");
}

TEST(StopAbbrevChar, StopsAtBellAndTheLineBreaks) {
  for (int c = 0; c < 256; ++c) {
    const unsigned char b = static_cast<unsigned char>(c);
    EXPECT_EQ(StopAbbrevChar(b), c == 7 || c == 10 || c == 11 || c == 12 || c == 13) << c;
  }
}

}  // namespace
