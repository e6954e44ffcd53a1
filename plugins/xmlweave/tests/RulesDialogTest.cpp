// The tagging-rules dialogs, driven through scripted dialog messages: the
// rules dialog over a copy of a workspace's rules, the set dialog with its
// element tree and rule list, and the content page.
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "DTDKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/Menus.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "glue/HostFunctions.h"
#include "carbonlite/Files.h"
#include "xmlweave/Hints.h"
#include "xmlweave/HintsDialog.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/TCRow.h"

namespace {

using vfhost::act;
using vfhost::click;
using vfhost::dialogs;
using vfhost::host;
using vfhost::model;
using vfhost::pick;
using xmltest::Ascii;

// Base resource IDs. A test adds the language number to reach the dialogs of that language: kRules
// + 0 is 21100, and after SetLanguage(3) the rules dialog is kRules + 3, or 21103.
constexpr int32_t kRules = 21100, kSet = 21300, kContent = 21500;
// Of these five elements only title, p and em can hold text; book and body hold nothing but other
// elements. Tests count on that split, for instance when they check which elements receive a hint.
const char kBookDTD[] =
    "<!ELEMENT book (title, body)>\n<!ELEMENT title (#PCDATA)>\n<!ELEMENT body (p+)>\n"
    "<!ELEMENT p (#PCDATA | em)*>\n<!ELEMENT em (#PCDATA)>\n";

// Turns a length-prefixed Pascal string into a std::string so that it can be compared and joined.
std::string P(const uint8_t* p) { return std::string(cl::PView(p)); }

// The texts of a list's lines (their line records' first text).
std::vector<std::string> Lines(vfhost::Dialog& d, int32_t item) {
  std::vector<std::string> out;
  // A line holds a one-based reference into the records vector, so reference 1 is records[0] and 0
  // means no record. A missing record or one without texts yields an empty string instead of being
  // skipped, which keeps out[i] in step with line i.
  for (ADWord ref : d.item(item)->lines)
    out.push_back(ref && ref <= dialogs().records.size() && !dialogs().records[ref - 1].texts.empty()
                      ? dialogs().records[ref - 1].texts.front().text
                      : std::string());
  return out;
}

// The rows of the set dialog's tree, depth first.
std::vector<TCRow*> Rows() {
  // The walk pushes a row, then descends into its children, then goes on to the next sibling, so a
  // parent stands right before its subtree. The tests call this from script steps of the set
  // dialog, while its tree control exists, and the pointers still belong to that tree.
  std::vector<TCRow*> out;
  std::function<void(TCRow*)> walk = [&](TCRow* r) {
    for (; r; r = r->GetNextSiblingRow()) {
      out.push_back(r);
      walk(r->GetChildRow());
    }
  };
  walk(HintsDialog::SetTreeControl()->GetRootRow());
  return out;
}

// The row must not be null. The cast yields null if the column is of another class, and the
// callers dereference the result directly.
TCColumnString* NameCell(TCRow* row) {
  // Columns: tree, occurrence, name, connection.
  return dynamic_cast<TCColumnString*>(row->GetColumn(2));
}
std::string NameOf(TCRow* row) { return P(NameCell(row)->mText); }
// Returns the first match in depth-first order, or null. Where a recursive DTD shows an element
// twice, this is the outer one: for rows a, title, b, a the name "a" gives the root row.
TCRow* RowNamed(const std::string& name) {
  for (TCRow* r : Rows())
    if (NameOf(r) == name) return r;
  return nullptr;
}
// Selecting a row is also what fills the rule list (item 11) and the content page, so steps that
// read either of them select a row first.
void Select(TCRow* row) { HintsDialog::SetTreeControl()->SelectRow(row); }

// Fixture with a document named Book whose rules belong to a DTD parsed from a string. A test adds
// sets, queues scripts for the rules dialog and the set dialog it opens, calls Edit, and then
// compares the document's rules with what the scripts should have done.
class RulesDialog : public xmltest::DTDTest {
 protected:
  void SetUp() override {
    DTDTest::SetUp();
    ASSERT_TRUE(DocList::thisOne);
    DocList::thisOne->DecrementDocCount();  // made outside the list: takes no id
    doc_ = std::make_unique<Doc>();
    // The length byte is a literal of its own because B is a hexadecimal digit: written together,
    // "\x04Book" would be read as the escape \x04B followed by "ook".
    doc_->SetDocName(U16String(reinterpret_cast<const uint8_t*>("\x04" "Book"), U16String::kDefault));
    Use(kBookDTD);
  }
  void TearDown() override {
    // The list must not be left pointing at the document that the next line destroys, so it is
    // detached first, but only if this document is the current one.
    if (DocList::thisOne && DocList::thisOne->GetCurrentDoc() == doc_.get()) DocList::thisOne->SetCurrentDoc(nullptr);
    // The document goes before the tree, because its rules hold a plain pointer to the tree.
    doc_.reset();
    tree_.reset();
    DTDTest::TearDown();
  }
  // Replaces the DTD and starts with an empty collection of rules. The old rules are dropped
  // before tree_ is reassigned, since they point into the old tree. Sets added earlier are gone
  // afterwards, so tests call this before AddSet.
  void Use(const std::string& dtd) {
    doc_->SetDTDHint(nullptr);
    tree_ = Load(dtd);
    ASSERT_TRUE(tree_);
    auto* hints = new DTDHint;
    hints->SetDTDTree(tree_.get());
    doc_->SetDTDHint(hints);
  }
  DTDHint& Hints() { return *doc_->GetDTDHint(); }
  // A set with one content rule (font criterion, the font named) per element.
  HintSet* AddSet(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rules = {}) {
    auto* set = new HintSet;
    uint8_t n[256];
    cl::PSet(n, name);
    set->SetName(n);
    set->SetDTDTree(tree_.get());
    for (const auto& [element, font] : rules) {
      // A hint is made only for the first rule of an element. A list such as {"title", "A"},
      // {"title", "B"} therefore gives one hint with two rules, not two hints for title.
      Hint* hint = set->FindHint(Elem(*tree_, element));
      if (!hint) set->AddHint(hint = new Hint(Elem(*tree_, element)));
      auto* rule = new ContentHint;
      // Only the font criterion is switched on, so the rule tests nothing but the font name set on
      // the next line.
      rule->mContentTypes.bits = kFontCriterion;
      cl::PSet(rule->mFontName, font);
      hint->AddRule(rule);
    }
    Hints().AddSet(set, nullptr);
    return set;
  }
  static std::vector<std::string> Names(DTDHint& h) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < h.CountArrayItems(); ++i) out.push_back(P(h.GetAt(i)->GetName()));
    return out;
  }
  // Each hint as "element:font,font".
  std::vector<std::string> Contents(HintSet* set) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < set->CountArrayItems(); ++i) {
      Hint* h = set->GetAt(i);
      std::string s = Ascii(h->GetDTDElement()->GetName()) + ":";
      for (int32_t k = 0; k < h->CountArrayItems(); ++k) {
        // A rule of another kind is written as "?", and a content rule without a font name adds
        // nothing. An element whose single rule tests only the type style thus reads "em:".
        auto* rule = dynamic_cast<ContentHint*>(h->GetAt(k));
        s += (k ? "," : "") + (rule ? P(rule->mFontName) : std::string("?"));
      }
      // Hints without rules are left out, because the set dialog stores a hint for each element
      // that can hold text, whether or not it has a rule.
      if (h->CountArrayItems()) out.push_back(s);
    }
    return out;
  }
  // Runs the whole dialog session before it returns, so scripts, alert answers and key presses
  // have to be queued beforehand. The set dialog's script plays when the rules script clicks item
  // 6 (new) or 7 (edit), or double-clicks a row.
  void Edit() { Hints().DoEdit(doc_.get()); }

  // Declared before doc_ so that, with members destroyed in reverse order, the document with its
  // pointers into the tree would go first here too.
  std::unique_ptr<DTDTree> tree_;
  std::unique_ptr<Doc> doc_;
};

TEST_F(RulesDialog, CancelLeavesTheRulesUntouched) {
  AddSet("Alpha", {{"title", "Times"}});
  AddSet("Beta");
  Hints().SetDefHintSetID(1);
  // The answer for the one alert this script provokes, which comes from the import button, item
  // 10.
  host().alertAnswers().push_back(1);
  // Goes through an edit by double click, a deletion, a new set and an import, and then cancels.
  // All of these act on the dialog's copy of the rules, so Alpha, Beta and the current set must
  // come through unchanged.
  dialogs().script(kRules + 0, {pick(5, 0), vfhost::event(5, 22), click(9), click(6), click(10), vfhost::cancel()});
  // One script serves both times the set dialog opens here, for the double click and for the new
  // set.
  dialogs().script(kSet + 0, {click(1)});
  Edit();
  ASSERT_EQ(host().alerts().size(), 1u);  // import is not there yet
  EXPECT_EQ(host().alerts()[0].id, 25500);
  EXPECT_EQ(host().alerts()[0].kind, 1);
  EXPECT_EQ(host().alerts()[0].texts[1], "Importing rule sets is not available.");
  EXPECT_EQ(Names(Hints()), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(Contents(Hints().GetAt(0)), std::vector<std::string>{"title:Times"});
  EXPECT_EQ(Hints().GetDefHintSetID(), 1);
  vfhost::Dialog& d = *dialogs().byResource(kRules + 0);
  // \xD2 and \xD3 are the curly quotation marks in Mac Roman. The literal is split before Book so
  // that the B is not taken as part of the hexadecimal escape.
  EXPECT_EQ(d.title, "Tagging Rules of \xD2" "Book\xD3");
  EXPECT_EQ(d.item(4)->text, "t.dtd (book)");  // the DTD's name and its root
  EXPECT_EQ(d.item(7)->flashes, 1);  // a double click edits as the button does
  EXPECT_EQ(dialogs().byResource(kSet + 0)->title, "Rule Set: t.dtd (book)");
}

TEST_F(RulesDialog, ConfirmedDeletionsKeepTheCurrentSet) {
  // The current set is a zero-based index, with -1 for none. In the first row Gamma is current at
  // 2; deleting Alpha at 0 leaves Beta and Gamma, so the index must drop to 1 to go on meaning
  // Gamma.
  struct Row {
    int32_t deletedRow;
    long currentBefore, currentAfter;
    std::vector<std::string> left;
  } rows[] = {
      {0, 2, 1, {"Beta", "Gamma"}},   // the current set moves down with the sets behind the deleted one
      {0, 0, -1, {"Beta", "Gamma"}},  // deleting the current set leaves none
      {2, 1, 1, {"Alpha", "Beta"}},   // a deletion behind it changes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.deletedRow);
    // Rebuilds the tree and the rules for this row, so that the deletion made by the row before
    // has no effect on it.
    Use(kBookDTD);
    AddSet("Alpha", {{"title", "A"}});
    AddSet("Beta", {{"title", "B"}, {"em", "B2"}});
    AddSet("Gamma", {{"p", "C"}});
    Hints().SetDefHintSetID(row.currentBefore);
    dialogs().script(kRules + 0, {pick(5, row.deletedRow), click(9), vfhost::ok()});
    Edit();
    // Stops the test on a mismatch, because the lines below reach into the remaining sets by
    // index.
    ASSERT_EQ(Names(Hints()), row.left);
    EXPECT_EQ(Hints().GetDefHintSetID(), row.currentAfter);
    if (row.deletedRow == 0) {
      // A deletion has to move whole sets and not just names: Beta still has its two elements and
      // Gamma its one after both have moved down a place.
      EXPECT_EQ(Contents(Hints().GetAt(0)), (std::vector<std::string>{"title:B", "em:B2"}));
      EXPECT_EQ(Contents(Hints().GetAt(1)), std::vector<std::string>{"p:C"});
    }
    if (row.currentAfter >= 0) {
      // The document's set is found through the index, so this shows that the adjusted number
      // leads to the right object and not merely to the expected value.
      EXPECT_EQ(doc_->GetDocHintSet(), Hints().GetAt(int32_t(row.currentAfter)));
    }
  }
}

TEST_F(RulesDialog, NewSetsTakeTheFirstFreeName) {
  AddSet("Body rules");
  std::vector<std::string> shown;
  // Makes three sets in a row without typing a name. The list is read before OK, which shows that
  // new sets appear in the open dialog and not only in the stored result. The first free name has
  // no number; the next ones end in 2 and 3.
  dialogs().script(kRules + 0, {click(6), click(6), click(6),
                                act([&](vfhost::Dialog& d) { shown = Lines(d, 5); }), vfhost::ok()});
  dialogs().script(kSet + 0, {click(1)});
  Edit();
  EXPECT_EQ(Names(Hints()),
            (std::vector<std::string>{"Body rules", "New Rule Set", "New Rule Set 2", "New Rule Set 3"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Body rules", "New Rule Set", "New Rule Set 2", "New Rule Set 3"}));
  // The set dialog's title names the DTD's root.
  EXPECT_EQ(dialogs().byResource(kSet + 0)->title, "Rule Set: t.dtd (book)");
}

TEST_F(RulesDialog, TheDialogsComeInTheHostsLanguage) {
  ASSERT_EQ(SetLanguage(3), 0);
  // The scripts have to be queued under the French resource IDs, since the dialogs opened after
  // the language change are looked up by those.
  dialogs().script(kRules + 3, {click(6), vfhost::ok()});
  dialogs().script(kSet + 3, {click(1)});
  Edit();
  EXPECT_EQ(Names(Hints()), std::vector<std::string>{xmltest::Roman("Nouveau jeu de règles")});
  // No script names the content page; it comes up with the set dialog and has to follow the
  // language as well.
  ASSERT_TRUE(dialogs().byResource(kContent + 3));
  EXPECT_EQ(dialogs().byResource(kRules + 3)->title, xmltest::Roman("Règles de balisage de « Book »"));
}

TEST_F(RulesDialog, ADuplicateNameKeepsTheSetDialogOpen) {
  AddSet("Alpha");
  AddSet("Beta");
  dialogs().script(kRules + 0, {pick(5, 1), click(7), vfhost::ok()});
  // The first click on item 1 is refused because Alpha is taken. The dialog must stay open for the
  // remaining steps to play: they type Delta and confirm again, which succeeds. A dialog that
  // closed at the first click could not end with the name Delta.
  dialogs().script(kSet + 0, {vfhost::edit(4, "Alpha"), click(1), vfhost::edit(4, "Delta"), click(1)});
  Edit();
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(Names(Hints()), (std::vector<std::string>{"Alpha", "Delta"}));
}

TEST_F(RulesDialog, TheTreeShowsWhatCanHoldTextAndRecursionOnce) {
  // a holds only elements, title holds text, and b mixes text with a, which closes the loop a, b,
  // a. Without a stop at the inner a the tree would never end.
  Use("<!ELEMENT a (title, b*)>\n<!ELEMENT title (#PCDATA)>\n<!ELEMENT b (#PCDATA | a)*>\n");
  AddSet("S");
  std::vector<std::string> names;
  std::vector<bool> enabled, expands;
  int32_t newRuleOnA = 0, newRuleOnTitle = 0;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::cancel()});
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog& d) {
                                for (TCRow* r : Rows()) {
                                  names.push_back(NameOf(r));
                                  enabled.push_back(r->Enabled());
                                  expands.push_back(r->GetTreeColumn()->GetAttribute() & 0x10);
                                }
                                Select(RowNamed("title"));
                                newRuleOnTitle = d.item(12)->state();
                                // Two rows are named a; this selects the outer one, which is the
                                // first in depth-first order.
                                Select(RowNamed("a"));
                                newRuleOnA = d.item(12)->state();
                              }),
                              vfhost::cancel()});
  Edit();
  EXPECT_EQ(names, (std::vector<std::string>{"a", "title", "b", "a"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, false}));
  // The inner a is the same model: it is not opened again.
  EXPECT_EQ(expands, (std::vector<bool>{true, false, true, false}));
  // Item 12 makes a new rule. Its state is 4 on title, which can hold text, and 2 on a, which
  // cannot, so the button follows the selected element.
  EXPECT_EQ(newRuleOnTitle, 4);
  EXPECT_EQ(newRuleOnA, 2);
}

TEST_F(RulesDialog, DeletingTheLastRuleOfAnElementDropsItsBoldFace) {
  AddSet("S", {{"title", "Times"}});
  std::vector<int16_t> faces;
  std::vector<std::string> rules;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::ok()});
  // Records the face of the name before the deletion. No rule is picked in list 11 before
  // click(14) deletes one, so selecting the element has to select a rule too.
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog& d) {
                                faces.push_back(NameCell(RowNamed("title"))->mFace);
                                Select(RowNamed("title"));
                                rules = Lines(d, 11);
                              }),
                              click(14), act([&](vfhost::Dialog&) { faces.push_back(NameCell(RowNamed("title"))->mFace); }),
                              click(1)});
  Edit();
  EXPECT_EQ(faces, (std::vector<int16_t>{2, 0}));
  EXPECT_EQ(rules, std::vector<std::string>{"Times"});
  // Contents skips hints without rules, so an empty result means that no rule is left, whether or
  // not the hint for title is still in the set.
  EXPECT_TRUE(Contents(Hints().GetAt(0)).empty());
}

TEST_F(RulesDialog, ANewRuleIsStoredFromTheContentPage) {
  AddSet("S");
  std::vector<std::string> shown;
  std::vector<int32_t> cycle;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::ok()});
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog&) { Select(RowNamed("em")); }), click(12),
                              act([&](vfhost::Dialog& d) {
                                vfhost::Dialog& page = *dialogs().byResource(kContent + 0);
                                // The checkbox for the type style criterion is set by hand before
                                // its message is sent. The style boxes further down are not set
                                // beforehand, because the page itself moves them to their next
                                // state.
                                page.item(12)->value = 1;
                                dialogs().send(page, 2, 12, 1);
                                // Bold runs from off through 2 (mixed) and 1 (on) back to 0.
                                // Plain, item 13, follows it: it stays 1 while bold is mixed,
                                // falls to 0 when bold is on and returns to 1 when bold is off.
                                for (int i = 0; i < 3; ++i) {
                                  dialogs().send(page, 2, 14, 1);
                                  cycle.push_back(page.item(14)->value);
                                  cycle.push_back(page.item(13)->value);
                                }
                                dialogs().send(page, 2, 14, 1);
                                dialogs().send(page, 2, 14, 1);  // left mixed, then on
                                dialogs().send(page, 2, 15, 1);  // italic mixed
                                shown = Lines(d, 11);
                              }),
                              click(1)});
  Edit();
  // Off, mixed, on, off; plain goes off with a box on and back when none is.
  EXPECT_EQ(cycle, (std::vector<int32_t>{2, 1, 1, 0, 0, 1}));
  // Every element that holds text has its hint, in the tree's order; only
  // em has a rule.
  std::vector<std::string> elements;
  for (int32_t i = 0; i < Hints().GetAt(0)->CountArrayItems(); ++i)
    elements.push_back(Ascii(Hints().GetAt(0)->GetAt(i)->GetDTDElement()->GetName()));
  EXPECT_EQ(elements, (std::vector<std::string>{"title", "p", "em"}));
  // em has a rule but no font name, since only the type style was set on the page, hence the bare
  // "em:".
  EXPECT_EQ(Contents(Hints().GetAt(0)), std::vector<std::string>{"em:"});
  Hint* em = Hints().GetAt(0)->FindHint(Elem(*tree_, "em"));
  ASSERT_TRUE(em);
  ASSERT_EQ(em->CountArrayItems(), 1);
  auto* rule = dynamic_cast<ContentHint*>(em->GetAt(0));
  ASSERT_TRUE(rule);
  // Exactly one criterion is stored. The bits are compared as a whole, so another criterion
  // switched on by accident would fail here.
  EXPECT_EQ(rule->mContentTypes.bits, kTypeStyleCriterion);
  EXPECT_EQ(rule->mTypeStyle.State(1), 0);  // plain off
  EXPECT_EQ(rule->mTypeStyle.State(2), 1);  // bold on
  EXPECT_EQ(rule->mTypeStyle.State(3), 2);  // italic untested
  EXPECT_EQ(rule->mTypeStyle.State(4), 0);
  // The stored rule must point back to the hint that holds it in the document, not to one from the
  // dialog's working copy.
  EXPECT_EQ(rule->GetHint(), em);
  ASSERT_EQ(shown.size(), 1u);
}

TEST_F(RulesDialog, AStyleSheetTheDocumentLacksIsAddedAndSelected) {
  vfhost::Project& p = model().newProject("P");
  vfhost::Layout& l = model().newLayout(p, "L");
  model().makeCurrent(&l, nullptr);
  // Added out of alphabetical order on purpose, so that the sorted list expected below cannot come
  // about by chance.
  for (const char* name : {"Head", "Body"}) {
    vfhost::ParaStyleSheet sheet;
    std::strcpy(reinterpret_cast<char*>(sheet.record.head.name), name);
    l.paraStyleSheets.push_back(sheet);
  }
  txtstylerec emph{};
  std::strcpy(reinterpret_cast<char*>(emph.head.name), "Emph");
  l.charStyleSheets = {emph};
  HintSet* set = AddSet("S");
  auto* hint = new Hint(Elem(*tree_, "title"));
  set->AddHint(hint);
  auto* rule = new ContentHint;
  rule->mContentTypes.bits = kStyleSheetCriterion;
  // No style sheet of the layout has this name. The rule's name is a Pascal string, while the
  // names in the style sheet records above are zero-terminated.
  cl::PSet(rule->mStyleSheetName, "Caption");
  // Marks the name as a paragraph style sheet, which decides the group it is listed in: Caption is
  // sorted in among the paragraph sheets and not placed with Emph, the character sheet.
  rule->mParagraphStyle = 1;
  hint->AddRule(rule);
  std::vector<std::string> sheets;
  int32_t selected = -2;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::cancel()});
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog&) {
                                Select(RowNamed("title"));
                                vfhost::Dialog& page = *dialogs().byResource(kContent + 0);
                                sheets = Lines(page, 2);
                                selected = page.item(2)->selected;
                              }),
                              vfhost::cancel()});
  Edit();
  EXPECT_EQ(sheets, (std::vector<std::string>{"Body", "Caption", "Head", "Normal", "Emph"}));
  // Row 1 is Caption, so the added name is also the one selected, and showing the rule does not
  // lose its style sheet.
  EXPECT_EQ(selected, 1);
}

TEST_F(RulesDialog, ATooLargeTreeClosesTheSetDialogWithAnAlert) {
  // ANY lets the root contain all declared elements, so the 8100 elements made by the loop become
  // candidates for rows directly below it.
  std::string dtd = "<!ELEMENT root ANY>\n";
  for (int i = 0; i < 8100; ++i) dtd += "<!ELEMENT e" + std::to_string(i) + " EMPTY>\n";
  Use(dtd);
  AddSet("S");
  size_t rows = 0;
  int32_t result = 0;
  host().alertAnswers().push_back(1);
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::ok()});
  // The script has no closing click. It counts the rows, which already end short of the full tree,
  // and moves the clock on; the dialog then has to raise the alert and close by itself.
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog&) {
                                rows = Rows().size();
                                cl::test::Advance(1'100'000);
                              })});
  Edit();
  result = dialogs().byResource(kSet + 0)->result;
  // The DTD declares 8101 elements, the root included, yet the tree stops at 8099 rows.
  EXPECT_EQ(rows, 8099u);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 26400);
  EXPECT_EQ(host().alerts()[0].kind, 0);
  EXPECT_TRUE(host().alerts()[0].filtered);
  EXPECT_EQ(host().alerts()[0].texts[0], "The DTD has too many elements to show them all.");
}

TEST_F(RulesDialog, AUserAbortClosesTheSetDialogWithoutAlert) {
  AddSet("S", {{"title", "Times"}});
  size_t rows = 0;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::ok()});
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog&) {
                                rows = Rows().size();
                                cl::test::Advance(1'100'000);
                              })});
  // The key is queued before Edit because the tree is built while the set dialog opens, before any
  // step of its script runs.
  cl::test::PostKeyDown(0x35, 27);  // Escape, seen by the first progress update
  Edit();
  // The full tree would have five rows: book, title, body, p and em. One row shows that the
  // building stopped early.
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(dialogs().byResource(kSet + 0)->result, 1);
  EXPECT_TRUE(host().alerts().empty());
  // An abort must not cost any rules: the set still has its title rule although the tree never got
  // as far as showing that element.
  EXPECT_EQ(Contents(Hints().GetAt(0)), std::vector<std::string>{"title:Times"});
}

// A rule with font, size, colour and type style criteria shown on the
// content page, its display string, a size typed over and the rule stored.
TEST_F(RulesDialog, AContentRuleRoundTripsThroughTheContentPage) {
  vfhost::Project& p = model().newProject("P");
  vfhost::Layout& l = model().newLayout(p, "L");
  model().makeCurrent(&l, nullptr);
  // The display string takes its style names from this host menu. The ampersand in "B&old" is a
  // menu mark and must not appear in the result, which reads "+Bold".
  MenuRef styles = vfhost::menus().menu(5);
  for (const char* item : {"Plain", "B&old", "Italic", "Underline"}) {
    Str255 text;
    cl::PSet(text, item);
    AppendMenu(styles, text);
  }
  uint8_t red[64];
  ASSERT_TRUE(ad::adcolor_369(nullptr, 2, 0, 64, red));
  HintSet* set = AddSet("S");
  auto* hint = new Hint(Elem(*tree_, "title"));
  set->AddHint(hint);
  auto* rule = new ContentHint;
  rule->mContentTypes.bits = kFontCriterion | kSizeCriterion | kColourCriterion | kTypeStyleCriterion;
  cl::PSet(rule->mFontName, "Times");
  // Sizes are fixed-point numbers with 16 fraction bits: 12 points is 12 << 16, or 0x000C0000, and
  // the page shows it as "12".
  rule->mSize = 12 << 16;
  // Copies the length byte together with the characters it counts, hence the + 1.
  std::memcpy(rule->mColourName, red, size_t(red[0]) + 1);
  // States are 0 for off, 1 for on and 2 for not tested. All thirteen start as off, so that the
  // two lines below are the only exceptions.
  for (int k = 1; k <= 13; ++k) rule->mTypeStyle.SetState(k, 0);
  rule->mTypeStyle.SetState(2, 1);  // bold
  rule->mTypeStyle.SetState(3, 2);  // italic not tested
  hint->AddRule(rule);
  std::vector<std::string> shown;
  std::vector<int32_t> boxes;
  std::string font, size, colour;
  int32_t refused = 0;
  size_t fieldErrors = 0;
  dialogs().script(kRules + 0, {pick(5, 0), click(7), vfhost::ok()});
  dialogs().script(kSet + 0, {act([&](vfhost::Dialog& d) {
                                Select(RowNamed("title"));
                                vfhost::Dialog& page = *dialogs().byResource(kContent + 0);
                                for (int32_t item : {1, 4, 6, 9, 12, 13, 14, 15, 16, 28}) boxes.push_back(page.item(item)->value);
                                font = page.item(7)->text;
                                size = page.item(10)->text;
                                // The colour is chosen from a list, so the selected row number is
                                // turned into its text before it can be compared with the name.
                                colour = Lines(page, 5)[size_t(page.item(5)->selected)];
                                shown = Lines(d, 11);
                                page.item(7)->text = "Nofont";  // typed: refused
                                // An unknown font name is refused: the message returns 2 and
                                // leaves one field error on the page. A valid name replaces it
                                // before the next message is sent.
                                refused = dialogs().send(page, 2, 7, 41);
                                fieldErrors = page.fieldErrors.size();
                                page.item(7)->text = "Helvetica";
                                page.item(10)->text = "14";
                                // The two fields were written directly, which tells the page
                                // nothing. After this message the rule's line already shows the
                                // new font and size, before the dialog is confirmed.
                                dialogs().send(page, 3, 11, 0);
                                shown.push_back(Lines(d, 11)[0]);
                              }),
                              click(1)});
  Edit();
  // In order: style sheet off; colour, font, size and type style on; then plain 0, bold 1, italic
  // 2 and underline 0, matching states 1 to 4 of the rule; item 28 is 0.
  EXPECT_EQ(boxes, (std::vector<int32_t>{0, 1, 1, 1, 1, 0, 1, 2, 0, 0}));
  EXPECT_EQ(font, "Times");
  EXPECT_EQ(size, "12");
  EXPECT_EQ(colour, P(red));
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(fieldErrors, 1u);
  // The criteria are joined by "; ". In the style part "+" marks a style that must be on and "?"
  // one that is not tested; styles that are off, such as Underline, are left out.
  EXPECT_EQ(shown, (std::vector<std::string>{"Times; 12; " + P(red) + "; +Bold?Italic",
                                             "Helvetica; 14; " + P(red) + "; +Bold?Italic"}));
  Hint* stored = Hints().GetAt(0)->FindHint(Elem(*tree_, "title"));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->CountArrayItems(), 1);
  auto* back = dynamic_cast<ContentHint*>(stored->GetAt(0));
  ASSERT_TRUE(back);
  EXPECT_EQ(P(back->mFontName), "Helvetica");
  EXPECT_EQ(back->mSize, 14 << 16);
  // The test set only the colour's name, so these components show that the name was resolved to a
  // real colour on the way through the page.
  EXPECT_EQ(back->mColour.red, 0xFFFF);
  EXPECT_EQ(back->mColour.green, 0);
  EXPECT_EQ(back->mTypeStyle.State(2), 1);
  EXPECT_EQ(back->mTypeStyle.State(3), 2);
  EXPECT_EQ(back->mTypeStyle.State(1), 0);
}

// The other rule kinds' settings over the list items of a page: row 0
// stands for any (articles) or none, other rows are names.
TEST_F(RulesDialog, OtherRuleKindsMapTheirFieldsToListRows) {
  constexpr int32_t kPage = 39300;
  std::string ditl = xmltest::BE16(8);
  // Eight small items in a row, each with its rectangle as top, left, bottom, right. The item at i
  // = 1 runs from 40 to 60 horizontally, so neighbours are 10 apart and do not overlap.
  for (int i = 0; i < 8; ++i) ditl += xmltest::BE16(0) + xmltest::BE16(10) + xmltest::BE16(10 + 30 * i) +
                                       xmltest::BE16(30) + xmltest::BE16(30 + 30 * i) + xmltest::PStr("");
  AddTestResource(FourCC("DLOG"), kPage, xmltest::BE16(0) + xmltest::BE16(0) + xmltest::BE16(100) +
                                             xmltest::BE16(300) + xmltest::PStr("Kinds"));
  AddTestResource(FourCC("DITL"), kPage, ditl);
  // Minimal dialog owner: on creation it supplies the resource ID, and on the message tested next
  // it gives lists 4, 5, 6 and 8 the same three rows. It is a local object, so the dialog has to
  // be closed before the test returns.
  struct Owner : WAPCB {
    long Proc(fdwapparamrec* r) {
      if (r->message == kWAPCreate) reinterpret_cast<fdcreaterec*>(r->value)->resourceid = 39300;
      if (r->message == int32_t(0x80000002u))
        for (int32_t list : {4, 5, 6, 8}) {
          ad::adfdctllst_2202(list, 0, 0);
          for (const char* text : {"(any)", "Lead", "Side"}) {
            int32_t made = 0;
            ad::adfdctllst_2212(list, -3, &made);
            // The new line's number comes back in made, and SetRowText needs it to attach the text
            // to that line.
            uint8_t t[256];
            cl::PSet(t, text);
            Hints::SetRowText(list, made, t);
          }
        }
      return 0;
    }
  } owner;
  fdlgid id = 0;
  owner.CreateWAP(2, static_cast<WAPProc>(&Owner::Proc), nullptr, &id, nullptr);
  vfhost::Dialog& d = *dialogs().find(id);
  // The settings methods address lists by item number alone and work on the current dialog, so
  // this one has to be current until popCurrent.
  dialogs().pushCurrent(&d);
  struct Row {
    int32_t selected;  // in every list
    uint8_t articleKind, boxKind;
    std::string name;
    bool fileName;
  } rows[] = {{0, 1, 0, "", false}, {2, 0, 3, "Side", true}, {-1, 0, 255, "", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selected);
    for (int32_t list : {4, 5, 6, 8}) d.item(list)->selected = row.selected;
    ArticleHint article;
    TextBoxHint text;
    PictBoxHint picture;
    article.ExtractDlgSettings();
    text.ExtractDlgSettings();
    picture.ExtractDlgSettings();
    EXPECT_EQ(article.mKind, row.articleKind);
    EXPECT_EQ(P(article.mName), row.selected == 0 ? "" : row.name);
    EXPECT_EQ(text.mKind, row.boxKind);
    EXPECT_EQ(P(text.mName), row.name);
    EXPECT_EQ(picture.mKind, row.boxKind);
    EXPECT_EQ(picture.mFileName != nullptr, row.fileName);
    // Clears the selections, so that the rows checked below can only come from SetDlgSettings and
    // not from what was selected for the extraction.
    for (int32_t list : {4, 5, 6, 8}) d.item(list)->selected = -1;
    article.SetDlgSettings();
    text.SetDlgSettings();
    picture.SetDlgSettings();
    // Having no selection does not survive the round trip: -1 comes back as row 0, while rows 0
    // and 2 come back as themselves.
    const int32_t back = row.selected < 0 ? 0 : row.selected;
    for (int32_t list : {4, 5, 6, 8}) EXPECT_EQ(d.item(list)->selected, back) << list;
  }
  TextBoxHint missing;
  missing.mKind = 3;
  cl::PSet(missing.mName, "Gone");  // no row of that name: row 0
  missing.SetDlgSettings();
  EXPECT_EQ(d.item(6)->selected, 0);
  dialogs().popCurrent();
  dialogs().close(id);
}

TEST_F(RulesDialog, TheProgressWindowShowsTheRowsMade) {
  fdlgid shown = 0;
  {
    HintProgress progress;
    progress.SetState(42);
    progress.StartProgressDialog(0, 0);  // no delay: the first update opens it
    progress.Update();
    // The ID is copied because the progress object is gone by the time the window is checked
    // again; the block's end destroys it and so closes the window.
    shown = progress.mDialog;
    ASSERT_NE(shown, 0);
    vfhost::Dialog& d = *dialogs().find(shown);
    EXPECT_EQ(d.resourceId, 23200);
    EXPECT_EQ(d.item(3)->text, "42");
  }
  EXPECT_FALSE(dialogs().find(shown)->open);  // closed with its owner
}

TEST_F(RulesDialog, TheRulesCommandEditsTheCurrentWorkspace) {
  AddSet("Alpha");
  // The command works on the current workspace, so the fixture's document is made current first;
  // TearDown detaches it again.
  DocList::thisOne->SetCurrentDoc(doc_.get());
  dialogs().script(kRules + 0, {click(6), vfhost::ok()});
  dialogs().script(kSet + 0, {click(1)});
  ASSERT_TRUE(MainAD::thisOne);
  // The menu items have to be added before the command number is asked for and sent.
  vfhost::menus().addItems();
  const uint16_t command = MainAD::thisOne->GetMenus()->GetRulesCommand();
  ASSERT_NE(command, 0);
  vfhost::menus().command(command);
  EXPECT_EQ(Names(Hints()), (std::vector<std::string>{"Alpha", "New Rule Set"}));
}

// An open workspace's window hears that its rules changed; a workspace
// read without rules gets them for its DTD.
TEST_F(RulesDialog, TheWorkspaceWindowIsToldOfTheEdit) {
  const std::string source = disk() + "/Documents/src.xml";
  std::ofstream(source, std::ios::binary)
      << "<?xml version=\"1.0\"?><!DOCTYPE book [<!ELEMENT book (title)><!ELEMENT title (#PCDATA)>]>"
         "<book><title>T</title></book>";
  // This answer is for the question raised while the file is opened; the alerts are cleared
  // afterwards so that they do not count later.
  host().alertAnswers().push_back(1);  // open the foreign file
  DocRead reader;
  U16String path(reinterpret_cast<const uint8_t*>((char(source.size()) + source).c_str()), U16String::kDefault);
  ASSERT_TRUE(reader.Open(path, DocRead::kOPENF_SURPRESSPROMPT));
  host().alerts().clear();
  Doc made;
  DocList::thisOne->DecrementDocCount();
  // The parsed tree moves from the reader to the document, which owns it from here on.
  made.AdoptTree(reader.MoveXMLOwnership(), true);
  made.SetDocName(U16String(reinterpret_cast<const uint8_t*>("\x06" "w.xml"), U16String::kDefault));
  made.NewDocXRef();
  FSSpec folder;
  cl::SpecFromPosix(disk() + "/Documents", &folder);
  uint8_t full[256] = {0};
  ad::adfile_4006(&folder, full, 1);
  // The folder path comes back as a Pascal string, so the text starts at full + 1 and has full[0]
  // characters. A colon and the file name complete the host's path form.
  std::string hfs = std::string(reinterpret_cast<const char*>(full + 1), full[0]) + ":w.xml";
  uint8_t p[256];
  cl::PSet(p, hfs);
  ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate, 1);
  DocSave save;
  short encoding = 121;
  ASSERT_EQ(save.Save(&made, 0, encoding, &info), 0);
  ASSERT_EQ(DocList::thisOne->ADOpenXmlWorkspace(nullptr, p, 0), 0);
  // The workspace just opened is the last in the list. It is a different object from made, which
  // served only to write the file.
  Doc* open = DocList::thisOne->GetDocList().back();
  vfhost::Dialog* window = dialogs().find(open->GetDlgID());
  ASSERT_TRUE(window);
  // Read without rules: a cancelled edit leaves it so, a new set stays.
  ASSERT_FALSE(open->GetDTDHint());
  DocList::thisOne->SetCurrentDoc(open);
  vfhost::menus().addItems();
  const uint16_t command = MainAD::thisOne->GetMenus()->GetRulesCommand();
  dialogs().script(kRules + 0, {vfhost::cancel()});
  vfhost::menus().command(command);
  // The window receives this message after the cancelled edit too, so it must not be taken as
  // proof that the rules changed.
  EXPECT_EQ(window->messages.back(), 0x20000000);
  EXPECT_FALSE(open->GetDTDHint());
  dialogs().script(kRules + 0, {click(6), vfhost::ok()});
  dialogs().script(kSet + 0, {click(1)});
  vfhost::menus().command(command);
  ASSERT_TRUE(open->GetDTDHint());
  EXPECT_EQ(Names(*open->GetDTDHint()), std::vector<std::string>{"New Rule Set"});
  // The new rules must refer to the opened workspace's own DTD, as its elements are what the rules
  // are matched with.
  EXPECT_EQ(open->GetDTDHint()->GetDTDTree(), open->GetDTD());
  EXPECT_EQ(window->messages.back(), 0x20000000);
  // The list lets go of the workspace before it is closed, so that no closed document stays
  // current.
  DocList::thisOne->SetCurrentDoc(nullptr);
  open->Close(Doc::kCloseNoAsk);
}

// Line records are the plug-in's: one replaced and those of deleted lines
// go back to the host.
TEST_F(RulesDialog, ReplacedAndDeletedLineRecordsAreReleased) {
  size_t first = 0, made = 0;
  std::vector<bool> released;
  dialogs().script(kRules + 0, {act([&](vfhost::Dialog& d) {
                                  // The list helpers work on the current dialog, so the rules
                                  // dialog is made current for these calls and popped again at the
                                  // end.
                                  dialogs().pushCurrent(&d);
                                  Hints::DeleteList(5);
                                  // Released records stay in the vector with a flag, so its size
                                  // only marks where the records of this test begin.
                                  first = dialogs().records.size();
                                  for (const char* text : {"\x01" "a", "\x01" "b"}) {
                                    int32_t line = 0;
                                    ad::adfdctllst_2212(5, -3, &line);
                                    Hints::SetRowText(5, line, reinterpret_cast<const uint8_t*>(text));
                                  }
                                  // Gives row 0 a new text, which takes a third record and
                                  // releases the one that held "a".
                                  Hints::SetRowText(5, 0, reinterpret_cast<const uint8_t*>("\x01" "c"));
                                  made = dialogs().records.size() - first;
                                  for (size_t i = first; i < dialogs().records.size(); ++i)
                                    released.push_back(dialogs().records[i].released);
                                  Hints::DeleteList(5);
                                  for (size_t i = first; i < dialogs().records.size(); ++i)
                                    released.push_back(dialogs().records[i].released);
                                  dialogs().popCurrent();
                                }),
                                vfhost::cancel()});
  Edit();
  ASSERT_EQ(made, 3u);
  // After the replacement only the first row's first record is released;
  // after the deletion all three are.
  EXPECT_EQ(released, (std::vector<bool>{true, false, false, true, true, true}));
}

TEST_F(RulesDialog, ListHelpers) {
  // Rows sorted by text: an equal name goes after its equals.
  AddSet("b");
  AddSet("a");
  AddSet("c");
  // Index 2 in the order of adding is "c". The dialog list is sorted, so the row to select has to
  // be found for the set and not taken from any other set's place.
  Hints().SetDefHintSetID(2);
  long count = -1, at = -1, before = -1;
  bool selected = false;
  std::vector<std::string> rows;
  int32_t line = -2;
  dialogs().script(kRules + 0, {act([&](vfhost::Dialog& d) {
                                  dialogs().pushCurrent(&d);
                                  Hints::DeleteList(5);
                                  // Fills the emptied list in alphabetical order, although the
                                  // sets were added as b, a, c, and puts the number of sets into
                                  // count. The result is true because the current set was found
                                  // and selected.
                                  selected = Hints::LoadDTDHintSets2list(5, &Hints(), 0, -1, count);
                                  // The rows are a, b, c. Another "b" belongs after the existing
                                  // one, at 2, while "ab" on the next line sorts between a and b
                                  // and gets 1.
                                  at = Hints::CalcAlphaInsertPos(reinterpret_cast<const uint8_t*>("\x01" "b"), 5, 0, 2);
                                  before = Hints::CalcAlphaInsertPos(reinterpret_cast<const uint8_t*>("\x02" "ab"), 5, 0, 2);
                                  dialogs().popCurrent();
                                  rows = Lines(d, 5);
                                  line = d.item(5)->selected;
                                }),
                                vfhost::cancel()});
  Edit();
  EXPECT_TRUE(selected);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(line, 2);  // "c", the current set
  EXPECT_EQ(at, 2);
  EXPECT_EQ(before, 1);
}

}  // namespace
