// Placing imported style sheets in a vfhost document: conflicts settled by
// the import's option, a script or the dialogs; references rewritten to
// document numbers; the conflict and rename dialogs and the descriptions
// they show.
#include <set>

#include "StyleManagerFixture.h"

namespace wordfilter_test {
namespace {

using vfhost::check;
using vfhost::click;
using vfhost::edit;
using Names = std::vector<std::string>;

constexpr int16_t Direct(int16_t value) { return int16_t(0x8000 | (value + 5)); }

// Conflicts settled without asking, and with the user's repeated choice.
TEST_F(StyleManagerTest, ConflictsAreSettledByOptionScriptOrRepeatedChoice) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool scripting;
    std::vector<vfhost::DialogStep> conflictScript;  // empty: no dialog expected
    Names docChars, docParas;                        // after the run
    int16_t emphasisNumber, headingNumber;           // where the imported ids 7 and 9 went
    Fixed emphasisSize;                              // the document's Emphasis afterwards
  } cases[] = {
      {"ask, the document's style with repeat", 0x10, false, {check(5, 1), click(4)},
       {"Normal", "Emphasis", "Quote"}, {"Normal", "Heading"}, 2, 2, 12 << 16},
      {"from a script: numbered", 0x10, true, {},
       {"Normal", "Emphasis", "Quote", "Emphasis1", "Quote1"}, {"Normal", "Heading", "Heading1"}, 4, 3, 12 << 16},
      {"rename", 0x20, false, {}, {"Normal", "Emphasis", "Quote", "Emphasis1", "Quote1"},
       {"Normal", "Heading", "Heading1"}, 4, 3, 12 << 16},
      {"the imported definition", 0x40, false, {}, {"Normal", "Emphasis", "Quote"}, {"Normal", "Heading"}, 2, 2,
       14 << 16},
      {"the document's definition", 0x80, false, {}, {"Normal", "Emphasis", "Quote"}, {"Normal", "Heading"}, 2, 2,
       12 << 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!layout_) Start();
    layout_->charStyleSheets = {Char("Normal")};
    layout_->paraStyleSheets.clear();
    addDocPara(Para("Normal"));
    txtstylerec emphasis = Char("Emphasis", 3);
    emphasis.head.hostflags = 0xE0;
    addDocChar(emphasis);
    addDocChar(Char("Quote", 3));
    addDocPara(Para("Heading", 0, 10 << 16));
    worddupflags = c.flags;
    gIsAppleScripting = c.scripting;
    if (!c.conflictScript.empty()) dialogs().script(19900, c.conflictScript);
    const size_t before = dialogs().all().size();
    begin();
    txtstylerec e = Char("Emphasis", 3, 14 << 16), q = Char("Quote", 5);
    parastylerec h = Para("Heading", 0, 20 << 16);
    add(7, &e, false);
    add(8, &q, false);
    add(9, &h, true);
    ASSERT_EQ(SM_STUB_StyleManager(), 0);
    EXPECT_EQ(charNames(), c.docChars);
    EXPECT_EQ(paraNames(), c.docParas);
    EXPECT_EQ(map(7, false), c.emphasisNumber);
    EXPECT_EQ(map(9, true), c.headingNumber);
    EXPECT_EQ(layout_->charStyleSheets[1].attributes.size, c.emphasisSize);
    // Host flags of the replaced style stay the document's.
    EXPECT_EQ(layout_->charStyleSheets[1].head.hostflags & 0xE0, 0xE0);
    // One dialog at most: the repeat flag answers every later conflict.
    EXPECT_EQ(dialogs().all().size() - before, c.conflictScript.empty() ? 0u : 1u);
    if (c.flags == 0x80 || !c.conflictScript.empty()) {
      EXPECT_EQ(entry(false, 0).verify, 0);
    }
    SM_STUB_DeinitStyleManager(FourCC("WRD0"));
  }
}

TEST_F(StyleManagerTest, EqualStylesAreNotAddedTwiceNorRewritten) {
  Start();
  txtstylerec emphasis = Char("Emphasis", 3);
  emphasis.head.nextstyle = 3;  // rewritten styles get 0 here
  addDocChar(emphasis);
  // Its next style is itself: equal to a document style naming its own
  // number.
  addDocPara(Para("Body", 2));
  begin();
  txtstylerec e = Char("Emphasis", 3);
  parastylerec b = Para("Body", Direct(-1));
  add(7, &e, false);
  add(9, &b, true);
  size_t mark = log().entries().size();
  ASSERT_EQ(SM_STUB_StyleManager(), 0);
  EXPECT_EQ(charNames(), (Names{"Normal", "Emphasis"}));
  EXPECT_EQ(paraNames(), (Names{"Normal", "Body"}));
  EXPECT_EQ(map(7, false), 2);
  EXPECT_EQ(map(9, true), 2);
  EXPECT_EQ(entry(false, 0).verify, 0);
  EXPECT_EQ(entry(true, 0).verify, 0);
  EXPECT_EQ(layout_->charStyleSheets[1].head.nextstyle, 3);
  EXPECT_TRUE(dialogs().all().empty());
  for (const std::string& n : log().names(mark)) EXPECT_NE(n, "adstyle 1864");
}

TEST_F(StyleManagerTest, RenamingNumbersTheName) {
  struct Case {
    std::string name;
    Names existing;
    std::string renamed;
  } cases[] = {
      {"Body", {}, "Body1"},
      {"Body", {"Body1"}, "Body2"},
      {std::string(63, 'x'), {}, std::string(62, 'x') + "1"},
      {std::string(63, 'x'), {std::string(62, 'x') + "1"}, std::string(62, 'x') + "2"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renamed);
    layout_->paraStyleSheets.resize(1);
    addDocPara(Para(c.name));
    for (auto& n : c.existing) addDocPara(Para(n));
    parastylerec s = Para(c.name);
    EXPECT_EQ(renamedupstyle(&s, true), 1);
    EXPECT_EQ(NameOf(s.head), c.renamed);
  }
  // Ten numbers on: the digits move back so the name keeps 63 characters.
  layout_->paraStyleSheets.resize(1);
  const std::string base(63, 'y');
  addDocPara(Para(base));
  for (int n = 1; n <= 9; ++n) addDocPara(Para(std::string(62, 'y') + std::to_string(n)));
  parastylerec s = Para(base);
  renamedupstyle(&s, true);
  EXPECT_EQ(NameOf(s.head), std::string(61, 'y') + "10");
}

TEST_F(StyleManagerTest, ReferencesBecomeDocumentNumbers) {
  Start();
  begin();
  parastylerec normal = Para("Normal"), a = Para("A", 2), b = Para("B", Direct(-1));
  a.head.basedon = -2;  // the caller's style 0
  a.charstyle = 5;
  b.head.basedon = Direct(1);
  txtstylerec c = Char("C", 4);
  c.head.basedon = Direct(0);
  c.head.nextstyle = 3;
  add(0, &normal, true);
  add(1, &a, true);
  add(2, &b, true);
  add(5, &c, false);
  ASSERT_EQ(SM_STUB_StyleManager(), 0);
  ASSERT_EQ(paraNames(), (Names{"Normal", "A", "B"}));
  const parastylerec& da = layout_->paraStyleSheets[1].record;
  const parastylerec& db = layout_->paraStyleSheets[2].record;
  EXPECT_EQ(da.head.basedon, 1);
  EXPECT_EQ(da.head.nextstyle, 3);
  EXPECT_EQ(da.charstyle, 2);
  EXPECT_EQ(db.head.basedon, 1);
  EXPECT_EQ(db.head.nextstyle, 3);
  EXPECT_EQ(layout_->charStyleSheets[1].head.basedon, 0);
  EXPECT_EQ(layout_->charStyleSheets[1].head.nextstyle, 0);
}

TEST_F(StyleManagerTest, TwoEntriesOfOneNumberAreRewrittenOnce) {
  Start();
  worddupflags = 0;  // differing styles are added (the host then finds them)
  begin();
  parastylerec first = Para("New", 3), second = Para("New", 4, 5 << 16);
  add(3, &first, true);
  add(4, &second, true);
  size_t mark = log().entries().size();
  ASSERT_EQ(SM_STUB_StyleManager(), 0);
  EXPECT_EQ(map(3, true), 2);
  EXPECT_EQ(map(4, true), 2);
  int rewrites = 0;
  for (const std::string& n : log().names(mark)) rewrites += n == "adstyle 1864";
  EXPECT_EQ(rewrites, 1);
  EXPECT_EQ(layout_->paraStyleSheets[1].record.head.nextstyle, 2);
}

TEST_F(StyleManagerTest, AStyleThatCannotBePlacedEndsTheRunWith9) {
  Start();
  begin();
  model().makeCurrent(nullptr, nullptr);
  txtstylerec e = Char("Emphasis");
  add(7, &e, false);
  EXPECT_EQ(SM_STUB_StyleManager(), 9);
  int32_t r = 0;
  map(7, false, &r);
  EXPECT_EQ(r, 8);
  EXPECT_EQ(entry(false, 0).number, 1);
}

// The conflict dialog: its controls, its text, its choices.
TEST_F(StyleManagerTest, ConflictDialogControlsTextAndChoices) {
  struct Case {
    const char* name;
    std::vector<vfhost::DialogStep> script;
    int32_t answer;  // the packed repeat flag and choice
  } cases[] = {
      {"auto-rename", {click(2)}, 2},
      {"use new", {click(3)}, 3},
      {"use existing, repeat", {check(5, 1), click(4)}, 65536 + 4},
      {"repeat toggled twice", {check(5, 1), check(5, 0), click(4)}, 4},
  };
  Start();
  begin();  // the caller's name for the title
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs().script(19900, c.script);
    txtstylerec d = Char("Emphasis", 3), s = Char("Emphasis", 4);
    size_t mark = log().entries().size();
    EXPECT_EQ(wantdupstyle(&d, &s, false, 0), c.answer);
    vfhost::Dialog* dlg = dialogs().byResource(19900);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->result, 2);
    EXPECT_EQ(dlg->title, "Word Filter");
    EXPECT_EQ(dlg->item(6)->text, "A character style sheet of this name is already in the document.");
    EXPECT_TRUE(dlg->item(1)->button && dlg->item(4)->button && dlg->item(5)->checkBox);
    EXPECT_TRUE(dlg->item(7)->listControl && dlg->item(8)->listControl);
    std::vector<std::vector<int64_t>> made;
    for (size_t i = mark; i < log().entries().size(); ++i) {
      const auto& e = log().entries()[i];
      if (e.name == "adfdctlbtn 2154" || e.name == "adfdctlssi 2313") made.push_back(e.args);
    }
    EXPECT_EQ(made, (std::vector<std::vector<int64_t>>{
                        {1, 1, 2}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {7, 13, 0, 2}, {8, 13, 0, 2}}));
    // The lists shown are released when the dialog is over.
    for (const auto& r : dialogs().records) EXPECT_TRUE(r.released);
  }
}

// Rename from the conflict dialog: an empty name disables OK, a name the
// document has keeps the dialog open with the message; a cancelled rename
// keeps the conflict dialog open.
TEST_F(StyleManagerTest, RenameDialog) {
  Start();
  addDocPara(Para("Taken"));
  dialogs().script(19800, {edit(5, ""), edit(5, "Taken"), click(1), edit(5, "Fresh"), click(1)});
  dialogs().script(19900, {click(1), click(2)});
  parastylerec d = Para("Body", 0, 1 << 16), s = Para("Body", 0, 2 << 16);
  EXPECT_EQ(wantdupstyle(&d, &s, true, 2), 1);  // the choice of a new name
  EXPECT_EQ(NameOf(s.head), "Fresh");
  vfhost::Dialog* rename = dialogs().byResource(19800);
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->result, 2);
  EXPECT_EQ(rename->item(3)->text, "Enter a new name for the imported paragraph style sheet.");
  EXPECT_TRUE(rename->item(1)->enabled);
  ASSERT_FALSE(vfhost::host().errorReports().empty());
  EXPECT_EQ(vfhost::host().errorReports().back().number, renameerror);
  EXPECT_EQ(vfhost::host().errorTexts()[renameerror], "A paragraph style sheet of this name already exists.");
  EXPECT_EQ(rename->focus, 5);
  // Closed by the hit of item 1 after the rename: the click of item 2 never came.
  EXPECT_EQ(dialogs().byResource(19900)->result, 2);

  // Cancelled: the conflict dialog stays open for the next choice.
  dialogs().script(19800, {edit(5, ""), vfhost::cancel()});
  dialogs().script(19900, {click(1), click(3)});
  s = Para("Body", 0, 2 << 16);
  EXPECT_EQ(wantdupstyle(&d, &s, true, 2), 3);
  EXPECT_EQ(NameOf(s.head), "Body");
  EXPECT_FALSE(dialogs().byResource(19800)->item(1)->enabled);
}

using Lines = std::vector<vfhost::LineRecord::Text>;

const vfhost::LineRecord::Text* Line(const Lines& lines, const std::string& start) {
  for (auto& l : lines)
    if (l.text.rfind(start, 0) == 0) return &l;
  return nullptr;
}

TEST_F(StyleManagerTest, DescriptionsMarkWhatDiffers) {
  Start();
  ADWord l1 = 0, l2 = 0;
  auto describe = [&](const void* d, const void* s, bool para, int16_t number) {
    if (l1) ad::adxmetalist_2446(l1);
    if (l2) ad::adxmetalist_2446(l2);
    ad::adxmetalist_2444(&l1);
    ad::adxmetalist_2444(&l2);
    makestyledescription(d, s, l1, l2, para, number);
    return std::make_pair(dialogs().records[l1 - 1].texts, dialogs().records[l2 - 1].texts);
  };
  // Kern is not described: only the final line is marked.
  txtstylerec d = Char("Emphasis", 3), s = Char("Emphasis", 3);
  s.attributes.kern = 1 << 16;
  auto [a, b] = describe(&d, &s, false, 0);
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    EXPECT_EQ(a[i].attributes, 0x80) << a[i].text;
    EXPECT_EQ(a[i].text.substr(a[i].text.size() - 2), "; ");
  }
  EXPECT_EQ(a.back().text, " The two definitions are the same.");
  EXPECT_EQ(a.back().attributes, 0x81);
  EXPECT_EQ(a.front().text, "Style sheet: Emphasis; ");
  EXPECT_EQ(Line(a, "Based on: ")->text, "Based on: None; ");

  // Bold and small caps; size from 1116 with the size format.
  s.attributes.face = 0x0001 | 0x0800;
  s.attributes.size = 10 << 16;
  std::tie(a, b) = describe(&d, &s, false, 0);
  EXPECT_TRUE(Line(b, "Bold+Small caps; "));
  EXPECT_EQ(Line(b, "Bold")->attributes, 0x81);
  EXPECT_TRUE(Line(a, "Plain; "));
  EXPECT_EQ(Line(b, "10pt")->attributes, 0x81);
  EXPECT_FALSE(Line(b, " The two"));

  // Paragraph styles: eight tabs list five; next style itself.
  addDocPara(Para("Body", 2));
  parastylerec pd = Para("Body", 2), ps = Para("Body", Direct(-1));
  Handle tabs = NewHandleClear(8 * sizeof(tabentry));
  for (int k = 0; k < 8; ++k) reinterpret_cast<tabentry*>(*tabs)[k].position = (k + 1) * (9 << 16);
  ps.tabs.count = 8;
  ps.tabs.tabs = tabs;
  ps.paragraph.leftindent = 18 << 16;
  size_t mark = log().entries().size();
  std::tie(a, b) = describe(&pd, &ps, true, 2);
  // Each kind of value through the host's value-to-text with its format.
  std::set<int64_t> formats;
  for (size_t i = mark; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "adnumstr 1116") formats.insert(log().entries()[i].args.at(0));
  EXPECT_EQ(formats, (std::set<int64_t>{101, 102, 104, 109, 115, 117}));
  DisposeHandle(tabs);
  EXPECT_EQ(Line(b, "Tabs")->text, "Tabs (9pt,18pt,27pt,36pt,45pt); ");
  EXPECT_EQ(Line(b, "Tabs")->attributes, 0x81);
  EXPECT_EQ(Line(a, "Tabs")->text, "TabsNone; ");
  EXPECT_EQ(Line(a, "Next style: ")->text, "Next style: Self; ");
  EXPECT_EQ(Line(a, "Next style: ")->attributes, 0x80);
  EXPECT_EQ(Line(b, "Left indent: ")->text, "Left indent: 18pt; ");
  EXPECT_EQ(Line(a, "Character attributes (")->attributes, 0x80);
  EXPECT_EQ(a.back().text, ")");
  EXPECT_EQ(Line(a, "Own attributes; ")->attributes, 0x80);
  ad::adxmetalist_2446(l1);
  ad::adxmetalist_2446(l2);
}

}  // namespace
}  // namespace wordfilter_test
