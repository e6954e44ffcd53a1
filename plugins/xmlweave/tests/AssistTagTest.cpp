// Assisted tagging's manager: continuing the previous item, the search over
// empty items with its filters and ranking, the choice between candidates,
// the descriptions, the progress scaling, and inserting a candidate with its
// chain of parents and the required children.
#include <memory>
#include <string>
#include <vector>

#include "DTDKit.h"
#include "UndoKit.h"
#include "carbonlite/Files.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/Hints.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/Undo.h"

namespace {

// A picture rule: it matches every picture box, so boxes choose the runs.
ContentHint* PictureRule(int16_t weight, uint8_t paragraphBreak = 0) {
  // The rule is a bare pointer that Use passes to a Hint through AddRule; no test deletes one
  // itself.
  auto* rule = new ContentHint;
  rule->mContentTypes.bits = kPictureContent;
  rule->mParagraphBreak = paragraphBreak;
  rule->SetWeight(weight);
  return rule;
}

// ToEncoding converts in place, so the conversion is done on a copy and the caller's string keeps
// its encoding.
std::string Text(const U16String& s) {
  U16String copy(s);
  copy.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(copy.GetStrStart()), size_t(copy.BytesLen()));
}

// Fixture with one open workspace, its document element and one manager built on it, all three set
// by Use. A test then goes through a run as tagging does: Search, choose a candidate,
// InsertSelectedTag, AddAppliedTag, and CheckPreviousTag before the next search. Item pointers
// hold only until the next Use, which closes the document.
class AssistTag : public xmltest::WorkspaceTest {
 protected:
  // The manager goes first, while the document is still open, because its end takes its callbacks
  // off the document. The id map belongs to Doc as a whole, so entries left in it would reach the
  // next test.
  void TearDown() override {
    mgr_.reset();
    Doc::GetXmlIdXmlItemMapper()->clear();
    WorkspaceTest::TearDown();
  }
  // Opens the document with one rule set; rules maps element names to
  // their picture rules.
  void Use(const std::string& source, const std::vector<std::pair<std::string, HintRule*>>& rules,
           uint8_t askInsertPos = 0, uint8_t askMultPath = 0, uint8_t firstRule = 1) {
    // Same order as in TearDown: the manager is gone before the document it was built on is
    // closed.
    mgr_.reset();
    if (doc_) doc_->Close(Doc::kCloseNoAsk);  // one workspace per case
    // The counter gives each document of a test a file name of its own, w1.xml, w2.xml and so on.
    doc_ = Open(source, "w" + std::to_string(++opened_) + ".xml");
    auto* set = new HintSet;
    set->SetDTDTree(doc_->GetDTD());
    for (const auto& [name, rule] : rules) {
      U16String n = P(name);
      DTDElement* e = doc_->GetDTD()->FindElemByName(&n);
      ASSERT_NE(e, nullptr) << name;
      // Rules for the same element name gather in one Hint; a second Hint is made only for an
      // element the set does not know yet.
      Hint* hint = set->FindHint(e);
      if (!hint) {
        hint = new Hint(e);
        set->AddHint(hint);
      }
      hint->AddRule(rule);
    }
    // A document may come without a hint collection, and one is made then. The set has to be in
    // the collection and also be chosen as the document's set, which are two separate calls.
    if (!doc_->GetDTDHint()) {
      auto* hints = new DTDHint;
      hints->SetDTDTree(doc_->GetDTD());
      doc_->SetDTDHint(hints);
    }
    long id = -1;
    doc_->GetDTDHint()->AddSet(set, &id);
    doc_->SetDocHintSet(set);
    // The preferences are written before the manager is made below, because its constructor reads
    // them; a change after that would not reach this manager.
    gPrefs->SetAssTagAskInsertPos(askInsertPos);
    gPrefs->SetAssTagMultPath(askMultPath);
    gPrefs->SetAssTag1stRuleOnConflict(firstRule);
    root_ = doc_->GetXML()->GetXMLRoot();
    mgr_ = std::make_unique<AssistTagMgr>(doc_);
  }
  int32_t PictureBox() { return model().addPictureBox(*layout_).ref; }
  // One search from the document element for a picture box.
  void Search(int32_t box) {
    // The matches have to be counted first, as the search works on them. A failing ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_GT(mgr_->CalcRuleMatches(box, 0, 0), 0);
    mgr_->CalcTagCandidates(RowOf(root_), root_, box, 0, 0, 0);
  }
  // The items come in the order of the candidate list, so a comparison with the result checks the
  // order as well as the choice.
  std::vector<XMLItem*> ReuseItems() {
    std::vector<XMLItem*> items;
    for (int32_t i = 0; i < mgr_->GetTagCandidates().CountArrayItems(); ++i)
      items.push_back(mgr_->GetTagCandidates().GetAt(i)->GetReuseXMLItem());
    return items;
  }
  // Looks at the item, the siblings after it and everything below them; null counts as unmarked.
  // Searches use the marks while they run, so one left behind would be taken for the next search's
  // own.
  static bool Unmarked(XMLItem* item) {
    for (; item; item = item->GetNext())
      if (item->GetMark1() || item->GetMark2() || !Unmarked(item->GetChildItem())) return false;
    return true;
  }
  // A new para at each place (sections of kSections), tagged by the first rule.
  void AddParaCandidates(const std::vector<InsertTagDialog*>& places) {
    // Elements stand in the order of their declarations, so in kSections index 1 is sec. Leaves of
    // a content model count from 1, and leaf 1 of (para*) is para.
    DTDItem* paraLeaf = (*doc_->GetDTD()->GetElements()[1]->GetContentModelLeaves())[1];
    ArrayOfPtrsTo<AssistTagMgr::IntermediateParent> chain(1);
    chain.AddArrayItem(new AssistTagMgr::IntermediateParent(InsertionData(paraLeaf, 1, 0, 0, 0, 0)));
    // First rule of the first hint: Use must have been called with at least one rule before this.
    HintRule* rule = doc_->GetDocHintSet()->GetAt(0)->GetAt(0);
    for (InsertTagDialog* at : places)
      mgr_->GetTagCandidates().AddArrayItem(
          new AssistTagMgr::TagCandidate(chain.GetAt(0)->GetInsertionData(), chain, rule, at));
  }
  // One byte of content is enough: the item is no longer empty, so later searches do not offer it
  // for reuse.
  void Fill(XMLItem* item) {
    Handle h = nullptr;
    PtrToHand("x", &h, 1);
    item->SetTag(h, 1, nullptr);
  }

  Doc* doc_ = nullptr;
  XMLItem* root_ = nullptr;
  std::unique_ptr<AssistTagMgr> mgr_;
  int opened_ = 0;
};

// The order of the declarations matters to the tests, which take sec as element 1 and note as
// element 3 by index.
const char kSections[] =
    "<!DOCTYPE doc [<!ELEMENT doc (sec+, note?)><!ELEMENT sec (para*)><!ELEMENT para (#PCDATA)>"
    "<!ELEMENT note (#PCDATA)>]>";

TEST_F(AssistTag, ConstructionReadsThePreferencesAndInstallsItsCallbacks) {
  // askOnConflict is the opposite of firstRule. neverAsk is 1 just when there is nothing to ask
  // about: no position, no multiple paths, and the first rule settling conflicts, as in {0, 0, 1}.
  struct Case {
    uint8_t askInsertPos, askMultPath, firstRule;
    uint8_t askOnConflict, neverAsk;
  } cases[] = {{0, 0, 1, 0, 1}, {0, 0, 0, 1, 0}, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}};
  Use(std::string(kSections) + "<doc><sec/></doc>", {});
  for (const Case& c : cases) {
    // The three settings become decimal digits in the trace, so {1, 0, 1} is reported as 101.
    SCOPED_TRACE(int(c.askInsertPos * 100 + c.askMultPath * 10 + c.firstRule));
    gPrefs->SetAssTagAskInsertPos(c.askInsertPos);
    gPrefs->SetAssTagMultPath(c.askMultPath);
    gPrefs->SetAssTag1stRuleOnConflict(c.firstRule);
    {
      // The inner block ends this manager before the check that follows it. That check expects
      // null although mgr_ is still alive: the destructor clears the callbacks and does not put an
      // earlier manager's back.
      AssistTagMgr m(doc_);
      EXPECT_EQ(m.GetAskInsertPos(), c.askInsertPos);
      EXPECT_EQ(m.GetAskMultPath(), c.askMultPath);
      EXPECT_EQ(m.GetAskOnRuleConflict(), c.askOnConflict);
      EXPECT_EQ(m.GetNeverAsk(), c.neverAsk);
      EXPECT_EQ(doc_->GetCallbacks(), &m.GetRequiredSubtreeCallback());
    }
    EXPECT_EQ(doc_->GetCallbacks(), nullptr);
  }
  EXPECT_EQ(Text(AssistTagMgr::sPCDATA_STR), "PCDATA");
  EXPECT_EQ(Text(AssistTagMgr::sPAREN_PCDATA_STR), "(PCDATA)");
}

TEST_F(AssistTag, ARunWithTheSameRulesInTheSameBoxContinuesThePreviousItem) {
  ContentHint* paraRule = PictureRule(5);
  Use(std::string(kSections) + "<doc><sec><para/></sec><note/></doc>", {{"para", paraRule}});
  const int32_t box = PictureBox(), other = PictureBox();
  XMLItem* para = Child(Child(root_, 0), 0);
  // Both para and note are empty here, but only para has a rule so far, so it is the one
  // candidate.
  Search(box);
  ASSERT_EQ(ReuseItems(), std::vector<XMLItem*>{para});
  AssistTagMgr::TagCandidate* chosen = mgr_->GetSelectedTagCandidate(doc_->GetTreeControl());
  ASSERT_EQ(mgr_->InsertSelectedTag(chosen, *doc_->GetTreeControl()), para);
  // CheckPreviousTag judges by the tag recorded last, so the run is entered with its box and its
  // range, 0 to 4, before it is asked.
  mgr_->AddAppliedTag(box, nullptr, 0, 4, para);
  // The same box and rules: the item is continued and the matches kept for
  // the next count.
  EXPECT_EQ(mgr_->CheckPreviousTag(box, 0, 0), para);
  // The range 4 to 9 follows directly on 0 to 4 for the same box and item, so the record is
  // stretched to end at 9 and the count stays 1.
  mgr_->AddAppliedTag(box, nullptr, 4, 9, para);
  EXPECT_EQ(mgr_->GetLastAppliedTag()->GetEnd(), 9);
  EXPECT_EQ(mgr_->CountArrayItems(), 1);
  // A second rule now matches too: the previous candidate competes again,
  // reusing the item.
  Hint* noteHint = new Hint(doc_->GetDTD()->FindElemByName(doc_->GetDTD()->GetElements()[3]->GetName()));
  // The rule joins the set after the manager was built and after it kept its matches. The check
  // has to count the rules again to notice that two match now where one did.
  noteHint->AddRule(PictureRule(1));
  doc_->GetDocHintSet()->AddHint(noteHint);
  EXPECT_EQ(mgr_->CheckPreviousTag(box, 0, 0), nullptr);
  ASSERT_NE(mgr_->GetPreviousCandidate(), nullptr);
  EXPECT_EQ(mgr_->GetPreviousCandidate()->GetReuseXMLItem(), para);
  // The address is kept to show below that the list holds this very object and not a copy of it.
  AssistTagMgr::TagCandidate* previous = mgr_->GetPreviousCandidate();
  // Search is not used here because it would call CalcRuleMatches itself; this call has to get by
  // with the matches CheckPreviousTag left.
  mgr_->CalcTagCandidates(RowOf(root_), root_, box, 0, 0, 0);
  EXPECT_EQ(mgr_->GetRuleMatches().CountArrayItems(), 2);  // reused from the continuation test
  // Two rules match, yet one candidate stays: the first rule settles conflicts in this test, and
  // para's weight of 5 comes before note's 1.
  ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 1);
  EXPECT_EQ(mgr_->GetTagCandidates().GetAt(0), previous);  // the list took it over
  Search(box);  // again without a choice: the list had it, nothing is freed twice
  EXPECT_EQ(mgr_->GetPreviousCandidate(), nullptr);
  // Another box never continues; the previous candidate goes.
  EXPECT_EQ(mgr_->CheckPreviousTag(other, 0, 0), nullptr);
  EXPECT_EQ(mgr_->GetPreviousCandidate(), nullptr);
}

TEST_F(AssistTag, TheFiltersAndTheChoiceOfCandidates) {
  // para and note both empty; ask-on-conflict and multiple paths decide how
  // many stay, and with several the dialog chooses (or cancels the run).
  struct Case {
    const char* name;
    uint8_t firstRule;
    // Item 4 is the list of candidates, with rows counted from 0, so choose(4, 1) takes the
    // second. Item 1 accepts; item 9 accepts and turns the asking off.
    std::vector<vfhost::DialogStep> dialog;  // empty: no dialog expected
    int candidates;
    int chosen;  // index into {para, note}; -1: the run stops
  } cases[] = {
      {"first rule wins", 1, {}, 1, 0},
      {"accept the second row", 0, {vfhost::choose(4, 1), vfhost::click(1)}, 2, 1},
      {"cancel", 0, {vfhost::cancel()}, 2, -1},
      {"accept and stop asking", 0, {vfhost::choose(4, 1), vfhost::click(9)}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(std::string(kSections) + "<doc><sec><para/></sec><note/></doc>",
        {{"para", PictureRule(5)}, {"note", PictureRule(3)}}, 0, 0, c.firstRule);
    // Taken anew in each case, because Use has just closed the document the earlier pointers
    // belonged to. The order is the one that chosen indexes.
    XMLItem* items[2] = {Child(Child(root_, 0), 0), Child(root_, 1)};
    const int32_t box = PictureBox();
    Search(box);
    EXPECT_EQ(mgr_->GetTagCandidates().CountArrayItems(), c.candidates);
    EXPECT_TRUE(Unmarked(root_));
    // The list of dialogs goes on growing through the whole test, so only the difference tells
    // whether this case opened one.
    const size_t dialogsBefore = vfhost::dialogs().all().size();
    if (!c.dialog.empty()) vfhost::dialogs().script(21700, c.dialog);
    AssistTagMgr::TagCandidate* chosen = nullptr;
    bool stopped = false;
    // A cancel does not come back as a null candidate: the manager throws a ResultCode, and kStop
    // ends the run.
    try {
      chosen = mgr_->GetSelectedTagCandidate(doc_->GetTreeControl());
    } catch (AssistTagMgr::ResultCode code) {
      stopped = code == AssistTagMgr::kStop;
    }
    EXPECT_EQ(vfhost::dialogs().all().size() - dialogsBefore, c.dialog.empty() ? 0u : 1u);
    if (c.chosen < 0) {
      EXPECT_TRUE(stopped);
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->GetReuseXMLItem(), items[c.chosen]);
      // Asking is off either from the start, when the first rule wins, or because item 9 was
      // clicked. The size is tested first since the cancel case has a single step and is without a
      // dialog[1].
      EXPECT_EQ(mgr_->GetNeverAsk(), c.firstRule || (c.dialog.size() > 1 && c.dialog[1].item == 9));
      // Only the case that stops asking gets in here: with the first rule winning there is one
      // candidate, so there would be no choice to make.
      if (mgr_->GetNeverAsk() && mgr_->GetTagCandidates().CountArrayItems() > 1) {
        // Asked no more for the rest of the run: the first candidate.
        const size_t before = vfhost::dialogs().all().size();
        EXPECT_EQ(mgr_->GetSelectedTagCandidate(doc_->GetTreeControl()), mgr_->GetTagCandidates().GetAt(0));
        EXPECT_EQ(vfhost::dialogs().all().size(), before);
      }
    }
    mgr_.reset();
  }
}

TEST_F(AssistTag, AnEarlierEmptyItemOfTheSamePathAndWeightReplacesALaterOne) {
  // After a paragraph-break rule cut the tag, the siblings are searched from
  // the last back: the later empty para is found first, then replaced.
  Use(std::string(kSections) + "<doc><sec><para/><para/><para/></sec></doc>", {{"para", PictureRule(5, 1)}});
  // Weight 5 for all three paras, and the paragraph break flag on, so that CutTag below does cut.
  XMLItem* sec = Child(root_, 0);
  const int32_t box = PictureBox();
  Search(box);
  ASSERT_EQ(ReuseItems(), std::vector<XMLItem*>{Child(sec, 0)});  // equal weights: the first found
  // One candidate and nothing to ask means that no dialog opens, which is why the test can do
  // without a tree control.
  XMLItem* first = mgr_->InsertSelectedTag(mgr_->GetSelectedTagCandidate(nullptr), *doc_->GetTreeControl());
  ASSERT_EQ(first, Child(sec, 0));
  // With the first para filled, two empty ones are left. The search meets the last of them first,
  // but has to end at child 1.
  Fill(first);
  mgr_->AddAppliedTag(box, nullptr, 0, 1, first);
  // The cut is noted and appending to the last item is switched off, so the next run of the same
  // box and rule needs an item of its own.
  mgr_->CutTag();
  EXPECT_EQ(mgr_->GetCut(), 1);
  EXPECT_EQ(mgr_->GetAppendToLast(), 0);
  EXPECT_EQ(mgr_->CheckPreviousTag(box, 0, 0), nullptr);  // cut: never continued
  Search(box);
  EXPECT_EQ(ReuseItems(), std::vector<XMLItem*>{Child(sec, 1)});
  // The cut counts for one search only; the search that used it has set it back.
  EXPECT_EQ(mgr_->GetCut(), 0);
  EXPECT_TRUE(Unmarked(root_));
}

TEST_F(AssistTag, RunAfterRunFillsTheEmptyItemsTheWalkPrefers) {
  // Runs one after the other, each taking the first listed candidate and
  // filling it: the positions are (section, para). A settled search stops
  // early, so these check that it still ends where the whole walk ends:
  // empty paras after the last item, then those before it (met when the
  // walk climbs to the section), and once the section has none, a new para
  // after its last (the next section's empty paras are no siblings); with
  // the tag cut after each paragraph or not.
  using Place = std::pair<int, int>;
  struct Case {
    const char* name;
    const char* body;
    // -1 lets a search pick the first item. Other values fill that item directly, to start the
    // runs at a place the search would not have chosen.
    int firstSec, firstPara;  // the item the first run fills (-1: searched)
    uint8_t cut, askInsertPos;
    std::vector<Place> expected;  // the later runs' items
  };
  // Five empty paras, then a section with two. Once {0, 0} is filled, four are left in the first
  // section, so {0, 5} and {0, 6} in the expected places are new paras, although the second
  // section still has empty ones.
  const std::string five = "<doc><sec><para/><para/><para/><para/><para/></sec><sec><para/><para/></sec></doc>";
  // Empty at 1, 3 and 4. The first search takes 1, the later runs 3 and 4, and the last one makes
  // a new para at 5.
  const std::string gaps = "<doc><sec><para>x</para><para/><para>x</para><para/><para/></sec>"
                           "<sec><para/></sec></doc>";
  // Asking for the position changes the walk: after a start at {0, 3} the empty paras before it
  // are passed over and the runs go on to {0, 4}, then to the new {0, 5}. Without asking, the same
  // start leads back to {0, 0} first.
  const Case cases[] = {
      {"in order", five.c_str(), -1, -1, 0, 0, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}},
      {"in order, cut", five.c_str(), -1, -1, 1, 0, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}},
      {"earlier ones first", five.c_str(), 0, 3, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 5}, {0, 6}}},
      {"earlier ones first, cut", five.c_str(), 0, 3, 1, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 5}, {0, 6}}},
      {"from the second section", five.c_str(), 1, 0, 0, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}},
      {"past filled ones", gaps.c_str(), -1, -1, 0, 0, {{0, 3}, {0, 4}, {0, 5}}},
      {"past filled ones, cut", gaps.c_str(), -1, -1, 1, 0, {{0, 3}, {0, 4}, {0, 5}}},
      {"asking for the position", five.c_str(), 0, 3, 0, 1, {{0, 4}, {0, 5}, {0, 6}}},
  };
  // Nothing expands (the sections are mixed), so a search settles.
  const char kFlat[] = "<!DOCTYPE doc [<!ELEMENT doc (sec+)><!ELEMENT sec (#PCDATA|para)*>"
                       "<!ELEMENT para (#PCDATA)>]>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The paragraph break flag of the rule is the case's cut value, so the CutTag call in tag
    // below can stay the same for all cases.
    Use(std::string(kFlat) + c.body, {{"para", PictureRule(5, c.cut)}}, c.askInsertPos);
    const int32_t box = PictureBox();
    // Gives the place the item has in the tree at this moment, both numbers counted from 0. {-1,
    // -1} means that the item is not a child of any section.
    auto placeOf = [&](XMLItem* item) {
      Place p{-1, -1};
      int s = 0;
      for (XMLItem* sec = root_->GetChildItem(); sec; sec = sec->GetNext(), ++s) {
        int n = 0;
        for (XMLItem* para = sec->GetChildItem(); para; para = para->GetNext(), ++n)
          if (para == item) p = {s, n};
      }
      return p;
    };
    // One complete run. Filling comes before the cut and the next search, or the same item would
    // be found empty again; when nothing was inserted, nothing is recorded either.
    auto tag = [&](AssistTagMgr::TagCandidate* candidate) {
      XMLItem* item = mgr_->InsertSelectedTag(candidate, *doc_->GetTreeControl());
      if (!item) return item;
      Fill(item);
      mgr_->AddAppliedTag(box, nullptr, 0, 1, item);
      mgr_->CutTag();
      return item;
    };
    if (c.firstSec >= 0) {
      // A candidate made by hand for the wanted item, with the one rule of the set, in place of a
      // search.
      AssistTagMgr::TagCandidate first(Child(Child(root_, c.firstSec), c.firstPara),
                                       doc_->GetDocHintSet()->GetAt(0)->GetAt(0));
      ASSERT_NE(tag(&first), nullptr);
    } else {
      Search(box);
      ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 1);
      ASSERT_NE(tag(mgr_->GetTagCandidates().GetAt(0)), nullptr);
    }
    std::vector<Place> got;
    for (size_t run = 0; run < c.expected.size(); ++run) {
      // Without a cut, the same box with the same rule would simply continue the last item. This
      // call makes the check below answer null, as the cut does in the other cases.
      if (!c.cut) mgr_->DontAppendToLastXML();  // a new item each run, as after another rule's run
      ASSERT_EQ(mgr_->CheckPreviousTag(box, 0, 0), nullptr);
      Search(box);
      EXPECT_TRUE(Unmarked(root_));
      // Leaving the loop early makes the list of places too short, and the comparison after it
      // shows how far the runs came.
      if (mgr_->GetTagCandidates().CountArrayItems() == 0) break;
      XMLItem* item = tag(mgr_->GetTagCandidates().GetAt(0));
      if (!item) break;
      got.push_back(placeOf(item));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(AssistTag, AnEarlierEmptyItemReplacingThePreviousCandidateLeavesNoPreviousCandidate) {
  // The previous run filled the second para; a new rule makes the previous
  // candidate compete again, and the empty first para replaces it.
  ContentHint* paraRule = PictureRule(5);
  Use(std::string(kSections) + "<doc><sec><para/><para/></sec></doc>", {{"para", paraRule}});
  XMLItem* sec = Child(root_, 0);
  XMLItem* second = Child(sec, 1);
  const int32_t box = PictureBox();
  Search(box);
  // A search would have chosen the empty first para, so the run is put on the second one by hand.
  AssistTagMgr::TagCandidate filled(second, paraRule);
  ASSERT_EQ(mgr_->InsertSelectedTag(&filled, *doc_->GetTreeControl()), second);
  Fill(second);
  mgr_->AddAppliedTag(box, nullptr, 0, 4, second);
  // Element 3 is note. The document has no note item, but its rule matches the box too, and that
  // is enough to stop the plain continuation.
  Hint* noteHint = new Hint(doc_->GetDTD()->GetElements()[3]);
  noteHint->AddRule(PictureRule(1));
  doc_->GetDocHintSet()->AddHint(noteHint);
  ASSERT_EQ(mgr_->CheckPreviousTag(box, 0, 0), nullptr);
  ASSERT_NE(mgr_->GetPreviousCandidate(), nullptr);
  // Called without a new count, as the check above has already left its matches for this search.
  mgr_->CalcTagCandidates(RowOf(root_), root_, box, 0, 0, 0);
  EXPECT_EQ(ReuseItems(), std::vector<XMLItem*>{Child(sec, 0)});
  EXPECT_EQ(mgr_->GetPreviousCandidate(), nullptr);  // the list owned and freed it
  AssistTagMgr::TagCandidate* chosen = mgr_->GetSelectedTagCandidate(doc_->GetTreeControl());
  EXPECT_EQ(mgr_->InsertSelectedTag(chosen, *doc_->GetTreeControl()), Child(sec, 0));
  mgr_->CutTag();
}

TEST_F(AssistTag, ASearchAfterAnInsertionOffersWhatTheChangedTreeAllows) {
  // After a the first search may insert c; once c is there, only b may go
  // between them, so the same manager finds nothing for c any more.
  const char kOptional[] = "<!DOCTYPE doc [<!ELEMENT doc (a, b?, c?)><!ELEMENT a (#PCDATA)>"
                           "<!ELEMENT b (#PCDATA)><!ELEMENT c (#PCDATA)>]>";
  // The paragraph break flag is on, so that c is cut after its run and the second search needs a
  // new place instead of continuing it.
  Use(std::string(kOptional) + "<doc><a>x</a></doc>", {{"c", PictureRule(5, 1)}});
  const int32_t box = PictureBox();
  Search(box);
  ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 1);
  AssistTagMgr::TagCandidate* chosen = mgr_->GetTagCandidates().GetAt(0);
  // The document has no c that could be reused, so the candidate carries the place for a new one,
  // and its kind says that it goes after an existing item.
  ASSERT_NE(chosen->GetInsertTagDialog(), nullptr);
  EXPECT_EQ(chosen->GetInsertTagDialog()->GetKind(), InsertTagDialog::kAfter);
  XMLItem* c = mgr_->InsertSelectedTag(mgr_->GetSelectedTagCandidate(nullptr), *doc_->GetTreeControl());
  ASSERT_EQ(c, Child(root_, 1));
  Fill(c);
  mgr_->AddAppliedTag(box, nullptr, 0, 1, c);
  mgr_->CutTag();
  EXPECT_EQ(mgr_->CheckPreviousTag(box, 0, 0), nullptr);
  Search(box);
  // The model (a, b?, c?) takes a single c. The place between a and c is open to b alone, and b
  // has no rule.
  EXPECT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 0);
  EXPECT_TRUE(Unmarked(root_));
}

TEST_F(AssistTag, DescriptionsArePathsWithPositionsBelowTheRoot) {
  Use(std::string(kSections) + "<doc><sec/><sec><para/></sec></doc>", {{"para", PictureRule(5)}});
  XMLItem* para = Child(Child(root_, 1), 0);
  U16String out(uint8_t(0), U16String::kDefault);
  mgr_->CalcTagCandidateDescString(para, out);
  // Positions count from 1 among the siblings, and the root is written without one: the first para
  // of the second sec is sec[2]/para[1].
  EXPECT_EQ(Text(out), "/doc/sec[2]/para[1]");
  // The previous candidate is marked as the item itself; an inserting
  // candidate names its chain below the position.
  AssistTagMgr::TagCandidate reuse(para, doc_->GetDocHintSet()->GetAt(0)->GetAt(0));
  // Reusing the item makes it the manager's previous candidate, which the next description is made
  // from.
  ASSERT_EQ(mgr_->InsertSelectedTag(&reuse, *doc_->GetTreeControl()), para);
  U16String previous(uint8_t(0), U16String::kDefault);
  mgr_->PrepareDescription(mgr_->GetPreviousCandidate(), previous);
  EXPECT_EQ(Text(previous), "/doc/sec[2]/para[1]/.");
  InsertTagAfterDialog after(doc_, RowOf(para), para);
  // The chain goes from the outermost new item to the target. A para placed after para[1] will be
  // para[2]; the entry without a leaf is the text inside it and is written as (PCDATA)[0].
  ArrayOfPtrsTo<AssistTagMgr::IntermediateParent> chain(1);
  DTDItem* paraLeaf = para->GetDTDItem();
  chain.AddArrayItem(new AssistTagMgr::IntermediateParent(InsertionData(paraLeaf, 1, 0, 0, 0, 0)));
  chain.AddArrayItem(new AssistTagMgr::IntermediateParent(InsertionData(nullptr, 1, 1, 0, 0, 0)));
  AssistTagMgr::TagCandidate inserting(InsertionData(nullptr, 1, 1, 0, 0, 0), chain, nullptr, &after);
  U16String chained(uint8_t(0), U16String::kDefault);
  mgr_->PrepareDescription(&inserting, chained);
  EXPECT_EQ(Text(chained), "/doc/sec[2]/para[2]/(PCDATA)[0]");
}

TEST_F(AssistTag, CandidatesWithEqualDescriptionsShowOnce) {
  Use(std::string(kSections) + "<doc><sec/><sec/></doc>", {{"para", PictureRule(5)}}, 0, 0, 0);
  // Two empty sections, each with a place for a new para inside, and conflicts set to be asked
  // about, so the dialog does open.
  InsertChildTagDialog first(doc_, RowOf(Child(root_, 0)), Child(root_, 0)), second(doc_, RowOf(Child(root_, 1)), Child(root_, 1));
  // The first place is given twice. Its two candidates have the same description, so the three
  // candidates are shown in two rows.
  AddParaCandidates({&first, &second, &first});
  std::vector<std::string> rows, descriptions;
  vfhost::DialogStep look{vfhost::DialogStep::Do};
  // Item 4 holds the rows and item 5 the description of the selected one. The rows are overwritten
  // at each look while the descriptions add up, one per look.
  look.action = [&](vfhost::Dialog& d) {
    rows = d.item(4)->lineTexts;
    descriptions.push_back(d.item(5)->text);
  };
  // The steps are run in this order: a look at the row selected at the start, then at the second
  // row, then the accept.
  vfhost::dialogs().script(21700, {look, vfhost::choose(4, 1), look, vfhost::click(1)});
  AssistTagMgr::TagCandidate* chosen = mgr_->GetSelectedTagCandidate(doc_->GetTreeControl());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetInsertTagDialog(), &second);  // a copy of the chosen row, now first
  // The three given candidates and the copy of the chosen one make four.
  EXPECT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 4);
  EXPECT_EQ(rows, (std::vector<std::string>{"para", "para"}));
  EXPECT_EQ(descriptions, (std::vector<std::string>{"/doc/sec[1]/para[1]", "/doc/sec[2]/para[1]"}));
}

TEST_F(AssistTag, AStopInTheProgressWindowEndsTheSearchWithItsMarksCleared) {
  Use("<!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (para*)><!ELEMENT para (#PCDATA)>]><doc><sec/></doc>",
      {{"para", PictureRule(5)}});
  // The stop is set before the search begins, so it is found at the search's first look at the
  // window and no click is needed.
  mgr_->GetProgress().mUserAbort = 1;
  // The answer to the alert has to be waiting beforehand, because the alert comes up inside the
  // call that throws.
  vfhost::host().alertAnswers().push_back(1);
  const int32_t box = PictureBox();
  ASSERT_EQ(mgr_->CalcRuleMatches(box, 0, 0), 1);
  EXPECT_THROW(mgr_->CalcTagCandidates(RowOf(root_), root_, box, 0, 0, 0), AssistTagMgr::ResultCode);
  ASSERT_EQ(vfhost::host().alerts().size(), 1u);
  EXPECT_EQ(vfhost::host().alerts()[0].id, 26400);
  EXPECT_EQ(vfhost::host().alerts()[0].kind, 2);
  EXPECT_EQ(vfhost::host().alerts()[0].texts[0], "Assisted tagging was stopped before all the text was tagged.");
  EXPECT_TRUE(Unmarked(root_));
  // The search marks content models as well as items, and those belong to the DTD, which outlives
  // the search. Leaving through an exception must clear them too; an element without a model is
  // passed over.
  for (DTDElement* e : doc_->GetDTD()->GetElements()) {
    if (!e->GetContentModel()) continue;
    EXPECT_EQ(e->GetContentModel()->GetMark2(), 0) << xmltest::Ascii(e->GetName());
  }
}

TEST_F(AssistTag, TheConflictDialogShowsATextRunAndPutsTheLayoutBack) {
  Use(std::string(kSections) + "<doc><sec/><sec/></doc>", {{"para", PictureRule(5)}}, 0, 0, 0);
  vfhost::Box& text = model().addTextBox(*layout_, "Hello world");
  // Selection, current box and tool are given values other than those the dialog works with, so
  // that putting them back can be told from never having changed them.
  text.story->selStart = text.story->selEnd = 2;
  const int32_t other = PictureBox();
  model().currentBox = other;
  model().tool = 5;
  // In "Hello world" the range 6 to 11 is the word "world". The search is run only to tell the
  // manager box and range; the candidates are added by hand below.
  mgr_->CalcTagCandidates(RowOf(root_), root_, text.ref, 6, 11, 0);  // no rule matches: the run only
  InsertChildTagDialog first(doc_, RowOf(Child(root_, 0)), Child(root_, 0)), second(doc_, RowOf(Child(root_, 1)), Child(root_, 1));
  AddParaCandidates({&first, &second});
  int16_t toolWhileOpen = 0;
  int32_t shownBox = 0, shownStart = -1, shownEnd = -1;
  vfhost::DialogStep look{vfhost::DialogStep::Do};
  // Runs while the dialog is open, the only time at which the borrowed tool, box and selection can
  // be seen.
  look.action = [&](vfhost::Dialog&) {
    toolWhileOpen = model().tool;
    shownBox = model().currentBox;
    shownStart = text.story->selStart;
    shownEnd = text.story->selEnd;
  };
  vfhost::dialogs().script(21700, {vfhost::message(0x08000005), look, vfhost::click(1)});
  ASSERT_NE(mgr_->GetSelectedTagCandidate(doc_->GetTreeControl()), nullptr);
  EXPECT_EQ(toolWhileOpen, 1);
  EXPECT_EQ(shownBox, text.ref);
  EXPECT_EQ(shownStart, 6);
  EXPECT_EQ(shownEnd, 11);
  // Tool, box and selection each have to be back at the values set before the dialog, not at some
  // default.
  EXPECT_EQ(model().tool, 5);
  EXPECT_EQ(model().currentBox, other);
  EXPECT_EQ(text.story->selStart, 2);
  EXPECT_EQ(text.story->selEnd, 2);
}

TEST_F(AssistTag, TheConflictDialogReopensWhereTheLastOneWasAccepted) {
  Use(std::string(kSections) + "<doc><sec/><sec/></doc>", {{"para", PictureRule(5)}}, 0, 0, 0);
  InsertChildTagDialog first(doc_, RowOf(Child(root_, 0)), Child(root_, 0)), second(doc_, RowOf(Child(root_, 1)), Child(root_, 1));
  AddParaCandidates({&first, &second});
  vfhost::DialogStep move{vfhost::DialogStep::Do};
  // The rectangle is given as top, left, bottom, right. The new bottom and right are worked out
  // from the old height and width, so the window moves without changing its size.
  move.action = [](vfhost::Dialog& d) { d.rect = {300, 200, short(300 + d.rect.bottom - d.rect.top), short(200 + d.rect.right - d.rect.left)}; };
  Point at{0, 0};
  vfhost::DialogStep look{vfhost::DialogStep::Do};
  look.action = [&](vfhost::Dialog& d) { at = {d.rect.top, d.rect.left}; };
  // The look comes before the move, so it records where the dialog opened by itself.
  vfhost::dialogs().script(21700, {look, move, vfhost::click(1)});
  ASSERT_NE(mgr_->GetSelectedTagCandidate(doc_->GetTreeControl()), nullptr);
  const Point firstAt = at;
  vfhost::dialogs().script(21700, {look, vfhost::click(1)});
  ASSERT_NE(mgr_->GetSelectedTagCandidate(doc_->GetTreeControl()), nullptr);
  // If the dialog opened at this place anyway, the two checks that follow would prove nothing.
  EXPECT_FALSE(firstAt.v == 300 && firstAt.h == 200);
  EXPECT_EQ(at.v, 300);
  EXPECT_EQ(at.h, 200);
}

TEST_F(AssistTag, TheProgressWindowShowsTheScaledBarAndItsPercent) {
  Use(std::string(kSections) + "<doc><sec/></doc>", {});
  const size_t before = vfhost::dialogs().all().size();
  mgr_->StartProgressDialog(0, 0);
  // The maximum is over 32767, so both values are scaled: 20000 * 32767 / 40000 is 16383.5, shown
  // as 16383. The percentage is taken from these, 16383 of 32767, and comes to 49 after
  // truncation, not 50.
  mgr_->UpdateProgressBar(20000, 40000);
  ASSERT_EQ(vfhost::dialogs().all().size(), before + 1);
  vfhost::Dialog& d = *vfhost::dialogs().all().back();
  EXPECT_EQ(d.resourceId, 23100);
  EXPECT_EQ(d.item(1)->pbMaximum, 32767);
  EXPECT_EQ(d.item(1)->pbValue, 16383);
  EXPECT_EQ(d.item(3)->text, "49");  // of the scaled values
  EXPECT_EQ(mgr_->GetProgress().GetPercent(), 49);
}

TEST_F(AssistTag, TheProgressBarScalesLargeMaxima) {
  struct Case {
    // Maxima up to 32767, the largest signed 16-bit number, pass unchanged, as 50 of 100 does.
    // Above it both values shrink together, and a full bar stays full: 40000 of 40000 becomes
    // 32767 of 32767.
    long value, maximum, shownValue, shownMaximum;
  } cases[] = {{20000, 40000, 16383, 32767}, {40000, 40000, 32767, 32767}, {50, 100, 50, 100}, {1, 32767, 1, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    AssistTagProgress p;
    p.SetState(c.value, c.maximum);
    EXPECT_EQ(p.GetValue(), c.shownValue);
    EXPECT_EQ(p.GetMaximum(), c.shownMaximum);
  }
}

// ---- inserting a candidate --------------------------------------------------------

const char kBook[] =
    "<!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title, para+, note, opt, pick)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT para (#PCDATA|em)*><!ELEMENT em (#PCDATA)><!ELEMENT note (a|b)><!ELEMENT a EMPTY>"
    "<!ELEMENT b EMPTY><!ELEMENT opt (a|b?)><!ELEMENT pick (bad|b)><!ELEMENT bad (bad)>]>";

// Writes the subtree in one line, text as # and children in parentheses, so a sec with a title and
// a para reads sec(title para).
std::string Shape(XMLItem* item) {
  std::string s = item->IsPCDATA() ? "#" : xmltest::Ascii(item->GetTagName());
  if (item->GetChildItem()) {
    s += "(";
    for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) s += (c == item->GetChildItem() ? "" : " ") + Shape(c);
    s += ")";
  }
  return s;
}

// Positions count from 1 in the order of the model: ("sec", 2) is para, since title comes before
// it. The position must be one the model has; an unknown parent gives null.
DTDItem* Leaf(DTDTree* dtd, const std::string& parent, int position) {
  for (DTDElement* e : dtd->GetElements())
    if (xmltest::Ascii(e->GetName()) == parent) return (*e->GetContentModelLeaves())[size_t(position)];
  return nullptr;
}

TEST_F(AssistTag, InsertingACandidateMakesItsChainAndTheRequiredChildren) {
  struct Case {
    const char* name;
    const char* tree;
    int parentChild;  // the position's parent: the root (-1) or its first child's child n
    std::vector<std::pair<const char*, int>> chain;  // (parent, leaf position); position 0: #PCDATA
    const char* shape;
    const char* newTag;
  } cases[] = {
      // One entry: the target with its required children (a choice's first
      // valid branch, none with an optional one; mixed content needs nothing).
      {"target alone", "<doc/>", -1, {{"doc", 1}}, "doc(sec(title para note(a) opt pick(b)))", "sec"},
      // sec then para: required particles after para are made, title before
      // it is not.
      {"chain sec, para", "<doc/>", -1, {{"doc", 1}, {"sec", 2}}, "doc(sec(para note(a) opt pick(b)))", "para"},
      // A text entry: the new text item is reported as added.
      {"text", "<doc><sec><title/><para/><note><a/></note><opt/><pick><b/></pick></sec></doc>", 1, {{"para", 0}},
       "doc(sec(title para(#) note(a) opt pick(b)))", "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(std::string(kBook) + c.tree, {});
    ArrayOfPtrsTo<AssistTagMgr::IntermediateParent> chain(1);
    for (const auto& [parent, position] : c.chain)
      chain.AddArrayItem(new AssistTagMgr::IntermediateParent(
          position ? InsertionData(Leaf(doc_->GetDTD(), parent, position), 1, 0, 0, 0, 0)
                   : InsertionData(nullptr, 1, 1, 0, 0, 0)));
    // -1 puts the new items into the root. Otherwise the number picks a child of the root's first
    // child, so 1 in the text case is the para of the sec.
    XMLItem* parent = c.parentChild < 0 ? root_ : Child(Child(root_, 0), c.parentChild);
    InsertChildTagDialog inside(doc_, RowOf(parent), parent);
    // The target is the last entry of the chain; the entries before it are the parents to be made
    // on the way.
    AssistTagMgr::TagCandidate candidate(chain.GetLast()->GetInsertionData(), chain, nullptr, &inside);
    XMLItem* made = mgr_->InsertSelectedTag(&candidate, *doc_->GetTreeControl());
    // pick gets b although bad stands first, because bad requires another bad inside it without
    // end and can never be completed.
    EXPECT_EQ(Shape(root_), c.shape);
    ASSERT_NE(made, nullptr);
    // Only the beginning is compared, as the shape of a new sec goes on with its required
    // children.
    EXPECT_EQ(Shape(made).substr(0, std::string(c.newTag).size()), c.newTag);
    EXPECT_EQ(mgr_->GetAppendToLast(), 1);
    ASSERT_NE(mgr_->GetPreviousCandidate(), nullptr);
    mgr_.reset();
  }
}

TEST_F(AssistTag, EmptyAndSingleParticleModelsOnAChainAreMadeOnce) {
  // The childless root of an EMPTY model stands for its element: a chain
  // ending in one makes the element once, without nesting it in itself.
  const char kSingles[] =
      "<!DOCTYPE e0 [<!ELEMENT e0 (#PCDATA|e2|e4|p|q|r)*><!ELEMENT e1 (e2)*><!ELEMENT e2 EMPTY>"
      "<!ELEMENT e4 (e1)?><!ELEMENT p (e2)+><!ELEMENT q (e2)?><!ELEMENT r (s)><!ELEMENT s (e2)*>]><e0/>";
  struct Case {
    std::vector<std::pair<const char*, int>> chain;  // (parent, leaf position)
    const char* shape;
    const char* newTag;
  } cases[] = {
      {{{"e0", 1}}, "e0(e2)", "e2"},
      {{{"e0", 2}}, "e0(e4)", "e4"},
      {{{"e0", 2}, {"e4", 1}}, "e0(e4(e1))", "e1"},
      {{{"e0", 2}, {"e4", 1}, {"e1", 1}}, "e0(e4(e1(e2)))", "e2"},
      {{{"e0", 3}}, "e0(p(e2))", "p"},
      {{{"e0", 3}, {"p", 1}}, "e0(p(e2))", "e2"},
      {{{"e0", 4}}, "e0(q)", "q"},
      {{{"e0", 4}, {"q", 1}}, "e0(q(e2))", "e2"},
      {{{"e0", 5}}, "e0(r(s))", "r"},
      {{{"e0", 5}, {"r", 1}, {"s", 1}}, "e0(r(s(e2)))", "e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape + std::string(" ") + c.newTag);
    Use(kSingles, {});
    ArrayOfPtrsTo<AssistTagMgr::IntermediateParent> chain(1);
    // #PCDATA takes no position in the mixed model of e0, so 1 is e2, 2 is e4, 3 is p, 4 is q and
    // 5 is r.
    for (const auto& [parent, position] : c.chain)
      chain.AddArrayItem(new AssistTagMgr::IntermediateParent(
          InsertionData(Leaf(doc_->GetDTD(), parent, position), 1, 0, 0, 0, 0)));
    InsertChildTagDialog inside(doc_, RowOf(root_), root_);
    AssistTagMgr::TagCandidate candidate(chain.GetLast()->GetInsertionData(), chain, nullptr, &inside);
    XMLItem* made = mgr_->InsertSelectedTag(&candidate, *doc_->GetTreeControl());
    // A p alone gets an e2, because (e2)+ needs one, while q stays empty under (e2)?. With the
    // chain p, e2 the e2 of the chain already meets the need, so the result is e0(p(e2)) again and
    // not two of them.
    EXPECT_EQ(Shape(root_), c.shape);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(xmltest::Ascii(made->GetTagName()), c.newTag);
    EXPECT_EQ(Lint(doc_, disk() + "/Documents/out.xml"), "");
    mgr_.reset();
  }
}

TEST_F(AssistTag, ASearchOffersNewElementsUnderNewParentsAndInsertsThem) {
  Use("<!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (title?, para*)><!ELEMENT title (#PCDATA)>"
      "<!ELEMENT para (#PCDATA)>]><doc/>",
      {{"para", PictureRule(5)}});
  Search(PictureBox());
  // The empty doc has nothing to reuse, so the one way to a para is a new sec with a new para in
  // it, and the chain below lists them from the outside in.
  ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 1);
  AssistTagMgr::TagCandidate* c = mgr_->GetTagCandidates().GetAt(0);
  ArrayOfPtrsTo<AssistTagMgr::IntermediateParent>* chain = c->GetIntermediateParentsList();
  ASSERT_EQ(chain->CountArrayItems(), 2);
  EXPECT_EQ(xmltest::Ascii(chain->GetAt(0)->GetInsertionData().GetElement()->GetName()), "sec");
  EXPECT_EQ(xmltest::Ascii(chain->GetAt(1)->GetInsertionData().GetElement()->GetName()), "para");
  EXPECT_TRUE(Unmarked(root_));
  XMLItem* made = mgr_->InsertSelectedTag(mgr_->GetSelectedTagCandidate(doc_->GetTreeControl()), *doc_->GetTreeControl());
  // title is optional in sec and therefore not made.
  EXPECT_EQ(Shape(root_), "doc(sec(para))");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(xmltest::Ascii(made->GetTagName()), "para");
  EXPECT_EQ(RowItems(Child(root_, 0)), std::vector<XMLItem*>{made});  // shown in the tree
}

TEST_F(AssistTag, TextAfterAnItemIsNotOfferedToARunStartingAParagraphUnderABreakRule) {
  // The candidate drops out only when both are set: the rule breaks at paragraphs and the run
  // starts one. Either of them alone leaves it in.
  struct Case {
    uint8_t paragraphBreak, startsParagraph;
    int candidates;
  } cases[] = {{1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.paragraphBreak * 10 + c.startsParagraph));
    Use("<!DOCTYPE doc [<!ELEMENT doc (note)><!ELEMENT note (#PCDATA|em)*><!ELEMENT em (#PCDATA)>]>"
        "<doc><note><em/></note></doc>",
        {{"note", PictureRule(5, c.paragraphBreak)}});
    // note gets content before the search, so it is no empty item to reuse, and what can be
    // offered is new text after em.
    Fill(Child(root_, 0));
    const int32_t box = PictureBox();
    ASSERT_EQ(mgr_->CalcRuleMatches(box, 0, 0), 1);
    // Search passes 0 for the last argument, so the two calls are written out here to give the
    // case's own value.
    mgr_->CalcTagCandidates(RowOf(root_), root_, box, 0, 0, c.startsParagraph);
    ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), c.candidates);
    if (c.candidates) {
      AssistTagMgr::TagCandidate* t = mgr_->GetTagCandidates().GetAt(0);
      // The offer is a text item placed after em, not a new element.
      EXPECT_EQ(t->GetInsertionData().GetTagType(), kXMLPCDATA);
      EXPECT_EQ(t->GetInsertTagDialog()->GetXMLPrevious(), Child(Child(root_, 0), 0));
    }
  }
}

TEST_F(AssistTag, ARecursiveModelIsExpandedOncePerSearch) {
  // Both kinds of asking are on and the first rule does not settle conflicts, so a second chain
  // would stay in the list and show up in the count.
  Use("<!DOCTYPE doc [<!ELEMENT doc (sec*)><!ELEMENT sec (sec?, para)><!ELEMENT para (#PCDATA)>]><doc/>",
      {{"para", PictureRule(5)}}, 1, 1, 0);
  Search(PictureBox());
  // sec inside sec is not expanded again while sec is: one chain sec, para.
  ASSERT_EQ(mgr_->GetTagCandidates().CountArrayItems(), 1);
  EXPECT_EQ(mgr_->GetTagCandidates().GetAt(0)->GetIntermediateParentsList()->CountArrayItems(), 2);
  // The marks that keep sec from being expanded inside itself must be gone again, or the next
  // search would not expand it at all.
  for (DTDElement* e : doc_->GetDTD()->GetElements()) {
    if (!e->GetContentModel()) continue;
    EXPECT_EQ(e->GetContentModel()->GetMark2(), 0) << xmltest::Ascii(e->GetName());
  }
}

TEST_F(AssistTag, RequiredChoicesNestedTooDeepStopTheRun) {
  // e0 (e1 | x), e1 (e2 | x) ...: each level one more required choice (its
  // content model and its group each count one).
  for (int levels : {20, 52}) {
    // With two counts per level, 20 levels make 40, which is accepted, and 52 make 104, which is
    // not.
    SCOPED_TRACE(levels);
    std::string dtd = "<!DOCTYPE doc [<!ELEMENT doc (e0*)><!ELEMENT x EMPTY>";
    for (int i = 0; i < levels; ++i)
      dtd += "<!ELEMENT e" + std::to_string(i) + " (e" + std::to_string(i + 1) + "|x)>";
    // The last element is EMPTY, so the shorter chain can be completed without ever taking x.
    dtd += "<!ELEMENT e" + std::to_string(levels) + " EMPTY>]>";
    Use(dtd + "<doc/>", {});
    ArrayOfPtrsTo<AssistTagMgr::IntermediateParent> chain(1);
    chain.AddArrayItem(new AssistTagMgr::IntermediateParent(InsertionData(Leaf(doc_->GetDTD(), "doc", 1), 1, 0, 0, 0, 0)));
    InsertChildTagDialog inside(doc_, RowOf(root_), root_);
    AssistTagMgr::TagCandidate candidate(chain.GetLast()->GetInsertionData(), chain, nullptr, &inside);
    // Only the deep model raises the alert; an answer waiting in the other case would be left over
    // for the next pass.
    if (levels == 52) vfhost::host().alertAnswers().push_back(1);
    bool stopped = false;
    XMLItem* made = nullptr;
    try {
      made = mgr_->InsertSelectedTag(&candidate, *doc_->GetTreeControl());
    } catch (AssistTagMgr::ResultCode) {
      stopped = true;
    }
    if (levels == 20) {
      EXPECT_FALSE(stopped);
      ASSERT_NE(made, nullptr);
      int depth = 0;
      // Each choice takes its first branch, e1 in e0 and so on, and never x. From e0 down to e20
      // that makes 20 steps.
      for (XMLItem* i = made; i->GetChildItem(); i = i->GetChildItem()) ++depth;
      EXPECT_EQ(depth, 20);
    } else {
      EXPECT_TRUE(stopped);
      // The count covers both passes, so it also shows that the 20 levels raised no alert.
      ASSERT_EQ(vfhost::host().alerts().size(), 1u);
      EXPECT_EQ(vfhost::host().alerts()[0].id, 25500);
      EXPECT_NE(vfhost::host().alerts()[0].texts[0].find("e0"), std::string::npos);
      EXPECT_EQ(root_->GetChildItem(), nullptr);  // the new item removed
      // The item was taken out of the tree again, so no candidate may go on pointing at it.
      EXPECT_EQ(mgr_->GetPreviousCandidate(), nullptr);
    }
    mgr_.reset();
  }
}

TEST_F(AssistTag, AnItemReusedTwiceInARunIsRecordedOnce) {
  Use(std::string(kSections) + "<doc><sec><para/></sec></doc>", {{"para", PictureRule(5)}});
  XMLItem* para = Child(Child(root_, 0), 0);
  WorkspaceActionUndoData data;
  // The undo data is registered with Doc as a whole while it lives in this test, so it is taken
  // off again before the test ends and before the results are read.
  Doc::SetWorkspaceUndoData(&data);
  AssistTagMgr::TagCandidate reuse(para, doc_->GetDocHintSet()->GetAt(0)->GetAt(0));
  // The same candidate is used in both passes, and the second finds the item already marked as
  // reused.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(mgr_->InsertSelectedTag(&reuse, *doc_->GetTreeControl()), para);
  Doc::SetWorkspaceUndoData(nullptr);
  ASSERT_NE(data.GetReusedItems(), nullptr);
  ASSERT_EQ(data.GetReusedItems()->size(), 1u);
  EXPECT_EQ(data.GetReusedItems()->at(0)->GetXmlID(), para->GetID());
  // The map entry points to the very record the undo data lists, not to a copy; the second pass
  // neither replaced it nor added another.
  const AssTagMapDataStruct& entry = Doc::GetXmlIdXmlItemMapper()->at(para->GetID());
  EXPECT_EQ(entry.reused, 1);
  EXPECT_EQ(entry.record, data.GetReusedItems()->at(0));
}

}  // namespace
