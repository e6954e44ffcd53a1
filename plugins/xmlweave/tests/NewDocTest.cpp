// The new-workspace dialog: the template folder and its language folder,
// the template list, the preselections of its XML tab, refused templates,
// and the custom template written from a DTD the user picks (checked by
// xmllint) and opened as a new workspace.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Hints.h"
#include "xmlweave/NewOstrelDocInfo.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TemplateFileInfo.h"
#include "xmlweave/XMLTree.h"

namespace {

using vfhost::host;
using xmltest::Ascii;
using xmltest::SetP;
using xmltest::ReadFile;
namespace fs = std::filesystem;

// Runs the new-workspace dialog against the fake host, with scripts queued for the dialog and for
// its tab before NewDoc is called. NewDoc plays them and returns when the dialog has ended, so the
// lambdas copy what they see into locals that are checked afterwards. The template folder lies on
// the test's own disk; Touch puts raw files there and TemplateFile writes real templates. The
// document list, the preferences and the custom template file show what a confirmed or cancelled
// dialog left behind.
constexpr int32_t kDialog = 22600, kTab = 22500;

// The content of the templates TemplateFile writes. Its DTD is inside the document, so reading it
// also yields the DTD to which the rule sets are tied.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title)><!ELEMENT title (#PCDATA)>]>"
    "<book><title>Text</title></book>";

// The DTD a user picks for the custom template: a root whose required
// child has a required ID, an element that cannot be satisfied, and a
// second usable element.
const char kPickedDTD[] =
    "<!ELEMENT article (head, para*)>\n"
    "<!ELEMENT head (#PCDATA)>\n"
    "<!ATTLIST head id ID #REQUIRED>\n"
    "<!ELEMENT loop (loop)>\n"
    "<!ELEMENT para (#PCDATA)>\n";

// The first byte is the length and the text follows without a closing zero: 3 a b c gives abc.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class NewDoc : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
  }
  std::string Folder() { return disk() + "/Applications/XML Templates/English"; }
  std::string Custom() { return Folder() + "/Custom Template.xmt"; }
  void Touch(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(Folder() + "/" + name, std::ios::binary) << bytes;
  }
  // Turns a POSIX path into the host's full path by way of an FSSpec. The buffer starts as zeros,
  // so it reads as an empty string if nothing is written to it.
  std::string Hfs(const std::string& posix) {
    FSSpec spec;
    cl::SpecFromPosix(posix, &spec);
    uint8_t full[256] = {0};
    ad::adfile_4006(&spec, full, 1);
    return Text(full);
  }
  // A template file of the workspace writer with rule sets of these names
  // and a current set (-2 none).
  void TemplateFile(const std::string& name, const std::vector<std::string>& sets, long current) {
    // The ASSERTs in this method leave only the method itself; the test that called it goes on.
    const std::string src = disk() + "/src.xml";
    std::ofstream(src, std::ios::binary) << kSource;
    host().alertAnswers().push_back(1);  // open the foreign file
    DocRead r;
    uint8_t p[256];
    SetP(p, src);
    ASSERT_TRUE(r.Open(U16String(p, U16String::kDefault), DocRead::kOPENF_SURPRESSPROMPT));
    // Opening the source file raised an alert. It is dropped here so that tests can count their
    // own alerts from none.
    host().alerts().clear();
    Doc d;
    DocList::thisOne->DecrementDocCount();  // made outside the list: takes no id
    // The tree passes from the reader to the document. It must be in place before the rules are
    // built, which take their DTD from it.
    d.AdoptTree(r.MoveXMLOwnership(), true);
    SetP(p, name);
    d.SetDocName(U16String(p, U16String::kDefault));
    d.NewDocXRef();
    auto* rules = new DTDHint;
    rules->SetDTDTree(d.GetDTD());
    // A set's id follows the order of adding, from 0. With beta before alpha, a current set of 0
    // therefore means beta.
    for (const std::string& s : sets) {
      auto* set = new HintSet;
      SetP(p, s);
      set->SetName(p);
      set->SetDTDTree(d.GetDTD());
      rules->AddSet(set, nullptr);
    }
    rules->SetDefHintSetID(current);
    d.SetDTDHint(rules);
    SetP(p, Hfs(Folder() + "/" + name));
    ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate | ADSaveXwsInfo::kTemplate, 1);
    DocSave save;
    short enc = 121;
    ASSERT_EQ(save.Save(&d, 0, enc, &info), 0);
  }
  // The texts of a list's rows: meta lists for the template list, line
  // texts for pop-ups.
  static std::vector<std::string> Rows(vfhost::Dialog& d, int32_t item) {
    std::vector<std::string> out;
    vfhost::DialogItem* it = d.item(item);
    for (size_t k = 0; k < it->lines.size(); ++k) {
      // A row's value is a place in the dialogs' records, counted from 1. With 0, a value past the
      // end or a record without texts, the row's own text is used.
      const ADWord r = it->lines[k];
      if (r >= 1 && r <= vfhost::dialogs().records.size() && !vfhost::dialogs().records[r - 1].texts.empty())
        out.push_back(vfhost::dialogs().records[r - 1].texts.front().text);
      else
        out.push_back(it->lineTexts[k]);
    }
    return out;
  }
  vfhost::Dialog& Tab() { return *vfhost::dialogs().byResource(kTab); }
  std::vector<int16_t> AlertIds() {
    std::vector<int16_t> ids;
    for (const vfhost::Alert& a : host().alerts()) ids.push_back(a.id);
    return ids;
  }
  void SetPrevious(const std::string& name) {
    uint8_t p[256];
    SetP(p, name);
    gPrefs->SetPrevTemplateName(p);
  }
};

TEST_F(NewDoc, TheLanguageFolderFollowsTheMenuLanguage) {
  // Languages can share a folder, as 3 and 19 do with string 2.
  struct Case {
    int16_t menuLanguage;
    int16_t string;
  } cases[] = {{3, 2}, {99, 3}, {19, 2}, {1, 5}, {86, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuLanguage);
    EXPECT_EQ(TemplateFileInfo::LanguageFolderIndex(c.menuLanguage), c.string);
    MainAD::SetVFLMenuLangID(c.menuLanguage);
    // Makes the folder for the language just set, so this call has to stand between the setting
    // and the checks.
    TemplateFileInfo::CheckTemplateFolder();
    Str255 name;
    GetIndString(name, kTemplateLanguageFolders, c.string);
    // With an empty name the next check would look at the parent folder and pass without proving
    // anything.
    ASSERT_GT(name[0], 0);
    // The resource holds the name in Roman encoding and the disk uses UTF-8, so accented names
    // match only after the conversion.
    EXPECT_TRUE(fs::is_directory(disk() + "/Applications/XML Templates/" + cl::RomanToUtf8(Text(name))));
    ASSERT_TRUE(TemplateFileInfo::GetTemplateFolderFSSpec());
    EXPECT_EQ(Text(TemplateFileInfo::GetTemplateFolderFSSpec()->name), Text(name));
  }
  // The menu language is static and would otherwise reach the cases that follow.
  MainAD::SetVFLMenuLangID(0);
}

TEST_F(NewDoc, AFolderThatCannotBeMadeIsReportedAtSetupAndSetupGoesOn) {
  // A file where the templates folder belongs.
  TearDown();
  // Only the base SetUp is run again. The fixture's own would start the plug-in before the file
  // below is in the way.
  ShellTest::SetUp();
  std::ofstream(disk() + "/Applications/XML Templates") << "x";
  ASSERT_TRUE(Start().setUp());
  EXPECT_FALSE(TemplateFileInfo::GetTemplateFolderFSSpec());
  ASSERT_FALSE(host().errorReports().empty());
  EXPECT_EQ(host().errorReports().back().number, dirNFErr);
  TemplateFileInfo::ReadTemplateFileList();
  // Without a folder the list stays empty and does not even get the custom template.
  EXPECT_EQ(TemplateFileInfo::GetFileList()->CountArrayItems(), 0);
}

TEST_F(NewDoc, TheListHoldsTheCustomTemplateFirstThenTheTemplatesInOrder) {
  TemplateFileInfo::ReadTemplateFileList();  // makes the custom template
  ASSERT_TRUE(fs::is_regular_file(Custom()));
  EXPECT_EQ(fs::file_size(Custom()), 0u);
  Touch("z.xmt");
  Touch("a.xmt");
  Touch("CUSTOM TEMPLATE.xmt");  // another name for the host's comparison
  Touch("notes.txt");
  Touch("b.XMT");
  Touch(".xmt");
  fs::create_directories(Folder() + "/folder.xmt");
  Touch("hidden.xmt");
  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(Folder() + "/hidden.xmt", &spec), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  // The other Finder flags are kept; only the invisible bit is added.
  info.fdFlags = uint16_t(info.fdFlags | kIsInvisible);
  ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);

  std::vector<std::string> rows;
  std::vector<bool> custom;
  vfhost::dialogs().script(kDialog, {vfhost::act([&](vfhost::Dialog& d) {
                                       rows = Rows(d, 3);
                                       for (size_t k = 0; k < rows.size(); ++k) {
                                         TemplateFileInfo* t = nullptr;
                                         // The row's data holds the bytes of a pointer to the
                                         // template's entry. memcpy reads them whatever their
                                         // alignment.
                                         std::memcpy(&t, d.item(3)->lineData[k].data(), sizeof t);
                                         custom.push_back(t->IsCustom());
                                       }
                                     }),
                                     vfhost::cancel()});
  DocList::thisOne->NewDoc();
  // Left out are notes.txt, b.XMT with its suffix in capitals, .xmt with no name before the
  // suffix, the folder and the hidden file. Capitals sort before small letters, which puts CUSTOM
  // TEMPLATE ahead of a; it is an ordinary template all the same, as the flags below show.
  EXPECT_EQ(rows, (std::vector<std::string>{"Custom Template.xmt", "CUSTOM TEMPLATE.xmt", "a.xmt", "z.xmt"}));
  EXPECT_EQ(custom, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
}

TEST_F(NewDoc, ThePreviousTemplateIsSelectedUnlessItIsGone) {
  TemplateFile("book.xmt", {"Rules"}, -2);
  // Row 0 is the custom template, so book.xmt, the only other file, is row 1. A name that is no
  // longer in the folder falls back to row 0.
  struct Case {
    std::string previous;
    int32_t row;
  } cases[] = {{"book.xmt", 1}, {"gone.xmt", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    SetPrevious(c.previous);
    // -2 is no possible row, so a script that never ran would show up in the comparison.
    int32_t selected = -2;
    int32_t doubleClick = -1;
    vfhost::dialogs().script(kDialog, {vfhost::act([&](vfhost::Dialog& d) { selected = d.item(3)->selected; }),
                                       vfhost::event(3, 22),
                                       vfhost::act([&](vfhost::Dialog& d) { doubleClick = d.answers.back(); }),
                                       vfhost::cancel()});
    DocList::thisOne->NewDoc();
    EXPECT_EQ(selected, c.row);
    EXPECT_EQ(doubleClick, 1);  // a double click is taken while the dialog can be left
  }
  // A previous template that is gone is passed over without a word to the user.
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(NewDoc, TheRuleSetPopupPreselectsTheOnlySetOrTheCurrentOne) {
  // Row 0 stands for no set and the sets follow by name. A single set is preselected even if the
  // file names none as current; of two, only a current one is. Current 0 is beta, added first but
  // sorted to row 2.
  struct Case {
    std::vector<std::string> sets;
    long current;
    std::vector<std::string> rows;
    int32_t selected;
    long chosenSet;  // what the new workspace takes on confirmation
  } cases[] = {
      {{"Rules"}, -2, {"No rule set", "Rules"}, 1, 0},
      {{"beta", "alpha"}, -2, {"No rule set", "alpha", "beta"}, 0, -1},
      {{"beta", "alpha"}, 0, {"No rule set", "alpha", "beta"}, 2, 0},
      {{}, -2, {"No rule set"}, 0, -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // n goes up here, so further down it is the number of cases run so far, which is also the
    // number of documents open.
    const std::string name = "t" + std::to_string(n++) + ".xmt";
    TemplateFile(name, c.sets, c.current);
    SetPrevious(name);
    std::vector<std::string> rows;
    int32_t selected = -2, state = 0;
    vfhost::dialogs().script(kTab, {vfhost::act([&](vfhost::Dialog& d) {
                               rows = Rows(d, 12);
                               selected = d.item(12)->selected;
                               state = d.item(12)->state();
                             })});
    // Item 1 is clicked without touching the popup, so the new workspace takes the preselected
    // set.
    vfhost::dialogs().script(kDialog, {vfhost::click(1)});
    DocList::thisOne->NewDoc();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(state, 4);
    ASSERT_EQ(DocList::thisOne->GetDocList().size(), size_t(n));
    Doc* d = DocList::thisOne->GetDocList().back();
    // A workspace without rules counts as -1, the same as one whose rules have no current set.
    EXPECT_EQ(d->GetDTDHint() ? d->GetDTDHint()->GetDefHintSetID() : -1, c.chosenSet);
    EXPECT_EQ(d->GetOpenFlag(), 0);  // new, unsaved
    // Each further new window 12 pixels down and right of the one before.
    EXPECT_EQ(d->GetNewWindowPos().v, 12 * (n - 1));
    // The documents of earlier cases stay open, so the offsets run 0, 12, 24 and 36.
    EXPECT_EQ(d->GetNewWindowPos().h, 12 * (n - 1));
    EXPECT_EQ(Text(gPrefs->GetPrevTemplateName()), name);
  }
}

TEST_F(NewDoc, ATemplateThatCannotBeReadIsRefusedAndThePreviousRowStays) {
  TemplateFile("good.xmt", {}, -2);
  Touch("bad.xmt", "<not xml");
  // The list will be the custom template, bad.xmt and good.xmt. The dialog opens on row 2, and the
  // script then picks row 1.
  SetPrevious("good.xmt");
  host().alertAnswers() = {1};
  int32_t selected = -2;
  std::vector<std::string> rows;
  vfhost::dialogs().script(kDialog, {vfhost::pick(3, 1), vfhost::act([&](vfhost::Dialog& d) {
                                       rows = Rows(d, 3);
                                       selected = d.item(3)->selected;
                                     }),
                                     vfhost::pick(3, -1),  // a click on no row
                                     vfhost::act([&](vfhost::Dialog& d) { EXPECT_EQ(d.item(3)->selected, 2); }),
                                     vfhost::cancel()});
  DocList::thisOne->NewDoc();
  ASSERT_EQ(rows, (std::vector<std::string>{"Custom Template.xmt", "bad.xmt", "good.xmt"}));
  // The refused pick puts the selection back on good.xmt and does not leave it on the unreadable
  // row.
  EXPECT_EQ(selected, 2);
  ASSERT_EQ(AlertIds(), std::vector<int16_t>{25500});
  EXPECT_EQ(host().alerts()[0].kind, 1);
  Str255 text;
  GetIndString(text, 21000, 52);
  EXPECT_EQ(host().alerts()[0].texts[1], Text(text));
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
}

TEST_F(NewDoc, TheCustomTemplateWithoutADTDEnablesNothing) {
  int32_t ok = 0, rules = 0, root = 0;
  std::string dtdText;
  std::vector<std::string> rootRows;
  vfhost::dialogs().script(kTab, {vfhost::act([&](vfhost::Dialog& d) {
                             rules = d.item(12)->state();
                             root = d.item(7)->state();
                             dtdText = d.item(4)->text;
                             rootRows = Rows(d, 7);
                           })});
  vfhost::dialogs().script(kDialog, {vfhost::act([&](vfhost::Dialog& d) { ok = d.item(1)->state(); }),
                                     vfhost::cancel()});
  DocList::thisOne->NewDoc();
  // All three controls report 2 here, where the cases with a usable template see 4.
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(rules, 2);
  EXPECT_EQ(root, 2);
  Str255 s;
  GetIndString(s, 21000, 51);
  EXPECT_EQ(dtdText, Text(s));
  GetIndString(s, 21400, 2);
  // Without a DTD there are no elements to offer, so the root popup holds one fixed text.
  EXPECT_EQ(rootRows, std::vector<std::string>{Text(s)});
}

TEST_F(NewDoc, ConfirmingTheCustomTemplateWritesAValidSkeletonAndOpensIt) {
  const std::string dtd = disk() + "/Documents/picked.dtd";
  fs::create_directories(disk() + "/Documents");
  std::ofstream(dtd) << kPickedDTD;
  // Has to be queued before the dialog runs, because the click on item 5 takes its file from here.
  vfhost::dialogs().chooseFile(dtd);
  std::vector<std::string> rootRows;
  int32_t okAfter = 0;
  // The order matters: choose the DTD, look at the popup it filled, then take row 0, article, as
  // the root.
  vfhost::dialogs().script(kTab, {vfhost::click(5), vfhost::act([&](vfhost::Dialog& d) {
                                    rootRows = Rows(d, 7);
                                    EXPECT_EQ(d.item(7)->selected, 0);
                                    EXPECT_EQ(d.item(7)->state(), 4);
                                    EXPECT_EQ(d.item(4)->text, "picked.dtd");
                                  }),
                                  vfhost::pick(7, 0)});
  // The tab's script has played by the time this one looks at item 1, so the state is the one
  // after the DTD was chosen.
  vfhost::dialogs().script(kDialog, {vfhost::act([&](vfhost::Dialog& d) { okAfter = d.item(1)->state(); }),
                                     vfhost::click(1)});
  DocList::thisOne->NewDoc();
  EXPECT_TRUE(host().alerts().empty());
  // Every usable element, in the DTD's order; "loop" cannot be satisfied.
  EXPECT_EQ(rootRows, (std::vector<std::string>{"article", "head", "para"}));
  EXPECT_EQ(okAfter, 4);
  EXPECT_TRUE(host().errorReports().empty());

  const std::string written = ReadFile(Custom());
  ASSERT_NE(written.find("<article>"), std::string::npos) << written;
  // An outside validator judges the file. The quotes hold the path together, which has spaces in
  // it, and 2>&1 sends the messages into the pipe so that a failure can print them.
  const std::string command = "xmllint --valid --noout '" + Custom() + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "");

  // Confirming did two things: the skeleton was written to the custom template file, and that file
  // was then opened as a workspace of the list.
  ASSERT_EQ(DocList::thisOne->GetDocList().size(), 1u);
  Doc* d = DocList::thisOne->GetDocList()[0];
  EXPECT_EQ(d->GetDoctype(), 1);  // a template: a new, unsaved workspace
  EXPECT_EQ(d->GetOpenFlag(), 0);
  EXPECT_FALSE(d->IsStandalone());
  ASSERT_TRUE(d->GetXML() && d->GetXML()->GetXMLRoot());
  EXPECT_EQ(Text(gPrefs->GetPrevTemplateName()), "");
}

TEST_F(NewDoc, ACustomTemplateThatCannotBeMadeValidKeepsTheDialogOpen) {
  // A required reference with no ID to refer to.
  const std::string dtd = disk() + "/Documents/refs.dtd";
  fs::create_directories(disk() + "/Documents");
  std::ofstream(dtd) << "<!ELEMENT r EMPTY>\n<!ATTLIST r to IDREF #REQUIRED>\n";
  vfhost::dialogs().chooseFile(dtd);
  bool open = false;
  vfhost::dialogs().script(kTab, {vfhost::click(5)});
  vfhost::dialogs().script(23300, {vfhost::click(1)});  // the parser's errors, shown
  // The click on item 1 does not end the dialog this time. The next step notes that it is still
  // open, and the cancel then lets NewDoc return.
  vfhost::dialogs().script(kDialog, {vfhost::click(1), vfhost::act([&](vfhost::Dialog& d) { open = !d.ended; }),
                                     vfhost::cancel()});
  DocList::thisOne->NewDoc();
  EXPECT_TRUE(open);
  EXPECT_FALSE(host().errorReports().empty());
  // The failed attempt leaves the file as it was first made, with nothing in it.
  EXPECT_EQ(fs::file_size(Custom()), 0u);
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
}

TEST_F(NewDoc, ARootElementWithoutAUsableModelReportsErrorZeroAndSelectsTheFirstRow) {
  const std::string dtd = disk() + "/Documents/picked.dtd";
  fs::create_directories(disk() + "/Documents");
  std::ofstream(dtd) << kPickedDTD;
  vfhost::dialogs().chooseFile(dtd);
  size_t before = 0;
  int32_t selected = -2;
  std::vector<std::string> rows;
  vfhost::dialogs().script(kTab, {vfhost::click(5), vfhost::act([&](vfhost::Dialog& d) {
                                    // The root becomes the element that cannot be satisfied,
                                    // and the tab shows the template again.
                                    TemplateFileInfo* custom = TemplateFileInfo::GetFileList()->GetAt(0);
                                    // The popup does not offer loop, so the root is set directly
                                    // in the template's tree. That tree has its DTD only after the
                                    // click on item 5.
                                    DTDTree* t = custom->GetXMLTree()->GetDTD();
                                    for (DTDItem* item : t->GetItems())
                                      if (Ascii(item->GetName()) == "loop") t->SetRootItem(item);
                                    // Counted just before the message, so the comparison below
                                    // covers only what the message causes.
                                    before = host().errorReports().size();
                                    // The tab is handed the template's entry as a pointer in the
                                    // last parameter and fills its controls from it again.
                                    vfhost::dialogs().send(d, 0x20000000, 0, reinterpret_cast<intptr_t>(custom));
                                    selected = d.item(7)->selected;
                                    rows = Rows(d, 7);
                                  })});
  vfhost::dialogs().script(kDialog, {vfhost::cancel()});
  DocList::thisOne->NewDoc();
  // Exactly one more report, with number 0. The selection falls back to row 0, and loop stays out
  // of the rows although it is the root now.
  ASSERT_EQ(host().errorReports().size(), before + 1);
  EXPECT_EQ(host().errorReports().back().number, 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(rows, (std::vector<std::string>{"article", "head", "para"}));
}

}  // namespace
